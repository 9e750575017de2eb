/*
 * Tests of the debug output: which channels write, what text reaches stderr, how constructing an
 * error traces itself, and the timers and store kept beside it. Channel flags, counters and the
 * semaphore pointer are process-wide, so the fixture puts the flags back after each test. The
 * output tests start a stderr capture, write, and read it back before starting another, since
 * gtest allows one stderr capture at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvSystem/KvMutex.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvDebug.h"

namespace file_KvDebugTest
{

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{
// Restores the channel flags of the start after each test.
class KvDebugTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // This must come first: -1 switches off every channel but 1, so running it last would
        // silence 0 and 3 again. The result is 0, 1 and 3 active, the state ChannelsAtStart
        // expects in any test order.
        KvSetDebugActiveImpl(-1, false);
        KvSetDebugActiveImpl(0, true);
        KvSetDebugActiveImpl(3, true);
    }
};

// Counts the lines that begin with start; an empty start matches every line. A last line without a
// line feed counts, but a closing line feed adds no empty line: "a\nb\n" gives 2, as pos ends at
// 4, the text's size.
size_t CountLines(const std::string& text, const std::string& start)
{
    size_t n = 0, pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, start.size(), start) == 0) ++n;
        pos = end + 1;
    }
    return n;
}
} // namespace

TEST_F(KvDebugTest, ChannelsAtStart)
{
    for (int channel = -3; channel < 30; ++channel)
        EXPECT_EQ(KvGetDebugActiveImpl(channel), channel == 0 || channel == 1 || channel == 3)
            << channel;
    EXPECT_STREQ(KvGetDebugChannelName(0), "General");
    EXPECT_STREQ(KvGetDebugChannelName(3), "Error");
    EXPECT_STREQ(KvGetDebugChannelName(18), "");
    EXPECT_STREQ(KvGetDebugChannelName(24), "Thread");
}

TEST_F(KvDebugTest, LinesGoToStderrWithoutPrefix)
{
    CaptureStderr();
    KvDebugWriteImpl(4, "dropped"); // inactive at start
    KvSetDebugActiveImpl(4, true);
    KvDebugWriteImpl(4, "first");
    KvDebugWriteImpl(4, KvString("second\n")); // no second line feed
    KvDebugWriteImpl(4, "");                   // one empty line
    // Written up to a zero byte, and still followed by the line feed.
    KvDebugWriteImpl(4, KvString("cut\0hidden", 10));
    KvDebugWriteImpl(0, "general");
    KvDebugWriteImpl(2, "never");
    KvDebugWriteImpl(25, "no such channel");
    KvSetDebugActiveImpl(-1, false); // silences all but channel 1
    KvDebugWriteImpl(0, "silenced");
    KvDebugWriteImpl(1, "always");
    KvSetDebugActiveImpl(99, true); // ignored
    EXPECT_EQ(GetCapturedStderr(), "first\nsecond\n\ncut\ngeneral\nalways\n");
}

TEST_F(KvDebugTest, PrintfIsCutAt4093Characters)
{
    const std::string longText(5000, 'x');
    CaptureStderr();
    KvDebugPrintfImpl(0, "%s", longText.c_str());
    KvDebugPrintfImpl(0, "%d %s|", 42, "done");
    KvDebugPrintfImpl(5, "%s", "inactive");
    // The line feed is added after the cut, so the long line takes 4094 characters in all.
    EXPECT_EQ(GetCapturedStderr(), std::string(4093, 'x') + "\n42 done|\n");
}

TEST_F(KvDebugTest, ErrorsAreTracedOnChannel3)
{
    CaptureStderr();
    // Constructing the error is what writes the line; no throw is needed. The folders and the
    // leading "Kv" are dropped from the file name, while a plain "a.cpp" stays as it is.
    KvError error(19, "bad", "/src/engine/KvCore/KvThing.cpp", 12);
    std::string out = GetCapturedStderr();
    EXPECT_EQ(out, "Error: 19 \"bad\", file \"Thing.cpp\", line 12\n");

    CaptureStderr();
    KvError noMessage(7, nullptr, nullptr, 348);
    KvError cancel(56, "stopped", "a.cpp", 1); // silent
    KvError none(0, nullptr, "a.cpp", 1);      // silent
    KvError quiet(19, "quiet", "a.cpp", 1, 1); // flags 1: nothing traced...
    EXPECT_EQ(KvGetLastError().GetErr(), 19u); // ...but recorded
    EXPECT_STREQ(KvGetLastError().GetMessage(), "quiet");
    KvSetDebugActiveImpl(3, false);
    KvError off(4, "off", "a.cpp", 2);
    EXPECT_EQ(GetCapturedStderr(), "Error: 7 \"\", file \"\", line 348\n");
}

TEST_F(KvDebugTest, BackTraceOnlyWhenChannel20IsActive)
{
    KvArray<KvString> trace = KvGetBackTrace();
    EXPECT_GT(trace.GetCount(), 1);
    EXPECT_LE(trace.GetCount(), 128);

    CaptureStderr();
    KvError first(5, "x", "a.cpp", 1); // channel 20 inactive: one line
    // Channel 20 stays on for the third error too, so flags 2 alone keeps the frames out of the
    // second.
    KvSetDebugActiveImpl(20, true);
    KvError second(5, "y", "a.cpp", 2, 2); // flags 2: no back trace
    const std::string without = GetCapturedStderr();
    EXPECT_EQ(without,
              "Error: 5 \"x\", file \"a.cpp\", line 1\nError: 5 \"y\", file \"a.cpp\", line 2\n");

    CaptureStderr();
    KvError third(5, "z", "a.cpp", 3);
    const std::string with = GetCapturedStderr();
    EXPECT_EQ(CountLines(with, "Error: 5 \"z\""), 1u);
    EXPECT_GT(CountLines(with, ""), 2u); // the error line, then the frames
}

TEST_F(KvDebugTest, ConcurrentWritersKeepWholeLines)
{
    // Without and with a host's semaphore around the writes.
    for (bool serialised : {false, true})
    {
        if (serialised) gDebugSemaphore = KvNewSharedSemaphore(1);
        CaptureStderr();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [t]
                {
                    for (int i = 0; i < 50; ++i)
                    {
                        KvDebugPrintfImpl(0, "thread %d line %d", t, i);
                        if (t < 2)
                        {
                            KvError traced(42, "concurrent", "a.cpp", i);
                        }
                    }
                });
        for (auto& thread : threads)
            thread.join();
        const std::string out = GetCapturedStderr();
        // Four threads write 50 lines each, and the two with t < 2 also trace 50 errors each. Only
        // line starts are matched, so a line broken into or glued to another would make a count
        // fall short.
        EXPECT_EQ(CountLines(out, "thread "), 200u);
        EXPECT_EQ(CountLines(out, "Error: 42 \"concurrent\""), 100u);
        if (serialised)
        {
            void* semaphore = gDebugSemaphore;
            // Cleared before the semaphore is deleted, so that later writes don't reach a dead
            // one; the writers have already been joined.
            gDebugSemaphore = nullptr;
            KvDeleteSharedSemaphore(semaphore);
        }
    }
}

TEST_F(KvDebugTest, TimersAccumulate)
{
    const int counter = 45;
    gCounters[counter] = 0;
    gCounterTicks[counter] = 0;
    {
        KvTimer timer(counter, true);
        EXPECT_TRUE(gCounterUsed[counter]);
        KvSystem::Delay(40);
    }
    EXPECT_EQ(gCounters[counter], 1);
    // The timer's destructor adds the elapsed time at the end of the block. The bound is below 40
    // because waits go by whole ticks of 1/60 s, and two ticks are only 33 ms.
    EXPECT_GE(gCounterTicks[counter], 30);
    EXPECT_LT(gCounterTicks[counter], 1000);
    EXPECT_EQ(gCounterStartTicks[counter], 0);
    {
        KvTimer notStarted(counter, false); // counts a use, adds no time
    }
    EXPECT_EQ(gCounters[counter], 2);
    EXPECT_LT(gCounterTicks[counter], 1000);
    KvStopTimer(46); // out of range: nothing
    KvTimer outside(-1, true);
}

TEST_F(KvDebugTest, DebugDataBaseIsOneProcessWideStore)
{
    KvDataBase* first = nullptr;
    std::vector<std::thread> threads;
    std::vector<KvDataBase*> seen(4, nullptr);
    // The threads race for the first call; each writes its own element of a vector sized
    // beforehand, so seen needs no lock.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[t] = KvDebugDB1(); });
    for (auto& thread : threads)
        thread.join();
    first = KvDebugDB1();
    ASSERT_NE(first, nullptr);
    for (KvDataBase* base : seen)
        EXPECT_EQ(base, first);
    first->SetString("SpotColorOptimizer", "log");
    EXPECT_EQ(KvDebugDB1()->GetString("SpotColorOptimizer", ""), "log");
}

} // namespace file_KvDebugTest
