#pragma once

#include "KvCore/KvString.h"

class KvStream;

// The engine's special folders. Where each one lies on this platform is decided by
// the platform layer (Platform/KvPlatform.h, KvMacGetPath).
enum KvFolderType : int
{
    kFolderNone = 0,                // empty path
    kFolderProfiles = 1,            // system profile folder when writable, else the user's
    kFolderLocalProfiles = 2,       // system profile folder
    kFolderUserProfiles = 3,        // user profile folder
    kFolderPreferences = 4,         // preferences, plus the sub-folder name when set
    kFolderDocuments = 5,           // documents
    kFolderTemporary = 6,           // temporary items
    kFolderUnused = 7,              // empty path
    kFolderApplicationSupport = 8,  // shared user data, plus the sub-folder name when set
    kFolderApplicationSupport2 = 9, // as 8
    kFolderPreferencesRoot = 10,    // preferences, never with the sub-folder name
    kFolderTrash = 11,              // trash
    kFolderResources = 12,          // resources of the application
    kFolderResources2 = 13,         // as 12
    kFolderBundleParent = 14,       // folder that holds the application bundle
    kFolderExecutable = 15,         // folder that holds the running executable
    kFolderApplications = 16,       // applications
    kFolderEnginePreferences = 17,  // the engine's own preferences folder
    kFolderPreferences2 = 18,       // as 10
    kFolderLast = 18,
};

// File kinds. The kind decides how a file is read or written everywhere else.
enum KvFileType : int
{
    kFileTypeUnknown = 0,
    kFileTypeText = 1,
    kFileTypeICC = 2,
    kFileTypePSD = 3,
    kFileTypeACO = 4,
    kFileTypePICT = 5,
    kFileTypeJPEG = 6,
    kFileTypeTIFF = 7,
    kFileTypePNG = 8,
    kFileTypeTGA = 9,
    kFileTypeSCT = 10,
    kFileTypeGIF = 11,
    kFileTypePDF = 12,
    kFileTypeBinary = 13,
    kFileTypeApplication = 14,
    kFileTypeHTML = 15,
    kFileTypeAFM = 16,
    kFileTypePPM = 17,
    kFileTypeLink = 18,
    kFileTypeLibrary = 19,
    kFileTypeJPEG2000 = 20,
    kFileTypeHVT = 21,
    kFileTypeScript = 22,
    kFileTypeCSV = 23,
    kFileTypeCCF = 24,
    kFileTypeXML = 25,
    kFileTypePSN = 26,
    kFileTypeMMD = 27,
    kFileTypeCxF = 28,
    kFileTypeICNS = 29,
    kFileTypeGZIP = 30,
    kFileTypeDB = 31,
    kFileTypeTTF = 32,
    kFileTypeTTX = 33,
};

// One row of the file-type table: kind, four-character type and creator codes
// (big-endian in the low 32 bits) and the extension (lower case, no dot).
struct KvFileTypeInfo
{
    KvFileType kind;
    unsigned long typeID;
    unsigned long creatorID;
    const char* extension;
};

// The 52 rows of the table followed by the end row (kind 0, codes 63, no extension).
// Every lookup takes the first matching row.
extern const KvFileTypeInfo KvFileTypeInfoList[53];
// Number of real rows; also the index of the end row.
constexpr int kKvFileTypeRows = 52;

// A file name of the engine: the full path ('/' separates folders) and the two
// four-character codes of the file's type and creator. The codes are kept here and
// in the table (the kind is read from them) but are not written to the file system.
class KvFileSpec
{
public:
    KvFileSpec();
    // The name placed in the special folder (folder 0: the name as it is).
    explicit KvFileSpec(const KvString& name, KvFolderType folder = kFolderNone);
    KvFileSpec(const KvFileSpec& other) = default;
    KvFileSpec& operator=(const KvFileSpec& other) = default;
    virtual ~KvFileSpec();

    const KvString& GetFullName() const { return fFullName; }
    const KvString& GetNativeFullName() const { return fFullName; }
    // Stores the path with every "//" folded to "/" and takes the type code from the
    // name's extension (SetType(0)).
    void SetFullName(const KvString& fullName);
    void SetNativeFullName(const KvString& fullName) { SetFullName(fullName); }

    // The text after the last '/' (all of it without a '/').
    KvString GetName() const;
    // Full path = GetPath() followed by name (an empty name leaves the folder).
    void SetName(const KvString& name);
    // The text up to and including the last '/' (empty without one).
    KvString GetPath() const;
    // Keeps the name and moves it into the special folder; values above 18 are
    // error 3 (ArgErr).
    void SetPath(KvFolderType folder);

    // The name without a known extension (scan.icc gives scan, chart 1.5 stays).
    KvString GetBaseName() const;
    void SetBaseName(const KvString& baseName);
    // The text after the name's last '.', unless that dot starts the name.
    KvString GetExtension() const;
    void SetExtension(const KvString& extension);

    // True when the name part is not empty.
    bool IsFile() const;

    unsigned long GetTypeID() const { return fTypeID; }
    unsigned long GetCreatorID() const { return fCreatorID; }
    void SetTypeID(unsigned long typeID) { fTypeID = typeID; }
    void SetCreatorID(unsigned long creatorID) { fCreatorID = creatorID; }
    // The kind of the first table row with this file handle's type code; 0 when none.
    KvFileType GetType() const;
    // Kind 0: the type code from the name's extension; another kind: that kind's
    // codes and extension.
    void SetType(KvFileType kind);

    // This file handle from a folder path and a name (an absolute name stands alone).
    void Compose(const KvString& path, const KvString& name);

    // Makes the creator code fit the type code.
    void AdjustCreatorID();
    // Makes the extension fit the type code.
    void AdjustExtension();

    static bool IsAbsolute(const KvString& path);
    // Row of the extension, compared ignoring case; 52 when none. The empty
    // extension is the raw data row.
    static int Extension2Index(KvString& extension);
    // The extension of the first row of the kind; empty when none.
    static KvString Type2Extension(KvFileType kind);

    // The process-wide sub-folder name of the folders 4, 8 and 9; empty at start.
    // A host may set it; the engine never does.
    static KvString& SubFolderForSpecialFolders();

private:
    KvString fFullName;
    unsigned long fTypeID;
    unsigned long fCreatorID;
};

// Full paths equal byte for byte (the codes are not compared).
bool operator==(const KvFileSpec& a, const KvFileSpec& b);
inline bool operator!=(const KvFileSpec& a, const KvFileSpec& b) { return !(a == b); }

// The kind of a stream's data, found from its first bytes; 0 when unknown, for a
// null stream and on any read or seek failure. The position is restored.
KvFileType KvStreamToFileType(KvStream* stream);
