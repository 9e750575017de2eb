/*
 * Checks the stream that writes to standard error: what comes out, how bytes are counted and which
 * calls are refused. Stderr is captured around the writes, and the refused calls must each throw
 * error 18.
 */
#include <gtest/gtest.h>

#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvStdStream.h"

namespace file_KvStdStreamTest
{

TEST(KvStdErrStream, WritesCountAndRefusesEverythingElse)
{
    KvStdErrStream stream;
    testing::internal::CaptureStderr();
    unsigned long written = 0;
    stream.Write("ab\0cd", 5, &written); // counted whole, written up to the zero
    stream.Write("line\n");              // the terminating zero is counted
    stream.Write(static_cast<const char*>(nullptr));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "abline\n");
    EXPECT_EQ(written, 5UL);
    // 5 from the counted write plus 6 for the word, its newline and the zero; the null pointer
    // adds nothing.
    EXPECT_EQ(stream.GetPosition(), 11);

    stream.Open(kKvAccessWrite);
    stream.Close();
    EXPECT_FALSE(stream.IsPositionable());
    // The plus turns each lambda into a plain function pointer, giving the list one element type.
    for (auto f : {+[](KvStdErrStream& s) { s.Open(kKvAccessRead); },
                   +[](KvStdErrStream& s) { s.SetPosition(0, kKvSeekFromStart); },
                   +[](KvStdErrStream& s) {
                       char c;
                       s.Read(&c, 1);
                   }})
    {
        try
        {
            f(stream);
            ADD_FAILURE() << "expected error 18";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 18UL);
        }
    }
    EXPECT_STREQ(stream.GetTypeName(), "KvStream");
}

} // namespace file_KvStdStreamTest
