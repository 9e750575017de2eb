/*
 * Evaluates text expressions by recursive descent, over plain numbers or matrices. GetToken keeps
 * one token of lookahead in fToken; expression, term, power and primary start with their first
 * token already read and leave the token after their operand there. Operators and calls go by name
 * to the virtual function(), while assigned variables stay in the evaluator from one run to the
 * next. Evaluate resets the counts of depth, held elements and work, which bound nesting, memory
 * and matrix calculation.
 */
#include "KvMath/KvEvaluate.h"

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvMath/KvNumberString.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvRandom.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
constexpr unsigned long kStringInvalid = 21;

// Multiply-adds a pseudo-inverse costs per h * w * max(h, w): the singular value
// decomposition and the products that follow it do 20 to 30 times the work of one
// product of that size.
constexpr double kPseudoInverseCost = 25;

[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

// Plain ASCII ranges, independent of the locale: other bytes end a name and cannot start a token.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The result of a division by 0 and of the reciprocal of 0; the evaluation goes on with it instead
// of stopping.
double NaN()
{
    return std::numeric_limits<double>::quiet_NaN();
}

// The evaluators' one random generator, seeded once per process so that "rnd" gives
// the same sequence on every run.
struct Generator
{
    KvRandom random{123456789};
    int lock = 0;
};
Generator& TheGenerator()
{
    static KvNeverDestroyed<Generator> generator;
    // The static runs the registration once, after the generator that holds the lock exists.
    static const bool known = (KvRegisterForkSpinLock(&generator->lock, kKvForkRankLeaf), true);
    (void)known;
    return *generator;
}
const bool kGeneratorBeforeFork = KvRegisterForkStatic([] { (void)TheGenerator(); });

double RandomBelow(double x)
{
    Generator& generator = TheGenerator();
    // Each draw advances the shared state, so evaluators in different threads take turns on one
    // sequence.
    const KvForkSpinLock guard(&generator.lock);
    return generator.random.Uniform(0.0, x);
}

} // namespace

// --- KvEvaluateBase ----------------------------------------------------------

template <class T> KvEvaluateBase<T>::DepthGuard::DepthGuard(KvEvaluateBase& e) : fE(e)
{
    // The check comes before the increment: when a constructor throws its destructor does not run,
    // and a count already raised would stay raised.
    if (fE.fDepth >= kMaxDepth) Fail(kFormatErr, __LINE__, "expression nested too deeply");
    ++fE.fDepth;
}

template <class T> KvEvaluateBase<T>::KvEvaluateBase() = default;

template <class T> KvEvaluateBase<T>::~KvEvaluateBase() = default;

// Variables are kept, so a new text can use what an earlier one assigned.
template <class T> void KvEvaluateBase<T>::SetString(const KvString& text)
{
    fText = text;
    fPosition = 0;
}

template <class T> T KvEvaluateBase<T>::Evaluate()
{
    T result = GetDefault();
    // Starting over here lets the same text be evaluated again, and clears work charged by a run
    // that ended in an error.
    fPosition = 0;
    fDepth = 0;
    fHeldElements = 0;
    fWork = 0;
    try
    {
        for (;;)
        {
            GetToken();
            // Empty statements are skipped, so blank lines and doubled separators do no harm. The
            // last statement gives the result: "a = 2; a * 3" yields 6, and a text without a
            // statement yields the default.
            if (fToken == kSeparator) continue;
            if (fToken == kEnd) break;
            result = expression();
            if (fToken == kEnd) break;
            // "1 2" ends up here, because a second operand may not follow the first without an
            // operator.
            if (fToken != kSeparator)
                Fail(kFormatErr, __LINE__, "statement not followed by a separator");
        }
    }
    catch (const std::bad_alloc&)
    {
        Fail(kMemFullErr, __LINE__, "no memory for the expression's values");
    }
    return result;
}

// The product is taken in double so that large dimensions cannot overflow an int. Plain numbers
// count 0 and so add nothing to the held total.
template <class T> double KvEvaluateBase<T>::Elements(const T& value)
{
    if constexpr (std::is_same_v<T, KvMatrix>)
        return static_cast<double>(value.Height()) * static_cast<double>(value.Width());
    else
        return 0.0;
}

