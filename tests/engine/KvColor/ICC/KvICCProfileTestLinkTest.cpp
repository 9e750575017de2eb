// The device-link tests of the profile suite: a link compared with the installed source
// and destination profiles it was made from, in the output device space and in the
// destination's connection space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvTestResult.h"
#include "engine/KvColor/ICC/KvProfileListFixture.h"

namespace file_KvICCProfileTestLinkTest
{

namespace
{
using icctest::Str;

// RGB -> Lab and back, exact inverses on the gamut (as the printer of the suite's tests).
class Core : public KvTrafo
{
public:
    // One class covers the four mappings so that Table can fill any lookup table from a number: 0
    // and 1 build a printer's two directions, 2 and 3 the links.
    explicit Core(int kind) : fKind(kind) {}
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& x) override
    {
        // Keeps Lab values outside the printer's gamut at the ends of the device range. Device 0
        // to 1 maps to 0.25 to 0.5 in the second and third channel, so 0.375 comes back as 4 *
        // 0.375 - 1 = 0.5, while 0.75 would give 2 and is cut to 1.
        auto clamp = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
        switch (fKind)
        {
        case 0: // device to Lab
            return KvVector(3, 'nm03', x[0], 0.25 + 0.25 * x[1], 0.25 + 0.25 * x[2]);
        case 1: // Lab to device
            return KvVector(3, 'nm03', x[0], clamp(4.0 * x[1] - 1.0), clamp(4.0 * x[2] - 1.0));
        case 2: // a link that keeps the colour
            return KvVector(3, 'nm03', x[0], x[1], x[2]);
        default: // a link that swaps red and blue
            return KvVector(3, 'nm03', x[2], x[1], x[0]);
        }
    }

private:
    int fKind;
};

// Builds a 16-bit lookup tag with three channels in and out by sampling Core at the grid points.
// The mappings are linear apart from the clamp, whose bends at 0.25 and 0.5 fall on points 8 and
// 16 of an evenly spaced 33-point grid, so interpolation adds no error of its own. Another grid
// size should keep the bends on grid points.
KvICCLutTag* Table(icTagSignature sig, unsigned long src, unsigned long dst, int grid, int kind)
{
    KvICCLutTag* tag = new KvICCLutTag('mft2', sig);
    tag->NewLut16Data(3, 3, 256, 256, grid);
    tag->InitLut(src, dst);
    // Core lives on the stack, so it serves only while FillLutLut runs; the tag must be complete
    // before the return.
    Core core(kind);
    tag->FillLutLut(&core, nullptr);
    return tag;
}

// A test first installs its printers, then builds a link that only names them, and then runs the
// suite. The printers must be on disk before DoTest, because a destination that cannot be found
// leaves the test without an entry.
class KvICCProfileTestLink : public icctest::ProfileFolders
{
protected:
    // An installed RGB printer.
    std::string Printer(const std::string& name)
    {
        const std::string path = fDir.File("data/icc/" + name);
        std::filesystem::create_directories(fDir.File("data/icc"));
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = 'RGB ';
        p->Header().pcs = 'Lab ';
        p->AddDescriptionTag(KvString(name.c_str()), 0);
        // Adding k to the four-character signature changes its last character: 'A2B0' + 2 is
        // 'A2B2'. The three table pairs are equal, so the choice of intent never changes a colour
        // in these tests.
        for (int k = 0; k < 3; ++k)
        {
            p->AddTag(Table('A2B0' + k, 'RGB ', 'Lab ', 17, 0), true);
            p->AddTag(Table('B2A0' + k, 'Lab ', 'RGB ', 33, 1), true);
        }
        p->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
        return path;
    }

