#pragma once
// Small objects the game object owns: the deferred-delete list, the frame counter and the
// store message listener.
#include "game/core/Object.h"

namespace Vyx::Game {

// Objects handed over with ownership are destroyed at the list's next update, never in the
// middle of another object's update.
class DeferredDeleteList : public ObjectManager
{
public:
    static void create();
    static void destroy();
    static DeferredDeleteList* getInstance();
    // What the list holds now goes, first to last; what their destructors hand in waits
    // for the next update.
    void update() override;
};

class FrameCounter : public Object
{
public:
    FrameCounter();
    ~FrameCounter() override;
    void update() override;
    static void pause();
    static void resume();
    static int getCount();
    static FrameCounter* getInstance();
};

// Passes the online messages (type 9) to the store manager's handler.
class StoreMessageListener : public Object
{
public:
    using Handler = void (*)(const ObjectMessage&);
    explicit StoreMessageListener(Handler handler = nullptr);
    ~StoreMessageListener() override;
    void receive(const ObjectMessage& message) override;

private:
    Handler _handler;
};

} // namespace Vyx::Game
