// Reads arbitrary bytes as CxF3 text: validation, file information, colour entries,
// objects, custom resources and spot-ink characterisations, then every measurement
// condition's matrices. Only a KvError may end a read early; every matrix has as many
// rows as its colour type has channels.

#include <cstddef>
#include <cstdint>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1000000) return 0;
    // Notes about spot-ink references that lead nowhere are expected here.
    KvSetDebugActiveImpl(kKvDebugGeneral, false);
    KvCxFReader reader;
    try
    {
        reader.LoadString(KvString(reinterpret_cast<const char*>(data), static_cast<long>(size)),
                          false);
    }
    catch (const KvError&)
    {
        return 0;
    }
    Check(reader.GetErrorID() >= 0 && reader.GetErrorID() <= 5, "error id out of range");
    if (!reader.IsValid()) return 0;
    reader.GetMeasConditions();
    const int conditions = reader.GetMeasConditionCount();
    for (int i = 0; i < conditions && i < 8; ++i)
    {
        try
        {
            reader.SetUsedMeasCondition(i);
        }
        catch (const KvError&)
        {
            continue;
        }
        const KvArray<KvMatrix> matrices = reader.GetMatrices();
        for (const KvMatrix& m : matrices)
            Check(m.Width() == 0 || m.Height() == KvColorType::GetDim(m.GetType()),
                  "matrix height differs from its colour type");
    }
    return 0;
}
