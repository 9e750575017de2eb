// Statistics and averages of measurement data, chart comparisons, the merging of
// repeated colours, the smoothing of sampled curves and of the rows of a matrix, and
// grid points as vectors. Colours are the columns of a KvMatrix (rows are channels); a
// curve is a KvVector of values at evenly spaced positions on 0..1.
#pragma once

#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

template <class T> class KvArray;

// A running statistic of doubles: count, sum, sum of squares, extremes with the
// 0-based position where they were first reached, and the tick counts of the first
// and the latest value. Copied by value.
class KvStatistic
{
public:
    KvStatistic() { Init(); }

    void Init();
    // A NaN value becomes the maximum (at its position) and stays the maximum.
    void AddValue(double x);

    long GetCount() const { return fCount; }
    double GetMax() const { return fMax; }
    long GetMaxId() const { return fMaxId; }
    // sum / count; 0 when empty.
    double GetAvg() const;
    // Population standard deviation (from a running mean, so values far from 0 lose
    // no precision); 0 when empty and for equal values.
    double GetSigma() const;
    // Root mean square; 0 when empty or when the sum of squares is not positive.
    double GetWeightedAvg() const;

private:
    friend class KvStatisticAccess; // lets tests read the fields without accessors

    long fCount;
    long fMaxId;
    long fMinId;
    long fFirstTick;
    long fLastTick;
    double fSum;
    double fSumSqr;
    double fMax;
    double fMin;
    double fMean;              // running mean, for the standard deviation
    double fSquaredDeviations; // running sum of (x - mean)^2
};

// The averaging of repeated measurements: mode 0 and 3 clipped average, 1 arithmetic
// mean, 2 median; any other mode is error 1 (UndefProc) when used.
class KvAverageData
{
public:
    explicit KvAverageData(int mode = 0) : fMode(mode) {}

    int GetMode() const { return fMode; }
    double AverageData(const KvVector& values) const;
    // Per index, the average of the values of all vectors; the result has the first
    // vector's dim and type. No vectors: an empty vector; a shorter vector: error 7.
    KvVector VectorAverage(const KvArray<KvVector>& vectors) const;
    // Per element, the average over all matrices; the result is shaped and typed as
    // the first. No matrices: an empty matrix; a smaller matrix: error 7.
    KvMatrix MatrixAverage(const KvArray<KvMatrix>& matrices) const;

private:
    int fMode;
};

// Vector statistics and robust averages.
KvStatistic KvVectorStatistic(const KvVector& v);
// The Euclidean length of v minus its mean in every channel: 0 for a vector whose
// values are all equal (a neutral colour) and for an empty vector.
double KvDistanceToAverage(const KvVector& v);
double KvCalcVectorMedian(const KvVector& v);
// The mean after dropping k values at each end of the sorted values (k = 1 below 5
// values, n / 5 from 5 on); the plain mean for one or two values, 0 for none.
double KvCalcVectorClippedAverage(const KvVector& v);

// Per channel over all colours; a matrix without columns is error 23.
KvVector KvCalcMatrixAverage(const KvMatrix& m);
// The mean colour; from 3 colours on, the inverse-squared-distance (Shepard) mean of
// the colours taken at that mean, so outliers pull less. A colour equal to the mean
// takes all the weight. A matrix without columns is error 23.
KvVector KvCalcMatrixClippedAverage(const KvMatrix& m);
KvVector KvGetMatrixMin(const KvMatrix& m);
KvVector KvGetMatrixMax(const KvMatrix& m);

// Comparing charts: value i is the Euclidean distance of column i of a and of b.
KvVector KvMatrixDifference(const KvMatrix& a, const KvMatrix& b);
KvStatistic KvCmpMatrixStatistic(const KvMatrix& a, const KvMatrix& b);
// Index of the column nearest to v (the first of equally near ones; the scan stops at
// an exact match). No columns or another height: -1 and the largest double.
int FindNextColVector(const KvMatrix& m, const KvVector& v, double* distance = nullptr);
// The distance FindNextColVector gives, over a set that grows a column at a time, found
// among the columns near the asked one instead of all: the columns are kept in the order of
// a weighted sum of their rows (a unit weight vector, so that two columns lie at least as
// far apart as their sums), and the search stops where the sums alone are farther than the
// nearest so far. A set or a colour with a value that is no finite number is scanned whole.
class KvNearestColumns
{
public:
    explicit KvNearestColumns(const KvMatrix& m);
    void Add(const KvVector& v);
    int GetCount() const { return fCount; }
    // As FindNextColVector's distance over the columns so far (the largest double for none
    // or another height).
    double Nearest(const KvVector& v) const;
    // Columns whose distance Nearest took, over all calls.
    long long GetEvaluations() const { return fEvaluations; }

private:
    double Key(const double* v) const;
    double Distance(int column, const KvVector& v) const;

