/*
 * Looks up the changelist number by field name through the engine's type information and keeps a
 * copy in an atomic, so it can be read after the file is unloaded.
 */
#include "game/core/VersionData.h"

#include <atomic>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/FileSystem.h"
#include "game/core/MemorySystem.h"
#include "game/core/VQMain.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {
// Stays 0 until a first successful read.
std::atomic<int32_t> changelist{0};
}

int32_t getVersionChangelist() { return changelist.load(); }

bool loadVersionData()
{
    bool read = false;
    FileSystem& files = FileSystem::getInstance();
    if (files.fileExists(kVersionFile))
        if (kqObjectDirectory* d = files.loadFile(kVersionFile, MemorySystem::getInstance().getPool(MP_GRAPHICS_SYS),
                                                  FileSystem::kPlain))
        {
            kqHandle handle;
            handle.setFromText(kVersionHandle);
            // A missing object, a missing field or a field of another type all end in false, with
            // the file still released below.
            if (kqObject* object = handle.getObject())
                if (auto* field = dynamic_cast<kqIntMetaField*>(object->getMeta()->getField("_changelist")))
                {
                    // The address points into the loaded object, so the value is copied before the
                    // file goes.
                    changelist.store(*static_cast<const int32_t*>(field->address(object)));
                    read = true;
                }
            d->release();
            files.unloadFile(kVersionFile);
        }
    // Done whether or not the read succeeded; current() is null when no game object exists.
    if (VQMain* game = VQMain::current())
        game->resetFrameStatistics();
    return read;
}

} // namespace Vyx::Game
