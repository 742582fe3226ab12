/*
 * Builds the text of an animation catalogue from small string helpers and gives tests a fixture
 * that writes it, and animation files, into their data folder. The helpers return markup fragments
 * which the catalogue builder joins inside one kqx element, its objects pointing at each other by
 * "this." refs. Writing the catalogue makes no animation files, so a test writes separately those
 * it needs loaded. The helpers put names and values in unescaped, so a quote or an ampersand in
 * one would break the markup.
 */
#pragma once
// The library and performer tests' data folder: animation files of a small rig and an
// animation catalogue naming them, with every set the performer reads.
#include <string>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AnimationLibrary.h"
#include "support_rig_files.h"
#include "support_venue_folder.h"

namespace Vyx::Game::Test {

// A datum object: key, male file, female file, then extra var lines.
inline std::string datum(const char* key, const char* male, const char* female, const std::string& extra = "")
{
    // The key serves twice, as the refname that "this.<key>" refs point at and as the _key value.
    std::string s = std::string("\t<object refname=\"") + key + "\" type=\"AnimationDatum\" root=\"true\">\n\t\t<var name=\"_key\" value=\"" +
                    key + "\"/>\n";
    // A null file name leaves its line out altogether, which is how "maleOnly" comes to have no
    // female file.
    if (male)
        s += std::string("\t\t<var name=\"_maleFilename\" value=\"") + male + "\"/>\n";
    if (female)
        s += std::string("\t\t<var name=\"_femaleFilename\" value=\"") + female + "\"/>\n";
    // The extra text lands inside the object unchanged, so it must be whole var lines; several are
    // joined with +, as for "face_okay".
    return s + extra + "\t</object>\n";
}

inline std::string var(const char* name, const char* value)
{
    return std::string("\t\t<var name=\"") + name + "\" value=\"" + value + "\"/>\n";
}

// Items are bare refnames, the "this." is added here. An empty list gives count="0" and no
// listitem, as "emptyFaces" does.
inline std::string list(const char* ref, std::initializer_list<const char*> items)
{
    std::string s = std::string("\t<object refname=\"") + ref + "\" type=\"AnimationDatumList\" count=\"" +
                    std::to_string(items.size()) + "\">";
    for (const char* i : items)
        s += std::string("<listitem ref=\"this.") + i + "\"/>";
    return s + "</object>\n";
}

// Refs of an array field: empty names leave an entry null.
inline std::string refArray(const char* name, std::initializer_list<const char*> items)
{
    std::string s = std::string("\t\t<var name=\"") + name + "\" count=\"" + std::to_string(items.size()) + "\">";
    // Tests the first character, so an empty entry must be "" and not a null pointer. Empty
    // entries still count: {"intro", "intro", "", ""} gives count="4" with two refs and two bare
    // arrayitems, keeping later entries at their index.
    for (const char* i : items)
        s += *i ? std::string("<arrayitem ref=\"this.") + i + "\"/>" : std::string("<arrayitem/>");
    return s + "</var>\n";
}

// Every datum the performer plays, on its layer, with its file "<key>" for both genders
// (the guitar's default and song-over entries; bass rows left empty).
inline std::string performerCatalogue(const std::string& starPowerSets = "this.sets")
{
    std::string s = "<kqx>\n";
    s += datum("idle", "idle", "idle");
    s += datum("idle_fast", "idle_fast", "idle_fast", var("_tempo", "TEMPO_Fast"));
    s += datum("idle_medium", "idle_medium", "idle_medium", var("_tempo", "TEMPO_Medium"));
    s += datum("intro", "intro", "intro", var("_loop", "false"));
    s += datum("sp_intro", "sp_intro", "sp_intro", var("_loop", "false"));
    s += datum("sp_slide0", "sp_slide0", "sp_slide0");
    s += datum("sp_slide1", "sp_slide1", "sp_slide1");
    s += datum("face_okay", "face_okay", "face_okay", var("_layer", "ANIMLAYER_face") + var("_loop", "false"));
    s += datum("face_good", "face_good", "face_good", var("_layer", "ANIMLAYER_face") + var("_loop", "false"));
    s += datum("neck", "neck", "neck", var("_layer", "ANIMLAYER_armL"));
    s += datum("finger_g", "finger_g", "finger_g", var("_layer", "ANIMLAYER_handL"));
    s += datum("strum", "strum", "strum", var("_layer", "ANIMLAYER_handR") + var("_loop", "false"));
    s += datum("bass_strum", "bass_strum", "bass_strum", var("_layer", "ANIMLAYER_handR"));
    s += datum("rocking", "rocking", "rocking", var("_loop", "false"));
    s += datum("over0", "over0", "over0");
    s += datum("over5", "over5", "over5");
    s += datum("bassOnly", "bassOnly", "bassOnly", var("_instrument", "INSTRUMENT_Bass"));
    s += datum("maleOnly", "maleOnly", nullptr);
    // One key twice with different files, so the file name tells which of the two entries a lookup
    // gave.
    s += datum("dup", "dup_first", "dup_first");
    s += datum("dup", "dup_second", "dup_second");
    // The star power ref goes in as passed, so the argument needs its own "this.": "this.noSets"
    // picks the empty set written below. In _songOverAnim, indices 0 to 4 are over0, index 5 is
    // over5 and the last six are null.
    s += "\t<object refname=\"special\" type=\"SpecialAnimations\" root=\"true\">\n" +
         refArray("_defaultAnim", {"idle_medium", "idle_fast", "", ""}) + refArray("_introAnim", {"intro", "intro", "", ""}) +
         "\t\t<var name=\"_starPowerAnims\" ref=\"" + starPowerSets + "\"/>\n" +
         refArray("_songOverAnim", {"over0", "over0", "over0", "over0", "over0", "over5", "", "", "", "", "", ""}) +
         "\t</object>\n";
    s += "\t<object refname=\"sets\" type=\"StarPowerAnimationsSet\" count=\"1\"><listitem ref=\"this.set0\"/></object>\n";
    s += "\t<object refname=\"noSets\" type=\"StarPowerAnimationsSet\" count=\"0\"></object>\n";
    s += "\t<object refname=\"set0\" type=\"StarPowerAnimations\">\n" + refArray("_introAnim", {"sp_intro", "sp_intro", "", ""}) +
         refArray("_slideshowAnim", {"slides", "slides", "", ""}) + "\t</object>\n";
    s += list("slides", {"sp_slide0", "sp_slide1"});
    s += "\t<object refname=\"fingers\" type=\"FingerAnimations\" root=\"true\">\n"
         "\t\t<var name=\"_neckArmAnim\" ref=\"this.neck\"/>\n\t\t<var name=\"_fretPositions\" ref=\"this.frets\"/>\n"
         "\t\t<var name=\"_neckFingerAnims\" ref=\"this.fingerTable\"/>\n\t\t<var name=\"_guitarStrumAnims\" ref=\"this.strums\"/>\n"
         "\t\t<var name=\"_bassStrumAnims\" ref=\"this.bassStrums\"/>\n\t</object>\n";
    // Key 1 has one position, 0.25, while key 2 is present but leads to an empty list.
    s += "\t<object refname=\"frets\" type=\"FretPositionsHashTable\"><dictitem key=\"1\" ref=\"this.green\"/>"
         "<dictitem key=\"2\" ref=\"this.none\"/></object>\n";
    s += "\t<object refname=\"green\" type=\"kqFloatList\" count=\"1\"><listitem value=\"0.25\"/></object>\n";
    s += "\t<object refname=\"none\" type=\"kqFloatList\" count=\"0\"></object>\n";
    // Keys 1 and 3 share one list and key 2 has no entry, so only key 1 has both a fret position
    // and finger animations.
    s += "\t<object refname=\"fingerTable\" type=\"FingerAnimationHashTable\"><dictitem key=\"1\" ref=\"this.fingerList\"/>"
         "<dictitem key=\"3\" ref=\"this.fingerList\"/></object>\n";
    s += list("fingerList", {"finger_g"});
    s += list("strums", {"strum"});
    s += list("bassStrums", {"bass_strum"});
    s += "\t<object refname=\"faces\" type=\"FacialAnimations\" root=\"true\">\n"
         "\t\t<var name=\"_awfulPlayAnims\" ref=\"this.emptyFaces\"/>\n\t\t<var name=\"_okayPlayAnims\" ref=\"this.okayFaces\"/>\n"
         "\t\t<var name=\"_goodPlayAnims\" ref=\"this.goodFaces\"/>\n\t</object>\n";
    s += list("emptyFaces", {});
    s += list("okayFaces", {"face_okay"});
    s += list("goodFaces", {"face_good"});
    return s + "</kqx>\n";
}

struct LibraryFolder : VenueFolder
{
    void SetUp() override
    {
        // The base fixture is set up first, since this class adds to what it prepares.
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
    }
    void TearDown() override
    {
        // The library instance goes before the pools are released, and the base fixture is torn
        // down last, the reverse of SetUp. GoogleTest also runs this when the assertion in SetUp
        // has failed.
        AnimationLibrary::destroyInstance();
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
    // "Animations/<name>.kqz": one second of the rig's spine turning.
    void writeAnimation(const char* name)
    {
        std::string text = animationFile(name, 0.9f);
        // Drops the first line and then everything from the last closing kqx tag, so writeKqz gets
        // only what lies between. If there is no newline, npos + 1 wraps to 0 and the text stays
        // whole.
        text = text.substr(text.find('\n') + 1);
        text = text.substr(0, text.rfind("</kqx>"));
        writeKqz(std::string("Animations/") + name + ".kqz", text);
    }
    // The default text is built anew at each call; a test wanting another catalogue passes its
    // own, such as performerCatalogue("this.noSets").
    void writeCatalogue(const std::string& text = performerCatalogue()) { write(AnimationLibrary::kCatalogue, text); }
};

} // namespace Vyx::Game::Test
