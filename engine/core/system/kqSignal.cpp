/*
 * Implements the event on one mutex and one condition variable and registers its fields with the
 * platform class. activate builds both primitives and sets _active; before that, and again after
 * deactivate, the other operations return at once. raise, clear, isRaised and wait touch _raised
 * only under _mutex, so a raise cannot slip in between a waiter's test and its sleep.
 */
#include "engine/core/system/kqSignal.h"

#include "engine/core/system/kqSystemRegistration.h"

namespace Vyx::Core {

KQ_IMPLEMENT_ABSTRACT_CLASS(kqSignal)
KQ_FIELDS(kqSignal)
{
    r.abstractProxy(&kqOsxSignal::getClassMetaSafe);
    r.inheritedAs<kqStringMetaField>("_name").setDefault("kqSignal");
}

KQ_IMPLEMENT_CLASS(kqOsxSignal)
KQ_FIELDS(kqOsxSignal)
{
    r.writeProxy(&kqSignal::getClassMetaSafe);
    // A copy never shares the platform mutex and condition: it starts inactive.
    KQ_HELD_FIELD(kqSignal, _mutex).alignment(alignof(pthread_mutex_t)).copy(kCopyByReset);
    KQ_HELD_FIELD(kqSignal, _cond).alignment(alignof(pthread_cond_t)).copy(kCopyByReset);
    KQ_HELD_FIELD(kqSignal, _raised);
    KQ_HELD_FIELD(kqSignal, _active).copy(kCopyByReset);
    KQ_HELD_FIELD(kqSignal, _autoReset);
}

void kqSignal::userRelease()
{
    if (_active)
        kqSignal::deactivate();
    kqNamedObject::userRelease();
}

kqSignal::~kqSignal()
{
    // A userRelease that ran first has cleared _active, so the primitives are not destroyed twice.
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
        // _active is still false, so no later deactivate would destroy this mutex.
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
        // Wakes all waiters: a manual signal lets them through, while with auto-reset the first to
        // get the mutex clears _raised and the rest sleep again.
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
