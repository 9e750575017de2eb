// The progress of a printer profile through KvSaveProfile, as a program that serves its
// window from the reports sees it: reports come at every step of the calculation (the
// device model fitted before the tables, the tables, the checks and the statistics after
// them), never going back, and a stop answered at any report abandons the calculation
// cleanly: 56 comes back, no profile is written, and the profiler calculates again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvMath/KvParallel.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvProgressStepsTest
{

namespace
{

struct Recorder
{
    std::vector<long> done;
    long stopAt = -1; // the report answered with a stop (-1: none)
};

unsigned long Record(long done, long total, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    EXPECT_EQ(total, 1000);
    r->done.push_back(done);
    return static_cast<long>(r->done.size()) - 1 == r->stopAt ? 56 : 0;
}

// A printer of the analytic CMYK device on a small chart, with the program's settings
// that matter here (a black generation, a total, the statistics) and small tables.
struct Printer
{
    printertest::Chart chart = printertest::CMYKGrid(3);
    quilltest::VectorSource dcs = printertest::Source(chart.dcs), pcs = printertest::Source(chart.pcs);
    void* profiler = KvNewKvProfilerRef();

    explicit Printer(const char* inverseGrid = "9")
    {
        KvVectorDataSet d = quilltest::DataSet('CMYK', dcs), p = quilltest::DataSet('Lab ', pcs);
        EXPECT_EQ(KvSetProfilerData(profiler, chart.dcs.Width(), &d, &p), 0);
        const char* const options[][2] = {{"ProfileType", "Printer"}, {"InkTotal", "300"},
                                          {"BlackGeneration", "-2"},  {"BlackStart", "20"},
                                          {"BlackWidth", "80"},       {"CalcProfileStatistic", "1"},
                                          {"GridA2B0", "6"},          {"GridA2B1", "6"},
                                          {"GridA2B2", "6"},          {"DCSDataType", "CMYK"}};
        for (const auto& o : options)
            EXPECT_EQ(KvSetProfilerOption(profiler, o[0], o[1]), 0) << o[0];
        for (const char* grid : {"GridB2A0", "GridB2A1", "GridB2A2"})
            EXPECT_EQ(KvSetProfilerOption(profiler, grid, inverseGrid), 0) << grid;
    }
    ~Printer() { KvFreeKvProfilerRef(profiler); }

    long Save(const std::string& path, Recorder& recorder)
    {
        KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
        const long result = KvSaveProfile(profiler, file, Record, &recorder);
        KvFreeFileSpecRef(file);
        return result;
    }
};

// The reports at 1000 at the end of a calculation.
size_t ReportsAtEnd(const std::vector<long>& done)
{
    size_t atEnd = 0;
    while (atEnd < done.size() && done[done.size() - 1 - atEnd] == 1000)
        ++atEnd;
    return atEnd;
}

bool Exists(const std::string& path)
{
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        std::fclose(f);
        return true;
    }
    return false;
}

} // namespace

// The reports never go back, start at 0 and end at 1000. The device model that the black
// generation is searched on is fitted before the tables' first step: its fit reports at 0
// between the serial points around it. After the tables' last point every later step (the
// colorants, the two promise checks, the manipulations, the declared promises, the
// statistics) reports again at 1000. Counts of reports, never times.
TEST(KvProgressSteps, ReportsComeAtEveryStepOfAPrinterProfile)
{
    icctest::TempDir dir;
    Printer printer;
    Recorder all;
    ASSERT_EQ(printer.Save(dir.File("p.icc"), all), 0);
    ASSERT_FALSE(all.done.empty());
    for (size_t i = 1; i < all.done.size(); ++i)
        ASSERT_LE(all.done[i - 1], all.done[i]) << "report " << i;
    EXPECT_EQ(all.done.front(), 0);
    EXPECT_EQ(all.done.back(), 1000);
    size_t atStart = 0;
    while (atStart < all.done.size() && all.done[atStart] == 0)
        ++atStart;
    const size_t atEnd = ReportsAtEnd(all.done);
    // Four serial points (the calculation, the printer road, before and after the black
    // generation) and the model fit's own reports between them.
    EXPECT_GE(atStart, 8u);
    // The table's last point and eight steps after it.
    EXPECT_GE(atEnd, 9u);

    // The same reports on one thread and on several: they depend on the steps only.
    const int threads = KvGetParallelThreads();
    KvSetParallelThreads(KvParallelThreadCount() > 1 ? 1 : 4);
    Printer again;
    Recorder second;
    const long result = again.Save(dir.File("q.icc"), second);
    KvSetParallelThreads(threads);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(second.done, all.done);
}

// A stop at any report (the serial points among them) ends the calculation with 56: no
// file is written, and the same profiler calculates its profile afterwards. A sanitizer
// build finds what a stop would leak.
TEST(KvProgressSteps, AStopAtAnyReportAbandonsTheCalculation)
{
    icctest::TempDir dir;
    Printer printer;
    Recorder all;
    ASSERT_EQ(printer.Save(dir.File("all.icc"), all), 0);
    const long count = static_cast<long>(all.done.size());
    ASSERT_GT(count, 20);
    // The first reports one by one and every other one of the last (the serial points lie
    // there), two in between.
    std::vector<long> stops = {count / 3, 2 * count / 3};
    for (long k = 0; k < 10; ++k)
        stops.push_back(k);
    for (long k = count - 1; k >= count - 10; k -= 2)
        stops.push_back(k);
    for (long k : stops)
    {
        SCOPED_TRACE(k);
        const std::string path = dir.File("stop" + std::to_string(k) + ".icc");
        Recorder stopped;
        stopped.stopAt = k;
        EXPECT_EQ(printer.Save(path, stopped), 56);
        EXPECT_EQ(static_cast<long>(stopped.done.size()), k + 1) << "no report after the stop";
        EXPECT_FALSE(Exists(path));
    }
    Recorder after;
    EXPECT_EQ(printer.Save(dir.File("after.icc"), after), 0);
    EXPECT_EQ(after.done, all.done);
}

// The checks and keeps after the tables walk every node of the PCS-to-device tables (the
// two printer checks alone walk each of the three twice) and report as they go, at least
// once in every 4096 nodes: a larger inverse grid brings more reports after the tables,
// however long they take. 17 points a channel are 4913 nodes a table, 9 points 729: the
// larger walks at least 2 x 3 x 4184 nodes more, six reports or more.
TEST(KvProgressSteps, TheChecksAfterTheTablesReportAsTheyWalkTheirNodes)
{
    icctest::TempDir dir;
    Printer small("9"), large("17");
    Recorder fewer, more;
    ASSERT_EQ(small.Save(dir.File("small.icc"), fewer), 0);
    ASSERT_EQ(large.Save(dir.File("large.icc"), more), 0);
    const size_t walked = 2 * 3 * (17 * 17 * 17 - 9 * 9 * 9);
    EXPECT_GE(ReportsAtEnd(more.done), ReportsAtEnd(fewer.done) + walked / 4096)
        << ReportsAtEnd(fewer.done) << " and " << ReportsAtEnd(more.done);
}

} // namespace file_KvProgressStepsTest
