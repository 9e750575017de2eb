// The PostScript calculator function: the program is parsed once into PDF values (braces
// read as brackets) and run on a stack of integers, reals, booleans and procedures.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvStream.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFStreams.h"

namespace
{

// Factors between degrees and radians: sin, cos and atan work in degrees on the stack, while the
// C++ math functions take and return radians.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kIntegerLimit = 134217728.0f; // 2^27

bool IsInt(const PDFObj& v)
{
    return v.GetType() == PDFObj::kInt;
}

bool IsBool(const PDFObj& v)
{
    return v.GetType() == PDFObj::kBool;
}

// A C++ cast of a NaN or of a double outside the int range is undefined, so these cases are
// settled first: NaN gives 0 and 3e9 gives 2147483647.
int Saturate(double d)
{
    if (d != d) return 0;
    if (d <= -2147483648.0) return INT_MIN;
    if (d >= 2147483647.0) return INT_MAX;
    return static_cast<int>(d);
}

// Integer rule: integers stay integers while the single-precision result is below 2^27.
PDFObj Arithmetic(const PDFObj& a, const PDFObj& b, float result, int64_t integer)
{
    // The size test uses the float result; below 2^27 the integer fits 32 bits and the casts keep
    // its value. 100000000 + 100000000 is beyond the limit and becomes a real. So does 134217727 +
    // 0, because 134217727 rounds to 2^27 as a float.
    if (IsInt(a) && IsInt(b) && std::fabs(result) < kIntegerLimit)
        return PDFObj::NewInteger(static_cast<int32_t>(static_cast<uint32_t>(integer)));
    return PDFObj::NewFloat(result);
}

// -1 less, 0 equal, 1 greater, 2 unordered (a NaN).
int Compare(const PDFObj& a, const PDFObj& b)
{
    // Two integers are compared exactly: as floats 16777216 and 16777217 would be equal, since a
    // float holds 24 significant bits. A mixed pair is compared in single precision.
    if (IsInt(a) && IsInt(b))
    {
        const int x = a.GetInt();
        const int y = b.GetInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const float x = static_cast<float>(a.GetFloat());
    const float y = static_cast<float>(b.GetFloat());
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    return 2;
}

// The unordered result 2 of Compare counts as unequal, so a NaN equals nothing, itself included.
bool Equal(const PDFObj& a, const PDFObj& b)
{
    if (IsBool(a) && IsBool(b)) return a.GetBool() == b.GetBool();
    return Compare(a, b) == 0;
}

} // namespace

PDFFunctionType4Trafo::PDFFunctionType4Trafo()
{
    // Set before Init runs, because the base Init puts the number into fName, with which the error
    // texts begin.
    fType = 4;
}
PDFFunctionType4Trafo::~PDFFunctionType4Trafo() = default;

// Works in a fixed order: Domain and Range from the base, the program text into a buffer, the text
// parsed through the brace mapping into fProgram, then CheckProgram over the result. A failing
// step throws, and the factory GetPDFFunctionTrafo then deletes the object.
void PDFFunctionType4Trafo::Init(const PDFObj& function)
{
    // Has to come first: it sets fName, which Refuse needs, and fSrcDim and fDstDim, which the
    // next lines read.
    PDFFunctionTrafo::Init(function);
    if (fDstDim < 1) Refuse("has no /Range: a calculator function without Range has no outputs");
    if (function.GetType() != PDFObj::kStream) Refuse("is no stream: its program is missing");
    fBudget.Set(function.GetDoc(false), false);
    // The input and output values of a run; its steps charge the calculator's own kind.
    fEvaluationBytes = 8 * (static_cast<long long>(fSrcDim) + fDstDim);
    // 0 marks a function written directly inside another object, which has no number of its own.
    fObjectNumber = function.GetRawType() == PDFObj::kRef ? function.GetObjectNumber() : 0;
    // The program text is read whole first, within a bound: a program is a few lines,
    // and a stream that decodes to more is refused before anything is parsed.
    KvBuffer* text = new KvBuffer();
    try
    {
        KvSmartPtr<KvStream> decoded(function.StreamOpenStream(kPDFStreamDecoded, 0), true);
        PDFTools::ReadBounded(decoded.Get(), *text, kMaxProgramBytes, "Type 4 function program");
        // Every program text read counts, so many different programs (each within the
        // bound of one) cannot add up to gigabytes of parsed values.
        if (PDFDoc* doc = function.GetDoc(false))
        {
            unsigned long size = 0;
            text->GetBuffer(&size);
            doc->Charge(PDFBudget::kProgramBytes, static_cast<long long>(size));
        }
        // Parsing has to begin at the first byte, so the position goes back after the text was
        // written and measured.
        text->SetPosition(0, kKvSeekFromStart);
    }
    catch (...)
    {
        // Nothing else owns the buffer yet, so it is released here. Once attached below it goes
        // with the stream.
        text->Delete();
        throw;
    }
    // The three streams form a chain of ownership: stream owns braces and braces own text. That is
    // why one Delete of stream is enough, on success and on failure.
    MapBraceStream* braces = new MapBraceStream;
    braces->Attach(text, true);
    KvSeekableStream* stream = new KvSeekableStream(braces, true);
    try
    {
        // A program "{ 2 mul }" reaches the parser as "[ 2 mul ]" and comes back as an array of
        // the integer 2 and the name mul. Nested procedures become nested arrays.
        fProgram = function.GetDoc(true)->ReadObject(stream, true, nullptr);
    }
    catch (...)
    {
        stream->Delete();
        throw;
    }
    stream->Delete();
    if (fProgram.GetType() != PDFObj::kArray)
        Refuse("has a program that is no procedure in braces");
    CheckProgram(fProgram, 0);
}

// Walks the parsed program before it can run, including branches that a run might skip. Afterwards
// it is known to hold numbers, booleans, procedures and calculator words. Operand types and stack
// height depend on the inputs and are checked during the run.
void PDFFunctionType4Trafo::CheckProgram(const PDFObj& procedure, int depth)
{
    // The outermost procedure has depth 0, so kMaxDepth levels may be nested inside it. Testing
    // before the walk also bounds the recursion of this method.
    if (depth > kMaxDepth)
        Refuse(KvString::printf("has procedures nested deeper than %d", kMaxDepth));
    const int n = procedure.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj element = procedure.ArrayGet(i);
        switch (element.GetType())
        {
        case PDFObj::kInt:
        case PDFObj::kReal:
        case PDFObj::kBool:
            break;
        case PDFObj::kArray:
            CheckProgram(element, depth + 1);
            break;
        case PDFObj::kName:
        {
            const char* name = element.GetName();
            // Words are written without a slash: "add" is an operator, "/add" is a literal name
            // and is refused.
            if (element.IsSlashName())
                Refuse(KvString::printf(
                    "holds the name /%.40s, which is no part of a calculator program",
                    PDFName2String(name).c_str()));
            // The search covers the constants from kPDFName_abs to kPDFName_roll, so the
            // calculator words must stay one unbroken block in that enumeration. A word added to
            // the block passes here and also needs a branch in HandleOperator, which otherwise
            // raises an error during the run.
            bool known = false;
            for (int k = kPDFName_abs; k <= kPDFName_roll && !known; ++k)
                known = name == PDFName(k);
            if (!known)
                Refuse(KvString::printf(
                    "uses the word '%.40s', which is no word of a calculator program",
                    PDFName2String(name).c_str()));
            break;
        }
        default:
            Refuse(
                KvString::printf("holds %s, which is no part of a calculator program",
                                 element.GetType() == PDFObj::kString ? "a string" : "an object"));
        }
    }
}

