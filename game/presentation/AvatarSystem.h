#pragma once
// The avatar system: the game-thread singleton that owns the wearable piece types and pieces,
// the two gender configurations, the colour pickers, the photo-booth shot settings and the
// live avatars (in practice one, "player"). The interface reads its getters and counters
// directly and changes an avatar only through messages of type 30, posted from its thread or
// delivered at once on the game thread.
//
// Pieces: a worn entry is a piece and a variant (1 shows the piece's alternative file, used
// while a cover piece such as a hat covers its type). A piece's part file is loaded once
// however often it is worn; a blend piece (face paint) loads nothing and is painted onto the
// piece of its blend type when that one is recomposited.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/linear/kqVector.h"
#include "game/core/Object.h"
#include "game/data/AvatarData.h"
#include "game/data/GameEnums.h"

namespace Vyx::Gfx {
class kqImage2;
}
namespace Vyx::Sg {
class kqTraversalRemoveBounds;
}

namespace Vyx::Game {

class ExternalImageInfo;

class AvatarSystem : public Object
{
public:
    static constexpr int32_t kMessageType = 30;
    static constexpr int32_t kSkinSlot = 26;
    static constexpr int32_t kEyeSlot = 27;
    static constexpr int32_t kDefaultGender = Data::GENDER_Female;
    // Palettes of the picker list: a piece's two layers, the eyes, the skin.
    static constexpr int32_t kFirstLayerPalette = 0;
    static constexpr int32_t kSecondLayerPalette = 1;
    static constexpr int32_t kEyePalette = 2;
    static constexpr int32_t kSkinPalette = 4;
    static constexpr const char* kPlayerName = "player";
    static constexpr const char* kInstrumentTypeName = "AvatarPartInstrument";
    static constexpr const char* kHeadAccessoriesName = "HFAccessories";

    // Message 30's subtypes handled here.
    enum Subtype : int32_t
    {
        kSave = 0,
        kWearPiece = 1,
        kSetHeight = 2,
        kSetGirth = 3,
        kSetGender = 10,
        kPieceColor = 11,
        kSlideSize3GS = 13,
        kSlideSize2G = 14,
        kActiveInstrument = 15,
        kEquipMissingDefaults = 18,
        kSkinColor = 19,
        kEyeColor = 20,
    };

    // Return codes of loadPiece, attachPiece and equipPiece.
    enum PieceCode : int32_t
    {
        kFailed = 0,
        kRefused = 1,
        kOn = 2,
    };

    // One colour message's data: each message carries its own (held by the system until it
    // is delivered, so a second call before delivery changes nothing the first one carries).
    struct ColorPayload
    {
        float rgb[3] = {1.0f, 1.0f, 1.0f};
        Data::AvatarPieceType* type = nullptr; // null: every worn piece when recompositing
        int32_t slot = 0;
        bool recomposite = false;
    };

    struct WornEntry
    {
        Data::AvatarPiece* piece = nullptr;
        int32_t variant = 0;
    };

    // The system, made on first use (its files loaded, subscribed to type 30); null while it
    // is being torn down. peekInstance never makes one.
    static AvatarSystem* getInstance();
    static AvatarSystem* peekInstance();
    static void destroyInstance();
    // The part folder: "AvatarPartsHigh/" on the programmable pipeline, "AvatarPartsLow/"
    // otherwise (set at graphics start-up; high at first).
    static void setHighDetail(bool high);
    static bool isHighDetail();
    static const char* partFolder();

    void receive(const ObjectMessage& message) override;

    void load();
    void unload(bool destroy);

    // ---- avatars -------------------------------------------------------------------------
    Data::Avatar* findAvatar(const char* name);
    Data::Avatar* getPlayerAvatar() { return findAvatar(kPlayerName); }
    Data::Avatar* createAvatar(const char* name);
    int32_t getAvatarCount() const { return int32_t(_avatars.size()); }
    // The configuration's gender; the default gender (1) for an avatar without one.
    int32_t getAvatarGender(const Data::Avatar* avatar) const;
    int32_t getSelectedGender() const { return _selectedGender.load(std::memory_order_acquire); }
    void setSkipDefaultPieces(bool on) { _skipDefaultPieces.store(on, std::memory_order_release); }
    bool getSkipDefaultPieces() const { return _skipDefaultPieces.load(std::memory_order_acquire); }
    // The number of queued piece messages still to come (set by the save loader).
    void setPendingPieces(int32_t n) { _pendingPieces.store(n, std::memory_order_release); }
    int32_t getPendingPieces() const { return _pendingPieces.load(std::memory_order_acquire); }
    Data::AvatarConfig* getConfig(int32_t gender) const;

