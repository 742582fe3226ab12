/*
 * Builds one animated model for each usable piece of a venue and plays the venue's event
 * animations on them. Pieces sit in a hash table under the hash of their name; animations and
 * events refer to a piece by model name, which is hashed the same way to find it. An event either
 * starts an animation at once or puts it in the piece's queue, and update takes the queue forward
 * as animations end. Pieces must be loaded before animations, and both before the first event is
 * played.
 */
#include "game/presentation/VenuePieceEntity.h"

#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/presentation/AnimatedModel.h"

namespace Vyx::Game {

namespace {

constexpr const char* kArea = "Venues";

// One switch for every entity. It stops drawing alone: update still moves the animations on while
// it is off.
bool theDrawVenue = true;

GamePool* gamePool(int32_t id) { return MemorySystem::getInstance().getPool(id); }

// A view on the wrapper's own queue, not a copy: what is appended to or removed from the result
// changes the wrapper.
Core::kqObjectVector<Data::ModelAnimation> queueOf(Data::VenuePieceWrapper* wrapper)
{
    return {wrapper, &wrapper->_animationQueue, "_animationQueue"};
}

// The cast holds because loadPieces stores nothing but an AnimatedModel in this field.
AnimatedModel* modelOf(const Data::VenuePieceWrapper* wrapper)
{
    return wrapper ? static_cast<AnimatedModel*>(wrapper->_modelWrapper) : nullptr;
}

// Zero stands for "no name", and findWrapper answers null for it.
uint32_t nameKey(const Core::kqStringRef& name)
{
    const char* text = name.c_str();
    return text && *text ? Core::kqNameHash(text) : 0;
}

} // namespace

void VenuePieceEntity::setDrawVenue(bool on) { theDrawVenue = on; }

bool VenuePieceEntity::isDrawVenue() { return theDrawVenue; }

uint32_t VenuePieceEntity::pieceKey(Core::kqObject* piece, const Core::kqObjectDirectory* names)
{
    if (!piece)
        return 0;
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    // The handle's name comes first; the directory is asked only when there is no handle manager
    // or the hash is zero.
    const uint32_t key = handles ? handles->getHandleName(piece)._name.getHash() : 0;
    return key || !names ? key : names->findObjectName(piece).getHash();
}

VenuePieceEntity::VenuePieceEntity(const Data::Venue* venue, const Core::kqObjectDirectory* names)
{
    if (venue)
    {
        // The order matters: loadAnimations gives each animation to a model that must already be
        // in the table.
        loadPieces(venue->_venuePieceList, names);
        loadAnimations(venue->_animationFilename.c_str());
    }
    // On a channel that is not looping both events are queued, so Idle begins after Intro is done.
    // Without an events table both calls do nothing.
    playEvent(kIntro);
    playEvent(kIdle);
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.subscribe(this, kScore);
    messenger.subscribe(this, kMemoryWarning);
    messenger.subscribe(this, kVenueEvent);
}

VenuePieceEntity::~VenuePieceEntity()
{
    if (_pieces)
    {
        // The table is walked by slot, and unused slots are skipped. The models are destroyed
        // here, before the table lets go of the wrappers.
        for (uint32_t i = 0; i < _pieces->getCapacity(); ++i)
            if (_pieces->isValid(i))
                destroyWrapper(_pieces->valueAt(i).get());
        _pieces->reset();
        _pieces = nullptr;
    }
    if (_events)
    {
        _events->reset();
        _events = nullptr;
    }
    if (!_animationFile.empty())
        FileSystem::getInstance().unloadFile(_animationFile);
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.unsubscribe(this, kVenueEvent);
    messenger.unsubscribe(this, kMemoryWarning);
    messenger.unsubscribe(this, kScore);
}

void VenuePieceEntity::destroyWrapper(Data::VenuePieceWrapper* wrapper)
{
    if (!wrapper)
        return;
    AnimatedModel::destroy(modelOf(wrapper));
    // Cleared so that modelOf answers null for a wrapper that is still referenced after its model
    // is gone.
    wrapper->_modelWrapper = nullptr;
    queueOf(wrapper).clear();
}

void VenuePieceEntity::loadPieces(const Data::VenuePieceList* list, const Core::kqObjectDirectory* names)
{
    const int32_t count = list ? list->size() : 0;
    _pieces.adopt(Data::VenuePieceHashTable::instantiateFromPool(gamePool(MP_ANIMATION)));
    // Twice as many slots as pieces, so five pieces ask for ten, and an empty list still asks for
    // one. On failure the table stays null, which the other methods test for.
    if (!_pieces || _pieces->activate(uint32_t(count > 0 ? 2 * count : 1)) != Core::kSuccess)
    {
        VQ_ERROR(kArea, "no room for the venue's %d pieces", int(count));
        _pieces = nullptr;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Data::VenuePiece* piece = (*list)[i];
        if (!piece)
            continue;
        AnimatedModel* model = gameCreate<AnimatedModel>(gamePool(MP_GAMEPLAY), gamePool(MP_VENUE));
        if (!model)
            continue;
        // The model refuses a name that leaves the data folder (decision 468): an empty piece.
        model->load(piece->_filename.c_str(), true);
        model->addAttrSet(false);
        model->loadAnimationList("");
        model->emptyHook(0);
        model->setWorldMatrix(piece->_transform);
        Core::kqSmartPointer<Data::VenuePieceWrapper> wrapper;
        wrapper.adopt(Data::VenuePieceWrapper::instantiateFromPool(gamePool(MP_GAMEPLAY)));
        if (!wrapper)
        {
            // No wrapper has taken the model yet, so nothing else would destroy it.
            AnimatedModel::destroy(model);
            continue;
        }
        wrapper->_modelWrapper = model;
        // A piece without a name gets key 0. The search below finds nothing for it, so nameless
        // pieces are not reported as repeats of each other.
        const uint32_t key = pieceKey(piece, names);
        // A later piece of the same key replaces the earlier, whose model goes with it (decision 1062).
        if (Data::VenuePieceWrapper* earlier = findWrapper(key))
        {
            VQ_ERROR(kArea, "piece '%s' repeats the key %08x of an earlier piece: the earlier is dropped",
                     piece->_filename.c_str() ? piece->_filename.c_str() : "", unsigned(key));
            destroyWrapper(earlier);
        }
        if (!_pieces->insert(key, wrapper.get()))
        {
            VQ_ERROR(kArea, "piece '%s' has no name to key it by: not placed",
                     piece->_filename.c_str() ? piece->_filename.c_str() : "");
            // The destructor reaches only wrappers in the table, so the model of a refused one
            // must be destroyed now.
            destroyWrapper(wrapper.get());
        }
    }
}

void VenuePieceEntity::loadAnimations(const char* file)
{
    if (!file || !*file)
        return;
    if (!FileSystem::isSafePath(file))
    {
        VQ_ERROR(kArea, "animation file '%s' refused: not a plain relative name", file);
        return;
    }
    // Kept before the load, so that the destructor unloads the file even when loadFile answers no
    // directory.
    _animationFile = file;
    Core::kqObjectDirectory* directory =
        FileSystem::getInstance().loadFile(_animationFile, gamePool(MP_GAMEPLAY), FileSystem::kPlain);
    // An animation whose model name matches no piece is passed over. If the file holds several
    // event tables, the last one stays.
    for (int32_t i = 0; directory && i < directory->getObjectCount(); ++i)
    {
        Core::kqObject* object = directory->getObject(i);
        if (!object)
            continue;
        if (object->isOfType(Data::ModelAnimation::getClassMetaSafe()))
        {
            auto* animation = static_cast<Data::ModelAnimation*>(object);
            if (AnimatedModel* model = modelOf(findWrapper(nameKey(animation->_modelName))))
                model->addModelAnimation(*animation, nullptr);
        }
        else if (object->isOfType(Data::ModelAnimationEventHashTable::getClassMetaSafe()))
            _events = static_cast<Data::ModelAnimationEventHashTable*>(object);
    }
    // The events table is still held by its own reference, and the file stays loaded until the
    // destructor.
    if (directory)
        directory->release();
}

Data::VenuePieceWrapper* VenuePieceEntity::findWrapper(uint32_t key) const
{
    if (!_pieces || key == 0)
        return nullptr;
    Core::kqTRef<Data::VenuePieceWrapper>* found = _pieces->find(key);
    return found ? found->get() : nullptr;
}

AnimatedModel* VenuePieceEntity::findPiece(const char* name) const
{
    // Hashes the name as pieceKey's keys are hashed, so the text given here finds the piece of
    // that name.
    return name && *name ? modelOf(findWrapper(Core::kqNameHash(name))) : nullptr;
}

int32_t VenuePieceEntity::queuedCount(const char* name) const
{
    // Counts the animations still waiting: the one playing has already been removed from the queue
    // by update.
    Data::VenuePieceWrapper* wrapper = name && *name ? findWrapper(Core::kqNameHash(name)) : nullptr;
    return wrapper ? queueOf(wrapper).count() : 0;
}

void VenuePieceEntity::start(AnimatedModel* model, const Data::ModelAnimation& animation)
{
    // The base channel is the one that playEvent and update ask about, so starting on another
    // would break the queueing.
    model->play(animation._animName.c_str(), animation._reverse ? AnimatedModel::kReverse : AnimatedModel::kForward,
                animation._loop, AnimatedModel::kBaseChannel, -1, -1);
}

// One event can address several pieces, as each entry of its list names its own model. Unknown
// events, empty entries and entries for unknown pieces are passed over.
void VenuePieceEntity::playEvent(const char* name)
{
    if (!_events || !name)
        return;
    Core::kqTRef<Data::ModelAnimationList>* found = _events->find(Core::kqStringRef(name));
    Data::ModelAnimationList* list = found ? found->get() : nullptr;
    for (int32_t i = 0; list && i < list->size(); ++i)
    {
        Data::ModelAnimation* animation = (*list)[i];
        Data::VenuePieceWrapper* wrapper = animation ? findWrapper(nameKey(animation->_modelName)) : nullptr;
        AnimatedModel* model = modelOf(wrapper);
        if (!model)
            continue;
        // The test is made anew for each entry. If a piece is looping and the event lists a
        // one-shot and then a loop for it, the one-shot replaces the old loop and the new loop
        // waits in the queue behind it.
        if (model->isChannelLooping(AnimatedModel::kBaseChannel))
            start(model, *animation);
        else
            queueOf(wrapper).append(animation);
    }
}

void VenuePieceEntity::update()
{
    if (!_pieces)
        return;
    for (uint32_t i = 0; i < _pieces->getCapacity(); ++i)
    {
        if (!_pieces->isValid(i))
            continue;
        Data::VenuePieceWrapper* wrapper = _pieces->valueAt(i).get();
        AnimatedModel* model = modelOf(wrapper);
        if (!model)
            continue;
        // Moved on before the test below, so an animation that ends in this frame is followed in
        // the same call.
        model->update();
        const auto queue = queueOf(wrapper);
        if (model->isChannelDone(AnimatedModel::kBaseChannel) && queue.count() > 0)
        {
            if (Data::ModelAnimation* next = queue[0])
                start(model, *next);
            // Removed even when the entry is null, or an empty entry would stay at the front and
            // block those behind it.
            queue.remove(0);
        }
    }
}

void VenuePieceEntity::draw() const
{
    if (!_pieces || !theDrawVenue)
        return;
    for (uint32_t i = 0; i < _pieces->getCapacity(); ++i)
        if (_pieces->isValid(i))
            if (AnimatedModel* model = modelOf(_pieces->valueAt(i).get()))
                model->draw();
}

void VenuePieceEntity::receive(const ObjectMessage& message)
{
    // A venue message carries the event's name as text; a null name is passed over by playEvent.
    // Messages that match neither branch have no effect.
    if (message.mType == kVenueEvent && message.mValue == 0)
        playEvent(message.data<const char>());
    else if (message.mType == kScore && message.mValue == kStarRatingChanged)
        playEvent(kStarRankGain);
}

} // namespace Vyx::Game
