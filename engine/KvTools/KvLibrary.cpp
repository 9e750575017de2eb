#include "KvTools/KvLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"

#include <mutex>

void KvLibrary::Delete()
{
    delete this;
}

KvLibrary::~KvLibrary() = default;

KvLibrary* KvLibrary::New(const KvFileSpec& fileSpec)
{
    const KvString name = fileSpec.GetName();
    // Bundles exist only on the platform with bundle services; here they do not load.
    if (name.find(".framework") >= 0 || name.find(".bundle") >= 0) return nullptr;
    if (name.find(".dylib") < 0 && name.find(".so") < 0) return nullptr;
    KvMacDyLib* lib = nullptr;
    try
    {
        lib = new KvMacDyLib();
        lib->Open(fileSpec);
        return lib;
    }
    catch (...)
    {
        delete lib;
        return nullptr;
    }
}

namespace
{
// The loader opens and reads whatever it is given: a FIFO named like a library would
// block it until a writer comes, a device would be read without end. A path that exists
// (links followed, as the loader follows them) must be a regular file; error 26 before
// the loader sees anything else. A missing path is left to the loader's own message.
void RequireRegularFile(const KvString& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    const KvString message = KvString("Not a regular file: ") + path;
    throw KvError(26, message.c_str(), __FILE__, __LINE__);
}
} // namespace

KvMacDyLib::~KvMacDyLib()
{
    Close();
}

void KvMacDyLib::Open(const KvFileSpec& fileSpec)
{
    Close();
    fSpec = fileSpec;
    RequireRegularFile(fileSpec.GetFullName());
    // The loader's calls are made with its gate held (a child of fork() never finds the
    // loader's lists half changed by another thread of its parent).
    const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
    dlerror();
    fHandle = dlopen(fileSpec.GetFullName().c_str(), RTLD_LAZY);
    if (fHandle == nullptr)
    {
        const char* text = dlerror();
        throw KvError(26, text != nullptr ? text : fileSpec.GetFullName().c_str(), __FILE__,
                      __LINE__);
    }
}

void KvMacDyLib::Open(const KvString& name, int)
{
    Close();
    fSpec = KvFileSpec(name);
    // A name with a slash is a path; a bare name is looked up in the loader's folders.
    if (name.find('/') >= 0) RequireRegularFile(name);
    const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
    dlerror();
    fHandle = dlopen(name.c_str(), RTLD_LAZY);
    if (fHandle == nullptr)
    {
        const char* text = dlerror();
        throw KvError(26, text != nullptr ? text : name.c_str(), __FILE__, __LINE__);
    }
}

void KvMacDyLib::Close()
{
    if (fHandle == nullptr) return;
    {
        const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
        dlclose(fHandle);
    }
    fHandle = nullptr;
}

void* KvMacDyLib::ResolveSymbol(const KvString& name)
{
    if (fHandle == nullptr) return nullptr;
    const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
    return dlsym(fHandle, name.c_str());
}