// Runs the program for one input vector. Stack, step count and depth are members shared with the
// helper methods, so an object can handle one call at a time. They are reset here, which also
// clears what a failed earlier run left behind.
KvVector PDFFunctionType4Trafo::Transform(const KvVector& in)
{
    ChargeEvaluation();
    const KvVector v = ClipSrc(in);
    fStack.Clear();
    fOperations = 0;
    fDepth = 0;
    // The last input ends up on top. Inputs are pushed as reals even when whole, so a program has
    // to apply cvi before it uses idiv or bitshift on one.
    for (int i = 0; i < v.GetDim(); ++i)
        Push(PDFObj::NewFloat(static_cast<float>(v[i])));
    // The steps of this run count against the document's budget, also when it fails.
    PDFBudget* budget = fBudget.Get() != nullptr ? &fBudget.Get()->GetBudget() : nullptr;
    // With no steps left, one is charged up front so that the budget can refuse before the program
    // does any work.
    if (budget != nullptr && !budget->Left(PDFBudget::kCalculatorSteps)) budget->Charge(PDFBudget::kCalculatorSteps, 1);
    try
    {
        Execute(fProgram, 0);
    }
    catch (const KvError&)
    {
        // The steps done up to the error are charged as well. With none left in the budget the
        // charge is skipped and the program's own error goes on to the caller.
        if (budget != nullptr && budget->Left(PDFBudget::kCalculatorSteps))
            budget->Charge(PDFBudget::kCalculatorSteps, fOperations);
        throw;
    }
    if (budget != nullptr) budget->Charge(PDFBudget::kCalculatorSteps, fOperations);
    // The program leaves its outputs on the stack, one each: fewer leave outputs without
    // a value, more are a program computing something else than its outputs.
    if (fStack.GetCount() != fDstDim)
        throw KvError(7,
                      KvString::printf("%s leaves %d values on its stack, %d outputs expected",
                                       fName.c_str(), static_cast<int>(fStack.GetCount()), fDstDim)
                          .c_str(),
                      __FILE__, __LINE__);
    KvVector out(fDstDim, in.GetType());
    // Errors from here on concern an output and not the last word run; a null fWord makes Error
    // leave the word out.
    fWord = nullptr;
    // The lowest stack entry is output 1, so a program leaves its outputs in order with the last
    // one on top.
    for (int j = 0; j < fDstDim; ++j)
    {
        if (!IsInt(fStack[j]) && fStack[j].GetType() != PDFObj::kReal)
            Error(KvString::printf("leaves a boolean or procedure as its output %d, not a number",
                                   j + 1));
        out[j] = fStack[j].GetFloat();
    }
    return ClipDst(out);
}

