// Printer profiles built on an existing profile: "LinearizePrinter" bends the device
// side of a reference profile's tables by per-channel tone curves fitted to the data,
// "MergePrinter" mixes further inks of the data over a reference profile's transform
// and runs the ordinary printer road on that model, and QuillMixProfiler builds its
// tables from the same kind of model over a base profile.
#include <algorithm>

#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/KvColorValues.h"

namespace
{
// The ink parameters of the four "MixInk" options, set on every ink of the model. The
// tone curve is computed without curve correction; the correction applies afterwards.
void SetMixInkParameters(QuillProfiler& profiler, KvMergeInk2ColorTrafo& model, bool store)
{
    const long mode = profiler.GetIntegerOption("MixInkMode", "0", store);
    const long curveType = profiler.GetIntegerOption("MixInkCurveType", "0", store);
    const double correction = profiler.GetNumberOption("MixInkCurveCorrection", "0", store);
    const double opacity = profiler.GetNumberOption("MixInkOpacity", "0", store);
    model.SetSubstractiveMode(-1, static_cast<int>(mode));
    model.SetOpacity(-1, opacity * 0.01);
    model.SetCurveType(-1, static_cast<int>(curveType));
    model.SetCurveCorrection(-1, 0.0);
    model.CalcLinearization(nullptr, -1, -1);
    model.SetCurveCorrection(-1, correction * 0.01);
}

// A profile of its own: the header and tag list copied, every tag duplicated, so that
// nothing done to the copy reaches the original (profile copies share their tags).
void Detach(KvICCProfile& profile)
{
    KvArray<KvICCTag*> copies;
    try
    {
        for (int i = 0; i < profile.GetTagCount(); ++i)
            copies.AddBack(profile.GetIndexedTag(i)->Duplicate());
    }
    catch (...)
    {
        for (int i = 0; i < copies.GetCount(); ++i)
            copies[i]->Delete();
        throw;
    }
    profile.DeleteAllTags();
    for (int i = 0; i < copies.GetCount(); ++i)
        profile.AddTag(copies[i], true);
}

// The column of the prepared data that holds the solid of the channel (a patch closer than
// 0.1 to it), or -1.
int SolidColumn(unsigned long type, int channel, const KvMatrix& dcs, const KvMatrix& pcs)
{
    if (dcs.Width() == 0 || dcs.Width() != pcs.Width()) return -1;
    double distance = 0.0;
    const int j = FindNextColVector(dcs, GetPrimaryColor(type, channel), &distance);
    return j >= 0 && distance < 0.1 ? j : -1;
}

[[noreturn]] void ThrowNoSolid(int channel)
{
    throw KvError(9, KvString::printf("channel %d is not printed as a solid", channel + 1).c_str(),
                  kSource, 2154);
}

} // namespace

// --- linearized printer profile ----------------------------------------------------------

