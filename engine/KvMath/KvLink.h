// KvLink: the grid-size policy every grid-based table of the engine follows, and the
// split of a transform chain into leading per-channel curves, a core sampled on the
// grid and trailing per-channel curves.
#pragma once

class KvTrafo;
class KvTrafoList;

// The int passed wherever a grid size is asked for: above 0 that many grid points per
// channel, otherwise one of the tables below (or kGridKeep).
enum KvGridType : int
{
    kGridDefault = 0,
    kGridSmall = -1,
    kGridLarge = -2,
    // No table: keep the grid of an existing LUT.
    kGridKeep = -3,
    kGridMini = -4,
    kGridVeryLarge = -5,
    kGridMediumLarge = -6,
};

class KvLink
{
public:
    // Grid points per channel for a grid type; the tables are indexed by the channel
    // count clamped to 1..15. A grid type below -6 is error 3 (ArgErr); kGridKeep is
    // returned unchanged.
    static int GetGridSize(int channels, int gridType);
    // The size rounded up to the next 2^k + 1 (at most 65); sizes <= 0 unchanged.
    static int BestGridSize(int size);
    // 2^order + 1; order <= 0 unchanged; order above 30 is error 3.
    static int GridOrder2GridSize(int order);
    // Grid size for sampling one transform (chain): the grid type's size, widened to
    // the grid of a leading LUT member or narrowed so that its cells align with it.
    static int TrafoBestGridSize(KvTrafo* trafo, int gridType);
    // Splits trafo into leading channel-wise members (inCurves), the rest (core) and
    // trailing channel-wise members (outCurves), with colour-type adapters so that the
    // input curves map the source type onto itself, the core maps source to
    // destination type and the output curves map the destination type onto itself.
    // A null list is not split off; members left over without a core list are
    // error 3 (ArgErr).
    static void SeparateLinearization(KvTrafo* trafo, KvTrafoList* inCurves, KvTrafoList* core,
                                      KvTrafoList* outCurves, int gridType);
};
