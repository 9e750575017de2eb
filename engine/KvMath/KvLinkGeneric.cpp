/*
 * Builds, fills, copies, resamples and stores a colour table made of per-channel input curves, a
 * multi-dimensional grid of 16-bit outputs and per-channel output curves. InitLink checks the
 * sizes and allocates the tables; BuildLink then samples the SrcMatch, LutMatch and DstMatch
 * procedures into them. The grid is filled at once or, when the options ask for it, node by node
 * under a lock, with mNodeState, mNodesDone and mLazy recording how far it has come. RecalcLink
 * changes the grid size by matching each new node through the source link. WriteLink and ReadLink
 * carry the tables through a stream in a fixed order.
 */
#include "KvMath/KvLinkGeneric.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvIO/KvStream.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvParallel.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvDebug.h"
#include "KvTools/KvProgress.h"

namespace
{
// The letters are packed in reverse because WriteInt64 puts the lowest byte first, here 0x42 for
// B.
const unsigned long long kMarkBNGL = 0x4C474E42ull; // "BNGL" then four zero bytes
const unsigned long long kMarkENGL = 0x4C474E45ull; // "ENGL"

// The caller passes its own __LINE__, so the error names the place of the failed check and not
// this helper.
[[noreturn]] void Fail(unsigned long code, const char* message, int line)
{
    throw KvError(code, message, __FILE__, line);
}

// A grid of more nodes than kParallelNodes is filled on several threads when its
// stage allows it, in slices of kNodesPerSlice nodes.
constexpr unsigned long kParallelNodes = 256;
constexpr long kNodesPerSlice = 128;

// Node count G^n, or 0 when it or the grid of out values exceeds kMaxGridValues.
unsigned long GridNodes(int gridPoints, int in, int out)
{
    // The limit is tested after each factor, so multiplying stops as soon as it is passed. 17
    // points and 4 inputs make 83521 nodes, or 250563 values with 3 outputs. No inputs give a
    // single node, and no outputs count as one.
    unsigned long nodes = 1;
    for (int i = 0; i < in; ++i)
    {
        nodes *= static_cast<unsigned long>(gridPoints);
        if (nodes > KvLinkGeneric::kMaxGridValues) return 0;
    }
    if (nodes * static_cast<unsigned long>(std::max(out, 1)) > KvLinkGeneric::kMaxGridValues)
        return 0;
    return nodes;
}

template <class T> void Allocate(std::vector<T>& table, size_t size)
{
    try
    {
        // The new table is zero-filled and swapped in only once it exists, so a failed allocation
        // leaves the old contents in place.
        std::vector<T> fresh(size);
        table.swap(fresh);
    }
    catch (const std::bad_alloc&)
    {
        Fail(4, "KvLinkGeneric: no memory for a table", __LINE__);
    }
}

// --- record helpers ------------------------------------------------------------

void WriteInt64(KvStream& stream, long long value)
{
    // Shifts and not a memory copy, so the bytes come out low first on any host; ReadUInt64 puts
    // them together the same way.
    unsigned char bytes[8];
    unsigned long long u = static_cast<unsigned long long>(value);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(u >> (8 * i));
    stream.Write(bytes, 8);
}

void ReadExact(KvStream& stream, void* dst, unsigned long count)
{
    unsigned long got = 0;
    stream.Read(dst, count, &got);
    if (got != count) Fail(19, "KvLinkGeneric: link record is truncated", __LINE__);
}

unsigned long long ReadUInt64(KvStream& stream)
{
    unsigned char bytes[8];
    ReadExact(stream, bytes, 8);
    unsigned long long u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | bytes[i];
    return u;
}

void WriteWords(KvStream& stream, const std::vector<unsigned short>& words)
{
    // Words in memory already have the record's byte order on a little-endian host and go out in
    // one block; otherwise they are split into bytes first.
    if (KvGetEndian() == kLittleEndian)
    {
        if (!words.empty()) stream.Write(words.data(), words.size() * 2);
        return;
    }
    std::vector<unsigned char> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i)
    {
        bytes[2 * i] = static_cast<unsigned char>(words[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    }
    if (!bytes.empty()) stream.Write(bytes.data(), bytes.size());
}

// Reads count little-endian words in slices, so that a truncated record fails before
// a table of the claimed size has been allocated in full.
void ReadWords(KvStream& stream, std::vector<unsigned short>& words, size_t count)
{
    // 524288 words, which is 1 MiB.
    const size_t slice = 1u << 19;
    std::vector<unsigned short> result;
    try
    {
        result.reserve(std::min(count, slice));
        while (result.size() < count)
        {
            size_t n = std::min(slice, count - result.size());
            size_t at = result.size();
            result.resize(at + n);
            ReadExact(stream, result.data() + at, static_cast<unsigned long>(n * 2));
        }
    }
    catch (const std::bad_alloc&)
    {
        Fail(4, "KvLinkGeneric: no memory for a table", __LINE__);
    }
    if (KvGetEndian() != kLittleEndian)
        for (auto& w : result)
            w = static_cast<unsigned short>((w >> 8) | (w << 8));
    // The caller's table changes only here, after the last slice has arrived and been put into
    // host order.
    words.swap(result);
}
} // namespace

KvLinkGeneric::KvLinkGeneric() = default;
KvLinkGeneric::~KvLinkGeneric() = default;

// --- set-up ------------------------------------------------------------------------

void KvLinkGeneric::InitLink(int in, int out, int gridType, long options)
{
    // The limits are checked before any table changes.
    if (in < 0 || in > kMaxInputs) Fail(3, "KvLinkGeneric: more than 16 inputs", __LINE__);
    if (out < 0 || out > kMaxOutputs) Fail(3, "KvLinkGeneric: more than 36 outputs", __LINE__);
    int gridPoints = KvLink::GetGridSize(in, gridType);
    if (gridPoints < kMinGridPoints || gridPoints > kMaxGridPoints)
        Fail(3, "KvLinkGeneric: grid points outside 2..65", __LINE__);
    if (GridNodes(gridPoints, in, out) == 0) Fail(3, "KvLinkGeneric: grid too large", __LINE__);
    // From here on only a lack of memory can stop the set-up. The two curve calls also clear the
    // use flags, which BuildLink sets again.
    InitInLuts(in);
    InitOutLuts(out);
    InitCLUT(in, out, gridType, options);
}

void KvLinkGeneric::InitInLuts(int in)
{
    if (in < 0 || in > kMaxInputs) Fail(3, "KvLinkGeneric: more than 16 inputs", __LINE__);
    mInDim = in;
    mUseInCurves = false;
    mInCurveSize = kCurveSize;
    // The curves lie one after another: channel j owns the entries from j * kCurveSize on. They
    // stay zero until BuildLink samples them or a copy or a record replaces them.
    Allocate(mInCurves, static_cast<size_t>(in) * kCurveSize);
    mInByteTableSize = kByteTableSize;
    Allocate(mInByteTables, static_cast<size_t>(in) * kByteTableSize);
}

void KvLinkGeneric::InitOutLuts(int out)
{
    if (out < 0 || out > kMaxOutputs) Fail(3, "KvLinkGeneric: more than 36 outputs", __LINE__);
    mOutDim = out;
    mUseOutCurves = false;
    mOutCurveSize = kCurveSize;
    Allocate(mOutCurves, static_cast<size_t>(out) * kCurveSize);
    // The 8-bit output table is as long as the 16-bit one, not 256 entries: its index stands for a
    // 16-bit value and only its entries are bytes.
    mOutByteCurveSize = mOutCurveSize;
    Allocate(mOutByteCurves, static_cast<size_t>(out) * kCurveSize);
}

void KvLinkGeneric::InitCLUT(int in, int out, int gridType, long options)
{
    if (in < 0 || in > kMaxInputs) Fail(3, "KvLinkGeneric: more than 16 inputs", __LINE__);
    if (out < 0 || out > kMaxOutputs) Fail(3, "KvLinkGeneric: more than 36 outputs", __LINE__);
    int gridPoints = KvLink::GetGridSize(in, gridType);
    // GetGridSize returns kGridKeep as it is, a negative number, so it is refused here: a new grid
    // needs a real size.
    if (gridPoints < kMinGridPoints || gridPoints > kMaxGridPoints)
        Fail(3, "KvLinkGeneric: grid points outside 2..65", __LINE__);
    unsigned long nodes = GridNodes(gridPoints, in, out);
    if (nodes == 0) Fail(3, "KvLinkGeneric: grid too large", __LINE__);

    mGridPoints = gridPoints;
    mInDim = in;
    mOutDim = out;
    // Reads mInDim and mGridPoints, so it has to follow the assignments above.
    ComputeNodeTables();
    mNodeCount = nodes;
    Allocate(mGrid, static_cast<size_t>(nodes) * out);
    mNodesDone.store(0);
    mLazy.store(false);
    mNodeState.reset();
    // Only the value 1 in the two low bits asks for a grid computed on demand, with one state byte
    // per node. Any other value leaves mNodeState null, which FillWordCLut takes as the sign to
    // fill the whole grid in one go.
    if ((options & 3) == 1)
    {
        try
        {
            mNodeState.reset(new std::atomic<unsigned char>[nodes]);
        }
        catch (const std::bad_alloc&)
        {
            Fail(4, "KvLinkGeneric: no memory for the node states", __LINE__);
        }
        // The array comes without guaranteed starting values, so each state is set to 0, not
        // computed. Relaxed stores are enough because mLazy is raised only afterwards.
        for (unsigned long i = 0; i < nodes; ++i)
            mNodeState[i].store(0, std::memory_order_relaxed);
        mLazy.store(true);
    }
}

void KvLinkGeneric::ComputeNodeTables()
{
    std::memset(mNodeOffsets, 0, sizeof mNodeOffsets);
    std::memset(mNodeStrides, 0, sizeof mNodeStrides);
    long stride = 1;
    // Strides grow from the last input to the first, so the last one varies fastest. Three inputs
    // at 17 points get strides 289, 17 and 1, and grid position (2, 0, 5) is node 2 * 289 + 5 =
    // 583.
    for (int i = mInDim - 1; i >= 0; --i)
    {
        mNodeStrides[i] = stride;
        for (int g = 0; g < mGridPoints && g < kMaxGridPoints; ++g)
            mNodeOffsets[i][g] = g * stride;
        stride *= mGridPoints;
    }
    mGridOrder = 0;
    // The order is the k for which the grid has 2^k + 1 points: 17 points give 4 and 65 give 6.
    // Other sizes, such as 2 or 11, keep 0.
    for (int k = 6; k >= 1; --k)
        if (KvLink::GridOrder2GridSize(k) == mGridPoints)
        {
            mGridOrder = k;
            break;
        }
}

unsigned short KvLinkGeneric::GridPosition(int g) const
{
    if (mGridPoints <= 1) return 0;
    // The last node would come out at 65536, one more than 16 bits hold, so it is pinned to
    // 0xFFFF. With 17 points the others lie 4096 apart, node 8 at 32768.
    if (g >= mGridPoints - 1) return 0xFFFF;
    return static_cast<unsigned short>(static_cast<long>(g) * 65536 / (mGridPoints - 1));
}

// --- building ----------------------------------------------------------------------

void KvLinkGeneric::BuildLink(bool useInCurves, bool useOutCurves, KvProgress* progress)
{
    mUseInCurves = useInCurves;
    mUseOutCurves = useOutCurves;

    if (mInCurves.size() < static_cast<size_t>(mInDim) * kCurveSize || mInCurveSize != kCurveSize)
        Fail(3, "KvLinkGeneric: no input curves", __LINE__);
    unsigned short values[kMaxOutputs];
    unsigned short results[kMaxOutputs];
    for (int i = 0; i < kCurveSize; ++i)
    {
        // Spreads the entries evenly over the 16-bit range: entry 0 is 0, entry 2048 of 4096 is
        // 32775 and the last is 65535. All channels get the same value in one call, which samples
        // every curve at once but holds only if a channel's result depends on that channel alone.
        unsigned short v = static_cast<unsigned short>(i * 65535 / (kCurveSize - 1));
        for (int j = 0; j < mInDim; ++j)
            values[j] = v;
        // Input and output are the same buffer, so a source procedure has to work in place;
        // DstMatchProc16 is called the same way below.
        if (mUseInCurves) SrcMatchProc16(values, values);
        for (int j = 0; j < mInDim; ++j)
            mInCurves[j * kCurveSize + i] = values[j];
    }
    unsigned char codes[kMaxInputs];
    for (int x = 0; x < kByteTableSize; ++x)
    {
        for (int j = 0; j < mInDim; ++j)
            codes[j] = static_cast<unsigned char>(x);
        // Sampled whether or not mUseInCurves is set: the byte tables hold whatever
        // SrcMatchProc816 makes of the codes 0 to 255.
        SrcMatchProc816(codes, values);
        for (int j = 0; j < mInDim; ++j)
            mInByteTables[j * kByteTableSize + x] = values[j];
    }

    // An on-demand grid stays unfilled here. CalcLutDstData computes single nodes later, and
    // FillWordCLut or WriteLink can complete the rest.
    if (!mLazy.load()) FillWordCLut(progress, nullptr);

    if (mOutCurves.size() < static_cast<size_t>(mOutDim) * kCurveSize ||
        mOutCurveSize != kCurveSize)
        Fail(3, "KvLinkGeneric: no output curves", __LINE__);
    for (int i = 0; i < kCurveSize; ++i)
    {
        unsigned short v = static_cast<unsigned short>(i * 65535 / (kCurveSize - 1));
        for (int k = 0; k < mOutDim; ++k)
            values[k] = v;
        if (mUseOutCurves) DstMatchProc16(values, values);
        for (int k = 0; k < mOutDim; ++k)
            mOutCurves[k * kCurveSize + i] = values[k];
    }
    if (mOutByteCurves.size() < static_cast<size_t>(mOutDim) * mOutCurveSize)
        Fail(3, "KvLinkGeneric: no 8-bit output curves", __LINE__);
    unsigned char bytes[kMaxOutputs];
    for (unsigned long i = 0; i < mOutCurveSize; ++i)
    {
        // A table of one entry would divide by zero, so it gets the value 0.
        unsigned short v =
            mOutCurveSize > 1 ? static_cast<unsigned short>(i * 65535 / (mOutCurveSize - 1)) : 0;
        for (int k = 0; k < mOutDim; ++k)
            results[k] = v;
        DstMatchProc168(results, bytes);
        for (int k = 0; k < mOutDim; ++k)
            mOutByteCurves[k * mOutCurveSize + i] = bytes[k];
    }
}

// --- grid nodes --------------------------------------------------------------------

bool KvLinkGeneric::IsCalculated() const
{
    // mLazy is false for a grid filled at once and for an on-demand grid whose last node is
    // stored. The count below covers the moment between counting that node and clearing the flag.
    if (!mLazy.load(std::memory_order_acquire)) return true;
    return mNodesDone.load(std::memory_order_acquire) >= mNodeCount;
}

void KvLinkGeneric::CalcLutDstData(long node, KvLinkGeneric* src)
{
    if (node < 0 || static_cast<unsigned long>(node) >= mNodeCount || mGrid.empty())
        Fail(7, "KvLinkGeneric: node outside the grid", __LINE__);
    KvSpinLock lock(&mLock, false);
    // Another thread may have finished this node while this one waited for the lock. Leaving here
    // saves computing it again.
    if (mNodeState && mNodeState[node].load(std::memory_order_acquire) != 0) return;
    unsigned short position[kMaxInputs];
    long r = node;
    for (int i = mInDim - 1; i >= 0; --i)
    {
        // Takes the node number apart from the last input to the first. With 17 points node 583
        // gives 5, then 34 gives 0, then 2: position (2, 0, 5), the reverse of the strides in
        // ComputeNodeTables.
        int g = static_cast<int>(r % mGridPoints);
        position[i] = GridPosition(g);
        r = (r - g) / mGridPoints;
    }
    unsigned short out[kMaxOutputs] = {};
    // With a source link the node gets the result of matching through that whole link; without
    // one, this link's own grid stage supplies it.
    if (src != nullptr)
        src->MatchProc16(position, out);
    else
        LutMatchProc16(position, out);
    SetLutDstData(node, out);
}

void KvLinkGeneric::SetLutDstData(long node, const unsigned short* values)
{
    if (values == nullptr) return;
    if (node < 0 || static_cast<unsigned long>(node) >= mNodeCount || mGrid.empty())
        Fail(7, "KvLinkGeneric: node outside the grid", __LINE__);
    std::copy(values, values + mOutDim, mGrid.begin() + node * mOutDim);
    // A node is counted only on its first store, so writing it again replaces the outputs but
    // cannot push mNodesDone past the true number. CalcLutDstData gets here with the node lock
    // held, which keeps this test and the mark below together.
    if (mNodeState && mNodeState[node].load(std::memory_order_relaxed) == 0)
    {
        // The outputs are stored before the mark: a reader that sees the mark sees them.
        mNodeState[node].store(1, std::memory_order_release);
        if (mNodesDone.fetch_add(1, std::memory_order_acq_rel) + 1 >= mNodeCount)
            mLazy.store(false, std::memory_order_release);
    }
}

void KvLinkGeneric::GetLutDstData(long node, unsigned short* out)
{
    if (out == nullptr) return;
    if (node < 0 || static_cast<unsigned long>(node) >= mNodeCount || mGrid.empty())
        Fail(7, "KvLinkGeneric: node outside the grid", __LINE__);
    const unsigned short* values = Node(node);
    std::copy(values, values + mOutDim, out);
}

void KvLinkGeneric::FillWordCLut(KvProgress* progress, KvLinkGeneric* src)
{
    KvLoopProgress report(progress, static_cast<long>(mNodeCount) - 1);
    if (!mNodeState && !mGrid.empty() && mGridPoints >= 1 && mGridPoints <= kMaxGridPoints)
    {
        // A grid filled at once: no other thread computes nodes, so the nodes go
        // without the node lock, their positions counted up as node numbers run (the
        // last input fastest) from the first node of each run.
        unsigned short positions[kMaxGridPoints];
        // Positions depend only on the grid index, so they are worked out once here and not for
        // each node.
        for (int g = 0; g < mGridPoints && g < kMaxGridPoints; ++g)
            positions[g] = GridPosition(g);
        auto fill = [&](unsigned long first, unsigned long end, bool reports)
        {
            int index[kMaxInputs] = {};
            unsigned short position[kMaxInputs];
            unsigned long r = first;
            for (int i = mInDim - 1; i >= 0; --i)
            {
                index[i] = static_cast<int>(r % static_cast<unsigned long>(mGridPoints));
                r /= static_cast<unsigned long>(mGridPoints);
                position[i] = positions[index[i]];
            }
            unsigned short out[kMaxOutputs];
            for (unsigned long node = first; node < end; ++node)
            {
                // Only runs on the calling thread report here; the parallel run hands progress to
                // KvParallelFor instead.
                if (reports) report.Reached(static_cast<long>(node));
                // Cleared for each node, so an output the stage does not write is 0 and not a
                // leftover of the node before, which would depend on where a slice begins.
                std::fill(out, out + mOutDim, static_cast<unsigned short>(0));
                if (src != nullptr)
                    src->MatchProc16(position, out);
                else
                    LutMatchProc16(position, out);
                std::copy(out, out + mOutDim, mGrid.begin() + static_cast<long>(node) * mOutDim);
                for (int i = mInDim - 1; i >= 0; --i)
                {
                    // Counts like an odometer: with 17 points (0, 0, 16) is followed by (0, 1, 0).
                    // The loop stops at the first input that does not wrap, so most steps touch
                    // only the last one.
                    if (++index[i] < mGridPoints)
                    {
                        position[i] = positions[index[i]];
                        break;
                    }
                    index[i] = 0;
                    position[i] = positions[0];
                }
            }
        };
        // Node 0 first on this thread: what the stage builds on first use is built
        // before another thread reads it. Each further node is written by the slice
        // that holds it from the same operations: the grid is the same on any number
        // of threads.
        const unsigned long head = std::min<unsigned long>(1, mNodeCount);
        fill(0, head, true);
        // Matching through another link stays on this thread, and so does a stage that has not
        // declared itself ready for several.
        if (src == nullptr && mNodeCount > kParallelNodes && LutMatchIsThreadSafe())
        {
            KvParallelFor(
                static_cast<long>(mNodeCount - head), kNodesPerSlice,
                [&](long begin, long end)
                {
                    // The loop counts from 0 over the nodes after the head, so both bounds are
                    // shifted by it. A grid of 4913 nodes leaves 4912 for the slices, and no two
                    // slices write the same node.
                    fill(head + static_cast<unsigned long>(begin),
                         head + static_cast<unsigned long>(end), false);
                },
                progress, KvSliceRuns::kAgain);
            return;
        }
        fill(head, mNodeCount, true);
        if (progress != nullptr) progress->DoProgress(1.0);
        return;
    }
    for (unsigned long node = 0; node < mNodeCount; ++node)
    {
        report.Reached(static_cast<long>(node));
        // A quick look without the lock to pass over finished nodes; CalcLutDstData looks again
        // once it holds the lock.
        if (mNodeState && mNodeState[node].load(std::memory_order_acquire) != 0) continue;
        CalcLutDstData(static_cast<long>(node), src);
    }
    if (progress != nullptr) progress->DoProgress(1.0);
    if (!IsCalculated())
        KvDebugWriteImpl(0, "KvLinkGeneric: Unexpected LUTState in FillWordCLut()");
}

// --- identity match procedures -------------------------------------------------------

namespace
{
// Both null: nothing to do (false); exactly one null: error 3.
bool CheckPointers(const void* in, const void* out, int line)
{
    if (in == nullptr && out == nullptr) return false;
    if (in == nullptr || out == nullptr) Fail(3, "KvLinkGeneric: match without a buffer", line);
    return true;
}
} // namespace

void KvLinkGeneric::SrcMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!CheckPointers(in, out, __LINE__)) return;
    // memmove and not memcpy, because BuildLink passes the same buffer for both.
    std::memmove(out, in, sizeof(unsigned short) * mInDim);
}

