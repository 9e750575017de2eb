#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

// From here on this process is refused files without a name (open with O_TMPFILE fails
// with EOPNOTSUPP), as on a file system that has none. For a forked child only.
bool RefuseUnnamedFiles()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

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

    // New bytes that do not fit (past the file-size limit, or on a full disk) are refused
    // before any earlier byte changes: bytes longer than the earlier file, and bytes
    // shorter than it but longer than the limit (the limit stops a write at its offset
    // whatever the file's length).
    struct Row
    {
        const char* what;
        std::string earlier;
        std::string later;
    };
    const Row rows[] = {
        {"longer than the earlier file", "in place", std::string(40000, 'l')},
        {"shorter than the earlier file", std::string(20000, 'e'), std::string(10000, 's')},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Put("kept.txt", row.earlier);
        EXPECT_TRUE(AsUser(
            [&]
            {
                rlimit before{};
                getrlimit(RLIMIT_FSIZE, &before);
                const rlimit small{4096, before.rlim_max};
                auto* previous = signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &small);
                std::string message;
                const unsigned error = ErrorOf(
                    [&] { KvReplaceFile(kept, row.later.data(), static_cast<long>(row.later.size())); },
                    &message);
                setrlimit(RLIMIT_FSIZE, &before);
                signal(SIGXFSZ, previous);
                return error == 17u && message.find("errno=" + std::to_string(EFBIG)) != std::string::npos;
            }));
        EXPECT_EQ(Get("kept.txt"), row.earlier);
        EXPECT_EQ(FileCount(), 1);
    }
    Put("kept.txt", "in place");

    // A file that may not be written stays as it is, even where new files may be made.
    ASSERT_EQ(chmod(fDir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0444), 0);
    EXPECT_TRUE(
        AsUser([&] { return ErrorOf([&] { KvReplaceFile(kept, KvString("no")); }) == 12u; }));
    EXPECT_EQ(Get("kept.txt"), "in place");
}

// A process that ends in the middle of a save (here killed by the file-size limit, SIGXFSZ,
// after part of the new bytes) leaves the user's earlier file byte for byte, and nothing
// beside it where the file system makes files without a name. Where it refuses them, the
// save goes through a hidden named file (which such an end leaves behind) and still
// replaces the file when it runs to its end; a new file gets 0666 less the umask either way.
TEST_F(KvReplaceFileTest, AProcessEndedMidSaveLeavesOnlyTheEarlierFile)
{
    const std::string earlier(3000, 'e');
    const std::string later(40000, 'l');
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "unnamed files refused" : "unnamed files made");
        Put("profile.icc", earlier);
        // The child saves under the given file-size limit (0: none); its exit status, or
        // 100 + the signal that ended it.
        const auto save = [&](const char* name, const std::string& bytes, rlim_t limit)
        {
            const pid_t child = fork();
            if (child == 0)
            {
                if (refused && !RefuseUnnamedFiles()) _exit(3);
                const rlimit noCore{0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                if (limit != 0)
                {
                    const rlimit size{limit, limit};
                    setrlimit(RLIMIT_FSIZE, &size);
                }
                signal(SIGXFSZ, SIG_DFL);
                sigset_t all;
                sigfillset(&all);
                sigprocmask(SIG_UNBLOCK, &all, nullptr);
                umask(027);
                try
                {
                    KvReplaceFile(FileSpecOf(name), bytes.data(), static_cast<long>(bytes.size()));
                }
                catch (...)
                {
                    _exit(2);
                }
                _exit(0);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child) return -1;
            return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
        };

        EXPECT_EQ(save("profile.icc", later, 4096), 100 + SIGXFSZ);
        EXPECT_EQ(Get("profile.icc"), earlier);
        EXPECT_EQ(FileCount(), refused ? 2 : 1);
        for (const auto& entry : std::filesystem::directory_iterator(fDir))
            if (entry.path().filename() != "profile.icc") std::filesystem::remove(entry.path());

        EXPECT_EQ(save("profile.icc", later, 0), 0);
        EXPECT_EQ(Get("profile.icc"), later);
        EXPECT_EQ(save("new.icc", "n", 0), 0);
        struct stat st;
        ASSERT_EQ(stat(Path("new.icc").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(FileCount(), 2);
        std::filesystem::remove(Path("new.icc"));
    }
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
