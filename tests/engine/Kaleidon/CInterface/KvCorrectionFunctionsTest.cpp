// Measurement-correction handles through the C interface: commands, data sets, files,
// text in memory and the read-back of the current chart.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvSystem.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvCorrectionFunctionsTest
{

using namespace quilltest;

namespace
{

// A correction handle for the scope.
class Correction
{
public:
    Correction() : fRef(KvNewKvCorrectionRef()) {}
    ~Correction() { KvFreeKvCorrectionRef(fRef); }
    operator void*() const { return fRef; }

private:
    void* fRef;
};

// Three RGB patches and their Lab measurements.
struct RGBChart
{
    VectorSource device{{{0, 0, 0}, {128, 64, 32}, {255, 255, 255}}};
    VectorSource measured{{{5, 0, 0}, {40, 20, 30}, {95, 1, -2}}};
    KvVectorDataSet dcs = DataSet('RGB ', device);
    KvVectorDataSet pcs = DataSet('Lab ', measured);

    long AddTo(void* ref) { return KvCorrectionSetData(ref, 3, &dcs, &pcs); }
};

struct ProgressLog
{
    unsigned long answer = 0;
    int calls = 0;
};

unsigned long CountProgress(long, long total, void* user)
{
    ProgressLog& log = *static_cast<ProgressLog*>(user);
    ++log.calls;
    EXPECT_EQ(total, 1000);
    return log.answer;
}

// The text of a block and frees it.
std::string TakeText(void* block, long length)
{
    std::string text(static_cast<const char*>(block), static_cast<size_t>(length));
    KvFreeMemory(block);
    return text;
}

} // namespace

TEST(KvCorrectionFunctions, NullHandlesAndFiles)
{
    KvSetLastError(KvError());
    EXPECT_EQ(KvDoCorrection(nullptr, "Smooth", "", nullptr, nullptr), 3);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
    EXPECT_EQ(KvCorrectionSetData(nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvCorrectionGetDataInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(KvCorrectionGetDataSample(nullptr, 0, 0, 0, nullptr, nullptr), 3);

    // A null file is refused before the handle is looked at; a valid file with a null
    // handle is refused by the command.
    Correction ref;
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, "/tmp/none.txt");
    for (auto call : {KvCorrectionReadData, KvCorrectionWriteData})
    {
        EXPECT_EQ(call(nullptr, nullptr), 3);
        EXPECT_EQ(call(ref, nullptr), 3);
        EXPECT_EQ(call(nullptr, file), 3);
    }
    KvFreeFileSpecRef(file);

    long length = 77;
    EXPECT_EQ(KvCorrectionWriteToMemory(nullptr, &length), nullptr);
    EXPECT_EQ(length, 77);
    // A freed session, or a handle of another kind, leaves it as well.
    void* gone = KvNewKvCorrectionRef();
    KvFreeKvCorrectionRef(gone);
    void* profile = KvNewICCProfileRef();
    for (void* bad : {gone, profile})
    {
        EXPECT_EQ(KvCorrectionWriteToMemory(bad, &length), nullptr);
        EXPECT_EQ(length, 77);
    }
    KvFreeICCProfileRef(profile);
    KvFreeKvCorrectionRef(nullptr);
    KvSetLastError(KvError());
}

TEST(KvCorrectionFunctions, DataInfoAndSamples)
{
    Correction ref;
    ASSERT_NE(static_cast<void*>(ref), nullptr);
    long count = -1, dcsChannels = -1, pcsChannels = -1, dcsType = -1, pcsType = -1;
    EXPECT_EQ(KvCorrectionGetDataInfo(ref, &count, &dcsChannels, &pcsChannels, &dcsType, &pcsType),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dcsChannels, 0);
    EXPECT_EQ(pcsChannels, 0);
    EXPECT_EQ(dcsType, 0);
    EXPECT_EQ(pcsType, 0);

    // A failing data set leaves the session as it was.
    RGBChart chart;
    chart.measured.failAt = 1;
    EXPECT_EQ(chart.AddTo(ref), 23);
    EXPECT_EQ(KvCorrectionGetDataInfo(ref, &count, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);

    chart.measured.failAt = -1;
    ASSERT_EQ(chart.AddTo(ref), 0);
    EXPECT_EQ(KvCorrectionGetDataInfo(ref, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(KvCorrectionGetDataInfo(ref, &count, &dcsChannels, &pcsChannels, &dcsType, &pcsType),
              0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(dcsChannels, 3);
    EXPECT_EQ(pcsChannels, 3);
    EXPECT_EQ(dcsType, static_cast<long>('RGB '));
    EXPECT_EQ(pcsType, static_cast<long>('Lab '));

    double dcs[4] = {-1, -1, -1, -1};
    double pcs[4] = {-1, -1, -1, -1};
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 1, 4, 3, dcs, pcs), 0);
    EXPECT_EQ(dcs[0], 128);
    EXPECT_EQ(dcs[2], 32);
    EXPECT_EQ(dcs[3], -1); // only the channels are written
    EXPECT_EQ(pcs[0], 40);
    EXPECT_EQ(pcs[2], 30);

    // A device buffer shorter than the channel count; then the device part skipped.
    for (long shortLength : {1L, 2L})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(KvCorrectionGetDataSample(ref, 0, shortLength, 3, dcs, pcs), 23);
        EXPECT_EQ(KvGetLastError().GetErr(), 23u);
        // The reason names the buffer, its length and the channels it lacks room for.
        EXPECT_NE(std::string(KvGetLastError().what())
                      .find("KvCorrectionGetDataSample: the buffer dcsOut of " +
                            std::to_string(shortLength) +
                            " values is shorter than the 3 channels of the chart's 'RGB' values"),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_EQ(KvCorrectionGetDataSample(ref, 0, 0, shortLength, dcs, pcs), 23);
        EXPECT_NE(std::string(KvGetLastError().what()).find("the buffer pcsOut of"),
                  std::string::npos);
    }
    EXPECT_EQ(dcs[0], 128);
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 2, 0, 3, dcs, pcs), 0);
    EXPECT_EQ(dcs[0], 128);
    EXPECT_EQ(pcs[0], 95);
    // Room for the device values but not the measured ones: both sizes are checked first,
    // so a refusal writes neither buffer (patch 2's device values would be 255).
    pcs[0] = -7;
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 2, 3, 2, dcs, pcs), 23);
    EXPECT_EQ(dcs[0], 128);
    EXPECT_EQ(pcs[0], -7);
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 2, 2, 3, dcs, pcs), 23);
    EXPECT_EQ(pcs[0], -7);

    // An index past the last patch, below 0, or beyond the range of int (which must not
    // wrap around to patch 1).
    for (long index : {3L, -1L, (1L << 32) + 1})
        EXPECT_EQ(KvCorrectionGetDataSample(ref, index, 3, 3, dcs, pcs), 7) << index;
    // Nothing asked, nothing read: any index is fine.
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 99, 0, 0, dcs, pcs), 0);
    EXPECT_EQ(KvCorrectionGetDataSample(ref, 99, 3, 3, nullptr, nullptr), 0);
    KvSetLastError(KvError());
}

