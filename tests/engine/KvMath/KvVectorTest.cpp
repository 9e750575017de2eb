#include "KvMath/KvVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvBuffer.h"
#include "TestSupport.h"

namespace file_KvVectorTest
{

namespace
{
KvVector Make(std::initializer_list<double> values, unsigned long type = 0)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), type, v.data());
}

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + std::max(0, v.GetDim()));
}

KvVector Ramp(int n)
{
    KvVector v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i + 1;
    return v;
}

std::string Text(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Reads a VectorDataBlock text into v.
void ReadBlock(KvVector& v, const std::string& text)
{
    KvBuffer buffer(text.data(), static_cast<unsigned long>(text.size()));
    v.Read(buffer);
}
} // namespace

TEST(KvVector, StorageIsInlineUpToEightValuesAndPooledBeyond)
{
    KvVector eight = Ramp(8);
    KvVector copy(eight);
    EXPECT_NE(copy.Buffer(), eight.Buffer()); // inline values are copied
    EXPECT_EQ(Values(copy), Values(eight));

    eight.SetDim(9);
    EXPECT_EQ(Values(eight), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    KvVector shared(eight);
    EXPECT_EQ(shared.Buffer(), eight.Buffer()); // a heap buffer is shared

    eight.SetDim(3); // back inline: a changed dim always gives private storage
    EXPECT_EQ(Values(eight), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(shared.GetDim(), 9);
    EXPECT_EQ(shared[8], 0.0);
}

TEST(KvVector, CopyOfLongVectorSharesUntilWritten)
{
    KvVector a = Ramp(20);
    KvVector b(a);
    EXPECT_EQ(b.Buffer(), a.Buffer());

    // Neutral operations keep the buffer shared.
    b += 0.0;
    b -= 0.0;
    b *= 1.0;
    b /= 1.0;
    EXPECT_EQ(b.Buffer(), a.Buffer());
    KvVector c = a * 1.0;
    EXPECT_EQ(c.Buffer(), a.Buffer());

    b[5] = -1;
    EXPECT_NE(b.Buffer(), a.Buffer());
    EXPECT_EQ(a[5], 6.0);
    EXPECT_EQ(b[5], -1.0);

    // A sole holder writes in place, also once a copy of it has been dropped.
    const double* own = b.Buffer();
    b += 1.0;
    {
        KvVector dropped(b);
    }
    b.Fill(2.0, 0, 3);
    b *= 2.0;
    EXPECT_EQ(b.Buffer(), own);
    EXPECT_EQ(b[0], 4.0);

    // Assignment shares again; writing the original leaves the copy alone.
    KvVector d;
    d = a;
    EXPECT_EQ(d.Buffer(), a.Buffer());
    a.Fill(0.0);
    EXPECT_EQ(d[19], 20.0);
    EXPECT_EQ(c[19], 20.0);
}

// Copies of one buffer made, written and dropped on several threads: the share
// count must stay exact (a lost update frees the buffer early or leaks it).
TEST(KvVector, SharedBuffersAcrossThreads)
{
    const KvVector original = Ramp(20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&original, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    KvVector copy(original);
                    KvVector second = copy;
                    if (i % 2 == 0) copy[0] = t;
                    second += 0.0;
                }
            });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(Values(original), Values(Ramp(20)));
    KvVector last(original);
    last[1] = 0;
    EXPECT_EQ(original[1], 2.0);
}

TEST(KvVector, AssignmentThroughTheInterface)
{
    KvVector a = Ramp(12);
    KvVector b = Ramp(12);
    KvVector shared(b);
    const KvVectorData& source = a;
    b = source; // same dim: b's buffer is made private first
    EXPECT_EQ(Values(b), Values(a));
    EXPECT_EQ(shared[0], 1.0);
    EXPECT_NE(b.Buffer(), a.Buffer());

    KvVector small = Make({7, 8}, 5);
    b = static_cast<const KvVectorData&>(small);
    EXPECT_EQ(b.GetDim(), 2);
    EXPECT_EQ(b.GetType(), 5u);
    EXPECT_EQ(Values(b), (std::vector<double>{7, 8}));
}

TEST(KvVector, ConstructorsAndNegativeDim)
{
    KvVector v(6, 3, 1.0, 2.0, 3.0);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(v.GetType(), 3u);

    KvVector n(-2);
    EXPECT_EQ(n.GetDim(), -2);
    EXPECT_EQ(n.Norm(2), 0.0);
    n.SetDim(-5);
    EXPECT_EQ(n.GetDim(), -5);
    n.SetDim(2);
    EXPECT_EQ(Values(n), (std::vector<double>{0, 0}));
}

