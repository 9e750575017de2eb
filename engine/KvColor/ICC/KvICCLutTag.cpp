/*
 * Reads, builds, converts, prints and parses the two families of ICC table tags: 'mft1'/'mft2',
 * whose curves and CLUT follow a fixed head in fixed order, and 'mAB '/'mBA ', whose elements are
 * found by offsets. Both classes work directly on the tag bytes in host order, and table access
 * goes through CheckedData, which derives a Layout from the head and refuses one that the data
 * cannot hold. A new 'mft' table is allocated as zeros first, then its curves, nodes and matrix
 * are filled in. For colour conversion each class hands out transforms for its single elements,
 * which the caller owns; in the 'mAB ' family AddTrafos chains them in processing order.
 */
#include "KvColor/ICC/KvICCLutTag.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvString.h"
#include "KvData/KvArrayOfNumbers.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvFiniteCheck.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// Guards the layout a LUT tag keeps of its last read.
std::mutex& LayoutMutex()
{
    // A function-local static is made on the first call, even when several threads arrive
    // together, so the mutex needs no set-up step before KeepLayout locks it.
    static KvNeverDestroyed<std::mutex> mutex;
    // The comma expression ties the registration to the initialisation of a static, so it runs
    // once, however often and from however many threads the function is called.
    static const bool known = (KvRegisterForkMutex(*mutex, kKvForkRankLutLayout), true);
    (void)known;
    return *mutex;
}
const bool kLayoutMutexBeforeFork = KvRegisterForkStatic([] { (void)LayoutMutex(); });

// 65535 * 256 / 257 is 65280, that is 0xFF00; with this factor as the top of the input range, a
// 16-bit L* of 0xFF00 reaches the last grid point.
const double kLabIn = 256.0 / 257.0;  // L* = 100 at 0xFF00 (16-bit), a*/b* of 8-bit tables
const double kLabOut = 257.0 / 256.0; // the inverse factor on the output side
const unsigned long kNormClass = 'nm\0\0';
// Most CLUT values a new table may hold (outputs times nodes): 2^26, 128 MB at 16 bits,
// far above any grid a profile uses.
const long long kMaxValues = 1ll << 26;
// Tables of more nodes than this are sampled on all cores (when the transform allows
// it), in slices of kNodesPerSlice nodes.
const long kParallelNodes = 64;
const long kNodesPerSlice = 32;

// Takes the line from the caller, because __LINE__ written here would be the same for each fault.
[[noreturn]] void Invalid(const char* what, int line)
{
    throw KvError(31, what, __FILE__, line);
}

// base^exp, or -1 when it exceeds limit.
long long CheckedPower(long long base, int exp, long long limit)
{
    // r > limit / base (rounded down) is r * base > limit for the non-negative values
    // here; the product is formed without a division (LUT readers check per colour).
    long long r = 1;
    // Negative arguments fall outside the reasoning above and take the form with a division. The
    // callers in this file pass a grid count from 0 to 255 and a limit that is a data size or
    // kMaxValues.
    if (base < 0 || limit < 0)
    {
        for (int k = 0; k < exp; ++k)
        {
            if (base != 0 && r > limit / base) return -1;
            r *= base;
        }
        return r;
    }
    // An exponent of 0 gives 1 whatever the limit, and a base of 0 with a larger exponent gives 0.
    // With the limit 2^26 (67108864), 255^3 = 16581375 is returned, while 255^4 = 4228250625 gives
    // -1.
    for (int k = 0; k < exp; ++k)
    {
        long long product = 0;
        if (base != 0 && (__builtin_mul_overflow(r, base, &product) || product > limit))
            return -1;
        r *= base;
    }
    return r;
}

// The grid vector of a node cut or padded with zeros to the output count.
class IdentityCore : public KvTrafo
{
public:
    IdentityCore(int in, int out) : fIn(in), fOut(out) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return fOut; }
    // Transform only reads the two dimensions, so FillLutLut may run it on several threads at
    // once.
    bool IsThreadSafe() const override { return true; }
    KvVector Transform(const KvVector& x) override
    {
        // With 4 inputs and 3 outputs, (0.2 0.4 0.6 0.8) becomes (0.2 0.4 0.6); with 3 inputs and
        // 4 outputs the fourth value is 0.
        KvVector r(fOut, KvColorType::Dim2NormSpace(fOut));
        for (int c = 0; c < fOut; ++c)
            r[c] = c < x.GetDim() ? x[c] : 0.0;
        return r;
    }

private:
    int fIn, fOut;
};
} // namespace

// ---- 'mft1' / 'mft2' ----

KvICCLutTag::KvICCLutTag(icTagTypeSignature type, icTagSignature sig) : KvICCTag(sig, type) {}

KvICCLutTag::~KvICCLutTag() = default;

// Like the getters for output channels, grid and curve lengths, this answers 0 for another type or
// for data that are too short, where CheckedData would raise. Parse relies on it to ask a tag
// without data for its shape.
int KvICCLutTag::GetInDim()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    return (IsLut8() || IsLut16()) && p != nullptr && size >= 3 ? p[0] : 0;
}

int KvICCLutTag::GetOutDim()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    return (IsLut8() || IsLut16()) && p != nullptr && size >= 3 ? p[1] : 0;
}

int KvICCLutTag::GetGridSize()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    return (IsLut8() || IsLut16()) && p != nullptr && size >= 3 ? p[2] : 0;
}

// An 'mft1' curve has 256 entries and no length field. An 'mft2' tag keeps the input length as a
// 16-bit count at byte 40, right behind the matrix, and the output length at byte 42.
int KvICCLutTag::GetInLutLen()
{
    if (IsLut8()) return DataSize() > 0 ? 256 : 0;
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    return IsLut16() && p != nullptr && size >= 44 ? KvICCGet16(p + 40) : 0;
}

int KvICCLutTag::GetOutLutLen()
{
    if (IsLut8()) return DataSize() > 0 ? 256 : 0;
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    return IsLut16() && p != nullptr && size >= 44 ? KvICCGet16(p + 42) : 0;
}

// Only the three 'A2B' signatures run from device to connection space; a table under any other
// signature is taken to start in the connection space. Without a profile the type is 0, which
// InFactor and OutFactor treat as a space that is not Lab.
unsigned long KvICCLutTag::GetSrcType(const KvICCProfileBasic* profile) const
{
    if (profile == nullptr) return 0;
    const unsigned long s = GetSignature();
    return s == 'A2B0' || s == 'A2B1' || s == 'A2B2' ? profile->GetDCS() : profile->GetPCS();
}

unsigned long KvICCLutTag::GetDstType(const KvICCProfileBasic* profile) const
{
    if (profile == nullptr) return 0;
    const unsigned long s = GetSignature();
    return s == 'A2B0' || s == 'A2B1' || s == 'A2B2' ? profile->GetPCS() : profile->GetDCS();
}

// Returns the data in host order and fills l, so that a caller may address the tables of l without
// a further length check. Bytes behind the last table are accepted. The pointer leads into the
// tag's own data and goes stale when they are replaced.
unsigned char* KvICCLutTag::CheckedData(Layout& l)
{
    // The layout follows from the type, the size and the header fields alone: the same
    // ones as when it was kept give the same, already checked, layout.
    const icTagTypeSignature type = GetType();
    // The atomic flag is read before the kept fields and pairs with the release store in
    // KeepLayout: a thread that sees it set also sees the fields written before it. An equal size
    // also means that the head passed the length check then, so its bytes can be read without a
    // new one.
    if (fKeptValid && type == fKeptType)
    {
        unsigned long size = 0;
        unsigned char* p = HostData(size);
        if (p != nullptr && size == fKeptSize && p[0] == fKept.in && p[1] == fKept.out &&
            p[2] == fKept.grid &&
            (type == 'mft1' ||
             (KvICCGet16(p + 40) == fKept.inLen && KvICCGet16(p + 42) == fKept.outLen)))
        {
            l = fKept;
            return p;
        }
    }
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    unsigned long size = 0;
    unsigned char* p = HostData(size);
    // The fixed head: three counts and a filler byte, then nine matrix entries of 4 bytes, which
    // makes 40; 'mft2' adds two 16-bit curve lengths.
    const unsigned long head = IsLut8() ? 40 : 44;
    if (p == nullptr || size < head) Invalid("LUT tag data too short", __LINE__);
    l.in = p[0];
    l.out = p[1];
    l.grid = p[2];
    l.bytes = IsLut8() ? 1 : 2;
    l.inLen = IsLut8() ? 256 : KvICCGet16(p + 40);
    l.outLen = IsLut8() ? 256 : KvICCGet16(p + 42);
    // Products in 64 bits, bounded by the data size: a header that promises more than
    // the data holds is refused before anything is addressed.
    const long long nodes = CheckedPower(l.grid, l.in, static_cast<long long>(size));
    if (nodes < 0) Invalid("LUT grid larger than the data", __LINE__);
    const unsigned long long total =
        head + static_cast<unsigned long long>(l.bytes) *
                   (1ull * l.inLen * l.in + 1ull * l.out * static_cast<unsigned long long>(nodes) +
                    1ull * l.outLen * l.out);
    if (total > size) Invalid("LUT tag data shorter than its tables", __LINE__);
    l.nodes = static_cast<long>(nodes);
    // The tables follow the head without gaps. An 'mft2' tag with 3 inputs, 4 outputs, grid 17 and
    // curves of 256 entries has its input curves at 44, the CLUT at 44 + 2 * 768 = 1580 and the
    // output curves at 1580 + 2 * 4 * 4913 = 40884; the last one ends at 42932, the least size
    // accepted.
    l.inAt = head;
    l.clutAt = head + static_cast<unsigned long>(l.bytes) * l.inLen * l.in;
    l.outAt =
        l.clutAt + static_cast<unsigned long>(l.bytes) * l.out * static_cast<unsigned long>(nodes);
    return p;
}

