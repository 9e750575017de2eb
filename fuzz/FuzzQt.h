// Shared by the fuzz targets of the program's Qt code. Include it from exactly one file
// of a target: it defines the target's LLVMFuzzerInitialize.
#pragma once

#include <QHashFunctions>

// Qt seeds its hash tables anew in every process, so the order in which a QHash or QSet
// lists its entries, and with it the code an input reaches and the values it compares
// (libFuzzer's hints for its next inputs), would differ from one run to the next. With
// the seed fixed before the first input, a fixed run keeps the same inputs every time.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QHashSeed::setDeterministicGlobalSeed();
    return 0;
}
