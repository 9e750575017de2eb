// Reads arbitrary bytes as CxF3 text: validation, file information, colour entries,
// objects, custom resources and spot-ink characterisations, then every measurement
// condition's matrices.
//
// Properties:
// - only a KvError may end a read early; the error id is one of 0..5;
// - every matrix has as many rows as its colour type has channels;
// - a selected condition's matrices and info data base are rebuilt from the objects on
//   every selection: selecting a condition again, after the others, gives the same
//   matrices and the same info, and so does a copy of the reader, and a second reader
//   of the same text (nothing depends on what an earlier selection or read left).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvDebug.h"

#include "FuzzCompare.h"
#include "FuzzSupport.h"

namespace
{

constexpr int kMaxConditions = 8;

// What a selection gives: the matrices and the info data base as text; failed when the
// selection raised an error (its code).
struct Selection
{
    long error = 0;
    KvArray<KvMatrix> matrices;
    KvString info;
};

Selection Select(KvCxFReader& reader, int index)
{
    Selection s;
    try
    {
        reader.SetUsedMeasCondition(index);
    }
    catch (const KvError& e)
    {
        s.error = e.GetErr();
        return s;
    }
    s.matrices = reader.GetMatrices();
    s.info = reader.GetInfo()->WriteToString();
    return s;
}

void CheckSame(const Selection& a, const Selection& b, const char* what)
{
    Check(a.error == b.error, what);
    if (a.error != 0) return;
    Check(a.matrices.GetCount() == b.matrices.GetCount(), what);
    for (int i = 0; i < a.matrices.GetCount(); ++i)
        Check(SameMatrix(a.matrices[i], b.matrices[i]), what);
    Check(a.info == b.info, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1000000) return 0;
    // Notes about spot-ink references that lead nowhere are expected here.
    KvSetDebugActiveImpl(kKvDebugGeneral, false);
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvCxFReader reader;
    try
    {
        reader.LoadString(text, false);
    }
    catch (const KvError&)
    {
        return 0;
    }
    Check(reader.GetErrorID() >= 0 && reader.GetErrorID() <= 5, "error id out of range");
    if (!reader.IsValid()) return 0;
    reader.GetMeasConditions();
    const int conditions = reader.GetMeasConditionCount();
    const int tried = conditions < kMaxConditions ? conditions : kMaxConditions;
    std::vector<Selection> first;
    for (int i = 0; i < tried; ++i)
    {
        first.push_back(Select(reader, i));
        for (const KvMatrix& m : first.back().matrices)
            Check(m.Width() == 0 || m.Height() == KvColorType::GetDim(m.GetType()),
                  "matrix height differs from its colour type");
    }
    // Again, from the last condition back to the first.
    for (int i = tried - 1; i >= 0; --i)
        CheckSame(first[static_cast<size_t>(i)], Select(reader, i), "a condition selected again differs");
    if (tried == 0) return 0;

    KvCxFReader copy(reader);
    CheckSame(first[0], Select(copy, 0), "a copy of the reader selects otherwise");
    KvCxFReader again;
    try
    {
        again.LoadString(text, false);
    }
    catch (const KvError&)
    {
        Fault("the same text read again failed");
    }
    again.GetMeasConditions();
    Check(again.GetMeasConditionCount() == conditions, "the same text read again has other conditions");
    CheckSame(first[static_cast<size_t>(tried - 1)], Select(again, tried - 1),
              "the same text read again selects otherwise");
    return 0;
}
