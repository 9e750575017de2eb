#include "Platform/KvPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <memory>
#include <utility>
#include <vector>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvIO/KvFileInfo.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvCivilTime.h"

namespace
{
// The engine's own sub-folder of the preferences folder (folder 17).
const char kEnginePreferencesName[] = "Kelvara";
const char kSystemProfiles[] = "/usr/local/share/color/icc";
const char kSystemProfilesShared[] = "/usr/share/color/icc";
// KvPlatformHideInstalledProfiles: no folder of the machine's profiles is answered.
std::atomic<bool> gInstalledProfilesHidden{false};
const char kApplications[] = "/opt";

// The value of an environment variable, or empty when unset.
KvString Env(const char* name)
{
    const char* value = std::getenv(name);
    return KvString(value ? value : "");
}

// The path without trailing '/' (the root stays "/").
KvString StripTrailingSlashes(const KvString& path)
{
    long n = path.length();
    while (n > 1 && path.c_str()[n - 1] == '/')
        --n;
    return n == path.length() ? path : path.substr(0, n);
}

// The home folder of the user's password entry, looked up once per user id and kept.
// The user database may hold a lock of its own during a lookup (the name-service cache's
// map, a directory module's connection) that libc does not make free in a forked child;
// KvLibcLock keeps the engine's threads out of it at a fork, but a thread of the caller
// may be inside it then. So the prepare step of every fork looks the entry up first
// (below), and a forked child uses what its parent found and never enters the database.
// fork: all of it guarded by KvLibcLock (a registered lock)
char gPasswordHome[PATH_MAX];
uid_t gPasswordHomeUser = 0;
bool gPasswordHomeKnown = false;
std::atomic<bool> gForkedChild{false};

KvString PasswordHome()
{
    const uid_t user = getuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer;
    char home[PATH_MAX] = "";
    {
        const KvForkLockGuard<std::mutex> hold(KvLibcLock());
        bool known = gPasswordHomeKnown && gPasswordHomeUser == user;
        // A user its parent did not look up stays without a home in a forked child.
        for (; !known && !gForkedChild.load(std::memory_order_relaxed) && size <= (1L << 20);
             size *= 4)
        {
            buffer.assign(static_cast<size_t>(size), 0);
            passwd entry{};
            passwd* result = nullptr;
            const int found = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result);
            if (found == ERANGE) continue;
            // A failed lookup is not kept: the next call asks again.
            if (found != 0) break;
            const char* dir = result != nullptr && result->pw_dir != nullptr ? result->pw_dir : "";
            if (std::strlen(dir) >= sizeof gPasswordHome) dir = "";
            std::strcpy(gPasswordHome, dir);
            gPasswordHomeUser = user;
            gPasswordHomeKnown = known = true;
        }
        if (known) std::strcpy(home, gPasswordHome);
    }
    return KvString(home);
}

void NoteForkedChild(void*)
{
    gForkedChild.store(true, std::memory_order_relaxed);
}

// Before every fork (no lock of the registry held yet): the entry is known, so that the
// child finds it. A forked child that forks again passes on what it has.
const bool kPasswordHomeBeforeFork = KvRegisterForkStatic([] { (void)PasswordHome(); });
// The child's step of the fork registry marks the process a forked child (no lock: only
// the step).
int gForkedChildMark = 0;
const bool kForkedChildKnown =
    (KvRegisterForkLock(kKvForkRankLibc, &gForkedChildMark, nullptr, nullptr, &NoteForkedChild),
     true);

KvString HomeFolder()
{
    KvString home = Env("HOME");
    if (!home.isEmpty())
        return StripTrailingSlashes(home);
    // No HOME: the home folder of the user's password entry.
    home = PasswordHome();
    return home.isEmpty() ? home : StripTrailingSlashes(home);
}

// An XDG base folder: the variable when it holds an absolute path, else the default
// below the home folder; empty when neither can be had.
KvString XdgFolder(const char* variable, const char* homeDefault)
{
    const KvString value = Env(variable);
    if (!value.isEmpty() && value.c_str()[0] == '/')
        return StripTrailingSlashes(value);
    const KvString home = HomeFolder();
    if (home.isEmpty())
        return home;
    return home + homeDefault;
}

