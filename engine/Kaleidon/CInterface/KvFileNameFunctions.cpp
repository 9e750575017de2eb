// File handles of the C interface: every file that crosses the interface is
// named by one.
#include <cstring>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"

namespace
{

// Copies text with its terminating zero into the len bytes of buf and zeros the rest.
// A text that does not fit leaves the empty text and records error 6: the buffer
// always ends with a zero.
void CopyOut(const KvString& text, char* buf, long len)
{
    if (buf == nullptr || len <= 0) return;
    std::memset(buf, 0, static_cast<size_t>(len));
    const long n = text.length();
    if (n >= len)
    {
        KvError(6, "file name longer than the caller's buffer", "KvKaleidon", __LINE__);
        return;
    }
    std::memcpy(buf, text.c_str(), static_cast<size_t>(n));
}

} // namespace

const KvFileSpec& KvFileOf(KvFileSpec* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kFileSpec, who);
    return *handle;
}

KvFileSpec KvFileSpecRef2KvFileSpec(KvFileSpec* handle, const char* who)
{
    // Only the path travels; type and creator codes follow the extension anew.
    if (handle == nullptr) return KvFileSpec();
    return KvFileSpec(KvFileOf(handle, who).GetFullName(), kFolderNone);
}

extern "C" KvFileSpec* KvNewFileSpecRef(void)
{
    return KvQuietFrame<KvFileSpec*>(nullptr,
                                     []
                                     {
                                         auto* f = new KvFileSpec();
                                         KvAddHandle(f, KvHandleKind::kFileSpec,
                                                     sizeof(KvFileSpec));
                                         return f;
                                     });
}

extern "C" void KvFreeFileSpecRef(KvFileSpec* fileSpec)
{
    // A handle freed before, or of another kind, is left alone.
    KvReleaseHandle(fileSpec, KvHandleKind::kFileSpec,
                    [](void* f) { delete static_cast<KvFileSpec*>(f); });
}

extern "C" KvFileSpec* KvName2FileSpec(KvFileSpec* fileSpec, const char* path)
{
    // Anything but a live file handle gives null (error 3 recorded).
    return KvQuietFrame<KvFileSpec*>(nullptr,
                                     [&]
                                     {
                                         KvCheckHandle(fileSpec, KvHandleKind::kFileSpec,
                                                       "KvName2FileSpec");
                                         KvChangeHandle(fileSpec, KvHandleKind::kFileSpec,
                                                        "KvName2FileSpec");
                                         if (path == nullptr) return fileSpec;
                                         KvString text(path);
                                         if (text.CheckUTF8() > 0) text = text.MacRomanToUTF8();
                                         fileSpec->SetFullName(text);
                                         return fileSpec;
                                     });
}

extern "C" void KvFileSpec2Name(KvFileSpec* fileSpec, char* buf, long len)
{
    if (KvRefuseHandleOutput(buf, "KvFileSpec2Name", "buf",
                             len > 0 ? static_cast<size_t>(len) : 1) != 0)
        return;
    if (buf != nullptr && len > 0) std::memset(buf, 0, static_cast<size_t>(len));
    KvQuietFrame(0,
                 [&]
                 {
                     CopyOut(KvFileOf(fileSpec, "KvFileSpec2Name").GetName(), buf, len);
                     return 0;
                 });
}

extern "C" void KvFileSpec2FullName(KvFileSpec* fileSpec, char* buf, long len)
{
    if (KvRefuseHandleOutput(buf, "KvFileSpec2FullName", "buf",
                             len > 0 ? static_cast<size_t>(len) : 1) != 0)
        return;
    if (buf != nullptr && len > 0) std::memset(buf, 0, static_cast<size_t>(len));
    KvQuietFrame(0,
                 [&]
                 {
                     CopyOut(KvFileOf(fileSpec, "KvFileSpec2FullName").GetFullName(), buf, len);
                     return 0;
                 });
}

extern "C" KvFileSpec* KvFSSpec2FileSpec(KvFileSpec* fileSpec, const struct FSSpec*)
{
    // Anything but a live file handle gives null (error 3 recorded, naming the call).
    return KvQuietFrame<KvFileSpec*>(nullptr,
                                     [&]
                                     {
                                         KvCheckHandle(fileSpec, KvHandleKind::kFileSpec,
                                                       "KvFSSpec2FileSpec");
                                         return fileSpec;
                                     });
}
