// Helpers of the printer profile tests: measurement charts of the analytic printers
// (CMYK on the IT8.7/4 chart with measurement noise, RGB on a grid, Gray on a ramp),
// written as CGATS files through the engine's writer and read back through its reader,
// handed to a calculator as data sets the way a user's files arrive.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "QuillProfilerFixtures.h"
#ifdef ORVIK_TEST_EXECUTABLE
#include <gtest/gtest.h>

#include "support/TestPaths.h"
#endif
#include "../../support/AnalyticDeviceModels.h"
#include "../../support/TempFolder.h"

namespace printertest
{

// A file name in the test process's own temporary folder.
inline std::string TempPath(const std::string& name)
{
    return ProcessTempPath("prtr_" + name);
}

// Removes the file when the scope ends.
struct TempFile
{
    explicit TempFile(const std::string& name) : path(TempPath(name)) { std::remove(path.c_str()); }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

struct Chart
{
    KvMatrix dcs, pcs;
};

// Noise of the given average Delta E 76 (a random direction, lengths 0.5 .. 1.5 times it).
inline void AddNoise(KvMatrix& lab, double amount, unsigned long seed)
{
    if (amount <= 0.0) return;
    KvRandom random(seed);
    for (int j = 0; j < lab.Width(); ++j)
    {
        KvVector e(3, 'Lab ', random.Random() - 0.5, random.Random() - 0.5, random.Random() - 0.5);
        e *= amount * (0.5 + random.Random()) / e.Length();
        KvVector m = lab.GetColVector(j);
        m += e;
        lab.SetColVector(j, m);
    }
}

// The analytic CMYK printer on the IT8.7/4 chart (1617 patches).
inline Chart CMYKChart(double noise)
{
    AnalyticCMYKModel printer;
    Chart c;
    c.dcs = KvGetReference(31, nullptr);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    AddNoise(c.pcs, noise, 20261213);
    return c;
}

// The analytic CMYK printer on an n^4 grid (a small chart for tests about structure).
inline Chart CMYKGrid(int n)
{
    AnalyticCMYKModel printer;
    Chart c;
    c.dcs = KvGetColorGrid('CMYK', n);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// The analytic RGB device on an n^3 grid.
inline Chart RGBGrid(int n)
{
    AnalyticRGBModel device;
    Chart c;
    c.dcs = KvGetColorGrid('RGB ', n);
    c.pcs = device.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// A six-ink printer (CMYK, orange, green) on a 3^6 grid: orange prints as magenta and
// yellow together, green as cyan and some yellow, through the analytic CMYK printer.
inline Chart SixInkChart()
{
    AnalyticCMYKModel printer;
    Chart c;
    c.dcs = KvGetColorGrid('6CLR', 3);
    KvMatrix cmyk(4, c.dcs.Width(), 'CMYK');
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        const double o = c.dcs(4, j), g = c.dcs(5, j);
        cmyk.Value(0, j) = std::min(100.0, c.dcs(0, j) + g);
        cmyk.Value(1, j) = std::min(100.0, c.dcs(1, j) + 0.6 * o);
        cmyk.Value(2, j) = std::min(100.0, c.dcs(2, j) + o + 0.5 * g);
        cmyk.Value(3, j) = c.dcs(3, j);
    }
    c.pcs = printer.TransformMatrix(cmyk, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// A grey ramp of the CMYK printer's black ink, steps from 0 to 100.
inline Chart GrayRamp(int steps)
{
    AnalyticCMYKModel printer;
    Chart c;
    c.dcs = KvMatrix(1, steps, 'GRAY');
    c.pcs = KvMatrix(3, steps, 'Lab ');
    for (int i = 0; i < steps; ++i)
    {
        const double g = 100.0 * i / (steps - 1);
        c.dcs.SetColVector(i, KvVector(1, 'GRAY', g));
        c.pcs.SetColVector(i, printer.Transform(KvVector(4, 'CMYK', 0.0, 0.0, 0.0, g)));
    }
    return c;
}

// The chart through a CGATS file: written by the engine's writer, read by its reader.
inline Chart ThroughCGATS(const Chart& in, const std::string& path)
{
    KvColorChart(in.dcs, in.pcs, nullptr).WriteToFile(KvFileSpec(path.c_str(), kFolderNone));
    const KvColorChart read{KvFileSpec(path.c_str(), kFolderNone)};
    Chart out;
    out.dcs = read.GetMatrix('DCS ');
    out.pcs = read.GetMatrix('CIE ');
    return out;
}

// The matrix as a data-set source, one patch per column.
inline quilltest::VectorSource Source(const KvMatrix& m)
{
    quilltest::VectorSource s;
    for (int j = 0; j < m.Width(); ++j)
    {
        std::vector<double> patch;
        for (int i = 0; i < m.Height(); ++i)
            patch.push_back(m.GetColVector(j)[i]);
        s.patches.push_back(patch);
    }
    return s;
}

// Hands the chart to the calculator as its two data sets.
inline void SetData(QuillProfiler& profiler, const Chart& c)
{
    quilltest::VectorSource dcs = Source(c.dcs), pcs = Source(c.pcs);
    KvVectorDataSet d = quilltest::DataSet(c.dcs.GetType(), dcs);
    KvVectorDataSet p = quilltest::DataSet(c.pcs.GetType(), pcs);
    profiler.SetDCSData(c.dcs.Width(), &d);
    profiler.SetPCSData(c.pcs.Width(), &p);
}

// The analytic CMYK printer without its black: a three-channel CMY printer.
class CMYPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    unsigned long GetSrcType() const override { return 'CMY '; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& v) override
    {
        return fPrinter.Transform(KvVector(4, 'CMYK', v[0], v[1], v[2], 0.0));
    }

private:
    AnalyticCMYKModel fPrinter;
};

// The chart of a device whose channels lie as a "ChannelOrder" of four entries names them
// (order: its four channels; ink i of the chart on channel order[i]).
inline Chart LaidOut(const Chart& in, const int (&order)[4])
{
    Chart out;
    out.dcs = KvMatrix(in.dcs.Height(), in.dcs.Width(), in.dcs.GetType());
    out.pcs = in.pcs;
    for (int j = 0; j < in.dcs.Width(); ++j)
        for (int i = 4; i < in.dcs.Height(); ++i)
            out.dcs.Value(i, j) = in.dcs(i, j);
    for (int j = 0; j < in.dcs.Width(); ++j)
        for (int i = 0; i < 4; ++i)
            out.dcs.Value(order[i], j) = in.dcs(i, j);
    return out;
}

#ifdef ORVIK_TEST_EXECUTABLE
// The real press charts FOGRA28L (0) and FOGRA30L (1), read once per process (tests only:
// benchmarks and helpers include this file without the test data folder).
inline const Chart& Press(int which)
{
    static Chart charts[2];
    static bool read[2] = {false, false};
    if (!read[which])
    {
        const std::string path = TestData(which == 0 ? "press/FOGRA28L.ti3" : "press/FOGRA30L.ti3");
        const KvColorChart chart{KvFileSpec(path.c_str(), kFolderNone)};
        charts[which].dcs = chart.GetMatrix('DCS ');
        charts[which].pcs = chart.GetMatrix('CIE ');
        EXPECT_TRUE(charts[which].pcs.GetType() == 'XYZ ' || charts[which].pcs.GetType() == 'Lab ');
        read[which] = true;
    }
    return charts[which];
}

// Printer profiles of both presses at the smallest tables, made once per process.
inline KvICCProfile* PressProfile(int which)
{
    static std::unique_ptr<QuillProfiler> profiles[2];
    if (!profiles[which])
    {
        profiles[which] = std::make_unique<QuillProfiler>();
        SetData(*profiles[which], Press(which));
        profiles[which]->SetOption("ProfileSize", "-1");
        profiles[which]->CalcProfile(nullptr);
    }
    return profiles[which]->GetProfile();
}
#endif

} // namespace printertest
