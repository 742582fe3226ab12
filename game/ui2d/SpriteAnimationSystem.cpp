/*
 * Loads one of two animation tables and keeps counted references to its SpriteAnimations object
 * and its sheet files, which later calls work from. load fills the shared state, precache and
 * unprecache walk the file list to hand matching sheets to the renderer, and findAnimation
 * resolves names through handles instead of that list. The table's path is kept as well, because
 * it gives both the handle namespace and the file to unload. clear undoes all of it and also runs
 * at the start of each load.
 */
#include "game/ui2d/SpriteAnimationSystem.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/ui2d/GameUtils.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game
{

SpriteAnimationSystem& SpriteAnimationSystem::getInstance()
{
    static SpriteAnimationSystem system;
    return system;
}

bool SpriteAnimationSystem::load(bool programmable)
{
    clear();
    registerSpriteDataClasses();
    const char* path = programmable ? kTableProgrammable : kTableFixedFunction;
    GamePool* pool = MemorySystem::getInstance().getPool(MP_PERMANENT);
    Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(path, pool, FileSystem::kPlain);
    if (!directory)
        return false;
    for (Core::kqObject* o : *directory)
    {
        if (!o)
            continue;
        // The first SpriteAnimations wins. A second one fits neither branch and is passed over.
        if (!_animations && o->isOfType(SpriteAnimations::getClassMetaSafe()))
        {
            _animations = static_cast<SpriteAnimations*>(o);
            _animations->addRef();
        }
        else if (o->isOfType(SpriteAnimationFile::getClassMetaSafe()))
        {
            auto* file = static_cast<SpriteAnimationFile*>(o);
            const char* name = file->_filename.c_str();
            if (!name || !*name || !FileSystem::isSafePath(name))
            {
                VQ_ERROR("Sprites", "%s: sheet file name \"%s\" is not a relative path inside the data folder; "
                         "the file is left out", path, name ? name : "");
                continue;
            }
            // This reference, like the one on _animations, keeps the object held after the
            // directory is released below.
            file->addRef();
            _files.push_back(file);
        }
    }
    directory->release();
    // The table's objects live in the file's memory on this host: it stays loaded until clear.
    _tablePath = path;
    if (!_animations)
    {
        VQ_ERROR("Sprites", "%s: holds no SpriteAnimations", path);
        // _tablePath is already set here, so clear also unloads the file that was just read and
        // drops any sheet files collected from it.
        clear();
        return false;
    }
    return true;
}

void SpriteAnimationSystem::clear()
{
    // The order matters: sheets go first while their records are still held, then the references,
    // and the table file last because the objects live in its memory.
    SpriteRenderer* renderer = getSpriteBucketList();
    for (SpriteAnimationFile* f : _files)
    {
        if (renderer)
            renderer->unloadSheet(f);
        f->release();
    }
    _files.clear();
    if (_animations)
        _animations->release();
    _animations = nullptr;
    if (!_tablePath.empty())
        FileSystem::getInstance().unloadFile(_tablePath);
    _tablePath.clear();
}

SpriteAnimation* SpriteAnimationSystem::findAnimation(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    // A loaded file's handles sit in the namespace of its registered name here
    // ("Animations_3gs"); the table's own first, then the shared one.
    const std::string table = _tablePath.empty() ? std::string() : FileSystem::registeredName(_tablePath, 0, nullptr);
    for (const std::string& ns : {table, std::string(kHandleNamespace)})
    {
        if (ns.empty())
            continue;
        const Core::kqHandleName handleName{Core::kqName(ns.c_str()), Core::kqName(name)};
        Core::kqHandle handle{handleName};
        Core::kqObject* o = handle.getObject();
        // The first bound object settles the search: if it is of another class the answer is null
        // and the shared namespace is not tried.
        if (o)
            return o->isOfType(SpriteAnimation::getClassMetaSafe()) ? static_cast<SpriteAnimation*>(o) : nullptr;
    }
    return nullptr;
}

int32_t SpriteAnimationSystem::precache(const char* group)
{
    SpriteRenderer* renderer = getSpriteBucketList();
    int32_t n = 0;
    // Counts the sheets for which loadSheet succeeded, so a failed load lowers the result without
    // stopping the loop. A null group or a missing renderer gives 0.
    for (SpriteAnimationFile* f : _files)
        if (renderer && group && compareNoCase(f->_precache.c_str() ? f->_precache.c_str() : "", group) == 0 &&
            renderer->loadSheet(f))
            ++n;
    return n;
}

int32_t SpriteAnimationSystem::unprecache(const char* group)
{
    SpriteRenderer* renderer = getSpriteBucketList();
    int32_t n = 0;
    // Files without a sprite list are skipped, so the result counts sheets that were really
    // loaded.
    for (SpriteAnimationFile* f : _files)
        if (renderer && group && compareNoCase(f->_precache.c_str() ? f->_precache.c_str() : "", group) == 0 &&
            f->_spriteList)
        {
            renderer->unloadSheet(f);
            ++n;
        }
    return n;
}

} // namespace Vyx::Game
