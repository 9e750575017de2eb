/*
 * Samples engine transforms into lookup tables and keeps the profile header in step with what
 * those tables convert. A single transform goes through FillSplit, which separates it into input
 * curves, grid core and output curves and hands the parts to AddLutTag; transforms that arrive
 * already separated are sampled one after another in the second KvICCProfileAuto::Fill.
 * KvICCProfileAuto derives its class from the two colour types or from the use of a chart, whereas
 * the abstract and link profiles set theirs in the constructor. Lookup, named-colour and 'psid'
 * tags join the profile only after their contents are set.
 */
#include "KvColor/ICC/KvICCProfileLinks.h"

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvSystem/KvSystem.h"
#include "KvMath/KvVector.h"

namespace
{
constexpr int kAbstCurveEntries = 256;

KvTrafoList* OrNull(KvSmartPtr<KvTrafoList>& list)
{
    // An empty list means the separation left nothing for this stage; null makes AddLutTag skip
    // the fill, so the table keeps what InitLut put there. The pointer is borrowed and valid only
    // while the caller's list lives.
    return list->Size() > 0 ? list.Get() : nullptr;
}

// The 'mft2' A2B0 tag from up to three normalised lists (null: identity), added to the
// profile only once every table is filled.
void AddLutTag(KvICCProfile& profile, int in, int out, int inEntries, int outEntries, int grid,
               unsigned long src, unsigned long dst, KvTrafo* inCurves, KvTrafo* core,
               KvTrafo* outCurves, KvProgress* progress)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(in, out, inEntries, outEntries, grid);
    // The flag is true only when no core follows to fill the grid.
    tag->InitLut(src, dst, core == nullptr);
    if (inCurves != nullptr) tag->FillInLut(inCurves, src, dst);
    if (core != nullptr) tag->FillLutLut(core, progress);
    if (outCurves != nullptr) tag->FillOutLut(outCurves, src, dst);
    profile.AddTag(tag.Get(), false);
}

// Splits t into curves and core and writes the tag (the class is left to the caller).
void FillSplit(KvICCProfile& profile, KvTrafo* t, int gridType, int grid, int inEntries,
               int outEntries, KvProgress* progress)
{
    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> core(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
    // Both types are read from t itself, because any of the three lists may end up empty and then
    // could not name them.
    const unsigned long src = t->GetSrcType();
    const unsigned long dst = t->GetDstType(0);
    KvLink::SeparateLinearization(t, in.Get(), core.Get(), out.Get(), gridType);
    // Each list is normalised on its own, since each one is sampled into a separate table.
    KvColor2NormTrafoList(in.Get());
    KvColor2NormTrafoList(core.Get());
    KvColor2NormTrafoList(out.Get());
    profile.Header().colorSpace = static_cast<unsigned int>(src);
    profile.Header().pcs = static_cast<unsigned int>(dst);
    AddLutTag(profile, t->GetSrcDim(), t->GetDstDim(0), inEntries, outEntries, grid, src, dst,
              OrNull(in), OrNull(core), OrNull(out), progress);
}

// Shared by KvICCProfileAuto and KvICCProfileLink, which are siblings and inherit no such method
// from each other.
void AddEmptySequenceDesc(KvICCProfile& profile)
{
    KvSmartPtr<KvICCSequenceDescTag> tag(new KvICCSequenceDescTag('pseq'), true);
    profile.AddTag(tag.Get(), false);
}

} // namespace

// ---------------------------------------------------------------------------------------

KvICCProfileAbst::KvICCProfileAbst()
{
    Header().deviceClass = 'abst';
    // Signatures are four characters long, so the trailing space is part of the value.
    Header().colorSpace = 'XYZ ';
    Header().pcs = 'XYZ ';
}

KvICCProfileAbst::~KvICCProfileAbst() = default;

void KvICCProfileAbst::FillXYZMatrix(KvMatrixData& m)
{
    // Set again here because an earlier Fill may have put other colour spaces into the header.
    Header().colorSpace = 'XYZ ';
    Header().pcs = 'XYZ ';
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    // Two entries describe a straight line and two grid points per axis give 2 x 2 x 2 = 8 nodes,
    // enough for stages that leave the colour change to the matrix.
    tag->NewLut16Data(3, 3, 2, 2, 2);
    tag->InitLut('XYZ ', 'XYZ ');
    tag->FillMatrix(m);
    AddTag(tag.Get(), false);
}

