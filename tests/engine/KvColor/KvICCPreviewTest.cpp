#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KvColor/KvICCDataTools.h"
#include "KvColor/KvICCPreview.h"
#include "KvColor/KvICCProfile.h"
#include "KvColor/KvICCProfileList.h"
#include "KvColor/KvICCSequenceTags.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvICCTestSupport.h"
#include "KvProfileListFixture.h"
#include "TestSupport.h"

using namespace icctest;

namespace
{
class KvDeviceProfileFromDLTest : public ProfileFolders
{
protected:
    // A CMYK to RGB device link. sequence: the profiles of its 'psid' (read back from
    // their files, so that they carry their IDs); info: "SrcProfile"/"DstProfile"
    // paths; embedded: a profile file kept whole as 'PSRC'.
    KvSmartPtr<KvICCProfile> Link(const std::vector<std::string>& sequence,
                                  const std::string& srcPath = "", const std::string& embedded = "")
    {
        KvSmartPtr<KvICCProfile> link(new KvICCProfile(), true);
        link->Header().deviceClass = 'link';
        link->Header().colorSpace = 'CMYK';
        link->Header().pcs = 'RGB ';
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
            KvDataBase db;
            db.SetString(KvString("SrcProfile"), KvString(srcPath.c_str()));
            KvSetProfileInfoDB(*link, db, false);
        }
        if (!embedded.empty()) link->AddDataTag('PSRC', KvFileSpec(KvString(embedded.c_str())));
        return link;
    }

    static std::string Lookup(const KvICCProfile& link, bool destination, bool install, bool& found)
    {
        found = !found;
        return Str(KvGetDeviceProfileFromDL(link, destination, install, &found));
    }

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
    const std::string src = Canonical(Profile("sys1/color/icc/Press.icc", "Press CMYK"));
    const std::string dst = Canonical(Profile("sys1/color/icc/Screen.icc", "Screen RGB", 'RGB '));
    const std::string stray = Profile("elsewhere/Proof.icc", "Proof CMYK");
    const std::string wrongSpace = Profile("elsewhere/Wrong.icc", "Wrong space", 'CMYK');
    Profile("sys1/color/icc/Wrong.icc", "Wrong space", 'GRAY');

    bool found = false;
    auto link = Link({src, dst});
    EXPECT_EQ(Lookup(*link, false, false, found), src);
    EXPECT_TRUE(found);
    EXPECT_EQ(Lookup(*link, true, false, found), dst);
    EXPECT_TRUE(found);

    // A description installed nowhere comes back as the answer; one installed with
    // another colour space than the link's input gives nothing.
    auto missing = Link({stray, dst});
    EXPECT_EQ(Lookup(*missing, false, false, found), "Proof CMYK");
    EXPECT_FALSE(found);
    auto wrong = Link({wrongSpace, dst});
    EXPECT_EQ(Lookup(*wrong, false, false, found), "");
    EXPECT_FALSE(found);
}

TEST_F(KvDeviceProfileFromDLTest, RecordedPathRoute)
{
    const std::string src = Canonical(Profile("sys2/color/icc/Press.icc", "Press CMYK"));
    bool found = false;
    // The file moved since the link was made: found by its name.
    EXPECT_EQ(Lookup(*Link({}, "/old/place/press.icc"), false, false, found), src);
    EXPECT_TRUE(found);
    EXPECT_EQ(Lookup(*Link({}, "/old/place/Gone.icc"), false, false, found), "/old/place/Gone.icc");
    EXPECT_FALSE(found);
    // Nothing recorded for the destination side.
    EXPECT_EQ(Lookup(*Link({}, "/old/place/Gone.icc"), true, false, found), "");
    EXPECT_FALSE(found);
}

TEST_F(KvDeviceProfileFromDLTest, EmbeddedProfileSavedOnlyOnRequestAndNeverOverAnother)
{
    std::filesystem::create_directories(fDir.File("data/icc"));
    const std::string embedded = Profile("elsewhere/Carried.icc", "  Carried Press\t\n");
    auto link = Link({}, "", embedded);
    bool found = true;

    // Without the install flag nothing is written.
    EXPECT_EQ(Lookup(*link, false, false, found), "");
    EXPECT_FALSE(found);
    EXPECT_TRUE(UserFolder().empty());

    const std::string saved = Lookup(*link, false, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(saved, fDir.File("data/icc/Carried Press.icc"));
    EXPECT_EQ(ReadAll(saved), ReadAll(embedded));
    // The list rescans and knows the new file.
    EXPECT_GE(Mgr()->FindProfileByName(KvString("Carried Press.icc")), 0);

    // Asked again: the same file is taken, no copy is made.
    EXPECT_EQ(Lookup(*link, false, true, found), saved);
    EXPECT_EQ(UserFolder(), std::vector<std::string>{"Carried Press.icc"});

    // Another profile of the same description never replaces the saved file.
    std::filesystem::rename(saved, fDir.File("keep.icc"));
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
    const std::string embedded = Profile("elsewhere/Evil.icc", "../../../tmp/evil\x01/..name");
    bool found = false;
    const std::string saved = Lookup(*Link({}, "", embedded), false, true, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(saved, fDir.File("data/icc/_._._tmp_evil_.name.icc"));
    EXPECT_EQ(UserFolder(), std::vector<std::string>{"_._._tmp_evil_.name.icc"});
}

TEST(KvEmbeddedProfileFileName, SafeNames)
{
    const std::string longName(400, 'a');
    const std::string accents = std::string(159, 'b') + "\xC3\xA9";
    struct
    {
        std::string in, out;
    } cases[] = {
        {"Coated Press", "Coated Press.icc"},
        {" \tsRGB.ICM\r\n", "sRGB.ICM"},
        {"..", "Embedded Profile.icc"},
        {"", "Embedded Profile.icc"},
        {"a/b\\c", "a_b_c.icc"},
        {"...hidden", "hidden.icc"},
        {"v1..2 name.", "v1.2 name.icc"},
        {"tab\tbell\x07 del\x7F c1\xC2\x85", "tabbell del c1.icc"},
        {"bad \xFF byte", "bad _ byte.icc"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9.icc"},
        {longName, std::string(160, 'a') + ".icc"},
        {accents, std::string(159, 'b') + ".icc"}, // é would pass 160 bytes: left out whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(KvEmbeddedProfileFileName(KvString(c.in.c_str()))), c.out) << c.in;
}
