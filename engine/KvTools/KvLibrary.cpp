#include "KvTools/KvLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
// The dynamic loader in a forked child. KvLoaderLock keeps the engine's threads out of the
// loader at a fork, but a thread of the caller's own may be inside dlopen or dlclose then,
// and libc does not make all of the loader's locks free in the child (the lock of its list
// of loaded objects stays taken), nor can it finish the lists that thread was changing. So
// the last step of every fork's prepare counts the process's threads, and a child of a
// process that had more than the forking one never opens or closes a library, and nor do
// its own children. A count that cannot be read counts as many.
std::atomic<int> gThreadsAtFork{0};
std::atomic<bool> gLoaderClosed{false};

// The "Threads:" line of /proc/self/status, or 0. Only system calls: it runs with every
// lock of the engine held.
int ThreadCount()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[8192];
    size_t used = 0;
    for (;;)
    {
        const ssize_t got = read(fd, text + used, sizeof text - 1 - used);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        if (used == sizeof text - 1) break;
    }
    close(fd);
    text[used] = '\0';
    static const char kKey[] = "\nThreads:";
    for (size_t i = 0; i + sizeof kKey - 1 <= used; ++i)
    {
        if (text[i] != '\n' || std::strncmp(text + i, kKey, sizeof kKey - 1) != 0)
            continue;
        const char* c = text + i + sizeof kKey - 1;
        while (*c == ' ' || *c == '\t')
            ++c;
        int count = 0;
        for (; *c >= '0' && *c <= '9' && count < 1000000; ++c)
            count = count * 10 + (*c - '0');
        return count;
    }
    return 0;
}

void CountThreadsAtFork(void*)
{
    gThreadsAtFork.store(ThreadCount(), std::memory_order_relaxed);
}

void CloseLoaderInChild(void*)
{
    if (gThreadsAtFork.load(std::memory_order_relaxed) != 1)
        gLoaderClosed.store(true, std::memory_order_relaxed);
}

// Taken last of all before a fork (no lock: only the steps), so that the count is read as
// late as the engine can.
int gThreadCountMark = 0;
const bool kThreadCountKnownToFork =
    (KvRegisterForkLock(kKvForkRankThreadCount, &gThreadCountMark, &CountThreadsAtFork, nullptr,
                        &CloseLoaderInChild),
     true);
} // namespace

bool KvLibrary::LoaderUsable()
{
    return !gLoaderClosed.load(std::memory_order_relaxed);
}

void KvLibrary::RequireLoader()
{
    if (LoaderUsable()) return;
    throw KvError(26,
                  "a child forked from a process with other threads cannot load a library "
                  "safely: load it before the fork, or exec",
                  __FILE__, __LINE__);
}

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
    RequireLoader();
    RequireRegularFile(fileSpec.GetFullName());
    // The loader's calls are made with its gate held (a child of fork() never finds the
    // loader's lists half changed by another thread of the engine).
    const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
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
    RequireLoader();
    // A name with a slash is a path; a bare name is looked up in the loader's folders.
    if (name.find('/') >= 0) RequireRegularFile(name);
    const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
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
    // In a child that may not use the loader the library stays mapped for the process's life.
    if (LoaderUsable())
    {
        const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
        dlclose(fHandle);
    }
    fHandle = nullptr;
}

void* KvMacDyLib::ResolveSymbol(const KvString& name)
{
    if (fHandle == nullptr) return nullptr;
    const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
    return dlsym(fHandle, name.c_str());
}