// The limit is tested before the value is added, so the stack holds at most kMaxStack values. The
// inputs of a run pass through here too.
void PDFFunctionType4Trafo::Push(const PDFObj& value)
{
    if (fStack.GetCount() >= kMaxStack)
        Error(KvString::printf("grows the stack beyond %d values", kMaxStack));
    fStack.AddBack(value);
}

// An empty stack throws KvError 7 and names the word in fWord. A value of the wrong type is
// reported by the callers through Error, as invalid content.
PDFObj PDFFunctionType4Trafo::Pop()
{
    if (fStack.GetCount() == 0)
        throw KvError(7,
                      KvString::printf("%s: '%s' finds too few values on the stack", fName.c_str(),
                                       fWord != nullptr ? PDFName2String(fWord).c_str() : "")
                          .c_str(),
                      __FILE__, __LINE__);
    PDFObj top = fStack.Back();
    fStack.RmvBack();
    return top;
}

// Returns integers and reals alike as double, so the caller can no longer tell them apart. Words
// that must keep integers as integers use Pop with the number check of HandleOperator instead.
double PDFFunctionType4Trafo::PopNumber()
{
    const PDFObj x = Pop();
    if (x.GetType() != PDFObj::kInt && x.GetType() != PDFObj::kReal)
        Error("takes a number, not a boolean or procedure");
    return x.GetFloat();
}