void KvLinkGeneric::SrcMatchProc816(unsigned char* in, unsigned short* out) const
{
    if (!CheckPointers(in, out, __LINE__)) return;
    // 257 maps 0..255 onto the full 16-bit range: 255 becomes 65535 and 128 becomes 32896. Going
    // downwards also allows in and out to start at the same address, as a wide result then never
    // covers a byte still to be read.
    for (int j = mInDim - 1; j >= 0; --j)
        out[j] = static_cast<unsigned short>(in[j] * 257);
    // The widened values go through the 16-bit procedure in place, so both depths follow the same
    // source curves.
    SrcMatchProc16(out, out);
}

bool KvLinkGeneric::LutMatchIsThreadSafe() const
{
    return false;
}

void KvLinkGeneric::LutMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!CheckPointers(in, out, __LINE__)) return;
    // The inputs are set aside first because out may overlap them. Outputs beyond the input count
    // become 0: with 3 inputs and 4 outputs the fourth is 0.
    unsigned short copy[kMaxInputs];
    std::copy(in, in + mInDim, copy);
    for (int k = 0; k < mOutDim; ++k)
        out[k] = k < mInDim ? copy[k] : 0;
}

void KvLinkGeneric::DstMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!CheckPointers(in, out, __LINE__)) return;
    std::memmove(out, in, sizeof(unsigned short) * mOutDim);
}