TEST(KvCorrectionFunctions, WriteToMemoryByFormat)
{
    // Writes are compared byte for byte, and a CxF file carries the time it was made: the
    // engine's clock stands still for the test.
    struct FixedClock
    {
        FixedClock() { KvSystem::FixClock(true, 1718444096); }
        ~FixedClock() { KvSystem::FixClock(false, 0); }
    } fixed;
    Correction ref;
    RGBChart chart;
    ASSERT_EQ(chart.AddTo(ref), 0);

    // Default CGATS: exactly length bytes, no zero among them, and the chart reads back.
    long length = -1;
    void* block = KvCorrectionWriteToMemory(ref, &length);
    ASSERT_NE(block, nullptr);
    ASSERT_GT(length, 0);
    const std::string cgats = TakeText(block, length);
    EXPECT_EQ(cgats.find('\0'), std::string::npos);
    const KvColorChart back{KvString(cgats.c_str())};
    const KvMatrix device = back.GetMatrix('DCS ');
    ASSERT_EQ(device.Width(), 3);
    EXPECT_EQ(device(1, 1), 64);
    EXPECT_NEAR(back.GetMatrix('CIE ')(0, 1), 40, 1e-6);

    // The format is compared without case.
    ASSERT_EQ(KvDoCorrection(ref, "Format", "cgats", nullptr, nullptr), 0);
    block = KvCorrectionWriteToMemory(ref, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TakeText(block, length), cgats);

    ASSERT_EQ(KvDoCorrection(ref, "Format", "CXF", nullptr, nullptr), 0);
    block = KvCorrectionWriteToMemory(ref, &length);
    ASSERT_NE(block, nullptr);
    const std::string cxf = TakeText(block, length);
    EXPECT_EQ(cxf.rfind("<?xml", 0), 0u);
    EXPECT_NE(cxf.find("CxF"), std::string::npos);
    // Without a length variable the block is still made.
    block = KvCorrectionWriteToMemory(ref, nullptr);
    EXPECT_NE(block, nullptr);
    KvFreeMemory(block);

    // Another format is refused where it is set (it was taken, and the write then gave
    // null with the reason of an earlier call); the format set before stays.
    for (const char* format : {"TIFF", "XML", "abc"})
    {
        SCOPED_TRACE(format);
        KvSetLastError(KvError());
        EXPECT_EQ(KvDoCorrection(ref, "Format", format, nullptr, nullptr), 3);
        const KvError last = KvGetLastError();
        const std::string text = last.GetMessage() != nullptr ? last.GetMessage() : "";
        EXPECT_NE(text.find("Format"), std::string::npos) << text;
        EXPECT_NE(text.find(format), std::string::npos) << text;
        EXPECT_NE(text.find("CxF"), std::string::npos) << text;
    }
    block = KvCorrectionWriteToMemory(ref, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TakeText(block, length), cxf);

    // A session with nothing to write gives null, with its own reason.
    Correction empty;
    KvSetLastError(KvError(3, "an earlier call's reason"));
    length = 55;
    EXPECT_EQ(KvCorrectionWriteToMemory(empty, &length), nullptr);
    EXPECT_EQ(length, 0);
    const KvError last = KvGetLastError();
    const std::string why = last.GetMessage() != nullptr ? last.GetMessage() : "";
    EXPECT_NE(why.find("KvCorrectionWriteToMemory"), std::string::npos) << why;
    KvSetLastError(KvError());
}

