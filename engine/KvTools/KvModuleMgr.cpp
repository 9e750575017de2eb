/*
 * Keeps a table of named factories and the shared libraries they came from, and creates and
 * destroys objects through that table. Loading a library puts it in a slot, marks that slot as
 * current and calls the library's entry function, whose registrations come back through the static
 * callbacks to the one instance and are stamped with the slot. Folder and list loading first check
 * that each path resolves inside the library folder, then feed the same single-library load and
 * gather failed names in one shared string. Unloading removes the factories before the library is
 * closed, because their code lives in it.
 */
#include "KvTools/KvModuleMgr.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvObject.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvStream.h"
#include "KvTools/KvDebug.h"
#include "KvTools/KvLibrary.h"
#include "KvSystem/KvForkLocks.h"

KvModuleMgr* KvModuleMgr::m_Instance = nullptr;
void* KvModuleMgr::mApplicationStruct = nullptr;

namespace
{

KvString& LibraryFolderSetting()
{
    static KvNeverDestroyed<KvString> folder;
    return *folder;
}
// Runs the accessor once, so the function-local static is constructed by this step and not first
// inside a child.
const bool kLibraryFolderSettingBeforeFork = KvRegisterForkStatic([] { (void)LibraryFolderSetting(); });

// The engine's own file, asked of the loader once at load (the loader keeps the name while
// the engine is loaded, and the engine is never unloaded): a forked child never asks it.
const char* const kEngineFile = []() -> const char*
{
    // Any function compiled into the engine would do as the address: dladdr reports the file of
    // the loaded object that contains it.
    Dl_info info;
    const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
    if (dladdr(reinterpret_cast<void*>(&KvModuleMgr::Instance), &info) == 0) return nullptr;
    return info.dli_fname;
}();

// The resolved form of a path; empty when it does not exist.
KvString RealPath(const KvString& path)
{
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) return KvString();
    return KvString(buffer);
}

// True when path (resolved) is root or lies below it.
bool Inside(const KvString& path, const KvString& root)
{
    // An empty argument means the path did not resolve, so an unknown root contains nothing.
    if (root.isEmpty() || path.isEmpty()) return false;
    if (path == root) return true;
    KvString prefix = root;
    // The closing slash keeps sibling names apart: with root "/app/lib" the prefix is "/app/lib/",
    // which "/app/lib/x.so" has and "/app/library/x.so" has not. The root "/" already ends in one.
    if (prefix[prefix.length() - 1] != '/') prefix += '/';
    return path.length() > prefix.length() && path.substr(0, prefix.length()) == prefix;
}

// Whether a file found in a folder or a list may be loaded: a regular file, not a
// symbolic link, owned by the user or by root, inside the library folder.
bool MayLoad(const KvString& path, const KvString& libraryFolder)
{
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and the link test below could
    // never succeed.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != geteuid() && st.st_uid != 0) return false;
    // Only the last component was tested for being a link. Resolving the whole path also refuses a
    // file reached through a linked folder that leads elsewhere.
    return Inside(RealPath(path), libraryFolder);
}

// The resolved library folder; error 26 when the folder is not inside it.
KvString RequireLibraryFolder(const KvFileSpec& folder)
{
    const KvString root = RealPath(KvModuleMgr::GetLibraryFolder());
    // Both sides are resolved before comparing, so a folder named through links or ".." is judged
    // by where it really is. The resolved root is returned for the callers' MayLoad tests.
    if (!Inside(RealPath(folder.GetFullName()), root))
    {
        const KvString message =
            KvString("Not the application's library folder: ") + folder.GetFullName();
        throw KvError(26, message.c_str(), __FILE__, __LINE__);
    }
    return root;
}

// The regular files and symbolic links of a folder, down to the depth (1: the folder's
// own entries), in name order per folder. Links are listed unresolved, so that the
// caller can refuse them; unreadable folders are passed over.
void ListFiles(const KvString& folder, int depth, KvArray<KvString>& files)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    // The names are collected and the folder closed before any recursion, so only one folder is
    // open at a time however deep the walk goes. readdir promises no order, hence the sort.
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    KvString prefix = folder;
    if (prefix.isEmpty() || prefix[prefix.length() - 1] != '/') prefix += '/';
    for (const std::string& name : names)
    {
        const KvString path = prefix + name.c_str();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
        {
            // Depth 1 skips subfolders, depth 2 enters them once with depth 1. A link to a folder
            // is not a directory to lstat, so it is listed and never entered, and links cannot
            // make the walk loop.
            if (depth > 1) ListFiles(path, depth - 1, files);
        }
        else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        {
            files.AddBack(path);
        }
    }
}

} // namespace

