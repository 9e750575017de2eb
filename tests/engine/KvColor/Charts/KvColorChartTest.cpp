// The colour chart: matrix selection, info keys, strip layout and channel information.

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"

namespace file_KvColorChartTest
{

namespace
{

// Chart matrices hold one channel per row and one patch per column, so Filled(4, 210, ...) stands
// for 210 CMYK patches. Every cell gets the same value, which lets a test change a single cell and
// know that only this cell can cause a different result.
KvMatrix Filled(int height, int width, unsigned long type, double value)
{
    KvMatrix m(height, width, type);
    m.Fill(value);
    return m;
}

KvString Info(const KvColorChart& chart, const char* key)
{
    return chart.GetDB().GetString(KvString(key), KvString("<none>"));
}

} // namespace

TEST(KvColorChart, StripSizeFollowsThePatchCount)
{
    // Each pair is a patch count and the expected strip size. The sign carries the direction: a
    // positive size counts rows, a negative one columns. 210 gives 14 rows (of 15 columns), while
    // 53 gives -18, that is 18 columns in three rows with the last one patch short.
    const long cases[][2] = {
        {0, 1},     {3, 1},     {4, -2},    {5, -5},    {27, -9},  {29, -15},  {52, -13},
        {53, -18},  {100, -25}, {149, -38}, {151, 12},  {210, 14}, {1617, 33}, {3000, 50},
        {1757, 33}, {46, -23},  {224, 16},  {2214, 27}, {24, -8},  {22, -11},  {76, -19},
        {77, -20},  {80, -20},  {85, -17},  {64, -16},  {26, -13}, {45, -45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvColorChart::GetStripSize(c[0]), c[1]) << "patches " << c[0];
    // Common chart sizes have fixed layouts.
    const long fixed[][2] = {
        {41, -41}, {42, -42},  {45, -45}, {46, -23},  {47, -47},  {54, -27},  {62, -31},  {72, -24},
        {90, -30}, {150, -25}, {224, 16}, {288, 18},  {300, -25}, {323, 17},  {364, 52},  {450, 25},
        {500, 25}, {728, 52},  {750, 25}, {1275, 25}, {1757, 33}, {2200, 50}, {2214, 27},
    };
    // These counts do not follow their neighbours: 150 gives 25 columns although 149 gives 38
    // columns and 151 gives 12 rows. A change to the general rule must leave them as they are.
    for (const auto& c : fixed)
        EXPECT_EQ(KvColorChart::GetStripSize(c[0]), c[1]) << "patches " << c[0];
}

TEST(KvColorChart, GridOfALayout)
{
    // With s = 0 the strip size is derived from the count: 100 gives -25, so 25 columns and 4
    // rows. A given s is limited to the patch count (20 rows for 7 patches become 7), and a partly
    // filled strip counts as a whole one: 5 patches in 2 columns need 3 rows.
    const long cases[][4] = {
        // n, s, columns, rows
        {100, 0, 25, 4},  {210, 0, 15, 14}, {7, 20, 1, 7},
        {10, -30, 10, 1}, {0, 5, 0, 0},     {5, -2, 2, 3},
    };
    for (const auto& c : cases)
    {
        // Starting at -1 makes the case without patches meaningful: its expected zeros must have
        // been written by GetSize.
        long columns = -1, rows = -1;
        KvColorChart::GetSize(columns, rows, c[0], c[1]);
        EXPECT_EQ(columns, c[2]) << c[0] << " " << c[1];
        EXPECT_EQ(rows, c[3]) << c[0] << " " << c[1];
    }
}

TEST(KvColorChart, OrientationIsComputedOnceAndLimited)
{
    KvColorChart chart;
    chart.SetMatrix(Filled(4, 210, KvSig("CMYK"), 0.0), false);
    // Without permission to compute, a chart with no stored layout answers 0. The call with true
    // derives 14 from the 210 patches and stores it under both keys checked below.
    EXPECT_EQ(chart.GetOrientation(false), 0);
    EXPECT_EQ(chart.GetOrientation(true), 14);
    EXPECT_EQ(Info(chart, "KVORIENTATION"), "14");
    EXPECT_EQ(Info(chart, "LGOROWLENGTH"), "14");

    KvColorChart rows;
    rows.SetMatrix(Filled(4, 210, KvSig("CMYK"), 0.0), false);
    // A ROWS entry already in the database is taken as the layout in place of the computed 14, and
    // it is not copied to KVORIENTATION.
    rows.GetDB().SetString("ROWS", "12");
    EXPECT_EQ(rows.GetOrientation(true), 12);
    EXPECT_FALSE(rows.GetDB().Exists("KVORIENTATION"));

    KvColorChart wide;
    wide.SetMatrix(Filled(3, 300, KvSig("Lab "), 50.0), false);
    // Setting the layout through SetInfo limits it to the 300 patches and writes the same value to
    // LGOROWLENGTH, so the two keys agree.
    wide.SetInfo(KvString("KVORIENTATION"), 500);
    EXPECT_EQ(Info(wide, "KVORIENTATION"), "300");
    EXPECT_EQ(Info(wide, "LGOROWLENGTH"), "300");
    // This spelling and value are stored without the limit, yet LGOROWLENGTH still follows. Both
    // halves of that behaviour are pinned here.
    wide.SetInfo(KvString("kvorientation"), -500);
    EXPECT_EQ(Info(wide, "kvorientation"), "-500");
    EXPECT_EQ(Info(wide, "LGOROWLENGTH"), "-500");
    // Text that is no number is stored as 0, not as the text itself.
    wide.SetInfo(KvString("LGOROWLENGTH"), KvString("abc"));
    EXPECT_EQ(Info(wide, "LGOROWLENGTH"), "0");

    // The first matrix clamps a stored layout into its width.
    KvColorChart first;
    // Written straight to the database before any matrix exists, the value has no width to be
    // checked against. SetMatrix then brings -40 to -30 for 30 patches, keeping the sign and so
    // the column direction, and fills both keys.
    first.GetDB().SetString("LGOROWLENGTH", "-40");
    first.SetMatrix(Filled(3, 30, KvSig("Lab "), 50.0), false);
    EXPECT_EQ(Info(first, "KVORIENTATION"), "-30");
    EXPECT_EQ(Info(first, "LGOROWLENGTH"), "-30");
}

TEST(KvColorChart, MatrixSelectionPrefersSpectraThenLab)
{
    KvColorChart chart;
    // An empty chart returns an empty matrix, not an error.
    EXPECT_EQ(chart.GetMatrix(0).Width(), 0);
    chart.SetMatrix(Filled(4, 2, KvSig("CMYK"), 10.0), false);
    EXPECT_EQ(chart.GetMatrix(0).GetType(), KvSig("CMYK"));
    // A class request does not fall back to another class: with only CMYK present, asking for the
    // CIE class gives a matrix of type 0.
    EXPECT_EQ(chart.GetMatrix(KvSig("CIE ")).GetType(), 0ul);
    chart.SetMatrix(Filled(3, 2, KvSig("XYZ "), 20.0), false);
    chart.SetMatrix(Filled(3, 2, KvSig("Lab "), 30.0), false);
    EXPECT_EQ(chart.GetMatrix(0).GetType(), KvSig("Lab "));
    // The class signatures select by group: the device class still finds CMYK although type 0 now
    // prefers Lab. Further down, the CIE class returns the spectrum, so spectra belong to that
    // class.
    EXPECT_EQ(chart.GetMatrix(KvSig("DCS ")).GetType(), KvSig("CMYK"));
    chart.SetMatrix(Filled(36, 2, KvSig("refl"), 0.5), false);
    EXPECT_EQ(chart.GetMatrix(0).GetType(), KvSig("refl"));
    EXPECT_EQ(chart.GetMatrix(KvSig("CIE ")).GetType(), KvSig("refl"));

    // Same type without class replacement overwrites in place; with it the whole CIE
    // class goes and the new matrix comes last.
    chart.SetMatrix(Filled(3, 2, KvSig("Lab "), 60.0), false);
    // The order is now CMYK, XYZ, Lab, refl. Index 2 therefore proves that Lab was overwritten in
    // its old place and not appended.
    EXPECT_EQ(chart.GetMatrixCount(), 4);
    EXPECT_EQ(chart.GetMatrices()[2](0, 0), 60.0);
    chart.SetMatrix(Filled(3, 2, KvSig("Lab "), 70.0), true);
    // XYZ, the old Lab and the spectrum are gone, leaving CMYK and the new Lab. The assertion
    // stops the test before index 1 is read from a shorter list.
    ASSERT_EQ(chart.GetMatrixCount(), 2);
    EXPECT_EQ(chart.GetMatrices()[1].GetType(), KvSig("Lab "));
    // An empty matrix is ignored even with class replacement, so it cannot be used to clear a
    // class.
    chart.SetMatrix(KvMatrix(), true);
    EXPECT_EQ(chart.GetMatrixCount(), 2);
}

TEST(KvColorChart, CorrectMatrixScalesPercentReflectance)
{
    KvMatrix refl = Filled(36, 3, KvSig("refl"), 1.0);
    // Row 18 is 380 + 18 * 10 = 560 nm. A value of exactly 5.0 there is still within the limit, so
    // the matrix comes back unchanged.
    refl(18, 1) = 5.0;
    EXPECT_EQ(KvColorChart::CorrectMatrix(refl), refl);
    // One patch above 5 is enough to divide the whole matrix by 100, including patches that looked
    // like fractions: 5.1 becomes 0.051 and the 1.0 of patch 0 becomes 0.01.
    refl(18, 2) = 5.1;
    const KvMatrix scaled = KvColorChart::CorrectMatrix(refl);
    EXPECT_DOUBLE_EQ(scaled(18, 2), 0.051);
    EXPECT_DOUBLE_EQ(scaled(0, 0), 0.01);
    // The first column takes part in the check too, which a search starting at the second patch
    // would miss.
    KvMatrix firstPatch = Filled(36, 2, KvSig("refl"), 1.0);
    firstPatch(18, 0) = 50.0;
    EXPECT_DOUBLE_EQ(KvColorChart::CorrectMatrix(firstPatch)(18, 0), 0.5);
    // A high value outside the 560 nm row does not count; other types stay.
    KvMatrix other = Filled(36, 1, KvSig("refl"), 1.0);
    other(17, 0) = 90.0;
    EXPECT_EQ(KvColorChart::CorrectMatrix(other), other);
    const KvMatrix lab = Filled(3, 1, KvSig("Lab "), 90.0);
    EXPECT_EQ(KvColorChart::CorrectMatrix(lab), lab);
}

TEST(KvColorChart, InfoKeys)
{
    EXPECT_EQ(KvColorChart::GetKey(KvColorChart::kInfoRowLength), "LGOROWLENGTH");
    EXPECT_EQ(KvColorChart::GetKey(KvColorChart::kInfoMeasurementSource), "MEASUREMENT_SOURCE");
    EXPECT_EQ(KvColorChart::GetKey(KvColorChart::kInfoCxFDeviceIllumination),
              ".CxF/ColorSpec/Current/MeasurementSpec/Device/DeviceIllumination");
    // Numbers outside the plain key list raise error 3, whereas an unknown indexed key, tested
    // below, gives an empty string.
    EXPECT_EQ(ErrorOf([] { KvColorChart::GetKey(static_cast<KvColorChart::InfoKey>(16)); }), 3ul);
    EXPECT_EQ(ErrorOf([] { KvColorChart::GetKey(static_cast<KvColorChart::InfoKey>(0)); }), 3ul);
    EXPECT_EQ(KvColorChart::GetIndexedKey(KvColorChart::kSampleName, 12), "SAMPLE_NAME/12");
    EXPECT_EQ(KvColorChart::GetIndexedKey(KvColorChart::kSpotInkBackground, 3),
              ".CxF/SpotInk/SAMPLE_ID/3/Background");
    EXPECT_EQ(KvColorChart::GetIndexedKey(static_cast<KvColorChart::IndexedInfoKey>(6), 3), "");

    KvColorChart chart;
    // This key takes text only: setting it to a number stores nothing and raises no error.
    chart.SetInfo(KvColorChart::kInfoCxFMeasurementType, 3);
    EXPECT_FALSE(chart.GetDB().Exists(KvColorChart::GetKey(KvColorChart::kInfoCxFMeasurementType)));
    chart.SetInfo(KvColorChart::kInfoCxFMeasurementType, "M1");
    EXPECT_EQ(chart.GetInfo(KvColorChart::kInfoCxFMeasurementType, "x"), "M1");
    chart.SetIndexedInfo(KvColorChart::kSampleName, 4, "P4");
    EXPECT_EQ(chart.GetIndexedInfo(KvColorChart::kSampleName, 4, ""), "P4");
    EXPECT_EQ(chart.GetIndexedInfo(KvColorChart::kSampleName, 5, "d"), "d");
}

TEST(KvColorChart, StripInfoDropsEntriesOfMissingPatches)
{
    KvColorChart chart;
    chart.SetMatrix(Filled(3, 10, KvSig("Lab "), 50.0), false);
    // Twelve names for ten patches: indices 10 and 11 have no column in the matrix.
    for (int i = 0; i < 12; ++i)
        chart.SetIndexedInfo(KvColorChart::kSampleID, i, KvString::printf("id%d", i));
    chart.GetDB().SetString(KvColorChart::GetIndexedKey(KvColorChart::kCxFObjectGUID, 11), "g");
    chart.StripInfo();
    EXPECT_EQ(chart.GetDB().GetDB("SAMPLE_ID")->GetCount(), 10);
    EXPECT_FALSE(chart.GetDB().Exists("SAMPLE_ID/10"));
    // StripInfo removes the sample entries only. The object entry keeps its index 11 although no
    // such patch exists.
    EXPECT_TRUE(chart.GetDB().Exists(".CxF/Objects/11/GUID"));
    // A null database is accepted; the call passes by returning.
    KvStripSampleInfoDB(nullptr, 3);
}

TEST(KvColorChart, ChannelInfoEntries)
{
    KvDataBase db;
    const KvVector orange(3, KvSig("RGB "), 255.0, 128.0, 0.0);
    // Internal unless a public entry exists.
    KvSetMCChannelInfo(&db, 2, "Orange", orange, KvSig("CMYK"), kKvChannelInfoInternal);
    EXPECT_TRUE(db.Exists(".ChannelInfo2"));
    EXPECT_FALSE(db.Exists("ChannelInfo2"));
    // Any public entry for the channel, even one as bare as "x", suppresses the internal one.
    db.SetString("ChannelInfo3", "x");
    KvSetMCChannelInfo(&db, 3, "Orange", orange, KvSig("CMYK"), kKvChannelInfoInternal);
    EXPECT_FALSE(db.Exists(".ChannelInfo3"));

    // A stored spot name wins unless the name is to be kept.
    KvDataBase six;
    // Spot entries count from 1 and channels from 0, so without an .MCFlag entry SPOT_ID/5 belongs
    // to channel 4.
    six.SetString("SPOT_ID/5", "Rot");
    KvSetMCChannelInfo(&six, 4, "Orange", orange, KvSig("6CLR"), 0);
    EXPECT_EQ(KvGetMCChannelName(&six, 4), "Rot");
    EXPECT_EQ(six.GetString("SPOT_ID/5", ""), "Rot");
    // With this flag the name passed in wins and also replaces the stored spot name, so the two
    // cannot drift apart.
    KvSetMCChannelInfo(&six, 4, "Orange", orange, KvSig("6CLR"), kKvChannelInfoKeepName);
    EXPECT_EQ(KvGetMCChannelName(&six, 4), "Orange");
    EXPECT_EQ(six.GetString("SPOT_ID/5", ""), "Orange");
    const KvVector colour = KvGetMCChannelColor(&six, 4);
    EXPECT_EQ(colour.GetType(), KvSig("RGB "));
    ASSERT_EQ(colour.GetDim(), 3);
    EXPECT_DOUBLE_EQ(colour(1), 128.0);

    // Writing to a null database is error 3, while reading from one, or from a channel without an
    // entry, quietly gives an empty result.
    EXPECT_EQ(ErrorOf([&] { KvSetMCChannelInfo(nullptr, 0, "a", orange, 0, 0); }), 3ul);
    EXPECT_EQ(KvGetMCChannelName(nullptr, 0), "");
    EXPECT_EQ(KvGetMCChannelColor(&six, 9).GetDim(), 0);
}

TEST(KvColorChart, ChannelNames)
{
    KvColorChart rgb;
    rgb.SetMatrix(Filled(3, 2, KvSig("RGB "), 0.0), false);
    const KvArray<KvString> names = rgb.GetChannelNames();
    // Three channels give four names, the last one for the grey of all three together. The colours
    // have the same count, so both lists can be walked with one index.
    ASSERT_EQ(names.GetCount(), 4);
    EXPECT_EQ(names[0], "Red");
    EXPECT_EQ(names[3], "RGB_Gray");
    EXPECT_EQ(rgb.GetChannelColors(0).GetCount(), 4);

    KvColorChart six;
    // With this flag the spot entries count from the first ink after CMYK: SPOT_ID/1 names channel
    // 4, not channel 0.
    six.GetDB().SetString(".MCFlag", "CMYK+N");
    six.GetDB().SetString("SPOT_ID/1", "Orange");
    six.GetDB().SetString("SPOT_ID/2", "Green");
    six.SetMatrix(Filled(6, 2, KvSig("6CLR"), 0.0), false);
    const KvArray<KvString> inks = six.GetChannelNames();
    ASSERT_EQ(inks.GetCount(), 6);
    EXPECT_EQ(inks[0], "Cyan");
    EXPECT_EQ(inks[3], "Black");
    EXPECT_EQ(inks[4], "Orange");
    EXPECT_EQ(inks[5], "Green");
}

TEST(KvColorChart, ChannelNamesFromTheFileName)
{
    KvColorChart chart;
    chart.SetFileSpec(KvFileSpec(KvString("/tmp/press_cmykog_v1.txt")));
    // The names are written when the matrix arrives, so the file name has to be set before it. The
    // six letters "cmykog" match the six channels one by one.
    chart.SetMatrix(Filled(6, 3, KvSig("6CLR"), 0.0), false);
    const char* expected[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(KvGetMCChannelName(&chart.GetDB(), i), expected[i]) << i;

    KvColorChart named;
    named.SetFileSpec(KvFileSpec(KvString("/tmp/press_cmykog_v1.txt")));
    // A single public entry turns off naming from the file for the whole chart: channel 1 stays
    // without a name, too.
    named.GetDB().SetString("ChannelInfo0", "Special");
    named.SetMatrix(Filled(6, 3, KvSig("6CLR"), 0.0), false);
    EXPECT_EQ(KvGetMCChannelName(&named.GetDB(), 0), "Special");
    EXPECT_EQ(KvGetMCChannelName(&named.GetDB(), 1), "");
}

TEST(KvColorChart, ChannelColoursFromTheMeasurements)
{
    // Paper white and the four solids of a four-ink set; each solid's colour is kept
    // relative to the paper and named by its hue.
    KvMatrix cmyk(4, 5, KvSig("4CLR")), lab(3, 5, KvSig("Lab "));
    cmyk.Fill(0.0);
    // Column 0 stays at zero ink as the paper, and column i + 1 is the full solid of channel i.
    // The Lab rows below follow the same order.
    for (int i = 0; i < 4; ++i)
        cmyk(i, i + 1) = 100.0;
    const double labs[5][3] = {{95, 0, 2}, {55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {16, 0, 0}};
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 3; ++k)
            lab(k, j) = labs[j][k];
    const KvColorChart chart(cmyk, lab, nullptr);
    const KvVector cyan = KvGetMCChannelColor(&chart.GetDB(), 0);
    ASSERT_EQ(cyan.GetDim(), 3);
    EXPECT_EQ(cyan.GetType(), KvSig("XYZ "));
    // Y of L* 55 over Y of L* 95, times 100.
    const double y55 = std::pow(71.0 / 116.0, 3.0), y95 = std::pow(111.0 / 116.0, 3.0);
    // For these lightnesses Y is ((L* + 16) / 116) cubed, which gives 71/116 and 111/116 as bases.
    // The ratio is about 0.2617, so cyan's Y relative to the paper is about 26.17.
    EXPECT_NEAR(cyan(1), y55 / y95 * 100.0, 1e-3);
    EXPECT_TRUE(chart.GetDB().Exists(".ChannelInfo3"));
    // The derived name is also stored as a spot name. Its wording is left open; it only has to be
    // present and equal in both places.
    EXPECT_EQ(chart.GetDB().GetString("SPOT_ID/1", ""), KvGetMCChannelName(&chart.GetDB(), 0));
    EXPECT_FALSE(KvGetMCChannelName(&chart.GetDB(), 0).isEmpty());
    EXPECT_FALSE(chart.GetDB().Exists("ChannelInfo0"));
    // The display colours come from those entries.
    const KvArray<KvVector> colours = chart.GetChannelColors(KvSig("Lab "));
    ASSERT_EQ(colours.GetCount(), 4);
    // The bounds are loose because the colours are relative to the paper: a* was measured as -37
    // for cyan and 74 for magenta, and only a clear hue is required.
    EXPECT_LT(colours[0](1), -20.0);
    EXPECT_GT(colours[1](1), 40.0);
}

TEST(KvColorChart, UnreadableChannelColoursFallBackToTheSolids)
{
    // Entries whose colour part cannot be read as a colour: each channel gets its solid
    // colour, as a chart without the entry does.
    KvColorChart plain;
    // The reference chart has the same matrix and no channel entry, so its colours are the plain
    // solids.
    plain.SetMatrix(Filled(4, 2, KvSig("CMYK"), 0.0), false);
    const KvArray<KvVector> solids = plain.GetChannelColors(KvSig("Lab "));
    ASSERT_EQ(solids.GetCount(), 4);
    const char* const entries[] = {
        "Red,Bogus,1 2 3",     // no colour type of that name
        "Red,,1 2 3",          // no type at all
        "Red,Lab,50 60",       // fewer values than the type has channels
        "Red,XYZ,1 2 3 4",     // more values
        "Red,Lab,nan 0 0",     // not a finite value
        "Red,XYZ,1e999 50 50", // overflows
        "Red,refl,0.5",        // a spectrum of one value
        "Red,CMYK,x y z w",    // no numbers
    };
    for (const char* entry : entries)
    {
        SCOPED_TRACE(entry);
        KvColorChart chart;
        chart.GetDB().SetString("ChannelInfo1", entry);
        chart.SetMatrix(Filled(4, 2, KvSig("CMYK"), 0.0), false);
        // The unreadable entry yields an empty colour here; the fallback to the solid happens in
        // GetChannelColors.
        EXPECT_EQ(KvGetMCChannelColor(&chart.GetDB(), 1).GetDim(), 0);
        for (unsigned long type : {0ul, KvSig("Lab "), KvSig("RGB ")})
        {
            KvArray<KvVector> colours;
            ASSERT_EQ(ErrorOf([&] { colours = chart.GetChannelColors(type); }), 0ul);
            // The count must stay at four: a channel dropped for its bad entry would shift the
            // colours of those after it.
            ASSERT_EQ(colours.GetCount(), 4);
        }
        const KvArray<KvVector> lab = chart.GetChannelColors(KvSig("Lab "));
        // Channel 1 is the one with the bad entry, and it must match the reference in all three
        // Lab values.
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(lab[1](k), solids[1](k));
    }
}

} // namespace file_KvColorChartTest