void KvLinkGeneric::DstMatchProc168(unsigned short* in, unsigned char* out) const
{
    if (!CheckPointers(in, out, __LINE__)) return;
    unsigned short buffer[kMaxOutputs];
    DstMatchProc16(in, buffer);
    // Keeping the high byte undoes the widening by 257: 128 became 0x8080 and comes back as 128.
    // Values in between are cut off, not rounded.
    for (int k = 0; k < mOutDim; ++k)
        out[k] = static_cast<unsigned char>(buffer[k] >> 8);
}

void KvLinkGeneric::MatchProc16(unsigned short* in, unsigned short* out)
{
    if (!CheckPointers(in, out, __LINE__)) return;
    unsigned short* inPlanes[kMaxInputs];
    unsigned short* outPlanes[kMaxOutputs];
    // A single colour is passed as planes of one element each, so it takes the same path as a run
    // of pixels.
    for (int j = 0; j < mInDim; ++j)
        inPlanes[j] = &in[j];
    for (int k = 0; k < mOutDim; ++k)
        outPlanes[k] = &out[k];
    MatchPlanes16bit(1, inPlanes, outPlanes, nullptr, nullptr, nullptr);
}

// --- copying and resampling ------------------------------------------------------------

void KvLinkGeneric::CopyInLuts(const KvLinkGeneric* src)
{
    // Replaces the input side alone, mInDim included, while the grid and its strides stay as they
    // were. A matching CopyCLUT or RecalcCLUT therefore has to follow, as it does in CopyLink and
    // RecalcLink.
    if (src == nullptr || src == this) return;
    try
    {
        mInCurves = src->mInCurves;
        mInByteTables = src->mInByteTables;
    }
    catch (const std::bad_alloc&)
    {
        Fail(4, "KvLinkGeneric: no memory for a table", __LINE__);
    }
    mInDim = src->mInDim;
    mUseInCurves = src->mUseInCurves;
    mInCurveSize = src->mInCurveSize;
    mInByteTableSize = src->mInByteTableSize;
}