// Runs the full check once and stores the result, so that later CheckedData calls need only
// compare the head. A changed shape or size no longer matches the kept values and goes through the
// full check again.
void KvICCLutTag::KeepLayout()
{
    Layout l;
    CheckedData(l);
    unsigned long size = 0;
    HostData(size);
    const icTagTypeSignature type = GetType();
    // Transforms of one tag made on several threads (a profile shared by jobs) keep the
    // same layout: one that is kept already stays untouched, since others read it; the
    // first is written under a lock and published by the flag.
    auto kept = [&]
    {
        return fKeptValid.load(std::memory_order_acquire) && fKeptSize == size &&
               fKeptType == type && fKept.in == l.in && fKept.out == l.out &&
               fKept.grid == l.grid && fKept.inLen == l.inLen && fKept.outLen == l.outLen &&
               fKept.nodes == l.nodes && fKept.inAt == l.inAt && fKept.clutAt == l.clutAt &&
               fKept.outAt == l.outAt && fKept.bytes == l.bytes;
    };
    if (kept()) return;
    const KvForkLockGuard<std::mutex> guard(LayoutMutex());
    // Another thread may have kept the same layout while this one waited for the lock. Writing it
    // again would touch fields that other threads already read without the lock.
    if (kept()) return;
    fKeptValid.store(false, std::memory_order_relaxed);
    fKept = l;
    fKeptSize = size;
    fKeptType = type;
    fKeptValid.store(true, std::memory_order_release);
}

// Called before any size is computed from the arguments. Dimensions or grid outside their byte
// fields give error 3, a table that would grow too large error 4.
void KvICCLutTag::CheckLutShape(int in, int out, int grid)
{
    if (in < 0 || in > 255 || out < 0 || out > 255)
        throw KvError(3, "LUT dimensions outside 0..255", __FILE__, __LINE__);
    // A table of one point per channel is no table: readers refuse it as corrupt.
    if (grid < 2 || grid > 255)
        throw KvError(3, KvString::printf("LUT grid of %d points outside 2..255", grid).c_str(),
                      __FILE__, __LINE__);
    // Both the node count and the value count are held to kMaxValues. Grid 33 with 5 inputs has
    // 39135393 nodes, which is within 67108864; with 1 output it passes, with 2 outputs it has
    // 78270786 values and is refused.
    const long long nodes = CheckedPower(grid, in, kMaxValues);
    if (nodes < 0 || 1ll * out * nodes > kMaxValues)
        throw KvError(4, "LUT grid too large", __FILE__, __LINE__);
}

// Leaves curves, CLUT and matrix at zero, so the table maps nothing useful until InitLut or the
// Fill methods have written them. Whatever the tag held before is replaced.
void KvICCLutTag::NewLut8Data(int in, int out, int grid)
{
    CheckLutShape(in, out, grid);
    const long long nodes = CheckedPower(grid, in, kMaxValues);
    const unsigned long long size = 40ull + 256ull * in + 1ull * out * nodes + 256ull * out;
    if (size > 0x7FFFFFFFull) throw KvError(4, "LUT grid too large", __FILE__, __LINE__);
    std::vector<unsigned char> data(static_cast<size_t>(size), 0);
    data[0] = static_cast<unsigned char>(in);
    data[1] = static_cast<unsigned char>(out);
    data[2] = static_cast<unsigned char>(grid);
    // Type and data have to change together: CheckedData and SwapData decide by the type how the
    // bytes are divided.
    SetType('mft1');
    SetData(data.data(), data.size(), KvGetEndian());
}

// Here the caller chooses the curve lengths. They go into 16-bit fields of the head, so a count
// above 65535 is refused with error 3 before anything is allocated. As with NewLut8Data, the
// tables start as zeros.
void KvICCLutTag::NewLut16Data(int in, int out, int inEntries, int outEntries, int grid)
{
    if (inEntries < 0 || inEntries > 65535 || outEntries < 0 || outEntries > 65535)
        throw KvError(3, "LUT dimensions outside their fields", __FILE__, __LINE__);
    CheckLutShape(in, out, grid);
    const long long nodes = CheckedPower(grid, in, kMaxValues);
    const unsigned long long size =
        44ull + 2ull * (1ull * inEntries * in + 1ull * out * nodes + 1ull * outEntries * out);
    if (size > 0x7FFFFFFFull) throw KvError(4, "LUT grid too large", __FILE__, __LINE__);
    std::vector<unsigned char> data(static_cast<size_t>(size), 0);
    data[0] = static_cast<unsigned char>(in);
    data[1] = static_cast<unsigned char>(out);
    data[2] = static_cast<unsigned char>(grid);
    KvICCSet16(data.data() + 40, static_cast<unsigned short>(inEntries));
    KvICCSet16(data.data() + 42, static_cast<unsigned short>(outEntries));
    SetType('mft2');
    SetData(data.data(), data.size(), KvGetEndian());
}

// Makes the table neutral: a null transform gives straight curves, the unit matrix leaves the
// connection space values alone, and with identityGrid each node returns its own grid position.
// Without identityGrid the nodes stay as they are. The tag must already have its data, because the
// Fill methods take the shape from there.
void KvICCLutTag::InitLut(unsigned long srcType, unsigned long dstType, bool identityGrid)
{
    FillInLut(nullptr, srcType, dstType);
    FillOutLut(nullptr, srcType, dstType);
    if (identityGrid)
    {
        KvSmartPtr<KvTrafo> core(new IdentityCore(GetInDim(), GetOutDim()), true);
        FillLutLut(core.Get(), nullptr);
    }
    KvMatrix unit(3, 3);
    unit.Unit();
    FillMatrix(unit);
}

// Gives the upper end of the range an input curve value is coded against. For Lab input a 16-bit
// table changes channel 0 only: values from 256/257 upwards get the top code. An 8-bit table
// changes the channels from 1 on instead. A table with Lab on both sides is not rescaled.
double KvICCLutTag::InFactor(bool lut8, int channel, unsigned long srcType, unsigned long dstType)
{
    if (srcType != 'Lab ' || srcType == dstType) return 1.0;
    if (!lut8 && channel == 0) return kLabIn;
    if (lut8 && channel >= 1) return kLabIn;
    return 1.0;
}

// The counterpart of InFactor for the output curves. In a 16-bit table with Lab output the value
// 1.0 of channel 0 is coded as 65535 * 256 / 257 = 65280 = 0xFF00, which is L* = 100.
double KvICCLutTag::OutFactor(bool lut8, int channel, unsigned long srcType, unsigned long dstType)
{
    if (dstType != 'Lab ' || srcType == dstType) return 1.0;
    if (!lut8 && channel == 0) return kLabOut;
    if (lut8 && channel >= 1) return kLabOut;
    return 1.0;
}

// Sends the ramp k / (inLen - 1) through curves and stores each result as entry k of the input
// tables. All channels get the same ramp value in one call, so curves has to treat each channel by
// itself; null keeps the ramp. A curve of one entry gets the value for 0.
void KvICCLutTag::FillInLut(KvTrafo* curves, unsigned long srcType, unsigned long dstType)
{
    Layout l;
    CheckedData(l);
    for (int k = 0; k < l.inLen; ++k)
    {
        KvVector v(l.in, KvColorType::Dim2NormSpace(l.in));
        const double x = l.inLen > 1 ? static_cast<double>(k) / (l.inLen - 1) : 0.0;
        v.Fill(x);
        // Grey is turned round before the curves here and after them in FillOutLut, so curves and
        // CLUT work on the inverted value. Entry 64 of 256 is x = 0.251 and enters the curves as
        // 0.749.
        if (srcType == 'GRAY' && l.in > 0) v[0] = 1.0 - x;
        if (curves != nullptr) v = curves->Transform(v);
        SetInVector(k, v, srcType, dstType);
    }
}

void KvICCLutTag::FillOutLut(KvTrafo* curves, unsigned long srcType, unsigned long dstType)
{
    Layout l;
    CheckedData(l);
    for (int k = 0; k < l.outLen; ++k)
    {
        KvVector v(l.out, KvColorType::Dim2NormSpace(l.out));
        v.Fill(l.outLen > 1 ? static_cast<double>(k) / (l.outLen - 1) : 0.0);
        if (curves != nullptr) v = curves->Transform(v);
        if (dstType == 'GRAY' && v.GetDim() > 0) v[0] = 1.0 - v[0];
        SetOutVector(k, v, srcType, dstType);
    }
}

