// What a calculation answered: the error code (0 for none) and its message, for tests
// that check a refusal by code and by the words that name its cause.
#pragma once

#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvCore/KvError.h"

struct Answer
{
    unsigned long code = 0;
    std::string why;
};

inline Answer Calculate(QuillProfiler& p)
{
    Answer a;
    try
    {
        p.CalcProfile(nullptr);
    }
    catch (const KvError& e)
    {
        a.code = e.GetErr();
        a.why = e.what();
    }
    return a;
}
