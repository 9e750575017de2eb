#pragma once

#include <atomic>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvArray.h"
#include "KvIO/KvFileInfo.h"

class KvICCProfileBasic;

// The ICC files of the profile folders. The folders to scan are found once per
// process (the installed-profile folders of the platform, else the system and user
// profile folders with their sub-folders) and shared by every list.
class KvProfileList
{
public:
    KvProfileList();
    ~KvProfileList();

    // Adds the installed profiles that pass the filters (0 = any): device class, data
    // colour space, PCS, creator, manufacturer and model of the header. The profile
    // folders are the installed ones with their sub-folders to depth 5, each within its
    // own tree (links to folders elsewhere are not followed).
    void AppendProfiles(unsigned long deviceClass, unsigned long colorSpace, unsigned long pcs,
                        unsigned long creator, unsigned long manufacturer, unsigned long model);
    // Adds the ICC files of one folder and, to the depth, of its sub-folders (a link to
    // a folder outside the folder's own tree is not followed). The header is checked
    // only when class, colour space, PCS and creator filters are all set; manufacturer
    // and model play no part.
    void AppendFolder(const KvFileSpec& folder, unsigned long deviceClass, unsigned long colorSpace,
                      unsigned long pcs, unsigned long creator, unsigned long manufacturer,
                      unsigned long model, int depth);
    // Adds one file. Without allowSameName a file of a name already listed replaces
    // that entry only when its full path is smaller, so one file per name is kept.
    void AddProfileInfo(const KvFileInfo& file, bool allowSameName);
    // Index of the first file whose name equals the name exactly, -1 when none.
    int FindName(const KvString& name) const;

    int GetCount() const { return fFiles.GetCount(); }
    // Error 7 (IndexError) outside the list.
    const KvFileInfo& GetFileInfo(int index) const { return fFiles[index]; }
    const KvArray<KvFileInfo>& GetFiles() const { return fFiles; }

    // Adds a folder to the process-wide folder set unless it is there already or lies
    // in a trash folder.
    static void AddProfileFolder(const KvFileSpec& folder);
    static int GetProfileFolderCount();
    // Error 7 (IndexError) outside the set.
    static KvFileSpec GetProfileFolder(int index);
    // Empties the folder set: the next AppendProfiles finds the folders again.
    static void ClearProfileFolders();

private:
    KvArray<KvFileInfo> fFiles;
};

// The process-wide list of installed profiles: rescans the folders when marked dirty,
// reads each profile's description, ID and characterization name on demand and keeps
// them across rescans while the file is unchanged. Every member but Instance and
// SetDirty runs under the list's own recursive mutex.
class KvProfileListMgr
{
public:
    struct Profile
    {
        bool read = false;
        KvFileInfo fileInfo;
        icHeader header{};
        unsigned char profileID[16]{};
        KvString description;
        KvString characterization;
        bool invalid = false;
    };

    // The list, made on first use (safe from several threads).
    static KvProfileListMgr* Instance();

    // The next access rescans the files (no lock; an atomic flag).
    void SetDirty(bool dirty);
    // Forgets the folders, the entries and the last scan: the next access looks for
    // the profile folders again, for example after the user's folders changed.
    void Reset();

    int GetCount();
    // Entry i without rescanning; error 7 (IndexError) outside the list.
    KvFileSpec GetProfileSpec(int index) const;
    icHeader GetProfileHeader(int index) const;
    // The entry's profile ID: the header's before the profile was read, the one
    // computed from the file afterwards. Error 7 outside the list.
    void GetProfileID(int index, unsigned char id[16]) const;
    // The file name itself, unless it names a file that is not listed while a listed
    // profile has its file name: then that profile's file.
    KvFileSpec GetProfileSpec(const KvFileSpec& fileSpec);
    // Reads entry i when needed. Error 7 outside the list.
    KvString GetICCCharacterizationName(int index);
    KvString GetProfileDescription(int index);
    bool IsProfileInvalid(int index);

    // The index of the profile that name (a file name or a description) and, when
    // given, the profile ID name; -1 when none. A null or zero ID, colour space 0 and
    // version 0 mean any. See the .cpp for the rules.
    int FindProfile(const KvString& name, const unsigned char* profileID = nullptr,
                    unsigned long colorSpace = 0, unsigned long version = 0);
    // The first entry whose file name equals the name, ASCII case ignored; -1 for an
    // empty name or no match.
    int FindProfileByName(const KvString& name);

    // Text of a file or profile name as FindProfile compares it: the blank and the
    // characters . - + / * _ ! $ % & ( ) and the section sign U+00A7 removed, by code
    // point; bytes that are no valid UTF-8 stay as they are.
    static KvString FilterName(const KvString& name);
    // Description and characterization name of a read profile as the list keeps
    // them: "INVALID DESCRIPTION" for a 'desc' tag that cannot be decoded; the word
    // after "ICCHDAT" of a 'targ' text tag, else empty.
    static void ReadProfileDetails(const KvICCProfileBasic& profile, KvString& description,
                                   KvString& characterization);

    KvProfileListMgr(const KvProfileListMgr&) = delete;
    KvProfileListMgr& operator=(const KvProfileListMgr&) = delete;

private:
    KvProfileListMgr();
    ~KvProfileListMgr();

    // Called without the list's lock (they take it to publish what they found).
    void Update(bool force);
    void ReadEntry(int index);
    void ReadEntries(const std::vector<int>& indices);
    // With the list's lock held.
    int FindByName(const KvString& name) const;
    // Error 7 outside the list; takes the lock, throws without it.
    void CheckIndex(int index) const;

    std::atomic<bool> fDirty;
    KvArray<Profile> fProfiles;
    void* fMutex;
    KvArray<KvFileInfo> fLastScan;
};
