#include "KvMath/KvTrafo.h"

#include <algorithm>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// A thread-safe transform spreads more columns than this over the cores, in slices of
// at most kColumnsPerSlice.
const int kParallelColumns = 64;
const long kColumnsPerSlice = 16;
// The slices a matrix is cut into at least, while they hold a column or more.
const long kSlicesPerMatrix = 256;

// The columns of one slice. A matrix of a few thousand colours is often sent through a
// search (an inverse), whose columns differ in cost tenfold and more: in small slices the
// last one ends soon after the others. A wider one (a table's grid) keeps
// kColumnsPerSlice. The cut depends on the width alone, never on the thread count.
long ColumnsPerSlice(int width)
{
    return std::clamp((static_cast<long>(width) - 1) / kSlicesPerMatrix, 1L, kColumnsPerSlice);
}

// True when column col of the row-major buffer (height rows, width columns) is
// bit-identical to column col - 1.
inline bool SameAsPreviousColumn(const double* values, int height, int width, int col)
{
    if (height <= 0) return true; // no rows: nothing to differ (and no buffer to point into)
    const double* p = values + col;
    for (int r = 0; r < height; ++r, p += width)
        if (std::memcmp(p, p - 1, sizeof(double)) != 0) return false;
    return true;
}

// Reads column col into v, which already has height values and may share its buffer
// with a copy the transform kept: such a buffer is made private first.
inline void ReadColumn(KvVector& v, const double* values, int height, int width, int col)
{
    v.Clone();
    const double* p = values + col;
    for (int r = 0; r < height; ++r, p += width)
        v.Value(r) = *p;
}
} // namespace

KvTrafo::KvTrafo()
{
    for (int& p : fProperties)
        p = -1;
}

KvTrafo::~KvTrafo() = default;

int KvTrafo::GetAPIVersion()
{
    return 1;
}

int KvTrafo::GetSrcDim() const
{
    return 0;
}

int KvTrafo::GetDstDim(int srcDim) const
{
    return srcDim;
}

unsigned long KvTrafo::GetSrcType() const
{
    return 0;
}

unsigned long KvTrafo::GetDstType(unsigned long srcType) const
{
    return srcType;
}

KvVector KvTrafo::Transform(const KvVector& in)
{
    return in;
}

KvMatrix KvTrafo::TransformMatrix(const KvMatrix& in, KvProgress* progress)
{
    KvMatrix result;
    const int width = in.Width();
    if (width < 1)
    {
        result.SetType(GetDstType(in.GetType()));
    }
    else
    {
        const int height = in.Height();
        const int rows = height > 0 ? height : 0;
        const double* values = in.Buffer();

        // The input colour is read into one vector that is reused for every column;
        // the last output is kept for the following equal columns.
        KvVector input(height, in.GetType());
        ReadColumn(input, values, rows, width, 0);
        KvVector output = Transform(input);

        const int outDim = output.GetDim();
        const int outRows = outDim > 0 ? outDim : 0;
        // Every value is written below, so the buffer is not zeroed first.
        result = KvMatrix(outDim, width, output.GetType(), KvMatrix::Unfilled());
        double* target = result.Buffer();
        for (int r = 0; r < outRows; ++r)
            target[r * width] = output.Value(r);

        // Column 0 ran on the calling thread: what the transform builds on first use is
        // built. A transform safe for threads gives every column the value it gives it on
        // one thread; a run of equal columns is transformed again at a slice's start.
        if (width > kParallelColumns && IsThreadSafe())
        {
            KvParallelFor(
                width - 1, ColumnsPerSlice(width),
                [&](long begin, long end)
                {
                    KvVector column(height, in.GetType());
                    KvVector out;
                    for (long k = begin; k < end; ++k)
                    {
                        const int i = static_cast<int>(k) + 1;
                        if (k == begin || !SameAsPreviousColumn(values, rows, width, i))
                        {
                            ReadColumn(column, values, rows, width, i);
                            out = Transform(column);
                            if (out.GetDim() != outDim)
                                throw KvError(7, "TransformMatrix: output dimension changed",
                                              __FILE__, __LINE__);
                        }
                        for (int r = 0; r < outRows; ++r)
                            target[r * width + i] = out.Value(r);
                    }
                },
                progress, KvSliceRuns::kAgain);
            return result;
        }

        KvLoopProgress report(progress, width - 1);
        for (int i = 1; i < width; ++i)
        {
            report.Reached(i);
            if (!SameAsPreviousColumn(values, rows, width, i))
            {
                ReadColumn(input, values, rows, width, i);
                output = Transform(input);
                if (output.GetDim() != outDim)
                    throw KvError(7, "TransformMatrix: output dimension changed", __FILE__,
                                  __LINE__);
            }
            for (int r = 0; r < outRows; ++r)
                target[r * width + i] = output.Value(r);
        }
    }
    if (progress) progress->DoProgress(1.0);
    return result;
}

void KvTrafo::TransformVectorData(const KvVectorData& in, KvVectorData& out)
{
    // KvVector is the only implementation of the interface: take it directly (its
    // buffer is shared, not copied) and assign the result the same way.
    const KvVector* vector = dynamic_cast<const KvVector*>(&in);
    KvVector result = vector ? Transform(*vector) : Transform(KvVector(in));
    if (KvVector* target = dynamic_cast<KvVector*>(&out))
        *target = result;
    else
        out = static_cast<const KvVectorData&>(result);
}

void KvTrafo::TransformMatrixData(const KvMatrixData& in, KvMatrixData& out, KvProgress* progress)
{
    const KvMatrix* matrix = dynamic_cast<const KvMatrix*>(&in);
    KvMatrix result =
        matrix ? TransformMatrix(*matrix, progress) : TransformMatrix(KvMatrix(in), progress);
    if (KvMatrix* target = dynamic_cast<KvMatrix*>(&out))
        *target = result;
    else
        out = static_cast<const KvMatrixData&>(result);
}

void KvTrafo::Load(KvDataBase&) {}

void KvTrafo::Save(KvDataBase& db)
{
    db.SetString("Type", GetTypeName());
}

int KvTrafo::GetProperty(int index)
{
    if (index < 0 || index >= kPropertyCount) return -1;
    return fProperties[index];
}

void KvTrafo::SetProperty(int index, int value)
{
    if (index == -1)
    {
        for (int& p : fProperties)
            p = value;
    }
    else if (index >= 0 && index < kPropertyCount)
    {
        fProperties[index] = value;
    }
}

bool KvTrafo::CanMatch8() const
{
    return false;
}

void KvTrafo::MatchPlanes8(long, unsigned char**, unsigned char**, long*, long*, KvProgress*)
{
    throw KvError(1, "MatchPlanes8 not implemented", __FILE__, __LINE__);
}

bool KvTrafo::CanMatch16() const
{
    return false;
}

void KvTrafo::MatchPlanes16(long, unsigned short**, unsigned short**, long*, long*, KvProgress*)
{
    throw KvError(1, "MatchPlanes16 not implemented", __FILE__, __LINE__);
}
