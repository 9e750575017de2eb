/*
 * Exercises KvVectorTmpl with byte, word and int elements: wrapping arithmetic, dimension and
 * divisor checks, inline and heap storage, and operations over index ranges. Two helpers build
 * vectors from literal lists, and ErrorOf turns an expected failure into its code, such as 7 for a
 * bad index or range and 23 for dimensions that do not match. Each test makes its own vectors, but
 * statements inside a test often build on the values left by earlier ones.
 */
#include "KvMath/KvVectorTmpl.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

#include "TestSupport.h"

namespace file_KvVectorTmplTest
{

namespace
{

// T is named at each call, because a list such as {250, 10} alone would deduce int and lose the
// narrow element type.
template <class T> KvVectorTmpl<T> Make(std::initializer_list<T> values)
{
    KvVectorTmpl<T> v;
    v.SetData(static_cast<int>(values.size()), values.begin());
    return v;
}

KvIntVector Ints(std::initializer_list<int> values)
{
    return Make<int>(values);
}

} // namespace

TEST(KvVectorTmplTest, ArithmeticWrapsInTheElementType)
{
    const KvByteVector a = Make<unsigned char>({250, 10});
    const KvByteVector b = Make<unsigned char>({10, 10});
    EXPECT_EQ(a + b, Make<unsigned char>({4, 20}));
    EXPECT_EQ(b - a, Make<unsigned char>({16, 0}));
    EXPECT_EQ(a * b, static_cast<unsigned char>((2500 + 100) % 256)); // dot product
    EXPECT_EQ(a * static_cast<unsigned char>(2), Make<unsigned char>({244, 20}));
    EXPECT_EQ(-b, Make<unsigned char>({246, 246}));
    const KvWordVector w = Make<unsigned short>({65535, 3});
    // 65535 * 65535 exceeds INT_MAX, so multiplying promoted shorts as int would overflow; modulo
    // 65536 the factor acts as -1, which gives 1 and 65533.
    EXPECT_EQ(w * static_cast<unsigned short>(65535), Make<unsigned short>({1, 65533}));
    EXPECT_EQ(w + static_cast<unsigned short>(1), Make<unsigned short>({0, 4}));
    const KvIntVector big = Ints({INT_MAX, INT_MIN, 7});
    EXPECT_EQ(big + 1, Ints({INT_MIN, INT_MIN + 1, 8}));
    EXPECT_EQ(-big, Ints({-INT_MAX, INT_MIN, -7}));
    // INT_MIN / -1 has no int result and is undefined in plain C++, so dividing by -1 must match
    // the wrapping negation above.
    EXPECT_EQ(big / -1, Ints({-INT_MAX, INT_MIN, -7}));
    EXPECT_EQ(Ints({7, -7}) / 2, Ints({3, -3})); // truncation
    KvIntVector v = Ints({1, 2});
    v += Ints({10, 20});
    v -= Ints({1, 1});
    v *= 3;
    v /= 2;
    v -= 1;
    // The steps give {11, 22}, {10, 21}, {30, 63}, {15, 31} and then {14, 30}.
    EXPECT_EQ(v, Ints({14, 30}));
}

TEST(KvVectorTmplTest, DimensionsAndDivisionAreChecked)
{
    KvIntVector v = Ints({1, 2, 3});
    const KvIntVector two = Ints({1, 2});
    EXPECT_EQ(ErrorOf([&] { v += two; }), 23u);
    EXPECT_EQ(ErrorOf([&] { v -= two; }), 23u);
    EXPECT_EQ(ErrorOf([&] { (void)(v + two); }), 23u);
    EXPECT_EQ(ErrorOf([&] { (void)(v * two); }), 23u);
    EXPECT_EQ(ErrorOf([&] { (void)v.Delta(two, 9); }), 23u); // before the type
    EXPECT_EQ(ErrorOf([&] { v /= 0; }), 22u);
    // The divisor is checked even when there is no element to divide.
    EXPECT_EQ(ErrorOf([&] { (void)(KvIntVector() / 0); }), 22u);
    EXPECT_EQ(v, Ints({1, 2, 3})); // unchanged by the failures
    EXPECT_EQ(v / 1, v);
    EXPECT_EQ(KvIntVector() * KvIntVector(), 0);
    EXPECT_EQ(ErrorOf([&] { v(3); }), 7u);
    EXPECT_EQ(ErrorOf([&] { v[-1]; }), 7u);
    const KvIntVector& c = v;
    EXPECT_EQ(ErrorOf([&] { (void)c(3); }), 7u);
    EXPECT_EQ(c[2], 3);
    // Comparing different dimensions gives unequal, not error 23.
    EXPECT_NE(v, two);
    EXPECT_NE(v, Ints({1, 2, 4}));
}

TEST(KvVectorTmplTest, StorageMovesBetweenInlineAndHeap)
{
    KvIntVector v = Ints({1, 2, 3});
    EXPECT_TRUE(v.IsInline());
    v.SetDim(6);
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v, Ints({1, 2, 3, 0, 0, 0}));
    v[5] = 9;
    KvIntVector copy(v);
    copy[0] = 7; // deep copy
    EXPECT_EQ(v[0], 1);
    EXPECT_NE(copy.GetData(), v.GetData());
    v.SetDim(2);
    EXPECT_TRUE(v.IsInline());
    EXPECT_EQ(v, Ints({1, 2}));
    v.SetDim(0);
    EXPECT_EQ(v.GetData(), nullptr);
    v = copy;
    EXPECT_EQ(v, Ints({7, 2, 3, 0, 0, 9}));
    const auto& same = v;
    v = same; // self-assignment keeps the values
    EXPECT_EQ(v.GetDim(), 6);
    // Six values lie on the heap and three fit inline, so the source must be read before the old
    // block is released.
    v.SetData(3, v.GetData() + 3); // from its own storage
    EXPECT_EQ(v, Ints({0, 0, 9}));
    v.SetData(2, nullptr);
    EXPECT_EQ(v, Ints({0, 0}));
    // Four values is the most the vector holds inside itself.
    v.SetDim(4);
    EXPECT_TRUE(v.IsInline());
    v.SetDim(5);
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v, Ints({0, 0, 0, 0, 0}));
    v.SetDim(-3);
    EXPECT_EQ(v.GetDim(), 0);
    EXPECT_EQ(KvIntVector(-1).GetDim(), 0);
}

