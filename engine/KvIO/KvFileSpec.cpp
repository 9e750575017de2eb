/*
 * Keeps a path and the file's two four-character codes in step. A path change made through the
 * setters ends in SetFullName, which derives the type code from the new extension; SetType with a
 * real kind runs the other way, from the table's codes to the extension. Both directions search
 * KvFileTypeInfoList from the top, so row order decides between duplicates. The last part ignores
 * names and codes and finds a kind from a stream's leading bytes.
 */
#include "KvIO/KvFileSpec.h"

#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvIO/KvStream.h"
#include "Platform/KvPlatform.h"
#include "KvSystem/KvForkLocks.h"

namespace
{
// A four-character code, big-endian in the low 32 bits ('TEXT' is 54 45 58 54).
constexpr unsigned long FourCC(const char (&c)[5])
{
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended over the
    // higher bytes where char is signed. The parameter type admits only literals of exactly four
    // characters plus the terminator.
    return (static_cast<unsigned long>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(c[3]));
}

// The position of the last '/' of a path, -1 when none.
long LastSlash(const KvString& path) { return path.findreverse('/'); }
} // namespace

// Order matters where a kind, code or extension repeats. The first row of a kind gives its default
// extension (txt for text, jpg for JPEG), and jpg resolves to the JPEG row, not the later JFIF
// one. A new row must go before the end row, with 53 and kKvFileTypeRows raised together.
const KvFileTypeInfo KvFileTypeInfoList[53] = {
    {kFileTypeText, FourCC("TEXT"), FourCC("ttxt"), "txt"},
    {kFileTypeText, FourCC("TEXT"), FourCC("ttxt"), "text"},
    {kFileTypeText, FourCC("TEXT"), FourCC("KvTl"), "cie"},
    {kFileTypeText, FourCC("TEXT"), FourCC("KvTl"), "ref"},
    {kFileTypeText, FourCC("TEXT"), FourCC("****"), "it8"},
    {kFileTypeText, FourCC("TEXT"), FourCC("****"), "iso"},
    {kFileTypeText, FourCC("TEXT"), FourCC("****"), "ti3"},
    {kFileTypeICC, FourCC("prof"), FourCC("sync"), "icc"},
    {kFileTypeICC, FourCC("prof"), FourCC("sync"), "icm"},
    {kFileTypeACO, FourCC("8BCO"), FourCC("8BIM"), "aco"},
    {kFileTypePSD, FourCC("8BPS"), FourCC("8BIM"), "psd"},
    {kFileTypePSD, FourCC("8BPS"), FourCC("8BIM"), "psb"},
    {kFileTypePICT, FourCC("PICT"), FourCC("8BIM"), "pct"},
    {kFileTypePICT, FourCC("PICT"), FourCC("8BIM"), "pict"},
    {kFileTypeJPEG, FourCC("JPEG"), FourCC("8BIM"), "jpg"},
    {kFileTypeJPEG, FourCC("JPEG"), FourCC("8BIM"), "jpeg"},
    {kFileTypeJPEG, FourCC("JFIF"), FourCC("8BIM"), "jpg"},
    {kFileTypeJPEG2000, FourCC("jpf "), FourCC("8BIM"), "jpf"},
    {kFileTypeJPEG2000, FourCC("jp2 "), FourCC("8BIM"), "jp2"},
    {kFileTypeJPEG2000, FourCC("jpx "), FourCC("8BIM"), "jpx"},
    {kFileTypeJPEG2000, FourCC("j2k "), FourCC("8BIM"), "j2k"},
    {kFileTypeJPEG2000, FourCC("j2c "), FourCC("8BIM"), "j2c"},
    {kFileTypeJPEG2000, FourCC("pnm "), FourCC("8BIM"), "pnm"},
    {kFileTypeTIFF, FourCC("TIFF"), FourCC("8BIM"), "tif"},
    {kFileTypeTIFF, FourCC("TIFF"), FourCC("8BIM"), "tiff"},
    {kFileTypePNG, FourCC("PNGf"), FourCC("8BIM"), "png"},
    {kFileTypeTGA, FourCC("TPIC"), FourCC("8BIM"), "tga"},
    {kFileTypeSCT, FourCC("..CT"), FourCC("8BIM"), "sct"},
    {kFileTypeGIF, FourCC("GIFf"), FourCC("8BIM"), "gif"},
    {kFileTypePDF, FourCC("PDF "), FourCC("****"), "pdf"},
    {kFileTypeBinary, FourCC("BINA"), FourCC("****"), ""},
    {kFileTypeApplication, FourCC("APPL"), FourCC("****"), "exe"},
    {kFileTypeHTML, FourCC("HTML"), FourCC("****"), "html"},
    {kFileTypeHTML, FourCC("HTML"), FourCC("****"), "htm"},
    {kFileTypeAFM, FourCC("AFM "), FourCC("****"), "afm"},
    {kFileTypePPM, FourCC("PPM "), FourCC("****"), "ppm"},
    {kFileTypeLink, FourCC("LINK"), FourCC("****"), "link"},
    {kFileTypeLibrary, FourCC("DLL "), FourCC("****"), "dll"},
    {kFileTypeLibrary, FourCC("DYLB"), FourCC("****"), "dylib"},
    {kFileTypeHVT, FourCC("HVT "), FourCC("****"), "hvt"},
    {kFileTypeScript, FourCC("scri"), FourCC("****"), "script"},
    {kFileTypeCSV, FourCC("CSV "), FourCC("****"), "csv"},
    {kFileTypeCCF, FourCC("CCF "), FourCC("****"), "ccf"},
    {kFileTypeXML, FourCC("XML "), FourCC("****"), "xml"},
    {kFileTypePSN, FourCC("PSN "), FourCC("****"), "psn"},
    {kFileTypeMMD, FourCC("MMD "), FourCC("****"), "mmd"},
    {kFileTypeCxF, FourCC("CxF "), FourCC("****"), "cxf"},
    {kFileTypeICNS, FourCC("ICNS"), FourCC("****"), "icns"},
    {kFileTypeGZIP, FourCC("GZIP"), FourCC("****"), "gz"},
    {kFileTypeDB, FourCC("DB  "), FourCC("****"), "db"},
    {kFileTypeTTF, FourCC("TTF "), FourCC("****"), "ttf"},
    {kFileTypeTTX, FourCC("TTX "), FourCC("****"), "ttx"},
    {kFileTypeUnknown, 63, 63, ""},
};

