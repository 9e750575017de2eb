#include "KvColor/Gamut/KvColorExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"

namespace file_KvColorExceptionsTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kGRAY = KvSig("GRAY");
const unsigned long k6CLR = KvSig("6CLR");

using E = KvColorException;

void ExpectVector(const KvVector& v, std::initializer_list<double> expected, double tol = 1e-9)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    int i = 0;
    for (double e : expected)
        EXPECT_NEAR(v[i++], e, tol) << "channel " << i - 1;
}

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }
KvVector RGB(double r, double g, double b) { return KvVector(3, kRGB, r, g, b); }
KvVector Gray(double g) { return KvVector(1, kGRAY, g); }
} // namespace

// --- flags -------------------------------------------------------------------------------

TEST(KvColorExceptionFlags, NamesOfSingleFlagsOnly)
{
    EXPECT_STREQ(E::GetName(0), "None");
    EXPECT_STREQ(E::GetName(3), "Unknown");
    EXPECT_STREQ(E::GetName(-2147483648L), "NoLinearization");
    EXPECT_STREQ(E::GetName(2147483648L), "Unknown");
    EXPECT_STREQ(E::GetName(0x1), "PureBlack");
    EXPECT_STREQ(E::GetName(0x8000), "TriplexBelowTAC");
    EXPECT_STREQ(E::GetName(0x80000), "FilterExceptions");
    EXPECT_STREQ(E::GetName(0x4000000), "MaxCMY");
    EXPECT_STREQ(E::GetName(0x40000000), "PreserveTVI");
    // Every bit 0..30 has a name of its own.
    for (int bit = 0; bit < 31; ++bit)
        EXPECT_STRNE(E::GetName(1L << bit), "Unknown") << bit;
}

