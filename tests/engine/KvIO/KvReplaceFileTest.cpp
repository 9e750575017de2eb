#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "TestSupport.h"

namespace file_KvReplaceFileTest
{

namespace
{

class KvReplaceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvik-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = pattern;
    }
    void TearDown() override
    {
        chmod(fDir.c_str(), 0700);
        std::filesystem::remove_all(fDir);
    }

    std::string Path(const char* name) const { return fDir + "/" + name; }
    KvFileSpec FileSpecOf(const char* name) const
    {
        return KvFileSpec(KvString(Path(name).c_str()));
    }
    void Put(const char* name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int FileCount() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(fDir))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }

    // Runs f as an ordinary user: root may add files to any folder. Returns f's result.
    template <class F> bool AsUser(F f)
    {
        if (geteuid() != 0) return f();
        const uid_t nobody = 65534;
        chown(fDir.c_str(), nobody, nobody);
        for (const auto& entry : std::filesystem::directory_iterator(fDir))
            chown(entry.path().c_str(), nobody, nobody);
        const pid_t child = fork();
        if (child == 0) _exit(setgid(nobody) == 0 && setuid(nobody) == 0 && f() ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    std::string fDir;
};

TEST_F(KvReplaceFileTest, ReplacesThroughANewFileAndKeepsTheMode)
{
    Put("a.txt", "old and longer content");
    ASSERT_EQ(chmod(Path("a.txt").c_str(), 0640), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
    const ino_t before = st.st_ino;
    KvReplaceFile(FileSpecOf("a.txt"), KvString("new"));
    EXPECT_EQ(Get("a.txt"), "new");
    ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, before); // a new file took the name
    EXPECT_EQ(FileCount(), 1);    // no temporary file left
}

// A folder where no new file may be made: the writable file is overwritten in place
// (and cut to the new length); a missing file cannot be made there (error 12).
TEST_F(KvReplaceFileTest, FallsBackToWritingInPlaceWhenNoNewFileMayBeMade)
{
    Put("kept.txt", "old and longer content");
    ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod(fDir.c_str(), 0555), 0);
    const KvFileSpec kept = FileSpecOf("kept.txt");
    const KvFileSpec missing = FileSpecOf("missing.txt");
    EXPECT_TRUE(AsUser(
        [&]
        {
            KvReplaceFile(kept, KvString("in place"));
            return ErrorOf([&] { KvReplaceFile(missing, KvString("x")); }) == 12u;
        }));
    EXPECT_EQ(Get("kept.txt"), "in place");
    EXPECT_EQ(FileCount(), 1);

    // A file that may not be written stays as it is, even where new files may be made.
    ASSERT_EQ(chmod(fDir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0444), 0);
    EXPECT_TRUE(
        AsUser([&] { return ErrorOf([&] { KvReplaceFile(kept, KvString("no")); }) == 12u; }));
    EXPECT_EQ(Get("kept.txt"), "in place");
}

} // namespace

TEST_F(KvReplaceFileTest, NewFileNeverReplacesAnything)
{
    EXPECT_TRUE(KvWriteNewFile(FileSpecOf("new.icc"), "abc", 3));
    EXPECT_EQ(Get("new.icc"), "abc");
    // A file, or a link (even one to nowhere), keeps its name and content.
    EXPECT_FALSE(KvWriteNewFile(FileSpecOf("new.icc"), "xyz", 3));
    EXPECT_EQ(Get("new.icc"), "abc");
    ASSERT_EQ(symlink(Path("target.icc").c_str(), Path("link.icc").c_str()), 0);
    EXPECT_FALSE(KvWriteNewFile(FileSpecOf("link.icc"), "xyz", 3));
    EXPECT_FALSE(std::filesystem::exists(Path("target.icc")));
    // A folder that does not exist is error 12.
    EXPECT_EQ(ErrorOf([&] { KvWriteNewFile(FileSpecOf("no/such.icc"), "abc", 3); }), 12u);
}

} // namespace file_KvReplaceFileTest
