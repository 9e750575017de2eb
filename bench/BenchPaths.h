// Where the benchmarks find their press files and the engine the program binds: absolute
// paths of this checkout and build tree, defined in one generated source
// (bench/CMakeLists.txt) rather than on every benchmark's compile line, so that a clone at
// another path compiles the benchmarks from the compiler cache.
#pragma once

#include <string>
#include <string_view>

const char* BenchDataDir();     // bench/data
const char* BenchEnginePath();  // the engine library (with the program's library only)

// A press file of bench/data: BenchData("FOGRA28L.ti3").
inline std::string BenchData(std::string_view name)
{
    return std::string(BenchDataDir()).append("/").append(name);
}