// Only a check, made before a matrix is built: it adds nothing to the totals. The holds,
// GetParameterList and SetValue do the counting.
template <class T> void KvEvaluateBase<T>::ReserveElements(double elements) const
{
    if (fVariableElements + fHeldElements + elements > kMaxHeldElements)
        Fail(kArgErr, __LINE__, "expression values too large");
}

// Work adds up until Evaluate sets it back to 0, so many small operations reach the limit just as
// one large one does.
template <class T> void KvEvaluateBase<T>::ChargeWork(double work)
{
    fWork += work;
    if (fWork > fWorkLimit) Fail(kArgErr, __LINE__, "matrix work of the expression too large");
}

template <class T> T KvEvaluateBase<T>::EvaluateString(const KvString& text)
{
    SetString(text);
    return Evaluate();
}

template <class T> void KvEvaluateBase<T>::ClearValues()
{
    // The index goes first, because its entries point at elements of fVariables.
    fIndex.clear();
    fVariables.clear();
    fVariableElements = 0;
}

template <class T>
typename KvEvaluateBase<T>::Variable* KvEvaluateBase<T>::Find(std::string_view name) const
{
    // An empty index means there are still few variables, and a plain search serves; SetValue
    // builds the index at kIndexedVariables.
    if (fIndex.empty())
    {
        for (const Variable& v : fVariables)
            if (v.name == name) return const_cast<Variable*>(&v);
        return nullptr;
    }
    const auto it = fIndex.find(name);
    return it == fIndex.end() ? nullptr : it->second;
}

template <class T> void KvEvaluateBase<T>::SetValue(const KvString& name, const T& value)
{
    Variable* v = Find(View(name));
    if (v != nullptr)
    {
        // The old size is taken off here and the new one added at the end, so replacing a 10 x 10
        // matrix by a 2 x 2 one lowers the total by 96.
        fVariableElements -= Elements(v->value);
        v->value = value;
    }
    else
    {
        fVariables.push_back(Variable{std::string(View(name)), value});
        try
        {
            if (fVariables.size() >= kIndexedVariables)
            {
                // The first time all variables are entered, afterwards only the new one. The index
                // keeps addresses, so fVariables must be a container that leaves its elements in
                // place when one is added at the back.
                if (fIndex.empty())
                    for (Variable& each : fVariables)
                        fIndex.emplace(each.name, &each);
                else
                    fIndex.emplace(fVariables.back().name, &fVariables.back());
            }
        }
        catch (...)
        {
            // Without room for the index the variable is not kept either.
            fIndex.erase(fVariables.back().name);
            fVariables.pop_back();
            throw;
        }
    }
    fVariableElements += Elements(value);
}

template <class T> T KvEvaluateBase<T>::GetValue(const KvString& name) const
{
    const Variable* v = Find(View(name));
    if (v == nullptr)
    {
        const KvString message = KvString("Undefined: ") + name;
        Fail(kStringInvalid, __LINE__, message.c_str());
    }
    return v->value;
}

template <class T> bool KvEvaluateBase<T>::HasValue(const KvString& name) const
{
    return Find(View(name)) != nullptr;
}

template <class T> bool KvEvaluateBase<T>::FindToken(int code, const KvString& text)
{
    // Position, token and token text are saved and put back, also on an error, so the search can
    // run in the middle of an evaluation without disturbing it.
    const long position = fPosition;
    const int token = fToken;
    const KvString tokenText = fTokenText;
    bool found = false;
    try
    {
        fPosition = 0;
        for (;;)
        {
            GetToken();
            if (fToken == kEnd) break;
            // Only names and numbers carry a text; for other tokens the code alone decides.
            // Numbers are compared as written, so "1.0" does not match "1".
            if (fToken == code && ((code != kName && code != kNumber) || fTokenText == text))
            {
                found = true;
                break;
            }
        }
    }
    catch (...)
    {
        fPosition = position;
        fToken = token;
        fTokenText = tokenText;
        throw;
    }
    fPosition = position;
    fToken = token;
    fTokenText = tokenText;
    return found;
}

template <class T> char KvEvaluateBase<T>::GetChar() const
{
    // 0 marks the end, but a text may hold a zero byte itself, so callers that must tell the two
    // apart compare fPosition with the length as well.
    if (fPosition < 0 || fPosition >= fText.length()) return 0;
    return fText.c_str()[fPosition];
}

