/*
 * Turns the entity records of venue files into objects owned by a game mode. placeEntities loads a
 * file, readEntityInfos finds its records through the meta system and converts each field from its
 * text form, and the factory makes an object from each record of a kind that can be placed. The
 * files stay known to the FileSystem under the same names, so unloadEntityFiles needs the same
 * list that was placed.
 */
#include "game/play/EntityPlacement.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"

namespace Vyx::Game {

using namespace Vyx::Core;

EntityKind entityKindOf(const char* entityType)
{
    // The index is cast straight to EntityKind, so the order must match the enum: "playerSpawner"
    // at index 2 gives kEntityPlayerSpawner.
    static const char* const kNames[] = {"none", "avatarSpawner", "playerSpawner", "lightCone"};
    for (int32_t i = 0; entityType && i < 4; ++i)
        if (std::strcmp(entityType, kNames[i]) == 0)
            return EntityKind(i);
    return kEntityUnknown;
}

namespace {

std::string fieldText(kqObject* object, kqMetaObject* meta, const char* name)
{
    // The lookup goes through the object's own meta, and a missing field reads as empty text,
    // which later becomes 0 for numbers.
    kqMetaField* field = meta->getField(name);
    if (!field)
        return {};
    kqStringRef text = field->toTextInObject(object, nullptr);
    return text.c_str() ? text.c_str() : "";
}

// The numbers of a field's text, in order ("1.5 2 -3", "(1.5, 2, -3)").
std::vector<float> numbersOf(const std::string& text)
{
    std::vector<float> out;
    const char* p = text.c_str();
    while (*p)
    {
        char* end = nullptr;
        float v = std::strtof(p, &end);
        // Where strtof consumes nothing, one character is skipped, so punctuation separates
        // numbers: "(1.5, 2, -3)" gives 1.5, 2 and -3.
        if (end != p)
        {
            out.push_back(v);
            p = end;
        }
        else
            ++p;
    }
    return out;
}

int32_t toFixed(float v)
{
    // Twelve fraction bits: 1.5 becomes 6144. The double holds the product beyond the int32 range,
    // so it can be clamped before the cast, which is undefined for values that do not fit.
    double fixed = double(v) * 4096.0;
    if (!std::isfinite(fixed))
        return 0;
    return fixed >= 2147483647.0 ? INT32_MAX : fixed <= -2147483648.0 ? INT32_MIN : int32_t(fixed);
}

} // namespace

std::vector<EntityPlacementInfo> readEntityInfos(kqObjectDirectory* directory)
{
    std::vector<EntityPlacementInfo> out;
    kqMetaObject* meta = kqFindMetaObject("EntityInfo");
    for (int32_t i = 0; directory && meta && i < directory->getObjectCount(); ++i)
    {
        kqObject* object = directory->getObject(i);
        if (!object || !object->isOfType(meta))
            continue;
        kqMetaObject* own = object->getMeta();
        EntityPlacementInfo info;
        info.entityType = fieldText(object, own, "_entityType");
        info.hardText = fieldText(object, own, "_hardText");
        info.number = int32_t(std::strtol(fieldText(object, own, "_number").c_str(), nullptr, 10));
        std::vector<float> position = numbersOf(fieldText(object, own, "_position"));
        // Coordinates missing from the text keep their 0, and numbers after the third are ignored.
        for (size_t k = 0; k < 3 && k < position.size(); ++k)
        {
            info.position[k] = position[k];
            info.fixedPosition[k] = toFixed(position[k]);
        }
        info.kind = entityKindOf(info.entityType.c_str());
        out.push_back(std::move(info));
    }
    return out;
}

int32_t placeEntities(ObjectManagerBase& mode, const std::vector<std::string>& venueFiles,
                      const Data::SongDefinition* song, const ContentPack* pack, EntityFactory& factory, GamePool* pool)
{
    int32_t added = 0;
    for (const std::string& file : venueFiles)
    {
        kqObjectDirectory* directory = FileSystem::getInstance().loadFile(file, pool, FileSystem::kPlain);
        if (!directory)
            continue;
        for (const EntityPlacementInfo& info : readEntityInfos(directory))
        {
            // Unknown (-1) and none (0) both sort below the first placeable kind.
            if (info.kind < kEntityAvatarSpawner)
                continue;
            Object* entity = factory.createEntity(info, song, pack);
            if (!entity)
                continue;
            if (!mode.add(entity, true))
            {
                // A refused entity has no owner yet, so it is deleted here, and it is neither
                // counted nor made the current player entity.
                delete entity;
                continue;
            }
            ++added;
            if (info.kind == kEntityAvatarSpawner || info.kind == kEntityPlayerSpawner)
                factory.setCurrentPlayerEntity(entity);
        }
        directory->release();
    }
    return added;
}

void unloadEntityFiles(const std::vector<std::string>& venueFiles)
{
    for (const std::string& file : venueFiles)
        FileSystem::getInstance().unloadFile(file, FileSystem::kPlain);
}

} // namespace Vyx::Game
