// KvLinkGeneric: the integer core of the engine's links. A colour transform baked into
// fixed-point tables so that whole images convert without floating point:
//   - per input channel a 4096-entry 16-bit curve (looked up at v >> 4) and a 256-entry
//     table from 8-bit codes to 16-bit values;
//   - an n-dimensional grid of 16-bit node outputs (at most 16 inputs, 36 outputs,
//     2..65 grid points, the same on every input, the last input varying fastest);
//   - per output channel a 4096-entry 16-bit curve and a 4096-entry 8-bit curve.
// The tables are filled through five virtual match procedures (the identity here);
// the link transform KvLinkGenericTrafo routes them through its transforms.
//
// The grid may be lazy: nodes are then computed the first time a pixel needs them,
// under a spin lock of the link's own. The node-state table stays allocated until the
// link is initialised again, so threads converting through one lazy link never read a
// released table. A complete link is read-only while converting and may be shared.
//
// The core serialises itself as the "BNGL" record (little-endian 64-bit scalars, the
// tables as they lie in memory).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

class KvStream;
class KvProgress;

class KvLinkGeneric
{
public:
    enum
    {
        kMaxInputs = 16,
        kMaxOutputs = 36,
        kMinGridPoints = 2,
        kMaxGridPoints = 65,
        kCurveSize = 4096,
        kByteTableSize = 256,
    };
    // Most 16-bit grid values (nodes x outputs) one link may hold: 512 MiB.
    static const unsigned long kMaxGridValues = 1ul << 28;

    KvLinkGeneric();
    virtual ~KvLinkGeneric();

    KvLinkGeneric(const KvLinkGeneric&) = delete;
    KvLinkGeneric& operator=(const KvLinkGeneric&) = delete;

    // Set-up. InitCLUT: more than 16 inputs, more than 36 outputs, grid points (from
    // KvLink::GetGridSize) outside 2..65 or a grid above kMaxGridValues are error 3;
    // options & 3 == 1 asks for a lazy grid. Allocation failures are error 4.
    virtual void InitLink(int in, int out, int gridType, long options);
    void InitInLuts(int in);
    void InitOutLuts(int out);
    void InitCLUT(int in, int out, int gridType, long options);
    virtual int GetInDim() const { return mInDim; }
    virtual int GetOutDim() const { return mOutDim; }
    int GetLinkGridPoints() const { return mGridPoints; }
    int GetGridOrder() const { return mGridOrder; }
    unsigned long GetNodeCount() const { return mNodeCount; }
    long GetNodeStride(int input) const { return mNodeStrides[input]; }
    bool GetUseInCurves() const { return mUseInCurves; }
    bool GetUseOutCurves() const { return mUseOutCurves; }

    // Fills every table from the match procedures (a lazy grid stays uncomputed).
    // Tables missing (never initialised): error 3.
    virtual void BuildLink(bool useInCurves, bool useOutCurves, KvProgress* progress);

