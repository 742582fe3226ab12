#pragma once
// The sprite animation table: "Sprites/Animations_3gs.kqx" on a programmable device, else
// "Sprites/Animations_2g.kqx". It names every sprite animation of the highway and the HUD
// (handles in the namespace "Animations") and the sheet file that holds it; sheets load on
// first use or by precache group.
#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Game
{

class SpriteAnimation;
class SpriteAnimationFile;
class SpriteAnimations;

class SpriteAnimationSystem
{
public:
    static constexpr const char* kTableProgrammable = "Sprites/Animations_3gs.kqx";
    static constexpr const char* kTableFixedFunction = "Sprites/Animations_2g.kqx";
    static constexpr const char* kSheetFolder = "Sprites/";
    static constexpr const char* kHandleNamespace = "Animations";

    static SpriteAnimationSystem& getInstance();

    // Reads the table through the game's file system; false (reported) when it is missing or
    // holds no SpriteAnimations. A sheet file name that is not a safe relative path is
    // reported and its file left out.
    bool load(bool programmable = true);
    void clear();
    bool isLoaded() const { return _animations != nullptr; }

    SpriteAnimations* getAnimations() const { return _animations; }
    const std::vector<SpriteAnimationFile*>& getFiles() const { return _files; }
    // The SpriteAnimation under {"Animations", name}; null when absent or of another class.
    SpriteAnimation* findAnimation(const char* name) const;
    // Loads / unloads the sheets of every file of the group (case ignored); answers how many.
    int32_t precache(const char* group);
    int32_t unprecache(const char* group);

private:
    SpriteAnimationSystem() = default;
    SpriteAnimations* _animations = nullptr;   // counted
    std::vector<SpriteAnimationFile*> _files; // counted
    std::string _tablePath;
};

} // namespace Vyx::Game
