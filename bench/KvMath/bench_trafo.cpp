// Cost of the transform framework around cheap transforms: TransformMatrix over
// 10^5 colours and image matching of a 1-megapixel 16-bit RGB image through a chain of
// three members. The "Direct" variants call the members' own work without the
// framework, so the difference is the per-colour or per-pixel overhead of virtual
// calls, vector copies, buffers and the staircase walk.

#include <benchmark/benchmark.h>

#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace file_bench_trafo
{

namespace
{
const int kColours = 100000;
const long kSide = 1000; // 1000 x 1000 pixels

// Three channels in and out; adds a constant (integer values wrap).
class OffsetTrafo : public KvTrafo
{
public:
    explicit OffsetTrafo(int add) : fAdd(add) {}

    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }

    KvVector Transform(const KvVector& in) override
    {
        return KvVector(3, in.GetType(), in.Value(0) + fAdd, in.Value(1) + fAdd,
                        in.Value(2) + fAdd);
    }

    bool CanMatch8() const override { return true; }
    bool CanMatch16() const override { return true; }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress*) override
    {
        Planes(count, src, dst, srcStride, dstStride);
    }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress*) override
    {
        Planes(count, src, dst, srcStride, dstStride);
    }

private:
    template <class T>
    void Planes(long count, T** src, T** dst, const long* srcStride, const long* dstStride)
    {
        const T* s0 = src[0];
        const T* s1 = src[1];
        const T* s2 = src[2];
        T* d0 = dst[0];
        T* d1 = dst[1];
        T* d2 = dst[2];
        const long ss0 = srcStride[0], ss1 = srcStride[1], ss2 = srcStride[2];
        const long ds0 = dstStride[0], ds1 = dstStride[1], ds2 = dstStride[2];
        for (long k = 0; k < count; ++k)
        {
            const T a = s0[k * ss0], b = s1[k * ss1], c = s2[k * ss2];
            d0[k * ds0] = static_cast<T>(a + fAdd);
            d1[k * ds1] = static_cast<T>(b + fAdd);
            d2[k * ds2] = static_cast<T>(c + fAdd);
        }
    }

    int fAdd;
};

class NullProgress : public KvProgress
{
public:
    void DoProgress(double) override {}
};

KvTrafoList* NewChain3()
{
    return new KvTrafoList(new OffsetTrafo(1), new OffsetTrafo(2), new OffsetTrafo(3), nullptr,
                           nullptr, nullptr, true);
}

// 3 x kColours, every column distinct, or all columns equal.
KvMatrix Colours(bool distinct)
{
    KvMatrix m(3, kColours, 0x52474220);
    for (int c = 0; c < kColours; ++c)
        for (int r = 0; r < 3; ++r)
            m.Value(r, c) = distinct ? c * 0.001 + r : 0.5;
    return m;
}

// A noisy RGB image (pixels rarely repeat) or a smooth one (rows of one colour).
std::vector<unsigned short> Image(bool noisy)
{
    std::vector<unsigned short> image(static_cast<size_t>(kSide * kSide * 3));
    unsigned int x = 12345;
    for (size_t i = 0; i < image.size(); ++i)
    {
        x = x * 1103515245u + 12345u;
        image[i] = noisy ? static_cast<unsigned short>(x >> 16)
                         : static_cast<unsigned short>((i / (kSide * 3)) * 60);
    }
    return image;
}

