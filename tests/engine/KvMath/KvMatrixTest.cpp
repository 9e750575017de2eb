/*
 * Exercises KvMatrix from storage up to decompositions: sizing, buffers shared between copies
 * until one is written, row and column access, arithmetic, inversion, singular values,
 * pseudo-inverse and the text form. Small matrices come from Rows, larger repeatable ones from
 * Pseudo, and results go through ExpectNear, with tolerance 0 where the arithmetic is exact.
 * Decompositions are judged by multiplying the factors back together, since signs and order of the
 * factors are not fixed. Refused operations are told apart by error number: 3 for sizes, 7 for
 * indices and row or column lengths, 19 for text, 22 for division by zero, 23 for shapes or
 * missing values, 24 for singular matrices.
 */
#include "KvMath/KvMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvMatrixTest
{

namespace
{
// A matrix from rows of values.
KvMatrix Rows(std::initializer_list<std::initializer_list<double>> rows, unsigned long type = 0)
{
    int h = static_cast<int>(rows.size());
    // The first row sets the width, and the test on h keeps an empty list from being read. A
    // longer later row would run into the index check of the matrix; a shorter one leaves zeros at
    // its end.
    int w = h > 0 ? static_cast<int>(rows.begin()->size()) : 0;
    KvMatrix m(h, w, type);
    int r = 0;
    for (const auto& row : rows)
    {
        int c = 0;
        for (double x : row)
            m(r, c++) = x;
        ++r;
    }
    return m;
}

KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

// Types are not compared, so tests that care check GetType themselves. A size mismatch ends this
// helper but not the calling test, and a NaN entry fails at any tolerance.
void ExpectNear(const KvMatrix& a, const KvMatrix& b, double tol)
{
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.Width(), b.Width());
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << "at (" << r << ", " << c << ")";
}

KvMatrix Identity(int n)
{
    KvMatrix m(n, n);
    m.Unit();
    return m;
}

// A reproducible matrix of values in [-1, 1).
KvMatrix Pseudo(int h, int w, unsigned seed)
{
    KvMatrix m(h, w);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
        {
            // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every
            // platform with 32-bit unsigned. The 16 bits taken from the middle map 0 to -1 and
            // 65535 to about 0.99997.
            seed = seed * 1103515245u + 12345u;
            m(r, c) = static_cast<double>((seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
        }
    return m;
}

std::string Text(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Counts the reports and remembers the last fraction; cancels at a given report.
class CountingProgress : public KvProgress
{
public:
    // The default of -1 is never reached, as the count starts at 0 and rises.
    explicit CountingProgress(int cancelAt = -1) : fCancelAt(cancelAt) {}
    void DoProgress(double fraction) override
    {
        ++fCount;
        fLast = fraction;
        // Cancelling works by throwing out of the report. The count is raised first, so cancelAt =
        // 3 stops at the third report and fCount then reads 3.
        if (fCount == fCancelAt) throw KvError(56, nullptr, __FILE__, __LINE__);
    }
    int fCount = 0;
    double fLast = 0.0;
    int fCancelAt;
};
} // namespace

TEST(KvMatrix, SetSizeKeepsTheOverlap)
{
    KvMatrix m = Rows({{1, 2}, {3, 4}}, 7);
    m.SetSize(3, 5);
    ExpectNear(m, Rows({{1, 2, 0, 0, 0}, {3, 4, 0, 0, 0}, {0, 0, 0, 0, 0}}), 0);
    EXPECT_EQ(m.GetType(), 7u);
    // Shrinking keeps the upper left corner.
    m.SetSize(1, 1);
    EXPECT_EQ(m(0, 0), 1.0);
    m.SetSize(0, 0);
    EXPECT_EQ(m.Buffer(), nullptr);
    // A matrix without values has no buffer but still remembers the side that is not zero.
    KvMatrix empty(3, 0);
    EXPECT_EQ(empty.Height(), 3);
    EXPECT_EQ(empty.Buffer(), nullptr);
}

TEST(KvMatrix, NegativeSizesAreRefused)
{
    // A negative size holds no values; refused (3) by every road that sizes a matrix, and
    // a matrix refused a new size keeps its old one.
    for (const std::pair<int, int>& size : {std::pair{-1, 3}, {3, -1}, {-2, -2}})
    {
        // With -2 and -2 the product is 4, so a check of the element count alone would let that
        // pair through.
        const int height = size.first, width = size.second;
        EXPECT_EQ(ErrorOf([&] { KvMatrix m(height, width); }), 3u) << height << " " << width;
        EXPECT_EQ(ErrorOf([&] { KvMatrix m(height, width, 0, KvMatrix::Unfilled{}); }), 3u);
        KvMatrix kept = Rows({{1, 2}});
        EXPECT_EQ(ErrorOf([&] { kept.SetSize(height, width); }), 3u);
        ExpectNear(kept, Rows({{1, 2}}), 0);
    }
}

TEST(KvMatrix, NewStorageStartsAtZero)
{
    // A pooled buffer given back with values in it is handed out again to the next
    // matrix of its size; neither the constructor nor a growing SetSize may show them.
    {
        // The inner block matters: used must be destroyed, and its buffer given back, before the
        // next matrix of the same size is created.
        KvMatrix used(4, 9);
        used.Fill(7.5);
    }
    const KvMatrix m(4, 9, 3);
    EXPECT_EQ(std::count(m.Buffer(), m.Buffer() + 36, 0.0), 36);
    {
        KvMatrix used(5, 6);
        used.Fill(7.5);
    }
    KvMatrix grown = Rows({{1, 2}, {3, 4}});
    grown.SetSize(5, 6);
    // Of the 30 values, the 4 kept from the old matrix are not zero, which leaves 26.
    EXPECT_EQ(std::count(grown.Buffer(), grown.Buffer() + 30, 0.0), 26);
    EXPECT_EQ(grown(1, 1), 4.0);
}

TEST(KvMatrix, CopiesShareUntilWritten)
{
    KvMatrix a = Rows({{1, 2}, {3, 4}});
    KvMatrix b(a);
    EXPECT_EQ(b.Buffer(), a.Buffer());
    // An operation with its neutral operand hands back the shared buffer instead of computing a
    // copy.
    EXPECT_EQ((a + 0.0).Buffer(), a.Buffer());
    EXPECT_EQ((a * 1.0).Buffer(), a.Buffer());
    EXPECT_EQ((a / 1.0).Buffer(), a.Buffer());
    EXPECT_EQ((a ^ 1.0).Buffer(), a.Buffer());

    // The first write separates b from a; without that, a would change along with it.
    b.SetColVector(1, Vec({9, 9}));
    EXPECT_NE(b.Buffer(), a.Buffer());
    ExpectNear(a, Rows({{1, 2}, {3, 4}}), 0);
    ExpectNear(b, Rows({{1, 9}, {3, 9}}), 0);

    KvMatrix c;
    c = a;
    c(0, 0) = -1;
    EXPECT_EQ(a(0, 0), 1.0);
    KvMatrix d(a);
    d.SetType(5); // a new type makes the buffer private
    EXPECT_NE(d.Buffer(), a.Buffer());
    // A sole holder writes in place.
    const double* own = d.Buffer();
    d.Fill(3.0);
    d *= 2.0;
    d(1, 1) = 0.0;
    EXPECT_EQ(d.Buffer(), own);
    EXPECT_EQ(d(0, 0), 6.0);
}

TEST(KvMatrix, ConversionsFromInterfacesAndVectors)
{
    KvVector v = Vec({1, 2, 3});
    v.SetType(4);
    KvMatrix col(v);
    EXPECT_EQ(col.Height(), 3);
    EXPECT_EQ(col.Width(), 1);
    EXPECT_EQ(col.GetType(), 4u);
    EXPECT_EQ(col(2, 0), 3.0);

    KvMatrix a = Rows({{1, 2}, {3, 4}}, 2);
    // The reference to the interface selects the conversion constructor instead of the copy
    // constructor, so the values are copied into a new buffer and not shared.
    const KvMatrixData& data = a;
    KvMatrix fresh(data);
    EXPECT_NE(fresh.Buffer(), a.Buffer());
    ExpectNear(fresh, a, 0);
    EXPECT_EQ(fresh.GetType(), 2u);
    // Source and target are the same object here, so the assignment must not drop or resize its
    // buffer before reading from it.
    fresh = static_cast<const KvMatrixData&>(fresh); // self-assignment: unchanged
    ExpectNear(fresh, a, 0);
}

TEST(KvMatrix, RowsAndColumns)
{
    KvMatrix m = Rows({{1, 2, 3}, {4, 5, 6}}, 3);
    KvVector c = m.GetColVector(1);
    EXPECT_EQ(c.GetDim(), 2);
    EXPECT_EQ(c[1], 5.0);
    EXPECT_EQ(c.GetType(), 3u);
    EXPECT_EQ(m.GetRowVector(1)[2], 6.0);
    m.SetRowVector(0, Vec({7, 8, 9}));
    EXPECT_EQ(m(0, 2), 9.0);

    m.RmvColVector(0);
    ExpectNear(m, Rows({{8, 9}, {5, 6}}), 0);
    m.RmvRowVector(0);
    ExpectNear(m, Rows({{5, 6}}), 0);

    // By now m is 1 x 2, and the lambdas hold it by reference, so the limits they overstep are
    // those of the reduced matrix: column 2, row 1, a column of 2 entries, a row of 1.
    std::vector<std::function<void()>> bad = {
        [&] { m.GetColVector(2); },
        [&] { m.GetRowVector(-1); },
        [&] {
            m.SetColVector(0, Vec({1, 2}));
        },
        [&] { m.SetRowVector(0, Vec({1})); },
        [&] { m.RmvColVector(5); },
        [&] { m.RmvRowVector(1); },
        [&] { m(1, 0) = 0; },
        [&] { (void)static_cast<const KvMatrix&>(m)(0, 2); },
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(ErrorOf(bad[i]), 7u) << "operation " << i;
}

TEST(KvMatrix, WholeMatrixQueries)
{
    KvMatrix m = Rows({{1, -7}, {3, 7}});
    EXPECT_EQ(m.Sum(), 4.0);
    EXPECT_EQ(m.Average(), 1.0);
    EXPECT_EQ(m.Min(), -7.0);
    EXPECT_EQ(m.Max(), 7.0);
    // The entry of largest magnitude keeps its sign: -7 comes before 7, so -7 is returned and not
    // 7.
    EXPECT_EQ(m.AbsMax(), -7.0); // the first on ties
    m.Limit(0, 5);
    ExpectNear(m, Rows({{1, 0}, {3, 5}}), 0);

    KvMatrix empty;
    // The average of nothing is defined as 0, while a minimum or maximum of nothing has no value
    // and is an error.
    EXPECT_EQ(empty.Average(), 0.0);
    EXPECT_EQ(ErrorOf([&] { empty.Min(); }), 23u);
    EXPECT_EQ(ErrorOf([&] { empty.Max(); }), 23u);
    EXPECT_EQ(ErrorOf([&] { empty.AbsMax(); }), 23u);

    EXPECT_TRUE(empty.IsDiagonal());
    EXPECT_FALSE(empty.IsUnit());
    EXPECT_TRUE(empty == KvMatrix());
    EXPECT_TRUE(Identity(3).IsUnit());
    EXPECT_TRUE((Identity(3) * 2.0).IsScalar());
    EXPECT_FALSE((Identity(3) * 2.0).IsUnit());
    EXPECT_TRUE(Rows({{1, 1e-9}, {0, 1}}).IsUnit(1e-6));
    // A matrix that is not square does not count as diagonal, even with zeros everywhere off the
    // diagonal.
    EXPECT_FALSE(Rows({{1, 0, 0}}).IsDiagonal());
    KvMatrix wide(2, 3);
    wide.Identity();
    ExpectNear(wide, Rows({{1, 0, 0}, {0, 1, 0}}), 0);

    // Equality goes by values, so a NaN makes a matrix unequal even to itself; a shortcut for a
    // shared buffer would break this.
    KvMatrix nan = Rows({{std::nan("")}});
    EXPECT_FALSE(nan == nan);
}

TEST(KvMatrix, ArithmeticAndProducts)
{
    KvMatrix a = Rows({{1, 2}, {3, 4}}, 9), b = Rows({{0, 1}, {1, 0}});
    KvMatrix p = a * b;
    ExpectNear(p, Rows({{2, 1}, {4, 3}}), 0);
    // A matrix product and a transpose drop the type, while matrix times vector below passes on
    // the type of the matrix.
    EXPECT_EQ(p.GetType(), 0u);
    KvMatrix t = ~Rows({{1, 2, 3}}, 9);
    ExpectNear(t, Rows({{1}, {2}, {3}}), 0);
    EXPECT_EQ(t.GetType(), 0u);

    KvVector mv = a * Vec({1, 1});
    EXPECT_EQ(mv[0], 3.0);
    EXPECT_EQ(mv[1], 7.0);
    EXPECT_EQ(mv.GetType(), 9u);
    KvVector vm = Vec({1, 1}) * a;
    EXPECT_EQ(vm[0], 4.0);
    EXPECT_EQ(vm[1], 6.0);

    ExpectNear(a + b, Rows({{1, 3}, {4, 4}}), 0);
    ExpectNear(a - b, Rows({{1, 1}, {2, 4}}), 0);
    ExpectNear(a + 1.0, Rows({{2, 3}, {4, 5}}), 0);
    ExpectNear(a - 1.0, Rows({{0, 1}, {2, 3}}), 0);
    ExpectNear(2.0 * a, Rows({{2, 4}, {6, 8}}), 0);
    ExpectNear(a / 2.0, Rows({{0.5, 1}, {1.5, 2}}), 0);
    // The power applies to the entries one by one; the matrix product a * a would be {{7, 10},
    // {15, 22}}.
    ExpectNear(a ^ 2.0, Rows({{1, 4}, {9, 16}}), 0);
    // Adds 2 * {1, -1} to each column, so row 0 rises by 2 and row 1 falls by 2.
    ExpectNear(AddColVector(a, 2.0, Vec({1, -1})), Rows({{3, 4}, {1, 2}}), 0);

    KvMatrix c = a;
    c += 1;
    c -= 2;
    c *= 3;
    c /= 3;
    // The steps come to (x + 1 - 2) * 3 / 3 = x - 1, with a small tolerance for rounding in the
    // multiplication and division.
    ExpectNear(c, a - 1.0, 1e-15);

    EXPECT_EQ(ErrorOf([&] { a* Rows({{1, 2}}); }), 23u);
    EXPECT_EQ(ErrorOf([&] { a* Vec({1}); }), 23u);
    EXPECT_EQ(ErrorOf([&] { Vec({1}) * a; }), 23u);
    EXPECT_EQ(ErrorOf([&] { a + Rows({{1}}); }), 23u);
    EXPECT_EQ(ErrorOf([&] { AddColVector(a, 1, Vec({1})); }), 23u);
    EXPECT_EQ(ErrorOf([&] { a / 0.0; }), 22u);
    EXPECT_EQ(ErrorOf([&] { c /= 0.0; }), 22u);
}

TEST(KvMatrix, Pivot)
{
    KvMatrix m = Rows({{0, 1}, {3, 4}});
    // Pivot finds the entry of largest magnitude in the column, moves its row up to the diagonal
    // and returns where it was found. It returns -1 when the column holds only zeros or the matrix
    // is empty.
    EXPECT_EQ(m.Pivot(0), 1);
    ExpectNear(m, Rows({{3, 4}, {0, 1}}), 0);
    KvMatrix n = Rows({{5, 1}, {3, 4}});
    EXPECT_EQ(n.Pivot(0), 0);
    KvMatrix z = Rows({{0, 1}, {0, 4}});
    EXPECT_EQ(z.Pivot(0), -1);
    KvMatrix tie = Rows({{1, 0}, {-2, 0}, {2, 0}});
    EXPECT_EQ(tie.Pivot(0), 1); // the first of equal magnitudes
    EXPECT_EQ(KvMatrix().Pivot(0), -1);
}

TEST(KvMatrix, Inverse)
{
    // The flag chooses how failure is told: false returns an empty matrix, true throws 23 for a
    // shape that is not square and 24 for a singular matrix. The operator ! throws as well.
    EXPECT_EQ(Rows({{1, 2, 3}, {4, 5, 6}}).Inv(false).Buffer(), nullptr);
    EXPECT_EQ(ErrorOf([] { Rows({{1, 2, 3}, {4, 5, 6}}).Inv(true); }), 23u);
    KvMatrix singular = Rows({{1, 2}, {2, 4}});
    KvMatrix none = singular.Inv(false);
    EXPECT_EQ(none.Height(), 0);
    EXPECT_EQ(none.Buffer(), nullptr);
    EXPECT_EQ(ErrorOf([&] { singular.Inv(true); }), 24u);
    EXPECT_EQ(ErrorOf([&] { !Rows({{0}}); }), 24u);
    EXPECT_EQ(ErrorOf([] { Rows({{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}).Inv(true); }), 24u);
    EXPECT_EQ(ErrorOf(
                  [] {
                      // Rows 0 and 1 are equal. Elimination with row exchanges still finds pivots
                      // for the first three columns, and the missing one shows up in the last.
                      Rows({{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}).Inv(true);
                  }),
              24u);
    EXPECT_EQ(KvMatrix().Inv(true).Height(), 0);

    // A permutation with a zero in the first pivot position: its inverse is its
    // transpose, which the row exchanges must find.
    KvMatrix perm = Rows({{0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}, 5);
    KvMatrix inv = perm.Inv(true);
    // The tolerance can be 0 because the inverse of a permutation involves only zeros and ones.
    ExpectNear(inv, ~perm, 0);
    EXPECT_EQ(inv.GetType(), 0u);

    // Closed forms and elimination agree with the identity for sizes 1 to 6.
    for (int n = 1; n <= 6; ++n)
    {
        KvMatrix a = Pseudo(n, n, 17u + n);
        for (int i = 0; i < n; ++i)
            a(i, i) += 2.0; // well conditioned
        // Checked as a right inverse here and as a left inverse below; ! binds tighter than *, so
        // the next product is (!a) * a.
        ExpectNear(a * a.Inv(true), Identity(n), 1e-12);
        ExpectNear(!a * a, Identity(n), 1e-12);
    }
}

TEST(KvMatrix, SingularValueDecomposition)
{
    KvMatrix a = Rows({{3, 2, 2}, {2, 3, -2}});
    KvMatrix U, W, V;
    a.SVD(U, W, V);
    // For a wide matrix the number of singular values is the height, so U and W are 2 x 2 and V is
    // 3 x 2.
    EXPECT_EQ(U.Height(), 2);
    EXPECT_EQ(U.Width(), 2);
    EXPECT_EQ(W.Height(), 2);
    EXPECT_EQ(W.Width(), 2);
    EXPECT_EQ(V.Height(), 3);
    EXPECT_EQ(V.Width(), 2);
    ExpectNear(U * W * ~V, a, 1e-12);
    // Sorted first, as the order of singular values is not relied on. The expected 3 and 5 are the
    // square roots of 9 and 25, the eigenvalues of a * ~a = {{17, 8}, {8, 17}}.
    std::vector<double> sv = {W(0, 0), W(1, 1)};
    std::sort(sv.begin(), sv.end());
    EXPECT_NEAR(sv[0], 3.0, 1e-12);
    EXPECT_NEAR(sv[1], 5.0, 1e-12);
    EXPECT_TRUE(W.IsDiagonal());

    // Tall, square and rank-deficient matrices: orthonormal factors, non-negative
    // singular values, exact reconstruction.
    KvMatrix rankOne = Rows({{1, 2}, {2, 4}, {3, 6}});
    for (const KvMatrix& m : {Pseudo(7, 4, 3u), Pseudo(5, 5, 11u), rankOne})
    {
        m.SVD(U, W, V);
        ExpectNear(U * W * ~V, m, 1e-12);
        // This also holds for the matrix of rank one: its second singular value is 0, yet the
        // matching column of U must still be a unit vector orthogonal to the first.
        ExpectNear(~U * U, Identity(m.Width()), 1e-12);
        ExpectNear(~V * V, Identity(m.Width()), 1e-12);
        for (int i = 0; i < W.Height(); ++i)
            EXPECT_GE(W(i, i), 0.0);
    }

    // The outputs may be the matrix itself.
    KvMatrix self = Pseudo(4, 3, 5u), copy = self;
    // U replaces the input here, so copy keeps the original values for the comparison; the two
    // share a buffer until self is written.
    self.SVD(self, W, V);
    ExpectNear(self * W * ~V, copy, 1e-12);

    KvMatrix eu, ew, ev;
    KvMatrix().SVD(eu, ew, ev);
    EXPECT_EQ(eu.Buffer(), nullptr);
    EXPECT_EQ(ew.Buffer(), nullptr);
    EXPECT_EQ(ev.Buffer(), nullptr);
}

TEST(KvMatrix, SvdReportsProgressAndCanBeCancelled)
{
    KvMatrix a = Pseudo(6, 4, 9u), U, W, V;
    CountingProgress progress;
    a.SVD(U, W, V, &progress);
    // The matrix has n = 4 columns, hence 8 reports.
    EXPECT_EQ(progress.fCount, 8); // 2n reports
    EXPECT_NEAR(progress.fLast, 1.0, 1e-12);

    CountingProgress cancel(3);
    // The pseudo-inverse hands its progress on to the decomposition, and the error thrown at the
    // third report reaches the caller unchanged.
    EXPECT_EQ(ErrorOf([&] { a.PseudoInv(1e-6, &cancel); }), 56u);
}

TEST(KvMatrix, PseudoInverse)
{
    KvMatrix a = Rows({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
    ExpectNear(a.PseudoInv(), a.Inv(), 1e-12);
    // The singular value 0 is left out instead of inverted, so a singular matrix still gets a
    // finite result.
    ExpectNear(Rows({{1, 0}, {0, 0}}).PseudoInv(), Rows({{1, 0}, {0, 0}}), 1e-15);
    KvMatrix col = Rows({{1}, {2}, {2}});
    // For a single column the result is its transpose over its squared length, 1 + 4 + 4 = 9.
    ExpectNear(col.PseudoInv(1e-6), Rows({{1.0 / 9, 2.0 / 9, 2.0 / 9}}), 1e-15);
    EXPECT_EQ(KvMatrix(0, 3).PseudoInv().Width(), 3);

    // Least squares: the line through three points.
    KvMatrix design = Rows({{1, 0}, {1, 1}, {1, 2}});
    // The points (0, 1), (1, 3) and (2, 5) lie exactly on 1 + 2x, so the least-squares solution
    // has no residual.
    KvVector x = KvSoveLinear(design, Vec({1, 3, 5}));
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
}

TEST(KvMatrix, MatrixTextWrite)
{
    KvMatrix unit = Identity(2);
    // The header is height, width and type. The default format writes six decimals and a space
    // after each value; a format of the caller's must bring its own separator, like the comma
    // below.
    EXPECT_EQ(Text(unit.GetString(nullptr, 2)), "2 2 0 \n1.000000 0.000000 \n0.000000 1.000000 \n");
    EXPECT_EQ(Text(unit.GetString(nullptr, 1)), "1.000000 0.000000 0.000000 1.000000 ");
    EXPECT_EQ(Text(Rows({{0.5}}, 3).GetString("%g,")), "1 1 3 0.5,");
}

TEST(KvMatrix, MatrixTextRead)
{
    KvMatrix m;
    // Line breaks count as any other white space, and reading stops after 2 * 3 values, so the
    // text behind them is ignored.
    m.SetString("2 3 5 1 2 3\n4 5 6 trailing text");
    EXPECT_EQ(m.GetType(), 5u);
    ExpectNear(m, Rows({{1, 2, 3}, {4, 5, 6}}), 0);

    // Round trip, and a fixed size read without header.
    KvMatrix back;
    // The exact round trip depends on the values being whole numbers: the default format would cut
    // others to six decimals.
    back.SetString(m.GetString(nullptr, 2));
    ExpectNear(back, m, 0);
    KvMatrix fixed(3, 3);
    fixed.SetString("1 0 0 0 1 0 0 0 1", KvMatrix::kTextNoHeader);
    EXPECT_TRUE(fixed.IsUnit());

    struct Case
    {
        const char* text;
        int flags;
    };
    const Case bad[] = {
        {"2 2", 0},                   // header cut short
        {"x 2 2 1 2 3 4", 0},         // header not numeric
        {"2 2 0 1 2 3", 0},           // one number missing
        {"2 2 0 1 2 x 4", 0},         // a word instead of a number
        {"100000 100000 0 1 2 3", 0}, // declared size far beyond the text
        {"3000000000 1 0 1", 0},      // size out of range
        {"999999999 -1 0", 0},        // a negative side (the other would still be walked)
        {"-2 3 0 1 2 3 4 5 6", 0},
        {"1 2 3 4 5 6 7 8", 1},       // nine numbers expected
    };
    for (const Case& c : bad)
    {
        // Without a header the size comes from the target, so the case with flags needs a 3 x 3
        // matrix; the others start from a 1 x 1 matrix that the header would resize.
        KvMatrix target = c.flags ? KvMatrix(3, 3) : Rows({{1}});
        EXPECT_EQ(ErrorOf([&] { target.SetString(c.text, c.flags); }), 19u) << c.text;
    }
    // The oversized header is refused before the matrix changes.
    KvMatrix kept = Rows({{7}});
    EXPECT_EQ(ErrorOf([&] { kept.SetString("100000 100000 0 1"); }), 19u);
    ExpectNear(kept, Rows({{7}}), 0);

    // An empty matrix keeps its sides (it reads back as written), however long the
    // one that is not zero.
    KvMatrix empty;
    // The product of the sides is 0, so a header with a huge side passes where 100000 x 100000 is
    // refused for lack of text.
    empty.SetString("999999929 0 4");
    EXPECT_EQ(empty.Height(), 999999929);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.GetType(), 4u);
    EXPECT_EQ(Text(empty.GetString(nullptr, KvMatrix::kTextLines)), "999999929 0 4 \n");
}

// Values that poison every convergence test (NaN, infinities) still end the
// decomposition after a bounded number of sweeps, inside the buffers.
TEST(KvMatrix, SvdOfNonFiniteValuesTerminates)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf})
    {
        KvMatrix a = Rows({{1, 2, 3}, {4, bad, 6}, {7, 8, 10}, {1, 1, 1}}), U, W, V;
        a.SVD(U, W, V);
        // Only the shapes are checked, because the factors of such a matrix have no meaningful
        // values.
        EXPECT_EQ(U.Height(), 4);
        EXPECT_EQ(W.Height(), 3);
        EXPECT_EQ(V.Height(), 3);
        // Here the bad value sits in the very first entry, so it enters the computation from the
        // first column on.
        KvMatrix first = Rows({{bad, 2}, {3, 4}});
        first.SVD(U, W, V);
        EXPECT_EQ(W.Height(), 2);
    }
}

} // namespace file_KvMatrixTest