KvFileSpec::KvFileSpec() : fTypeID(0), fCreatorID(0) {}

KvFileSpec::KvFileSpec(const KvString& name, KvFolderType folder) : fTypeID(0), fCreatorID(0)
{
    // The folder has to be set first: SetPath with no name yet leaves a path that ends in '/', and
    // SetName then appends to it. With a folder at /tmp the path becomes /tmp/ and then
    // /tmp/a.icc.
    if (folder != kFolderNone)
        SetPath(folder);
    if (!name.isEmpty())
        SetName(name);
}

KvFileSpec::~KvFileSpec() = default;

KvString& KvFileSpec::SubFolderForSpecialFolders()
{
    // Built on the first call and shared by all callers. A change made through the returned
    // reference affects later SetPath calls, not paths already composed.
    static KvNeverDestroyed<KvString> subFolder;
    return *subFolder;
}
const bool kSubFolderForSpecialFoldersBeforeFork = KvRegisterForkStatic([] { (void)KvFileSpec::SubFolderForSpecialFolders(); });

void KvFileSpec::SetFullName(const KvString& fullName)
{
    // Compose relies on this folding: it puts a '/' between folder and name even when the folder
    // already ends in one, so /tmp//a.icc is stored as /tmp/a.icc.
    fFullName = fullName.replace(KvString("//"), KvString("/"));
    // The unknown kind here means "derive from the extension". That branch never renames the file,
    // so the call cannot loop back into SetFullName.
    SetType(kFileTypeUnknown);
}

KvString KvFileSpec::GetName() const
{
    const long slash = LastSlash(fFullName);
    if (slash < 0)
        return fFullName;
    return fFullName.substr(slash + 1);
}

KvString KvFileSpec::GetPath() const
{
    const long slash = LastSlash(fFullName);
    if (slash < 0)
        return KvString("");
    return fFullName.substr(0, slash + 1);
}

void KvFileSpec::SetName(const KvString& name) { SetFullName(GetPath() + name); }

void KvFileSpec::SetPath(KvFolderType folder)
{
    // Read before Compose overwrites the full path from which the name is taken.
    const KvString name = GetName();
    KvString path = KvMacGetPath(folder);
    if (folder == kFolderPreferences || folder == kFolderApplicationSupport ||
        folder == kFolderApplicationSupport2)
    {
        const KvString& sub = SubFolderForSpecialFolders();
        if (!sub.isEmpty())
        {
            // With an empty platform path the separator is left out, so the sub-folder name does
            // not turn into an absolute path.
            if (!path.isEmpty())
                path += "/";
            path += sub;
        }
    }
    Compose(path, name);
}

