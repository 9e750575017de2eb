#include "Kaleidon/CInterface/KvDataSets.h"

#include <cmath>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"

extern "C" KvVectorDataSet* KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                                KvVectorDataProc callback, void* user)
{
    if (set == nullptr) return set;
    // The record is the caller's: a handle of the interface is an engine object, and
    // writing the fields over it would break it for every later call.
    return KvQuietFrame<KvVectorDataSet*>(
        nullptr,
        [&]
        {
            KvHandleKind kind;
            if (KvFindObjectHandle(set, &kind))
                throw KvError(3,
                              KvString::printf("KvInitVectorDataSet: the record is a live %s "
                                               "handle, no data set",
                                               KvHandleKindName(kind))
                                  .c_str(),
                              __FILE__, __LINE__);
            set->colorType = colorType;
            set->callback = callback;
            set->user = user;
            return set;
        });
}

namespace
{
// A numbered code ('mc..', 'nm..') counts its channels in two digits of 0-9 and A-Z; any
// other character makes a code no colour type has ('mc0a' would count 42 channels).
bool IsMisspeltNumberedCode(unsigned long type)
{
    const unsigned long prefix = (type >> 16) & 0xFFFFul;
    if (prefix != 0x6D63ul && prefix != 0x6E6Dul) return false;
    const auto digit = [](unsigned long c)
    { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    return !digit((type >> 8) & 0xFFul) || !digit(type & 0xFFul);
}

KvString TypeName(unsigned long type)
{
    char text[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                    static_cast<char>(type >> 8), static_cast<char>(type), 0};
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 ||
            static_cast<unsigned char>(text[i]) > 0x7E)
            return KvString::printf("0x%08lX", type & 0xFFFFFFFFul);
    return KvString("'") + text + "'";
}
} // namespace

void KvRefuseHandleRecord(const KvVectorDataSet* set, const char* name)
{
    KvHandleKind kind;
    if (set == nullptr || !KvFindObjectHandle(set, sizeof(KvVectorDataSet), &kind)) return;
    throw KvError(3,
                  KvString::printf("%s: the record is a live %s handle, no data set",
                                   name != nullptr ? name : "data set", KvHandleKindName(kind))
                      .c_str(),
                  __FILE__, __LINE__);
}

KvMatrix KvDataProc2Matrix(int count, KvVectorDataSet* set, const char* name)
{
    // An engine object is no record: its words are neither a colour type nor a callback.
    KvRefuseHandleRecord(set, name);
    if (set == nullptr || count <= 0 || set->callback == nullptr) return KvMatrix();
    const char* who = name != nullptr ? name : "data set";
    const unsigned long type = static_cast<unsigned long>(set->colorType);
    if (IsMisspeltNumberedCode(type))
        throw KvError(
            10,
            KvString::printf("%s: typed %s, which is no colour type", who, TypeName(type).c_str())
                .c_str(),
            __FILE__, __LINE__);
    const int n = KvColorType::GetDim(type);
    // A type of no channels (0, a misspelt code) would give a chart without its data.
    if (n < 1)
        throw KvError(
            10,
            KvString::printf("%s: typed %s, which is no colour type", who, TypeName(type).c_str())
                .c_str(),
            __FILE__, __LINE__);
    if (n > kKvMaxDataSetChannels)
        throw KvError(23,
                      KvString::printf("%s: typed %s of %d channels, more than the %d a data "
                                       "set may have",
                                       who, TypeName(type).c_str(), n, kKvMaxDataSetChannels)
                          .c_str(),
                      __FILE__, __LINE__);
    // A count is the caller's word: a matrix too large to be a chart is refused before
    // it is allocated.
    if (static_cast<long long>(n) * count > kKvMaxDataSetValues)
        throw KvError(23,
                      KvString::printf("%s: %d patches of %d channels, more than the %lld "
                                       "values a data set may hold",
                                       who, count, n, kKvMaxDataSetValues)
                          .c_str(),
                      __FILE__, __LINE__);

    KvMatrix m(n, count, type);
    // One buffer for every patch; zeroed first so that a callback that writes fewer
    // values than the type has channels leaves zeros, never stale memory.
    double values[kKvMaxDataSetChannels] = {};
    for (int i = 0; i < count; ++i)
    {
        if (set->callback(i, values, set->user) != 0)
            throw KvError(
                23,
                KvString::printf("%s: patch %d: the callback failed for it", who, i + 1).c_str(),
                __FILE__, __LINE__);
        for (int c = 0; c < n; ++c)
        {
            // NaN or an infinity would run through every calculation unnoticed and come
            // back as a result of NaNs: refused like the file readers refuse them.
            if (!std::isfinite(values[c]))
            {
                const KvString field = GetIT8ChannelName(type, c, 0);
                throw KvError(23,
                              KvString::printf(
                                  "%s: patch %d, field %s: %g is not a finite number", who, i + 1,
                                  field.isEmpty() ? KvString::printf("channel %d", c + 1).c_str()
                                                  : field.c_str(),
                                  values[c])
                                  .c_str(),
                              __FILE__, __LINE__);
            }
            m.Value(c, i) = values[c];
        }
    }
    return m;
}

void KvRefuseSetWithoutCallback(int count, const char* name)
{
    throw KvError(10, KvString::printf("%s: no callback for %d patches", name, count).c_str(),
                  __FILE__, __LINE__);
}

KvMatrix KvDataProc2Matrix(int count, KvVectorDataSet* set, KvDataRole role, const char* name,
                           const KvMatrix* device)
{
    KvRefuseHandleRecord(set, name);
    if (set != nullptr && count > 0 && set->callback == nullptr)
        KvRefuseSetWithoutCallback(count, name);
    KvMatrix m = KvDataProc2Matrix(count, set, name);
    if (set == nullptr || count <= 0) return m;
    KvCheckDataSet(m, role, name);
    if (device != nullptr && device->Width() > 0) KvCheckPaperLighterThanSolids(*device, m, name);
    return m;
}