KvString DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
KvString ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

// Creates the folder and its missing parents; failures are left to the caller's
// later use of the path.
void MakeFolders(const KvString& path, mode_t mode)
{
    if (path.isEmpty())
        return;
    KvString partial = path;
    char* p = partial.Get();
    for (char* c = p + 1; *c; ++c)
    {
        if (*c != '/')
            continue;
        *c = 0;
        if (mkdir(p, mode) != 0 && errno != EEXIST)
            return;
        *c = '/';
    }
    mkdir(p, mode);
}

KvString EnsureUserFolder(const KvString& path)
{
    MakeFolders(path, 0700);
    return path;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents"
// or with an absolute path; empty when the file or the line is missing.
KvString DocumentsFromUserDirs()
{
    const KvString config = ConfigHome();
    if (config.isEmpty())
        return config;
    const KvString file = config + "/user-dirs.dirs";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "re"), &std::fclose);
    if (!f)
        return KvString("");
    char line[4096];
    static const char key[] = "XDG_DOCUMENTS_DIR=";
    while (std::fgets(line, sizeof line, f.get()))
    {
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (std::strncmp(p, key, sizeof key - 1) != 0)
            continue;
        p += sizeof key - 1;
        if (*p != '"')
            continue;
        ++p;
        const char* end = std::strchr(p, '"');
        if (!end)
            continue;
        const KvString value(p, static_cast<long>(end - p));
        if (value.find(KvString("$HOME"), 0) == 0)
        {
            const KvString home = HomeFolder();
            if (home.isEmpty())
                return home;
            return StripTrailingSlashes(home + value.substr(5));
        }
        if (!value.isEmpty() && value.c_str()[0] == '/')
            return StripTrailingSlashes(value);
    }
    return KvString("");
}

KvString DocumentsFolder()
{
    KvString documents = Env("XDG_DOCUMENTS_DIR");
    if (!documents.isEmpty() && documents.c_str()[0] == '/')
        return StripTrailingSlashes(documents);
    documents = DocumentsFromUserDirs();
    if (!documents.isEmpty())
        return documents;
    const KvString home = HomeFolder();
    if (home.isEmpty())
        return home;
    return home + "/Documents";
}

KvString TemporaryFolder()
{
    const KvString tmp = Env("TMPDIR");
    if (!tmp.isEmpty())
        return StripTrailingSlashes(tmp);
    return KvString("/tmp");
}

// The folder that holds the running executable, without trailing '/'.
KvString ExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return KvString("");
    const KvString exe(buffer, static_cast<long>(n));
    const long slash = exe.findreverse('/');
    if (slash <= 0)
        return KvString("/");
    return exe.substr(0, slash);
}

// The parent of a folder path without trailing '/'; "/" for a top-level folder.
KvString ParentFolder(const KvString& folder)
{
    const long slash = folder.findreverse('/');
    if (slash <= 0)
        return KvString("/");
    return folder.substr(0, slash);
}

KvString WithTrailingSlash(const KvString& folder)
{
    if (folder.isEmpty() || folder.c_str()[folder.length() - 1] == '/')
        return folder;
    return folder + "/";
}

// The system profile folder when it exists and this process may write into it; empty
// otherwise. A query never creates the system folder: that is the installer's job.
KvString SystemProfilesIfWritable()
{
    struct stat st;
    if (stat(kSystemProfiles, &st) == 0 && S_ISDIR(st.st_mode) &&
        access(kSystemProfiles, W_OK) == 0)
        return KvString(kSystemProfiles);
    return KvString("");
}

KvString UserProfiles()
{
    const KvString data = DataHome();
    if (data.isEmpty())
        return data;
    return EnsureUserFolder(data + "/icc");
}

// By arithmetic, not gmtime_r: no lock of libc's own, which a forked child may find held.
KvDate DateFromTime(time_t seconds)
{
    return KvDateOfSeconds(static_cast<long long>(seconds));
}

// A folder on the current walk's chain, by device and inode.
typedef std::vector<std::pair<dev_t, ino_t>> KvFolderChain;