template <class T> char KvEvaluateBase<T>::NextChar()
{
    ++fPosition;
    return GetChar();
}

template <class T> double KvEvaluateBase<T>::GetDouble() const
{
    return KvNumberString::String2Double(fTokenText, 0);
}

template <class T> KvString KvEvaluateBase<T>::GetName()
{
    const long start = fPosition;
    char c = GetChar();
    // Used for numbers as well as names: "x.1" and "1e5" are each one token. A sign is not part of
    // it.
    while (fPosition < fText.length() && (IsLetter(c) || IsDigit(c) || c == '.'))
        c = NextChar();
    return fText.substr(start, fPosition - start);
}

template <class T> void KvEvaluateBase<T>::GetToken()
{
    fToken = kNoToken;
    const long length = fText.length();
    char c = GetChar();
    // Blanks and comments may alternate, hence the loop. A comment stops in front of its line end,
    // which is then read as a separator, so a comment still closes its statement.
    for (;;)
    {
        while (fPosition < length && (c == ' ' || c == '\t'))
            c = NextChar();
        if (fPosition < length && c == '#')
        {
            while (fPosition < length && c != '\n' && c != '\r')
                c = NextChar();
            continue;
        }
        break;
    }
    if (fPosition >= length)
    {
        fToken = kEnd;
        return;
    }
    if (IsLetter(c) || IsDigit(c) || c == '.')
    {
        // The first character alone decides: ".5" is a number, "a1" a name.
        fToken = IsLetter(c) ? kName : kNumber;
        fTokenText = GetName();
        return;
    }
    // Operators that may be followed by '=' to form a two-character token.
    struct Pair
    {
        char c;
        int single;
        int withEqual;
    };
    static constexpr Pair kPairs[] = {{'+', kPlus, kAddAssign},
                                      {'-', kMinus, kSubAssign},
                                      {'*', kTimes, kMulAssign},
                                      {'/', kDivide, kDivAssign},
                                      {'=', kAssign, kEqual}};
    for (const Pair& p : kPairs)
    {
        if (c == p.c)
        {
            // The first character is used up either way. Without a following '=' the next
            // character is left for the next token, so "a+b" gives '+' and then "b".
            if (NextChar() == '=' && fPosition < length)
            {
                NextChar();
                fToken = p.withEqual;
            }
            else
            {
                fToken = p.single;
            }
            return;
        }
    }
    switch (c)
    {
    // Line ends, commas and semicolons are one token, so each of them can separate statements,
    // arguments or matrix rows.
    case '\n':
    case '\r':
    case ',':
    case ';':
        fToken = kSeparator;
        break;
    case '[':
        fToken = kOpenBracket;
        break;
    case ']':
        fToken = kCloseBracket;
        break;
    case '(':
        fToken = kOpenParen;
        break;
    case ')':
        fToken = kCloseParen;
        break;
    case '^':
        fToken = kPower;
        break;
    case '<':
        fToken = kLess;
        break;
    case '>':
        fToken = kGreater;
        break;
    case '!':
        fToken = kNot;
        break;
    case '~':
        fToken = kTilde;
        break;
    default:
        Fail(kFormatErr, __LINE__, "character that starts no token");
    }
    // Steps over the single character read above, so that the next call starts behind it.
    NextChar();
}

// Sums and comparisons share one level and group from the left: "1 < 2 + 3" is (1 < 2) + 3 and
// gives 4. Parentheses are needed to compare with a sum.
template <class T> T KvEvaluateBase<T>::expression()
{
    T left = term();
    for (;;)
    {
        const char* op = fToken == kPlus      ? "+"
                         : fToken == kMinus   ? "-"
                         : fToken == kEqual   ? "=="
                         : fToken == kLess    ? "<"
                         : fToken == kGreater ? ">"
                                              : nullptr;
        if (op == nullptr) return left;
        GetToken();
        KvArray<T> args;
        args.AddBack(left);
        {
            // The left value stays in memory while the right side is evaluated, so it counts as
            // held. The block ends the hold before function() runs, which counts its arguments
            // itself.
            HoldGuard hold(*this, left);
            args.AddBack(term());
        }
        left = function(op, args);
    }
}