TEST(KvColorExceptionFlags, SettingsApply)
{
    struct Case
    {
        long exceptions;
        long more;
        const char* text;
        bool applies;
    };
    const Case cases[] = {
        {0x800, 0, "", false},        {0x80000, 0, "", false},     {0, 1, "", false},
        {0, 2, "", true},             {0, 0, "TAC Min 1 Max 2", true},
        {0x10000000 | 0x20000000 | 0x800 | 0x80000, 1, "", false},
        {-2147483648L, 0, "", false}, {0x1, 0, "", true},          {0x40000000, 0, "", true},
        {0x20000, 0, "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::SettingsApply(c.exceptions, c.more, c.text), c.applies)
            << std::hex << c.exceptions << " " << c.more << " '" << c.text << "'";
}

TEST(KvColorExceptionFlags, ActiveFlagsByTypesAndIntent)
{
    const long always = 0x30090800;
    // Grey to grey, relative intent: only the grey flags.
    EXPECT_EQ(E::GetActiveExceptions(0, kGRAY, kGRAY, 1), 0xd | always | E::kPreserveTVI);
    // Absolute intent adds PureWhite; RGB to RGB has no TVI flag.
    EXPECT_EQ(E::GetActiveExceptions(0, kRGB, kRGB, 3), 0xc00107d | always | E::kPureWhite);
    // Five or more destination channels lose FullRGB; FilterExceptions adds the Pure ones.
    EXPECT_EQ(E::GetActiveExceptions(E::kFilterExceptions, kCMY, k6CLR, 1),
              0xc00103d | 0x3f00000 | always | E::kPreserveTVI);
    EXPECT_EQ(E::GetActiveExceptions(0, kCMY, KvSig("5CLR"), 1), 0xc00103d | always | E::kPreserveTVI);
    EXPECT_EQ(E::GetActiveExceptions(0, kCMY, kCMYK, 1), 0xc00107d | always | E::kPreserveTVI);
    // CMYK to RGB: FullBlackToBlack, not the four-channel destination flags.
    EXPECT_EQ(E::GetActiveExceptions(0, kCMYK, kRGB, 0), 0xc00107d | E::kFullBlackToBlack | always);
    EXPECT_EQ(E::GetActiveExceptions(0, kCMYK, kCMYK, 0),
              0xc00107d | E::kFullBlackToBlack | 0x2e702 | E::kPreserveTVI | always);
}

TEST(KvColorExceptionFlags, ImpliedFlags)
{
    const long triplex = E::GetDependentExceptions(E::kTriplex, kCMYK, kCMYK, -1);
    EXPECT_EQ(triplex, E::kDuplex | E::kPureSecondaries | E::kPureBlack | E::kLinearizeGray |
                           E::kPurePrimaries | E::kPureC | E::kPureM | E::kPureY | E::kPureMY |
                           E::kPureCY | E::kPureCM | E::kFullRGB | E::kFullCMY | E::kMaxCMY |
                           E::kMaxRGB);
    EXPECT_EQ(E::GetDependentExceptions(E::kTriplex | E::kFilterExceptions, kCMYK, kCMYK, -1),
              E::kDuplex | E::kLinearizeGray | E::kPureWhite);
    // A relative-black intent adds PureBlack for grey, duplex and triplex; Purify stops
    // after the first pass.
    EXPECT_EQ(E::GetDependentExceptions(E::kLinearizeGray | E::kPurify, kCMYK, kCMYK, 0),
              E::kPureBlack);
    EXPECT_EQ(E::GetDependentExceptions(E::kLinearizeGray | E::kPurify, kCMYK, kCMYK, 1), 0);
    // A flag both given and implied brings PureWhite.
    EXPECT_EQ(E::GetDependentExceptions(E::kPurePrimaries | E::kPureC | E::kPurify, kCMYK, kCMYK, -1),
              E::kPureC | E::kPureM | E::kPureY | E::kPureWhite);
    // Two secondaries imply the primaries and, in the second pass, FullRGB.
    EXPECT_EQ(E::GetDependentExceptions(E::kPureMY | E::kPureCY, kCMYK, kCMYK, -1),
              E::kPurePrimaries | E::kPureC | E::kPureM | E::kPureY | E::kFullRGB | E::kFullCMY |
                  E::kMaxCMY | E::kMaxRGB);
}

TEST(KvColorExceptionFlags, UpdateExceptions)
{
    EXPECT_EQ(E::UpdateExceptions(0, kCMYK, kCMYK, -1, E::kPureMY), 0);
    EXPECT_EQ(E::UpdateExceptions(E::kFilterExceptions, kCMYK, kCMYK, -1,
                                  E::kFilterExceptions | E::kPureMY),
              E::kFilterExceptions | E::kPureMY);
    EXPECT_EQ(E::UpdateExceptions(0, kCMYK, kCMYK, -1, E::kDuplex),
              E::kDuplex | E::kPureBlack | E::kLinearizeGray | E::kPurePrimaries | E::kPureC |
                  E::kPureM | E::kPureY | E::kFullCMY | E::kMaxCMY);
    // Flags the current word only implied go when their cause goes.
    const long duplex = E::UpdateExceptions(0, kCMYK, kCMYK, -1, E::kDuplex);
    EXPECT_EQ(E::UpdateExceptions(duplex, kCMYK, kCMYK, -1, duplex & ~E::kDuplex), 0);
}

// --- exception-colour text --------------------------------------------------------------

TEST(KvColorExceptionText, AutoBorderAroundGridNodes)
{
    // Evenly spaced nodes (CMY): 0, 25, 50, 75, 100.
    E cmy(kCMY, kCMYK);
    cmy.SetExceptionColors("GridSize 5\nSpot CMY 30 0 0 Border Auto\n");
    ASSERT_EQ(cmy.GetRanges().GetCount(), 1);
    ExpectVector(cmy.GetRanges()[0].low, {25, -0.1, -0.1});
    ExpectVector(cmy.GetRanges()[0].high, {50, 0.1, 0.1});
    E e(kCMYK, kCMYK);
    // CMYK takes the engine's CMYK node table: the nodes around 30 lie at 20 and 40.
    e.SetExceptionColors("GridSize 5\nSpot CMYK 30 0 0 0 Border Auto\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    const E::RangeDefintion& r = e.GetRanges()[0];
    KvVector low, high;
    KvLinearizeGridPoints(5, kCMYK, kCMYK).CalcGridBorderPoints(CMYK(30, 0, 0, 0), low, high);
    EXPECT_DOUBLE_EQ(r.low[0], low[0]);
    EXPECT_DOUBLE_EQ(r.high[0], high[0]);
    EXPECT_DOUBLE_EQ(r.low[0], 20.0);
    EXPECT_DOUBLE_EQ(r.high[0], 40.0);
    for (int c = 1; c < 4; ++c)
    {
        EXPECT_DOUBLE_EQ(r.low[c], -0.1);
        EXPECT_DOUBLE_EQ(r.high[c], 0.1);
    }
    EXPECT_EQ(r.low.GetType(), kCMYK);
    EXPECT_DOUBLE_EQ(r.tolerance, 1.0);
    EXPECT_TRUE(r.useTAC);
    // The grid size holds per text: a new text starts again at 11 nodes.
    e.SetExceptionColors("Spot CMYK 30 0 0 0 Border Auto");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    EXPECT_GT(e.GetRanges()[0].high[0] - e.GetRanges()[0].low[0], 0.0);
    EXPECT_LT(e.GetRanges()[0].high[0] - e.GetRanges()[0].low[0], 25.0);
}

TEST(KvColorExceptionText, RecordsOfEveryForm)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionRange(0.02);
    e.SetExceptionColors("  Spot CMYK 10 20 30 40 Border 5 Radius 2\r\n"
                         "\n"
                         "spot cmyk 0 0 0 40 radius 3\r"
                         "RANGE cmyk 0 0 0 0 CMYK 10 10 10 100 IgnoreTAC\n"
                         "TAC Min 280 Max 320\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 3);
    const E::RangeDefintion& spot = e.GetRanges()[0];
    ExpectVector(spot.low, {5, 15, 25, 35});
    ExpectVector(spot.high, {15, 25, 35, 45});
    EXPECT_DOUBLE_EQ(spot.radius, 2.0);
    EXPECT_DOUBLE_EQ(spot.tolerance, 2.0);
    const E::RangeDefintion& black = e.GetRanges()[1];
    ExpectVector(black.low, {0, 0, 0, 40});
    EXPECT_EQ(black.low.GetType(), kCMYK);
    EXPECT_DOUBLE_EQ(black.radius, 3.0);
    const E::RangeDefintion& box = e.GetRanges()[2];
    ExpectVector(box.low, {0, 0, 0, 0});
    ExpectVector(box.high, {10, 10, 10, 100});
    EXPECT_FALSE(box.useTAC);
    EXPECT_DOUBLE_EQ(box.tolerance, 2.0);
    // The tolerance follows the range of the colour's type.
    E grey(kGRAY, kCMYK), rgb(kRGB, kCMYK);
    grey.SetExceptionRange(0.02);
    rgb.SetExceptionRange(0.02);
    grey.SetExceptionColors("spot gray 40 radius 3\r");
    rgb.SetExceptionColors("Spot RGB 255 0 0 ignoretac\n");
    ASSERT_EQ(grey.GetRanges().GetCount(), 1);
    ExpectVector(grey.GetRanges()[0].low, {40});
    EXPECT_EQ(grey.GetRanges()[0].low.GetType(), kGRAY);
    EXPECT_DOUBLE_EQ(grey.GetRanges()[0].radius, 3.0);
    ASSERT_EQ(rgb.GetRanges().GetCount(), 1);
    EXPECT_FALSE(rgb.GetRanges()[0].useTAC);
    EXPECT_DOUBLE_EQ(rgb.GetRanges()[0].tolerance, 255 * 0.02);
    EXPECT_DOUBLE_EQ(e.GetTACMin(), 280.0);
    EXPECT_DOUBLE_EQ(e.GetTACMax(), 320.0);
    // A new text replaces the records but keeps the band.
    e.SetExceptionColors("");
    EXPECT_EQ(e.GetRanges().GetCount(), 0);
    EXPECT_DOUBLE_EQ(e.GetTACMax(), 320.0);
}

// Typed text: a double blank does not shift the values (the empty word would read as 0).
TEST(KvColorExceptionText, RunsOfBlanksSeparateOnce)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 10  20 30 40\nSpot\tCMYK 1 2 3 4");
    ASSERT_EQ(e.GetRanges().GetCount(), 2);
    ExpectVector(e.GetRanges()[0].low, {10, 20, 30, 40});
    ExpectVector(e.GetRanges()[1].high, {1, 2, 3, 4});
}

// A line of no form, or words past those its form reads, would drop what the line asks
// for (a misspelt border, a second radius): refused with 3 naming the line, and the earlier
// records stay. Blank lines are skipped.
TEST(KvColorExceptionText, LinesNotUnderstoodAreRefusedWithTheirNumber)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 1 2 3 4\n\n  \t\r\nTAC Min 100 Max 300");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    const struct
    {
        const char* line;
        const char* named;
    } cases[] = {
        {"Spot CMYK 10 20 30", "is no line of the text"},
        {"Spot Nonsense 1 2 3", "is no line of the text"},
        {"Range CMYK 0 0 0 0 RGB 1 1 1 1", "is no line of the text"},
        {"TAC Min 1 2 3", "is no line of the text"},
        {"Hello", "\"Hello\" is no line of the text"},
        {"GridSize", "is no line of the text"},
        {"Spot CMYK 10 20 30 40 Bordr 5", "words not understood: Bordr 5"},
        // Words of the form out of their order are named as such.
        {"Spot CMYK 10 20 30 40 Radius 2 Border 3",
         "words in the wrong order: \"Border 3\" after \"Radius\" (a Spot line reads its "
         "colour, then Border, then Radius, then IgnoreTAC)"},
        {"Spot CMYK 0 0 0 100 IgnoreTAC Radius 3",
         "words in the wrong order: \"Radius 3\" after \"IgnoreTAC\""},
        {"Spot CMYK 10 20 30 40 Radius 2 Radius 3", "a second \"Radius\": Radius 3"},
        {"Spot CMYK 10 20 30 40 Border 1 IgnoreTAC Border 2", "a second \"Border\": Border 2"},
        {"Range CMYK 0 0 0 0 CMYK 9 9 9 9 Radius 3", "words not understood: Radius 3"},
        {"TAC Min 100 Max 300 Min 50", "words not understood: Min 50"},
        // Only the word IgnoreTAC itself is read, not a word holding it.
        {"Spot CMYK 10 20 30 40 NoIgnoreTACPlease", "words not understood: NoIgnoreTACPlease"},
        {"Spot CMYK 10 20 30 40 IgnoreTACs", "words not understood: IgnoreTACs"},
        {"Range CMYK 0 0 0 0 CMYK 9 9 9 9 xIgnoreTAC", "words not understood: xIgnoreTAC"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { e.SetExceptionColors((std::string("Spot CMYK 5 6 7 8\n\n") +
                                                       c.line + "\r\nSpot CMYK 9 9 9 9")
                                                          .c_str()); },
                          &message),
                  3u)
            << c.line;
        EXPECT_NE(message.find(std::string("exception colours, line 3: ")), std::string::npos)
            << c.line << ": " << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << c.line << ": " << message;
        ASSERT_EQ(e.GetRanges().GetCount(), 1) << c.line;
        ExpectVector(e.GetRanges()[0].low, {1, 2, 3, 4});
        EXPECT_DOUBLE_EQ(e.GetTACMax(), 300.0) << c.line;
    }
    // "IgnoreTAC" is read wherever it stands.
    e.SetExceptionColors("Spot CMYK 1 2 3 4 Border 1 Radius 2 IgnoreTAC\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    EXPECT_FALSE(e.GetRanges()[0].useTAC);
    EXPECT_DOUBLE_EQ(e.GetRanges()[0].radius, 2.0);
    // In any case, as the other keywords; a colour name holding the word keeps the TAC.
    e.SetExceptionColors("Range CMYK 0 0 0 0 CMYK 9 9 9 9 ignoretac\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    EXPECT_FALSE(e.GetRanges()[0].useTAC);
}

// One TAC band and one grid per text, the grid before the automatic borders it shapes: a
// second band or grid line (which replaced the first) and a grid after a "Border Auto" (which
// did not reach it) are refused with 3 naming the line and the earlier one; the records and
// the band stay as they were.
TEST(KvColorExceptionText, RepeatedBandOrGridAndLateGridAreRefused)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 1 2 3 4\nTAC Min 100 Max 300");
    const struct
    {
        const char* text;
        const char* named;
    } cases[] = {
        {"TAC Min 100 Max 300\nTAC Min 250 Max 400",
         "line 2: a second \"TAC\" band (the first is on line 1)"},
        {"GridSize 5\n\nGridSize 33", "line 3: a second \"GridSize\" (the first is on line 1)"},
        {"Spot CMYK 30 0 0 0 Border Auto\nSpot CMYK 0 30 0 0 Border Auto\nGridSize 33",
         "line 3: \"GridSize\" after the \"Border Auto\" of line 1"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { e.SetExceptionColors(c.text); }, &message), 3u) << c.text;
        EXPECT_NE(message.find(c.named), std::string::npos) << c.text << ": " << message;
        ASSERT_EQ(e.GetRanges().GetCount(), 1) << c.text;
        ExpectVector(e.GetRanges()[0].low, {1, 2, 3, 4});
        EXPECT_DOUBLE_EQ(e.GetTACMin(), 100.0) << c.text;
        EXPECT_DOUBLE_EQ(e.GetTACMax(), 300.0) << c.text;
    }
    // A grid after a border of its own width shapes nothing and stays legitimate; the grid
    // before an automatic border shapes it (5 CMYK nodes: the border of 30 runs from the
    // node at 20 to the one at 40).
    e.SetExceptionColors(
        "Spot CMYK 30 0 0 0 Border 2\nGridSize 5\nSpot CMYK 30 0 0 0 Border Auto");
    ASSERT_EQ(e.GetRanges().GetCount(), 2);
    EXPECT_DOUBLE_EQ(e.GetRanges()[1].low[0], 20.0);
    EXPECT_DOUBLE_EQ(e.GetRanges()[1].high[0], 40.0);
}

