/*
 * Draws five small textures by arithmetic, wraps each in a material, and writes text files of
 * looks that combine those materials with motions and scrolls. writeSlideShowContent hands each
 * pair to writePair, where writeMaterials saves the materials file and its PNGs before lookText
 * builds the text that refers to them. The parts are tied together by name alone, so a name used
 * in a look must exist in kScrolls, kMotions or kMaterials. The first failure stops the later file
 * writes and its reason travels back in a shared string.
 */
#include "tools/content/SlideShowContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "game/data/SlideShowData.h"
#include "tools/content/ContentObjects.h"
#include "tools/content/Images.h"

namespace Vyx::Game::Content {

namespace {

namespace fs = std::filesystem;
using Core::kqName;

constexpr int kSide = 64; // every slide texture's side

// ---- pictures: RGBA, rows from the top

using Picture = std::vector<uint8_t>;

// The caller keeps x and y within 0 to kSide - 1, and p must already hold the whole picture.
// Colours are cut to a byte; alpha is clamped and rounded, so 0.55 becomes 140.
void put(Picture& p, int x, int y, int r, int g, int b, float alpha)
{
    uint8_t* px = &p[(size_t(y) * kSide + size_t(x)) * 4];
    px[0] = uint8_t(r), px[1] = uint8_t(g), px[2] = uint8_t(b);
    px[3] = uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Film scratches: a few thin light lines down the frame and specks of dust, clear between.
Picture scratches()
{
    Picture p(size_t(kSide * kSide) * 4, 0);
    const int lines[] = {9, 10, 27, 44, 58};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            float a = 0;
            // Adding l * 3 shifts the gaps from line to line. Since 7 and 23 share no factor, 4
            // rows in every 23 are left out: the line at 9 skips rows 3, 6, 13 and 16, then the
            // pattern repeats. Columns 9 and 10 stand side by side and read as one wider scratch.
            for (int l : lines)
                if (x == l && (y * 7 + l * 3) % 23 > 3)
                    a = 0.55f;
            // Tested after the lines, so a speck's 0.7 replaces a line's 0.55 where they meet. A
            // row is shorter than 97 texels and gets one speck at most.
            if ((x * 37 + y * 61) % 97 == 0)
                a = 0.7f;
            put(p, x, y, 235, 228, 210, a);
        }
    return p;
}

// A warm light leak: bright at one corner, gone by the middle (drawn adding light).
Picture lightLeak()
{
    Picture p(size_t(kSide * kSide) * 4, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = float(x) / kSide, dy = float(y) / kSide;
            // The distance runs from the top left texel, in picture sides. Alpha reaches zero at 1
            // / 1.6 = 0.625, which is 40 texels along an edge; at 16 texels it is 0.6 * (1 - 0.4)
            // = 0.36.
            const float d = std::sqrt(dx * dx + dy * dy);
            put(p, x, y, 255, 168, 84, 0.6f * std::max(0.0f, 1.0f - d * 1.6f));
        }
    return p;
}

// Darker towards the edges, clear in the middle.
Picture vignette()
{
    Picture p(size_t(kSide * kSide) * 4, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // The half texel centres the falloff, so columns 0 and 63 lie equally far from the
            // middle. The black starts at d = 0.55, some 17.6 texels out, reaches about 0.61
            // halfway along an edge and is held at 0.8 in the corners.
            const float dx = (float(x) + 0.5f) / kSide - 0.5f, dy = (float(y) + 0.5f) / kSide - 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
            put(p, x, y, 0, 0, 0, std::clamp((d - 0.55f) * 1.4f, 0.0f, 0.8f));
        }
    return p;
}

// Star power's blue stripes, across the frame diagonally.
Picture stripes()
{
    Picture p(size_t(kSide * kSide) * 4, 0);
    // x + y is constant along a diagonal, which makes the stripes slant. Their period of 16
    // divides kSide, so they join up where the repeating texture wraps; a new period or side must
    // keep that.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            put(p, x, y, 90, 170, 255, (x + y) % 16 < 5 ? 0.4f : 0.0f);
    return p;
}

// A halftone poster: dots that grow down the page on warm paper, opaque.
Picture halftone()
{
    Picture p(size_t(kSide * kSide) * 4, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // Offsets from the centre of an 8 by 8 cell, which falls between texels 3 and 4. With
            // a radius of about 0.9 the top dots cover four texels; near 3.7 at the bottom they
            // touch their neighbours.
            const float cx = float(x % 8) - 3.5f, cy = float(y % 8) - 3.5f;
            const float radius = 0.8f + 3.0f * float(y) / kSide;
            const bool ink = cx * cx + cy * cy < radius * radius;
            put(p, x, y, ink ? 150 : 236, ink ? 30 : 222, ink ? 40 : 190, 1.0f);
        }
    return p;
}

// ---- materials

struct MaterialSource
{
    const char* name;
    // Called twice for each materials file, for the texture's image and for the PNG, so it must
    // return the same picture each time.
    Picture (*draw)();
    bool adds; // drawn adding light (src alpha, one) rather than over the slide
};
const MaterialSource kMaterials[] = {
    {"scratches", scratches, false}, {"lightleak", lightLeak, true}, {"vignette", vignette, false},
    {"stripes", stripes, true},      {"poster", halftone, false},
};

// The technique instance's pass list: the texture on unit 0 (repeating, for the scrolls),
// white, and the blend function of a material that adds light. Then the effect: the slide
// program on ES 2; on slide devices one empty pass (the fixed pipeline draws as it is).
Data::SlideMaterial* slideMaterial(Made& m, const MaterialSource& source, bool programmable,
                                   const std::string& png)
{
    auto* material = m.make<Data::SlideMaterial>();
    auto* texture = m.make<Attrs::kqTextureAttr2>();
    auto* bind = m.make<Attrs::kqTextureBindAttr2>();
    auto* state = m.make<Attrs::kqTextureStateAttr>();
    auto* colour = m.make<Attrs::kqColorAttr>();
    auto* pass = m.make<Attrs::kqAttrList>();
    // The device's upload form: the canonical form never reaches the device.
    Gfx::kqImage2* image = m.failed() ? nullptr : squareImage(m, kSide, "r8g8b8a8_zorva", source.draw());
    Sg::kqTechniqueInstance* instance = material ? material->_techniqueInstance : nullptr;
    // image stays null once m has failed, so this one test also covers the objects made above,
    // none of which has been filled in yet.
    if (!image || !instance || !instance->_materialPass)
        return nullptr;
    material->setName(source.name);
    material->_texture = png.c_str();
    texture->setImage(image);
    texture->_magFilter = texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR;
    texture->_wrapS = texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT;
    bind->_texture = Made::ref(texture);
    bind->_unitID = 0;
    state->_enabled = true;
    state->_unitID = 0;
    colour->_color = Math::kqVec4f{1, 1, 1, 1};
    pass->append(bind);
    pass->append(state);
    pass->append(colour);
    if (source.adds)
        if (auto* add = m.make<Attrs::kqBlendFunctionAttr>())
        {
            // The result is the slide plus the texel times its alpha, so clear texels change
            // nothing. The light leak's 255, 168, 84 at alpha 0.6 adds about 153, 101, 50.
            add->_src = Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
            add->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE;
            pass->append(add);
        }
    instance->_materialPass->append(pass);
    if (programmable)
        return bindProgram(m, material, {"Slide", "slideVS", "slidePS"}, {}, 1) ? material : nullptr;
    auto* effect = m.make<Sg::kqEffect>();
    auto* technique = m.make<Sg::kqTechnique>();
    auto* empty = m.make<Sg::kqTechniquePass>();
    if (m.failed() || !effect->_techniqueList || !technique->_passList)
        return nullptr;
    technique->setName("main");
    technique->_passList->append(empty);
    effect->setName("slideFixed");
    effect->_techniqueList->append(technique);
    instance->_effect = Made::ref(effect);
    instance->_techniqueIndex = 0;
    return material;
}

bool writeMaterials(const std::string& file, bool programmable, const fs::path& dataRoot, const fs::path& appFolder,
                    std::string* error)
{
    Made m;
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    bool ok = d != nullptr;
    for (const MaterialSource& source : kMaterials)
    {
        // The path leaves out the materials file's name, so all the materials files share these
        // pictures and each call writes them again with the same content.
        const std::string png = std::string("Slides/") + source.name + ".png";
        fs::create_directories((dataRoot / png).parent_path());
        Data::SlideMaterial* material = ok ? slideMaterial(m, source, programmable, png) : nullptr;
        // Once ok is false, material stays null for the remaining entries and ok cannot turn true
        // again, so no later picture is written.
        ok = material && writeSquarePicture(dataRoot / png, kSide, source.draw(), error);
        if (ok)
            d->appendNamedObject(material, kqName(source.name));
    }
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, file, error);
    if (d)
        d->release();
    if (!ok && error->empty())
        *error = file + ": the slide materials cannot be made";
    return ok;
}

// ---- looks, as object-file text

struct Motion
{
    const char* name;
    float offset[3], velocity[3];
    float rotation;
    float damper;
    const char* loop;
    float jitterMagnitude, jitterFrequency;
};

struct Scroll
{
    const char* name;
    const char* material; // in the pair's materials file
    float velocity[2];
    float rotation;
};

struct Look
{
    // Becomes both the object's refname and its _eventKey, so it has to be unique within one
    // table. The two tables may share a key, as Screenshot does, because they go into different
    // files.
    const char* key;
    const char* transition;
    const char* background; // a static background's material, or null: the live venue slide
    const char* venueOverlay, *avatarOverlay, *compositeOverlay; // Scroll names or null
    const char* venueMotion, *avatarMotion, *cameraMotion;       // Motion names or null
};

// All the motions and scrolls go into every data file, used or not: the front end's looks need
// just drift, filmRoll and edges, yet its file holds both tables whole.
const Motion kMotions[] = {
    {"drift", {0, 0, 1}, {-6, 0, 0}, 0, 1, "ANIMLOOP_Bounce", 0, 0},
    {"pushIn", {0, 0, 3}, {0, 0, -1}, 0, 0.6f, "ANIMLOOP_Clamp", 0, 0},
    {"shake", {-20, -10, 2}, {-40, 25, 0}, 0, 1, "ANIMLOOP_Bounce", 30, 8},
    {"tilt", {0, 0, 2}, {10, -10, 0}, 6, 0.8f, "ANIMLOOP_NoClamp", 0, 0},
    {"sway", {0, 0, 0}, {0, 0, 0}, -4, 0.5f, "ANIMLOOP_Clamp", 6, 3},
    {"swing", {-30, 0, 1}, {50, 0, 0}, 0, 1, "ANIMLOOP_Bounce", 0, 0},
};

const Scroll kScrolls[] = {
    {"filmRoll", "scratches", {0.05f, -0.6f}, 0},
    {"leakTurn", "lightleak", {0, 0}, 25},
    {"edges", "vignette", {0, 0}, 0},
    {"stripeRun", "stripes", {0.8f, 0.4f}, 0},
};

const Look kFrontEndLooks[] = {
    {"FrontEnd", "TRANSITION_None", nullptr, "filmRoll", nullptr, "edges", nullptr, nullptr, "drift"},
    {"Screenshot", "TRANSITION_None", nullptr, nullptr, nullptr, "edges", nullptr, nullptr, nullptr},
};

// lookText refers to Intro, StarPowerIntro, SongSuccess, SongSuccess2G and Screenshot by fixed
// name, and to each entry of kSlideStarPowerLooks, so these rows must stay. A name added to that
// array needs a row here too.
const Look kSongLooks[] = {
    {"Intro", "TRANSITION_FadeOutIn", nullptr, "filmRoll", nullptr, "edges", nullptr, nullptr, "pushIn"},
    // The chart's flash cue: the light leak turns over the performer, the film scrolls over it all.
    {kSlideFlashLook, "TRANSITION_CameraFlash", nullptr, nullptr, "leakTurn", "filmRoll", "drift", nullptr, "shake"},
    {"StarPowerIntro", "TRANSITION_CameraFlash", nullptr, nullptr, "stripeRun", "edges", nullptr, nullptr, "pushIn"},
    {kSlideStarPowerLooks[0], "TRANSITION_CameraFlash", nullptr, "stripeRun", nullptr, "edges", nullptr, "sway", "swing"},
    {kSlideStarPowerLooks[1], "TRANSITION_CameraFlash", nullptr, nullptr, "stripeRun", "leakTurn", "tilt", nullptr, "drift"},
    {kSlideStarPowerLooks[2], "TRANSITION_CameraFlash", nullptr, "filmRoll", nullptr, "stripeRun", nullptr, "sway", "tilt"},
    {kSlideStarPowerLooks[3], "TRANSITION_CameraFlash", nullptr, "stripeRun", "stripeRun", "edges", "drift", "sway", "pushIn"},
    {"SongSuccess", "TRANSITION_FadeOutIn", "poster", nullptr, nullptr, "edges", nullptr, nullptr, "pushIn"},
    {"SongSuccess2G", "TRANSITION_FadeOutIn", "poster", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Screenshot", "TRANSITION_None", nullptr, nullptr, nullptr, "edges", nullptr, nullptr, nullptr},
};

std::string number(float v);

// v must hold n floats; the text has three numbers whatever n is. A scroll's {0.05, -0.6} with n =
// 2 becomes "0.05,-0.6,0".
std::string vec(const float* v, int n)
{
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += (i ? "," : "") + number(i < n ? v[i] : 0.0f);
    return s;
}

// Six significant digits hide the float's rounding: 0.6f is about 0.60000002 as a double but is
// written as 0.6.
std::string number(float v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", double(v));
    return text;
}

std::string var(const char* name, const std::string& value)
{
    return std::string("\t\t<var name=\"") + name + "\" value=\"" + value + "\"/>\n";
}
// target is a namespace, a dot and a refname: "this" for an object of the same file, the materials
// file's stem for a material. Like var, it escapes nothing, so the strings may hold no quotes,
// ampersands or angle brackets.
std::string ref(const char* name, const std::string& target)
{
    return std::string("\t\t<var name=\"") + name + "\" ref=\"" + target + "\"/>\n";
}

// One pair's data file; materials is the namespace of its materials file (the file's stem).
std::string lookText(const Look* looks, size_t count, const std::string& materials, bool song)
{
    std::string t = "<kqx>\n";
    for (const Motion& m : kMotions)
        t += std::string("\t<object refname=\"") + m.name + "\" type=\"SlideAnimation\">\n" + var("_offset", vec(m.offset, 3)) +
             var("_velocity", vec(m.velocity, 3)) + var("_rotation", number(m.rotation)) +
             var("_damper", number(m.damper)) + var("_loop", m.loop) +
             var("_jitterMagnitude", number(m.jitterMagnitude)) +
             var("_jitterFrequency", number(m.jitterFrequency)) + "\t</object>\n";
    for (const Scroll& s : kScrolls)
        t += std::string("\t<object refname=\"") + s.name + "\" type=\"SlideOverlay\">\n" +
             ref("_material", materials + "." + s.material) + var("_texcoordVelocity", vec(s.velocity, 2)) +
             var("_texcoordRotation", number(s.rotation)) + "\t</object>\n";
    for (size_t i = 0; i < count; ++i)
    {
        const Look& l = looks[i];
        t += std::string("\t<object refname=\"") + l.key + "\" type=\"SlideShowLook\" root=\"true\">\n" +
             var("_eventKey", l.key) + var("_transition", l.transition);
        if (l.background)
            t += ref("_staticBackground", materials + "." + l.background);
        // The flash look, for example, gets _avatarOverlay this.leakTurn, _compositeOverlay
        // this.filmRoll, _venueAnimation this.drift and _cameraAnimation this.shake, and no line
        // for the two null names.
        for (const auto& [field, name] : {std::pair{"_venueOverlay", l.venueOverlay}, std::pair{"_avatarOverlay", l.avatarOverlay},
                                          std::pair{"_compositeOverlay", l.compositeOverlay},
                                          std::pair{"_venueAnimation", l.venueMotion},
                                          std::pair{"_avatarAnimation", l.avatarMotion},
                                          std::pair{"_cameraAnimation", l.cameraMotion}})
            if (name)
                t += ref(field, std::string("this.") + name);
        t += "\t</object>\n";
    }
    t += "\t<object refname=\"special\" type=\"SpecialSlideshowLooks\" root=\"true\">\n";
    if (song)
    {
        t += ref("_defaultLook", "this.Intro") + ref("_introLook", "this.Intro") +
             ref("_starPowerIntroLook", "this.StarPowerIntro") + ref("_starPowerSlideshowLook", "this.snapshots") +
             ref("_songSuccessLook", "this.SongSuccess") + ref("_songSuccessLook2G", "this.SongSuccess2G");
    }
    else
        t += ref("_defaultLook", "this.FrontEnd");
    t += ref("_defaultScreenshotLook", "this.Screenshot") + "\t</object>\n";
    if (song)
    {
        t += "\t<object refname=\"snapshots\" type=\"SlideShowLookList\" count=\"" +
             std::to_string(std::size(kSlideStarPowerLooks)) + "\">\n";
        for (const char* key : kSlideStarPowerLooks)
            t += std::string("\t\t<listitem ref=\"this.") + key + "\"/>\n";
        t += "\t</object>\n";
    }
    return t + "</kqx>\n";
}

bool writeText(const fs::path& path, const std::string& text, std::string* error)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing first flushes the buffer, so a failure to write the last bytes shows up in the test
    // below; a file that did not open has failed already.
    out.close();
    if (!out)
        *error = path.string() + ": could not be written";
    return bool(out);
}

// One pair: the data file and the materials file it names.
bool writePair(const std::string& data, const std::string& materials, bool programmable, const Look* looks,
               size_t count, bool song, const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    // The text is written only once its materials exist. The stem drops folder and extension:
    // Materials/slideshow_frontend_materials.kqz gives references such as
    // slideshow_frontend_materials.vignette.
    return writeMaterials(materials, programmable, dataRoot, appFolder, error) &&
           writeText(dataRoot / data, lookText(looks, count, fs::path(materials).stem().string(), song), error);
}

} // namespace

