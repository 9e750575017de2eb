// Checks of calculated profiles by the outside referees: the profile as the bytes of
// its file, lcms2 opening them and Argyll's iccdump reading them.
#pragma once

#include <lcms2.h>

#include <cstdio>
#include <string>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "../../support/TempFolder.h"
#include "TestSupport.h"

namespace refereetest
{
// The profile as written to a file, tags in write order: format 2 or 4 writes that
// version (as saving does for "ProfileFormat"), 0 keeps the profile's.
inline std::string Bytes(KvICCProfile& profile, int format = 0)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, format, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    return std::string(static_cast<const char*>(bytes), size);
}

// Whether lcms2 opens the bytes as a profile.
inline bool LcmsLoads(const std::string& bytes)
{
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (h == nullptr) return false;
    cmsCloseProfile(h);
    return true;
}

// iccdump -v 3 of the bytes: its exit code and output; -2 when iccdump is not
// installed. The installed iccdump reads version 2 profiles only.
inline int Iccdump(const std::string& bytes, std::string& out)
{
    out.clear();
    if (!HaveTool("iccdump")) return -2;
    static int serial = 0;
    const std::string path = ProcessTempPath("referee_" + std::to_string(++serial) + ".icc");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const int rc = RunCommand("iccdump -v 3 '" + path + "' 2>&1", out);
    std::remove(path.c_str());
    return rc;
}
} // namespace refereetest
