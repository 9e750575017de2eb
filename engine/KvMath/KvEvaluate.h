#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"

// Interpreter of the engine's small arithmetic language: statements separated by ',',
// ';' or line ends; numbers, variables (case-sensitive names of letters, digits and
// '.'), assignments "=", "+=", "-=", "*=", "/=", the operators + - * / ^ == < > and
// the unary + - ! ~, parentheses, function calls and '#' comments to the line end.
// A recursive-descent parser that evaluates while it parses:
//   expression: term { (+ | - | == | < | >) term }     (comparisons share the level of +)
//   term:       power { (* | /) power }
//   power:      primary [ ^ power ]                    (right-associative)
//   primary:    number | [matrix] | ( expression ) | unary primary
//               | name ( arguments ) | name = expression | name op= expression | name
// Unary operators bind tighter than "^": "-2^2" is 4. Nesting deeper than
// kMaxDepth levels is error 19 (FormatErr), so hostile text cannot exhaust the stack;
// the matrix values one evaluator holds are bounded by kMaxHeldElements (error 3), and
// memory running out during an evaluation is error 4 (MemFullErr).
// Variables persist across evaluations until ClearValues.
template <class T> class KvEvaluateBase
{
public:
    // Token codes.
    enum
    {
        kEnd = 0,
        kSeparator = 1,
        kName = 2,
        kNumber = 3,
        kOpenBracket = 4,
        kCloseBracket = 5,
        kOpenParen = 6,
        kCloseParen = 7,
        kAssign = 8,
        kAddAssign = 9,
        kSubAssign = 10,
        kMulAssign = 11,
        kDivAssign = 12,
        kPlus = 13,
        kMinus = 14,
        kTimes = 15,
        kDivide = 16,
        kPower = 17,
        kEqual = 18,
        kLess = 19,
        kGreater = 20,
        kNot = 21,
        kTilde = 22,
        kNoToken = -1
    };

    // Deepest nesting of primaries and powers an expression may reach.
    enum
    {
        kMaxDepth = 256
    };
    // Most matrix elements (8 bytes each) an evaluator may hold at once in its
    // variables and in the values of an evaluation under way: 128 MiB.
    static constexpr double kMaxHeldElements = 16.0 * 1024 * 1024;
    // Most multiply-adds the matrix operations of one evaluated text may cost together
    // (a product h x k by k x w costs h * k * w, a pseudo-inverse 25 times its size
    // cubed, every element of a result one); beyond it the text fails with error 3, so
    // a short hostile text cannot keep the evaluator busy for long.
    static constexpr double kMaxMatrixWork = 2e8;

    KvEvaluateBase();
    virtual ~KvEvaluateBase();

    // Sets the text and the position to 0.
    virtual void SetString(const KvString& text);
    // Evaluates every statement and returns the value of the last one (GetDefault()
    // for a text without statements).
    virtual T Evaluate();
    virtual T EvaluateString(const KvString& text);
    virtual void ClearValues();
    virtual void SetValue(const KvString& name, const T& value);
    // A variable never set: error 21 (StringInvalid) "Undefined: <name>".
    virtual T GetValue(const KvString& name) const;
    // Whether a token of code occurs in the text (for names and numbers with the token
    // text text); a character that starts no token: error 19. Position and token are
    // kept.
    virtual bool FindToken(int code, const KvString& text);

    // True when a variable of that name is set.
    bool HasValue(const KvString& name) const;
    // The matrix work charged by the text evaluated last (or being evaluated).
    double GetWork() const { return fWork; }
    // The bound of one text's work (kMaxMatrixWork unless set).
    void SetWorkLimit(double limit) { fWorkLimit = limit; }

protected:
    virtual void GetToken();
    virtual T expression();
    virtual T term();
    virtual T power();
    virtual T primary();
    // Operator or function name applied to its arguments.
    virtual T function(const KvString& name, const KvArray<T>& args);
    virtual T number();
    virtual T array();
    virtual char GetChar() const;
    virtual char NextChar();
    virtual T GetDefault() const = 0;
    virtual double GetDouble() const;
    virtual KvString GetName();
    virtual void GetParameterList(KvArray<T>& args);

    // Refuses, with error 3 (ArgErr), an operation whose inputs and result would take
    // the values the evaluator holds (variables, operands waiting for their partner,
    // arguments read so far) beyond kMaxHeldElements matrix elements. A number counts
    // as no element.
    void ReserveElements(double elements) const;
    // Adds the work to the text's total; beyond kMaxMatrixWork error 3 (ArgErr).
    void ChargeWork(double work);
    static double Elements(const T& value);

    // Counts a value as held for the lifetime of the object (an operand or argument
    // waiting while the next one is evaluated).
    class HoldGuard
    {
    public:
        HoldGuard(KvEvaluateBase& e, const T& value) : fE(e), fElements(Elements(value))
        {
            fE.fHeldElements += fElements;
        }
        ~HoldGuard() { fE.fHeldElements -= fElements; }
        HoldGuard(const HoldGuard&) = delete;
        HoldGuard& operator=(const HoldGuard&) = delete;

    private:
        KvEvaluateBase& fE;
        double fElements;
    };

    // Counts one level of nesting for the lifetime of the object; beyond kMaxDepth
    // error 19.
    class DepthGuard
    {
    public:
        explicit DepthGuard(KvEvaluateBase& e);
        ~DepthGuard() { --fE.fDepth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        KvEvaluateBase& fE;
    };

    // The variables in the order they were first set. A few (the channels of a colour
    // transform) are found by comparing names; from kIndexedVariables on, a hash index
    // finds them, so that a text of many assignments runs in linear time. The deque
    // keeps entries in place, so the index may view their names.
    struct Variable
    {
        std::string name;
        T value;
    };
    enum
    {
        kIndexedVariables = 9
    };
    static std::string_view View(const KvString& name)
    {
        return std::string_view(name.c_str(), static_cast<size_t>(name.length()));
    }
    // The variable of that name, or null.
    Variable* Find(std::string_view name) const;

    std::deque<Variable> fVariables;
    std::unordered_map<std::string_view, Variable*> fIndex;
    int fToken = kSeparator;
    KvString fTokenText;
    KvString fText;
    long fPosition = 0;
    int fDepth = 0;
    double fVariableElements = 0; // elements of all variables
    double fHeldElements = 0;     // elements of the operands held by HoldGuard
    double fWork = 0;             // matrix work of the text evaluated so far
    double fWorkLimit = kMaxMatrixWork;
};

// The language over doubles: "/" and "!" give NaN for a zero divisor, comparisons
// give 1 or 0, and the functions exp sin cos tan abs fabs log log10 sqrt frac rnd
// (one argument), atan2 pow (two), min max sum avg norm (any), limit if (three).
class KvEvaluateDouble : public KvEvaluateBase<double>
{
public:
    KvEvaluateDouble();

    // The function table of the double evaluator, for one argument list; a name not
    // in the table for that count: error 1 (UndefProc).
    static double Apply(const KvString& name, const KvArray<double>& args);

protected:
    double function(const KvString& name, const KvArray<double>& args) override;
    double number() override;
    double GetDefault() const override;
};

// The language over KvMatrix values: numbers are 1 x 1 matrices, "[1 2; 3 4]" is a
// matrix literal (blanks separate elements, ',' ';' and line ends rows), the
// operators work on matrices (products, pseudo-inverse division, element powers) and
// V(r, c) reads an element of the variable V.
class KvEvaluateMatrix : public KvEvaluateBase<KvMatrix>
{
public:
    KvEvaluateMatrix();

    // "[", each row's elements printed with format (default " %g") and rows joined by
    // ";", then " ]": "[ 1 2; 3 4 ]".
    virtual KvString MatrixToString(const KvMatrix& m, const char* format = nullptr) const;
    virtual bool isDouble(const KvMatrix& m) const;
    virtual KvMatrix doubleToMatrix(double x) const;
    // Reads a matrix literal; the current token must be "[".
    virtual KvMatrix GetMatrix();

protected:
    KvMatrix function(const KvString& name, const KvArray<KvMatrix>& args) override;
    KvMatrix number() override;
    KvMatrix array() override;
    KvMatrix GetDefault() const override;
};
