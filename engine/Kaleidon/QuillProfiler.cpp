#include "Kaleidon/QuillProfiler.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfileManipulations.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvData/KvOptionTable.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvSystem/KvMonitorMgr.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"
#include "KvTools/KvTestResult.h"

namespace
{
// The validation table of SetOption, three sections one after the other: the known
// option keys, the profile types and the black-generation values.
const char* const gProfilerOptionKeyTable[] = {
    // The known option keys.
    "ProfileSize", "ProfileType", "ProfileInfo", "SaveProfilerInfo", "Copyright", "Creator",
    "Manufacturer", "Flags", "Model", "Attributes0", "Attributes1", "SaveProfilerData", "Rendering",
    "InkMax", "InkTotal", "AdjustInkTotal", "InkTotalMinimum", "InkLimitChannel",
    "LinearizationMinSlope", "LinearizationMaxSlope", "LinearizationSmoothing",
    "LinearizationReduceGrayLimit", "InkLimitRGB", "InkLimitMode", "LinearizationType",
    "LinearizationTVI", "LinearizationTVI25", "LinearizationTVI75", "LinearizationTVIChannel0",
    "LinearizationTVIChannel1", "LinearizationTVIChannel2", "LinearizationTVIChannel3",
    "LinearizationTVIChannel4", "LinearizationTVIChannel5", "LinearizationTVIChannel6",
    "LinearizationTVIChannel7", "BlackGeneration", "BlackStart", "BlackWidth",
    "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection", "MeasurementScaling",
    "ClipMinInValues", "ClipMaxInValues", "ClipMinOutValues", "ClipMaxOutValues",
    "PerceptualCompression", "PerceptualCompression2", "PerceptualChromaCompression",
    "ChromaCompression", "PerceptualCompressionMergeFactor", "SaturationCompression",
    "SaturationCompression2", "SaturationChromaCompression", "SaturationCompressionMergeFactor",
    "OOGMethod", "OOGMethod1", "OOGMethod2", "GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0",
    "GridB2A1", "GridB2A2", "GridGamut", "MixInkMode", "MixInkOpacity", "MixInkCurveType",
    "MixInkCurveCorrection", "MixInkConversion", "MixInkOptimize", "MergeMethod", "AdaptationType",
    "ColorSpaceXYZMatrix", "SrcIllumination", "DstIllumination", "SrcProfile", "DstProfile",
    "Dst2DstProfile", "AbstProfile", "RefProfile", "Src2DstProfile", "RefGamutProfile", "DLQuality",
    "DLType", "DLOptimizationLimit", "DLOptimizationMode", "OptimizationLimit", "OptimizationMode",
    "DLExceptions", "Exceptions", "DLExceptionList", "DLOptimizeExceptions", "DLExceptionRange",
    "DLReplaceCMY", "DLAddBlack", "DLAddCMY", "DLMergeProfile", "DLApplyInkSave", "DLBypassBlack",
    "DLOptimizeInkRange", "DLOptimizeInkRangeClipping", "ProfileFormat", "DCSData", "PCSData",
    "DCSDataType", "InkSplitChannels", "InkSplitCurves", "InkSplitLinearization",
    "ColorSeparationLinearization", "MntrMode", "MntrCurve", "MntrWhite", "MntrLuminance",
    "MntrBrightness", "MntrBlackXYZ", "MntrID", "SaveProfiles", "Description", "ProfilerVersion",
    "SrcSpace", "MultiColorStart", "PreservePrimaries", "CalcProfileStatistic", "ClipInValuesMode",
    "ClipOutValuesMode", "CalculateDCSMode", "ClipAbsTolerance", "ClipRelTolerance", "MaxChannels",
    "MultiColorGeneration", "MultiColorInkSplitting", "SmoothA2B0", "SmoothA2B1", "SmoothA2B2",
    "SmoothB2A0", "SmoothB2A1", "SmoothB2A2", "A2B0EditMode", "A2B1EditMode", "A2B2EditMode",
    "B2A0EditMode", "B2A1EditMode", "B2A2EditMode", "BPCCorrection", "PreferBlackTAC",
    "CorrectionOptions", "CorrectionTemperature", "CorrectionGreenPurple", "CorrectionRedHue",
    "CorrectionRedChroma", "CorrectionGreenHue", "CorrectionGreenChroma", "CorrectionBlueHue",
    "CorrectionBlueChroma", "MinPatchCount", "MaxPatchCount", "Order", "StripLength",
    "ChannelOrder",
    // The 20 profile types.
    "Printer", "LinearizePrinter", "MergePrinter", "Monitor", "Adaptation", "ChromaCorrection",
    "Correction", "DeviceLink", "DirectLink", "OptimizeDeviceLink", "OptimizeColors", "NamedColors",
    "MergeDeviceLink", "InkLimitDeviceLink", "TestchartColors", "InkSplitDeviceLink",
    "LinearizationDeviceLink", "PreviewProfile", "ColorSeparation", "EditProfile",
    // The 13 black-generation values.
    "", "Auto", "UCR", "GCR", "GCR2", "GCRMax", "UCRSmooth", "GCRSmooth", "GCR2Smooth",
    "GCRMaxSmooth", "MinK", "MaxK", "MuchK"};

constexpr int kTableSize = sizeof(gProfilerOptionKeyTable) / sizeof(gProfilerOptionKeyTable[0]);
constexpr int kBlackGenerationCount = 13;
constexpr int kProfileTypeCount = 20;
constexpr int kOptionKeyCount = kTableSize - kProfileTypeCount - kBlackGenerationCount;
static_assert(kOptionKeyCount == 161, "the option key section holds 161 keys");

bool InSection(const KvString& text, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        if (text == gProfilerOptionKeyTable[i]) return true;
    return false;
}

bool IsOptionKey(const KvString& key)
{
    return InSection(key, 0, kOptionKeyCount);
}

bool IsProfileType(const KvString& value)
{
    return InSection(value, kOptionKeyCount, kProfileTypeCount);
}

bool IsBlackGenerationValue(const KvString& value)
{
    return InSection(value, kOptionKeyCount + kProfileTypeCount, kBlackGenerationCount);
}

// The name under which a data base keeps its own information: stored as an option, it
// would be read back from the 'Info' tag as that information and the option lost.
bool IsReservedName(const KvString& key)
{
    // Also as the first name of a path key ("_DBInfo/x", "/_DBInfo/x"), which would be
    // stored inside it: the path read as the data base reads it (one leading '/' skipped,
    // a name ending at the first '/' no backslash escapes).
    const char* s = key.c_str();
    const long n = key.length();
    long start = (n > 0 && s[0] == '/') ? 1 : 0;
    long end = start;
    while (end < n && s[end] != '/')
        end += (s[end] == '\\' && end + 1 < n && (s[end + 1] == '/' || s[end + 1] == '\\')) ? 2 : 1;
    return end - start == 7 && std::strncmp(s + start, "_DBInfo", 7) == 0;
}

// The refusal of a reserved name, the same on every road that stores options.
const char* const kReservedNameMessage = "\"_DBInfo\" is a reserved name, no option";

// The first entry of a data base, at any depth, stored under the reserved name (a path
// into it, or a second "_DBInfo" block the reader took for an entry): its name in found.
bool FindReservedName(const KvDataBase& db, KvString& found)
{
    for (int i = 0; i < db.GetCount(); ++i)
    {
        if (IsReservedName(db.GetIndexedName(i)))
        {
            found = db.GetIndexedName(i);
            return true;
        }
        if (const KvDataBase* child = db.GetIndexedDB(i))
            if (FindReservedName(*child, found)) return true;
    }
    return false;
}

// Who reads the options of a profile type (the table's reader bits); every profile kind's
// relations for a type the dispatch does not know.
unsigned ReadersOfType(const KvString& type)
{
    static constexpr struct
    {
        const char* type;
        unsigned readers;
    } kReaders[] = {{"Printer", kOptPrinter},
                    {"LinearizePrinter", kOptPrinter},
                    {"MergePrinter", kOptPrinter},
                    {"Monitor", kOptMonitor},
                    {"Adaptation", kOptCorrection},
                    {"ChromaCorrection", kOptCorrection},
                    {"Correction", kOptCorrection},
                    {"EditProfile", kOptCorrection},
                    {"DeviceLink", kOptLink},
                    {"DirectLink", kOptLink},
                    {"OptimizeDeviceLink", kOptLink},
                    {"MergeDeviceLink", kOptLink},
                    {"OptimizeColors", kOptNamed},
                    {"NamedColors", kOptNamed},
                    {"TestchartColors", kOptNamed},
                    {"InkLimitDeviceLink", kOptInkLink},
                    {"InkSplitDeviceLink", kOptInkLink},
                    {"LinearizationDeviceLink", kOptLinearization},
                    {"PreviewProfile", kOptSeparation},
                    {"ColorSeparation", kOptSeparation}};
    for (const auto& row : kReaders)
        if (type.cmpIgnoreCase(row.type) == 0) return row.readers;
    return kOptAllProfiles;
}

// The rows a kind never reads, found from what its builder reads, beside the rows the
// table gives to other readers only. A kind of a shared group reads part of the group (a
// test chart takes no ink limit, an ink-limit link no channel map of an ink split); an
// ink-limit link reads no data, so none of the rows that prepare data; a display profile's
// tables (only those "MntrFormat" 2 asks for) are of a fixed grid. A value given for one of
// these would be dropped without notice (an ink limit given to a test chart, whose patches
// then reach every ink at 100 %). The caller's value is refused for the kind; stored
// defaults pass.
struct UnreadRows
{
    const char* type;
    const char* reads; // what the kind reads instead, for the message
    const char* keys[32];
    // Read all the same by the mixed-ink calculator (QuillMixProfiler), whose tables are
    // the mixed-ink model's.
    bool readWhenMixing = false;
};
constexpr UnreadRows kUnreadRows[] = {
    {"TestchartColors",
     "a test chart is limited by \"InkTotal\" alone",
     {"InkMax", "BlackGeneration", "BlackStart", "BlackWidth", "OOGMethod", "MixInkMode",
      "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection", "OptimizationLimit",
      "CalculateDCSMode", "ClipAbsTolerance", "ClipRelTolerance", "MaxChannels"}},
    {"NamedColors",
     "named colours keep the device values of their data, or those the reference profile "
     "or the spot-colour optimiser gives",
     {"InkMax", "BlackGeneration", "BlackStart", "BlackWidth", "MixInkMode", "MixInkOpacity",
      "MixInkCurveType", "MixInkCurveCorrection", "OptimizationLimit", "MinPatchCount",
      "MaxPatchCount", "Order", "StripLength"}},
    {"OptimizeColors",
     "named colours are optimised on the destination profile with \"OOGMethod\" and "
     "\"OptimizationLimit\"",
     {"InkMax", "BlackGeneration", "BlackStart", "BlackWidth", "MixInkMode", "MixInkOpacity",
      "MixInkCurveType", "MixInkCurveCorrection", "CalculateDCSMode", "ClipAbsTolerance",
      "ClipRelTolerance", "MaxChannels", "MinPatchCount", "MaxPatchCount", "Order", "StripLength"}},
    {"InkLimitDeviceLink",
     "an ink-limit link is made of its limits alone (\"InkLimitChannel\", \"InkTotal\", "
     "\"InkMax\", \"InkLimitMode\", \"InkLimitRGB\"): it reads no data, and its one table is "
     "'A2B0'",
     {"InkSplitChannels",
      "InkSplitCurves",
      "InkSplitLinearization",
      "InkSplitPreserveChannels",
      "BrightenerCorrection",
      "MeasurementCompression",
      "MeasurementCorrection",
      "WhiteXYZCorrection",
      "MeasurementScaling",
      "SrcIllumination",
      "DstIllumination",
      "SmoothA2B0",
      "GridA2B1",
      "GridA2B2",
      "GridB2A0",
      "GridB2A1",
      "GridB2A2",
      "MixInkMode",
      "MixInkOpacity",
      "MixInkCurveType",
      "MixInkCurveCorrection",
      "AdaptationType",
      "SrcProfile",
      "DstProfile"}},
    {"InkSplitDeviceLink",
     "an ink split is made of \"InkSplitChannels\" and \"InkSplitCurves\", and limits no ink "
     "but by \"InkLimitChannel\"",
     {"InkLimitMode", "InkLimitRGB", "InkMax", "MixInkMode", "MixInkOpacity", "MixInkCurveType",
      "MixInkCurveCorrection"}},
    // The mixed-ink model's rows, shared by the printer and link groups, are read by a
    // "MergePrinter", a "MergeDeviceLink" and the mixed-ink calculator only; the spot-colour
    // rows and the merging method by a "MergeDeviceLink" only.
    {"Printer",
     "the ink-mixing rows are read by a \"MergePrinter\" profile (and the mixed-ink "
     "calculator) only",
     {"MixInkMode", "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection"},
     true},
    // The abstract step is a "DeviceLink"'s and a "MergeDeviceLink"'s, the link corrected an
    // "OptimizeDeviceLink"'s.
    {"DeviceLink",
     "the ink-mixing rows are read by a \"MergeDeviceLink\" profile only, the link of "
     "\"Src2DstProfile\" by an \"OptimizeDeviceLink\" only",
     {"MixInkMode", "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection", "MixInkConversion",
      "MixInkOptimize", "MergeMethod", "Src2DstProfile"}},
    {"DirectLink",
     "a direct link is fitted to its pairs alone; the ink-mixing rows are read by a "
     "\"MergeDeviceLink\" profile only",
     {"MixInkMode", "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection", "MixInkConversion",
      "MixInkOptimize", "MergeMethod", "AbstProfile", "Src2DstProfile"}},
    {"OptimizeDeviceLink",
     "the link of \"Src2DstProfile\" is corrected between the source and the destination, "
     "with no abstract step; the ink-mixing rows are read by a \"MergeDeviceLink\" profile "
     "only",
     {"MixInkMode", "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection", "MixInkConversion",
      "MixInkOptimize", "MergeMethod", "AbstProfile"}},
    {"MergeDeviceLink",
     "the link of \"Src2DstProfile\" is read by an \"OptimizeDeviceLink\" profile only",
     {"Src2DstProfile"}},
    // The pure black of "Exceptions" is an edit of the tables of a "Printer" alone.
    {"LinearizePrinter",
     "the pure black of \"Exceptions\" is made for a \"Printer\" profile only, the "
     "ink-mixing rows are read by a \"MergePrinter\" profile only, and the reference's "
     "tables are re-toned, not mapped onto a reference gamut",
     {"Exceptions", "MixInkMode", "MixInkOpacity", "MixInkCurveType", "MixInkCurveCorrection",
      "RefGamutProfile"}},
    {"MergePrinter",
     "the pure black of \"Exceptions\" is made for a \"Printer\" profile only",
     {"Exceptions"}},
    // The correction kinds: an adaptation is a matrix between the whites of its data, a
    // correction a matrix of its "Correction..." rows, a chroma correction one table
    // ('A2B0') of the "ChromaCompression..." rows, an edit the tables of its source
    // profile as "...EditMode" asks. Each reads none of the others' rows, and the matrix
    // kinds no grid.
    {"Adaptation",
     "an adaptation is a matrix between the whites of its data, chosen by \"AdaptationType\"",
     {"ChromaCompression",
      "ChromaCompressionMode",
      "ChromaCompressionSpace",
      "A2B0EditMode",
      "A2B1EditMode",
      "A2B2EditMode",
      "B2A0EditMode",
      "B2A1EditMode",
      "B2A2EditMode",
      "CorrectionOptions",
      "CorrectionXYZMatrix",
      "CorrectionTemperature",
      "CorrectionGreenPurple",
      "CorrectionRedHue",
      "CorrectionRedChroma",
      "CorrectionGreenHue",
      "CorrectionGreenChroma",
      "CorrectionBlueHue",
      "CorrectionBlueChroma",
      "GridA2B0",
      "GridA2B1",
      "GridA2B2",
      "GridB2A0",
      "GridB2A1",
      "GridB2A2"}},
    {"ChromaCorrection",
     "a chroma correction is one table ('A2B0') of \"ChromaCompression\", "
     "\"ChromaCompressionMode\" and \"ChromaCompressionSpace\"",
     {"A2B0EditMode",
      "A2B1EditMode",
      "A2B2EditMode",
      "B2A0EditMode",
      "B2A1EditMode",
      "B2A2EditMode",
      "CorrectionOptions",
      "CorrectionXYZMatrix",
      "CorrectionTemperature",
      "CorrectionGreenPurple",
      "CorrectionRedHue",
      "CorrectionRedChroma",
      "CorrectionGreenHue",
      "CorrectionGreenChroma",
      "CorrectionBlueHue",
      "CorrectionBlueChroma",
      "GridA2B1",
      "GridA2B2",
      "GridB2A0",
      "GridB2A1",
      "GridB2A2"}},
    {"Correction",
     "a correction is a matrix of the \"Correction...\" rows",
     {"ChromaCompression", "ChromaCompressionMode", "ChromaCompressionSpace", "A2B0EditMode",
      "A2B1EditMode", "A2B2EditMode", "B2A0EditMode", "B2A1EditMode", "B2A2EditMode", "GridA2B0",
      "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2"}},
    {"EditProfile",
     "an edit changes the tables of \"SrcProfile\" as the \"...EditMode\" rows ask, on "
     "their own grids",
     {"ChromaCompression", "ChromaCompressionMode", "ChromaCompressionSpace", "CorrectionOptions",
      "CorrectionXYZMatrix", "CorrectionTemperature", "CorrectionGreenPurple", "CorrectionRedHue",
      "CorrectionRedChroma", "CorrectionGreenHue", "CorrectionGreenChroma", "CorrectionBlueHue",
      "CorrectionBlueChroma", "GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1",
      "GridB2A2"}},
    {"Monitor",
     "a display profile is a matrix profile, and the tables \"MntrFormat\" 2 adds are of 9 "
     "points",
     {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2"}},
    // The profiles, the embedding of them, the rows of the data preparation (the brightener,
    // the lights adapted between, the corrections, the paper white and the compression of
    // the measurements) and the tables smoothed, where a kind of a group that reads them has
    // no use for them: the kinds that prepare no data read none of the preparation's rows,
    // a correction's matrix is its one table 'A2B0'.
    {"LinearizePrinter",
     "the reference's tables are re-toned; no profile is embedded in them",
     {"SaveProfiles"}},
    {"DeviceLink",
     "a device link joins \"SrcProfile\" to \"DstProfile\": it reads no reference profile "
     "and prepares no measurements",
     {"RefProfile", "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",
      "MeasurementScaling", "SrcIllumination", "DstIllumination", "MeasurementCompression"}},
    {"DirectLink",
     "a direct link is fitted to its pairs alone, with no reference profile",
     {"RefProfile"}},
    {"OptimizeDeviceLink",
     "the link of \"Src2DstProfile\" is corrected between the source and the destination, "
     "with no reference profile; it embeds no profile and writes no colorant table",
     {"RefProfile", "SaveProfiles", "ChannelInfo", "DstChannelInfo"}},
    {"InkLimitDeviceLink", "an ink-limit link writes no colorant table", {"DstChannelInfo"}},
    {"MergeDeviceLink", "a merged link embeds no profile", {"SaveProfiles"}},
    {"OptimizeColors",
     "named colours are optimised on the destination profile (\"DstProfile\"), with no "
     "reference profile; the profile has no colorant table",
     {"RefProfile", "ChannelInfo", "DstChannelInfo"}},
    {"NamedColors",
     "named colours take their missing half through \"RefProfile\"; the profile has no "
     "table and no colorant table, and the data are taken as they are",
     {"SrcProfile", "DstProfile", "ChannelInfo", "DstChannelInfo", "BrightenerCorrection",
      "MeasurementCorrection", "WhiteXYZCorrection", "MeasurementScaling", "SrcIllumination",
      "DstIllumination", "MeasurementCompression"}},
    {"TestchartColors",
     "a test chart's patches are device values, coloured through \"RefProfile\" only; the "
     "profile has no table and no colorant table",
     {"SrcProfile", "DstProfile", "ChannelInfo", "DstChannelInfo", "BrightenerCorrection",
      "MeasurementCorrection", "WhiteXYZCorrection", "MeasurementScaling", "SrcIllumination",
      "DstIllumination", "MeasurementCompression"}},
    {"Adaptation",
     "an adaptation is a matrix (its one table 'A2B0') between the whites of its data",
     {"SrcProfile", "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",
      "MeasurementScaling", "SrcIllumination", "DstIllumination", "MeasurementCompression",
      "SmoothA2B1", "SmoothA2B2", "SmoothB2A0", "SmoothB2A1", "SmoothB2A2"}},
    {"ChromaCorrection",
     "a chroma correction is one table ('A2B0') and reads no data",
     {"SrcProfile", "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",
      "MeasurementScaling", "SrcIllumination", "DstIllumination", "MeasurementCompression",
      "SmoothA2B1", "SmoothA2B2", "SmoothB2A0", "SmoothB2A1", "SmoothB2A2"}},
    {"Correction",
     "a correction is a matrix (its one table 'A2B0') of the \"Correction...\" rows",
     {"SrcProfile", "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",
      "MeasurementScaling", "SrcIllumination", "DstIllumination", "MeasurementCompression",
      "SmoothA2B1", "SmoothA2B2", "SmoothB2A0", "SmoothB2A1", "SmoothB2A2"}},
    {"PreviewProfile",
     "a preview shows the colours of \"SrcProfile\" on grids of its own and reads no data",
     {"DstProfile", "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",
      "MeasurementScaling", "SrcIllumination", "DstIllumination", "MeasurementCompression",
      "DstChannelInfo", "GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2",
      "GridGamut"}},
    {"LinearizationDeviceLink",
     "a linearization link writes its curves around a table of 2 points per channel",
     {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2", "GridGamut"}},
    {"ColorSeparation", "a separation separates the colours of \"SrcSpace\"", {"SrcProfile"}},
};

// Rows every kind takes and none reads: the setter stores them (an options file of another
// program may hold them), but no step of any calculation reads them.
const char* const kRowsNoKindReads[] = {"ColorSpaceXYZMatrix"};

// "an" before a name that starts with a vowel, else "a", for a message.
const char* ArticleOf(const char* name)
{
    return name[0] != '\0' && std::strchr("AEIOUaeiou", name[0]) != nullptr ? "an" : "a";
}

// The kinds of profile a reader group stands for, for a message.
const char* GroupName(unsigned group)
{
    switch (group)
    {
    case kOptPrinter: return "printer";
    case kOptLink: return "device-link";
    case kOptMonitor: return "display";
    case kOptInkLink: return "ink-limit and ink-split";
    case kOptLinearization: return "linearization-link";
    case kOptCorrection: return "correction";
    case kOptNamed: return "named-colour and test-chart";
    case kOptSeparation: return "separation and preview";
    default: return "other";
    }
}

// Whether a generation row the kind reads ("BlackGeneration", "MultiColorGeneration") names
// the profile option key: the separation then reads that profile, whoever else does.
bool NamedByGeneration(const char* key, const KvDataBase& options, unsigned readers)
{
    for (const char* generation : {"BlackGeneration", "MultiColorGeneration"})
    {
        const KvOptionSpec* row = KvFindOptionSpec(generation, kOptAllProfiles);
        if (row == nullptr || (row->readers & readers) == 0) continue;
        KvString value = options.GetString(generation, "");
        long first = 0, last = value.length();
        while (first < last && (value[first] == ' ' || value[first] == '\t'))
            ++first;
        while (last > first && (value[last - 1] == ' ' || value[last - 1] == '\t'))
            --last;
        if (value.substr(first, last - first) == key) return true;
    }
    return false;
}

// Whether a profile row the kind reads holds the display's profile ("MonitorProfile"):
// "MntrID" then chooses that display.
bool ChoosesDisplayProfile(const KvDataBase& options, unsigned readers)
{
    int count = 0;
    const KvOptionSpec* table = KvGetOptionTable(&count);
    for (int i = 0; i < count; ++i)
        if (table[i].type == KvOptionType::kFile && (table[i].readers & readers) != 0 &&
            options.GetString(table[i].key, "") == "MonitorProfile")
            return true;
    return false;
}

// 3 naming the first key the caller gave that the kind never reads: a row of other readers
// only, a row no kind reads, or a row of the kind's own group (or of every kind) that its
// builder never reads. A profile row the kind's separation is told to read its generation
// from is read.
void RefuseUnreadRows(const KvString& type, const std::set<std::string>& callerKeys,
                      const KvDataBase& options, bool mixing)
{
    const unsigned readers = ReadersOfType(type);
    for (const std::string& key : callerKeys)
    {
        const KvOptionSpec* row = KvFindOptionSpec(key.c_str(), kOptAllProfiles);
        if (row == nullptr) continue;
        const unsigned readBy = row->readers & kOptAllProfiles;
        if ((readBy & readers) != 0 || NamedByGeneration(key.c_str(), options, readers)) continue;
        if (key == "MntrID" && ChoosesDisplayProfile(options, readers)) continue;
        const KvString value = options.GetString(key.c_str(), "");
        if (value.isEmpty()) continue;
        std::string groups;
        for (unsigned bit = 1; bit < kOptAllProfiles; bit <<= 1)
        {
            if ((readBy & bit) == 0) continue;
            if (!groups.empty()) groups += ", ";
            groups += GroupName(bit);
        }
        throw KvError(3,
                      KvString::printf("\"%s\" %s: %s \"%s\" profile does not read it (it is "
                                       "read by %s profiles)",
                                       KvEchoText(key.c_str()).c_str(),
                                       KvEchoText(value, 100).c_str(), ArticleOf(type.c_str()),
                                       type.c_str(), groups.c_str())
                          .c_str(),
                      kSource, __LINE__);
    }
    for (const char* key : kRowsNoKindReads)
    {
        const KvString value = options.GetString(key, "");
        if (callerKeys.count(key) == 0 || value.isEmpty()) continue;
        throw KvError(3,
                      KvString::printf("\"%s\" %s: %s \"%s\" profile does not read it (no "
                                       "kind of profile reads it)",
                                       key, KvEchoText(value, 100).c_str(), ArticleOf(type.c_str()),
                                       type.c_str())
                          .c_str(),
                      kSource, __LINE__);
    }
    // A key given of a family ("ChannelInfo3") is listed by its row's name.
    std::map<std::string, std::vector<std::string>> givenOfRow;
    for (const std::string& key : callerKeys)
        if (const KvOptionSpec* row = KvFindOptionSpec(key.c_str(), kOptAllProfiles))
            givenOfRow[row->key].push_back(key);
    for (const UnreadRows& kind : kUnreadRows)
    {
        if (type.cmpIgnoreCase(kind.type) != 0 || (mixing && kind.readWhenMixing)) continue;
        for (const char* listed : kind.keys)
        {
            if (listed == nullptr) break;
            const auto given = givenOfRow.find(listed);
            if (given == givenOfRow.end()) continue;
            for (const std::string& key : given->second)
            {
                if (NamedByGeneration(key.c_str(), options, readers)) continue;
                const KvString value = options.GetString(key.c_str(), "");
                if (value.isEmpty()) continue;
                throw KvError(3,
                              KvString::printf("\"%s\" %s: %s \"%s\" profile does not read it (%s)",
                                               KvEchoText(key.c_str()).c_str(),
                                               KvEchoText(value, 100).c_str(), ArticleOf(kind.type),
                                               kind.type, kind.reads)
                                  .c_str(),
                              kSource, __LINE__);
            }
        }
    }
}

// The rows of the data preparation (the brightener, the lights adapted between, the
// corrections, the paper white, the compression of the measurements), read only where
// measured data are prepared. The kinds that never prepare any refuse them by the table
// above; on these roads a kind that does prepare data has none to prepare: a direct link
// or a printer profile from a ready transform (KvSetProfilerTrafo) takes its tables from
// the transform (data given beside it are not fitted), an ink split without a device and a
// measured set of one patch count (the measured one of a colour space) makes no model of
// them. A value given for one of these rows there was dropped without notice: it is
// refused (3) before any work, naming the row and the road.
const char* const kPreparationRows[] = {
    "BrightenerCorrection", "MeasurementCorrection", "WhiteXYZCorrection",    "MeasurementScaling",
    "SrcIllumination",      "DstIllumination",       "MeasurementCompression"};

// readyTrafo: a transform given with KvSetProfilerTrafo; modelData: device and measured
// sets of one patch count, the measured one of a colour space.
void RefuseRowsWithNothingToPrepare(const KvString& type, const std::set<std::string>& callerKeys,
                                    const KvDataBase& options, bool readyTrafo, bool modelData,
                                    bool mixing)
{
    const char* road = nullptr;
    if (readyTrafo && type.cmpIgnoreCase("DirectLink") == 0)
        road = "a \"DirectLink\" profile from a ready transform (KvSetProfilerTrafo) writes that "
               "transform as it is";
    else if (readyTrafo && !mixing && type.cmpIgnoreCase("Printer") == 0)
        road = "a \"Printer\" profile from a ready transform (KvSetProfilerTrafo) takes its "
               "tables from that transform";
    else if (!modelData && type.cmpIgnoreCase("InkSplitDeviceLink") == 0)
        road = "an \"InkSplitDeviceLink\" profile given no measurement data (device and "
               "measured sets of one patch count, the measured one of a colour space) makes "
               "no model of them";
    if (road == nullptr) return;
    for (const char* key : kPreparationRows)
    {
        const KvString value = options.GetString(key, "");
        if (callerKeys.count(key) == 0 || value.isEmpty()) continue;
        throw KvError(3,
                      KvString::printf("\"%s\" %s: no step reads it: %s, and leaves no "
                                       "measured data to prepare",
                                       key, KvEchoText(value, 100).c_str(), road)
                          .c_str(),
                      kSource, __LINE__);
    }
}

// The kinds whose builders never take a ready transform (KvSetProfilerTrafo): an ink-limit
// link computes its limits alone, a preview profile reads only its source profile, a
// linearization link fits its curves to the measured data (under "ChannelOrder Auto" it may
// take the order of the inks from the transform, so it is left to it there). A transform
// handed to them was dropped without notice: it is refused (3) before any work.
struct TrafoNotRead
{
    const char* type;
    const char* reads;
};
const TrafoNotRead kTrafoNotRead[] = {
    {"InkLimitDeviceLink", "it limits the inks by its own options"},
    {"LinearizationDeviceLink", "it fits its curves to the measurement data"},
    {"PreviewProfile", "it is made of its source profile (\"SrcProfile\")"}};

void RefuseUnreadTrafo(const KvString& type, const KvDataBase& options, bool readyTrafo)
{
    if (!readyTrafo) return;
    for (const TrafoNotRead& kind : kTrafoNotRead)
    {
        if (type.cmpIgnoreCase(kind.type) != 0) continue;
        if (type.cmpIgnoreCase("LinearizationDeviceLink") == 0 &&
            options.GetString("ChannelOrder", "").cmpIgnoreCase("Auto") == 0)
            return;
        throw KvError(3,
                      KvString::printf("the profiler's transform (KvSetProfilerTrafo): %s \"%s\" "
                                       "profile does not read it (%s)",
                                       ArticleOf(kind.type), kind.type, kind.reads)
                          .c_str(),
                      kSource, __LINE__);
    }
}

// The values the relations between options see: the stored ones, except a least total
// of the black-point search that the caller did not give (a default an earlier
// calculation stored, or a value an imported file brought), which the search holds to
// the total ink itself.
struct RelationValues
{
    const KvDataBase* options;
    bool minimumSetByCaller;
    int deviceChannels;          // of the device data, 0 before any
    unsigned long deviceSpace;   // their colour type, 0 before any
};

KvString StoredOption(const char* key, const void* context)
{
    const auto* values = static_cast<const RelationValues*>(context);
    if (!values->minimumSetByCaller && std::strcmp(key, "InkTotalMinimum") == 0) return KvString();
    if (std::strcmp(key, kOptionChannelCount) == 0)
        return values->deviceChannels > 0 ? KvString::printf("%d", values->deviceChannels)
                                          : KvString();
    if (std::strcmp(key, kOptionChannelSpace) == 0)
        return values->deviceSpace != 0 ? KvString::printf("%lu", values->deviceSpace)
                                        : KvString();
    return values->options->GetString(key, "");
}

bool StartsWith(const KvString& text, const char* prefix)
{
    const long n = static_cast<long>(std::strlen(prefix));
    return text.length() >= n && std::memcmp(text.c_str(), prefix, static_cast<size_t>(n)) == 0;
}

// A text made of one number only (digits, sign, decimal point or comma, exponent).
bool IsPlainNumber(const KvString& text)
{
    if (text.isEmpty()) return false;
    for (long i = 0; i < text.length(); ++i)
        if (std::strchr("0123456789+-.,eE ", text[i]) == nullptr || text[i] == 0) return false;
    return true;
}

bool HasZeroByte(const KvString& text)
{
    return std::memchr(text.c_str(), 0, static_cast<size_t>(text.length())) != nullptr;
}

// Whether an entry cannot travel in the data-base text of the 'Info' tag: a zero byte in
// its name or value ends the text, and a name that begins with '{', '}', '<' or '#' is
// written unquoted and reads back as a block, an entry bracket or a comment, so that the
// entries after it are lost or nested wrongly.
bool IsUnwritableEntry(const KvString& name, const KvString& value)
{
    if (HasZeroByte(name) || HasZeroByte(value)) return true;
    return !name.isEmpty() && std::strchr("{}<#", name[0L]) != nullptr;
}

// Whether an entry of a data base, at any depth, cannot travel in the text.
bool HasUnwritableEntry(const KvDataBase& db)
{
    for (int i = 0; i < db.GetCount(); ++i)
    {
        if (IsUnwritableEntry(db.GetIndexedName(i), db.GetIndexedValue(i))) return true;
        if (const KvDataBase* child = db.GetIndexedDB(i))
            if (HasUnwritableEntry(*child)) return true;
    }
    return false;
}

// The words of a colorant entry ("name,type,values"), split at ',' and ';' as the
// colorant table reads them; empty words are skipped.
KvString ColorantWord(const KvString& text, int wanted)
{
    KvString word;
    int index = 0;
    for (long i = 0; i <= text.length(); ++i)
    {
        const char c = i < text.length() ? text[i] : ',';
        if (c != ',' && c != ';')
        {
            word += KvString(&c, 1);
            continue;
        }
        if (word.isEmpty()) continue;
        if (index++ == wanted) return word;
        word = KvString();
    }
    return KvString();
}

// A colorant entry is read whole: its name, else its name, a colour type and that type's
// colour, and nothing after them (empty fields at the end aside). A word the table would
// skip, an empty field before a later one or a type word that names no colour type is
// refused (3) naming the word.
void CheckColorantFields(const KvString& key, const KvString& value)
{
    std::vector<KvString> fields(1);
    for (long i = 0; i < value.length(); ++i)
    {
        const char c = value[i];
        if (c == ',' || c == ';')
            fields.emplace_back();
        else
            fields.back() += KvString(&c, 1);
    }
    while (fields.size() > 1 && fields.back().isEmpty())
        fields.pop_back();
    const auto refuse = [&](const char* what, const KvString& word)
    {
        throw KvError(3,
                      KvString::printf("%s: %s \"%s\" in \"%s\"", KvEchoText(key).c_str(), what,
                                       KvEchoText(word, 60).c_str(), KvEchoText(value).c_str())
                          .c_str(),
                      kSource, __LINE__);
    };
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        if (fields[i].isEmpty()) refuse("an empty field comes before", fields[i + 1]);
    if (fields.size() > 3)
        refuse("a colorant entry is a name, a colour type and a colour, not", fields[3]);
    if (fields.size() >= 2 && !KvColorType::IsColorSpace(fields[1].ToSig()))
        refuse("no colour type is", fields[1]);
}

// Colours and lights stored as options pass the data gate as the data sets do, when they
// are set (the setter answers 3) and again before any work (an imported file stores them
// unasked):
// - "SrcIllumination" and "DstIllumination": a light (an illuminant's name, a colour
//   temperature, an emission spectrum) or its colour, by its type: a negative emission,
//   a negative Y or a colour beyond its type's range is refused (10 naming the option);
//   a text that is none of them, 3; its row then refuses a light that is no white (3);
// - a colorant entry's colour ("ChannelInfo<n>", "DstChannelInfo<n>": "name,type,values")
//   is a measurement of the solid: a measured type, finite, within the ranges of the gate,
//   the colour of a print (no densities, emission or transmission spectra).
// An option holds one colour: the gate's words for a patch of a set ("patch 1, field
// Kelvin: 0 ...") become those of the option's own field ("Kelvin: 0 ..."), the code kept.
[[noreturn]] void RefuseOneColour(const KvError& error)
{
    KvString message = error.GetMessage() != nullptr ? error.GetMessage() : "";
    for (const char* words : {"patch 1, field ", "patch 1, ", "patch 1 "})
    {
        const long at = message.find(words);
        if (at < 0) continue;
        message =
            message.substr(0, at) + message.substr(at + static_cast<long>(std::strlen(words)));
        break;
    }
    throw KvError(error.GetErr(), message.c_str(), kSource, __LINE__);
}

// who: the call that brought the value ("KvSetProfilerOption", "KvImportProfilerOptions").
void GateColourOption(const KvString& key, const KvString& value,
                      const char* who = "KvSetProfilerOption")
{
    if (value.isEmpty()) return;
    const KvString set = KvString(who) + ": " + KvEchoText(key);
    // The exception colours of a device link pass the reader that reads them: every line
    // one of its forms, every value a finite number, every colour within its type's range.
    if (key == "DLExceptionList")
    {
        KvColorException::CheckExceptionColors(value, 0, set.c_str());
        return;
    }
    KvVector colour;
    KvDataRole role = KvDataRole::Measured;
    if (key == "SrcIllumination" || key == "DstIllumination")
    {
        try
        {
            colour = KvString2KvColor('emis', value, true);
        }
        catch (const KvError&)
        {
        }
        if (colour.GetDim() == 0 || colour.GetType() == 0)
            throw KvError(3,
                          KvString::printf("%s: \"%s\" names no light or colour",
                                           KvEchoText(key).c_str(), KvEchoText(value).c_str())
                              .c_str(),
                          kSource, __LINE__);
        role = KvDataRole::ByType;
    }
    else if (key == "WhiteXYZCorrection")
    {
        // A paper white the measurements are rescaled to is a measured white (its row
        // checks the form first: nothing here when the text is no white).
        if (KvCheckOption(key, value, nullptr, kOptAllProfiles) != 0) return;
        colour = KvString2KvColor(value.find("Lab") >= 0 ? 'Lab ' : 'XYZ ', value, true);
    }
    else if (StartsWith(key, "ChannelInfo") || StartsWith(key, "DstChannelInfo"))
    {
        CheckColorantFields(key, value);
        const KvString typeWord = ColorantWord(value, 1), colourText = ColorantWord(value, 2);
        if (colourText.isEmpty()) return;
        // Each word wholly one number, as the ICC handle's colorant entries take them.
        std::vector<double> numbers;
        KvString word;
        if (!KvReadNumberWords(colourText, numbers, &word, KvNumberWord::Float))
            throw KvError(3,
                          KvString::printf("%s: \"%s\" in \"%s\" is no number",
                                           KvEchoText(key).c_str(), KvEchoText(word, 60).c_str(),
                                           KvEchoText(colourText).c_str())
                              .c_str(),
                          kSource, __LINE__);
        colour = KvVector(static_cast<int>(numbers.size()), typeWord.ToSig());
        for (size_t i = 0; i < numbers.size(); ++i)
            colour[static_cast<int>(i)] = numbers[i];
        const unsigned long type = colour.GetType();
        if (!KvColorType::IsColorSpace(type) || colour.GetDim() != KvColorType::GetDim(type))
            throw KvError(3,
                          KvString::printf("%s: \"%s\" is not a %s colour", KvEchoText(key).c_str(),
                                           KvEchoText(colourText).c_str(),
                                           KvEchoText(typeWord, 40).c_str())
                              .c_str(),
                          kSource, __LINE__);
    }
    else
        return;
    KvMatrix m(colour.GetDim(), 1, colour.GetType());
    m.SetColVector(0, colour);
    try
    {
        KvCheckDataSet(m, role, set.c_str());
        if (StartsWith(key, "ChannelInfo") || StartsWith(key, "DstChannelInfo"))
            KvCheckInkColour(m, set.c_str());
    }
    catch (const KvError& error)
    {
        RefuseOneColour(error);
    }
}

// The keys of the options that name a profile, each a file path or a marker.
const char* const kProfileOptionKeys[] = {"SrcProfile",      "DstProfile",    "Dst2DstProfile",
                                          "AbstProfile",     "RefProfile",    "Src2DstProfile",
                                          "RefGamutProfile", "DLMergeProfile"};

bool IsProfileOptionKey(const KvString& key)
{
    for (const char* k : kProfileOptionKeys)
        if (key == k) return true;
    return false;
}

// The companion text of a profile option ("SrcProfileData" ...), read when the option
// holds "ProfileData".
bool IsProfileCompanionKey(const KvString& key)
{
    return key.length() > 4 && IsProfileOptionKey(key.substr(0, key.length() - 4)) &&
           key.substr(key.length() - 4) == "Data";
}

// Known option keys that never come in from outside data: every key naming a file or
// carrying the data sets, what embeds or installs something, what the engine itself
// records (version, test switch and results) and the description.
const char* const kNeverImported[] = {
    "ProfileInfo",  "DCSData",     "PCSData",         "MntrID",
    "SaveProfiles", "Description", "ProfilerVersion", "CalcProfileStatistic"};

// Setting keys outside the validation table that the calculation reads, and the two
// type entries ImportOptions adds for a profile.
const char* const kMoreImportable[] = {"MeasurementCompression",
                                       "MntrFormat",
                                       "InkSplitPreserveChannels",
                                       "ChromaCompressionMode",
                                       "ChromaCompressionSpace",
                                       "CorrectionXYZMatrix",
                                       "SrcType",
                                       "DstType"};

// A setting of kMoreImportable that the calculation reads (not one of the type entries):
// the setter knows it like a key of the list, and checks its value by its row.
bool IsReadSetting(const KvString& key)
{
    if (key == "SrcType" || key == "DstType") return false;
    for (const char* k : kMoreImportable)
        if (key == k) return true;
    return false;
}

} // namespace

// --- construction ------------------------------------------------------------------------

QuillProfiler::QuillProfiler() = default;

QuillProfiler::~QuillProfiler()
{
    if (mDCS2PCSTrafo != nullptr) mDCS2PCSTrafo->Delete();
    KvICCProfile* profiles[] = {mSrcProfile,     mDstProfile,     mRefProfile,
                                mAbstProfile,    mSrc2DstProfile, mDst2DstProfile,
                                mDLMergeProfile, mRefGamutProfile};
    for (KvICCProfile* p : profiles)
        if (p != nullptr) p->Delete();
}

// --- option store ------------------------------------------------------------------------

long QuillProfiler::SetOption(const KvString& key, const KvString& value, bool fromCaller)
{
    // Old keys give way to their successors.
    static const char* const kSuccessors[][2] = {
        {"Adaption", "Adaptation"},        {"AdaptionType", "AdaptationType"},
        {"DLSaveInk", "DLReplaceCMY"},     {"DLOptimizationMode", "OOGMethod"},
        {"OptimizationMode", "OOGMethod"}, {"DLOptimizationLimit", "OptimizationLimit"}};
    KvString k = key;
    for (const auto& row : kSuccessors)
        if (k == row[0])
        {
            k = row[1];
            break;
        }
    const KvString v = value == "Adaption" ? KvString("Adaptation") : value;

    if (IsReservedName(k))
    {
        static_cast<void>(KvError(3, kReservedNameMessage, kSource, __LINE__));
        return 3;
    }

    // A black generation that is none (no number, method, profile or file: "nan") would
    // be stored and then calculated as GCR of level 0: refused and not stored. A level of
    // 0 is a number: refused, stored all the same and refused by the calculation, as
    // every other value its row refuses.
    if (k == "BlackGeneration")
    {
        KvString message;
        const bool zero = KvIsNumberText(v) && v.atof() == 0.0;
        if (!zero && KvCheckOption(k, v, &message, kOptAllProfiles) != 0)
        {
            static_cast<void>(KvError(3, message.c_str(), kSource, __LINE__));
            return 3;
        }
    }

    // A colorant entry names a channel 0..35 (the family's row): a greater index names a
    // channel no data set has, and is refused, not stored.
    for (const char* family : {"DstChannelInfo", "ChannelInfo"})
    {
        if (!StartsWith(k, family)) continue;
        const KvString index = k.substr(static_cast<long>(std::strlen(family)));
        bool digits = !index.isEmpty();
        for (long i = 0; i < index.length(); ++i)
            digits = digits && index[i] >= '0' && index[i] <= '9';
        if (digits && KvFindOptionSpec(k, kOptAllProfiles) == nullptr)
        {
            static_cast<void>(KvError(3,
                                      KvString::printf("%s: \"%s\" names no channel from 0 to 35",
                                                       family, KvEchoText(k).c_str())
                                          .c_str(),
                                      kSource, __LINE__));
            return 3;
        }
        break;
    }

    long result = IsOptionKey(k) || IsReadSetting(k) || IsProfileCompanionKey(k) ? 0 : 3;
    KvString why = "no option the profiler reads (stored all the same)";
    // (A kind of no profile is named by its row's check below.)
    if (k == "ProfileType") result = IsProfileType(v) ? 0 : 3;
    // (An ICC file is a black generation of its own, checked when the separation is made.)
    if (k == "BlackGeneration" && v.atof() == 0.0 && v.find("Profile") < 0 &&
        KvFileSpec(v, kFolderNone).GetType() != kFileTypeICC)
    {
        result = IsBlackGenerationValue(v) ? 0 : 3;
        why = KvString::printf("\"%s\" is no black generation (stored all the same)",
                               KvEchoText(v).c_str());
    }
    // A colorant entry is its family's prefix and a channel number, read whole: the importer
    // drops any other key, so "ChannelInfo1junk" or "ChannelInfo 3" would set nothing.
    for (const char* family : {"DstChannelInfo", "ChannelInfo"})
    {
        if (result == 0 || !StartsWith(k, family)) continue;
        const KvString index = k.substr(static_cast<long>(std::strlen(family)));
        bool digits = !index.isEmpty();
        for (long i = 0; i < index.length(); ++i)
            digits = digits && index[i] >= '0' && index[i] <= '9';
        if (digits)
            result = 0;
        else
            why = KvString::printf("no colorant key (\"%s\" followed by a channel number; stored "
                                   "all the same)",
                                   family);
        break;
    }
    // A caller's refusal says why, so that the caller does not read an older error instead.
    if (result != 0 && fromCaller && k != "ProfileType")
        static_cast<void>(
            KvError(3, KvString::printf("%s: %s", KvEchoText(k).c_str(), why.c_str()).c_str(),
                    kSource, __LINE__));

    // A value its row refuses is stored all the same; the calculation refuses it
    // (CheckOptions) before any work. So is a light or a colour the data gate refuses
    // (answered 3 with the gate's message). The gate reads a colour's values by their type
    // first (it names the field at fault); the row then holds the colour to its role.
    KvString message;
    bool gated = true;
    try
    {
        GateColourOption(k, v);
    }
    catch (const KvError& error)
    {
        static_cast<void>(KvError(3, error.GetMessage(), kSource, __LINE__));
        result = 3;
        gated = false;
    }
    if (gated && KvCheckOption(k, v, &message, kOptAllProfiles) != 0)
    {
        static_cast<void>(KvError(3, message.c_str(), kSource, __LINE__));
        result = 3;
    }

    mOptions.SetString(k, v);
    if (fromCaller && !v.isEmpty())
        mCallerKeys.insert(k.c_str());
    else
        mCallerKeys.erase(k.c_str());
    if (k == "MntrID") mMntrIDSetByCaller = true;
    if (k == "RefGamutProfile") mRefGamutSetByCaller = true;
    if (k == "InkTotalMinimum") mInkTotalMinimumSetByCaller = !v.isEmpty();
    if (k == "InkTotal")
    {
        mInkTotalSetByCaller = !v.isEmpty();
        mInkTotalStoredBy = KvString();
    }
    return result;
}

KvString QuillProfiler::GetOption(const KvString& key, const KvString& defaultValue,
                                  bool storeDefault)
{
    KvString candidate;
    if (key == "CalcBestMatch")
    {
        candidate = CalcBestMatch();
        mOptions.SetString(key, candidate);
    }
    else
        candidate = mOptions.GetString(key, defaultValue, storeDefault && !IsReservedName(key));

    if (candidate.isEmpty())
    {
        if (key == "DLOptimizationMode" || key == "OptimizationMode")
            candidate = mOptions.GetString("OOGMethod", defaultValue, storeDefault);
        else if (key == "DLOptimizationLimit")
            candidate = mOptions.GetString("OptimizationLimit", defaultValue, storeDefault);
    }
    return candidate.isEmpty() ? defaultValue : candidate;
}

namespace
{
void CheckReferenceGamut(QuillProfiler& p)
{
    const char* method = nullptr;
    for (const char* key : {"PerceptualCompression", "PerceptualCompression2",
                            "SaturationCompression", "SaturationCompression2"})
    {
        // The rows are checked before: a stored text is a whole number of its range.
        const KvString text = p.GetOption(key, "", false);
        if (method == nullptr && !text.isEmpty() &&
            KvOptionInteger(key, text, kOptAllProfiles) == 13)
            method = key;
    }
    if (method == nullptr || p.GetOption("RefGamutProfile", "", false).isEmpty()) return;
    const bool handle = p.GetOption("RefGamutProfile", "", false) == "KvICCProfileRef";
    KvSmartPtr<KvICCProfile> profile;
    // A handle holding no profile is refused by the reader; it is named here.
    bool neverRead = false;
    try
    {
        profile.Set(p.GetOptionProfile("RefGamutProfile"), true);
    }
    catch (const KvError&)
    {
        if (!handle) return;
        neverRead = true;
    }
    const unsigned long kind = profile.IsNull() ? 0 : profile->GetDeviceClass();
    const char* fault = nullptr;
    if (neverRead)
        fault = "a profile never read";
    else if (handle && profile.IsNull())
        fault = "a null handle";
    else if (handle && profile->GetTagCount() == 0)
        fault = "a profile never read";
    else if (kind == 'link')
        fault = "a device link";
    else if (kind == 'abst')
        fault = "an abstract profile";
    else if (kind == 'nmcl')
        fault = "a named-colour profile";
    if (fault == nullptr) return;
    throw KvError(3,
                  KvString::printf("%s: method 13 maps onto the gamut of RefGamutProfile, which "
                                   "was given as %s, not the profile of a device's colours",
                                   method, fault)
                      .c_str(),
                  kSource, __LINE__);
}

// A printer of no black channel (RGB, CMY) has no black to generate, start, widen or prefer,
// and no extra inks beside it: such an option asked for would be dropped while the profile
// answers 0. A value that asks for nothing (the option's default) passes. A grey printer's
// one channel is its black. The multi-colour rows are refused as the caller's asks only
// (callerKeys): the separations store their defaults of them as they read them.
void RefuseBlackOptionsWithoutBlack(const KvDataBase& options, unsigned long dataType,
                                    const std::set<std::string>& callerKeys)
{
    if (dataType != 'RGB ' && dataType != 'CMY ') return;
    static constexpr struct
    {
        const char* key;
        bool any;       // every value asks for it
        double neutral; // else the value that asks for nothing (PreferBlackTAC: any up to it)
        const char* asks;
        bool upTo = false;       // any value up to neutral asks for nothing
        bool callerOnly = false; // refused only as the caller's own ask
    } kBlackOptions[] = {
        {"BlackGeneration", true, 0.0, "a black generation"},
        {"BlackStart", false, 0.0, "the tone where the black starts"},
        {"BlackWidth", false, 100.0, "the width of the black"},
        {"PreferBlackTAC", false, 0.0, "black preferred within the total ink", true},
        {"MultiColorStart", false, -1.0, "the tone where extra inks beside the black start"},
        // Methods below 1 generate no extra inks; a profile file names a generation.
        {"MultiColorGeneration", false, 0.0, "a generation of extra inks", true, true},
        {"PreservePrimaries", false, -1.0, "primaries kept apart from extra inks", false, true},
        {"MultiColorInkSplitting", false, 0.0, "the inks split into extra inks", false, true},
    };
    for (const auto& row : kBlackOptions)
    {
        const KvString value = options.GetString(row.key, "");
        if (value.isEmpty()) continue;
        if (row.callerOnly && callerKeys.count(row.key) == 0) continue;
        // "GCR" is the generation the profiler reads when none is given, and stores as it
        // reads it: a profiler that built a separation once holds it without a caller
        // asking for black.
        if (std::strcmp(row.key, "BlackGeneration") == 0 && value.cmpIgnoreCase("GCR") == 0)
            continue;
        if (!row.any)
        {
            // (The text passed its row's check before: a number, or a profile file where
            // the row takes one, which asks.)
            // (Read as the C locale writes numbers, whatever the process's locale.)
            const char* begin = value.c_str();
            const char* last = begin + value.length();
            while (begin < last && *begin == ' ')
                ++begin;
            double v = 0.0;
            const auto read = std::from_chars(begin, last, v);
            const bool number = read.ec == std::errc() && (read.ptr == last || *read.ptr == ' ');
            if (number && (row.upTo ? v <= row.neutral : v == row.neutral)) continue;
        }
        throw KvError(3,
                      KvString::printf("\"%s\" %s: %s, which an '%s' printer profile "
                                       "cannot keep: its device space has no black channel",
                                       row.key, KvEchoText(value, 100).c_str(), row.asks,
                                       KvString().FromSig(dataType).c_str())
                          .c_str(),
                      kSource, __LINE__);
    }
}

// The 10 degree observer after a light is read by one road alone: spectral measurements
// recomputed under a destination light given as a spectrum or a name, with the method
// "Auto", and then only after the destination light. Elsewhere the light is taken as it
// is and the observer dropped, the profile the same as without it.
void RefuseObserverOffSpectralRoad(const KvDataBase& options, unsigned long measuredType)
{
    const KvString source = options.GetString("SrcIllumination", "");
    const KvString destination = options.GetString("DstIllumination", "");
    if (source.isEmpty() || destination.isEmpty()) return; // no adaptation, refused before
    const KvString observer("10 Degrees");
    const bool inSource = source.find(observer) >= 0;
    if (!inSource && destination.find(observer) < 0) return;
    const KvString method = options.GetString("AdaptationType", "");
    const bool spectralLight =
        KvColorType::IsSpectralSpace(KvString2KvColor('emis', destination, true).GetType());
    const char* why = nullptr;
    if (method.loCase() != "auto")
        why = "the method (AdaptationType) is not \"Auto\"";
    else if (!KvColorType::IsSpectralSpace(measuredType))
        why = "the measured set holds no spectra";
    else if (!spectralLight)
        why = "the light of DstIllumination is no spectrum or light name";
    // On that road the spectra are recomputed under the destination light alone: the
    // source light is never read, and an observer given with it was dropped.
    if (why == nullptr && inSource)
        throw KvError(3,
                      KvString::printf("SrcIllumination: \"%s\" asks for the 10 Degrees "
                                       "observer, which is read from DstIllumination alone "
                                       "(the spectra are recomputed under the destination "
                                       "light; the source light is not read)",
                                       KvEchoText(source, 100).c_str())
                          .c_str(),
                      kSource, __LINE__);
    if (why == nullptr) return;
    throw KvError(
        3,
        KvString::printf(
            "%s: \"%s\" asks for the 10 Degrees observer, which only "
            "the recomputation of spectral measurements under the light "
            "of DstIllumination with the method \"Auto\" reads, and %s "
            "(AdaptationType \"%s\", %s)",
            inSource ? "SrcIllumination" : "DstIllumination",
            KvEchoText(inSource ? source : destination, 100).c_str(), why,
            KvEchoText(method, 40).c_str(),
            measuredType == 0
                ? "no measured set"
                : ("a measured set of '" + KvColorType::GetName(measuredType) + "'").c_str())
            .c_str(),
        kSource, __LINE__);
}

// What a kind writes on one side of its colorant tables ('clrt' of the input side, 'clot'
// of the output side), for the check of the colorant entries: a table has the channels of
// its side's space and is written for a multi-colour space only.
struct ColorantSide
{
    unsigned long space = 0;    // the side's space; 0: not known before the work
    const char* of = "";        // what the space is of: "device data", "source profile ..."
    bool plural = true;         // "the device data have", "the source profile has"
    const char* none = nullptr; // the kind writes no table on this side: why
};

// The kinds whose sides are the data's own: a printer's table (input) has the channels of
// its device data; a linearization link's two tables those of its device data (it
// linearizes them in place), coloured through the colours measured, so that it writes
// none from measurements that are no colours (densities, device values); a direct link's
// input table those of the device data and its output table those of the measured data
// (its destination's device values), and none when it writes a ready transform as it is.
// The other kinds' sides are their profiles' or their channel maps', known once the
// profiles are read (CheckKindOptions). deviceSpace, measuredSpace: the types of the
// device and the measured data, 0 when there are none (nothing is known to refuse
// against); readyTrafo: a transform given with KvSetProfilerTrafo.
ColorantSide DataColorantSide(const KvString& type, bool output, unsigned long deviceSpace,
                              unsigned long measuredSpace, bool mixing, bool readyTrafo)
{
    ColorantSide side;
    if (type.cmpIgnoreCase("Printer") == 0)
        side.space = output || mixing ? 0 : deviceSpace;
    else if (type.cmpIgnoreCase("LinearizationDeviceLink") == 0)
    {
        side.space = KvColorType::IsCIESpace(measuredSpace) ? deviceSpace : 0;
        if (measuredSpace != 0 && !KvColorType::IsCIESpace(measuredSpace) &&
            KvColorType::IsDeviceSpace(deviceSpace))
            side.none = "its measured data are no colours (densities or device values), and "
                        "its colorant tables are coloured from colour measurements only";
    }
    else if (type.cmpIgnoreCase("DirectLink") == 0 && readyTrafo)
        side.none = "it writes the ready transform (KvSetProfilerTrafo) as it is, with no "
                    "colorant table";
    else if (type.cmpIgnoreCase("DirectLink") == 0)
    {
        side.space = !KvColorType::IsDeviceSpace(deviceSpace) ? 0
                     : output                                 ? measuredSpace
                                                              : deviceSpace;
        if (output) side.of = "measured data";
    }
    if (*side.of == '\0') side.of = "device data";
    return side;
}

// The colorant entries a caller gave ("ChannelInfo<n>", "DstChannelInfo<n>") that no step
// reads: the tables read them as the family's prefix and the channel number without
// leading zeros, one for each channel of the side's space (sides: the input's, then the
// output's).
void RefuseUnreadColorants(const KvString& type, const std::set<std::string>& callerKeys,
                           const KvDataBase& options, const ColorantSide (&sides)[2])
{
    for (const std::string& key : callerKeys)
    {
        const char* family = StartsWith(key.c_str(), "DstChannelInfo") ? "DstChannelInfo"
                             : StartsWith(key.c_str(), "ChannelInfo")  ? "ChannelInfo"
                                                                       : nullptr;
        if (family == nullptr) continue;
        const std::string index = key.substr(std::strlen(family));
        if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos)
            continue; // no colorant key: refused where it is set
        const KvString value = options.GetString(key.c_str(), "");
        if (value.isEmpty()) continue;
        const char* why = nullptr;
        KvString whyText;
        const bool output = family[0] == 'D';
        const ColorantSide& side = sides[output ? 1 : 0];
        const char* table = output ? "output " : "";
        if (index.size() > 1 && index[0] == '0')
            why = "a channel number with a leading zero names no channel (the tables read "
                  "the number without one)";
        else if (side.none != nullptr)
            whyText = KvString::printf("a \"%s\" profile writes no %scolorant table (%s)",
                                       type.c_str(), table, side.none);
        else if (side.space != 0)
        {
            const int channels = KvColorType::GetDim(side.space);
            const KvString name = KvColorType::GetName(side.space);
            if (!KvColorType::IsMultiColorSpace(side.space))
                whyText = KvString::printf("a \"%s\" profile of %s'%s' %s writes no %s"
                                           "colorant table (only a multi-colour space has "
                                           "one)",
                                           type.c_str(), side.plural ? "" : "a ", name.c_str(),
                                           side.of, table);
            else if (std::atoi(index.c_str()) >= channels)
                whyText =
                    KvString::printf("the %s ('%s') %s channels 0 to %d only", side.of,
                                     name.c_str(), side.plural ? "have" : "has", channels - 1);
        }
        if (!whyText.isEmpty()) why = whyText.c_str();
        if (why == nullptr) continue;
        throw KvError(3,
                      KvString::printf("\"%s\" %s: no step reads it: %s",
                                       KvEchoText(key.c_str()).c_str(),
                                       KvEchoText(value, 100).c_str(), why)
                          .c_str(),
                      kSource, __LINE__);
    }
}

unsigned long OptionLinkOutputSpace(QuillProfiler& profiler, const char* key);
} // namespace

void QuillProfiler::CheckOptions() const
{
    // Every entry's own value, also of one that holds entries beneath it (a path key
    // "InkTotal/x" gives it some): its readers read the value all the same.
    for (int i = 0; i < mOptions.GetCount(); ++i)
    {
        KvString message;
        // A colour refused as its setter refuses it (3), naming the call that brought it.
        const KvString key = mOptions.GetIndexedName(i);
        try
        {
            GateColourOption(key, mOptions.GetIndexedValue(i),
                             mCallerKeys.count(key.c_str()) > 0 ? "KvSetProfilerOption"
                                                                : "KvImportProfilerOptions");
        }
        catch (const KvError& error)
        {
            // The exception list keeps its reader's own code (10 for a value, 3 for a line).
            throw KvError(key == "DLExceptionList" ? error.GetErr() : 3, error.GetMessage(),
                          kSource, __LINE__);
        }
        if (KvCheckOption(mOptions.GetIndexedName(i), mOptions.GetIndexedValue(i), &message,
                          kOptAllProfiles) != 0)
            throw KvError(3, message.c_str(), kSource, __LINE__);
    }
    // Values each in range but impossible together, for the kind to be calculated.
    const KvString type = mOptions.GetString("ProfileType", "Printer");
    KvString message;
    // An ink-limit link reads no data: its channels are those of its limits.
    const bool readsData = type.cmpIgnoreCase("InkLimitDeviceLink") != 0;
    RelationValues values = {&mOptions, mInkTotalMinimumSetByCaller,
                             mDCSData.Width() > 0 ? mDCSData.Height() : 0,
                             mDCSData.Width() > 0 && readsData ? mDCSData.GetType() : 0};
    // A device link's outputs are the inks it writes, its destination's or, behind a
    // follow-up ("Dst2DstProfile", read by the device link alone), the follow-up's: a list
    // of one value is one for each of them.
    if (ReadersOfType(type) == kOptLink)
    {
        auto* self = const_cast<QuillProfiler*>(this);
        const unsigned long follow = type.cmpIgnoreCase("DeviceLink") == 0
                                         ? OptionLinkOutputSpace(*self, "Dst2DstProfile")
                                         : 0;
        const unsigned long destination =
            follow != 0 ? follow : self->OptionProfileDeviceSpace("DstProfile");
        if (destination != 0 && KvColorType::GetDim(destination) > 0)
        {
            values.deviceChannels = KvColorType::GetDim(destination);
            values.deviceSpace = destination;
        }
    }
    // An ink-limit link's channels are those of its limits (3 RGB values with
    // "InkLimitRGB"): a list of one value is one for each of them.
    if (!readsData)
    {
        auto* self = const_cast<QuillProfiler*>(this);
        values.deviceChannels =
            self->GetIntegerOption("InkLimitRGB", "0", false) != 0
                ? 3
                : self->GetNumbersOption("InkLimitChannel", "100 100 100 100", false).GetDim();
    }
    if (KvCheckOptionRelations(StoredOption, &values, ReadersOfType(type), &message) != 0)
        throw KvError(3, message.c_str(), kSource, __LINE__);
    RefuseUnreadRows(type, mCallerKeys, mOptions,
                     dynamic_cast<const QuillMixProfiler*>(this) != nullptr);
    RefuseRowsWithNothingToPrepare(type, mCallerKeys, mOptions, mDCS2PCSTrafo != nullptr,
                                   mDCSData.Width() > 0 && mPCSData.Width() == mDCSData.Width() &&
                                       KvColorType::IsColorSpace(mPCSData.GetType()),
                                   dynamic_cast<const QuillMixProfiler*>(this) != nullptr);
    RefuseUnreadTrafo(type, mOptions, mDCS2PCSTrafo != nullptr);
    {
        const unsigned long device = mDCSData.Width() > 0 && readsData ? mDCSData.GetType() : 0;
        const unsigned long measured = mPCSData.Width() > 0 && readsData ? mPCSData.GetType() : 0;
        const bool mixing = dynamic_cast<const QuillMixProfiler*>(this) != nullptr;
        const bool trafo = mDCS2PCSTrafo != nullptr;
        const ColorantSide sides[2] = {
            DataColorantSide(type, false, device, measured, mixing, trafo),
            DataColorantSide(type, true, device, measured, mixing, trafo)};
        RefuseUnreadColorants(type, mCallerKeys, mOptions, sides);
    }
    // A black generation taken from a profile given as a handle needs that profile: a null
    // handle, one never read, or no printer's profile would let the separation fall
    // through to a level of 0. (The option's text is checked by the relation above.)
    if ((ReadersOfType(type) & (kOptPrinter | kOptSeparation | kOptNamed)) != 0)
    {
        const KvString bg = mOptions.GetString("BlackGeneration", "");
        const KvString key = bg == "Profile" ? KvString("DstProfile") : bg;
        KvICCProfile* const* field =
            bg.find("Profile") >= 0 ? const_cast<QuillProfiler*>(this)->ProfileField(key) : nullptr;
        if (field != nullptr && mOptions.GetString(key, "") == "KvICCProfileRef")
        {
            const KvICCProfile* profile = *field;
            const char* fault = profile == nullptr                    ? "a null handle"
                                : profile->GetTagCount() == 0         ? "a profile never read"
                                : profile->GetDeviceClass() != 'prtr' ? "no printer profile"
                                                                      : nullptr;
            if (fault != nullptr)
                throw KvError(3,
                              KvString::printf("BlackGeneration: \"%s\" names the profile of %s, "
                                               "which was given as %s",
                                               KvEchoText(bg).c_str(), KvEchoText(key).c_str(),
                                               fault)
                                  .c_str(),
                              kSource, __LINE__);
        }
    }
    // The reference-gamut method compresses into the gamut of the device colours of
    // "RefGamutProfile": a profile without such colours (a device link, an abstract or a
    // named-colour profile), a null handle or one never read would leave the method
    // without its gamut or give it one of no colours at all. A profile that cannot be
    // read is left to the step that reads it.
    if ((ReadersOfType(type) & kOptPrinter) != 0)
        CheckReferenceGamut(*const_cast<QuillProfiler*>(this));
    // A profile of another class where a device's colours are meant (a device link, an
    // abstract or a named-colour profile) is refused naming the option and the class;
    // one that cannot be read is left to the step that reads it.
    for (const char* key : {"SrcProfile", "DstProfile", "RefProfile"})
    {
        if (mOptions.GetString(key, "").isEmpty()) continue;
        try
        {
            KvSmartPtr<KvICCProfile> profile(
                const_cast<QuillProfiler*>(this)->GetOptionProfile(key), true);
        }
        catch (const KvError& e)
        {
            if (e.GetErr() == 36) throw;
        }
    }
    // An ink split is made of the channels it is given: without them there is none to make.
    if (type.cmpIgnoreCase("InkSplitDeviceLink") == 0 &&
        mOptions.GetString("InkSplitChannels", "").isEmpty())
        throw KvError(3,
                      "InkSplitChannels: not given, and an ink split needs it: \"Auto\", or the "
                      "source and destination channel counts (1 to 15) followed by pairs of a "
                      "source and a destination channel",
                      kSource, __LINE__);
    // An ink-limit link's grid within the nodes its channels allow (the limits' channels,
    // 3 for an RGB link); the preset's grid is fitted to them, never refused.
    if (type.cmpIgnoreCase("InkLimitDeviceLink") == 0)
    {
        auto* self = const_cast<QuillProfiler*>(this);
        const long asked = self->GetIntegerOption("GridA2B0", "0", false);
        if (asked >= 2)
        {
            const int channels =
                self->GetIntegerOption("InkLimitRGB", "0", false) != 0
                    ? 3
                    : self->GetNumbersOption("InkLimitChannel", "100 100 100 100", false).GetDim();
            QuillInkLimitLinkGrid(channels, 2, asked);
        }
    }
    // An automatic ink split divides ink channels: a CIE source has none.
    if (ReadersOfType(type) == kOptInkLink && mOptions.GetString("InkSplitChannels", "") == "Auto")
    {
        const KvString space = mOptions.GetString("SrcSpace", "CMYK");
        if (!KvColorType::IsInkSpace(KvColorType::GetType(space)))
            throw KvError(3,
                          KvString::printf("SrcSpace: an automatic ink split needs an ink colour "
                                           "space, not \"%s\"",
                                           KvEchoText(space, 100).c_str())
                              .c_str(),
                          kSource, __LINE__);
    }
    // What an ink split reads of the data model (the device and measured sets of one patch
    // count, the measured one in a colour space): an automatic split its channels, a curve
    // record with "Auto" values the channels it names.
    if (type.cmpIgnoreCase("InkSplitDeviceLink") == 0)
    {
        const bool model = mDCSData.Width() > 0 && mPCSData.Width() == mDCSData.Width() &&
                           KvColorType::IsColorSpace(mPCSData.GetType());
        const int modelChannels = model ? mDCSData.Height() : 0;
        const KvString data = KvString::printf(
            "the device set holds %d patches of %d channels, the measured set %d patches%s",
            mDCSData.Width(), mDCSData.Height(), mPCSData.Width(),
            mPCSData.Width() > 0 && !KvColorType::IsColorSpace(mPCSData.GetType())
                ? " of no colour space"
                : "");
        const KvString channels = mOptions.GetString("InkSplitChannels", "");
        if (channels == "Auto" && !model)
            throw KvError(20,
                          ("InkSplitChannels: \"Auto\" splits the inks by the measurement data, "
                           "and there is no data model: " +
                           data)
                              .c_str(),
                          kSource, __LINE__);
        const KvString curves = mOptions.GetString("InkSplitCurves", "");
        if (channels != "Auto" && !curves.isEmpty())
        {
            const std::vector<QuillInkSplitCurve> records = QuillParseInkSplitCurves(curves);
            for (size_t i = 0; i < records.size(); ++i)
            {
                const QuillInkSplitCurve& r = records[i];
                if (r.a >= 0 && r.b >= 0 && r.c >= 0 && r.d >= 0) continue;
                const int channel = std::max(r.src, r.dst);
                if (model && channel < modelChannels) continue;
                throw KvError(
                    3,
                    KvString::printf("\"InkSplitCurves\" record %s (the record %d) "
                                     "takes \"Auto\" values from the measurement data "
                                     "at channel %d, and %s",
                                     QuillInkSplitCurveText(curves, i).c_str(),
                                     static_cast<int>(i) + 1, channel,
                                     model ? KvString::printf("the data have %d channels (0 to %d)",
                                                              modelChannels, modelChannels - 1)
                                                 .c_str()
                                           : ("there is no data model: " + data).c_str())
                        .c_str(),
                    kSource, __LINE__);
            }
        }
    }
    // A mixed printer lays its inks over the reference profile's: without one it was refused
    // only after the transform given had been sampled (the data's own refusals come first).
    if (type.cmpIgnoreCase("MergePrinter") == 0 && mDCS2PCSTrafo != nullptr &&
        mOptions.GetString("RefProfile", "").isEmpty())
        throw KvError(3, "MergePrinter: no reference profile (\"RefProfile\")", kSource, __LINE__);
}

namespace
{
const char* WhatKindIsMadeOfWithoutData(const KvString& type, const char*& name);

// Data sets given to a kind that reads none would be passed over without notice.
void RefuseDataOfKindReadingNone(const KvString& type, const KvMatrix& device,
                                 const KvMatrix& measured)
{
    const char* name = nullptr;
    const char* madeOf = WhatKindIsMadeOfWithoutData(type, name);
    if (madeOf == nullptr || (device.Width() == 0 && measured.Width() == 0)) return;
    throw KvError(3,
                  KvString::printf("profiler data: %s \"%s\" profile reads no data sets (the "
                                   "device set holds %d patches, the measured set %d): %s",
                                   ArticleOf(name), name, device.Width(), measured.Width(), madeOf)
                      .c_str(),
                  kSource, __LINE__);
}

} // namespace

void QuillProfiler::CheckKindOptions(const KvString& type)
{
    // The profiles the kind is made of.
    {
        RelationValues values = {&mOptions, mInkTotalMinimumSetByCaller, 0, 0};
        KvString message;
        if (KvCheckKindProfiles(StoredOption, &values, &message) != 0)
            throw KvError(3, message.c_str(), kSource, __LINE__);
    }
    // A profile file that is not there is named with its option before the work (the step
    // that reads it named the path alone, once the work had begun).
    for (const char* key :
         {"SrcProfile", "DstProfile", "RefProfile", "AbstProfile", "Src2DstProfile",
          "Dst2DstProfile", "DLMergeProfile", "RefGamutProfile"})
    {
        const KvString value = mOptions.GetString(key, "");
        if (value.isEmpty()) continue;
        try
        {
            KvSmartPtr<KvICCProfile> profile(ReadOptionProfile(key), true);
        }
        catch (const KvError& e)
        {
            // A handle that holds no profile is refused here with its own words.
            if (e.GetErr() == 3 && OptionProfileIsHandle(key)) throw;
            if (e.GetErr() != 12) continue; // the step that reads it names the fault
            throw KvError(12,
                          KvString::printf("%s: \"%s\" cannot be read (%s)", key,
                                           KvEchoText(value).c_str(),
                                           e.GetMessage() != nullptr ? e.GetMessage() : "not found")
                              .c_str(),
                          kSource, __LINE__);
        }
    }
    CheckOptionProfileRoles(type);
    const unsigned long dataType = mDCSData.Width() > 0 ? mDCSData.GetType() : 0;
    // The colorant entries of the kinds whose tables' sides are their profiles' or their
    // channel maps', known now that the profiles are read.
    {
        ColorantSide sides[2];
        ColorantSide& in = sides[0];
        ColorantSide& out = sides[1];
        const bool device = dataType != 0 && KvColorType::IsDeviceSpace(dataType);
        const auto source = [this]() -> ColorantSide {
            return {OptionProfileDeviceSpace("SrcProfile"), "source profile (\"SrcProfile\")",
                    false};
        };
        const auto destination = [this]() -> ColorantSide {
            return {OptionProfileDeviceSpace("DstProfile"), "destination profile (\"DstProfile\")",
                    false};
        };
        if (type.cmpIgnoreCase("LinearizePrinter") == 0)
            in = {OptionProfileDeviceSpace("RefProfile"), "reference profile (\"RefProfile\")",
                  false};
        else if (type.cmpIgnoreCase("DeviceLink") == 0)
        {
            // The output table has the channels of the values the link writes: the
            // destination's, also where a merged link ("DLMergeProfile") gives them in the
            // link's place (it gives the destination's channels); those of the follow-up's
            // output where one ("Dst2DstProfile") takes the link's (a follow-up not read as
            // a device link is left to the builder, which names it).
            in = source();
            if (mOptions.GetString("Dst2DstProfile", "").isEmpty())
                out = destination();
            else
            {
                unsigned long followed = 0;
                try
                {
                    KvSmartPtr<KvICCProfile> follow(GetOptionProfile("Dst2DstProfile"), true);
                    if (!follow.IsNull() && follow->GetTagCount() > 0 &&
                        follow->Header().deviceClass == 'link')
                        followed = follow->Header().pcs;
                }
                catch (const KvError&)
                {
                    followed = 0;
                }
                out = {followed, "follow-up link (\"Dst2DstProfile\")", false};
            }
        }
        else if (type.cmpIgnoreCase("MergeDeviceLink") == 0)
        {
            // The mixing link's input is the data's inks: the source's with the spot inks
            // merged into them.
            if (GetIntegerOption("MergeMethod", "0", false) != 0)
                in.none = "the spot-colour workflow of a \"MergeMethod\" other than 0 writes "
                          "the output table only";
            else if (device)
                in = {dataType, "device data", true};
            out = destination();
        }
        else if (type.cmpIgnoreCase("InkSplitDeviceLink") == 0)
        {
            // The output table is coloured through the model of the data, and written only
            // with one.
            const bool model = mDCSData.Width() > 0 && mPCSData.Width() == mDCSData.Width() &&
                               KvColorType::IsColorSpace(mPCSData.GetType());
            const KvString channels = mOptions.GetString("InkSplitChannels", "");
            int count = 0;
            if (channels == "Auto")
                count = mDCSData.Height();
            else
                try
                {
                    count = QuillParseInkSplitChannels(channels).dst;
                }
                catch (const KvError&)
                {
                    count = 0; // refused by the builder with its own words
                }
            if (!model)
                out.none = "it colours its output table through the model of its measurement "
                           "data, and there is none: no device and measured sets of one patch "
                           "count, the measured one of a colour space";
            else if (count > 0)
                out = {KvColorType::Dim2InkSpace(count),
                       "destination of the split (\"InkSplitChannels\")", false};
        }
        else if (type.cmpIgnoreCase("ColorSeparation") == 0 && device)
            out = {dataType, "device data", true};
        RefuseUnreadColorants(type, mCallerKeys, mOptions, sides);
    }
    // A display's mode: the targets it keeps, the source profile it reads, its measurements.
    if (type.cmpIgnoreCase("Monitor") == 0) CheckMonitorOptions();
    RefuseMissingData(type);
    // An edit's data are held to the sides of the tables they re-compute.
    if (type.cmpIgnoreCase("EditProfile") == 0 && mDCS2PCSTrafo == nullptr)
    {
        KvSmartPtr<KvICCProfile> edited(ReadOptionProfile("SrcProfile"), true);
        if (!edited.IsNull()) KvRefuseEditDataOfAnotherSide(*this, *edited, mDCSData, mPCSData);
    }
    // An RGB printer profile sets no ink amounts: a total it cannot reach by itself is
    // refused (its tables are held to it once built, with the same reason).
    if (type.cmpIgnoreCase("Printer") == 0 && dataType == 'RGB ' &&
        !mOptions.GetString("InkTotal", "").isEmpty())
    {
        const double total = GetNumberOption("InkTotal", "", false);
        if (total > 0.0 && total < 300.0)
            throw KvError(3,
                          ("\"InkTotal\" " + mOptions.GetString("InkTotal", "") +
                           ": an 'RGB ' printer profile sets no ink amounts, so it cannot keep "
                           "a total ink below 300")
                              .c_str(),
                          kSource, __LINE__);
    }
    if (type.cmpIgnoreCase("Printer") == 0)
        RefuseBlackOptionsWithoutBlack(mOptions, dataType, mCallerKeys);
    RefuseObserverOffSpectralRoad(mOptions, mPCSData.Width() > 0 ? mPCSData.GetType() : 0);
    if (type.cmpIgnoreCase("LinearizationDeviceLink") == 0) RefuseLinearizationLinkLimits();
    // An ink-limit link is made of its options alone: its limits and black point are held
    // to each other here (and again where it is built).
    if (type.cmpIgnoreCase("InkLimitDeviceLink") == 0)
    {
        QuillInkLimitParts parts;
        InkLimitLinkParts(parts);
    }
    // Named colours are taken from the data; a printer's tables are fitted to them or to
    // its reference profile.
    if (type.cmpIgnoreCase("NamedColors") == 0 && mDCSData.Width() == 0 && mPCSData.Width() == 0)
        throw KvError(3, "NamedColors: no data set (DCSData or PCSData) to take the colours from",
                      kSource, __LINE__);
    // Device values alone take their colours through the reference profile's table: its
    // device space holds as many channels as the device set.
    if (type.cmpIgnoreCase("NamedColors") == 0 && mDCSData.Width() > 0 && mPCSData.Width() == 0)
    {
        const unsigned long space = OptionProfileDeviceSpace("RefProfile");
        const int channels = space != 0 ? KvColorType::GetDim(space) : 0;
        if (channels > 0 && channels != mDCSData.Height())
            throw KvError(3,
                          KvString::printf("RefProfile: a '%s' profile of %d device channels, "
                                           "the device set (DCSData) has %d ('%s')",
                                           KvString().FromSig(space).c_str(), channels,
                                           mDCSData.Height(),
                                           KvString().FromSig(mDCSData.GetType()).c_str())
                              .c_str(),
                          kSource, __LINE__);
    }
    // The mix profiler takes its inks from the chart's patches, whatever model is set.
    if (TakesInksFromChart() && (mDCSData.Width() == 0 || mPCSData.Width() != mDCSData.Width()))
        throw KvError(3,
                      (KvString::printf("\"%s\": no patches to take inks from: the mixed "
                                        "inks are taken from pairs of device values and "
                                        "colours measured of them; the device set holds %d "
                                        "patches, the measured set %d",
                                        type.c_str(), mDCSData.Width(), mPCSData.Width()) +
                       DataRefusalNote())
                          .c_str(),
                      kSource, __LINE__);
    // The mixed inks are laid over the inks of a base: the data hold those first.
    if (type.cmpIgnoreCase("MergePrinter") == 0)
    {
        const unsigned long base = OptionProfileDeviceSpace("RefProfile");
        if (base != 0) RefuseDataWithoutBaseInks(base, KvColorType::GetDim(base));
    }
    if (const KvTrafo* base = ChartInkBase(); base != nullptr && TakesInksFromChart())
        RefuseDataWithoutBaseInks(base->GetSrcType(), base->GetSrcDim());
    // Every ink the base does not hold is taken from its solid in the chart: one the data
    // lack is known before any work.
    if (TakesInksFromChart())
        RefuseInksWithoutSolid(ChartInkBase() != nullptr ? ChartInkBase()->GetSrcDim() : 0);
    if (type.cmpIgnoreCase("MergePrinter") == 0)
    {
        const unsigned long base = OptionProfileDeviceSpace("RefProfile");
        if (base != 0) RefuseInksWithoutSolid(KvColorType::GetDim(base));
    }
    if (type.cmpIgnoreCase("Printer") == 0 && mDCSData.Width() == 0 && mDCS2PCSTrafo == nullptr &&
        mOptions.GetString("RefProfile", "").isEmpty())
        throw KvError(3,
                      ("\"Printer\": no measurement data to fit the device model to (no device "
                       "and measured sets were given, and no \"RefProfile\")" +
                       DataRefusalNote())
                          .c_str(),
                      kSource, __LINE__);
    // The fit pairs each device value with the colour measured of it: a device set without
    // a measured set, or one of another patch count, leaves values unpaired (fewer
    // measurements would silently drop the device values past them).
    if (type.cmpIgnoreCase("Printer") == 0 && mDCSData.Width() > 0 && mDCS2PCSTrafo == nullptr &&
        mOptions.GetString("RefProfile", "").isEmpty() && mPCSData.Width() != mDCSData.Width())
    {
        const bool dcsOption = !mOptions.GetString("DCSData", "").isEmpty();
        const bool pcsOption = !mOptions.GetString("PCSData", "").isEmpty();
        const KvString device = dcsOption ? "\"DCSData\"" : "the device set";
        const KvString measured = pcsOption ? "\"PCSData\"" : "the measured set";
        throw KvError(3,
                      KvString::printf("\"Printer\": %s holds %d patches but %s %d: the fit "
                                       "pairs each device value with the colour measured of it",
                                       device.c_str(), mDCSData.Width(), measured.c_str(),
                                       mPCSData.Width())
                          .c_str(),
                      kSource, __LINE__);
    }
    // A separation of more than four inks takes its extra inks from a multi-colour
    // generation: a method below 1 gives none (a profile is held to being one by the
    // separation options' check).
    if (type.cmpIgnoreCase("ColorSeparation") == 0 && mDCSData.Height() >= 5)
    {
        const KvString mc = mOptions.GetString("MultiColorGeneration", "");
        if (!mc.isEmpty() && KvFileSpec(mc, kFolderNone).GetType() != kFileTypeICC && mc.atol() < 1)
            throw KvError(3,
                          KvString::printf("ColorSeparation: \"MultiColorGeneration\" \"%s\" "
                                           "names no generation: a separation of %d inks needs "
                                           "a method from 1 to 7 or a multi-colour generation "
                                           "profile",
                                           KvEchoText(mc, 100).c_str(), mDCSData.Height())
                              .c_str(),
                          kSource, __LINE__);
    }
    // An ink split keeps channel limits only through its linearization of the data.
    if (type.cmpIgnoreCase("InkSplitDeviceLink") == 0)
        QuillRefuseUnkeptChannelLimits(
            mOptions.GetString("InkLimitChannel", "").c_str(),
            GetIntegerOption("InkSplitLinearization", "", false) != 0, "InkSplitDeviceLink",
            "their linearization (\"InkSplitLinearization\" with measurement data)");
    if (type.cmpIgnoreCase("MergeDeviceLink") == 0) RefuseMergeLinkExceptions();
    if (type.cmpIgnoreCase("OptimizeColors") == 0) RefuseOptimizeColorsSource();
    if (type.cmpIgnoreCase("Correction") == 0) CorrectionMatrix(false);
    // A kind that reads no data sets would pass them over without notice, as rows it never
    // reads would.
    RefuseDataOfKindReadingNone(type, mDCSData, mPCSData);
    // A link that takes the destination's own tables can only cut their black.
    if (type.cmpIgnoreCase("DeviceLink") == 0 && !mOptions.GetString("InkMax", "").isEmpty() &&
        !mOptions.GetString("DLType", "").isEmpty() && GetIntegerOption("DLType", "", false) == 0)
    {
        const unsigned long dstType = OptionProfileDeviceSpace("DstProfile");
        if (QuillLinkBlackLimits(mOptions.GetString("InkMax", ""), dstType).GetDim() > 0)
            throw KvError(3,
                          KvString::printf("\"InkMax\" %s with \"DLType\" 0: the link takes "
                                           "the destination's own tables, whose black it can "
                                           "only cut, losing the colour; a black limit is kept "
                                           "by the link types that search the destination's inks",
                                           mOptions.GetString("InkMax", "").c_str())
                              .c_str(),
                          kSource, __LINE__);
    }
    // Greys kept as black alone (0x4, 0x8) need the destination's black ink: a destination
    // of two or three channels (CMY, RGB) has none, and the greys were built as mixes of its
    // other inks. The device link refuses them where it is built as well.
    if (type.cmpIgnoreCase("DeviceLink") == 0 || type.cmpIgnoreCase("OptimizeDeviceLink") == 0)
        for (const char* key : {"DLExceptions", "DLOptimizeExceptions"})
        {
            const long greys = GetIntegerOption(key, "0", false) & 0xc;
            if (greys == 0) continue;
            const unsigned long dstType = OptionProfileDeviceSpace("DstProfile");
            const int dim = dstType != 0 ? KvColorType::GetDim(dstType) : 0;
            if (KvColorType::IsDeviceSpace(dstType) && dim >= 2 && dim <= 3)
                throw KvError(3,
                              KvString::printf("\"%s\" 0x%lx (K-only greys) with the '%s' "
                                               "destination (\"DstProfile\"): greys kept as "
                                               "black alone need a black ink, and a destination "
                                               "of %d channels has none",
                                               key, greys, KvColorType::GetName(dstType).c_str(),
                                               dim)
                                  .c_str(),
                              kSource, __LINE__);
        }
    // Pure primaries (0x20) keep a source's cyan, magenta and yellow alone on the
    // destination's: where either side has none (a grey side: every pure ink went to the
    // paper) they mean nothing. The device link refuses them where it is built as well.
    if (type.cmpIgnoreCase("DeviceLink") == 0 || type.cmpIgnoreCase("OptimizeDeviceLink") == 0)
        for (const char* key : {"DLExceptions", "DLOptimizeExceptions"})
        {
            if ((GetIntegerOption(key, "0", false) & 0x20) == 0) continue;
            const unsigned long srcType = OptionProfileDeviceSpace("SrcProfile");
            const unsigned long dstType = OptionProfileDeviceSpace("DstProfile");
            if (srcType != 0 && dstType != 0)
                QuillRefusePurePrimariesBetween(srcType, dstType, key);
            break;
        }
    // So do K-only greys and the pure black (0x1) from a source with no black of its own
    // (a colour space, three inks or fewer).
    if (type.cmpIgnoreCase("DeviceLink") == 0 || type.cmpIgnoreCase("OptimizeDeviceLink") == 0)
        for (const long bits : {0xcL, 0x1L})
            for (const char* key : {"DLExceptions", "DLOptimizeExceptions"})
            {
                const long asked = GetIntegerOption(key, "0", false) & bits;
                const unsigned long srcType = OptionProfileDeviceSpace("SrcProfile");
                const unsigned long dstType = OptionProfileDeviceSpace("DstProfile");
                if (asked != 0 && srcType != 0 && dstType != 0)
                    QuillRefuseBlackAloneFrom(srcType, dstType, asked, key);
            }
    // A direct link joins the caller's pairs as they are: it holds no black to a limit.
    if (type.cmpIgnoreCase("DirectLink") == 0 && !mOptions.GetString("InkMax", "").isEmpty())
    {
        QuillRefuseDirectLinkBlackLimit(GetNumbersOption("InkMax", "", false),
                                        mOptions.GetString("InkMax", ""));
    }
    // An RGB ink-limit link has three channels: limits of another count would be lost.
    if (type.cmpIgnoreCase("InkLimitDeviceLink") == 0 &&
        GetIntegerOption("InkLimitRGB", "0", false) != 0)
    {
        const KvVector limits = GetNumbersOption("InkLimitChannel", "100 100 100 100", false);
        if (limits.GetDim() != 1 && limits.GetDim() != 3 && limits.Min() < 100.0)
            throw KvError(3,
                          KvString::printf("\"InkLimitChannel\" %s: %d limits, \"InkLimitRGB\" 1 "
                                           "makes a link of 3 RGB channels (one limit, or one a "
                                           "channel)",
                                           mOptions.GetString("InkLimitChannel", "").c_str(),
                                           limits.GetDim())
                              .c_str(),
                          kSource, __LINE__);
    }
    if (type.cmpIgnoreCase("TestchartColors") == 0)
    {
        // A chart holds device values of RGB, grey or inks: without data of a device type,
        // the type asked for.
        if (!KvColorType::IsDeviceSpace(dataType))
        {
            const KvString name = mOptions.GetString("DCSDataType", "CMYK");
            const unsigned long asked = KvColorType::GetType(name);
            if (!KvColorType::IsDeviceSpace(asked))
                throw KvError(3,
                              KvString::printf("TestchartColors: \"DCSDataType\" \"%s\" is no "
                                               "device type; a test chart holds device values",
                                               KvEchoText(name).c_str())
                                  .c_str(),
                              kSource, __LINE__);
        }
        const unsigned long chartType =
            KvColorType::IsDeviceSpace(dataType)
                ? dataType
                : KvColorType::GetType(mOptions.GetString("DCSDataType", "CMYK"));
        if (chartType == KvSig("HSV ") || chartType == KvSig("HLS "))
            throw KvError(
                3,
                KvString::printf("TestchartColors: %s \"%s\" is a polar type (a hue "
                                 "and two amounts); a test chart is made of RGB, grey "
                                 "or ink values",
                                 chartType == dataType ? "the data set's type" : "\"DCSDataType\"",
                                 KvColorType::GetName(chartType).c_str())
                    .c_str(),
                kSource, __LINE__);
        // The chart has as many patches as the larger count asks for, a data set or not.
        if (GetIntegerOption("MinPatchCount", "0", false) <= 0 &&
            GetIntegerOption("MaxPatchCount", "0", false) <= 0)
            throw KvError(3,
                          "MinPatchCount and MaxPatchCount: both 0 (or not given), and a "
                          "\"TestchartColors\" chart has as many patches as the larger of them "
                          "asks for",
                          kSource, __LINE__);
    }
}

namespace
{
// Where two chart texts both number (SAMPLE_ID) every one of their n patches, and then
// where they both name (SAMPLE_NAME) every one, the first patch they number or name
// differently: its index, with the field and both texts' words (ids that agree say nothing
// of the names: a name is what a patch is called by). -1 where they agree or have nothing
// to agree on.
int FirstPatchOutOfOrder(const KvColorChart& a, const KvColorChart& b, int n, const char*& field,
                         KvString& inA, KvString& inB)
{
    const std::pair<KvColorChart::IndexedInfoKey, const char*> keys[] = {
        {KvColorChart::kSampleID, "SAMPLE_ID"}, {KvColorChart::kSampleName, "SAMPLE_NAME"}};
    for (const auto& [key, name] : keys)
    {
        bool complete = true;
        for (int i = 0; complete && i < n; ++i)
            complete = !a.GetIndexedInfo(key, i, KvString()).isEmpty() &&
                       !b.GetIndexedInfo(key, i, KvString()).isEmpty();
        if (!complete) continue;
        for (int i = 0; i < n; ++i)
        {
            inA = a.GetIndexedInfo(key, i, KvString());
            inB = b.GetIndexedInfo(key, i, KvString());
            if (inA != inB)
            {
                field = name;
                return i;
            }
        }
    }
    return -1;
}
} // namespace

void QuillProfiler::RefuseMissingData(const KvString& type)
{
    const int devices = mDCSData.Width(), measured = mPCSData.Width();
    const KvString counts = KvString::printf("the device set holds %d patches, the measured set %d",
                                             devices, measured) +
                            DataRefusalNote();
    // A named colour is a device value and the colour of the same patch, paired by
    // position: sets of other patch counts left names without a colour (the tag made one
    // up from the device values), and two chart texts that number or name their patches
    // in other orders gave each name another patch's colour.
    if (type.cmpIgnoreCase("NamedColors") == 0 && devices > 0 && measured > 0)
    {
        if (devices != measured)
            throw KvError(3,
                          ("profiler data: \"NamedColors\" pairs each device value with the "
                           "colour of the same patch; " +
                           counts)
                              .c_str(),
                          kSource, __LINE__);
        const KvString dcsText = GetOption("DCSData", "", false);
        const KvString pcsText = GetOption("PCSData", "", false);
        if (!dcsText.isEmpty() && !pcsText.isEmpty())
        {
            KvColorChart dcs, pcs;
            dcs.ReadFromString(dcsText, 0);
            pcs.ReadFromString(pcsText, 0);
            const char* field = "";
            KvString inDcs, inPcs;
            const int i = FirstPatchOutOfOrder(dcs, pcs, devices, field, inDcs, inPcs);
            if (i >= 0)
                throw KvError(
                    3,
                    KvString::printf("profiler data: \"NamedColors\" pairs the patches of "
                                     "\"DCSData\" and \"PCSData\" by position, and patch %d "
                                     "is %s %s in \"DCSData\" but %s in \"PCSData\"",
                                     i + 1, field, inDcs.QuoteString().c_str(),
                                     inPcs.QuoteString().c_str())
                        .c_str(),
                    kSource, __LINE__);
        }
        // A named colour is found by its name: two patches of one name make a tag whose
        // second colour of that name nobody finds.
        const std::pair<const KvString*, const char*> texts[] = {{&dcsText, "DCSData"},
                                                                 {&pcsText, "PCSData"}};
        for (const auto& [text, key] : texts)
        {
            if (text->isEmpty()) continue;
            KvColorChart chart;
            chart.ReadFromString(*text, 0);
            std::map<std::string, int> first;
            for (int i = 0; i < devices; ++i)
            {
                const KvString name =
                    chart.GetIndexedInfo(KvColorChart::kSampleName, i, KvString());
                if (name.isEmpty()) break;
                const auto [at, added] = first.emplace(std::string(name.c_str()), i);
                if (!added)
                    throw KvError(3,
                                  KvString::printf("profiler data: \"NamedColors\": patches %d "
                                                   "and %d are both named %s in \"%s\"",
                                                   at->second + 1, i + 1,
                                                   name.QuoteString().c_str(), key)
                                      .c_str(),
                                  kSource, __LINE__);
            }
        }
    }
    // A direct link and an edited profile fit their tables to pairs of the data (unless a
    // transform is set): each device value with the colour measured of it.
    const bool direct = type.cmpIgnoreCase("DirectLink") == 0;
    if ((direct || type.cmpIgnoreCase("EditProfile") == 0) && mDCS2PCSTrafo == nullptr &&
        (devices == 0 || measured == 0 || devices != measured))
        throw KvError(3,
                      KvString::printf("profiler data: \"%s\" fits its %s to pairs of a device "
                                       "value and the colour measured of it (or takes a "
                                       "transform, KvSetProfilerTrafo); %s",
                                       direct ? "DirectLink" : "EditProfile",
                                       direct ? "table" : "model", counts.c_str())
                          .c_str(),
                      kSource, __LINE__);
    // An adaptation profile maps the white of the device set to the white of the measured
    // set: each set holds colours to find its white among. A set without colours keeps the
    // code of the step that reads its white (7, IndexError).
    if (type.cmpIgnoreCase("Adaptation") == 0 && (devices == 0 || measured == 0))
        throw KvError(7,
                      ("profiler data: \"Adaptation\" adapts the white of the device set (the "
                       "source white) to the white of the measured set (the destination white), "
                       "and a set without colours has none; " +
                       counts)
                          .c_str(),
                      kSource, __LINE__);
    // A separation is built from a printer's chart: device values of its inks.
    if (type.cmpIgnoreCase("ColorSeparation") == 0 &&
        (!KvColorType::IsDeviceSpace(mDCSData.GetType()) || mDCSData.Height() < 1))
        throw KvError(3,
                      ("profiler data: \"ColorSeparation\" is built from a printer's chart of "
                       "device values and the colours measured of them, and there are no device "
                       "values; " +
                       counts)
                          .c_str(),
                      kSource, __LINE__);
    // A linearization link computes its curves from pairs of the data, or from the model of
    // a destination profile, which the data given beside it pull onto their measurements:
    // either way each device value needs the tone or colour measured of it.
    if (type.cmpIgnoreCase("LinearizationDeviceLink") == 0 &&
        ((devices == 0 && measured == 0 && mOptions.GetString("DstProfile", "").isEmpty()) ||
         devices != measured))
        throw KvError(3,
                      KvString::printf("profiler data: \"LinearizationDeviceLink\" computes its "
                                       "curves from pairs of a device value and the tone or "
                                       "colour measured of it, or from the model of a "
                                       "destination profile (\"DstProfile\", %s); %s",
                                       mOptions.GetString("DstProfile", "").isEmpty()
                                           ? "not given"
                                           : "given, with the data pulling it onto their "
                                             "measurements",
                                       counts.c_str())
                          .c_str(),
                      kSource, __LINE__);
    // A merged link (its first method) mixes the data's spot inks into its source: it takes
    // them from pairs of a device value and the colour measured of it.
    if (type.cmpIgnoreCase("MergeDeviceLink") == 0 &&
        GetIntegerOption("MergeMethod", "0", false) == 0 && (devices == 0 || measured != devices))
        throw KvError(3,
                      ("profiler data: \"MergeDeviceLink\" (\"MergeMethod\" 0) mixes the "
                       "spot inks of pairs of a device value and the colour measured of it "
                       "into its source; " +
                       counts)
                          .c_str(),
                      kSource, __LINE__);
    // A linearized printer profile re-tones its reference for the device of the data (the
    // refusal keeps the line of the road's own, 2985).
    if (type.cmpIgnoreCase("LinearizePrinter") == 0)
    {
        const unsigned long space = OptionProfileDeviceSpace("RefProfile");
        if (space != 0 && space != mDCSData.GetType())
            throw KvError(3,
                          KvString::printf(
                              "RefProfile: a '%s' profile, but the device set holds "
                              "%d patches%s: \"LinearizePrinter\" re-tones the "
                              "reference for the device of its data, of the "
                              "reference's colour space%s",
                              KvString().FromSig(space).c_str(), devices,
                              devices > 0
                                  ? (" of '" + KvString().FromSig(mDCSData.GetType()) + "'").c_str()
                                  : "",
                              DataRefusalNote().c_str())
                              .c_str(),
                          kSource, 2985);
    }
}

long QuillProfiler::GetIntegerOption(const char* key, const KvString& defaultValue,
                                     bool storeDefault)
{
    const KvString text = GetOption(key, defaultValue, storeDefault);
    return text.isEmpty() ? 0 : KvOptionInteger(key, text, kOptAllProfiles);
}

double QuillProfiler::GetNumberOption(const char* key, const KvString& defaultValue,
                                      bool storeDefault)
{
    const KvString text = GetOption(key, defaultValue, storeDefault);
    return text.isEmpty() ? 0.0 : KvOptionNumber(key, text, kOptAllProfiles);
}

KvVector QuillProfiler::GetNumbersOption(const char* key, const KvString& defaultValue,
                                         bool storeDefault)
{
    return KvOptionNumbers(key, GetOption(key, defaultValue, storeDefault), kOptAllProfiles);
}

bool QuillProfiler::HasOption(const KvString& key) const
{
    return mOptions.Exists(key);
}

void QuillProfiler::RemoveOption(const KvString& key)
{
    const int index = mOptions.GetIndex(key);
    if (index >= 0) mOptions.RemoveIndex(index);
}

bool QuillProfiler::IsImportableOption(const KvString& key, const KvString& value)
{
    if (IsReservedName(key) || IsProfileOptionKey(key)) return false;
    if (IsProfileCompanionKey(key)) return false;
    for (const char* k : kNeverImported)
        if (key == k) return false;
    if (key == "BlackGeneration")
    {
        // A method name, a level, or the name of one of the job's own profile options;
        // never a profile file.
        if (IsBlackGenerationValue(value) || value == "LinK" || value == "Profile" ||
            IsProfileOptionKey(value))
            return true;
        return IsPlainNumber(value);
    }
    // A method number; a multi-colour profile file is the caller's choice only.
    if (key == "MultiColorGeneration") return IsPlainNumber(value);
    if (IsOptionKey(key)) return true;
    for (const char* k : kMoreImportable)
        if (key == k) return true;
    // The colorant entries of a data set's channels: "ChannelInfo" or "DstChannelInfo"
    // and a channel index, at most 35.
    const long prefix = StartsWith(key, "ChannelInfo")      ? 11
                        : StartsWith(key, "DstChannelInfo") ? 14
                                                            : 0;
    const long digits = key.length() - prefix;
    if (prefix == 0 || digits < 1 || digits > 2) return false;
    for (long i = prefix; i < key.length(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return key.substr(prefix).atol() < kKvMaxDataSetChannels;
}

void QuillProfiler::FilterImportedOptions(KvDataBase& db)
{
    // Rebuilt rather than thinned out: the kept keys are few (a repeated key keeps its
    // last value, as merging would), so the work stays linear in the entries given.
    KvDataBase kept;
    for (int i = 0; i < db.GetCount(); ++i)
        if (db.GetIndexedDB(i) == nullptr &&
            IsImportableOption(db.GetIndexedName(i), db.GetIndexedValue(i)))
            kept.SetString(db.GetIndexedName(i), db.GetIndexedValue(i));
    db.Clear();
    db.MergeDB(&kept, true, false);
}

void QuillProfiler::ImportOptions(KvFileSpec& fileSpec)
{
    if (!fileSpec.IsFile()) return;
    // Options come from a file: a device (/dev/zero reads as nothing, endlessly) or a
    // pipe (waits for a writer) is refused before it is opened. A missing file is left
    // to the reader's own error.
    struct stat st;
    const KvString path = fileSpec.GetFullName();
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw KvError(18, (KvString("options: not a regular file: ") + path).c_str(), __FILE__,
                      __LINE__);
    KvDataBase db;
    if (KvFileSpecToFileType(fileSpec) == kFileTypeICC)
    {
        KvICCProfile profile;
        profile.ReadFile(fileSpec, KvICCProfile::kReadAll);
        ImportProfileSeparation(profile, 0);
        db = KvGetProfileInfoDB(profile, nullptr);
        // A profile is outside data: only its separation and profiler settings come in.
        FilterImportedOptions(db);
        if (!db.Exists("SrcType")) db.SetString("SrcType", KvColorType::GetName(profile.GetDCS()));
        if (!db.Exists("DstType")) db.SetString("DstType", KvColorType::GetName(profile.GetPCS()));
    }
    else
    {
        db.ReadFromFile(fileSpec);
        // An options file is the caller's own choice, as SetOption is, and refused as
        // SetOption refuses: an entry under the reserved name would be stored inside the
        // store's own information and lost at the next export. Nothing is merged then.
        KvString reserved;
        if (FindReservedName(db, reserved))
            throw KvError(3,
                          KvString::printf("%s (\"%s\" in %s)", kReservedNameMessage,
                                           KvEchoText(reserved, 100).c_str(), path.c_str())
                              .c_str(),
                          kSource, __LINE__);
        if (db.Exists("RefGamutProfile")) mRefGamutSetByCaller = true;
    }

    // The data sets' chart texts are read as charts where they come in, as SetOption
    // reads them: text the chart reader does not read is refused, and nothing is merged.
    for (const char* key : {"DCSData", "PCSData"})
    {
        KvString message;
        if (db.Exists(key) && KvCheckOption(key, db.GetString(key, ""), &message) != 0)
            throw KvError(
                3,
                KvString::printf("%s (in %s)", message.c_str(), KvEchoText(path).c_str()).c_str(),
                kSource, __LINE__);
    }
    // Installing a display profile is the caller's own decision, never a file's: the
    // entry is put back as it was, whatever path of the file reached it.
    const int before = mOptions.GetIndex("MntrID");
    const KvString callerValue = before >= 0 ? mOptions.GetIndexedValue(before) : KvString();
    mOptions.MergeDB(&db, false, false);
    // A file is a preset: it may hold the rows of every kind (an export holds each default
    // a calculation stored), and is applied to jobs of any kind. Its values are not taken
    // for the caller's own: a row the kind does not read is passed over, not refused, while
    // a value the caller sets afterwards is the caller's again.
    for (int i = 0; i < db.GetCount(); ++i)
        mCallerKeys.erase(db.GetIndexedName(i).c_str());
    // A least total the file brings is the caller's choice and held to the total like one
    // set, except the search's own default (300), which every calculation stores and an
    // export then carries whatever the total.
    if (db.Exists("InkTotalMinimum"))
    {
        const KvString minimum = mOptions.GetString("InkTotalMinimum", "");
        mInkTotalMinimumSetByCaller =
            !minimum.isEmpty() && !(KvIsNumberText(minimum) && minimum.atof() == 300.0);
    }
    if (db.Exists("InkTotal"))
    {
        mInkTotalSetByCaller = !mOptions.GetString("InkTotal", "").isEmpty();
        mInkTotalStoredBy = KvString();
    }
    const int after = mOptions.GetIndex("MntrID");
    if (before >= 0)
        mOptions.SetIndexedValue(before, callerValue);
    else if (after >= 0)
        mOptions.RemoveIndex(after);
}

int QuillProfiler::GetRendering(int defaultIntent)
{
    const KvString rendering = GetOption("Rendering", "", false);
    return rendering.isEmpty() ? defaultIntent
                               : static_cast<int>(KvOptionInteger("Rendering", rendering, kOptAllProfiles));
}

// --- data -----------------------------------------------------------------------------------

void QuillProfiler::SetDCSData(int count, KvVectorDataSet* set)
{
    // Checked by their colour types: the profile kinds take pairs of other roles too (an
    // adaptation profile maps XYZ to XYZ, a linearization link CMYK to CMYK).
    mDCSData = KvDataProc2Matrix(count, set, KvDataRole::ByType, "profiler data: device set");
}

void QuillProfiler::SetPCSData(int count, KvVectorDataSet* set)
{
    // A display's measurements are the light it emits: a luminance in cd/m2, which no
    // surface colour's lightness bounds. Which of the two a set is follows from the kind
    // of profile, and a caller may name the kind after handing over the data: a set that
    // passes only as light is kept here, and the profile's calculation holds it to the
    // range of its kind (CheckPrinterData), so the order of the calls changes nothing.
    // Everything else the gate checks (type, channels, finite values) is refused here.
    const char* name = "profiler data: measured set";
    // The type is read from the record below: an engine object is no record.
    KvRefuseHandleRecord(set, name);
    const bool light =
        set != nullptr && !KvColorType::IsDeviceSpace(static_cast<unsigned long>(set->colorType)) &&
        GetOption("ProfileType", "", false).cmpIgnoreCase("Monitor") == 0;
    // A set that may yet pass as light is tried quietly: a refusal as a surface's colours
    // that is then not raised leaves no error line; one that is raised is built anew, and
    // traced as any other.
    const bool mayBeLight = !light && set != nullptr &&
                            !KvColorType::IsDeviceSpace(static_cast<unsigned long>(set->colorType));
    const auto raise = [](const KvError& error)
    {
        if (!(error.GetFlags() & KvError::kNoTrace)) throw error;
        throw KvError(error.GetErr(), error.GetMessage(), error.GetFile(), error.GetLine(),
                      error.GetFlags() & ~KvError::kNoTrace);
    };
    KvMatrix data;
    try
    {
        const KvQuietDataGate quiet(mayBeLight);
        data = KvDataProc2Matrix(count, set, light ? KvDataRole::Light : KvDataRole::ByType, name);
    }
    catch (const KvError& error)
    {
        // Refused as a surface's colours: kept when it passes as a display's light.
        if (!mayBeLight || error.GetErr() != 10) raise(error);
        data = KvDataProc2Matrix(count, set, name);
        try
        {
            KvCheckDataSet(data, KvDataRole::Light, name);
        }
        catch (const KvError&)
        {
            raise(error);
        }
    }
    mPCSData = data;
    mPCSDataKind = mPCSData.GetType();
}

void QuillProfiler::SetData(int count, KvVectorDataSet* dcs, KvVectorDataSet* pcs)
{
    const KvMatrix before = mDCSData;
    try
    {
        SetDCSData(count, dcs);
        SetPCSData(count, pcs);
    }
    catch (const KvError& error)
    {
        mDCSData = before;
        mDataRefusal = error.GetMessage() != nullptr ? error.GetMessage() : "";
        if (mDataRefusal.isEmpty()) mDataRefusal = KvString::printf("error %lu", error.GetErr());
        throw;
    }
    catch (...)
    {
        mDCSData = before;
        throw;
    }
    mDataRefusal = KvString();
}

KvString QuillProfiler::DataRefusalNote() const
{
    if (mDataRefusal.isEmpty()) return KvString();
    return " (the data last handed over were refused and not kept: " + mDataRefusal + ")";
}

void QuillProfiler::SetDCS2PCSTrafo(KvTrafo* trafo)
{
    if (trafo != nullptr) trafo->NewRef();
    if (mDCS2PCSTrafo != nullptr) mDCS2PCSTrafo->Delete();
    mDCS2PCSTrafo = trafo;
    mModelOrigin = KvString();
}

void QuillProfiler::UseModelOf(KvTrafo* model, const char* option)
{
    SetDCS2PCSTrafo(model);
    mModelOrigin = KvString::printf("the model made of %s", option);
}

KvICCProfile* QuillProfiler::GetProfile()
{
    return &mProfile;
}

void QuillProfiler::ReadOptionData()
{
    // A display's chart holds the light it emits (luminances in cd/m2), which no
    // surface's lightness bounds: its colours pass the gate as light, as the data sets
    // of a display profile do (SetPCSData).
    const KvDataRole measured = GetOption("ProfileType", "", false).cmpIgnoreCase("Monitor") == 0
                                    ? KvDataRole::Light
                                    : KvDataRole::ByType;
    // A chart text's fault is told under its option: both may be set.
    const auto read = [measured](KvColorChart& chart, const KvString& text, const char* key)
    {
        try
        {
            chart.ReadFromString(text, 0, measured);
        }
        catch (const KvError& e)
        {
            throw KvError(e.GetErr(),
                          KvString::printf("%s: %s", key,
                                           e.GetMessage() != nullptr ? e.GetMessage() : "no chart")
                              .c_str(),
                          kSource, __LINE__);
        }
    };
    const KvString dcsText = GetOption("DCSData", "", false);
    if (!dcsText.isEmpty())
    {
        KvColorChart chart;
        read(chart, dcsText, "DCSData");
        mDCSData = chart.GetMatrix('DCS ');
        if (mDCSData.Width() < 1) mDCSData = chart.GetMatrix(0);
    }
    const KvString pcsText = GetOption("PCSData", "", false);
    if (!pcsText.isEmpty())
    {
        KvColorChart chart;
        read(chart, pcsText, "PCSData");
        mPCSData = chart.GetMatrix('CIE ');
        if (mPCSData.Width() < 1) mPCSData = chart.GetMatrix(0);
        mPCSDataKind = mPCSData.GetType();
    }
    const KvString dcsType = GetOption("DCSDataType", "", false);
    if (mDCSData.GetType() == 'CMY ' && dcsType == "RGB")
    {
        KvSmartPtr<KvTrafo> toRGB(new KvDefaultColorTrafo('CMY ', 'RGB '), true);
        KvMatrix rgb(3, mDCSData.Width(), 'RGB ');
        for (int i = 0; i < mDCSData.Width(); ++i)
            rgb.SetColVector(i, toRGB->Transform(mDCSData.GetColVector(i)));
        mDCSData = rgb;
    }
    if (mDCSData.GetType() == '4CLR' && dcsType == "CMYK") mDCSData.SetType('CMYK');
}

// --- calculation ----------------------------------------------------------------------------

namespace
{
// Points per channel of the grid a printer model is gated on: every corner (paper, solids
// and their overprints) and the tones between; fewer for many channels, so that the grid
// stays within some thousands of colours (5^5, 3^9, else the corners: 2^15 at most).
int ModelGridSteps(int dim)
{
    return dim <= 5 ? 5 : dim <= 9 ? 3 : 2;
}

// Remission (of 1 for the perfect diffuser) by which the spectra of a model the calculation
// made may fall below 0 and be read as 0: 1 %, the remission of the deepest solids a press
// prints, below which a fit has nothing left to follow (a CMY reference fitted to a press's
// four inks dips to -0.0025 in its solid magenta and black); the gate's own slack (2e-4 of
// the range 0..2) is for the rounding of a file.
constexpr double kModelSpectralNoise = 0.01;

} // namespace

// A device model handed over for a printer (KvSetProfilerTrafo) stands for measurements
// the profile is built on: it is sampled over a grid of the device values (every corner
// and the tones between) and these colours pass the same checks as a measured chart's
// (finite, within the ranges of the model's colour type, L* within the lightness range,
// the paper lighter than every solid); a model sound at paper and solids only used to
// answer L* 300 between them with 0. Models of other device types (HSV, norm spaces) are
// left to the step that reads them.
namespace
{
// The device values of a grid over every channel's range of type (dim channels): every
// corner and the tones between.
KvMatrix ModelGrid(unsigned long type, int dim)
{
    const int steps = ModelGridSteps(dim);
    int count = 1;
    for (int c = 0; c < dim; ++c)
        count *= steps;
    KvMatrix samples(dim, count, type);
    for (int i = 0; i < count; ++i)
        for (int c = 0, rest = i; c < dim; ++c, rest /= steps)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, c, lo, hi);
            samples(c, i) = lo + (hi - lo) * (rest % steps) / (steps - 1);
        }
    return samples;
}

// The transform's answers over the grid samples pass the data gate in role; a refusal
// names the grid point by its values too.
void CheckGridColours(const KvMatrix& samples, const KvMatrix& colours, KvDataRole role,
                      const char* set)
{
    try
    {
        KvCheckDataSet(colours, role, set);
    }
    catch (const KvError& error)
    {
        KvString where;
        for (int i = 0; i < colours.Width() && where.isEmpty(); ++i)
        {
            KvMatrix one(colours.Height(), 1, colours.GetType());
            one.SetColVector(0, colours.GetColVector(i));
            try
            {
                KvCheckDataSet(one, role, set);
                continue;
            }
            catch (const KvError&)
            {
            }
            const bool device = KvColorType::IsDeviceSpace(samples.GetType());
            where = KvString(device ? " (device values " : " (values ") +
                    KvColorType::GetName(samples.GetType());
            for (int c = 0; c < samples.Height(); ++c)
                where += KvString::printf(" %g", samples(c, i));
            where += ")";
        }
        const char* text = error.GetMessage() != nullptr ? error.GetMessage() : "";
        throw KvError(error.GetErr(), (KvString(text) + where).c_str(), kSource, __LINE__);
    }
}
} // namespace

void QuillProfiler::CheckPrinterModel(KvTrafo* model, bool paperLighterThanSolids,
                                      const char* origin)
{
    const unsigned long src = model->GetSrcType();
    const bool additive = src == 'RGB ';
    if (!additive && !KvColorType::IsInkSpace(src)) return;
    const int dim = KvColorType::GetDim(src);
    if (dim < 1 || dim != model->GetSrcDim()) return;
    const KvMatrix samples = ModelGrid(src, dim);
    KvMatrix colours = model->TransformMatrix(samples, nullptr);
    if (colours.GetType() == 0) colours.SetType(model->GetDstType(src));
    // A model the calculation made itself (of an option's profile and the data) gives its
    // spectra by fitting and interpolation, which may dip a little below no light where the
    // remission is nearly none (-0.0025 in a solid magenta over black): such a dip is the fit's own
    // noise, no light the data or the profile claim, and reads as 0. A deeper one is a
    // model gone wrong and is refused as from outside.
    if (origin != nullptr && (colours.GetType() == 'refl' || colours.GetType() == 'tran'))
        for (int i = 0; i < colours.Width(); ++i)
            for (int c = 0; c < colours.Height(); ++c)
                if (colours(c, i) < 0.0 && colours(c, i) >= -kModelSpectralNoise)
                    colours(c, i) = 0.0;
    const KvString name =
        KvString(origin != nullptr ? origin : "profiler model (KvSetProfilerTrafo)") +
        ": its colours over a grid of the device values";
    const char* set = name.c_str();
    CheckGridColours(samples, colours, KvDataRole::Measured, set);
    if (paperLighterThanSolids) KvCheckPaperLighterThanSolids(samples, colours, set);
}

void QuillProfiler::CheckDirectLinkTrafo(KvTrafo* trafo)
{
    static const char* const kWho = "the profiler's transform (KvSetProfilerTrafo)";
    const unsigned long src = trafo->GetSrcType(), dst = trafo->GetDstType(src);
    // A link's ends are the colour space and the connection space of its header: device
    // values or CIE colours; spectra, densities and colour temperatures have no place there.
    for (const auto& [type, side] : {std::pair<unsigned long, const char*>(src, "source"),
                                     std::pair<unsigned long, const char*>(dst, "destination")})
        if (!KvColorType::IsColorSpace(type) || KvColorType::IsSpectralSpace(type) ||
            KvColorType::IsDensityColorSpace(type) || type == 'kelv' ||
            !(KvColorType::IsDeviceSpace(type) || KvColorType::IsCIESpace(type)))
            throw KvError(10,
                          KvString::printf("%s: its %s is typed '%s': a \"DirectLink\" profile "
                                           "holds device values or CIE colours at each end",
                                           kWho, side, KvString().FromSig(type).c_str())
                              .c_str(),
                          kSource, __LINE__);
    const int dim = KvColorType::GetDim(src);
    if (dim < 1 || dim != trafo->GetSrcDim()) return;
    const KvMatrix samples = ModelGrid(src, dim);
    KvMatrix out = trafo->TransformMatrix(samples, nullptr);
    if (out.GetType() == 0) out.SetType(dst);
    const KvString name = KvString(kWho) + ": its values over a grid of its source";
    CheckGridColours(samples, out,
                     KvColorType::IsDeviceSpace(dst) ? KvDataRole::Device : KvDataRole::Measured,
                     name.c_str());
}

namespace
{
// What a kind of profile reads of the profiler's data sets.
enum class DataUse
{
    None,    // the kind reads no data sets (or replaces them)
    Roles,   // device values and measurements, each in its role
    Colours, // device values and the colours measured of them (no densities)
    Display, // a display's colours: emitted light, as colorimetry or an emission spectrum
    Whites,  // two measured whites (adaptation)
    Ramps,   // printed ramps over a paper, or pairs of device values (linearization)
    Printer, // a printer's chart
    Pairs,   // pairs of values of two colour spaces of a profile, a model fitted between them
    Inks,    // a chart of inks and the print colours measured of them (spot inks merged in)
};

DataUse DataUseOf(const KvString& type)
{
    static constexpr struct
    {
        const char* type;
        DataUse use;
    } kUses[] = {
        {"Printer", DataUse::Printer},
        {"LinearizePrinter", DataUse::Printer},
        {"MergePrinter", DataUse::Printer},
        {"LinearizationDeviceLink", DataUse::Ramps},
        {"Monitor", DataUse::Display},
        {"OptimizeDeviceLink", DataUse::Roles},
        // A separation is a printer's profile made from its chart.
        {"ColorSeparation", DataUse::Printer},
        {"Adaptation", DataUse::Whites},
        // Named colours pair device values with their measured colours, whichever road
        // (data sets or option text) brought them: the colours are written as Lab, which
        // densities do not give.
        {"NamedColors", DataUse::Colours},
        // The prints of named colours correct their device values by the colours measured
        // of them.
        {"OptimizeColors", DataUse::Colours},
        // "DirectLink" pairs values of any two kinds (device to device, Lab to Lab) and
        // fits its table to them: device values stand for the device as a chart's do.
        {"DirectLink", DataUse::Pairs},
        // An edited profile's tables are filled from a model of the data, and the ink
        // split reads its inks through one: the data stand for the device there too.
        {"EditProfile", DataUse::Pairs},
        {"InkSplitDeviceLink", DataUse::Pairs},
        // The spot inks merged into a link are read from a chart of their ramps: the
        // colours printed of them.
        {"MergeDeviceLink", DataUse::Inks},
        // The test chart takes data of either role: each set passes the gate by its type
        // when it is set.
    };
    for (const auto& row : kUses)
        if (type.cmpIgnoreCase(row.type) == 0) return row.use;
    return DataUse::None;
}

// What a kind that reads no data sets is made of instead (nullptr: the kind reads them).
// The test chart reads data of either role although no use is listed for it.
const char* WhatKindIsMadeOfWithoutData(const KvString& type, const char*& name)
{
    if (DataUseOf(type) != DataUse::None) return nullptr;
    static constexpr struct
    {
        const char* type;
        const char* madeOf;
    } kMadeOf[] = {
        {"Correction", "it is made of its \"Correction...\" rows alone"},
        {"ChromaCorrection", "it is made of its \"ChromaCompression...\" rows alone"},
        {"DeviceLink", "it links its source and destination profiles"},
        {"InkLimitDeviceLink", "it is made of its ink limits alone"},
        {"PreviewProfile", "it shows its source profile's colours"},
    };
    for (const auto& row : kMadeOf)
        if (type.cmpIgnoreCase(row.type) == 0)
        {
            name = row.type;
            return row.madeOf;
        }
    return nullptr;
}

// Light a display patch may show above the display's white, as a share of the white's Y:
// every other colour drives the channels less than the white does, so it emits less;
// the readings of one screen drift by a percent or two. A patch brighter than this is
// measured on another scale than the white (relative Y 100 beside a white in cd/m2).
constexpr double kDisplayAboveWhite = 0.10;

// The display's white (every RGB channel at its maximum) gives light: Y above 0. A
// display whose white measures black has no white to calibrate to or to state. No patch
// is brighter than the white by more than kDisplayAboveWhite of its Y.
void CheckDisplayWhite(const KvMatrix& device, const KvMatrix& measured)
{
    const unsigned long dtype = device.GetType();
    if (device.Width() != measured.Width() || !KvColorType::IsDeviceSpace(dtype)) return;
    // Y of every patch: colorimetry only (a spectrum's Y depends on how it is scaled).
    const unsigned long mtype = measured.GetType();
    const bool colorimetric = KvColorType::IsCIESpace(mtype) && !KvColorType::IsSpectralSpace(mtype);
    const KvMatrix xyz = KvColorConversionMatrix('XYZ ', measured);
    if (xyz.Width() != measured.Width() || xyz.Height() != 3) return;
    double whiteY = -1.0;
    for (int i = 0; i < device.Width(); ++i)
    {
        bool white = true;
        for (int c = 0; c < device.Height() && white; ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(dtype, c, lo, hi);
            white = std::fabs(device(c, i) - hi) <= 1e-6 * (hi - lo);
        }
        if (!white) continue;
        if (!(xyz(1, i) > 0.0))
            throw KvError(10,
                          KvString::printf("profiler data: measured set: patch %d, the display's "
                                           "white (RGB at its maximum), gives no light (Y %g); "
                                           "a display profile is built on a white above 0",
                                           i + 1, xyz(1, i))
                              .c_str(),
                          __FILE__, __LINE__);
        whiteY = std::max(whiteY, xyz(1, i));
    }
    if (!colorimetric || whiteY <= 0.0) return;
    for (int i = 0; i < measured.Width(); ++i)
        if (xyz(1, i) > whiteY * (1.0 + kDisplayAboveWhite))
            throw KvError(10,
                          KvString::printf("profiler data: measured set: patch %d gives Y %g, "
                                           "more than the display's white (Y %g) by over %g %%: "
                                           "no colour of a display is brighter than its white, "
                                           "the two are measured on other scales",
                                           i + 1, xyz(1, i), whiteY, 100.0 * kDisplayAboveWhite)
                              .c_str(),
                          __FILE__, __LINE__);
}

// The least volume the light of a display's red, green and blue above its black spans,
// as a share of the product of the three lengths (the sine-like measure of how far they
// lie from one plane): sRGB's primaries span 0.57 of it, a display whose colours are a
// tenth as saturated as sRGB's about 0.01, one at 3 % about 0.001. Below it the three lie
// in one plane or on one line (identical or collinear readings): the colorant matrix
// the display profile is built on has no inverse, or one that multiplies the noise of a
// reading a thousandfold.
constexpr double kDisplayPrimariesApart = 1e-3;

// How far below 0 a primary's X, Y or Z may be read, as a share of the white's Y: the
// noise of a meter on a dark channel.
constexpr double kDisplayNegativeShare = 0.005;

// A display profile is built on the patches nearest to black, red, green, blue and white
// RGB, as the display model picks them: the measured set must give a display there. Its
// patches do not all measure alike; its black is darker than each primary and the white
// (the display's side of the paper lighter than every solid: a black at 150 cd/m2 beside
// a red of 42 made a near-neutral red); the light of the primaries above the black spans
// the colours (kDisplayPrimariesApart). Colorimetry of RGB values only; error 10 naming
// the set, the patches and the field otherwise.
// The model takes the display's red, green and blue from the patches nearest to them: a
// set without one took another colour for it (a cyan for the blue), and was refused with
// a reason of that colour or only once the work had begun. Error 10 naming the primary.
void RefuseMissingDisplayPrimary(const KvMatrix& device)
{
    const unsigned long dtype = device.GetType();
    const char* const names[3] = {"red", "green", "blue"};
    for (int j = 0; j < 3; ++j)
    {
        double value[3] = {};
        bool found = false;
        for (int i = 0; i < device.Width() && !found; ++i)
        {
            found = true;
            for (int c = 0; c < 3; ++c)
            {
                double lo = 0.0, hi = 0.0;
                KvColorType::GetValueRange(dtype, c, lo, hi);
                value[c] = c == j ? hi : lo;
                found = found && std::fabs(device(c, i) - value[c]) <= 1e-6 * (hi - lo);
            }
        }
        if (!found)
            throw KvError(10,
                          KvString::printf("profiler data: device set: no %s primary (RGB %g %g "
                                           "%g) among its %d patches; a display profile is "
                                           "built on the light of its red, green and blue",
                                           names[j], value[0], value[1], value[2], device.Width())
                              .c_str(),
                          __FILE__, __LINE__);
    }
}

void CheckDisplayPrimaries(const KvMatrix& device, const KvMatrix& measured)
{
    const unsigned long dtype = device.GetType();
    const unsigned long mtype = measured.GetType();
    // The display's RGB values on their own scale (0..255), and among them its white: the
    // model takes the display's white and luminance from the patch at the top of the
    // scale. Values that all lie within 0..1 are fractions of it, read as a display
    // driven at most to 1/255; without a white patch the nearest one is taken for it.
    if (dtype == 'RGB ' && device.Height() == 3 && device.Width() > 0)
    {
        double top = 0.0, scaleTop = 0.0, lo = 0.0;
        KvColorType::GetValueRange(dtype, 0, lo, scaleTop);
        int white = -1;
        for (int i = 0; i < device.Width(); ++i)
        {
            bool atTop = true;
            for (int c = 0; c < 3; ++c)
            {
                double low = 0.0, high = 0.0;
                KvColorType::GetValueRange(dtype, c, low, high);
                top = std::max(top, device(c, i));
                atTop = atTop && std::fabs(device(c, i) - high) <= 1e-6 * (high - low);
            }
            if (atTop && white < 0) white = i;
        }
        if (scaleTop > 1.0 && top <= 1.0)
            throw KvError(10,
                          KvString::printf("profiler data: device set: every RGB value lies "
                                           "within 0..1 (the largest is %g) on a scale of 0 to "
                                           "%g: a scale of 0 to 1? A display profile is built "
                                           "on RGB values from 0 to %g",
                                           top, scaleTop, scaleTop)
                              .c_str(),
                          __FILE__, __LINE__);
        if (white < 0)
            throw KvError(10,
                          KvString::printf("profiler data: device set: no patch of the "
                                           "display's white (RGB %g %g %g) among its %d "
                                           "patches (the largest value is %g); a display "
                                           "profile takes its white and luminance from it",
                                           scaleTop, scaleTop, scaleTop, device.Width(), top)
                              .c_str(),
                          __FILE__, __LINE__);
        RefuseMissingDisplayPrimary(device);
    }
    if (dtype != 'RGB ' || device.Height() != 3 || device.Width() < 1 ||
        device.Width() != measured.Width() || !KvColorType::IsCIESpace(mtype) ||
        KvColorType::IsSpectralSpace(mtype))
        return;
    const KvMatrix xyz = KvColorConversionMatrix('XYZ ', measured);
    if (xyz.Width() != measured.Width() || xyz.Height() != 3) return;
    const int n = measured.Width();
    const KvString set = "profiler data: measured set: ";
    bool alike = n > 1;
    for (int i = 1; i < n && alike; ++i)
        for (int c = 0; c < measured.Height() && alike; ++c)
            alike = measured(c, i) == measured(c, 0);
    if (alike)
    {
        KvString values;
        for (int c = 0; c < measured.Height(); ++c)
            values += KvString::printf("%s%s %g", c > 0 ? ", " : "",
                                       GetIT8ChannelName(mtype, c, 0).c_str(), measured(c, 0));
        throw KvError(10,
                      (set + KvString::printf("all of its %d patches measure alike (", n) +
                       values +
                       "): a display profile is built on the light that its RGB values give")
                          .c_str(),
                      __FILE__, __LINE__);
    }
    // The field that orders the patches by their light: Y, or the lightness (L*, J) or
    // luminance (Yxy) of the types that begin with it.
    const int field = mtype == 'XYZ ' ? 1 : 0;
    const KvString fieldName = GetIT8ChannelName(mtype, field, 0);
    const auto patch = [&](const char* name, int i)
    {
        return KvString::printf("%s (patch %d, RGB %g %g %g, %s %g)", name, i + 1, device(0, i),
                                device(1, i), device(2, i), fieldName.c_str(), measured(field, i));
    };
    const auto nearest = [&](int r, int g, int b)
    {
        const int on[3] = {r, g, b};
        KvVector rgb(3, dtype);
        for (int c = 0; c < 3; ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(dtype, c, lo, hi);
            rgb[c] = on[c] != 0 ? hi : lo;
        }
        return FindNextColVector(device, rgb);
    };
    const int black = nearest(0, 0, 0);
    const char* const names[4] = {"white", "red", "green", "blue"};
    const int lit[4] = {nearest(1, 1, 1), nearest(1, 0, 0), nearest(0, 1, 0), nearest(0, 0, 1)};
    for (int j = 0; j < 4; ++j)
        if (!(xyz(1, black) < xyz(1, lit[j])))
            throw KvError(10,
                          (set + KvString::printf("patch %d, field ", black + 1) + fieldName +
                           KvString::printf(" %g: the display's black (RGB %g %g %g)",
                                            measured(field, black), device(0, black),
                                            device(1, black), device(2, black)) +
                           " is not darker than its " + patch(names[j], lit[j]) +
                           "; a display's black is the least light it gives")
                              .c_str(),
                          __FILE__, __LINE__);
    // Light has no negative X, Y or Z: the white's are all above 0, and a primary's may fall
    // below 0 by the noise of a reading only (kDisplayNegativeShare of the white's Y).
    const double whiteY = xyz(1, lit[0]);
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 3; ++c)
            if (j == 0 ? !(xyz(c, lit[j]) > 0.0) : xyz(c, lit[j]) < -kDisplayNegativeShare * whiteY)
                throw KvError(10,
                              (set + KvString::printf("patch %d, field ", lit[j] + 1) +
                               (mtype == 'XYZ ' ? GetIT8ChannelName(mtype, c, 0)
                                                : KvString::printf("XYZ %c", "XYZ"[c])) +
                               KvString::printf(" %g: the display's ", xyz(c, lit[j])) + names[j] +
                               KvString::printf(" (RGB %g %g %g)", device(0, lit[j]),
                                                device(1, lit[j]), device(2, lit[j])) +
                               (j == 0 ? KvString(" is not above 0: a display profile is built "
                                                  "on a white of light in X, Y and Z")
                                       : KvString::printf(" lies below 0 by more than %g %% of "
                                                          "the white's Y, a reading's noise: "
                                                          "light has no negative X, Y or Z",
                                                          100.0 * kDisplayNegativeShare)))
                                  .c_str(),
                              __FILE__, __LINE__);
    double m[3][3], length[3];
    for (int j = 0; j < 3; ++j)
    {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c)
        {
            m[j][c] = xyz(c, lit[j + 1]) - xyz(c, black);
            sum += m[j][c] * m[j][c];
        }
        length[j] = std::sqrt(sum);
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const double spanned = std::fabs(det) / (length[0] * length[1] * length[2]);
    if (!(spanned >= kDisplayPrimariesApart))
        throw KvError(10,
                      (set + "the light of the display's " + patch("red", lit[1]) + ", " +
                       patch("green", lit[2]) + " and " + patch("blue", lit[3]) +
                       KvString::printf(" above its black (patch %d) lies in one plane or on "
                                        "one line (it spans %.2g of the volume of its lengths, "
                                        "less than %g): a display profile is built on three "
                                        "primaries that span its colours",
                                        black + 1, spanned, kDisplayPrimariesApart))
                          .c_str(),
                      __FILE__, __LINE__);
}

// A colour space a profile's table can map from or to: device values (inks, RGB, grey,
// HSV, HLS), XYZ, Lab, Luv or Yxy; and emission spectra, which the data steps read as XYZ
// (ProcessDataOptions). Colour temperatures, densities, reflectance spectra, norm values
// and the engine's own CIE forms (LabX, XYZN, Lcs, ...) have no place in a profile's header.
bool IsProfileSideType(unsigned long type)
{
    if (KvColorType::IsNormColorSpace(type)) return false;
    if (KvColorType::IsDeviceSpace(type) || KvColorType::IsMultiColorSpace(type)) return true;
    return type == 'XYZ ' || type == 'Lab ' || type == 'Luv ' || type == 'Yxy ' ||
           type == KvSig("emis");
}

[[noreturn]] void RefuseUnread(const char* set, unsigned long type, const char* reads)
{
    throw KvError(10,
                  KvString::printf("profiler data: %s: typed '%s', which %s", set,
                                   KvColorType::GetName(type).c_str(), reads)
                      .c_str(),
                  __FILE__, __LINE__);
}

// What the kinds that fit a model to pairs of values read of each set, before any work:
// - a direct link and an edited profile write a table from the first set's colour space
//   to the second's: both are colour spaces of a profile (IsProfileSideType);
// - an ink split reads its destination inks through a model of the data: device values
//   of an ink or RGB space, and the colours printed of them (no colour temperature,
//   density or light of a source).
// Error 10 naming the set and its type otherwise.
void CheckPairsReadable(const KvString& type, bool inkSplit, const KvMatrix& device,
                        const KvMatrix& measured)
{
    const unsigned long dtype = device.GetType(), mtype = measured.GetType();
    if (inkSplit)
    {
        if (device.Width() > 0 &&
            (KvColorType::IsNormColorSpace(dtype) ||
             !(KvColorType::IsDeviceSpace(dtype) || KvColorType::IsMultiColorSpace(dtype))))
            RefuseUnread("device set", dtype,
                         "is no device values: an ink split reads the inks of its destination");
        if (measured.Width() > 0)
        {
            const char* set = "profiler data: measured set";
            if (mtype == 'kelv' || !KvColorType::IsCIESpace(mtype))
                RefuseUnread("measured set", mtype,
                             "is no colour: an ink split reads the colours printed of its inks");
            KvCheckColorimetricMeasurements(measured, set);
            KvCheckPrintMeasurements(measured, set);
        }
        return;
    }
    const KvString reads =
        "no profile holds: " +
        KvString(type.cmpIgnoreCase("DirectLink") == 0 ? "a direct link" : "an edited profile") +
        " maps between colour spaces of a profile (device values, XYZ, Lab, Luv or Yxy; "
        "emission spectra are read as XYZ)";
    if (device.Width() > 0 && !IsProfileSideType(dtype))
        RefuseUnread("device set", dtype, reads.c_str());
    if (measured.Width() > 0 && !IsProfileSideType(mtype))
        RefuseUnread("measured set", mtype, reads.c_str());
}

// An adaptation takes the white of each set, its colour of the largest X + Y + Z: that colour
// is a white, or the profile adapts to a colour no light has (Lab 50 40 -30 taken as the
// source white was adapted to Lab 80 -20 50 with 0).
void CheckAdaptationWhite(const KvMatrix& colours, const char* set)
{
    int white = 0;
    double largest = 0.0;
    for (int i = 0; i < colours.Width(); ++i)
    {
        KvVector v = colours.GetColVector(i);
        v.SetType(colours.GetType());
        const double sum = KvColorConversion('XYZ ', v).Sum(0, 2);
        if (i == 0 || sum > largest)
        {
            largest = sum;
            white = i;
        }
    }
    KvVector v = colours.GetColVector(white);
    v.SetType(colours.GetType());
    if (KvIsWhite(v)) return;
    KvString values;
    for (int c = 0; c < v.GetDim() && c < 3; ++c)
        values += KvString::printf(c == 0 ? "%g" : " %g", v[c]);
    throw KvError(10,
                  KvString::printf("%s: patch %d ('%s' %s%s), its lightest colour, is no white: "
                                   "an adaptation takes the white of each set, %s",
                                   set, white + 1, KvColorType::GetName(v.GetType()).c_str(),
                                   values.c_str(), v.GetDim() > 3 ? " ..." : "",
                                   KvWhiteWindowText())
                      .c_str(),
                  kSource, __LINE__);
}

void CheckPrinterData(const KvString& type, const KvMatrix& device, const KvMatrix& measured,
                      unsigned long measuredKind, KvTrafo* model)
{
    // Every kind that reads the profiler's data checks each set in its role before any
    // work: device values of a device type, measurements of a CIE, spectral or density
    // type. The data may come from option text too, so both sets pass the gate here
    // again, whatever road filled them.
    const DataUse use = DataUseOf(type);
    if (use == DataUse::None)
    {
        // Whatever a kind does with them, measurements are a surface's colours unless a
        // display profile is built: a set kept as a display's light (SetPCSData) is held
        // to that here.
        if (measured.Width() > 0)
            KvCheckDataSet(measured, KvDataRole::ByType, "profiler data: measured set");
        return;
    }
    if (use == DataUse::Pairs)
    {
        // Each set by its type. A ready transform replaces the fit and the data with it
        // (the ink split fits its model to the data whatever transform is set).
        const bool inkSplit = type.cmpIgnoreCase("InkSplitDeviceLink") == 0;
        if (model != nullptr && !inkSplit) return;
        if (device.Width() > 0)
            KvCheckDataSet(device, KvDataRole::ByType, "profiler data: device set");
        if (measured.Width() > 0)
            KvCheckDataSet(measured, KvDataRole::ByType, "profiler data: measured set");
        CheckPairsReadable(type, inkSplit, device, measured);
        // Device values are told apart as a chart's must be: an ink that never varies, or
        // that varies only with the others or only as a faint tint alone, is left to the
        // fit's guess (lone tints of 10 % printed cyan 100 and yellow 100 as one grey).
        if (device.Width() > 0 && measured.Width() == device.Width() &&
            KvColorType::IsDeviceSpace(device.GetType()))
        {
            KvCheckChannelsVary(device, "profiler data: device set");
            KvCheckChannelsVaryApart(device, "profiler data: device set", false);
            // Measured colours of them stand on a paper lighter than every solid (a set
            // without a paper patch passes).
            if (KvDataRoleOfType(measured.GetType()) == KvDataRole::Measured)
                KvCheckPaperLighterThanSolids(device, measured, "profiler data: measured set");
        }
        return;
    }
    if (use == DataUse::Whites)
    {
        // Both sets hold a white, read as a colour: densities give none.
        if (device.Width() > 0)
        {
            KvCheckDataSet(device, KvDataRole::Measured, "profiler data: source white set");
            KvCheckColorimetricMeasurements(device, "profiler data: source white set");
            CheckAdaptationWhite(device, "profiler data: source white set");
        }
        if (measured.Width() > 0)
        {
            KvCheckDataSet(measured, KvDataRole::Measured, "profiler data: destination white set");
            KvCheckColorimetricMeasurements(measured, "profiler data: destination white set");
            CheckAdaptationWhite(measured, "profiler data: destination white set");
        }
        return;
    }
    if (device.Width() > 0) KvCheckDataSet(device, KvDataRole::Device, "profiler data: device set");
    // A linearization link may also fit pairs of device values of one type (the "Curves"
    // method): those have no paper or ramps to read.
    if (use == DataUse::Ramps && measured.Width() > 0 && device.Width() > 0 &&
        measured.GetType() == device.GetType())
    {
        KvCheckDataSet(measured, KvDataRole::Device, "profiler data: measured set");
        return;
    }
    // A display's measurements are its light, in cd/m2 or relative to its white.
    if (measured.Width() > 0)
        KvCheckDataSet(measured, use == DataUse::Display ? KvDataRole::Light : KvDataRole::Measured,
                       "profiler data: measured set");
    if (use == DataUse::Roles) return;
    if (use == DataUse::Colours || use == DataUse::Inks)
    {
        if (measured.Width() > 0)
            KvCheckColorimetricMeasurements(measured, "profiler data: measured set");
        // Spot inks are printed: their colours are a print's, not the light of a source.
        if (use == DataUse::Inks && measured.Width() > 0)
            KvCheckPrintMeasurements(measured, "profiler data: measured set");
        return;
    }
    if (use == DataUse::Display)
    {
        // A display emits its colours: densities, and reflectance or transmittance spectra,
        // measure a print or a film, not a screen. What was measured is the type the set
        // was handed over in: spectra converted to colorimetry since are still reflectances.
        // Its device values are the display's RGB: a printer's inks (CMYK, CMY, more
        // channels) drive no display.
        const unsigned long dtype = device.GetType();
        if (device.Width() > 0 &&
            (KvColorType::GetDim(dtype) != 3 || KvColorType::IsInkSpace(dtype)))
            throw KvError(10,
                          ("profiler data: device set: typed '" + KvColorType::GetName(dtype) +
                           "', a printer's inks; a display profile is built on the display's "
                           "RGB values")
                              .c_str(),
                          __FILE__, __LINE__);
        const unsigned long mtype = measuredKind != 0 ? measuredKind : measured.GetType();
        const bool emitted = mtype == KvSig("emis") || (KvColorType::IsCIESpace(mtype) &&
                                                        !KvColorType::IsSpectralSpace(mtype));
        if (measured.Width() > 0 && !emitted)
            throw KvError(10,
                          ("profiler data: measured set: typed '" + KvColorType::GetName(mtype) +
                           "', which measures a print or a film; a display profile is built on "
                           "colorimetric values or emission spectra")
                              .c_str(),
                          __FILE__, __LINE__);
        CheckDisplayWhite(device, measured);
        CheckDisplayPrimaries(device, measured);
        return;
    }

    // A printer's chart and printed ramps stand on a paper: a paper a measurement can read
    // (within the lightness range the gate allows), lighter than every solid, measured as
    // a print.
    if (measured.Width() > 0) KvCheckPrintMeasurements(measured, "profiler data: measured set");
    if (use == DataUse::Ramps)
    {
        if (device.Width() > 0 && measured.Width() == device.Width())
        {
            KvCheckPaperLighterThanSolids(device, measured, "profiler data: measured set");
            KvCheckRampsDarken(device, measured, "profiler data: measured set");
            KvCheckChannelsVaryApart(device, "profiler data: device set", true);
        }
        return;
    }
    if (measured.Width() > 0)
    {
        // A printer profile is built on colours; densities give none.
        const unsigned long mtype = measured.GetType();
        if (mtype == 'DENS' || mtype == 'dens')
            throw KvError(10,
                          ("profiler data: measured set: typed '" + KvColorType::GetName(mtype) +
                           "', densities, which give no colour to build a printer profile on")
                              .c_str(),
                          __FILE__, __LINE__);
    }
    if (device.Width() > 0) KvCheckDeviceSetHasPaper(device, "profiler data: device set");
    if (device.Width() > 0 && measured.Width() > 0)
        KvCheckPaperLighterThanSolids(device, measured, "profiler data: measured set");
    // The tables are fitted to the chart: each ink must vary apart from the others in it.
    if (model == nullptr && device.Width() > 0 && measured.Width() > 0)
    {
        KvCheckChannelsVary(device, "profiler data: device set");
        KvCheckChannelsVaryApart(device, "profiler data: device set", false);
    }
    // (A model from colours, such as a profile's inverse, is named for that by the printer
    // calculation.)
    if (model != nullptr && device.Width() > 0 && !KvColorType::IsCIESpace(model->GetSrcType()))
    {
        // The model replaces the fit of the chart, whose device values it must take: an RGB
        // model over a CMYK chart made an RGB profile and dropped every patch unread.
        const unsigned long dtype = device.GetType();
        const unsigned long mtype = model->GetSrcType();
        const bool typed = KvColorType::IsColorSpace(mtype);
        if ((typed && !KvColorType::CompatibleColorSpace(dtype, mtype)) ||
            (!typed && model->GetSrcDim() != device.Height()))
            throw KvError(10,
                          KvString::printf("profiler data: device set: typed '%s' (%d channels), "
                                           "but the profiler's transform (KvSetProfilerTrafo) "
                                           "takes '%s' (%d channels): a printer profile is "
                                           "built for the device of its chart",
                                           KvColorType::GetName(dtype).c_str(), device.Height(),
                                           KvColorType::GetName(mtype).c_str(),
                                           model->GetSrcDim())
                              .c_str(),
                          __FILE__, __LINE__);
    }
    if (model != nullptr)
    {
        QuillProfiler::CheckPrinterModelDirection(model);
        QuillProfiler::CheckPrinterModel(model, true);
    }
}

typedef void (QuillProfiler::*Slot)(KvProgress*);

// The profile types: the builder of each, and what its result keeps of the options asked
// for (QuillPromise bits), or why it keeps none.
struct ProfileKind
{
    const char* type;
    Slot slot;
    unsigned promises;
    const char* none;
};

// A printer's PCS-to-device tables keep the least output of hard clip curves at their nodes
// and between them: with "ClipOutValuesMode" 0x10 or 0x100 the paper's node keeps no ink
// (the cells next to it read every amount up to the least output); with neither the clip
// inks the paper to the least output too.
constexpr unsigned kPrinterPromises =
    kPromiseInkTotal | kPromiseBlackMax | kPromisePaper | kPromiseFit | kPromiseLeastOutput;
constexpr unsigned kLinkPromises = kPromiseInkTotal | kPromisePurePrimaries | kPromiseLeastOutput;
constexpr const char* kAbstract = "an abstract profile changes colours, it sets no ink";

constexpr ProfileKind kKinds[] = {
    // Its tables follow the data whether fitted on them or on a reference corrected toward
    // them (CalcPrtrProfile); a reference only rescaled to the paper, or refitted on a
    // standard chart, keeps its own colours and is not held to them.
    {"Printer", &QuillProfiler::CalcPrtrProfile, kPrinterPromises, nullptr},
    {"LinearizePrinter", &QuillProfiler::CalcLinearizePrtrProfile, kPromiseInkTotal | kPromisePaper,
     nullptr},
    // Its colours are the mixing model's over the reference (CalcMixPrtrProfile): it is
    // not held to the data patch by patch.
    {"MergePrinter", &QuillProfiler::CalcMixPrtrProfile, kPrinterPromises & ~kPromiseFit, nullptr},
    {"Monitor", &QuillProfiler::CalcMntrProfile, kPromiseDisplay,
     "a display emits its colours; it prints no ink to limit"},
    {"Adaptation", &QuillProfiler::CalcAdaptationProfile, 0, kAbstract},
    {"ChromaCorrection", &QuillProfiler::CalcChromaCorrectionProfile, 0, kAbstract},
    {"Correction", &QuillProfiler::CalcCorrectionProfile, 0, kAbstract},
    {"DeviceLink", &QuillProfiler::CalcDeviceLinkProfile, kLinkPromises | kPromiseBlackMax,
     nullptr},
    // Its table holds a total only through the output clipping, and only where it writes
    // inks (CalcProfile refuses one on a table of colours).
    {"DirectLink", &QuillProfiler::CalcDirectLinkProfile, kPromiseInkTotalWithClip, nullptr},
    // Without a total asked it keeps the one of the link it corrects.
    {"OptimizeDeviceLink", &QuillProfiler::CalcOptDeviceLinkProfile,
     kLinkPromises | kPromiseBlackMax | kPromiseCorrectedTotal, nullptr},
    {"OptimizeColors", &QuillProfiler::CalcOptNamedColorProfile, 0,
     "named colours keep the device values that match their colours; no total limits them"},
    {"NamedColors", &QuillProfiler::CalcNamedColorProfile, 0,
     "named colours keep the device values of their data; no total limits them"},
    {"TestchartColors", &QuillProfiler::CalcTestchartColorsProfile, kPromiseInkTotal, nullptr},
    {"MergeDeviceLink", &QuillProfiler::CalcMergeDeviceLinkProfile,
     kLinkPromises | kPromiseBlackMax, nullptr},
    {"InkLimitDeviceLink", &QuillProfiler::CalcInkLimitDeviceLinkProfile,
     kPromiseInkTotal | kPromiseChannelLimits | kPromiseLeastOutput, nullptr},
    {"InkSplitDeviceLink", &QuillProfiler::CalcInkSplitDeviceLinkProfile, kPromiseInkTotal,
     nullptr},
    // Its curves hold a total only through the output clipping (the option checks refuse
    // one below what the clipped curves print).
    {"LinearizationDeviceLink", &QuillProfiler::CalcLinearizationDeviceLinkProfile,
     kPromiseTone | kPromiseInkTotalWithClip, nullptr},
    {"PreviewProfile", &QuillProfiler::CalcPreviewProfile, 0,
     "a preview shows its source profile's colours; it sets no ink"},
    {"ColorSeparation", &QuillProfiler::CalcColorSeparationProfile,
     kPromiseInkTotal | kPromiseBlackMax, nullptr},
    {"EditProfile", &QuillProfiler::CalcEditedProfile, kPromiseInkTotalWithClip, nullptr},
};

// Every kind keeps a total ink asked for or says why it keeps none: a total it neither
// keeps nor refuses would be dropped while the calculation answers 0.
constexpr bool EveryKindKeepsOrRefusesTheTotal()
{
    for (const ProfileKind& kind : kKinds)
        if ((kind.promises & (kPromiseInkTotal | kPromiseInkTotalWithClip)) == 0 &&
            kind.none == nullptr)
            return false;
    return true;
}
static_assert(EveryKindKeepsOrRefusesTheTotal());

// The options the kind's declaration holds its result to, as asked for. A kind that keeps
// no total and says why (an abstract profile, named colours, a preview) refuses a total
// asked for by name. One that keeps it only through the output clipping refuses it
// without a clip. A total is
// asked for when the caller gave it, or when it is the default this kind's own builder
// stored in an earlier calculation (ownDefault); a default another kind left is not.
// Whether the option's profile is a display's (the display's own as well): its values
// are light, whatever its space. A profile that cannot be read is left to its reader.
bool OptionProfileIsDisplay(QuillProfiler& profiler, const char* key)
{
    if (profiler.GetOption(key, "", false).isEmpty()) return false;
    try
    {
        KvSmartPtr<KvICCProfile> profile(profiler.GetOptionProfile(key), true);
        return !profile.IsNull() && profile->GetDeviceClass() == 'mntr';
    }
    catch (const KvError&)
    {
        return false;
    }
}

// The space a link of the option (a follow-up or merged link) writes, 0 for none.
unsigned long OptionLinkOutputSpace(QuillProfiler& profiler, const char* key)
{
    if (profiler.GetOption(key, "", false).isEmpty()) return 0;
    try
    {
        KvSmartPtr<KvTrafo> link(profiler.GetOptionProfileTrafo(key, 0, kGridKeep), true);
        return link.IsNull() ? 0 : link->GetDstType(link->GetSrcType());
    }
    catch (const KvError&)
    {
        return 0;
    }
}

QuillAskedPromises AskedPromises(QuillProfiler& profiler, const ProfileKind& kind,
                                 bool totalByCaller, bool ownDefault)
{
    QuillAskedPromises asked;
    const KvString total = totalByCaller || (ownDefault && (kind.promises & kPromiseInkTotal) != 0)
                               ? profiler.GetOption("InkTotal", "", false)
                               : KvString();
    const bool totalAsked = !total.isEmpty() && KvOptionNumber("InkTotal", total) > 0.0;
    if (totalAsked)
    {
        if ((kind.promises & (kPromiseInkTotal | kPromiseInkTotalWithClip)) == 0 &&
            kind.none != nullptr)
            throw KvError(3,
                          KvString::printf("\"InkTotal\" %s: a \"%s\" profile does not keep a "
                                           "total ink (%s)",
                                           total.c_str(), kind.type, kind.none)
                              .c_str(),
                          kSource, __LINE__);
        if ((kind.promises & kPromiseInkTotalWithClip) != 0 &&
            profiler.GetOption("ClipMinOutValues", "", false).isEmpty() &&
            profiler.GetOption("ClipMaxOutValues", "", false).isEmpty())
            throw KvError(3,
                          KvString::printf("\"InkTotal\" %s: a \"%s\" profile keeps a total "
                                           "ink only with the output clipping "
                                           "(\"ClipMinOutValues\" or \"ClipMaxOutValues\")",
                                           total.c_str(), kind.type)
                              .c_str(),
                          kSource, __LINE__);
        asked.total = KvOptionNumber("InkTotal", total);
    }
    if ((kind.promises & kPromiseChannelLimits) != 0)
    {
        const KvString limits = profiler.GetOption("InkLimitChannel", "", false);
        if (!limits.isEmpty()) asked.channelLimits = KvOptionNumbers("InkLimitChannel", limits);
    }
    // A least output of hard clip curves (the smooth kinds hold a lower floor).
    const KvString least = profiler.GetOption("ClipMinOutValues", "", false);
    const long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
    if ((kind.promises & kPromiseLeastOutput) != 0 && !least.isEmpty() && (mode & 0x3) == 0)
    {
        asked.leastOutput = KvOptionNumbers("ClipMinOutValues", least) * 100.0;
        asked.leastOutputKeepsZero = (mode & (0x10 | 0x100)) != 0;
    }
    if ((kind.promises & kPromisePaper) != 0)
    {
        const auto clip = [&profiler](const char* key)
        {
            return profiler.GetOption(key, "", false).isEmpty()
                       ? KvVector()
                       : profiler.GetNumbersOption(key, "", false);
        };
        asked.clipMinIn = clip("ClipMinInValues");
        asked.clipMaxIn = clip("ClipMaxInValues");
        asked.clipMinOut = clip("ClipMinOutValues");
        asked.clipMaxOut = clip("ClipMaxOutValues");
        asked.clipOutMode = mode;
    }
    return asked;
}

} // namespace

const QuillProfiler::TypePromise* QuillProfiler::GetTypePromises(int& count)
{
    static constexpr auto kTable = []
    {
        std::array<TypePromise, std::size(kKinds)> table{};
        for (size_t i = 0; i < std::size(kKinds); ++i)
            table[i] = {kKinds[i].type, kKinds[i].promises, kKinds[i].none};
        return table;
    }();
    count = static_cast<int>(kTable.size());
    return kTable.data();
}

double QuillProfiler::AskedInkTotal()
{
    if (mAskedKnown) return mAskedInkTotal;
    // A builder called on its own: the stored value is all there is.
    const KvString text = GetOption("InkTotal", "", false);
    const double total = text.isEmpty() ? -1.0 : text.atof();
    return total > 0.0 ? total : -1.0;
}

void QuillProfiler::CalcProfile(KvProgress* progress)
{
    ReadOptionData();
    const KvString type = GetOption("ProfileType", "Printer", true);
    const unsigned long start = KvSystem::TickCount();
    mProfile = KvICCProfile();
    // Read as the number its row holds ("04" and "+4" are 4), as saving reads it.
    if (GetIntegerOption("ProfileFormat", "2", true) == 4) mProfile.SetFormat(4);

    const ProfileKind* kind = nullptr;
    for (const auto& row : kKinds)
        if (type.cmpIgnoreCase(row.type) == 0)
        {
            kind = &row;
            break;
        }
    const Slot slot = kind != nullptr ? kind->slot : nullptr;
    if (slot == nullptr)
    {
        KvString known;
        for (const auto& row : kKinds)
            known += KvString(known.isEmpty() ? "\"" : ", \"") + row.type + "\"";
        throw KvError(3,
                      KvString::printf("ProfileType: \"%s\" is no profile type (one of %s)",
                                       KvEchoText(type, 100).c_str(), known.c_str())
                          .c_str(),
                      kSource, 2217);
    }
    CheckOptions();
    CheckGridOverrides();
    CheckSeparationOptions();
    CheckPrinterData(type, mDCSData, mPCSData, mPCSDataKind, mDCS2PCSTrafo);
    KvRefuseBlackPromisesOutOfRange(*this, mDCSData.GetType(), mDCSData.Height(), &mDCSData,
                                    &mPCSData);
    KvRefuseOrderAgainstChartSolids(*this, mDCSData, mPCSData);
    CheckWhiteCorrection();
    // What the caller asked for, before the builder stores its defaults.
    const bool totalStored = !mOptions.GetString("InkTotal", "").isEmpty();
    const QuillAskedPromises asked = AskedPromises(
        *this, *kind, mInkTotalSetByCaller, mInkTotalStoredBy.cmpIgnoreCase(kind->type) == 0);
    // A link keeps a total only where it writes inks (grey a one-ink device): a link that
    // writes light (RGB) or colours (Lab, XYZ) has none to limit, and the declared check
    // would read its values as inks after the work. One rule for every link kind, by the
    // space it writes, known before the work; a direct link writes the values of its
    // pairs, and only a device source gives a link. (An ink-limit link takes its own
    // total, on RGB as on inks.)
    if (asked.total > 0.0)
    {
        const bool direct = type.cmpIgnoreCase("DirectLink") == 0;
        unsigned long src = 0, dst = 0;
        // Where the link's values go: a display emits light whatever its space (a grey
        // display too), and the values the image gets are the follow-up link's, or the
        // merged link's for the colours it takes.
        bool display = false;
        const char* into = "";
        if (direct)
        {
            src = mDCS2PCSTrafo != nullptr ? mDCS2PCSTrafo->GetSrcType() : mDCSData.GetType();
            dst = mDCS2PCSTrafo != nullptr ? mDCS2PCSTrafo->GetDstType(src) : mPCSData.GetType();
        }
        else if (type.cmpIgnoreCase("DeviceLink") == 0 ||
                 type.cmpIgnoreCase("OptimizeDeviceLink") == 0 ||
                 type.cmpIgnoreCase("MergeDeviceLink") == 0)
        {
            src = OptionProfileDeviceSpace("SrcProfile");
            dst = OptionProfileDeviceSpace("DstProfile");
            display = OptionProfileIsDisplay(*this, "DstProfile");
            if (display) into = " (a display, \"DstProfile\")";
            // Only the device link reads the links that follow or merge.
            const bool reads = type.cmpIgnoreCase("DeviceLink") == 0;
            const unsigned long follow = reads ? OptionLinkOutputSpace(*this, "Dst2DstProfile") : 0;
            const unsigned long merged = reads ? OptionLinkOutputSpace(*this, "DLMergeProfile") : 0;
            if (follow != 0)
            {
                dst = follow;
                display = false;
                into = " (the output of \"Dst2DstProfile\")";
            }
            else if (merged != 0 && !KvColorType::IsInkSpace(merged))
            {
                dst = merged;
                into = " (the output of \"DLMergeProfile\")";
            }
        }
        else if (type.cmpIgnoreCase("LinearizationDeviceLink") == 0)
            src = dst = mDCSData.GetType();
        if (dst != 0 && (!KvColorType::IsInkSpace(dst) || display ||
                         (direct && !KvColorType::IsDeviceSpace(src))))
            throw KvError(3,
                          KvString::printf("\"InkTotal\" %s: a \"%s\" profile of '%s' to "
                                           "'%s'%s writes no ink to limit (a total is kept on a "
                                           "link of device values to inks)",
                                           mOptions.GetString("InkTotal", "").c_str(), kind->type,
                                           KvColorType::GetName(src).c_str(),
                                           KvColorType::GetName(dst).c_str(), into)
                              .c_str(),
                          kSource, __LINE__);
        // A direct link holds a total through the output clip alone, which limits each
        // channel: on a one-ink output a total below the full ink is held only by a clip at
        // or below it (at 90 % with a clip of 1 the link wrote 90.6).
        if (direct && KvColorType::GetDim(dst) == 1 && asked.total < 100.0)
        {
            const KvString clip = GetOption("ClipMaxOutValues", "", false);
            const KvVector most =
                clip.isEmpty() ? KvVector() : KvOptionNumbers("ClipMaxOutValues", clip);
            if (most.GetDim() == 0 || !(most[0] * 100.0 <= asked.total))
                throw KvError(3,
                              KvString::printf("\"InkTotal\" %s: a \"DirectLink\" profile to "
                                               "'%s' writes one ink, up to %.4g %% under its "
                                               "output clip (\"ClipMaxOutValues\" %s), more "
                                               "than the total",
                                               mOptions.GetString("InkTotal", "").c_str(),
                                               KvColorType::GetName(dst).c_str(),
                                               most.GetDim() == 0 ? 100.0 : most[0] * 100.0,
                                               clip.isEmpty() ? "none" : clip.c_str())
                                  .c_str(),
                              kSource, __LINE__);
        }
    }
    // The pure black (0x1) into three inks or grey, which have no black ink of their own, is
    // the destination's darkest: every ink at full. Under a total below that it cannot be
    // kept, and the link broke one promise or the other after the work. A link that follows
    // or merges writes other values, of which the pure black is not promised.
    const bool followed = type.cmpIgnoreCase("DeviceLink") == 0 &&
                          (!mOptions.GetString("Dst2DstProfile", "").isEmpty() ||
                           !mOptions.GetString("DLMergeProfile", "").isEmpty());
    if (asked.total > 0.0 && !followed &&
        (type.cmpIgnoreCase("DeviceLink") == 0 || type.cmpIgnoreCase("OptimizeDeviceLink") == 0))
        for (const char* key : {"DLExceptions", "DLOptimizeExceptions"})
        {
            const unsigned long dst = OptionProfileDeviceSpace("DstProfile");
            const double darkest = 100.0 * KvColorType::GetDim(dst);
            if ((GetIntegerOption(key, "0", false) & 0x1) == 0 ||
                (dst != 'CMY ' && dst != 'GRAY') || asked.total >= darkest)
                continue;
            throw KvError(3,
                          KvString::printf("\"%s\" 0x1 (pure black) with \"InkTotal\" %s: the "
                                           "'%s' destination (\"DstProfile\") has no black ink, "
                                           "its pure black is every ink at full (%.0f %%), "
                                           "more than the total",
                                           key, mOptions.GetString("InkTotal", "").c_str(),
                                           KvColorType::GetName(dst).c_str(), darkest)
                              .c_str(),
                          kSource, __LINE__);
        }
    // What the kind needs of its options and profiles, once the data are known to fit it
    // and the totals asked for to be ones it keeps.
    CheckKindOptions(type);
    // The builder's promises are kept, to hold the result to them after the manipulations.
    const QuillPromiseRecord promises;
    // A default the builder stores is its own.
    struct StoredBy
    {
        QuillProfiler& profiler;
        bool before;
        const char* type;
        ~StoredBy()
        {
            if (!before && !profiler.mOptions.GetString("InkTotal", "").isEmpty())
                profiler.mInkTotalStoredBy = type;
        }
    } storedBy{*this, totalStored, kind->type};
    struct AskedKnown
    {
        QuillProfiler& profiler;
        ~AskedKnown() { profiler.mAskedKnown = false; }
    } askedKnown{*this};
    mAskedInkTotal = asked.total > 0.0 ? asked.total : -1.0;
    mAskedKnown = true;
    mLinkCoverage = QuillLinkCoverage();
    // Every printer road (its own tables, a re-toned or a mixed reference) builds for the
    // device of its data or model.
    if ((kind->promises & kPromisePaper) != 0)
    {
        const unsigned long device = mDCS2PCSTrafo != nullptr ? mDCS2PCSTrafo->GetSrcType()
                                     : mDCSData.Width() > 0   ? mDCSData.GetType()
                                                              : 0;
        RefuseInkMaxWithoutBlackPoint(device);
        // A grid each value of which is a grid, yet too many nodes on the device's
        // channels, is refused before the first table is filled, not by the builder.
        if (KvColorType::IsDeviceSpace(device))
        {
            int g[7];
            GetGridSizes(device, g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        }
    }
    // The steps after the builder report too, each with the fraction reached: the
    // caller hears from the calculation between any two long steps of every road.
    KvSubProgress steps(progress, 0.0, 1.0);
    steps.DoProgressAgain();
    (this->*slot)(progress != nullptr ? &steps : nullptr);
    steps.DoProgressAgain();

    // The edits and checks below walk every node of the tables: they report as they go.
    const QuillWalkProgress walk(progress != nullptr ? &steps : nullptr);
    ApplyProfileManipulations();
    steps.DoProgressAgain();
    // The final result keeps what the kind declares, whatever its builder checked.
    QuillAskedPromises held = asked;
    held.coverage = mLinkCoverage;
    QuillCheckDeclaredPromises(mProfile, kind->promises, held, kind->type);
    if ((kind->promises & kPromiseCorrectedTotal) != 0 && !(asked.total > 0.0))
    {
        KvSmartPtr<KvICCProfile> corrected(GetOptionProfile("Src2DstProfile"), true);
        QuillCheckCorrectedLinkTotal(
            mProfile, QuillCorrectedLinkTotal(corrected.Get(), mProfile.GetPCS()), kind->type);
    }
    if ((kind->promises & kPromiseCorrectedTotal) != 0)
        QuillCheckCorrectedLinkRange(
            mProfile, KvSmartPtr<KvICCProfile>(GetOptionProfile("Src2DstProfile"), true).Get(),
            kind->type);
    steps.DoProgressAgain();

    const double seconds = static_cast<double>(KvSystem::TickCountSince(start)) * 0.001;
    KvString time;
    KvFormatDouble(time, "%.2f", seconds, 0);
    SetOption("ProfilingTime", time);

    SetInfoTag(mProfile);
    steps.DoProgressAgain();
}

void QuillProfiler::SaveProfile(KvFileSpec& fileSpec)
{
    if (fileSpec.GetType() == kFileTypeText)
    {
        // The characterization text only; a failed write is the caller's error.
        KvWriteCharacterizationText(mProfile, fileSpec);
        return;
    }
    const int format = static_cast<int>(GetIntegerOption("ProfileFormat", "0", false));
    mProfile.AddDescriptionTag(GetOption("Description", fileSpec.GetName(), false), 0);
    mProfile.WriteFile(fileSpec, format, true, true);

    // Only a value the caller set makes the file a display's profile.
    if (mProfile.GetDeviceClass() == 'mntr' && mMntrIDSetByCaller)
    {
        const KvString id = GetOption("MntrID", "", false);
        if (!id.isEmpty())
            KvMonitorMgr::SetIndexedMonitorProfile(fileSpec, KvOptionInteger("MntrID", id, kOptAllProfiles));
    }
}

// --- profile information and standard tags -----------------------------------------------

void QuillProfiler::SetStandardTags(KvICCProfile& profile)
{
    profile.Header().version = mProfile.Header().version;
    profile.AddCopyrightTag(GetOption("Copyright", "Copyright Orvik. All rights reserved.", false),
                            0);
    KvString description = GetOption("Description", "", false);
    if (description.isEmpty()) description = "Untitled.icc";
    profile.AddDescriptionTag(description, 0);

    icHeader& header = profile.Header();
    // Signatures are four bytes of 7-bit ASCII: other characters become '?', never a cut
    // UTF-8 sequence.
    header.creator =
        static_cast<unsigned int>(KvICCSignatureOfText(GetOption("Creator", "Kvra", false)));
    header.manufacturer =
        static_cast<unsigned int>(KvICCSignatureOfText(GetOption("Manufacturer", "", false)));
    header.flags = static_cast<unsigned int>(GetIntegerOption("Flags", "0", false));
    const KvString model = GetOption("Model", "", false);
    if (!model.isEmpty()) header.model = static_cast<unsigned int>(KvICCSignatureOfText(model));
    header.attributes[0] = static_cast<unsigned int>(GetIntegerOption("Attributes0", "0", false));
    header.attributes[1] = static_cast<unsigned int>(GetIntegerOption("Attributes1", "0", false));
    if (!GetOption("Rendering", "", false).isEmpty()) profile.SetRendering(GetRendering(0));

    const KvString info = GetOption("ProfileInfo", "", false);
    if (!info.isEmpty()) profile.AddTextTag('info', info);

    SetTargDataTag(profile, mDCSData, mPCSData,
                   GetIntegerOption("SaveProfilerData", "0", false) & 3);
}

void QuillProfiler::SetTargDataTag(KvICCProfile& profile, const KvMatrix& dcs, const KvMatrix& pcs,
                                   long mask)
{
    if ((mask & 15) == 0) return;
    if (dcs.Width() == 0 && pcs.Width() == 0) return;
    if (dcs.Width() > 0 && pcs.Width() > 0 && dcs.Width() != pcs.Width()) return;
    try
    {
        const KvColorChart chart(dcs, pcs, nullptr);
        const KvString text = chart.WriteToString();
        if (mask & 5) profile.AddTextTag('targ', text);
        if (mask & 10) profile.AddTextTag('trg2', text);
    }
    catch (const KvError&)
    {
        // The data tags are an extra; a chart that cannot be written leaves them out.
    }
    catch (const std::exception&)
    {
    }
}

void QuillProfiler::SetInfoTag(KvICCProfile& profile)
{
    if (GetIntegerOption("SaveProfilerInfo", "1", true) == 0) return;

    // Grades of an earlier calculation never describe this profile: every test result
    // leaves the store first, so a profile whose test did not run or failed carries none.
    for (int n = 0; n < KvICCProfileTest::GetTestCount(); ++n)
    {
        RemoveOption(KvICCProfileTest::GetTestName(n));
        for (int intent = 0; intent <= 3; ++intent)
            RemoveOption(KvICCProfileTest::GetTestResultName(n, intent));
    }

    if (GetIntegerOption("CalcProfileStatistic", "", false) != 0)
    {
        // The test results go into the store itself. A failing test is reported on the
        // error channel, its results stay out, and the tag is written all the same.
        KvDataBase grades;
        try
        {
            KvSmartPtr<KvICCProfileTest> test(new KvICCProfileTest(profile, false), true);
            test->TestProfile(0);
            KvTestResult results;
            test->GetResult(results);
            for (int i = 0; i < results.GetCount(); ++i)
            {
                const KvString name = results.GetName(i);
                if (results.Exists(name)) grades.SetString(name, results.GetResultText(name));
            }
            mOptions.MergeDB(&grades, false, false);
        }
        catch (const KvError& error)
        {
            KvError::TraceText(
                KvString::printf("Profile test failed, no grade stored: %s", error.what()).c_str());
        }
        catch (const std::exception& error)
        {
            KvError::TraceText(
                KvString::printf("Profile test failed, no grade stored: %s", error.what()).c_str());
        }
    }

    KvDataBase copy(mOptions);
    copy.SetLineFeed(mOptions.GetLineFeed());
    char version[100] = {};
    if (KvKaleidonGetInfo("Version", version, sizeof(version)) == 0)
        copy.SetString("ProfilerVersion", version);
    static const char* const kNotInInfo[] = {
        "ProfileInfo",        "DCSData",         "PCSData",
        "SrcProfileData",     "DstProfileData",  "RefProfileData",
        "Dst2DstProfileData", "AbstProfileData", "DLMergeProfile"};
    for (const char* key : kNotInInfo)
        copy.SetString(key, "");
    for (int i = copy.GetCount() - 1; i >= 0; --i)
    {
        const KvDataBase* nested = copy.GetIndexedDB(i);
        const KvString name = copy.GetIndexedName(i);
        const KvString value = copy.GetIndexedValue(i);
        // The tag is a zero-terminated text: an entry holding a zero byte (only imported
        // data can) would cut off every line after it, the test results among them.
        if ((nested == nullptr && value.isEmpty()) || StartsWith(name, ".") ||
            IsUnwritableEntry(name, value) || (nested != nullptr && HasUnwritableEntry(*nested)))
            copy.RemoveIndex(i);
    }
    KvSetProfileInfoDB(profile, copy, false);
}

// --- slots of the profile kinds ----------------------------------------------------------

void QuillProfiler::ApplyProfileManipulations()
{
    KvApplyProfileManipulations(*this, &mProfile);
}