// A real is refused even when it is whole: 4.0 needs cvi before idiv takes it.
int PDFFunctionType4Trafo::PopInteger()
{
    const PDFObj x = Pop();
    if (x.GetType() != PDFObj::kInt) Error("takes an integer, not a real, boolean or procedure");
    return x.GetInt();
}

bool PDFFunctionType4Trafo::PopBoolean()
{
    const PDFObj x = Pop();
    if (x.GetType() != PDFObj::kBool) Error("takes a boolean, not a number or procedure");
    return x.GetBool();
}

PDFObj PDFFunctionType4Trafo::PopProcedure()
{
    const PDFObj x = Pop();
    if (x.GetType() != PDFObj::kArray)
        Error("takes a procedure in braces, not a number or boolean");
    return x;
}

// Ends the run by throwing. Callers depend on it not returning: idiv, for instance, divides right
// after its test for 0.
void PDFFunctionType4Trafo::Error(const KvString& what)
{
    if (fWord == nullptr) ThrowPDF(pdfErrInvalidContent, fName + " " + what);
    ThrowPDF(pdfErrInvalidContent, KvString::printf("%s: '%s' %s", fName.c_str(),
                                                    PDFName2String(fWord).c_str(), what.c_str()));
}

void PDFFunctionType4Trafo::Execute(const PDFObj& procedure)
{
    Execute(procedure, 0);
}

// Operands are pushed and words go to HandleOperator, which calls back here with depth + 1 for if
// and ifelse. Nested procedures work on the same stack, so they take their operands from it and
// leave their results there.
void PDFFunctionType4Trafo::Execute(const PDFObj& procedure, int depth)
{
    // Nested procedures and the work of one run are bounded: a hostile program ends with
    // an error, never with a deep recursion or a run without end.
    if (depth > kMaxDepth)
        Error(KvString::printf("runs procedures nested deeper than %d", kMaxDepth));
    const int n = procedure.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj element = procedure.ArrayGet(i);
        // Null for an operand, so that a stack overflow while pushing it is not blamed on the word
        // before.
        fWord = element.GetType() == PDFObj::kName ? element.GetName() : nullptr;
        Charge(1);
        switch (element.GetType())
        {
        case PDFObj::kInt:
        case PDFObj::kReal:
        case PDFObj::kBool:
        case PDFObj::kArray:
            // A nested procedure is pushed as a value and does not run until if or ifelse pops it.
            Push(element.Resolve());
            break;
        case PDFObj::kName:
        {
            char* name = element.Resolve().GetName();
            if (fTrace.Get() != nullptr) WriteStack(name);
            // Hands the depth to HandleOperator, which has no parameter for it. It is set again
            // for each word, because a nested procedure leaves a deeper value in fDepth.
            fDepth = depth;
            fWord = name;
            HandleOperator(name);
            if (fTrace.Get() != nullptr) WriteStack(nullptr);
            break;
        }
        default:
            Error("is followed by an object that is no part of a calculator program");
        }
    }
}

// Counts the elements run plus the entries handled by copy and roll, so the limit covers the work
// done and not just the number of words.
void PDFFunctionType4Trafo::Charge(long steps)
{
    fOperations += steps;
    if (fOperations > kMaxOperations)
        Error(KvString::printf("runs the program beyond %ld steps", kMaxOperations));
}

