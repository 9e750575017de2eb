// Helpers of the calculator tests: an RGB printer profile whose tables are exact
// inverses (so its round-trip grade is known), a calculator whose printer and monitor
// slots hand out that profile (the shell around the dispatch can be tested before
// those calculations exist), data sets from vectors, and locale and file helpers.
#pragma once

#include <clocale>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace quilltest
{
using Map = std::function<KvVector(const KvVector&)>;

// A transform on normalised values given by a function.
class MapCore : public KvTrafo
{
public:
    MapCore(int in, int out, Map f) : fIn(in), fOut(out), fF(std::move(f)) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return fOut; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y = fF(x);
        y.SetType(KvColorType::Dim2NormSpace(fOut));
        return y;
    }

private:
    int fIn, fOut;
    Map fF;
};

inline double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

inline KvICCLutTag* NewTable(icTagSignature sig, unsigned long src, unsigned long dst, int grid,
                             Map f)
{
    const int in = KvColorType::GetDim(src), out = KvColorType::GetDim(dst);
    KvICCLutTag* tag = new KvICCLutTag('mft2', sig);
    tag->NewLut16Data(in, out, 256, 256, grid);
    tag->InitLut(src, dst);
    MapCore core(in, out, std::move(f));
    tag->FillLutLut(&core, nullptr);
    return tag;
}

// An RGB printer whose tables invert each other exactly on its gamut: L* follows red,
// a* and b* follow green and blue on a quarter of their range. Its relative
// colorimetric round trip grades "0.0/0.0 (Avg/Max Lab)".
inline const KvICCProfile& RGBPrinter()
{
    static const KvSmartPtr<KvICCProfile> master = []
    {
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().version = KvICCProfileBasic::kVersion2;
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = 'RGB ';
        p->Header().pcs = 'Lab ';
        p->Header().model = 'mdl0';
        const Map toLab = [](const KvVector& x)
        { return KvVector(3, 0, x[0], 0.25 + 0.25 * x[1], 0.25 + 0.25 * x[2]); };
        const Map toRGB = [](const KvVector& x)
        { return KvVector(3, 0, x[0], Clamp01(4.0 * x[1] - 1.0), Clamp01(4.0 * x[2] - 1.0)); };
        for (int k = 0; k < 3; ++k)
        {
            p->AddTag(NewTable('A2B0' + k, 'RGB ', 'Lab ', 9, toLab), true);
            p->AddTag(NewTable('B2A0' + k, 'Lab ', 'RGB ', 17, toRGB), true);
        }
        return p;
    }();
    return *master;
}

// A calculator whose printer and monitor slots copy RGBPrinter (as the given class)
// and write the standard tags on it, as every profile kind does.
class FixtureProfiler : public QuillProfiler
{
public:
    void CalcPrtrProfile(KvProgress*) override { Build('prtr'); }
    void CalcMntrProfile(KvProgress*) override { Build('mntr'); }

    using QuillProfiler::mDCSData;
    using QuillProfiler::mPCSData;
    int builds = 0;

private:
    void Build(unsigned long deviceClass)
    {
        ++builds;
        KvICCProfile p(RGBPrinter());
        p.Header().deviceClass = static_cast<unsigned int>(deviceClass);
        SetStandardTags(p);
        mProfile = p;
    }
};

// Patches of a data set taken from a list of vectors.
struct VectorSource
{
    std::vector<std::vector<double>> patches;
    int calls = 0;
    int failAt = -1;
};

inline unsigned long FillPatch(int index, double* values, void* user)
{
    VectorSource& s = *static_cast<VectorSource*>(user);
    ++s.calls;
    if (index == s.failAt) return 1;
    const std::vector<double>& p = s.patches[static_cast<size_t>(index)];
    for (size_t i = 0; i < p.size(); ++i)
        values[i] = p[i];
    return 0;
}

inline KvVectorDataSet DataSet(unsigned long type, VectorSource& source)
{
    KvVectorDataSet set;
    KvInitVectorDataSet(&set, static_cast<long>(type), FillPatch, &source);
    return set;
}

// Four patches of an RGB printer (the paper, then red, green and blue printed alone): the
// least a printer calculation takes, so the calculation reaches its builder (the fixture's
// stand-in) and every step after it.
inline void SetPrinterData(QuillProfiler& profiler)
{
    VectorSource device{{{255, 255, 255}, {128, 255, 255}, {255, 128, 255}, {255, 255, 0}}};
    VectorSource measured{{{95, 0, 0}, {70, 30, -20}, {60, 20, 70}, {90, -10, 85}}};
    KvVectorDataSet dcs = DataSet('RGB ', device);
    KvVectorDataSet pcs = DataSet('Lab ', measured);
    profiler.SetDCSData(4, &dcs);
    profiler.SetPCSData(4, &pcs);
}

// A display's corners and mid grey (RGB and the XYZ of sRGB under D50): the least a
// display calculation takes, so the calculation reaches its builder.
inline void SetDisplayData(QuillProfiler& profiler)
{
    VectorSource device{
        {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}}};
    VectorSource measured{{{96.42, 100, 82.49},
                           {0, 0, 0},
                           {43.61, 22.25, 1.39},
                           {38.51, 71.69, 9.71},
                           {14.31, 6.06, 71.42},
                           {20.58, 21.34, 17.61}}};
    KvVectorDataSet dcs = DataSet('RGB ', device);
    KvVectorDataSet pcs = DataSet('XYZ ', measured);
    profiler.SetDCSData(6, &dcs);
    profiler.SetPCSData(6, &pcs);
}

// Switches the process to a locale for the scope and restores the one before.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char* name)
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        fOld = old != nullptr ? old : "C";
        fActive = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, fOld.c_str()); }
    bool Active() const { return fActive; }

private:
    std::string fOld;
    bool fActive = false;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
} // namespace quilltest