KvString KvFileSpec::GetExtension() const
{
    const KvString name = GetName();
    const long dot = name.findreverse('.');
    // Covers both no dot (-1) and a leading dot (0), so .profile has no extension. A name that
    // ends in its dot gives an empty one too.
    if (dot <= 0)
        return KvString("");
    return name.substr(dot + 1);
}

KvString KvFileSpec::GetBaseName() const
{
    const KvString name = GetName();
    const long dot = name.findreverse('.');
    if (dot <= 0)
        return name;
    KvString extension = name.substr(dot + 1);
    // Only an extension listed in the table is cut off. For "chart 1.5" the text 5 is not found
    // and the name stays whole; "scan." loses its dot because the empty extension matches the raw
    // data row.
    if (Extension2Index(extension) < kKvFileTypeRows)
        return name.substr(0, dot);
    return name;
}

void KvFileSpec::SetBaseName(const KvString& baseName)
{
    // Fetched before SetName replaces the name. Extensions outside the table are carried over as
    // well.
    const KvString extension = GetExtension();
    if (extension.isEmpty())
        SetName(baseName);
    else
        SetName(baseName + "." + extension);
}

void KvFileSpec::SetExtension(const KvString& extension)
{
    // A known extension is replaced and an unknown one is kept as part of the base: with icc,
    // scan.tif becomes scan.icc and "chart 1.5" becomes "chart 1.5.icc".
    const KvString base = GetBaseName();
    if (extension.isEmpty())
        SetName(base);
    else
        SetName(base + "." + extension);
}

bool KvFileSpec::IsFile() const { return !GetName().isEmpty(); }

KvFileType KvFileSpec::GetType() const
{
    // The end row is outside the loop, so its code 63, given to unlisted extensions, yields the
    // unknown kind by the final return.
    for (int i = 0; i < kKvFileTypeRows; ++i)
        if (KvFileTypeInfoList[i].typeID == fTypeID)
            return KvFileTypeInfoList[i].kind;
    return kFileTypeUnknown;
}

void KvFileSpec::SetType(KvFileType kind)
{
    if (kind != kFileTypeUnknown)
    {
        int row = 0;
        // A kind missing from the table stops at index 52, the end row, which is still a valid
        // index.
        while (row < kKvFileTypeRows && KvFileTypeInfoList[row].kind != kind)
            ++row;
        fTypeID = KvFileTypeInfoList[row].typeID;
        // The type code must be in place before both calls, since each looks it up.
        // AdjustExtension comes last because its rename re-enters SetType with the unknown kind.
        AdjustCreatorID();
        AdjustExtension();
        return;
    }
    // The extension is taken from the file name only: a dot in a folder name
    // (/Volumes/Backup.2/notes) says nothing about the file. A name without a dot
    // after its first character leaves both codes as they are.
    const KvString name = GetName();
    const long dot = name.findreverse('.');
    if (dot <= 0)
        return;
    KvString extension = name.substr(dot + 1);
    // The index is at most 52, so an unlisted extension reads the end row: notes.xyz gets type
    // code 63, and AdjustCreatorID then sets the creator to 0.
    const unsigned long typeID = KvFileTypeInfoList[Extension2Index(extension)].typeID;
    // With an unchanged type code the creator is left alone, so one set by the caller survives a
    // rename from a.tif to b.tif.
    if (typeID != fTypeID)
    {
        fTypeID = typeID;
        AdjustCreatorID();
    }
}

void KvFileSpec::AdjustCreatorID()
{
    // Keeps the current creator if some row pairs it with the type code, else falls back to the
    // first row of that type. With type TEXT, creator KvTl stays, while 8BIM becomes ttxt.
    int first = -1;
    for (int i = 0; i < kKvFileTypeRows; ++i)
    {
        if (KvFileTypeInfoList[i].typeID != fTypeID)
            continue;
        if (KvFileTypeInfoList[i].creatorID == fCreatorID)
            return;
        if (first < 0)
            first = i;
    }
    fCreatorID = first < 0 ? 0 : KvFileTypeInfoList[first].creatorID;
}

void KvFileSpec::AdjustExtension()
{
    // The route from type code to kind to that kind's first extension normalizes variants:
    // report.ref with type TEXT becomes report.txt.
    const KvString extension = Type2Extension(GetType());
    const KvString base = GetBaseName();
    if (extension.isEmpty())
        SetName(base);
    else
        SetName(base + "." + extension);
}

void KvFileSpec::Compose(const KvString& path, const KvString& name)
{
    // An empty folder must not add a '/', which would turn a relative name into one at the root.
    if (path.isEmpty() || IsAbsolute(name))
        SetFullName(name);
    else
        SetFullName(path + "/" + name);
}

