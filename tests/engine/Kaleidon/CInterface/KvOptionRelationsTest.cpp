// Options each within their rows but impossible together, checked by the relations of the
// option table before any work, and the messages of handles of the wrong kind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "support/TestPaths.h"

namespace file_KvOptionRelationsTest
{

namespace
{

std::string LastError()
{
    char text[2048] = "";
    KvKaleidonGetInfo("Error", text, sizeof(text));
    return text;
}

using Options = std::map<std::string, std::string>;

KvString Stored(const char* key, const void* context)
{
    const auto* options = static_cast<const Options*>(context);
    const auto it = options->find(key);
    return it != options->end() ? KvString(it->second.c_str()) : KvString();
}

// A small CMYK print (paper, half tones and solids, greys).
const double kDevice[11][4] = {{0, 0, 0, 0},   {50, 0, 0, 0},   {100, 0, 0, 0},    {0, 50, 0, 0},
                               {0, 100, 0, 0}, {0, 0, 50, 0},   {0, 0, 100, 0},    {0, 0, 0, 50},
                               {0, 0, 0, 100}, {50, 40, 40, 0}, {100, 100, 100, 0}};
const double kLab[11][3] = {{95, 0, -2},  {75, -20, -28}, {55, -37, -50}, {70, 35, -5},
                            {48, 74, -3}, {92, -3, 45},   {89, -5, 93},   {60, 0, 0},
                            {16, 0, 0},   {58, 1, 1},     {22, 0, 0}};
unsigned long Device(int i, double* v, void*)
{
    for (int c = 0; c < 4; ++c)
        v[c] = kDevice[i][c];
    return 0;
}
unsigned long Measured(int i, double* v, void*)
{
    for (int c = 0; c < 3; ++c)
        v[c] = kLab[i][c];
    return 0;
}
// The same print measured as reflectance spectra (380 to 730 nm in 10 nm steps): each ink
// takes its band of the paper's light (yellow the short waves, magenta the middle, cyan
// the long), black all of them.
unsigned long Spectra(int i, double* v, void*)
{
    for (int k = 0; k < 36; ++k)
    {
        const bool band[3] = {k >= 18, k >= 11 && k <= 21, k < 11};
        double r = 0.87 * (1.0 - 0.0095 * kDevice[i][3]);
        for (int c = 0; c < 3; ++c)
            r *= 1.0 - kDevice[i][c] * (band[c] ? 0.0085 : 0.0005);
        v[k] = r;
    }
    return 0;
}

// The colour types of device data as the profiler answers them (their signatures).
const std::string kCMYK = std::to_string(static_cast<unsigned long>('CMYK'));
const std::string kRGB = std::to_string(static_cast<unsigned long>('RGB '));

} // namespace

// Minimum outputs above the total ink, a least total the adjusted total never reaches, a
// display black off the chromaticity of a white given as a colour temperature, tone value
// aims outside 0..100 or not rising: refused with 3 naming the option; the sound
// neighbours pass.
TEST(KvOptionTable, RelationsOfInkTotalsDisplayWhitesAndToneAims)
{
    const struct
    {
        unsigned readers;
        Options options;
        const char* named; // empty: the options hold together
    } cases[] = {
        // 4 x 30 % of least output is 120 %, above a total of 110 %.
        {kOptPrinter,
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}, {kOptionChannelCount, "4"}},
         "ClipMinOutValues and InkTotal: the least outputs of 4 channels add up to 120 %"},
        {kOptPrinter,
         {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"}, {"InkTotal", "110"}},
         "add up to 120 %"},
        {kOptPrinter,
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "300"}, {kOptionChannelCount, "4"}},
         ""},
        {kOptPrinter,
         {{"ClipMinOutValues", "0.2"}, {"InkTotal", "110"}, {kOptionChannelCount, "4"}},
         ""},
        // A separation builds a printer's tables from the same least outputs.
        {kOptSeparation,
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}, {kOptionChannelCount, "4"}},
         "ClipMinOutValues and InkTotal: the least outputs of 4 channels add up to 120 %"},
        // The links keep a total at every node and clip their outputs by the same floors:
        // an ink-limit link of floors 4 x 30 % and a total of 100 % kept the total and put
        // C, M and Y at 23.3 % on the paper and 0 at full ink.
        {kOptInkLink,
         {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"}, {"InkTotal", "100"}},
         "ClipMinOutValues and InkTotal: the least outputs of 4 channels add up to 120 %, "
         "above the total ink of 100 %"},
        {kOptInkLink, {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"}, {"InkTotal", "120"}}, ""},
        // Floors of outputs that are no inks hold the inks below, not above: an ink-limit
        // link on RGB values with floors of 50 % keeps every ink at most 50 %, and an RGB
        // printer's floors are RGB values. Both were refused as least inks of 150 %. The
        // same floors on inks are still refused.
        {kOptInkLink,
         {{"InkLimitRGB", "1"}, {"ClipMinOutValues", "0.5 0.5 0.5"}, {"InkTotal", "120"}},
         ""},
        {kOptInkLink,
         {{"InkLimitRGB", "0"}, {"ClipMinOutValues", "0.5 0.5 0.5"}, {"InkTotal", "120"}},
         "add up to 150 %"},
        {kOptPrinter,
         {{"ClipMinOutValues", "0.5"},
          {"InkTotal", "120"},
          {kOptionChannelCount, "3"},
          {kOptionChannelSpace, kRGB}},
         ""},
        {kOptPrinter,
         {{"ClipMinOutValues", "0.5"},
          {"InkTotal", "120"},
          {kOptionChannelCount, "3"},
          {kOptionChannelSpace, std::to_string(static_cast<unsigned long>('CMY '))}},
         "add up to 150 %"},
        // "InkLimitRGB" is the ink-limit link's: a printer's floors stay inks.
        {kOptPrinter,
         {{"InkLimitRGB", "1"},
          {"ClipMinOutValues", "0.3"},
          {"InkTotal", "110"},
          {kOptionChannelCount, "4"},
          {kOptionChannelSpace, kCMYK}},
         "add up to 120 %"},
        {kOptLink,
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}, {kOptionChannelCount, "4"}},
         "add up to 120 %"},
        {kOptLinearization,
         {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"},
          {"InkTotal", "100"},
          {"ClipOutValuesMode", "256"}},
         "ClipMinOutValues and InkTotal: a linearization link's output clip holds it to the "
         "total of 100, below the 400 its 4 channels print"},
        // 4 x 25 % of greatest output is 100 %, below a least total of 300 %.
        {kOptPrinter,
         {{"ClipMaxOutValues", "0.25"}, {"InkTotalMinimum", "300"}, {kOptionChannelCount, "4"}},
         "ClipMaxOutValues and InkTotalMinimum: the greatest outputs of 4 channels add up to "
         "100 %, below the least total ink of 300 %"},
        {kOptSeparation,
         {{"ClipMaxOutValues", "1 1 0.25 0.25"}, {"InkTotalMinimum", "300"}},
         "add up to 250 %"},
        {kOptPrinter,
         {{"ClipMaxOutValues", "0.75"}, {"InkTotalMinimum", "300"}, {kOptionChannelCount, "4"}},
         ""},
        // A black point with more black (or more of any ink) than the greatest outputs let
        // through can never be reached.
        {kOptPrinter,
         {{"InkMax", "95 85 85 100"}, {"ClipMaxOutValues", "1 1 1 0.9"}},
         "InkMax and ClipMaxOutValues: channel 4 of the black point asks for 100 %, above the "
         "greatest output of 90 %"},
        {kOptSeparation,
         {{"InkMax", "95 85 85 95 Lock"}, {"ClipMaxOutValues", "0.9"}},
         "channel 1 of the black point asks for 95 %, above the greatest output of 90 %"},
        {kOptPrinter, {{"InkMax", "90 85 85 90"}, {"ClipMaxOutValues", "0.9"}}, ""},
        {kOptPrinter, {{"InkMax", "Auto"}, {"ClipMaxOutValues", "0.9"}}, ""},
        // The search moves 250 by -200 to its least total, 100: a least total of 240 is
        // never reached.
        {kOptPrinter,
         {{"InkTotal", "250"}, {"InkTotalMinimum", "240"}, {"AdjustInkTotal", "-200"}},
         "InkTotalMinimum: a least total of 240 is above the total ink of 100 that "
         "AdjustInkTotal -200 leaves of 250"},
        {kOptPrinter,
         {{"InkTotal", "300"}, {"InkTotalMinimum", "240"}, {"AdjustInkTotal", "-50"}},
         ""},
        // The search lowers 340 to 300 before it moves it: -30 leaves 270, below a least
        // total of 300, where 340 - 30 would pass; a least total of 250 fits it.
        {kOptPrinter,
         {{"InkTotal", "340"}, {"InkTotalMinimum", "300"}, {"AdjustInkTotal", "-30"}},
         "InkTotalMinimum: a least total of 300 is above the total ink of 270 that "
         "AdjustInkTotal -30 leaves of 300"},
        {kOptPrinter,
         {{"InkTotal", "340"}, {"InkTotalMinimum", "250"}, {"AdjustInkTotal", "-30"}},
         ""},
        // A white of 2000 K (x 0.527, y 0.413) and a bluish black (x 0.316, y 0.316).
        {kOptMonitor,
         {{"MntrWhite", "2000"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}},
         "MntrBlackXYZ: a black of chromaticity x 0.316, y 0.316 lies more than 0.15 from the "
         "white's x 0.527, y 0.413"},
        {kOptMonitor,
         {{"MntrWhite", "1600"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}},
         "white's x 0.573, y 0.399"},
        // 0 is the display's own white, known only once measured: the black keeps to the
        // whites a display may have (the first row was refused against D50).
        {kOptMonitor, {{"MntrWhite", "0"}, {"MntrBlackXYZ", "0.6 0.3 0.1"}}, ""},
        {kOptMonitor,
         {{"MntrWhite", "0"}, {"MntrBlackXYZ", "0.8 0.1 0.1"}},
         "MntrBlackXYZ: a black of chromaticity x 0.800, y 0.100 is no neutral of a display"},
        {kOptMonitor,
         {{"MntrWhite", "0"}, {"MntrBlackXYZ", "0.1 0.1 0.8"}},
         "MntrBlackXYZ: a black of chromaticity x 0.100, y 0.100 is no neutral of a display"},
        {kOptMonitor, {{"MntrWhite", "6500"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}}, ""},
        // The least white of the window of every white holds the black to its own
        // chromaticity (x 0.586, y 0.393).
        {kOptMonitor, {{"MntrWhite", "1500"}, {"MntrBlackXYZ", "0.58 0.39 0.03"}}, ""},
        {kOptMonitor, {{"MntrWhite", "1500"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}}, "white's x 0.586"},
        {kOptMonitor, {{"MntrWhite", "2700"}, {"MntrBlackXYZ", "0.46 0.41 0.2"}}, ""},
        // Tone value aims: 50 + 100 %, 50 + 60 %, 25 - 45 %, 75 + 60 %, and aims that fall.
        {kOptLinearization,
         {{"LinearizationTVI", "100"}},
         "LinearizationTVI: channel 1's increase of 100 at 50 % aims at 150 %"},
        {kOptLinearization,
         {{"LinearizationTVI", "0 60"}, {"LinearizationTVI25", "0"}, {"LinearizationTVI75", "0"}},
         "LinearizationTVI: channel 2's increase of 60 at 50 % aims at 110 %"},
        {kOptLinearization,
         {{"LinearizationTVI", "-60"}},
         "LinearizationTVI25: channel 1's increase of -45 at 25 % aims at -20 %"},
        {kOptLinearization,
         {{"LinearizationTVI75", "60"}},
         "LinearizationTVI75: channel 1's increase of 60"},
        {kOptLinearization,
         {{"LinearizationTVI25", "40"}, {"LinearizationTVI", "5"}, {"LinearizationTVI75", "-20"}},
         "channel 1 aims at 65, 55 and 55 % for 25, 50 and 75 %, which do not rise"},
        // An aim of exactly 0 or 100 clips the tones below or above it flat.
        {kOptLinearization,
         {{"LinearizationTVI25", "-25"}},
         "LinearizationTVI25: channel 1's increase of -25 at 25 % aims at 0 %, not strictly "
         "between 0 and 100"},
        {kOptLinearization,
         {{"LinearizationTVI75", "25"}},
         "LinearizationTVI75: channel 1's increase of 25 at 75 % aims at 100 %"},
        // A per-channel list read for device data of fewer channels lost the values past
        // them (six aims on a CMYK chart: the fifth and sixth dropped); values past them
        // that ask for nothing, and one value for all, pass.
        {kOptLinearization,
         {{"LinearizationTVI", "15 15 15 15 15 25"}, {kOptionChannelSpace, kCMYK}},
         "LinearizationTVI: 6 values for the 4 channels of 'CMYK'"},
        {kOptLinearization,
         {{"LinearizationTVI75", "10 10 10 10 10"}, {kOptionChannelSpace, kCMYK}},
         "LinearizationTVI75: 5 values"},
        {kOptPrinter,
         {{"InkMax", "100 100 100 100 20"}, {kOptionChannelSpace, kCMYK}},
         "InkMax: 5 values for the 4 channels of 'CMYK'"},
        // A value past the channels that asks for nothing passes (the link's own test pins
        // the same); the stored four values pass on RGB data. A black point of no ink made
        // the separation's fit give no numbers after the whole work ("table fill: ... -nan");
        // any ink passes, and three zeros on RGB data are its darkest device values.
        {kOptPrinter, {{"InkMax", "100 100 100 100 100"}, {kOptionChannelSpace, kCMYK}}, ""},
        {kOptPrinter, {{"InkMax", "100 100 100 100"}, {kOptionChannelSpace, kRGB}}, ""},
        {kOptPrinter,
         {{"InkMax", "0 0 0 0"}, {kOptionChannelSpace, kCMYK}},
         "InkMax: \"0 0 0 0\" is a black point of no ink"},
        {kOptSeparation,
         {{"InkMax", "0 0 0 0.000001 Lock"}, {kOptionChannelSpace, kCMYK}},
         "InkMax: \"0 0 0 0.000001 Lock\" is a black point of no ink"},
        {kOptLink, {{"InkMax", "0"}}, "InkMax: \"0\" is a black point of no ink"},
        {kOptPrinter, {{"InkMax", "0 0 0 0.5"}, {kOptionChannelSpace, kCMYK}}, ""},
        {kOptPrinter, {{"InkMax", "0 0 0"}, {kOptionChannelSpace, kRGB}}, ""},
        {kOptPrinter,
         {{"ClipMaxOutValues", "1 1 1 1 0.2"}, {kOptionChannelSpace, kCMYK}},
         "ClipMaxOutValues: 5 values"},
        {kOptPrinter,
         {{"ClipMinInValues", "0 0 0 0.1"}, {kOptionChannelSpace, kRGB}},
         "ClipMinInValues: 4 values for the 3 channels of 'RGB"},
        {kOptLinearization,
         {{"LinearizationTVI", "0 0 0 0"},
          {"InkLimitChannel", "100 100 100 100"},
          {kOptionChannelSpace, kRGB}},
         ""},
        {kOptPrinter, {{"ClipMaxInValues", "1 1 1 1 1"}, {kOptionChannelSpace, kCMYK}}, ""},
        {kOptLinearization, {{"LinearizationTVI", "15"}, {kOptionChannelSpace, kRGB}}, ""},
        {kOptLinearization, {{"LinearizationTVI", "15 15 15 15 15 25"}}, ""},
        {kOptLinearization, {{"LinearizationTVI", "18 15 15 20"}}, ""},
        // Aims that rise at the quarters, but a curve through them that stays at 0 % over a
        // range of tones: the calculation refused them once the work had begun.
        {kOptLinearization,
         {{"LinearizationTVI25", "-24.9"}, {"LinearizationTVI75", "24.9"}},
         "of channel 0 (increases -24.9, 0, 24.9 at 25, 50, 75 %): the aim stays at 0 %"},
        {kOptLinearization,
         {{"LinearizationTVI25", "-20"}, {"LinearizationTVI", "-40"}, {"LinearizationTVI75", "24"}},
         "the aim stays at 0 % up to the tone of 5.9 %"},
        {kOptLinearization,
         {{"LinearizationTVI25", "-10"}, {"LinearizationTVI", "-20"}, {"LinearizationTVI75", "10"}},
         ""},
        // The reference-gamut method (13) needs the profile of its gamut.
        {kOptPrinter, {{"PerceptualCompression", "13"}}, "PerceptualCompression: method 13"},
        {kOptPrinter, {{"PerceptualCompression2", "13"}}, "PerceptualCompression2: method 13"},
        {kOptPrinter, {{"SaturationCompression", "13"}}, "SaturationCompression: method 13"},
        {kOptPrinter,
         {{"PerceptualCompression", "13"}, {"RefGamutProfile", "/profiles/reference.icc"}},
         ""},
        {kOptPrinter, {{"PerceptualCompression", "14"}}, ""},
        // A device link has no reference gamut to map onto.
        {kOptLink,
         {{"PerceptualCompression2", "13"}, {"RefGamutProfile", "/profiles/reference.icc"}},
         "PerceptualCompression2: method 13 maps onto a reference gamut, which a device link "
         "has none of"},
        {kOptLink, {{"PerceptualCompression2", "16"}}, ""},
    };
    for (const auto& c : cases)
    {
        std::string set;
        for (const auto& o : c.options)
            set += o.first + "=" + o.second + " ";
        KvString message;
        const long r = KvCheckOptionRelations(Stored, &c.options, c.readers, &message);
        if (*c.named == 0)
        {
            EXPECT_EQ(r, 0) << set << message.c_str();
            continue;
        }
        EXPECT_EQ(r, 3) << set;
        EXPECT_NE(std::string(message.c_str()).find(c.named), std::string::npos)
            << set << ": " << message.c_str();
    }
}