TEST(KvCorrectionFunctions, CommandsAndFiles)
{
    Correction ref;
    KvSetLastError(KvError());
    EXPECT_EQ(KvDoCorrection(ref, "NoSuchStep", "1", nullptr, nullptr), 3);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
    EXPECT_EQ(KvDoCorrection(ref, nullptr, "1", nullptr, nullptr), 3);

    // A progress callback's answer stops the step and is the result; the chart stays.
    ProgressLog log;
    log.answer = 56;
    RGBChart chart;
    ASSERT_EQ(chart.AddTo(ref), 0);
    EXPECT_EQ(KvDoCorrection(ref, "Smooth", "1", CountProgress, &log), 56);
    EXPECT_EQ(log.calls, 1);

    icctest::TempDir dir;
    const std::string path = dir.File("chart.txt");
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, path.c_str());
    ASSERT_EQ(KvCorrectionWriteData(ref, file), 0);

    // A second session reads the file back: the same patches.
    Correction other;
    ASSERT_EQ(KvCorrectionReadData(other, file), 0);
    long count = 0, dcsType = 0, pcsType = 0;
    ASSERT_EQ(KvCorrectionGetDataInfo(other, &count, nullptr, nullptr, &dcsType, &pcsType), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(dcsType, static_cast<long>('RGB '));
    double dcs[3] = {};
    ASSERT_EQ(KvCorrectionGetDataSample(other, 1, 3, 0, dcs, nullptr), 0);
    EXPECT_EQ(dcs[1], 64);

    // A missing file is the reader's error, and the session keeps its chart.
    KvName2FileSpec(file, dir.File("missing.txt").c_str());
    EXPECT_NE(KvCorrectionReadData(other, file), 0);
    ASSERT_EQ(KvCorrectionGetDataInfo(other, &count, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 3);
    KvFreeFileSpecRef(file);
    KvSetLastError(KvError());
}

// What the CxF reader read is answered as it read it: the first condition of the colour
// entries (here M2, listed before M1), its entries' Ids, and every object of the document,
// the one without a measurement included. A CGATS chart answers nothing read.
TEST(KvCorrectionFunctions, CxFReadingIsAnswered)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">"
                       "<cc:Resources><cc:ObjectCollection>";
    for (int p = 1; p <= 3; ++p)
    {
        const std::string l = std::to_string(90 - 20 * p);
        text += "<cc:Object ObjectType=\"Target\" Name=\"P" + std::to_string(p) + "\" Id=\"" +
                std::to_string(p) + "\"><cc:ColorValues>";
        if (p < 3)
            for (const char* entry : {"CS1", "CS2"})
                text += std::string("<cc:ColorCIELab ColorSpecification=\"") + entry + "\"><cc:L>" +
                        l + "</cc:L><cc:A>1</cc:A><cc:B>2</cc:B></cc:ColorCIELab>";
        text += "</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\">"
                "<cc:Cyan>" +
                std::to_string(30 * p) +
                "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0</cc:Black>"
                "</cc:ColorCMYK></cc:DeviceColorValues></cc:Object>";
    }
    text += "</cc:ObjectCollection><cc:ColorSpecificationCollection>";
    for (const auto& [id, light] :
         {std::pair{"CS1", "M2_UVExcluded"}, std::pair{"CS2", "M1_Daylight"}})
        text += std::string("<cc:ColorSpecification Id=\"") + id +
                "\"><cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree"
                "</cc:Observer></cc:TristimulusSpec><cc:MeasurementSpec><cc:Device>"
                "<cc:DeviceIllumination>" +
                light +
                "</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec></cc:ColorSpecification>";
    text +=
        "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice>"
        "<cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec>"
        "</cc:ColorSpecification></cc:ColorSpecificationCollection></cc:Resources></cc:CxF>\n";
    icctest::TempDir dir;
    const std::string path = dir.File("two.cxf");
    WriteFile(path, text);
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, path.c_str());
    Correction ref;
    ASSERT_EQ(KvCorrectionReadData(ref, file), 0);
    char answer[64] = {};
    long objects = -1;
    ASSERT_EQ(KvCorrectionGetCxFReading(ref, answer, int(sizeof answer), &objects), 0);
    EXPECT_STREQ(answer, "M2\nCS1");
    EXPECT_EQ(objects, 3);
    // Too short a buffer, or a null one: nothing written.
    char tight[4] = {'x', 'x', 'x', 'x'};
    objects = -1;
    EXPECT_EQ(KvCorrectionGetCxFReading(ref, tight, int(sizeof tight), &objects), 6);
    EXPECT_EQ(tight[0], 'x');
    EXPECT_EQ(objects, -1);
    EXPECT_EQ(KvCorrectionGetCxFReading(ref, nullptr, 8, &objects), 3);
    EXPECT_EQ(KvCorrectionGetCxFReading(nullptr, answer, int(sizeof answer), &objects), 3);

    // The chart written as CGATS and read back was never CxF.
    const std::string cgats = dir.File("chart.txt");
    KvName2FileSpec(file, cgats.c_str());
    ASSERT_EQ(KvCorrectionWriteData(ref, file), 0);
    Correction other;
    ASSERT_EQ(KvCorrectionReadData(other, file), 0);
    ASSERT_EQ(KvCorrectionGetCxFReading(other, answer, int(sizeof answer), nullptr), 0);
    EXPECT_STREQ(answer, "");
    KvFreeFileSpecRef(file);
    KvSetLastError(KvError());
}

