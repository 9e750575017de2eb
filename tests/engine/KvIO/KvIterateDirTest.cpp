/*
 * Tests directory walks, mostly against a small real tree made afresh for each test: two files at
 * the top, one of them hidden, and a folder s with one file. Start takes a folder and a depth; the
 * collecting walk then answers through its file and folder lists, while two small subclasses check
 * what DoFile passes to ProcessFile and how Stop ends a walk. Found names are sorted before
 * comparing, since directory order is unspecified. Two tests add links, which can repeat folders
 * or lead out of the tree.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvIterateDir.h"

namespace file_KvIterateDirTest
{

namespace
{
class KvIterateDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvik-walk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // realpath: the walk reports resolved paths.
        fDir = std::filesystem::canonical(pattern).string();
        Put("a.icc", "12345");
        Put(".hidden", "");
        // Must come before the next Put: an ofstream makes no folders and would fail without a
        // word.
        std::filesystem::create_directory(fDir + "/s");
        Put("s/b.icc", "");
    }
    // remove_all deletes links themselves and not their targets, so a link to / placed in s goes
    // without touching what it points to.
    void TearDown() override { std::filesystem::remove_all(fDir); }

    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(fDir + "/" + name, std::ios::binary) << bytes;
    }
    KvFileSpec Folder() const { return KvFileSpec(KvString(fDir.c_str())); }

    // Keeps duplicates, so a file reported twice makes the comparison fail. Expected lists must be
    // in byte order: .hidden comes before a.icc because the dot (0x2E) is below a (0x61).
    static std::vector<std::string> Files(const KvIterateDirGetFiles& walk)
    {
        std::vector<std::string> names;
        for (int i = 0; i < walk.GetCount(); ++i)
            names.push_back(walk.GetFileInfo(i).GetFullName().c_str());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string fDir;
};

// Records what DoFile lets through.
class FilterWalk : public KvIterateDir
{
public:
    using KvIterateDir::KvIterateDir;
    void ProcessFile(const KvFileInfo& info) override { fNames.push_back(info.GetName().c_str()); }
    std::vector<std::string> fNames;
};

// Stops itself after the first entry.
class StoppingWalk : public KvIterateDir
{
public:
    void ProcessFile(const KvFileInfo&) override
    {
        ++fCount;
        Stop();
    }
    // Not reset by Start, so it adds up over several walks.
    int fCount = 0;
};
} // namespace

TEST_F(KvIterateDirTest, CollectsFilesAndFoldersToDepth)
{
    KvIterateDirGetFiles walk(0);
    EXPECT_EQ(walk.Start(Folder(), 1), 0);
    // Flags of 0 still list .hidden here, although DoFile drops such names with the same flags in
    // FilterAndStop. Depth 1 names s as a folder but leaves its b.icc out.
    EXPECT_EQ(Files(walk), (std::vector<std::string>{fDir + "/.hidden", fDir + "/a.icc"}));
    ASSERT_EQ(walk.GetFolderCount(), 1);
    EXPECT_EQ(std::string(walk.GetFolder(0).GetFullName().c_str()), fDir + "/s");

    for (int i = 0; i < walk.GetCount(); ++i)
    {
        const KvFileInfo info = walk.GetFileInfo(i);
        EXPECT_TRUE(info.IsFile());
        if (std::string(info.GetName().c_str()) == "a.icc")
        {
            EXPECT_EQ(info.GetSize(), 5);
            EXPECT_EQ(info.GetType(), kFileTypeICC);
            EXPECT_TRUE(info.GetModificationDate().IsValid());
            EXPECT_GE(info.GetModificationDate().Year(), 2020);
        }
    }
    EXPECT_THROW(walk.GetFileInfo(2), KvError);

    walk.Clear();
    walk.Start(Folder(), 2);
    EXPECT_EQ(Files(walk), (std::vector<std::string>{fDir + "/.hidden", fDir + "/a.icc",
                                                     fDir + "/s/b.icc"}));
}

TEST_F(KvIterateDirTest, LinksAreReportedUnderTheirTarget)
{
    char other[] = "/tmp/orvik-target-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    const std::string target = std::filesystem::canonical(other).string() + "/t.icc";
    std::ofstream(target) << "x";
    std::filesystem::create_symlink(target, fDir + "/s/alias.icc");
    std::filesystem::create_symlink(fDir + "/nothing", fDir + "/s/dangling");
    // A link back up the tree is listed but not walked again and again.
    std::filesystem::create_directory_symlink(fDir, fDir + "/s/up");

    KvIterateDirGetFiles walk(0);
    // Depth 50 gives the loop room to show: s/up leads to fDir, which holds s again, so walking it
    // on every round would push the count far past 6.
    walk.Start(KvFileSpec(KvString((fDir + "/s").c_str())), 50);
    std::vector<std::string> files = Files(walk);
    EXPECT_NE(std::find(files.begin(), files.end(), target), files.end());
    EXPECT_LE(walk.GetCount(), 6);
    std::filesystem::remove_all(other);
}

// With kStayInTree a link to a folder outside the started folder (to "/", or to another
// folder) is neither reported nor entered; links inside the tree, loops among them and
// links to single files elsewhere behave as before.
TEST_F(KvIterateDirTest, TheTreeFlagKeepsTheWalkInsideTheFolder)
{
    char other[] = "/tmp/orvik-outside-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    const std::string outside = std::filesystem::canonical(other).string();
    std::ofstream(outside + "/far.icc") << "x";
    std::filesystem::create_directory_symlink("/", fDir + "/s/root");
    std::filesystem::create_directory_symlink(outside, fDir + "/s/elsewhere");
    std::filesystem::create_directory_symlink(fDir, fDir + "/s/loop");
    // Relative to the link's own folder, so it resolves to s.
    std::filesystem::create_directory_symlink(".", fDir + "/s/self");
    std::filesystem::create_symlink(fDir + "/x", fDir + "/y"); // x and y point at each other
    std::filesystem::create_symlink(fDir + "/y", fDir + "/x");
    std::filesystem::create_symlink(outside + "/far.icc", fDir + "/far-link.icc");

    KvIterateDirGetFiles walk(KvIterateDir::kStayInTree);
    walk.Start(Folder(), 5);
    // far.icc is expected through far-link.icc only, since elsewhere may not be entered; x and y
    // resolve to nothing and are absent.
    std::vector<std::string> expected = {fDir + "/.hidden", fDir + "/a.icc", fDir + "/s/b.icc",
                                         outside + "/far.icc"};
    // The outside folder's name can sort before fDir, so the list as written may be out of order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(walk), expected);
    std::vector<std::string> folders;
    for (int i = 0; i < walk.GetFolderCount(); ++i)
        folders.push_back(walk.GetFolder(i).GetFullName().c_str());
    std::sort(folders.begin(), folders.end());
    // s, and the two links that lead back into the tree (listed, not walked again).
    EXPECT_EQ(folders, (std::vector<std::string>{fDir, fDir + "/s", fDir + "/s"}));

    // The same walk started below a link: the tree is the link's target.
    const std::string viaLink = outside + "/tree";
    std::filesystem::create_directory_symlink(fDir, viaLink);
    KvIterateDirGetFiles linked(KvIterateDir::kStayInTree);
    linked.Start(KvFileSpec(KvString(viaLink.c_str())), 5);
    EXPECT_EQ(Files(linked), Files(walk));

    // Without the flag the link to "/" is followed.
    KvIterateDirGetFiles open(0);
    // Depth 1 lists the folder behind the link without descending into the whole file system.
    open.Start(KvFileSpec(KvString((fDir + "/s").c_str())), 1);
    bool root = false;
    for (int i = 0; i < open.GetFolderCount(); ++i)
        root = root || std::string(open.GetFolder(i).GetFullName().c_str()) == "/";
    EXPECT_TRUE(root);
    std::filesystem::remove_all(outside);
}

TEST_F(KvIterateDirTest, FilterAndStop)
{
    // DoFile is called directly with made-up paths, so only the name counts. /x/ has an empty name
    // and is dropped like the dot names.
    FilterWalk plain(0);
    plain.DoFile(KvFileInfo(KvString("/x/a.icc")));
    plain.DoFile(KvFileInfo(KvString("/x/.hidden")));
    plain.DoFile(KvFileInfo(KvString("/x/..")));
    plain.DoFile(KvFileInfo(KvString("/x/")));
    EXPECT_EQ(plain.fNames, (std::vector<std::string>{"a.icc"}));

    FilterWalk all(KvIterateDir::kPassHidden);
    all.DoFile(KvFileInfo(KvString("/x/a.icc")));
    all.DoFile(KvFileInfo(KvString("/x/.hidden")));
    all.DoFile(KvFileInfo(KvString("/x/.")));
    EXPECT_EQ(all.fNames, (std::vector<std::string>{"a.icc", ".hidden"}));

    StoppingWalk stopping;
    stopping.Start(Folder(), 2);
    // The tree holds more than one entry, so a count of 1 shows that the stop took effect at once.
    EXPECT_EQ(stopping.fCount, 1);
    EXPECT_TRUE(stopping.GetStop());
    stopping.Start(Folder(), 1); // a new start clears the stop
    EXPECT_EQ(stopping.fCount, 2);
}

// Device folders, with or without the closing slash, a missing folder and an empty spec all give 0
// and no entries, not an error.
TEST_F(KvIterateDirTest, NothingToWalk)
{
    KvIterateDirGetFiles walk(0);
    EXPECT_EQ(walk.Start(KvFileSpec(KvString("/dev/")), 1), 0);
    EXPECT_EQ(walk.Start(KvFileSpec(KvString("/dev")), 1), 0);
    EXPECT_EQ(walk.Start(KvFileSpec(KvString((fDir + "/missing").c_str())), 1), 0);
    EXPECT_EQ(walk.Start(KvFileSpec(), 1), 0);
    EXPECT_EQ(walk.GetCount() + walk.GetFolderCount(), 0);
}

} // namespace file_KvIterateDirTest
