#include "online/zqCore/zqUtilities/zqThreads.h"

#include <cstring>

zqWorkerThread::zqWorkerThread(zqThreadBody* body, int priority, unsigned stackSize)
    : m_body(body), m_stackSize(stackSize), m_priority(priority)
{
}

zqWorkerThread::~zqWorkerThread()
{
    zqMemory::deallocate(m_arguments);
    m_arguments = nullptr;
    m_body = nullptr;
}

void* zqWorkerThread::entry(void* self)
{
    auto* thread = static_cast<zqWorkerThread*>(self);
    thread->m_body->run(thread->m_arguments);
    thread->m_running.store(false);
    return nullptr;
}

bool zqWorkerThread::start(const void* arguments, unsigned argumentSize)
{
    if (!m_body || m_running.load())
        return false;
    if (m_joinable)
        join(); // the previous run has ended; collect it first
    zqMemory::deallocate(m_arguments);
    m_arguments = nullptr;
    if (argumentSize && arguments)
    {
        m_arguments = static_cast<uint8_t*>(zqMemory::allocate(argumentSize));
        if (!m_arguments)
            return false;
        memcpy(m_arguments, arguments, argumentSize);
    }
    m_running.store(true);
    m_body->clearStop();
    if (!zqPlatformThread::create(&entry, this, &m_handle, m_priority, m_stackSize))
    {
        // The running flag used to stay set here, so the worker looked busy for ever.
        m_running.store(false);
        zqMemory::deallocate(m_arguments);
        m_arguments = nullptr;
        return false;
    }
    m_joinable = true;
    zqPlatformThread::start(m_handle, arguments, argumentSize);
    return true;
}

void zqWorkerThread::stop()
{
    if (m_body)
        m_body->stop();
}

void zqWorkerThread::join()
{
    if (m_joinable)
    {
        zqPlatformThread::join(m_handle);
        m_joinable = false;
    }
    zqMemory::deallocate(m_arguments);
    m_arguments = nullptr;
}

void zqWorkerThread::setPriority(int priority)
{
    m_priority = priority;
    if (m_joinable)
        zqPlatformThread::setPriority(m_handle, priority);
}
