// Reads arbitrary bytes as an ICC profile, makes it a CMYK printer profile (so that every
// profile reaches the estimate of its black generation) and takes its separation over
// into a calculator's options, once estimated from its tables and once from a recorded
// 'Info' tag when it has one.
//
// Properties: only a KvError may stop the import, and a failed import leaves the option
// store exactly as it was.

#include <cstddef>
#include <cstdint>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    try
    {
        KvSmartPtr<KvBuffer> in(new KvBuffer(data, static_cast<unsigned long>(size)), true);
        p->ReadStream(*in, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError&)
    {
        return 0;
    }
    p->Header().deviceClass = 'prtr';
    if (p->GetDCS() != 'CMYK' && p->GetDCS() != '5CLR' && p->GetDCS() != '6CLR')
        p->Header().colorSpace = 'CMYK';
    for (long flags : {0L, 1L, 30L})
    {
        QuillProfiler profiler;
        profiler.SetOption("InkTotal", "300");
        const KvString before = profiler.GetOptions()->WriteToString();
        try
        {
            profiler.ImportProfileSeparation(*p, flags);
        }
        catch (const KvError&)
        {
            Check(profiler.GetOptions()->WriteToString() == before,
                  "a failed separation import changed the options");
        }
    }
    return 0;
}