// Groups from the left: "8 / 4 / 2" is 1.
template <class T> T KvEvaluateBase<T>::term()
{
    T left = power();
    for (;;)
    {
        const char* op = fToken == kTimes ? "*" : fToken == kDivide ? "/" : nullptr;
        if (op == nullptr) return left;
        GetToken();
        KvArray<T> args;
        args.AddBack(left);
        {
            HoldGuard hold(*this, left);
            args.AddBack(power());
        }
        left = function(op, args);
    }
}

template <class T> T KvEvaluateBase<T>::power()
{
    DepthGuard guard(*this);
    T left = primary();
    while (fToken == kPower)
    {
        GetToken();
        KvArray<T> args;
        args.AddBack(left);
        {
            HoldGuard hold(*this, left);
            // Calling power() again for the exponent groups from the right: "2 ^ 3 ^ 2" is 2 ^ 9 =
            // 512. Each further '^' is one more level of recursion, which the guard above counts.
            args.AddBack(power());
        }
        left = function("^", args);
    }
    return left;
}

template <class T> T KvEvaluateBase<T>::primary()
{
    // Parentheses, signs, arguments and assignments all recurse through here, so this guard bounds
    // their nesting too.
    DepthGuard guard(*this);
    switch (fToken)
    {
    case kNumber:
    {
        T value = number();
        GetToken();
        return value;
    }
    case kOpenBracket:
    {
        T value = array();
        // array() stops on the ']' itself, and this reads the token after it, as the callers
        // expect.
        GetToken();
        return value;
    }
    case kOpenParen:
    {
        GetToken();
        T value = expression();
        if (fToken != kCloseParen) Fail(kFormatErr, __LINE__, "missing ')'");
        GetToken();
        return value;
    }
    case kPlus:
    case kMinus:
    case kNot:
    case kTilde:
    {
        const char* op = fToken == kPlus    ? "+"
                         : fToken == kMinus ? "-"
                         : fToken == kNot   ? "!"
                                            : "~";
        GetToken();
        KvArray<T> args;
        // The operand is a primary, so a sign binds tighter than '^': "-2 ^ 2" is (-2) ^ 2 = 4.
        args.AddBack(primary());
        return function(op, args);
    }
    case kName:
    {
        // Copied because the next GetToken may overwrite fTokenText.
        const KvString name = fTokenText;
        GetToken();
        switch (fToken)
        {
        case kOpenParen:
        {
            KvArray<T> args;
            GetParameterList(args);
            T value = function(name, args);
            GetToken();
            return value;
        }
        case kAssign:
        {
            GetToken();
            // The right side is a whole expression even inside a larger one: "1 + a = 2 + 3" sets
            // a to 5 and gives 6.
            T value = expression();
            SetValue(name, value);
            return value;
        }
        case kAddAssign:
        case kSubAssign:
        case kMulAssign:
        case kDivAssign:
        {
            // The operator has to be picked before the next GetToken replaces fToken. With a = 2,
            // "a *= 3 + 1" stores 8.
            const char* op = fToken == kAddAssign   ? "+"
                             : fToken == kSubAssign ? "-"
                             : fToken == kMulAssign ? "*"
                                                    : "/";
            // The variable is read first: an undefined one fails before the right
            // side runs.
            KvArray<T> args;
            args.AddBack(GetValue(name));
            GetToken();
            args.AddBack(expression());
            T value = function(op, args);
            SetValue(name, value);
            return value;
        }
        default:
            return GetValue(name);
        }
    }
    default:
        Fail(kFormatErr, __LINE__, "unexpected token");
    }
}

template <class T> void KvEvaluateBase<T>::GetParameterList(KvArray<T>& args)
{
    if (fToken != kOpenParen) Fail(kFormatErr, __LINE__, "missing '('");
    // The arguments read so far are held while the next one is evaluated.
    struct Held
    {
        KvEvaluateBase& e;
        double elements = 0;
        // The destructor gives the elements back on an error as well as at the end. The arguments
        // then no longer count as held, and function() adds them up itself.
        ~Held() { e.fHeldElements -= elements; }
    } held{*this};
    // At least one argument is read, so "f()" fails in primary() on the ')'.
    do
    {
        GetToken();
        args.AddBack(expression());
        const double elements = Elements(args[args.GetCount() - 1]);
        held.elements += elements;
        fHeldElements += elements;
    } while (fToken == kSeparator);
    if (fToken != kCloseParen) Fail(kFormatErr, __LINE__, "argument list without ')'");
}

