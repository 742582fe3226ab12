#pragma once
// What a challenge allows when the player starts it: the instruments, the difficulties and
// the songs (none named: every song). The screens that hold one share it. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vyx::Play {

class GameRestrictionSongInfo
{
public:
    GameRestrictionSongInfo(std::string name, bool enabled) : _name(std::move(name)), _enabled(enabled) {}
    // The song's key in the song list.
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    // Whether the challenge's condition on the song is still incomplete; the song list lists
    // a named song whatever this says.
    bool enabled() const { return _enabled; }
    void setEnabled(bool on) { _enabled = on; }

private:
    std::string _name;
    bool _enabled;
};

class GameRestrictions
{
public:
    static constexpr int32_t kInstruments = 2, kDifficulties = 4;
    using SongArray = std::vector<std::shared_ptr<GameRestrictionSongInfo>>;

    // An index outside the instruments or difficulties is ignored and reads as not allowed.
    void setInstrument(int32_t instrument, bool enabled);
    bool getInstrumentEnabled(int32_t instrument) const;
    void setDifficulty(int32_t difficulty, bool enabled);
    bool getDifficultyEnabled(int32_t difficulty) const;

    void addSong(std::string name, bool enabled);
    const SongArray& songArray() const { return _songs; }
    void setSongArray(SongArray songs) { _songs = std::move(songs); }

private:
    std::array<uint8_t, kInstruments> _instruments{1, 1};
    std::array<uint8_t, kDifficulties> _difficulty{1, 1, 1, 1};
    SongArray _songs;
};

} // namespace Vyx::Play
