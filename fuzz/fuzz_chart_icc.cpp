// Reads arbitrary bytes as an ICC profile holding a chart (named colours or profiling
// data). A read fails with an error and leaves the chart as it was, or gives matrices
// whose rows are their types' channels; a chart with named colours writes as a
// named-colour profile that reads back with as many colours.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"

#include "FuzzScratch.h"
#include "FuzzSupport.h"

namespace
{
const char* const kFolder = FuzzScratchFolder("fuzz_chart_icc");

std::string TempPath(const char* tag)
{
    return std::string(kFolder) + "/" + tag + ".icc";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = TempPath("in");
    FILE* f = std::fopen(in.c_str(), "wb");
    if (f == nullptr) Fault("the temporary file cannot be made");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Fault("the temporary file is short");
    std::fclose(f);
    KvMatrix sentinel(3, 1, KvSig("Lab "));
    sentinel.Fill(42.0);
    KvColorChart chart(KvMatrix(), sentinel, nullptr);
    try
    {
        chart.ReadFromFile(KvFileSpec(KvString(in.c_str())));
    }
    catch (const KvError&)
    {
        std::remove(in.c_str());
        Check(chart.GetMatrixCount() == 1 && chart.GetMatrices()[0] == sentinel,
              "a failed read changed the chart");
        return 0;
    }
    std::remove(in.c_str());
    for (int i = 0; i < chart.GetMatrixCount(); ++i)
    {
        const KvMatrix& m = chart.GetMatrices()[i];
        Check(m.Height() == KvColorType::GetDim(m.GetType()), "rows other than the channels");
    }
    const KvMatrix named = chart.GetMatrix(KvSig("CIE "));
    if (named.Width() == 0 || named.GetType() != KvSig("Lab ")) return 0;
    const std::string out = TempPath("out");
    try
    {
        chart.WriteToFile(KvFileSpec(KvString(out.c_str())));
        KvColorChart back;
        back.ReadFromFile(KvFileSpec(KvString(out.c_str())));
        Check(back.GetMatrix(KvSig("CIE ")).Width() == named.Width(),
              "a written named-colour profile reads back with other colours");
    }
    catch (const KvError&)
    {
        // Device values of a type the named colours cannot code are refused.
    }
    std::remove(out.c_str());
    return 0;
}
