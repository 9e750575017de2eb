/*
 * Runs expression texts as colour transforms and checks the resulting channels, the colour type
 * and the variables left behind. The channels of a colour enter the text as variables and are read
 * back from them afterwards, so a channel that the text does not assign keeps its value. Variables
 * stay in the transform from one colour to the next, which makes results depend on the order of
 * the colours. A matrix literal in the text switches to the matrix evaluator, which sees the
 * colour as one column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvMath/KvEvaluateTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvEvaluateTrafoTest
{

namespace
{
const unsigned long kLab = 0x4C616220; // 'Lab '
const unsigned long kRGB = 0x52474220; // 'RGB '

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + v.GetDim());
}

class CountingProgress : public KvProgress
{
public:
    void DoProgress(double fraction) override { reports.push_back(fraction); }
    std::vector<double> reports;
};
} // namespace

TEST(KvEvaluateTrafo, ChannelVariablesCarryTheColour)
{
    KvEvaluateTrafo grey("x1=0;x2=0;");
    EXPECT_FALSE(grey.IsMatrixEvaluator());
    const KvVector out = grey.Transform(KvVector(3, kLab, 50.0, 20.0, -30.0));
    EXPECT_EQ(Values(out), (std::vector<double>{50, 0, 0}));
    EXPECT_EQ(out.GetType(), kLab);
    EXPECT_EQ(grey.GetDstDim(3), 3);
    EXPECT_EQ(grey.GetDstType(kLab), kLab);
    EXPECT_EQ(grey.GetSrcDim(), 0);

    KvEvaluateTrafo empty("");
    EXPECT_EQ(Values(empty.Transform(KvVector(2, kRGB, 1.0, 2.0))), (std::vector<double>{1, 2}));

    KvEvaluateTrafo swap("t = x0; x0 = x2; x2 = t");
    EXPECT_EQ(Values(swap.Transform(KvVector(3, kRGB, 1.0, 2.0, 3.0))),
              (std::vector<double>{3, 2, 1}));
}

TEST(KvEvaluateTrafo, XiRunsTheTextOncePerChannel)
{
    KvEvaluateTrafo gamma("xi=xi^2");
    EXPECT_EQ(Values(gamma.Transform(KvVector(3, kRGB, 2.0, 3.0, 0.5))),
              (std::vector<double>{4, 9, 0.25}));
    // The per-channel results become the channel variables of one final run.
    KvEvaluateTrafo both("xi = xi + 1; x0 = 7");
    // The first pass runs the text per channel and gives xi = 2 and 3. These become x0 and x1 of
    // the final run, which sets x0 to 7 and leaves 3 in x1. That run also raises the last xi from
    // 3 to 4.
    EXPECT_EQ(Values(both.Transform(KvVector(2, 0, 1.0, 2.0))), (std::vector<double>{7, 3}));
    EXPECT_EQ(both.GetValue("xi"), 4.0) << "the final run saw the last channel's xi";
}

TEST(KvEvaluateTrafo, VariablesPersistFromColourToColour)
{
    KvEvaluateTrafo counter("n += 1; x0 = n");
    counter.SetValue("n", 0);
    KvMatrix colours(1, 3);
    colours.Fill(7.0); // equal columns: each is transformed again
    // n grows by one per column. Reusing the result of an equal neighbouring column would give 1,
    // 1, 1.
    const KvMatrix out = counter.TransformMatrix(colours, nullptr);
    EXPECT_EQ(out(0, 0), 1.0);
    EXPECT_EQ(out(0, 1), 2.0);
    EXPECT_EQ(out(0, 2), 3.0);
    EXPECT_EQ(counter.GetValue("n"), 3.0);
    EXPECT_TRUE(counter.FindValue("n"));
    // The colours have one channel, so no x1 was ever set.
    EXPECT_FALSE(counter.FindValue("x1"));
}

TEST(KvEvaluateTrafo, ChannelsFromTenOnPassThrough)
{
    // Only x0 to x9 reach the text. Channels 10 and 11 are copied unchanged.
    KvEvaluateTrafo t("x0 = 100; x9 = 900");
    KvVector in(12, 0);
    for (int i = 0; i < 12; ++i)
        in.Value(i) = i + 0.5;
    const KvVector out = t.Transform(in);
    EXPECT_EQ(out[0], 100.0);
    EXPECT_EQ(out[9], 900.0);
    EXPECT_EQ(out[10], 10.5);
    EXPECT_EQ(out[11], 11.5);
    EXPECT_EQ(out[5], 5.5);
}

TEST(KvEvaluateTrafo, MatrixLiteralSelectsTheMatrixEvaluator)
{
    KvEvaluateTrafo t("x = [0 1 0; 1 0 0; 0 0 1] * x");
    EXPECT_TRUE(t.IsMatrixEvaluator());
    const KvVector out = t.Transform(KvVector(3, kRGB, 1.0, 2.0, 3.0));
    EXPECT_EQ(Values(out), (std::vector<double>{2, 1, 3}));
    EXPECT_EQ(out.GetType(), kRGB);
    t.SetValue("k", 2.5);
    EXPECT_EQ(t.GetValue("k"), 2.5);
    EXPECT_TRUE(t.FindValue("x"));

    KvMatrix colours(3, 2, kRGB);
    // The values fill the matrix row by row, so the columns are (1, 2, 3) and (4, 5, 6). Swapping
    // the first two channels of the second gives (5, 4, 6).
    colours.SetValues(3, 2, 1.0, 4.0, 2.0, 5.0, 3.0, 6.0);
    colours.SetType(kRGB);
    const KvMatrix m = t.TransformMatrix(colours, nullptr);
    EXPECT_EQ(Values(m.GetColVector(1)), (std::vector<double>{5, 4, 6}));
    EXPECT_EQ(m.GetType(), kRGB);
}

TEST(KvEvaluateTrafo, ErrorsPassThrough)
{
    // A character that is no token is refused by the constructor already. The missing parenthesis
    // further down shows up only when the text is run by Transform.
    EXPECT_EQ(ErrorOf([] { KvEvaluateTrafo t("x0 = 1 $"); }), 19u);
    KvEvaluateTrafo undefined("x0 = y");
    std::string message;
    EXPECT_EQ(ErrorOf([&] { undefined.Transform(KvVector(1, 0, 1.0)); }, &message), 21u);
    EXPECT_EQ(message, "Undefined: y");
    KvEvaluateTrafo unknown("x0 = foo(1)");
    EXPECT_EQ(ErrorOf([&] { unknown.Transform(KvVector(1, 0, 1.0)); }), 1u);
    EXPECT_EQ(ErrorOf([&] { unknown.GetValue("never"); }), 21u);
    KvEvaluateTrafo malformed("x0 = (1");
    EXPECT_EQ(ErrorOf([&] { malformed.Transform(KvVector(1, 0, 1.0)); }), 19u);
}

TEST(KvEvaluateTrafo, HugeMatrixValuesAreRefused)
{
    // A chain of cheap operations on a 7000 x 7000 outer product would hold gigabytes.
    std::string text = "A=[";
    for (int i = 0; i < 7000; ++i)
        text += "1 ";
    // C alone has 49e6 elements, above the evaluator's bound of 2^24, so the text stops long
    // before J.
    text += "]; B=trans(A); C=B*A; D=C*2; E=D*2; F=E*2; G=F*2; H=G*2; I=H*2; J=I*2; 1";
    KvEvaluateTrafo t(text.c_str());
    ASSERT_TRUE(t.IsMatrixEvaluator());
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, 0, 1.0)); }), 3u);
    KvMatrix colours(3, 2);
    EXPECT_EQ(ErrorOf([&] { t.TransformMatrix(colours, nullptr); }), 3u);
}

TEST(KvEvaluateTrafo, EmptyMatrixKeepsItsType)
{
    KvEvaluateTrafo t("x0 = 1");
    KvMatrix none;
    none.SetType(kLab);
    // With no column to transform the text does not run, yet the result must still carry the type.
    const KvMatrix out = t.TransformMatrix(none, nullptr);
    EXPECT_EQ(out.Width(), 0);
    EXPECT_EQ(out.GetType(), kLab);
    CountingProgress progress;
    KvMatrix one(1, 1);
    one.Fill(3.0);
    EXPECT_EQ(t.TransformMatrix(one, &progress)(0, 0), 1.0);
    EXPECT_TRUE(progress.reports.empty()) << "one colour: no step between its start and end";
}

} // namespace file_KvEvaluateTrafoTest