// Every number of a line that is no finite number (a colour's value, "Border", "Radius",
// the TAC band) is refused with 10 naming the line, the patch and the field, as a value
// beyond its range is; such a line used to be dropped and the text taken. The earlier
// records stay.
TEST(KvColorExceptionText, ValuesThatAreNoFiniteNumbersAreRefused)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 1 2 3 4\nTAC Min 100 Max 300");
    const struct
    {
        const char* line;
        const char* named;
    } cases[] = {
        {"Spot CMYK nan 0 0 0", "line 2: patch 1, field CMYK_C: the value is no finite number"},
        {"Spot CMYK 0 0 0 1e999", "line 2: patch 1, field CMYK_K"},
        {"spot cmyk 0 inf 0 0 IgnoreTAC", "line 2: patch 1, field CMYK_M"},
        {"Spot CMYK 0 0 abc 0", "line 2: patch 1, field CMYK_Y"},
        {"Range CMYK 0 0 0 0 CMYK inf 100 100 100", "line 2 (to): patch 1, field CMYK_C"},
        {"Range CMYK 0 -nan 0 0 CMYK 10 10 10 10", "line 2 (from): patch 1, field CMYK_M"},
        {"Spot CMYK 10 0 0 0 Radius nan", "line 2: patch 1, field Radius: \"nan\""},
        {"Spot CMYK 10 0 0 0 Border inf Radius 2", "line 2: patch 1, field Border: \"inf\""},
        {"Spot CMYK 10 0 0 0 Border Auto Radius -inf", "line 2: patch 1, field Radius"},
        {"TAC Min nan Max 300", "line 2: field TAC Min: \"nan\" is no finite number"},
        {"TAC Min 100 Max 1e400", "line 2: field TAC Max"},
        // For comparison: a value beyond its range.
        {"Spot CMYK 500 0 0 0", "line 2: patch 1, field CMYK_C: 500 is not within 0 to 100"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { e.SetExceptionColors((std::string("Spot CMYK 5 6 7 8\n") + c.line)
                                                          .c_str()); },
                          &message),
                  10u)
            << c.line;
        EXPECT_NE(message.find(std::string("exception colours, ") + c.named), std::string::npos)
            << c.line << ": " << message;
        ASSERT_EQ(e.GetRanges().GetCount(), 1) << c.line;
        ExpectVector(e.GetRanges()[0].low, {1, 2, 3, 4});
        EXPECT_DOUBLE_EQ(e.GetTACMin(), 100.0) << c.line;
    }
    // The same refusals without an object, for a transform of any type, each message
    // begun with the option that holds the text.
    std::string message;
    EXPECT_EQ(ErrorOf([] { E::CheckExceptionColors("Spot RGB 255 0 nan", 0, "DLExceptionList"); },
                      &message),
              10u);
    EXPECT_NE(message.find("DLExceptionList: exception colours, line 1: patch 1, field RGB_B"),
              std::string::npos)
        << message;
    EXPECT_EQ(ErrorOf([] { E::CheckExceptionColors("Spot RGB 255 0 0\nSpot CMYK 0 0 0 100"); }), 0u);
}

// A "TAC" line whose band is out of order or beyond any total would silently limit
// nothing: refused with 3 naming the line, the records and the band as they were.
TEST(KvColorExceptionText, TACBandsOutOfOrderAreRefused)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 1 2 3 4\nTAC Min 100 Max 300\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    for (const char* line : {"TAC Min 300 Max 100", "TAC Min 200 Max 200", "TAC Min -50 Max 300",
                             "TAC Min -50 Max 1e9", "TAC Min 0 Max 3601"})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&]
                          {
                              e.SetExceptionColors(
                                  (std::string("Spot CMYK 5 6 7 8\n\n") + line + "\nSpot CMYK 9 9 9 9")
                                      .c_str());
                          },
                          &message),
                  3u)
            << line;
        EXPECT_NE(message.find("line 3"), std::string::npos) << line << ": " << message;
        ASSERT_EQ(e.GetRanges().GetCount(), 1) << line;
        ExpectVector(e.GetRanges()[0].low, {1, 2, 3, 4});
        EXPECT_DOUBLE_EQ(e.GetTACMin(), 100.0) << line;
        EXPECT_DOUBLE_EQ(e.GetTACMax(), 300.0) << line;
    }
    e.SetExceptionColors("TAC Min 0 Max 3600");
    EXPECT_DOUBLE_EQ(e.GetTACMax(), 3600.0);
}

// A grid size that is no whole number of 0..255 (the most points a table holds) is
// refused with 3 naming the line's key (it used to mean 11 nodes without a word), and the
// earlier records stay; 0 still means 11 nodes. A grid of one point is none (it was read
// as 11 nodes), refused as the profile's grid sizes refuse it.
TEST(KvColorExceptionText, GridSizeOutsideItsRangeIsRefused)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("Spot CMYK 1 2 3 4\nTAC Min 100 Max 300\n");
    ASSERT_EQ(e.GetRanges().GetCount(), 1);
    for (const char* grid : {"abc", "1e9", "256", "-1", "nan", "5.5", "100000000", "1"})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&]
                          {
                              e.SetExceptionColors(
                                  (std::string("Spot CMYK 5 6 7 8\nGridSize ") + grid +
                                   "\nSpot CMYK 30 0 0 0 Border Auto\n")
                                      .c_str());
                          },
                          &message),
                  3u)
            << grid;
        EXPECT_NE(message.find("line 2"), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("GridSize: \"") + grid + "\""), std::string::npos)
            << message;
        ASSERT_EQ(e.GetRanges().GetCount(), 1) << grid;
        ExpectVector(e.GetRanges()[0].low, {1, 2, 3, 4});
        EXPECT_DOUBLE_EQ(e.GetTACMax(), 300.0);
    }
    for (const char* grid : {"0", "2", "255"})
        EXPECT_EQ(ErrorOf([&]
                          {
                              e.SetExceptionColors(
                                  (std::string("GridSize ") + grid +
                                   "\nSpot CMYK 30 0 0 0 Border Auto\n")
                                      .c_str());
                          }),
                  0u)
            << grid;
}

// Lines that could never apply are refused naming the line, and the earlier records stay:
// a colour of another type than the transform takes (10), a range whose "from" lies above
// its "to" (10), a negative "Border" or "Radius" (3). A zero border or radius is an exact
// spot.
TEST(KvColorExceptionText, LinesThatCouldNeverApplyAreRefused)
{
    const struct
    {
        unsigned long src;
        const char* text;
        unsigned long code; // 0: taken
        const char* named;
    } cases[] = {
        {kCMYK, "Spot CMYK 1 2 3 4\nSpot RGB 255 0 0", 10,
         "line 2: a colour typed 'RGB', but the transform takes 'CMYK' colours"},
        {kCMYK, "Spot CMY 50 50 50", 10, "line 1: a colour typed 'CMY',"},
        {kCMYK, "Spot Gray 40", 10, "line 1: a colour typed 'GRAY'"},
        {kRGB, "Range CMYK 0 0 0 0 CMYK 10 10 10 10", 10,
         "line 1: a colour typed 'CMYK', but the transform takes 'RGB'"},
        {kCMYK, "\nRange CMYK 80 80 80 80 CMYK 10 10 10 10", 10,
         "line 2: the range runs from Cyan 80 down to 10"},
        {kCMYK, "Range CMYK 0 0 50 0 CMYK 10 10 10 10", 10, "from Yellow 50 down to 10"},
        {kCMYK, "Spot CMYK 50 50 50 0 Radius -5", 3, "line 1: Radius -5 is negative"},
        {kCMYK, "Spot CMYK 50 50 50 0 Border -20", 3, "line 1: Border -20 is negative"},
        {kCMYK, "Spot CMYK 50 50 50 0 Border 0 Radius 0", 0, ""},
        {kCMYK, "Range CMYK 10 10 10 10 CMYK 10 10 10 10", 0, ""},
        {kRGB, "Spot RGB 255 0 0", 0, ""},
    };
    for (const auto& c : cases)
    {
        E e(c.src, kCMYK);
        e.SetExceptionColors(c.src == kRGB ? "Spot RGB 1 2 3" : "Spot CMYK 1 2 3 4");
        const int before = e.GetRanges().GetCount();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { e.SetExceptionColors(c.text); }, &message), c.code) << c.text;
        if (c.code == 0) continue;
        EXPECT_NE(message.find(c.named), std::string::npos) << c.text << ": " << message;
        EXPECT_EQ(e.GetRanges().GetCount(), before) << c.text;
    }
}

