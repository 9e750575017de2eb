// Reads arbitrary text as a PSN patch file: the reader fails with its format, index or
// colour-type error, or fills a device matrix whose rows are its type's channels and a Lab matrix
// of three rows, never larger than the text could describe.

#include <cstddef>
#include <cstdint>

#include "KvColor/Charts/KvPSNFormat.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvMatrix device, lab;
    PSNFormatMatrixReader reader(device, lab);
    try
    {
        reader.ReadFromString(text);
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 7 || e.GetErr() == 10 || e.GetErr() == 19,
              "the PSN reader raises an undocumented error");
        return 0;
    }
    if (device.Width() > 0)
    {
        Check(device.Height() == KvColorType::GetDim(device.GetType()),
              "device rows other than the type's channels");
        Check(KvColorType::IsDeviceSpace(device.GetType()), "a device set of no device type");
    }
    Check(device.Width() == 0 || lab.Width() == 0 || device.Width() == lab.Width(),
          "device and acquired patches of different counts");
    Check(static_cast<long long>(device.Width()) * device.Height() <= static_cast<long long>(size),
          "a device matrix larger than the text");
    Check(lab.Width() == 0 || lab.Height() == 3, "a Lab matrix without three rows");
    Check(static_cast<long long>(lab.Width()) * 3 <= static_cast<long long>(size),
          "a Lab matrix larger than the text");
    return 0;
}
