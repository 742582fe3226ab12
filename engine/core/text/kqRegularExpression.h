#pragma once
// A compiled pattern and the positions of its matches. match records every match (with
// _global) as offsets from the start of the searched text, and nine group offsets per
// match; a match or group that is empty, or a group that took no part, is recorded as -1.
// One object is used by one thread at a time (matching writes into the program).
#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/text/kqRegexEngine.h"

namespace Vyx::Core {

class kqRegularExpression : public kqObject
{
    KQ_DECLARE_CLASS(kqRegularExpression, kqObject)
public:
    static constexpr int kGroupsPerMatch = 9;

    // Plain construction makes the four lists (the meta object constructs them as fields).
    kqRegularExpression();
    ~kqRegularExpression() override;
    // Objects made by the meta object run no destructor: the program and lists go here.
    void userDeallocateFields() override;
    // A copy compiles its own program from the copied pattern text.
    void userShallowCopy(const kqObject* source) override;
    void userDeepCopy(const kqObject* source) override;

    // Replaces the program; null pattern (or one that does not compile) leaves none.
    virtual kqRegexProgram* compile(const char* pattern);
    // The end of the last match when the last search succeeded, else null.
    const char* match(const char* text);
    int test(const char* text);
    int getMatchCount() const { return _matchStartIndexList ? _matchStartIndexList->getCount() : 0; }
    void getMatch(char* destination, const char* text, int size, int match) const;
    void getSubmatch(char* destination, const char* text, int size, int match, int group) const;
    int getSubmatchStart(int match, int group) const;
    int getSubmatchLength(int match, int group) const;
    // The source with every match replaced by the template, where \0 inserts the whole match,
    // \1 to \9 a group and a backslash before any other character that character.
    void replace(char* destination, const char* source, int size, const char* replacementTemplate);

    bool _global;
    kqStringRef _regularExpression;
    kqRegexProgram* _internalRegularExpression;
    kqIntList* _matchStartIndexList;
    kqIntList* _matchLengthList;
    kqIntList* _submatchStartIndexList;
    kqIntList* _submatchLengthList;

    // Registration installs the engine's silent error handler.
    static void installSilentHandler();

private:
    void clearLists();
    void freeProgram();
};

} // namespace Vyx::Core
