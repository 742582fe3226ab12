// kq classes [--all] [NAME...]: registers the engine Core and lists the registered classes,
// each with its parent and its fields in order (name, kind and what the field sets apart
// from its kind's shared generic field). Named classes and the plain listing are sorted by
// name; --all registers every class and enumeration of each engine library the tool links
// and lists them library by library, in the library driver's order.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/utils/catalogue/kqUtilsRegistration.h"
#include "engine/utils/dump/kqMetaObjectDump.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"
#include "engine/audio/catalogue/kqAudioRegistration.h"
#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/catalogue/kqSgRegistration.h"

namespace Vyx::Tools
{

namespace
{

using namespace Vyx::Core;

const char* nameOf(const kqMetaObject* meta)
{
    // Never returns null, so the result can go straight to strcmp and %s.
    return meta && meta->getName() ? meta->getName() : "?";
}

std::string enumText(kqMetaEnum* e, int32_t value)
{
    // A value the enumeration does not name, or a missing enumeration, is shown as its number, so
    // 5 becomes "5". The local text keeps the string in hand until it has been copied into the
    // result.
    kqStringRef text = e ? e->getValueString(value) : kqStringRef();
    return text.c_str() ? text.c_str() : std::to_string(value);
}

// The settings of a field that differ from its kind's generic field, in a fixed order.
std::string describeField(kqMetaField* f)
{
    std::string line = std::string(f->name() ? f->name() : "?") + " " + f->getClassName();
    // A static field wraps the field that describes its storage. From here on f is that storage
    // field, so the checks below describe the stored kind while the line keeps the static field's
    // name. Without a storage field there is nothing more to say.
    if (auto* s = dynamic_cast<kqStaticMetaField*>(f))
    {
        line += " static";
        if (!s->_storageMetaField)
            return line;
        line += std::string(" ") + s->_storageMetaField->getClassName();
        f = s->_storageMetaField;
    }
    // The pair is shift+width: a shift of 3 and a width of 2 print "bits 3+2", which covers bits 3
    // and 4. "of" names the field that holds the bits, "as" gives the kind used to assign the
    // value.
    if (auto* b = dynamic_cast<kqBitFieldMetaField*>(f))
    {
        line += " bits " + std::to_string(b->_shift) + "+" + std::to_string(b->_bits);
        if (b->_storageMetaField && b->_storageMetaField->name())
            line += std::string(" of ") + b->_storageMetaField->name();
        if (b->_assignmentMetaField)
            line += std::string(" as ") + b->_assignmentMetaField->getClassName();
    }
    // A reference without a class is shown as pointing to kqObject, whereas a handle without one
    // prints no arrow at all.
    if (auto* o = dynamic_cast<kqObjectRefMetaField*>(f))
        line += std::string(" -> ") + (o->_metaObject ? nameOf(o->_metaObject) : "kqObject");
    if (auto* h = dynamic_cast<kqHandleMetaField*>(f); h && h->_metaObject)
        line += std::string(" -> ") + nameOf(h->_metaObject);
    // Both parts may appear: the arrow gives the class of the elements, "of" the field kind of
    // their memory.
    if (auto* v = dynamic_cast<kqVectorMetaField*>(f))
    {
        if (v->_elementType)
            line += std::string(" -> ") + nameOf(v->_elementType);
        if (v->_memType)
            line += std::string(" of ") + v->_memType->getClassName();
    }
    if (auto* m = dynamic_cast<kqMemoryRefMetaField*>(f); m && m->_memType)
        line += std::string(" of ") + m->_memType->getClassName();

    // Everything after this point is told only for a field that has a separate generic field. A
    // field without one, or one that is its own generic field, ends here, so its enumeration and
    // default are not printed either.
    kqMetaField* g = f->getGenericMetaField();
    if (!g || g == f)
        return line;
    // Ownership matters for the kinds that hold objects, elements or handles.
    bool holds = dynamic_cast<kqObjectRefMetaField*>(f) || dynamic_cast<kqMemoryRefMetaField*>(f) ||
                 dynamic_cast<kqVectorMetaField*>(f) || dynamic_cast<kqHandleMetaField*>(f);
    // Left null for kinds that hold nothing, which skips the whole block of ownership words for
    // them.
    auto* r = holds ? dynamic_cast<kqRefMetaField*>(f) : nullptr;
    auto* gr = dynamic_cast<kqRefMetaField*>(g);
    if (r && gr)
    {
        // "owned" sums up construct and reconstruct together. With both off in the generic field,
        // a field with both on prints "owned", and one with only construct on prints "construct".
        // When the first test fails, only construct is compared.
        if (r->_construct && r->_reconstruct && !(gr->_construct && gr->_reconstruct))
            line += " owned";
        else if (r->_construct != gr->_construct)
            line += r->_construct ? " construct" : " no-construct";
        if (r->_destruct != gr->_destruct)
            line += r->_destruct ? " destruct" : " no-destruct";
        if (r->_refCounted != gr->_refCounted)
            line += r->_refCounted ? " counted" : " not-counted";
    }
    auto* m = dynamic_cast<kqMemoryRefMetaField*>(f);
    auto* gm = dynamic_cast<kqMemoryRefMetaField*>(g);
    if (m && gm)
    {
        if (m->_releaseOnCopy != gm->_releaseOnCopy)
            line += m->_releaseOnCopy ? " release-on-copy" : " keep-on-copy";
        if (m->_releaseOnReset != gm->_releaseOnReset)
            line += m->_releaseOnReset ? " release-on-reset" : " keep-on-reset";
        // Over-alignment is asked for; smaller ones follow from the element kind.
        if (m->_memTypeAlignment > 8)
            line += " element-alignment=" + std::to_string(m->_memTypeAlignment);
    }
    // The properties word packs flags and small numbers together, so each part is masked out and
    // compared by itself. Comparing the whole words would report a difference without telling
    // which setting it is.
    uint32_t p = f->_properties, q = g->_properties;
    if ((p & kqMetaField::kPersistent) != (q & kqMetaField::kPersistent))
        line += (p & kqMetaField::kPersistent) ? " persistent" : " not-persistent";
    if ((p & kqMetaField::kMutable) != (q & kqMetaField::kMutable))
        line += (p & kqMetaField::kMutable) ? " mutable" : " not-mutable";
    // The masked bits go to the enumeration unshifted, unlike the copy types below.
    if ((p & kqMetaField::kResetMask) != (q & kqMetaField::kResetMask))
        line += " reset=" + enumText(kqGetResetTypeEnum(), int32_t(p & kqMetaField::kResetMask));
    // Each copy type takes three bits, so it lies between 0 and 7. It is shifted down before the
    // comparison, as the enumeration names the plain number and not the bits in place.
    uint32_t shallow = (p >> kqMetaField::kShallowShift) & 7, deep = (p >> kqMetaField::kDeepShift) & 7;
    if (shallow != ((q >> kqMetaField::kShallowShift) & 7))
        line += " shallow=" + enumText(kqGetCopyTypeEnum(), int32_t(shallow));
    if (deep != ((q >> kqMetaField::kDeepShift) & 7))
        line += " deep=" + enumText(kqGetCopyTypeEnum(), int32_t(deep));
    // The alignment is an eight-bit part of the properties word. It is printed only along with a
    // size that differs from the generic one.
    if (dynamic_cast<kqStructMetaField*>(f) && f->_size != g->_size)
        line += " size=" + std::to_string(f->_size) +
                " alignment=" + std::to_string((p >> kqMetaField::kAlignShift) & 0xff);
    // The number after the slash is the count of values: an enumeration Mode with four values
    // prints "enum=Mode/4".
    if (auto* e = dynamic_cast<kqEnumMetaField*>(f); e && e->_getMetaEnumFunction)
        if (kqMetaEnum* type = e->_getMetaEnumFunction())
            line += std::string(" enum=") + type->_name.c_str() + "/" + std::to_string(type->getCount());
    bool textual =
        f->isPlainValue() || dynamic_cast<kqStringMetaField*>(f) || dynamic_cast<kqEnumMetaField*>(f);
    // Structures are left out even when they count as plain values. A null default prints nothing,
    // while a default whose text is empty still prints "default=", so the two can be told apart.
    if (textual && !dynamic_cast<kqStructMetaField*>(f))
        if (const void* d = f->getDefault())
        {
            kqStringRef text = f->toText(d, nullptr);
            line += std::string(" default=") + (text.c_str() ? text.c_str() : "");
        }
    return line;
}

void printClass(FILE* out, kqMetaObject* meta)
{
    // "-" means there is no parent, while "?" would mean a parent without a name.
    fprintf(out, "%s : %s%s\n", nameOf(meta), meta->_parent ? nameOf(meta->_parent) : "-",
            meta->isAbstract() ? " abstract" : "");
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        fprintf(out, "  %s\n", describeField(meta->getIndexedMetaField(i)).c_str());
}

// An engine library as its driver registers it: classes and enumerations in its order.
struct kqToolLibrary
{
    const char* name;
    // listLibraries calls this before it asks for the two tables below, so their getters run with
    // the library registered.
    void (*registerAll)();
    // Returns the table and writes its length to count. An entry may lack a getter, so callers
    // must test it before calling.
    const kqCoreClassPlace* (*classes)(int32_t* count);
    const kqMetaEnumGetter* (*enums)(int32_t* count);
};

void registerCore()
{
    kqCoreRegisterMetaObjects();
    kqCoreRegisterEnums();
    kqRegisterMetaFieldKinds(); // the kinds the driver leaves to first use
}

void registerMath()
{
    Math::kqMathRegisterMetaObjects();
    Math::kqMathRegisterEnums();
}

void registerUtils()
{
    Utils::kqUtilsRegisterMetaObjects();
    Utils::kqUtilsRegisterEnums();
}

void registerDisplay()
{
    Display::kqDisplayRegisterMetaObjects();
    Display::kqDisplayRegisterEnums();
}

void registerAudio()
{
    Audio::kqAudioRegisterMetaObjects();
    Audio::kqAudioRegisterEnums();
}

void registerGfx()
{
    Gfx::kqGfxRegisterMetaObjects();
    Gfx::kqGfxRegisterEnums();
}

void registerAttrs()
{
    Attrs::kqAttrsRegisterMetaObjects();
    Attrs::kqAttrsRegisterEnumsInOrder();
}

void registerSg()
{
    Sg::kqSgRegisterMetaObjects();
    Sg::kqSgRegisterEnums();
}

void registerAnim()
{
    Anim::kqAnimRegisterMetaObjects();
    Anim::kqAnimRegisterEnums();
}

// The libraries the tool links; each one the tool gains joins this table.
const kqToolLibrary kLibraries[] = {
    {"Core", &registerCore, &kqGetCoreClassPlaces, &kqGetCoreEnumOrder},
    {"Math", &registerMath, &Math::kqGetMathClassPlaces, &Math::kqGetMathEnumOrder},
    {"Utils", &registerUtils, &Utils::kqGetUtilsClassPlaces, &Utils::kqGetUtilsEnumOrder},
    {"Display", &registerDisplay, &Display::kqGetDisplayClassPlaces, &Display::kqGetDisplayEnumOrder},
    {"Audio", &registerAudio, &Audio::kqGetAudioClassPlaces, &Audio::kqGetAudioEnumOrder},
    {"Gfx", &registerGfx, &Gfx::kqGetGfxClassPlaces, &Gfx::kqGetGfxEnumOrder},
    {"Attrs", &registerAttrs, &Attrs::kqGetAttrsClassPlaces, &Attrs::kqGetAttrsEnumOrder},
    {"Sg", &registerSg, &Sg::kqGetSgClassPlaces, &Sg::kqGetSgEnumGetters},
    {"Anim", &registerAnim, &Anim::kqGetAnimClassPlaces, &Anim::kqGetAnimEnumGetters},
};

void printEnum(FILE* out, kqMetaEnum* e)
{
    // The first value follows ": " and the others a space, as in "enum Mode: Off=0 On=1". An
    // enumeration without values prints its name alone.
    fprintf(out, "enum %s", e->_name.c_str() ? e->_name.c_str() : "?");
    for (int32_t i = 0; i < e->getCount(); ++i)
    {
        kqStringRef name = e->getValueName(i);
        fprintf(out, "%s%s=%d", i ? " " : ": ", name.c_str() ? name.c_str() : "?", e->getValue(i));
    }
    fprintf(out, "\n");
}

void sortByName(std::vector<kqMetaObject*>& classes)
{
    std::sort(classes.begin(), classes.end(),
              [](kqMetaObject* a, kqMetaObject* b) { return strcmp(nameOf(a), nameOf(b)) < 0; });
    // unique drops only equal neighbours, so it relies on the sort above to bring the same pointer
    // together. "kq classes A B A" therefore prints A once.
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
}

void listLibraries(FILE* out)
{
    // Shared by all the libraries in the loop: a class that two tables name is printed under the
    // first of them only. It also tells the leftover classes at the end from those already shown.
    std::vector<kqMetaObject*> listed;
    for (const kqToolLibrary& library : kLibraries)
    {
        library.registerAll();
        int32_t classCount = 0, enumCount = 0;
        const kqCoreClassPlace* places = library.classes(&classCount);
        const kqMetaEnumGetter* enums = library.enums(&enumCount);
        std::vector<kqMetaObject*> classes;
        // Entries with no getter, or whose getter returns null, are passed over, so the count
        // printed below can be smaller than the table. The comma joins the two pushes into one
        // statement, and both must happen for a class to be printed just once.
        for (int32_t i = 0; i < classCount; ++i)
            if (places[i].getClassMetaSafe)
                if (kqMetaObject* meta = places[i].getClassMetaSafe();
                    meta && std::find(listed.begin(), listed.end(), meta) == listed.end())
                    classes.push_back(meta), listed.push_back(meta);
        std::vector<kqMetaEnum*> enumerations;
        // Enumerations are not checked against other libraries, so one that two tables return
        // would be printed under both.
        for (int32_t i = 0; i < enumCount; ++i)
            if (kqMetaEnum* e = enums[i] ? enums[i]() : nullptr)
                enumerations.push_back(e);
        // The heading carries the counts, which is why both vectors are filled before anything of
        // the library is printed.
        fprintf(out, "library %s: %zu classes, %zu enumerations\n", library.name, classes.size(),
                enumerations.size());
        for (kqMetaObject* meta : classes)
            printClass(out, meta);
        for (kqMetaEnum* e : enumerations)
            printEnum(out, e);
    }
    // Classes registered on the way (with the tool or a driver) that no driver lists.
    std::vector<kqMetaObject*> others;
    // This runs after all the libraries are registered, so a class still not listed belongs to
    // none of their tables.
    for (int32_t i = 0, n = kqMetaObject::getMetaObjectCount(); i < n; ++i)
        if (kqMetaObject* meta = kqMetaObject::getMetaObjectByIndex(i))
            if (std::find(listed.begin(), listed.end(), meta) == listed.end())
                others.push_back(meta);
    // These classes have no driver's order to follow, so they go by name.
    sortByName(others);
    if (others.empty())
        return;
    fprintf(out, "other registered classes: %zu\n", others.size());
    for (kqMetaObject* meta : others)
        printClass(out, meta);
}

int listClasses(bool all, const std::vector<std::string>& names, FILE* out, FILE* err)
{
    // With names given, --all changes nothing further: the names alone already cause every library
    // to be registered below.
    if (all && names.empty())
    {
        listLibraries(out);
        return kExitOk;
    }
    // A named class is looked for among every class the tool knows (kq dump reads files of
    // classes that register on first use); the plain listing shows only the registered ones.
    if (all || !names.empty())
        for (const kqToolLibrary& library : kLibraries)
            library.registerAll();
    std::vector<kqMetaObject*> classes;
    if (names.empty())
    {
        for (int32_t i = 0, n = kqMetaObject::getMetaObjectCount(); i < n; ++i)
            if (kqMetaObject* meta = kqMetaObject::getMetaObjectByIndex(i))
                classes.push_back(meta);
    }
    else
        for (const std::string& name : names)
        {
            // The first unknown name ends the command. Printing starts only after this loop, so no
            // partial listing comes before the error.
            kqMetaObject* meta = kqFindMetaObject(name.c_str());
            if (!meta)
            {
                fprintf(err, "kq classes: no registered class '%s'\n", kqEscaped(name).c_str());
                return kExitFailure;
            }
            classes.push_back(meta);
        }
    sortByName(classes);
    for (kqMetaObject* meta : classes)
        printClass(out, meta);
    return kExitOk;
}

// The report of every class of every library into a native file: written in memory first,
// then copied out, so the report names the user's path in its errors.
int dumpClasses(const char* path, FILE* out, FILE* err)
{
    // The report is made from what is registered, so this has to come before the dump.
    for (const kqToolLibrary& library : kLibraries)
        library.registerAll();
    static const char kScratch[] = "ram:/kq-classes-dump.txt";
    std::string text;
    // made carries the outcome from step to step. Each later step runs only if the one before it
    // worked, and one message serves for all of them.
    bool made = Utils::dumpMetaObjects(kScratch) == kSuccess;
    if (made)
    {
        kqFile file;
        made = file.open(kScratch, kqFile::kModeRead) == kSuccess;
        if (made)
        {
            // The buffer takes the file's full size first, and the read must then return exactly
            // that many bytes. A short read counts as a failure, so a cut-off report is not
            // written out.
            text.resize(size_t(file.getSize()));
            made = file.read(text.data(), int64_t(text.size())) == int64_t(text.size());
        }
    }
    // The scratch file is deleted before made is tested, so the error return below does not leave
    // it behind. The kqFile object is already gone, its block having ended above. deleteFile may
    // return null, and release() is called only on an item it did return.
    if (kqFileWorkItem* removed = kqFileContext::getInstance()->deleteFile(kScratch, true))
        removed->release();
    if (!made)
    {
        fprintf(err, "kq classes: the report could not be made\n");
        return kExitFailure;
    }
    FILE* file = fopen(path, "wb");
    bool written = file && fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands before written in the chain so that the file is closed even after a short
    // write. With the order reversed, && would skip it. A failed close also counts as a failed
    // write, since buffered bytes may go out only then.
    written = file && fclose(file) == 0 && written;
    if (!written)
    {
        fprintf(err, "kq classes: %s: cannot be written: %s\n", kqEscaped(path).c_str(), strerror(errno));
        return kExitFailure;
    }
    // The number comes from the class tree under kqObject and not from the report's text.
    fprintf(out, "kq classes: %d classes written to %s\n", kqObject::getClassMetaSafe()->getDescendantCount(),
            kqEscaped(path).c_str());
    return kExitOk;
}

int commandClasses(int argc, const char* const* argv, FILE* out, FILE* err)
{
    bool all = false;
    const char* dumpPath = nullptr;
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--all") == 0)
            all = true;
        else if (strcmp(argv[i], "--dump") == 0)
        {
            // The next argument is taken as the file name whatever it looks like, so "--dump
            // --all" writes to a file called "--all". The ++i below steps over it, which keeps the
            // loop from reading it as an option or a class name.
            if (i + 1 >= argc)
            {
                fprintf(err, "kq classes: --dump needs a file name\n");
                return kqUsage(err);
            }
            dumpPath = argv[++i];
        }
        else if (argv[i][0] == '-')
        {
            // Unlike in kq pack, a lone "-" ends up here as well, since only the first character
            // is tested.
            fprintf(err, "kq classes: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        else
            names.emplace_back(argv[i]);
    }
    // Tested after the loop, so the refusal does not depend on where --dump stood among the
    // arguments.
    if (dumpPath && (all || !names.empty()))
    {
        fprintf(err, "kq classes: --dump takes no other argument\n");
        return kqUsage(err);
    }
    // Usage errors have returned by now, so Core is registered only when there is work to do. It
    // has to come before the libraries register and before any class is looked up.
    kqCoreRegister(kqCoreHeaderVersion);
    // Both ways return a code instead of leaving the program, so Core is unregistered after a
    // failure too.
    int result = dumpPath ? dumpClasses(dumpPath, out, err) : listClasses(all, names, out, err);
    kqCoreUnregister();
    return result;
}

} // namespace

namespace
{

kqClassLibraryEntry*& pluginLibraries()
{
    // The head is set to null before any dynamic initialiser runs, so entries from other source
    // files can be added in whatever order those files initialise. Returning a reference lets
    // kqAddClassLibrary replace the head.
    static kqClassLibraryEntry* first = nullptr;
    return first;
}

} // namespace

int kqAddClassLibrary(kqClassLibraryEntry* entry)
{
    // The entry is linked in, not copied, so it must live as long as the list; KQ_TOOL_CLASSES
    // makes it a static object. New entries go to the front, so the list runs from the last added
    // to the first. Adding the same entry twice in a row would make it point to itself and the
    // walk below would not end.
    entry->next = pluginLibraries();
    pluginLibraries() = entry;
    return 0;
}

void kqRegisterToolLibraries()
{
    // The engine's libraries come before the plug-ins, so a plug-in's classes are registered when
    // the engine classes they may build on are already there.
    for (const kqToolLibrary& library : kLibraries)
        library.registerAll();
    for (kqClassLibraryEntry* e = pluginLibraries(); e; e = e->next)
        e->registerAll();
}

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(classes, "classes", "classes [--all] [NAME...] | --dump FILE",
                "list classes with parents and fields (--all: every library's, with enumerations; "
                "--dump: the full report of every class and field into FILE)",
                &Vyx::Tools::commandClasses)