KvModuleMgr::KvModuleMgr() : fCurrentLibrary(-1)
{
    if (m_Instance == nullptr) m_Instance = this;
    if (KvGetSystemVersion() <= 0x1003FF) fBlacklist.AddBack("*i1d3Device.dylib*");
}

KvModuleMgr::~KvModuleMgr()
{
    // Must come before the instance is cleared: a library's unregister call goes through
    // Instance(), which would build a new manager if it found null.
    UnLoadLibraries();
    if (m_Instance == this) m_Instance = nullptr;
}

KvModuleMgr* KvModuleMgr::Instance()
{
    if (m_Instance == nullptr) new KvModuleMgr(); // makes itself the instance
    return m_Instance;
}

KvString KvModuleMgr::GetLibraryFolder()
{
    // An empty setting means the default, so setting an empty folder restores the engine's own.
    // When neither is known the result is empty, nothing counts as inside it, and folder loading
    // ends with error 26.
    if (!LibraryFolderSetting().isEmpty()) return LibraryFolderSetting();
    if (kEngineFile == nullptr) return KvString();
    KvFileSpec engine{KvString(kEngineFile)};
    return engine.GetPath();
}

void KvModuleMgr::SetLibraryFolder(const KvString& folder)
{
    LibraryFolderSetting() = folder;
}

void* KvModuleMgr::CreateObj(const KvString& name)
{
    const int i = FindEntry(name);
    if (i >= 0 && fObjects[i].create != nullptr)
    {
        // A factory that answers null falls through to the same error as an unknown name, so
        // callers never receive null.
        void* object = fObjects[i].create(0);
        if (object != nullptr) return object;
    }
    throw KvError(27, name.c_str(), __FILE__, __LINE__);
}

void KvModuleMgr::DeleteObj(const KvString& name, void* object)
{
    // The destroy function is looked up by name at this moment, so the name must be the one the
    // object was created with. Without an entry or a destroy function the object is left as it is.
    const int i = FindEntry(name);
    if (i >= 0 && fObjects[i].destroy != nullptr) fObjects[i].destroy(object);
}

int KvModuleMgr::FindEntry(const KvString& name) const
{
    // Register replaces an entry of the same name, so names are unique and the first match is the
    // only one.
    for (int i = 0; i < fObjects.GetCount(); ++i)
        if (fObjects[i].name == name) return i;
    return -1;
}

void KvModuleMgr::Register(CreateFunc create, DestroyFunc destroy, const char* name,
                           const char* info)
{
    if (create == nullptr || name == nullptr || name[0] == 0) return;
    ObjInfo entry;
    entry.create = create;
    entry.destroy = destroy;
    entry.name = name;
    entry.info = info != nullptr ? info : "";
    // Ties the factory to the library now being loaded, or to none (-1) outside a load. A replaced
    // entry keeps its position but changes to this library.
    entry.library = fCurrentLibrary;
    const int i = FindEntry(entry.name);
    if (i >= 0)
        fObjects[i] = entry;
    else
        fObjects.AddBack(entry);
}

void KvModuleMgr::UnregisterObj(const KvString& name)
{
    const int i = FindEntry(name);
    if (i >= 0) fObjects.Remove(i);
}

int KvModuleMgr::GetObjCount()
{
    return fObjects.GetCount();
}

void KvModuleMgr::GetObjInfo(int i, KvString& name, KvString& info)
{
    const ObjInfo& entry = fObjects[i];
    name = entry.name;
    info = entry.info;
}

KvLibrary* KvModuleMgr::GetObjLib(int i) const
{
    // Accepts FindEntry's -1 directly, which ReLoadLibrary relies on.
    if (i < 0 || i >= fObjects.GetCount()) return nullptr;
    const int lib = fObjects[i].library;
    if (lib < 0 || lib >= fLibraries.GetCount()) return nullptr;
    return fLibraries[lib];
}