TEST(KvColorExceptionText, TACLineAloneAsksForNothing)
{
    E e(kCMYK, kRGB);
    e.SetExceptionColors("TAC Min 280 Max 320");
    EXPECT_FALSE(e.Applies());
    // The converted colour comes back unchanged, even of another type.
    ExpectVector(e.Convert(CMYK(100, 100, 100, 100), RGB(1, 2, 3)), {1, 2, 3});
    e.SetExceptionColors("Spot CMYK 0 0 0 0");
    EXPECT_TRUE(e.Applies());
}

// --- factors -----------------------------------------------------------------------------

TEST(KvColorExceptionFactors, FallOff)
{
    E e(kCMYK, kCMYK);
    const double cases[][3] = {{0, 0, 1}, {0.5, 0, 0}, {-2, 4, 0.5}, {5, 4, 0}, {1, 4, 0.75},
                               {4, 4, 0}, {-0.0, -1, 1}, {1, -1, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(e.CalcExceptionFactor(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(KvColorExceptionFactors, TACBandAndRecords)
{
    E e(kCMYK, kCMYK);
    e.SetExceptionColors("TAC Min 250 Max 300\nSpot CMYK 90 90 49.5 20");
    bool ink = false;
    // Inside the band: 1 without a look at the records.
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(100, 100, 60, 0), ink), 1.0);
    EXPECT_TRUE(ink);
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(100, 100, 49.5, 0), ink), 0.5);
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(100, 100, 100, 1), ink), 0.0);
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(100, 100, 100, 0.5), ink), 0.5);
    // Outside the band the record counts: 0.5 from the band, 1 from the record.
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(90, 90, 49.5, 20), ink), 1.0);
    // The band is for ink colours only.
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(RGB(100, 100, 60), ink), 0.0);

    E r(kCMYK, kCMYK);
    r.SetExceptionColors("Spot CMYK 50 0 0 0 Radius 2\nSpot CMYK 0 0 0 100 IgnoreTAC");
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(CMYK(51, 0, 0, 0), ink), 1.0);
    EXPECT_TRUE(ink);
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(CMYK(52.5, 0, 0, 0), ink), 0.5);
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(CMYK(50, 0, 0, 3), ink), 0.0);
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(CMYK(0, 0, 0, 99.5), ink), 0.5);
    EXPECT_TRUE(ink);
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(CMYK(0, 0, 0, 100), ink), 1.0);
    EXPECT_FALSE(ink);
    // Records of another channel count are not consulted.
    EXPECT_DOUBLE_EQ(r.CalcCustomMergeFactor(KvVector(3, kCMY, 50, 0, 0), ink), 0.0);
}

// --- purification and combination ------------------------------------------------------

