// Charts in ICC profiles: named colours and the profiling data a profile carries are
// read into a chart; a chart is written as a named-colour profile.
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/KvColors.h"
#include "KvData/KvGlobalData.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"

namespace
{

constexpr unsigned long kNamedClass = KvSig("nmcl");

template <class Tag> Tag* TagOf(const KvICCProfile& profile, unsigned long sig, const char* name)
{
    KvICCTag* tag = profile.GetTag(sig, false);
    return tag != nullptr ? static_cast<Tag*>(tag->Cast(name)) : nullptr;
}

// Makes profile a named-colour profile of the chart: class 'nmcl', the colour space of
// the device matrix (CMYK without one), PCS XYZ for XYZ measurements else Lab, and the
// colours, PCS values and names in an 'ncl2' tag.
void SetNamedColors(KvICCProfile& profile, const KvColorChart& chart)
{
    const unsigned long device = chart.GetMatrix(KvSig("DCS ")).GetType();
    const unsigned long cie = chart.GetMatrix(KvSig("CIE ")).GetType();
    icHeader& header = profile.Header();
    header.deviceClass = kNamedClass;
    header.colorSpace = KvColorType::IsColorSpace(device) ? device : KvSig("CMYK");
    header.pcs = cie == KvSig("XYZ ") ? KvSig("XYZ ") : KvSig("Lab ");
    KvSmartPtr<KvNamedColor2TypeTag> tag(new KvNamedColor2TypeTag('ncl2'), true);
    tag->SetTypes(header.colorSpace, header.pcs);
    tag->SetColors(chart);
    profile.AddTag(tag.Get(), false);
}

} // namespace

void KvColorChart::ReadFromICCFile(const KvFileSpec& fileSpec)
{
    KvICCProfile profile;
    profile.ReadFile(fileSpec, KvICCProfileBasic::kReadAll);
    KvMatrix device, measured;
    if (profile.GetDeviceClass() == kNamedClass)
    {
        if (auto* colours = TagOf<KvNamedColor2TypeTag>(profile, 'ncl2', "KvNamedColor2TypeTag"))
            colours->GetColors(*this);
        auto* ids =
            TagOf<KvICCSequenceIdentifierTag>(profile, 'psid', "KvICCSequenceIdentifierTag");
        if (ids != nullptr && ids->GetProfileCount() > 0)
        {
            // The last record names the profile the colours refer to.
            KvICCMLUCTag* desc = ids->GetProfileDesc(ids->GetProfileCount() - 1);
            if (desc != nullptr) SetInfo(kInfoReferenceProfile, desc->GetText());
        }
    }
    else
    {
        // Device values and measurements paired patch by patch.
        GetProfilingDataPair(profile, kKvProfilingSecondTarget, &fInfo, device, measured);
        const unsigned long deviceClass = profile.GetDeviceClass();
        if (deviceClass == KvSig("mntr") || deviceClass == KvSig("prtr"))
            SetInfo(kInfoReferenceProfile, fileSpec.GetName());
    }
    if (device.Width() == 0 && measured.Width() == 0)
    {
        // No profiling data: the CxF document the profile embeds, when it holds one that
        // reads (for a named-colour profile it takes the place of the named colours).
        try
        {
            const KvString text = GetProfilingCxFDataStr(profile);
            if (!text.isEmpty())
            {
                KvCxFReader reader;
                reader.LoadString(text, true);
                if (reader.IsValid())
                {
                    reader.SetUsedMeasCondition(0);
                    const KvArray<KvMatrix> matrices = reader.GetMatrices();
                    const KvDataBase* readInfo = reader.GetInfo();
                    fMatrices = matrices;
                    MergeInfoDB(*readInfo);
                }
            }
        }
        catch (const KvError&)
        {
            // A document that does not read leaves the chart as the profile made it.
        }
    }
    if (device.Width() > 0) SetMatrix(CorrectMatrix(device), false);
    if (measured.Width() > 0) SetMatrix(CorrectMatrix(measured), false);
}

void KvColorChart::WriteToICCFile(const KvFileSpec& fileSpec) const
{
    const KvString reference = GetInfo(kInfoReferenceProfile, KvString());
    const KvString copyright = KvGlobalData::GetString("ProfileCopyright");
    const unsigned long creator = KvICCSignatureOfText(KvGlobalData::GetString("ProfileCreator"));

    KvICCProfile profile;
    SetNamedColors(profile, *this);
    profile.AddCopyrightTag(copyright, 0);
    profile.Header().creator = static_cast<unsigned int>(creator);
    profile.AddDescriptionTag(fileSpec.GetName(), 0);
    if (!reference.isEmpty())
    {
        KvSmartPtr<KvICCSequenceIdentifierTag> ids(new KvICCSequenceIdentifierTag('psid'), true);
        ids->Init();
        ids->AddProfileByDescription(reference);
        profile.AddTag(ids.Get(), false);
    }
    profile.WriteFile(fileSpec, 0, true, true);
}
