/*
 * Turns one chart source into a set of object files, each holding a single named list.
 * compileChart passes writeList a path, a list name and a function that adds the records;
 * writeList builds a directory around the list, and writeKqz saves it through the engine's writer.
 * The first failure ends the run, and files written before it stay on disk. A Session must be
 * alive, since paths are resolved against its application folder.
 */
#include "tools/content/ChartCompile.h"

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "game/data/ChartData.h"
#include "game/data/DataSupport.h"
#include "tools/content/ContentCheck.h"

namespace Vyx::Game::Content {

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Game::Data;

namespace {

// Hands the new list to the directory and drops its own reference, so the caller borrows the
// pointer and must not release it. Null when the pool gives no object.
template <class List> List* listOf(kqObjectDirectory* d, const char* name)
{
    List* list = List::instantiateFromPool(nullptr);
    if (list)
    {
        d->appendNamedObject(list, kqName(name));
        list->release();
    }
    return list;
}

// Same ownership as listOf: the list keeps the record, and the returned pointer is only for
// filling in its fields.
template <class Record, class List> Record* append(List* list)
{
    Record* r = Record::instantiateFromPool(nullptr);
    if (r)
    {
        list->append(r);
        r->release();
    }
    return r;
}

// One file of one list; fill adds its records.
template <class List, class F> bool writeList(const fs::path& path, const char* name, F fill, std::string& error)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    if (!d)
        return error = "out of memory", false;
    List* list = listOf<List>(d, name);
    // The test of list comes first, so fill is never called with null.
    bool ok = list && fill(list);
    ok = ok && writeKqz(d, path, error);
    d->release();
    return ok;
}

} // namespace

bool writeKqz(kqObjectDirectory* d, const fs::path& path, std::string& error)
{
    // With an error code the call reports failure instead of throwing, and folders that already
    // exist are no failure.
    std::error_code made;
    fs::create_directories(path.parent_path(), made);
    if (made)
        return error = path.parent_path().string() + ": cannot be made: " + made.message(), false;
    // The engine's writer takes a path relative to the folder Session set: with application folder
    // "/w/app", "/w/app/Data/x.kqz" becomes "Data/x.kqz".
    std::string enginePath = fs::relative(path, Session::appFolder()).string();
    return kqKQZWriteFile(d, enginePath.c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, error) == kSuccess;
}

bool compileChart(const ChartSource& c, const fs::path& dataRoot, std::string& error)
{
    const char* level = c.level.c_str();
    auto at = [&](const std::string& name) { return dataRoot / name; };
    // These three fills are named because each serves two files, the plain one and the "_3GS" one.
    // The source's value field means something else in each: custom for lights, length for
    // cameras, duration for events.
    auto lights = [&](LightShowEventList* list) {
        for (const auto& e : c.lights)
            if (LightShowEvent* t = append<LightShowEvent>(list))
                t->time = e.time, t->eventID = kqStringRef(e.name.c_str()), t->custom = e.value;
        return true;
    };
    auto cameras = [&](CameraEventList* list) {
        for (const auto& e : c.cameras)
            if (CameraEvent* t = append<CameraEvent>(list))
                t->time = e.time, t->eventID = kqStringRef(e.name.c_str()), t->length = e.value;
        return true;
    };
    auto events = [&](TimedEventList* list) {
        for (const auto& e : c.events)
            if (TimedEvent* t = append<TimedEvent>(list))
                t->mTimestamp = e.time, t->mEvent = kqStringRef(e.name.c_str()), t->mScaledDuration = uint32_t(e.value);
        return true;
    };
    // Splits one index into the two that name the file: i 6 gives 1 and 2. A chart without notes
    // still gets its file with an empty list, because the data folder check needs all of them.
    for (int32_t i = 0; i < 8; ++i)
        if (!writeList<BeatList>(at(ChartFiles::gems(level, i / 4, i % 4)), "gems", [&](BeatList* list) {
                // Notes keep the source's order; nothing is sorted here.
                for (const auto& n : c.notes[i])
                    if (Beat* b = append<Beat>(list))
                        b->mTimestamp = n.time, b->mHoldLength = n.hold, b->mFlags = n.flags, b->mGems = n.gems;
                return true;
            }, error))
            return false;
    return writeList<FretList>(at(ChartFiles::frets(level)), "frets", [&](FretList* list) {
               for (int32_t t : c.fretTimes())
                   if (Fret* f = append<Fret>(list))
                       f->mTimestamp = t;
               return true;
           }, error) &&
           writeList<TimeSigList>(at(ChartFiles::timeSignature(level)), "timesig", [&](TimeSigList* list) {
               // One record only: the check refuses a file without a single time signature. Both
               // numbers are narrowed to a byte, so they must lie within 0 to 255.
               if (TimeSig* t = append<TimeSig>(list))
                   t->mNumerator = uint8_t(c.numerator), t->mDenominator = uint8_t(c.denominator);
               return true;
           }, error) &&
           writeList<TimedSectionList>(at(ChartFiles::sections(level)), "sections", [&](TimedSectionList* list) {
               // The last section must be named "end", or the check reports the file. None is
               // added here, so the source has to bring it.
               for (const auto& s : c.sections)
                   if (TimedSection* t = append<TimedSection>(list))
                       t->mTimestamp = s.time, t->mSectionName = kqStringRef(s.name.c_str());
               return true;
           }, error) &&
           // The performer reads "_anims_3GS_guitar" on ES 2 and the plain name on slide devices.
           writeList<TimedEventList>(at(ChartFiles::performerCues(level)), "events", events, error) &&
           writeList<TimedEventList>(at(ChartFiles::performerCues(level, "_3GS")), "events", events, error) &&
           // Slide devices read the plain names, the others "_3GS" (decision 1045): both are written.
           writeList<LightShowEventList>(at(ChartFiles::lightShow(level)), "lightshow", lights, error) &&
           writeList<LightShowEventList>(at(ChartFiles::lightShow(level, "_3GS")), "lightshow", lights, error) &&
           writeList<CameraEventList>(at(ChartFiles::camera(level)), "camera", cameras, error) &&
           writeList<CameraEventList>(at(ChartFiles::camera(level, "_3GS")), "camera", cameras, error);
}


} // namespace Vyx::Game::Content
