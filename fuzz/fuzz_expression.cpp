// Evaluates arbitrary expression text. Only a KvError may end an evaluation early
// (no crash, hang, stack exhaustion or huge allocation), and a transform keeps the
// dimension and type of the colour it is given.
//
// The first byte chooses the evaluator (its value modulo 3): 0 the number evaluator,
// 1 the matrix evaluator, 2 the expression transform on two colours of three
// channels; the rest is the text.

#include <cstddef>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvEvaluate.h"
#include "KvMath/KvEvaluateTrafo.h"
#include "KvMath/KvMatrix.h"

#include "FuzzSupport.h"

namespace
{
const unsigned long kLab = 0x4C616220; // 'Lab '

void RunDouble(const KvString& text)
{
    KvEvaluateDouble e;
    e.SetValue("x0", 1.5);
    try
    {
        e.EvaluateString(text);
    }
    catch (const KvError&)
    {
    }
}

void RunMatrix(const KvString& text)
{
    KvEvaluateMatrix e;
    try
    {
        const KvMatrix m = e.EvaluateString(text);
        const KvString shown = e.MatrixToString(m);
        Check(shown.length() >= 3, "matrix text too short");
    }
    catch (const KvError&)
    {
    }
}

void RunTrafo(const KvString& text)
{
    try
    {
        KvEvaluateTrafo t(text);
        t.SetValue("n", 0);
        KvMatrix colours(3, 2, kLab);
        colours.SetValues(3, 2, 50.0, 60.0, 20.0, -5.0, -30.0, 7.0);
        colours.SetType(kLab);
        try
        {
            const KvVector out = t.Transform(colours.GetColVector(0));
            Check(out.GetDim() == 3 || t.IsMatrixEvaluator(),
                  "number evaluator changed the dimension");
            Check(out.GetType() == kLab, "transform lost the colour type");
        }
        catch (const KvError&)
        {
        }
        const KvMatrix all = t.TransformMatrix(colours, nullptr);
        Check(all.Width() == 2, "a colour went missing");
        Check(all.GetType() == kLab, "matrix lost the colour type");
    }
    catch (const KvError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const KvString text(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));
    switch (data[0] % 3)
    {
    case 0:
        RunDouble(text);
        break;
    case 1:
        RunMatrix(text);
        break;
    default:
        RunTrafo(text);
        break;
    }
    return 0;
}