void KvLinkGeneric::CopyOutLuts(const KvLinkGeneric* src)
{
    if (src == nullptr || src == this) return;
    try
    {
        mOutCurves = src->mOutCurves;
        mOutByteCurves = src->mOutByteCurves;
    }
    catch (const std::bad_alloc&)
    {
        Fail(4, "KvLinkGeneric: no memory for a table", __LINE__);
    }
    mOutDim = src->mOutDim;
    mUseOutCurves = src->mUseOutCurves;
    mOutCurveSize = src->mOutCurveSize;
    mOutByteCurveSize = src->mOutByteCurveSize;
}

void KvLinkGeneric::CopyCLUT(const KvLinkGeneric* src)
{
    if (src == nullptr || src == this) return;
    if (src->mInDim > kMaxInputs || src->mOutDim > kMaxOutputs)
        Fail(3, "KvLinkGeneric: source link too large", __LINE__);
    std::vector<unsigned short> grid;
    std::unique_ptr<std::atomic<unsigned char>[]> state;
    try
    {
        // Grid and states are prepared in locals, so running out of memory leaves this link as it
        // was.
        grid = src->mGrid;
        if (src->mNodeState) state.reset(new std::atomic<unsigned char>[src->mNodeCount]);
    }
    catch (const std::bad_alloc&)
    {
        Fail(4, "KvLinkGeneric: no memory for a table", __LINE__);
    }
    if (state)
        for (unsigned long i = 0; i < src->mNodeCount; ++i)
            state[i].store(src->mNodeState[i].load(std::memory_order_acquire));
    mGridPoints = src->mGridPoints;
    mInDim = src->mInDim;
    mOutDim = src->mOutDim;
    mNodeCount = src->mNodeCount;
    mGrid.swap(grid);
    // The offsets and the grid order are derived again from the sizes just taken over, not copied.
    ComputeNodeTables();
    mNodeState = std::move(state);
    mNodesDone.store(src->mNodesDone.load());
    // A copy of an unfinished grid stays on demand, and a finished one is marked complete at once.
    mLazy.store(mNodeState != nullptr && mNodesDone.load() < mNodeCount);
    // The copy starts with its own lock free, whatever the state of the source's lock.
    mLock = 0;
}

