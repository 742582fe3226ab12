#pragma once
// A venue's lighting for the current 3D mode: its LightDatum sets by name and its special
// sets, and the application of one set to the render system's lighting and material values.
#include <cstdint>
#include <string>

#include "engine/math/linear/kqVector.h"
#include "game/core/Object.h"
#include "game/data/VenueData.h"

namespace Vyx::Core {
class kqObject;
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game {

// Where an applied set's values go: the scene lighting uniforms and the material looks.
class LightingTarget
{
public:
    virtual ~LightingTarget() = default;
    virtual void loadAvatarLightmap(const char* file) = 0; // "" unloads the loaded one
    virtual void setAvatarNewspaperEnabled(bool on) = 0;
    virtual void setVenueNewspaperEnabled(bool on) = 0;
    virtual void setAvatarSilhouetteEnabled(bool on) = 0;
    virtual void setAvatarSilhouetteColor(const Math::kqVec4f& colour) = 0;
    virtual void setVenueSilhouetteEnabled(bool on) = 0;
    virtual void setVenueSilhouetteColor(const Math::kqVec4f& colour) = 0;
    virtual void setVenueLightmap(Core::kqObject* texture) = 0;
    virtual void setAmbientLightColor(const Math::kqVec4f& colour) = 0;
    virtual void setRimLightColor(const Math::kqVec4f& colour) = 0;
    virtual void setKeyLightColor(const Math::kqVec4f& colour) = 0;
    virtual void setKeyLightDirection(const Math::kqVec4f& direction) = 0;
    virtual void setFillLightDirection(int32_t index, const Math::kqVec3f& direction) = 0;
    virtual void setFillLightColor(int32_t index, const Math::kqVec4f& colour) = 0;
    virtual void setIrradianceCoefficient(int32_t index, float value) = 0;
    virtual void setIrradianceColor(int32_t index, const Math::kqVec4f& colour) = 0;
};

// The target the lighting managers apply to (bound by the render system; null: none).
void setLightingTarget(LightingTarget* target);
LightingTarget* getLightingTarget();

class LightingManager : public Object
{
public:
    static constexpr int32_t kMessageType = 12;
    static constexpr uint32_t kCapacity = 20;
    static constexpr const char* kNoLighting = "None";

    LightingManager();
    ~LightingManager() override;
    LightingManager(const LightingManager&) = delete;
    LightingManager& operator=(const LightingManager&) = delete;

    // The current manager (the last made that still lives), or null.
    static LightingManager* getInstance();

    void loadLighting(const Data::Venue* venue);
    void unloadLighting();
    void applyLighting(const Data::LightDatum* datum);
    Data::LightDatum* findLighting(const char* name) const;
    Data::LightDatum* getStarPowerActiveLighting(int32_t index) const;
    Data::SpecialLighting* getSpecialLighting() const { return _special; }
    // The applied set's name, kept as a copy: it outlives the file it came from.
    const char* getCurrentLightingName() const;
    bool isLoaded() const { return _loaded; }

    void receive(const ObjectMessage& message) override;

private:
    Data::LightDatumHashTable* _datums = nullptr;
    Core::kqSmartPointer<Data::SpecialLighting> _special;
    std::string _lightingFile;
    bool _loaded = false;
    Core::kqObjectDirectory* _directory = nullptr;
    bool _applied = false;
    std::string _currentName;
};

} // namespace Vyx::Game
