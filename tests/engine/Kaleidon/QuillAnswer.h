// What a calculation answered: the error code (0 for none) and its message, for tests
// that check a refusal by code and by the words that name its cause.
#pragma once

#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvCore/KvError.h"
#include "KvTools/KvProgress.h"

struct Answer
{
    unsigned long code = 0;
    std::string why;
};

// A progress call cancels (56): a refusal before any work comes first.
struct CancelAtOnce : KvProgress
{
    void DoProgress(double) override { throw KvError(56, "cancelled", __FILE__, __LINE__); }
};

inline Answer Calculate(QuillProfiler& p, KvProgress* progress = nullptr)
{
    Answer a;
    try
    {
        p.CalcProfile(progress);
    }
    catch (const KvError& e)
    {
        a.code = e.GetErr();
        a.why = e.what();
    }
    return a;
}