// Carries out one word on the stack. The operand written last is on top, so operands are popped
// from right to left: "7 2 sub" pops 2 into b, then 7 into a, and pushes 5.
void PDFFunctionType4Trafo::HandleOperator(char* name)
{
    // Copied at once, because nested procedures overwrite fDepth.
    const int depth = fDepth;
    // A count that reaches below the stack: error 7, as an empty stack.
    const auto below = [&](const char* what)
    {
        throw KvError(
            7,
            KvString::printf("%s: '%s' %s", fName.c_str(), PDFName2String(name).c_str(), what)
                .c_str(),
            __FILE__, __LINE__);
    };
    // Tests the type but returns the value as it is, so integers reach the arithmetic as integers.
    const auto number = [&](const PDFObj& x)
    {
        if (!IsInt(x) && x.GetType() != PDFObj::kReal)
            Error("takes a number, not a boolean or procedure");
        return x;
    };
    if (name == PDFName(kPDFName_abs) || name == PDFName(kPDFName_neg))
    {
        const bool isAbs = name == PDFName(kPDFName_abs);
        PDFObj x = number(Pop());
        if (IsInt(x))
        {
            const int i = x.GetInt();
            // -2147483648 has no positive counterpart in 32 bits and negating it would overflow,
            // so abs and neg leave it unchanged.
            if ((!isAbs || i < 0) && i != INT_MIN) x.SetInt(-i);
        }
        else
        {
            const float f = static_cast<float>(x.GetFloat());
            if (!isAbs || f < 0) x.SetFloat(-f);
        }
        Push(x);
    }
    else if (name == PDFName(kPDFName_add) || name == PDFName(kPDFName_sub) || name == PDFName(kPDFName_mul))
    {
        // The result is computed twice: the float decides between integer and real, and the 64-bit
        // integer, which two 32-bit operands cannot overflow, gives the exact value. With a real
        // operand the integer is a 0 that Arithmetic ignores.
        const PDFObj b = number(Pop());
        const PDFObj a = number(Pop());
        const float x = static_cast<float>(a.GetFloat());
        const float y = static_cast<float>(b.GetFloat());
        if (name == PDFName(kPDFName_add))
            Push(Arithmetic(a, b, x + y, IsInt(a) && IsInt(b) ? int64_t(a.GetInt()) + b.GetInt() : 0));
        else if (name == PDFName(kPDFName_sub))
            Push(Arithmetic(a, b, x - y, IsInt(a) && IsInt(b) ? int64_t(a.GetInt()) - b.GetInt() : 0));
        else
            Push(Arithmetic(a, b, x * y, IsInt(a) && IsInt(b) ? int64_t(a.GetInt()) * b.GetInt() : 0));
    }
    else if (name == PDFName(kPDFName_atan))
    {
        // The denominator is on top. atan2 covers -180 to 180 degrees, and a negative angle is
        // moved up by a full turn: "-1 0 atan" gives -90 and then 270.
        const double den = PopNumber();
        const double num = PopNumber();
        double angle = std::atan2(num, den) * kRadToDeg;
        if (angle < 0) angle += 360;
        Push(PDFObj::NewFloat(static_cast<float>(angle)));
    }
    else if (name == PDFName(kPDFName_ceiling) || name == PDFName(kPDFName_floor) ||
             name == PDFName(kPDFName_round) || name == PDFName(kPDFName_truncate))
    {
        PDFObj x = number(Pop());
        // Integers are already whole and pass unchanged. A real stays a real: "3.7 floor" leaves
        // 3.0, which idiv would still refuse.
        if (!IsInt(x))
        {
            const float f = static_cast<float>(x.GetFloat());
            float r;
            if (name == PDFName(kPDFName_ceiling))
                r = std::ceil(f);
            else if (name == PDFName(kPDFName_floor))
                r = std::floor(f);
            else if (name == PDFName(kPDFName_round))
                r = std::copysign(std::floor(std::fabs(f) + 0.5f), f);
            else
                r = std::trunc(f);
            x.SetFloat(r);
        }
        Push(x);
    }
    else if (name == PDFName(kPDFName_cos) || name == PDFName(kPDFName_sin))
    {
        const double x = PopNumber() * kDegToRad;
        const double r = name == PDFName(kPDFName_cos) ? std::cos(x) : std::sin(x);
        Push(PDFObj::NewFloat(static_cast<float>(r)));
    }
    else if (name == PDFName(kPDFName_cvi))
    {
        const PDFObj x = number(Pop());
        // Cuts toward zero before Saturate applies the int limits: -3.7 gives -3.
        Push(IsInt(x) ? x : PDFObj::NewInteger(Saturate(std::trunc(x.GetFloat()))));
    }
    else if (name == PDFName(kPDFName_cvr))
        Push(PDFObj::NewFloat(static_cast<float>(PopNumber())));
    else if (name == PDFName(kPDFName_div))
    {
        // The quotient is a real for two integers as well: "7 2 div" gives 3.5. Negative zero is
        // also refused, since it compares equal to 0.
        const float b = static_cast<float>(PopNumber());
        const float a = static_cast<float>(PopNumber());
        if (b == 0) Error("divides by 0");
        Push(PDFObj::NewFloat(a / b));
    }
    else if (name == PDFName(kPDFName_exp))
    {
        // The exponent is on top: "-2 3 exp" gives -8. A negative base with a fractional exponent
        // gives 0, where std::pow would return a NaN.
        const double e = static_cast<float>(PopNumber());
        const double base = static_cast<float>(PopNumber());
        // A negative base with an integral exponent keeps the sign of an odd power.
        if (base < 0 && e != std::floor(e))
            Push(PDFObj::NewFloat(0.0f));
        else
            Push(PDFObj::NewFloat(static_cast<float>(std::pow(base, e))));
    }
    else if (name == PDFName(kPDFName_idiv) || name == PDFName(kPDFName_mod))
    {
        const int b = PopInteger();
        const int a = PopInteger();
        if (b == 0) Error("divides by 0");
        int r;
        // -2147483648 divided by -1 overflows an int, so -1 is handled apart: the unsigned
        // subtraction wraps around instead, and the remainder is 0. Other divisors cut toward
        // zero: -7 and 2 give -3 for idiv and -1 for mod.
        if (b == -1)
            r = name == PDFName(kPDFName_idiv) ? static_cast<int>(0u - static_cast<unsigned>(a)) : 0;
        else
            r = name == PDFName(kPDFName_idiv) ? a / b : a % b;
        Push(PDFObj::NewInteger(r));
    }
    else if (name == PDFName(kPDFName_ln) || name == PDFName(kPDFName_log))
    {
        const double x = static_cast<float>(PopNumber());
        // Written as a negated test so that a NaN fails it too.
        if (!(x > 0)) Error("takes a number above 0");
        Push(PDFObj::NewFloat(static_cast<float>(name == PDFName(kPDFName_ln) ? std::log(x) : std::log10(x))));
    }
    else if (name == PDFName(kPDFName_sqrt))
    {
        const float x = static_cast<float>(PopNumber());
        if (x < 0) Error("takes a number of at least 0");
        Push(PDFObj::NewFloat(std::sqrt(x)));
    }
    else if (name == PDFName(kPDFName_and) || name == PDFName(kPDFName_or) || name == PDFName(kPDFName_xor))
    {
        const PDFObj b = Pop();
        const PDFObj a = Pop();
        const int op = name == PDFName(kPDFName_and) ? 0 : (name == PDFName(kPDFName_or) ? 1 : 2);
        // Two booleans are combined logically, two integers bit by bit: 12 and 10 give 8 for and,
        // 14 for or, 6 for xor. A mixed pair is an error.
        if (IsBool(a) && IsBool(b))
        {
            const bool x = a.GetBool();
            const bool y = b.GetBool();
            Push(PDFObj::NewBoolean(op == 0 ? (x && y) : (op == 1 ? (x || y) : (x != y))));
        }
        else if (IsInt(a) && IsInt(b))
        {
            const int x = a.GetInt();
            const int y = b.GetInt();
            Push(PDFObj::NewInteger(op == 0 ? (x & y) : (op == 1 ? (x | y) : (x ^ y))));
        }
        else
            Error("takes two booleans or two integers");
    }
    else if (name == PDFName(kPDFName_bitshift))
    {
        // The bits shifted out are lost and those shifted in are 0: a shift by 32 or more
        // either way leaves none.
        const int s = PopInteger();
        // Unsigned, so that a right shift brings in zeros: "-1 -28 bitshift" gives 15, and "7 3
        // bitshift" gives 56.
        const uint32_t a = static_cast<uint32_t>(PopInteger());
        uint32_t r = 0;
        // C++ leaves a shift of a 32-bit value by 32 or more undefined, so such counts match
        // neither test and r stays 0.
        if (s >= 0 && s < 32)
            r = a << s;
        else if (s < 0 && s > -32)
            r = a >> -s;
        Push(PDFObj::NewInteger(static_cast<int32_t>(r)));
    }
    else if (name == PDFName(kPDFName_eq) || name == PDFName(kPDFName_ne))
    {
        const PDFObj b = Pop();
        const PDFObj a = Pop();
        if (a.GetType() == PDFObj::kArray || b.GetType() == PDFObj::kArray)
            Error("takes numbers or booleans, not a procedure");
        // A boolean equals only a boolean.
        const bool equal = IsBool(a) || IsBool(b)
                               ? IsBool(a) && IsBool(b) && a.GetBool() == b.GetBool()
                               : Equal(a, b);
        // A boolean against a number is no error, just unequal. Since ne is the plain opposite of
        // eq, a NaN is ne to itself.
        Push(PDFObj::NewBoolean(name == PDFName(kPDFName_eq) ? equal : !equal));
    }
    else if (name == PDFName(kPDFName_false))
        Push(PDFObj::NewBoolean(false));
    else if (name == PDFName(kPDFName_ge) || name == PDFName(kPDFName_gt) || name == PDFName(kPDFName_le) ||
             name == PDFName(kPDFName_lt))
    {
        const PDFObj b = number(Pop());
        const PDFObj a = number(Pop());
        // With a NaN the result is 2, which matches none of the tests below, so the four words all
        // give false.
        const int c = Compare(a, b);
        bool r;
        if (name == PDFName(kPDFName_ge))
            r = c == 0 || c == 1;
        else if (name == PDFName(kPDFName_gt))
            r = c == 1;
        else if (name == PDFName(kPDFName_le))
            r = c == 0 || c == -1;
        else
            r = c == -1;
        Push(PDFObj::NewBoolean(r));
    }
    else if (name == PDFName(kPDFName_not))
    {
        const PDFObj x = Pop();
        if (IsBool(x))
            Push(PDFObj::NewBoolean(!x.GetBool()));
        else if (IsInt(x))
            Push(PDFObj::NewInteger(~x.GetInt()));
        else
            Error("takes a boolean or an integer");
    }
    else if (name == PDFName(kPDFName_true))
        Push(PDFObj::NewBoolean(true));
    else if (name == PDFName(kPDFName_if))
    {
        // The procedure lies above the boolean. Both are off the stack before the procedure runs,
        // so it sees just the values beneath them.
        const PDFObj p = PopProcedure();
        if (PopBoolean()) Execute(p, depth + 1);
    }
    else if (name == PDFName(kPDFName_ifelse))
    {
        // The procedure for false is written last and is therefore on top.
        const PDFObj p2 = PopProcedure();
        const PDFObj p1 = PopProcedure();
        Execute(PopBoolean() ? p1 : p2, depth + 1);
    }
    else if (name == PDFName(kPDFName_copy))
    {
        const int n = PopInteger();
        if (n < 0) Error("takes a count of at least 0");
        // The count itself is already popped, so n is compared with the values beneath it.
        if (n > fStack.GetCount()) below("copies below the stack");
        Charge(n);
        // The height is fixed before the loop, because Push raises the count with each copy. "1 2
        // 2 copy" leaves 1 2 1 2.
        const int depthNow = fStack.GetCount();
        for (int i = depthNow - n; i < depthNow; ++i)
            Push(PDFObj(fStack[i]));
    }
    else if (name == PDFName(kPDFName_dup))
    {
        const PDFObj x = Pop();
        Push(x);
        Push(x);
    }
    else if (name == PDFName(kPDFName_exch))
    {
        const PDFObj b = Pop();
        const PDFObj a = Pop();
        Push(b);
        Push(a);
    }
    else if (name == PDFName(kPDFName_index))
    {
        const int n = PopInteger();
        // Counts from the top: 0 is the top value, 1 the one below it. The subtraction is done in
        // 64 bits so that a large negative n cannot overflow; it lands above the top and is
        // refused.
        const long long at = static_cast<long long>(fStack.GetCount()) - 1 - n;
        if (at < 0 || at >= fStack.GetCount()) below("reaches outside the stack");
        Push(PDFObj(fStack[static_cast<int>(at)]));
    }
    else if (name == PDFName(kPDFName_pop))
        Pop();
    else if (name == PDFName(kPDFName_roll))
    {
        int j = PopInteger();
        const int n = PopInteger();
        if (n < 0) Error("takes a count of at least 0");
        if (n > fStack.GetCount()) below("rolls below the stack");
        if (n > 0)
        {
            j %= n; // exact for every j, -2^31 too
            // The remainder keeps the sign of j, so a roll in the other direction becomes the
            // equal positive one: with n 3, a j of -1 turns into 2.
            if (j < 0) j += n;
            // Moving the top entry down j times is one rotation of the n entries.
            Charge(n);
            const int at = fStack.GetCount() - n;
            std::vector<PDFObj> part;
            part.reserve(static_cast<size_t>(n));
            for (int i = at; i < fStack.GetCount(); ++i)
                part.push_back(fStack[i]);
            // The last j entries move to the bottom of the group: 1 2 3 with n 3 and j 1 becomes 3
            // 1 2. The work is done on a copy, from which the stack slots are then overwritten.
            std::rotate(part.begin(), part.end() - j, part.end());
            for (int i = 0; i < n; ++i)
                fStack[at + i] = part[static_cast<size_t>(i)];
        }
    }
    else
        Error("is no word of a calculator program");
}