void KvLinkGeneric::CopyLink(const KvLinkGeneric& src)
{
    if (&src == this) return;
    CopyInLuts(&src);
    CopyOutLuts(&src);
    CopyCLUT(&src);
}

void KvLinkGeneric::RecalcLink(KvLinkGeneric* src, int gridPoints)
{
    if (src == nullptr) return;
    if (gridPoints == src->mGridPoints)
    {
        CopyLink(*src);
        return;
    }
    if (src == this)
    {
        // Resampling a link from itself: resample from a complete copy.
        if (!IsCalculated()) FillWordCLut(nullptr, nullptr);
        // The copy is a plain KvLinkGeneric whose LutMatchProc16 only passes inputs through. It
        // could not compute missing nodes the way this link does, so the grid is completed before
        // copying. Without the copy, InitCLUT would replace the grid while it is still the source.
        KvLinkGeneric copy;
        copy.CopyLink(*this);
        RecalcLink(&copy, gridPoints);
        return;
    }
    CopyInLuts(src);
    CopyOutLuts(src);
    bool useIn = src->mUseInCurves;
    bool useOut = src->mUseOutCurves;
    // The curves have already been copied, so the new grid must hold bare grid values; left on,
    // the curves would take effect twice. Both exits restore the flags. Until then src works
    // without its curves, so nothing else may match through it meanwhile.
    src->mUseInCurves = false;
    src->mUseOutCurves = false;
    try
    {
        RecalcCLUT(src, gridPoints);
    }
    catch (...)
    {
        src->mUseInCurves = useIn;
        src->mUseOutCurves = useOut;
        throw;
    }
    src->mUseInCurves = useIn;
    src->mUseOutCurves = useOut;
}