// The defaults of function(), number() and array() fail, so a derived evaluator overrides just the
// ones it supports.
template <class T> T KvEvaluateBase<T>::function(const KvString&, const KvArray<T>&)
{
    Fail(kUndefProc, __LINE__, "no functions in this evaluator");
}

template <class T> T KvEvaluateBase<T>::number()
{
    Fail(kUndefProc, __LINE__, "no numbers in this evaluator");
}

template <class T> T KvEvaluateBase<T>::array()
{
    Fail(kUndefProc, __LINE__, "no matrix literals in this evaluator");
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here.
template class KvEvaluateBase<double>;
template class KvEvaluateBase<KvMatrix>;

// --- KvEvaluateDouble --------------------------------------------------------

KvEvaluateDouble::KvEvaluateDouble() = default;

double KvEvaluateDouble::number()
{
    return GetDouble();
}

double KvEvaluateDouble::GetDefault() const
{
    return 0.0;
}

double KvEvaluateDouble::function(const KvString& name, const KvArray<double>& args)
{
    return Apply(name, args);
}

// Chooses by argument count before name, so "-" negates one argument and subtracts two. The matrix
// evaluator calls it as well, for functions of a 1 x 1 matrix.
double KvEvaluateDouble::Apply(const KvString& name, const KvArray<double>& args)
{
    const int n = args.GetCount();
    if (n == 1)
    {
        const double x = args[0];
        if (name == "+") return x;
        if (name == "-") return -x;
        if (name == "!") return x == 0 ? NaN() : 1.0 / x;
        if (name == "~") return x;
        if (name == "exp") return std::exp(x);
        if (name == "sin") return std::sin(x);
        if (name == "cos") return std::cos(x);
        if (name == "tan") return std::tan(x);
        if (name == "abs" || name == "fabs") return std::fabs(x);
        if (name == "log") return std::log(x);
        if (name == "log10") return std::log10(x);
        if (name == "sqrt") return std::sqrt(x);
        // trunc cuts towards 0, so the sign stays: -2.25 gives -0.25.
        if (name == "frac") return x - std::trunc(x);
        if (name == "rnd") return RandomBelow(x);
    }
    if (n == 2)
    {
        const double a = args[0], b = args[1];
        if (name == "+") return a + b;
        if (name == "-") return a - b;
        if (name == "*") return a * b;
        if (name == "/") return b == 0 ? NaN() : a / b;
        if (name == "^" || name == "pow") return std::pow(a, b);
        // Comparisons give 1 or 0, which "if" below can take as its condition.
        if (name == "<") return a < b ? 1.0 : 0.0;
        if (name == ">") return a > b ? 1.0 : 0.0;
        if (name == "==") return a == b ? 1.0 : 0.0;
        if (name == "atan2") return std::atan2(a, b);
    }
    if (n >= 1)
    {
        if (name == "min" || name == "max")
        {
            const bool min = name == "min";
            double r = args[0];
            // A NaN after the first argument loses the comparison and is passed over; as the first
            // argument it stays the result.
            for (int i = 1; i < n; ++i)
                if (min ? args[i] < r : args[i] > r) r = args[i];
            return r;
        }
        // "norm" is the mean of its arguments, like "avg" (not a vector norm):
        // expressions stored in profiles and options rely on that meaning.
        if (name == "sum" || name == "avg" || name == "norm")
        {
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                s += args[i];
            return name == "sum" ? s : s / n;
        }
    }
    if (n == 3)
    {
        const double x = args[0], a = args[1], b = args[2];
        if (name == "limit")
        {
            // The two bounds may come in either order: limit(5, 0, 3) and limit(5, 3, 0) both give
            // 3.
            if (a > x && b > x) return std::min(a, b);
            if (a < x && b < x) return std::max(a, b);
            return x;
        }
        // Both branches have been evaluated by now, including their assignments; only the value is
        // chosen here. A NaN condition takes the second branch.
        if (name == "if") return std::fabs(x) >= 0.5 ? a : b;
    }
    const KvString message = KvString("Unknown function: ") + name;
    Fail(kUndefProc, __LINE__, message.c_str());
}

// --- KvEvaluateMatrix --------------------------------------------------------

KvEvaluateMatrix::KvEvaluateMatrix() = default;

KvMatrix KvEvaluateMatrix::GetDefault() const
{
    return KvMatrix();
}

bool KvEvaluateMatrix::isDouble(const KvMatrix& m) const
{
    return m.Height() == 1 && m.Width() == 1;
}

KvMatrix KvEvaluateMatrix::doubleToMatrix(double x) const
{
    KvMatrix m(1, 1, 0);
    m.Value(0, 0) = x;
    return m;
}

KvMatrix KvEvaluateMatrix::number()
{
    return doubleToMatrix(GetDouble());
}

KvMatrix KvEvaluateMatrix::array()
{
    return GetMatrix();
}

KvString KvEvaluateMatrix::MatrixToString(const KvMatrix& m, const char* format) const
{
    // The blank in the format is what separates the values, so a format of the caller's needs one
    // too. The default prints "[ 1 2; 3 4 ]", which GetMatrix can read back.
    if (format == nullptr) format = " %g";
    KvString text("[");
    for (int r = 0; r < m.Height(); ++r)
    {
        if (r > 0) text += ";";
        for (int c = 0; c < m.Width(); ++c)
            KvAppendDouble(text, format, m.Value(r, c));
    }
    text += " ]";
    return text;
}

KvMatrix KvEvaluateMatrix::GetMatrix()
{
    if (fToken != kOpenBracket) Fail(kFormatErr, __LINE__, "matrix literal without '['");
    // The elements are gathered row by row and the matrix is built once at the end.
    KvArray<double> values;
    int columns = 1, rows = 1;
    GetToken();
    for (int i = 0;; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            // Elements are primaries, not expressions, so blanks can separate them: "[1 -2]" has
            // two elements, and so has "[1+2]", while "[(1+2)]" has one.
            const KvMatrix element = primary();
            if (!isDouble(element)) Fail(kWrongDataType, __LINE__, "matrix element is no number");
            values.AddBack(element.Value(0, 0));
            // The first row sets the width: columns grows as long as neither a separator nor ']'
            // follows. Later rows must match it; a shorter one fails in primary() on the
            // separator, a longer one at the check for ']'.
            if (i == 0 && fToken != kSeparator && fToken != kCloseBracket) ++columns;
        }
        if (fToken != kSeparator) break;
        ++rows;
        GetToken();
    }
    if (fToken != kCloseBracket) Fail(kFormatErr, __LINE__, "matrix literal without ']'");
    // Checked before the matrix is allocated.
    ReserveElements(static_cast<double>(rows) * columns);
    KvMatrix m(rows, columns, 0);
    for (int k = 0; k < rows * columns; ++k)
        m.Buffer()[k] = values[k];
    return m;
}