// A relation between rows holds for every kind that reads its rows, the kinds that keep
// them apart on purpose aside: each set of values below is refused (3, naming the rows)
// for exactly the reader groups listed, and answers 0 for every other. A device link
// reads the separation rows of its destination's search, and was held to none of their
// relations (a least total above the total, greatest outputs below the least total, a
// black generation or black point from a profile that is not set); an ink-limit link keeps
// a total below its channel limits, a linearization link's total means something else.
TEST(KvOptionTable, EachRelationHoldsForEveryKindThatReadsItsRows)
{
    const unsigned P = kOptPrinter, L = kOptLink, M = kOptMonitor, I = kOptInkLink,
                   N = kOptLinearization, C = kOptCorrection, K = kOptNamed, S = kOptSeparation;
    const struct
    {
        Options options;
        unsigned refusedBy;
        const char* named;
    } cases[] = {
        {{{"ClipMinOutValues", "0.6"}, {"ClipMaxOutValues", "0.5"}},
         kOptAllProfiles,
         "ClipMinOutValues and ClipMaxOutValues: channel 1 has a minimum of 0.6"},
        {{{"ClipMinOutValues", "-0.6"}, {"ClipMaxOutValues", "1.5"}},
         kOptAllProfiles,
         "ClipMinOutValues and ClipMaxOutValues: channel 1 keeps no tone between paper and "
         "solid"},
        {{{"ClipMinInValues", "0.5"}, {"ClipMaxInValues", "0.4"}},
         kOptAllProfiles,
         "ClipMinInValues and ClipMaxInValues: channel 1"},
        // One of the pair alone is named alone: a maximum of 0 switches its channel off.
        {{{"ClipMaxOutValues", "1 1 1 0"}},
         kOptAllProfiles,
         "ClipMaxOutValues: a maximum of 0 for channel 4 would switch the channel off"},
        {{{"ClipMinInValues", "1"}}, kOptAllProfiles, "ClipMinInValues: channel 1 has a minimum"},
        // A printer reads no channel limits: its inks reach 100.
        {{{"InkTotal", "90"}}, P | S, "InkTotal: 90 is below the largest channel limit of 100"},
        {{{"InkTotal", "200"}, {"InkTotalMinimum", "300"}},
         P | L | S,
         "InkTotalMinimum: a least total of 300 is above the total ink of 200"},
        {{{"InkTotal", "250"}, {"InkTotalMinimum", "240"}, {"AdjustInkTotal", "-200"}},
         P | L | S,
         "InkTotalMinimum: a least total of 240 is above the total ink of 100 that "
         "AdjustInkTotal -200 leaves of 250"},
        {{{"ClipMinOutValues", "0.3 0.3 0.3 0.3"},
          {"InkTotal", "110"},
          {"ClipOutValuesMode", "256"}},
         P | L | I | S | N,
         "ClipMinOutValues and InkTotal: "},
        {{{"ClipMaxOutValues", "0.25 0.25 0.25 0.25"}, {"InkTotalMinimum", "300"}},
         P | L | S,
         "ClipMaxOutValues and InkTotalMinimum: the greatest outputs of 4 channels add up to "
         "100 %, below the least total ink of 300 %"},
        {{{"InkMax", "95 85 85 100"}, {"ClipMaxOutValues", "1 1 1 0.9"}},
         P | S,
         "InkMax and ClipMaxOutValues: channel 4 of the black point asks for 100 %"},
        {{{"BlackGeneration", "RefProfile"}},
         P | L | S | K,
         "BlackGeneration: \"RefProfile\" names the profile of RefProfile, which is not set"},
        {{{"InkMax", "AdobeBPC"}},
         P | L | S | K,
         "InkMax: \"AdobeBPC\" reads the black point from the profile of DstProfile, which is "
         "not set"},
        {{{"MinPatchCount", "100"}, {"MaxPatchCount", "50"}},
         K,
         "MinPatchCount and MaxPatchCount: at least 100 patches"},
        {{{"LinearizationTVI", "100"}}, N, "LinearizationTVI: channel 1's increase of 100"},
        {{{"LinearizationMinSlope", "1"},
          {"LinearizationMaxSlope", "1"},
          {"LinearizationTVI", "10"}},
         N,
         "LinearizationMinSlope and LinearizationMaxSlope: both 1"},
        {{{"MntrLuminance", "10"}, {"MntrBlackXYZ", "12 12 12"}},
         M,
         "MntrBlackXYZ: a black of Y 12 is not below the white luminance of 10"},
        {{{"InkLimitChannel", "0.2"}}, I | N | S, "InkLimitChannel: limits of at most 0.2 %"},
    };
    for (const auto& c : cases)
    {
        std::string set;
        for (const auto& o : c.options)
            set += o.first + "=" + o.second + " ";
        for (const unsigned kind : {P, L, M, I, N, C, K, S})
        {
            SCOPED_TRACE(set + "readers " + std::to_string(kind));
            KvString message;
            const long r = KvCheckOptionRelations(Stored, &c.options, kind, &message);
            if ((c.refusedBy & kind) == 0)
            {
                EXPECT_EQ(r, 0) << message.c_str();
                continue;
            }
            EXPECT_EQ(r, 3);
            EXPECT_NE(std::string(message.c_str()).find(c.named), std::string::npos)
                << message.c_str();
        }
    }
}

// A device link between two CMYK printers: the relations of the separation rows it reads
// refuse their impossible values before any work, naming the rows, as for a printer (a
// list of one value for each of the destination's inks), and so does a row no kind reads. Values it
// uses soundly still build: a total below one full ink, and a black point of 100 % over greatest
// outputs of 0.9 (the link takes the black channel's as its black limit and the clip cuts the other
// inks); every ink of the built link stays within its greatest output and the total.
TEST(KvOptionTable, DeviceLinkHoldsTheRelationsOfTheRowsItReads)
{
    icctest::TempDir dir;
    const std::string srcPath = dir.File("src.icc"), dstPath = dir.File("dst.icc");
    manipfixtures::NewPrinter('CMYK', 5, false)
        ->WriteFile(KvFileSpec(KvString(srcPath.c_str())), 2, true, true);
    manipfixtures::NewPrinter('CMYK', 5, true)
        ->WriteFile(KvFileSpec(KvString(dstPath.c_str())), 2, true, true);
    const struct
    {
        std::vector<std::pair<const char*, const char*>> options;
        const char* named; // empty: built
    } cases[] = {
        {{{"InkTotal", "200"}, {"InkTotalMinimum", "300"}},
         "InkTotalMinimum: a least total of 300 is above the total ink of 200"},
        {{{"ClipMaxOutValues", "0.25"}, {"InkTotalMinimum", "300"}},
         "ClipMaxOutValues and InkTotalMinimum: the greatest outputs of 4 channels add up to "
         "100 %"},
        {{{"BlackGeneration", "RefProfile"}},
         "BlackGeneration: \"RefProfile\" names the profile of RefProfile, which is not set"},
        // One least output stands for each of the destination's four inks: the link kept
        // the total and lowered the floors to 26.7 % on the paper.
        {{{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}},
         "ClipMinOutValues and InkTotal: the least outputs of 4 channels add up to 120 %"},
        {{{"ColorSpaceXYZMatrix", "1 0 0 0 1 0 0 0 1"}},
         "\"ColorSpaceXYZMatrix\" 1 0 0 0 1 0 0 0 1: a \"DeviceLink\" profile does not read it "
         "(no kind of profile reads it)"},
        {{{"InkTotal", "50"}}, ""},
        {{{"InkTotal", "300"},
          {"InkTotalMinimum", "250"},
          {"InkMax", "100 100 100 100"},
          {"ClipMaxOutValues", "0.9"}},
         ""},
    };
    for (const auto& c : cases)
    {
        std::string set;
        for (const auto& o : c.options)
            set += std::string(o.first) + "=" + o.second + " ";
        SCOPED_TRACE(set);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "DeviceLink"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "SrcProfile", srcPath.c_str()), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "DstProfile", dstPath.c_str()), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "GridA2B0", "5"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "DLType", "1"), 0);
        for (const auto& o : c.options)
            ASSERT_EQ(KvSetProfilerOption(profiler, o.first, o.second), 0) << o.first;
        const long r = KvCalcProfile(profiler, profile, nullptr, nullptr);
        if (*c.named != 0)
        {
            EXPECT_EQ(r, 3);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
        else
        {
            ASSERT_EQ(r, 0) << LastError();
            void* link = nullptr;
            ASSERT_EQ(KvGetICCProfileTrafo(&link, profile, 1, 0), 0) << LastError();
            // The total asked for comes first; greatest outputs of 0.9 where given.
            const double asked = std::atof(c.options[0].second);
            const double most = c.options.size() > 1 ? 90.0 : 100.0;
            for (const double t : {0.0, 50.0, 80.0, 100.0})
            {
                const double in[4] = {t, t, t, t};
                double out[16] = {};
                ASSERT_EQ(KvDoTrafo(link, in, out), 0);
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_LE(out[k], most + 0.5) << "channel " << k << " at " << t;
                    sum += out[k];
                }
                EXPECT_LE(sum, asked + 1.0) << "at " << t;
            }
            KvFreeKvTrafoRef(link);
        }
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// Through the interface: the profiler answers the channels of its data, so one least
// output for every channel is held to the total, and a white target to the data's black;
// a linearization link and a monitor refuse their relations before any work.
TEST(KvOptionTable, ProfilerRefusesImpossibleTotalsBeforeAnyWork)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const std::string rgbProfile = TestData("icc/compatibleWithAdobeRGB1998.icc");
    const struct
    {
        const char* type;
        std::vector<std::pair<const char*, const char*>> options;
        const char* named;
    } cases[] = {
        {"Printer",
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}},
         "ClipMinOutValues and InkTotal"},
        // A link without the profiles it joins answered 3 and the internal 2 "without a
        // message".
        {"DeviceLink", {}, "DeviceLink: no source profile (\"SrcProfile\")"},
        {"DeviceLink", {{"DstProfile", rgbProfile.c_str()}}, "no source profile (\"SrcProfile\")"},
        {"DeviceLink",
         {{"SrcProfile", rgbProfile.c_str()}},
         "DeviceLink: no destination profile (\"DstProfile\")"},
        {"Printer",
         {{"InkTotal", "250"}, {"InkTotalMinimum", "240"}, {"AdjustInkTotal", "-200"}},
         "InkTotalMinimum"},
        {"ColorSeparation",
         {{"ClipMinOutValues", "0.3"}, {"InkTotal", "110"}},
         "ClipMinOutValues and InkTotal"},
        {"InkLimitDeviceLink",
         {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"}, {"InkTotal", "100"}},
         "ClipMinOutValues and InkTotal: the least outputs of 4 channels add up to 120 %"},
        {"Printer",
         {{"ClipMaxOutValues", "0.25"}, {"InkTotalMinimum", "300"}},
         "ClipMaxOutValues and InkTotalMinimum"},
        {"Printer",
         {{"InkMax", "95 85 85 100 Lock"}, {"ClipMaxOutValues", "1 1 1 0.8"}},
         "InkMax and ClipMaxOutValues"},
        {"ColorSeparation",
         {{"InkMax", "95 85 85 100"}, {"ClipMaxOutValues", "0.9"}},
         "InkMax and ClipMaxOutValues"},
        // A black start of 100 gives no black at all, and the black point asks for 100 %
        // black: its dark colours were printed CMY only.
        {"Printer",
         {{"BlackStart", "100"}, {"InkMax", "80 70 70 100"}},
         "BlackStart: a black start of 100 leaves every colour without black (BlackGeneration "
         "\"GCR\"), and InkMax \"80 70 70 100\" asks for a black point of 100 % black"},
        {"ColorSeparation",
         {{"BlackStart", "100"}, {"InkMax", "80 70 70 100"}, {"BlackGeneration", "UCR"}},
         "(BlackGeneration \"UCR\")"},
        {"LinearizationDeviceLink", {{"LinearizationTVI", "100"}}, "LinearizationTVI: channel 1"},
        {"LinearizationDeviceLink", {{"LinearizationTVI25", "-25"}}, "aims at 0 %"},
        // Lists of more values than the data's channels lost the values past them.
        {"LinearizationDeviceLink",
         {{"LinearizationTVI", "15 15 15 15 15 25"}},
         "LinearizationTVI: 6 values for the 4 channels of 'CMYK'"},
        {"Printer", {{"ClipMaxOutValues", "1 1 1 1 0.2"}}, "ClipMaxOutValues: 5 values"},
        // A channel's own tone-value target past the data's channels was dropped unread.
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel5", "0 0 50 10 100 0"}},
         "LinearizationTVIChannel5: \"0 0 50 10 100 0\" for channel 5, but 'CMYK' has 4 channels"},
        // An ink split without its channels failed in the calculation as "malformed".
        {"InkSplitDeviceLink", {{"SrcSpace", "CMYK"}}, "InkSplitChannels: not given"},
        // The separation kinds read their black point and their linearization's limits for
        // the data's channels: a value past them used to be dropped with 0.
        {"Printer", {{"InkMax", "0 0 0 0"}}, "InkMax: \"0 0 0 0\" is a black point of no ink"},
        {"Printer", {{"InkMax", "100 100 100 100 30"}}, "InkMax: 5 values for the 4 channels"},
        {"ColorSeparation",
         {{"InkMax", "100 100 100 100 50"}},
         "InkMax: 5 values for the 4 channels of 'CMYK'"},
        {"ColorSeparation",
         {{"InkLimitChannel", "100 100 100 100 80"}, {"ColorSeparationLinearization", "1"}},
         "InkLimitChannel: 5 values for the 4 channels of 'CMYK'"},
        {"InkSplitDeviceLink",
         {{"InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"},
          {"InkLimitChannel", "90 90 90 90 60 60"},
          {"InkSplitLinearization", "1"}},
         "InkLimitChannel: 6 values for the 4 channels of 'CMYK'"},
        {"Monitor", {{"MntrWhite", "2000"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}}, "MntrBlackXYZ"},
        // A total a linearization link cannot keep answered 0 and was dropped: without an
        // output clip the link passed 400 % under a total of 250.
        {"LinearizationDeviceLink",
         {{"InkTotal", "250"}},
         "\"InkTotal\" 250: a \"LinearizationDeviceLink\" profile keeps a total ink only with "
         "the output clipping"},
        // A direct link dropped a total without an output clip and answered 0 (400 % at
        // full inks under 260), and took one for a table of colours that prints no ink.
        {"DirectLink",
         {{"InkTotal", "260"}},
         "\"InkTotal\" 260: a \"DirectLink\" profile keeps a total ink only with the output "
         "clipping"},
        {"DirectLink",
         {{"InkTotal", "260"}, {"ClipMaxOutValues", "1 1 1"}},
         "\"InkTotal\" 260: a \"DirectLink\" profile of 'CMYK' to 'Lab' writes no ink to "
         "limit"},
        // Every link kind keeps a total only where it writes inks: a merged link into RGB
        // took one and answered 0.
        {"MergeDeviceLink",
         {{"SrcProfile", rgbProfile.c_str()},
          {"DstProfile", rgbProfile.c_str()},
          {"InkTotal", "260"}},
         "a \"MergeDeviceLink\" profile of 'RGB' to 'RGB' (a display, \"DstProfile\") writes no "
         "ink"},
        // The reference-gamut method without its profile would quietly be the default.
        {"Printer",
         {{"PerceptualCompression", "13"}},
         "PerceptualCompression: method 13 maps onto the gamut of RefGamutProfile"},
        {"Printer", {{"SaturationCompression2", "13"}}, "SaturationCompression2: method 13"},
        {"DeviceLink", {{"PerceptualCompression2", "13"}}, "PerceptualCompression2: method 13"},
        // A white target no lighter than the measured black (K 100 at L* 16) that the
        // scaling keeps: the whole calculation used to run and fail with 2 naming neither.
        {"Printer",
         {{"WhiteXYZCorrection", "Lab 5 0 0"}, {"MeasurementScaling", "ISO13655"}},
         "WhiteXYZCorrection: the white target \"Lab 5 0 0\" (L* 5.00) lies less than 20 L* "
         "above the measured black (L* 16.00), which MeasurementScaling \"ISO13655\" keeps"},
        {"Printer",
         {{"WhiteXYZCorrection", "Lab 16 0 0"}, {"MeasurementScaling", "ISO15339"}},
         "(L* 16.00) lies less than 20 L* above the measured black (L* 16.00)"},
        // Just above the black, every tone was squashed into one L* step.
        {"Printer",
         {{"WhiteXYZCorrection", "Lab 17 0 0"}, {"MeasurementScaling", "ISO13655"}},
         "(L* 17.00) lies less than 20 L* above the measured black (L* 16.00)"},
        {"Printer",
         {{"WhiteXYZCorrection", "Lab 35.9 0 0"}, {"MeasurementScaling", "ISO13655"}},
         "(L* 35.90) lies less than 20 L* above"},
        // Hues turned so far that the corrected primaries make the white only by taking
        // one of them away: red 180 took red to black, blue 180 blue to L* 0.
        {"Correction", {{"CorrectionRedHue", "180"}}, "CorrectionRedHue, CorrectionGreenHue"},
        {"Correction",
         {{"CorrectionBlueHue", "180"}},
         "CorrectionBlueHue, CorrectionRedChroma, CorrectionGreenChroma, CorrectionBlueChroma: "
         "the corrected primaries make the white only without a positive amount of"},
        // Chroma changes inside their rows whose primaries still make the white, but with a
        // primary at black or below: red -99.9 % made red almost the white (Y 99.7) and took
        // green and blue to L* 2.4 and 0.4; blue +300 % gave blue a luminance below 0.
        {"Correction",
         {{"CorrectionRedChroma", "-99.9"}},
         "the corrected primaries leave green 0.38"},
        {"Correction", {{"CorrectionBlueChroma", "-99.9"}}, "leave red 0.5"},
        {"Correction", {{"CorrectionBlueChroma", "300"}}, "leave blue -13"},
    };
    for (const auto& c : cases)
    {
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        for (const auto& o : c.options)
            ASSERT_EQ(KvSetProfilerOption(profiler, o.first, o.second), 0) << o.first;
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 3) << c.type;
        EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// Values each row used to take whose reader refused them only once the work had begun (a
// channel's tone target that does not start at 0 or whose tones or aims fall, a curve code
// that is a fraction or names no curve, a separation's channel limits without its
// linearization): refused with 3 before the first progress call, naming the key (with its
// channel) and the value at fault.
unsigned long CountProgress(long, long, void* user)
{
    ++*static_cast<int*>(user);
    return 56;
}

// A press's colours of its inks: each ink darkens the paper by its own share.
unsigned long PressModel(const double* in, double* out, void*)
{
    const double c = in[0] / 100.0, m = in[1] / 100.0, y = in[2] / 100.0, k = in[3] / 100.0;
    out[0] = 95.0 * (1.0 - 0.4 * c) * (1.0 - 0.3 * m) * (1.0 - 0.1 * y) * (1.0 - 0.85 * k);
    out[1] = 60.0 * m - 35.0 * c;
    out[2] = 80.0 * y - 40.0 * c - 10.0 * m;
    return 0;
}