// Writes one trace line, lowest value first. With a name it shows the stack before that word and
// ends with the word; with null it shows the stack afterwards, marked by an arrow and followed by
// an empty line.
void PDFFunctionType4Trafo::WriteStack(char* name)
{
    KvStream* trace = fTrace.Get();
    if (trace == nullptr) return;
    KvString line;
    if (name != nullptr) line += "\t";
    else line += "-->\t";
    for (int i = 0; i < fStack.GetCount(); ++i)
    {
        if (i > 0) line += "\t";
        // Turning a value into text needs the document given by SetDoc. A traced run without one
        // ends here with error 20 as soon as the stack holds a value.
        if (fDoc.Get() == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
        line += fDoc.Get()->Object2Text(fStack[i]);
    }
    if (name != nullptr)
    {
        line += "\t";
        line += PDFName2String(name);
        line += "\n";
    }
    else
        line += "\n\n";
    *trace << line;
}

MapBraceStream::~MapBraceStream() = default;

// Replaces braces by brackets one for one, so the byte count stays that of the attached stream.
// The mapping knows no context and changes a brace inside a string too; CheckProgram refuses
// strings anyway.
void MapBraceStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    KvStream* attached = GetAttachedStream();
    if (attached == nullptr)
    {
        if (got != nullptr) *got = 0;
        return;
    }
    // Counted in a local variable, because got may be null and the mapping below needs the number.
    unsigned long n = 0;
    attached->Read(dst, count, &n);
    if (got != nullptr) *got = n;
    if (dst == nullptr) return;
    char* bytes = static_cast<char*>(dst);
    for (unsigned long i = 0; i < n && i < count; ++i)
    {
        if (bytes[i] == '{') bytes[i] = '[';
        else if (bytes[i] == '}') bytes[i] = ']';
    }
}
