// Transforms built over another handle (the exception transform, a chain of handles) when
// that handle is baked, loaded or recalculated to other channels afterwards: every call
// refuses with 34 before converting, and nothing is written past the channels reported.
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/CInterface/KaleidonPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"

namespace file_KvWrappedHandleChangeTest
{

namespace
{
constexpr double kGuard = -777.0;

// CMYK to CMYK: the ink values as they are.
unsigned long Same4(const double* in, double* out, void*)
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    return 0;
}

// CMYK to six inks: the four inks, then two more.
unsigned long To6(const double* in, double* out, void*)
{
    for (int i = 0; i < 6; ++i)
        out[i] = in[i % 4];
    return 0;
}

// CMYK to RGB.
unsigned long To3(const double* in, double* out, void*)
{
    for (int i = 0; i < 3; ++i)
        out[i] = 2.55 * (100.0 - in[i]);
    return 0;
}

// A link baked from a custom transform (the custom handle is freed again).
void Bake(void* link, int dst, unsigned long dstType, KvCustomTrafoProc fn)
{
    void* custom = KvNewCustomTrafoRef(4, dst, 'CMYK', dstType, fn, nullptr);
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(KvColorTrafo2Link16(link, custom, 1), 0) << KvGetLastError().what();
    KvFreeKvTrafoRef(custom);
}

// A ramp chart of the inks of type, measured with tone linear in coverage.
struct Ramps
{
    KvMatrix device;
    KvMatrix measured;
    KvVectorDataSet dcs{};
    KvVectorDataSet pcs{};

    explicit Ramps(unsigned long type) : device(KvCalcLinearizationPatches(type, 0))
    {
        measured = KvMatrix(3, device.Width(), 'Lab ');
        for (int j = 0; j < device.Width(); ++j)
        {
            double L = 100.0;
            for (int r = 0; r < device.Height(); ++r)
                L -= 0.2 * device(r, j);
            measured(0, j) = L;
        }
        KvInitVectorDataSet(&dcs, static_cast<long>(device.GetType()), &Ramps::Patch, &device);
        KvInitVectorDataSet(&pcs, 'Lab ', &Ramps::Patch, &measured);
    }
    static unsigned long Patch(int index, double* values, void* user)
    {
        const KvMatrix& m = *static_cast<const KvMatrix*>(user);
        for (int r = 0; r < m.Height(); ++r)
            values[r] = m(r, index);
        return 0;
    }
    long CalcInto(void* lin)
    {
        return KvCalcLinearization(lin, device.Width(), &dcs, &pcs, nullptr);
    }
};

// A base handle and the way it is changed after a wrapper was built over it.
struct BaseChange
{
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> change;
    std::function<void(void*)> free;
};

std::vector<BaseChange> Changes()
{
    auto link4 = []
    {
        void* l = KvNewKvLink16Ref();
        Bake(l, 4, 'CMYK', Same4);
        return l;
    };
    auto freeLink = [](void* l) { KvFreeKvLink16Ref(l); };
    return {
        {"link baked again to more channels", link4,
         [](void* l) { Bake(l, 6, '6CLR', To6); }, freeLink},
        {"link baked again to fewer channels", link4,
         [](void* l) { Bake(l, 3, 'RGB ', To3); }, freeLink},
        {"link loaded from a record of more channels", link4,
         [](void* l)
         {
             void* other = KvNewKvLink16Ref();
             Bake(other, 6, '6CLR', To6);
             long size = 0;
             ASSERT_EQ(KvSaveLink16ToMemory(other, nullptr, 0, &size), 0);
             std::vector<char> record(static_cast<size_t>(size));
             ASSERT_EQ(KvSaveLink16ToMemory(other, record.data(), size, &size), 0);
             ASSERT_EQ(KvLoadLink16FromMemory(l, record.data(), size), 0);
             KvFreeKvLink16Ref(other);
         },
         freeLink},
        {"linearization recalculated from CMY to CMYK",
         []
         {
             void* lin = KvNewKvLinearizationRef();
             Ramps cmy('CMY ');
             EXPECT_EQ(cmy.CalcInto(lin), 0) << KvGetLastError().what();
             return lin;
         },
         [](void* lin)
         {
             Ramps cmyk('CMYK');
             ASSERT_EQ(cmyk.CalcInto(lin), 0) << KvGetLastError().what();
         },
         [](void* lin) { KvFreeKvLinearizationRef(lin); }},
    };
}

struct Wrapper
{
    const char* name;
    std::function<void*(void*)> make;
};

std::vector<Wrapper> Wrappers()
{
    return {
        {"exception transform",
         [](void* base) { return KvNewExceptionTrafoRef(base, 1, 5.0, ""); }},
        {"chain of transforms",
         [](void* base)
         {
             return gKaleidonPluginImplInstance.KvConcatenateTrafos(base, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr);
         }},
    };
}

// KvDoTrafo into an array of exactly the reported channels, followed by guard values in
// a block of its own (AddressSanitizer sees a write past the first).
long DoTrafoInReportedArray(void* trafo, long srcDim, long dstDim)
{
    std::vector<double> in(static_cast<size_t>(srcDim), 50.0);
    std::unique_ptr<double[]> out(new double[static_cast<size_t>(dstDim)]);
    for (long i = 0; i < dstDim; ++i)
        out[i] = kGuard;
    return KvDoTrafo(trafo, in.data(), out.get());
}
} // namespace