// Evaluates core at each grid position and stores the result as the CLUT node. Input curves are
// not involved: core sees the values as they are behind them, from 0 to 1 per channel. A null core
// is error 34.
void KvICCLutTag::FillLutLut(KvTrafo* core, KvProgress* progress)
{
    if (core == nullptr) throw KvError(34, "no transform for the CLUT", __FILE__, __LINE__);
    Layout l;
    CheckedData(l);
    const unsigned long normType = KvColorType::Dim2NormSpace(l.in);
    auto fill = [&](long a)
    {
        // The node's grid vector (last channel fastest); a grid of one point is the
        // single node 0.
        KvVector x(l.in, normType);
        x.Fill(0.0);
        if (l.grid > 1)
        {
            // With 3 inputs and grid 17, node 1 is (0, 0, 1/16), node 17 is (0, 1/16, 0) and node
            // 289 is (1/16, 0, 0). Transforms that read the CLUT count nodes the same way.
            x = KvGetGridVector(a, l.in, l.grid);
            x.SetType(normType);
        }
        // The encoding clamps to its range on purpose (the gamut's edge); a value that
        // is no number has no code and fails the fill instead of becoming one.
        const KvVector y = core->Transform(x);
        bool finite = true;
        for (int i = 0; i < y.GetDim(); ++i)
            finite = finite && std::isfinite(y[i]);
        // The text is put together only after a bad value was found, so an ordinary node costs no
        // more than the tests above. The node in the message counts from 1, unlike a.
        if (!finite)
        {
            // Name the node and its input: the transform behind the table (the fit of the
            // data under the options given) has no answer there.
            KvString input;
            for (int i = 0; i < x.GetDim(); ++i)
                input += KvString::printf(i == 0 ? "%.4g" : " %.4g", x[i]);
            const KvString step = KvString::printf(
                "table fill: the transform behind the table gives no number at node %ld of "
                "%ld (input %s), so the data or the options it was built from leave it "
                "undefined there",
                a + 1, static_cast<long>(l.nodes), input.c_str());
            KvCheckFiniteRange(step.c_str(), y, -HUGE_VAL, HUGE_VAL);
        }
        SetLutVector(a, y);
    };
    if (l.nodes <= 0)
    {
        if (progress != nullptr) progress->DoProgress(1.0);
        return;
    }
    // Node 0 on the calling thread: what the transform or this tag make on first use
    // (built chains, data in host order) is made before any other thread reads it.
    fill(0);
    fFilling = true;
    // A core that keeps state while it transforms must stay on one thread and takes the loop at
    // the end. So do small tables: grid 4 with 3 inputs has 64 nodes and runs there, grid 5 with
    // its 125 nodes can be split.
    const bool parallel = l.nodes > kParallelNodes && core->IsThreadSafe() && ReadsInPlace();
    fFilling = false;
    if (parallel)
    {
        // Each node is written by the slice that holds it, from the same operations as
        // on one thread: the table is the same for every thread count.
        KvParallelFor(
            l.nodes - 1, kNodesPerSlice,
            [&](long begin, long end)
            {
                // Node 0 is done already, so item i of the parallel range is node i + 1: the slice
                // from 0 to 32 fills the nodes 1 to 32.
                for (long a = begin + 1; a <= end; ++a)
                    fill(a);
            },
            progress, KvSliceRuns::kAgain);
        return;
    }
    KvLoopProgress report(progress, l.nodes);
    for (long a = 1; a < l.nodes; ++a)
    {
        fill(a);
        report.Reached(a);
    }
    if (progress != nullptr) progress->DoProgress(1.0);
}

// Stores the matrix row by row as signed fixed-point numbers, 65536 for 1.0, from byte 4 on. These
// bytes lie in the part of the head that both types share, so a length of 40 is enough here and
// the full layout check is not needed. For a tag of another type nothing is written.
void KvICCLutTag::FillMatrix(const KvMatrixData& m)
{
    if (m.Height() != 3 || m.Width() != 3)
        throw KvError(23, "the LUT matrix is 3 x 3", __FILE__, __LINE__);
    unsigned long size = 0;
    unsigned char* p = HostData(size);
    if (p == nullptr) throw KvError(20, "LUT tag without data", __FILE__, __LINE__);
    if (!IsLut8() && !IsLut16()) return;
    if (size < 40) Invalid("LUT tag data too short", __LINE__);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            KvICCSet32(p + 4 + 4 * (3 * r + c),
                       static_cast<unsigned int>(double2fixedlong(m(r, c))));
}

void KvICCLutTag::GetFixedMatrix(long out[9])
{
    Layout l;
    const unsigned char* p = CheckedData(l);
    // The cast to int brings the sign into the wider long: 0xFFFF0000 becomes -65536, that is
    // -1.0, and not 4294901760.
    for (int k = 0; k < 9; ++k)
        out[k] = static_cast<int>(KvICCGet32(p + 4 + 4 * k));
}

void KvICCLutTag::SetInVector(int entry, const KvVector& v, unsigned long srcType,
                              unsigned long dstType)
{
    SetTableVector(kInputPart, entry, v, srcType, dstType);
}

void KvICCLutTag::SetOutVector(int entry, const KvVector& v, unsigned long srcType,
                               unsigned long dstType)
{
    SetTableVector(kOutputPart, entry, v, srcType, dstType);
}

// Codes one value per channel and stores them all at the same entry, each in its own channel's
// curve. The Lab factors come in here, as the top of the coded range. A vector with another number
// of channels is error 23, an entry beyond the curve error 7.
void KvICCLutTag::SetTableVector(int part, int entry, const KvVector& v, unsigned long srcType,
                                 unsigned long dstType)
{
    Layout l;
    CheckedData(l);
    const bool input = part == kInputPart;
    const int n = input ? l.in : l.out;
    if (v.GetDim() != n)
        throw KvError(23, input ? "input vector size" : "output vector size", __FILE__, __LINE__);
    // One element more than the channels need keeps data() pointing at real storage even when the
    // count is 0.
    std::vector<unsigned short> words(static_cast<size_t>(n) + 1);
    std::vector<unsigned char> bytes(static_cast<size_t>(n) + 1);
    for (int c = 0; c < n; ++c)
    {
        const double f = input ? InFactor(IsLut8(), c, srcType, dstType)
                               : OutFactor(IsLut8(), c, srcType, dstType);
        if (IsLut8())
            bytes[c] = double2uchar(v[c], 0.0, f);
        else
            words[c] = double2ushort(v[c], 0.0, f);
    }
    if (IsLut8())
        MoveEntry(part, entry, bytes.data(), true);
    else
        MoveEntry(part, entry, words.data(), true);
}

// Codes a node against the plain range 0 to 1: the Lab factors belong to the curves before and
// behind the CLUT, and applying them here too would scale twice. FillLutLut calls this from
// several threads; each node has its own bytes, so the writes do not meet.
void KvICCLutTag::SetLutVector(long node, const KvVector& v)
{
    Layout l;
    CheckedData(l);
    if (v.GetDim() != l.out) throw KvError(23, "CLUT vector size", __FILE__, __LINE__);
    if (node < 0 || node >= l.nodes) throw KvError(7, "CLUT node out of range", __FILE__, __LINE__);
    // Called for every node of a table: the codes of the usual channel counts stay on
    // the stack.
    constexpr int kStackChannels = 16;
    unsigned short wordStack[kStackChannels];
    unsigned char byteStack[kStackChannels];
    std::vector<unsigned short> wordHeap;
    std::vector<unsigned char> byteHeap;
    unsigned short* words = wordStack;
    unsigned char* bytes = byteStack;
    if (l.out > kStackChannels)
    {
        wordHeap.resize(static_cast<size_t>(l.out));
        byteHeap.resize(static_cast<size_t>(l.out));
        words = wordHeap.data();
        bytes = byteHeap.data();
    }
    const bool lut8 = IsLut8();
    for (int c = 0; c < l.out; ++c)
    {
        if (lut8)
            bytes[c] = double2uchar(v[c], 0.0, 1.0);
        else
            words[c] = double2ushort(v[c], 0.0, 1.0);
    }
    if (lut8)
        GetSetLutBytes(static_cast<int>(node), bytes, true);
    else
        GetSetLutWords(static_cast<int>(node), words, true);
}

// The reverse of SetLutVector: an 8-bit code 128 gives 0.50196, a 16-bit code 32768 gives 0.50001.
// A tag of another type gives an empty vector, a node out of range error 7.
KvVector KvICCLutTag::GetLutVector(long node)
{
    if (!IsLut8() && !IsLut16()) return KvVector();
    Layout l;
    const unsigned char* p = CheckedData(l);
    if (node < 0 || node >= l.nodes) throw KvError(7, "CLUT node out of range", __FILE__, __LINE__);
    KvVector r(l.out, kNormClass);
    const unsigned char* q = p + l.clutAt + static_cast<unsigned long>(node) * l.out * l.bytes;
    for (int c = 0; c < l.out; ++c)
        r[c] = IsLut8() ? q[c] / 255.0 : KvICCGet16(q + 2 * c) / 65535.0;
    return r;
}

