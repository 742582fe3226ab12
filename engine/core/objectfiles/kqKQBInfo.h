#pragma once
// The information object a binary object file carries its directory's object names in.
#include "engine/core/objectfiles/kqDirectory.h"

namespace Vyx::Core
{

// Registered as "kqObjectDirectory::kqObjectDirectoryKQBInfo", the name files hold.
class kqObjectDirectoryKQBInfo : public kqInfo
{
    KQ_DECLARE_CLASS(kqObjectDirectoryKQBInfo, kqInfo)
public:
    // The directory's objects and names, in directory order.
    kqResult fill(kqObjectDirectory* directory);

    kqObjectList* _objects;
    kqNameList* _names;
    // Records of kqExternalDirectoryInfo (a directory's name and path); carried, not used
    // by the loader and saver. Files written before it read it empty.
    kqVectorValue _externalDirectories;
};

} // namespace Vyx::Core