void QuillProfiler::CalcLinearizePrtrProfile(KvProgress*)
{
    // 1. The reference profile, of the data's colour space.
    KvSmartPtr<KvICCProfile> held(GetOptionProfile("RefProfile"), true);
    if (held.IsNull())
        throw KvError(3, "LinearizePrinter: no reference profile (\"RefProfile\")", kSource, 2983);
    if (held->GetDCS() != mDCSData.GetType())
        throw KvError(3, "LinearizePrinter: reference colour space differs from the data", kSource,
                      2985);
    // A profile handed over as a handle stays as the caller gave it: the changes go to
    // a copy of its own.
    KvICCProfile reference(*held);
    Detach(reference);

    // 2., 3. Curve sets and prepared copies of the data.
    const unsigned long type = mDCSData.GetType();
    KvSmartPtr<KvColorLinearization> r(new KvColorLinearization(type), true);
    KvSmartPtr<KvColorLinearization> m(new KvColorLinearization(type), true);
    KvMatrix dcs = mDCSData, pcs = mPCSData, adaptation;
    ProcessDataOptions(dcs, pcs, adaptation, nullptr);
    if (dcs.Width() == 0 || dcs.Width() != pcs.Width())
        throw KvError(3, "LinearizePrinter: no measurement data", kSource, __LINE__);

    // 4. The measurement data tag.
    SetTargDataTag(reference, dcs, pcs, GetIntegerOption("SaveProfilerData", "0", false) & 12);

    // 5. The measured paper becomes the media white.
    KvVector black, white;
    GetBlackWhite(dcs, pcs, black, white);
    reference.AddColorantTag('wtpt', white);

    // 6. The reference's colours of the device values.
    KvSmartPtr<KvTrafo> absolute(reference.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix refPCS = absolute->TransformMatrix(dcs, nullptr);

    // 7. The curves: measured, followed by the inverse of the reference's.
    KvCalcColorLinearization(dcs, refPCS).CalcCurves(r.Get());
    r->Invert();
    KvCalcColorLinearization(dcs, pcs).CalcCurves(m.Get());
    m->ApplyLinearization(r.Get());

    // 8. The device side of the tables: the B2A output through M, the A2B input through
    // its inverse. The curves are bent in 'mft1'/'mft2' tables; a table of another kind
    // (a version 4 'mAB '/'mBA ') would keep its old tone, so it is refused by name.
    for (icTagSignature sig : {icTagSignature('B2A0'), icTagSignature('B2A1'),
                               icTagSignature('B2A2'), icTagSignature('A2B0'),
                               icTagSignature('A2B1'), icTagSignature('A2B2')})
    {
        const KvICCTag* tag = reference.GetTag(sig, false);
        if (tag != nullptr && tag->GetType() != 'mft1' && tag->GetType() != 'mft2')
            throw KvError(3,
                          KvString::printf("LinearizePrinter: the reference's table %s is of the "
                                           "kind '%s': only 'mft1' and 'mft2' tables can be "
                                           "re-toned",
                                           KvString().FromSig(sig).c_str(),
                                           KvString().FromSig(tag->GetType()).c_str())
                              .c_str(),
                          kSource, __LINE__);
    }
    {
        KvFilterICCProfile filter;
        filter.SetProfile(&reference, false);
        filter.SetTrafo(m.Get(), false);
        for (icTagSignature sig :
             {icTagSignature('B2A0'), icTagSignature('B2A1'), icTagSignature('B2A2')})
            filter.FilterLutCurves(sig, false);
        m->Invert();
        for (icTagSignature sig :
             {icTagSignature('A2B0'), icTagSignature('A2B1'), icTagSignature('A2B2')})
            filter.FilterLutCurves(sig, true);
        filter.SetProfile(nullptr, false);
    }
    // The re-toned output curves move the reference's inks: an "InkTotal" asked for is
    // kept on the tables, at their nodes and between them, and so is the black of an
    // "InkMax" asked for (black the fourth ink). The black is clipped first: the total then
    // folds the clipped curves into the grid and leaves them straight, so every value read
    // between the nodes mixes nodes that keep both. Clipped last, the black would bend the
    // folded curves again, and the total between the nodes could no longer be proven.
    const double total = AskedInkTotal();
    KvVector inkMax;
    inkMax.SetString(GetOption("InkMax", "", false));
    const double blackLimit = inkMax.GetDim() >= 4 ? std::clamp(inkMax[3], 0.0, 100.0) : -1.0;
    for (icTagSignature sig :
         {icTagSignature('B2A0'), icTagSignature('B2A1'), icTagSignature('B2A2')})
    {
        if (blackLimit >= 0.0 && blackLimit < 100.0)
            QuillKeepTableChannelLimits(reference, sig,
                                        KvVector(4, 'CMYK', 100.0, 100.0, 100.0, blackLimit));
        if (total > 0.0) QuillKeepTableTotal(reference, sig, total);
    }

    // 9., 10. Standard tags and colorants; the result.
    SetStandardTags(reference);
    AddColorantTableTag(reference, nullptr, nullptr, false);
    // What the result promises: a sound printer profile whose channels have the data's
    // tone curves. Its colours stay the reference's (the tables are not refitted), so it
    // is not held to the data's colours. The re-toned tables keep an "InkTotal" asked for.
    // So does the black limit of an "InkMax" asked for.
    QuillCheckPrinterPromise(reference, total > 0.0 ? total : -1.0, blackLimit, 3,
                             QuillClipsMovePaper(*this, reference.GetDCS(), reference.GetDCS()));
    QuillCheckRetonePromise(reference, dcs, pcs);
    mProfile = reference;
}

// --- mixed printer profile ----------------------------------------------------------------

void QuillProfiler::CalcMixPrtrProfile(KvProgress* progress)
{
    KvSmartPtr<KvTrafo> reference(GetOptionProfileTrafo("RefProfile", 3, -3), true);
    if (reference.IsNull())
        throw KvError(3, "MergePrinter: no reference profile (\"RefProfile\")", kSource, 3050);
    KvSmartPtr<KvMergeInk2ColorTrafo> model(new KvMergeInk2ColorTrafo(), true);
    model->SetTrafo(reference.Get(), false);
    AddExtraColors(model.Get(), reference.Get());
    SetMixInkParameters(*this, *model, false);
    // What the result promises: a sound printer profile (its paper, its tables, the inks
    // asked for, all kept by the ordinary printer road) whose colours are the model's. The
    // reference predicts its own inks, and the further inks are mixed over it from their
    // measured solids by a model of a few parameters an ink: the mixes it predicts may lie
    // some way from the measured ones, and the tables follow the model, not the data
    // patch by patch. So it is not held to the data's colours (no kFitBound).
    UseModelOf(model.Get(), "RefProfile");
    CalcPrtrProfile(progress);
}

void QuillProfiler::RefuseDataWithoutBaseInks(unsigned long baseType, int baseChannels) const
{
    // The data's first channels are the base's inks and the mixed inks follow them: data
    // of fewer channels than the base would hand the base colours without all its inks.
    const int n = mDCSData.Height();
    if (n < baseChannels)
        throw KvError(3,
                      KvString::printf("ink channel outside the model: the data's %d channels "
                                       "('%s') do not hold the base's %d inks ('%s'), which the "
                                       "mixed inks are laid over",
                                       n, KvColorType::GetName(mDCSData.GetType()).c_str(),
                                       baseChannels, KvColorType::GetName(baseType).c_str())
                          .c_str(),
                      kSource, __LINE__);
}

void QuillProfiler::AddExtraColors(KvMergeInk2ColorTrafo* model, KvTrafo* base)
{
    if (model == nullptr) throw KvError(3, "mixed inks without a model", kSource, 2122);

    const unsigned long type = mDCSData.GetType();
    const int n = mDCSData.Height();
    if (base != nullptr) RefuseDataWithoutBaseInks(base->GetSrcType(), base->GetSrcDim());
    KvMatrix dcs = mDCSData, pcs = mPCSData, adaptation;
    ProcessDataOptions(dcs, pcs, adaptation, nullptr);

    if (base != nullptr) model->SetWhiteBase(base->Transform(GetWhite(base->GetSrcType())));

    const int baseChannels = base != nullptr ? base->GetSrcDim() : 0;
    for (int i = 0; i < n; ++i)
    {
        const int j = SolidColumn(type, i, dcs, pcs);
        if (j >= 0)
            model->AddColor(pcs.GetColVector(j));
        else if (i < baseChannels)
        {
            const KvVector solid = GetPrimaryColor(type, i);
            KvVector own(baseChannels, base->GetSrcType());
            for (int k = 0; k < baseChannels && k < solid.GetDim(); ++k)
                own[k] = solid[k];
            model->AddColor(base->Transform(own));
        }
        else
            ThrowNoSolid(i);
    }
    model->InitWithColors(dcs, pcs);
}

void QuillProfiler::RefuseInksWithoutSolid(int baseChannels)
{
    // The data are prepared as the model takes them: averaging may bring a patch nearer.
    KvMatrix dcs = mDCSData, pcs = mPCSData, adaptation;
    ProcessDataOptions(dcs, pcs, adaptation, nullptr);
    for (int i = std::max(baseChannels, 0); i < mDCSData.Height(); ++i)
        if (SolidColumn(mDCSData.GetType(), i, dcs, pcs) < 0) ThrowNoSolid(i);
}

// --- mix profiler ---------------------------------------------------------------------------

QuillMixProfiler::QuillMixProfiler() = default;

QuillMixProfiler::~QuillMixProfiler()
{
    if (mBaseTrafo != nullptr) mBaseTrafo->Delete();
}

void QuillMixProfiler::SetBaseProfile(KvFileSpec& fileSpec)
{
    KvICCProfile profile;
    profile.ReadFile(fileSpec, KvICCProfile::kReadAll);
    // The mixed inks are laid over a printer's own inks: the base must describe a printer
    // by its inks and its measured colours. A link, a display or an RGB or Lab profile
    // would give the mixture colours of another kind.
    if (profile.GetDeviceClass() != 'prtr' || !KvColorType::IsInkSpace(profile.GetDCS()) ||
        !KvColorType::IsCIESpace(profile.GetPCS()))
        throw KvError(10,
                      KvString::printf("mix base: \"%s\" is no printer profile of inks (class "
                                       "%s, colour space %s)",
                                       fileSpec.GetName().c_str(),
                                       KvString().FromSig(profile.GetDeviceClass()).c_str(),
                                       KvColorType::GetName(profile.GetDCS()).c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    KvTrafo* base = profile.NewDCS2PCSTrafo(3, -3, nullptr);
    if (mBaseTrafo != nullptr) mBaseTrafo->Delete();
    mBaseTrafo = base;
}

void QuillMixProfiler::CalcPrtrTrafoTags(KvICCProfilePrtr& builder, KvProgress* progress)
{
    // 1., 2. The mixed-ink model over the base.
    KvSmartPtr<KvMergeInk2ColorTrafo> model(new KvMergeInk2ColorTrafo(), true);
    model->SetTrafo(mBaseTrafo, false);
    AddExtraColors(model.Get(), mBaseTrafo);
    SetMixInkParameters(*this, *model, true);

    // 3. Grid sizes.
    int g[7];
    GetGridSizes(mDCSData.GetType(), g[0], g[1], g[2], g[3], g[4], g[5], g[6]);

    // 4. The plain black generation and the multi-colour generation.
    KvVector blackPoint;
    double tac = 0.0;
    KvSmartPtr<KvColorSeparationBase> separation(NewSeparation(blackPoint, tac, 0, nullptr), true);
    builder.SetSeparation(separation.Get(), false);
    builder.SetMultiColorGeneration(NewMCSeparation("0"), true);

    // 5. The tables.
    const KvMatrix noGridData;
    builder.CalcLUTs(model.Get(), g[0], g[1], g[2], g[3], g[4], g[5], g[6], noGridData, progress);
}
