// The declared options of the engine: every key that a profile calculation, an engine
// setting, a correction session or an exception-colour text reads, with the form and the
// range of its value. Setters check a value against its row, and so does every step that
// takes a value from a stored or imported set, before any work; readers get typed values
// through the row instead of parsing the text themselves.
//
// A value that its row refuses is error 3, with a message that names the key and the
// values it may hold. The empty text is no value: it stands for each reader's default.
#pragma once

class KvString;
class KvVector;

enum class KvOptionType
{
    kInteger, // one whole number within [low, high]
    kNumber,  // one finite number within [low, high]
    kNumbers, // minCount..maxCount finite numbers, each within [low, high]
    kCode,    // one of the texts of codes; with low <= high also a whole number in range
    kText,    // any text
    kFile,    // a file path or one of the profile markers
};

// Who reads a key: the profile kinds of the calculator, and the other stores.
enum KvOptionReader : unsigned
{
    kOptPrinter = 1u << 0,       // Printer, LinearizePrinter, MergePrinter
    kOptLink = 1u << 1,          // DeviceLink, DirectLink, OptimizeDeviceLink, MergeDeviceLink
    kOptMonitor = 1u << 2,       // Monitor
    kOptInkLink = 1u << 3,       // InkLimitDeviceLink, InkSplitDeviceLink
    kOptLinearization = 1u << 4, // LinearizationDeviceLink
    kOptCorrection = 1u << 5,    // Adaptation, ChromaCorrection, Correction, EditProfile
    kOptNamed = 1u << 6,         // NamedColors, OptimizeColors, TestchartColors
    kOptSeparation = 1u << 7,    // ColorSeparation, PreviewProfile
    kOptAllProfiles = 0xffu,
    kOptGlobal = 1u << 8,         // the engine settings (KvKaleidonSetOption)
    kOptSession = 1u << 9,        // the correction session's settings
    kOptExceptionText = 1u << 10, // the lines of an exception-colour text
    kOptTrafo = 1u << 11          // the options of a transform handle (KvSetTrafoOption)
};

struct KvOptionSpec
{
    const char* key;
    KvOptionType type;
    double low;
    double high;
    int minCount; // kNumbers
    int maxCount; // kNumbers
    const char* codes; // kCode: allowed texts separated by '|'; kNumber(s): an optional trailing
                       // word; kInteger without a check: what the number means
    unsigned readers; // KvOptionReader bits
    bool prefix;      // the key is a family: the text followed by a channel index 0..35
    bool ignoreCase;  // kCode: codes compared without regard to ASCII case
    // kText of a composite form (or a kInteger of a sparse set): its check, and codes
    // describes the form.
    bool (*check)(const KvString& value) = nullptr;
    // A composite whose check can say what is wrong: the reason a value fails (the record
    // and the number at fault), added to the message.
    KvString (*reason)(const KvString& value) = nullptr;
};

// The whole table and its size.
const KvOptionSpec* KvGetOptionTable(int* count);
// The row of a key among the rows of the given readers, or null.
const KvOptionSpec* KvFindOptionSpec(const KvString& key, unsigned readers = ~0u);
// The values a row allows, as a message text ("a number from 0 to 100").
KvString KvDescribeOption(const KvOptionSpec& row);
// 0 when the row allows the value (the empty text included), else 3 with the message
// ("InkTotal: \"-5\" is not a number from 0 to 3600") in message when it is given.
long KvCheckOption(const KvOptionSpec& row, const KvString& value, KvString* message);
// The same for a key found with KvFindOptionSpec; a key without a row passes.
long KvCheckOption(const KvString& key, const KvString& value, KvString* message,
                   unsigned readers = ~0u);

// The same for a number a caller gives as such (a C argument): NaN and infinity are
// refused like any value outside the range.
long KvCheckOption(const char* key, double value, KvString* message, unsigned readers = ~0u);

// Typed readers of a value of the row's kind; a value the row refuses, or the empty text,
// is error 3 naming the key and its range. A trailing word of a kNumber row is skipped.
long KvOptionInteger(const KvOptionSpec& row, const KvString& value);
double KvOptionNumber(const KvOptionSpec& row, const KvString& value);
KvVector KvOptionNumbers(const KvOptionSpec& row, const KvString& value);
// The same by key; a key without a row is error 3.
long KvOptionInteger(const char* key, const KvString& value, unsigned readers = ~0u);
double KvOptionNumber(const char* key, const KvString& value, unsigned readers = ~0u);
KvVector KvOptionNumbers(const char* key, const KvString& value, unsigned readers = ~0u);

// The colour type a text names as one whole word (blanks around it aside, case aside), or 0:
// "XYZ Lab", "LCh 7" or "XYZ,5" name none (a first word read alone would drop the rest).
unsigned long KvColorTypeWord(const KvString& value);

// The numbers of a "MntrWhite" text as its row reads them (each word a number in full
// precision), or none for a text that holds a word that is no number ("native").
KvVector KvDisplayWhiteNumbers(const KvString& value);

// Relations between rows: values each within their rows that are impossible together (a
// clipping minimum at or above its maximum, a total ink below a channel's limit or below
// the search's least total, more channels than a device link takes, a display black above
// its white). value gives the stored text of a key (empty when none is stored). A relation
// between rows is checked for every kind of the given readers that reads those rows (the
// rows' reader bits), less the kinds that keep them apart on purpose; a few rules of one
// kind alone besides. 0 when all hold, else 3 with the message naming the keys.
// A caller that knows the channels of its device data answers kOptionChannelCount with
// their number (no row of the table: it is never stored).
using KvOptionValueOf = KvString (*)(const char* key, const void* context);
inline constexpr const char* kOptionChannelCount = "_DeviceChannels";
// The colour type of those data, as a number (its signature), where the caller knows it.
inline constexpr const char* kOptionChannelSpace = "_DeviceSpace";
long KvCheckOptionRelations(KvOptionValueOf value, const void* context, unsigned readers,
                            KvString* message);
// The profile options the kind of "ProfileType" is made of (a device link's source and
// destination, a re-toned printer's reference, the source an edit changes, ...): one not
// given is 3 naming the kind, the option and its role.
long KvCheckKindProfiles(KvOptionValueOf value, const void* context, KvString* message);

// The lists of one value a channel: "InkMax", "InkLimitChannel", the tone-value aims
// "LinearizationTVI", "LinearizationTVI25", "LinearizationTVI75" and the clipping limits
// "ClipMinInValues", "ClipMaxInValues", "ClipMinOutValues", "ClipMaxOutValues". One value
// serves every channel and a shorter list repeats its last value; a value past the channels
// of the space the list is read for would be dropped. 0 when the list fits the channels,
// or when every value past them asks for nothing (100 % of an ink, no tone-value aim, no
// clipping: a stored default of four values read for three channels); else 3 naming the
// option, its count and the space. A key that is no such list passes.
long KvCheckChannelList(const char* key, const KvVector& values, unsigned long space,
                        KvString* message);
