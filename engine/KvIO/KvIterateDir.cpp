/*
 * Runs a platform directory walk and passes its entries to a virtual ProcessFile. Start hands the
 * walker itself to the callback, which checks for a stop before each entry; KvIterateDirGetFiles
 * sorts the entries into two lists.
 */
#include "KvIO/KvIterateDir.h"

#include "Platform/KvPlatform.h"

namespace
{
// The walk's callback: 1 without a receiver, 56 (Cancel) when the receiver has been
// stopped (the entry is not processed), 0 after ProcessFile.
int IterateDirCallBack(const KvFileInfo& info, void* receiver)
{
    if (!receiver)
        return 1;
    KvIterateDir* walk = static_cast<KvIterateDir*>(receiver);
    if (walk->GetStop())
        return 56;
    walk->ProcessFile(info);
    return 0;
}
} // namespace

KvIterateDir::KvIterateDir(long flags) : fStop(false), fFlags(flags) {}

KvIterateDir::~KvIterateDir() = default;

int KvIterateDir::Start(const KvFileSpec& folder, int depth, bool)
{
    // Lets a stopped walker be started again.
    fStop = false;
    KvMacIterDir(folder, depth, &IterateDirCallBack, this, (fFlags & kStayInTree) != 0);
    return 0;
}

void KvIterateDir::Stop() { fStop = true; }

bool KvIterateDir::GetStop() { return fStop; }

void KvIterateDir::DoFile(const KvFileInfo& info)
{
    const KvString name = info.GetName();
    if (name.isEmpty() || name == "." || name == "..")
        return;
    // The name is known to be non-empty here, so its first character exists.
    if (!(fFlags & kPassHidden) && name.c_str()[0] == '.')
        return;
    ProcessFile(info);
}

KvIterateDirGetFiles::KvIterateDirGetFiles(long flags) : KvIterateDir(flags) {}

KvIterateDirGetFiles::~KvIterateDirGetFiles() = default;

void KvIterateDirGetFiles::ProcessFile(const KvFileInfo& info)
{
    if (info.IsFile())
        fFiles.AddBack(info);
    else
        fFolders.AddBack(static_cast<const KvFileSpec&>(info));
}

void KvIterateDirGetFiles::Clear()
{
    // Start does not empty the lists, so without this call a second walk adds to the first.
    fFiles.Clear();
    fFolders.Clear();
}