void KvICCProfileAbst::Fill(KvTrafo* t, int grid, KvProgress* progress)
{
    if (t == nullptr) return;
    KvSmartPtr<KvTrafo> hold(t, false);
    // The point count is passed twice: once to guide the separation, once as the size of the
    // table. The header spaces become those of t, while the class stays 'abst'.
    FillSplit(*this, t, grid, grid, kAbstCurveEntries, kAbstCurveEntries, progress);
}

// ---------------------------------------------------------------------------------------

KvICCProfileAuto::KvICCProfileAuto() = default;
KvICCProfileAuto::~KvICCProfileAuto() = default;

void KvICCProfileAuto::SetLinkClass(unsigned long src, unsigned long dst)
{
    // Lab to XYZ, for example, becomes 'abst'; CMYK to Lab becomes 'link', because one end is a
    // device space.
    if (KvColorType::IsCIESpace(src) && KvColorType::IsCIESpace(dst))
    {
        Header().deviceClass = 'abst';
        return;
    }
    Header().deviceClass = 'link';
    // An existing 'pseq' tag is kept, so filling the profile again does not add a second one.
    if (GetTag('pseq', true) == nullptr) AddSequenceDescTag();
}

void KvICCProfileAuto::Fill(KvTrafo* t, int gridType, int inEntries, int outEntries,
                            KvProgress* progress)
{
    if (t == nullptr) return;
    KvSmartPtr<KvTrafo> hold(t, false);
    // The size depends on the channel count because nodes grow as a power of it: 17 points make
    // 4913 nodes for three channels but 83521 for four.
    const int grid = KvLink::GetGridSize(t->GetSrcDim(), gridType);
    FillSplit(*this, t, grid, grid, inEntries, outEntries, progress);
    SetLinkClass(t->GetSrcType(), t->GetDstType(0));
}

void KvICCProfileAuto::Fill(KvTrafo* core, KvTrafo* inputCurves, KvTrafo* outputCurves,
                            int grid, int inEntries, int outEntries, KvProgress* progress)
{
    unsigned long src = 0;
    // The core decides if present; otherwise the source is sought from the input side and the
    // destination from the output side. With only RGB input curves and Lab output curves, src is
    // RGB and dst is Lab.
    for (KvTrafo* t : {core, inputCurves, outputCurves})
        if (src == 0 && t != nullptr) src = t->GetSrcType();
    unsigned long dst = 0;
    for (KvTrafo* t : {core, outputCurves, inputCurves})
        if (dst == 0 && t != nullptr) dst = t->GetDstType(0);
    // Three null transforms end here too, before the profile has been touched.
    if (src == 0 || dst == 0)
        throw KvError(3, "no source or destination colour type", "KvICCProfileAuto", 30);

    KvSmartPtr<KvTrafo> c(core, false);
    KvSmartPtr<KvTrafo> in(inputCurves, false);
    KvSmartPtr<KvTrafo> out(outputCurves, false);
    // A missing core converts src to dst, while missing curves convert a type to itself.
    if (c.IsNull()) c.Set(new KvDefaultColorTrafo(src, dst), true);
    if (in.IsNull()) in.Set(new KvDefaultColorTrafo(src, src), true);
    if (out.IsNull()) out.Set(new KvDefaultColorTrafo(dst, dst), true);

    // A transform that reports no positive channel count takes the count of its colour type
    // instead.
    const int inDim = c->GetSrcDim() > 0 ? c->GetSrcDim() : KvColorType::GetDim(src);
    const int outDim = c->GetDstDim(inDim) > 0 ? c->GetDstDim(inDim) : KvColorType::GetDim(dst);

    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    // Interpolation needs both ends of a range, so smaller sizes are raised to 2.
    tag->NewLut16Data(inDim, outDim, inEntries < 2 ? 2 : inEntries, outEntries < 2 ? 2 : outEntries,
                      grid < 2 ? 2 : grid);
    tag->InitLut(src, dst, false);
    // One list serves all three stages in turn. It must be cleared between them, or the curves
    // would be sampled with the previous stage still in front.
    KvSmartPtr<KvTrafoList> work(new KvTrafoList(), true);
    work->AddBack(c.Get(), false);
    KvColor2NormTrafoList(work.Get());
    tag->FillLutLut(work.Get(), progress);
    work->Clear();
    work->AddBack(in.Get(), false);
    KvColor2NormTrafoList(work.Get());
    tag->FillInLut(work.Get(), src, dst);
    work->Clear();
    work->AddBack(out.Get(), false);
    KvColor2NormTrafoList(work.Get());
    tag->FillOutLut(work.Get(), src, dst);

    // The header changes only now, so an exception while sampling leaves the profile as it was.
    Header().colorSpace = static_cast<unsigned int>(src);
    Header().pcs = static_cast<unsigned int>(dst);
    AddTag(tag.Get(), false);
    SetLinkClass(src, dst);
}