// A four-character type passed as the length ('CMYK' is 1129142603) allocated some 9 GB;
// any length past the most a vector holds is refused before anything is allocated, by
// every constructor and by SetDim, which keeps the vector as it was.
TEST(KvVector, LengthsNoVectorHoldsAreRefused)
{
    const int mistaken = static_cast<int>('CMYK');
    const auto code = [](auto&& make)
    {
        try
        {
            make();
        }
        catch (const KvError& e)
        {
            return e.GetErr();
        }
        return 0ul;
    };
    EXPECT_EQ(code([&] { KvVector v(mistaken, 'CMYK'); }), 3ul);
    EXPECT_EQ(code([&] { KvVector v(mistaken, 'CMYK', 1.0, 2.0); }), 3ul);
    EXPECT_EQ(code([&] { KvVector v(mistaken, 0, KvVector::Unfilled{}); }), 3ul);
    EXPECT_EQ(code([&] { KvVector v(KvVector::kMostValues + 1); }), 3ul);
    KvVector kept(3, 'Lab ', 50.0, 1.0, 2.0);
    EXPECT_EQ(code([&] { kept.SetDim(mistaken); }), 3ul);
    EXPECT_EQ(Values(kept), (std::vector<double>{50, 1, 2}));
    EXPECT_EQ(kept.GetType(), static_cast<unsigned long>('Lab '));
}

TEST(KvVector, NewStorageStartsAtZero)
{
    // A pooled buffer given back with values in it is handed out again to the next
    // vector of its size; neither the constructor nor SetDim may show those values.
    for (int dim : {9, 37})
    {
        {
            KvVector used(dim);
            used.Fill(7.5);
        }
        KvVector v(dim, 5);
        EXPECT_EQ(Values(v), std::vector<double>(dim, 0.0)) << dim;
        {
            KvVector used(dim);
            used.Fill(7.5);
        }
        KvVector grown = Make({1, 2});
        grown.SetDim(dim);
        std::vector<double> expected(dim, 0.0);
        expected[0] = 1;
        expected[1] = 2;
        EXPECT_EQ(Values(grown), expected) << dim;
    }
    // Inline storage, built over bytes that are not 0.
    alignas(KvVector) unsigned char raw[sizeof(KvVector)];
    std::memset(raw, 0x5A, sizeof(raw));
    KvVector* v = new (raw) KvVector(KvVector::kInlineSize, 0);
    EXPECT_EQ(Values(*v), std::vector<double>(KvVector::kInlineSize, 0.0));
    v->~KvVector();
}

TEST(KvVector, ElementAccessIsChecked)
{
    KvVector v = Ramp(3);
    EXPECT_EQ(ErrorOf([&] { (void)v[3]; }), 7u);
    EXPECT_EQ(ErrorOf([&] { v(-1) = 1; }), 7u);
    const KvVector& c = v;
    EXPECT_EQ(ErrorOf([&] { (void)c(3); }), 7u);
}

TEST(KvVector, RangeStatistics)
{
    EXPECT_EQ(Make({-5, 3}).AbsMax(), -5.0);
    EXPECT_EQ(Make({-1, 1}).AbsMin(), -1.0);
    EXPECT_EQ(Make({2, 1, 1}).MinIndex(), 1);
    EXPECT_EQ(Make({2, 5, 5}).MaxIndex(), 1);
    KvVector v = Make({4, -1, 3, 8});
    EXPECT_EQ(v.Sum(1, 2), 2.0);
    EXPECT_EQ(v.Sum(2), 11.0);
    EXPECT_EQ(v.Sum(3, 1), 0.0); // an inverted range sums to 0
    EXPECT_EQ(v.AbsSum(), 16.0);
    EXPECT_EQ(v.LengthSqr(0, 1), 17.0);
    EXPECT_EQ(v.Length(1, 1), 1.0);
    EXPECT_EQ(v.Average(0, 1), 1.5);
    EXPECT_EQ(v.Min(), -1.0);
    EXPECT_EQ(v.Max(0, 2), 4.0);

    KvVector empty;
    EXPECT_EQ(empty.Sum(-1, -1), 0.0);
    EXPECT_EQ(empty.AbsSum(), 0.0);
    EXPECT_EQ(empty.Length(), 0.0);
    for (auto f :
         std::vector<std::function<void()>>{[&] { empty.Average(); }, [&] { empty.Min(); },
                                            [&] { empty.MaxIndex(); }, [&] { empty.AbsMax(); }})
        EXPECT_EQ(ErrorOf(f), 23u);
}