    int fDim = 0;
    int fCount = 0;
    std::vector<double> fWeights;
    std::vector<double> fValues; // fDim per column, in the order added
    std::vector<double> fKeys;   // ascending
    std::vector<int> fOrder;     // the column of each key
    bool fAllFinite = true;
    mutable long long fEvaluations = 0;
};

bool KvMatrixEqual(const KvMatrix& a, const KvMatrix& b, double tol);
// True when every column of b has a column of a within Euclidean distance tol.
bool KvContainsColVectors(const KvMatrix& a, const KvMatrix& b, double tol);

// Repeated colours.
KvMatrix MergeColVectors(const KvMatrix& a, const KvMatrix& b);

// The columns of m whose indices keep lists, in that order, in a matrix of m's height and
// type. Every index must name a column of m.
KvMatrix KvKeepColVectors(const KvMatrix& m, const std::vector<int>& keep);
// Drops from a every column that repeats (within tol per row) an earlier kept column,
// and the same columns from b (b may be a itself).
void RemoveRedundantColVectors(KvMatrix& a, KvMatrix& b, double tol);
// Replaces each group of data columns whose reference columns agree within tol with
// the group's average. The counters (each may be null) receive the merged column
// count, the group count and the mean and largest distance between the data columns
// of a group before averaging; without any group both distances are 0.
void AverageRedundantColVectors(const KvMatrix& ref, KvMatrix& data, double tol,
                                const KvAverageData& mode, int* merged = nullptr,
                                int* groups = nullptr, double* meanDistance = nullptr,
                                double* maxDistance = nullptr);

// Curves.
// A copy whose (first) largest value becomes target, the change tapering linearly to
// 0 at both ends.
KvVector AdjustMaximum(const KvVector& curve, double target);
// Narrows per-channel limits lo and hi from the four samples around a gap and the step
// s; empty limits start afresh from copies of x1.
void AdjustGradient5Limits(KvVector& lo, KvVector& hi, const KvVector& x0, const KvVector& x1,
                           const KvVector& x2, const KvVector& x3, const KvVector& s);
// The one-channel step of AdjustGradient5Limits; start sets the limits afresh.
void GetGradient5Limits(double& lo, double& hi, bool start, double x0, double x1, double x2,
                        double x3, double s);

// The middle value x2 of five samples at equal spacing, limited to the range of five
// linear predictions of it: (x1 + x3) / 2, (x0 + 2 x3) / 3, 2 x1 - x0, (2 x1 + x4) / 3
// and 2 x3 - x4. A value inside that range is returned unchanged.
double SmoothGradient5(double x0, double x1, double x2, double x3, double x4);
// The curve with every inner value limited by SmoothGradient5 over neighbours at the
// widths B, B - 1, ..., 1 (B = 1 + the number of direction changes); constant runs at
// both ends are left alone. Same dimension and type as the curve.
KvVector SmoothGradient(const KvVector& curve);
// Every row smoothed with SmoothGradient (rows are channels, so each channel is
// smoothed along the colours); a matrix of fewer than 3 columns or no rows is copied.
KvMatrix SmoothGradientMatrix(const KvMatrix& m);

// Grid points as vectors (last channel fastest), type 0. KvGetGridVector: no channels
// give an empty vector; no grid points or a negative index are error 3.
KvVector KvGetGridVector(long flat, long channels, long points);
KvVector KvCalcGridVector(int flat, const KvArray<int>& points);
KvVector KvIndexToGridVector(const KvArray<int>& points, const KvArray<int>& index);
