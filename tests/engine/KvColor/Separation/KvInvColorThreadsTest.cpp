// Inverses on several threads at once: which inverses say they may run in parallel, and
// that a chain of reference colour and inverse gives on four threads what it gives on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "KvColor/Gamut/KvLinkRefColorTrafos.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"
#include "TestSupport.h"

namespace file_KvInvColorThreadsTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

// The analytic printer, which keeps nothing per call.
class SafeCMYK : public AnalyticCMYKModel
{
public:
    bool IsThreadSafe() const override { return true; }
};

// The same printer with five channels (the fifth ignored): its inverses use a CIE
// separation.
class SafeFiveInks : public KvTrafo
{
public:
    int GetSrcDim() const override { return 5; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("5CLR"); }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& x) override
    {
        return fModel.Transform(KvVector(4, kCMYK, x[0], x[1], x[2], x[3]));
    }
    bool IsThreadSafe() const override { return true; }

private:
    AnalyticCMYKModel fModel;
};

bool SameBits(const KvMatrix& a, const KvMatrix& b)
{
    return a.Height() == b.Height() && a.Width() == b.Width() &&
           std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * a.Height() * a.Width()) == 0;
}

// Source CMYK colours, some repeated in runs, and their Lab on the analytic printer
// (the link's PCS colour).
KvMatrix SourceColours(int count)
{
    KvMatrix m(4, count, kCMYK);
    for (int c = 0; c < count; ++c)
    {
        const int k = c / 3; // runs of three equal columns
        m(0, c) = (k * 37) % 101;
        m(1, c) = (k * 53) % 101;
        m(2, c) = (k * 71) % 101;
        m(3, c) = (k * 13) % 81;
    }
    return m;
}
} // namespace

TEST(KvInvColorThreads, WhichInversesMayRunInParallel)
{
    KvSmartPtr<SafeCMYK> safe(new SafeCMYK, true);
    KvSmartPtr<AnalyticCMYKModel> unsafe(new AnalyticCMYKModel, true);
    struct Row
    {
        const char* name;
        KvSmartPtr<KvInvColorTrafo> inverse;
    };
    std::vector<Row> rows;
    rows.push_back({"base", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafo, true)});
    rows.push_back({"keep", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoKeepSeparation(1), true)});
    rows.push_back({"no black", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoNoBlack, true)});
    rows.push_back({"black", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoOptimizeBlack, true)});
    rows.push_back({"CMY", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoOptimizeCMY, true)});
    rows.push_back({"CMYK", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoOptimizeCMYK, true)});
    rows.push_back({"prefer", KvSmartPtr<KvInvColorTrafo>(
                                  new KvInvColorTrafoPreferBlack(0, 100, 0, 100), true)});
    rows.push_back({"amount", KvSmartPtr<KvInvColorTrafo>(new KvInvColorTrafoBlackAmount, true)});
    rows.push_back({"GCR", KvSmartPtr<KvInvColorTrafo>(
                               new KvInvColorTrafoSeparation(
                                   new KvGCRSeparation(KvVector(), 2.0, 0.0, 100.0, 400.0), true),
                               true)});
    for (Row& r : rows)
    {
        r.inverse->SetRefTrafo(unsafe.Get(), false);
        EXPECT_FALSE(r.inverse->IsThreadSafe()) << r.name << ": an unsafe model";
        r.inverse->SetRefTrafo(safe.Get(), false);
        EXPECT_TRUE(r.inverse->IsThreadSafe()) << r.name;
        // The adjustment transform counts too.
        r.inverse->SetAdjustColorTrafo(unsafe.Get(), false);
        EXPECT_FALSE(r.inverse->IsThreadSafe()) << r.name << ": an unsafe adjustment";
        r.inverse->SetAdjustColorTrafo(nullptr, false);
    }

    // A separation that keeps a reference per call is not safe, nor a five-ink device
    // (the CIE separation proposes its extra inks).
    KvInvColorTrafoSeparation balance(new KvBalanceSeparation(20.0), true);
    balance.SetRefTrafo(safe.Get(), false);
    EXPECT_FALSE(balance.IsThreadSafe());
    KvSmartPtr<SafeFiveInks> five(new SafeFiveInks, true);
    KvInvColorTrafoOptimizeCMY fiveInks;
    fiveInks.SetRefTrafo(five.Get(), false);
    EXPECT_FALSE(fiveInks.IsThreadSafe());

    // The inverse with start points is safe once its start-point grid is built.
    KvInvColorTrafoEx ex;
    ex.SetRefTrafo(safe.Get(), false);
    EXPECT_FALSE(ex.IsThreadSafe());
    ex.Transform(KvVector(3, kLab, 50.0, 10.0, -10.0));
    EXPECT_TRUE(ex.IsThreadSafe());
    class Derived : public KvInvColorTrafoKeepSeparation
    {
    public:
        Derived() : KvInvColorTrafoKeepSeparation(1) {}
    };
    Derived derived;
    derived.SetRefTrafo(safe.Get(), false);
    EXPECT_FALSE(derived.IsThreadSafe()) << "a subclass answers for itself";
}

TEST(KvInvColorThreads, ReferenceChainsGiveTheSameColoursOnOneAndOnFourThreads)
{
    // source CMYK -> (reference colour to the inverse) -> printer Lab -> inverse: every
    // search keeps close to its own source colour, whichever thread runs it.
    KvSmartPtr<SafeCMYK> model(new SafeCMYK, true);
    const KvMatrix source = SourceColours(240);
    auto keep = [] { return new KvInvColorTrafoKeepSeparation(1); };
    auto cmyk = [] { return new KvInvColorTrafoOptimizeCMYK; };
    auto ex = [] { return new KvInvColorTrafoEx; };
    struct Case
    {
        const char* name;
        std::function<KvInvColorTrafo*()> make;
        bool reference;
    };
    const Case cases[] = {{"keep separation", keep, true},
                          {"optimize CMYK", cmyk, true},
                          {"start points", ex, false}};
    for (const Case& c : cases)
    {
        KvSmartPtr<KvInvColorTrafo> inverse(c.make(), true);
        inverse->SetRefTrafo(model.Get(), false);
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList, true);
        KvSmartPtr<KvSetRefColorTrafo> reference(new KvSetRefColorTrafo(inverse.Get()), true);
        if (c.reference) chain->AddBack(new KvSetRefVectorTrafo(reference.Get(), false), true);
        chain->AddBack(model.Get(), false);
        chain->AddBack(inverse.Get(), false);

        // One thread: the plain loop of Transform, as before.
        KvMatrix one(4, source.Width(), kCMYK);
        {
            PinnedThreads pin(1);
            one = chain->TransformMatrix(source, nullptr);
        }
        ASSERT_TRUE(chain->IsThreadSafe()) << c.name;
        KvMatrix four;
        {
            PinnedThreads pin(4);
            four = chain->TransformMatrix(source, nullptr);
        }
        EXPECT_TRUE(SameBits(one, four)) << c.name;
        // Each column is what a Transform of its own gives, one after the other.
        for (int i = 0; i < source.Width(); i += 7)
        {
            const KvVector want = chain->Transform(source.GetColVector(i));
            for (int r = 0; r < 4; ++r)
                ASSERT_EQ(four(r, i), want[r]) << c.name << " column " << i;
        }
    }
}

} // namespace file_KvInvColorThreadsTest
