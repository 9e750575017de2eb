#include <gtest/gtest.h>

#include <algorithm>

#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvTrafoToRefDataTest
{

namespace
{
// An ink device of the given type: the analytic printer fed from its first four channels,
// further channels adding to cyan and magenta as lighter inks.
class InkDevice : public KvTrafo
{
public:
    explicit InkDevice(unsigned long type) : fType(type) {}
    int GetSrcDim() const override { return KvColorType::GetDim(fType); }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }
    KvVector Transform(const KvVector& v) override
    {
        ++calls;
        const int n = v.GetDim();
        KvVector cmyk(4, KvSig("CMYK"), 0, 0, 0, 0);
        // With fewer than four channels the remaining inks stay 0, so a one-channel device prints
        // as cyan.
        for (int i = 0; i < std::min(n, 4); ++i)
            cmyk[i] = v[i];
        // Channels 4, 6 and so on go to cyan, 5, 7 and so on to magenta, at 30 % strength: cyan 80
        // with channel 4 at 100 would give 110 and is capped at 100.
        for (int i = 4; i < n; ++i)
            cmyk[(i - 4) % 2] = std::min(100.0, cmyk[(i - 4) % 2] + 0.3 * v[i]);
        return fPrinter.Transform(cmyk);
    }
    int calls = 0;

private:
    unsigned long fType;
    AnalyticCMYKModel fPrinter;
};

TEST(KvTrafoToRefData, PatchCountsByChannels)
{
    const struct
    {
        unsigned long type;
        // The requested count, not the resulting one: 500 for CMYK yields 1000 patches.
        int count;
        int patches;
    } cases[] = {
        {KvSig("GRAY"), 0, 11},     {KvSig("2CLR"), 0, 100},   {KvSig("CMYK"), 0, 2000},
        {KvSig("CMYK"), 500, 1000}, {KvSig("6CLR"), 100, 400},
    };
    for (const auto& t : cases)
    {
        // A new device per case, so its call counter starts at 0.
        InkDevice device(t.type);
        const KvMatrix ref = KvTrafoToRefData(&device, t.count);
        // One column per patch, one row per channel.
        EXPECT_EQ(ref.Width(), t.patches) << std::hex << t.type << " " << t.count;
        EXPECT_EQ(ref.Height(), KvColorType::GetDim(t.type)) << std::hex << t.type;
        EXPECT_EQ(ref.GetType(), t.type) << std::hex << t.type;
        // Only a multi-ink type samples the device (its 2^n cube corners).
        const int corners =
            KvColorType::IsMultiColorSpace(t.type) ? 1 << KvColorType::GetDim(t.type) : 0;
        EXPECT_EQ(device.calls, corners) << std::hex << t.type;
    }
    // A null device gives an empty matrix.
    EXPECT_EQ(KvTrafoToRefData(nullptr, 0).Width(), 0);
}
} // namespace

} // namespace file_KvTrafoToRefDataTest
