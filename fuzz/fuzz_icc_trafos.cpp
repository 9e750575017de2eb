// Reads arbitrary bytes as an ICC profile and asks it for its points and for its
// transforms per rendering intent in both directions, as tag chains and as small baked
// links, then sends white, black and a mid colour through them. Only a KvError may stop
// any of it.

#include <cstddef>
#include <cstdint>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
void Evaluate(KvTrafo* t)
{
    const unsigned long type = t->GetSrcType();
    const int n = type != 0 ? KvColorType::GetDim(type) : t->GetSrcDim();
    if (n < 1 || n > 15) return;
    for (double x : {0.0, 0.5, 1.0})
    {
        KvVector norm(n, KvColorType::Dim2NormSpace(n));
        for (int c = 0; c < n; ++c)
            norm[c] = x;
        t->Transform(KvColorType::IsColorSpace(type) ? KvColorTrafo::Norm2Any(norm, type) : norm);
    }
}

void TryTrafo(const KvICCProfile& p, bool toPCS, int intent, int grid)
{
    try
    {
        int used = 0;
        KvSmartPtr<KvTrafo> t(toPCS ? p.NewDCS2PCSTrafo(intent, grid, &used)
                                    : p.NewPCS2DCSTrafo(intent, grid, &used),
                              true);
        Check(t.Get() != nullptr, "a profile transform is null without an error");
        Evaluate(t.Get());
    }
    catch (const KvError&)
    {
    }
}
} // namespace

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
    try
    {
        p->GetWhitePoint(true);
        p->GetAbsWhitePoint();
        p->GetBlackPoint(false);
        KvVector r, g, b;
        p->GetColorants(r, g, b);
    }
    catch (const KvError&)
    {
    }
    for (int intent : {0, 1, 2, 3, 11, 12, 20, 0x41})
    {
        TryTrafo(*p, true, intent, kGridKeep);
        TryTrafo(*p, false, intent, kGridKeep);
    }
    // The smallest link grid keeps a hostile profile's bake short.
    TryTrafo(*p, true, 1, kGridMini);
    TryTrafo(*p, false, 0x41, kGridMini);
    return 0;
}