bool OnChain(const KvFolderChain& chain, const struct stat& st)
{
    for (const auto& f : chain)
        if (f.first == st.st_dev && f.second == st.st_ino)
            return true;
    return false;
}

// True when the resolved path is the tree's root or lies below it; the root is given
// without trailing '/', "" for the file system's root. Without a root every path is in.
bool InTree(const KvString& path, const KvString* root)
{
    if (root == nullptr)
        return true;
    const long n = root->length();
    if (path.length() < n || std::strncmp(path.c_str(), root->c_str(), n) != 0)
        return false;
    return path.length() == n || path.c_str()[n] == '/';
}

void WalkFolder(const KvString& path, int depth, KvIterDirCallBack callback, void* receiver,
                KvFolderChain& chain, const KvString* root)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get()))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            std::strcmp(name, ".DS_Store") == 0)
            continue;
        const KvString resolved = KvMacResolveFullName(path + name);
        struct stat st;
        if (lstat(resolved.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
        {
            // A link to a folder outside a bounded walk's tree is neither reported nor
            // entered: a link to "/" must not turn the walk into one of the machine.
            if (!InTree(resolved, root))
                continue;
            KvFileInfo info(resolved);
            info.SetIsFile(false);
            callback(info, receiver);
            // A link back to a folder of the current chain is reported but not
            // entered again: a link cycle must not multiply the walk.
            if (depth >= 2 && !OnChain(chain, st))
            {
                chain.emplace_back(st.st_dev, st.st_ino);
                WalkFolder(WithTrailingSlash(resolved), depth - 1, callback, receiver, chain,
                           root);
                chain.pop_back();
            }
        }
        else if (S_ISREG(st.st_mode))
        {
            KvFileInfo info(resolved);
            info.SetIsFile(true);
            KvMacUpdateFileInfo(info);
            callback(info, receiver);
        }
    }
}
} // namespace

KvString KvMacGetPath(KvFolderType folder)
{
    switch (static_cast<int>(folder))
    {
    case kFolderNone:
    case kFolderUnused:
        return KvString("");
    case kFolderProfiles:
    {
        const KvString system = SystemProfilesIfWritable();
        return system.isEmpty() ? UserProfiles() : system;
    }
    case kFolderLocalProfiles:
        return KvString(kSystemProfiles);
    case kFolderUserProfiles:
        return UserProfiles();
    case kFolderPreferences:
    case kFolderPreferencesRoot:
    case kFolderPreferences2:
        return EnsureUserFolder(ConfigHome());
    case kFolderDocuments:
        return EnsureUserFolder(DocumentsFolder());
    case kFolderTemporary:
        return TemporaryFolder();
    case kFolderApplicationSupport:
    case kFolderApplicationSupport2:
        return EnsureUserFolder(DataHome());
    case kFolderTrash:
    {
        const KvString data = DataHome();
        return data.isEmpty() ? data : data + "/Trash/files";
    }
    case kFolderResources:
    case kFolderResources2:
    {
        const KvString exe = ExecutableFolder();
        if (exe.isEmpty())
            return exe;
        const KvString parent = ParentFolder(exe);
        return (parent == "/" ? KvString("") : parent) + "/Resources";
    }
    case kFolderBundleParent:
    {
        const KvString exe = ExecutableFolder();
        if (exe.isEmpty())
            return exe;
        return WithTrailingSlash(ParentFolder(ParentFolder(exe)));
    }
    case kFolderExecutable:
        return WithTrailingSlash(ExecutableFolder());
    case kFolderApplications:
        return KvString(kApplications);
    case kFolderEnginePreferences:
    {
        const KvString config = ConfigHome();
        if (config.isEmpty())
            return config;
        return EnsureUserFolder(config + "/" + kEnginePreferencesName);
    }
    default:
        break;
    }
    throw KvError(3, "KvMacGetPath: unknown folder type", __FILE__, __LINE__);
}

int KvPlatformProfileReadFolderCount()
{
    return gInstalledProfilesHidden.load(std::memory_order_relaxed) ? 0 : 2;
}

