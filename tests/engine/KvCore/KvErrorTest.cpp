/*
 * Constructs error objects and checks their text, their stored fields and the side effects of
 * construction. Creating an error is enough to trace it and to record it as the last error;
 * nothing has to be thrown. The hooks and the last error are global state, so tests that change a
 * hook put the old one back, mostly through TraceRecorder, which also keeps stderr quiet.
 */
#include "KvCore/KvError.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace file_KvErrorTest
{

namespace
{
// Records the traces of errors instead of writing them to stderr, and restores the
// previous hook afterwards.
struct TraceRecorder
{
    // Static because the hook is a plain function pointer and receives no recorder object. The
    // lines outlive a recorder, so the constructor clears them.
    static inline std::vector<std::string> gLines;
    static inline unsigned long gLastErrAtTrace = 0;
    // Errors may be created in several threads at once, as in WhatIsSafeFromSeveralThreads, and
    // each of them ends up in Hook.
    static inline std::mutex gMutex;
    KvError::TraceHook fOld;

    TraceRecorder() : fOld(KvError::GetTraceHook())
    {
        gLines.clear();
        KvError::SetTraceHook(&Hook);
    }
    ~TraceRecorder() { KvError::SetTraceHook(fOld); }

    static void Hook(const KvError& e)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gLines.push_back(e.what());
        // Taken while the trace is running, which shows whether the new error is recorded before
        // or after its trace.
        gLastErrAtTrace = KvGetLastError().GetErr();
    }
};
} // namespace

TEST(KvError, WhatText)
{
    struct Case
    {
        unsigned long code;
        const char* message;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {7, nullptr, 348, "Error=7 (IndexError, 348)"},
        {19, "bad", 0, "Error=19 (bad)"},
        {19, "bad", -5, "Error=19 (bad)"},
        {3, "", 12, "Error=3"},
        {0, "ignored", 1, "No Error"},
        {82, nullptr, 0, "Error=82 (UnknownErorr)"},
        {30, nullptr, 2, "Error=30 (UnknownErorr, 2)"},
        {56, nullptr, 9, "Error=56 (Cancel, 9)"},
    };
    TraceRecorder quiet;
    for (const Case& c : cases)
    {
        KvError e(c.code, c.message, "/src/KvErrorTest.cpp", c.line, 0);
        EXPECT_STREQ(e.what(), c.expected) << c.code;
    }
}

TEST(KvError, CodeNames)
{
    EXPECT_STREQ(KvGetErrName(0), "NoErr");
    EXPECT_STREQ(KvGetErrName(40), "VideocardHasNoGammaTable");
    EXPECT_STREQ(KvGetErrName(41), "VideocardHasNoGammaTable");
    EXPECT_STREQ(KvGetErrName(56), "Cancel");
    EXPECT_STREQ(KvGetErrName(81), "KvInitializationError");
    // 30 and 65 lie below the named code 81 but have no name, and 82 lies above it. -1 becomes the
    // largest unsigned value, so a name lookup has to check the range before it uses the code as
    // an index.
    for (unsigned long code : {30ul, 65ul, 82ul, static_cast<unsigned long>(-1L)})
        EXPECT_STREQ(KvGetErrName(code), "UnknownErorr") << code;
    TraceRecorder quiet;
    EXPECT_STREQ(KvError(82).GetErrName(), "UnknownErorr");
    EXPECT_STREQ(KvError(static_cast<unsigned long>(-3L)).GetErrName(), "UnknownErorr");
}

TEST(KvError, SourcePathIsReducedToFileName)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // The directory ends at the last slash or backslash, and a path ending in one leaves an empty
    // name. The prefix is matched in either case; in this table it is dropped before S, x and T
    // and kept before A, O and u.
    const Case cases[] = {
        {"/work/src/KvString.cpp", "String.cpp"},
        {"/x/KvArray.h", "KvArray.h"},
        {"KvObject.cpp", "KvObject.cpp"},
        {"kvx", "x"},
        {"dir/sub/", ""},
        {"C:\\src\\KVTrafo.cpp", "Trafo.cpp"},
        {"a/b\\kvutil.c", "kvutil.c"},
        {"plain.cpp", "plain.cpp"},
    };
    TraceRecorder quiet;
    for (const Case& c : cases)
        EXPECT_STREQ(KvError(42, nullptr, c.path, 1).GetFile(), c.expected) << c.path;
    // A missing path stays null and does not become an empty string, so callers of GetFile have to
    // expect null.
    EXPECT_EQ(KvError(42, nullptr, nullptr, 1).GetFile(), nullptr);
}