    // An RGB-to-RGB link whose settings record its profiles, rendering and kind.
    static KvSmartPtr<KvICCProfile> Link(int kind, const char* source, const char* destination,
                                         const char* rendering, const char* dlType)
    {
        KvSmartPtr<KvICCProfile> link(new KvICCProfile(), true);
        link->Header().deviceClass = 'link';
        link->Header().colorSpace = 'RGB ';
        // In a link this field holds the output device space, not a connection space.
        link->Header().pcs = 'RGB ';
        link->AddDescriptionTag("Test link", 0);
        link->AddTag(Table('A2B0', 'RGB ', 'RGB ', 9, kind), true);
        KvDataBase db;
        db.SetString("ProfileType", "DeviceLink");
        db.SetString("SrcProfile", source);
        db.SetString("DstProfile", destination);
        // A null argument leaves the key out altogether, which is a different case from storing
        // "0".
        if (rendering) db.SetString("Rendering", rendering);
        if (dlType) db.SetString("DLType", dlType);
        KvSetProfileInfoDB(*link, db, false);
        return link;
    }

    static KvTestResult ResultOf(KvICCProfileTest& suite)
    {
        KvTestResult r;
        suite.GetResult(r);
        return r;
    }

    static std::string Text(const KvTestResult& r, const std::string& key, const char* field)
    {
        return Str(r.GetString(KvString(("Tests/" + key + "/" + field).c_str()), "<none>"));
    }
};
} // namespace

// The link that keeps the colour matches printer -> printer; the swapping one does not.
TEST_F(KvICCProfileTestLink, OutputDeviceSpaceAgainstTheProfiles)
{
    Printer("printer.icc");
    Printer("other.icc");
    // All printers installed here have the same tables, so a link that keeps the colour also
    // passes towards other.icc. The link records rendering 1: with two different profiles only
    // that intent runs, while printer to printer also runs at 0.
    const struct
    {
        int kind;
        const char* destination;
        int intent;
        bool runs, passes;
    } cases[] = {
        {2, "printer.icc", 0, true, true},   {2, "printer.icc", 1, true, true},
        {3, "printer.icc", 1, true, false},  {2, "other.icc", 1, true, true},
        {2, "other.icc", 0, false, false},   {2, "other.icc", 2, false, false},
        {2, "missing.icc", 1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.destination) + " " + std::to_string(c.intent));
        KvSmartPtr<KvICCProfile> link = Link(c.kind, "printer.icc", c.destination, "1", "0");
        KvICCProfileTest suite(*link, false);
        suite.SetParam("DLOutputDCSIntegrityMaxLimit", 1.0);
        suite.SetRendering(c.intent);
        EXPECT_EQ(suite.DoTest(6), c.passes);
        const KvTestResult r = ResultOf(suite);
        // DoTest returns false both for a failed comparison and for one that did not run; the
        // entry count tells the two apart.
        EXPECT_EQ(r.GetCount(), c.runs ? 1 : 0);
        if (!c.runs) continue;
        const KvTestResult kept = r;
        // The rows that run use intents 0 and 1 only, so two words are enough; a running row with
        // another intent needs its own word here.
        const std::string entry = Str(KvICCProfileTest::GetTestKey(6)) +
                                  (c.intent == 0 ? "Perceptual" : "RelativeColorimetric");
        ASSERT_EQ(Str(kept.GetDB("Tests")->GetIndexedName(0)), entry);
        EXPECT_EQ(Text(kept, entry, "Values/ColorSpace"), "RGB");
        if (c.passes) { EXPECT_EQ(Text(kept, entry, "ResultText"), "0.0/0.0 (Avg/Max RGB)"); }
        // Red and blue swapped: the red-blue difference of the RGB-Large chart shows.
        if (c.kind == 3)
        {
            // Colours with equal red and blue survive the swap unchanged and pull the average
            // down, so the maximum is checked. Full red without blue comes out as full blue
            // without red.
            EXPECT_GT(kept.GetDouble(KvString(("Tests/" + entry + "/Values/Maximum").c_str()), 0),
                      200.0);
        }
    }
}

