// Output intents: the profile of the first PDF/X output intent (embedded, referenced by
// file or installed), reports, and inherited resource dictionaries.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvPDF/KvReport.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFStreams.h"
#include "Platform/KvPlatform.h"

namespace
{

// Largest profile file an output intent may name.
constexpr long long kMaxProfileFileBytes = 64LL * 1024 * 1024;
// Longest file name looked for: a longer text names no file on any system, and is not
// copied or scanned.
constexpr int kMaxProfileNameBytes = 4096;

// The text of a file name entry of a file specification, or empty when it is no string
// or longer than any file name.
KvString FileNameText(const PDFObj& name)
{
    if (name.GetType() != PDFObj::kString || name.StringGetLength() > kMaxProfileNameBytes)
        return KvString();
    return name.GetText();
}

// The last part of a file name written by another system: after the last '/', '\' or
// (Mac paths) ':'. Empty for "." and "..".
KvString LastPart(const KvString& name, bool mac)
{
    long start = 0;
    for (long i = 0; i < name.length(); ++i)
    {
        const char c = name[i];
        if (c == '/' || c == '\\' || (mac && c == ':')) start = i + 1;
    }
    KvString part = name.substr(start);
    if (part == "." || part == "..") return KvString();
    return part;
}

// A regular file of ICC profile size whose header carries the profile signature.
bool IsProfileFile(const KvString& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 132 || st.st_size > kMaxProfileFileBytes) return false;
    KvFile file(KvFileSpec(path), kKvAccessRead);
    file.Open(kKvAccessRead, false, false);
    if (!file.IsOpen()) return false;
    unsigned char header[40] = {};
    unsigned long got = 0;
    file.Read(header, sizeof header, &got);
    file.Close();
    return got == sizeof header && header[36] == 'a' && header[37] == 'c' && header[38] == 's' &&
           header[39] == 'p';
}

// The file an output intent names by file name: looked for by its last part only, beside
// the PDF (when its folder is known) and in the installed profile folders. A name never
// reaches any other file.
KvString FindProfileFile(PDFDoc* doc, const KvString& name, bool mac)
{
    const KvString part = LastPart(name, mac);
    if (part.isEmpty()) return KvString();
    KvArray<KvString> folders;
    KvPlatformInstalledProfileFolders(folders);
    if (!doc->GetFolder().isEmpty()) folders.Insert(0, doc->GetFolder());
    for (int i = 0; i < KvPlatformProfileReadFolderCount(); ++i)
        folders.AddBack(KvPlatformProfileReadFolder(i));
    for (int i = 0; i < folders.GetCount(); ++i)
    {
        KvString path = folders[i];
        if (path.isEmpty()) continue;
        if (path[path.length() - 1] != '/') path += "/";
        path += part;
        // Each name tried is a file-system look-up: the document pays for it.
        doc->Charge(PDFBudget::kFilesProbed, 1);
        if (IsProfileFile(path)) return path;
    }
    return KvString();
}

bool IsName(const PDFObj& v, const char* name)
{
    return v.GetType() == PDFObj::kName && v.GetName() == name;
}

} // namespace

KvStream* PDFTools::StreamFromURL(const PDFObj& fileSpec)
{
    PDFDoc* doc = fileSpec.GetDoc(true);
    char* const F = PDFName(kPDFName_F);
    char* const mac = doc->String2Name("Mac");
    char* const unix = doc->String2Name("Unix");
    if (fileSpec.GetType() == PDFObj::kDict)
    {
        const PDFObj ef = fileSpec.DictGet(doc->String2Name("EF"));
        if (ef.GetType() == PDFObj::kDict)
        {
            PDFObj embedded = ef.DictGet(F);
            if (embedded.GetType() != PDFObj::kStream) embedded = ef.DictGet(mac);
            if (embedded.GetType() != PDFObj::kStream) embedded = ef.DictGet(unix);
            if (embedded.GetType() == PDFObj::kStream) return embedded.StreamOpenStream(kPDFStreamDecoded, 0);
        }
    }
    // A file on disk: only a profile file of that name beside the PDF or in the
    // installed profile folders (see FindProfileFile).
    KvString path;
    const PDFObj f = fileSpec.DictGet(F);
    path = FindProfileFile(doc, FileNameText(f), false);
    if (path.isEmpty())
    {
        const PDFObj m = fileSpec.DictGet(mac);
        path = FindProfileFile(doc, FileNameText(m), true);
    }
    if (path.isEmpty())
    {
        const PDFObj u = fileSpec.DictGet(unix);
        path = FindProfileFile(doc, FileNameText(u), false);
    }
    if (path.isEmpty()) return nullptr;
    KvFile* file = new KvFile(KvFileSpec(path), kKvAccessRead);
    file->Open(kKvAccessRead, false, false);
    if (!file->IsOpen())
    {
        file->Delete();
        return nullptr;
    }
    return file;
}

void PDFTools::DictEntry2Report(const PDFObj& dict, char* key, const KvString& reportKey, KvReport* report)
{
    if (report == nullptr || dict.GetType() != PDFObj::kDict) return;
    const PDFObj value = dict.DictGet(key);
    KvString text;
    switch (value.GetType())
    {
    case PDFObj::kNull:
        return;
    case PDFObj::kString:
    {
        const KvArray<char> bytes = value.StringGet();
        const int n = bytes.GetCount();
        const unsigned char b0 = n > 0 ? static_cast<unsigned char>(bytes[0]) : 0;
        const unsigned char b1 = n > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
        if (n > 2 && ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)))
            text.SetUTFPtr(bytes.GetData(), n, 0, b0 == 0xFE ? kBigEndian : kLittleEndian);
        else
        {
            KvString latin;
            latin.Set(bytes.GetData(), n);
            text = latin.ISO8859_1ToUTF8();
        }
        break;
    }
    case PDFObj::kName:
        text = PDFName2String(value.GetName());
        break;
    default:
    {
        PDFDoc* doc = dict.GetDoc(false);
        if (doc == nullptr) return;
        text = doc->Object2Text(value);
        break;
    }
    }
    report->SetValue(reportKey, text);
}