TEST(KvError, LastErrorAndSilentCodes)
{
    TraceRecorder recorder;
    KvError(19, "first", __FILE__, 10);
    EXPECT_EQ(KvGetLastError().GetErr(), 19u);

    // Cancel and NoErr are neither traced nor recorded.
    recorder.gLines.clear();
    KvError(56, "stop", __FILE__, 11);
    KvError(0, nullptr, __FILE__, 12);
    EXPECT_TRUE(recorder.gLines.empty());
    KvError last = KvGetLastError();
    EXPECT_EQ(last.GetErr(), 19u);
    EXPECT_STREQ(last.GetMessage(), "first");
    EXPECT_EQ(last.GetLine(), 10);

    // Any other code is traced, then recorded (the trace still sees the old one);
    // the no-trace flag is for the trace only.
    KvError(7, nullptr, __FILE__, 13, KvError::kNoTrace);
    // The hook is called in spite of kNoTrace; the flag silences the built-in output, as
    // DefaultTraceLine shows.
    ASSERT_EQ(recorder.gLines.size(), 1u);
    EXPECT_EQ(recorder.gLastErrAtTrace, 19u);
    EXPECT_EQ(KvGetLastError().GetErr(), 7u);
}

TEST(KvError, DefaultTraceLine)
{
    KvError::TraceHook old = KvError::GetTraceHook();
    // Without a hook the built-in trace writes to stderr, which is what gets captured here.
    KvError::SetTraceHook(nullptr);
    testing::internal::CaptureStderr();
    KvError(19, "bad", "/some/dir/KvDataBase.cpp", 12);
    KvError(19, nullptr, nullptr, 3, KvError::kNoBackTrace);
    KvError(19, "silent", __FILE__, 4, KvError::kNoTrace);
    KvError(56, "cancel", __FILE__, 5);
    std::string out = testing::internal::GetCapturedStderr();
    KvError::SetTraceHook(old);
    // Four errors give two lines: kNoTrace and the Cancel code 56 write nothing. kNoBackTrace does
    // not suppress the line, and a null message or file is printed as empty quotes.
    EXPECT_EQ(out, "Error: 19 \"bad\", file \"DataBase.cpp\", line 12\n"
                   "Error: 19 \"\", file \"\", line 3\n");
}

TEST(KvError, TraceTextHook)
{
    // The hook cannot capture: it writes to a static, emptied for each run.
    static std::string gGot;
    gGot.clear();
    KvError::TraceTextHook old = KvError::GetTraceTextHook();
    KvError::SetTraceTextHook([](const char* text) { gGot += text; });
    KvError::TraceHook oldTrace = KvError::GetTraceHook();
    // The built-in trace has to be active, since it is the one that passes its line to the text
    // hook.
    KvError::SetTraceHook(nullptr);
    KvError(3, "arg", "KvX.cpp", 1);
    KvError::TraceText("note");
    KvError::SetTraceHook(oldTrace);
    KvError::SetTraceTextHook(old);
    // The hook receives the text without the newline that stderr gets, so "note" follows directly
    // after the line number.
    EXPECT_EQ(gGot, "Error: 3 \"arg\", file \"X.cpp\", line 1note");
}

TEST(KvError, CopiesAreDeepAndSetReplaces)
{
    TraceRecorder quiet;
    KvError a(19, "message", "KvFile.cpp", 77, 2);
    KvError b(a);
    KvError c;
    c = a;
    const KvError& same = c;
    c = same; // self-assignment keeps everything
    // The original is changed after copying; a copy that shared its text storage would lose its
    // message here.
    a.Set(3, nullptr, nullptr, 0, 0);
    EXPECT_EQ(a.GetMessage(), nullptr);
    EXPECT_STREQ(a.what(), "Error=3 (ArgErr)");
    for (const KvError* e : {&b, &c})
    {
        EXPECT_EQ(e->GetErr(), 19u);
        EXPECT_STREQ(e->GetMessage(), "message");
        EXPECT_STREQ(e->GetFile(), "File.cpp");
        EXPECT_EQ(e->GetLine(), 77);
        EXPECT_EQ(e->GetFlags(), 2);
        EXPECT_STREQ(e->what(), "Error=19 (message, 77)");
    }
    // Set may be given the error's own texts.
    c.Set(c.GetErr(), c.GetMessage(), c.GetFile(), 5, 0);
    // The arguments point into the object being overwritten, so Set must copy them before it
    // releases the old texts. The reduced name File.cpp has no prefix left and passes unchanged.
    EXPECT_STREQ(c.what(), "Error=19 (message, 5)");
    EXPECT_STREQ(c.GetFile(), "File.cpp");
}

// Four threads call what() on one shared error and on errors of their own. A common static text
// buffer would let them overwrite each other's result.
TEST(KvError, WhatIsSafeFromSeveralThreads)
{
    TraceRecorder quiet;
    KvError shared(19, "shared text", __FILE__, 8);
    std::vector<std::thread> threads;
    // One counter per thread, so the threads need no lock; the checks run in the main thread after
    // all have been joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &shared, &failures]
            {
                std::string own = "thread " + std::to_string(t);
                KvError mine(42, own.c_str(), nullptr, 0, KvError::kNoTrace);
                std::string expected = "Error=42 (" + own + ")";
                for (int i = 0; i < 20000; ++i)
                {
                    if (expected != mine.what()) ++failures[t];
                    if (std::string("Error=19 (shared text, 8)") != shared.what()) ++failures[t];
                }
            });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace file_KvErrorTest