void KvLinkGeneric::RecalcCLUT(KvLinkGeneric* src, int gridPoints)
{
    if (src == nullptr) return;
    if (src->mInDim > kMaxInputs || src->mOutDim > kMaxOutputs)
        Fail(3, "KvLinkGeneric: source link too large", __LINE__);
    if (gridPoints == src->mGridPoints)
    {
        CopyCLUT(src);
        return;
    }
    // A positive count serves as its own grid type, whereas 0 or a negative one would pick a
    // table. Options 0 give a grid without node states, which the next call fills completely.
    InitCLUT(src->mInDim, src->mOutDim, gridPoints, 0);
    FillWordCLut(nullptr, src);
}

// --- the BNGL record ---------------------------------------------------------------------

void KvLinkGeneric::WriteLink(KvStream& stream) const
{
    // A lazy grid is completed first, so that every node of the record is valid.
    if (!IsCalculated()) const_cast<KvLinkGeneric*>(this)->FillWordCLut(nullptr, nullptr);
    WriteInt64(stream, static_cast<long long>(kMarkBNGL));
    WriteInt64(stream, mGridPoints);
    WriteInt64(stream, mInDim);
    WriteInt64(stream, mOutDim);
    WriteInt64(stream, mUseInCurves ? 1 : 0);
    WriteInt64(stream, mUseOutCurves ? 1 : 0);
    // Only the curve size is recorded here. The byte tables carry no length of their own, since
    // ReadLink assumes kByteTableSize entries per input.
    WriteInt64(stream, static_cast<long long>(mInCurveSize));
    WriteWords(stream, mInCurves);
    WriteWords(stream, mInByteTables);
    WriteInt64(stream, static_cast<long long>(mOutCurveSize));
    WriteWords(stream, mOutCurves);
    if (!mOutByteCurves.empty()) stream.Write(mOutByteCurves.data(), mOutByteCurves.size());
    // The grid's size in bytes, at two per value: 4913 nodes with 4 outputs give 39304. ReadLink
    // compares it with its own product before reading the grid.
    WriteInt64(stream, static_cast<long long>(2ull * mOutDim * mNodeCount));
    WriteWords(stream, mGrid);
    WriteInt64(stream, static_cast<long long>(kMarkENGL));
}