// A data set of a colour type without channels used to add nothing and answer 0: 10,
// naming the set and the type, as the profiler and the linearization calls name them.
TEST(KvCorrectionFunctions, DataSetsWithoutChannelsAreRefused)
{
    const struct
    {
        long type;
        const char* named;
    } types[] = {{0L, "typed 0x00000000, which is no colour type"},
                 {static_cast<long>('abcd'), "typed 'abcd', which is no colour type"},
                 {0xFFFFFFFFL, "typed 0xFFFFFFFF, which is no colour type"}};
    for (const auto& t : types)
        for (bool device : {true, false})
        {
            Correction ref;
            RGBChart chart;
            (device ? chart.dcs : chart.pcs).colorType = t.type;
            KvSetLastError(KvError());
            EXPECT_EQ(chart.AddTo(ref), 10) << t.type << " " << device;
            EXPECT_EQ(KvGetLastError().GetErr(), 10u);
            const std::string message = KvGetLastError().what();
            EXPECT_NE(message.find(std::string("KvCorrectionSetData: ") +
                                   (device ? "device set: " : "measured set: ") + t.named),
                      std::string::npos)
                << message;
            long count = -1;
            ASSERT_EQ(KvCorrectionGetDataInfo(ref, &count, nullptr, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(count, 0);
        }
    KvSetLastError(KvError());
}

// One patch of L* 1e300 (the white correction used to answer NaN for it): refused by
// the data gate when it is handed over, and the session stays empty.
TEST(KvCorrectionFunctions, WhiteOfOneHugePatchIsRefused)
{
    Correction ref;
    VectorSource device{{{0, 0, 0, 0}}};
    VectorSource measured{{{1e300, 0, 0}}};
    KvVectorDataSet dcs = DataSet('CMYK', device);
    KvVectorDataSet pcs = DataSet('Lab ', measured);
    EXPECT_EQ(KvCorrectionSetData(ref, 1, &dcs, &pcs), 10);
    long count = -1;
    ASSERT_EQ(KvCorrectionGetDataInfo(ref, &count, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);
    KvSetLastError(KvError());
}

} // namespace file_KvCorrectionFunctionsTest
