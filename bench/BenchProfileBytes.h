// The bytes of a profile as the engine writes it, for benchmarks that hand the same
// profile to lcms2.
#pragma once

#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"

inline std::vector<unsigned char> BenchProfileBytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const auto* p = static_cast<const unsigned char*>(buf->GetBuffer(&size));
    return std::vector<unsigned char>(p, p + size);
}

// The engine's reading of such bytes.
inline KvSmartPtr<KvICCProfile> BenchProfileFromBytes(const std::vector<unsigned char>& bytes)
{
    KvSmartPtr<KvBuffer> in(new KvBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())),
                            true);
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadStream(*in, KvICCProfileBasic::kReadAll);
    return p;
}
