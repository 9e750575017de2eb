/*
 * Tests KvGamma, a three-channel table of 256 16-bit values, through its fill, validation, record
 * import and export, and display transfer. Small builders assemble big-endian table or formula
 * records byte by byte, which SetData() turns into table values that GetValue() then checks.
 * Failures are compared by error code, or by code and line number together. The display tests
 * install a fake KvMonitorMgr platform that keeps one ramp in memory, so Set() and Get() can be
 * followed without hardware; that platform has to be restored before the fake goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "KvMath/KvMathUtil.h"
#include "KvMath/KvVector.h"
#include "KvCore/KvError.h"
#include "KvSystem/KvGamma.h"
#include "KvSystem/KvMonitorMgr.h"
#include "TestSupport.h"

namespace file_KvGammaTest
{

namespace
{

// Owns one KvGamma for the length of a test. The destructor also runs when a failed ASSERT returns
// early, so Delete() is still called.
struct GammaPtr
{
    KvGamma* p = KvGamma::New();
    ~GammaPtr() { p->Delete(); }
    KvGamma* operator->() { return p; }
};

// Stores v big-endian by writing the lowest byte last in the field and moving backwards. Put(r, 6,
// 256, 2) gives r[6] = 1 and r[7] = 0.
void Put(std::vector<unsigned char>& r, size_t at, unsigned long v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        r[at + i] = static_cast<unsigned char>(v & 0xFF);
}

// Builds a table record with every entry zero. Bytes 0 to 3 stay 0, the table type; channel count,
// entry count and entry size follow, and entries start at byte 10, one whole channel after
// another. Three channels of 256 two-byte entries give 39 + 1536 = 1575 bytes, the length
// GetData() reports.
std::vector<unsigned char> Table(int channels, int count, int size)
{
    std::vector<unsigned char> r(39 + channels * count * size, 0);
    Put(r, 4, channels, 2);
    Put(r, 6, count, 2);
    Put(r, 8, size, 2);
    return r;
}

// Builds a formula record, marked by type 1 in the first four bytes. Each channel then takes 12
// bytes of fixed-point gamma, minimum and maximum, so the record ends at 4 + 3 * 12 = 40.
std::vector<unsigned char> Formula(double gamma, double min, double max)
{
    std::vector<unsigned char> r(40, 0);
    Put(r, 0, 1, 4);
    for (int j = 0; j < 3; ++j)
    {
        Put(r, 4 + 12 * j, static_cast<unsigned long>(double2fixedlong(gamma)), 4);
        Put(r, 8 + 12 * j, static_cast<unsigned long>(double2fixedlong(min)), 4);
        Put(r, 12 + 12 * j, static_cast<unsigned long>(double2fixedlong(max)), 4);
    }
    return r;
}

} // namespace

TEST(KvGamma, NewIsIdentityAndExportsBigEndianRecord)
{
    GammaPtr g;
    long length = 0;
    auto* p = static_cast<const unsigned char*>(g->GetData(length));
    ASSERT_EQ(length, 1575);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
    EXPECT_EQ((p[4] << 8) | p[5], 3);
    EXPECT_EQ((p[6] << 8) | p[7], 256);
    EXPECT_EQ((p[8] << 8) | p[9], 2);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 256; ++i)
        {
            int at = 10 + 2 * (j * 256 + i);
            // The factor 257 spreads 0..255 over the full 16-bit range: 255 * 257 = 65535.
            ASSERT_EQ((p[at] << 8) | p[at + 1], i * 257) << j << " " << i;
        }
    EXPECT_EQ(g->ValueCount(), 256);
    KvVector curve;
    g->GetCurve(1, curve);
    ASSERT_EQ(curve.GetDim(), 256);
    EXPECT_DOUBLE_EQ(curve[255], 1.0);
    EXPECT_DOUBLE_EQ(curve[1], 257 / 65535.0);
}

TEST(KvGamma, FillWithGammaAndValueAccess)
{
    GammaPtr g;
    g->Fill(KvVector(3, 'RGB ', 0, 0, 0), KvVector(3, 'RGB ', 255, 255, 255),
            KvVector(3, 0, 2.2, 2.2, 2.2));
    unsigned short e128 = double2ushort(255 * std::pow(128 / 255.0, 2.2), 0, 255);
    EXPECT_EQ(g->GetValue(0, 128), e128);
    EXPECT_EQ(e128, 14386); // 65535 * (128/255)^2.2
    // Reads outside the table return 0 without an error, while the writes below raise error 7.
    EXPECT_EQ(g->GetValue(3, 0), 0);
    EXPECT_EQ(g->GetValue(0, 256), 0);
    EXPECT_EQ(g->GetValue(-1, 0), 0);
    EXPECT_EQ(ErrorOf([&] { g->SetValue(3, 0, 1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { g->SetValue(0, 256, 1); }), 7u);
    g->SetValue(2, 10, 4321);
    EXPECT_EQ(g->GetValue(2, 10), 4321);
}

TEST(KvGamma, ValidateRefusesFlatTable)
{
    GammaPtr g;
    // The channel sum must rise by at least 1000 from first to last entry.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 256; ++i)
            g->SetValue(j, i, 1000);
    // The first entries sum to 3000. With 1999 here the last ones sum to 3999, a rise of 999 and
    // just too little; 2000 makes it exactly 1000, which passes.
    g->SetValue(0, 255, 1999);
    EXPECT_EQ(ErrorOf([&] { g->Validate(); }), 29u);
    g->SetValue(0, 255, 2000);
    EXPECT_EQ(ErrorOf([&] { g->Validate(); }), 0u);
    // A null argument is accepted and fills the table with a valid curve, replacing the flat
    // values.
    EXPECT_EQ(ErrorOf([&] { g->Fill(nullptr); }), 0u);
    EXPECT_EQ(g->GetValue(1, 255), 65535);
}

TEST(KvGamma, SetDataReadsTablesAndFormulas)
{
    GammaPtr g;
    // A 1024-entry table of 2-byte entries is resampled to 256 entries at k/255.
    auto r = Table(3, 1024, 2);
    // Both curves fit 16 bits: red and blue end at 1023 * 64 = 65472, green at 1023 * 1023 / 16 =
    // 65408.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 1024; ++i)
            Put(r, 10 + 2 * (j * 1024 + i), (j == 1 ? (i * i) / 16 : i * 64), 2);
    g->SetData(r.data(), static_cast<long>(r.size()));
    EXPECT_EQ(g->GetValue(0, 255), 65472);
    EXPECT_EQ(g->GetValue(0, 0), 0);
    // Green at k = 128: x = 128/255 * 1023 = 513.50..., between 513^2/16 and 514^2/16.
    double x = 128 / 255.0 * 1023;
    // The integer division is intended: it truncates to 16448 and 16512, the same values that were
    // stored in the record.
    double lo = (513 * 513) / 16, hi = (514 * 514) / 16;
    double v = (lo + (x - 513) * (hi - lo)) / 65535.0;
    EXPECT_EQ(g->GetValue(1, 128), double2ushort(v, 0, 1));

    // 1-byte entries scale by 255.
    auto b = Table(3, 2, 1);
    for (int j = 0; j < 3; ++j)
    {
        b[10 + 2 * j] = 0;
        b[11 + 2 * j] = 255;
    }
    g->SetData(b.data(), static_cast<long>(b.size()));
    // Between the two entries 0 and 255, index 128 interpolates to 128 / 255 of full scale, which
    // is 128 * 257.
    EXPECT_EQ(g->GetValue(2, 128), 128 * 257);

    // Formula gamma 1, 0..1: the identity.
    auto f = Formula(1, 0, 1);
    g->SetData(f.data(), static_cast<long>(f.size()));
    for (int i = 0; i < 256; i += 51)
        EXPECT_EQ(g->GetValue(0, i), i * 257);
    // Each channel reads its own gamma, minimum and maximum (red, green, blue).
    const double params[3][3] = {{1.8, 0.0, 1.0}, {2.2, 0.25, 0.75}, {1.0, 0.1, 0.9}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            Put(f, 4 + 12 * j + 4 * k, static_cast<unsigned long>(double2fixedlong(params[j][k])),
                4);
    g->SetData(f.data(), static_cast<long>(f.size()));
    for (int j = 0; j < 3; ++j)
    {
        // The expected values go through fixed point and back because the record holds only that
        // precision; 1.8, for example, has no exact 16.16 form.
        double gj = fixedlong2double(double2fixedlong(params[j][0]));
        double lo = fixedlong2double(double2fixedlong(params[j][1]));
        double hi = fixedlong2double(double2fixedlong(params[j][2]));
        double b = std::pow(128 / 255.0, gj);
        EXPECT_EQ(g->GetValue(j, 128), double2ushort(255 * (hi * b + lo * (1 - b)), 0, 255)) << j;
        // At index 0 the power term is 0, so the result is the channel's minimum alone.
        EXPECT_EQ(g->GetValue(j, 0), double2ushort(lo, 0, 1)) << j;
    }
    EXPECT_EQ(g->GetValue(1, 0), 16384); // 0.25 * 65535 rounded
    auto flat = Formula(1, 0.5, 0.5);
    // Equal minimum and maximum give a constant curve, so the channel sum does not rise and
    // validation refuses it.
    EXPECT_EQ(ErrorOf([&] { g->SetData(flat.data(), static_cast<long>(flat.size())); }), 29u);
}

TEST(KvGamma, MalformedRecordsAreFormatErrorsAndKeepTable)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> record;
    };
    auto oneChannel = Table(1, 256, 2);
    auto size4 = Table(3, 256, 4);
    auto shortEntries = Table(3, 256, 2);
    // Cuts the record one byte before the end of the last blue entry.
    shortEntries.resize(10 + 3 * 256 * 2 - 1);
    auto hugeCount = Table(3, 2, 2);
    // The header now claims 65535 entries per channel while the buffer holds two, so the count
    // must be checked against the record length.
    Put(hugeCount, 6, 65535, 2);
    auto oneEntry = Table(3, 1, 2);
    auto badType = Table(3, 256, 2);
    Put(badType, 0, 2, 4);
    auto shortFormula = Formula(1, 0, 1);
    shortFormula.resize(39);
    std::vector<Case> cases = {
        {"15 bytes", std::vector<unsigned char>(15, 0)},
        {"one channel", oneChannel},
        {"entry size 4", size4},
        {"entries beyond record", shortEntries},
        {"count beyond record", hugeCount},
        {"one entry", oneEntry},
        {"type 2", badType},
        {"short formula", shortFormula},
    };
    GammaPtr g;
    // A marker that differs from the identity value 7 * 257 = 1799, so both a partial import and a
    // reset to identity would show up.
    g->SetValue(0, 7, 1234);
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { g->SetData(c.record.data(), static_cast<long>(c.record.size())); }),
                  19u)
            << c.name;
        EXPECT_EQ(g->GetValue(0, 7), 1234) << c.name;
    }
}

TEST(KvGamma, RoundTripAndNoDisplayService)
{
    GammaPtr a, b;
    a->Fill(KvVector(3, 'RGB ', 10, 0, 5), KvVector(3, 'RGB ', 250, 240, 255),
            KvVector(3, 0, 1.8, 2.2, 2.4));
    long length = 0;
    const void* data = a->GetData(length);
    b->SetData(data, length);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(a->GetValue(j, i), b->GetValue(j, i));
    // Feeding the handed-out record back into its own table is safe.
    a->SetData(a->GetData(length), length);
    EXPECT_EQ(a->GetValue(1, 255), b->GetValue(1, 255));

    // The built-in services of this test find no display: no display of index 0.
    EXPECT_EQ(ErrorOf([&] { a->Get(); }), 7u);
    EXPECT_EQ(ErrorOf([&] { a->Set(); }), 7u);
    EXPECT_EQ(a->GetMonitorIndex(), 0);
    // The index is stored even though no such display exists; it is only checked when Get() or
    // Set() uses it.
    a->SetMonitorIndex(2);
    EXPECT_EQ(a->GetMonitorIndex(), 2);
}

namespace
{

// One display whose card keeps a table of a given size, or refuses it.
class GammaDisplay : public KvMonitorMgr::Platform
{
public:
    bool GetActiveDisplays(unsigned long* ids, int, int& count) override
    {
        ids[0] = 77;
        count = 1;
        return true;
    }
    void GetBounds(unsigned long, double& x, double& y, double& w, double& h) override
    {
        x = y = 0;
        w = h = 100;
    }
    KvString GetName(unsigned long) override { return "card"; }
    bool GetProfilePath(unsigned long, KvString&) override { return false; }
    bool SetProfilePath(unsigned long, const KvString&) override { return false; }
    bool HasGammaRamps() override { return true; }
    bool GetGammaRamp(unsigned long id, float* r, float* g, float* b, int capacity,
                      int& count) override
    {
        if (!readable || id != 77) return false;
        // The sample count comes from the first channel and is capped at the caller's capacity, so
        // all three ramps must have equal length.
        count = static_cast<int>(ramp[0].size()) < capacity ? static_cast<int>(ramp[0].size())
                                                            : capacity;
        float* out[3] = {r, g, b};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < count; ++i)
                out[j][i] = ramp[j][i];
        return true;
    }
    bool SetGammaRamp(unsigned long id, int count, const float* r, const float* g,
                      const float* b) override
    {
        if (!loadable || id != 77) return false;
        const float* in[3] = {r, g, b};
        for (int j = 0; j < 3; ++j)
            ramp[j].assign(in[j], in[j] + count);
        return true;
    }

    std::vector<float> ramp[3];
    bool readable = true;
    bool loadable = true;
};

// Installs a platform and puts the previous one back on destruction. Declare it after the platform
// object: locals are destroyed in reverse order, so the manager lets go of the fake before it
// dies.
struct UseDisplays
{
    explicit UseDisplays(KvMonitorMgr::Platform* p) : old(KvMonitorMgr::SetPlatform(p)) {}
    ~UseDisplays()
    {
        KvMonitorMgr::SetPlatform(old);
        KvMonitorMgr::Instance();
    }
    KvMonitorMgr::Platform* old;
};

int LineOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        return static_cast<int>(e.GetErr()) * 1000 + e.GetLine();
    }
    return 0;
}

} // namespace

TEST(KvGamma, DisplayTableReadAndLoaded)
{
    GammaDisplay display;
    UseDisplays use(&display);
    GammaPtr g;
    EXPECT_TRUE(g->Supported());
    // Set with the identity table loads a linear ramp of 256 samples per channel.
    g->Set();
    ASSERT_EQ(display.ramp[2].size(), 256u);
    EXPECT_FLOAT_EQ(display.ramp[2][128], 128 / 255.0f);
    EXPECT_FLOAT_EQ(display.ramp[0][255], 1.0f);
    // Get reads a 3-sample ramp per channel and resamples it to 256 entries.
    for (int j = 0; j < 3; ++j)
        display.ramp[j] = {0.0f, 0.25f * (j + 1), 1.0f};
    g->Get();
    EXPECT_EQ(g->ValueCount(), 256);
    EXPECT_EQ(g->GetValue(0, 0), 0);
    EXPECT_EQ(g->GetValue(1, 255), 65535);
    // Entry 51 lies at 0.2 of the ramp, 0.4 of its first segment: 0.4 * 0.5.
    EXPECT_EQ(g->GetValue(1, 51), double2ushort(0.4 * double2ushort(0.5, 0, 1) / 65535, 0, 1));
    // A card without a readable table: error 40, the table unchanged.
    display.readable = false;
    EXPECT_EQ(LineOf([&] { g->Get(); }), 40256);
    EXPECT_EQ(g->GetValue(1, 255), 65535);
    display.loadable = false;
    EXPECT_EQ(LineOf([&] { g->Set(); }), 40299);
    // A monitor index beyond the list.
    g->SetMonitorIndex(1);
    // The card is still unreadable here, yet the error is 7 and not 40: the index is checked
    // before the ramp is read. The line number exceeds 999, hence the written-out sum.
    EXPECT_EQ(LineOf([&] { g->Get(); }), 7000 + 1039);
}

TEST(KvGamma, HostOrderRecordsAndErrorLines)
{
    GammaPtr g;
    // A host-order table: 2 entries per channel, 0 and 65535 (byte order of the host).
    std::vector<unsigned char> r(39 + 12, 0);
    // Copies the value in the host's own byte order. It captures r by reference, so it writes to
    // whatever buffer r holds at the time.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        if (bytes == 2)
        {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(&r[at], &w, 2);
        }
        else
            std::memcpy(&r[at], &v, 4);
    };
    put(4, 3, 2);
    put(6, 2, 2);
    put(8, 2, 2);
    // Writes only the second entry of each channel, 4 bytes apart; the first stays 0. Blue ends at
    // half scale to show that channels are kept apart.
    for (int j = 0; j < 3; ++j)
        put(10 + 4 * j + 2, j == 2 ? 32768 : 65535, 2);
    g->SetNativeData(r.data(), static_cast<long>(r.size()));
    EXPECT_EQ(g->GetValue(0, 255), 65535);
    EXPECT_EQ(g->GetValue(2, 255), 32768);
    EXPECT_EQ(g->GetValue(0, 128), 128 * 257);
    // A host-order formula: gamma 1, 0..1 (16.16 fixed).
    std::vector<unsigned char> f(40, 0);
    // After the swap r is the zeroed 40-byte buffer, so put() now builds the formula; the minimums
    // are left at 0.
    r.swap(f);
    put(0, 1, 4);
    for (int j = 0; j < 3; ++j)
    {
        put(4 + 12 * j, 0x10000, 4);
        put(12 + 12 * j, 0x10000, 4);
    }
    g->SetNativeData(r.data(), 40);
    EXPECT_EQ(g->GetValue(2, 128), 128 * 257);
    EXPECT_EQ(LineOf([&] { g->SetNativeData(nullptr, 40); }), 3483);
    EXPECT_EQ(LineOf([&] { g->SetNativeData(r.data(), 15); }), 19485);
    put(0, 2, 4);
    EXPECT_EQ(LineOf([&] { g->SetNativeData(r.data(), 40); }), 19492);
    EXPECT_EQ(LineOf([&] { g->SetData(r.data(), 15); }), 19450);
    // Big-endian type 2.
    std::vector<unsigned char> two(40, 0);
    // Sets the lowest byte of the big-endian type field, giving type 2.
    two[3] = 2;
    EXPECT_EQ(LineOf([&] { g->SetData(two.data(), 40); }), 19477);
    auto one = Table(1, 256, 2);
    EXPECT_EQ(LineOf([&] { g->SetData(one.data(), static_cast<long>(one.size())); }), 19526);
    auto flat = Formula(1, 0.5, 0.5);
    // Passes the format checks and fails only in validation, hence code 29 instead of 19.
    EXPECT_EQ(LineOf([&] { g->SetData(flat.data(), 40); }), 29083);
    EXPECT_EQ(LineOf([&] { g->SetValue(3, 0, 1); }), 7387);
}

} // namespace file_KvGammaTest