    // ---- finders -------------------------------------------------------------------------
    const std::vector<Data::AvatarPieceType*>& getPieceTypes() const { return _pieceTypes; }
    const std::vector<Data::AvatarPiece*>& getPieces() const { return _pieces; }
    Data::PickerPaletteList* getPaletteList() const { return _paletteList; }
    Data::AvatarShotSetting* getShotSettings() const { return _shotSettings; }
    Data::AvatarPieceType* findPieceType(const char* name) const;
    Data::AvatarPiece* findPieceOfType(const char* typeName) const;
    Data::AvatarPiece* findPieceByFile(const char* file) const;
    Data::AvatarPiece* findPiece(const char* file, const char* typeName, int32_t gender) const;
    Data::AvatarPiece* getWornPiece(const Data::Avatar* avatar, const char* typeName) const;
    WornEntry findWornEntry(const Data::Avatar* avatar, const Data::AvatarPieceType* type) const;

    // ---- the player's worn pieces, as the screens read them ------------------------------
    // The game thread publishes a copy under a lock after each applied type-30 message and
    // after loading, so the main thread reads what it last left, never lists it is changing.
    struct WornSnapshot
    {
        std::vector<Data::AvatarPiece*> pieces;
        Data::AvatarPiece* instruments[2] = {nullptr, nullptr}; // the active guitar, bass
        int32_t gender = kDefaultGender;
        bool hasPlayer = false;
    };
    WornSnapshot getWornSnapshot() const;
    // getWornPiece and getAvatarGender of the player, over the snapshot (any thread).
    Data::AvatarPiece* getShownWornPiece(const char* typeName) const;
    int32_t getShownPlayerGender() const;
    void publishWornSnapshot();

    // ---- senders (any thread) ------------------------------------------------------------
    void setPieceColor(int32_t layer, uint32_t paletteIndex, Data::AvatarPiece* piece, bool queued, bool recomposite);
    void setEyeColor(uint32_t paletteIndex, bool queued);
    void setSkinColor(uint32_t paletteIndex, bool queued);
    void wearPiece(Data::AvatarPiece* piece, bool queued);
    // What message 11 does for a payload, and 19 and 20 for a slot and colour.
    void applyPieceColor(const ColorPayload& payload);
    void setPaletteColor(int32_t slot, const float rgb[3]);

    // ---- body ----------------------------------------------------------------------------
    void setHeight(Data::Avatar* avatar, float height) { avatar->_height = height; }
    float getHeight(const Data::Avatar* avatar) const { return avatar->_height; }
    float getGirth(const Data::Avatar* avatar) const { return avatar->_girth; }
    void setGirth(Data::Avatar* avatar, float girth);
    void scaleBone(Data::Avatar* avatar, int32_t bone, const Math::kqVec3f& scale);
    Math::kqVec3f getBonePosition(const Data::Avatar* avatar, const char* bone) const;

    // ---- counters ------------------------------------------------------------------------
    int32_t countOutfitPieces() const;
    int32_t countAvailableOutfitPieces() const;
    int32_t countInstruments() const;
    int32_t countInstrumentsOfKind(int32_t kind) const;
    int32_t countAvailableInstruments(int32_t kind) const;
    int32_t countAvailableInstrumentsAllKinds() const;
    void collectPiecesToSave(const Data::Avatar* avatar, std::vector<Data::AvatarPiece*>& out) const;
    void stopAvatarAnimations(Data::Avatar* avatar);
    void randomizeOutfit(Data::Avatar* avatar);
    void runOutfitStressTest(Data::Avatar* avatar);