TEST(KvColorExceptionPurify, WorkedColours)
{
    struct Case
    {
        KvVector colour;
        KvVector reference;
        long flags;
        std::initializer_list<double> expected;
    };
    const Case cases[] = {
        {CMYK(40, 5, 3, 10), CMYK(60, 0, 0, 0), E::kPurePrimaries, {40, 0, 0, 0}},
        {CMYK(5, 3, 40, 10), CMYK(0, 0, 60, 0), E::kPureY, {0, 0, 40, 0}},
        // PureY does nothing when yellow does not lead the reference.
        {CMYK(5, 3, 40, 10), CMYK(60, 0, 0, 0), E::kPureY, {5, 3, 40, 10}},
        {CMYK(50, 40, 3, 4), CMYK(0, 60, 50, 0), E::kPureSecondaries, {0, 40, 12.5, 0}},
        // Black above 0.1 max + 2 stays.
        {CMYK(50, 40, 3, 7), CMYK(0, 60, 50, 0), E::kPureSecondaries, {0, 40, 12.5, 7}},
        // PureCM keeps cyan and magenta when yellow is the reference's least ink.
        {CMYK(30, 60, 8, 5), CMYK(40, 70, 2, 0), E::kPureCM, {30, 60, 0, 0}},
        {CMYK(0.8, 98.5, 50, 0), CMYK(0, 0, 0, 0), E::kClipToEdge, {0, 100, 50, 0}},
        {CMYK(20, 10, 0, 30), CMYK(0, 0, 0, 0), E::kMaxCMY, {100, 50, 0, 30}},
        // Duplex: the middle ink goes into black, the largest keeps its value.
        {CMYK(60, 20, 0, 10), CMYK(60, 20, 0, 10), E::kPurePrimaries | E::kPureSecondaries | E::kDuplex,
         {60, 0, 0, 20}},
        {CMYK(60, 20, 0, 10), CMYK(60, 20, 0, 10),
         E::kPurePrimaries | E::kPureSecondaries | E::kDuplex | E::kPreserveZeroBlack,
         {60, 0, 0, 0}},
        // Two channels: unchanged.
        {KvVector(2, KvSig("2CLR"), 5, 5), KvVector(2, KvSig("2CLR"), 5, 0), E::kPurePrimaries, {5, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colour.GetString("%g").c_str());
        ExpectVector(E::PurifyColor(c.colour, c.reference, c.flags, 0), c.expected, 1e-9);
    }
    // RGB colours are purified as CMY and come back as RGB.
    const KvVector rgb = E::PurifyColor(RGB(255, 254, 1), RGB(255, 255, 0), E::kClipToEdge, 0);
    ExpectVector(rgb, {255, 255, 0});
    EXPECT_EQ(rgb.GetType(), kRGB);
}

TEST(KvColorExceptionPurify, MultiChannelRankingFollowsTheReference)
{
    // Six inks: the reference leads with channel 5, then channel 0.
    const KvVector colour(6, k6CLR, nullptr);
    KvVector c = colour;
    const double cv[] = {30, 8, 6, 2, 3, 50};
    for (int i = 0; i < 6; ++i)
        c[i] = cv[i];
    KvVector r = c;
    r[5] = 60;
    r[0] = 40;
    const KvVector p = E::PurifyColor(c, r, E::kPurePrimaries, E::kMultiChannelRanking);
    // Only the leading channel (5) is left.
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(p[i], 0.0) << i;
    EXPECT_DOUBLE_EQ(p[5], 50.0);
    // Without the ranking bit the leader is read among C, M, Y.
    const KvVector q = E::PurifyColor(c, r, E::kPurePrimaries, 0);
    EXPECT_DOUBLE_EQ(q[0], 30.0);
    EXPECT_DOUBLE_EQ(q[5], 0.0);
}

TEST(KvColorExceptionPurify, UpdateTakesTheFurthestChannel)
{
    E e(kCMYK, kCMYK);
    ExpectVector(e.UpdateExceptionColor(CMYK(10, 10, 10, 10), CMYK(20, 5, 10, 10), CMYK(15, 0, 30, 10)),
                 {20, 0, 30, 10});
}

// --- exception colours -------------------------------------------------------------------

TEST(KvColorExceptionColours, LinearizedByChannelCounts)
{
    E e(kGRAY, kCMYK);
    ExpectVector(e.CalcLinearizedExceptionColor(Gray(40), CMYK(1, 2, 3, 4)), {0, 0, 0, 40});
    E g(kCMYK, kGRAY);
    ExpectVector(g.CalcLinearizedExceptionColor(CMYK(10, 20, 30, 55), Gray(0)), {55});
    // CMY to CMYK: all of the grey goes to black.
    E c(kCMY, kCMYK);
    const KvVector cmyk =
        c.CalcLinearizedExceptionColor(KvVector(3, kCMY, 50, 30, 20), CMYK(0, 0, 0, 0));
    ASSERT_EQ(cmyk.GetType(), kCMYK);
    EXPECT_DOUBLE_EQ(cmyk[3], 20.0);
    EXPECT_DOUBLE_EQ(cmyk.Min(0, 2), 0.0);
    EXPECT_GT(cmyk[0], cmyk[1]);
    // Same type: a clipped copy.
    E s(kCMYK, kCMYK);
    ExpectVector(s.CalcLinearizedExceptionColor(CMYK(10, 120, -5, 40), CMYK(0, 0, 0, 0)),
                 {10, 100, 0, 40});
}

TEST(KvColorExceptionColours, PurifiedKeepsUnusedInksEmpty)
{
    E e(kCMYK, kCMYK);
    e.SetExceptions(E::kPurify);
    // The plain conversion of (60, 0, 0, 0) has no magenta, so magenta stays 0.
    const KvVector p = e.CalcPurifiedExceptionColor(CMYK(60, 0, 0, 0), CMYK(58, 7, 0, 3));
    EXPECT_DOUBLE_EQ(p[1], 0.0);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
    // An RGB destination channel at 255 in the plain conversion stays at 255.
    E r(kRGB, kRGB);
    r.SetExceptions(E::kPurify);
    const KvVector q = r.CalcPurifiedExceptionColor(RGB(255, 120, 60), RGB(240, 120, 60));
    EXPECT_DOUBLE_EQ(q[0], 255.0);
    // PureWhite: exactly the source white maps to the destination white.
    r.SetExceptions(E::kPurify | E::kPureWhite);
    ExpectVector(r.CalcPurifiedExceptionColor(RGB(255, 255, 255), RGB(250, 251, 249)), {255, 255, 255});
}

// --- conversion entry --------------------------------------------------------------------

TEST(KvColorExceptionConvert, TransformReadsTheSourceFromTheReference)
{
    // Chain: the source colour handed over in front, a conversion that adds 12 black,
    // the exception last.
    class AddBlack : public KvTrafo
    {
    public:
        KvVector Transform(const KvVector& v) override
        {
            KvVector r = v;
            r[3] = std::min(100.0, r[3] + 12.0);
            return r;
        }
    };
    E* e = new E(kCMYK, kCMYK);
    e->SetExceptions(E::kPreserveZeroBlack);
    KvTrafoList chain;
    chain.AddBack(new KvSetRefVectorTrafo(e, false), true);
    chain.AddBack(new AddBlack(), true);
    chain.AddBack(e, true);
    const KvVector out = chain.Transform(CMYK(10, 20, 30, 0));
    ExpectVector(out, {20.8, 29.6, 38.4, 0}, 1e-9);
    // Without a reference vector, the reference transform converts.
    E alone(kCMYK, kCMYK);
    alone.SetExceptions(E::kPreserveZeroBlack);
    alone.SetRefTrafo(new AddBlack(), true);
    ExpectVector(alone.Transform(CMYK(10, 20, 30, 0)), {20.8, 29.6, 38.4, 0}, 1e-9);
    EXPECT_EQ(alone.GetSrcType(), kCMYK);
    EXPECT_EQ(alone.GetDstDim(0), 4);
}

TEST(KvColorExceptionConvert, AffectedColours)
{
    KvMatrix colours(4, 3);
    colours.SetType(kCMYK);
    colours.SetColVector(0, CMYK(0, 0, 0, 100));
    colours.SetColVector(1, CMYK(50, 40, 30, 20));
    colours.SetColVector(2, CMYK(100, 100, 100, 100));
    E none(kCMYK, kCMYK);
    EXPECT_EQ(none.GetAffectedColors(colours, false).GetCount(), 0);
    EXPECT_EQ(none.GetAffectedColors(colours, true).GetCount(), 3);
    E full(kCMYK, kCMYK);
    full.SetExceptions(E::kFullBlack);
    const KvArray<int> hit = full.GetAffectedColors(colours, false);
    ASSERT_EQ(hit.GetCount(), 1);
    EXPECT_EQ(hit[0], 2);
    EXPECT_EQ(full.GetExceptions(), E::kFullBlack);
}

TEST(KvColorExceptionConvert, MatrixFormConvertsMatchingColumns)
{
    E e(kCMYK, kCMYK);
    e.SetExceptions(E::kFullBlackToBlack);
    KvMatrix src(4, 1);
    src.SetType(kCMYK);
    src.SetColVector(0, CMYK(100, 100, 100, 100));
    KvMatrix dst(4, 2);
    dst.SetType(kCMYK);
    dst.SetColVector(0, CMYK(80, 70, 70, 90));
    dst.SetColVector(1, CMYK(80, 70, 70, 90));
    const KvMatrix out = e.ConvertMatrix(src, dst);
    ExpectVector(out.GetColVector(0), {0, 0, 0, 100});
    ExpectVector(out.GetColVector(1), {80, 70, 70, 90});
}

// --- corrections by source type ----------------------------------------------------------

TEST(KvColorExceptionCorrect, CMYKWorkedCases)
{
    struct Case
    {
        long flags;
        KvVector src;
        KvVector dst;
        std::initializer_list<double> expected;
    };
    const Case cases[] = {
        {E::kLimitPrimaries, CMYK(0, 50, 50, 20), CMYK(3, 55, 48, 25), {0, 50, 48, 20}},
        // With C, M, Y all in use black is not limited.
        {E::kLimitPrimaries, CMYK(10, 50, 50, 20), CMYK(3, 55, 48, 25), {3, 50, 48, 25}},
        {E::kFullBlack, CMYK(100, 100, 100, 100), CMYK(80, 70, 70, 90), {100, 100, 100, 100}},
        {E::kFullBlackToBlack, CMYK(100, 100, 100, 100), CMYK(80, 70, 70, 90), {0, 0, 0, 100}},
        {E::kFullBlack | E::kFullBlackToBlack, CMYK(100, 100, 99.95, 100), CMYK(80, 70, 70, 90),
         {100, 100, 100, 100}},
        {E::kFullBlack, CMYK(100, 100, 99.8, 100), CMYK(80, 70, 70, 90), {80, 70, 70, 90}},
        {E::kBlackOverprint, CMYK(20, 30, 40, 99.7), CMYK(10, 20, 30, 90), {10, 20, 30, 100}},
        {E::kBlackOverprint, CMYK(20, 30, 40, 99.6), CMYK(10, 20, 30, 90), {10, 20, 30, 90}},
        {E::kPreserveZeroBlack, CMYK(10, 20, 30, 0), CMYK(10, 20, 30, 12), {20.8, 29.6, 38.4, 0}},
        // Black up to four times the source black stays.
        {E::kPreserveZeroBlack, CMYK(10, 20, 30, 3), CMYK(10, 20, 30, 12), {10, 20, 30, 12}},
        {E::kClipToEdge, CMYK(5, 5, 5, 5), CMYK(0.8, 98.5, 50, 0), {0, 100, 50, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(E::GetName(c.flags)) + " " + c.src.GetString("%g").c_str());
        E e(kCMYK, kCMYK);
        e.SetExceptions(c.flags);
        ExpectVector(e.Convert(c.src, c.dst), c.expected, 1e-9);
    }
}

TEST(KvColorExceptionCorrect, CMYKFactorsBlendTowardTheExceptionColour)
{
    // PureBlack at distance 0.5 with tolerance 1: factor 0.5, quadratic blend 0.25.
    E e(kCMYK, kCMYK);
    e.SetExceptions(E::kPureBlack);
    const KvVector x = CMYK(0, 0, 0, 100);
    const KvVector out = e.ConvertCMYK(CMYK(0, 0, 0, 99.5), CMYK(0, 0, 0, 60), x);
    // Plain conversion of the source into the exception's type moves X half-way to it;
    // then the blend by 0.25.
    EXPECT_NEAR(out[3], 60 + 0.25 * (99.75 - 60), 1e-9);
    // Preserve100Black: factor 1 exactly at 100.
    E p(kCMYK, kCMYK);
    p.SetExceptions(E::kPreserve100Black);
    ExpectVector(p.ConvertCMYK(CMYK(0, 50, 0, 100), CMYK(0, 40, 0, 90), CMYK(0, 50, 0, 100)),
                 {0, 50, 0, 100});
    ExpectVector(p.ConvertCMYK(CMYK(0, 50, 0, 99.9), CMYK(0, 40, 0, 90), CMYK(0, 50, 0, 100)),
                 {0, 40, 0, 90});
    // PurePrimaries: a pure cyan source (factor 1) takes the exception colour.
    E c(kCMYK, kCMYK);
    c.SetExceptions(E::kPurePrimaries);
    ExpectVector(c.ConvertCMYK(CMYK(60, 0, 0, 0), CMYK(55, 4, 2, 1), CMYK(60, 0, 0, 0)), {60, 0, 0, 0});
    // Cyan with 0.5 magenta: tolerance min(1, 59.5), factor 0.5.
    ExpectVector(c.ConvertCMYK(CMYK(60, 0.5, 0, 0), KvVector(4, kCMYK, 40, 0, 0, 0),
                               KvVector(4, kCMYK, 60, 0, 0, 0)),
                 {45, 0, 0, 0});
}

TEST(KvColorExceptionCorrect, GrayWorkedCases)
{
    // Grey to grey: X moves half-way to black, blend by 0.5^2.
    E e(kGRAY, kGRAY);
    e.SetExceptions(E::kPureBlack);
    ExpectVector(e.ConvertGray(Gray(99.5), Gray(50), Gray(90)), {50 + 0.25 * 45});
    ExpectVector(e.ConvertGray(Gray(98), Gray(50), Gray(90)), {50});
    // IgnoreGray for a CMYK destination: (0, 0, 0, g) whatever the link made.
    E g(kGRAY, kCMYK);
    g.SetExceptions(E::kIgnoreGray);
    ExpectVector(g.Convert(Gray(40), CMYK(30, 20, 20, 10)), {0, 0, 0, 40}, 1e-9);
    // PureWhite only at 0.
    E w(kGRAY, kGRAY);
    w.SetExceptions(E::kPureWhite);
    ExpectVector(w.ConvertGray(Gray(0), Gray(3), Gray(0)), {0});
    ExpectVector(w.ConvertGray(Gray(0.01), Gray(3), Gray(0)), {3});
}

TEST(KvColorExceptionCorrect, RGBWorkedCases)
{
    // MaxCMY on exact cyan: factor 0.6 (blend 0.36), X unchanged.
    E m(kRGB, kRGB);
    m.SetExceptions(E::kMaxCMY);
    ExpectVector(m.ConvertRGB(RGB(0, 255, 255), RGB(100, 100, 100), RGB(0, 200, 200)),
                 {64, 136, 136}, 1e-9);
    // FullCMY: factor 1, X becomes the plain conversion of the source.
    E f(kRGB, kRGB);
    f.SetExceptions(E::kFullCMY);
    ExpectVector(f.ConvertRGB(RGB(0, 255, 255), RGB(100, 100, 100), RGB(0, 200, 200)), {0, 255, 255},
                 1e-9);
    // PureCY: G at 255 gives factor 1 whatever R and B are.
    E p(kRGB, kRGB);
    p.SetExceptions(E::kPureCY);
    ExpectVector(p.ConvertRGB(RGB(10, 255, 40), RGB(100, 100, 100), RGB(10, 250, 40)), {10, 250, 40},
                 1e-9);
    // Nothing set: the converted colour.
    p.SetExceptions(E::kPureCY | E::kPureMY);
    ExpectVector(p.ConvertRGB(RGB(10, 200, 40), RGB(100, 100, 100), RGB(10, 250, 40)),
                 {100, 100, 100}, 1e-9);
}

TEST(KvColorExceptionCorrect, FilteredCorrection)
{
    // PureBlack: the black class takes every channel that moves further.
    E e(kCMYK, kCMYK);
    e.SetExceptions(E::kFilterExceptions | E::kPureBlack);
    ExpectVector(e.Convert(CMYK(0, 0, 0, 100), CMYK(10, 10, 10, 90)), {0, 0, 0, 100}, 1e-9);
    // Black overprint sets black 100 in the base.
    E o(kCMYK, kCMYK);
    o.SetExceptions(E::kFilterExceptions | E::kBlackOverprint);
    ExpectVector(o.Convert(CMYK(30, 30, 30, 99.8), CMYK(10, 10, 10, 90)), {10, 10, 10, 100}, 1e-9);
    // LimitPrimaries and FullBlackToBlack finish the filtered correction too.
    E l(kCMYK, kCMYK);
    l.SetExceptions(E::kFilterExceptions | E::kLimitPrimaries | E::kFullBlackToBlack);
    ExpectVector(l.Convert(CMYK(0, 50, 50, 20), CMYK(3, 55, 48, 25)), {0, 50, 48, 20}, 1e-9);
    ExpectVector(l.Convert(CMYK(100, 100, 100, 100), CMYK(3, 55, 48, 25)), {0, 0, 0, 100}, 1e-9);
    // An RGB source: MaxCMY weighs 0.6 on the RGB distances.
    E r(kRGB, kRGB);
    r.SetExceptions(E::kFilterExceptions | E::kMaxCMY);
    const KvVector out = r.Convert(RGB(0, 255, 255), RGB(100, 100, 100));
    const KvVector purified =
        E::PurifyColor(RGB(100, 100, 100), KvVector(3, kCMY, 100, 0, 0),
                       E::kMaxCMY | E::kPureSecondaries | E::kPreserveZeroBlack, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], 100 + 0.36 * (purified[i] - 100), 1e-9) << i;
    EXPECT_NE(out[0], 100.0);
}

TEST(KvColorExceptionCorrect, MultiChannelSourceUsesItsFurtherInk)
{
    // Six channels to CMYK: a further ink of 10 or more keeps the link's separation.
    E e(k6CLR, kCMYK);
    e.SetExceptions(E::kPreserveZeroBlack);
    KvVector src(6, k6CLR, nullptr);
    src[0] = 10;
    src[4] = 20;
    const KvVector out = e.Convert(src, CMYK(10, 20, 30, 12));
    ExpectVector(out, {10, 20, 30, 12}, 1e-9);
    // Without the further ink the correction acts.
    src[4] = 0;
    ExpectVector(e.Convert(src, CMYK(10, 20, 30, 12)), {20.8, 29.6, 38.4, 0}, 1e-9);
}

TEST(KvColorExceptionColours, PurifiedWorkedNumbers)
{
    E e(kCMYK, kCMYK);
    e.SetExceptions(E::kPurify);
    // No grey in the plain conversion but black: the grey of the result moves into black.
    {
        const double K = 100 - 94.0 * 70 / 100;
        const double s = 80 / (110 - K);
        ExpectVector(e.CalcPurifiedExceptionColor(CMYK(50, 50, 0, 40), CMYK(45, 52, 6, 30)),
                     {100 - 55 * s, 100 - 48 * s, 0, K}, 1e-9);
    }
    // Grey but no black in the plain conversion: black moves into C, M, Y.
    ExpectVector(e.CalcPurifiedExceptionColor(CMYK(30, 40, 50, 0), CMYK(35, 45, 55, 10)),
                 {41.5, 50.5, 59.5, 0}, 1e-9);
    // Channel limits: cyan at most 30 + 0.04 x 900 + 0.04 x 30 x 10.
    ExpectVector(e.CalcPurifiedExceptionColor(CMYK(30, 40, 50, 10), CMYK(90, 45, 55, 10)),
                 {78, 45, 55, 10}, 1e-9);
    // PureBlack: distance 1 with tolerance 5 gives 0.8 of the way to the black.
    e.SetExceptions(E::kPurify | E::kPureBlack);
    ExpectVector(e.CalcPurifiedExceptionColor(CMYK(0, 0, 0, 99), CMYK(5, 5, 5, 90)),
                 {0, 0, 0, 90.5 + 0.8 * 9.5}, 1e-9);
    // FullCMY: within 30 of cyan the plain conversion pulls by 1 - d / 30.
    e.SetExceptions(E::kPurify | E::kFullCMY);
    ExpectVector(e.CalcPurifiedExceptionColor(CMYK(90, 0, 0, 0), CMYK(80, 10, 0, 0)),
                 {80 + 10.0 * 2 / 3, 0, 0, 0}, 1e-6);
    // MaxCMY pulls toward the full-strength purified ink instead.
    e.SetExceptions(E::kPurify | E::kMaxCMY);
    ExpectVector(e.CalcPurifiedExceptionColor(CMYK(90, 0, 0, 0), CMYK(80, 10, 0, 0)),
                 {80 + 20.0 * 2 / 3, 0, 0, 0}, 1e-6);
}

TEST(KvColorExceptionCorrect, StandardFactorsByFlag)
{
    struct Case
    {
        long flags;
        KvVector src;
        std::initializer_list<double> expected;
    };
    // The converted colour (20, 20, 20, 20) and the exception colour (10, 10, 10, 30):
    // factor 1 gives the exception colour, 0 leaves the converted one.
    const Case cases[] = {
        {E::kIgnoreGray, CMYK(0, 0, 0, 40), {10, 10, 10, 40}},
        {E::kLinearizeGray, CMYK(0, 0, 0, 40), {10, 10, 10, 30}},
        {E::kLinearizeGray, CMYK(2, 0, 0, 40), {20, 20, 20, 20}},
        {E::kDuplex, CMYK(60, 0, 0, 20), {10, 10, 10, 30}},
        {E::kDuplex, CMYK(60, 30, 0, 20), {20, 20, 20, 20}},
        {E::kTriplex, CMYK(60, 30, 0, 20), {10, 10, 10, 30}},
        {E::kTriplex, CMYK(60, 30, 2, 20), {20, 20, 20, 20}},
        {E::kTriplexBelowTAC, CMYK(60, 30, 0, 20), {10, 10, 10, 30}},
        {E::kPureWhite, CMYK(0, 0, 0, 0), {10, 10, 10, 30}},
        {E::kPureWhite, CMYK(0, 0, 0, 0.5), {20, 20, 20, 20}},
        {E::kFullCMY, CMYK(100, 0, 0, 0), {100, 0, 0, 0}},
        {E::kMaxCMY, CMYK(100, 0, 0, 0), {10, 10, 10, 30}},
        {E::kMaxCMY, CMYK(99.5, 0, 0, 0), {0.5}},
        {E::kPureM, CMYK(0, 70, 0, 0), {10, 10, 10, 30}},
        {E::kPureY, CMYK(0, 0, 70, 0.5), {0.5}},
        {E::kPureCM, CMYK(70, 70, 0, 0), {10, 10, 10, 30}},
        {E::kPureCY, CMYK(70, 0, 70, 0), {10, 10, 10, 30}},
        {E::kPureMY, CMYK(0, 70, 70, 0), {10, 10, 10, 30}},
        {E::kPureSecondaries, CMYK(0, 70, 70, 1), {20, 20, 20, 20}},
        {E::kPureSecondaries, CMYK(0, 70, 70, 0), {10, 10, 10, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(E::GetName(c.flags)) + " " + c.src.GetString("%g").c_str());
        E e(kCMYK, kCMYK);
        e.SetExceptions(c.flags);
        const KvVector out = e.ConvertCMYK(c.src, CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30));
        if (c.expected.size() == 1)
        {
            // A partial factor: the blend of the two by it.
            const KvVector blend =
                KvMergeColors(CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30), *c.expected.begin(), 2);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(out[i], blend[i], 1e-9) << i;
            EXPECT_GT(out[3], 20.0);
            continue;
        }
        ExpectVector(out, c.expected, 1e-9);
    }
    // TriplexBelowTAC counts only up to the ink limit's total.
    E t(kCMYK, kCMYK);
    t.SetExceptions(E::kTriplexBelowTAC);
    t.SetInkLimit(CMYK(80, 70, 70, 60), 105);
    EXPECT_DOUBLE_EQ(t.GetInkLimit().GetTotalInk(), 105.0);
    EXPECT_DOUBLE_EQ(t.GetInkLimit().GetBlack()[3], 100.0);
    ExpectVector(t.ConvertCMYK(CMYK(60, 30, 0, 20), CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30)),
                 {20, 20, 20, 20});
}