// Gives direct access to the codes, node after node with out values each, 16-bit ones in host
// order. The pointer leads into the tag's data and must not be used after these are replaced. For
// another type the result is null and the arguments stay untouched.
const unsigned char* KvICCLutTag::GetLutValues(int& out, long& nodes, int& bytes)
{
    if (!IsLut8() && !IsLut16()) return nullptr;
    Layout l;
    const unsigned char* p = CheckedData(l);
    out = l.out;
    nodes = l.nodes;
    bytes = l.bytes;
    return p + l.clutAt;
}

namespace
{
// With write set the values go into the tag, otherwise they are filled from it. T alone decides
// the width, so the caller must have matched it to the tag type, as MoveEntry does.
template <class T> void MoveValues(unsigned char* at, T* values, int count, bool write)
{
    for (int c = 0; c < count; ++c)
    {
        if (sizeof(T) == 1)
        {
            if (write)
                at[c] = static_cast<unsigned char>(values[c]);
            else
                values[c] = at[c];
        }
        else
        {
            if (write)
                KvICCSet16(at + 2 * c, static_cast<unsigned short>(values[c]));
            else
                values[c] = KvICCGet16(at + 2 * c);
        }
    }
}
} // namespace

// The one place that turns an index into an address for reading and writing codes. For the CLUT
// the index is a node, whose values lie side by side. For curves it is an entry, whose values lie
// one in each channel's curve. A width that does not suit the tag type is refused, because the
// offsets would be wrong by a factor of two.
template <class T> void KvICCLutTag::MoveEntry(int part, int index, T* values, bool write)
{
    // Bytes belong to 'mft1' tags, words to 'mft2' tags.
    const bool lut8 = sizeof(T) == 1;
    if (lut8 ? !IsLut8() : !IsLut16())
        Invalid(lut8 ? "not an 'mft1' tag" : "not an 'mft2' tag", __LINE__);
    Layout l;
    unsigned char* p = CheckedData(l);
    if (part == kClutPart)
    {
        if (index < 0 || index >= l.nodes)
            throw KvError(7, "CLUT node out of range", __FILE__, __LINE__);
        MoveValues(p + l.clutAt + sizeof(T) * index * l.out, values, l.out, write);
        return;
    }
    // Entry index of every input (or output) table; the tables follow each other.
    const bool input = part == kInputPart;
    const int length = input ? l.inLen : l.outLen;
    if (index < 0 || index >= length)
        throw KvError(7, "table entry out of range", __FILE__, __LINE__);
    const int tables = input ? l.in : l.out;
    const unsigned long at = input ? l.inAt : l.outAt;
    // With 16-bit curves of 256 entries, entry 10 of channel 2 lies 2 * (2 * 256 + 10) = 1044
    // bytes behind the first curve.
    for (int c = 0; c < tables; ++c)
        MoveValues(p + at + sizeof(T) * (1ul * c * length + index), values + c, 1, write);
}

// values needs one place per input channel, for the output and CLUT variants below one per output
// channel; the length is not passed and cannot be checked here.
void KvICCLutTag::GetSetInBytes(int entry, unsigned char* values, bool write)
{
    MoveEntry(kInputPart, entry, values, write);
}

void KvICCLutTag::GetSetInWords(int entry, unsigned short* values, bool write)
{
    MoveEntry(kInputPart, entry, values, write);
}

void KvICCLutTag::GetSetOutBytes(int entry, unsigned char* values, bool write)
{
    MoveEntry(kOutputPart, entry, values, write);
}

void KvICCLutTag::GetSetOutWords(int entry, unsigned short* values, bool write)
{
    MoveEntry(kOutputPart, entry, values, write);
}

void KvICCLutTag::GetSetLutBytes(int node, unsigned char* values, bool write)
{
    MoveEntry(kClutPart, node, values, write);
}

void KvICCLutTag::GetSetLutWords(int node, unsigned short* values, bool write)
{
    MoveEntry(kClutPart, node, values, write);
}

// Returns null when the curves change nothing, so a caller building a chain has to expect that and
// leave the step out.
KvICCLutLinTrafo* KvICCLutTag::GetLutInputTrafo(unsigned long srcType)
{
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    KvSmartPtr<KvICCLutLinTrafo> t;
    if (IsLut8())
        t.Set(new KvICCLut8InputTrafo(), true);
    else
        t.Set(new KvICCLut16InputTrafo(), true);
    t->SetTag(this, srcType);
    if (t->isUnit(-1.0)) return nullptr;
    t->SetProperty(KvTrafo::kPropLutGridPoints, GetGridSize());
    // The smart pointer gives up its reference on return; this extra one is what the caller
    // receives and has to release.
    t->NewRef();
    return t.Get();
}

KvICCLutLinTrafo* KvICCLutTag::GetLutOutputTrafo(unsigned long dstType)
{
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    KvSmartPtr<KvICCLutLinTrafo> t;
    if (IsLut8())
        t.Set(new KvICCLut8OutputTrafo(), true);
    else
        t.Set(new KvICCLut16OutputTrafo(), true);
    t->SetTag(this, dstType);
    if (t->isUnit(-1.0)) return nullptr;
    t->NewRef();
    return t.Get();
}

KvICCLutMatrixTrafo* KvICCLutTag::GetLutMatrixTrafo()
{
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    KvSmartPtr<KvICCLutMatrixTrafo> t;
    if (IsLut8())
        t.Set(new KvICCLut8MatrixTrafo(), true);
    else
        t.Set(new KvICCLut16MatrixTrafo(), true);
    t->SetTag(this);
    if (t->isUnit()) return nullptr;
    t->NewRef();
    return t.Get();
}

// Unlike the curve and matrix getters this does not test for an identity, so a valid tag always
// gives a transform. method goes on to the transform that works out the weights of the nodes.
KvICCLutLutTrafo* KvICCLutTag::GetLutLutTrafo(int method)
{
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    KvSmartPtr<KvICCLutLutTrafo> t;
    if (IsLut8())
        t.Set(new KvICCLut8LutTrafo(), true);
    else
        t.Set(new KvICCLut16LutTrafo(), true);
    t->SetTag(this);
    t->GetWeightTrafo()->SetMethod(method);
    t->SetProperty(KvTrafo::kPropLutGridPoints, GetGridSize());
    t->NewRef();
    return t.Get();
}

// Works on the raw bytes in whatever order they are, and so may not use CheckedData, which wants
// host order. It needs only the type and the size, neither of which depends on the byte order.
void KvICCLutTag::SwapData()
{
    unsigned char* p = RawData();
    const unsigned long size = DataSize();
    if (p != nullptr && (IsLut8() || IsLut16()))
    {
        if (IsLut8())
        {
            if (size < 44) Invalid("'mft1' data too short to swap", __LINE__);
            // The nine matrix entries are the only values of an 'mft1' tag wider than a byte.
            KvICCSwap32(p + 4, 9);
        }
        else
        {
            if (size < 48) Invalid("'mft2' data too short to swap", __LINE__);
            KvICCSwap32(p + 4, 9);
            // Behind the matrix an 'mft2' tag holds nothing but 16-bit values: the two lengths,
            // the curves and the CLUT. Swapping the whole rest avoids reading lengths that may
            // still be in the other order. An odd last byte stays as it is.
            KvICCSwap16(p + 40, (size - 40) / 2);
        }
    }
    // Reached only when the swap did not raise, so the recorded order keeps matching the bytes.
    FlipDataOrder();
}

// Writes the text form that Parse reads back: a heading for each part and one line per entry with
// its index first. The codes are printed as whole numbers and survive the round trip unchanged;
// the matrix is printed with four decimals and comes back rounded to them.
void KvICCLutTag::Dump(KvXStream& out)
{
    Layout l;
    const unsigned char* p = CheckedData(l);
    out.Printf("Input channels:     \t%d\n", l.in);
    out.Printf("Output channels:    \t%d\n", l.out);
    out.Printf("Input curve length: \t%d\n", l.inLen);
    out.Printf("Output curve length:\t%d\n", l.outLen);
    out.Printf("Grid size:          \t%d\n", l.grid);
    for (int r = 0; r < 3; ++r)
    {
        double m[3];
        for (int c = 0; c < 3; ++c)
            m[c] = static_cast<int>(KvICCGet32(p + 4 + 4 * (3 * r + c))) / 65536.0;
        out.Printf(r == 0 ? "Matrix:             \t%.4f %.4f %.4f\n"
                          : "                    \t%.4f %.4f %.4f\n",
                   m[0], m[1], m[2]);
    }
    auto value = [&](unsigned long at) -> int { return l.bytes == 1 ? p[at] : KvICCGet16(p + at); };
    out.Printf("\nInputCurves:\n");
    for (int k = 0; k < l.inLen; ++k)
    {
        std::string line = std::to_string(k);
        for (int c = 0; c < l.in; ++c)
            line += "\t" + std::to_string(value(l.inAt + l.bytes * (1ul * c * l.inLen + k)));
        out.WriteString((line + "\n").c_str());
    }
    out.Printf("\nLUT:\n");
    for (long a = 0; a < l.nodes; ++a)
    {
        std::string line = std::to_string(a);
        long rest = a;
        std::vector<int> coords(static_cast<size_t>(l.in));
        // Takes the node number apart from the last channel, which varies fastest. With grid 17
        // and 3 inputs node 300 is 1 * 289 + 0 * 17 + 11 and prints as 1 0 11.
        for (int c = l.in - 1; c >= 0; --c)
        {
            coords[c] = l.grid > 0 ? static_cast<int>(rest % l.grid) : 0;
            rest /= l.grid > 0 ? l.grid : 1;
        }
        for (int c = 0; c < l.in; ++c)
            line += "\t" + std::to_string(coords[c]);
        for (int c = 0; c < l.out; ++c)
            line += "\t" + std::to_string(value(l.clutAt + l.bytes * (1ul * a * l.out + c)));
        out.WriteString((line + "\n").c_str());
    }
    out.Printf("\nOutputCurves:\n");
    for (int k = 0; k < l.outLen; ++k)
    {
        std::string line = std::to_string(k);
        for (int c = 0; c < l.out; ++c)
            line += "\t" + std::to_string(value(l.outAt + l.bytes * (1ul * c * l.outLen + k)));
        out.WriteString((line + "\n").c_str());
    }
}