bool writeSlideShowContent(const fs::path& dataRoot, const fs::path& appFolder, const std::vector<std::string>& levels,
                           std::string* error)
{
    // The helpers write their reason without a null test, so they get this string, and the caller
    // may pass a null error.
    std::string why;
    // The front end's pair serves both pipelines: its materials bind the slide program, which a
    // fixed-function device leaves to its own pipeline.
    bool ok = writePair("Kqx/SlideShowFrontEndData.kqx", "Materials/slideshow_frontend_materials.kqz", true,
                        kFrontEndLooks, std::size(kFrontEndLooks), false, dataRoot, appFolder, &why);
    for (const std::string& level : levels)
    {
        // A level of two characters or fewer leaves no name, which fails the whole call. A level
        // "a_encore" gives "encore".
        const std::string name = level.size() > 2 ? level.substr(2) : std::string();
        // For "encore" the first pass writes Kqx/encore_SlideShowData3GS.kqx with
        // Materials/slideshow_materials_encore_3GS.kqz; the second drops the 3GS mark from both.
        // After a failure the remaining levels are skipped, while files already written stay.
        for (bool programmable : {true, false})
            ok = ok && !name.empty() &&
                 writePair("Kqx/" + name + "_SlideShowData" + (programmable ? "3GS.kqx" : ".kqx"),
                           "Materials/slideshow_materials_" + name + (programmable ? "_3GS.kqz" : ".kqz"), programmable,
                           kSongLooks, std::size(kSongLooks), true, dataRoot, appFolder, &why);
    }
    if (!ok && error)
        *error = why.empty() ? "the slide show cannot be made" : why;
    return ok;
}

} // namespace Vyx::Game::Content
