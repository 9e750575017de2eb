// Profile chains and the link tests on a profile file nobody checked: the profile is
// chained before and after a matrix display (relative and absolute joins, ending in the
// PCS), the chain converts a few colours, and the save-ink, purity, colorant, gamut-volume
// and merge tests run on it. Nothing but a KvError may leave the chain; the tests record
// what goes wrong in their entries and never raise.

#include <cstddef>
#include <cstdint>

#include "KvColor/ICC/KvICCConcatenation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
// A display with the colorants of sRGB (D50) and a gamma of 2.2.
KvICCProfile& Display()
{
    static KvICCProfile* display = []
    {
        KvICCProfile* p = new KvICCProfile();
        p->Header().version = KvICCProfileBasic::kVersion2;
        p->Header().deviceClass = 'mntr';
        p->Header().colorSpace = 'RGB ';
        p->Header().pcs = 'XYZ ';
        p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
        p->AddColorantTag('rXYZ', KvVector(3, 'XYZ ', 43.61, 22.25, 1.39));
        p->AddColorantTag('gXYZ', KvVector(3, 'XYZ ', 38.51, 71.69, 9.71));
        p->AddColorantTag('bXYZ', KvVector(3, 'XYZ ', 14.31, 6.06, 71.39));
        for (icTagSignature sig : {'rTRC', 'gTRC', 'bTRC'})
            p->AddCurveTag(sig, KvVector(1, 0, 2.2));
        return p;
    }();
    return *display;
}

void Chain(KvICCProfile* first, KvICCProfile* second, icRenderingIntent intent)
{
    KvICCProfile* profiles[] = {first, second};
    icRenderingIntent intents[] = {intent, intent};
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    try
    {
        KvICCConcatenation::CatProfileList(list.Get(), 2, profiles, intents, 1);
        const unsigned long src = list->GetSrcType();
        const int dim = KvColorType::GetDim(src);
        if (dim <= 0 || dim > 15) return;
        KvMatrix colours(dim, 3, src);
        for (int c = 0; c < dim; ++c)
        {
            colours.Value(c, 1) = KvColorType::GetMaxValue(src, c);
            colours.Value(c, 2) = 0.5 * (KvColorType::GetMinValue(src, c) + colours.Value(c, 1));
        }
        list->TransformMatrix(colours, nullptr);
    }
    catch (const KvError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvSmartPtr<KvBuffer> in(new KvBuffer(data, static_cast<unsigned long>(size)), true);
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    try
    {
        profile->ReadStream(*in, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError&)
    {
        return 0;
    }
    for (icRenderingIntent intent : {1, 19})
    {
        Chain(&Display(), profile.Get(), intent);
        Chain(profile.Get(), &Display(), intent);
    }

    KvICCProfileTest suite(*profile, false);
    suite.SetRendering(static_cast<icRenderingIntent>(size % 4));
    for (int n : {14, 15, 19, 21, 22})
    {
        try
        {
            suite.DoTest(n);
        }
        catch (const KvError&)
        {
            Fault("a link or comparison test raised an error");
        }
    }
    return 0;
}