// Reads the text form written by Dump into a tag whose type is already set. The header lines only
// collect a new shape; it is applied when the first matrix or table line arrives, so those lines
// have to stand ahead of the tables. Lines before the first known heading are ignored.
void KvICCLutTag::Parse(const KvString& text)
{
    if (!IsLut8() && !IsLut16()) Invalid("not an 'mft1' or 'mft2' tag", __LINE__);
    // The present shape is the starting point, so a field the text leaves out keeps its value.
    int i = GetInDim(), o = GetOutDim(), n = GetInLutLen(), m = GetOutLutLen(), g = GetGridSize();
    static const char* const keys[] = {
        "Input channels:", "Output channels:", "Input curve length:", "Output curve length:",
        "Grid size:",      "Matrix:",          "InputCurves:",        "LUT:",
        "OutputCurves:"};
    std::vector<std::string> lines;
    {
        std::string all(text.c_str(), static_cast<size_t>(text.length()));
        size_t start = 0;
        while (start <= all.size())
        {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
    }
    // A new shape brings fresh tables of zeros and drops what the tag held. With an unchanged
    // shape the data stay, and a text that lists only some entries changes just those.
    auto reshape = [&]()
    {
        if (i == GetInDim() && o == GetOutDim() && n == GetInLutLen() && m == GetOutLutLen() &&
            g == GetGridSize() && DataSize() > 0)
            return;
        if (IsLut16())
            NewLut16Data(i, o, n, m, g);
        else
            NewLut8Data(i, o, g);
    };
    int section = -1;
    for (size_t li = 0; li < lines.size(); ++li)
    {
        const std::string& line = lines[li];
        int key = -1;
        for (int k = 0; k < 9 && key < 0; ++k)
            if (line.find(keys[k]) != std::string::npos) key = k;
        // A heading stays in force until the next one, which is how the lines with plain numbers
        // below it are assigned to a table.
        if (key >= 0) section = key;
        if (section < 0) continue;
        KvArrayOfLong words{KvString(line.c_str())};
        const int count = words.GetCount();
        if (key >= 0 && key <= 4)
        {
            if (count == 0) continue;
            // The value is the last number on the line.
            const int v = static_cast<int>(words[count - 1]);
            int* fields[5] = {&i, &o, &n, &m, &g};
            *fields[key] = v;
            continue;
        }
        if (key == 5)
        {
            reshape();
            KvMatrix matrix(3, 3);
            for (int r = 0; r < 3 && li + r < lines.size(); ++r)
            {
                KvArrayOfDouble values{KvString(lines[li + r].c_str())};
                const int nv = values.GetCount();
                // The last three numbers of a line form the row, so it does not matter what stands
                // before them. A line with fewer than three gives a row of zeros.
                for (int c = 0; c < 3; ++c)
                    matrix(r, c) = nv >= 3 ? values[nv - 3 + c] : 0.0;
            }
            FillMatrix(matrix);
            // The second and third row have no heading and must not be read again as lines of
            // their own; the loop's own step passes the first.
            li += 2;
            continue;
        }
        if (section < 6) continue;
        reshape();
        std::vector<unsigned short> words16(256);
        std::vector<unsigned char> bytes(256);
        const int channels = section == 7 ? o : (section == 6 ? i : o);
        // A curve line has its index and one code per channel. A CLUT line also has the grid
        // coordinates: 4 inputs and 3 outputs make 8 numbers. Lines with another count, among them
        // the headings and blank lines, are skipped.
        const int expected = section == 7 ? i + o + 1 : channels + 1;
        if (count != expected) continue;
        for (int c = 0; c < channels && c < 256; ++c)
        {
            // Codes are counted from the end of the line, which passes over the coordinates of a
            // CLUT line. The position comes from the index alone, so changing the coordinates in
            // the text has no effect.
            const long v = words[count - channels + c];
            words16[c] = static_cast<unsigned short>(v);
            bytes[c] = static_cast<unsigned char>(v);
        }
        const long index = words[0];
        // Negative numbers and numbers too large for an int are skipped. An index that is merely
        // beyond the table goes on to MoveEntry and raises error 7 there.
        if (index < 0 || index > 0x7FFFFFFF) continue;
        const int at = static_cast<int>(index);
        if (section == 6)
            IsLut16() ? GetSetInWords(at, words16.data(), true)
                      : GetSetInBytes(at, bytes.data(), true);
        else if (section == 7)
            IsLut16() ? GetSetLutWords(at, words16.data(), true)
                      : GetSetLutBytes(at, bytes.data(), true);
        else
            IsLut16() ? GetSetOutWords(at, words16.data(), true)
                      : GetSetOutBytes(at, bytes.data(), true);
    }
}

KvString KvICCLutTag::GetInfo()
{
    char text[96];
    std::snprintf(text, sizeof text, "Input: %d, Output: %d, LUT: %d points", GetInLutLen(),
                  GetOutLutLen(), GetGridSize());
    return KvString(text);
}

// ---- 'mAB ' / 'mBA ' ----

namespace
{
// Data offset of the offset field of each element kind (A, B, M, matrix, CLUT).
const unsigned long kOffsetField[5] = {20, 4, 12, 8, 16};
const char* const kElementNames[5] = {"A curves", "B curves", "M curves", "matrix", "CLUT"};
// Only the kinds 0 to 2 are curves, so a kind must be tested before it is used as an index here.
const char* const kCurveNames[3] = {"A curve", "B curve", "M curve"};

// Lets CheckLayout read the head while the data are still in the other byte order, as SwapData
// needs it.
unsigned int Read32(const unsigned char* p, bool swapped)
{
    const unsigned int v = KvICCGet32(p);
    return swapped ? SwapUint32(v) : v;
}

// The curves inside an 'mAB ' or 'mBA ' tag stay big-endian when the rest is swapped, so their
// type and count are put together byte by byte, whatever the host's order.
unsigned int BigEndian32(const unsigned char* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}
} // namespace

KvICC4LutTag::KvICC4LutTag(icTagTypeSignature type, icTagSignature sig) : KvICCTag(sig, type) {}

KvICC4LutTag::~KvICC4LutTag() = default;

// Raises error 10 with a text that names the tag and its kind, where Invalid raises 31 with the
// bare fault. fault continues the sentence "an 'mAB ' table ...", so it has to begin with a word
// such as "whose" or "with".
void KvICC4LutTag::Unusable(const KvString& fault, int line)
{
    throw KvError(10,
                  KvString::printf("'%s': an '%s' table %s",
                                   KvString().FromSig(GetSignature()).c_str(),
                                   IsAToB() ? "mAB " : "mBA ", fault.c_str())
                      .c_str(),
                  __FILE__, line);
}

// Offsets count from the start of the tag, whose first 8 bytes (type and reserved) are not part of
// the data; hence the - 8 at each use, and an offset of 32 is byte 24 of p. Offset 0 means that
// the element is left out. Works in both byte orders and changes nothing. The lengths of the
// curves are not examined here but in ReadCurveTags.
void KvICC4LutTag::CheckLayout(const unsigned char* p, unsigned long size, bool swapped, Layout& l)
{
    if (GetType() != 'mAB ' && GetType() != 'mBA ')
        Invalid("not an 'mAB ' or 'mBA ' tag", __LINE__);
    if (p == nullptr || size < 24) Invalid("'mAB '/'mBA ' data too short", __LINE__);
    l.in = p[0];
    l.out = p[1];
    l.clutPrecision = 0;
    l.clutNodes = 0;
    for (int k = 0; k < 16; ++k)
        l.grid[k] = 0;
    for (int kind = 0; kind < 5; ++kind)
    {
        const unsigned long offset = Read32(p + kOffsetField[kind], swapped);
        // Elements start behind the 32-byte head and lie inside the data.
        if (offset != 0 && (offset < 32 || offset - 8 >= size))
            Unusable(KvString::printf(
                         "whose %s offset %lu points %s", kElementNames[kind], offset,
                         offset < 32
                             ? "into its 32-byte head"
                             : KvString::printf("past its end (%lu bytes)", size + 8).c_str()),
                     __LINE__);
        l.offsets[kind] = offset;
    }
    // The matrix element is twelve 32-bit numbers: nine factors and three offsets.
    if (l.offsets[kMatrix] != 0 && l.offsets[kMatrix] - 8 + 48 > size)
        Invalid("matrix element beyond the tag", __LINE__);
    if (l.offsets[kCLUT] != 0)
    {
        const unsigned long at = l.offsets[kCLUT] - 8;
        // The CLUT starts with 16 bytes of grid counts, one byte of precision and three of filler;
        // the nodes follow at byte 20.
        if (at + 20 > size) Invalid("CLUT element beyond the tag", __LINE__);
        if (l.in < 1 || l.in > 15 || l.out < 1 || l.out > 15)
            Invalid("CLUT channel count outside 1..15", __LINE__);
        l.clutPrecision = p[at + 16];
        if (l.clutPrecision != 1 && l.clutPrecision != 2) Invalid("CLUT precision", __LINE__);
        const unsigned long long room = size - at - 20;
        // Counts the bytes of one node. With 3 outputs of 2 bytes it is 6, so 4 inputs with 17
        // points each need 83521 * 6 = 501126 bytes.
        unsigned long long values = static_cast<unsigned long long>(l.out) * l.clutPrecision;
        unsigned long long nodes = 1;
        for (int k = 0; k < l.in; ++k)
        {
            l.grid[k] = p[at + k];
            // As for lut8/lut16: a CLUT needs two points per input to have a cell to read
            // between; a table of curves alone leaves the CLUT out (offset 0).
            if (l.grid[k] < 2)
            {
                std::string grid;
                for (int i = 0; i < l.in; ++i)
                    grid += (i == 0 ? "" : " ") + std::to_string(p[at + i]);
                throw KvError(
                    10,
                    KvString::printf("'%s': an '%s' table with %s in input %d (CLUT "
                                     "grid %s): a CLUT needs a grid of at least 2 "
                                     "points per input; curves alone are a table "
                                     "without a CLUT",
                                     KvString().FromSig(GetSignature()).c_str(),
                                     IsAToB() ? "mAB " : "mBA ",
                                     l.grid[k] == 0 ? "no grid points" : "a grid of 1 point", k + 1,
                                     grid.c_str())
                        .c_str(),
                    __FILE__, __LINE__);
            }
            // The product is checked against the data step by step, so it never wraps.
            nodes *= static_cast<unsigned long long>(l.grid[k]);
            if (nodes * values > room) Invalid("CLUT larger than the tag", __LINE__);
        }
        l.clutNodes = static_cast<long>(nodes);
        // The matrix and the CLUT are swapped separately: overlapping elements would
        // not swap back, and the CLUT head would change under the matrix swap.
        if (l.offsets[kMatrix] != 0)
        {
            const unsigned long long m = l.offsets[kMatrix] - 8;
            const unsigned long long clutEnd = at + 20 + nodes * values;
            if (m < clutEnd && at < m + 48) Invalid("matrix and CLUT elements overlap", __LINE__);
        }
    }
}

// Nothing is kept between calls as in KvICCLutTag: the head is examined anew each time, and an
// unusable one raises from here.
unsigned char* KvICC4LutTag::CheckedData(Layout& layout)
{
    unsigned long size = 0;
    unsigned char* p = HostData(size);
    CheckLayout(p, size, false, layout);
    return p;
}

int KvICC4LutTag::GetInDim()
{
    Layout l;
    CheckedData(l);
    return l.in;
}

int KvICC4LutTag::GetOutDim()
{
    Layout l;
    CheckedData(l);
    return l.out;
}

// The answer counts from the start of the tag and is 8 more than the position in the data;
// GetDataPtr gives the address itself. An element left out, an unknown kind and a tag without data
// all give 0.
int KvICC4LutTag::GetElementOffset(int kind)
{
    if (kind < 0 || kind > 4 || DataSize() == 0) return 0;
    Layout l;
    CheckedData(l);
    return static_cast<int>(l.offsets[kind]);
}

unsigned char* KvICC4LutTag::GetDataPtr(int kind)
{
    if (kind < 0 || kind > 4 || DataSize() == 0) return nullptr;
    Layout l;
    unsigned char* p = CheckedData(l);
    return l.offsets[kind] == 0 ? nullptr : p + l.offsets[kind] - 8;
}

// A curves belong to the device side, B and M curves to the side of the connection space. A table
// between 4 inks and Lab has 4 A curves but 3 B and 3 M curves, in both directions.
int KvICC4LutTag::CurveCount(int kind, const Layout& l) const
{
    if (kind == kACurves) return IsAToB() ? l.in : l.out;
    return IsAToB() ? l.out : l.in;
}

// Deletes what curves holds and fills it with count new tags, which the caller has to delete. at
// must point into this tag's present data. If a curve is bad, the tags made so far are deleted and
// the array is left empty, so the caller has nothing to release after an error.
void KvICC4LutTag::ReadCurveTags(unsigned char* at, int count, KvArray<KvICCTag*>& curves, int kind)
{
    Layout l;
    unsigned char* p = CheckedData(l);
    const unsigned long size = DataSize();
    if (at < p || at > p + size) Invalid("curve position outside the tag", __LINE__);
    unsigned long pos = static_cast<unsigned long>(at - p);
    for (int k = 0; k < curves.GetCount(); ++k)
        if (curves[k] != nullptr) curves[k]->Delete();
    curves.ReSize(0);
    try
    {
        for (int k = 0; k < count; ++k)
        {
            // Twelve bytes hold the type, a reserved field and either the entry count or the
            // function type; without them the length cannot be worked out.
            if (pos + 12 > size) Invalid("curve element beyond the tag", __LINE__);
            const unsigned int type = BigEndian32(p + pos);
            unsigned long long length;
            KvICCTag* curve;
            const KvString what = KvString::printf(
                "%s %d", kind >= 0 && kind < 3 ? kCurveNames[kind] : "curve", k + 1);
            if (type == 'para')
            {
                const int function = (p[pos + 8] << 8) | p[pos + 9];
                if (function > 4)
                    Unusable(KvString::printf("whose %s is a 'para' of function type %d: only "
                                              "types 0 to 4 are defined",
                                              what.c_str(), function),
                             __LINE__);
                length = 12 + 4ull * KvICCParametricCurveTag::CalcParamCount(function);
                curve = new KvICCParametricCurveTag('kTRC');
            }
            else
            {
                // The count may be any 32-bit number, so the length is formed in 64 bits; in 32
                // bits a huge count could wrap to a small length and pass the test below.
                length = 12 + 2ull * BigEndian32(p + pos + 8);
                curve = new KvICCCurveTag('kTRC');
            }
            // The tag joins the array before anything else can throw, because the catch block
            // deletes only what is in the array.
            curves.AddBack(curve);
            if (pos + length > size) Invalid("curve element beyond the tag", __LINE__);
            // The next curve starts on a multiple of four from this one: a 'curv' of one entry has
            // 14 bytes, and its successor begins 16 bytes on. The last curve may end at the end of
            // the data without that padding.
            const unsigned long long padded = (length + 3) & ~3ull;
            const unsigned long long end = pos + padded < size ? pos + padded : size;
            // The curve tag gets its bytes without the 8-byte head and marked big-endian, as they
            // are stored here even when the rest of the tag is in host order.
            curve->SetData(p + pos + 8, static_cast<unsigned long>(end - pos - 8), kBigEndian);
            const KvString fault = KvICCCurveFault(*curve);
            if (!fault.isEmpty())
                Unusable(KvString::printf("whose %s is %s", what.c_str(), fault.c_str()), __LINE__);
            pos = static_cast<unsigned long>(end);
        }
    }
    catch (...)
    {
        for (int k = 0; k < curves.GetCount(); ++k)
            curves[k]->Delete();
        curves.ReSize(0);
        throw;
    }
}

// The result points into the tag's data: it must not be used after these are replaced or the tag
// is gone. Without data or a CLUT element it comes back as constructed.
KvCLUT KvICC4LutTag::GetCLUT()
{
    KvCLUT clut;
    if (DataSize() == 0) return clut;
    Layout l;
    unsigned char* p = CheckedData(l);
    if (l.offsets[kCLUT] == 0) return clut;
    const unsigned long at = l.offsets[kCLUT] - 8;
    clut.SetInDim(l.in);
    for (int k = 0; k < l.in; ++k)
        clut.SetGridPoints(k, l.grid[k]);
    clut.SetOutDim(l.out);
    clut.SetPrecision(l.clutPrecision);
    // The node data run to the end of the tag data (CheckLayout has made sure the
    // nodes fit); the view's length is an int, so a longer tail is cut to what it can
    // address.
    const unsigned long long tail = DataSize() - at - 20;
    clut.SetData(p + at + 20, static_cast<int>(std::min<unsigned long long>(tail, INT_MAX)));
    return clut;
}

// Gives the nine factors row by row and then the three offsets, with 65536 for 1.0. A table
// without a matrix answers with the identity, so a caller that must tell the two apart has to ask
// HasMatrix.
KvArray<long> KvICC4LutTag::GetMatrix()
{
    static const long identity[12] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536, 0, 0, 0};
    KvArray<long> m(identity, 12);
    if (DataSize() == 0) return m;
    Layout l;
    const unsigned char* p = CheckedData(l);
    if (l.offsets[kMatrix] == 0) return m;
    for (int k = 0; k < 12; ++k)
        m[k] = static_cast<int>(KvICCGet32(p + l.offsets[kMatrix] - 8 + 4 * k));
    return m;
}

