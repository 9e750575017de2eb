/*
 * Runs short texts through the number parser and the scalar and matrix expression evaluators and
 * checks the value, the printed matrix or the error code that comes back, where code 0 means that
 * the text evaluated. The table cases take a fresh evaluator, so no variable leaks from one text
 * into the next. Tests that keep one evaluator depend on the order of their statements, because
 * variables outlive a text while the work count starts again with the next one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "KvCore/KvString.h"
#include "KvMath/KvEvaluate.h"
#include "KvMath/KvNumberString.h"
#include "TestSupport.h"

namespace file_KvEvaluateTest
{

namespace
{
double Eval(const char* text)
{
    KvEvaluateDouble e;
    return e.EvaluateString(text);
}

unsigned long EvalError(const char* text, std::string* message = nullptr)
{
    KvEvaluateDouble e;
    return ErrorOf([&] { e.EvaluateString(text); }, message);
}

std::string Show(const KvMatrix& m)
{
    KvEvaluateMatrix e;
    return e.MatrixToString(m).c_str();
}
} // namespace

TEST(KvNumberString, String2DoubleReadsEveryBase)
{
    // Base 0 takes the base from the prefix, 0x for 16 and 0b for 2, and is decimal otherwise, so
    // "010" is 10 and not octal 8. A comma serves as decimal point, and a second point is skipped.
    // Digits after the point follow the base: "1.1" in base 2 is 1 + 1/2 = 1.5.
    struct Case
    {
        const char* text;
        int base;
        double value;
    } cases[] = {
        {"12.5", 0, 12.5},  {"0x1F", 0, 31},      {"0X1f", 0, 31},   {"0b101", 0, 5},
        {"010", 0, 10},     {" \t-7\r\n", 0, -7}, {"+3", 0, 3},      {"", 0, 0},
        {"  ", 0, 0},       {".5", 0, 0.5},       {"0.3", 0, 0.3},   {"1,25", 0, 1.25},
        {"1.2.5", 0, 1.25}, {"ff", 16, 255},      {"z", 36, 35},     {"Z", 36, 35},
        {"a", 11, 10},      {"A", 11, 10},        {"12 34", 0, 12},  {"0x", 0, 0},
        {"1.1", 2, 1.5},    {"0b1.1", 0, 1.5},    {"-0x10", 0, -16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvNumberString::String2Double(c.text, c.base), c.value) << c.text;
    // There is no exponent syntax, so the e of "1.5e3" is a bad digit. The 9 needs base 8 to be
    // one, and a sign without digits reads as 0 instead of failing.
    for (const char* bad : {"1.5e3", "12a", "0b102", "0x1G", "9", "-"})
    {
        const int base = std::string(bad) == "9" ? 8 : 0;
        if (std::string(bad) == "-")
            EXPECT_EQ(KvNumberString::String2Double(bad, 0), 0.0);
        else
            EXPECT_EQ(ErrorOf([&] { KvNumberString::String2Double(bad, base); }), 19u) << bad;
    }
    EXPECT_EQ(ErrorOf([] { KvNumberString::String2Double("1", 37); }), 3u);
    // Out-of-range values are no error: 400 nines pass the largest double, about 1.8e308, and give
    // infinity, while 1e-401 lies under the smallest and gives 0.
    EXPECT_EQ(KvNumberString::String2Double(std::string(400, '9').c_str(), 0), HUGE_VAL);
    EXPECT_EQ(KvNumberString::String2Double(("0." + std::string(400, '0') + "1").c_str(), 0), 0.0);
    EXPECT_DOUBLE_EQ(KvNumberString::String2Double("123456789012345678901234", 0),
                     1.2345678901234568e23);
}

TEST(KvEvaluateDouble, GrammarAndOperators)
{
    // The rows fix an unusual precedence. A sign binds tighter than ^, so -2^2 is (-2)^2 = 4, and
    // a comparison binds tighter than +, so 1 < 2 + 3 is 1 + 3 = 4. Powers group from the right,
    // giving 2^9 = 512. Operands run left to right: in 1 + (x = 4) * x the assignment comes first,
    // giving 1 + 4 * 4 = 17.
    struct Case
    {
        // Some functions differ from what their names suggest: norm is a mean (3.5 for 3 and 4,
        // not 5), ! is the reciprocal, and limit also works with its bounds swapped. The condition
        // of if is not a plain test against zero, as 0.4 picks the second branch and -0.5 the
        // first.
        const char* text;
        double value;
    } cases[] = {
        {"-2^2", 4},
        {"2^3^2", 512},
        {"1 < 2 + 3", 4},
        {"(1 < 2) + 3", 4},
        {"3 > 2 == 1", 1},
        {"2 * 3 + 4 * 5", 26},
        {"10 - 4 - 3", 3},
        {"2 ^ -1", 0.5},
        {"12 / 4 / 3", 1},
        {"a = b = 3; a + b", 6},
        {"a = 2; a += 3; a *= 4; a -= 1; a /= 2", 9.5},
        {"1 + (x = 4) * x", 17},
        {"max(1, 5, 3)", 5},
        {"min(1, 5, 3)", 1},
        {"max(7)", 7},
        {"avg(4)", 4},
        {"1 < 1", 0},
        {"2 < 1", 0},
        {"2 > 2", 0},
        {"2 > 1", 1},
        {"1 == 2", 0},
        {"2 == 2", 1},
        {"min(4; 2\n 8)", 2},
        {"sum(1, 2, 3, 4)", 10},
        {"avg(1, 2, 3)", 2},
        {"norm(1, 2, 3)", 2},
        {"norm(3, 4)", 3.5},
        {"limit(5, 0, 1)", 1},
        {"limit(-5, 0, 1)", 0},
        {"limit(0.5, 0, 1)", 0.5},
        {"limit(0.5, 1, 0)", 0.5},
        {"if(0.4, 10, 20)", 20},
        {"if(-0.5, 10, 20)", 10},
        {"pow(2, 10)", 1024},
        {"atan2(1, 1) * 4", std::atan2(1.0, 1.0) * 4},
        {"frac(-2.75)", -0.75},
        {"abs(-3) + fabs(-4)", 7},
        {"log10(1000)", 3},
        {"log(exp(2))", 2},
        {"sqrt(16)", 4},
        {"sin(0) + cos(0) + tan(0)", 1},
        {"!4", 0.25},
        {"~-3", -3},
        {"+-+2", -2},
        {"", 0},
        {"# only a comment\n;;,\r\n", 0},
        {"1; 2; 3", 3},
        {"1 # trailing comment", 1},
        {"0x1F", 31},
        {"010", 10},
        {"x.1 = 2; x.1 * 2", 4},
        {"A = 1; a = 2; A", 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Eval(c.text), c.value) << c.text;
    // Dividing by zero gives NaN, neither infinity nor an error. NaN is unequal to itself, so
    // these texts cannot stand in the table above.
    EXPECT_TRUE(std::isnan(Eval("1/0")));
    EXPECT_TRUE(std::isnan(Eval("!0")));
    EXPECT_TRUE(std::isnan(Eval("x = 0; 5 / x")));
}

TEST(KvEvaluateDouble, ErrorsHaveTheirCodes)
{
    // 19 is text that cannot be parsed, 21 a variable without a value, and 1 an unknown function,
    // a wrong argument count or a matrix literal in this scalar evaluator. An empty argument list
    // is a syntax error, so "f()" gives 19 where "foo(1)" gives 1.
    struct Case
    {
        const char* text;
        unsigned long code;
    } cases[] = {
        {"1.5e3", 19},     {"1 2", 19},      {"f()", 19},        {"(1 + 2", 19},  {"max(1, 2", 19},
        {"1 $ 2", 19},     {")", 19},        {"1 +", 19},        {"= 3", 19},     {"[1 2]", 1},
        {"foo(1)", 1},     {"sin(1, 2)", 1}, {"limit(1, 2)", 1}, {"atan2(1)", 1}, {"y", 21},
        {"1 + y * 2", 21}, {"x\x01", 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalError(c.text), c.code) << c.text;

    std::string message;
    EXPECT_EQ(EvalError("x += 1", &message), 21u);
    EXPECT_EQ(message, "Undefined: x");
}

TEST(KvEvaluateDouble, CompoundAssignmentReadsTheVariableBeforeTheRightSide)
{
    KvEvaluateDouble e;
    // x has no value, so the text fails before (y = 5) runs. Were the right side evaluated first,
    // y would exist afterwards.
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("x += (y = 5)"); }), 21u);
    EXPECT_FALSE(e.HasValue("y"));
    // Variables assigned before an error keep their values.
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("a = 7; b = a + c"); }), 21u);
    EXPECT_EQ(e.GetValue("a"), 7.0);
}

TEST(KvEvaluateDouble, VariablesLastUntilCleared)
{
    KvEvaluateDouble e;
    e.SetValue("n", 1);
    EXPECT_EQ(e.EvaluateString("n += 1"), 2.0);
    e.SetString("n *= 10");
    // Evaluate runs the stored text anew on the values left by the run before: 2 * 10 = 20, then
    // 20 * 10 = 200.
    EXPECT_EQ(e.Evaluate(), 20.0);
    EXPECT_EQ(e.Evaluate(), 200.0);
    EXPECT_EQ(e.GetValue("n"), 200.0);
    e.ClearValues();
    EXPECT_EQ(ErrorOf([&] { e.GetValue("n"); }), 21u);
}

TEST(KvEvaluateDouble, ManyVariablesKeepTheirOwnValues)
{
    // Names that differ in case, by a suffix or by a '.' are different variables.
    std::string text;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        text += "v" + std::to_string(i) + "=" + std::to_string(i) + ";";
    text += "V1=-1; v1.=-2; v10 += 0.5; v0 + v19999";
    KvEvaluateDouble e;
    EXPECT_EQ(e.EvaluateString(text.c_str()), 19999.0);
    EXPECT_EQ(e.GetValue("v1"), 1.0);
    EXPECT_EQ(e.GetValue("V1"), -1.0);
    EXPECT_EQ(e.GetValue("v1."), -2.0);
    EXPECT_EQ(e.GetValue("v10"), 10.5);
    EXPECT_EQ(e.GetValue("v12345"), 12345.0);
    EXPECT_EQ(ErrorOf([&] { e.GetValue("v20000"); }), 21u);
    EXPECT_EQ(ErrorOf([&] { e.GetValue("v"); }), 21u);
    // Overwriting keeps one variable per name.
    e.SetValue("v5", 50);
    EXPECT_EQ(e.EvaluateString("v5 + v6"), 56.0);
    e.ClearValues();
    EXPECT_FALSE(e.HasValue("v5"));
    // A few variables again, then enough to index them once more.
    EXPECT_EQ(e.EvaluateString("a = 1; b = 2; a + b"), 3.0);
    EXPECT_FALSE(e.HasValue("v5"));
    EXPECT_EQ(e.EvaluateString("c=3; d=4; e=5; f=6; g=7; h=8; i=9; j=10; a + j"), 11.0);
    EXPECT_EQ(e.GetValue("b"), 2.0);
}

TEST(KvEvaluateDouble, RandomNumbersLieStrictlyInside)
{
    KvEvaluateDouble e;
    for (int i = 0; i < 50; ++i)
    {
        const double r = e.EvaluateString("rnd(3)");
        EXPECT_GT(r, 0.0);
        EXPECT_LT(r, 3.0);
    }
}

TEST(KvEvaluateDouble, NestingIsBoundedInsteadOfExhaustingTheStack)
{
    const auto nested = [](int depth)
    { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    // 100 levels pass and 300 are refused, so the limit lies between. Without one, 200,000 levels
    // could exhaust the stack of a recursive parser.
    EXPECT_EQ(Eval(nested(100).c_str()), 1.0);
    EXPECT_EQ(EvalError(nested(300).c_str()), 19u);
    EXPECT_EQ(EvalError(nested(200000).c_str()), 19u);
    EXPECT_EQ(EvalError((std::string(200000, '-') + "1").c_str()), 19u);
    // ^ groups from the right, so the tower nests one level deeper per operator without any
    // parenthesis. The chain of assignments below nests in the same way.
    std::string tower = "2";
    for (int i = 0; i < 100000; ++i)
        tower += "^1";
    EXPECT_EQ(EvalError(tower.c_str()), 19u);
    std::string assignments;
    for (int i = 0; i < 100000; ++i)
        assignments += "a=";
    EXPECT_EQ(EvalError((assignments + "1").c_str()), 19u);
    EXPECT_EQ(Eval((std::string(60, '-') + "2").c_str()), 2.0);
    // The evaluator is usable again after a refused text.
    KvEvaluateDouble e;
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString(nested(1000).c_str()); }), 19u);
    // The depth reached by the refused text must not count against this one, or its 50 levels
    // would fail too.
    EXPECT_EQ(e.EvaluateString(nested(50).c_str()), 1.0);
}

TEST(KvEvaluateDouble, FindTokenScansTheWholeText)
{
    KvEvaluateDouble e;
    e.SetString("xi = xi ^ 2.2; y[1]");
    EXPECT_TRUE(e.FindToken(KvEvaluateDouble::kName, "xi"));
    EXPECT_TRUE(e.FindToken(KvEvaluateDouble::kNumber, "2.2"));
    EXPECT_TRUE(e.FindToken(KvEvaluateDouble::kOpenBracket, ""));
    EXPECT_FALSE(e.FindToken(KvEvaluateDouble::kName, "x"));
    EXPECT_FALSE(e.FindToken(KvEvaluateDouble::kPlus, ""));
    e.SetString("# xi\n x1 = 0");
    EXPECT_FALSE(e.FindToken(KvEvaluateDouble::kName, "xi"));
    // b does not occur, so the scan runs on to the @, which is no token.
    e.SetString("a = 1 @");
    EXPECT_EQ(ErrorOf([&] { e.FindToken(KvEvaluateDouble::kName, "b"); }), 19u);
}

TEST(KvEvaluateMatrix, LiteralsOperatorsAndElements)
{
    // One evaluator serves the whole test: M is set once and used by the lines after it, so their
    // order matters.
    KvEvaluateMatrix e;
    EXPECT_EQ(Show(e.EvaluateString("[1 2; 3 4]")), "[ 1 2; 3 4 ]");
    // A space starts a new column, while a comma, a semicolon or a line break starts a new row.
    EXPECT_EQ(Show(e.EvaluateString("[1, 2]")), "[ 1; 2 ]");
    // The minus after a space is the sign of a second element. Taken as a subtraction, it would
    // leave the single value -1.
    EXPECT_EQ(Show(e.EvaluateString("[1 -2]")), "[ 1 -2 ]");
    EXPECT_EQ(Show(e.EvaluateString("[1 2\n 3 4]")), "[ 1 2; 3 4 ]");
    EXPECT_EQ(Show(e.EvaluateString("M = [1 2; 3 4]; M(1, 0)")), "[ 3 ]");
    // Indices count from 0, row first, and are rounded: 0.6 means row 1, while 0.47 below means 0.
    EXPECT_EQ(Show(e.EvaluateString("M(0.6, 0)")), "[ 3 ]");
    EXPECT_EQ(Show(e.EvaluateString("M(0, 1)")), "[ 2 ]");
    EXPECT_EQ(Show(e.EvaluateString("M(0.47, 0.47)")), "[ 1 ]");
    EXPECT_EQ(e.EvaluateString("[1 2]").GetType(), 0u);
    EXPECT_EQ(Show(e.EvaluateString("M * [1; 1]")), "[ 3; 7 ]");
    EXPECT_EQ(Show(e.EvaluateString("2 * M")), "[ 2 4; 6 8 ]");
    EXPECT_EQ(Show(e.EvaluateString("M * 2 - 1")), "[ 1 3; 5 7 ]");
    EXPECT_EQ(Show(e.EvaluateString("M + M")), "[ 2 4; 6 8 ]");
    EXPECT_EQ(Show(e.EvaluateString("M / 2")), "[ 0.5 1; 1.5 2 ]");
    // The power works element by element. The matrix product M * M would be [ 7 10; 15 22 ].
    EXPECT_EQ(Show(e.EvaluateString("M ^ 2")), "[ 1 4; 9 16 ]");
    EXPECT_EQ(Show(e.EvaluateString("-M")), "[ -1 -2; -3 -4 ]");
    EXPECT_EQ(Show(e.EvaluateString("trans(M)")), "[ 1 3; 2 4 ]");
    // abs turns a -0 that the inversion may leave off the diagonal into 0, which keeps the printed
    // text stable.
    EXPECT_EQ(Show(e.EvaluateString("I = inv([2 0; 0 4]); [I(0, 0) I(1, 1) abs(I(0, 1))]")),
              "[ 0.5 0.25 0 ]");
    EXPECT_EQ(Show(e.EvaluateString("I = ![2 0; 0 4]; [I(0, 0) I(1, 1) abs(I(1, 0))]")),
              "[ 0.5 0.25 0 ]");
    // B / A is the pseudo-inverse of A times B.
    EXPECT_EQ(Show(e.EvaluateString("[2; 8] / [2 0; 0 4]")), "[ 1; 2 ]");
    // With the elements 1 to 4 this is 1 + 4 * 10 + 10 * 100 + 2.5 * 1000 = 3541.
    EXPECT_EQ(Show(e.EvaluateString("min(M) + max(M) * 10 + sum(M) * 100 + avg(M) * 1000")),
              "[ 3541 ]");
    EXPECT_EQ(Show(e.EvaluateString("M == [1 2; 3 4]")), "[ 1 ]");
    EXPECT_EQ(Show(e.EvaluateString("M == [1 2 3 4]")), "[ 0 ]");
    EXPECT_EQ(Show(e.EvaluateString("sqrt(16)")), "[ 4 ]");
    EXPECT_EQ(Show(e.EvaluateString("[sqrt(4) (1 + 2)]")), "[ 2 3 ]");
    EXPECT_EQ(e.EvaluateString("").Width(), 0);
    EXPECT_EQ(e.EvaluateString("# nothing").Height(), 0);
}

TEST(KvEvaluateMatrix, ErrorsHaveTheirCodes)
{
    // 19 includes rows of unequal length. 10 marks a matrix where a single number is needed, 7 an
    // index outside the matrix and 23 sizes that do not fit together. 1e300 is no number in this
    // syntax, so 10 ^ 300 supplies the huge index. Like the NaN of sqrt(-1) it has no int value,
    // and converting it is undefined in C++, so the range must be checked first.
    struct Case
    {
        const char* text;
        unsigned long code;
    } cases[] = {
        {"[1 2", 19},
        {"[]", 19},
        {"[1 2; 3]", 19},
        {"[1; 2 3]", 19},
        {"[[1 2] 3]", 10},
        {"M = [1 2]; M([0 1], 0)", 10},
        {"M = [1 2]; M(0, 5)", 7},
        {"M = [1 2]; M(1, 0)", 7},
        {"M = [1 2]; M(0, 2)", 7},
        {"M = [1 2]; M(-2, 0)", 7},
        {"M = [1 2]; M(1e300, 0)", 19},
        {"M = [1 2]; M(10 ^ 300, 0)", 7},
        {"M = [1 2]; M(sqrt(-1), 0)", 7},
        {"[1 2] < [3 4]", 1},
        {"[1 2] ^ [1 2]", 1},
        {"sqrt([1 2])", 1},
        {"foo([1])", 1},
        {"N(0, 0)", 1},
        {"[1 2] + [1 2 3]", 23},
        {"[1 2] * [1 2]", 23},
    };
    for (const Case& c : cases)
    {
        KvEvaluateMatrix e;
        EXPECT_EQ(ErrorOf([&] { e.EvaluateString(c.text); }), c.code) << c.text;
    }
}

TEST(KvEvaluateMatrix, HugeOperationsAreRefused)
{
    // A 1000 x 1000 outer product is allowed; its square would cost 1e9 steps.
    std::string column = "v = [";
    for (int i = 0; i < 1000; ++i)
        column += "1;";
    column += "1]; P = v * trans(v); ";
    KvEvaluateMatrix e;
    EXPECT_EQ(e.EvaluateString((column + "sum(P)").c_str())(0, 0), 1001.0 * 1001.0);
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("P * P"); }), 3u);
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("inv(P)"); }), 3u);
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("!P"); }), 3u);
    // The sizes of v and P fit together, so this refusal comes from the cost of inverting P and
    // not from a mismatch, which would be 23.
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("v / P"); }), 3u);
}

namespace
{
// "[1 1 ... 1]" with n ones.
std::string Ones(int n)
{
    std::string row = "[";
    for (int i = 0; i < n; ++i)
        row += "1 ";
    return row + "]";
}
} // namespace

TEST(KvEvaluateMatrix, ValuesHeldAtOnceAreBounded)
{
    // Each step is a cheap operation, but together they would hold gigabytes: the
    // evaluator refuses once its variables and operands pass 2^24 elements.
    const std::string row = Ones(7000);
    // The bound is 16,777,216 elements, so four products of 4e6 fit and a fifth does not. A is a
    // row, which makes A * trans(A) a mere 1 x 1: with it as fifth argument the call gets as far
    // as the unknown foo and gives 1.
    struct Case
    {
        std::string text;
        unsigned long code; // 0: evaluates
    } cases[] = {
        // One 49e6-element outer product alone is too much.
        {"A=" + row + "; B=trans(A); C=B*A; 1", 3},
        // 2000 x 2000 = 4e6 elements each: C, D and E fit, F (with the operand of
        // its product) does not.
        {"A=" + Ones(2000) + "; C=trans(A)*A; D=C*2; E=D*2; 1", 0},
        {"A=" + Ones(2000) + "; C=trans(A)*A; D=C*2; E=D*2; F=E*2; 1", 3},
        // Operands waiting for their partner count as well: no variable is set here.
        {"A=" + Ones(2000) + "; (trans(A)*A) + ((trans(A)*A) + ((trans(A)*A) + (trans(A)*A)))", 3},
        // So do arguments already read (four products fit, five do not).
        {"A=" + Ones(2000) + "; foo(trans(A)*A, trans(A)*A, trans(A)*A, trans(A)*A, A*trans(A))",
         1},
        {"A=" + Ones(2000) + "; foo(trans(A)*A, trans(A)*A, trans(A)*A, trans(A)*A, trans(A)*A)",
         3},
    };
    for (const Case& c : cases)
    {
        KvEvaluateMatrix e;
        EXPECT_EQ(ErrorOf([&] { e.EvaluateString(c.text.c_str()); }), c.code)
            << c.text.substr(c.text.size() - 60);
        // A refused text leaves an evaluator that works with smaller values.
        e.ClearValues();
        EXPECT_EQ(Show(e.EvaluateString("[1 2] * 2")), "[ 2 4 ]");
    }
    // Variables count until they are replaced or cleared.
    KvEvaluateMatrix e;
    const std::string square = "A=" + Ones(2000) + "; C=trans(A)*A; ";
    e.EvaluateString((square + "D=C; E=C").c_str());
    // C, D and E hold 4e6 elements each. The operand C and the result add 8e6, and 20e6 passes the
    // bound. Once D and E are single numbers, the same step needs about 12e6 and fits.
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString("F=C*2"); }), 3u);
    e.EvaluateString("D=1; E=1");
    EXPECT_EQ(e.EvaluateString("F=C*2; sum(F)")(0, 0), 8e6);
}

TEST(KvEvaluateMatrix, OneTextSharesOneWorkBudget)
{
    // The work is charged at its cost: trans(A) 10 elements, the outer product 100
    // multiply-adds and 100 elements, the pseudo-inverse 25 * 10^3 and its 300 elements
    // of result and work space.
    KvEvaluateMatrix e;
    e.EvaluateString(("A=" + Ones(10) + "; !(trans(A)*A)").c_str());
    EXPECT_EQ(e.GetWork(), 10 + 100 + 100 + 25 * 1000 + 300);
    // A found text: 25 pseudo-inverses in a row of a 233 x 233 matrix ran for minutes.
    // One of them costs 25 * 233^3 (more than the whole bound) and is refused before it
    // starts.
    std::string message;
    const auto chain = [](int n, int count) {
        return "A=" + Ones(n) + ";" + std::string(static_cast<size_t>(count), '!') + "(trans(A)*A)";
    };
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString(chain(233, 25).c_str()); }, &message), 3u);
    EXPECT_EQ(message, "matrix work of the expression too large");
    // Each pseudo-inverse fits the bound, but the text as a whole does not (here with a
    // bound of 40 pseudo-inverses of 10 x 10).
    e.SetWorkLimit(1e6);
    // One pseudo-inverse costs 25 * 10^3 + 300 = 25,300. 38 of them come to 961,400, which leaves
    // room for the 210 spent on the product, while 40 come to 1,012,000.
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString(chain(10, 38).c_str()); }), 0u);
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString(chain(10, 40).c_str()); }), 3u);
    // So are many cheap operations on a large matrix: each sum costs its 10,000 elements.
    std::string sums = "B=trans(" + Ones(100) + ")*" + Ones(100) + "; C=B";
    // 100 sums of 10,000 elements reach the limit of 1e6 by themselves, and the work of building B
    // takes the total past it.
    for (int i = 0; i < 100; ++i)
        sums += "+B";
    EXPECT_EQ(ErrorOf([&] { e.EvaluateString(sums.c_str()); }), 3u);
    // The next text starts afresh.
    EXPECT_EQ(Show(e.EvaluateString("[1 2] * 2")), "[ 2 4 ]");
    EXPECT_EQ(e.GetWork(), 2);
}

TEST(KvEvaluateMatrix, MatrixTextIgnoresTheLocale)
{
    // Copied into a string because the next setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    KvEvaluateMatrix e;
    const KvString text = e.MatrixToString(e.EvaluateString("[1.5 2.25]"));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "[ 1.5 2.25 ]");
    // The skip comes last, so the text is checked in the old locale even where the German one is
    // missing.
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 not installed";
}

} // namespace file_KvEvaluateTest