// A last index at or past the end must raise error 7 and change nothing.
TEST(KvVector, RangesPastTheEndAreRefused)
{
    KvVector v = Ramp(12);
    KvVector shared(v);
    const int end = v.GetDim();
    std::vector<std::function<void()>> ops = {
        [&] { v.Fill(0.0, 0, end); },
        [&] { v.Fill(0.0, 5, 100); },
        [&] { v.Limit(0.0, 1.0, 2, end); },
        [&] { v.Limit(Make({0}), Make({1}), 0, end); },
        [&] { v.Sum(0, end); },
        [&] { v.Sum(end + 3, end); }, // inverted, but the last index is past the end
        [&] { v.AbsSum(1, end); },
        [&] { v.LengthSqr(0, end); },
        [&] { v.Length(0, end); },
        [&] { v.Average(0, end); },
        [&] { v.Min(0, end); },
        [&] { v.Max(0, end); },
        [&] { v.MinIndex(0, end); },
        [&] { v.MaxIndex(0, end); },
        [&] { v.AbsMin(0, end); },
        [&] { v.AbsMax(0, end); },
        [&] { v.AbsSum(3, 2); },
        [&] { v.Fill(0.0, 3, 2); },
    };
    for (size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ErrorOf(ops[i]), 7u) << "operation " << i;
    EXPECT_EQ(Values(v), Values(Ramp(12)));
    EXPECT_EQ(v.Buffer(), shared.Buffer()); // not even unshared

    KvVector empty;
    empty.Fill(1.0);       // nothing to do
    empty.Limit(0.0, 1.0); // nothing to do
    EXPECT_EQ(ErrorOf([&] { empty.Fill(1.0, 0, 0); }), 7u);
}

TEST(KvVector, FillAndLimit)
{
    KvVector v = Make({-2, 0.5, 3, 9});
    v.Fill(7, 1, 2);
    EXPECT_EQ(Values(v), (std::vector<double>{-2, 7, 7, 9}));
    v.Limit(0.0, 8.0);
    EXPECT_EQ(Values(v), (std::vector<double>{0, 7, 7, 8}));

    // Per-index limits; where they cross the upper limit wins; indices beyond a
    // limit vector are not limited by it.
    KvVector w = Make({-1, 5, 5, 5});
    w.Limit(Make({0, 6, 0}), Make({10, 4}));
    EXPECT_EQ(Values(w), (std::vector<double>{0, 4, 5, 5}));
}

TEST(KvVector, NormsAndDistances)
{
    KvVector v = Make({3, -4});
    EXPECT_EQ(v.Norm(0), 4.0);
    EXPECT_EQ(v.Norm(1), 7.0);
    EXPECT_EQ(v.Norm(2), 5.0);
    EXPECT_NEAR(v.Norm(3), std::cbrt(27.0 + 64.0), 1e-12);
    EXPECT_EQ(KvVector().Norm(-1), 0.0);
    EXPECT_EQ(ErrorOf([&] { v.Norm(-1); }), 3u);

    KvVector w = Make({0, 0});
    EXPECT_EQ(v.DistanceSqr(w), 25.0);
    EXPECT_EQ(v.Distance(w), 5.0);
    EXPECT_EQ(v.DistanceMax(w), 4.0);
    EXPECT_EQ(ErrorOf([&] { v.Distance(Make({1})); }), 23u);
    EXPECT_EQ(KvVector().Distance(KvVector()), 0.0);
}

TEST(KvVector, EditingAcrossTheInlineLimit)
{
    KvVector v = Ramp(8);
    v.AddValue(0, -1);
    EXPECT_EQ(Values(v), (std::vector<double>{-1, 1, 2, 3, 4, 5, 6, 7, 8}));
    v.AddValue(9, 9);
    EXPECT_EQ(v.GetDim(), 10);
    EXPECT_EQ(v[9], 9.0);
    v.RmvValue(0);
    v.RmvValue(8);
    EXPECT_EQ(Values(v), Values(Ramp(8)));
    EXPECT_EQ(ErrorOf([&] { v.RmvValue(8); }), 7u);
    EXPECT_EQ(ErrorOf([&] { v.AddValue(9, 0); }), 7u);
}