void BM_TransformMatrix_Single(benchmark::State& state)
{
    OffsetTrafo t(1);
    KvMatrix in = Colours(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.TransformMatrix(in, nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_TransformMatrix_Single)->Arg(1)->Arg(0)->ArgName("distinct");

// The same with a progress object: the clock is read once per column.
void BM_TransformMatrix_SingleProgress(benchmark::State& state)
{
    OffsetTrafo t(1);
    NullProgress progress;
    KvMatrix in = Colours(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.TransformMatrix(in, &progress));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_TransformMatrix_SingleProgress);

void BM_TransformMatrix_Chain3(benchmark::State& state)
{
    KvTrafoList* chain = NewChain3();
    KvMatrix in = Colours(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(chain->TransformMatrix(in, nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
    chain->Delete();
}
BENCHMARK(BM_TransformMatrix_Chain3)->Arg(1)->Arg(0)->ArgName("distinct");

// Baseline: the three members' arithmetic on the raw matrix buffer.
void BM_TransformMatrix_Direct(benchmark::State& state)
{
    KvMatrix in = Colours(true);
    for (auto _ : state)
    {
        // Unfilled as the result of TransformMatrix: every value is written below.
        KvMatrix out(3, kColours, in.GetType(), KvMatrix::Unfilled());
        const double* s = in.Buffer();
        double* d = out.Buffer();
        for (int i = 0; i < 3 * kColours; ++i)
            d[i] = s[i] + 1 + 2 + 3;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_TransformMatrix_Direct);

void BM_Match16_Chain3(benchmark::State& state)
{
    KvTrafoList* chain = NewChain3();
    std::vector<unsigned short> src = Image(state.range(0) != 0);
    std::vector<unsigned short> dst(src.size());
    for (auto _ : state)
    {
        chain->Match16(kSide, kSide, src.data(), dst.data(), 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    chain->Delete();
}
BENCHMARK(BM_Match16_Chain3)->Arg(1)->Arg(0)->ArgName("noisy")->Unit(benchmark::kMillisecond);

void BM_Match16_Single(benchmark::State& state)
{
    OffsetTrafo t(6);
    std::vector<unsigned short> src = Image(true);
    std::vector<unsigned short> dst(src.size());
    for (auto _ : state)
    {
        t.Match16(kSide, kSide, src.data(), dst.data(), 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Match16_Single)->Unit(benchmark::kMillisecond);

// Baseline: the three members' plane workers over the whole image in one run each,
// in place, without walk or chain buffers.
void BM_Match16_Direct(benchmark::State& state)
{
    OffsetTrafo a(1), b(2), c(3);
    // Called through base pointers with strides the compiler cannot see, as the
    // framework calls them.
    KvTrafo* members[3] = {&a, &b, &c};
    benchmark::DoNotOptimize(members);
    std::vector<unsigned short> src = Image(true);
    std::vector<unsigned short> dst(src.size());
    long stride[3] = {3, 3, 3};
    benchmark::DoNotOptimize(stride);
    for (auto _ : state)
    {
        unsigned short* in[3] = {src.data(), src.data() + 1, src.data() + 2};
        unsigned short* out[3] = {dst.data(), dst.data() + 1, dst.data() + 2};
        members[0]->MatchPlanes16(kSide * kSide, in, out, stride, stride, nullptr);
        members[1]->MatchPlanes16(kSide * kSide, out, out, stride, stride, nullptr);
        members[2]->MatchPlanes16(kSide * kSide, out, out, stride, stride, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Match16_Direct)->Unit(benchmark::kMillisecond);

// Short runs (up to 9 pixels) go pixel by pixel through the members.
void BM_MatchPlanes16_Chain3_ShortRuns(benchmark::State& state)
{
    KvTrafoList* chain = NewChain3();
    std::vector<unsigned short> src = Image(true);
    std::vector<unsigned short> dst(src.size());
    const long run = 9;
    for (auto _ : state)
    {
        long stride[3] = {3, 3, 3};
        for (long p = 0; p + run <= kSide * kSide; p += run)
        {
            unsigned short* in[3] = {&src[p * 3], &src[p * 3 + 1], &src[p * 3 + 2]};
            unsigned short* out[3] = {&dst[p * 3], &dst[p * 3 + 1], &dst[p * 3 + 2]};
            chain->MatchPlanes16(run, in, out, stride, stride, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kSide * kSide / run) * run);
    chain->Delete();
}
BENCHMARK(BM_MatchPlanes16_Chain3_ShortRuns)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_trafo
