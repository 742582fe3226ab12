/*
 * Keeps the names and numeric values of the Core's enumerations in constant tables and turns each
 * pair of tables into a getter that yields a kqMetaEnum. The names and values tables of a pair run
 * in parallel, so the entry at one index in the first belongs to the entry at the same index in
 * the second. The getters are then gathered in kGetters, whose order drives both
 * kqCoreRegisterEnums and kqGetCoreEnumOrder. Names are string literals and values plain integers,
 * so the compiler does not compare them with any C++ enum; a changed enumerator has to be changed
 * here by hand too.
 */
#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/catalogue/kqCoreRegistration.h"

#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

namespace
{
// The tables sit in an unnamed namespace and are built from literals alone, so they exist before
// any code runs and a getter can use them however early it is first called.
const char* const kCorePlatformNames[] = {"KQ_CORE_PLATFORM_DEFAULT", "KQ_CORE_PLATFORM_WIN32",
                                          "KQ_CORE_PLATFORM_WII",     "KQ_CORE_PLATFORM_PS2_DEPRECATED",
                                          "KQ_CORE_PLATFORM_ZORVA",   "KQ_CORE_PLATFORM_XENON",
                                          "KQ_CORE_PLATFORM_PS3",     "KQ_CORE_PLATFORM_OSX",
                                          "KQ_CORE_PLATFORM_MAX"};
// The last entry, 8 for KQ_CORE_PLATFORM_MAX, equals the number of platforms before it (0 to 7). A
// platform added before it must push it up by one.
const int32_t kCorePlatformValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const char* const kKQXLimitsNames[] = {"kKQXBase64LineLimit"};
// A single named constant in the form of an enumeration: 2048 is the limit itself, not an index,
// so the table has one row.
const int32_t kKQXLimitsValues[] = {2048};
const char* const kCoreLanguageNames[] = {
    "KQ_CORE_LANGUAGE_ARABIC",   "KQ_CORE_LANGUAGE_BULGARIAN",  "KQ_CORE_LANGUAGE_CHINESE",
    "KQ_CORE_LANGUAGE_CZECH",    "KQ_CORE_LANGUAGE_DANISH",     "KQ_CORE_LANGUAGE_DUTCH",
    "KQ_CORE_LANGUAGE_ENGLISH",  "KQ_CORE_LANGUAGE_FINNISH",    "KQ_CORE_LANGUAGE_FRENCH",
    "KQ_CORE_LANGUAGE_GERMAN",   "KQ_CORE_LANGUAGE_GREEK",      "KQ_CORE_LANGUAGE_HEBREW",
    "KQ_CORE_LANGUAGE_HINDI",    "KQ_CORE_LANGUAGE_HUNGARIAN",  "KQ_CORE_LANGUAGE_ITALIAN",
    "KQ_CORE_LANGUAGE_JAPANESE", "KQ_CORE_LANGUAGE_KOREAN",     "KQ_CORE_LANGUAGE_NORWEGIAN",
    "KQ_CORE_LANGUAGE_POLISH",   "KQ_CORE_LANGUAGE_PORTUGUESE", "KQ_CORE_LANGUAGE_RUSSIAN",
    "KQ_CORE_LANGUAGE_SPANISH",  "KQ_CORE_LANGUAGE_SWEDISH"};
// Names are in alphabetical order and numbered from 0, so Arabic is 0 and Swedish, the 23rd, is
// 22. Inserting a language in the middle would renumber those after it, and numbers stored earlier
// would then mean another language.
const int32_t kCoreLanguageValues[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
const char* const kCoreMediaNames[] = {"KQ_CORE_MEDIA_HOST",     "KQ_CORE_MEDIA_DISC", "KQ_CORE_MEDIA_HDD",
                                       "KQ_CORE_MEDIA_MEM",      "KQ_CORE_MEDIA_RAM",  "KQ_CORE_MEDIA_AUTO",
                                       "KQ_CORE_MEDIA_MAX_COUNT"};
// KQ_CORE_MEDIA_AUTO has its own number, 5, and is counted by KQ_CORE_MEDIA_MAX_COUNT, which is 6.
// Code that loops up to the count therefore meets AUTO as well as the real media.
const int32_t kCoreMediaValues[] = {0, 1, 2, 3, 4, 5, 6};
const char* const kBlockingTypeNames[] = {"kNonBlocking", "kBlocking"};
const int32_t kBlockingTypeValues[] = {0, 1};
const char* const kCallInterceptModeNames[] = {"kModeCoverage", "kModeTrace", "kModeTime"};
const int32_t kCallInterceptModeValues[] = {0, 1, 2};
const char* const kReportModeNames[] = {"kNormal", "kQuiet"};
const int32_t kReportModeValues[] = {0, 1};
const char* const kLocationTypeNames[] = {"ABSOLUTE_BASE", "QUORIN_BASE", "APPLICATION_BASE"};
const int32_t kLocationTypeValues[] = {0, 1, 2};
const char* const kFormatFlagsNames[] = {"kCurrent", "kMean", "kMin", "kMax", "kThread"};
// Each value is a separate bit, so several can be held in one integer: kMin with kMax is 4 | 8 =
// 12.
const int32_t kFormatFlagsValues[] = {1, 2, 4, 8, 16};
const char* const kPriorityNames[] = {"kLow", "kNormal", "kHigh", "kUrgent"};
// These are levels on a scale rather than positions, so the row index cannot stand in for the
// value: kNormal is row 1 but has value 128. They rise from kLow to kUrgent and fit an unsigned
// byte, with kUrgent at its top, 255. The name kNormal also occurs in the ReportMode table, where
// it is 0.
const int32_t kPriorityValues[] = {50, 128, 200, 255};
const char* const kKQZLoaderStateNames[] = {"kStateIdle",
                                            "kStateOpening",
                                            "kStateOpened",
                                            "kStateReadingFixedHeader",
                                            "kStateReadFixedHeader",
                                            "kStateReadingSections",
                                            "kStateReadSections",
                                            "kStateFinished",
                                            "kStateFailed"};
// The numbers rise with progress from kStateIdle to kStateFinished (7), but kStateFailed (8) comes
// after that. A test such as "state >= 7" thus accepts failure as well as success.
const int32_t kKQZLoaderStateValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const char* const kNameTypeNames[] = {"kUnnamed", "kAutoGenerateName"};
const int32_t kNameTypeValues[] = {0, 1};
const char* const kLoadStateNames[] = {"kUnloaded", "kLoading", "kLoaded"};
const int32_t kLoadStateValues[] = {0, 1, 2};
const char* const kFileTypeNames[] = {"kAuto", "kKQB", "kKQX", "kKQZ"};
const int32_t kFileTypeValues[] = {0, 1, 2, 3};
const char* const kReportTypeNames[] = {"kInternalError", "kError", "kWarning",
                                        "kNotice",        "kInfo",  "kDetail"};
const int32_t kReportTypeValues[] = {0, 1, 2, 3, 4, 5};
const char* const kDirectionNames[] = {"kBottomUp", "kTopDown"};
const int32_t kDirectionValues[] = {0, 1};
const char* const kPoolOptionFlagsNames[] = {"kSentinels", "kFillMemory", "kAutoLock"};
const int32_t kPoolOptionFlagsValues[] = {1, 2, 4};
const char* const kPoolOptionsNames[] = {
    "kPoolDefaults",       "kSentinelsEnabled",    "kSentinelsDisabled",   "kFillMemoryEnabled",
    "kFillMemoryDisabled", "kThreadSafetyEnabled", "kThreadSafetyDisabled"};
// After the zero default, each option has two bits, one to enable and one to disable: 1 and 2 for
// sentinels, 4 and 8 for memory filling, 16 and 32 for thread safety. This lets a value tell
// "switched off" from "not stated". Sentinels on with filling off is 1 | 8 = 9. The numbers do not
// match PoolOptionFlags, where 2 is kFillMemory; here 2 is kSentinelsDisabled.
const int32_t kPoolOptionsValues[] = {0, 1, 2, 4, 8, 16, 32};
const char* const kArchiveBlockStateNames[] = {"kStateFree", "kStateBusy", "kStateFull"};
const int32_t kArchiveBlockStateValues[] = {0, 1, 2};
const char* const kArchiveBlockTaskStateNames[] = {"kStateReading", "kStateDecompressing"};
const int32_t kArchiveBlockTaskStateValues[] = {0, 1};
const char* const kSeekNames[] = {"kSeekSet", "kSeekCur", "kSeekEnd"};
const int32_t kSeekValues[] = {0, 1, 2};
const char* const kFileModeNames[] = {"kModeRead",     "kModeWrite",     "kModeReadWrite",    "kModeText",
                                      "kModeReadText", "kModeWriteText", "kModeReadWriteText"};
// Three bits, read 1, write 2 and text 4, with their combinations spelled out as rows of their
// own: kModeReadWriteText is 1 | 2 | 4 = 7.
const int32_t kFileModeValues[] = {1, 2, 3, 4, 5, 6, 7};
const char* const kArchiveSearchPolicyNames[] = {"kSearchArchivesNever", "kSearchArchivesFirst",
                                                 "kSearchArchivesLast"};
const int32_t kArchiveSearchPolicyValues[] = {0, 1, 2};
const char* const kFolderFilterNames[] = {"kFilterFiles", "kFilterDirectories"};
const int32_t kFolderFilterValues[] = {1, 2};
const char* const kFolderModeNames[] = {"kModeRead",   "kModeWrite",      "kModeReadWrite",
                                        "kModeStream", "kModeRecurse",    "kModeBuffered",
                                        "kModeFiles",  "kModeDirectories"};
// The sequence jumps from 8 to 32, so a value cannot be worked out from its row: kModeBuffered is
// row 5 and has value 32. Only read with write has a row for its combination (3). Numbers do not
// carry over from the file modes, where 4 is kModeText and not kModeStream, nor from Filter, where
// files are 1 and not 64.
const int32_t kFolderModeValues[] = {1, 2, 3, 4, 8, 32, 64, 128};
const char* const kFileStatusNames[] = {
    "kStatusInactive",         "kStatusActive",           "kStatusComplete",    "kStatusDeviceNotFound",
    "kStatusInvalidPath",      "kStatusTooManyOpenFiles", "kStatusBadParam",    "kStatusOutOfMemory",
    "kStatusDiskFull",         "kStatusDoorOpen",         "kStatusReadError",   "kStatusWriteError",
    "kStatusAlreadyInUse",     "kStatusAlreadyExists",    "kStatusEndOfFile",   "kStatusDeviceNotInitialized",
    "kStatusMediaUnformatted", "kStatusMediaCorrupt",     "kStatusGeneralError"};
// Values 0 to 2 tell how far an operation has got; from 3 on they name specific outcomes, among
// them kStatusEndOfFile (14). The 19 names and 19 values must stay the same in number and order.
const int32_t kFileStatusValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const char* const kFileWorkTypeNames[] = {"kTypeInvalid", "kTypeOpen",   "kTypeClose", "kTypeRead",
                                          "kTypeWrite",   "kTypeMkdir",  "kTypeRmdir", "kTypeFileList",
                                          "kTypeUnlink",  "kTypeFormat", "kTypePoll"};
const int32_t kFileWorkTypeValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const char* const kFieldTraverseReturnValueNames[] = {"kContinue", "kTerminate"};
const int32_t kFieldTraverseReturnValueValues[] = {0, 1};
const char* const kFieldFlagsNames[] = {"kRead", "kWrite"};
// kRead is 0 here, while kModeRead is 1 in the file and folder modes, so the two sets of numbers
// cannot be exchanged.
const int32_t kFieldFlagsValues[] = {0, 1};
} // namespace

// These stand outside the unnamed namespace because they define functions the header declares for
// other code. The string is the name the enumeration is registered under and need not be unique:
// "Mode" and "State" recur, so a lookup by that name alone cannot tell them apart. The final
// argument is true for the two folder enumerations, Filter and Mode, and false for the rest.
KQ_META_ENUM_GETTER(kqGetCorePlatformEnum, "KQ_CORE_PLATFORM", kCorePlatformNames, kCorePlatformValues, false)
KQ_META_ENUM_GETTER(kqGetKQXLimitsEnum, "kKQXLimits", kKQXLimitsNames, kKQXLimitsValues, false)
KQ_META_ENUM_GETTER(kqGetCoreLanguageEnum, "KQ_CORE_LANGUAGE", kCoreLanguageNames, kCoreLanguageValues, false)
KQ_META_ENUM_GETTER(kqGetCoreMediaEnum, "KQ_CORE_MEDIA", kCoreMediaNames, kCoreMediaValues, false)
KQ_META_ENUM_GETTER(kqGetBlockingTypeEnum, "kqBlockingType", kBlockingTypeNames, kBlockingTypeValues, false)
KQ_META_ENUM_GETTER(kqGetCallInterceptModeEnum, "Mode", kCallInterceptModeNames, kCallInterceptModeValues,
                    false)
KQ_META_ENUM_GETTER(kqGetReportModeEnum, "ReportMode", kReportModeNames, kReportModeValues, false)
KQ_META_ENUM_GETTER(kqGetLocationTypeEnum, "LOCATION_TYPE", kLocationTypeNames, kLocationTypeValues, false)
KQ_META_ENUM_GETTER(kqGetFormatFlagsEnum, "FormatFlags", kFormatFlagsNames, kFormatFlagsValues, false)
KQ_META_ENUM_GETTER(kqGetPriorityEnum, "Priority", kPriorityNames, kPriorityValues, false)
KQ_META_ENUM_GETTER(kqGetKQZLoaderStateEnum, "State", kKQZLoaderStateNames, kKQZLoaderStateValues, false)
KQ_META_ENUM_GETTER(kqGetNameTypeEnum, "NameType", kNameTypeNames, kNameTypeValues, false)
KQ_META_ENUM_GETTER(kqGetLoadStateEnum, "LoadState", kLoadStateNames, kLoadStateValues, false)
KQ_META_ENUM_GETTER(kqGetFileTypeEnum, "FileType", kFileTypeNames, kFileTypeValues, false)
KQ_META_ENUM_GETTER(kqGetReportTypeEnum, "ReportType", kReportTypeNames, kReportTypeValues, false)
KQ_META_ENUM_GETTER(kqGetDirectionEnum, "Direction", kDirectionNames, kDirectionValues, false)
KQ_META_ENUM_GETTER(kqGetPoolOptionFlagsEnum, "PoolOptionFlags", kPoolOptionFlagsNames,
                    kPoolOptionFlagsValues, false)
KQ_META_ENUM_GETTER(kqGetPoolOptionsEnum, "EPoolOptions", kPoolOptionsNames, kPoolOptionsValues, false)
KQ_META_ENUM_GETTER(kqGetArchiveBlockStateEnum, "State", kArchiveBlockStateNames, kArchiveBlockStateValues,
                    false)
KQ_META_ENUM_GETTER(kqGetArchiveBlockTaskStateEnum, "State", kArchiveBlockTaskStateNames,
                    kArchiveBlockTaskStateValues, false)
KQ_META_ENUM_GETTER(kqGetSeekEnum, "Seek", kSeekNames, kSeekValues, false)
KQ_META_ENUM_GETTER(kqGetFileModeEnum, "Mode", kFileModeNames, kFileModeValues, false)
KQ_META_ENUM_GETTER(kqGetArchiveSearchPolicyEnum, "ArchiveSearchPolicy", kArchiveSearchPolicyNames,
                    kArchiveSearchPolicyValues, false)
KQ_META_ENUM_GETTER(kqGetFolderFilterEnum, "Filter", kFolderFilterNames, kFolderFilterValues, true)
KQ_META_ENUM_GETTER(kqGetFolderModeEnum, "Mode", kFolderModeNames, kFolderModeValues, true)
KQ_META_ENUM_GETTER(kqGetFileStatusEnum, "Status", kFileStatusNames, kFileStatusValues, false)
KQ_META_ENUM_GETTER(kqGetFileWorkTypeEnum, "Type", kFileWorkTypeNames, kFileWorkTypeValues, false)
KQ_META_ENUM_GETTER(kqGetFieldTraverseReturnValueEnum, "FieldTraverseReturnValue",
                    kFieldTraverseReturnValueNames, kFieldTraverseReturnValueValues, false)
KQ_META_ENUM_GETTER(kqGetFieldFlagsEnum, "Flags", kFieldFlagsNames, kFieldFlagsValues, false)

namespace
{
// The Core's enumeration order.
const kqMetaEnumGetter kGetters[] = {
    &kqGetCorePlatformEnum,
    &kqGetKQXLimitsEnum,
    &kqGetCoreLanguageEnum,
    &kqGetCoreMediaEnum,
    &kqGetBlockingTypeEnum,
    &kqGetCallInterceptModeEnum,
    &kqGetReportModeEnum,
    &kqGetLocationTypeEnum,
    &kqGetFormatFlagsEnum,
    &kqGetPriorityEnum,
    &kqGetKQZLoaderStateEnum,
    &kqGetNameTypeEnum,
    &kqGetLoadStateEnum,
    &kqGetFileTypeEnum,
    &kqGetReportTypeEnum,
    &kqGetDirectionEnum,
    &kqGetPoolOptionFlagsEnum,
    &kqGetPoolOptionsEnum,
    &kqGetArchiveBlockStateEnum,
    &kqGetArchiveBlockTaskStateEnum,
    &kqGetSeekEnum,
    &kqGetFileModeEnum,
    &kqGetArchiveSearchPolicyEnum,
    &kqGetFolderFilterEnum,
    &kqGetFolderModeEnum,
    &kqGetFileStatusEnum,
    &kqGetFileWorkTypeEnum,
    &kqGetFieldTraverseReturnValueEnum,
    &kqGetIsAlikeCompareTypeEnum,
    &kqGetCopyTypeEnum,
    &kqGetResetTypeEnum,
    &kqGetMetaObjectPropertiesEnum,
    &kqGetFieldFlagsEnum,
};
// The total is the 29 getters generated above plus four defined elsewhere, for the compare type,
// copy type, reset type and meta-object properties. The check stops the build when a row is added
// or lost, but it does not notice two rows that changed places. A new getter left out of the table
// would still build, yet kqCoreRegisterEnums would not call it.
static_assert(KQ_ARRAY_COUNT(kGetters) == 33, "the Core describes 33 enumerations");
} // namespace

const kqMetaEnumGetter* kqGetCoreEnumOrder(int32_t* count)
{
    // The result points at the constant table itself, so the caller must not free it.
    return kqCatalogueRows(kGetters, count);
}

kqMetaEnum* kqCoreRegisterEnums()
{
    // The array goes in without a count, so its length has to come from its type; kGetters must
    // stay a true array. "Flags" is the result because kqGetFieldFlagsEnum is the last row, and a
    // getter appended after it would change what callers receive.
    return kqRegisterEnumsInOrder(kGetters);
}

} // namespace Vyx::Core
