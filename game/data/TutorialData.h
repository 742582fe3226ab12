#pragma once
// The texts of the help and credits screens: records loaded on request from their files and
// handed out by index, and the photo booth's selection record.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class TutorialDefinition : public kqObject
{
    KQ_DECLARE_CLASS(TutorialDefinition, kqObject)
public:
    // _filename is the stem of the slide pictures: page n (from 1) is "<stem><n>.png". The
    // path of a page; "" when the stem is unset or not a plain relative name.
    std::string getPagePath(int32_t page) const;
    // The pages the captions call for: one per header or footer, at least one.
    int32_t getCaptionedPageCount() const;
    kqStringRef _name;
    kqStringRef _description;
    kqStringRef _filename;
    kqVectorValue _titles;  // strings
    kqVectorValue _headers; // strings
    kqVectorValue _footers; // strings
};

class CreditDefinition : public kqObject
{
    KQ_DECLARE_CLASS(CreditDefinition, kqObject)
public:
    int32_t _type;
    kqStringRef _category;
    kqStringRef _firstName;
    kqStringRef _lastName;
    kqStringRef _text;
};

// The text of element i of a vector of strings; null out of range.
const char* stringAt(const kqVectorValue& strings, int32_t i);

// A list of the records of one class from one file, in the localisation pool. load appends
// (callers pair it with unload); the list holds one reference per record.
template <class Record> class RecordList : public Object
{
public:
    ~RecordList() override { unload(); }
    void load();
    // Releases the records, then unloads the file.
    bool unload();
    int32_t getCount() const { return int32_t(_records.size()); }
    Record* get(int32_t index) const
    {
        return index >= 0 && index < getCount() ? _records[size_t(index)] : nullptr;
    }

protected:
    explicit RecordList(const char* fileName) : _fileName(fileName) {}

private:
    const char* _fileName;
    std::vector<Record*> _records;
    int32_t _loads = 0;
};

class TutorialList : public RecordList<TutorialDefinition>
{
public:
    static constexpr const char* kFileName = "Kqx/Tutorials.kqx";
    static TutorialList* getInstance();
    static void destroyInstance();
    int32_t getTutorialCount() const { return getCount(); }
    TutorialDefinition* getTutorial(int32_t index) const { return get(index); }
    TutorialList() : RecordList(kFileName) {}
};

class CreditList : public RecordList<CreditDefinition>
{
public:
    static constexpr const char* kFileName = "Kqx/Credits.kqx";
    static CreditList* getInstance();
    static void destroyInstance();
    int32_t getCreditCount() const { return getCount(); }
    CreditDefinition* getCredit(int32_t index) const { return get(index); }
    CreditList() : RecordList(kFileName) {}
};

// The photo booth's choice: pose, background and camera, and the head-shot crop position.
struct AvatarShot
{
    int32_t mPoseIndex = 0;
    int32_t mBGIndex = 0;
    int32_t mCameraIndex = 0;
    int32_t mHeadshotX = 0;
    int32_t mHeadshotY = 0;

    bool operator==(const AvatarShot& o) const
    {
        return mPoseIndex == o.mPoseIndex && mBGIndex == o.mBGIndex && mCameraIndex == o.mCameraIndex &&
               mHeadshotX == o.mHeadshotX && mHeadshotY == o.mHeadshotY;
    }
    bool operator!=(const AvatarShot& o) const { return !(*this == o); }
};

AvatarShot& copyPhotoSetting(AvatarShot& destination, const AvatarShot& source);

} // namespace Vyx::Game::Data
