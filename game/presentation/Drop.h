#pragma once
// Releases a held engine object and forgets it; a null one is left alone.

namespace Vyx::Game
{

template <class T> void drop(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

} // namespace Vyx::Game