TEST(KvVector, Arithmetic)
{
    KvVector a = Make({1, 2, 3}, 7), b = Make({4, 5, 6});
    KvVector sum = a + b;
    EXPECT_EQ(Values(sum), (std::vector<double>{5, 7, 9}));
    EXPECT_EQ(sum.GetType(), 7u);
    EXPECT_EQ(Values(b - a), (std::vector<double>{3, 3, 3}));
    EXPECT_EQ(a * b, 32.0);
    EXPECT_EQ(Values(2.0 * a), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(Values(a / 2.0), (std::vector<double>{0.5, 1, 1.5}));
    EXPECT_EQ(Values(MulElems(a, b)), (std::vector<double>{4, 10, 18}));
    KvVector cross = CrossProduct(Make({1, 0, 0}), Make({0, 1, 0}));
    EXPECT_EQ(Values(cross), (std::vector<double>{0, 0, 1}));

    KvVector c = a;
    c += c; // a vector added to itself
    EXPECT_EQ(Values(c), (std::vector<double>{2, 4, 6}));
    c -= a;
    EXPECT_EQ(Values(c), Values(a));

    EXPECT_EQ(ErrorOf([&] { a + Make({1}); }), 23u);
    EXPECT_EQ(ErrorOf([&] { c += Make({1}); }), 23u);
    EXPECT_EQ(ErrorOf([&] { (void)(a * Make({1})); }), 23u);
    EXPECT_EQ(ErrorOf([&] { CrossProduct(Make({1, 2}), Make({1, 2})); }), 23u);
    EXPECT_EQ(ErrorOf([&] { a / 0.0; }), 22u);
    EXPECT_EQ(ErrorOf([&] { c /= 0.0; }), 22u);

    EXPECT_EQ(Values(DivElems(Make({1, 2}), Make({0, 4}), false)), (std::vector<double>{1, 0.5}));
    EXPECT_EQ(ErrorOf([&] { DivElems(Make({1, 2}), Make({0, 4})); }), 22u);
}

TEST(KvVector, EqualityIsBitwiseAndIgnoresType)
{
    EXPECT_TRUE(Make({1, 2}, 1) == Make({1, 2}, 2));
    EXPECT_FALSE(Make({0.0}) == Make({-0.0}));
    EXPECT_TRUE(Make({1, 2}) != Make({1, 2, 3}));
    double nan = std::numeric_limits<double>::quiet_NaN();
    KvVector n = Make({nan});
    EXPECT_TRUE(n == KvVector(n));
}

TEST(KvVector, Powers)
{
    EXPECT_EQ(Values(Make({0, -2}).Pow(0)), (std::vector<double>{0, 1}));
    EXPECT_EQ(Values(Make({4, 9}).Pow(0.5)), (std::vector<double>{2, 3}));
    EXPECT_EQ(Values(Make({-3, 0}).Pow(2)), (std::vector<double>{9, 0}));
    EXPECT_EQ(Values(Make({-3, 0, 2}).PowSign(2)), (std::vector<double>{-9, 0, 4}));
    EXPECT_EQ(Values(Make({-3, 0, 2}).PowSign(0)), (std::vector<double>{-1, 0, 1}));
    KvVector big = Ramp(10);
    EXPECT_EQ(big.Pow(1).Buffer(), big.Buffer());
}

TEST(KvVector, CodesOf8And16Bits)
{
    KvVector lo = Make({0, 0, -1}), hi = Make({1, 100, 1});
    KvVector v = Make({0.5, 100, -2});
    unsigned short c16[3];
    EXPECT_EQ(v.Copy2V16(c16, lo, hi), 3);
    EXPECT_EQ(c16[0], 32768);
    EXPECT_EQ(c16[1], 65535);
    EXPECT_EQ(c16[2], 0);
    unsigned char c8[3];
    EXPECT_EQ(v.Copy2V8(c8, lo, hi), 3);
    EXPECT_EQ(c8[0], 128);

    KvVector back;
    back.SetV16(c16, lo, hi);
    EXPECT_NEAR(back[0], 0.5, 1e-4);
    EXPECT_EQ(back[1], 100.0);
    back.SetV8(c8, lo, hi);
    EXPECT_EQ(back[2], -1.0);

    EXPECT_EQ(ErrorOf([&] { v.Copy2V16(nullptr, lo, hi); }), 3u);
    EXPECT_EQ(ErrorOf([&] { v.Copy2V8(c8, Make({0}), hi); }), 3u);
    EXPECT_EQ(ErrorOf([&] { back.SetV16(c16, Make({0}), hi); }), 3u);
}

TEST(KvVector, Curves)
{
    KvVector rising = Make({0, 10, 20});
    EXPECT_EQ(rising.InterpolateValue(0.25), 5.0);
    EXPECT_EQ(rising.InterpolateValue(-1), 0.0);
    EXPECT_EQ(rising.InterpolateValue(2), 20.0);
    EXPECT_EQ(rising.InterpolateIndex(5), 0.25);
    EXPECT_EQ(rising.InterpolateIndex(-5), 0.0);
    EXPECT_EQ(rising.InterpolateIndex(25), 1.0);
    EXPECT_EQ(Make({20, 10, 0}).InterpolateIndex(15), 0.25);
    EXPECT_EQ(Make({3}).InterpolateIndex(7), 3.0);
    EXPECT_EQ(KvVector().InterpolateIndex(7), 7.0);
    EXPECT_EQ(KvVector().InterpolateValue(0.5), 0.0);
    EXPECT_EQ(ErrorOf([&] { rising.InterpolateValue(std::nan("")); }), 7u);

    // InterpolateIndex inverts InterpolateValue on a monotonic curve.
    KvVector curve = Make({0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100});
    for (double x : {0.05, 0.33, 0.5, 0.91})
        EXPECT_NEAR(curve.InterpolateIndex(curve.InterpolateValue(x)), x, 1e-12);

    EXPECT_EQ(Values(rising.Resample(3)), Values(rising));
    KvVector ramp = Ramp(20);
    EXPECT_EQ(ramp.Resample(20).Buffer(), ramp.Buffer()); // a plain copy
    EXPECT_EQ(Values(rising.Resample(5)), (std::vector<double>{0, 5, 10, 15, 20}));
    EXPECT_EQ(ErrorOf([&] { rising.Resample(1); }), 23u);
}

TEST(KvVector, IndexRampGivesTheSameNumbersAsOneIndexAtATime)
{
    // Sampled sRGB-like tone curve with flat stretches at both ends, as an inverted TRC
    // meets them, and the other shapes the walk must leave to the search.
    const int n = 700;
    KvVector tone(n);
    for (int i = 0; i < n; ++i)
        tone[i] = std::clamp(1.1 * std::pow(i / (n - 1.0), 2.4) - 0.02, 0.0, 1.0);
    KvVector falling(n);
    for (int i = 0; i < n; ++i)
        falling[i] = 1.0 - tone[i];
    const double nan = std::nan("");
    const std::vector<KvVector> curves = {
        tone,
        falling,
        Make({0.2, 0.2, 0.5, 0.5, 0.5, 0.9}),  // ties inside
        Make({0.1, 0.6, 0.4, 0.8}),            // not monotone: the search
        Make({0.9, 0.5, 0.7, 0.1}),            // falling, not monotone
        Make({0.5, 0.5, 0.5}),                 // flat
        Make({0.3, 0.7}),                      // two samples
        Make({-0.5, 0.25, 2.0}),               // beyond 0..1 at both ends
        Make({0.0, nan, 1.0}),                 // no number inside
    };
    for (size_t c = 0; c < curves.size(); ++c)
        for (int count : {2, 3, 257, 4096})
        {
            std::vector<double> got(static_cast<size_t>(count), -7.0);
            curves[c].InterpolateIndexRamp(count, got.data());
            for (int i = 0; i < count; ++i)
            {
                const double want = curves[c].InterpolateIndex(static_cast<double>(i) / (count - 1));
                // Bit for bit (a NaN answer stays a NaN).
                EXPECT_TRUE(std::memcmp(&want, &got[static_cast<size_t>(i)], sizeof want) == 0)
                    << "curve " << c << ", " << count << " samples, sample " << i << ": " << want
                    << " " << got[static_cast<size_t>(i)];
            }
        }
}

TEST(KvVector, PlainTextForm)
{
    EXPECT_EQ(Text(Make({1, 2.5}).GetString()), "1.000000 2.500000");
    EXPECT_EQ(Text(Make({1, 2.5}).GetString("%g", ", ")), "1, 2.5");
    EXPECT_EQ(Text(Make({-0.5}).GetString("%.2f\t\n")), "-0.50");
    EXPECT_EQ(Text(KvVector().GetString()), "");
    EXPECT_EQ(ErrorOf([] { Make({1}).GetString("%d"); }), 3u);

    KvVector v(3, 9);
    v.SetString("1 2 abc 3");
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2}));
    EXPECT_EQ(v.GetType(), 9u);
    v.SetString("  0.1\n-2e3");
    EXPECT_EQ(Values(v), (std::vector<double>{static_cast<double>(0.1f), -2000}));
    v.SetString("");
    EXPECT_EQ(v.GetDim(), 0);

    // A long list round-trips through the text form.
    KvVector ramp = Ramp(40);
    KvVector back;
    back.SetString(ramp.GetString());
    EXPECT_EQ(Values(back), Values(ramp));
}