// Null when the table has no curves of this kind. Otherwise the caller owns the transform.
KvICCLinTrafo* KvICC4LutTag::NewCurveTrafo(int kind)
{
    if (kind < 0 || kind > 2) return nullptr;
    unsigned char* at = GetDataPtr(kind);
    if (at == nullptr) return nullptr;
    Layout l;
    CheckedData(l);
    KvArray<KvICCTag*> curves;
    ReadCurveTags(at, CurveCount(kind, l), curves, kind);
    KvSmartPtr<KvICCLinTrafo> t(new KvICCLinTrafo(), true);
    // The curve tags serve only to build the transform and belong to this method, so they are
    // deleted on both ways out.
    try
    {
        t->SetTags(curves);
    }
    catch (...)
    {
        for (int k = 0; k < curves.GetCount(); ++k)
            curves[k]->Delete();
        throw;
    }
    for (int k = 0; k < curves.GetCount(); ++k)
        curves[k]->Delete();
    t->NewRef();
    return t.Get();
}

KvICC4LutLutTrafo* KvICC4LutTag::NewLutTrafo(int method)
{
    if (!HasCLUT()) return nullptr;
    KvSmartPtr<KvICC4LutLutTrafo> t(new KvICC4LutLutTrafo(), true);
    t->SetTag(this);
    t->GetWeightTrafo()->SetMethod(method);
    // The table's grid (its largest per channel), as for 'mft2': a link baked from a
    // chain holding it takes that grid, so the nodes of the table are nodes of the link.
    const KvCLUT clut = GetCLUT();
    // A grid of 33 x 17 x 17 counts as 33.
    int most = 0;
    for (int i = 0; i < clut.GetInDim(); ++i)
        most = std::max(most, clut.GetGridPoints(i));
    t->SetProperty(KvTrafo::kPropLutGridPoints, most);
    t->NewRef();
    return t.Get();
}