KvLibrary* KvModuleMgr::GetLibrary(const KvString& baseName)
{
    for (int i = 0; i < fLibraries.GetCount(); ++i)
    {
        KvLibrary* lib = fLibraries[i];
        // Slots of unloaded libraries hold null and are passed over.
        if (lib != nullptr && lib->GetSpec().GetBaseName() == baseName) return lib;
    }
    return nullptr;
}

void KvModuleMgr::Dump(KvStream& stream, const KvString& infoFilter)
{
    int n = 0;
    for (int i = 0; i < fObjects.GetCount(); ++i)
    {
        const ObjInfo& entry = fObjects[i];
        if (!infoFilter.isEmpty() && entry.info != infoFilter) continue;
        // The number counts printed lines, not table positions: if only entries 0 and 4 match the
        // filter, they appear as 0 and 1.
        stream << n++ << ": " << entry.name << " " << entry.info;
        KvLibrary* lib = GetObjLib(i);
        if (lib != nullptr)
            stream << " from " << lib->GetSpec().GetFullName();
        else
            stream << " internal";
        stream << "\n";
    }
}

void KvModuleMgr::RegisterObjectFunc(CreateFunc create, DestroyFunc destroy, const char* name,
                                     const char* info)
{
    Instance()->Register(create, destroy, name, info);
}

void KvModuleMgr::UnRegisterObjectFunc(CreateFunc, DestroyFunc, const char* name, const char*)
{
    if (name != nullptr) Instance()->UnregisterObj(name);
}

void KvModuleMgr::NoteFailed(const KvString& name)
{
    if (!fFailedNames.isEmpty()) fFailedNames += ", ";
    fFailedNames += name;
}

long KvModuleMgr::LoadLibrary(const KvFileSpec& fileSpec)
{
    const KvString& path = fileSpec.GetFullName();
    for (int i = 0; i < fBlacklist.GetCount(); ++i)
    {
        // A blacklisted library is skipped quietly: it returns 0 and is not noted as failed.
        if (StrMatch(fBlacklist[i].c_str(), path.c_str()))
        {
            KvDebugPrintfImpl(kKvDebugGeneral, "Ignored blacklisted library %s\n", path.c_str());
            return 0;
        }
    }
    // Tested here because New turns every failure into null, which would lose the reason;
    // RequireLoader throws it with its own text.
    if (!KvLibrary::LoaderUsable())
    {
        NoteFailed(fileSpec.GetName());
        KvLibrary::RequireLoader();
    }
    KvLibrary* lib = KvLibrary::New(fileSpec);
    if (lib == nullptr)
    {
        NoteFailed(fileSpec.GetName());
        throw KvError(26, path.c_str(), __FILE__, __LINE__);
    }
    // Entries store slot numbers, so slots never move while in use. With three libraries loaded
    // and the second unloaded, the next one takes slot 1 and the third stays at 2.
    int index = fLibraries.Find(nullptr);
    if (index >= 0)
        fLibraries[index] = lib;
    else
    {
        index = fLibraries.GetCount();
        fLibraries.AddBack(lib);
    }
    auto init = reinterpret_cast<InitPluginEntry>(lib->ResolveSymbol("InitPlugin"));
    // Runs before registration, and only when a host has supplied the structure.
    if (init != nullptr && mApplicationStruct != nullptr) init(mApplicationStruct);
    auto registerModules =
        reinterpret_cast<RegisterModulesEntry>(lib->ResolveSymbol("RegisterModules"));
    if (registerModules == nullptr) return 0;
    // Registration goes through the instance; the library index travels with it.
    KvModuleMgr* target = Instance();
    // Saved and not simply reset to -1, so that a load started from inside another library's
    // registration gives the outer one its slot back. The catch restores it too; otherwise later
    // registrations would be credited to this library.
    const int previous = target->fCurrentLibrary;
    target->fCurrentLibrary = index;
    long result = 0;
    try
    {
        result = registerModules(&KvModuleMgr::RegisterObjectFunc);
    }
    catch (...)
    {
        target->fCurrentLibrary = previous;
        throw;
    }
    target->fCurrentLibrary = previous;
    return result;
}