TEST(KvVector, TextIsTheSameInEveryLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool german = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            german = true;
            break;
        }
    if (!german) GTEST_SKIP() << "no locale with a decimal comma installed";
    KvVector v;
    v.SetString("1.5 2.25");
    std::string text = Text(v.GetString());
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(Values(v), (std::vector<double>{1.5, 2.25}));
    EXPECT_EQ(text, "1.500000 2.250000");
}

TEST(KvVector, VectorDataBlockWrite)
{
    KvBuffer out;
    Make({1, 2}).Write(out);
    EXPECT_EQ(Text(out.GetKvString()),
              "DIM  2\nTYPE 0\nBEGIN_DATA\n1.000000\t2.000000\t\nEND_DATA\n");

    // Round trip at full precision, with a type and a long vector.
    KvVector v = Ramp(20) / 3.0;
    v.SetType(0x4C616220);
    KvBuffer block;
    char format[] = "%.17g";
    v.Write(block, format);
    block.SetPosition(0, kKvSeekFromStart);
    KvVector back;
    back.Read(block);
    EXPECT_EQ(back.GetType(), v.GetType());
    EXPECT_EQ(Values(back), Values(v));
}

TEST(KvVector, VectorDataBlockRead)
{
    KvVector v;
    ReadBlock(v, "# a comment line with words\nDIM 3\ntype 4\nBEGIN_DATA\n1.5\t-2 # note\n"
                 "END_DATA\n");
    EXPECT_EQ(Values(v), (std::vector<double>{1.5, -2, 0}));
    EXPECT_EQ(v.GetType(), 4u);

    // The values not given keep what SetDim left.
    KvVector old = Make({7, 8, 9});
    ReadBlock(old, "DIM 3 BEGIN_DATA 1 2x END_DATA");
    EXPECT_EQ(Values(old), (std::vector<double>{1, 2, 9}));

    // A DIM far beyond the values present is taken: the rest are 0 in a new vector.
    // (A block of a few values used to be refused once DIM passed them by 64.)
    KvVector wide;
    ReadBlock(wide, "DIM 100000 BEGIN_DATA 1 2 END_DATA");
    ASSERT_EQ(wide.GetDim(), 100000);
    EXPECT_EQ(wide[0], 1.0);
    EXPECT_EQ(wide[1], 2.0);
    EXPECT_EQ(wide[99999], 0.0);
    EXPECT_EQ(wide.Sum(), 3.0);
}