TEST(KvWrappedHandleChange, EveryWrapperRefusesABaseOfOtherChannels)
{
    for (const Wrapper& w : Wrappers())
        for (const BaseChange& c : Changes())
        {
            SCOPED_TRACE(std::string(w.name) + " over a " + c.name);
            void* base = c.make();
            ASSERT_NE(base, nullptr);
            void* wrapper = w.make(base);
            ASSERT_NE(wrapper, nullptr) << KvGetLastError().what();
            const long src = KvGetTrafoSrcDim(wrapper);
            const long dst = KvGetTrafoDstDim(wrapper);
            ASSERT_GT(src, 0);
            ASSERT_GT(dst, 0);
            EXPECT_EQ(DoTrafoInReportedArray(wrapper, src, dst), 0) << KvGetLastError().what();

            c.change(base);
            ASSERT_NE(KvGetTrafoDstDim(base), dst);
            // Converting, and asking for the channels, are refused alike.
            EXPECT_EQ(DoTrafoInReportedArray(wrapper, src, dst), 34);
            const std::string message = KvGetLastError().what();
            EXPECT_NE(message.find(std::string(w.name) + " was built: build it again"),
                      std::string::npos)
                << message;
            EXPECT_EQ(KvGetTrafoDstDim(wrapper), 0);
            EXPECT_EQ(KvGetLastError().GetErr(), 34u);
            // Baking the wrapper into a link is refused too, not a table of mixed channels.
            void* link = KvNewKvLink16Ref();
            EXPECT_EQ(KvColorTrafo2Link16(link, wrapper, 1), 34);
            KvFreeKvLink16Ref(link);

            KvFreeKvTrafoRef(wrapper);
            c.free(base);
        }
}

TEST(KvWrappedHandleChange, ABaseOfTheSameChannelsIsFollowed)
{
    // Baked again with the same channels and types: the wrapper converts through the
    // new tables, as a multi-channel link follows its shared links.
    void* link = KvNewKvLink16Ref();
    Bake(link, 4, 'CMYK', Same4);
    void* exc = KvNewExceptionTrafoRef(link, 0, 1.0, nullptr);
    ASSERT_NE(exc, nullptr);
    const double in[4] = {10, 20, 30, 40};
    double out[4] = {};
    ASSERT_EQ(KvDoTrafo(exc, in, out), 0);
    EXPECT_NEAR(out[0], 10, 0.5);
    Bake(link, 4, 'CMYK',
         [](const double* i, double* o, void*) -> unsigned long
         {
             for (int k = 0; k < 4; ++k)
                 o[k] = i[k] / 2;
             return 0;
         });
    ASSERT_EQ(KvDoTrafo(exc, in, out), 0) << KvGetLastError().what();
    EXPECT_NEAR(out[0], 5, 0.5);
    KvFreeKvTrafoRef(exc);
    KvFreeKvLink16Ref(link);
}

TEST(KvWrappedHandleChange, ImageConversionThroughAChainOfLinksIsRefusedToo)
{
    void* link = KvNewKvLink16Ref();
    Bake(link, 4, 'CMYK', Same4);
    void* chain = gKaleidonPluginImplInstance.KvConcatenateTrafos(link, nullptr, nullptr, nullptr,
                                                                  nullptr, nullptr);
    ASSERT_NE(chain, nullptr);
    unsigned short in[4] = {1000, 2000, 3000, 4000};
    // Two pixels of the four reported channels; the second is a guard.
    std::vector<unsigned short> out(8, 7);
    ASSERT_EQ(KvLink16Match(chain, 1, in, out.data(), 0, 0, nullptr, nullptr), 0)
        << KvGetLastError().what();
    Bake(link, 6, '6CLR', To6);
    std::vector<unsigned short> again(8, 7);
    EXPECT_EQ(KvLink16Match(chain, 1, in, again.data(), 0, 0, nullptr, nullptr), 34);
    EXPECT_EQ(again, std::vector<unsigned short>(8, 7));
    unsigned short* inPlanes[4] = {in, in + 1, in + 2, in + 3};
    unsigned short* outPlanes[4] = {&again[0], &again[1], &again[2], &again[3]};
    EXPECT_NE(KvLink16MatchPlanes(chain, 1, inPlanes, outPlanes, 1, 1, nullptr, nullptr), 0);
    EXPECT_EQ(again, std::vector<unsigned short>(8, 7));
    KvFreeKvTrafoRef(chain);
    KvFreeKvLink16Ref(link);
}