PDFObj PDFTools::FindResourceDict(const PDFObj& node)
{
    // The Parent chain is followed with a visited set: a chain that loops ends. Every
    // link followed is charged to the document.
    std::set<std::pair<uint32_t, uint64_t>> visited; // ordered: the file picks the keys
    PDFDoc* doc = node.GetDoc(false);
    PDFObj current = node;
    PDFObj resources;
    while (!current.IsNull())
    {
        if (!visited.insert({current.IdentityHeader(), current.IdentityValue()}).second) break;
        if (doc != nullptr) doc->Charge(PDFBudget::kPagesWalked, 1);
        resources = current.DictGet(PDFName(kPDFName_Resources));
        if (resources.GetType() == PDFObj::kDict) return resources;
        current = current.DictGet(PDFName(kPDFName_Parent));
    }
    return resources;
}

void PDFTools::GetOutputIntent(PDFDoc* document, KvICCProfileRec& record, KvStream* copyTo, bool openFile,
                               KvReport* report)
{
    record.SetSpec(KvFileSpec());
    record.SetProfile(nullptr, false);
    const PDFObj intents = document->GetRoot().DictGet(document->String2Name("OutputIntents"));
    if (intents.GetType() != PDFObj::kArray) return;
    PDFObj intent;
    const int count = intents.ArrayGetLength();
    for (int i = 0; i < count; ++i)
    {
        const PDFObj candidate = intents.ArrayGet(i);
        if (candidate.GetType() == PDFObj::kDict &&
            IsName(candidate.DictGet(PDFName(kPDFName_Type)), document->String2Name("OutputIntent")) &&
            IsName(candidate.DictGet(PDFName(kPDFName_S)), document->String2Name("GTS_PDFX")))
        {
            intent = candidate;
            break;
        }
    }
    if (intent.IsNull()) return;

    char* const identifierKey = document->String2Name("OutputConditionIdentifier");
    const PDFObj identifierValue = intent.DictGet(identifierKey);
    const KvString identifier = identifierValue.GetType() == PDFObj::kString ? identifierValue.GetText() : KvString();

    KvSmartPtr<KvStream> source;
    const PDFObj embedded = intent.DictGet(document->String2Name("DestOutputProfile"));
    const PDFObj reference = intent.DictGet(document->String2Name("DestOutputProfileRef"));
    if (!embedded.IsNull())
        source.Set(embedded.StreamOpenStream(kPDFStreamDecoded, 0), true);
    else if (!reference.IsNull())
    {
        const PDFObj urls = reference.DictGet(document->String2Name("URLs"));
        if (urls.GetType() == PDFObj::kArray)
        {
            const int n = urls.ArrayGetLength();
            for (int i = 0; i < n && source.Get() == nullptr; ++i)
                source.Set(StreamFromURL(urls.ArrayGet(i)), true);
        }
    }
    else
    {
        KvProfileListMgr* list = KvProfileListMgr::Instance();
        const int n = identifier.isEmpty() ? 0 : list->GetCount();
        int found = -1;
        for (int i = 0; i < n && found < 0; ++i)
            if (list->GetProfileHeader(i).colorSpace == KvSig("CMYK") &&
                list->GetICCCharacterizationName(i) == identifier)
                found = i;
        if (found >= 0)
        {
            record.SetSpec(list->GetProfileSpec(found));
            if (openFile)
            {
                KvFile* file = new KvFile(record.GetSpec(), kKvAccessRead);
                source.Set(file, true);
                file->Open(kKvAccessRead);
            }
        }
        else if (report != nullptr)
            report->AddEvent(KvString("Warnings"),
                             KvString("Profile for Output Condition \"") + identifier + KvString("\" not found"),
                             false);
    }

    if (source.Get() != nullptr)
    {
        KvBuffer buffer;
        buffer.Open(kKvAccessReadWrite);
        ReadBounded(source.Get(), buffer, kMaxProfileBytes, "Output intent profile");
        buffer.SetPosition(0, kKvSeekFromStart);
        KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
        profile->ReadStream(buffer, KvICCProfileBasic::kReadAll);
        record.SetProfile(profile.Get(), false);
        if (copyTo != nullptr)
        {
            buffer.SetPosition(0, kKvSeekFromStart);
            KvCopyStream(buffer, *copyTo, 0, 1024);
        }
    }

    if (report != nullptr)
    {
        DictEntry2Report(intent, identifierKey, KvString("PDFX.OutputConditionIdentifier"), report);
        DictEntry2Report(intent, document->String2Name("OutputCondition"), KvString("PDFX.OutputCondition"), report);
        DictEntry2Report(intent, PDFName(kPDFName_Info), KvString("PDFX.Info"), report);
        KvICCProfile* profile = record.GetProfile();
        report->SetValue(KvString("PDFX.DestOutputProfile"),
                         profile != nullptr ? profile->GetDescription() : KvString("(not found)"));
    }
}
