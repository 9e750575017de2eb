/*
 * Applies an expression text to colours by loading channels into evaluator variables, running the
 * text and reading the variables back; the value Evaluate returns is ignored. The constructor
 * scans the text once and settles which one of the two evaluators exists, and every other method
 * branches on fMatrix. TransformMatrix sends its columns one by one through Transform, which wraps
 * TransformColour. Because the variables live in the evaluator, an assignment made for one colour
 * is still visible to the next.
 */
#include "KvMath/KvEvaluateTrafo.h"

#include <new>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvMath/KvEvaluate.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// Channels with a variable name the language can write: x0..x9.
const int kNamedChannels = 10;

KvString ChannelName(int i)
{
    // Holds only for i from 0 to 9: 3 gives "x3", while 10 would give the character after '9'.
    const char name[3] = {'x', static_cast<char>('0' + i), 0};
    return KvString(name);
}
} // namespace

KvEvaluateTrafo::KvEvaluateTrafo(const KvString& text) : fText(text)
{
    KvEvaluateDouble* number = new KvEvaluateDouble();
    // A constructor that throws never reaches the destructor, so the local evaluator has to be
    // freed here, for instance when FindToken meets a character that starts no token.
    try
    {
        number->SetString(text);
        const bool matrix = number->FindToken(KvEvaluateDouble::kOpenBracket, KvString());
        if (matrix)
        {
            delete number;
            // Keeps the catch block from deleting the evaluator a second time if creating the
            // matrix one throws.
            number = nullptr;
            fMatrix = new KvEvaluateMatrix();
            fMatrix->SetString(text);
        }
        else
        {
            fPerChannel = number->FindToken(KvEvaluateDouble::kName, "xi");
            fNumber = number;
        }
    }
    catch (...)
    {
        delete number;
        throw;
    }
}

KvEvaluateTrafo::~KvEvaluateTrafo()
{
    delete fNumber;
    delete fMatrix;
}

void KvEvaluateTrafo::SetValue(const KvString& name, double value)
{
    if (fMatrix)
    {
        KvMatrix m(1, 1, 0);
        m.Value(0, 0) = value;
        fMatrix->SetValue(name, m);
    }
    else
    {
        fNumber->SetValue(name, value);
    }
}

double KvEvaluateTrafo::GetValue(const KvString& name) const
{
    if (fMatrix) return fMatrix->GetValue(name)(0, 0);
    return fNumber->GetValue(name);
}

// Searches the text, not the variables: a name set through SetValue but absent from the text gives
// false.
bool KvEvaluateTrafo::FindValue(const KvString& name) const
{
    if (fMatrix) return fMatrix->FindToken(KvEvaluateMatrix::kName, name);
    return fNumber->FindToken(KvEvaluateDouble::kName, name);
}

KvVector KvEvaluateTrafo::Transform(const KvVector& colour)
{
    try
    {
        return TransformColour(colour);
    }
    catch (const std::bad_alloc&)
    {
        throw KvError(kMemFullErr, "KvEvaluateTrafo: no memory for the expression", __FILE__,
                      __LINE__);
    }
}

KvVector KvEvaluateTrafo::TransformColour(const KvVector& colour)
{
    const int n = colour.GetDim();
    if (fMatrix)
    {
        fMatrix->SetString(fText);
        fMatrix->SetValue("x", KvMatrix(colour));
        fMatrix->Evaluate();
        // Only the first column of x is taken; a text that never assigns x returns the colour's
        // own values.
        KvVector result = fMatrix->GetValue("x").GetColVector(0);
        result.SetType(colour.GetType());
        return result;
    }

    KvVector result(colour);
    result.Clone();
    fNumber->SetString(fText);
    if (n > 0 && fPerChannel)
    {
        for (int i = 0; i < n; ++i)
        {
            fNumber->SetValue("xi", colour[i]);
            fNumber->Evaluate();
            result.Value(i) = fNumber->GetValue("xi");
        }
    }
    // Channels from 10 on would get names the language cannot write (the character
    // after "x" is no digit); they pass through unchanged without a variable.
    const int named = n < kNamedChannels ? n : kNamedChannels;
    // These start from the per-channel results. With "xi=xi*2" and the colour (1, 3), x0 and x1
    // become 2 and 6; the run below changes only xi, so 2 and 6 are returned.
    for (int i = 0; i < named; ++i)
        fNumber->SetValue(ChannelName(i), result.Value(i));
    fNumber->Evaluate();
    for (int i = 0; i < named; ++i)
        result.Value(i) = fNumber->GetValue(ChannelName(i));
    return result;
}

KvMatrix KvEvaluateTrafo::TransformMatrix(const KvMatrix& colours, KvProgress* progress)
{
    const int width = colours.Width();
    if (width < 1)
    {
        KvMatrix empty;
        empty.SetType(GetDstType(colours.GetType()));
        return empty;
    }
    KvMatrix result;
    KvLoopProgress report(progress, width - 1);
    for (int i = 0; i < width; ++i)
    {
        report.Reached(i);
        const KvVector out = Transform(colours.GetColVector(i));
        // The row count and type come from the first transformed column, so the result cannot be
        // allocated earlier.
        if (i == 0)
        {
            try
            {
                result = KvMatrix(out.GetDim(), width, out.GetType());
            }
            catch (const std::bad_alloc&)
            {
                throw KvError(kMemFullErr, "KvEvaluateTrafo: no memory for the colours", __FILE__,
                              __LINE__);
            }
        }
        result.SetColVector(i, out);
    }
    return result;
}
