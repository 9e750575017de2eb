#include "KvColor/ICC/KvICCPreview.h"

#include <cstring>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
const char kBlanks[] = " \t\n\r";
// Bytes of a saved name before its extension; far below the file systems' 255.
const long kMaxNameBytes = 160;
// Numbered names tried ("Name 2.icc" ...) when the plain one is taken.
const int kMaxNameTries = 50;

// The base name (no folder, no known extension) of a path or a name.
KvString BaseName(const KvString& path)
{
    return KvFileSpec(path).GetBaseName();
}

// The length of the UTF-8 sequence at p (n bytes left), 0 when it is none (also for
// overlong forms, surrogates and values above U+10FFFF).
int SequenceLength(const unsigned char* p, long n)
{
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    int len;
    unsigned int cp, min;
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    if (n < len) return 0;
    for (int k = 1; k < len; ++k)
    {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// True when the existing file holds exactly these bytes.
bool SameContent(const KvFileSpec& fileSpec, const void* data, unsigned long size)
{
    try
    {
        KvFile file(fileSpec, kKvAccessRead);
        file.Open(kKvAccessRead);
        if (file.Length() != static_cast<long long>(size)) return false;
        const KvArray<char> bytes = file.ReadData(size);
        file.Close();
        return static_cast<unsigned long>(bytes.GetCount()) == size &&
               (size == 0 || std::memcmp(bytes.GetData(), data, size) == 0);
    }
    catch (const KvError&)
    {
        return false;
    }
}

// Saves the bytes into the user's profile folder under the name, or under "Name 2.icc"
// and so on when a file of another content holds it; a file of the same content is
// taken as it is. Returns the file's fileSpec.
KvFileSpec SaveNewProfile(const KvString& fileName, const void* data, unsigned long size)
{
    const KvString base = fileName.substr(0, fileName.length() - 4);
    const KvString extension = fileName.substr(fileName.length() - 4);
    for (int n = 1; n <= kMaxNameTries; ++n)
    {
        const KvString name = n == 1 ? fileName : base + KvString::printf(" %d", n) + extension;
        const KvFileSpec fileSpec = GetSaveICCProfileSpec(name, kFolderUserProfiles, nullptr);
        if (KvWriteNewFile(fileSpec, data, static_cast<long>(size))) return fileSpec;
        if (SameContent(fileSpec, data, size)) return fileSpec;
    }
    throw KvError(18, "no free file name for the embedded profile", __FILE__, __LINE__);
}

// The source side (destination false) or destination side record of the sequence.
bool SequenceRecord(const KvICCProfile& link, bool destination, unsigned char id[16],
                    KvString& description, bool& hasTag)
{
    hasTag = false;
    KvICCTag* tag = link.GetTag('psid', false);
    auto* psid =
        tag ? static_cast<KvICCSequenceIdentifierTag*>(tag->Cast("KvICCSequenceIdentifierTag"))
            : nullptr;
    if (psid == nullptr) return false;
    hasTag = true;
    const int count = psid->GetProfileCount();
    if (count < 1) return false;
    const int index = destination ? count - 1 : 0;
    psid->GetProfileID(index, id);
    KvICCMLUCTag* desc = psid->GetProfileDesc(index);
    if (desc == nullptr) return false;
    description = desc->GetText();
    return true;
}
const char kPreviewCopyright[] = "Preview profile made by the Orvik colour engine";
const icTagSignature kPreviewTags[6] = {'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2'};
// Table entries of the preview's curves.
const int kPreviewCurveEntries = 256;

bool IsA2B(icTagSignature sig)
{
    return sig == 'A2B0' || sig == 'A2B1' || sig == 'A2B2';
}

// Grid points of a preview table; inputChannels: the channels of the previewed device.
int PreviewGrid(icTagSignature sig, int inputChannels)
{
    if (IsA2B(sig)) return inputChannels < 4 ? 17 : 11;
    return sig == 'B2A2' ? 17 : 33;
}

// The description ICC requires of every profile: "Preview of " and the description of
// the previewed profile (device profile or link), "Preview" when it has none or it
// cannot be read.
KvString PreviewDescription(const KvICCProfile& previewed)
{
    KvString text;
    try
    {
        text = previewed.GetDescription().strip(KvString(kBlanks));
    }
    catch (const KvError&)
    {
        text = KvString();
    }
    return text.isEmpty() ? KvString("Preview") : KvString("Preview of ") + text;
}

// A new printer-class profile of the preview's space with the media points, its
// description and notice.
KvSmartPtr<KvICCProfilePrtr> NewPreview(const KvICCProfile& previewed, unsigned long space,
                                        const KvVector& black, const KvVector& white)
{
    KvSmartPtr<KvICCProfilePrtr> preview(new KvICCProfilePrtr(), true);
    preview->Header().colorSpace = static_cast<unsigned int>(space);
    preview->Header().pcs = 'Lab ';
    preview->SetBlack(black);
    preview->SetWhite(white);
    preview->AddDescriptionTag(PreviewDescription(previewed), 0);
    preview->AddCopyrightTag(KvString(kPreviewCopyright), 0);
    return preview;
}

// Samples the chain into a 16-bit table of the signature and adds it to the preview.
// The chain is wrapped for values in 0..1 on the way.
void FillPreviewTag(KvICCProfilePrtr& preview, icTagSignature sig, KvTrafoList* list, int grid,
                    KvProgress* progress)
{
    const unsigned long src = list->GetSrcType();
    const unsigned long dst = list->GetDstType(src);
    const int in = list->GetSrcDim();
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', sig), true);
    tag->NewLut16Data(in, list->GetDstDim(in), kPreviewCurveEntries, kPreviewCurveEntries, grid);
    tag->InitLut(src, dst, false);
    KvColor2NormTrafoList(list);
    tag->FillLutLut(list, progress);
    preview.AddTag(tag.Get(), false);
}

// A black compensation that moves black (source: the source black, else the
// destination black) as the rendering code 10 does.
KvTrafo* NewBlackCompensation(const KvVector& black, bool source)
{
    KvXYZTrafoBase* t = KvXYZTrafoBase::New(10, 0);
    if (source)
        t->SetSrcBlack(black);
    else
        t->SetDstBlack(black);
    return t;
}

// Reads the installed device profile of one side of the link completely; error 9
// when it is not installed.
KvSmartPtr<KvICCProfile> ReadLinkedProfile(const KvICCProfile& link, bool destination)
{
    bool found = false;
    const KvString path = KvGetDeviceProfileFromDL(link, destination, false, &found);
    if (!found)
        throw KvError(9,
                      (KvString(destination ? "destination" : "source") +
                       " profile of the device link not found: " + path)
                          .c_str(),
                      __FILE__, __LINE__);
    const KvFileSpec fileSpec = KvProfileListMgr::Instance()->GetProfileSpec(KvFileSpec(path));
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadFile(fileSpec, KvICCProfileBasic::kReadAll);
    return profile;
}
} // namespace

KvICCProfilePrtr* KvCalcPreviewProfile(const KvICCProfile& profile, KvProgress* progress)
{
    if (profile.GetDeviceClass() == 'link') return DLToPreviewProfile(profile, progress);
    return DeviceToPreviewProfile(profile, 0, progress);
}

KvICCProfilePrtr* DeviceToPreviewProfile(const KvICCProfile& profile, unsigned long previewSpace,
                                         KvProgress* progress)
{
    KvSubProgress sub(progress, 0.0, 1.0);
    KvVector black = profile.CalcPCSBlackPoint(0, 3);
    const KvVector white = profile.GetWhitePoint(true);
    const unsigned long space = previewSpace != 0 ? previewSpace : 'RGB ';
    KvSmartPtr<KvICCProfilePrtr> preview = NewPreview(profile, space, black, white);

    KvSmartPtr<KvTrafo> toPCS(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
    black = profile.CalcPCSBlackPoint(0, 1);
    const int channels = KvColorType::GetDim(profile.GetDCS());
    for (int k = 0; k < 6; ++k)
    {
        const icTagSignature sig = kPreviewTags[k];
        const int intent = KvICCSignatureToRendering(sig);
        sub.SetNextMax((k + 2) / 7.0);
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        if (IsA2B(sig))
        {
            if (space != 'RGB ') list->AddBack(new KvDefaultColorTrafo(space, 'RGB '), true);
            list->AddBack(new KvStandardRGBTrafo('RGB ', 'Lab ', 5), true);
            if (sig == 'A2B1') list->AddBack(NewBlackCompensation(black, false), true);
            list->AddBack(new KvDefaultColorTrafo(0, preview->GetPCS()), true);
        }
        else
        {
            list->AddBack(new KvDefaultColorTrafo(preview->GetPCS(), profile.GetPCS()), true);
            list->AddBack(profile.NewPCS2DCSTrafo(intent, -3, nullptr), true);
            list->AddBack(toPCS.Get(), false);
            list->AddBack(NewBlackCompensation(black, true), true);
            list->AddBack(new KvStandardRGBTrafo(0, 'RGB ', 5), true);
            if (space != 'RGB ') list->AddBack(new KvDefaultColorTrafo('RGB ', space), true);
        }
        FillPreviewTag(*preview, sig, list.Get(), PreviewGrid(sig, channels), &sub);
    }
    preview->CalcGamutTag(17, nullptr);
    preview->NewRef();
    return preview.Get();
}

KvICCProfilePrtr* DLToPreviewProfile(const KvICCProfile& link, KvProgress* progress)
{
    KvSubProgress sub(progress, 0.0, 1.0);
    const KvSmartPtr<KvICCProfile> source = ReadLinkedProfile(link, false);
    const KvSmartPtr<KvICCProfile> destination = ReadLinkedProfile(link, true);
    const unsigned long space = source->GetDCS();
    const KvVector black = destination->CalcPCSBlackPoint(0, 3);
    const KvVector white = destination->GetDeviceClass() == 'mntr'
                               ? KvVector(3, 'XYZ ', 96.42, 100.0, 82.49)
                               : destination->GetWhitePoint(true);
    KvSmartPtr<KvICCProfilePrtr> preview = NewPreview(link, space, black, white);
    const int channels = KvColorType::GetDim(link.GetDCS());
    for (int k = 0; k < 6; ++k)
    {
        const icTagSignature sig = kPreviewTags[k];
        const int intent = KvICCSignatureToRendering(sig);
        sub.SetNextMax((k + 1) / 6.0);
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        if (IsA2B(sig))
        {
            list->AddBack(new KvDefaultColorTrafo(space, space), true);
            list->AddBack(link.NewDCS2PCSTrafo(0, -3, nullptr), true);
            list->AddBack(destination->NewDCS2PCSTrafo(intent, -3, nullptr), true);
            list->AddBack(new KvDefaultColorTrafo(0, preview->GetPCS()), true);
        }
        else
        {
            list->AddBack(new KvDefaultColorTrafo(preview->GetPCS(), destination->GetPCS()), true);
            list->AddBack(destination->NewPCS2DCSTrafo(intent, -3, nullptr), true);
            list->AddBack(new KvDefaultColorTrafo(0, space), true);
        }
        FillPreviewTag(*preview, sig, list.Get(), PreviewGrid(sig, channels), &sub);
    }
    preview->NewRef();
    return preview.Get();
}

KvString KvEmbeddedProfileFileName(const KvString& description)
{
    const KvString text = description.strip(KvString(kBlanks));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const long n = text.length();
    KvString name;
    for (long i = 0; i < n;)
    {
        int len = SequenceLength(p + i, n - i);
        KvString chunk;
        if (len == 0)
        {
            chunk = "_"; // not UTF-8
            len = 1;
        }
        else
        {
            const unsigned char c = p[i];
            const bool control =
                (len == 1 && (c < 0x20 || c == 0x7F)) || (len == 2 && c == 0xC2 && p[i + 1] < 0xA0);
            const bool dot = len == 1 && c == '.';
            if (len == 1 && (c == '/' || c == '\\'))
                chunk = "_";
            else if (!control && !(dot && (name.isEmpty() || name[name.length() - 1] == '.')))
                chunk = KvString(text.c_str() + i, len); // no leading dot, no ".."
        }
        if (name.length() + chunk.length() > kMaxNameBytes) break;
        name += chunk;
        i += len;
    }
    // Neither blanks nor dots at either end (a blank in front may have let a dot in).
    name = name.strip(KvString(" \t\n\r."));
    if (name.isEmpty()) name = "Embedded Profile";
    if (name.RmvBack(KvString(".icc"), true) == name &&
        name.RmvBack(KvString(".icm"), true) == name)
        name += ".icc";
    return name;
}

KvString KvGetDeviceProfileFromDL(const KvICCProfile& link, bool destination, bool install,
                                  bool* found)
{
    const KvString sideKey(destination ? "DstProfile" : "SrcProfile");
    const icTagSignature sideSig = destination ? 'PDST' : 'PSRC';
    bool isFound = false;
    KvString result;
    KvProfileListMgr* list = KvProfileListMgr::Instance();

    // Through the profile sequence: the installed profile of the recorded ID and
    // description, or of the description alone.
    unsigned char id[16] = {};
    KvString description;
    bool hasSequence = false;
    bool dbRead = false;
    KvDataBase db;
    if (SequenceRecord(link, destination, id, description, hasSequence))
    {
        int index = list->FindProfile(description, id, 0, 0);
        if (index < 0) index = list->FindProfile(description, nullptr, 0, 0);
        if (index < 0)
            result = description;
        else
        {
            const icHeader header = list->GetProfileHeader(index);
            const unsigned long wanted = destination ? link.GetPCS() : link.GetDCS();
            if (header.colorSpace == wanted)
            {
                result = list->GetProfileSpec(index).GetFullName();
                isFound = true;
            }
        }
    }
    else if (!hasSequence)
    {
        // Through the paths the link's settings recorded.
        db = KvGetProfileInfoDB(link, nullptr);
        dbRead = true;
        result = db.GetString(sideKey, KvString());
        if (!result.isEmpty())
        {
            const int index = list->FindProfileByName(KvFileSpec(result).GetName());
            if (index >= 0)
            {
                result = list->GetProfileSpec(index).GetFullName();
                isFound = true;
            }
        }
    }

    // The profile the link carries whole, saved only when the caller asks for it.
    KvICCTag* tag = (!isFound && install) ? link.GetTag(sideSig, false) : nullptr;
    auto* data = tag ? static_cast<KvDataTag*>(tag->Cast("KvDataTag")) : nullptr;
    if (data != nullptr)
    {
        if (!dbRead || db.GetCount() == 0)
        {
            db = KvGetProfileInfoDB(link, nullptr);
            result = db.GetString(sideKey, KvString());
        }
        KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
        data->GetDataBuffer(buffer.Get());
        unsigned long size = 0;
        const void* bytes = buffer->GetBuffer(&size);
        KvSmartPtr<KvBuffer> in(new KvBuffer(bytes, size), true);
        KvSmartPtr<KvICCProfile> embedded(new KvICCProfile(), true);
        embedded->ReadStream(*in, KvICCProfileBasic::kReadAll);
        const KvString name = embedded->GetDescription().strip(KvString(kBlanks));
        if (result.isEmpty() || BaseName(result) == BaseName(name))
        {
            const KvFileSpec fileSpec =
                SaveNewProfile(KvEmbeddedProfileFileName(name), bytes, size);
            KvSystem::InstallICCProfile(fileSpec);
            result = fileSpec.GetFullName();
            list->SetDirty(true);
            isFound = true;
        }
    }
    if (found != nullptr) *found = isFound;
    return result;
}
