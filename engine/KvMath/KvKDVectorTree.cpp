#include "KvMath/KvKDVectorTree.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvParallel.h"

// The searches walk the tree with an explicit stack, so that a deep tree (points
// inserted in sorted order) costs time but never the call stack.
namespace
{

constexpr int kNone = -1;
// Trees of at least this many columns are built on the cores, below their first
// kTreeLevelsBeforeSlices levels (up to 2^6 sub-trees, each a slice).
constexpr int kParallelTreeColumns = 4096;
constexpr int kTreeLevelsBeforeSlices = 6;

struct Frame
{
    int node;     // index into the tree's nodes
    int k;        // split dimension of the node
    int stage;    // how far the node's work has come
    double saved; // offsets[k] before the far side was entered
};

} // namespace

KvKDVectorTree::KvKDVectorTree() = default;

KvKDVectorTree::~KvKDVectorTree() = default;

void KvKDVectorTree::SetData(const KvMatrix& points)
{
    fNodes.clear();
    fPoints = points;
    fPoints.Clone();
    const int n = fPoints.Height();
    const int width = fPoints.Width();
    if (n <= 0 || width <= 0) return;
    // The tree the columns make when they are inserted one after the other: each goes down
    // from the root (the left side when its value in the node's dimension is below the
    // node's) and becomes the child where the walk ends. Built here part by part instead:
    // the first of a part's columns is its root, and those after it, in order, split
    // into the part of its left sub-tree and that of its right one. Node c is column c's.
    // The parts below the first levels are built on the cores; each writes only its own
    // columns' nodes and its own range of the lists, so the tree is the same on any
    // number of threads.
    fNodes.assign(static_cast<size_t>(width), TreeNode{0.0, kNone, kNone, kNone});
    std::vector<int> order(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        order[static_cast<size_t>(c)] = c;
    std::vector<int> rest(static_cast<size_t>(width));
    const double* values = fPoints.Buffer();

    // Makes the root of the part order[begin, end) at the given depth and hands the parts
    // of its sub-trees to next.
    const auto split = [&](const Part& part, auto&& next)
    {
        const int root = order[static_cast<size_t>(part.begin)];
        const double* row = values + static_cast<size_t>(part.depth % n) * size_t(width);
        const double at = row[root];
        int less = part.begin + 1;
        int more = 0;
        for (int i = part.begin + 1; i < part.end; ++i)
        {
            const int c = order[static_cast<size_t>(i)];
            if (row[c] < at)
                order[static_cast<size_t>(less++)] = c;
            else
                rest[static_cast<size_t>(part.begin + 1 + more++)] = c;
        }
        std::copy(rest.begin() + part.begin + 1, rest.begin() + part.begin + 1 + more,
                  order.begin() + less);
        TreeNode& node = fNodes[static_cast<size_t>(root)];
        node = TreeNode{at, root, kNone, kNone};
        if (less > part.begin + 1)
        {
            node.left = order[static_cast<size_t>(part.begin + 1)];
            next(Part{part.begin + 1, less, part.depth + 1});
        }
        if (less < part.end)
        {
            node.right = order[static_cast<size_t>(less)];
            next(Part{less, part.end, part.depth + 1});
        }
    };
    // The whole sub-tree of a part, with a list of parts instead of recursion: a tree of
    // sorted columns is as deep as they are many.
    const auto build = [&](const Part& first)
    {
        std::vector<Part> open{first};
        while (!open.empty())
        {
            const Part part = open.back();
            open.pop_back();
            split(part, [&](const Part& sub) { open.push_back(sub); });
        }
    };

    // The first levels on this thread; the parts below them, or all, are built
    // together.
    std::vector<Part> level{Part{0, width, 0}};
    if (width >= kParallelTreeColumns)
        for (int depth = 0; depth < kTreeLevelsBeforeSlices && !level.empty(); ++depth)
        {
            std::vector<Part> below;
            for (const Part& part : level)
                split(part, [&](const Part& sub) { below.push_back(sub); });
            level.swap(below);
        }
    if (level.size() > 1)
        KvParallelFor(
            static_cast<long>(level.size()), 1,
            [&](long begin, long end)
            {
                for (long i = begin; i < end; ++i)
                    build(level[static_cast<size_t>(i)]);
            },
            nullptr);
    else if (!level.empty())
        build(level.front());
}

KvMatrix KvKDVectorTree::GetData() const
{
    return fPoints;
}

void KvKDVectorTree::ProcessNode(int index)
{
    fSearch.Get().processed.AddBack(index);
}

KvKDVectorTree::Search& KvKDVectorTree::StartSearch()
{
    Search& st = fSearch.Get();
    st.processed.Clear();
    st.best = -1;
    st.bestDistance = DBL_MAX;
    return st;
}

void KvKDVectorTree::CheckQuery(const KvVector& v) const
{
    const int n = fPoints.Height();
    if (v.GetDim() < n) throw KvError(7, nullptr, __FILE__, __LINE__);
    if (v.GetDim() > n) throw KvError(23, nullptr, __FILE__, __LINE__);
}

double KvKDVectorTree::DistanceSqr(const Search& st, int col) const
{
    double d = 0.0;
    for (int i = 0; i < fPoints.Height(); ++i)
    {
        const double x = fPoints.Value(i, col) - st.query.Value(i);
        d += x * x;
    }
    return d;
}

double KvKDVectorTree::OffsetsSqr(const Search& st)
{
    double d = 0.0;
    for (int i = 0; i < st.offsets.GetDim(); ++i)
        d += st.offsets.Value(i) * st.offsets.Value(i);
    return d;
}

int KvKDVectorTree::SectorOf(const Search& st, int col) const
{
    int s = 0;
    for (int i = 0; i < fPoints.Height(); ++i)
        if (fPoints.Value(i, col) < st.query.Value(i)) s |= 1 << i;
    return s;
}

void KvKDVectorTree::SearchRange(const KvVector& min, const KvVector& max)
{
    StartSearch();
    if (fNodes.empty()) return;
    const int n = fPoints.Height();
    if (min.GetDim() < n || max.GetDim() < n) throw KvError(7, nullptr, __FILE__, __LINE__);
    KvArray<Frame> stack;
    stack.AddBack(Frame{0, 0, 0, 0.0});
    while (!stack.IsEmpty())
    {
        Frame& f = stack.Back();
        const TreeNode& at = fNodes[static_cast<size_t>(f.node)];
        const int c = at.column;
        const double pk = at.split;
        const int childK = (f.k + 1) % n;
        if (f.stage == 0)
        {
            f.stage = 1;
            if (pk >= min.Value(f.k) && at.left != kNone)
                stack.AddBack(Frame{at.left, childK, 0, 0.0});
            continue;
        }
        bool inside = true;
        for (int i = 0; i < n && inside; ++i)
        {
            const double x = fPoints.Value(i, c);
            inside = min.Value(i) <= x && x <= max.Value(i);
        }
        const int right = max.Value(f.k) >= pk ? at.right : kNone;
        stack.RmvBack();
        if (inside) ProcessNode(c);
        if (right != kNone) stack.AddBack(Frame{right, childK, 0, 0.0});
    }
}

void KvKDVectorTree::SearchNext(const KvVector& query)
{
    Search& st = StartSearch();
    if (fNodes.empty()) return;
    CheckQuery(query);
    const int n = fPoints.Height();
    st.query = query;
    st.offsets = KvVector(n);
    st.offsets.Fill(0.0);
    KvArray<Frame> stack;
    stack.AddBack(Frame{0, 0, 0, 0.0});
    while (!stack.IsEmpty())
    {
        Frame& f = stack.Back();
        const TreeNode& node = fNodes[static_cast<size_t>(f.node)];
        const int k = f.k;
        const int c = node.column;
        const double pk = node.split;
        const bool nearLeft = pk > st.query.Value(k);
        const int nearSide = nearLeft ? node.left : node.right;
        const int farSide = nearLeft ? node.right : node.left;
        const int childK = (k + 1) % n;
        if (f.stage == 0)
        {
            const double d = DistanceSqr(st, c);
            if (d < st.bestDistance)
            {
                st.bestDistance = d;
                st.best = c;
            }
            f.stage = 1;
            if (nearSide != kNone) stack.AddBack(Frame{nearSide, childK, 0, 0.0});
        }
        else if (f.stage == 1)
        {
            f.saved = st.offsets.Value(k);
            st.offsets.Value(k) = st.query.Value(k) - pk;
            if (farSide != kNone && st.bestDistance > OffsetsSqr(st))
            {
                f.stage = 2;
                stack.AddBack(Frame{farSide, childK, 0, 0.0});
            }
            else
            {
                st.offsets.Value(k) = f.saved;
                stack.RmvBack();
            }
        }
        else
        {
            st.offsets.Value(k) = f.saved;
            stack.RmvBack();
        }
    }
    if (st.best >= 0) ProcessNode(st.best);
}

void KvKDVectorTree::SearchSectors(const KvVector& query)
{
    Search& st = StartSearch();
    if (fNodes.empty()) return;
    CheckQuery(query);
    const int n = fPoints.Height();
    if (n > kMaxSectorDims) throw KvError(3, "Too many dimensions for sectors", __FILE__, __LINE__);
    const int sectors = 1 << n;
    st.query = query;
    st.offsets = KvVector(n);
    st.offsets.Fill(0.0);
    st.sectorDistances = KvVector(sectors);
    st.sectorDistances.Fill(-1.0);
    st.sectorBests = KvArray<int>(sectors, -1);
    KvArray<Frame> stack;
    stack.AddBack(Frame{0, 0, 0, 0.0});
    while (!stack.IsEmpty())
    {
        Frame& f = stack.Back();
        const TreeNode& node = fNodes[static_cast<size_t>(f.node)];
        const int k = f.k;
        const int c = node.column;
        const double pk = node.split;
        const bool nearLeft = pk > st.query.Value(k);
        const int nearSide = nearLeft ? node.left : node.right;
        const int farSide = nearLeft ? node.right : node.left;
        const int childK = (k + 1) % n;
        if (f.stage == 0)
        {
            const int s = SectorOf(st, c);
            const double d = DistanceSqr(st, c);
            if (st.sectorBests[s] < 0 || st.sectorDistances.Value(s) > d)
            {
                st.sectorBests[s] = c;
                st.sectorDistances.Value(s) = d;
            }
            f.stage = 1;
            if (nearSide != kNone) stack.AddBack(Frame{nearSide, childK, 0, 0.0});
        }
        else if (f.stage == 1)
        {
            f.saved = st.offsets.Value(k);
            st.offsets.Value(k) = st.query.Value(k) - pk;
            bool wanted = false;
            if (farSide != kNone)
            {
                // Points of the far side lie above the query in dimension k when the
                // node does (bit k clear), below it otherwise (bit k set).
                const int bit = nearLeft ? 0 : 1 << k;
                const double bound = OffsetsSqr(st);
                for (int s = 0; s < sectors && !wanted; ++s)
                {
                    if ((s & (1 << k)) != bit) continue;
                    wanted = st.sectorBests[s] < 0 || st.sectorDistances.Value(s) > bound;
                }
            }
            if (wanted)
            {
                f.stage = 2;
                stack.AddBack(Frame{farSide, childK, 0, 0.0});
            }
            else
            {
                st.offsets.Value(k) = f.saved;
                stack.RmvBack();
            }
        }
        else
        {
            st.offsets.Value(k) = f.saved;
            stack.RmvBack();
        }
    }
    for (int s = 0; s < sectors; ++s)
    {
        const int best = st.sectorBests[s];
        if (best >= 0 && st.processed.Find(best) < 0) ProcessNode(best);
    }
}

std::vector<int> KvKDVectorTree::GetChildren() const
{
    std::vector<int> children;
    children.reserve(2 * fNodes.size());
    for (const TreeNode& node : fNodes)
    {
        children.push_back(node.left);
        children.push_back(node.right);
    }
    return children;
}
