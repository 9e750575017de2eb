#pragma once

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"

class KvDataBase;
class KvFileSpec;
class KvLibrary;
class KvStream;

// The process-wide registry of factories by name: image readers, stream codecs and
// the like are created by name rather than by type. Factories come from plug-in
// libraries, which register them through their entry function "RegisterModules";
// "InitPlugin" and "UnRegisterModules" are called around it when present.
//
// Loading every library of a folder or of a "Plugins" list is restricted to the
// application's own library folder (the engine's folder unless the host names
// another): list entries must be relative, and only regular files that are not
// symbolic links and belong to the user or to root are loaded.
class KvModuleMgr
{
public:
    typedef void* (*CreateFunc)(long);
    typedef void (*DestroyFunc)(void*);
    // What "RegisterModules" and "UnRegisterModules" are handed.
    typedef void (*RegisterFunc)(CreateFunc create, DestroyFunc destroy, const char* name,
                                 const char* info);
    typedef long (*RegisterModulesEntry)(RegisterFunc);
    typedef void (*UnRegisterModulesEntry)(RegisterFunc);
    typedef void (*InitPluginEntry)(void*);

    struct ObjInfo
    {
        CreateFunc create = nullptr;
        DestroyFunc destroy = nullptr;
        KvString name;
        KvString info;
        int library = -1; // index in the libraries; -1: registered outside a load
    };

    KvModuleMgr();
    KvModuleMgr(const KvModuleMgr&) = delete;
    KvModuleMgr& operator=(const KvModuleMgr&) = delete;
    // Unloads all libraries; clears the instance when it is this manager.
    virtual ~KvModuleMgr();

    // The registered factory's object; error 27 (CreateObjectErr) with the name as
    // message when the name has no factory or the factory gives null.
    virtual void* CreateObj(const KvString& name);
    // Hands the object to the registered destroy function, when there is one.
    virtual void DeleteObj(const KvString& name, void* object);
    // Unregisters the library's factories and closes it (null: nothing).
    virtual void UnLoadLibrary(KvLibrary* lib);
    // Loads one library and lets it register; returns what "RegisterModules" answered
    // (0 without it or for a blacklisted library). Not loadable: error 26.
    virtual long LoadLibrary(const KvFileSpec& fileSpec);
    // Loads every library of the folder (to the depth) and the lists of the text files
    // named "Plugins"; any library that could not be loaded makes it end with error 26
    // "Couldn't load librarie(s): " and their names. A folder outside the application's
    // library folder is error 26.
    virtual void LoadLibraries(const KvFileSpec& folder, int depth);
    // Loads the library of each entry's value, relative to the folder. Failures are
    // noted in the failed names, not thrown.
    virtual void LoadLibrariesFromDB(KvDataBase& db, const KvFileSpec& folder);
    virtual void UnLoadLibraries();
    // Unloads the library of the named entry and loads it again.
    virtual void ReLoadLibrary(const KvString& name);
    // The first loaded library whose file's base name is baseName, or null.
    virtual KvLibrary* GetLibrary(const KvString& baseName);
    virtual int GetObjCount();
    // Name and info of entry i; a bad index is error 7.
    virtual void GetObjInfo(int i, KvString& name, KvString& info);
    virtual void UnregisterObj(const KvString& name);
    // One line per entry whose info equals the filter (every entry for ""):
    // "<n>: <name> <info> from <path>" or "... internal".
    virtual void Dump(KvStream& stream, const KvString& infoFilter);

    static KvModuleMgr* Instance();
    // Index of the entry of that name (case-sensitive), -1 when none.
    int FindEntry(const KvString& name) const;
    // Adds the factory, or replaces the entry of the same name; nothing for a null
    // create function or an empty name.
    void Register(CreateFunc create, DestroyFunc destroy, const char* name, const char* info);
    // The library of entry i; null for i < 0 or an entry registered outside a load.
    KvLibrary* GetObjLib(int i) const;
    // The names of the libraries the last LoadLibraries could not load, joined by ", ".
    const KvString& GetFailedNames() const { return fFailedNames; }
    const KvArray<KvLibrary*>& GetLibraries() const { return fLibraries; }
    KvArray<KvString>& Blacklist() { return fBlacklist; }

    static void RegisterObjectFunc(CreateFunc create, DestroyFunc destroy, const char* name,
                                   const char* info);
    static void UnRegisterObjectFunc(CreateFunc create, DestroyFunc destroy, const char* name,
                                     const char* info);

    // The application's library folder, from which alone folders and lists are loaded:
    // the folder that holds the engine library unless the host sets another.
    static KvString GetLibraryFolder();
    static void SetLibraryFolder(const KvString& folder);

    static KvModuleMgr* m_Instance;
    // Handed to every plug-in's "InitPlugin"; null unless a host sets it.
    static void* mApplicationStruct;

private:
    void NoteFailed(const KvString& name);

    KvArray<ObjInfo> fObjects;
    KvArray<KvLibrary*> fLibraries;
    KvArray<KvString> fBlacklist;
    int fCurrentLibrary;
    KvString fFailedNames;
};