// Replacement colours on a link or a linearization handle wrap its transform, and the
// handle stays the kind it was made as: every function of that kind works on the wrapped
// one (they used to refuse the handle as "a transform, not a link", sending the caller
// back to the constructor). What is saved is the link without the rule; the rule stays on
// the handle through a bake, a load or a calculation, and acts on no colour once the
// handle's channels no longer fit it.
TEST(KvWrappedHandleChange, AReplacementRuleLeavesALinkOrALinearizationItsKind)
{
    const char* const kRule = "CMYK 50 0 0 0 CMYK 0 0 0 100 Mode 1 Tolerance 2";
    const double cyan[4] = {50, 0, 0, 0};
    const double grey[4] = {20, 20, 20, 20};
    auto convert = [](void* h, const double* in, long channels)
    {
        std::vector<double> out(static_cast<size_t>(channels), kGuard);
        EXPECT_EQ(KvDoTrafo(h, in, out.data()), 0) << KvGetLastError().what();
        return out;
    };
    auto expectReplaced = [&](void* h)
    {
        const std::vector<double> out = convert(h, cyan, 4);
        EXPECT_NEAR(out[0], 0, 1e-6);
        EXPECT_NEAR(out[3], 100, 1e-6);
    };

    // A link: saved, loaded, baked again and matched with the rule on it.
    void* link = KvNewKvLink16Ref();
    Bake(link, 4, 'CMYK', Same4);
    ASSERT_EQ(KvSetTrafoOption(link, "ReplaceSpot", kRule), 0) << KvGetLastError().what();
    expectReplaced(link);
    long size = 0;
    ASSERT_EQ(KvSaveLink16ToMemory(link, nullptr, 0, &size), 0) << KvGetLastError().what();
    std::vector<char> record(static_cast<size_t>(size));
    ASSERT_EQ(KvSaveLink16ToMemory(link, record.data(), size, &size), 0);
    void* copy = KvNewKvLink16Ref();
    ASSERT_EQ(KvLoadLink16FromMemory(copy, record.data(), size), 0) << KvGetLastError().what();
    EXPECT_NEAR(convert(copy, cyan, 4)[0], 50, 0.5); // the saved link holds no rule
    KvFreeKvLink16Ref(copy);
    ASSERT_EQ(KvLoadLink16FromMemory(link, record.data(), size), 0) << KvGetLastError().what();
    expectReplaced(link);
    Bake(link, 4, 'CMYK',
         [](const double* i, double* o, void*) -> unsigned long
         {
             for (int k = 0; k < 4; ++k)
                 o[k] = i[k] / 2;
             return 0;
         });
    EXPECT_NEAR(convert(link, grey, 4)[0], 10, 0.5); // the new tables
    expectReplaced(link);
    unsigned short pixel[4] = {32768, 0, 0, 0}, matched[4] = {7, 7, 7, 7};
    ASSERT_EQ(KvLink16Match(link, 1, pixel, matched, 0, 0, nullptr, nullptr), 0)
        << KvGetLastError().what();
    EXPECT_EQ(matched[0], 0);
    EXPECT_EQ(matched[3], 65535);
    // Baked again to RGB: the CMYK rule fits no more and leaves the colours alone.
    Bake(link, 3, 'RGB ', To3);
    const std::vector<double> rgb = convert(link, cyan, 3);
    EXPECT_NEAR(rgb[0], 127.5, 0.5);
    EXPECT_NEAR(rgb[1], 255, 0.5);
    KvFreeKvLink16Ref(link);

    // A linearization: calculated again and limited with the rule on it.
    void* lin = KvNewKvLinearizationRef();
    Ramps ramps('CMYK');
    ASSERT_EQ(ramps.CalcInto(lin), 0) << KvGetLastError().what();
    ASSERT_EQ(KvSetTrafoOption(lin, "ReplaceSpot", kRule), 0) << KvGetLastError().what();
    EXPECT_EQ(ramps.CalcInto(lin), 0) << KvGetLastError().what();
    EXPECT_EQ(KvLimitSlope(lin, 0.5, 2.0), 0) << KvGetLastError().what();
    expectReplaced(lin);
    KvFreeKvLinearizationRef(lin);
}

} // namespace file_KvWrappedHandleChangeTest