KvICC4LutMatrixTrafo* KvICC4LutTag::NewMatrixTrafo()
{
    if (!HasMatrix()) return nullptr;
    KvSmartPtr<KvICC4LutMatrixTrafo> t(new KvICC4LutMatrixTrafo(), true);
    t->SetTag(*this);
    t->NewRef();
    return t.Get();
}

// Appends the elements in the order in which a colour passes them: A curves, CLUT, M curves,
// matrix, B curves for 'mAB ', the reverse for 'mBA '. A set of elements that makes no table is
// refused before the first one is appended, while a broken curve is found only when its turn
// comes. Without data the list stays as it is.
void KvICC4LutTag::AddTrafos(KvTrafoList* list, int method)
{
    if (list == nullptr || DataSize() == 0) return;
    Layout l;
    CheckedData(l);
    // A chain whose pieces do not fit one another would fail later with garbage
    // dimensions; it is refused here as a malformed tag.
    const int matrixSide = IsAToB() ? l.out : l.in;
    if (l.offsets[kMatrix] != 0 && matrixSide != 3)
        Invalid("matrix element on a side without three channels", __LINE__);
    // Curves and matrix keep the number of channels, so only a CLUT can lead from 4 inks to 3
    // values.
    if (l.offsets[kCLUT] == 0 && l.in != l.out &&
        (l.offsets[kACurves] || l.offsets[kBCurves] || l.offsets[kMCurves] || l.offsets[kMatrix]))
        Invalid("channel counts differ without a CLUT", __LINE__);
    CheckElements(l);
    const int order[2][5] = {{kACurves, kCLUT, kMCurves, kMatrix, kBCurves},
                             {kBCurves, kMatrix, kMCurves, kCLUT, kACurves}};
    for (int kind : order[IsAToB() ? 0 : 1])
    {
        if (l.offsets[kind] == 0) continue;
        KvTrafo* t = nullptr;
        if (kind == kCLUT)
            t = NewLutTrafo(method);
        else if (kind == kMatrix)
            t = NewMatrixTrafo();
        else
            t = NewCurveTrafo(kind);
        if (kind == kMCurves && IsAToB() && t != nullptr)
            t->SetProperty(KvTrafo::kPropChannelWise, 0);
        // The list takes over the reference that the New method returned, so nothing is released
        // here.
        list->AddBack(t, true);
    }
}

// Four sets remain: B curves alone; M curves, matrix and B curves; A curves, CLUT and B curves; or
// all five elements.
void KvICC4LutTag::CheckElements(const Layout& l)
{
    // B curves on their own, M curves and a matrix before them, A curves and a CLUT
    // before those: no other set is a table ('mBA ' in the reverse order).
    const bool a = l.offsets[kACurves] != 0, m = l.offsets[kMCurves] != 0,
               matrix = l.offsets[kMatrix] != 0, clut = l.offsets[kCLUT] != 0;
    if (l.offsets[kBCurves] == 0)
        Unusable("without B curves: every table holds its B curves", __LINE__);
    if (m != matrix)
        Unusable(m ? "with M curves but no matrix: M curves come with a matrix"
                   : "with a matrix but no M curves: a matrix comes with M curves",
                 __LINE__);
    if (a != clut)
        Unusable(a ? "with A curves but no CLUT: A curves come with a CLUT"
                   : "with a CLUT but no A curves: a CLUT comes with A curves",
                 __LINE__);
}

// Reads each curve as NewCurveTrafo would and throws the result away, so a fault shows before any
// transform is built. It has no result: a table that cannot be used raises an error.
void KvICC4LutTag::CheckUsable()
{
    Layout l;
    unsigned char* p = CheckedData(l);
    CheckElements(l);
    for (int kind : {kACurves, kBCurves, kMCurves})
    {
        if (l.offsets[kind] == 0) continue;
        KvArray<KvICCTag*> curves;
        ReadCurveTags(p + l.offsets[kind] - 8, CurveCount(kind, l), curves, kind);
        for (int k = 0; k < curves.GetCount(); ++k)
            curves[k]->Delete();
    }
}

