#pragma once

#include "KvData/KvArray.h"
#include "KvIO/KvFileInfo.h"

// A directory walk: lists the entries of a folder, optionally down into sub-folders,
// and hands each one to ProcessFile. Folders are passed with the is-file flag false,
// regular files with it true and with their dates and size. Entries are passed under
// their resolved paths (links followed).
class KvIterateDir
{
public:
    // Flag bit 0: DoFile also passes names that begin with '.'. Bit 1: the walk stays
    // in the started folder's own tree: a link to a folder elsewhere (to "/", say) is
    // neither passed nor entered.
    enum
    {
        kPassHidden = 1,
        kStayInTree = 2,
    };

    explicit KvIterateDir(long flags = 0);
    virtual ~KvIterateDir();

    // Walks the folder to the depth (1: the folder's own entries only). The third
    // argument has no effect. Returns 0.
    virtual int Start(const KvFileSpec& folder, int depth, bool unused = false);
    // The remaining entries of a running walk are passed over.
    virtual void Stop();
    virtual bool GetStop();
    // Passes the entry on to ProcessFile, except an empty name, "." and "..", and,
    // unless flag bit 0 is set, names that begin with '.'. The walk itself calls
    // ProcessFile directly; this filter is for subclasses that want it.
    virtual void DoFile(const KvFileInfo& info);
    virtual void ProcessFile(const KvFileInfo& info) = 0;

protected:
    bool fStop;
    long fFlags;
};

// Collects the files and the folders of a walk.
class KvIterateDirGetFiles : public KvIterateDir
{
public:
    explicit KvIterateDirGetFiles(long flags = 0);
    ~KvIterateDirGetFiles() override;

    void ProcessFile(const KvFileInfo& info) override;

    void Clear();
    int GetCount() const { return fFiles.GetCount(); }
    // Copies; a bad index is error 7 (IndexError).
    KvFileInfo GetFileInfo(int index) const { return fFiles[index]; }
    int GetFolderCount() const { return fFolders.GetCount(); }
    KvFileSpec GetFolder(int index) const { return fFolders[index]; }

private:
    KvArray<KvFileInfo> fFiles;
    KvArray<KvFileSpec> fFolders;
};
