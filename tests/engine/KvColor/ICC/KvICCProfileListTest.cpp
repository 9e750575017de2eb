#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvProfileListFixture.h"
#include "Platform/KvPlatform.h"
#include "TestSupport.h"

namespace file_KvICCProfileListTest
{

using namespace icctest;

namespace
{
class KvProfileListTest : public ProfileFolders
{
};
} // namespace

TEST_F(KvProfileListTest, PlatformFoldersInSearchOrderExistingOnly)
{
    for (const char* folder : {"data/icc", "home/.color/icc", "sys2/color/icc"})
        std::filesystem::create_directories(fDir.File(folder));
    KvArray<KvString> folders;
    KvPlatformInstalledProfileFolders(folders);
    // sys1/color/icc does not exist; /var/lib/colord/icc may exist on the machine.
    ASSERT_GE(folders.GetCount(), 3);
    EXPECT_EQ(Str(folders[0]), Canonical(fDir.File("data/icc")));
    EXPECT_EQ(Str(folders[1]), Canonical(fDir.File("home/.color/icc")));
    EXPECT_EQ(Str(folders[2]), Canonical(fDir.File("sys2/color/icc")));

    // Hidden (the fuzz targets' runs): no folder at all, whatever exists; then back.
    KvPlatformHideInstalledProfiles(true);
    KvPlatformInstalledProfileFolders(folders);
    KvPlatformHideInstalledProfiles(false);
    EXPECT_EQ(folders.GetCount(), 0);
    KvPlatformInstalledProfileFolders(folders);
    EXPECT_GE(folders.GetCount(), 3);

    // A data folder inside the user's trash is never listed.
    setenv("XDG_DATA_DIRS", fDir.File("data/Trash/files/old").c_str(), 1);
    std::filesystem::create_directories(fDir.File("data/Trash/files/old/color/icc"));
    KvPlatformInstalledProfileFolders(folders);
    for (int i = 0; i < folders.GetCount(); ++i)
        EXPECT_EQ(Str(folders[i]).find("/Trash"), std::string::npos) << Str(folders[i]);

    struct
    {
        const char* path;
        bool trash;
    } cases[] = {{"/media/disk/.Trash-1000/files/icc", true},
                 {"/x/.Trash/icc", true},
                 {"/x/Trash/icc", false},
                 {"/x/.TrashCan", true},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(KvPlatformIsTrashFolder(KvString(c.path)), c.trash) << c.path;
    const std::string userTrash = fDir.File("data/Trash");
    EXPECT_TRUE(KvPlatformIsTrashFolder(KvString(userTrash.c_str())));
    EXPECT_TRUE(KvPlatformIsTrashFolder(KvString((userTrash + "/files/icc").c_str())));
    EXPECT_FALSE(KvPlatformIsTrashFolder(KvString((userTrash + "Can/icc").c_str())));
}

TEST_F(KvProfileListTest, ScanKeepsOneFilePerNameAndSkipsTrash)
{
    const std::string a = Profile("data/icc/Press.icc", "Press A");
    Profile("sys1/color/icc/Press.icc", "Press B");
    const std::string sub = Profile("sys1/color/icc/vendor/deep/Sub.icm", "Sub");
    Profile("data/icc/.Trash-1000/Gone.icc", "Gone");
    Profile("sys2/color/icc/x/.Trash/Gone2.icc", "Gone 2");
    // Files that are no profiles by name or by content.
    std::filesystem::create_directories(fDir.File("data/icc"));
    WriteAll(fDir.File("data/icc/notes.txt"), Bytes(200, 'x'));
    WriteAll(fDir.File("data/icc/Broken.icc"), Bytes(40, 0));

    const std::vector<std::string> listed = Listed();
    const std::string press = Canonical(a) < Canonical(fDir.File("sys1/color/icc/Press.icc"))
                                  ? Canonical(a)
                                  : Canonical(fDir.File("sys1/color/icc/Press.icc"));
    // Sorted by file name; /var/lib/colord/icc of the machine may add entries.
    std::vector<std::string> ours;
    for (const auto& p : listed)
        if (p.rfind(fDir.Path(), 0) == 0) ours.push_back(p);
    EXPECT_EQ(ours, (std::vector<std::string>{press, Canonical(sub)}));
    for (int i = 0; i < KvProfileList::GetProfileFolderCount(); ++i)
        EXPECT_EQ(Str(KvProfileList::GetProfileFolder(i).GetFullName()).find("/.Trash"),
                  std::string::npos);

    const int i = Mgr()->FindProfileByName(KvString("PRESS.ICC"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(Str(Mgr()->GetProfileSpec(i).GetFullName()), press);
    EXPECT_EQ(Mgr()->GetProfileHeader(i).colorSpace, static_cast<unsigned int>('CMYK'));
    EXPECT_EQ(Mgr()->FindProfileByName(KvString("")), -1);
    EXPECT_EQ(Mgr()->FindProfileByName(KvString("Press")), -1);

    const int n = Mgr()->GetCount();
    EXPECT_EQ(ErrorOf([&] { Mgr()->GetProfileSpec(n); }), 7u);
    EXPECT_EQ(ErrorOf([&] { Mgr()->GetProfileHeader(-1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { Mgr()->GetICCCharacterizationName(n); }), 7u);

    // A file name of a file that is not listed resolves to the listed namesake; a listed or
    // unknown one stays as it is.
    const KvFileSpec moved(KvString("/nowhere/press.icc"));
    EXPECT_EQ(Str(Mgr()->GetProfileSpec(moved).GetFullName()), press);
    const KvFileSpec unknown(KvString("/nowhere/Other.icc"));
    EXPECT_EQ(Str(Mgr()->GetProfileSpec(unknown).GetFullName()), "/nowhere/Other.icc");
}

// Links in a profile folder that lead out of it (to "/", to another folder) are not
// followed: the scan stays small, and a namesake elsewhere with a smaller path does not
// shadow the installed profile. A link back up the tree adds nothing.
TEST_F(KvProfileListTest, LinksOutOfAProfileFolderAreNotFollowed)
{
    const std::string press = Profile("data/icc/Press.icc", "Press");
    const std::string sub = Profile("data/icc/vendor/Sub.icc", "Sub");
    Profile("a/Press.icc", "Press elsewhere");
    Profile("a/Only.icc", "Only elsewhere");
    std::filesystem::create_directory_symlink("/", fDir.File("data/icc/root"));
    std::filesystem::create_directory_symlink(fDir.File("a"), fDir.File("data/icc/vendor/more"));
    std::filesystem::create_directory_symlink("..", fDir.File("data/icc/vendor/up"));

    std::vector<std::string> ours;
    for (const auto& p : Listed())
        if (p.rfind(Canonical(fDir.Path()), 0) == 0) ours.push_back(p);
    EXPECT_EQ(ours, (std::vector<std::string>{Canonical(press), Canonical(sub)}));

    const std::string elsewhere = Canonical(fDir.File("a"));
    std::vector<std::string> folders;
    for (int i = 0; i < KvProfileList::GetProfileFolderCount(); ++i)
    {
        const std::string folder = Str(KvProfileList::GetProfileFolder(i).GetFullName());
        EXPECT_NE(folder, "/");
        EXPECT_NE(folder.rfind(elsewhere, 0), 0u) << folder;
        if (folder.rfind(Canonical(fDir.Path()), 0) == 0) folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{Canonical(fDir.File("data/icc")),
                                                 Canonical(fDir.File("data/icc/vendor"))}));
}

TEST_F(KvProfileListTest, RescanFollowsChangesAndVanishedFolders)
{
    Profile("data/icc/One.icc", "One", 'CMYK', "ICCHDAT FOGRA39 more words");
    const int i = Mgr()->FindProfileByName(KvString("One.icc"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(Str(Mgr()->GetICCCharacterizationName(i)), "FOGRA39");

    // A new file shows only after the list was marked dirty.
    Profile("data/icc/Two.icc", "Two");
    EXPECT_LT(Mgr()->FindProfileByName(KvString("Two.icc")), 0);
    Mgr()->SetDirty(true);
    EXPECT_GE(Mgr()->FindProfileByName(KvString("Two.icc")), 0);
    // Details read before survive the rescan.
    const int one = Mgr()->FindProfileByName(KvString("One.icc"));
    EXPECT_EQ(Str(Mgr()->GetICCCharacterizationName(one)), "FOGRA39");

    // The folder is gone for a while: the scan finds no file, the last scan's files
    // cannot be opened either, and no entry points at a missing file. Once the folder
    // is back the profiles are listed again with what was read of them.
    std::filesystem::rename(fDir.File("data/icc"), fDir.File("data/away"));
    Mgr()->SetDirty(true);
    EXPECT_EQ(Mgr()->FindProfileByName(KvString("Two.icc")), -1);
    std::filesystem::rename(fDir.File("data/away"), fDir.File("data/icc"));
    Mgr()->SetDirty(true);
    EXPECT_GE(Mgr()->FindProfileByName(KvString("Two.icc")), 0);
}

TEST_F(KvProfileListTest, DescriptionsCharacterizationNamesAndBrokenFiles)
{
    Profile("data/icc/Chart.icc", "Chart", 'CMYK', "ICCHDAT CGATS21_CRPC6");
    Profile("data/icc/Plain.icc", "Plain", 'CMYK', "CGATS.17 ICCHDAT X");
    Profile("data/icc/Old.icc", "Old v2", 'RGB ', "ICCHDAT", 2);
    // A 'desc' of type 'desc' whose ASCII count reaches past its element.
    Bytes damaged = ProfileImage({{'desc', 144, 24}}, 168);
    Put32(damaged, 12, 'prtr');
    Put32(damaged, 144, 'desc');
    Put32(damaged, 152, 5000);
    WriteAll(fDir.File("data/icc/Damaged.icc"), damaged);
    // A readable header with a tag table that points outside the file.
    Bytes cut = ProfileImage({{'desc', 144, 4000}}, 160);
    WriteAll(fDir.File("data/icc/Cut.icc"), cut);

    struct
    {
        const char* file;
        const char* description;
        const char* characterization;
        bool invalid;
    } cases[] = {{"Chart.icc", "Chart", "CGATS21_CRPC6", false},
                 {"Plain.icc", "Plain", "", false},
                 {"Old.icc", "Old v2", "", false},
                 {"Damaged.icc", "INVALID DESCRIPTION", "", false},
                 {"Cut.icc", "", "", true}};
    for (const auto& c : cases)
    {
        const int i = Mgr()->FindProfileByName(KvString(c.file));
        ASSERT_GE(i, 0) << c.file;
        EXPECT_EQ(Str(Mgr()->GetProfileDescription(i)), c.description) << c.file;
        EXPECT_EQ(Str(Mgr()->GetICCCharacterizationName(i)), c.characterization) << c.file;
        EXPECT_EQ(Mgr()->IsProfileInvalid(i), c.invalid) << c.file;
    }
    // A profile that cannot be read never matches by description.
    EXPECT_EQ(Found(KvString("Cut profile")), "");
}

TEST_F(KvProfileListTest, FindProfileByNameDescriptionAndID)
{
    const std::string press = Canonical(Profile("data/icc/Coated_Press.icc", "Coated Press Proof"));
    const std::string cafe = Canonical(Profile("data/icc/Café Print.icc", "Café Print"));
    const std::string a = Canonical(Profile("data/icc/Paper-A.icc", "Paper A"));
    const std::string b = Canonical(Profile("sys1/color/icc/PaperA.icm", "Paper Beta"));
    const std::string rgb = Canonical(Profile("data/icc/Screen.icc", "Screen", 'RGB '));

    struct
    {
        const char* name;
        std::string expected;
    } cases[] = {
        {"Coated_Press.icc", press},
        {"coated_press.ICM", press},   // ASCII case and the other extension
        {"Coated Press", press},       // characters of the filter set
        {"Coated Press Proof", press}, // by description
        {"Coated Press Proof.icc", press},
        {"Café Print", cafe},
        {"Ca§fé_Print.icm", cafe}, // the section sign is one filtered character
        {"CAFé PRINT", cafe},      // ASCII case only
        {"Caf© Print", ""},        // another accented letter is another name
        {"Cafe Print", ""},
        {"Paper A", a}, // two files of one filtered name: the description
        {"Paper Beta", b},
        {"Paper_A", ""}, // ambiguous and no description matches
        {"Unknown Profile", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(KvString(c.name)), c.expected) << c.name;

    // Files without a description answer to their base name, also when another file
    // has the same filtered name.
    const std::string bare = Canonical(Profile("data/icc/No-Desc.icc", nullptr));
    const std::string bare2 = Canonical(Profile("sys1/color/icc/NoDesc.icm", nullptr));
    Mgr()->SetDirty(true);
    EXPECT_EQ(Found(KvString("No-Desc")), bare);
    EXPECT_EQ(Found(KvString("NoDesc.icc")), bare2);
    EXPECT_EQ(Found(KvString("No_Desc")), "");

    // Colour space and version filters.
    EXPECT_EQ(Found(KvString("Screen"), nullptr, 'RGB '), rgb);
    EXPECT_EQ(Found(KvString("Screen"), nullptr, 'CMYK'), "");
    EXPECT_EQ(Mgr()->FindProfile(KvString("Screen"), nullptr, 0, 0x04200000),
              Mgr()->FindProfile(KvString("Screen")));
    EXPECT_EQ(Mgr()->FindProfile(KvString("Screen"), nullptr, 0, 0x02400000), -1);
}

TEST_F(KvProfileListTest, FindProfileNeverAnswersWithAnotherProfile)
{
    const std::string only = Canonical(Profile("data/icc/Only.icc", "Only CMYK"));
    unsigned char id[16];
    KvICCProfileBasic::CalcProfileIDFromFileSpec(KvFileSpec(KvString(only.c_str())), id, nullptr);
    unsigned char other[16];
    for (int k = 0; k < 16; ++k)
        other[k] = static_cast<unsigned char>(id[k] ^ 0x5A);

    // The one CMYK profile installed is no answer for another profile's name or ID.
    EXPECT_EQ(Found(KvString("Another Profile")), "");
    EXPECT_EQ(Found(KvString("Another Profile"), nullptr, 'CMYK'), "");
    EXPECT_EQ(Found(KvString("Only CMYK"), other), "");
    EXPECT_EQ(Found(KvString("Only.icc"), other), "");
    // The right ID finds it whatever the name.
    EXPECT_EQ(Found(KvString("Another Profile"), id), only);
    EXPECT_EQ(Found(KvString("Only CMYK"), id, 'CMYK'), only);
    EXPECT_EQ(Found(KvString("Only CMYK"), id, 'RGB '), "");
}

TEST_F(KvProfileListTest, VersionTwoProfileFoundByComputedID)
{
    const std::string v2 =
        Canonical(Profile("sys2/color/icc/Legacy.icc", "Legacy", 'RGB ', nullptr, 2));
    const int i = Mgr()->FindProfileByName(KvString("Legacy.icc"));
    ASSERT_GE(i, 0);
    unsigned char header[16];
    Mgr()->GetProfileID(i, header);
    EXPECT_EQ(std::vector<unsigned char>(header, header + 16), std::vector<unsigned char>(16, 0));
    unsigned char id[16];
    KvICCProfileBasic::CalcProfileIDFromFileSpec(KvFileSpec(KvString(v2.c_str())), id, nullptr);
    EXPECT_EQ(Found(KvString("Unrelated"), id), v2);
}

TEST(KvFilterName, RemovesCodePointsAndKeepsUTF8Whole)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Coated FOGRA39 (ISO 12647-2:2004)", "CoatedFOGRA39ISO126472:2004"},
        {"a.b-c+d/e*f_g!h$i%j&k(l)m", "abcdefghijklm"},
        {"Ré_sumé §2", "Résumé2"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},   // é keeps both of its bytes
        {"\xC3\x82\xC2\xA7", "\xC3\x82"}, // "Â§": only the section sign goes
        {"x\xC3 y", "x\xC3y"},            // a stray byte stays, the blank goes
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC"
                           "5"}, // €
        {"(ISO) _x", "ISOx"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(KvProfileListMgr::FilterName(KvString(c.in))), c.out) << c.in;
    EXPECT_EQ(KvProfileListMgr::FilterName(KvString("Ré_sumé (§2).icc")).CheckUTF8(), 0);
}

TEST_F(KvProfileListTest, InstanceAndDirtyFlagFromSeveralThreads)
{
    Profile("data/icc/Shared.icc", "Shared");
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&errors, t]
            {
                for (int k = 0; k < 20; ++k)
                {
                    KvProfileListMgr* mgr = KvProfileListMgr::Instance();
                    if (mgr != KvProfileListMgr::Instance()) ++errors;
                    if ((k + t) % 3 == 0) mgr->SetDirty(true);
                    if (mgr->FindProfileByName(KvString("Shared.icc")) < 0) ++errors;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0);
}

TEST_F(KvProfileListTest, HeaderFiltersOfTheFileList)
{
    Profile("data/icc/Cmyk.icc", "Cmyk");
    Profile("data/icc/Rgb.icc", "Rgb", 'RGB ');
    Profile("data/icc/sub/deeper/Gray.icc", "Gray", 'GRAY');
    WriteAll(fDir.File("data/icc/Broken.icc"), Bytes(40, 0));
    auto names = [](const KvProfileList& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetFileInfo(i).GetFullName().find(KvString("/orvik-icc-"), 0) >= 0)
                out.push_back(Str(list.GetFileInfo(i).GetName()));
        std::sort(out.begin(), out.end());
        return out;
    };
    struct
    {
        unsigned long deviceClass, space, pcs, creator;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 0, 0, 0, {"Broken.icc", "Cmyk.icc", "Gray.icc", "Rgb.icc"}}, // not opened
        {'prtr', 0, 0, 0, {"Cmyk.icc", "Gray.icc", "Rgb.icc"}},
        {0, 'RGB ', 0, 0, {"Rgb.icc"}},
        {0, 0, 'XYZ ', 0, {}},
        {'mntr', 0, 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        KvProfileList list;
        list.AppendProfiles(c.deviceClass, c.space, c.pcs, c.creator, 0, 0);
        EXPECT_EQ(names(list), c.expected) << c.deviceClass << " " << c.space;
    }

    // One folder to a depth: the header is read only with all four filters set.
    const KvFileSpec folder(KvString(fDir.File("data/icc").c_str()));
    KvProfileList flat, deep, checked;
    flat.AppendFolder(folder, 0, 0, 0, 0, 0, 0, 0);
    deep.AppendFolder(folder, 0, 'CMYK', 0, 0, 0, 0, 2);
    checked.AppendFolder(folder, 'prtr', 'GRAY', 'Lab ', 0, 0, 0, 2);
    EXPECT_EQ(names(flat), (std::vector<std::string>{"Broken.icc", "Cmyk.icc", "Rgb.icc"}));
    EXPECT_EQ(names(deep),
              (std::vector<std::string>{"Broken.icc", "Cmyk.icc", "Gray.icc", "Rgb.icc"}));
    EXPECT_EQ(names(checked), names(deep)); // creator 0: no header check
}

} // namespace file_KvICCProfileListTest