TEST(KvColorExceptionCorrect, RGBFactorsByFlag)
{
    struct Case
    {
        long flags;
        KvVector src;
        std::initializer_list<double> expected;
    };
    // RGB to CMYK, converted (20, 20, 20, 20), exception colour (10, 10, 10, 30).
    const Case cases[] = {
        {E::kPureBlack, RGB(0, 0, 0), {0, 0, 0, 100}},
        {E::kPureWhite, RGB(255, 255, 255), {10, 10, 10, 30}},
        {E::kMaxRGB, RGB(255, 0, 0), {10, 10, 10, 30}},
        {E::kDuplex, RGB(200, 0, 0), {10, 10, 10, 30}},
        {E::kDuplex, RGB(200, 10, 0), {20, 20, 20, 20}},
        {E::kTriplex, RGB(200, 100, 0), {10, 10, 10, 30}},
        {E::kTriplex, RGB(200, 100, 3), {20, 20, 20, 20}},
        {E::kPurePrimaries, RGB(0, 255, 255), {10, 10, 10, 30}},
        {E::kPureM, RGB(255, 0, 255), {10, 10, 10, 30}},
        {E::kPureY, RGB(255, 255, 0), {10, 10, 10, 30}},
        {E::kPureSecondaries, RGB(255, 0, 0), {10, 10, 10, 30}},
        {E::kPureCM, RGB(0, 0, 255), {10, 10, 10, 30}},
        // Distance 1 with tolerance 2.55.
        {E::kPureCM, RGB(0, 0, 254), {1 - 1 / 2.55}},
        // A neutral: grey k = 1 and black along 1 - (mn + mx) / 510.
        {E::kLinearizeGray, RGB(128, 128, 128), {10, 10, 10, 100 * (1 - 256.0 / 510)}},
        {E::kIgnoreGray, RGB(128, 128, 128), {10, 10, 10, 30}},
        {E::kIgnoreGray, RGB(128, 128, 129), {20, 20, 20, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(E::GetName(c.flags)) + " " + c.src.GetString("%g").c_str());
        E e(kRGB, kCMYK);
        e.SetExceptions(c.flags);
        const KvVector out = e.ConvertRGB(c.src, CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30));
        if (c.expected.size() == 1)
        {
            const KvVector blend =
                KvMergeColors(CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30), *c.expected.begin(), 2);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(out[i], blend[i], 1e-9) << i;
            continue;
        }
        ExpectVector(out, c.expected, 1e-9);
    }
}

