/*
 * Checks how a KvTrafoList runs its members in sequence over single vectors, matrices, colour
 * planes and whole images, and how it counts references to them. The chains are built from kit
 * transforms that add a constant and log the calls they get, so a test can compare both the values
 * and the route taken to them. Expected pixels come from applying the same kits by hand, outside
 * the chain. Ownership follows the bool passed when adding: true hands the caller's reference to
 * the chain, false makes the chain take one more. Failures are compared as numbers, with 0
 * standing for a call that threw nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvTrafoListTest
{

namespace
{
const unsigned long kRGB = 0x52474220;  // 'RGB '
const unsigned long kCMYK = 0x434D594B; // 'CMYK'

// Returns the members in chain order as borrowed pointers. Reading them adds no reference: a count
// checked right after a call still holds just the owners' references.
std::vector<KvTrafo*> Members(const KvTrafoList& chain)
{
    std::vector<KvTrafo*> out;
    for (int i = 0; i < chain.Size(); ++i)
        out.push_back(chain.GetTrafo(i));
    return out;
}

// Fails in its plane worker.
class FailingTrafo : public KitTrafo
{
public:
    // Takes and gives 3 channels, so it fits behind a 3-channel member and the chain gets as far
    // as calling the worker.
    FailingTrafo() : KitTrafo(3, 3, 0) {}
    void MatchPlanes8(long, unsigned char**, unsigned char**, long*, long*, KvProgress*) override
    {
        throw KvError(45);
    }
};

// A chain of three kit members 3 -> 4 -> 2 -> 3 channels.
struct Chain3
{
    Chain3()
    {
        // The chain adopts the three kits, so it holds their sole references and the raw pointers
        // a, b and c are valid just as long as the chain keeps its members.
        a = new KitTrafo(3, 4, 1);
        // The one member with a colour type of its own. The type must survive c, which names none,
        // to come out at the end of the chain.
        b = new KitTrafo(4, 2, 2, kCMYK);
        c = new KitTrafo(2, 3, 3);
        chain.AddBack(a, true);
        chain.AddBack(b, true);
        chain.AddBack(c, true);
    }
    template <class T> void Apply(const T* in, T* out) const
    {
        // Sized for the outputs of a (4) and b (2); changing the channel counts in the constructor
        // means changing these too.
        T x[4], y[2];
        a->Apply(in, x);
        b->Apply(x, y);
        c->Apply(y, out);
    }
    KvTrafoList chain;
    KitTrafo* a;
    KitTrafo* b;
    KitTrafo* c;
};
} // namespace

TEST(KvTrafoList, EmptyChainIsAnIdentity)
{
    KvTrafoList chain;
    EXPECT_EQ(chain.Size(), 0);
    EXPECT_EQ(chain.GetSrcDim(), 0);
    EXPECT_EQ(chain.GetSrcType(), 0u);
    // With no member to ask, the caller's argument comes back as the answer, here and for the type
    // below.
    EXPECT_EQ(chain.GetDstDim(5), 5);
    EXPECT_EQ(chain.GetDstType(kRGB), kRGB);
    EXPECT_EQ(chain.GetProperty(1), 1);
    EXPECT_TRUE(chain.CanMatch8());
    EXPECT_FALSE(chain.CanMatch16());
    EXPECT_STREQ(chain.GetTypeName(), "KvTrafoList");

    KvVector v(3, kRGB, 1.0, 2.0, 3.0);
    EXPECT_EQ(chain.Transform(v), v);
    KvMatrix m(3, 2, kRGB);
    m.Fill(7.0);
    KitProgress progress;
    KvMatrix r = chain.TransformMatrix(m, &progress);
    EXPECT_EQ(r, m);
    // Checked apart from the values: vector equality ignores the type, as a later test shows by
    // comparing a CMYK result with a type 0 vector.
    EXPECT_EQ(r.GetType(), kRGB);
    EXPECT_TRUE(progress.reports.empty());

    // Matching through an empty chain reads and writes nothing.
    unsigned char image[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    chain.Match8(2, 2, image, image, 3, 3, nullptr);
    EXPECT_EQ(image[11], 12);

    // Access to a member that is not there is an error, not a silent no-op, and that includes
    // removing from an empty chain.
    const std::vector<std::function<void()>> misuse = {
        [&] { chain.RmvBack(); }, [&] { chain.RmvFront(); }, [&] { chain.Front(); },
        [&] { chain.Back(); }, [&] { chain.GetTrafo(0); }};
    for (const auto& f : misuse)
        EXPECT_EQ(ErrorCode(f), 7);
}

TEST(KvTrafoList, BuildingTakesReferencesUnderTheAdoptConvention)
{
    KitTrafo* a = new KitTrafo(3, 3, 1);
    KitTrafo* b = new KitTrafo(3, 3, 2);
    {
        // Null arguments are skipped, so the size is 2. With false, each kit has two owners: this
        // test and the chain.
        KvTrafoList chain(a, nullptr, b, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(Members(chain), (std::vector<KvTrafo*>{a, b}));
        EXPECT_EQ(a->RefCount(), 2);

        chain.AddBack(nullptr, true);
        chain.AddFront(nullptr, false);
        EXPECT_EQ(chain.Size(), 2);

        // The same kit may appear twice, and each place in the chain holds its own reference: the
        // test, the front and the third place make 3 for b.
        chain.AddFront(b, false);
        chain.AddBack(new KitTrafo(3, 3, 4), true);
        EXPECT_EQ(chain.Size(), 4);
        EXPECT_EQ(chain.Front(), b);
        EXPECT_EQ(b->RefCount(), 3);
        // The adopted kit has no owner but the chain, hence 1. The RmvBack below gives up that
        // last reference, so the kit must not be used afterwards.
        EXPECT_EQ(chain.Back()->RefCount(), 1);
        // Four members make 0 to 3 the valid indices; 4 and -1 test both edges.
        EXPECT_EQ(ErrorCode([&] { chain.GetTrafo(4); }), 7);
        EXPECT_EQ(ErrorCode([&] { chain.GetTrafo(-1); }), 7);

        chain.RmvFront();
        EXPECT_EQ(b->RefCount(), 2);
        chain.RmvBack();
        EXPECT_EQ(Members(chain), (std::vector<KvTrafo*>{a, b}));

        // The copy shares the members and takes its own references. Clearing the original
        // therefore leaves a with 2, the test's and the copy's.
        KvTrafoList copy(chain);
        chain.Clear();
        EXPECT_EQ(chain.Size(), 0);
        EXPECT_EQ(a->RefCount(), 2);
        EXPECT_EQ(Members(copy), (std::vector<KvTrafo*>{a, b}));
    }
    // The copy has gone with the scope, which leaves the references from new; the test gives these
    // back itself.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    a->Delete();
    b->Delete();
}

TEST(KvTrafoList, AddListFlattensNestedChains)
{
    KvTrafo* a = new KitTrafo(3, 3, 1);
    KvTrafo* b = new KitTrafo(3, 3, 2);
    KvTrafo* c = new KitTrafo(3, 3, 3);
    KvTrafo* d = new KitTrafo(3, 3, 4);
    // Adopted from the inside out: middle owns inner and outer owns middle, so nothing here needs
    // to be deleted by hand.
    KvTrafoList* inner = new KvTrafoList(c, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    KvTrafoList* middle = new KvTrafoList(b, inner, nullptr, nullptr, nullptr, nullptr, true);
    KvTrafoList outer(a, middle, d, nullptr, nullptr, nullptr, true);

    KvTrafoList flat;
    // With true, nested chains are replaced by their members at any depth: c sits two levels down
    // and still ends up directly in flat.
    flat.AddList(&outer, true);
    EXPECT_EQ(Members(flat), (std::vector<KvTrafo*>{a, b, c, d}));
    KvTrafoList nested;
    nested.AddList(&outer, false);
    EXPECT_EQ(Members(nested), (std::vector<KvTrafo*>{a, middle, d}));
    EXPECT_EQ(Members(outer), (std::vector<KvTrafo*>{a, middle, d}));
    // One reference from inner and one from flat. The chain named nested holds middle as a whole
    // and so adds none to c.
    EXPECT_EQ(c->RefCount(), 2);

    // The count is read first: adding a chain to itself doubles it.
    nested.AddList(&nested, false);
    EXPECT_EQ(Members(nested), (std::vector<KvTrafo*>{a, middle, d, a, middle, d}));
    nested.AddList(nullptr, true);
    EXPECT_EQ(nested.Size(), 6);

    // Nesting does not change the result.
    KvVector v(3, 0, 1.0, 2.0, 3.0);
    EXPECT_EQ(outer.Transform(v), flat.Transform(v));
    // The four kits add 1 + 2 + 3 + 4 = 10 to every channel.
    EXPECT_EQ(flat.Transform(v), KvVector(3, 0, 11.0, 12.0, 13.0));
}

TEST(KvTrafoList, PassesDimensionsTypesAndColoursThroughTheMembers)
{
    Chain3 k;
    EXPECT_EQ(k.chain.GetSrcDim(), 3);
    EXPECT_EQ(k.chain.GetDstDim(0), 3);
    EXPECT_EQ(k.chain.GetDstType(kRGB), kCMYK);

    // A kit with fewer inputs than outputs starts again at its first input. So a gives (1+1, 2+1,
    // 3+1, 1+1), b keeps two channels and adds 2, and c gives (4+3, 5+3, 4+3).
    KvVector out = k.chain.Transform(KvVector(3, kRGB, 1.0, 2.0, 3.0));
    // (1,2,3) -> (2,3,4,2) -> (4,5) -> (7,8,7)
    EXPECT_EQ(out, KvVector(3, 0, 7.0, 8.0, 7.0));
    EXPECT_EQ(out.GetType(), kCMYK);

    // Each distinct column runs through every member; repeats through none.
    KvMatrix m(3, 3, kRGB);
    m.Fill(1.0);
    m(0, 2) = 5.0;
    KvMatrix r = k.chain.TransformMatrix(m, nullptr);
    // One call from the Transform above plus two for the matrix, whose columns 0 and 1 are equal.
    // The counts must be read before the last check, which calls Transform again.
    EXPECT_EQ(k.a->transformCalls, 3);
    EXPECT_EQ(k.c->transformCalls, 3);
    EXPECT_EQ(r.GetType(), kCMYK);
    EXPECT_EQ(r.GetColVector(2), k.chain.Transform(m.GetColVector(2)));
}

TEST(KvTrafoList, PropertiesAreTheFirstMemberAnswerThatIsNotOne)
{
    struct Case
    {
        std::vector<int> answers;
        int expected;
        int asked; // members asked
    };
    // An answer of 1 is neutral and passes the question on; any other ends the search. For {1, -1,
    // 0} the second member decides with -1 and the third is not asked.
    const Case cases[] = {
        {{1, 1, 1}, 1, 3}, {{0, 1, 1}, 0, 1}, {{1, -1, 0}, -1, 2}, {{1, 1, 7}, 7, 3}, {{}, 1, 0},
    };
    for (const Case& k : cases)
    {
        for (int index : {1, 3, 4, 5})
        {
            KvTrafoList chain;
            std::vector<KitTrafo*> kits;
            for (int answer : k.answers)
            {
                kits.push_back(new KitTrafo(1, 1, 0));
                kits.back()->SetProperty(index, answer);
                chain.AddBack(kits.back(), true);
            }
            EXPECT_EQ(chain.GetProperty(index), k.expected);
            int asked = 0;
            for (KitTrafo* kit : kits)
                asked += kit->propertyCalls;
            EXPECT_EQ(asked, k.asked);
            // The members are asked again on every call.
            if (!kits.empty())
            {
                // Changed after the calls were counted, so the count above stays true. The new 9
                // comes from the first member and wins at once, which a remembered answer would
                // miss.
                kits[0]->SetProperty(index, 9);
                EXPECT_EQ(chain.GetProperty(index), 9);
            }
        }
    }
    // Other indices are the chain's own.
    KvTrafoList chain(new KitTrafo(1, 1, 0), nullptr, nullptr, nullptr, nullptr, nullptr, true);
    // The member's 5 must not show through: the chain answers -1 without it.
    chain.GetTrafo(0)->SetProperty(2, 5);
    EXPECT_EQ(chain.GetProperty(2), -1);
    EXPECT_EQ(chain.GetProperty(6), -1);
}

TEST(KvTrafoList, MatchCapabilities)
{
    KitTrafo* a = new KitTrafo(3, 3, 1);
    KitTrafo* b = new KitTrafo(3, 3, 1);
    KvTrafoList one(a, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(one.CanMatch8());
    EXPECT_TRUE(one.CanMatch16());
    KvTrafoList two(a, b, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(two.CanMatch8());
    // 16-bit capability is reported for a single member but not for two, though both kits can do
    // it. Match16 itself still works on longer chains, as the image test shows.
    EXPECT_FALSE(two.CanMatch16());
    b->canMatch = false;
    EXPECT_FALSE(two.CanMatch8());
    a->Delete();
    b->Delete();
}

TEST(KvTrafoList, OneMemberGetsThePlaneCallUnchanged)
{
    KitTrafo* a = new KitTrafo(3, 3, 1);
    KvTrafoList chain(a, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    unsigned short pixels[30] = {};
    // Interleaved pixels seen as planes: the pointers start one entry apart and step by 3. The
    // same planes serve as source and target, so the run is in place.
    unsigned short* src[3] = {pixels, pixels + 1, pixels + 2};
    long stride[3] = {3, 3, 3};
    KitProgress progress;
    chain.MatchPlanes16(10, src, src, stride, stride, &progress);
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].count, 10);
    EXPECT_EQ(a->calls[0].src0, pixels);
    // A lone member gets the caller's progress object; in longer chains the members get null.
    EXPECT_EQ(a->calls[0].progress, &progress);
    // Entry 29 is the third channel of the last pixel, 9 * 3 + 2, so the run reached its end.
    EXPECT_EQ(pixels[29], 1);
}

TEST(KvTrafoList, ShortRunsGoPixelByPixelLongRunsThroughTwoBuffers)
{
    Chain3 k;
    unsigned char in[30], out[30];
    // The largest input is 29 * 7 = 203 and the chain adds 6, so no value leaves the 8-bit range.
    for (int i = 0; i < 30; ++i)
        in[i] = static_cast<unsigned char>(i * 7);
    unsigned char* src[3] = {in, in + 1, in + 2};
    unsigned char* dst[3] = {out, out + 1, out + 2};
    long stride[3] = {3, 3, 3};

    // 9 pixels: every member sees one pixel at a time, in place, without progress.
    KitProgress progress;
    k.chain.MatchPlanes8(9, src, dst, stride, stride, &progress);
    ASSERT_EQ(k.a->calls.size(), 9u);
    ASSERT_EQ(k.c->calls.size(), 9u);
    EXPECT_EQ(k.b->calls[0].count, 1);
    EXPECT_EQ(k.b->calls[0].src0, k.b->calls[0].dst0);
    EXPECT_EQ(k.b->calls[0].progress, nullptr);
    // The caller's pointer array must come back as it was, since the 10-pixel run below uses it
    // again.
    EXPECT_EQ(src[0], in);
    for (int p = 0; p < 9; ++p)
    {
        unsigned char expected[3];
        k.Apply(in + 3 * p, expected);
        EXPECT_EQ(0, std::memcmp(expected, out + 3 * p, 3)) << p;
    }

    // 10 pixels: one call each; A after the first member, B after the second.
    for (KitTrafo* t : {k.a, k.b, k.c})
        t->calls.clear();
    k.chain.MatchPlanes8(10, src, dst, stride, stride, &progress);
    ASSERT_EQ(k.a->calls.size(), 1u);
    ASSERT_EQ(k.b->calls.size(), 1u);
    ASSERT_EQ(k.c->calls.size(), 1u);
    EXPECT_EQ(k.a->calls[0].count, 10);
    EXPECT_EQ(k.a->calls[0].src0, in);
    EXPECT_EQ(k.a->calls[0].dstStride0, 4); // buffer A holds 4 channels
    EXPECT_EQ(k.b->calls[0].src0, k.a->calls[0].dst0);
    EXPECT_EQ(k.b->calls[0].dstStride0, 2); // buffer B holds 2 channels
    EXPECT_NE(k.b->calls[0].dst0, k.a->calls[0].dst0);
    EXPECT_EQ(k.c->calls[0].src0, k.b->calls[0].dst0);
    EXPECT_EQ(k.c->calls[0].dst0, out);
    EXPECT_EQ(k.c->calls[0].progress, nullptr);
    for (int p = 0; p < 10; ++p)
    {
        unsigned char expected[3];
        k.Apply(in + 3 * p, expected);
        EXPECT_EQ(0, std::memcmp(expected, out + 3 * p, 3)) << p;
    }
}

TEST(KvTrafoList, MatchesImagesThroughTheWalk)
{
    // Short and long runs, both depths, with the buffers reused across runs of
    // growing length.
    for (auto [w, h] : {std::pair<long, long>{5, 3}, {25, 30}, {300, 21}, {3, 400}})
    {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Chain3 k;
        // The output has four entries a pixel for three channels. The fourth holds 0xEE and shows
        // any write into the gap.
        std::vector<unsigned char> in8(w * h * 3), out8(w * h * 4, 0xEE);
        std::vector<unsigned short> in16(w * h * 3), out16(w * h * 4, 0xEE);
        for (size_t i = 0; i < in8.size(); ++i)
        {
            in8[i] = static_cast<unsigned char>((i * 37) % 251);
            in16[i] = static_cast<unsigned short>((i * 7919) % 65521);
        }
        // The last two numbers are the entries skipped after each pixel: none in the source, one
        // in the target.
        k.chain.Match8(w, h, in8.data(), out8.data(), 0, 1, nullptr);
        k.chain.Match16(w, h, in16.data(), out16.data(), 0, 1, nullptr);
        for (long p = 0; p < w * h; ++p)
        {
            unsigned char e8[3];
            unsigned short e16[3];
            k.Apply(&in8[p * 3], e8);
            k.Apply(&in16[p * 3], e16);
            ASSERT_EQ(0, std::memcmp(e8, &out8[p * 4], 3)) << p;
            ASSERT_EQ(0, std::memcmp(e16, &out16[p * 4], 6)) << p;
            ASSERT_EQ(out8[p * 4 + 3], 0xEE);
            ASSERT_EQ(out16[p * 4 + 3], 0xEE);
        }
    }
}

TEST(KvTrafoList, SeventyChannelsAnywhereButAtTheEndOfALongRunFail)
{
    std::vector<unsigned char> in(70 * 20, 1), out(70 * 20, 0);
    unsigned char* src[64];
    unsigned char* dst[64];
    long stride[64];
    for (int c = 0; c < 64; ++c)
    {
        src[c] = in.data() + c;
        dst[c] = out.data() + c;
        stride[c] = 70;
    }

    // [A, B, C] with B giving 70 channels: every run length fails, before any write.
    KvTrafoList middle(new KitTrafo(3, 3, 1), new KitTrafo(3, 70, 1), new KitTrafo(70, 3, 1),
                       nullptr, nullptr, nullptr, true);
    // Two lengths on each side of the switch between pixel-by-pixel and buffered runs, which lies
    // between 9 and 10.
    for (long count : {1L, 9L, 10L, 20L})
        EXPECT_EQ(ErrorCode([&] { middle.MatchPlanes8(count, src, dst, stride, stride, nullptr); }),
                  6)
            << count;
    std::vector<unsigned char> image(30 * 30 * 3, 1);
    EXPECT_EQ(ErrorCode([&] { middle.Match8(30, 30, image.data(), image.data(), 0, 0, nullptr); }),
              6);
    EXPECT_EQ(image, std::vector<unsigned char>(30 * 30 * 3, 1));
    EXPECT_EQ(out, std::vector<unsigned char>(70 * 20, 0));
    // Single colours have no such limit: the same chain passes through 70 channels and adds 1
    // three times.
    EXPECT_EQ(middle.Transform(KvVector(3, 0, 1.0, 2.0, 3.0)), KvVector(3, 0, 4.0, 5.0, 6.0));

    // Only the last member gives 70 channels: short runs fail, long runs write to the
    // caller's planes.
    KvTrafoList last(new KitTrafo(3, 3, 1), new KitTrafo(3, 3, 1), new KitTrafo(3, 70, 1), nullptr,
                     nullptr, nullptr, true);
    // Short runs put the last member's output in the chain's own pixel store too, so 70 channels
    // fail there even at the end.
    EXPECT_EQ(ErrorCode([&] { last.MatchPlanes8(9, src, dst, stride, stride, nullptr); }), 6);
    // The kit worker writes its 70 channels through the first 64 planes only when
    // given them; give it a full set by hand.
    unsigned char* dst70[70];
    long stride70[70];
    for (int c = 0; c < 70; ++c)
    {
        dst70[c] = out.data() + c;
        stride70[c] = 70;
    }
    EXPECT_EQ(ErrorCode([&] { last.MatchPlanes8(10, src, dst70, stride, stride70, nullptr); }), 0);
    // Channel 69 of the first pixel reads input 69 % 3 = 0, which is 1, and three members add 1
    // each.
    EXPECT_EQ(out[69], 4);
    EXPECT_EQ(last.Transform(KvVector(3, 0, 1.0, 2.0, 3.0)).GetDim(), 70);
}

TEST(KvTrafoList, MemberErrorsPassThroughAndBuffersAreReleased)
{
    KvTrafoList chain(new KitTrafo(3, 3, 1), new FailingTrafo, nullptr, nullptr, nullptr, nullptr,
                      true);
    // Buffer A holds 3 bytes a pixel: 20 pixels reuse the kept buffer, 100000 pixels
    // (300000 bytes) are too many to keep and get a block of their own.
    const long large = 100000;
    // Stops the build if the limit is raised past this run, which would leave the separate block
    // untested.
    static_assert(3 * large > KvTrafoList::kKeptScratchBytes, "run must be too large to keep");
    std::vector<unsigned char> image(3 * large, 9);
    unsigned char* planes[3] = {image.data(), image.data() + 1, image.data() + 2};
    long stride[3] = {3, 3, 3};
    EXPECT_EQ(ErrorCode([&] { chain.MatchPlanes8(20, planes, planes, stride, stride, nullptr); }),
              45);
    EXPECT_EQ(
        ErrorCode([&] { chain.MatchPlanes8(large, planes, planes, stride, stride, nullptr); }), 45);

    // The kept buffer is free again after a failure.
    chain.RmvBack();
    chain.AddBack(new KitTrafo(3, 3, 1), true);
    chain.MatchPlanes8(20, planes, planes, stride, stride, nullptr);
    // 9 + 1 + 1: the failed runs left the image alone, because the first member wrote to buffer A
    // and not to the planes.
    EXPECT_EQ(image[0], 11);
    // The first byte after the 20 pixels (20 * 3 = 60) keeps its value, so the run did not go too
    // far.
    EXPECT_EQ(image[60], 9);
}

} // namespace file_KvTrafoListTest
