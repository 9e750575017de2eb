// Reads arbitrary text as an HVT table. The reader fails with one of its errors or gives
// matrices of one width; a table with values writes and reads back with as many rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KvColor/Charts/KvHVTFormat.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"

#include "FuzzSupport.h"

namespace
{
bool ReaderError(unsigned long code)
{
    return code == 6 || code == 7 || code == 10 || code == 19;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvMatrix device, measured;
    HVTFormatMatrixReader reader(device, measured);
    try
    {
        reader.ReadFromString(text);
    }
    catch (const KvError& e)
    {
        Check(ReaderError(e.GetErr()), "the HVT reader raises an undocumented error");
        return 0;
    }
    if (device.GetType() != 0 && measured.GetType() != 0)
        Check(device.Width() == measured.Width(), "device and measurement rows differ");
    if (device.Width() == 0 && measured.Width() == 0) return 0;
    KvString written;
    try
    {
        written = HVTFormatMatrixWriter(device, measured).Write2String();
    }
    catch (const KvError&)
    {
        Fault("a table read from text does not write");
    }
    KvMatrix device2, measured2;
    HVTFormatMatrixReader again(device2, measured2);
    try
    {
        again.ReadFromString(written);
    }
    catch (const KvError&)
    {
        Fault("a written table does not read");
    }
    Check(std::max(device2.Width(), measured2.Width()) ==
              std::max(device.Width(), measured.Width()),
          "a written table reads back with other rows");
    return 0;
}