KvMatrix KvEvaluateMatrix::function(const KvString& name, const KvArray<KvMatrix>& args)
{
    const int n = args.GetCount();
    // The arguments stay alive while the result is built: both count against the
    // values an evaluation may hold.
    double argElements = 0;
    for (int i = 0; i < n; ++i)
        argElements += Elements(args[i]);
    // Every element a result holds is work too, so a text repeating cheap operations on
    // a large matrix is bounded like one repeating a product.
    const auto reserve = [&](double result) {
        // The memory limit is checked before the work is charged, and both before the operation
        // starts.
        ReserveElements(argElements + result);
        ChargeWork(result);
    };
    if (n == 1)
    {
        const KvMatrix& a = args[0];
        const double h = a.Height(), w = a.Width();
        if (name == "+") return a;
        if (name == "-")
        {
            reserve(h * w);
            return -1.0 * a;
        }
        if (name == "!")
        {
            // The result and the decomposition's work space.
            ChargeWork(kPseudoInverseCost * h * w * std::max(h, w));
            reserve(3 * h * w);
            return a.PseudoInv(1e-6);
        }
        if (name == "~") return a;
        if (name == "inv")
        {
            ChargeWork(h * w * std::max(h, w));
            reserve(2 * h * w);
            return a.Inv(true);
        }
        if (name == "trans")
        {
            reserve(h * w);
            return ~a;
        }
        // These read the whole matrix but return one number, so the reading is charged as work and
        // no elements are reserved.
        if (name == "min" || name == "max" || name == "sum" || name == "avg") ChargeWork(h * w);
        if (name == "min") return doubleToMatrix(a.Min());
        if (name == "max") return doubleToMatrix(a.Max());
        if (name == "sum") return doubleToMatrix(a.Sum());
        if (name == "avg") return doubleToMatrix(a.Average());
        static const char* const kScalar[] = {"exp", "sin",   "cos",  "tan",  "abs", "fabs",
                                              "log", "log10", "sqrt", "frac", "rnd"};
        for (const char* f : kScalar)
        {
            if (name == f)
            {
                // Fails with a message of its own, where falling through would call a known
                // function unknown.
                if (!isDouble(a)) Fail(kUndefProc, __LINE__, "scalar function of a matrix");
                KvArray<double> x;
                x.AddBack(a.Value(0, 0));
                return doubleToMatrix(KvEvaluateDouble::Apply(name, x));
            }
        }
    }
    if (n == 2)
    {
        const KvMatrix& a = args[0];
        const KvMatrix& b = args[1];
        const bool aScalar = isDouble(a), bScalar = isDouble(b);
        const double aElements = Elements(a), bElements = Elements(b);
        if (name == "+" || name == "-")
        {
            reserve(aElements);
            // Only a 1 x 1 matrix on the right is passed on as a plain number; on the left it goes
            // into the matrix operation as it is.
            if (name == "+") return bScalar ? a + b.Value(0, 0) : a + b;
            return bScalar ? a - b.Value(0, 0) : a - b;
        }
        if (name == "*")
        {
            // Tested before the general product, so a 1 x 1 factor goes with a matrix of whatever
            // shape.
            if (aScalar)
            {
                reserve(bElements);
                return a.Value(0, 0) * b;
            }
            reserve(bScalar ? aElements : static_cast<double>(a.Height()) * b.Width());
            if (bScalar) return b.Value(0, 0) * a;
            // A 2 x 3 times a 3 x 4 matrix costs 2 * 3 * 4 = 24 multiply-adds and gives 8
            // elements.
            ChargeWork(static_cast<double>(a.Height()) * a.Width() * b.Width());
            return a * b;
        }
        if (name == "/")
        {
            if (bScalar)
            {
                reserve(aElements);
                return a / b.Value(0, 0);
            }
            // a / b is the pseudo-inverse of b times a, in that order, so it solves b x = a in the
            // least-squares sense. With b 4 x 3 and a 4 x 2 the inverse is 3 x 4 and the result 3
            // x 2, which needs b and a of equal height.
            const double h = b.Height(), w = b.Width();
            ChargeWork(kPseudoInverseCost * h * w * std::max(h, w));
            // The pseudo-inverse (w x h, with its work space) and the product.
            reserve(3 * bElements + w * a.Width());
            ChargeWork(w * h * a.Width());
            const KvMatrix inverse = b.PseudoInv(1e-6);
            return inverse * a;
        }
        if (name == "^")
        {
            if (!bScalar) Fail(kUndefProc, __LINE__, "matrix power with a matrix exponent");
            reserve(aElements);
            return a ^ b.Value(0, 0);
        }
        if (name == "==")
        {
            ChargeWork(std::min(aElements, bElements));
            // One number for the whole comparison, not one per element.
            return doubleToMatrix(a == b ? 1.0 : 0.0);
        }
        // A variable written like a call with two arguments reads one element, row first and
        // counted from 0: m(0, 1) is the second element of the first row.
        if (HasValue(name))
        {
            if (!aScalar || !bScalar) Fail(kWrongDataType, __LINE__, "element index is no number");
            const KvMatrix v = GetValue(name);
            // Adding 0.5 rounds calculated indices to the nearest whole number: 1.6 reads row 2.
            const double r = std::trunc(a.Value(0, 0) + 0.5);
            const double c = std::trunc(b.Value(0, 0) + 0.5);
            // The range is tested in double before the casts, because converting a value outside
            // int is undefined. The negated form also refuses NaN.
            if (!(r >= 0 && r < v.Height() && c >= 0 && c < v.Width()))
                Fail(kIndexError, __LINE__, "element index outside the matrix");
            return doubleToMatrix(v.Value(static_cast<int>(r), static_cast<int>(c)));
        }
    }
    // Reached for unknown names and also for known ones with a count of arguments not handled
    // above, such as "min" of two matrices.
    const KvString message = KvString("Unknown function: ") + name;
    Fail(kUndefProc, __LINE__, message.c_str());
}