TEST(KvVector, VectorDataBlockReadErrors)
{
    struct Case
    {
        const char* text;
        unsigned long code;
    };
    const Case cases[] = {
        {"DIM 3 BEGIN_DATA 1 2 3 4 END_DATA", 7},           // more values than DIM
        {"BEGIN_DATA 1 END_DATA", 3},                       // no DIM before the data
        {"DIM 0 BEGIN_DATA END_DATA", 3},                   // DIM not positive
        {"DIM 2 BEGIN_DATA 1 2", 19},                       // ends before END_DATA
        {"DIM 2 TYPE 0", 19},                               // ends before BEGIN_DATA
        {"", 19},                                           // nothing at all
        {"DIM 2000000000 BEGIN_DATA 1 END_DATA", 19},       // DIM beyond 2^24
        {"DIM 16777217 BEGIN_DATA END_DATA", 19},           //
        {"DIM 99999999999999999999 BEGIN_DATA END_DATA", 3} // DIM unreadable
    };
    for (const Case& c : cases)
    {
        KvVector v = Make({5, 6});
        EXPECT_EQ(ErrorOf([&] { ReadBlock(v, c.text); }), c.code) << c.text;
        EXPECT_EQ(Values(v), (std::vector<double>{5, 6})) << c.text; // unchanged
    }
    // A word longer than the word reader's buffer fails in the reader.
    KvVector v;
    std::string longWord = "DIM 1 BEGIN_DATA " + std::string(100, '1') + " END_DATA";
    EXPECT_NE(ErrorOf([&] { ReadBlock(v, longWord); }), 0u);
}

} // namespace file_KvVectorTest