TEST_F(KvICCProfileTestLink, DestinationConnectionSpaceAgainstTheProfiles)
{
    Printer("printer.icc");
    Printer("other.icc");
    // Printer to printer runs even without recorded settings, whereas in these rows a different
    // destination needs rendering 1 or 3. The swap also shows in Lab: full red has 1 in the first
    // channel, and after the swap, as full blue, it has 0.
    const struct
    {
        int kind;
        const char *destination, *rendering, *dlType;
        bool runs, passes;
    } cases[] = {
        {2, "printer.icc", "0", "0", true, true},  {2, "printer.icc", nullptr, nullptr, true, true},
        {2, "other.icc", "1", "0", true, true},    {2, "other.icc", "3", "2", true, true},
        {2, "other.icc", "0", "0", false, false},  {2, "other.icc", nullptr, "0", false, false},
        {3, "printer.icc", "1", "0", true, false}, {3, "other.icc", "1", "1", true, false},
    };
    for (const auto& c : cases)
    {
        // A null pointer must not be appended to a std::string, so an absent setting is printed as
        // "-".
        SCOPED_TRACE(std::string(c.destination) + " " + (c.rendering ? c.rendering : "-") + " " +
                     (c.dlType ? c.dlType : "-"));
        KvSmartPtr<KvICCProfile> link =
            Link(c.kind, "printer.icc", c.destination, c.rendering, c.dlType);
        KvICCProfileTest suite(*link, false);
        suite.SetParam("DLOutputPCSIntegrityMaxLimit", 1.0);
        EXPECT_EQ(suite.DoTest(7), c.passes);
        const KvTestResult r = ResultOf(suite);
        ASSERT_EQ(r.GetCount(), c.runs ? 1 : 0);
        if (!c.runs) continue;
        // SetRendering is not called here; the number at the end is -1 read as an unsigned 32-bit
        // value.
        const std::string key = "DeviceLinkIntegrityPCS4294967295";
        EXPECT_EQ(Text(r, key, "Name"), "DeviceLink-Integrity (PCS)");
        EXPECT_EQ(Text(r, key, "Values/ColorSpace"), "Lab");
        if (c.passes) { EXPECT_EQ(Text(r, key, "ResultText"), "0.0/0.0 (Avg/Max Lab)"); }
    }
}

// What the Standard run makes of a link: both link tests, the white point filed without
// intent words, and no printer tests.
TEST_F(KvICCProfileTestLink, StandardRunOfALink)
{
    Printer("printer.icc");
    KvSmartPtr<KvICCProfile> link = Link(2, "printer.icc", "printer.icc", "0", "0");
    KvICCProfileTest suite(*link, false);
    // Both tests are on by default in a Standard run and would add their own entries to the exact
    // list expected below.
    suite.SetParam("TestSaveInk", 0);
    suite.SetParam("TestDeviceLinkPurity", 0);
    EXPECT_TRUE(suite.DoTest(0));
    std::vector<std::string> keys;
    const KvTestResult r = ResultOf(suite);
    for (int i = 0; i < r.GetCount(); ++i)
        keys.push_back(Str(r.GetDB("Tests")->GetIndexedName(i)));
    // Comparing whole vectors also fixes the order, with the PCS entry ahead of the DCS one.
    EXPECT_EQ(keys, (std::vector<std::string>{"DeviceLinkIntegrityPCS4294967295",
                                              "DeviceLinkIntegrityDCSPerceptual",
                                              "WhitePointDCS2PCS4294967295"}));

    // A merged link gets neither link test.
    KvSmartPtr<KvICCProfile> merged = Link(2, "printer.icc", "printer.icc", "0", "0");
    // The settings are read back and only the type is replaced. Profiles and rendering stay as in
    // the link above, so the missing entries can only come from the type.
    KvDataBase db = KvGetProfileInfoDB(*merged, nullptr);
    db.SetString("ProfileType", "MergeDeviceLink");
    KvSetProfileInfoDB(*merged, db, false);
    KvICCProfileTest mergedSuite(*merged, false);
    mergedSuite.SetParam("TestSaveInk", 0);
    mergedSuite.SetParam("TestDeviceLinkPurity", 0);
    mergedSuite.DoTest(0);
    const KvTestResult m = ResultOf(mergedSuite);
    // With exactly one entry, the name at index 0 describes the whole result.
    ASSERT_EQ(m.GetCount(), 1);
    EXPECT_EQ(Str(m.GetDB("Tests")->GetIndexedName(0)), "WhitePointDCS2PCS4294967295");
}

} // namespace file_KvICCProfileTestLinkTest
