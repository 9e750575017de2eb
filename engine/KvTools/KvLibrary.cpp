#include "KvTools/KvLibrary.h"

#include <dlfcn.h>

#include "KvCore/KvError.h"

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

KvMacDyLib::~KvMacDyLib()
{
    Close();
}

void KvMacDyLib::Open(const KvFileSpec& fileSpec)
{
    Close();
    fSpec = fileSpec;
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
    if (fHandle != nullptr) dlclose(fHandle);
    fHandle = nullptr;
}

void* KvMacDyLib::ResolveSymbol(const KvString& name)
{
    if (fHandle == nullptr) return nullptr;
    return dlsym(fHandle, name.c_str());
}