TEST(KvColorExceptionCorrect, FilteredClasses)
{
    struct Case
    {
        long flags;
        unsigned long srcType;
        KvVector src;
        KvVector dst;
        std::initializer_list<double> expected;
    };
    const Case cases[] = {
        // Grey: IgnoreGray takes white + black share, LinearizeGray drops the inks the
        // exception colour has not.
        {E::kIgnoreGray, kCMYK, CMYK(0, 0, 0, 40), CMYK(5, 5, 5, 35), {0, 0, 0, 40}},
        {E::kLinearizeGray, kCMYK, CMYK(0, 0, 0, 40), CMYK(5, 5, 5, 35), {0, 0, 0, 35}},
        {E::kLinearizeGray, kGRAY, Gray(40), CMYK(10, 10, 10, 30), {0, 0, 0, 40}},
        // Primaries: the purified base.
        {E::kPurePrimaries, kCMYK, CMYK(60, 0, 0, 0), CMYK(55, 4, 2, 1), {55, 0, 0, 0}},
        // Duplex without and with Purify.
        {E::kDuplex, kCMYK, CMYK(60, 0, 0, 20), CMYK(55, 4, 2, 25), {60, 0, 0, 20}},
        {E::kDuplex | E::kPurify, kCMYK, CMYK(60, 0, 0, 20), CMYK(55, 4, 2, 25), {55, 0, 0, 25}},
        // White.
        {E::kPureWhite, kCMYK, CMYK(0, 0, 0, 0), CMYK(3, 2, 1, 0), {0, 0, 0, 0}},
        // PreserveZeroBlack moves black beyond 4 x the source black into C, M, Y.
        {E::kPreserveZeroBlack, kCMYK, CMYK(10, 20, 30, 0), CMYK(10, 20, 30, 12), {20.8, 29.6, 38.4, 0}},
        {E::kClipToEdge, kCMYK, CMYK(10, 20, 30, 0), CMYK(0.8, 98.5, 50, 0), {0, 100, 50, 0}},
        {E::kFullBlack, kCMYK, CMYK(100, 100, 100, 100), CMYK(3, 55, 48, 25), {100, 100, 100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(E::GetName(c.flags & ~E::kPurify)) + " " + c.src.GetString("%g").c_str());
        E e(c.srcType, kCMYK);
        e.SetExceptions(c.flags | E::kFilterExceptions);
        ExpectVector(e.Convert(c.src, c.dst), c.expected, 1e-9);
    }
    // Listed colours: the record's factor blends toward the exception colour.
    E r(kCMYK, kCMYK);
    r.SetExceptions(E::kFilterExceptions);
    r.SetExceptionColors("Spot CMYK 50 0 0 0");
    ExpectVector(r.Convert(CMYK(50, 0, 0, 0), CMYK(40, 10, 0, 5)), {50, 0, 0, 0});
    ExpectVector(r.Convert(CMYK(50, 0, 0, 2), CMYK(40, 10, 0, 5)), {40, 10, 0, 5});
    // Five or more channels on both sides: the filtered correction alone.
    KvVector full(6, k6CLR, nullptr);
    full.Fill(100.0);
    E m(k6CLR, k6CLR);
    m.SetExceptions(E::kFilterExceptions | E::kFullBlackToBlack);
    ExpectVector(m.Convert(full, full * 0.9), {0, 0, 0, 100, 0, 0});
}

TEST(KvColorExceptionFactors, RecordsStopAtTheFirstFullMatch)
{
    E e(kCMYK, kCMYK);
    // The first record already gives 1: the second (IgnoreTAC) is not consulted.
    e.SetExceptionColors("Spot CMYK 0 0 0 100\nSpot CMYK 0 0 0 100 IgnoreTAC");
    bool ink = false;
    EXPECT_DOUBLE_EQ(e.CalcCustomMergeFactor(CMYK(0, 0, 0, 100), ink), 1.0);
    EXPECT_TRUE(ink);
    // Just outside the box the factor falls off at once.
    EXPECT_NEAR(e.CalcCustomMergeFactor(CMYK(0, 0, 0.0005, 100), ink), 0.9995, 1e-12);
    // A band of no width, or one ending at 0, is refused by the reader and never in force.
    E band(kCMYK, kCMYK);
    EXPECT_EQ(ErrorOf([&] { band.SetExceptionColors("TAC Min 300 Max 300"); }), 3u);
    EXPECT_DOUBLE_EQ(band.CalcCustomMergeFactor(CMYK(100, 100, 100, 0), ink), 0.0);
    EXPECT_EQ(ErrorOf([&] { band.SetExceptionColors("TAC Min -10 Max 0"); }), 3u);
    EXPECT_DOUBLE_EQ(band.CalcCustomMergeFactor(CMYK(0, 0, 0, 0), ink), 0.0);
}

TEST(KvColorExceptionColours, LinearizationsFrameTheExceptionColour)
{
    // Source curve gamma 2 on black: DeLinearize takes the square root; destination
    // curve gamma 2 on cyan squares it.
    KvColorLinearization* src = new KvColorLinearization(kCMYK);
    src->GetCurve(3).SetInterpolationCurve(KvVector(1, 0, 2.0));
    KvColorLinearization* dst = new KvColorLinearization(kCMYK);
    dst->GetCurve(0).SetInterpolationCurve(KvVector(1, 0, 2.0));
    E e(kCMYK, kCMYK);
    e.SetLinearization(src, dst, nullptr, true);
    ExpectVector(e.CalcLinearizedExceptionColor(CMYK(50, 20, 30, 25), CMYK(0, 0, 0, 0)),
                 {25, 20, 30, 50}, 1e-9);
    // Another type is left alone; Init drops the linearizations.
    E g(kGRAY, kCMYK);
    KvColorLinearization* cmyk = new KvColorLinearization(kCMYK);
    cmyk->GetCurve(3).SetInterpolationCurve(KvVector(1, 0, 2.0));
    g.SetLinearization(cmyk, nullptr, nullptr, true);
    ExpectVector(g.CalcLinearizedExceptionColor(Gray(50), CMYK(0, 0, 0, 0)), {0, 0, 0, 50});
    e.Init(kCMYK, kCMYK);
    ExpectVector(e.CalcLinearizedExceptionColor(CMYK(50, 20, 30, 25), CMYK(0, 0, 0, 0)),
                 {50, 20, 30, 25});
}

TEST(KvColorExceptionCorrect, RGBCornersAndNeutrals)
{
    struct Case
    {
        long flags;
        KvVector src;
        double factor;
    };
    // RGB to CMYK, converted (20, 20, 20, 20), exception colour (10, 10, 10, 30).
    const Case cases[] = {
        {E::kMaxCMY, RGB(255, 0, 255), 0.6},
        {E::kMaxCMY, RGB(255, 255, 0), 0.6},
        {E::kMaxRGB, RGB(0, 255, 0), 1},
        {E::kMaxRGB, RGB(0, 0, 255), 1},
        {E::kTriplex, RGB(0, 200, 100), 1},
        {E::kPureWhite, RGB(255, 255, 254.9995), 0},
        // At the white end the grey tolerance is 0.
        {E::kIgnoreGray, RGB(254.8, 255, 255), 0},
        // Off the neutral by 1 in blue: d = 4 x 0.8165 for a CMYK destination.
        {E::kIgnoreGray, RGB(128, 128, 129), 0},
        // Off by 0.25 in red: d = 4 x 0.2041, tolerance 2.55.
        {E::kIgnoreGray, RGB(128.25, 128, 128), 1 - 4 * std::sqrt(0.25 * 0.25 * 2.0 / 3.0) / 2.55},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(E::GetName(c.flags)) + " " + c.src.GetString("%g").c_str());
        E e(kRGB, kCMYK);
        e.SetExceptions(c.flags);
        const KvVector out = e.ConvertRGB(c.src, CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30));
        const KvVector blend = KvMergeColors(CMYK(20, 20, 20, 20), CMYK(10, 10, 10, 30), c.factor, 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], blend[i], 1e-9) << i;
    }
    // An RGB destination counts the distance to the neutral once.
    E r(kRGB, kRGB);
    r.SetExceptions(E::kIgnoreGray);
    const double f = 1 - std::sqrt(6.0) / 3 / 2.55;
    ExpectVector(r.ConvertRGB(RGB(128, 128, 129), RGB(100, 100, 100), RGB(0, 0, 0)),
                 {100 - 100 * f * f, 100 - 100 * f * f, 100 - 100 * f * f}, 1e-9);
}