TEST(KvOptionTable, ValuesTheirReadersRefuseAreRefusedBeforeAnyWork)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const struct
    {
        const char* type;
        std::vector<std::pair<const char*, const char*>> options;
        std::vector<const char*> named;
    } cases[] = {
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel0", "75 10 25 20"}},
         {"LinearizationTVIChannel0: \"75 10 25 20\"", "pair 1 \"75 10\"", "first increase"}},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel2", "0 0 75 10 25 20 100 0"}},
         {"LinearizationTVIChannel2:", "pair 3 \"25 20\": a tone that does not rise"}},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel1", "0 0 50 10 50 20 100 0"}},
         {"LinearizationTVIChannel1:", "pair 3 \"50 20\""}},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel3", "0 0 50 90 100 0"}},
         {"LinearizationTVIChannel3:", "pair 2 \"50 90\": an aim"}},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel0", "0 0 50 -60 100 0"}},
         {"LinearizationTVIChannel0:", "pair 2 \"50 -60\""}},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel0", "0 0 50 20 100 5"}},
         {"LinearizationTVIChannel0:", "pair 3 \"100 5\": the last increase"}},
        // Between its points the aim curve passes 100 % before the solid.
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel1", "0 0 20 40 100 0"}},
         {"LinearizationTVIChannel1:", "the aim reaches 100 %"}},
        {"Monitor", {{"MntrCurve", "-1.5"}}, {"MntrCurve: \"-1.5\" is not"}},
        {"Monitor", {{"MntrCurve", "-4.9"}}, {"MntrCurve: \"-4.9\""}},
        {"Monitor", {{"MntrCurve", "-0.6"}}, {"MntrCurve: \"-0.6\""}},
        {"Monitor", {{"MntrCurve", "-7"}}, {"MntrCurve: \"-7\""}},
        {"Monitor", {{"MntrCurve", "-23"}}, {"MntrCurve: \"-23\""}},
        {"Monitor", {{"MntrCurve", "-1000"}}, {"MntrCurve: \"-1000\""}},
        // Targets below the least the calibration aims at (it would aim at 10).
        {"Monitor", {{"MntrLuminance", "5"}}, {"MntrLuminance: \"5\"", "from 10 to 10000"}},
        {"Monitor", {{"MntrLuminance", "9.5"}}, {"MntrLuminance: \"9.5\""}},
        {"Monitor", {{"MntrLuminance", "0.01"}}, {"MntrLuminance: \"0.01\""}},
        {"Monitor", {{"MntrBrightness", "9"}}, {"MntrBrightness: \"9\"", "from 10 to 100"}},
        // Quarter aims that rise, a curve between them that falls.
        {"LinearizationDeviceLink",
         {{"LinearizationTVI", "20"}, {"LinearizationTVI25", "40"}, {"LinearizationTVI75", "5"}},
         {"LinearizationTVI25, LinearizationTVI and LinearizationTVI75 of channel 0 (increases "
          "40, 20, 5 at 25, 50, 75 %): the aim falls at the tone of 4"}},
        {"ColorSeparation",
         {{"InkLimitChannel", "20 20 20 20"}},
         {"InkLimitChannel and ColorSeparationLinearization: \"20 20 20 20\" limits channel 1 "
          "to 20 %"}},
        {"ColorSeparation",
         {{"InkLimitChannel", "100 100 100 0"}, {"ColorSeparationLinearization", "0"}},
         {"InkLimitChannel and ColorSeparationLinearization", "channel 4 to 0 %"}},
        {"PreviewProfile",
         {{"InkLimitChannel", "100 90 100 100"}},
         {"InkLimitChannel and ColorSeparationLinearization", "channel 2 to 90 %"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options.front().first + std::string(" ") + c.options.front().second);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        // The setter refuses a value of a row (and keeps it); a relation holds only at the
        // calculation.
        for (const auto& o : c.options)
            KvSetProfilerOption(profiler, o.first, o.second);
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        int progress = 0;
        EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), 3);
        EXPECT_EQ(progress, 0) << LastError();
        for (const char* named : c.named)
            EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
    // The sound neighbours reach the work: a target that starts and ends at 0 with rising
    // tones and aims, whole curve codes, channel limits the linearization keeps.
    const struct
    {
        const char* type;
        const char* key;
        const char* value;
    } sound[] = {{"LinearizationDeviceLink", "LinearizationTVIChannel0", "0 0 25 10 75 5 100 0"},
                 {"Monitor", "MntrCurve", "-2"},
                 {"Monitor", "MntrCurve", "-22"},
                 {"Monitor", "MntrCurve", "-1"},
                 {"Monitor", "MntrLuminance", "10"},
                 {"Monitor", "MntrBrightness", "10"},
                 {"ColorSeparation", "InkLimitChannel", "100 100 100 100"}};
    for (const auto& c : sound)
    {
        Options options = {{c.key, c.value}};
        KvString message;
        EXPECT_EQ(KvCheckOption(c.key, c.value, &message), 0) << message.c_str();
        EXPECT_EQ(KvCheckOptionRelations(Stored, &options, ~0u, &message), 0) << message.c_str();
    }
    // A display target below the calibration's least is refused as it is set, too.
    void* monitor = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerOption(monitor, "ProfileType", "Monitor"), 0);
    for (const auto& [key, value] :
         {std::pair{"MntrLuminance", "0.01"}, std::pair{"MntrLuminance", "9.5"},
          std::pair{"MntrBrightness", "9"}})
        EXPECT_EQ(KvSetProfilerOption(monitor, key, value), 3) << key << " " << value;
    EXPECT_EQ(KvSetProfilerOption(monitor, "MntrLuminance", "10"), 0) << LastError();
    KvFreeKvProfilerRef(monitor);
    Options linearized = {{"InkLimitChannel", "20 20 20 20"},
                          {"ColorSeparationLinearization", "1"}};
    KvString message;
    EXPECT_EQ(KvCheckOptionRelations(Stored, &linearized, kOptSeparation, &message), 0)
        << message.c_str();
    // Known to hold fewer than four inks: the linearization is not built.
    linearized[kOptionChannelCount] = "3";
    EXPECT_EQ(KvCheckOptionRelations(Stored, &linearized, kOptSeparation, &message), 3);
    EXPECT_NE(message.find("four inks or more"), -1) << message.c_str();
}

// A small RGB device: white, primaries, secondaries, black and greys.
const double kRgb[11][3] = {{255, 255, 255}, {255, 0, 0},   {0, 255, 0},    {0, 0, 255},
                            {0, 255, 255},   {255, 0, 255}, {255, 255, 0},  {0, 0, 0},
                            {128, 128, 128}, {64, 64, 64},  {192, 192, 192}};
const double kRgbLab[11][3] = {{95, 0, 0},     {54, 80, 67},  {88, -86, 83}, {32, 79, -108},
                               {91, -48, -14}, {60, 98, -61}, {92, -20, 90}, {5, 0, 0},
                               {54, 0, 0},     {27, 0, 0},    {78, 0, 0}};
unsigned long RgbDevice(int i, double* v, void*)
{
    for (int c = 0; c < 3; ++c)
        v[c] = kRgb[i][c];
    return 0;
}
unsigned long RgbMeasured(int i, double* v, void*)
{
    for (int c = 0; c < 3; ++c)
        v[c] = kRgbLab[i][c];
    return 0;
}

