#pragma once
// The eager registration of the Core's classes, in the Core's fixed order.

namespace Vyx::Core
{

// Registers every Core class that is not registered yet, with its parents, the classes its
// fields name and its platform subclass; running it again registers nothing new.
void kqCoreRegisterMetaObjects();

} // namespace Vyx::Core
