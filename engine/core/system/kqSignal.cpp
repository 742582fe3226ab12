#include "engine/core/system/kqSignal.h"

namespace Vyx::Core {

kqSignal::~kqSignal()
{
    if (_active)
        kqSignal::deactivate();
}

kqResult kqSignal::activate(bool raised, bool autoReset)
{
    if (_active)
        return kFailure;
    if (pthread_mutex_init(&_mutex, nullptr) != 0)
        return kFailure;
    if (pthread_cond_init(&_cond, nullptr) != 0)
    {
        pthread_mutex_destroy(&_mutex);
        return kFailure;
    }
    _raised = raised;
    _autoReset = autoReset;
    _active = true;
    return kSuccess;
}

kqResult kqSignal::deactivate()
{
    if (_active)
    {
        pthread_cond_destroy(&_cond);
        pthread_mutex_destroy(&_mutex);
    }
    _active = false;
    return kSuccess;
}

void kqSignal::raise()
{
    if (!_active)
        return;
    pthread_mutex_lock(&_mutex);
    if (!_raised)
    {
        _raised = true;
        pthread_cond_broadcast(&_cond);
    }
    pthread_mutex_unlock(&_mutex);
}

void kqSignal::clear()
{
    if (!_active)
        return;
    pthread_mutex_lock(&_mutex);
    _raised = false;
    pthread_mutex_unlock(&_mutex);
}

bool kqSignal::isRaised()
{
    if (!_active)
        return false;
    pthread_mutex_lock(&_mutex);
    bool raised = _raised;
    pthread_mutex_unlock(&_mutex);
    return raised;
}

void kqSignal::wait()
{
    if (!_active)
        return;
    pthread_mutex_lock(&_mutex);
    while (!_raised)
        pthread_cond_wait(&_cond, &_mutex);
    if (_autoReset)
        _raised = false;
    pthread_mutex_unlock(&_mutex);
}

} // namespace Vyx::Core