    // Plane dispatchers: pick the kernel for the link (see KvLinkGenericKernels.cpp).
    // count pixels; in/out one pointer per channel; steps in samples per plane (read
    // only for count >= 2). A link never built or read is error 20.
    virtual void MatchPlanes16bit(long count, unsigned short** in, unsigned short** out,
                                  long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanes8bit(long count, unsigned char** in, unsigned char** out, long* inSteps,
                                 long* outSteps, KvProgress* progress);
    virtual void MatchPlanes8To16bit(long count, unsigned char** in, unsigned short** out,
                                     long* inSteps, long* outSteps, KvProgress* progress);

    // The "BNGL" record. ReadLink checks the counts before it allocates anything and
    // replaces the link only when the whole record was read: a wrong mark, curve size
    // or grid byte count, grid points outside 2..65, an oversized grid or a truncated
    // record are error 19; more than 16 inputs or 36 outputs error 3. WriteLink
    // computes the missing nodes of a lazy grid first.
    virtual void ReadLink(KvStream& stream);
    virtual void WriteLink(KvStream& stream) const;
    // Exchanges the whole contents (counts, flags, tables, lazy-grid state) with
    // another core without copying a table. Neither core may be in use meanwhile.
    void SwapLink(KvLinkGeneric& other) noexcept;

    // Copying and resampling; a null src does nothing, src == this is harmless.
    virtual void CopyLink(const KvLinkGeneric& src);
    virtual void RecalcLink(KvLinkGeneric* src, int gridPoints);
    void CopyInLuts(const KvLinkGeneric* src);
    void CopyOutLuts(const KvLinkGeneric* src);
    void CopyCLUT(const KvLinkGeneric* src);
    void RecalcCLUT(KvLinkGeneric* src, int gridPoints);

    // Match procedures: both pointers null does nothing, exactly one null is error 3.
    virtual void SrcMatchProc16(unsigned short* in, unsigned short* out) const;
    virtual void SrcMatchProc816(unsigned char* in, unsigned short* out) const;
    virtual void LutMatchProc16(unsigned short* in, unsigned short* out) const;
    virtual void DstMatchProc16(unsigned short* in, unsigned short* out) const;
    virtual void DstMatchProc168(unsigned short* in, unsigned char* out) const;
    // True when LutMatchProc16 may run from several threads at once (FillWordCLut then
    // fills the grid in parallel); false unless a class answers for itself.
    virtual bool LutMatchIsThreadSafe() const;
    // One colour through the finished tables and kernels.
    virtual void MatchProc16(unsigned short* in, unsigned short* out);

    virtual bool IsCalculated() const;

    // Grid nodes. Node outside the grid: error 7.
    void GetLutDstData(long node, unsigned short* out);
    void SetLutDstData(long node, const unsigned short* values);
    void CalcLutDstData(long node, KvLinkGeneric* src);
    void FillWordCLut(KvProgress* progress, KvLinkGeneric* src);
    // 16-bit input position of grid index g: g * 65536 / (G - 1), 65535 for the last.
    unsigned short GridPosition(int g) const;

    // The thirteen plane kernels. The general ones take per-plane sample pointers;
    // the unrolled ones (3 or 4 inputs, 1..8 outputs, shift grid) take void planes
    // and the sample widths (8 means 8-bit, anything else 16-bit).
    virtual void MatchPlanesGeneric8bit(long count, unsigned char** in, unsigned char** out,
                                        long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesGeneric16bit(long count, unsigned short** in, unsigned short** out,
                                         long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesGeneric8To16bit(long count, unsigned char** in, unsigned short** out,
                                            long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder16bit(long count, unsigned short** in, unsigned short** out,
                                       long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder8bit(long count, unsigned char** in, unsigned char** out,
                                      long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder3x1To8(long count, void** in, void** out, long* inSteps,
                                        long* outSteps, int inBits, int outBits,
                                        KvProgress* progress);
    virtual void MatchPlanesOrder4x1To8(long count, void** in, void** out, long* inSteps,
                                        long* outSteps, int inBits, int outBits,
                                        KvProgress* progress);
    virtual void MatchPlanesGeneric8bitBlack(long count, unsigned char** in, unsigned char** out,
                                             long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesGeneric16bitBlack(long count, unsigned short** in, unsigned short** out,
                                              long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesGeneric8To16bitBlack(long count, unsigned char** in,
                                                 unsigned short** out, long* inSteps,
                                                 long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder16bitBlack(long count, unsigned short** in, unsigned short** out,
                                            long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder8bitBlack(long count, unsigned char** in, unsigned char** out,
                                           long* inSteps, long* outSteps, KvProgress* progress);
    virtual void MatchPlanesOrder4x1To8Black(long count, void** in, void** out, long* inSteps,
                                             long* outSteps, int inBits, int outBits,
                                             KvProgress* progress);

    // Table access for tests and tools (null when not initialised).
    const unsigned short* GetInCurves() const { return mInCurves.data(); }
    const unsigned short* GetOutCurves() const { return mOutCurves.data(); }
    const unsigned short* GetInByteTables() const { return mInByteTables.data(); }
    const unsigned char* GetOutByteCurves() const { return mOutByteCurves.data(); }
    const unsigned short* GetGrid() const { return mGrid.data(); }

protected:
    // True when the link has a shift grid (grid order > 0); other grids, 2 points
    // included, take the division form.
    bool IsShiftGrid() const { return mGridOrder > 0; }
    // Tables present for the kernels, else error 20.
    void CheckTables() const;
    // Node outputs, computing a lazy node first.
    const unsigned short* Node(long node)
    {
        if (mLazy.load(std::memory_order_acquire) &&
            mNodeState[node].load(std::memory_order_acquire) == 0)
            CalcLutDstData(node, nullptr);
        return mGrid.data() + node * mOutDim;
    }
    void ComputeNodeTables();

    // The kernel bodies (KvLinkGenericKernels.cpp): simplex over all inputs or the
    // black rule, one cell form, one sample width per side.
    template <class TIn, class TOut, class Cell, bool Black>
    void RunGeneral(long count, TIn** in, TOut** out, long* inSteps, long* outSteps,
                    KvProgress* progress);
    template <class TIn, class TOut, class Cell, int Outs, bool Black>
    void RunUnrolled(long count, void** in, void** out, long* inSteps, long* outSteps,
                     KvProgress* progress);
    template <class TIn, class TOut, bool Black>
    void DispatchUnrolled(long count, void** in, void** out, long* inSteps, long* outSteps,
                          KvProgress* progress);
    template <bool Black>
    void Unrolled(long count, void** in, void** out, long* inSteps, long* outSteps, int inBits,
                  int outBits, KvProgress* progress);

    int mInDim = 0;
    int mOutDim = 0;
    int mGridPoints = 0;
    int mGridOrder = 0;
    bool mUseInCurves = false;
    bool mUseOutCurves = false;
    unsigned long mInCurveSize = 0;
    unsigned long mOutCurveSize = 0;
    unsigned long mInByteTableSize = 0;
    unsigned long mOutByteCurveSize = 0;
    unsigned long mNodeCount = 0;
    std::vector<unsigned short> mInCurves;
    std::vector<unsigned short> mOutCurves;
    std::vector<unsigned short> mGrid;
    std::vector<unsigned short> mInByteTables;
    std::vector<unsigned char> mOutByteCurves;
    // Lazy grid: one mark per node (0 missing, 1 computed). Kept until the link is
    // initialised again; mLazy tells the kernels to look at it while nodes are missing.
    std::unique_ptr<std::atomic<unsigned char>[]> mNodeState;
    std::atomic<bool> mLazy{false};
    std::atomic<unsigned long> mNodesDone{0};
    mutable int mLock = 0;
    long mNodeOffsets[kMaxInputs][kMaxGridPoints] = {};
    long mNodeStrides[kMaxInputs] = {};
};