void KvLinkGeneric::SwapLink(KvLinkGeneric& other) noexcept
{
    if (&other == this) return;
    std::swap(mInDim, other.mInDim);
    std::swap(mOutDim, other.mOutDim);
    std::swap(mGridPoints, other.mGridPoints);
    std::swap(mGridOrder, other.mGridOrder);
    std::swap(mUseInCurves, other.mUseInCurves);
    std::swap(mUseOutCurves, other.mUseOutCurves);
    std::swap(mInCurveSize, other.mInCurveSize);
    std::swap(mOutCurveSize, other.mOutCurveSize);
    std::swap(mInByteTableSize, other.mInByteTableSize);
    std::swap(mOutByteCurveSize, other.mOutByteCurveSize);
    std::swap(mNodeCount, other.mNodeCount);
    mInCurves.swap(other.mInCurves);
    mOutCurves.swap(other.mOutCurves);
    mGrid.swap(other.mGrid);
    mInByteTables.swap(other.mInByteTables);
    mOutByteCurves.swap(other.mOutByteCurves);
    mNodeState.swap(other.mNodeState);
    // Atomics cannot be exchanged with std::swap: exchange puts this link's value into other and
    // returns the old one for the store. mLock is not swapped and stays with its object, so
    // neither link may be in use elsewhere during the call.
    mLazy.store(other.mLazy.exchange(mLazy.load()));
    mNodesDone.store(other.mNodesDone.exchange(mNodesDone.load()));
    std::swap(mNodeOffsets, other.mNodeOffsets);
    std::swap(mNodeStrides, other.mNodeStrides);
}

