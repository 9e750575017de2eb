// Drives a correction session with a hostile measurement file of every kind it loads.
// The first byte chooses the kind (t text, m MMD, c CxF3, a swatches, i ICC profile,
// x XML, v CSV, p PSN, h HVT; any other byte: text); the rest is the file. The session
// loads it ("AddFile", and "AddData" with the same bytes), then removes redundancies,
// averages, corrects brightener and paper white, converts and saves.
//
// Properties:
// - only a KvError may end a command early;
// - a failed command leaves every chart of the list as it was (its device and
//   measurement values; the list replaces them only when a step has succeeded);
// - "ColorSpace" converts chart 0 alone: the other charts keep their values, and chart 0
//   keeps its number of patches;
// - "Correct" never changes device values and removes no patch: every chart keeps its
//   device values and its number of measured patches.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"

#include "FuzzCompare.h"
#include "FuzzScratch.h"
#include "FuzzSupport.h"

namespace
{
const char* Extension(uint8_t selector)
{
    switch (selector)
    {
    case 'm':
        return ".mmd";
    case 'c':
        return ".cxf";
    case 'a':
        return ".aco";
    case 'i':
        return ".icc";
    case 'x':
        return ".xml";
    case 'v':
        return ".csv";
    case 'p':
        return ".psn";
    case 'h':
        return ".hvt";
    default:
        return ".txt";
    }
}

// The device and measurement values of every chart of the list.
struct Charts
{
    std::vector<KvMatrix> device, cie;

    explicit Charts(const KDNMeasurementCorrection& session)
    {
        for (int i = 0; i < session.GetData().GetCount(); ++i)
        {
            device.push_back(session.GetData().GetDeviceData(i));
            cie.push_back(session.GetData().GetCIEData(i));
        }
    }
    size_t Count() const { return device.size(); }
};

// Runs one command; a failure must leave every chart as it was. True when it succeeded.
bool Command(KDNMeasurementCorrection& session, const char* key, const std::string& value)
{
    const Charts before(session);
    try
    {
        session.DoCommand(KvString(key), KvString(value.c_str(), static_cast<long>(value.size())),
                          nullptr, nullptr);
    }
    catch (const KvError&)
    {
        const Charts after(session);
        Check(after.Count() == before.Count(), "a failed command changed the list");
        for (size_t i = 0; i < before.Count(); ++i)
            Check(SameMatrix(after.device[i], before.device[i]) && SameMatrix(after.cie[i], before.cie[i]),
                  "a failed command changed a chart");
        return false;
    }
    return true;
}

// "ColorSpace": chart 0 converted, keeping its patches; the other charts untouched.
void ConvertChartZero(KDNMeasurementCorrection& session)
{
    const Charts before(session);
    if (!Command(session, "ColorSpace", "")) return;
    const Charts after(session);
    Check(after.Count() == before.Count(), "a conversion changed the number of charts");
    Check(after.cie[0].Width() == before.cie[0].Width(), "a conversion changed the number of patches");
    for (size_t i = 1; i < before.Count(); ++i)
        Check(SameMatrix(after.device[i], before.device[i]) && SameMatrix(after.cie[i], before.cie[i]),
              "a conversion of chart 0 changed another chart");
}

// "Correct": device values as they were, no patch removed.
void Correct(KDNMeasurementCorrection& session)
{
    const Charts before(session);
    if (!Command(session, "Correct", "")) return;
    const Charts after(session);
    Check(after.Count() == before.Count(), "a correction changed the number of charts");
    for (size_t i = 0; i < before.Count(); ++i)
    {
        Check(SameMatrix(after.device[i], before.device[i]), "a correction changed device values");
        Check(after.cie[i].Width() == before.cie[i].Width(), "a correction changed the number of patches");
    }
}

// The number of patches of the largest chart.
int LargestChart(const KDNMeasurementCorrection& session)
{
    int largest = 0;
    for (int i = 0; i < session.GetData().GetCount(); ++i)
    {
        const int w = session.GetData().GetCIEData(i).Width();
        if (w > largest) largest = w;
    }
    return largest;
}

const char* const kFolder = FuzzScratchFolder("fuzz_correction");

const char* WorkFolder()
{
    return kFolder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const std::string base = std::string(WorkFolder()) + "/work";
    const std::string path = base + Extension(data[0]);
    const std::string out = base + "_out.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    {
        KDNMeasurementCorrection session;
        Command(session, "AddFile", path);
        Command(session, "AddData", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        Check(session.GetData().GetCount() <= 1 + 10000, "too many charts");
        if (session.GetData().GetCount() > 0 && LargestChart(session) <= 2000)
        {
            Command(session, "RedundancyRemove", "1");
            Command(session, "Redundancy", "");
            Command(session, "Averaging", "");
            // The paper-relative steps on whatever white the file gives (one that is no
            // number is refused, never spread over the chart).
            Command(session, "Brightener", "");
            Command(session, "WhiteColor", "Lab 96 0 -2");
            Command(session, "White", "");
            Command(session, "ColorSpacePCS", "XYZ");
            ConvertChartZero(session);
            // The correction fits models: kept to small charts.
            if (LargestChart(session) <= 64) Correct(session);
            Command(session, "SaveFile", out);
        }
    }
    std::remove(path.c_str());
    std::remove(out.c_str());
    return 0;
}