void KvModuleMgr::UnLoadLibrary(KvLibrary* lib)
{
    if (lib == nullptr) return;
    // The library's own unregister function runs first, while its code is still mapped.
    auto unregister =
        reinterpret_cast<UnRegisterModulesEntry>(lib->ResolveSymbol("UnRegisterModules"));
    if (unregister != nullptr) unregister(&KvModuleMgr::UnRegisterObjectFunc);
    // Removes factories the library did not unregister itself. It runs backwards so that a removal
    // does not shift entries still to be visited, and before the slot is cleared, since the slot
    // is how they are recognised.
    for (int i = fObjects.GetCount() - 1; i >= 0; --i)
    {
        const int slot = fObjects[i].library;
        if (slot >= 0 && slot < fLibraries.GetCount() && fLibraries[slot] == lib)
            fObjects.Remove(i);
    }
    for (int i = 0; i < fLibraries.GetCount(); ++i)
        if (fLibraries[i] == lib) fLibraries[i] = nullptr;
    // Two device-driver libraries stay loaded for the life of the process.
    const KvString name = lib->GetSpec().GetName();
    // Their factories and slot are already gone; only the closing is left out.
    if (name == "Kvi1d3Device.dylib" || name == "KvMunkiDevice.dylib") return;
    lib->Delete();
}

void KvModuleMgr::UnLoadLibraries()
{
    while (fLibraries.GetCount() > 0)
    {
        // UnLoadLibrary only nulls the slot, so the slot is dropped separately; slots that were
        // already null pass through it without effect.
        UnLoadLibrary(fLibraries.Back());
        fLibraries.RmvBack();
    }
}

void KvModuleMgr::ReLoadLibrary(const KvString& name)
{
    KvLibrary* lib = GetObjLib(FindEntry(name));
    if (lib == nullptr) return;
    // Copied first, because unloading normally deletes the library object.
    const KvFileSpec fileSpec = lib->GetSpec();
    UnLoadLibrary(lib);
    LoadLibrary(fileSpec);
}

void KvModuleMgr::LoadLibraries(const KvFileSpec& folder, int depth)
{
    fFailedNames = KvString();
    const KvString root = RequireLibraryFolder(folder);
    KvArray<KvString> files;
    ListFiles(folder.GetFullName(), depth, files);
    for (int i = 0; i < files.GetCount(); ++i)
    {
        const KvFileSpec file(files[i]);
        // "Plugins" lists pass this test as well, before they are read.
        if (!MayLoad(file.GetFullName(), root))
        {
            NoteFailed(file.GetName());
            continue;
        }
        // LoadLibrary notes the name before throwing its own error 26, so one failure does not
        // stop the rest and is still reported at the end. Exceptions of other types leave the
        // loop.
        try
        {
            if (file.GetBaseName() == "Plugins" && KvFileSpecToFileType(file) == kFileTypeText)
            {
                KvDataBase* db = new KvDataBase();
                // The data base is released with Delete on both paths.
                try
                {
                    db->ReadFromFile(file);
                    LoadLibrariesFromDB(*db, KvFileSpec(file.GetPath()));
                }
                catch (...)
                {
                    db->Delete();
                    throw;
                }
                db->Delete();
            }
            else
            {
                LoadLibrary(file);
            }
        }
        catch (const KvError&)
        {
        }
    }
    if (!fFailedNames.isEmpty())
    {
        const KvString message = KvString("Couldn't load librarie(s): ") + fFailedNames;
        throw KvError(26, message.c_str(), __FILE__, __LINE__);
    }
}

void KvModuleMgr::LoadLibrariesFromDB(KvDataBase& db, const KvFileSpec& folder)
{
    // Checked again because this method can also be called directly. It does not clear the failed
    // names, so a list's failures join those of the folder load that called it.
    const KvString root = RequireLibraryFolder(folder);
    for (int i = 0; i < db.GetCount(); ++i)
    {
        const KvString value = db.GetIndexedValue(i);
        if (value.isEmpty()) continue;
        // A list names libraries beside it: an absolute path would leave the folder.
        if (KvFileSpec::IsAbsolute(value))
        {
            NoteFailed(value);
            continue;
        }
        KvFileSpec fileSpec;
        fileSpec.Compose(folder.GetFullName(), value);
        // A relative value may still contain ".."; the composed path is resolved here and refused
        // if it ends outside the root.
        if (!MayLoad(fileSpec.GetFullName(), root))
        {
            NoteFailed(value);
            continue;
        }
        try
        {
            LoadLibrary(fileSpec);
        }
        catch (const KvError&)
        {
        }
    }
}
