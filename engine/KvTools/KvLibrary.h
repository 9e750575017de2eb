#pragma once

#include "KvIO/KvFileSpec.h"

// One loaded shared library: its file and the platform handle. New picks the loader
// by the file name; symbols are resolved by name.
class KvLibrary
{
public:
    // Destroys the object (closing the library).
    virtual void Delete();
    // The address of the symbol, or null.
    virtual void* ResolveSymbol(const KvString& name) = 0;
    virtual ~KvLibrary();

    KvFileSpec GetSpec() const { return fSpec; }

    // By the file name (case-sensitive): ".framework" or ".bundle" names a bundle,
    // ".dylib" or ".so" a dynamic library; anything else gives null. The new object
    // opens the file; when that fails it is deleted and null is returned. Never throws.
    static KvLibrary* New(const KvFileSpec& fileSpec);

    // Whether this process may call the dynamic loader to open or close a library. Not in
    // a child forked from a process that had other threads at the fork (nor in that
    // child's own children): one of them may have been inside dlopen or dlclose, and the
    // child may find the loader's lock taken or its lists half changed (it would wait for
    // ever or abort). Symbols of a library opened before the fork are still resolved.
    static bool LoaderUsable();
    // Throws error 26 (LibraryNLoadErr), naming the reason, when the loader may not be used.
    static void RequireLoader();

protected:
    KvLibrary() = default;
    KvLibrary(const KvLibrary&) = delete;
    KvLibrary& operator=(const KvLibrary&) = delete;

    KvFileSpec fSpec;
    void* fHandle = nullptr;
};

// A dynamic library (".dylib", ".so") opened through the platform's dynamic loader.
class KvMacDyLib : public KvLibrary
{
public:
    KvMacDyLib() = default;
    ~KvMacDyLib() override;

    // Closes, keeps the file fileSpec and opens its full path (lazy binding); failure is
    // error 26 (LibraryNLoadErr) with the loader's text. A path that is no regular file
    // (a FIFO, a device, a folder) is error 26 before the loader is asked.
    virtual void Open(const KvFileSpec& fileSpec);
    // The same with a bare name, found by the loader's search rules (a name with a
    // slash is a path and checked as above).
    virtual void Open(const KvString& name, int unused);
    virtual void Close();
    void* ResolveSymbol(const KvString& name) override;
};