bool KvFileSpec::IsAbsolute(const KvString& path)
{
    const long n = path.length();
    if (n == 0)
        return false;
    const char* p = path.c_str();
    if (p[0] == '/' || p[0] == '\\' || p[0] == ':')
        return true;
    // The length test comes first so that the third character exists. C:/x counts as absolute, C:x
    // does not.
    return n >= 3 && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

int KvFileSpec::Extension2Index(KvString& extension)
{
    // The first match wins, so ICC gives row 7 and jpg gives row 14 although row 16 has the same
    // extension.
    for (int i = 0; i < kKvFileTypeRows; ++i)
        if (Kvstricmp(extension.c_str(), KvFileTypeInfoList[i].extension) == 0)
            return i;
    return kKvFileTypeRows;
}

KvString KvFileSpec::Type2Extension(KvFileType kind)
{
    // The raw data kind also returns an empty text, since its row has no extension; callers that
    // see an empty result cannot tell it from an unlisted kind.
    for (int i = 0; i < kKvFileTypeRows; ++i)
        if (KvFileTypeInfoList[i].kind == kind)
            return KvString(KvFileTypeInfoList[i].extension);
    return KvString("");
}

bool operator==(const KvFileSpec& a, const KvFileSpec& b)
{
    return a.GetFullName() == b.GetFullName();
}

namespace
{
// Reads exactly four bytes as a big-endian value; false on a short read.
bool ReadFourBytes(KvStream& stream, unsigned long& value)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    unsigned long got = 0;
    stream.Read(bytes, 4, &got);
    // The caller's value is assigned only after this test, so a short read leaves it unchanged.
    if (got < 4)
        return false;
    value = (static_cast<unsigned long>(bytes[0]) << 24) | (static_cast<unsigned long>(bytes[1]) << 16) |
            (static_cast<unsigned long>(bytes[2]) << 8) | static_cast<unsigned long>(bytes[3]);
    return true;
}

KvFileType KindFromFirstBytes(unsigned long v)
{
    if (v == 0x0000000CUL)
        return kFileTypeJPEG2000;
    if (v == FourCC("%PDF"))
        return kFileTypePDF;
    if (v == FourCC("8BPS"))
        return kFileTypePSD;
    if (v == 0x3C3F786DUL) // "<?xm"
        return kFileTypeXML;
    if (v == 0x3C68746DUL) // "<htm"
        return kFileTypeHTML;
    if (v == FourCC("GIF8"))
        return kFileTypeGIF;
    // TIFF data may be in either byte order, and the two constants are the little-endian and
    // big-endian headers.
    if (v == 0x49492A00UL || v == 0x4D4D002AUL)
        return kFileTypeTIFF;
    if (v == 0x89504E47UL)
        return kFileTypePNG;
    // The fourth byte is masked out because it varies between JPEG files: FFD8FFE0 and FFD8FFE1
    // both match.
    if ((v & 0xFFFFFF00UL) == 0xFFD8FF00UL)
        return kFileTypeJPEG;
    return kFileTypeUnknown;
}

KvFileType SniffFileType(KvStream& stream)
{
    // Detection starts at the beginning of the data wherever the caller's position is;
    // KvStreamToFileType saves that position beforehand.
    stream.SetPosition(0, kKvSeekFromStart);
    unsigned long v = 0;
    if (!ReadFourBytes(stream, v))
        return kFileTypeUnknown;
    const KvFileType kind = KindFromFirstBytes(v);
    if (kind != kFileTypeUnknown)
        return kind;
    // An ICC profile starts with its size (128 bytes at least) and carries its
    // signature "acsp" at byte 36.
    if (v < 101)
        return kFileTypeUnknown;
    stream.SetPosition(36, kKvSeekFromStart);
    unsigned long signature = 0;
    // Data that ends before byte 40 fails the read and stays unknown.
    if (ReadFourBytes(stream, signature) && signature == FourCC("acsp"))
        return kFileTypeICC;
    return kFileTypeUnknown;
}
} // namespace

KvFileType KvStreamToFileType(KvStream* stream)
{
    if (!stream)
        return kFileTypeUnknown;
    long long position = 0;
    KvFileType kind = kFileTypeUnknown;
    try
    {
        // Inside the try because a stream may refuse it: the KvFilter base throws here, and
        // KvSeekableStream throws on the seek to the start. Both give the unknown kind.
        position = stream->GetPosition();
        kind = SniffFileType(*stream);
        stream->SetPosition(position, kKvSeekFromStart);
    }
    catch (const KvError&)
    {
        // Also reached when only the seek back failed, in which case a kind already found is
        // dropped. Exceptions other than KvError pass through to the caller.
        return kFileTypeUnknown;
    }
    return kind;
}
