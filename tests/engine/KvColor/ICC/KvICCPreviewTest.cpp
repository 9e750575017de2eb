/*
 * Checks how the source and destination profiles of a device link are found again, how a carried
 * profile gets its file name, and how preview and gamut tables are built. The lookup tests build
 * links with the records the route under test needs and compare the answer and its found flag. The
 * preview tests sample analytic device models into profile files, let KvCalcPreviewProfile chain
 * them, and compare the result with lcms2 or with the same steps taken one by one. The folder a
 * file is written to under fDir decides whether it counts as installed: sys1, sys2 and data/icc
 * do, elsewhere does not.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCPreview.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvProfileListFixture.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvICCPreviewTest
{

using namespace icctest;

namespace
{
// Gives the lookup and preview tests their links and a view of the user's profile folder. Each
// kind of record in a link is optional, so a test can leave out the others and see one search
// route alone.
class KvDeviceProfileFromDLTest : public ProfileFolders
{
protected:
    // A CMYK to RGB device link. sequence: the profiles of its 'psid' (read back from
    // their files, so that they carry their IDs); info: "SrcProfile"/"DstProfile"
    // paths; embedded: a profile file kept whole as 'PSRC'.
    KvSmartPtr<KvICCProfile> Link(const std::vector<std::string>& sequence,
                                  const std::string& srcPath = "", const std::string& embedded = "")
    {
        // In a device link the pcs field holds the output space of the chain, so 'RGB ' here is
        // the device space of the destination profile and not a connection space.
        KvSmartPtr<KvICCProfile> link(new KvICCProfile(), true);
        link->Header().deviceClass = 'link';
        link->Header().colorSpace = 'CMYK';
        link->Header().pcs = 'RGB ';
        // An empty sequence leaves the tag out altogether instead of adding an empty one, so the
        // path and embedding tests cannot be answered from 'psid'.
        if (!sequence.empty())
        {
            KvSmartPtr<KvICCSequenceIdentifierTag> psid(new KvICCSequenceIdentifierTag(), true);
            for (const auto& path : sequence)
            {
                KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
                p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
                psid->AddProfile(p.Get());
            }
            link->AddTag(psid.Get(), false);
        }
        if (!srcPath.empty())
        {
            // Only the source key is ever written. RecordedPathRoute depends on this when it asks
            // for the destination side and expects an empty answer.
            KvDataBase db;
            db.SetString(KvString("SrcProfile"), KvString(srcPath.c_str()));
            KvSetProfileInfoDB(*link, db, false);
        }
        if (!embedded.empty()) link->AddDataTag('PSRC', KvFileSpec(KvString(embedded.c_str())));
        return link;
    }

    // The profile as read back from its file.
    KvSmartPtr<KvICCProfile> ReadBack(KvICCProfile& profile)
    {
        // The folder is outside those the profile list searches, so a link written here is not
        // taken for an installed profile. Each call overwrites the file of the call before; the
        // returned profile has been read with kReadAll by then.
        const std::string path = fDir.File("elsewhere/ReadBack.icc");
        std::filesystem::create_directories(fDir.File("elsewhere"));
        profile.WriteFile(KvFileSpec(KvString(path.c_str())), 4, true, true);
        KvSmartPtr<KvICCProfile> back(new KvICCProfile(), true);
        back->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
        return back;
    }

    // Flips the flag before the call. When two lookups in a row expect the same value, the second
    // can pass only if the function really writes the flag, because a value left alone would be
    // the opposite one.
    static std::string Lookup(const KvICCProfile& link, bool destination, bool install, bool& found)
    {
        found = !found;
        return Str(KvGetDeviceProfileFromDL(link, destination, install, &found));
    }

    // File names in data/icc, or an empty list when the folder does not exist. They are sorted
    // because directory_iterator promises no order and the tests compare the whole vector.
    std::vector<std::string> UserFolder() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(fDir.File("data/icc")))
            for (const auto& e : std::filesystem::directory_iterator(fDir.File("data/icc")))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_F(KvDeviceProfileFromDLTest, SequenceRouteChecksColourSpaces)
{
    // The answer is compared as a plain string, so the expected paths are brought to their
    // canonical form first.
    const std::string src = Canonical(Profile("sys1/color/icc/Press.icc", "Press CMYK"));
    const std::string dst = Canonical(Profile("sys1/color/icc/Screen.icc", "Screen RGB", 'RGB '));
    const std::string stray = Profile("elsewhere/Proof.icc", "Proof CMYK");
    // Two profiles share the description "Wrong space": the CMYK one the link is made from stays
    // uninstalled, and the installed one is GRAY. A search by description alone would return the
    // GRAY file for a CMYK input.
    const std::string wrongSpace = Profile("elsewhere/Wrong.icc", "Wrong space", 'CMYK');
    Profile("sys1/color/icc/Wrong.icc", "Wrong space", 'GRAY');

    bool found = false;
    // This link goes through a file, so the sequence is searched as it is stored on disk; the two
    // links further down are used straight from memory.
    auto link = ReadBack(*Link({src, dst}));
    EXPECT_EQ(Lookup(*link, false, false, found), src);
    EXPECT_TRUE(found);
    EXPECT_EQ(Lookup(*link, true, false, found), dst);
    EXPECT_TRUE(found);

    // A description installed nowhere comes back as the answer; one installed with
    // another colour space than the link's input gives nothing.
    auto missing = Link({stray, dst});
    // The answer is a description here and not a path, so a caller has to look at the flag before
    // opening what it gets.
    EXPECT_EQ(Lookup(*missing, false, false, found), "Proof CMYK");
    EXPECT_FALSE(found);
    auto wrong = Link({wrongSpace, dst});
    EXPECT_EQ(Lookup(*wrong, false, false, found), "");
    EXPECT_FALSE(found);
}

TEST_F(KvDeviceProfileFromDLTest, RecordedPathRoute)
{
    // Installed as Press.icc but recorded below as /old/place/press.icc: the match has to ignore
    // the old folder and the case of the name.
    const std::string src = Canonical(Profile("sys2/color/icc/Press.icc", "Press CMYK"));
    bool found = false;
    // The file moved since the link was made: found by its name.
    EXPECT_EQ(Lookup(*Link({}, "/old/place/press.icc"), false, false, found), src);
    EXPECT_TRUE(found);
    // With no installed file of that name the recorded path comes back unchanged, and only the
    // flag tells it from a hit.
    EXPECT_EQ(Lookup(*Link({}, "/old/place/Gone.icc"), false, false, found), "/old/place/Gone.icc");
    EXPECT_FALSE(found);
    // Nothing recorded for the destination side.
    EXPECT_EQ(Lookup(*Link({}, "/old/place/Gone.icc"), true, false, found), "");
    EXPECT_FALSE(found);
}

TEST_F(KvDeviceProfileFromDLTest, EmbeddedProfileSavedOnlyOnRequestAndNeverOverAnother)
{
    std::filesystem::create_directories(fDir.File("data/icc"));
    // The saved name comes from the description and not from Carried.icc. The blanks, tab and line
    // end around it are cut, which leaves "Carried Press" plus ".icc".
    const std::string embedded = Profile("elsewhere/Carried.icc", "  Carried Press\t\n");
    auto link = ReadBack(*Link({}, "", embedded));
    bool found = true;

    // Without the install flag nothing is written.
    EXPECT_EQ(Lookup(*link, false, false, found), "");
    EXPECT_FALSE(found);
    EXPECT_TRUE(UserFolder().empty());

    const std::string saved = Lookup(*link, false, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(saved, fDir.File("data/icc/Carried Press.icc"));
    // The copy must match byte for byte, so the embedded profile is written out as it was carried
    // and not parsed and saved anew.
    EXPECT_EQ(ReadAll(saved), ReadAll(embedded));
    // The list rescans and knows the new file.
    EXPECT_GE(Mgr()->FindProfileByName(KvString("Carried Press.icc")), 0);

    // Asked again: the same file is taken, no copy is made.
    EXPECT_EQ(Lookup(*link, false, true, found), saved);
    EXPECT_EQ(UserFolder(), std::vector<std::string>{"Carried Press.icc"});

    // Another profile of the same description never replaces the saved file.
    std::filesystem::rename(saved, fDir.File("keep.icc"));
    // These 300 bytes take the name with other content. Since the unchanged file was reused a step
    // earlier, the name alone cannot decide: equal content is reused, different content moves the
    // new file on to the next name, which starts counting at 2.
    WriteAll(saved, Bytes(300, 7));
    const std::string second = Lookup(*link, false, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(second, fDir.File("data/icc/Carried Press 2.icc"));
    EXPECT_EQ(ReadAll(saved), Bytes(300, 7));

    // A recorded path of another name: nothing is saved, the path is the answer.
    auto other = Link({}, "/old/Different.icc", embedded);
    EXPECT_EQ(Lookup(*other, false, true, found), "/old/Different.icc");
    EXPECT_FALSE(found);
    // No 'PDST': the destination side stays unfound.
    EXPECT_EQ(Lookup(*link, true, true, found), "");
    EXPECT_FALSE(found);
}

TEST_F(KvDeviceProfileFromDLTest, HostileDescriptionsStayInTheUserFolder)
{
    std::filesystem::create_directories(fDir.File("data/icc"));
    // Traced through the naming rules: the leading dots go, each slash becomes "_", the \x01 is
    // dropped and every run of dots shrinks to one. That gives "_._._tmp_evil_.name", with no
    // separator left that could lead out of data/icc.
    const std::string embedded = Profile("elsewhere/Evil.icc", "../../../tmp/evil\x01/..name");
    bool found = false;
    const std::string saved = Lookup(*Link({}, "", embedded), false, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(saved, fDir.File("data/icc/_._._tmp_evil_.name.icc"));
    EXPECT_EQ(UserFolder(), std::vector<std::string>{"_._._tmp_evil_.name.icc"});
}

TEST(KvEmbeddedProfileFileName, SafeNames)
{
    // The limit of 160 bytes applies to the name before its extension, so 400 letters end as 160
    // plus ".icc", 164 bytes in all.
    const std::string longName(400, 'a');
    const std::string accents = std::string(159, 'b') + "\xC3\xA9";
    struct
    {
        // Control characters vanish, while separators and bytes that are not valid UTF-8 turn into
        // "_", one for each byte: the three bytes of the surrogate give "x___y". An extension
        // already there is kept in its own case, as in "sRGB.ICM", and a name with nothing left
        // gets the fixed fallback.
        std::string in, out;
    } cases[] = {
        {"Coated Press", "Coated Press.icc"},
        {" \tsRGB.ICM\r\n", "sRGB.ICM"},
        {"..", "Embedded Profile.icc"},
        {"", "Embedded Profile.icc"},
        {"a/b\\c", "a_b_c.icc"},
        {"...hidden", "hidden.icc"},
        {"\x01 .x.", "x.icc"},
        {"v1..2 name.", "v1.2 name.icc"},
        {"tab\tbell\x07 del\x7F c1\xC2\x85", "tabbell del c1.icc"},
        {"bad \xFF byte", "bad _ byte.icc"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9.icc"},
        {longName, std::string(160, 'a') + ".icc"},
        {std::string(300, '/'), std::string(160, '_') + ".icc"}, // replacements count too
        {std::string(300, '\xFF'), std::string(160, '_') + ".icc"},
        {"x\xED\xA0\x80y", "x___y.icc"},           // a surrogate is no UTF-8
        {accents, std::string(159, 'b') + ".icc"}, // é would pass 160 bytes: left out whole
    };
    // The input is passed as a C string, so a case added to the table cannot contain a zero byte;
    // the name would end there.
    for (const auto& c : cases)
        EXPECT_EQ(Str(KvEmbeddedProfileFileName(KvString(c.in.c_str()))), c.out) << c.in;
}

// ---- preview profiles ----

namespace
{
// Adds a 16-bit table of the signature sampled from the model (its own types).
void AddTable(KvICCProfile& p, icTagSignature sig, KvTrafo* model, int grid)
{
    const unsigned long src = model->GetSrcType();
    const unsigned long dst = model->GetDstType(src);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', sig), true);
    // The grid counts nodes per input channel, so the size grows with the channels: 5 on CMYK
    // makes 5^4 = 625 nodes, 9 on Lab makes 9^3 = 729. The two 256 are the lengths of the input
    // and output curves.
    tag->NewLut16Data(model->GetSrcDim(), model->GetDstDim(model->GetSrcDim()), 256, 256, grid);
    tag->InitLut(src, dst);
    // The table is filled in normalised values while the model works in colour units, so the model
    // is wrapped in a list that gets the conversions at both ends. Callers pass models from their
    // own stack; the list ends with this function.
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(model, false);
    KvColor2NormTrafoList(list.Get());
    tag->FillLutLut(list.Get(), nullptr);
    p.AddTag(tag.Get(), false);
}

// A printer profile of the device model with all six tables (the way back by the
// engine's default conversion), written to path.
void DeviceProfile(const std::string& path, const char* description, KvTrafo* model)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const unsigned long space = model->GetSrcType();
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = 'Lab ';
    p->AddDescriptionTag(KvString(description), 0);
    // The D50 white of the connection space, on a scale where Y is 100.
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    // This conversion knows nothing of the model, so the B2A tables are not the inverse of the A2B
    // tables. A colour sent to the device and back may shift, and tests on these profiles need
    // room for that.
    KvSmartPtr<KvTrafo> back(new KvDefaultColorTrafo('Lab ', space), true);
    for (icTagSignature sig : {'A2B0', 'A2B1', 'A2B2'})
        AddTable(*p, sig, model, 5);
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        AddTable(*p, sig, back.Get(), 9);
    p->WriteFile(KvFileSpec(KvString(path.c_str())), 4, true, true);
}

// What is expected of one table: its signature, its input and output channels, and the grid nodes
// per input.
struct TableShape
{
    icTagSignature sig;
    int in, out, grid;
};

// Has to return void because of the ASSERT inside. A failed one ends this helper only, and the
// calling test goes on.
void ExpectTables(const KvICCProfile& p, const std::vector<TableShape>& shapes)
{
    for (const auto& s : shapes)
    {
        auto* tag = static_cast<KvICCLutTag*>(p.GetTag(s.sig, false)->Cast("KvICCLutTag"));
        ASSERT_NE(tag, nullptr) << KvString().FromSig(s.sig).c_str();
        EXPECT_EQ(tag->GetType(), static_cast<unsigned long>('mft2'));
        EXPECT_EQ(tag->GetInDim(), s.in) << KvString().FromSig(s.sig).c_str();
        EXPECT_EQ(tag->GetOutDim(), s.out) << KvString().FromSig(s.sig).c_str();
        EXPECT_EQ(tag->GetGridSize(), s.grid) << KvString().FromSig(s.sig).c_str();
        // A gamut table has two-entry input curves, which is just a straight line; its ramp from
        // in to out of gamut sits in the 256 entries of the output curve.
        EXPECT_EQ(tag->GetInLutLen(), s.sig == 'gamt' ? 2 : 256);
        EXPECT_EQ(tag->GetOutLutLen(), 256);
    }
}

// Plain Euclidean distance in Lab. Both colours are converted first, so they may come in different
// spaces.
double DeltaE(const KvVector& a, const KvVector& b)
{
    const KvVector x = KvColorConversion('Lab ', a), y = KvColorConversion('Lab ', b);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                     (x[2] - y[2]) * (x[2] - y[2]));
}

// Adds nothing of its own; googletest names a suite after its fixture class, so this gives the
// preview tests a separate suite with the same folders and Link().
class KvPreviewProfileTest : public KvDeviceProfileFromDLTest
{
};
} // namespace

TEST_F(KvPreviewProfileTest, DevicePreviewOfCMYKPrinter)
{
    const std::string path = fDir.File("elsewhere/Press.icc");
    AnalyticCMYKModel model;
    DeviceProfile(path, "Press", &model);
    KvSmartPtr<KvICCProfile> press(new KvICCProfile(), true);
    press->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);

    // The preview of a printer takes RGB in and shows in Lab how the printer would render it,
    // hence an RGB profile made from a CMYK one.
    KvSmartPtr<KvICCProfilePrtr> preview(KvCalcPreviewProfile(*press, nullptr), true);
    EXPECT_EQ(preview->Header().deviceClass, static_cast<unsigned int>('prtr'));
    EXPECT_EQ(preview->Header().colorSpace, static_cast<unsigned int>('RGB '));
    EXPECT_EQ(preview->Header().pcs, static_cast<unsigned int>('Lab '));
    ExpectTables(*preview, {{'A2B0', 3, 3, 11},
                            {'A2B1', 3, 3, 11},
                            {'A2B2', 3, 3, 11},
                            {'B2A0', 3, 3, 33},
                            {'B2A1', 3, 3, 33},
                            {'B2A2', 3, 3, 17},
                            {'gamt', 3, 1, 17}});
    for (icTagSignature sig : {'desc', 'cprt', 'wtpt', 'bkpt'})
        EXPECT_NE(preview->GetTag(sig, false), nullptr);
    // The description ICC requires names what is previewed; lcms2 reads the saved
    // profile, in either version, and makes a transform of it.
    EXPECT_EQ(Str(preview->GetDescription()), "Preview of Press");
    // Both versions are saved to the same path, so the handles of one round are closed before the
    // next one writes.
    for (int version : {2, 4})
    {
        SCOPED_TRACE(version);
        const std::string saved = fDir.File("elsewhere/Preview.icc");
        preview->WriteFile(KvFileSpec(KvString(saved.c_str())), version, true, true);
        cmsHPROFILE h = cmsOpenProfileFromFile(saved.c_str(), "r");
        ASSERT_NE(h, nullptr);
        char text[64] = {};
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof(text));
        EXPECT_STREQ(text, "Preview of Press");
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // Only the building of the transform is checked, which makes lcms2 accept the tables; no
        // colour is sent through it.
        cmsHTRANSFORM t =
            cmsCreateTransform(h, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        EXPECT_NE(t, nullptr);
        if (t != nullptr) cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        cmsCloseProfile(h);
    }

    // The relative-colorimetric table puts the device's black (made neutral) under RGB
    // black; the perceptual one keeps the black of the RGB space.
    KvSmartPtr<KvTrafo> a2b1(preview->NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> a2b0(preview->NewDCS2PCSTrafo(0, -3, nullptr), true);
    const KvVector rgbBlack(3, 'RGB ', 0.0, 0.0, 0.0);
    const KvVector deviceBlack = press->CalcPCSBlackPoint(0, 1);
    const KvVector shownBlack = KvColorConversion('Lab ', a2b1->Transform(rgbBlack));
    // Only the lightness is compared with the device's black, because the preview makes that black
    // neutral and any tint of the original is lost.
    EXPECT_NEAR(shownBlack[0], KvColorConversion('Lab ', deviceBlack)[0], 0.3);
    // Keeps the two tables apart: if the device black were itself close to L* 0, the check on the
    // perceptual table below would hold for this one as well.
    EXPECT_GT(shownBlack[0], 5.0);
    EXPECT_NEAR(shownBlack[1], 0.0, 0.3);
    EXPECT_NEAR(shownBlack[2], 0.0, 0.3);
    EXPECT_LT(KvColorConversion('Lab ', a2b0->Transform(rgbBlack))[0], 1.0);
    // White comes back white through the device.
    KvSmartPtr<KvTrafo> b2a1(preview->NewPCS2DCSTrafo(1, -3, nullptr), true);
    const KvVector rgbWhite = b2a1->Transform(KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(rgbWhite[i], 0.9) << i;
}

TEST_F(KvPreviewProfileTest, LinkPreviewThroughItsDestinationProfile)
{
    AnalyticCMYKModel cmyk;
    AnalyticRGBModel rgb;
    // Both profiles go into data/icc, where the list can find them; the preview needs the
    // installed destination to get from the link's RGB to Lab.
    DeviceProfile(fDir.File("data/icc/Press.icc"), "Press", &cmyk);
    const std::string src = Canonical(fDir.File("data/icc/Press.icc"));
    const std::string dst = fDir.File("data/icc/Proofer.icc");
    DeviceProfile(dst, "Proofer", &rgb);

    auto link = Link({src, dst});
    // Serves twice: sampled into the link's only table, and called directly at the end to work out
    // the expected colours.
    KvDefaultColorTrafo cmykToRgb('CMYK', 'RGB ');
    AddTable(*link, 'A2B0', &cmykToRgb, 9);

    KvSmartPtr<KvICCProfilePrtr> preview(KvCalcPreviewProfile(*link, nullptr), true);
    EXPECT_EQ(preview->Header().colorSpace, static_cast<unsigned int>('CMYK'));
    EXPECT_EQ(preview->Header().pcs, static_cast<unsigned int>('Lab '));
    ExpectTables(*preview, {{'A2B0', 4, 3, 11},
                            {'A2B1', 4, 3, 11},
                            {'A2B2', 4, 3, 11},
                            {'B2A0', 3, 4, 33},
                            {'B2A1', 3, 4, 33},
                            {'B2A2', 3, 4, 17}});
    // The preview of a printer above has this tag; the one of a link has no gamut table.
    EXPECT_EQ(preview->GetTag('gamt', false), nullptr);
    // A link without a description gives the plain one.
    EXPECT_EQ(Str(preview->GetDescription()), "Preview");

    // A CMYK colour shows as the proofer prints the link's RGB for it.
    KvSmartPtr<KvICCProfile> proofer(new KvICCProfile(), true);
    proofer->ReadFile(KvFileSpec(KvString(dst.c_str())), KvICCProfileBasic::kReadAll);
    // Both transforms use table 0. The expected side skips the link's table and calls the
    // conversion directly, so the limit of 2.0 leaves room for interpolation in the link's grid of
    // 9 and the preview's grid of 11.
    KvSmartPtr<KvTrafo> shown(preview->NewDCS2PCSTrafo(0, -3, nullptr), true);
    KvSmartPtr<KvTrafo> printed(proofer->NewDCS2PCSTrafo(0, -3, nullptr), true);
    for (const KvVector& c :
         {KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0), KvVector(4, 'CMYK', 0.5, 0.2, 0.1, 0.0),
          KvVector(4, 'CMYK', 0.0, 0.8, 0.8, 0.3)})
        EXPECT_LT(DeltaE(shown->Transform(c), printed->Transform(cmykToRgb.Transform(c))), 2.0);

    // Without its destination profile installed the link has no preview.
    std::filesystem::remove(dst);
    // The file was removed without the list's knowledge. Marking the list dirty makes it look at
    // the folders again; otherwise it could still offer the missing profile.
    Mgr()->SetDirty(true);
    EXPECT_EQ(
        ErrorOf([&]
                { KvSmartPtr<KvICCProfilePrtr> p(KvCalcPreviewProfile(*link, nullptr), true); }),
        9u);
}

namespace
{
// A PCS colour to a fixed difference.
class ConstantDifference : public KvTrafo
{
public:
    explicit ConstantDifference(double d) : fD(d) {}
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 1; }
    unsigned long GetSrcType() const override { return 'Lab '; }
    unsigned long GetDstType(unsigned long) const override { return 'GRAY'; }
    // The input is ignored, so every grid node gets the same difference and the result depends on
    // the ramp alone, whichever colour is looked up.
    KvVector Transform(const KvVector&) override { return KvVector(1, 'GRAY', fD); }

private:
    double fD;
};
} // namespace

TEST(KvICCProfilePrtr, GamutTagRampsFromFiveToTen)
{
    struct
    {
        // The expected values follow (difference - 5) / 5, held between 0 and 1: 6 gives 0.2, 7.5
        // gives 0.5, and 40 stays at 1.
        double difference, out;
    } cases[] = {{0.0, 0.0}, {5.0, 0.0},  {6.0, 0.2}, {7.5, 0.5},
                 {9.0, 0.8}, {10.0, 1.0}, {40.0, 1.0}};
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
        ConstantDifference d(c.difference);
        // Two nodes per axis are enough here, as a constant interpolates exactly on any grid.
        p->FillGamutTag(&d, 2, nullptr);
        KvSmartPtr<KvTrafoList> gamt(p->NewLutTrafo('gamt'), true);
        // Within the 8 steps of the curve's 256 entries around the value.
        const KvVector out = gamt->Transform(KvVector(3, 'Lab ', 50.0, 10.0, -10.0));
        EXPECT_NEAR(KvColorConversion('nm01', out)[0], c.out, 0.021) << c.difference;
    }
    // A grid of 1 has no interval to interpolate over, so neither way of making the tag adds one,
    // and neither raises an error.
    KvSmartPtr<KvICCProfilePrtr> none(new KvICCProfilePrtr(), true);
    ConstantDifference d(1.0);
    none->FillGamutTag(&d, 1, nullptr);
    none->CalcGamutTag(1, nullptr);
    EXPECT_EQ(none->GetTag('gamt', false), nullptr);
}

TEST(KvICCProfilePrtr, GamutTagFromTheRelativeColorimetricRoundTrip)
{
    // RGB tables that are each other's inverse inside the RGB gamut and clip outside.
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->Header().colorSpace = 'RGB ';
    KvDefaultColorTrafo toLab('RGB ', 'Lab ');
    KvDefaultColorTrafo toRGB('Lab ', 'RGB ');
    AddTable(*p, 'A2B1', &toLab, 17);
    AddTable(*p, 'B2A1', &toRGB, 33);
    // Each Lab node goes to RGB by B2A1 and back by A2B1, and the distance between start and
    // return is what the ramp turns into 0 to 1.
    p->CalcGamutTag(9, nullptr);
    KvSmartPtr<KvTrafoList> gamt(p->NewLutTrafo('gamt'), true);
    auto outOfGamut = [&](double L, double a, double b)
    { return KvColorConversion('nm01', gamt->Transform(KvVector(3, 'Lab ', L, a, b)))[0]; };
    // Grey and white return almost unchanged, well below the ramp's start at 5. The two strongly
    // coloured points after them lie far outside RGB, are clipped on the way, and miss by more
    // than 10.
    EXPECT_NEAR(outOfGamut(50.0, 0.0, 0.0), 0.0, 0.02);
    EXPECT_NEAR(outOfGamut(100.0, 0.0, 0.0), 0.0, 0.02);
    EXPECT_NEAR(outOfGamut(50.0, 127.0, -127.0), 1.0, 0.02);
    EXPECT_NEAR(outOfGamut(0.0, -128.0, 127.0), 1.0, 0.02);

    // The smallest grid still makes a tag.
    p->DeleteTag('gamt');
    // The tag from the grid of 9 was deleted just before, so the check can only be met by the tag
    // this call makes.
    p->CalcGamutTag(2, nullptr);
    EXPECT_NE(p->GetTag('gamt', false), nullptr);
}

} // namespace file_KvICCPreviewTest