TEST(KvColorExceptionCorrect, FilteredPartialFactorsAndLimits)
{
    // PureBlack at distance 0.5 with tolerance 1: the black class blends by 0.5.
    E b(kCMYK, kCMYK);
    b.SetExceptions(E::kFilterExceptions | E::kPureBlack);
    const KvVector blackBlend = KvMergeColors(CMYK(10, 10, 10, 90), CMYK(0, 0, 0, 100), 0.5, 2);
    const KvVector out = b.Convert(CMYK(0, 0, 0, 99.5), CMYK(10, 10, 10, 90));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], blackBlend[i], 1e-9) << i;
    // A CMY source near grey: d = 0.408 with tolerance max - min = 0.5; the target is the
    // average of the converted colour.
    E g(kCMY, kCMY);
    g.SetExceptions(E::kFilterExceptions | E::kLinearizeGray);
    const double d = std::sqrt(2.0 / 36 + 1.0 / 9);
    const double f = 1 - d / 0.5;
    const KvVector grey = g.Convert(KvVector(3, kCMY, 50, 50, 50.5), KvVector(3, kCMY, 40, 50, 60));
    ExpectVector(grey, {40 + 10 * f * f, 50, 60 - 10 * f * f}, 1e-9);
    // A CMYK colour far from grey is left alone.
    E c(kCMYK, kCMYK);
    c.SetExceptions(E::kFilterExceptions | E::kLinearizeGray);
    ExpectVector(c.Convert(CMYK(50, 40, 30, 20), CMYK(45, 45, 25, 22)), {45, 45, 25, 22});
    c.SetExceptions(E::kFilterExceptions | E::kIgnoreGray);
    ExpectVector(c.Convert(CMYK(50, 40, 30, 20), CMYK(45, 45, 25, 22)), {45, 45, 25, 22});
    // Black overprint needs a source black above 99.6.
    c.SetExceptions(E::kFilterExceptions | E::kBlackOverprint);
    ExpectVector(c.Convert(CMYK(30, 30, 30, 99.6), CMYK(10, 10, 10, 90)), {10, 10, 10, 90});
    // A CMY source without cyan has no black to keep: LimitPrimaries clears it.
    E p(kCMY, kCMYK);
    p.SetExceptions(E::kFilterExceptions | E::kLimitPrimaries);
    ExpectVector(p.Convert(KvVector(3, kCMY, 0, 50, 50), CMYK(3, 55, 48, 25)), {0, 50, 48, 0});
    // A grey source counts its grey value as the source black.
    E z(kGRAY, kCMYK);
    z.SetExceptions(E::kFilterExceptions | E::kPreserveZeroBlack);
    ExpectVector(z.Convert(Gray(10), CMYK(10, 20, 30, 50)), {19, 28, 37, 40}, 1e-9);
    // Black overprint raises the exception colour's black too.
    E o(kCMYK, kCMYK);
    o.SetExceptions(E::kFilterExceptions | E::kBlackOverprint);
    o.SetExceptionColors("Spot CMYK 30 30 30 99.8");
    ExpectVector(o.Convert(CMYK(30, 30, 30, 99.8), CMYK(10, 10, 10, 90)), {30, 30, 30, 100}, 1e-9);
    // The ink limiter acts on the converted colour of an ink destination.
    E l(kCMYK, kCMYK);
    l.SetExceptions(E::kFilterExceptions | E::kPureWhite);
    l.SetInkLimit(CMYK(100, 100, 100, 100), 200);
    EXPECT_NEAR(l.Convert(CMYK(80, 80, 80, 50), CMYK(80, 80, 80, 50)).Sum(), 200.0, 1e-6);
}

} // namespace file_KvColorExceptionsTest
