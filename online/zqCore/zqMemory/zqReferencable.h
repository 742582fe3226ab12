#pragma once
// The SDK's intrusive reference count (plain, not atomic: shared objects stay on one
// thread) and its holder. Objects live in SDK memory and are deleted at count 0.
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"

class zqReferencable
{
public:
    ZQ_MEMORY_OPERATORS
    zqReferencable() = default;
    zqReferencable(const zqReferencable&) : m_referenceCount(0) {}
    zqReferencable& operator=(const zqReferencable&) { return *this; }
    virtual ~zqReferencable() = default;

    void addReference() { ++m_referenceCount; }
    void releaseReference()
    {
        if (--m_referenceCount == 0)
            delete this;
    }
    uint32_t getReferenceCount() const { return m_referenceCount; }

private:
    uint32_t m_referenceCount = 0;
};

template <typename T> class zqReference
{
public:
    zqReference() = default;
    zqReference(T* object) : m_object(object) { acquire(); }
    zqReference(const zqReference& other) : m_object(other.m_object) { acquire(); }
    template <typename U> zqReference(const zqReference<U>& other) : m_object(other.get()) { acquire(); }
    // A move hands the reference over: no count is taken or dropped, the source is left empty.
    zqReference(zqReference&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <typename U> zqReference(zqReference<U>&& other) noexcept : m_object(other.m_object)
    {
        other.m_object = nullptr;
    }
    ~zqReference() { release(); }
    zqReference& operator=(const zqReference& other) { return assign(other.m_object); }
    zqReference& operator=(zqReference&& other) noexcept
    {
        if (this != &other)
        {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            if (old)
                old->releaseReference();
        }
        return *this;
    }
    zqReference& operator=(T* object) { return assign(object); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool isNull() const { return m_object == nullptr; }
    bool operator==(const zqReference& other) const { return m_object == other.m_object; }
    // Gives the object up without dropping its reference: the caller takes that reference over.
    T* detach() noexcept
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

private:
    template <typename U> friend class zqReference;
    zqReference& assign(T* object)
    {
        if (object != m_object)
        {
            T* old = m_object;
            m_object = object;
            acquire();
            if (old)
                old->releaseReference();
        }
        return *this;
    }
    void acquire()
    {
        if (m_object)
            m_object->addReference();
    }
    void release()
    {
        if (m_object)
            m_object->releaseReference();
        m_object = nullptr;
    }
    T* m_object = nullptr;
};
