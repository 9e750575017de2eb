// Helpers of the ICC profile tests: byte images of profiles, big-endian numbers,
// temporary folders.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvCore/KvString.h"

namespace icctest
{
inline std::string Str(const KvString& s)
{
    return std::string(s.c_str(), s.length());
}

typedef std::vector<unsigned char> Bytes;

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4) b.resize(at + 4, 0);
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

inline uint32_t Get32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint16_t Get16(const unsigned char* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// A profile image: a header with 'acsp', the given table entries (signature, offset,
// size) and the file size field set to the image's size.
struct Entry
{
    uint32_t sig, offset, size;
};

inline Bytes ProfileImage(const std::vector<Entry>& entries, size_t total)
{
    Bytes b(total, 0);
    Put32(b, 8, 0x02400000);
    Put32(b, 12, 'mntr');
    Put32(b, 16, 'RGB ');
    Put32(b, 20, 'XYZ ');
    Put32(b, 36, 'acsp');
    Put32(b, 128, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Put32(b, 132 + 12 * i, entries[i].sig);
        Put32(b, 136 + 12 * i, entries[i].offset);
        Put32(b, 140 + 12 * i, entries[i].size);
    }
    if (b.size() < total) b.resize(total, 0);
    Put32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A private temporary folder, removed with its files at the end of the scope.
class TempDir
{
public:
    TempDir()
    {
        char name[] = "/tmp/orvik-icc-XXXXXX";
        if (mkdtemp(name) != nullptr) fPath = name;
    }
    ~TempDir()
    {
        if (!fPath.empty()) std::system(("rm -rf '" + fPath + "'").c_str());
    }
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

inline bool FileExists(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}
} // namespace icctest