// Refusals that need only the options, the profiles' headers and the data's colour type:
// the profiles a kind is made of, a profile file that is not there, channel limits a road
// cannot keep, correction options that leave no white, a merged link's exception colours,
// a link on the destination's own tables with a black limit, a chart of no device type or
// of no patches, an RGB printer's total below 300; and the data sets a road cannot work
// without (a display fit or test, a direct link, an edited profile, an adaptation, a
// separation without their sets or with one alone, a linearized printer of data of another
// device than its reference, named colours of sets of other counts or of other orders). Each
// answered only once the work had begun (some with reasons naming no option, or 7 and 10 with
// none); now before the first progress call, naming the option or the sets and the kind. Their
// sound neighbours reach the work.
TEST(KvOptionTable, RefusalsOfTheOptionsAndTheDataTypeComeBeforeAnyWork)
{
    icctest::TempDir dir;
    const std::string cmyk = dir.File("cmyk.icc");
    manipfixtures::NewPrinter('CMYK', 5, false)
        ->WriteFile(KvFileSpec(KvString(cmyk.c_str())), 2, true, true);
    const std::string rgb = TestData("icc/compatibleWithAdobeRGB1998.icc");
    const std::string missing = dir.File("missing.icc");
    const std::string text = dir.File("chart.txt");
    {
        std::ofstream out(text);
        out << "CGATS.17\nBEGIN_DATA_FORMAT\nRGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n";
    }
    const std::string gray = TestData("icc/Gray.icc");
    const char* c4 = cmyk.c_str();
    // Named colours of CMYK and of RGB device values.
    // Lightness 0: the tag's no-colour codes (L* 0, a* and b* -128).
    const auto namedFile = [&](const char* name, const KvMatrix& device, bool colourless = false)
    {
        KvMatrix colours(3, 2, 'Lab ');
        for (int i = 0; i < 2; ++i)
            colours.SetColVector(i, colourless ? KvVector(3, 'Lab ', 0.0, -128.0, -128.0)
                                               : KvVector(3, 'Lab ', 50.0 + 20 * i, 10.0, -10.0));
        KvICCProfileAuto named;
        named.SetColors(KvColorChart(device, colours, nullptr));
        named.AddDescriptionTag(name, 0);
        const std::string file = dir.File(name);
        named.WriteFile(KvFileSpec(KvString(file.c_str())), 2, true, true);
        return file;
    };
    KvMatrix cmykValues(4, 2, 'CMYK'), rgbValues(3, 2, 'RGB ');
    cmykValues.SetColVector(0, KvVector(4, 'CMYK', 100.0, 0.0, 0.0, 0.0));
    cmykValues.SetColVector(1, KvVector(4, 'CMYK', 0.0, 100.0, 0.0, 0.0));
    rgbValues.SetColVector(0, KvVector(3, 'RGB ', 255.0, 0.0, 0.0));
    rgbValues.SetColVector(1, KvVector(3, 'RGB ', 0.0, 255.0, 0.0));
    const std::string namedCmyk = namedFile("named-cmyk.icc", cmykValues);
    const std::string namedRgb = namedFile("named-rgb.icc", rgbValues);
    const std::string namedNone = namedFile("named-none.icc", cmykValues, true);
    // Chart texts of named colours: device values and colours of three patches, numbered
    // or named; the colours also in another order and one short.
    const auto chartText = [](const char* key, const char* fields, std::vector<std::string> rows)
    {
        std::string t = std::string("CGATS.17\nBEGIN_DATA_FORMAT\n") + key + " " + fields +
                        "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(rows.size()) +
                        "\nBEGIN_DATA\n";
        for (const std::string& r : rows)
            t += r + "\n";
        return t + "END_DATA\n";
    };
    const char* inks = "CMYK_C CMYK_M CMYK_Y CMYK_K";
    const char* labFields = "LAB_L LAB_A LAB_B";
    const std::string namedInks =
        chartText("SAMPLE_ID", inks, {"1 100 0 0 0", "2 0 100 0 0", "3 0 0 100 0"});
    const std::string namedLab =
        chartText("SAMPLE_ID", labFields, {"1 55 -37 -50", "2 48 74 -3", "3 89 -5 93"});
    const std::string namedLabShort =
        chartText("SAMPLE_ID", labFields, {"1 55 -37 -50", "2 48 74 -3"});
    const std::string namedLabReordered =
        chartText("SAMPLE_ID", labFields, {"1 55 -37 -50", "3 89 -5 93", "2 48 74 -3"});
    const std::string spotInks =
        chartText("SAMPLE_NAME", inks, {"Cyan 100 0 0 0", "Magenta 0 100 0 0", "Yellow 0 0 100 0"});
    const std::string spotLabReordered = chartText(
        "SAMPLE_NAME", labFields, {"Magenta 48 74 -3", "Cyan 55 -37 -50", "Yellow 89 -5 93"});
    // Numbered alike, named otherwise: the ids say nothing of the names.
    const std::string idNamedInks =
        chartText("SAMPLE_ID", (std::string("SAMPLE_NAME ") + inks).c_str(),
                  {"1 Cyan 100 0 0 0", "2 Magenta 0 100 0 0", "3 Yellow 0 0 100 0"});
    const std::string idNamedLabSwapped =
        chartText("SAMPLE_ID", (std::string("SAMPLE_NAME ") + labFields).c_str(),
                  {"1 Magenta 55 -37 -50", "2 Cyan 48 74 -3", "3 Yellow 89 -5 93"});
    const std::string idNamedLab =
        chartText("SAMPLE_ID", (std::string("SAMPLE_NAME ") + labFields).c_str(),
                  {"1 Cyan 55 -37 -50", "2 Magenta 48 74 -3", "3 Yellow 89 -5 93"});
    // Two colours of one name: a name finds one colour.
    const std::string spotInksTwice =
        chartText("SAMPLE_NAME", inks, {"Cyan 100 0 0 0", "Magenta 0 100 0 0", "Cyan 0 0 100 0"});
    const std::string spotLabTwice = chartText(
        "SAMPLE_NAME", labFields, {"Cyan 55 -37 -50", "Magenta 48 74 -3", "Cyan 89 -5 93"});
    using Pairs = std::vector<std::pair<const char*, const char*>>;
    struct Case
    {
        const char* type;
        unsigned long data; // the device data's type; 0: none
        Pairs options;
        long code; // 0: reaches the work (or builds)
        std::vector<std::string> named;
        bool deviceOnly = false;   // the device set without its measured set
        int patches = 11;          // 0: empty sets
        bool measuredOnly = false; // the measured set without its device set
        bool spectra = false;      // the measured set as reflectance spectra
    };
    const Case cases[] = {
        // The 10 degree observer is read by the recomputation of spectra under the light
        // with "Auto" alone: with Lab data, another method or a light given as XYZ it was
        // dropped and the profile made for the 2 degree one.
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D50"},
          {"DstIllumination", "D65 10 Degrees"},
          {"AdaptationType", "Auto"}},
         3,
         {"DstIllumination: \"D65 10 Degrees\" asks for the 10 Degrees observer",
          "the measured set holds no spectra", "a measured set of 'Lab'"}},
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D50"},
          {"DstIllumination", "D65 10 Degrees"},
          {"AdaptationType", "Bradford"}},
         3,
         {"DstIllumination: \"D65 10 Degrees\"",
          "the method (AdaptationType) is not \"Auto\" (AdaptationType \"Bradford\""},
         false,
         11,
         false,
         true},
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D50"},
          {"DstIllumination", "XYZ 95.05 100 108.88 10 Degrees"},
          {"AdaptationType", "Auto"}},
         3,
         {"the light of DstIllumination is no spectrum or light name"},
         false,
         11,
         false,
         true},
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D50 10 Degrees"}, {"DstIllumination", "D65"}},
         3,
         {"SrcIllumination: \"D50 10 Degrees\"", "not \"Auto\" (AdaptationType \"\""}},
        // On that road only the destination light is read: an observer after the source
        // light was dropped, the profile the same as without it.
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D65 10 Degrees"},
          {"DstIllumination", "D50"},
          {"AdaptationType", "Auto"}},
         3,
         {"SrcIllumination: \"D65 10 Degrees\" asks for the 10 Degrees observer, which is "
          "read from DstIllumination alone"},
         false,
         11,
         false,
         true},
        {"Printer",
         'CMYK',
         {{"SrcIllumination", "D50"},
          {"DstIllumination", "D65 10 Degrees"},
          {"AdaptationType", "auto"}},
         0,
         {},
         false,
         11,
         false,
         true},
        // The profiles a kind is made of.
        {"MergeDeviceLink",
         'CMYK',
         {{"MergeMethod", "1"}},
         3,
         {"MergeDeviceLink: no source profile (\"SrcProfile\")",
          "ProfileType \"MergeDeviceLink\""}},
        {"MergeDeviceLink",
         'CMYK',
         {{"MergeMethod", "1"}, {"SrcProfile", c4}},
         3,
         {"no destination profile (\"DstProfile\")"}},
        {"EditProfile", 'CMYK', {}, 3, {"EditProfile: no source profile (\"SrcProfile\")"}},
        {"LinearizePrinter",
         'CMYK',
         {},
         3,
         {"LinearizePrinter: no reference profile (\"RefProfile\")"}},
        {"MergePrinter", 'CMYK', {}, 3, {"MergePrinter: no reference profile (\"RefProfile\")"}},
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", c4}},
         3,
         {"OptimizeColors: no destination profile (\"DstProfile\")"}},
        {"OptimizeDeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}},
         3,
         {"OptimizeDeviceLink: no link profile (\"Src2DstProfile\")"}},
        {"PreviewProfile", 'CMYK', {}, 3, {"PreviewProfile: no source profile (\"SrcProfile\")"}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Auto"}},
         3,
         {"Monitor: no source profile (\"SrcProfile\")", "\"MntrMode\" \"Auto\""}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Auto"}, {"SrcProfile", c4}},
         3,
         {"\"MntrMode\" \"Auto\" takes its targets from an RGB display profile", "'CMYK'"}},
        // A display test of a source that is no profile, a grey display's profile or no
        // measurements; targets beside the modes that keep none; a fit without data.
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", text.c_str()}},
         3,
         {"SrcProfile \"" + text + "\" holds no readable ICC profile", "\"MntrMode\" \"Test\""}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", gray.c_str()}},
         3,
         {"\"MntrMode\" \"Test\" tests the measurements against an RGB display profile",
          "\"SrcProfile\" \"" + gray + "\"", "colour space 'GRAY'"}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", missing.c_str()}},
         12,
         {"SrcProfile: \"" + missing + "\" cannot be read"}},
        // A fit or a test without pairs of the display's RGB values and the light measured
        // of them: no sets, empty sets, one set alone.
        {"Monitor",
         0,
         {{"MntrMode", "0"}},
         3,
         {"\"MntrMode\" \"0\" fits a display profile to pairs of the display's RGB values",
          "the device set holds 0 patches, the measured set 0"}},
        {"Monitor",
         0,
         {{"MntrMode", "Profile"}},
         3,
         {"\"MntrMode\" \"Profile\" fits a display profile to pairs",
          "the device set holds 0 patches, the measured set 0"}},
        {"Monitor",
         0,
         {{"MntrMode", "Test"}, {"SrcProfile", rgb.c_str()}},
         3,
         {"\"MntrMode\" \"Test\" tests the \"SrcProfile\" against pairs",
          "the device set holds 0 patches, the measured set 0"}},
        {"Monitor",
         0,
         {{"MntrMode", "Auto"}, {"SrcProfile", rgb.c_str()}},
         3,
         {"\"MntrMode\" \"Auto\" fits a display profile to pairs",
          "the device set holds 0 patches, the measured set 0"}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", rgb.c_str()}},
         3,
         {"\"MntrMode\" \"Test\"", "the device set holds 0 patches, the measured set 0"},
         false,
         0},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Profile"}},
         3,
         {"\"MntrMode\" \"Profile\"", "the device set holds 11 patches, the measured set 0"},
         true},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Auto"}, {"SrcProfile", rgb.c_str()}},
         3,
         {"\"MntrMode\" \"Auto\"", "the device set holds 11 patches, the measured set 0"},
         true},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", rgb.c_str()}},
         3,
         {"\"MntrMode\" \"Test\"", "the device set holds 0 patches, the measured set 11"},
         false,
         11,
         true},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Test"}, {"SrcProfile", rgb.c_str()}, {"MntrLuminance", "80"}},
         3,
         {"\"MntrLuminance\" 80: the \"MntrMode\" \"Test\""}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Init"}, {"MntrBlackXYZ", "1 1 1"}},
         3,
         {"\"MntrBlackXYZ\" 1 1 1: the \"MntrMode\" \"Init\" calibrates nothing"}},
        {"Monitor",
         'RGB ',
         {{"MntrMode", "Profile"}, {"MntrWhite", "6500"}},
         3,
         {"\"MntrWhite\" 6500: the \"MntrMode\" \"Profile\""}},
        {"Printer",
         'CMYK',
         {{"RefProfile", missing.c_str()}},
         12,
         {"RefProfile: \"" + missing + "\" cannot be read"}},
        // Channel limits the road cannot keep.
        {"LinearizationDeviceLink",
         'CMYK',
         {{"RefProfile", rgb.c_str()}, {"InkLimitChannel", "90 90 90 90"}},
         3,
         {"\"InkLimitChannel\" 90 90 90 90: \"LinearizationDeviceLink\" profiles keep"}},
        {"LinearizationDeviceLink",
         'CMYK',
         {{"LinearizationType", "Curves"}, {"InkLimitChannel", "90 90 90 90"}},
         3,
         {"\"InkLimitChannel\" 90 90 90 90", "not measured \"Curves\""}},
        {"LinearizationDeviceLink",
         'CMYK',
         {{"InkLimitChannel", "90 90"}},
         3,
         {"\"InkLimitChannel\" 90 90: 2 limits for the 4 channels of the data"}},
        {"InkSplitDeviceLink",
         'CMYK',
         {{"InkSplitChannels", "Auto"}, {"InkLimitChannel", "90 90 90 90"}},
         3,
         {"\"InkLimitChannel\" 90 90 90 90: \"InkSplitDeviceLink\"", "InkSplitLinearization"}},
        // Correction options that leave no white.
        {"Correction",
         0,
         {{"CorrectionRedHue", "100"},
          {"CorrectionGreenHue", "-100"},
          {"CorrectionBlueHue", "100"}},
         3,
         {"CorrectionRedHue, CorrectionGreenHue, CorrectionBlueHue", "positive amount of green"}},
        {"Correction",
         0,
         {{"CorrectionTemperature", "20000"}, {"CorrectionGreenPurple", "1000"}},
         3,
         {"CorrectionTemperature, CorrectionGreenPurple", "the D50 white's Z"}},
        // Data sets given to kinds made of their rows alone were passed over with 0.
        {"Correction",
         'CMYK',
         {},
         3,
         {"profiler data: a \"Correction\" profile reads no data sets (the device set holds "
          "11 patches, the measured set 11)"}},
        {"ChromaCorrection", 'CMYK', {}, 3, {"\"ChromaCorrection\" profile reads no data sets"}},
        // So with every kind that reads none: a link of two profiles, an ink-limit link, a
        // preview.
        {"DeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}},
         3,
         {"profiler data: a \"DeviceLink\" profile reads no data sets (the device set holds "
          "11 patches, the measured set 11): it links its source and destination profiles"}},
        {"InkLimitDeviceLink",
         'CMYK',
         {{"InkTotal", "280"}},
         3,
         {"an \"InkLimitDeviceLink\" profile reads no data sets"}},
        {"PreviewProfile",
         'CMYK',
         {{"SrcProfile", c4}},
         3,
         {"a \"PreviewProfile\" profile reads no data sets"},
         true},
        // A merged link's exception colours, a link on the destination's tables.
        {"MergeDeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"DLExceptions", "1"}},
         3,
         {"\"DLExceptions\" 1: a \"MergeDeviceLink\" keeps no exception colours"}},
        {"MergeDeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"DLOptimizeExceptions", "2"}},
         3,
         {"\"DLOptimizeExceptions\" 2"}},
        {"DeviceLink",
         0,
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"DLType", "0"}, {"InkMax", "100 100 100 80"}},
         3,
         {"\"InkMax\" 100 100 100 80 with \"DLType\" 0"}},
        // A black limit on a direct link, an RGB ink-limit link of two limits.
        {"DirectLink",
         'CMYK',
         {{"InkMax", "100 100 100 80"}},
         3,
         {"\"InkMax\" 100 100 100 80: a \"DirectLink\" profile"}},
        {"InkLimitDeviceLink",
         0,
         {{"InkLimitRGB", "1"}, {"InkLimitChannel", "90 90"}},
         3,
         {"\"InkLimitChannel\" 90 90: 2 limits, \"InkLimitRGB\" 1"}},
        // A chart of no device type, of a polar type, of no patches; an RGB printer's total.
        {"TestchartColors",
         0,
         {{"DCSDataType", "Lab"}, {"MaxPatchCount", "50"}},
         3,
         {"\"DCSDataType\" \"Lab\" is no device type"}},
        {"TestchartColors",
         0,
         {{"DCSDataType", "HSV"}, {"MaxPatchCount", "50"}},
         3,
         {"\"DCSDataType\" \"HSV\" is a polar type"}},
        {"TestchartColors",
         0,
         {},
         3,
         {"MinPatchCount and MaxPatchCount: both 0", "\"TestchartColors\""}},
        {"TestchartColors", 'CMYK', {}, 3, {"MinPatchCount and MaxPatchCount: both 0"}},
        {"Printer",
         'RGB ',
         {{"InkTotal", "200"}},
         3,
         {"\"InkTotal\" 200: an 'RGB ' printer profile sets no ink amounts"}},
        // Black options on a printer of no black channel were passed over with 0.
        {"Printer",
         'RGB ',
         {{"BlackGeneration", "UCR"}, {"BlackStart", "20"}},
         3,
         {"\"BlackGeneration\" UCR: a black generation, which an 'RGB ' printer profile cannot "
          "keep: its device space has no black channel"}},
        {"Printer", 'RGB ', {{"BlackStart", "20"}}, 3, {"\"BlackStart\" 20"}},
        {"Printer", 'RGB ', {{"BlackWidth", "50"}}, 3, {"\"BlackWidth\" 50"}},
        {"Printer", 'RGB ', {{"PreferBlackTAC", "1"}}, 3, {"\"PreferBlackTAC\" 1"}},
        {"Printer", 'RGB ', {{"MultiColorStart", "50"}}, 3, {"\"MultiColorStart\" 50"}},
        {"Printer",
         'RGB ',
         {{"MultiColorGeneration", "3"}},
         3,
         {"\"MultiColorGeneration\" 3: a generation of extra inks, which an 'RGB ' printer"}},
        {"Printer", 'RGB ', {{"PreservePrimaries", "50"}}, 3, {"\"PreservePrimaries\" 50"}},
        {"Printer", 'RGB ', {{"MultiColorInkSplitting", "1"}}, 3, {"\"MultiColorInkSplitting\" 1"}},
        // An RGB black point of fewer values than channels would be dropped.
        {"Printer",
         'RGB ',
         {{"InkMax", "90"}},
         3,
         {"InkMax: \"90\" gives 1 value for the 3 channels of 'RGB ' data"}},
        {"Printer", 'RGB ', {{"InkMax", "10 90"}}, 3, {"InkMax: \"10 90\" gives 2 values"}},
        // Kinds that need data, or a black point below an ink-limit link's own ramp.
        {"NamedColors", 0, {}, 3, {"NamedColors: no data set (DCSData or PCSData)"}},
        // Device values alone take their colours through a reference of as many channels.
        {"NamedColors",
         'CMYK',
         {{"RefProfile", rgb.c_str()}},
         3,
         {"RefProfile: a 'RGB ' profile of 3 device channels, the device set (DCSData) has 4 "
          "('CMYK')"},
         true},
        {"Printer", 0, {}, 3, {"\"Printer\": no measurement data", "no \"RefProfile\""}},
        // Roads that fit pairs, find whites, separate a chart or re-tone a reference for the
        // device of the data, without those data (or with one set alone, or of another
        // device); a set without the colours of a white keeps its code, 7.
        {"DirectLink",
         0,
         {},
         3,
         {"\"DirectLink\" fits its table to pairs",
          "the device set holds 0 patches, the measured set 0"}},
        {"DirectLink",
         'CMYK',
         {},
         3,
         {"\"DirectLink\"", "the device set holds 11 patches, the measured set 0"},
         true},
        {"EditProfile",
         0,
         {{"SrcProfile", c4}},
         3,
         {"\"EditProfile\" fits its model to pairs",
          "the device set holds 0 patches, the measured set 0"}},
        {"EditProfile",
         'CMYK',
         {{"SrcProfile", c4}},
         3,
         {"\"EditProfile\"", "the device set holds 0 patches, the measured set 11"},
         false,
         11,
         true},
        {"Adaptation",
         0,
         {},
         7,
         {"\"Adaptation\" adapts the white of the device set",
          "the device set holds 0 patches, the measured set 0"}},
        {"Adaptation",
         'CMYK',
         {},
         7,
         {"\"Adaptation\"", "the device set holds 0 patches, the measured set 11"},
         false,
         11,
         true},
        {"ColorSeparation",
         0,
         {},
         3,
         {"\"ColorSeparation\" is built from a printer's chart",
          "the device set holds 0 patches, the measured set 0"}},
        {"ColorSeparation",
         'CMYK',
         {},
         3,
         {"\"ColorSeparation\"", "the device set holds 0 patches, the measured set 0"},
         false,
         0},
        {"LinearizePrinter",
         'RGB ',
         {{"RefProfile", c4}},
         3,
         {"RefProfile: a 'CMYK' profile, but the device set holds 11 patches of 'RGB '",
          "\"LinearizePrinter\" re-tones the reference"}},
        {"LinearizePrinter",
         0,
         {{"RefProfile", c4}},
         3,
         {"RefProfile: a 'CMYK' profile, but the device set holds 0 patches:"}},
        {"InkLimitDeviceLink",
         0,
         {{"InkLimitChannel", "90 90 90 90"}, {"InkTotal", "300"}, {"InkMax", "10 10 10 100"}},
         3,
         {"InkMax, InkLimitChannel and InkTotal: the black point \"10 10 10 100\" lies below"}},
        // A grid of more nodes than a table holds on the data's channels, whether the
        // value alone or the preset beside it makes the table (each value is a grid).
        {"Printer",
         'CMYK',
         {{"GridA2B0", "255"}},
         3,
         {"GridA2B0: 255 points on 4 channels are 4228250625 table nodes, more than 2146689"}},
        {"Printer",
         'CMYK',
         {{"ProfileSize", "-2"}, {"GridA2B1", "60"}},
         3,
         {"GridA2B1: 60 points on 4 channels are 12960000 table nodes"}},
        // Profiles of the wrong kind for their role, named with the builders' codes.
        {"DeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"AbstProfile", c4}},
         3,
         {"\"AbstProfile\": a profile from 'CMYK' to", "is no abstract profile"}},
        {"DeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"DLMergeProfile", gray.c_str()}},
         36,
         {"\"DLMergeProfile\": a profile from '",
          "is no device link from the source's 'CMYK' values to the "
          "destination's"}},
        {"OptimizeDeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"Src2DstProfile", c4}},
         36,
         {"\"Src2DstProfile\": a profile from 'CMYK' to", "is no device link from the source's"}},
        // Named colours to optimize: a source of no named colours, or of device values
        // of another channel count than the destination's.
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}},
         3,
         {"OptimizeColors: a destination and a named-colour source profile"}},
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", namedRgb.c_str()}, {"DstProfile", c4}},
         23,
         {"device values of another channel count than the profile"}},
        // Named colours that hold no colour (as "NamedColors" writes device values nobody
        // measured) were optimised toward L* 0.
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", namedNone.c_str()}, {"DstProfile", c4}},
         3,
         {"the source's named colours hold no colour", "\"Color0\", \"Color1\""}},
        // Without a device set the measurements are taken one per named colour: another
        // count fell back to the colours unoptimised.
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", namedCmyk.c_str()}, {"DstProfile", c4}},
         3,
         {"OptimizeColors: the measured set (PCSData) holds 11 patches, the source's named "
          "colours 2"},
         false,
         11,
         true},
        // A linearization link without pairs of data and without a destination's model,
        // or with sets that do not pair; mixed inks over a base whose inks the data lack.
        {"LinearizationDeviceLink",
         0,
         {},
         3,
         {"\"LinearizationDeviceLink\" computes its curves from pairs",
          "(\"DstProfile\", not given)", "the device set holds 0 patches, the measured set 0"}},
        {"LinearizationDeviceLink",
         'CMYK',
         {{"LinearizationType", "G7"}},
         3,
         {"\"LinearizationDeviceLink\"", "the device set holds 11 patches, the measured set 0"},
         true},
        {"LinearizationDeviceLink",
         'CMYK',
         {{"DstProfile", c4}},
         3,
         {"(\"DstProfile\", given", "the device set holds 0 patches, the measured set 11"},
         false,
         11,
         true},
        {"MergePrinter",
         'RGB ',
         {{"RefProfile", c4}},
         3,
         {"ink channel outside the model: the data's 3 channels ('RGB') do not hold the "
          "base's 4 inks ('CMYK')"}},
        {"MergePrinter", 0, {{"RefProfile", c4}}, 3, {"the data's 0 channels"}},
        // A merged link of the first method without the pairs it takes its spot inks from.
        {"MergeDeviceLink",
         0,
         {{"SrcProfile", c4}, {"DstProfile", c4}},
         3,
         {"\"MergeDeviceLink\" (\"MergeMethod\" 0) mixes the spot inks",
          "the device set holds 0 patches, the measured set 0"}},
        {"MergeDeviceLink",
         'CMYK',
         {{"SrcProfile", c4}, {"DstProfile", c4}},
         3,
         {"\"MergeDeviceLink\"", "the device set holds 11 patches, the measured set 0"},
         true},
        // The sound neighbours.
        {"MergeDeviceLink",
         'CMYK',
         {{"MergeMethod", "1"}, {"SrcProfile", c4}, {"DstProfile", c4}},
         0,
         {}},
        {"OptimizeColors", 'CMYK', {{"SrcProfile", namedCmyk.c_str()}, {"DstProfile", c4}}, 0, {}},
        {"OptimizeColors",
         'CMYK',
         {{"SrcProfile", namedCmyk.c_str()}, {"DstProfile", c4}},
         0,
         {},
         false,
         2,
         true},
        {"LinearizationDeviceLink", 0, {{"DstProfile", c4}}, 0, {}},
        {"MergeDeviceLink", 'CMYK', {{"SrcProfile", c4}, {"DstProfile", c4}}, 0, {}},
        {"MergePrinter", 'CMYK', {{"RefProfile", c4}}, 0, {}},
        {"Printer", 'CMYK', {{"GridA2B0", "33"}}, 0, {}},
        {"Monitor", 'RGB ', {{"MntrMode", "Auto"}, {"SrcProfile", rgb.c_str()}}, 0, {}},
        {"Monitor", 'RGB ', {{"MntrMode", "Test"}, {"SrcProfile", rgb.c_str()}}, 0, {}},
        {"Monitor", 'RGB ', {{"MntrMode", "Profile"}}, 0, {}},
        {"Monitor", 0, {{"MntrMode", "Init"}}, 0, {}},
        {"LinearizationDeviceLink", 'CMYK', {{"InkLimitChannel", "90 90 90 90"}}, 0, {}},
        {"InkSplitDeviceLink",
         'CMYK',
         {{"InkSplitChannels", "Auto"},
          {"InkLimitChannel", "90 90 90 90"},
          {"InkSplitLinearization", "1"}},
         0,
         {}},
        {"Correction", 0, {{"CorrectionRedHue", "10"}, {"CorrectionGreenHue", "-10"}}, 0, {}},
        {"DeviceLink",
         0,
         {{"SrcProfile", c4}, {"DstProfile", c4}, {"DLType", "1"}, {"InkMax", "100 100 100 80"}},
         0,
         {}},
        {"TestchartColors", 0, {{"MinPatchCount", "20"}}, 0, {}},
        {"InkLimitDeviceLink", 0, {{"InkLimitRGB", "1"}, {"InkLimitChannel", "90 90 90"}}, 0, {}},
        {"Printer", 'RGB ', {{"InkTotal", "300"}}, 0, {}},
        {"Printer",
         'RGB ',
         {{"BlackGeneration", "GCR"},
          {"BlackStart", "0"},
          {"BlackWidth", "100"},
          {"PreferBlackTAC", "0"},
          {"MultiColorStart", "-1"},
          {"MultiColorGeneration", "0"},
          {"PreservePrimaries", "-1"},
          {"MultiColorInkSplitting", "0"}},
         0,
         {}},
        {"Printer", 'RGB ', {{"InkMax", "90 90 90"}}, 0, {}},
        {"NamedColors", 'CMYK', {}, 0, {}},
        {"NamedColors", 'CMYK', {{"RefProfile", c4}}, 0, {}, true},
        {"DirectLink", 'CMYK', {}, 0, {}},
        {"EditProfile", 'CMYK', {{"SrcProfile", c4}}, 0, {}},
        // Data of another side than the table an edit re-computes: a CMYK-to-Lab fit for
        // the Lab outputs of A2B0, an RGB one for the CMYK outputs of B2A0 (refused 23 by
        // the model's channels after the fit).
        {"EditProfile",
         'CMYK',
         {{"SrcProfile", c4}, {"A2B0EditMode", "4"}},
         10,
         {"A2B0EditMode 4: the table A2B0 is re-computed on its output side",
          "the device set (DCSData) holds 'CMYK' values of 4 channels"}},
        {"EditProfile",
         'RGB ',
         {{"SrcProfile", c4}, {"B2A0EditMode", "4"}},
         10,
         {"B2A0EditMode 4: the table B2A0 is re-computed on its output side, device values of "
          "'CMYK' (4 channels)"}},
        // Named colours pair each device value with the colour of the same patch: sets of
        // other counts, or two texts numbering or naming their patches in other orders.
        {"NamedColors",
         0,
         {{"DCSData", namedInks.c_str()}, {"PCSData", namedLabShort.c_str()}},
         3,
         {"\"NamedColors\" pairs each device value with the colour of the same patch",
          "the device set holds 3 patches, the measured set 2"}},
        {"NamedColors",
         0,
         {{"DCSData", namedInks.c_str()}, {"PCSData", namedLabReordered.c_str()}},
         3,
         {"patch 2 is SAMPLE_ID \"2\" in \"DCSData\" but \"3\" in \"PCSData\""}},
        {"NamedColors",
         0,
         {{"DCSData", spotInks.c_str()}, {"PCSData", spotLabReordered.c_str()}},
         3,
         {"patch 1 is SAMPLE_NAME \"Cyan\" in \"DCSData\" but \"Magenta\" in \"PCSData\""}},
        {"NamedColors",
         0,
         {{"DCSData", idNamedInks.c_str()}, {"PCSData", idNamedLabSwapped.c_str()}},
         3,
         {"patch 1 is SAMPLE_NAME \"Cyan\" in \"DCSData\" but \"Magenta\" in \"PCSData\""}},
        {"NamedColors",
         0,
         {{"DCSData", idNamedInks.c_str()}, {"PCSData", idNamedLab.c_str()}},
         0,
         {}},
        {"NamedColors",
         0,
         {{"DCSData", spotInksTwice.c_str()}, {"PCSData", spotLabTwice.c_str()}},
         3,
         {"\"NamedColors\": patches 1 and 3 are both named \"Cyan\""}},
        {"NamedColors", 0, {{"DCSData", namedInks.c_str()}, {"PCSData", namedLab.c_str()}}, 0, {}},
        {"ColorSeparation", 'CMYK', {}, 0, {}},
        {"LinearizePrinter", 'CMYK', {{"RefProfile", c4}}, 0, {}},
    };
    KvVectorDataSet cmykData, rgbData, lab, rgbLab;
    KvInitVectorDataSet(&cmykData, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&rgbData, 'RGB ', RgbDevice, nullptr);
    KvInitVectorDataSet(&lab, 'Lab ', Measured, nullptr);
    KvInitVectorDataSet(&rgbLab, 'Lab ', RgbMeasured, nullptr);
    KvVectorDataSet spectra;
    KvInitVectorDataSet(&spectra, 'refl', Spectra, nullptr);
    for (const Case& c : cases)
    {
        std::string set = c.type;
        for (const auto& o : c.options)
            set += std::string(" ") + o.first + "=" + o.second;
        SCOPED_TRACE(set);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        for (const auto& o : c.options)
            ASSERT_EQ(KvSetProfilerOption(profiler, o.first, o.second), 0) << LastError();
        if (c.data != 0)
            ASSERT_EQ(KvSetProfilerData(profiler, c.patches,
                                        c.measuredOnly     ? nullptr
                                        : c.data == 'RGB ' ? &rgbData
                                                           : &cmykData,
                                        c.deviceOnly       ? nullptr
                                        : c.spectra        ? &spectra
                                        : c.data == 'RGB ' ? &rgbLab
                                                           : &lab),
                      0);
        int progress = 0;
        const long r = KvCalcProfile(profiler, profile, CountProgress, &progress);
        if (c.code != 0)
        {
            EXPECT_EQ(r, c.code) << LastError();
            EXPECT_EQ(progress, 0) << LastError();
            for (const std::string& named : c.named)
                EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
        }
        else
            EXPECT_TRUE(r == 0 || progress > 0) << r << " " << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
    // Roads the table's rows cannot hold: a profile handle that holds no profile, and the
    // mixed-ink calculator, whose inks come from the chart whatever model is set.
    {
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        void* unread = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "DeviceLink"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "DstProfile", c4), 0);
        ASSERT_EQ(KvSetOptionProfile(profiler, "SrcProfile", unread), 0);
        int progress = 0;
        EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), 3);
        EXPECT_EQ(progress, 0);
        EXPECT_NE(LastError().find("SrcProfile: the profile handle given holds no profile"),
                  std::string::npos)
            << LastError();
        KvFreeKvProfilerRef(profiler);
        KvFreeICCProfileRef(unread);
        KvFreeICCProfileRef(profile);
    }
    {
        void* mixer = KvNewMixProfilerRef();
        void* profile = KvNewICCProfileRef();
        void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', PressModel, nullptr);
        ASSERT_EQ(KvSetProfilerOption(mixer, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerTrafo(mixer, model), 0);
        int progress = 0;
        EXPECT_EQ(KvCalcProfile(mixer, profile, CountProgress, &progress), 3);
        EXPECT_EQ(progress, 0);
        EXPECT_NE(LastError().find("no patches to take inks from"), std::string::npos)
            << LastError();
        EXPECT_NE(LastError().find("the device set holds 0 patches, the measured set 0"),
                  std::string::npos)
            << LastError();
        // Without a base, every ink is taken from its solid: a chart without the black
        // solid (its first 8 patches) was refused so only after the work had begun.
        KvVectorDataSet cmykData, lab;
        KvInitVectorDataSet(&cmykData, 'CMYK', Device, nullptr);
        KvInitVectorDataSet(&lab, 'Lab ', Measured, nullptr);
        for (const int patches : {8, 9})
        {
            SCOPED_TRACE(patches);
            ASSERT_EQ(KvSetProfilerData(mixer, patches, &cmykData, &lab), 0);
            progress = 0;
            const long r = KvCalcProfile(mixer, profile, CountProgress, &progress);
            if (patches == 8)
            {
                EXPECT_EQ(r, 9);
                EXPECT_EQ(progress, 0);
                EXPECT_NE(LastError().find("channel 4 is not printed as a solid"),
                          std::string::npos)
                    << LastError();
            }
            else
                EXPECT_TRUE(r == 0 || progress > 0) << r << " " << LastError();
        }
        KvFreeKvProfilerRef(mixer);
        KvFreeKvTrafoRef(model);
        KvFreeICCProfileRef(profile);
    }
}

