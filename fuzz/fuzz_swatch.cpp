// Reads arbitrary bytes as a Photoshop swatch file. A read either fails with the
// format error and leaves the chart as it was, or gives one matrix whose rows are its
// type's channels (or device values paired with Lab colours by name, two matrices of one
// size); such a chart writes as a swatch file that reads back with the same number of
// measured colours.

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
const char* const kFolder = FuzzScratchFolder("fuzz_swatch");

std::string TempPath(const char* tag)
{
    return std::string(kFolder) + "/" + tag + ".aco";
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) Fault("the temporary file cannot be made");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Fault("the temporary file is short");
    std::fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = TempPath("in");
    WriteBytes(in, data, size);
    KvMatrix sentinel(3, 1, KvSig("Lab "));
    sentinel.Fill(42.0);
    KvColorChart chart(KvMatrix(), sentinel, nullptr);
    try
    {
        chart.ReadFromFile(KvFileSpec(KvString(in.c_str())));
    }
    catch (const KvError& e)
    {
        std::remove(in.c_str());
        // 19 a malformed file, 10 values outside their colour type's range.
        Check(e.GetErr() == 19 || e.GetErr() == 10, "the swatch reader raises an undocumented error");
        Check(chart.GetMatrixCount() == 1 && chart.GetMatrices()[0] == sentinel,
              "a failed read changed the chart");
        return 0;
    }
    std::remove(in.c_str());
    // One matrix, or a section's device colours paired by name with its Lab colours:
    // the device matrix first, then the Lab one of as many patches.
    const int count = chart.GetMatrixCount();
    Check(count <= 2, "a swatch file gave more than two matrices");
    if (count == 0) return 0;
    const KvMatrix m = chart.GetMatrices()[count - 1];
    Check(m.Height() == KvColorType::GetDim(m.GetType()), "rows other than the type's channels");
    if (count == 2)
    {
        const KvMatrix d = chart.GetMatrices()[0];
        Check(m.GetType() == KvSig("Lab ") && d.GetType() != KvSig("Lab ") &&
                  d.Width() == m.Width() && d.Height() == KvColorType::GetDim(d.GetType()),
              "a paired swatch file gave other than a device and a Lab matrix of one size");
    }
    const std::string out = TempPath("out");
    try
    {
        // Every matrix, as the engine writes a chart with its device values.
        chart.WriteToACOFile(KvFileSpec(KvString(out.c_str())), 0, true);
        KvColorChart back;
        back.ReadFromFile(KvFileSpec(KvString(out.c_str())));
        const int backCount = back.GetMatrixCount();
        Check(backCount >= 1 && backCount <= count &&
                  back.GetMatrices()[backCount - 1].Width() == m.Width(),
              "a written swatch file reads back with other colours");
    }
    catch (const KvError& e)
    {
        // HSV or gray colours convert to Lab or CMYK on the way only when they can.
        Check(e.GetErr() == 10 || e.GetErr() == 46, "a read swatch file does not write back");
    }
    std::remove(out.c_str());
    return 0;
}
