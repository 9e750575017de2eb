/*
 * Checks file streams and the system file functions against real files, in a fresh folder for each
 * fixture test. Streams open lazily: construction only records a file name and an access mode, the
 * first operation opens the file, and after Close further operations fail with error 12 instead of
 * reopening it. Other tests derive the kind of a file from its name or first bytes, and make sure
 * that questions about a file neither change it nor wait on a pipe. The error numbers and several
 * full messages are part of what is checked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvSystem/KvSystem.h"

namespace file_KvFileTest
{

namespace
{
std::string Str(const KvString& s) { return std::string(s.c_str(), s.length()); }

// Gives a test its own folder under /tmp and removes it with all its contents afterwards. Put and
// Get use the standard library, not KvFile, so what a stream wrote is checked independently of the
// code that reads it back.
class KvFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvik-file-XXXXXX";
        // mkdtemp fills in the X characters in place, hence the local array; the finished name is
        // then copied to fDir.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    std::string Path(const char* name) const { return fDir + "/" + name; }
    KvFileSpec FileSpecOf(const char* name) const
    {
        return KvFileSpec(KvString(Path(name).c_str()));
    }
    void Put(const char* name, const std::string& bytes) const
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // it, so the bytes are there for the next step of the test.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The test follows links, so a link to a missing file counts as absent; use is_symlink to ask
    // about the link itself.
    bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }

    std::string fDir;
};

// Runs f and returns the code of the KvError it throws (-1 when none); the message,
// or "(none)", goes to message.
template <class F> long CodeOf(F f, std::string* message = nullptr)
{
    try
    {
        // Other exception types are not caught here and make the test fail by themselves.
        f();
    }
    catch (const KvError& e)
    {
        if (message)
            *message = e.GetMessage() ? e.GetMessage() : "(none)";
        return static_cast<long>(e.GetErr());
    }
    return -1;
}
} // namespace

TEST_F(KvFileTest, MissingFileFailsOnFirstReadNamingFileAndErrno)
{
    KvFile file(FileSpecOf("missing.txt"), kKvAccessRead); // construction opens nothing
    EXPECT_FALSE(file.IsOpen());
    char buffer[4];
    std::string message;
    // The open happens inside Read, so its failure surfaces here; errno 2 means that the file does
    // not exist.
    EXPECT_EQ(CodeOf([&] { file.Read(buffer, 4); }, &message), 12);
    EXPECT_EQ(message, "FileNotOpen (for reading, errno=2): " + Path("missing.txt"));
    // A failed lazy open leaves the stream closed; the next operation tries again.
    Put("missing.txt", "abcd");
    unsigned long got = 0;
    file.Read(buffer, 4, &got);
    EXPECT_EQ(got, 4UL);
    EXPECT_EQ(std::string(buffer, 4), "abcd");

    // Writing creates a missing file but not the folders above it.
    KvFile writer(KvFileSpec(KvString((fDir + "/no/such/folder.txt").c_str())), kKvAccessWrite);
    EXPECT_EQ(CodeOf([&] { writer.WriteString(KvString("x")); }, &message), 12);
    EXPECT_EQ(message, "FileNotOpen (for writing, errno=2): " + fDir + "/no/such/folder.txt");

    KvFile none(FileSpecOf("missing.txt"), kKvAccessNone);
    // Access mode none has no direction and no errno to report, so the message is reduced to the
    // file name.
    EXPECT_EQ(CodeOf([&] { none.Open(kKvAccessNone, false, true); }, &message), 12);
    EXPECT_EQ(message, "FileNotOpen: " + Path("missing.txt"));
}

TEST_F(KvFileTest, ClosedStreamsDoNotReopen)
{
    KvFile file(FileSpecOf("a.txt"), kKvAccessWrite);
    file.WriteString(KvString("hello"));
    file.Close();
    EXPECT_EQ(Get("a.txt"), "hello");
    std::string message;
    EXPECT_EQ(CodeOf([&] { file.WriteString(KvString("more")); }, &message), 12);
    // A failed open names the file, but a closed stream is refused without any message. Reopening
    // in write mode would truncate the file, and the last Get of "a.txt" shows that "hello"
    // survived.
    EXPECT_EQ(message, "(none)");
    // The closed test comes before the test of the seek mode.
    EXPECT_EQ(CodeOf([&] { file.SetPosition(0, static_cast<eKvFileSeekMode>(7)); }), 12);
    EXPECT_EQ(CodeOf([&] { file.GetPosition(); }), 12);
    EXPECT_EQ(CodeOf([&] { file.Length(); }), 12);
    EXPECT_EQ(Get("a.txt"), "hello");

    // Mode 2 does not open for reading; a null buffer is an argument error.
    KvFile writer(FileSpecOf("b.txt"), kKvAccessWrite);
    char c;
    EXPECT_EQ(CodeOf([&] { writer.Read(&c, 1); }, &message), 12);
    EXPECT_EQ(message, "(none)");
    EXPECT_FALSE(Exists("b.txt")); // truncation happens at the first write, not before
    // The null test comes before the mode test: the same read with a real buffer gave 12, with
    // null it gives 3.
    EXPECT_EQ(CodeOf([&] { writer.Read(nullptr, 1); }), 3);
    EXPECT_EQ(CodeOf([&] { writer.Write(nullptr, 1); }), 3);

    // Open without throwing keeps the mode, so the next use retries.
    KvFile reader(FileSpecOf("late.txt"), kKvAccessNone);
    // The last argument decides whether a failed open throws; with false the missing file is
    // passed over silently.
    reader.Open(kKvAccessRead, false, false);
    EXPECT_FALSE(reader.IsOpen());
    Put("late.txt", "xy");
    // A count of 0 asks for everything up to the end of the file.
    EXPECT_EQ(Str(reader.ReadKvString(0)), "xy");
    EXPECT_EQ(Str(reader.GetName()), "KvFile\t" + Path("late.txt"));
}

TEST_F(KvFileTest, ReadWriteModeCreatesOrKeeps)
{
    KvFile created(FileSpecOf("new.bin"), kKvAccessReadWrite);
    // Asking for the length is the first use, so it opens the stream and thereby creates the file.
    EXPECT_EQ(created.Length(), 0);
    EXPECT_TRUE(Exists("new.bin"));

    Put("old.bin", "0123456789");
    KvFile file(FileSpecOf("old.bin"), kKvAccessReadWrite);
    EXPECT_EQ(file.GetPosition(), 0);
    char buffer[3];
    file.Read(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // Reads and writes share one position. The write replaces "34" at 3 and 4, and the next read
    // goes on at 5 with "56", with no SetPosition in between.
    file.WriteString(KvString("ab")); // straight after a read, at position 3
    file.Read(buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
    file.Close();
    EXPECT_EQ(Get("old.bin"), "012ab56789");
}

// A file that may be written but not read cannot be opened for reading and writing;
// the failed open must leave its contents alone (creating "a missing file" must not
// truncate an existing one).
TEST_F(KvFileTest, ReadWriteOpenNeverTruncatesAnExistingFile)
{
    Put("write-only.txt", "keep me");
    const KvFileSpec fileSpec = FileSpecOf("write-only.txt");
    // True only when all three signs agree: FileIsWritable says no, the open gives error 12, and
    // the message carries errno 13, permission denied. The file has mode 0200, so a yes from
    // FileIsWritable takes more than write permission. The outcome is returned as a plain bool
    // because it may be computed in a child process, whose test failures would not reach the
    // parent.
    auto fails = [&fileSpec]
    {
        const bool writable = KvSystem::FileIsWritable(fileSpec);
        KvFile file(fileSpec, kKvAccessReadWrite);
        std::string message;
        const long code = CodeOf([&] { file.Open(kKvAccessReadWrite, false, true); }, &message);
        return !writable && code == 12 && message.find("errno=13") != std::string::npos;
    };
    ASSERT_EQ(chmod(Path("write-only.txt").c_str(), 0200), 0);
    if (geteuid() != 0)
    {
        EXPECT_TRUE(fails());
    }
    else
    {
        // Root reads any file: try as an ordinary user in a child process.
        const uid_t nobody = 65534;
        // The child must own the file, otherwise the owner bits 0200 would not apply to it.
        ASSERT_EQ(chown(Path("write-only.txt").c_str(), nobody, nobody), 0);
        // mkdtemp makes the folder accessible to its owner only. Without the search bit for
        // others, the child would get errno 13 from the folder and never reach the file.
        ASSERT_EQ(chmod(fDir.c_str(), 0711), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The group is changed first, since a process that has given up root may no longer change
        // it. _exit ends the child without running the exit handlers or flushing the buffers it
        // inherited from the test program.
        if (child == 0)
            _exit(setgid(nobody) == 0 && setuid(nobody) == 0 && fails() ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Status 0 needs both identity changes and fails() to succeed; a child killed by a signal
        // is caught by WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Get needs read permission, so it is given back before the contents are compared.
    ASSERT_EQ(chmod(Path("write-only.txt").c_str(), 0600), 0);
    EXPECT_EQ(Get("write-only.txt"), "keep me");
}

TEST_F(KvFileTest, PositioningAndReadingTheRest)
{
    Put("25.txt", "abcdefghijklmnopqrstuvwxy");
    KvFile file(FileSpecOf("25.txt"), kKvAccessRead);
    EXPECT_EQ(file.Length(), 25);
    file.SetPosition(0, kKvSeekFromEnd);
    EXPECT_EQ(file.GetPosition(), 25);
    // Offsets from the end count backwards: 25 - 4 = 21. The relative step below is signed: 21 -
    // 11 = 10, the position of "k".
    file.SetPosition(4, kKvSeekFromEnd);
    EXPECT_EQ(file.GetPosition(), 21);
    file.SetPosition(-11, kKvSeekRelative);
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(Str(file.ReadKvString(0)), "klmnopqrstuvwxy");
    file.SetPosition(10, kKvSeekFromStart);
    // The count is an upper limit: 100 are asked for and the 15 remaining bytes come back without
    // an error.
    EXPECT_EQ(Str(file.ReadKvString(100)), "klmnopqrstuvwxy");
    file.SetPosition(10, kKvSeekFromStart);
    EXPECT_EQ(Str(file.ReadKvString(3)), "klm");
    const KvArray<char> data = file.ReadData(0);
    // Reading "klm" moved the position to 13, which leaves 25 - 13 = 12 bytes.
    EXPECT_EQ(std::string(data.GetData(), data.GetCount()), "nopqrstuvwxy");
    EXPECT_EQ(file.ReadData(0).GetCount(), 0);
    EXPECT_EQ(file.ReadKvString(0).length(), 0);
    EXPECT_EQ(CodeOf([&] { file.SetPosition(0, static_cast<eKvFileSeekMode>(3)); }), 3);
    // An unknown seek mode is an argument error, 3, while a valid mode leading to a place before
    // the start gives 14.
    EXPECT_EQ(CodeOf([&] { file.SetPosition(-100, kKvSeekFromStart); }), 14);
    // A short read at the end is no error.
    unsigned long got = 99;
    char buffer[8];
    file.SetPosition(23, kKvSeekFromStart);
    file.Read(buffer, 8, &got);
    EXPECT_EQ(got, 2UL);
    EXPECT_TRUE(file.IsPositionable());
}

TEST_F(KvFileTest, WrittenFilesGetCodesAndNoFolderPermissions)
{
    // A fixed mask makes the expected mode independent of the caller's: 0666 without 022 is 0644.
    // The folder gets write permission for all and the sticky bit, and neither may show up on the
    // file.
    const mode_t oldMask = umask(022);
    ASSERT_EQ(chmod(fDir.c_str(), 01777), 0); // like /tmp
    KvFileSpec fileSpec = FileSpecOf("p.icc");
    // The codes are cleared so that those found after Close must have been set along the way.
    fileSpec.SetTypeID(0);
    fileSpec.SetCreatorID(0);
    KvFile file(fileSpec, kKvAccessWrite);
    file.WriteString(KvString("acsp"));
    file.Close();
    umask(oldMask);
    EXPECT_EQ(file.GetSpec().GetTypeID(), 0x70726F66UL); // 'prof'
    EXPECT_EQ(file.GetSpec().GetCreatorID(), 0x73796E63UL); // 'sync'
    struct stat st;
    ASSERT_EQ(stat(Path("p.icc").c_str(), &st), 0);
    // The mask 07777 takes in the sticky and set-id bits, so one of them copied from the folder
    // would fail the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(KvFileTest, FlushFailureAtCloseIsReported)
{
    // On Linux, writes to /dev/full fail for lack of space. The short text still fits the stream's
    // buffer, so WriteString succeeds and the failure appears only when Close flushes.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    KvFile file(KvFileSpec(KvString("/dev/full")), kKvAccessWrite);
    file.WriteString(KvString("buffered, never stored"));
    std::string message;
    EXPECT_EQ(CodeOf([&] { file.Close(); }, &message), 17);
    EXPECT_NE(message.find("/dev/full"), std::string::npos);
    // The stream counts as closed even though the flush failed, so a second Close has nothing left
    // to report.
    EXPECT_FALSE(file.IsOpen());
    file.Close(); // closing twice is harmless
}

TEST_F(KvFileTest, SystemFileFunctions)
{
    EXPECT_TRUE(KvSystem::FileIsWritable(FileSpecOf("probe.icc")));
    EXPECT_FALSE(Exists("probe.icc")); // a file made only by the test is removed again

    Put("kept.txt", "content");
    EXPECT_TRUE(KvSystem::FileIsWritable(FileSpecOf("kept.txt")));
    EXPECT_EQ(Get("kept.txt"), "content");
    // The folder above the file is missing, so the file could not be created.
    EXPECT_FALSE(KvSystem::FileIsWritable(KvFileSpec(KvString((fDir + "/none/x").c_str()))));

    EXPECT_TRUE(KvSystem::FileExists(FileSpecOf("kept.txt")));
    EXPECT_FALSE(KvSystem::FileExists(FileSpecOf("gone.txt")));
    EXPECT_FALSE(KvSystem::FileExists(KvFileSpec(KvString((fDir + "/").c_str())))); // no name
    std::filesystem::create_directory(Path("folder"));
    EXPECT_FALSE(KvSystem::FileExists(FileSpecOf("folder"))); // a folder is no file
    EXPECT_FALSE(KvSystem::FileIsWritable(FileSpecOf("folder")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));

    // A link is read through to its target.
    std::filesystem::create_symlink(Path("kept.txt"), Path("link.txt"));
    KvFile viaLink(FileSpecOf("link.txt"), kKvAccessRead);
    EXPECT_EQ(Str(viaLink.ReadKvString(0)), "content");

    KvSystem::RemoveFile(FileSpecOf("kept.txt"));
    EXPECT_FALSE(Exists("kept.txt"));
    KvSystem::RemoveFile(FileSpecOf("kept.txt")); // already gone: no error
    // The inner folder keeps "folder" from being empty, so it cannot be removed, and that failure
    // is error 18.
    std::filesystem::create_directory(Path("folder/inner"));
    EXPECT_EQ(CodeOf([&] { KvSystem::RemoveFile(FileSpecOf("folder")); }), 18);

    const KvFileSpec self = KvSystem::GetProcessFile();
    EXPECT_TRUE(KvSystem::FileExists(self));
    // This ties the test to the name of its executable; renaming the build target means changing
    // this line.
    EXPECT_EQ(Str(self.GetName()), "test_engine_KvIO");
    // The executable is no profile; the call only has to return without an error.
    KvSystem::InstallICCProfile(self);
}

TEST_F(KvFileTest, FileKindFromNameOrContent)
{
    // The name has no extension, so the content has to decide.
    Put("data", std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(KvFileSpecToFileType(FileSpecOf("data")), kFileTypePNG);

    std::string profile(500, '\0');
    profile[2] = 0x01; // size 500 = 00 00 01 F4
    profile[3] = static_cast<char>(0xF4);
    // An ICC profile carries the signature "acsp" at offset 36 of its header.
    profile.replace(36, 4, "acsp");
    Put("profile", profile);
    EXPECT_EQ(KvFileSpecToFileType(FileSpecOf("profile")), kFileTypeICC);

    // No such file was created, so the extension alone gives the answer.
    EXPECT_EQ(KvFileSpecToFileType(FileSpecOf("x.icc")), kFileTypeICC); // not opened
    EXPECT_EQ(KvFileSpecToFileType(FileSpecOf("missing")), kFileTypeUnknown);
    Put("short", "ab");
    EXPECT_EQ(KvFileSpecToFileType(FileSpecOf("short")), kFileTypeUnknown);
}

// First bytes of a stream -> kind; the position is restored.
TEST(KvStreamToFileType, SniffsFirstBytes)
{
    // Builds 200 bytes with size in the first four, highest byte first, and the signature at
    // offset 36. The size is only a claim: 500 is accepted although the stream holds 200 bytes.
    auto icc = [](unsigned size, const char* signature) {
        std::string bytes(200, '\0');
        bytes[0] = static_cast<char>(size >> 24);
        bytes[1] = static_cast<char>(size >> 16);
        bytes[2] = static_cast<char>(size >> 8);
        bytes[3] = static_cast<char>(size);
        bytes.replace(36, 4, signature);
        return bytes;
    };
    struct Case
    {
        std::string bytes;
        KvFileType kind;
    };
    // Several literals are given an explicit length because a string built from a plain literal
    // stops at its first zero byte. Signatures are matched exactly, so "<html>" is recognised and
    // "<HTML>" is not.
    const std::vector<Case> cases = {
        {std::string("\0\0\0\x0C jP", 7), kFileTypeJPEG2000},
        {"%PDF-1.4", kFileTypePDF},
        {"8BPS\0\1", kFileTypePSD},
        {"<?xml version", kFileTypeXML},
        {"<html>", kFileTypeHTML},
        {"GIF89a", kFileTypeGIF},
        {std::string("II*\0", 4), kFileTypeTIFF},
        {std::string("MM\0*", 4), kFileTypeTIFF},
        {"\xFF\xD8\xFF\xE0", kFileTypeJPEG},
        {"\xFF\xD8\xFF", kFileTypeUnknown}, // fewer than 4 bytes
        {"<HTML>", kFileTypeUnknown},
        {icc(500, "acsp"), kFileTypeICC},
        {icc(100, "acsp"), kFileTypeUnknown}, // first value below 101
        {icc(500, "acsq"), kFileTypeUnknown},
        {std::string("ABCDEFGHIJ"), kFileTypeUnknown}, // too short for a signature
        {"", kFileTypeUnknown},
    };
    for (const Case& c : cases)
    {
        KvBuffer buffer(c.bytes.data(), c.bytes.size());
        // Starting at 1 proves two things: the first bytes are read from the start of the stream,
        // not from the current position, and the old position is put back afterwards.
        buffer.SetPosition(1, kKvSeekFromStart);
        EXPECT_EQ(KvStreamToFileType(&buffer), c.kind) << c.bytes;
        EXPECT_EQ(buffer.GetPosition(), 1);
    }
    // A null stream is allowed and has the unknown kind.
    EXPECT_EQ(KvStreamToFileType(nullptr), kFileTypeUnknown);
}

namespace
{
// Pipes and sockets are no files: asking about them or opening them never waits for a
// peer. Reading them is error 12.
TEST_F(KvFileTest, PipesAndSocketsAreNoFiles)
{
    // The pipe never gets a peer. An ordinary open for only reading or only writing would wait for
    // one, so a mistake here can show up as a hanging test, not as a failed expectation.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    const KvFileSpec fifo = FileSpecOf("fifo");
    EXPECT_FALSE(KvSystem::FileExists(fifo));
    EXPECT_FALSE(KvSystem::FileIsWritable(fifo));
    EXPECT_EQ(KvFileSpecToFileType(fifo), kFileTypeUnknown);
    for (eKvFileAccess access : {kKvAccessRead, kKvAccessWrite, kKvAccessReadWrite})
    {
        KvFile file(fifo, access);
        EXPECT_EQ(CodeOf([&] { file.Open(access, false, true); }), 12) << access;
    }
    // The same refusal must hold when the first read opens the stream, and when a data base reads
    // the file.
    KvFile reader(fifo, kKvAccessRead);
    EXPECT_EQ(CodeOf([&] { reader.ReadKvString(0); }), 12);
    KvDataBase db;
    EXPECT_EQ(CodeOf([&] { db.ReadFromFile(fifo); }), 12);
}

// Asking whether a file may be written creates nothing, also through a link to a
// missing file.
TEST_F(KvFileTest, AskingForWritabilityCreatesNothing)
{
    std::filesystem::create_symlink(Path("target.txt"), Path("dangling"));
    // The target is missing, but its folder exists, so a write through the link could create it.
    EXPECT_TRUE(KvSystem::FileIsWritable(FileSpecOf("dangling")));
    EXPECT_FALSE(Exists("target.txt"));
    // A relative target is resolved from the folder of the link. That gives a folder "none" which
    // does not exist, so nothing could be created there.
    std::filesystem::create_symlink("none/target.txt", Path("nowhere"));
    EXPECT_FALSE(KvSystem::FileIsWritable(FileSpecOf("nowhere")));
    EXPECT_FALSE(Exists("none"));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling")));
}
} // namespace

} // namespace file_KvFileTest
