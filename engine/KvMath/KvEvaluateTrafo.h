#pragma once

#include "KvCore/KvString.h"
#include "KvMath/KvTrafo.h"

class KvEvaluateDouble;
class KvEvaluateMatrix;

// A transform written as an expression text. With the number evaluator the channels
// are the variables x0..x9 ("x1=0;x2=0;" zeroes channels 1 and 2); a text that uses
// the name xi first runs once per channel with xi set to that channel and takes xi
// back ("xi=xi^2.2"). A text with a matrix literal runs in the matrix evaluator with
// the colour as the column matrix x. Variables persist from colour to colour.
// Dimension and type stay those of the input. One thread at a time.
class KvEvaluateTrafo : public KvTrafo
{
public:
    // A character that starts no token: error 19 (FormatErr).
    explicit KvEvaluateTrafo(const KvString& text);
    ~KvEvaluateTrafo() override;
    KvEvaluateTrafo(const KvEvaluateTrafo&) = delete;
    KvEvaluateTrafo& operator=(const KvEvaluateTrafo&) = delete;

    // Sets a variable the expression reads (a 1 x 1 matrix in the matrix evaluator).
    virtual void SetValue(const KvString& name, double value);
    // A variable's value (element (0, 0) in the matrix evaluator); never set: error 21.
    virtual double GetValue(const KvString& name) const;
    // Whether the text holds a name token equal to name.
    virtual bool FindValue(const KvString& name) const;

    // Errors of the evaluator pass through; memory running out is error 4 (MemFullErr).
    KvVector Transform(const KvVector& colour) override;
    // Every column in order (variables carry state, so equal columns are transformed
    // again); progress, when given, at most every 200 ms before a column.
    KvMatrix TransformMatrix(const KvMatrix& colours, KvProgress* progress) override;

    bool IsMatrixEvaluator() const { return fMatrix != nullptr; }

private:
    KvVector TransformColour(const KvVector& colour);

    KvString fText;
    KvEvaluateDouble* fNumber = nullptr;
    KvEvaluateMatrix* fMatrix = nullptr;
    bool fPerChannel = false; // the text uses xi
};
