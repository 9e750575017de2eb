// Reads arbitrary bytes as an ICC profile and runs the calculator's table edits on it:
// the profile manipulations with smoothing, input and output clipping, a minimum dot, a
// total ink limit, black-point correction and the pure-black filter, then a channel
// reorder of every LUT tag. The tags come from the file, so their sizes, types and
// tables are outside input. Only a KvError may stop any of it, and the edited profile
// keeps its values through a save: written, read back and written again it gives the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Kaleidon/QuillProfileManipulations.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvTrafoTools.h"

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
    // The last byte chooses which edits run (0: all), so that one edit's error does not
    // hide the others.
    unsigned edits = size > 0 ? data[size - 1] : 0;
    if (edits == 0) edits = 0xFF;
    try
    {
        QuillProfiler profiler;
        if (edits & 0x01) profiler.SetOption("SmoothA2B0", "1");
        if (edits & 0x02) profiler.SetOption("ClipMinInValues", "0.02 0.03");
        if (edits & 0x04)
        {
            profiler.SetOption("ClipMinOutValues", "0.03");
            profiler.SetOption("ClipMaxOutValues", "0.95");
            profiler.SetOption("ClipOutValuesMode", (edits & 0x08) ? "256" : "17");
        }
        if (edits & 0x10) profiler.SetOption("InkTotal", "280");
        if (edits & 0x20) profiler.SetOption("BPCCorrection", "5");
        // Black-only grey of a profile with four or more inks links the profile with
        // itself through a full device link (minutes under the sanitizers per input);
        // the device-link targets and tests cover that road, here only pure black runs.
        if (edits & 0x40)
            profiler.SetOption("Exceptions",
                               KvColorType::GetDim(p->GetDCS()) >= 4 ? "1" : "5");
        KvApplyProfileManipulations(profiler, p.Get());
    }
    catch (const KvError&)
    {
    }
    if (edits & 0x80)
    {
        try
        {
            KvChannelOrderTrafo order;
            order.Connect(0, 1);
            order.Connect(1, 0);
            KvApplyChannelOrderToProfile(p.Get(), &order);
        }
        catch (const KvError&)
        {
        }
    }

    KvSmartPtr<KvBuffer> written(new KvBuffer(), true);
    try
    {
        p->WriteStream(*written, 0, false, true);
    }
    catch (const KvError&)
    {
        return 0; // an edit left a table the writer refuses: no file, nothing to compare
    }
    unsigned long n = 0;
    const void* bytes = written->GetBuffer(&n);
    KvSmartPtr<KvBuffer> in(new KvBuffer(bytes, n), true);
    KvSmartPtr<KvICCProfile> back(new KvICCProfile(), true);
    KvSmartPtr<KvBuffer> again(new KvBuffer(), true);
    try
    {
        back->ReadStream(*in, KvICCProfileBasic::kReadAll);
        back->WriteStream(*again, 0, false, true);
    }
    catch (const KvError& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        Fault("an edited profile does not read back");
    }
    unsigned long m = 0;
    const void* bytesAgain = again->GetBuffer(&m);
    Check(m == n && std::memcmp(bytes, bytesAgain, n) == 0,
          "an edited profile changes when saved and read back");
    return 0;
}
