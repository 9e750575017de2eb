/*
 * Keeps a 256-step, three-channel video-card gamma table and moves it between the display
 * services, external records and computed curves. Reading a display packs its samples into a
 * host-order record and sends it through the same import path as a caller's record, so both get
 * the same checks and the same resampling to 256 entries. Formula records end in the base class
 * Fill, which writes through the virtual SetValue and then calls Validate; table records are
 * copied in whole without that test. Calls into the display run under the services lock of
 * KvMonitorMgr, which is held from the index lookup to the ramp call.
 */
#include "KvSystem/KvGamma.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvMonitorMgr.h"

namespace
{

const int kChannels = 3;
const int kCount = 256;
// Type word, channel count, entry count, entry size, then 3 x 256 two-byte entries;
// the record length counts 29 padding bytes after the entries.
const long kHeaderSize = 10;
const long kRecordLength = 39 + kChannels * kCount * 2;

// Most significant byte first whatever the host's own order: the bytes 01 02 give 258. The caller
// must have checked that the bytes lie inside the record.
unsigned long ReadBE(const unsigned char* p, int bytes)
{
    unsigned long v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Host order: the record as the platform keeps it in memory.
unsigned long GetHost(const unsigned char* p, int bytes)
{
    if (bytes == 1) return p[0];
    if (bytes == 2)
    {
        // Copied rather than read through a cast pointer, since p may have any alignment.
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Handles two and four bytes only; any size but 2 writes four bytes.
void PutHost(unsigned char* p, unsigned long v, int bytes)
{
    if (bytes == 2)
    {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
        return;
    }
    const uint32_t w = static_cast<uint32_t>(v);
    std::memcpy(p, &w, 4);
}

using Reader = unsigned long (*)(const unsigned char*, int);

const char* const kSource = "KvGamma";

// Fills from the last byte backwards, taking the low eight bits each time, so 258 becomes 01 02.
void WriteBE(unsigned char* p, unsigned long v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<unsigned char>(v & 0xFF);
}

// The table kept in host order, always 3 channels of 256 two-byte entries.
class KvTableGamma : public KvGamma
{
public:
    // An all-zero table would fail Validate; New writes the identity over it before handing the
    // object out.
    KvTableGamma() { std::memset(fTable, 0, sizeof fTable); }

    bool Supported() const override
    {
        const std::lock_guard<std::recursive_mutex> calls(KvMonitorMgr::ServicesLock());
        return KvMonitorMgr::Services().HasGammaRamps();
    }

    void Get() override
    {
        // The lock is recursive, so Instance can take it again when it has to build the display
        // list. Taking it first keeps the order used by the manager: calls lock, then list lock.
        const std::lock_guard<std::recursive_mutex> calls(KvMonitorMgr::ServicesLock());
        KvMonitorMgr* displays = KvMonitorMgr::Instance();
        const unsigned long id = displays->GetMonitorID(GetMonitorIndex());
        float samples[kChannels][kCount];
        int count = 0;
        // kCount is passed as the capacity because each sample row holds that many floats. Fewer
        // samples are accepted down to two, the least ReadTable can interpolate between.
        if (!KvMonitorMgr::Services().GetGammaRamp(id, samples[0], samples[1], samples[2], kCount,
                                                   count) ||
            count < 2 || count > kCount)
            throw KvError(40, "the display has no readable video-card gamma table", kSource, 256);
        // A host-order table record of count two-byte entries per channel.
        std::vector<unsigned char> record(static_cast<size_t>(39 + count * 6), 0);
        PutHost(record.data(), 0, 4);
        PutHost(record.data() + 4, kChannels, 2);
        PutHost(record.data() + 6, static_cast<unsigned long>(count), 2);
        PutHost(record.data() + 8, 2, 2);
        for (int j = 0; j < kChannels; ++j)
            for (int i = 0; i < count; ++i)
                PutHost(record.data() + kHeaderSize + 2 * (j * count + i),
                        double2ushort(samples[j][i], 0, 1), 2);
        // ReadTable stretches a shorter ramp to 256 entries. With 256 samples the record is 39 +
        // 1536 = 1575 bytes, the length GetData produces.
        SetNativeData(record.data(), static_cast<long>(record.size()));
    }
    void Set() override
    {
        const std::lock_guard<std::recursive_mutex> calls(KvMonitorMgr::ServicesLock());
        KvMonitorMgr* displays = KvMonitorMgr::Instance();
        const unsigned long id = displays->GetMonitorID(GetMonitorIndex());
        const int n = ValueCount();
        float samples[kChannels][kCount];
        // The copy is skipped for a count beyond the sample rows, which would overrun them; the
        // test below then raises the error without calling the services.
        if (n <= kCount)
            for (int j = 0; j < kChannels; ++j)
                for (int i = 0; i < n; ++i)
                    samples[j][i] = static_cast<float>(GetValue(j, i) / 65535.0);
        if (n > kCount ||
            !KvMonitorMgr::Services().SetGammaRamp(id, n, samples[0], samples[1], samples[2]))
            throw KvError(40, "the display refused the video-card gamma table", kSource, 299);
    }

    int ValueCount() const override { return kCount; }

    unsigned short GetValue(int channel, int index) const override
    {
        if (channel < 0 || channel >= kChannels || index < 0 || index >= kCount) return 0;
        return fTable[channel][index];
    }

    void SetValue(int channel, int index, unsigned short value) override
    {
        if (channel < 0 || channel >= kChannels || index < 0 || index >= kCount)
            throw KvError(7, "Gamma table channel or index out of range", kSource, 387);
        fTable[channel][index] = value;
    }

    const void* GetData(long& length) override
    {
        // Zeroing the whole buffer also sets the padding: the last entry ends at byte 10 + 1536 =
        // 1546 of 1575.
        fExport.assign(static_cast<size_t>(kRecordLength), 0);
        unsigned char* p = fExport.data();
        WriteBE(p, 0, 4);
        WriteBE(p + 4, kChannels, 2);
        WriteBE(p + 6, kCount, 2);
        WriteBE(p + 8, 2, 2);
        for (int j = 0; j < kChannels; ++j)
            for (int i = 0; i < kCount; ++i)
                WriteBE(p + kHeaderSize + 2 * (j * kCount + i), fTable[j][i], 2);
        length = kRecordLength;
        return p;
    }

    void SetData(const void* data, long length) override
    {
        if (data == nullptr) throw KvError(3, "No gamma record", kSource, 450);
        // Sixteen bytes is the smallest table possible: a 10-byte header plus three channels of
        // two one-byte entries.
        if (length < 16) throw KvError(19, "Gamma record shorter than 16 bytes", kSource, 450);
        // Work on a copy: the record may be the one GetData handed out.
        std::vector<unsigned char> record(static_cast<const unsigned char*>(data),
                                          static_cast<const unsigned char*>(data) + length);
        unsigned long type = ReadBE(record.data(), 4);
        if (type == 0)
            ReadTable(record, ReadBE);
        else if (type == 1)
            ReadFormula(record, ReadBE);
        else
            throw KvError(19, "Unknown gamma record type", kSource, 477);
    }

    void SetNativeData(const void* data, long length) override
    {
        if (data == nullptr) throw KvError(3, "No gamma record", kSource, 483);
        if (length < 16) throw KvError(19, "Gamma record shorter than 16 bytes", kSource, 485);
        std::vector<unsigned char> record(static_cast<const unsigned char*>(data),
                                          static_cast<const unsigned char*>(data) + length);
        unsigned long type = GetHost(record.data(), 4);
        if (type == 1)
            ReadFormula(record, GetHost);
        else if (type == 0)
            ReadTable(record, GetHost);
        else
            throw KvError(19, "Unknown gamma record type", kSource, 492);
    }

private:
    // The record in the byte order read gives; both readers work on a copy of it.
    void ReadTable(const std::vector<unsigned char>& record, Reader read)
    {
        const unsigned char* p = record.data();
        if (record.size() < 16)
            throw KvError(19, "Gamma record shorter than 16 bytes", kSource, 522);
        if (read(p, 4) != 0) throw KvError(19, "Gamma record is no table", kSource, 524);
        unsigned long channels = read(p + 4, 2);
        unsigned long count = read(p + 6, 2);
        unsigned long size = read(p + 8, 2);
        if (channels != 3) throw KvError(19, "Gamma table without three channels", kSource, 526);
        if (size != 1 && size != 2)
            throw KvError(19, "Gamma table entry size neither 1 nor 2", kSource, 558);
        // The entries must lie inside the record; a curve needs two points.
        unsigned long long need = kHeaderSize + 3ull * count * size;
        // Trailing padding is not required: 256 two-byte entries need 1546 bytes. The two-byte
        // count keeps the sum far from overflow.
        if (count < 2 || need > record.size())
            throw KvError(19, "Gamma table entries outside the record", kSource, 558);
        unsigned short table[kChannels][kCount];
        // Both entry sizes are brought to 0..1, so a one-byte 128 (128 / 255) and a two-byte 32896
        // (32896 / 65535) mean the same level.
        double scale = size == 2 ? 65535.0 : 255.0;
        KvVector curve(static_cast<int>(count));
        for (int j = 0; j < kChannels; ++j)
        {
            for (unsigned long i = 0; i < count; ++i)
                curve[static_cast<int>(i)] =
                    read(p + kHeaderSize + size * (j * count + i), static_cast<int>(size)) /
                    scale;
            // Entry k takes the curve at position k / 255, so k = 51 reads it at 0.2 however many
            // points the record had.
            for (int k = 0; k < kCount; ++k)
                table[j][k] = double2ushort(curve.InterpolateValue(k / 255.0), 0, 1);
        }
        // Copied only after all three channels are converted, so an exception on the way leaves
        // the old table whole.
        std::memcpy(fTable, table, sizeof fTable);
    }

    void ReadFormula(const std::vector<unsigned char>& record, Reader read)
    {
        // Gamma, black and white take four bytes each per channel after the type word: 4 + 3 * 12
        // = 40.
        if (record.size() < 40)
            throw KvError(19, "Gamma formula shorter than 40 bytes", kSource, 593);
        if (read(record.data(), 4) != 1)
            throw KvError(19, "Gamma record is no formula", kSource, 595);
        KvVector gamma(3, 'RGB '), black(3, 'RGB '), white(3, 'RGB ');
        for (int j = 0; j < 3; ++j)
        {
            const unsigned char* p = record.data() + 4 + 12 * j;
            // The step through int restores the sign where long is 64 bits wide: 0xFFFF0000 must
            // become -65536, not 4294901760.
            gamma[j] = fixedlong2double(static_cast<long>(static_cast<int>(read(p, 4))));
            black[j] =
                255 * fixedlong2double(static_cast<long>(static_cast<int>(read(p + 4, 4))));
            white[j] =
                255 * fixedlong2double(static_cast<long>(static_cast<int>(read(p + 8, 4))));
        }
        // Fill writes before it validates, so error 29 from here leaves the new values in the
        // table.
        Fill(black, white, gamma);
    }

    unsigned short fTable[kChannels][kCount];
    // A member, not a local, because GetData returns a pointer into it.
    std::vector<unsigned char> fExport;
};

} // namespace

KvGamma* KvGamma::New()
{
    KvGamma* gamma = new KvTableGamma;
    gamma->Fill(KvVector(3, 'RGB ', 0, 0, 0), KvVector(3, 'RGB ', 255, 255, 255),
                KvVector(3, 0, 1, 1, 1));
    return gamma;
}

// The object must come from new, as in New, and may not be touched afterwards. The virtual
// destructor also frees what the derived class holds.
void KvGamma::Delete()
{
    delete this;
}

void KvGamma::Fill(const KvVector& black, const KvVector& white, const KvVector& gamma)
{
    if (black.GetDim() < 3 || white.GetDim() < 3 || gamma.GetDim() < 3)
        throw KvError(3, "Gamma fill needs three channels", kSource, __LINE__);
    int n = ValueCount();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Entry 0 is black for a positive gamma and the last entry is white for any gamma.
            // With gamma 2, black 0 and white 255, entry 128 gets b = 0.252 and v = 64.25.
            double b = std::pow(static_cast<double>(i) / (n - 1), gamma[j]);
            double v = white[j] * b + black[j] * (1 - b);
            SetValue(j, i, double2ushort(v, 0, 255));
        }
    Validate();
}

void KvGamma::Fill(KvTrafo* trafo)
{
    int n = ValueCount();
    for (int i = 0; i < n; ++i)
    {
        double x = static_cast<double>(i) / (n - 1) * 255;
        KvVector c(3, 'RGB ', x, x, x);
        if (trafo != nullptr) c = trafo->Transform(c);
        // Checked for each entry, before its three values are written; an exception here leaves
        // the entries below i already replaced.
        if (c.GetDim() < 3)
            throw KvError(3, "Gamma fill transform gives fewer than three channels", kSource,
                          __LINE__);
        for (int j = 0; j < 3; ++j)
            SetValue(j, i, double2ushort(c[j], 0, 255));
    }
    Validate();
}

// Compares only the two ends, summed over the channels, so a dip in between goes unnoticed and one
// channel may fall if the others outweigh it. The identity rises by 3 * 65535 = 196605; a rise of
// 333 per channel gives 999 and is refused.
void KvGamma::Validate()
{
    int n = ValueCount();
    long first = 0, last = 0;
    for (int j = 0; j < 3; ++j)
    {
        first += GetValue(j, 0);
        last += GetValue(j, n - 1);
    }
    if (last - first < 1000)
        throw KvError(29, "Gamma table does not rise across its range", kSource, 83);
}

// Replaces whatever values held, including its size. A channel outside 0..2 yields a curve of
// zeros instead of an error, because GetValue answers 0 there.
void KvGamma::GetCurve(int channel, KvVector& values) const
{
    int n = ValueCount();
    values = KvVector(n);
    for (int i = 0; i < n; ++i)
        values[i] = GetValue(channel, i) / 65535.0;
}
