// Helpers of the chart-format tests: temporary files, matrices by columns and
// big-endian byte strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "support/TempFolder.h"

namespace chartformat
{

// A file of its own in the temporary folder, removed at the end of the test.
class TempFile
{
public:
    explicit TempFile(const char* extension)
    {
        // The counter lives as long as the process and the process ID is part of the name, so
        // several files in one test, or test programs running side by side, get paths of their
        // own.
        static int counter = 0;
        path = ProcessTempPath("orvik_format_" + std::to_string(getpid()) + "_" +
                               std::to_string(counter++) + extension);
    }
    ~TempFile() { std::remove(path.c_str()); }
    void Write(const std::string& bytes) const
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        out.close();
        // Tested after close(), since buffered bytes may reach the disk no earlier; the failure is
        // recorded but the test goes on.
        if (!out) ADD_FAILURE() << "cannot write " << path;
    }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    KvFileSpec FileSpec() const { return KvFileSpec(KvString(path.c_str())); }
    std::string path;
};

// An inner list is one patch: {{100, 0, 0, 0}, {0, 60, 20, 10}} gives 4 rows by 2 columns. The
// first list sets the height, so there must be one, and the others must have its length.
inline KvMatrix Columns(unsigned long type,
                        std::initializer_list<std::initializer_list<double>> columns)
{
    const int width = static_cast<int>(columns.size());
    const int height = static_cast<int>(columns.begin()->size());
    KvMatrix m(height, width, type);
    int col = 0;
    for (const auto& c : columns)
    {
        int row = 0;
        for (double v : c)
            m(row++, col) = v;
        ++col;
    }
    return m;
}

// Big-endian 16-bit words as bytes.
inline std::string Words(std::initializer_list<int> words)
{
    std::string s;
    for (int w : words)
    {
        // High byte first, so 0x1234 becomes 12 34.
        s += static_cast<char>((w >> 8) & 0xFF);
        s += static_cast<char>(w & 0xFF);
    }
    return s;
}

inline int WordAt(const std::string& s, size_t at)
{
    // Without the unsigned casts a byte from 0x80 up could turn negative; 80 01 must give 32769.
    return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

inline std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

} // namespace chartformat
