/*
 * Checks how a KvRefTrafo holds its reference trafo and reference vector, and how a
 * KvSetRefVectorTrafo fills that vector for a trafo further down a chain. The delivering trafo
 * passes a colour on unchanged and stores it in its target, which later reads it beside the colour
 * as altered by the trafos in between. So the chain must take one colour through all its trafos
 * before it starts the next; ExceptionTrafo records its calls to show this.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvTrafoTestKit.h"

namespace file_KvRefTrafoTest
{

namespace
{
const unsigned long kCMYK = 0x434D594B; // 'CMYK'

// A colour exception: outputs its input plus 100 times the reference's first value
// and records what it saw.
class ExceptionTrafo : public KvRefTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    unsigned long GetSrcType() const override { return kCMYK; }
    KvVector Transform(const KvVector& in) override
    {
        KvVector ref = GetRefVector();
        seen.push_back({in, ref});
        KvVector out(in);
        out(0) += 100.0 * ref(0);
        return out;
    }
    struct Seen
    {
        KvVector input;
        KvVector reference;
    };
    // One entry per Transform call, in call order, so the size also counts the calls.
    std::vector<Seen> seen;
};
} // namespace

TEST(KvRefTrafo, HoldsItsReferenceUnderTheAdoptConvention)
{
    KvRefTrafo empty;
    EXPECT_EQ(empty.GetRefTrafo(), nullptr);
    EXPECT_EQ(empty.GetRefVector().GetDim(), 0);
    EXPECT_EQ(empty.GetRefVector().GetType(), 0u);
    EXPECT_STREQ(empty.GetTypeName(), "KvRefTrafo");
    EXPECT_NE(empty.Cast("KvTrafo"), nullptr);

    KitTrafo* a = new KitTrafo(3, 3, 1);
    {
        // With false the holder adds a count of its own, 1 to 2, and the test still has to release
        // a at the end.
        KvRefTrafo holder(a, false);
        EXPECT_EQ(a->RefCount(), 2);
        EXPECT_EQ(holder.GetRefTrafo(), a);

        // Replacing the reference releases the old one and forgets every answer.
        holder.SetProperty(1, 0);
        holder.SetRefTrafo(new KitTrafo(1, 1, 0), true);
        EXPECT_EQ(a->RefCount(), 1);
        EXPECT_EQ(holder.GetRefTrafo()->RefCount(), 1);
        EXPECT_EQ(holder.GetProperty(1), -1);

        holder.SetRefTrafo(a, false);
        EXPECT_EQ(a->RefCount(), 2);
        holder.SetRefTrafo(nullptr, true);
        EXPECT_EQ(holder.GetRefTrafo(), nullptr);
        EXPECT_EQ(a->RefCount(), 1);

        KvVector v(12, kCMYK);
        v.Fill(0.25);
        holder.SetRefVector(v);
        // The holder keeps its own values: refilling v must not reach the 0.25 stored before.
        v.Fill(0.5);
        EXPECT_EQ(holder.GetRefVector().GetDim(), 12);
        EXPECT_EQ(holder.GetRefVector()(11), 0.25);
        EXPECT_EQ(holder.GetRefVector().GetType(), kCMYK);
    }
    a->Delete();
}

TEST(KvSetRefVectorTrafo, LooksLikeAnIdentityInTheTargetsSourceSpace)
{
    ExceptionTrafo* target = new ExceptionTrafo;
    KvSetRefVectorTrafo deliver(target, true);
    EXPECT_EQ(deliver.GetSrcDim(), 4);
    EXPECT_EQ(deliver.GetDstDim(7), 4);
    EXPECT_EQ(deliver.GetSrcType(), kCMYK);
    EXPECT_EQ(deliver.GetDstType(0x52474220), kCMYK);
    EXPECT_STREQ(deliver.GetTypeName(), "KvRefTrafo");
    KvDataBase db;
    deliver.Save(db);
    EXPECT_EQ(db.GetString("Type", "").c_str(), std::string("KvRefTrafo"));

    // Once linked, neither is channel-wise.
    EXPECT_EQ(target->GetProperty(1), -1);
    // The query itself reaches the target: its property 1 changes from -1 to 0 while the deliverer
    // answers.
    EXPECT_EQ(deliver.GetProperty(1), 0);
    EXPECT_EQ(target->GetProperty(1), 0);

    KvVector c(4, kCMYK, 1.0, 2.0, 3.0, 4.0);
    EXPECT_EQ(deliver.Transform(c), c);
    EXPECT_EQ(target->GetRefVector(), c);

    KvSetRefVectorTrafo alone(nullptr, true);
    EXPECT_EQ(alone.GetSrcDim(), 0);
    EXPECT_EQ(alone.GetDstDim(7), 0);
    EXPECT_EQ(alone.GetDstType(kCMYK), 0u);
    EXPECT_EQ(alone.GetProperty(1), 1);
    EXPECT_EQ(alone.Transform(c), c);

    // A target that is not a KvRefTrafo receives nothing; the colour passes.
    KvSetRefVectorTrafo odd(nullptr, true);
    odd.SetRefTrafo(new KitTrafo(4, 4, 0), true);
    EXPECT_EQ(odd.Transform(c), c);
    EXPECT_EQ(odd.GetDstDim(0), 4);
}

TEST(KvSetRefVectorTrafo, ChainHandsEachColourToTheExceptionBeforeTheCorrectedOutput)
{
    ExceptionTrafo* e = new ExceptionTrafo;
    KitTrafo* t = new KitTrafo(4, 4, 10);
    KvTrafoList chain;
    // e is used twice in the chain: the deliverer takes its own count here, and the creator's
    // count goes to the list below, so the test does not delete e. t is added with false and needs
    // the Delete at the end.
    chain.AddBack(new KvSetRefVectorTrafo(e, false), true);
    chain.AddBack(t, false);
    chain.AddBack(e, true);
    EXPECT_EQ(e->RefCount(), 2);

    KvMatrix m(4, 3, kCMYK);
    // The second column repeats the first and its result is reused: two passes serve three
    // columns.
    const double cols[3][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m(r, c) = cols[c][r];
    KvMatrix r = chain.TransformMatrix(m, nullptr);

    ASSERT_EQ(e->seen.size(), 2u);
    EXPECT_EQ(t->transformCalls, 2);
    EXPECT_EQ(e->seen[0].input, KvVector(4, 0, 11.0, 12.0, 13.0, 14.0));
    EXPECT_EQ(e->seen[0].reference, KvVector(4, 0, 1.0, 2.0, 3.0, 4.0));
    EXPECT_EQ(e->seen[1].reference, KvVector(4, 0, 5.0, 6.0, 7.0, 8.0));
    // t adds 10, then e adds 100 times the delivered 1: 1 + 10 + 100 = 111. Column 2 gives 5 + 10
    // + 500 = 515.
    EXPECT_EQ(r.GetColVector(1), KvVector(4, 0, 111.0, 12.0, 13.0, 14.0));
    EXPECT_EQ(r.GetColVector(2), KvVector(4, 0, 515.0, 16.0, 17.0, 18.0));
    EXPECT_EQ(e->GetRefVector(), KvVector(4, 0, 5.0, 6.0, 7.0, 8.0));

    EXPECT_EQ(chain.GetProperty(1), 0);
    t->Delete();
}

} // namespace file_KvRefTrafoTest