// A printer's device set beside no measured set, or one of another patch count, more or
// fewer (as data sets or as the chart texts "DCSData" / "PCSData"), and chart text that is
// no chart: each used to fail inside the fit (or drop the unpaired device values), naming
// neither the sets nor the counts. Now refused before
// the first progress call, naming the sets (or the options) and both counts.
TEST(KvOptionTable, PrinterSetsOfOtherCountsAreRefusedBeforeAnyWork)
{
    const auto chart = [](bool device, int patches)
    {
        std::string text = device ? "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M "
                                    "CMYK_Y CMYK_K\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                                  : "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A "
                                    "LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (int i = 0; i < patches; ++i)
        {
            text += std::to_string(i + 1);
            for (int c = 0; c < (device ? 4 : 3); ++c)
                text += " " + std::to_string(device ? kDevice[i][c] : kLab[i][c]);
            text += "\n";
        }
        return text + "END_DATA\n";
    };
    const std::string dcs11 = chart(true, 11), dcs9 = chart(true, 9), pcs11 = chart(false, 11),
                      pcs9 = chart(false, 9);
    const struct
    {
        bool sets; // the device set handed over as data, without a measured set
        const char *dcs, *pcs;
        const char* named; // nullptr: reaches the work
    } cases[] = {
        {true, nullptr, nullptr, "the device set holds 11 patches but the measured set 0"},
        {false, dcs11.c_str(), nullptr, "\"DCSData\" holds 11 patches but the measured set 0"},
        {false, dcs9.c_str(), pcs11.c_str(), "\"DCSData\" holds 9 patches but \"PCSData\" 11"},
        {false, dcs11.c_str(), pcs9.c_str(), "\"DCSData\" holds 11 patches but \"PCSData\" 9"},
        {false, "this is no chart", pcs11.c_str(), "DCSData: \"this is no chart\""},
        {false, dcs11.c_str(), "this is no chart", "PCSData: \"this is no chart\""},
        {false, dcs11.c_str(), pcs11.c_str(), nullptr},
    };
    KvVectorDataSet cmykData;
    KvInitVectorDataSet(&cmykData, 'CMYK', Device, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named != nullptr ? c.named : "sound");
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Printer"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        if (c.sets) ASSERT_EQ(KvSetProfilerData(profiler, 11, &cmykData, nullptr), 0);
        // Chart text that does not read is refused where it is set.
        long set = 0;
        if (c.dcs != nullptr) set = KvSetProfilerOption(profiler, "DCSData", c.dcs);
        if (set == 0 && c.pcs != nullptr) set = KvSetProfilerOption(profiler, "PCSData", c.pcs);
        if (set != 0)
        {
            EXPECT_EQ(set, 3);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
            KvFreeICCProfileRef(profile);
            KvFreeKvProfilerRef(profiler);
            continue;
        }
        int progress = 0;
        const long r = KvCalcProfile(profiler, profile, CountProgress, &progress);
        if (c.named != nullptr)
        {
            EXPECT_NE(r, 0);
            EXPECT_EQ(progress, 0) << LastError();
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
        else
            EXPECT_TRUE(r == 0 || progress > 0) << r << " " << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// Strong chroma changes that keep every primary a primary (at least 1 % of the luminance
// it has at the corrected white without the change), and a white alone, still build.
TEST(KvOptionTable, CorrectionChromaChangesThatKeepThePrimariesBuild)
{
    const std::pair<const char*, const char*> kept[] = {
        {"CorrectionRedChroma", "-99"},
        {"CorrectionRedChroma", "500"},
        {"CorrectionGreenChroma", "-99"},
        {"CorrectionGreenChroma", "1000"},
        {"CorrectionBlueChroma", "-99"},
        {"CorrectionBlueChroma", "50"},
        // A warm white alone: blue carries 0.7 % of it, as the primaries make it.
        {"CorrectionTemperature", "-3000"},
    };
    for (const auto& [key, value] : kept)
    {
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Correction"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, key, value), 0);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 0)
            << key << " " << value << ": " << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// Rows whose value is a word of a fixed set take those words only (as their reader
// spells them), and the modes and grids their builder uses: anything else is refused
// with 3 naming the option and what it takes, by the setter and again by the calculation
// before any work, never read as a default.
TEST(KvOptionTable, WordsCodesAndGridsOfTheirReaders)
{
    const struct
    {
        const char* type;
        const char* key;
        std::vector<const char*> refused, taken;
        const char* named;
    } rows[] = {
        {"InkLimitDeviceLink",
         "InkLimitMode",
         {"Clip", "CLIP", "clipping", "scale", "1"},
         {"clip", "0"},
         "InkLimitMode: \"%s\" is not one of \"clip\" or 0"},
        {"Printer",
         "OOGMethod",
         {"nonsense", "0", "34", "de2000", "21abc"},
         {"dE2000", "DeltaE-2000", "dE00", "21", "-1", "Perceptual", "Delta-CMC 1:1"},
         "OOGMethod: \"%s\" is not a colour-difference name as the mode reader spells it"},
        {"Printer", "OOGMethod1", {"no such metric"}, {"dE76"}, "OOGMethod1: \"%s\""},
        {"Printer", "OOGMethod2", {"-2"}, {"33"}, "OOGMethod2: \"%s\""},
        {"DeviceLink", "DLOptimizationMode", {"nonsense"}, {"2"}, "OOGMethod: \"%s\""},
        {"Monitor",
         "MntrMode",
         {"test", "Calibrate", "1"},
         {"Test", "Auto", "0"},
         "MntrMode: \"%s\" is not one of \"Test\", \"Init\""},
        {"ChromaCorrection",
         "ChromaCompressionMode",
         {"4", "7", "200", "-1"},
         {"0", "3"},
         "ChromaCompressionMode: \"%s\" is not a whole number from 0 to 3"},
        {"ChromaCorrection",
         "ChromaCompressionSpace",
         {"nonsense", "CMYK", "RGB", "XYZ"},
         {"Lcs", "lch", "LCh-uv", "HSV"},
         "ChromaCompressionSpace: \"%s\" is not one of \"HLS\""},
        {"Printer",
         "GridB2A0",
         {"1", "130"},
         {"0", "2", "129"},
         "GridB2A0: \"%s\" is not one of the grid sizes (0 for the preset's, else at least 2)"},
        {"Printer", "GridA2B1", {"1"}, {"0", "2"}, "GridA2B1: \"%s\""},
        {"TestchartColors",
         "Order",
         {"rows", "shuffled"},
         {"Random", "strips"},
         "Order: \"%s\" is not one of \"Random\", \"Strips\""},
        // Colour types by their whole names (any type name used to be stored).
        {"TestchartColors",
         "DCSDataType",
         {"CMYKx", "my CMYK", "cmyk", "Foo", "CIESpace"},
         {"CMYK", "RGB", "6CLR", "CMY"},
         "DCSDataType: \"%s\" is not the name of a colour type"},
        {"InkSplitDeviceLink",
         "SrcSpace",
         {"rgb", "Nonsense", "DevSpace"},
         {"CMYK", "RGB", "Lab"},
         "SrcSpace: \"%s\" is not the name of a colour type"},
        // Rows no wider than their readers: a smoothing switch, the three table edits, the
        // input curve kinds of the low four bits, the profile versions the writer makes.
        {"Printer", "SmoothA2B0", {"50", "-100", "2"}, {"0", "1"}, "SmoothA2B0: \"%s\""},
        {"EditProfile", "B2A2EditMode", {"8", "128", "255"}, {"0", "7"}, "B2A2EditMode: \"%s\""},
        {"Printer",
         "ClipInValuesMode",
         {"3", "15", "16", "4294967295"},
         {"0", "2"},
         "ClipInValuesMode: \"%s\""},
        // Its reason read "not one of the a profile version ... from 0 to 4".
        {"Printer",
         "ProfileFormat",
         {"1", "3"},
         {"0", "2", "4", "04", "+4"},
         "ProfileFormat: \"%s\" is not a profile version: 0 (the profile's own), 2 or 4"},
        // Its reason gave the range 0 to 94, which holds 40 and 63.
        {"Printer",
         "Rendering",
         {"31", "40", "63", "95", "-1"},
         {"0", "30", "64", "94"},
         "Rendering: \"%s\" is not a rendering code: 0 to 30, or 64 to 94 (a code with the "
         "out-of-gamut marking flag 64)"},
    };
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    for (const auto& r : rows)
    {
        for (const char* value : r.taken)
        {
            void* profiler = KvNewKvProfilerRef();
            EXPECT_EQ(KvSetProfilerOption(profiler, r.key, value), 0)
                << r.key << " " << value << ": " << LastError();
            KvFreeKvProfilerRef(profiler);
        }
        for (const char* value : r.refused)
        {
            SCOPED_TRACE(std::string(r.key) + " " + value);
            const std::string named = KvString::printf(r.named, value).c_str();
            void* profiler = KvNewKvProfilerRef();
            void* profile = KvNewICCProfileRef();
            ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", r.type), 0);
            ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
            EXPECT_EQ(KvSetProfilerOption(profiler, r.key, value), 3);
            EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
            ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
            EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 3);
            EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
            KvFreeICCProfileRef(profile);
            KvFreeKvProfilerRef(profiler);
        }
    }
    // The engine setting: the out-of-gamut method by its names and numbers only.
    EXPECT_EQ(KvKaleidonSetOption("OOGMethod", "nonsense"), 3);
    EXPECT_NE(LastError().find("OOGMethod: \"nonsense\" is not a colour-difference name"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(KvKaleidonSetOption("OOGMethod", "dE2000"), 0);
    EXPECT_EQ(KvKaleidonSetOption("OOGMethod", "dE76"), 0); // the default again
}

// A handle of the wrong kind is named as such: a link given as a linearization, a
// transform from CIE colours to device values given as a printer model.
// A profile type that is none (stored though refused, or imported from a profile's stored
// settings) stopped the calculation as "unknown profile type", naming neither key nor value.
TEST(KvOptionTable, AnUnknownProfileTypeIsNamed)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Banana!"), 3);
    ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
    EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 3);
    EXPECT_NE(LastError().find("ProfileType: \"Banana!\" is no profile type (one of \"Printer\", "),
              std::string::npos)
        << LastError();
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
}

TEST(KvOptionTable, WrongHandleKindsAreNamed)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    void* link = KvNewKvLink16Ref();
    EXPECT_EQ(KvCalcLinearization(link, 11, &dcs, &pcs, nullptr), 3);
    EXPECT_NE(LastError().find("KvCalcLinearization: the handle holds a link, not a linearization"),
              std::string::npos)
        << LastError();
    void* mc = KvNewKvMCLink16Ref();
    EXPECT_EQ(KvCalcGrayBalance(mc, 11, &dcs, &pcs), 3);
    EXPECT_NE(LastError().find("holds a multi-channel link"), std::string::npos) << LastError();
    void* lin = KvNewKvLinearizationRef();
    EXPECT_EQ(KvCalcLinearization(lin, 1, &dcs, &pcs, nullptr), 3);
    EXPECT_NE(LastError().find("KvCalcLinearization: no data"), std::string::npos) << LastError();
    KvFreeKvLinearizationRef(lin);
    KvFreeKvTrafoRef(mc);
    KvFreeKvLink16Ref(link);

    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    void* b2a = KvNewCustomTrafoRef(3, 4, 'Lab ', 'CMYK', nullptr, nullptr);
    ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
    ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0);
    ASSERT_EQ(KvSetProfilerTrafo(profiler, b2a), 0);
    // Refused before any work, with or without data beside it.
    for (int patches : {11, 0})
    {
        SCOPED_TRACE(patches);
        ASSERT_EQ(KvSetProfilerData(profiler, patches, &dcs, &pcs), 0);
        int progress = 0;
        EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), 10);
        EXPECT_EQ(progress, 0);
        EXPECT_NE(LastError().find("converts 'Lab' to 'CMYK': a printer model takes device values"),
                  std::string::npos)
            << LastError();
    }
    KvFreeKvTrafoRef(b2a);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
}

// The reserved name of a data base's own information is refused on every road that stores
// options, with the setter's code and message: an options file that brings it (a path
// into it, a second information block read as an entry, a path inside a block) is refused
// whole and changes nothing; it used to be stored and read back empty after an export.
// The file's own information block is no option and passes; a profile's settings and a
// reference profile's go through the import list, which never lets it through.
TEST(KvOptionTable, EveryRoadRefusesTheReservedName)
{
    icctest::TempDir dir;
    const std::string path = dir.File("options.txt");
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    const char* const refused[] = {
        "ProfileType = Printer\n_DBInfo/x = 1\n",
        "ProfileType = Printer\n/_DBInfo/x = 1\n",
        "_DBInfo =\n{\nV = 1\n}\nProfileType = Printer\n_DBInfo = x\n",
        "ProfileType = Printer\nBlock =\n{\n_DBInfo/x = 1\n}\n",
    };
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        std::ofstream(path, std::ios::binary) << text;
        void* profiler = KvNewKvProfilerRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
        EXPECT_EQ(KvImportProfilerOptions(profiler, file), 3);
        EXPECT_NE(LastError().find("\"_DBInfo\" is a reserved name, no option"), std::string::npos)
            << LastError();
        const KvDataBase* store = static_cast<QuillProfiler*>(profiler)->GetOptions();
        EXPECT_EQ(store->GetCount(), 1);
        EXPECT_EQ(std::string(store->GetString("InkTotal", "").c_str()), "300");
        KvFreeKvProfilerRef(profiler);
    }
    std::ofstream(path, std::ios::binary) << "_DBInfo =\n{\nV = 1\n}\nProfileType = Printer\n";
    void* profiler = KvNewKvProfilerRef();
    EXPECT_EQ(KvImportProfilerOptions(profiler, file), 0) << LastError();
    char out[KV_PROFILER_OPTION_BUFFER] = {};
    EXPECT_EQ(KvGetProfilerOption(profiler, "ProfileType", out), 0);
    EXPECT_STREQ(out, "Printer");
    KvFreeKvProfilerRef(profiler);
    KvFreeFileSpecRef(file);

    for (const char* key : {"_DBInfo", "_DBInfo/x", "/_DBInfo/x"})
        EXPECT_FALSE(QuillProfiler::IsImportableOption(key, "1")) << key;
}

