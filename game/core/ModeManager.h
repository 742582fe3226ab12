#pragma once
// One game mode runs at a time: the mode manager keeps a stack of modes and carries out the
// requests of message type 0 in its synchronous update, after every object has updated.
#include <array>
#include <functional>

#include "game/core/GameServices.h"
#include "game/core/Object.h"

namespace Vyx::Game {

using PlayerType = int32_t;

class ModeSettings
{
public:
    ModeSettings();
    virtual ~ModeSettings() = default;

    // Both player slots.
    virtual void setDifficulty(int32_t difficulty, PlayerType player);
    virtual int32_t getDifficulty(PlayerType player) const;
    virtual void setVenue(int32_t index) { _venue = index; }
    virtual int32_t getVenue() const { return _venue; }
    virtual void setSongIndex(int32_t index) { _songIndex = index; }
    virtual int32_t getSongIndex() const { return _songIndex; }
    virtual const SongDefinition* getSong() const;
    virtual void setInstrument(int32_t instrument, PlayerType player);
    virtual int32_t getInstrument(PlayerType player) const;
    virtual void setFlag(bool hidesScene) { _flag = hidesScene; }
    virtual bool getFlag() const { return _flag; }
    // 2 becomes 0 and 3 becomes 1; other values outside the slots fold onto the nearest.
    virtual PlayerType translatePlayerType(PlayerType& player) const;

private:
    int32_t _difficulty[2] = {1, 1};
    int32_t _venue = 0;
    int32_t _songIndex = 0;
    bool _flag = false;
    int32_t _instrument[2] = {0, 0};
};

// The two settings records: 0 song play, 1 menu.
class ModeSettingsTable
{
public:
    static void create();
    static void destroy();
    static bool exists();
    // -1: the record at the current index. Null for an index outside the table.
    static ModeSettings* get(int32_t index = -1);
    static int32_t& currentIndex();
};

struct ModeLoadRequest
{
    const SongDefinition* song = nullptr;
    int32_t difficulty = 0;
    int32_t venueIndex = 0;
    int32_t modeType = 0; // 0 song mode, 1 menu mode
    // Only the song mode plays a song: the menu mode runs with none (no song list yet).
    bool needsSong() const { return modeType == 0; }
};

// A game mode as the manager drives it; the song and menu modes derive from it.
class GameMode : public ObjectManager
{
public:
    GameMode(int32_t modeType, const ModeLoadRequest& request) : _modeType(modeType), _request(request) {}
    virtual bool setUp() { return true; }
    virtual void covered() {}
    virtual void uncovered() {}
    virtual bool isSongMode() const { return _modeType == 0; }
    int32_t getModeType() const { return _modeType; }
    const ModeLoadRequest& getRequest() const { return _request; }

private:
    int32_t _modeType;
    ModeLoadRequest _request;
};

// Builds a mode for a request in ModeManager::modePool() (gameCreate); null when it cannot.
using ModeFactory = std::function<GameMode*(const ModeLoadRequest&)>;

class ModeStack : public Object
{
public:
    static constexpr int32_t kCapacity = 4;
    ~ModeStack() override;
    void update() override;
    void draw() const override;
    // False, and nothing told or taken, when the stack is full. An owned mode goes back to
    // its pool (null: the heap) when it is popped.
    bool push(GameMode* mode, bool owned, GamePool* pool = nullptr);
    void pop();
    GameMode* top() const { return _count ? _modes[size_t(_count - 1)] : nullptr; }
    int32_t getCount() const { return _count; }

private:
    std::array<GameMode*, kCapacity> _modes{};
    std::array<bool, kCapacity> _owned{};
    std::array<GamePool*, kCapacity> _pools{};
    int32_t _count = 0;
};

class ModeManager : public Object
{
public:
    static constexpr int32_t kRingCapacity = 8;

    static ModeManager* getInstance();
    static ModeManager* peekInstance();
    ~ModeManager() override;

    void update() override;
    void updateSync() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    bool isSongModeActive() const;
    ModeStack& getStack() { return _stack; }
    int32_t getPendingCount() const { return _count; }
    int32_t getRunningModeType() const { return _runningModeType; }
    // The default builds plain modes; the song and menu modes install theirs.
    static void setModeFactory(ModeFactory factory);
    // A mode of the request's type, or null for an unknown type.
    static GameMode* createMode(const ModeLoadRequest& request);
    // The gameplay pool modes are made in (null without the game's pools: the heap).
    static GamePool* modePool();

private:
    ModeManager();
    void onAudioSwitch(bool resume);
    void load(const ModeLoadRequest* request);
    void stop();

    ModeStack _stack;
    int32_t _runningModeType = -1;
    std::array<ObjectMessage, kRingCapacity> _ring{};
    int32_t _read = 0;
    int32_t _write = 0;
    int32_t _count = 0;
};

} // namespace Vyx::Game