TEST(KvVectorTmplTest, MeasuresOverRanges)
{
    const KvIntVector v = Ints({3, -7, 5});
    // Arguments are type, first and inclusive end, with -1 leaving a bound open. Type 0 is the
    // largest magnitude, 1 the sum of magnitudes, 2 the sum of squares without a root: 9 + 49 + 25
    // = 83.
    EXPECT_EQ(v.Norm(0, -1, -1), 7);
    EXPECT_EQ(v.Norm(1, 1, 2), 12);
    EXPECT_EQ(v.Norm(2, -1, -1), 83);
    EXPECT_EQ(v.Sum(-1, -1), 1);
    EXPECT_EQ(v.Sum(1, -1), -2);
    EXPECT_EQ(v.Sum(2, 1), 0);  // empty range
    EXPECT_EQ(v.Sum(0, 99), 1); // never beyond the last value
    EXPECT_EQ(v.Min(-1, -1), -7);
    EXPECT_EQ(v.Max(-1, 1), 3);
    EXPECT_EQ(v.Max(2, 2), 5);
    const KvIntVector w = Ints({0, -4, 1});
    EXPECT_EQ(v.Delta(w, 0), 4);
    EXPECT_EQ(v.Delta(w, 1), 3 + 3 + 4);
    EXPECT_EQ(v.Delta(w, 2), 9 + 9 + 16);
    const KvByteVector zero = Make<unsigned char>({0, 0, 0});
    // Each difference is the magnitude 200, not the wrapped 0 - 200 = 56, which would total 112.
    EXPECT_EQ(zero.Delta(Make<unsigned char>({200, 200, 0}), 1), 144); // 400 mod 256
    // An empty vector yields 0 before the type is looked at, so 7 is not refused here.
    EXPECT_EQ(KvIntVector().Norm(7), 0);
    EXPECT_EQ(KvIntVector().Delta(KvIntVector(), 7), 0);
    EXPECT_EQ(KvIntVector().Sum(-1, -1), 0);
    EXPECT_EQ(ErrorOf([&] { (void)v.Norm(3); }), 3u);
    EXPECT_EQ(ErrorOf([&] { (void)v.Delta(w, -1); }), 3u);
    EXPECT_EQ(ErrorOf([&] { (void)KvIntVector().Min(-1, -1); }), 23u);
    EXPECT_EQ(ErrorOf([&] { (void)KvIntVector().Max(-1, -1); }), 23u);
    // End before first, first past the last index, and end past it; Sum tolerates such ranges,
    // these methods do not.
    const struct
    {
        int first;
        int end;
    } bad[] = {{2, 1}, {3, -1}, {0, 3}};
    for (const auto& r : bad)
    {
        EXPECT_EQ(ErrorOf([&] { (void)v.Norm(0, r.first, r.end); }), 7u) << r.first << r.end;
        EXPECT_EQ(ErrorOf([&] { (void)v.Min(r.first, r.end); }), 7u) << r.first << r.end;
        EXPECT_EQ(ErrorOf([&] { (void)v.Delta(w, 1, r.first, r.end); }), 7u);
    }
}

TEST(KvVectorTmplTest, FillAndLimitOverRanges)
{
    KvIntVector v = Ints({1, 3, 8});
    v.Limit(2, 5, -1, -1);
    EXPECT_EQ(v, Ints({2, 3, 5}));
    v.Fill(9, 1, 1);
    EXPECT_EQ(v, Ints({2, 9, 5}));
    // Limit vectors may differ in length from v: a missing minimum leaves that side open, and the
    // fourth maximum has no element to act on.
    v.Limit(Ints({4}), Ints({6, 6, 6, 6}), -1, -1);
    EXPECT_EQ(v, Ints({4, 6, 5})); // index 0 raised, 1 lowered, 2 has no minimum
    EXPECT_EQ(ErrorOf([&] { v.Fill(0, 1, 0); }), 7u);
    EXPECT_EQ(ErrorOf([&] { v.Fill(0, 0, 3); }), 7u);
    EXPECT_EQ(v, Ints({4, 6, 5}));
    KvIntVector empty;
    empty.Fill(9, -1, -1);
    empty.Limit(1, 2, -1, -1);
    empty.Limit(Ints({1}), Ints({2}), -1, -1);
    EXPECT_EQ(empty.GetDim(), 0);
    // Open bounds accept an empty vector, but an explicit index 0 is already out of range.
    EXPECT_EQ(ErrorOf([&] { empty.Fill(9, 0, 0); }), 7u);
    EXPECT_EQ(ErrorOf([&] { empty.Limit(1, 2, 0, -1); }), 7u);
}

} // namespace file_KvVectorTmplTest