// A path key ("MeasurementCorrection/x") gives its option entries beneath it; the option's
// own value was then skipped by the check before any work, and "MeasurementCorrection"
// "abc" calculated a whole profile with 0. The value is checked all the same; a sound
// value with such an entry still passes.
TEST(KvOptionTable, AnOptionWithEntriesBeneathItIsCheckedAllTheSame)
{
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {{"MeasurementCorrection", "abc"},
                 {"InkTotal", "-5"},
                 {"PerceptualCompression", "99"},
                 {"GridB2A0", "255"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        QuillProfiler p;
        p.SetOption("ProfileType", "Printer");
        p.SetOption(c.key, c.value);
        p.SetOption(std::string(c.key).append("/x").c_str(), "1");
        ASSERT_NE(p.GetOptions()->GetDB(c.key), nullptr);
        std::string message;
        try
        {
            p.CheckOptions();
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u);
            message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        }
        EXPECT_EQ(message.find(std::string(c.key) + ": \"" + c.value + "\""), 0u) << message;
    }
    QuillProfiler p;
    p.SetOption("ProfileType", "Printer");
    p.SetOption("MeasurementCorrection", "1");
    p.SetOption("MeasurementCorrection/x", "1");
    EXPECT_NO_THROW(p.CheckOptions());
}

// The reference-gamut method maps onto the gamut of a device's colours: a device link (by
// handle or by file), an abstract or a named-colour profile, a null handle or one never
// read is refused naming the option before any work; the link used to be taken, its
// device values read as colours, with 0 and tables near the default method's. A display's
// profile (a source gamut) passes.
TEST(KvOptionTable, ReferenceGamutIsTheProfileOfADevicesColours)
{
    icctest::TempDir dir;
    auto profileOfClass = [](unsigned long deviceClass)
    {
        KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
        profile->Header().deviceClass = static_cast<unsigned int>(deviceClass);
        profile->AddDescriptionTag("reference", 0);
        return profile;
    };
    KvSmartPtr<KvICCProfile> link = profileOfClass('link'), abstract = profileOfClass('abst'),
                             named = profileOfClass('nmcl'), unread(new KvICCProfile(), true);
    const std::string linkPath = dir.File("link.icc");
    link->WriteFile(KvFileSpec(linkPath.c_str(), kFolderNone), 2, true, true);
    const struct
    {
        const char* method;
        KvICCProfile* profile; // by handle; null with a path: by file
        const char* path;
        const char* fault;
    } cases[] = {
        {"PerceptualCompression", link.Get(), nullptr, "a device link"},
        {"SaturationCompression2", link.Get(), nullptr, "a device link"},
        {"PerceptualCompression", nullptr, linkPath.c_str(), "a device link"},
        {"PerceptualCompression2", abstract.Get(), nullptr, "an abstract profile"},
        {"SaturationCompression", named.Get(), nullptr, "a named-colour profile"},
        {"PerceptualCompression", nullptr, nullptr, "a null handle"},
        {"PerceptualCompression", unread.Get(), nullptr, "a profile never read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.fault);
        QuillProfiler p;
        p.SetOption("ProfileType", "Printer");
        EXPECT_EQ(p.SetOption(c.method, "13"), 0);
        if (c.path != nullptr)
            p.SetOption("RefGamutProfile", c.path);
        else
            EXPECT_EQ(p.SetOptionProfile("RefGamutProfile", c.profile), 0);
        std::string message;
        try
        {
            p.CalcProfile(nullptr);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u);
            message = e.what();
        }
        EXPECT_NE(message.find(std::string(c.method) +
                               ": method 13 maps onto the gamut of RefGamutProfile, which was "
                               "given as " +
                               c.fault),
                  std::string::npos)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
    KvSmartPtr<KvICCProfile> display(new KvICCProfile(), true);
    display->ReadFile(
        KvFileSpec(TestData("icc/compatibleWithAdobeRGB1998.icc").c_str(), kFolderNone),
        KvICCProfile::kReadAll);
    QuillProfiler p;
    p.SetOption("ProfileType", "Printer");
    p.SetOption("PerceptualCompression", "13");
    EXPECT_EQ(p.SetOptionProfile("RefGamutProfile", display.Get()), 0);
    EXPECT_NO_THROW(p.CheckOptions());
}

// "InkMax" is the device black of an ink-limit link, the most ink it gives: a black point
// below the ink the limits give the neutrals near it turned the neutral ramp back (80 %
// of every ink to 72.6 %, 100 % to 50 %) with 0; it is refused naming the options. A link
// built from sound options gives a neutral ramp whose every ink rises to its black.
TEST(KvOptionTable, InkLimitLinkNeutralRisesToItsBlack)
{
    const struct
    {
        std::vector<std::pair<const char*, const char*>> options;
        const char* named; // empty: built, its neutral ramp rising
    } cases[] = {
        {{{"InkMax", "50 50 50 50"}},
         "InkMax, InkLimitChannel and InkTotal: the black point \"50 50 50 50\" lies below the "
         "ink the limits give the neutrals near it: channel 1 (cyan) of the neutral ramp falls "
         "from"},
        {{{"InkMax", "50 50 50 50"}, {"InkLimitMode", "clip"}}, "the black point \"50 50 50 50\""},
        {{{"InkMax", "100 100 100 60"}, {"InkTotal", "400"}},
         "channel 4 (black) of the neutral ramp"},
        {{}, ""},
        {{{"InkTotal", "300"}}, ""},
        {{{"InkMax", "100 100 100 100"}, {"InkTotal", "320"}, {"InkLimitChannel", "95 90 90 100"}},
         ""},
    };
    for (const auto& c : cases)
    {
        std::string set;
        for (const auto& o : c.options)
            set += std::string(o.first) + "=" + o.second + " ";
        SCOPED_TRACE(set);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "InkLimitDeviceLink"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        for (const auto& o : c.options)
            ASSERT_EQ(KvSetProfilerOption(profiler, o.first, o.second), 0) << o.first;
        const long r = KvCalcProfile(profiler, profile, nullptr, nullptr);
        if (*c.named != 0)
        {
            EXPECT_EQ(r, 3);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
        else
        {
            ASSERT_EQ(r, 0) << LastError();
            void* link = nullptr;
            ASSERT_EQ(KvGetICCProfileTrafo(&link, profile, 1, 0), 0) << LastError();
            double before[4] = {0, 0, 0, 0};
            for (int step = 0; step <= 50; ++step)
            {
                const double t = 2.0 * step;
                const double in[4] = {t, t, t, t};
                double out[16] = {};
                ASSERT_EQ(KvDoTrafo(link, in, out), 0);
                for (int k = 0; k < 4; ++k)
                {
                    // A table's interpolation may wobble by a hair.
                    EXPECT_GE(out[k], before[k] - 0.1) << "channel " << k << " at " << t;
                    before[k] = std::max(before[k], out[k]);
                }
            }
            KvFreeKvTrafoRef(link);
        }
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// The kinds that share a reader group read different parts of it: a value the caller gives
// for a row its kind never reads is refused (3, naming the row and the kind) instead of
// dropped, as an ink limit for a test chart was, whose patches then reached every ink at
// 100 %. The rows each kind does read pass this check.
// A kind given one row: refused before any work with 3 naming the row, its value and the
// kind, or (a row the kind reads) never refused for it, whatever else the calculation
// answers. A refused value emptied again is no value: nothing is refused for it then
// (emptyAgain; a whole calculation of the kind).
// A kind as a refusal names it: "an" before a vowel, else "a".
std::string AKind(const std::string& type)
{
    return std::string(std::strchr("AEIOU", type[0]) != nullptr ? "an" : "a") + " \"" + type + "\"";
}

struct KindRow
{
    const char* type;
    const char* key;
    const char* value;
    bool refused;
};

void ExpectRefusedOrRead(const KindRow& c, KvVectorDataSet& dcs, KvVectorDataSet& pcs,
                         bool emptyAgain)
{
    SCOPED_TRACE(std::string(c.type) + " " + c.key + " " + c.value);
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, c.key, c.value), 0) << LastError();
    ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
    const long result = KvCalcProfile(profiler, profile, nullptr, nullptr);
    const std::string named = std::string("\"") + c.key + "\" " + c.value + ": " + AKind(c.type) +
                              " profile does not read it";
    if (c.refused)
    {
        EXPECT_EQ(result, 3);
        EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
    }
    else if (result != 0)
        EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
    if (c.refused && emptyAgain)
    {
        ASSERT_EQ(KvSetProfilerOption(profiler, c.key, ""), 0);
        if (KvCalcProfile(profiler, profile, nullptr, nullptr) != 0)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
    }
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
}

TEST(KvOptionTable, EachKindOfASharedGroupRefusesTheRowsItNeverReads)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const KindRow cases[] = {
        {"TestchartColors", "InkMax", "0 0 0 0", true},
        {"TestchartColors", "InkMax", "100 100 100 0", true},
        {"TestchartColors", "MaxChannels", "1", true},
        {"TestchartColors", "BlackGeneration", "GCR", true},
        {"TestchartColors", "OOGMethod", "dE76", true},
        {"TestchartColors", "OptimizationLimit", "1", true},
        {"TestchartColors", "InkTotal", "300", false},
        {"TestchartColors", "Order", "Strips", false},
        {"NamedColors", "MinPatchCount", "20", true},
        {"NamedColors", "InkMax", "90", true},
        {"NamedColors", "MixInkMode", "1", true},
        {"NamedColors", "CalculateDCSMode", "0", false},
        {"NamedColors", "MaxChannels", "2", false},
        {"OptimizeColors", "CalculateDCSMode", "1", true},
        {"OptimizeColors", "StripLength", "10", true},
        {"OptimizeColors", "OptimizationLimit", "1", false},
    };
    for (const auto& c : cases)
        ExpectRefusedOrRead(c, dcs, pcs, true);
}

// One rule for every kind: a value the caller sets for a row the kind never reads is
// refused before any work, naming the row and the kind, whether the table gives the row to
// other kinds only (an ink limit asked of a linearization link, a channel map of a
// printer) or the kind's builder passes it over (the channel map of an ink split on an
// ink-limit link, data rows on a link that reads no data, the grid of a display profile).
// The correction kinds read none of each other's rows, an ink split no black point, a
// linearized or merged printer no pure black of "Exceptions". Rows the table gives to
// several groups (a device link builds its destination's separation; every kind reads the
// total ink and the channel order) pass. A row no kind reads is refused for every kind. A
// preset passes: an options file holding rows of other kinds (and a row no kind reads),
// imported and used for another kind; the caller's own value set after it is refused.
TEST(KvOptionTable, EveryKindRefusesTheRowsItNeverReads)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const char* const reversed = "4 4 0 3 1 2 2 1 3 0";
    icctest::TempDir profiles;
    const std::string cmykPath = profiles.File("cmyk.icc");
    manipfixtures::NewPrinter('CMYK', 5, false)
        ->WriteFile(KvFileSpec(KvString(cmykPath.c_str())), 2, true, true);
    const KindRow cases[] = {
        // Rows of other readers only.
        {"Monitor", "InkMax", "50", true},
        {"Printer", "InkSplitChannels", reversed, true},
        {"Printer", "LinearizationTVI", "20", true},
        {"Printer", "MntrLuminance", "80", true},
        {"Printer", "InkLimitMode", "clip", true},
        {"LinearizationDeviceLink", "InkMax", "50 50 50 50", true},
        {"LinearizationDeviceLink", "BlackGeneration", "80", true},
        {"LinearizationDeviceLink", "MultiColorStart", "50", true},
        {"LinearizationDeviceLink", "InkSplitChannels", reversed, true},
        {"Correction", "InkLimitChannel", "90", true},
        // Rows of the kind's group (or of every kind) its builder never reads.
        {"InkLimitDeviceLink", "InkSplitChannels", reversed, true},
        {"InkLimitDeviceLink", "InkSplitLinearization", "1", true},
        {"InkLimitDeviceLink", "BrightenerCorrection", "1", true},
        {"InkLimitDeviceLink", "MeasurementCompression", "50", true},
        {"InkLimitDeviceLink", "SmoothA2B0", "1", true},
        {"InkLimitDeviceLink", "SrcIllumination", "A", true},
        {"InkLimitDeviceLink", "GridB2A0", "33", true},
        {"InkSplitDeviceLink", "InkLimitMode", "clip", true},
        {"InkSplitDeviceLink", "InkLimitRGB", "1", true},
        {"Monitor", "GridA2B0", "33", true},
        {"Monitor", "GridB2A0", "33", true},
        // A preview's grids are its own, a linearization link's table has 2 points.
        {"PreviewProfile", "GridA2B0", "33", true},
        {"PreviewProfile", "GridB2A0", "33", true},
        {"LinearizationDeviceLink", "GridA2B0", "33", true},
        {"LinearizationDeviceLink", "GridGamut", "17", true},
        {"ColorSeparation", "GridA2B0", "33", false},
        {"InkSplitDeviceLink", "InkMax", "100 100 100 80", true},
        {"LinearizePrinter", "Exceptions", "1", true},
        {"MergePrinter", "Exceptions", "1", true},
        // The ink-mixing rows, which the printer and link groups share: read by a merged
        // printer and a merged link only (they used to be dropped unread by the others).
        {"Printer", "MixInkOpacity", "50", true},
        {"Printer", "MixInkCurveType", "3", true},
        {"LinearizePrinter", "MixInkMode", "1", true},
        {"DeviceLink", "MergeMethod", "1", true},
        {"DirectLink", "MixInkConversion", "2", true},
        {"OptimizeDeviceLink", "MixInkOpacity", "50", true},
        {"InkSplitDeviceLink", "MixInkCurveCorrection", "10", true},
        {"InkLimitDeviceLink", "MixInkOpacity", "50", true},
        {"InkLimitDeviceLink", "AdaptationType", "Bradford", true},
        // An ink-limit link joins no profiles: its channels are its limits'.
        {"InkLimitDeviceLink", "SrcProfile", cmykPath.c_str(), true},
        {"InkLimitDeviceLink", "DstProfile", cmykPath.c_str(), true},
        // The correction kinds: each reads its own rows, none of the others'.
        {"Adaptation", "CorrectionTemperature", "3000", true},
        {"Adaptation", "ChromaCompression", "50", true},
        {"Adaptation", "GridA2B0", "9", true},
        {"ChromaCorrection", "CorrectionTemperature", "3000", true},
        {"ChromaCorrection", "CorrectionXYZMatrix", "1 0 0 0 1 0 0 0 1", true},
        {"ChromaCorrection", "A2B1EditMode", "3", true},
        {"ChromaCorrection", "GridB2A0", "33", true},
        {"Correction", "ChromaCompression", "50", true},
        {"Correction", "ChromaCompressionSpace", "Lab", true},
        {"Correction", "A2B0EditMode", "4", true},
        {"Correction", "GridA2B0", "9", true},
        {"EditProfile", "ChromaCompressionMode", "2", true},
        {"EditProfile", "CorrectionRedHue", "10", true},
        {"EditProfile", "GridA2B0", "33", true},
        // The destination's link after a link's destination: read by the links only.
        {"Printer", "Dst2DstProfile", cmykPath.c_str(), true},
        {"Correction", "Dst2DstProfile", cmykPath.c_str(), true},
        {"DeviceLink", "Dst2DstProfile", cmykPath.c_str(), false},
        // The abstract step and the link corrected, read by the links that take them, and
        // the reference gamut, read by the printer's tables (all three were taken by every
        // kind and dropped unread by most).
        {"Printer", "AbstProfile", cmykPath.c_str(), true},
        {"NamedColors", "AbstProfile", cmykPath.c_str(), true},
        {"DirectLink", "AbstProfile", cmykPath.c_str(), true},
        {"OptimizeDeviceLink", "AbstProfile", cmykPath.c_str(), true},
        {"MergeDeviceLink", "AbstProfile", cmykPath.c_str(), false},
        {"DeviceLink", "AbstProfile", cmykPath.c_str(), false},
        {"Correction", "Src2DstProfile", cmykPath.c_str(), true},
        {"DeviceLink", "Src2DstProfile", cmykPath.c_str(), true},
        {"DirectLink", "Src2DstProfile", cmykPath.c_str(), true},
        {"MergeDeviceLink", "Src2DstProfile", cmykPath.c_str(), true},
        {"OptimizeDeviceLink", "Src2DstProfile", cmykPath.c_str(), false},
        {"Monitor", "RefGamutProfile", cmykPath.c_str(), true},
        {"DeviceLink", "RefGamutProfile", cmykPath.c_str(), true},
        {"LinearizePrinter", "RefGamutProfile", cmykPath.c_str(), true},
        {"ColorSeparation", "RefGamutProfile", cmykPath.c_str(), true},
        {"Printer", "RefGamutProfile", cmykPath.c_str(), false},
        {"MergePrinter", "RefGamutProfile", cmykPath.c_str(), false},
        // The profiles, their embedding, the display chosen, the colorants, the data's
        // compression and the tables smoothed: taken by every kind, read by some only.
        {"Printer", "SrcProfile", cmykPath.c_str(), true},
        {"InkSplitDeviceLink", "SrcProfile", cmykPath.c_str(), true},
        {"NamedColors", "SrcProfile", cmykPath.c_str(), true},
        {"Adaptation", "SrcProfile", cmykPath.c_str(), true},
        {"ColorSeparation", "SrcProfile", cmykPath.c_str(), true},
        {"Monitor", "DstProfile", cmykPath.c_str(), true},
        {"EditProfile", "DstProfile", cmykPath.c_str(), true},
        {"TestchartColors", "DstProfile", cmykPath.c_str(), true},
        {"PreviewProfile", "DstProfile", cmykPath.c_str(), true},
        {"Monitor", "RefProfile", cmykPath.c_str(), true},
        {"DeviceLink", "RefProfile", cmykPath.c_str(), true},
        {"DirectLink", "RefProfile", cmykPath.c_str(), true},
        {"OptimizeColors", "RefProfile", cmykPath.c_str(), true},
        {"ColorSeparation", "RefProfile", cmykPath.c_str(), true},
        {"Correction", "RefProfile", cmykPath.c_str(), true},
        {"Monitor", "SaveProfiles", "1", true},
        {"NamedColors", "SaveProfiles", "1", true},
        {"LinearizePrinter", "SaveProfiles", "1", true},
        {"OptimizeDeviceLink", "SaveProfiles", "2", true},
        {"MergeDeviceLink", "SaveProfiles", "3", true},
        {"Printer", "MntrID", "1", true},
        {"DeviceLink", "MntrID", "1", true},
        {"Monitor", "ChannelInfo0", "Cyan", true},
        {"Correction", "DstChannelInfo1", "Magenta", true},
        {"Printer", "DstChannelInfo0", "Cyan", true},
        {"InkSplitDeviceLink", "ChannelInfo1", "Magenta", true},
        {"OptimizeDeviceLink", "ChannelInfo2", "Yellow", true},
        {"InkLimitDeviceLink", "DstChannelInfo3", "Black", true},
        {"PreviewProfile", "DstChannelInfo0", "Cyan", true},
        {"DeviceLink", "MeasurementCompression", "50", true},
        {"NamedColors", "MeasurementCompression", "50", true},
        {"Correction", "MeasurementCompression", "50", true},
        {"PreviewProfile", "MeasurementCompression", "50", true},
        // The other rows of the data preparation, by the same kinds that prepare no data.
        {"DeviceLink", "BrightenerCorrection", "1", true},
        {"NamedColors", "MeasurementCorrection", "7", true},
        {"TestchartColors", "WhiteXYZCorrection", "D50", true},
        {"Adaptation", "BrightenerCorrection", "0.5", true},
        {"ChromaCorrection", "MeasurementCorrection", "1", true},
        {"Correction", "WhiteXYZCorrection", "96.42 100 82.49", true},
        {"PreviewProfile", "BrightenerCorrection", "1", true},
        {"DeviceLink", "MeasurementScaling", "ISO 13655", true},
        {"NamedColors", "SmoothA2B0", "1", true},
        {"TestchartColors", "SmoothB2A0", "1", true},
        {"DeviceLink", "SmoothB2A0", "1", true},
        {"LinearizationDeviceLink", "SmoothA2B1", "1", true},
        {"Adaptation", "SmoothB2A0", "1", true},
        {"ChromaCorrection", "SmoothB2A2", "1", true},
        {"Correction", "SmoothA2B2", "1", true},
        // A row every kind takes and none reads.
        {"Printer", "ColorSpaceXYZMatrix", "1 0 0 0 1 0 0 0 1", true},
        {"Monitor", "ColorSpaceXYZMatrix", "0.4 0.3 0.2 0.2 0.7 0.1 0 0.1 1", true},
        {"InkLimitDeviceLink", "ColorSpaceXYZMatrix", "1 0 0 0 1 0 0 0 1", true},
        // Rows the kind reads.
        {"Printer", "InkMax", "100 100 100 80", false},
        {"DeviceLink", "InkMax", "100 100 100 80", false},
        {"DeviceLink", "BlackGeneration", "GCR", false},
        {"MergeDeviceLink", "InkTotal", "300", false},
        {"LinearizationDeviceLink", "InkLimitChannel", "90", false},
        {"LinearizationDeviceLink", "ChannelOrder", "Auto", false},
        {"InkLimitDeviceLink", "InkLimitMode", "clip", false},
        {"InkLimitDeviceLink", "ClipMaxInValues", "0.9", false},
        {"InkSplitDeviceLink", "InkSplitLinearization", "1", false},
        {"Monitor", "MntrLuminance", "80", false},
        {"Monitor", "BrightenerCorrection", "1", false},
        {"DeviceLink", "InkTotalMinimum", "200", false},
        {"DeviceLink", "PreferBlackTAC", "1", false},
        {"OptimizeDeviceLink", "MultiColorGeneration", "1", false},
        {"Monitor", "ChannelOrder", "Auto", false},
        {"InkLimitDeviceLink", "InkMax", "100 100 100 80", false},
        {"Adaptation", "AdaptationType", "Bradford", false},
        {"Monitor", "AdaptationType", "CAT02", false},
        {"MergePrinter", "MixInkOpacity", "50", false},
        {"MergeDeviceLink", "MixInkCurveType", "3", false},
        {"MergeDeviceLink", "MergeMethod", "1", false},
        {"ChromaCorrection", "ChromaCompression", "50", false},
        {"ChromaCorrection", "ChromaCompressionMode", "2", false},
        {"ChromaCorrection", "GridA2B0", "9", false},
        {"Correction", "CorrectionTemperature", "3000", false},
        {"Correction", "CorrectionXYZMatrix", "1 0 0 0 1 0 0 0 1", false},
        {"EditProfile", "A2B0EditMode", "4", false},
        {"EditProfile", "SrcProfile", cmykPath.c_str(), false},
        {"OptimizeColors", "DstProfile", cmykPath.c_str(), false},
        {"LinearizePrinter", "RefProfile", cmykPath.c_str(), false},
        {"TestchartColors", "RefProfile", cmykPath.c_str(), false},
        {"Printer", "SaveProfiles", "1", false},
        {"DirectLink", "SaveProfiles", "3", false},
        {"Monitor", "MntrID", "1", false},
        {"Printer", "ChannelInfo0", "Cyan", false},
        {"InkSplitDeviceLink", "DstChannelInfo0", "Cyan", false},
        {"Printer", "MeasurementCompression", "50", false},
        {"EditProfile", "MeasurementCompression", "50", false},
        {"Printer", "BrightenerCorrection", "1", false},
        {"LinearizePrinter", "MeasurementCorrection", "7", false},
        {"MergePrinter", "WhiteXYZCorrection", "D50", false},
        {"DirectLink", "BrightenerCorrection", "1", false},
        {"OptimizeDeviceLink", "MeasurementCorrection", "1", false},
        {"MergeDeviceLink", "BrightenerCorrection", "1", false},
        {"InkSplitDeviceLink", "MeasurementCorrection", "1", false},
        {"LinearizationDeviceLink", "BrightenerCorrection", "1", false},
        {"EditProfile", "WhiteXYZCorrection", "D50", false},
        {"OptimizeColors", "BrightenerCorrection", "1", false},
        {"ColorSeparation", "MeasurementCorrection", "1", false},
        {"Monitor", "MeasurementCorrection", "1", false},
        {"Printer", "SmoothB2A0", "1", false},
        {"ChromaCorrection", "SmoothA2B0", "1", false},
        {"DeviceLink", "SmoothA2B0", "1", false},
    };
    for (const auto& c : cases)
        ExpectRefusedOrRead(c, dcs, pcs, false);

    // The lights the measurements are adapted between, given together (one alone is
    // refused as half an adaptation): refused where no data are prepared, read where they
    // are.
    for (const auto& [type, refused] : {std::pair{"DeviceLink", true},
                                        {"Correction", true},
                                        {"PreviewProfile", true},
                                        {"NamedColors", true},
                                        {"Printer", false},
                                        {"Monitor", false}})
    {
        SCOPED_TRACE(type);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "SrcIllumination", "D50"), 0) << LastError();
        ASSERT_EQ(KvSetProfilerOption(profiler, "DstIllumination", "D65"), 0) << LastError();
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        const long result = KvCalcProfile(profiler, profile, nullptr, nullptr);
        if (refused)
        {
            EXPECT_EQ(result, 3);
            EXPECT_NE(LastError().find(std::string("Illumination\" D5")), std::string::npos)
                << LastError();
            EXPECT_NE(LastError().find(AKind(type) + " profile does not read it"),
                      std::string::npos)
                << LastError();
        }
        else if (result != 0)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }

    // A preset of a printer's options, the ink limit and black generation among them,
    // imported and used for a linearization link: passed over. The caller's own ink limit
    // after it is refused.
    icctest::TempDir dir;
    const std::string path = dir.File("preset.txt");
    std::ofstream(path, std::ios::binary)
        << "ProfileType = Printer\nInkMax = 100 100 100 80 Lock\nBlackGeneration = 80\n"
           "InkSplitChannels = \"4 4 0 3 1 2 2 1 3 0\"\nGridB2A0 = 33\n"
           "ColorSpaceXYZMatrix = \"1 0 0 0 1 0 0 0 1\"\n";
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    for (const char* type : {"LinearizationDeviceLink", "Monitor", "InkLimitDeviceLink"})
    {
        SCOPED_TRACE(type);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvImportProfilerOptions(profiler, file), 0) << LastError();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", type), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        if (KvCalcProfile(profiler, profile, nullptr, nullptr) != 0)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
        ASSERT_EQ(KvSetProfilerOption(profiler, "InkSplitChannels", reversed), 0);
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 3);
        EXPECT_NE(LastError().find("\"InkSplitChannels\" 4 4 0 3 1 2 2 1 3 0: " + AKind(type) +
                                   " profile does not read it"),
                  std::string::npos)
            << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
    KvFreeFileSpecRef(file);

    // A profile given by handle is asked for as its path is: the kinds that never read the
    // row refuse it the same way.
    {
        void* row = KvNewICCProfileRef();
        KvFileSpec* rowFile = KvName2FileSpec(KvNewFileSpecRef(), cmykPath.c_str());
        ASSERT_EQ(KvReadProfile(row, rowFile), 0) << LastError();
        KvFreeFileSpecRef(rowFile);
        for (const char* type : {"Printer", "Monitor"})
            for (const char* key :
                 {"AbstProfile", "Src2DstProfile", "Dst2DstProfile", "DLMergeProfile"})
            {
                SCOPED_TRACE(std::string(type) + " " + key);
                void* profiler = KvNewKvProfilerRef();
                void* profile = KvNewICCProfileRef();
                ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", type), 0);
                ASSERT_EQ(KvSetOptionProfile(profiler, key, row), 0) << LastError();
                ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
                int progress = 0;
                EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), 3);
                EXPECT_EQ(progress, 0);
                EXPECT_NE(LastError().find(std::string("\"") + key + "\""), std::string::npos)
                    << LastError();
                EXPECT_NE(LastError().find("does not read it"), std::string::npos) << LastError();
                KvFreeICCProfileRef(profile);
                KvFreeKvProfilerRef(profiler);
            }
        KvFreeICCProfileRef(row);
    }

    // The display chosen by "MntrID" is read by any kind whose profile row holds the
    // display's profile; the black generation "Profile" reads the destination profile.
    const struct
    {
        const char* type;
        const char* key;
        const char* value;
    } chosen[] = {{"Printer", "RefProfile", "MonitorProfile"},
                  {"NamedColors", "RefProfile", "MonitorProfile"},
                  {"Printer", "BlackGeneration", "Profile"},
                  {"ColorSeparation", "BlackGeneration", "Profile"}};
    for (const auto& c : chosen)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, c.key, c.value), 0);
        if (std::string(c.value) == "MonitorProfile")
            ASSERT_EQ(KvSetProfilerOption(profiler, "MntrID", "1"), 0);
        else
            ASSERT_EQ(KvSetProfilerOption(profiler, "DstProfile", cmykPath.c_str()), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        if (KvCalcProfile(profiler, profile, nullptr, nullptr) != 0)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }

    // A profile row a separation takes its black generation from is read by every kind
    // that separates, whichever kinds the row is otherwise read by.
    for (const char* type : {"ColorSeparation", "Printer"})
    {
        SCOPED_TRACE(type);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "AbstProfile", cmykPath.c_str()), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "BlackGeneration", "AbstProfile"), 0);
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        if (KvCalcProfile(profiler, profile, nullptr, nullptr) != 0)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }

    // The mixed-ink calculator's "Printer" is the mixed-ink model's: it reads them.
    void* mixer = KvNewMixProfilerRef();
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvSetProfilerOption(mixer, "MixInkOpacity", "50"), 0);
    ASSERT_EQ(KvSetProfilerData(mixer, 11, &dcs, &pcs), 0) << LastError();
    if (KvCalcProfile(mixer, profile, nullptr, nullptr) != 0)
        EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(mixer);
}

