#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvVector.h"

#include <vector>

// A k-d tree over the columns of a matrix: answers which points lie inside a box,
// which point is nearest to a query, and which point is nearest in each orthant
// (sector) around a query. Results are column indices handed to ProcessNode, which
// collects them; a subclass may act on each result instead. The tree is not balanced:
// its shape follows the column order. One tree is searched by one thread at a time.
class KvKDVectorTree : public KvObject
{
    KV_DECLARE_CAST(KvKDVectorTree, KvObject)

public:
    KvKDVectorTree();
    ~KvKDVectorTree() override;

    // Keeps a copy of the points and builds the tree from its columns in order.
    virtual void SetData(const KvMatrix& points);
    virtual KvMatrix GetData() const;
    // Every point p with min[i] <= p[i] <= max[i] in every dimension.
    virtual void SearchRange(const KvVector& min, const KvVector& max);
    // The point nearest to the query (of equal distances the first one met).
    virtual void SearchNext(const KvVector& query);
    // For each sector in order, the point of that sector nearest to the query. The
    // sector of p is the sum of 2^i over the dimensions i with p[i] < query[i]. More
    // than 30 dimensions is error 3 (ArgErr).
    virtual void SearchSectors(const KvVector& query);
    // Called once per result; appends the index to the processed IDs.
    virtual void ProcessNode(int index);
    // The tree's shape: for each column in order, the columns of its left and right
    // children (-1: none), two entries per column.
    std::vector<int> GetChildren() const;

    // The results of the last search in the order they were reported.
    const KvArray<int>& GetProcessedIDs() const { return fSearch.Get().processed; }

    static constexpr int kMaxSectorDims = 30;

private:
    // The state of one search.
    struct Search
    {
        KvArray<int> processed;
        int best = -1;
        double bestDistance = 0.0;
        KvVector query;
        KvVector offsets;
        KvVector sectorDistances;
        KvArray<int> sectorBests;
    };

    Search& StartSearch();
    void CheckQuery(const KvVector& v) const;
    double DistanceSqr(const Search& s, int col) const;
    static double OffsetsSqr(const Search& s);
    int SectorOf(const Search& s, int col) const;

    // A node of the tree: its point's value in the node's split dimension, its column, and
    // the indices of its children in fNodes (-1 for none). The nodes lie in one array, the
    // root first: made and freed at once, and a walk down the tree reads only them.
    struct TreeNode
    {
        double split;
        int column;
        int left;
        int right;
    };
    // The columns order[begin, end) of a sub-tree of SetData, its root at the given depth.
    struct Part
    {
        int begin;
        int end;
        int depth;
    };

    KvMatrix fPoints;
    std::vector<TreeNode> fNodes;
    KvPerThread<Search, true> fSearch;
};
