// The in-memory message log.
#include "hvError.h"
#include "Vtro.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "support/TestPaths.h"

namespace file_ErrorLogTest
{

namespace {
// Drives the hvError log through its logging calls and compares what its readers and print
// functions give back, including at the limits of its entry count and text buffer. The print
// functions write to a FILE, so a helper gives them a memory stream and returns the text as a
// string. The log and its switches are static, shared by the tests, so the fixture resets them
// around each one. Two last cases use the log from several threads at once and from a separate
// process that is exiting.
std::string printed(void (*print)(FILE*))
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    print(f);
    // The stream sets buf and len when it is flushed or closed, so the string can be built only
    // after this call.
    fclose(f);
    std::string s(buf, len);
    // The stream's buffer comes from malloc and belongs to the caller, even after fclose.
    free(buf);
    return s;
}

class ErrorLogTest : public testing::Test {
protected:
    void SetUp() override { hvError::reset(); hvError::dumpLevel = 0; hvError::directOutput = false; }
    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F(ErrorLogTest, EntryIsFormattedAndDumpedByLevel)
{
    logError("Open", "file %s missing", "a.txt");
    // An index, not a count: one entry gives 0.
    EXPECT_EQ(hvError::lastEntry(), 0u);
    EXPECT_EQ(hvError::level(0), 3);
    EXPECT_STREQ(hvError::shortText(0), "Open");
    EXPECT_STREQ(hvError::longText(0), "file a.txt missing");
    EXPECT_EQ(printed(hvError::dump), "E 'Open' file a.txt missing\n");
    hvError::dumpLevel = 3;  // the level itself still prints
    EXPECT_EQ(printed(hvError::dump), "E 'Open' file a.txt missing\n");
    hvError::dumpLevel = 4;
    EXPECT_EQ(printed(hvError::dump), "");
    logFatal("Crash", "%d", 42);
    EXPECT_EQ(printed(hvError::printLastEntry), "F 'Crash' 42\n");
}

TEST_F(ErrorLogTest, EveryLevelHasItsLetter)
{
    logDebug("d", "x");
    logInfo("i", "x");
    logWarn("w", "x");
    logError("e", "x");
    logFatal("f", "x");
    EXPECT_EQ(printed(hvError::dump), "D 'd' x\nI 'i' x\nW 'w' x\nE 'e' x\nF 'f' x\n");
}

TEST_F(ErrorLogTest, ReadingPastTheEndGivesTheBadEntryText)
{
    // An empty log answers 0 too, so a caller needs entryCount to tell it from a log of one entry.
    EXPECT_EQ(hvError::lastEntry(), 0u);
    for (int i = 0; i < 3; ++i)
        logInfo("s", "%d", i);
    for (unsigned i : {3u, 7u}) {  // one past the last and further
        EXPECT_STREQ(hvError::shortText(i), hvError::badEntry);
        EXPECT_STREQ(hvError::longText(i), hvError::badEntry);
        EXPECT_EQ(hvError::level(i), 0);
    }
    EXPECT_EQ(hvError::level(2), 1);
    // A lambda without captures converts to the plain function pointer that printed takes; one
    // that captured the index would not compile.
    EXPECT_EQ(printed([](FILE* f) { hvError::printEntry(f, 3); }), "");
    EXPECT_EQ(printed([](FILE* f) { hvError::printEntry(f, 2); }), "I 's' 2\n");
    EXPECT_STREQ(hvError::shortText(7), hvError::badEntry);
    EXPECT_STREQ(hvError::longText(7), "internal error: bad entry requested!");
    EXPECT_EQ(hvError::level(7), 0);
}

TEST_F(ErrorLogTest, AFullLogDropsOnlyItsOldestEntries)
{
    // Logs 5001 entries, numbered 0 to 5000. The first one goes, so index 0 then reads "1" and
    // index 4999 reads "5000".
    for (unsigned i = 0; i < hvError::maxEntries + 1; ++i)
        logInfo("n", "%u", i);
    EXPECT_EQ(hvError::entryCount(), 5000u);
    EXPECT_STREQ(hvError::longText(0), "1");
    EXPECT_STREQ(hvError::longText(4999), "5000");
}

TEST_F(ErrorLogTest, TextBeyondTheBufferDropsOldEntriesOrIsCut)
{
    std::string big(60000, 'x');
    logInfo("first", "%s", big.c_str());
    logInfo("second", "%s", big.c_str());  // both do not fit: the first goes
    EXPECT_EQ(hvError::entryCount(), 1u);
    EXPECT_STREQ(hvError::shortText(0), "second");
    std::string huge(200000, 'y');
    logInfo("huge", "%s", huge.c_str());
    EXPECT_EQ(hvError::entryCount(), 1u);
    // The cut text fills the buffer but for the two terminating zeros and the four letters of
    // "huge".
    EXPECT_EQ(std::string(hvError::longText(0)).size(), hvError::maxTextBytes - 2 - 4);
}

TEST_F(ErrorLogTest, EmergencyDumpPrintsBeforeItEmpties)
{
    logWarn("Disk", "low");
    testing::internal::CaptureStderr();
    hvError::emergencyDump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "W 'Disk' low\n");
    EXPECT_EQ(hvError::entryCount(), 0u);
}

TEST_F(ErrorLogTest, DirectOutputWritesEachEntryAtOnce)
{
    hvError::directOutput = true;
    testing::internal::CaptureStderr();
    logError("Open", "file %s missing", "a.txt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "E: 'Open'\nfile a.txt missing\n");
}

TEST_F(ErrorLogTest, EntriesFillingTheBufferExactlyAreAllKept)
{
    // Each entry takes both texts and their two terminating zeros: 50000 + 49999 bytes.
    logInfo("a", "%s", std::string(49997, 'x').c_str());
    logInfo("b", "%s", std::string(49996, 'y').c_str());
    EXPECT_EQ(hvError::entryCount(), 2u);
    // Empty texts still cost their terminators: 99999 + 2 = 100001 bytes. Dropping "a" frees
    // 50000, which leaves "b" and the new entry.
    logInfo("", "%s", "");  // two more bytes no longer fit: the oldest goes
    EXPECT_EQ(hvError::entryCount(), 2u);
    EXPECT_STREQ(hvError::shortText(0), "b");
}

// Threads log at once, and a read of the log meanwhile sees whole entries.
TEST_F(ErrorLogTest, ThreadsLogAtOnce)
{
    // At most 2000 short entries are written, below the limits of count and text, so no entry is
    // dropped here.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // Copying the text walks it to its terminating zero while the other threads keep
                // adding entries.
                hvError::log(hvError::info, "thread", "entry %d of thread %d", i, t);
                (void)std::string(hvError::shortText(hvError::lastEntry()));
            }
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_GT(hvError::entryCount(), 0u);
    EXPECT_STREQ(hvError::shortText(hvError::lastEntry()), "thread");
}

// The log outlives the static objects the process destroys at exit: a call while the
// process exits (from an exit handler, or a thread still running) finds it whole.
TEST_F(ErrorLogTest, TheLogIsUsableWhileTheProcessExits)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Returns only when the helper could not be started; _exit then ends the child without
        // running the exit handlers it inherited from the test process.
        execl(FrameworkAtExitPath(), FrameworkAtExitPath(), static_cast<char*>(nullptr));
        _exit(126);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A helper killed by a signal has no exit status, so this comes before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace file_ErrorLogTest