// The rows of the data preparation where a kind that prepares data has none to prepare on
// its road: a direct link or a printer profile from a ready transform (KvSetProfilerTrafo),
// which take their tables from it whether data are given or not, and an ink split without
// data. Each was taken and dropped, the tables the same as without it; it is refused before
// any work, naming the row and the road. Where the data are prepared the rows are read.
TEST(KvOptionTable, RowsOfTheDataPreparationAreRefusedWhereNoDataArePrepared)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    using Rows = std::vector<std::pair<const char*, const char*>>;
    const Rows brightener = {{"BrightenerCorrection", "1"}};
    const Rows lights = {{"SrcIllumination", "D65"}, {"DstIllumination", "D50"}};
    const char* const fromTrafo = "from a ready transform (KvSetProfilerTrafo)";
    const char* const noData = "an \"InkSplitDeviceLink\" profile given no measurement data";
    const struct
    {
        const char* type;
        bool trafo;
        bool data;
        Rows rows;
        const char* named; // the refusal's opening; null: read
        const char* road = nullptr;
    } cases[] = {
        {"DirectLink", true, false, brightener,
         "\"BrightenerCorrection\" 1: no step reads it: a \"DirectLink\" profile ", fromTrafo},
        {"DirectLink", true, false, lights, "\"SrcIllumination\" D65: no step reads it", fromTrafo},
        {"DirectLink",
         true,
         true,
         {{"WhiteXYZCorrection", "96 100 80"}},
         "\"WhiteXYZCorrection\" 96 100 80: no step reads it",
         fromTrafo},
        {"DirectLink",
         true,
         true,
         {{"MeasurementCorrection", "1"}},
         "\"MeasurementCorrection\" 1: no step reads it",
         fromTrafo},
        {"Printer",
         true,
         false,
         {{"MeasurementScaling", "ISO 13655"}},
         "\"MeasurementScaling\" ISO 13655: no step reads it: a \"Printer\" profile ",
         fromTrafo},
        {"Printer",
         true,
         true,
         {{"MeasurementCompression", "50"}},
         "\"MeasurementCompression\" 50: no step reads it",
         fromTrafo},
        {"Printer", true, true, lights, "\"SrcIllumination\" D65: no step reads it", fromTrafo},
        {"InkSplitDeviceLink", false, false, brightener,
         "\"BrightenerCorrection\" 1: no step reads it", noData},
        {"InkSplitDeviceLink", false, false, lights, "\"SrcIllumination\" D65: no step reads it",
         noData},
        {"DirectLink", false, true, brightener, nullptr},
        {"DirectLink", false, true, lights, nullptr},
        {"Printer", false, true, {{"MeasurementCorrection", "1"}}, nullptr},
        {"InkSplitDeviceLink", false, true, brightener, nullptr},
        {"InkSplitDeviceLink", false, true, lights, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + (c.trafo ? " transform" : "") +
                     (c.data ? " data " : " ") + c.rows[0].first);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        if (std::string(c.type) == "InkSplitDeviceLink")
            ASSERT_EQ(KvSetProfilerOption(profiler, "InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"), 0);
        for (const auto& [key, value] : c.rows)
            ASSERT_EQ(KvSetProfilerOption(profiler, key, value), 0) << LastError();
        if (c.data) ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        if (c.trafo)
        {
            void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', PressModel, nullptr);
            ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0) << LastError();
            KvFreeKvTrafoRef(model);
        }
        int progress = 0;
        const long result = KvCalcProfile(profiler, profile, CountProgress, &progress);
        if (c.named != nullptr)
        {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(progress, 0);
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
            EXPECT_NE(LastError().find(c.road), std::string::npos) << LastError();
            EXPECT_NE(LastError().find("no measured data to prepare"), std::string::npos)
                << LastError();
        }
        else if (result != 56)
            EXPECT_EQ(LastError().find("no step reads it"), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// A ready transform (KvSetProfilerTrafo) handed to a kind whose builder never takes it was
// dropped without notice (the tables came out as without it): refused with 3 before the
// transform is called or any progress, naming the transform and the kind. The kinds that
// take it are not refused for it.
unsigned long CountedPress(const double* in, double* out, void* calls)
{
    ++*static_cast<int*>(calls);
    return PressModel(in, out, nullptr);
}

TEST(KvOptionTable, AReadyTransformIsRefusedByTheKindsThatNeverTakeIt)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const struct
    {
        const char* type;
        const char* key; // an option given beside it, or ""
        const char* value;
        bool data;
        bool refused;
    } cases[] = {
        {"InkLimitDeviceLink", "InkTotal", "300", false, true},
        {"LinearizationDeviceLink", "", "", true, true},
        {"PreviewProfile", "", "", false, true},
        {"LinearizationDeviceLink", "ChannelOrder", "Auto", true, false},
        {"Printer", "", "", false, false},
        {"DirectLink", "", "", false, false},
        {"EditProfile", "", "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        int calls = 0, progress = 0;
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        if (*c.key != '\0') ASSERT_EQ(KvSetProfilerOption(profiler, c.key, c.value), 0);
        if (c.data) ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', CountedPress, &calls);
        ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0) << LastError();
        KvFreeKvTrafoRef(model);
        const long result = KvCalcProfile(profiler, profile, CountProgress, &progress);
        if (c.refused)
        {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(progress, 0);
            EXPECT_NE(LastError().find("the profiler's transform (KvSetProfilerTrafo): " +
                                       AKind(c.type) + " profile does not read it"),
                      std::string::npos)
                << LastError();
        }
        else if (result != 56)
            EXPECT_EQ(LastError().find("does not read it"), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// A mixed printer without its reference profile was refused only after the transform
// handed over had been sampled (625 calls): the missing profile is known from the options.
TEST(KvOptionTable, AMixedPrinterWithoutAReferenceIsRefusedBeforeItsTransformIsCalled)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    int calls = 0, progress = 0;
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "MergePrinter"), 0);
    ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
    void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', CountedPress, &calls);
    ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0) << LastError();
    KvFreeKvTrafoRef(model);
    EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), 3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(progress, 0);
    EXPECT_NE(LastError().find("MergePrinter: no reference profile (\"RefProfile\")"),
              std::string::npos)
        << LastError();
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
}

} // namespace file_KvOptionRelationsTest

namespace file_KvOptionRelationsTest
{
namespace
{
unsigned long SixInks(int i, double* v, void*)
{
    // Patches 9 and 10 print the fifth and the sixth ink alone.
    for (int c = 0; c < 4; ++c)
        v[c] = i < 9 ? kDevice[i][c] : 0.0;
    v[4] = i == 9 ? 100.0 : 0.0;
    v[5] = i == 10 ? 60.0 : 0.0;
    return 0;
}
} // namespace

// A separation of more than four inks needs a multi-colour generation: method 0 gives
// none, and was refused only after the work had begun (a "MultiColorGeneration" file that
// is not there is refused before it, naming the file; one that is no generation, naming the
// option).
TEST(KvOptionTable, AMultiColourSeparationWithoutAGenerationIsRefusedBeforeAnyWork)
{
    icctest::TempDir dir;
    // A generation profile that is not there is named with its option, not by its path alone.
    const std::string missing = dir.File("missing.icc");
    const struct
    {
        const char* value;
        long code;
    } refused[] = {{"0", 3}, {"00", 3}, {missing.c_str(), 12}};
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, '6CLR', SixInks, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    for (const auto& [value, code] : refused)
    {
        SCOPED_TRACE(value);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "ColorSeparation"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "MultiColorGeneration", value), 0) << LastError();
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0) << LastError();
        int progress = 0;
        EXPECT_EQ(KvCalcProfile(profiler, profile, CountProgress, &progress), code);
        EXPECT_EQ(progress, 0) << LastError();
        const std::string named = code == 12
                                      ? "MultiColorGeneration: \"" + missing + "\" cannot be read"
                                      : std::string("\"MultiColorGeneration\" \"") + value + "\"";
        EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

