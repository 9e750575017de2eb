#include <new>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"

namespace
{

// A missing argument is answered as an engine error built here, so that it also
// becomes the engine's last error.
long ArgError(const char* what)
{
    return static_cast<long>(KvError(3, what, __FILE__, __LINE__).GetErr());
}

} // namespace

extern "C" long KvWriteProfile(void* handle, KvFileSpec* file, int flags)
{
    if (handle == nullptr) return ArgError("KvWriteProfile: no profile");
    if (file == nullptr) return ArgError("KvWriteProfile: no file");
    try
    {
        KvICCProfile& profile = *static_cast<KvICCProfile*>(handle);
        if (file->GetType() == kFileTypeText)
        {
            // The characterization data as stored: the tag's data behind its 8-byte
            // type header (a text tag's text with its terminating zero).
            unsigned long size = 0;
            const unsigned char* data = nullptr;
            if (KvICCTag* targ = profile.GetTag('targ', false))
                data = targ->GetData(size, kBigEndian);
            if (data == nullptr) size = 0;
            KvReplaceFile(*file, data != nullptr ? static_cast<const void*>(data) : "",
                          static_cast<long>(size));
            return 0;
        }
        // The profile's description names the file it is written to.
        profile.AddDescriptionTag(file->GetName(), 0);
        profile.WriteFile(*file, flags, true, true);
        return 0;
    }
    catch (const KvError& e)
    {
        return static_cast<long>(e.GetErr());
    }
    catch (const std::bad_alloc&)
    {
        return 4; // MemFullErr
    }
    catch (...)
    {
        return 2; // UnexpectedErr: nothing but a code may leave the interface
    }
}
