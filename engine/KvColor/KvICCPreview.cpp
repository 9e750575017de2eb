#include "KvColor/KvICCPreview.h"

#include <cstring>

#include "KvColor/KvICCColorTags.h"
#include "KvColor/KvICCDataTools.h"
#include "KvColor/KvICCProfile.h"
#include "KvColor/KvICCProfileList.h"
#include "KvColor/KvICCSequenceTags.h"
#include "KvColor/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvSystem/KvSystem.h"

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

// The length of the UTF-8 sequence at p (n bytes left), 0 when it is none.
int SequenceLength(const unsigned char* p, long n)
{
    const unsigned char c = p[0];
    int len = c < 0x80             ? 1
              : (c & 0xE0) == 0xC0 ? 2
              : (c & 0xF0) == 0xE0 ? 3
              : (c & 0xF8) == 0xF0 ? 4
                                   : 0;
    if (len == 0 || n < len) return 0;
    for (int k = 1; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    if (len == 2 && c < 0xC2) return 0; // overlong
    return len;
}

// True when the existing file holds exactly these bytes.
bool SameContent(const KvFileSpec& spec, const void* data, unsigned long size)
{
    try
    {
        KvFile file(spec, kKvAccessRead);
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
// taken as it is. Returns the file's spec.
KvFileSpec SaveNewProfile(const KvString& fileName, const void* data, unsigned long size)
{
    const KvString base = fileName.substr(0, fileName.length() - 4);
    const KvString extension = fileName.substr(fileName.length() - 4);
    for (int n = 1; n <= kMaxNameTries; ++n)
    {
        const KvString name = n == 1 ? fileName : base + KvString::printf(" %d", n) + extension;
        const KvFileSpec spec = GetSaveICCProfileSpec(name, kFolderUserProfiles, nullptr);
        if (KvWriteNewFile(spec, data, static_cast<long>(size))) return spec;
        if (SameContent(spec, data, size)) return spec;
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
} // namespace

KvString KvEmbeddedProfileFileName(const KvString& description)
{
    const KvString text = description.strip(KvString(kBlanks));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const long n = text.length();
    KvString name;
    for (long i = 0; i < n;)
    {
        const int len = SequenceLength(p + i, n - i);
        if (len == 0)
        {
            name += '_';
            ++i;
            continue;
        }
        const unsigned char c = p[i];
        const bool c1Control = len == 2 && c == 0xC2 && p[i + 1] < 0xA0;
        if (len == 1 && (c < 0x20 || c == 0x7F))
            ; // control characters are dropped
        else if (c1Control)
            ;
        else if (len == 1 && (c == '/' || c == '\\'))
            name += '_';
        else if (len == 1 && c == '.' && (name.isEmpty() || name[name.length() - 1] == '.'))
            ; // no leading dot, no ".."
        else if (name.length() + len > kMaxNameBytes)
            break;
        else
            name += KvString(text.c_str() + i, len);
        i += len;
    }
    name = name.strip(KvString(kBlanks));
    while (!name.isEmpty() && name[name.length() - 1] == '.')
        name = name.substr(0, name.length() - 1);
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
            const KvFileSpec spec = SaveNewProfile(KvEmbeddedProfileFileName(name), bytes, size);
            KvSystem::InstallICCProfile(spec);
            result = spec.GetFullName();
            list->SetDirty(true);
            isFound = true;
        }
    }
    if (found != nullptr) *found = isFound;
    return result;
}