namespace
{
// Channel c of the output follows input channel c (of as many as there are), for a device
// link between spaces of different channel counts.
class InkToInk : public KvTrafo
{
public:
    InkToInk(int in, int out) : fIn(in), fOut(out) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return fOut; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(fOut, KvColorType::Dim2NormSpace(fOut));
        for (int c = 0; c < fOut; ++c)
            y[c] = c < fIn ? x[c] : 0.0;
        return y;
    }

private:
    int fIn, fOut;
};

void WriteInkLink(unsigned long src, unsigned long dst, const std::string& path)
{
    KvSmartPtr<KvICCProfile> link(new KvICCProfile(), true);
    link->Header().version = KvICCProfileBasic::kVersion2;
    link->Header().deviceClass = 'link';
    link->Header().colorSpace = static_cast<unsigned int>(src);
    link->Header().pcs = static_cast<unsigned int>(dst);
    InkToInk core(KvColorType::GetDim(src), KvColorType::GetDim(dst));
    link->AddTag(manipfixtures::NewLut('A2B0', src, dst, 3, core), true);
    link->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
}

// Four densities of the patches of Device, the way a densitometer reads them.
unsigned long Densities(int i, double* v, void*)
{
    for (int c = 0; c < 4; ++c)
        v[c] = 0.05 + 0.018 * kDevice[i][c];
    return 0;
}
} // namespace

// Colorant entries no step reads were taken and dropped: a printer profile of CMYK data
// writes no colorant table, a six-ink one has channels 0 to 5, and the tables read the
// channel number without a leading zero. The kinds whose tables are of their profiles
// (a device link's source and destination, a re-toned reference) or of their channel maps
// (an ink split's destination) refuse past the channels of those, the kinds that write no
// table on a side every entry of it. Refused before any work, naming the entry.
TEST(KvOptionTable, ColorantEntriesNoStepReadsAreRefusedBeforeAnyWork)
{
    KvVectorDataSet cmyk, six, pcs, densities;
    KvInitVectorDataSet(&cmyk, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&six, '6CLR', SixInks, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    KvInitVectorDataSet(&densities, 'DENS', Densities, nullptr);
    icctest::TempDir dir;
    const std::string cmykFile = dir.File("cmyk.icc"), sixFile = dir.File("six.icc");
    manipfixtures::NewPrinter('CMYK', 3)->WriteFile(KvFileSpec(KvString(cmykFile.c_str())), 2, true,
                                                    true);
    manipfixtures::NewPrinter('6CLR', 3)->WriteFile(KvFileSpec(KvString(sixFile.c_str())), 2, true,
                                                    true);
    const std::string cmykToSixLink = dir.File("cmyk-six.icc"),
                      sixToCmykLink = dir.File("six-cmyk.icc");
    WriteInkLink('CMYK', '6CLR', cmykToSixLink);
    WriteInkLink('6CLR', 'CMYK', sixToCmykLink);
    // A chart stands for a device as a profile does: its device space is its data's.
    // Paper and the solid of each ink.
    const std::string sixChart = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID 6CLR_1 6CLR_2 6CLR_3 "
                                 "6CLR_4 6CLR_5 6CLR_6 LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                                 "BEGIN_DATA\n1 0 0 0 0 0 0 95 0 0\n2 100 0 0 0 0 0 55 -37 -50\n"
                                 "3 0 100 0 0 0 0 48 74 -3\n4 0 0 100 0 0 0 89 -5 93\n"
                                 "5 0 0 0 100 0 0 16 0 0\n6 0 0 0 0 100 0 65 50 70\n"
                                 "7 0 0 0 0 0 100 50 -60 20\nEND_DATA\n";
    const std::string sixChartFile = dir.File("six.txt");
    std::ofstream(sixChartFile, std::ios::binary) << sixChart;
    using Options = std::vector<std::pair<const char*, std::string>>;
    const Options cmykToSix = {{"SrcProfile", cmykFile}, {"DstProfile", sixFile}};
    const Options sixToCmyk = {{"SrcProfile", sixFile}, {"DstProfile", cmykFile}};
    const Options cmykToSixChart = {{"SrcProfile", cmykFile}, {"DstProfile", sixChartFile}};
    const Options sixChartToCmyk = {{"SrcProfile", sixChartFile}, {"DstProfile", cmykFile}};
    const Options sixDataToCmyk = {
        {"SrcProfile", "ProfileData"}, {"SrcProfileData", sixChart}, {"DstProfile", cmykFile}};
    const Options spots = {{"SrcProfile", cmykFile}, {"DstProfile", cmykFile}};
    const Options spotWorkflow = {
        {"SrcProfile", cmykFile}, {"DstProfile", cmykFile}, {"MergeMethod", "1"}};
    const struct
    {
        const char* type;
        KvVectorDataSet* device; // null: no data
        const char* key;
        const char* named; // null: read (no refusal of the entry)
        Options options = {};
        KvVectorDataSet* measured = nullptr; // null: Lab
        bool trafo = false;                  // a ready transform (KvSetProfilerTrafo)
    } cases[] = {
        {"Printer", &cmyk, "ChannelInfo0",
         "\"ChannelInfo0\" Orange: no step reads it: a \"Printer\" profile of 'CMYK' device "
         "data writes no colorant table"},
        {"Printer", &cmyk, "ChannelInfo3", "'CMYK' device data writes no colorant table"},
        {"Printer", &six, "ChannelInfo6",
         "\"ChannelInfo6\" Orange: no step reads it: the device data ('6CLR') have channels 0 "
         "to 5 only"},
        {"Printer", &six, "ChannelInfo01",
         "\"ChannelInfo01\" Orange: no step reads it: a channel number "
         "with a leading zero"},
        // A linearization link writes both tables of its device data, in place.
        {"LinearizationDeviceLink", &cmyk, "DstChannelInfo0",
         "\"DstChannelInfo0\" Orange: no step reads it: a \"LinearizationDeviceLink\" profile "
         "of 'CMYK' device data writes no output colorant table"},
        {"LinearizationDeviceLink", &cmyk, "ChannelInfo1", "writes no colorant table"},
        {"LinearizationDeviceLink", &six, "DstChannelInfo6",
         "the device data ('6CLR') have channels 0 to 5 only"},
        // A direct link's input table is of its device data, its output table of the
        // measured data (no table for Lab).
        {"DirectLink", &cmyk, "ChannelInfo2", "'CMYK' device data writes no colorant table"},
        {"DirectLink", &six, "ChannelInfo7", "the device data ('6CLR') have channels 0 to 5"},
        {"DirectLink", &six, "DstChannelInfo0",
         "a \"DirectLink\" profile of 'Lab' measured data writes no output colorant table"},
        {"DirectLink", &six, "ChannelInfo4", nullptr},
        // A linearization link of measurements that are no colours (densities) writes no
        // colorant table; a direct link from a ready transform writes that as it is, with
        // none, data given or not.
        {"LinearizationDeviceLink",
         &cmyk,
         "ChannelInfo0",
         "\"ChannelInfo0\" Orange: no step reads it: a \"LinearizationDeviceLink\" profile "
         "writes no colorant table (its measured data are no colours",
         {},
         &densities},
        {"LinearizationDeviceLink",
         &cmyk,
         "DstChannelInfo3",
         "writes no output colorant table",
         {},
         &densities},
        {"DirectLink",
         nullptr,
         "ChannelInfo0",
         "\"ChannelInfo0\" Orange: no step reads it: a \"DirectLink\" profile writes no "
         "colorant table (it writes the ready transform (KvSetProfilerTrafo) as it is",
         {},
         nullptr,
         true},
        {"DirectLink",
         &six,
         "ChannelInfo4",
         "writes no colorant table (it writes the ready "
         "transform",
         {},
         nullptr,
         true},
        {"DirectLink",
         nullptr,
         "DstChannelInfo0",
         "writes no output colorant table (it writes "
         "the ready transform",
         {},
         nullptr,
         true},
        {"Printer", &six, "ChannelInfo5", nullptr},
        // A device link's input table is of its source profile, its output table of its
        // destination profile.
        {"DeviceLink", nullptr, "ChannelInfo0",
         "\"ChannelInfo0\" Orange: no step reads it: a \"DeviceLink\" profile of a 'CMYK' "
         "source profile (\"SrcProfile\") writes no colorant table",
         cmykToSix},
        {"DeviceLink", nullptr, "DstChannelInfo6",
         "the destination profile (\"DstProfile\") ('6CLR') has channels 0 to 5 only", cmykToSix},
        {"DeviceLink", nullptr, "ChannelInfo6",
         "the source profile (\"SrcProfile\") ('6CLR') has channels 0 to 5 only", sixToCmyk},
        {"DeviceLink", nullptr, "DstChannelInfo3",
         "a 'CMYK' destination profile (\"DstProfile\") writes no output colorant table",
         sixToCmyk},
        {"DeviceLink", nullptr, "DstChannelInfo5", nullptr, cmykToSix},
        // A follow-up's output is what the link writes: its output table has the
        // follow-up's channels; a merged link gives the destination's.
        {"DeviceLink",
         nullptr,
         "DstChannelInfo6",
         "\"DstChannelInfo6\" Orange: no step reads it: the follow-up link "
         "(\"Dst2DstProfile\") ('6CLR') has channels 0 to 5 only",
         {{"SrcProfile", sixFile}, {"DstProfile", cmykFile}, {"Dst2DstProfile", cmykToSixLink}}},
        {"DeviceLink",
         nullptr,
         "DstChannelInfo5",
         nullptr,
         {{"SrcProfile", sixFile}, {"DstProfile", cmykFile}, {"Dst2DstProfile", cmykToSixLink}}},
        {"DeviceLink",
         nullptr,
         "DstChannelInfo0",
         "a \"DeviceLink\" profile of a 'CMYK' follow-up link (\"Dst2DstProfile\") writes no "
         "output colorant table",
         {{"SrcProfile", cmykFile}, {"DstProfile", sixFile}, {"Dst2DstProfile", sixToCmykLink}}},
        {"DeviceLink",
         nullptr,
         "DstChannelInfo6",
         "the destination profile (\"DstProfile\") ('6CLR') has channels 0 to 5 only",
         {{"SrcProfile", cmykFile}, {"DstProfile", sixFile}, {"DLMergeProfile", cmykToSixLink}}},
        {"DeviceLink",
         nullptr,
         "DstChannelInfo5",
         nullptr,
         {{"SrcProfile", cmykFile}, {"DstProfile", sixFile}, {"DLMergeProfile", cmykToSixLink}}},
        {"DeviceLink", nullptr, "ChannelInfo9",
         "the source profile (\"SrcProfile\") ('6CLR') has channels 0 to 5 only", sixChartToCmyk},
        {"DeviceLink", nullptr, "ChannelInfo6",
         "the source profile (\"SrcProfile\") ('6CLR') has channels 0 to 5 only", sixDataToCmyk},
        {"DeviceLink", nullptr, "DstChannelInfo8",
         "the destination profile (\"DstProfile\") ('6CLR') has channels 0 to 5 only",
         cmykToSixChart},
        {"DeviceLink", nullptr, "ChannelInfo2",
         "a 'CMYK' source profile (\"SrcProfile\") writes no colorant table", cmykToSixChart},
        // A re-toned reference keeps the reference's device space.
        {"LinearizePrinter",
         &cmyk,
         "ChannelInfo0",
         "a \"LinearizePrinter\" profile of a 'CMYK' reference profile (\"RefProfile\") "
         "writes no colorant table",
         {{"RefProfile", cmykFile}}},
        {"LinearizePrinter",
         &six,
         "ChannelInfo6",
         "the reference profile (\"RefProfile\") ('6CLR') has channels 0 to 5 only",
         {{"RefProfile", sixFile}}},
        {"LinearizePrinter", &six, "ChannelInfo5", nullptr, {{"RefProfile", sixFile}}},
        // A merged link's input is the data's inks (the source's and the spot inks), its
        // output the destination's; the spot-colour workflow writes no input table.
        {"MergeDeviceLink", &six, "ChannelInfo6",
         "the device data ('6CLR') have channels 0 to 5 only", spots},
        {"MergeDeviceLink", &six, "DstChannelInfo0",
         "a \"MergeDeviceLink\" profile of a 'CMYK' destination profile (\"DstProfile\") "
         "writes no output colorant table",
         spots},
        {"MergeDeviceLink", &six, "ChannelInfo5", nullptr, spots},
        {"MergeDeviceLink", &six, "ChannelInfo0",
         "a \"MergeDeviceLink\" profile writes no colorant table (the spot-colour workflow",
         spotWorkflow},
        // An ink split's output table is of its destination channels, coloured through the
        // data's model: without one there is none.
        {"InkSplitDeviceLink",
         nullptr,
         "DstChannelInfo0",
         "a \"InkSplitDeviceLink\" profile writes no output colorant table (it colours its "
         "output table through the model of its measurement data, and there is none:",
         {{"InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5"}}},
        {"InkSplitDeviceLink",
         &cmyk,
         "DstChannelInfo0",
         "a 'CMYK' destination of the split (\"InkSplitChannels\") writes no output colorant "
         "table",
         {{"InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"}}},
        {"InkSplitDeviceLink",
         &six,
         "DstChannelInfo6",
         "the destination of the split (\"InkSplitChannels\") ('6CLR') has channels 0 to 5 "
         "only",
         {{"InkSplitChannels", "Auto"}}},
        {"InkSplitDeviceLink", &six, "DstChannelInfo5", nullptr, {{"InkSplitChannels", "Auto"}}},
        // A separation's output table is of its device data.
        {"ColorSeparation", &cmyk, "DstChannelInfo1",
         "a \"ColorSeparation\" profile of 'CMYK' device data writes no output colorant table"},
        {"ColorSeparation", &six, "DstChannelInfo6",
         "the device data ('6CLR') have channels 0 to 5 only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", c.type), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileSize", "-1"), 0);
        ASSERT_EQ(KvSetProfilerOption(profiler, c.key, "Orange"), 0) << LastError();
        for (const auto& [key, value] : c.options)
            ASSERT_EQ(KvSetProfilerOption(profiler, key, value.c_str()), 0) << LastError();
        if (c.device != nullptr)
            ASSERT_EQ(KvSetProfilerData(profiler, 11, c.device,
                                        c.measured != nullptr ? c.measured : &pcs),
                      0)
                << LastError();
        if (c.trafo)
        {
            void* model = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', PressModel, nullptr);
            ASSERT_EQ(KvSetProfilerTrafo(profiler, model), 0) << LastError();
            KvFreeKvTrafoRef(model);
        }
        int progress = 0;
        const long result = KvCalcProfile(profiler, profile, CountProgress, &progress);
        if (c.named != nullptr)
        {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(progress, 0) << LastError();
            EXPECT_NE(LastError().find(c.named), std::string::npos) << LastError();
        }
        else // read: the work begins (and is stopped by the first report)
            EXPECT_GT(progress, 0) << result << LastError();
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

// The chart texts of the data sets were stored whatever they held and read as charts only
// by the calculation. Text the chart reader does not read is refused with 3 where it is set,
// checked and imported, naming the option and the reader's reason; empty text clears and
// a sound chart is taken.
TEST(KvOptionTable, ChartTextThatDoesNotReadIsRefusedWhereItIsSet)
{
    const std::string head = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                             "END_DATA_FORMAT\nBEGIN_DATA\n";
    const std::string sound = head + "1 95 0 -2\n2 55 -37 -50\nEND_DATA\n";
    const struct
    {
        std::string text;
        const char* reason;
    } refused[] = {
        {"this is no chart", "the text ends before a chart's data"},
        {head + "1 95 0 -2\n2 nan -37 -50\nEND_DATA\n", "\"nan\""},
        {head + "1 150 0 0\n2 55 -37 -50\nEND_DATA\n", "150"},
    };
    icctest::TempDir dir;
    const std::string path = dir.File("options.txt");
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    for (const char* key : {"DCSData", "PCSData"})
        for (const auto& r : refused)
        {
            SCOPED_TRACE(std::string(key) + " " + r.text);
            const std::string named = std::string(key) + ": \"";
            void* profiler = KvNewKvProfilerRef();
            EXPECT_EQ(KvSetProfilerOption(profiler, key, r.text.c_str()), 3);
            EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
            EXPECT_NE(LastError().find(r.reason), std::string::npos) << LastError();
            KvString message;
            EXPECT_EQ(KvCheckOption(key, r.text.c_str(), &message, kOptAllProfiles), 3);
            EXPECT_NE(message.find(r.reason), -1) << message.c_str();
            // An options file holds the text on one line.
            if (r.text.find('\n') == std::string::npos)
            {
                std::ofstream(path, std::ios::binary) << key << " = " << r.text << "\n";
                EXPECT_EQ(KvImportProfilerOptions(profiler, file), 3);
                EXPECT_NE(LastError().find(named), std::string::npos) << LastError();
            }
            EXPECT_EQ(KvSetProfilerOption(profiler, key, sound.c_str()), 0) << LastError();
            EXPECT_EQ(KvSetProfilerOption(profiler, key, ""), 0) << LastError();
            KvFreeKvProfilerRef(profiler);
        }
    KvFreeFileSpecRef(file);
}

// A megabyte key or value is echoed short: every refusal that quotes the caller's text
// (the setter's, the row's, the data gate's, the calculation's check before any work)
// quotes its start only, cut with an ellipsis, and never the whole megabyte.
TEST(KvOptionTable, CallerTextIsEchoedShort)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    const std::string mega(1 << 20, '7');
    const struct
    {
        std::string key;
        std::string value;
        std::string named; // the start of the caller's text the message names
        bool calculationRefuses;
    } cases[] = {
        {"Unheard" + std::string(1 << 20, 'Q'), "Unheard" + mega, "UnheardQQQQ", false},
        {"ChannelInfo" + mega, "Cyan", "ChannelInfo7777", false},
        {"InkTotal", mega, "InkTotal: \"7777", true},
        {"ChannelInfo0", "Cyan,Lab,50 x" + mega, "\"50 x7777", true},
        {"SrcIllumination", "D" + mega, "SrcIllumination: \"D7777", true},
        {"BlackGeneration", mega + "Profile", "\"7777", false},
    };
    const auto expectShort = [](const std::string& named)
    {
        const KvError e = KvGetLastError();
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        EXPECT_LT(message.size(), 1024u) << message.substr(0, 2048);
        EXPECT_NE(message.find(named), std::string::npos) << message.substr(0, 2048);
        EXPECT_NE(message.find("\xE2\x80\xA6"), std::string::npos) << message.substr(0, 2048);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.substr(0, 20));
        void* profiler = KvNewKvProfilerRef();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Printer"), 0);
        EXPECT_EQ(KvSetProfilerOption(profiler, c.key.c_str(), c.value.c_str()), 3);
        expectShort(c.named);
        ASSERT_EQ(KvSetProfilerData(profiler, 11, &dcs, &pcs), 0);
        if (c.calculationRefuses)
        {
            EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 3);
            expectShort(c.named);
        }
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);
    }
}

} // namespace file_KvOptionRelationsTest