KvString KvPlatformProfileReadFolder(int index)
{
    if (index == 0)
        return KvString(kSystemProfiles);
    if (index == 1)
        return KvString(kSystemProfilesShared);
    throw KvError(7, nullptr, __FILE__, __LINE__);
}

KvString KvMacResolveFullName(const KvString& path)
{
    if (path.isEmpty())
        return path;
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return path;
    return KvString(resolved.get());
}

int KvMacUpdateFileInfo(KvFileInfo& info)
{
    struct statx sx;
    if (statx(AT_FDCWD, info.GetFullName().c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE,
              &sx) != 0)
        return errno ? errno : EIO;
    const KvDate modified = DateFromTime(static_cast<time_t>(sx.stx_mtime.tv_sec));
    const KvDate created = (sx.stx_mask & STATX_BTIME)
                               ? DateFromTime(static_cast<time_t>(sx.stx_btime.tv_sec))
                               : modified;
    info.SetCreationDate(created);
    info.SetModificationDate(modified);
    info.SetSize(static_cast<long long>(sx.stx_size));
    return 0;
}

int KvMacIterDir(const KvFileSpec& folder, int depth, KvIterDirCallBack callback, void* receiver,
                 bool inTree)
{
    if (!callback || folder.GetFullName().isEmpty())
        return 0;
    const KvString path = WithTrailingSlash(folder.GetFullName());
    if (path.find(KvString("/dev/"), 0) == 0)
        return 0;
    KvFolderChain chain;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        chain.emplace_back(st.st_dev, st.st_ino);
    // The tree of a bounded walk: the folder's resolved path.
    KvString root = StripTrailingSlashes(KvMacResolveFullName(path));
    if (root == "/")
        root = KvString("");
    WalkFolder(path, depth, callback, receiver, chain, inTree ? &root : nullptr);
    return 0;
}

// ---- installed profiles ----

namespace
{
const char kColordProfiles[] = "/var/lib/colord/icc";

bool IsFolder(const KvString& path)
{
    struct stat st;
    return !path.isEmpty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when path is folder itself or lies below it.
bool AtOrBelow(const KvString& path, const KvString& folder)
{
    const long n = folder.length();
    if (n == 0 || path.length() < n || std::strncmp(path.c_str(), folder.c_str(), n) != 0)
        return false;
    return path.length() == n || path.c_str()[n] == '/';
}
} // namespace

bool KvPlatformIsTrashFolder(const KvString& path)
{
    if (path.find(KvString("/.Trash"), 0) >= 0) return true;
    const KvString data = DataHome();
    if (data.isEmpty()) return false;
    const KvString trash = data + "/Trash";
    return AtOrBelow(path, trash) || AtOrBelow(path, KvMacResolveFullName(trash));
}

void KvPlatformHideInstalledProfiles(bool hidden)
{
    gInstalledProfilesHidden.store(hidden, std::memory_order_relaxed);
}

void KvPlatformInstalledProfileFolders(KvArray<KvString>& folders)
{
    folders.Clear();
    if (gInstalledProfilesHidden.load(std::memory_order_relaxed)) return;
    KvArray<KvString> candidates;
    const KvString data = DataHome();
    if (!data.isEmpty()) candidates.AddBack(data + "/icc");
    const KvString home = HomeFolder();
    if (!home.isEmpty()) candidates.AddBack(home + "/.color/icc");
    KvString dirs = Env("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
    KvArray<KvString> pieces;
    dirs.Split(pieces, ':');
    for (int i = 0; i < pieces.GetCount(); ++i)
    {
        // Relative entries are ignored, as the XDG base directory rules say.
        if (pieces[i].isEmpty() || pieces[i].c_str()[0] != '/') continue;
        candidates.AddBack(StripTrailingSlashes(pieces[i]) + "/color/icc");
    }
    candidates.AddBack(KvString(kColordProfiles));
    for (int i = 0; i < candidates.GetCount(); ++i)
    {
        if (!IsFolder(candidates[i]) || KvPlatformIsTrashFolder(candidates[i])) continue;
        const KvString resolved = KvMacResolveFullName(candidates[i]);
        if (KvPlatformIsTrashFolder(resolved) || folders.Find(resolved) >= 0) continue;
        folders.AddBack(resolved);
    }
}