    // ---- pieces --------------------------------------------------------------------------
    int32_t equipPiece(Data::Avatar* avatar, Data::AvatarPiece* piece);
    int32_t attachPiece(Data::Avatar* avatar, Data::AvatarPiece* piece, int32_t variant);
    void unequipPiece(Data::Avatar* avatar, Data::AvatarPiece* piece);
    void detachPiece(Data::Avatar* avatar, Data::AvatarPiece* piece);
    // False when a switch failed twice (the switching stopped there).
    bool switchCoveredPieces(Data::Avatar* avatar, Data::AvatarPiece* piece, int32_t variant);
    void reattachAllPieces(Data::Avatar* avatar);
    int32_t loadPiece(Data::AvatarPiece* piece, int32_t variant);
    void releasePiece(Data::AvatarPiece* piece, int32_t variant);
    void setAvatarConfig(Data::Avatar* avatar, Data::AvatarConfig* config);
    void setAvatarGender(Data::Avatar* avatar, int32_t gender);
    void applyDefaultConfig(Data::Avatar* avatar);
    void equipMissingDefaultPieces(Data::Avatar* avatar);
    void setActiveInstrument(Data::Avatar* avatar, int32_t instrument);
    void setActiveInstrumentPiece(Data::Avatar* avatar, Data::AvatarPiece* piece);
    void reattachHeadAccessories(Data::Avatar* avatar);

    // ---- compositing ---------------------------------------------------------------------
    // Rebuilds and uploads the piece's textures when the changed slots meet its mask.
    void compositePiece(Data::Avatar* avatar, Data::AvatarPiece* piece, const Math::kqVec4f* palette,
                        int32_t paletteCount, uint32_t changed);

private:
    AvatarSystem();
    ~AvatarSystem() override;
    AvatarSystem(const AvatarSystem&) = delete;
    AvatarSystem& operator=(const AvatarSystem&) = delete;

    // A configuration's skeleton and default animation dropped, their files unloaded.
    void releaseConfigFiles(Data::AvatarConfig* config);
    // The textures of a piece's image info this system loaded itself go back once no loaded
    // piece holds them.
    void releaseOwnImages(Data::AvatarPieceImageInfo* info);
    void removeEntry(Data::Avatar* avatar, int32_t index);
    void removeWorn(Data::Avatar* avatar, Data::AvatarPiece* piece);
    int32_t findEntryIndex(const Data::Avatar* avatar, const Data::AvatarPiece* piece) const;
    bool isWornCoverOf(const Data::Avatar* avatar, const Data::AvatarPieceType* type) const;
    void wearPieceMessage(Data::AvatarPiece* piece);
    void setGenderMessage(int32_t gender);
    // Sends a payload the system keeps until it is delivered.
    void sendPayload(int32_t subtype, std::unique_ptr<ColorPayload> payload, bool queued);
    std::unique_ptr<ColorPayload> takePayload(const void* data);
    void dropPayload(const ColorPayload* data);
    bool paletteColor(int32_t palette, uint32_t index, float rgb[3]) const;
    void recompositeWorn(Data::Avatar* avatar, int32_t slot, const Data::AvatarPieceType* onlyType, bool every);

    Data::AvatarConfig* _configs[2] = {nullptr, nullptr};
    std::atomic<int32_t> _selectedGender{kDefaultGender};
    std::atomic<bool> _skipDefaultPieces{false};
    Sg::kqTraversalRemoveBounds* _boundsTraversal = nullptr;
    std::vector<Data::AvatarPieceType*> _pieceTypes; // one reference each
    std::vector<Data::AvatarPiece*> _pieces;         // one reference each
    Data::PickerPaletteList* _paletteList = nullptr;  // held by its file
    Data::AvatarShotSetting* _shotSettings = nullptr; // held by its file
    std::atomic<int32_t> _pendingPieces{0};
    std::vector<Data::Avatar*> _avatars; // one reference each
    // A payload sent at once stays listed until its sender takes it back, so that no payload
    // made meanwhile can reuse its address and be taken back in its place.
    struct HeldPayload
    {
        std::unique_ptr<ColorPayload> payload;
        bool atOnce = false;
    };
    mutable std::mutex _wornLock;
    WornSnapshot _worn;
    std::mutex _payloadLock;
    std::list<HeldPayload> _payloads;
    // The part textures this system loaded itself (no image system's hook did), with how many
    // loaded pieces hold each: pieces over one part file share its image infos.
    std::unordered_map<ExternalImageInfo*, int32_t> _ownImageHolders;
};

} // namespace Vyx::Game