void KvICCProfileAuto::SetColors(const KvColorChart& chart)
{
    const KvMatrix device = chart.GetMatrix('DCS ');
    const KvMatrix colour = chart.GetMatrix('CIE ');
    // Device values without a recognised colour space are labelled CMYK.
    const unsigned long space =
        KvColorType::IsColorSpace(device.GetType()) ? device.GetType() : 'CMYK';
    // A profile connection space is either XYZ or Lab, so any other type is declared as Lab.
    const unsigned long pcs =
        (colour.GetType() == 'XYZ ' || colour.GetType() == 'Lab ') ? colour.GetType() : 'Lab ';
    KvSmartPtr<KvNamedColor2TypeTag> tag(new KvNamedColor2TypeTag('ncl2'), true);
    tag->SetTypes(space, pcs);
    tag->SetColors(chart);
    Header().deviceClass = 'nmcl';
    Header().colorSpace = static_cast<unsigned int>(space);
    Header().pcs = static_cast<unsigned int>(pcs);
    AddTag(tag.Get(), false);
}

void KvICCProfileAuto::AddSequenceDescTag()
{
    AddEmptySequenceDesc(*this);
}

// ---------------------------------------------------------------------------------------

KvICCProfileLink::KvICCProfileLink()
{
    Header().deviceClass = 'link';
}

KvICCProfileLink::~KvICCProfileLink() = default;

void KvICCProfileLink::AddSequenceDescTag()
{
    AddEmptySequenceDesc(*this);
}

void KvICCProfileLink::AddProfileSequenceIdentifierTag(KvICCProfile* p1, KvICCProfile* p2,
                                                       KvICCProfile* p3)
{
    if (p1 == nullptr && p2 == nullptr && p3 == nullptr) return;
    KvSmartPtr<KvICCSequenceIdentifierTag> tag(new KvICCSequenceIdentifierTag('psid'), true);
    tag->Init();
    // Records follow argument order and nulls leave no gap: p1 and p3 alone give two records.
    for (KvICCProfile* p : {p1, p2, p3})
        if (p != nullptr) tag->AddProfile(p);
    AddTag(tag.Get(), false);
}

void KvICCProfileLink::AddProfileSequenceIdentifierTagNames(const KvString& s1,
                                                            const KvString& s2,
                                                            const KvString& s3)
{
    const KvFileSpec files[3] = {KvFileSpec(s1), KvFileSpec(s2), KvFileSpec(s3)};
    // A name alone is no file: the file must be there to be read.
    bool exists[3];
    for (int i = 0; i < 3; ++i) exists[i] = files[i].IsFile() && KvSystem::FileExists(files[i]);
    if (!exists[0] && !exists[1] && !exists[2]) return;
    KvSmartPtr<KvICCSequenceIdentifierTag> tag(new KvICCSequenceIdentifierTag('psid'), true);
    tag->Init();
    // Only the file name goes into the record; the profile itself is not opened here.
    for (int i = 0; i < 3; ++i)
        if (exists[i]) tag->AddProfileByDescription(files[i].GetName());
    AddTag(tag.Get(), false);
}
