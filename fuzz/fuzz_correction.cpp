// Drives a correction session with a hostile measurement file of every kind it loads.
// The first byte chooses the kind (t text, m MMD, c CxF3, a swatches, i ICC profile,
// x XML, v CSV, p PSN, h HVT; any other byte: text); the rest is the file. The session
// loads it ("AddFile", and "AddData" with the same bytes), then removes redundancies,
// averages, corrects brightener and paper white, converts and saves. Only a KvError may end a command early, and a failed
// command leaves the chart list as it was.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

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

// Runs one command; a failure must leave the number of charts as it was.
void Command(KDNMeasurementCorrection& session, const char* key, const std::string& value)
{
    const int before = session.GetData().GetCount();
    try
    {
        session.DoCommand(KvString(key), KvString(value.c_str(), static_cast<long>(value.size())),
                          nullptr, nullptr);
    }
    catch (const KvError&)
    {
        Check(session.GetData().GetCount() == before, "a failed command changed the list");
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const std::string base = "/tmp/fuzz_correction_" + std::to_string(getpid());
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
            Command(session, "ColorSpace", "");
            // The correction fits models: kept to small charts.
            if (LargestChart(session) <= 64) Command(session, "Correct", "");
            Command(session, "SaveFile", out);
        }
    }
    std::remove(path.c_str());
    std::remove(out.c_str());
    return 0;
}