void KvLinkGeneric::ReadLink(KvStream& stream)
{
    if (ReadUInt64(stream) != kMarkBNGL) Fail(19, "KvLinkGeneric: no link record", __LINE__);
    // The low 32 bits become a signed int, so 0xFFFFFFFF turns into -1 and the range checks below
    // refuse it.
    int gridPoints = static_cast<int>(static_cast<unsigned int>(ReadUInt64(stream)));
    int in = static_cast<int>(static_cast<unsigned int>(ReadUInt64(stream)));
    int out = static_cast<int>(static_cast<unsigned int>(ReadUInt64(stream)));
    if (in < 0 || in > kMaxInputs) Fail(3, "KvLinkGeneric: more than 16 inputs", __LINE__);
    if (out < 0 || out > kMaxOutputs) Fail(3, "KvLinkGeneric: more than 36 outputs", __LINE__);
    if (gridPoints < kMinGridPoints || gridPoints > kMaxGridPoints)
        Fail(19, "KvLinkGeneric: link record with grid points outside 2..65", __LINE__);
    unsigned long nodes = GridNodes(gridPoints, in, out);
    if (nodes == 0) Fail(19, "KvLinkGeneric: link record with a grid too large", __LINE__);

    bool useIn = ReadUInt64(stream) != 0;
    bool useOut = ReadUInt64(stream) != 0;
    if (ReadUInt64(stream) != kCurveSize)
        Fail(19, "KvLinkGeneric: input curve size is not 4096", __LINE__);
    // Everything is read into locals first, so a short or inconsistent record leaves the current
    // link untouched.
    std::vector<unsigned short> inCurves, inBytes, outCurves, grid;
    std::vector<unsigned char> outBytes;
    ReadWords(stream, inCurves, static_cast<size_t>(in) * kCurveSize);
    ReadWords(stream, inBytes, static_cast<size_t>(in) * kByteTableSize);
    if (ReadUInt64(stream) != kCurveSize)
        Fail(19, "KvLinkGeneric: output curve size is not 4096", __LINE__);
    ReadWords(stream, outCurves, static_cast<size_t>(out) * kCurveSize);
    outBytes.resize(static_cast<size_t>(out) * kCurveSize);
    if (!outBytes.empty()) ReadExact(stream, outBytes.data(), outBytes.size());
    if (ReadUInt64(stream) != 2ull * out * nodes)
        Fail(19, "KvLinkGeneric: grid byte count does not match the counts", __LINE__);
    ReadWords(stream, grid, static_cast<size_t>(nodes) * out);
    if (ReadUInt64(stream) != kMarkENGL) Fail(19, "KvLinkGeneric: no end of link record", __LINE__);

    // The whole record is sound: it replaces the link.
    mInDim = in;
    mOutDim = out;
    mGridPoints = gridPoints;
    mUseInCurves = useIn;
    mUseOutCurves = useOut;
    mInCurveSize = kCurveSize;
    mOutCurveSize = kCurveSize;
    mInByteTableSize = kByteTableSize;
    mOutByteCurveSize = kCurveSize;
    mNodeCount = nodes;
    mInCurves.swap(inCurves);
    mInByteTables.swap(inBytes);
    mOutCurves.swap(outCurves);
    mOutByteCurves.swap(outBytes);
    mGrid.swap(grid);
    // Strides, offsets and grid order are not part of the record; they are rebuilt from the counts
    // assigned above.
    ComputeNodeTables();
    // WriteLink completes a grid before storing it, so no node states are needed. With mLazy false
    // IsCalculated does not look at the count, which can stay 0.
    mLazy.store(false);
    mNodeState.reset();
    mNodesDone.store(0);
    mLock = 0;
}