// New device channel k becomes old channel from[k]; with {3, 0, 1, 2} the old last channel comes
// first. In an 'mAB ' table the device channels are the inputs, so the axes of the grid move; in
// an 'mBA ' table they are the outputs, so the codes within each node move. The A curves move
// along in both. The work is done on a copy that is stored at the end, so after an error the
// tables are as before.
void KvICC4LutTag::MoveDeviceChannels(const KvArray<int>& from)
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    Layout l;
    CheckLayout(p, size, false, l);
    const bool aToB = IsAToB();
    const int n = aToB ? l.in : l.out;
    const auto refuse = [this](const char* why, int line)
    {
        throw KvError(3,
                      KvString::printf("the channel order cannot move the device channels of "
                                       "'%s': %s",
                                       KvString().FromSig(GetSignature()).c_str(), why)
                          .c_str(),
                      __FILE__, line);
    };
    if (from.GetCount() != n) refuse("the order does not name each channel once", __LINE__);
    // As many entries as channels, each in range and none repeated, name each channel exactly
    // once.
    std::vector<bool> named(static_cast<size_t>(n), false);
    bool identity = true;
    for (int k = 0; k < n; ++k)
    {
        const int f = from[k];
        if (f < 0 || f >= n || named[static_cast<size_t>(f)])
            refuse("the order does not name each channel once", __LINE__);
        named[static_cast<size_t>(f)] = true;
        identity = identity && f == k;
    }
    // An unchanged order is accepted before the test for a CLUT, since nothing has to move.
    if (identity) return;
    // Without a CLUT the device channels feed curves, a matrix or the connection space
    // directly; such a table is no table of inks.
    if (l.offsets[kCLUT] == 0) refuse("the table has no CLUT on its device side", __LINE__);

    // Reads go on from p, the old bytes, and writes go to the copy; within one buffer a node would
    // be overwritten before it had been moved.
    std::vector<unsigned char> moved(p, p + size);
    const unsigned long clut = l.offsets[kCLUT] - 8;
    const unsigned long long nodeBytes =
        static_cast<unsigned long long>(l.out) * static_cast<unsigned long long>(l.clutPrecision);
    const unsigned long long clutEnd = clut + 20 + static_cast<unsigned long long>(l.clutNodes) * nodeBytes;
    const unsigned char* oldNodes = p + clut + 20;
    unsigned char* newNodes = moved.data() + clut + 20;
    if (aToB)
    {
        // Node (c[0] .. c[n-1]) of the new grid (the first input varies slowest) is node
        // c[k] on old input from[k] of the old grid.
        std::vector<long long> oldStride(static_cast<size_t>(n), 1);
        // With a grid of 9 x 17 x 5 the strides are 85, 5 and 1. For the order {2, 0, 1} the new
        // grid is 5 x 9 x 17: new node 1 is (0, 0, 1) and comes from old node 5, new node 17 is
        // (0, 1, 0) and comes from old node 85.
        for (int i = n - 2; i >= 0; --i)
            oldStride[static_cast<size_t>(i)] = oldStride[static_cast<size_t>(i + 1)] * l.grid[i + 1];
        std::vector<int> grid(static_cast<size_t>(n)), c(static_cast<size_t>(n), 0);
        for (int k = 0; k < n; ++k)
        {
            grid[static_cast<size_t>(k)] = l.grid[from[k]];
            moved[clut + static_cast<unsigned long>(k)] = static_cast<unsigned char>(l.grid[from[k]]);
        }
        for (long node = 0; node < l.clutNodes; ++node)
        {
            long long old = 0;
            for (int k = 0; k < n; ++k)
                old += c[static_cast<size_t>(k)] * oldStride[static_cast<size_t>(from[k])];
            std::memcpy(newNodes + node * nodeBytes, oldNodes + old * nodeBytes, nodeBytes);
            // Counts the coordinates up with the last channel fastest, so that c belongs to node
            // again at the start of the next round.
            for (int k = n - 1; k >= 0; --k)
            {
                if (++c[static_cast<size_t>(k)] < grid[static_cast<size_t>(k)]) break;
                c[static_cast<size_t>(k)] = 0;
            }
        }
    }
    else
    {
        const int bytes = l.clutPrecision;
        // The inputs of an 'mBA ' CLUT are connection space values, so grid and node order stay;
        // only the codes inside a node change places.
        for (long node = 0; node < l.clutNodes; ++node)
            for (int k = 0; k < n; ++k)
                std::memcpy(newNodes + node * nodeBytes + k * bytes,
                            oldNodes + node * nodeBytes + from[k] * bytes, static_cast<size_t>(bytes));
    }

    if (l.offsets[kACurves] != 0)
    {
        // The curves lie one after another, each padded to four bytes; the new set is the
        // same curves in the new order over the same bytes (a last curve whose padding the
        // data leave out gets it).
        const unsigned long start = l.offsets[kACurves] - 8;
        std::vector<std::pair<unsigned long, unsigned long>> span; // begin, padded length
        unsigned long long pos = start;
        for (int k = 0; k < n; ++k)
        {
            if (pos + 12 > size) Invalid("curve element beyond the tag", __LINE__);
            const unsigned int type = BigEndian32(p + pos);
            const unsigned long long length =
                type == 'para'
                    ? 12 + 4ull * KvICCParametricCurveTag::CalcParamCount((p[pos + 8] << 8) | p[pos + 9])
                    : 12 + 2ull * BigEndian32(p + pos + 8);
            if (pos + length > size) Invalid("curve element beyond the tag", __LINE__);
            const unsigned long long padded = (length + 3) & ~3ull;
            span.emplace_back(static_cast<unsigned long>(pos), static_cast<unsigned long>(padded));
            pos += padded;
        }
        // Curves running into another element would move that element's bytes too.
        const auto overlaps = [&](unsigned long long b, unsigned long long e)
        { return b < pos && start < e; };
        // Ranges that merely touch do not count as overlapping, so a CLUT may end right where the
        // A curves start.
        if (overlaps(clut, clutEnd) ||
            (l.offsets[kMatrix] != 0 && overlaps(l.offsets[kMatrix] - 8, l.offsets[kMatrix] - 8 + 48)))
            Invalid("curve element overlaps another element", __LINE__);
        // B and M curves are tested by their first byte, as their lengths are not worked out here.
        for (int kind : {kBCurves, kMCurves})
            if (l.offsets[kind] != 0 && overlaps(l.offsets[kind] - 8, l.offsets[kind] - 7))
                Invalid("curve element overlaps another element", __LINE__);
        if (pos > moved.size()) moved.resize(static_cast<size_t>(pos), 0);
        // Curves may differ in length, so each is placed behind the one written before it. Spans
        // of 16, 524 and 16 bytes in the order {1, 0, 2} are written as 524, 16 and 16; the total
        // of 556 stays the same, and the elements behind keep their offsets.
        unsigned long at = start;
        for (int k = 0; k < n; ++k)
        {
            const auto [begin, length] = span[static_cast<size_t>(from[k])];
            // Falls short of length only for the old last curve when the data end without its
            // padding; in its new place another curve may follow, so the gap is filled with zeros.
            const unsigned long have = std::min<unsigned long>(length, static_cast<unsigned long>(size - begin));
            std::memcpy(moved.data() + at, p + begin, have);
            std::memset(moved.data() + at + have, 0, length - have);
            at += length;
        }
    }
    // The copy was taken in host order and is stored as such; the curves in it are still
    // big-endian, as in any tag of this kind.
    SetData(moved.data(), static_cast<unsigned long>(moved.size()), KvGetEndian());
}

// A head that fails the check raises before a byte has moved, so data and recorded order still
// agree.
void KvICC4LutTag::SwapData()
{
    unsigned char* p = RawData();
    const unsigned long size = DataSize();
    if (p == nullptr || size == 0) return;
    Layout l;
    // The layout is read in the data's present order and checked before anything moves.
    CheckLayout(p, size, GetDataOrder() != KvGetEndian(), l);
    // This line turns the offsets in the head round as well, so the lines below take them from l,
    // which holds them in host order. The curves are not swapped, because they are kept big-endian
    // in either state.
    KvICCSwap32(p + 4, 5);
    if (l.offsets[kMatrix] != 0) KvICCSwap32(p + l.offsets[kMatrix] - 8, 12);
    // Codes of one byte have no order, so only a CLUT with two-byte codes is swapped, from the
    // first node behind its 20-byte head.
    if (l.offsets[kCLUT] != 0 && l.clutPrecision == 2)
        KvICCSwap16(p + l.offsets[kCLUT] - 8 + 20, static_cast<unsigned long>(l.clutNodes) * l.out);
    FlipDataOrder();
}

void KvICC4LutTag::Dump(KvXStream& out)
{
    KvCLUT clut = GetCLUT();
    out.Printf("Input channels: %d\n", clut.GetInDim());
    out.Printf("Output channels: %d\n", clut.GetOutDim());
    std::string grid = "Grid size:";
    for (int k = 0; k < clut.GetInDim(); ++k)
        grid += " " + std::to_string(clut.GetGridPoints(k));
    out.WriteString((grid + "\n").c_str());
    out.Printf("Precision: %d\n", clut.GetPrecision());
    Layout l;
    CheckedData(l);
    const char* names[3] = {"A", "B", "M"};
    for (int kind = 0; kind < 3; ++kind)
    {
        out.Printf("%s curves:\n", names[kind]);
        unsigned char* at = GetDataPtr(kind);
        if (at == nullptr)
            out.Printf("None\n");
        else
        {
            KvArray<KvICCTag*> curves;
            ReadCurveTags(at, CurveCount(kind, l), curves, kind);
            // Printing a curve can raise, for instance on a failing stream or bad data; the tags
            // are then deleted here before the error goes on.
            try
            {
                for (int k = 0; k < curves.GetCount(); ++k)
                {
                    out.Printf("%s curve %d\n", names[kind], k);
                    curves[k]->Dump(out);
                }
            }
            catch (...)
            {
                for (int k = 0; k < curves.GetCount(); ++k)
                    curves[k]->Delete();
                throw;
            }
            for (int k = 0; k < curves.GetCount(); ++k)
                curves[k]->Delete();
        }
        out.Printf("\n");
    }
    out.Printf("Matrix:\n");
    if (l.offsets[kMatrix] == 0)
        out.Printf("None\n");
    else
    {
        KvArray<long> m = GetMatrix();
        // Entries 0 to 8 are the factors row by row, 9 to 11 the offsets.
        for (int k = 0; k < 12; ++k)
            out.Printf("%d\t%f\n", k, m[k] / 65536.0);
    }
    out.Printf("\n");
    out.Printf("LUT:\n");
    const long nodes = clut.CalcTableSize();
    KvArray<int> coords(clut.GetInDim());
    // The second condition keeps a view without input channels, as GetCLUT may give for a table
    // without a CLUT, from printing nodes, whatever its table size comes to.
    for (long a = 0; a < nodes && clut.GetInDim() > 0; ++a)
    {
        std::string line = std::to_string(a);
        clut.CalcVector(static_cast<int>(a), coords);
        for (int k = 0; k < coords.GetCount(); ++k)
            line += "\t" + std::to_string(coords[k]);
        if (clut.GetPrecision() == 1)
        {
            KvArray<unsigned char> v(clut.GetOutDim());
            clut.GetBytes(static_cast<int>(a), v);
            for (int c = 0; c < v.GetCount(); ++c)
                line += "\t" + std::to_string(v[c]);
        }
        else
        {
            KvArray<unsigned short> v(clut.GetOutDim());
            clut.GetWords(static_cast<int>(a), v);
            for (int c = 0; c < v.GetCount(); ++c)
                line += "\t" + std::to_string(v[c]);
        }
        out.WriteString((line + "\n").c_str());
    }
}
