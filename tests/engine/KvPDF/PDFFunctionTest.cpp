/*
 * Tests PDF functions as transforms from input to output values: sampled tables, exponential and
 * stitching functions, and calculator programs. A test writes the function as PDF text,
 * GetPDFFunctionTrafo turns the parsed object into a transform, and the transform's results are
 * compared with values worked out by hand. Functions that need stream data go into a small
 * document as object 3; the others are parsed directly. A function that cannot be used has to end
 * in an error with a known code and message, whereas an unsupported type gives a null pointer. For
 * calculator programs RunProgram wraps this whole path, so their tests are mostly tables of
 * programs and results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvMath/KvVector.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFunctions.h"
#include "PDFTestSupport.h"

namespace file_PDFFunctionTest
{

using namespace pdftest;

namespace
{

// A document holding a catalog, an empty page tree and the given objects (object 3 on).
void OpenWith(PDFDoc& doc, const std::vector<std::string>& objects)
{
    // Objects are expected to be numbered by their place in this list, which makes the first given
    // one object 3. Another entry in front would change what Resolve(3) finds.
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    doc.Open(Bytes(MakePDF(all)), true, false, false);
}

// Owns a transform and lets a test call it with a plain list of numbers. The pointer must not be
// null, as it would be for an unsupported FunctionType.
struct Function
{
    KvSmartPtr<PDFFunctionTrafo> t;
    KvVector operator()(std::vector<double> in) const
    {
        KvVector v(static_cast<int>(in.size()));
        for (size_t i = 0; i < in.size(); ++i)
            v[static_cast<int>(i)] = in[i];
        return t.Get()->Transform(v);
    }
};

// The text becomes a direct object, which suits exponential and stitching functions. Sampled
// functions and calculator programs are streams and have to go through FromObject.
Function FromText(PDFDoc& doc, const std::string& text)
{
    return Function{KvSmartPtr<PDFFunctionTrafo>(GetPDFFunctionTrafo(Parse(doc, text), nullptr, false), true)};
}

// Object 3 of a document made of the objects as a function.
Function FromObject(PDFDoc& doc, const std::vector<std::string>& objects)
{
    OpenWith(doc, objects);
    return Function{KvSmartPtr<PDFFunctionTrafo>(GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false), true)};
}

// Appending one char at a time keeps zero bytes, at which a string made from a C literal would
// end.
std::string Samples(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

void ExpectValues(const KvVector& v, std::vector<double> expected, double tolerance = 1e-6)
{
    // The ASSERT leaves only this helper, not the calling test, but it keeps the loop from
    // indexing a vector that is too short.
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(v[static_cast<int>(i)], expected[i], tolerance) << "value " << i;
}

} // namespace

TEST(PDFFunction, ExponentialFunctionInterpolatesItsEnds)
{
    PDFDoc doc;
    // Each output goes from its C0 to its C1 in proportion to x^N. At 0.25 with N 1 the first is 1
    // + 0.25 * (0 - 1) = 0.75 and the second 0.25.
    Function f = FromText(doc, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 1 0 1] /N 1 >>");
    EXPECT_EQ(f.t.Get()->GetDstDim(0), 4);
    ExpectValues(f({0.25}), {0.75, 0.25, 0, 0.25});

    // Without C0 and C1 there is one output that runs from 0 to 1, and without a Range these ends
    // are also the limits reported below.
    Function square = FromText(doc, "<< /FunctionType 2 /Domain [0 1] /N 2 >>");
    ExpectValues(square({0.5}), {0.25});
    ExpectValues(square({1.5}), {1}); // clipped to the domain
    ExpectValues(square.t.Get()->GetLoDst(), {0});
    ExpectValues(square.t.Get()->GetHiDst(), {1});
    // An input vector of the wrong size is error 7, not the 62 that a faulty dictionary gives.
    EXPECT_EQ(ErrorOf([&] { square.t.Get()->Transform(KvVector()); }), 7u);
}

TEST(PDFFunction, SampledFunctionReadsTheTableFirstInputFastest)
{
    PDFDoc doc;
    // With Size [3 2] the sample at (i, j) has the index i + 3 * j, and each sample here equals
    // its index. Inputs (0, 1) reach index 3, (0.5, 0) index 1 and (1, 1) index 5; 8-bit samples
    // are divided by 255.
    Function f = FromObject(doc, {StreamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [3 2] "
                                               "/BitsPerSample 8",
                                               Samples({0, 1, 2, 3, 4, 5}))});
    ExpectValues(f({0, 1}), {3.0 / 255});
    ExpectValues(f({0.5, 0}), {1.0 / 255});
    ExpectValues(f({1, 1}), {5.0 / 255});
    EXPECT_EQ(f({0, 0}).GetType(), 0u);

    PDFDoc doc2;
    Function ramp = FromObject(doc2, {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                                   "/BitsPerSample 8",
                                                   Samples({0, 255}))});
    ExpectValues(ramp({0.5}), {0.5});
    ExpectValues(ramp({0.25}), {0.25});
}

TEST(PDFFunction, SampledFunctionInterpolatesBySimplexAndReadsAnyWidth)
{
    PDFDoc doc;
    // Only the far corner is set: simplex weights give 0.25 at (0.25, 0.5), where
    // multilinear weights would give 0.125.
    Function corner = FromObject(doc, {StreamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] "
                                                    "/BitsPerSample 8",
                                                    Samples({0, 0, 0, 255}))});
    // The larger input comes first: 0.5 and 0.25 give the weights 1 - 0.5 = 0.5 for (0, 0), 0.5 -
    // 0.25 = 0.25 for (0, 1) and 0.25 for (1, 1), the only corner that is set. Swapping the inputs
    // changes just the corner in the middle, which is 0 either way.
    ExpectValues(corner({0.25, 0.5}), {0.25});
    ExpectValues(corner({0.5, 0.25}), {0.25});
    // The same ramp in the narrowest and the widest sample: 0x40 begins with the bits 0 and 1, and
    // the eight bytes hold 0 and the largest 32-bit value. Full scale has to give 1 in both, so
    // the divisor 2^bits - 1 must not overflow at 32.
    for (const auto& [bits, data] : std::vector<std::pair<int, std::string>>{
             {1, Samples({0x40})}, {32, Samples({0, 0, 0, 0, 255, 255, 255, 255})}})
    {
        PDFDoc d;
        Function ramp = FromObject(d, {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                                    "/BitsPerSample " + std::to_string(bits),
                                                    data)});
        ExpectValues(ramp({0.5}), {0.5});
        ExpectValues(ramp({1}), {1});
    }
}

TEST(PDFFunction, SampledFunctionDecodeEncodeAndSizeOne)
{
    PDFDoc doc;
    // Two outputs, 4-bit samples, an input of size 1 that has no influence, a decode
    // that maps 0..1 to 10..20.
    Function f = FromObject(doc, {StreamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 100 0 100] "
                                               "/Size [2 1] /BitsPerSample 4 /Decode [10 20 0 15]",
                                               Samples({0x0F, 0xF0}))});
    // The half bytes are 0 15 15 0, with the outputs of one point side by side: (0, 15) at the
    // first point and (15, 0) at the second. Decode maps 0..15 to 10..20 for the first output and
    // to 0..15 for the second, which gives (10, 15), then (20, 0), and (15, 7.5) half way.
    ExpectValues(f({0, 0}), {10, 15});
    ExpectValues(f({1, 0.7}), {20, 0});
    ExpectValues(f({0.5, 0.2}), {15, 7.5});
}

TEST(PDFFunction, ShortSampleDataAndHugeTablesAreRefused)
{
    PDFDoc doc;
    // A table shorter than its Size is refused, not read as zeros.
    OpenWith(doc, {StreamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [3 2] /BitsPerSample 8",
                                Samples({255, 255}))});
    std::string shortMessage;
    // Size [3 2] asks for 6 values and 2 are there. The error comes while the transform is made,
    // before any input is given.
    EXPECT_EQ(ErrorOf([&] { GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false); }, &shortMessage), 62u);
    EXPECT_EQ(shortMessage, "the sample table holds fewer than 6 values of 8 bits");

    PDFDoc doc2;
    // The table would have 65535^3 entries, nearly 2^48. In 32 bits that product would wrap to
    // 196607 and look like a modest table, so the limit has to be tested on the true size.
    OpenWith(doc2, {StreamObject("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] "
                                 "/Size [65535 65535 65535] /BitsPerSample 8",
                                 "x")});
    std::string message;
    EXPECT_EQ(ErrorOf([&] { GetPDFFunctionTrafo(doc2.Resolve(3), nullptr, false); }, &message), 62u);
    EXPECT_EQ(message, "Sample table too large");

    PDFDoc doc3;
    OpenWith(doc3, {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33", "x")});
    EXPECT_EQ(ErrorOf([&] { GetPDFFunctionTrafo(doc3.Resolve(3), nullptr, false); }), 62u);
}

TEST(PDFFunction, StitchingFunctionChoosesBySubdomain)
{
    PDFDoc doc;
    // A bound belongs to the interval above it, so 0.5 goes to the second function. The input is
    // then mapped from its interval to the Encode pair: 0.49 within 0 to 0.5 becomes 0.98.
    Function f = FromText(doc, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >> ] >>");
    ExpectValues(f({0.5}), {10});   // the second, at 0
    ExpectValues(f({0.49}), {0.98}, 1e-5); // the first, at 0.98
    ExpectValues(f({1}), {20});
    ExpectValues(f.t.Get()->GetHiDst(), {20});

    // Equal bounds: the scan from the top takes the upper one.
    Function three = FromText(doc, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.25] /Encode [0 1 0 1 0 1] "
                                   "/Functions [ << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >> "
                                   "<< /FunctionType 2 /Domain [0 1] /C0 [2] /C1 [2] /N 1 >> "
                                   "<< /FunctionType 2 /Domain [0 1] /C0 [3] /C1 [3] /N 1 >> ] >>");
    // The interval of the middle function is empty, so its constant 2 does not come out.
    ExpectValues(three({0.25}), {3});
    // Bounds are floats: 0.2 as a double lies below the float bound.
    Function fl = FromText(doc, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.2] /Encode [0 1 0 1] /Functions [ "
                                "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >> "
                                "<< /FunctionType 2 /Domain [0 1] /C0 [2] /C1 [2] /N 1 >> ] >>");
    // The float nearest to 0.2 is about 0.200000003, so the double passed in still falls into the
    // first interval.
    ExpectValues(fl({0.2}), {1});
    // Without a range the stitching function spans its sub-functions' ranges.
    Function two = FromText(doc, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ "
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [0 5] /C1 [1 10] /N 1 >> "
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [2 -3] /C1 [3 4] /N 1 >> ] >>");
    // The limits are joined for each output by itself: 0..1 and 2..3 give 0..3, and 5..10 and
    // -3..4 give -3..10.
    ExpectValues(two.t.Get()->GetLoDst(), {0, -3});
    ExpectValues(two.t.Get()->GetHiDst(), {3, 10});
    // 0.75 lies half way through the second interval, so the second function runs at 0.5: 2 + 0.5
    // * 1 = 2.5 and -3 + 0.5 * 7 = 0.5.
    ExpectValues(two({0.75}), {2.5, 0.5});
}

TEST(PDFFunction, UnsupportedTypesGiveNoTransformAndBadFunctionsFail)
{
    PDFDoc doc;
    // No error is raised for these types, so a caller has to test the pointer before using it.
    for (const char* type : {"1", "5", "-1"})
        EXPECT_EQ(GetPDFFunctionTrafo(Parse(doc, std::string("<< /FunctionType ") + type + " >>"), nullptr, false),
                  nullptr);
    // The texts are parsed as direct objects, which is why the type 0 case has no sample data.
    // Messages count array values from 1: value 2 of the Domain is the string (a).
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"null", "expected dict, not null"},
        {"<< /FunctionType 2 /N 1 >>", "Type 2 function has no /Domain"},
        {"<< /FunctionType 2 /Domain [0 1] >>", "Type 2 function has no /N (its exponent)"},
        {"<< /FunctionType 2 /Domain [0 (a)] /N 1 >>",
         "Type 2 function has a /Domain whose value 2 is a string, not a number"},
        {"<< /FunctionType 3 /Domain [0 1] >>", "Type 3 function has no /Functions"},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
         "Type 0 function is no stream: its sample table is missing"},
    };
    for (const Case& c : cases)
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { GetPDFFunctionTrafo(Parse(doc, c.text), nullptr, false); }, &message), 62u) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// Each function type's dictionary is checked where it is read: an entry that cannot give
// the function's values is refused naming it, and the sound neighbour of each case reads.
TEST(PDFFunction, DictionariesThatGiveNoValuesAreRefusedByEntry)
{
    // The text in pair follows the Bounds and closes the dictionary, so the stitching cases below
    // leave theirs open. Two functions go with one bound and two Encode pairs; the case with two
    // bounds spells out its three functions itself.
    const std::string two = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string pair = " /Functions [" + two + " " + two + "] /Encode [0 1 0 1] >>";
    // The data has to cover Size times BitsPerSample: two samples of 12 bits fill the 3 bytes
    // given exactly, whereas three samples of 8 bits get 2 bytes or none in the refused cases.
    struct Case
    {
        const char* head; // the dictionary of a sampled function, else the whole function
        std::string samples;
        std::string message; // empty: read
    } cases[] = {
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
         Samples({0, 128, 255}), ""},
        {"/FunctionType 0 /Domain [0 1] /Size [3] /BitsPerSample 8", Samples({0, 128, 255}),
         "Type 0 function has no /Range: a sampled function without Range has no values"},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", Samples({0, 128}),
         "the sample table holds fewer than 3 values of 8 bits"},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", "",
         "the sample table holds fewer than 3 values of 8 bits"},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
         Samples({0, 0, 255}), ""},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 7",
         Samples({0, 128, 255}), "BitsPerSample 7 is none of 1, 2, 4, 8, 12, 16, 24 and 32"},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 0",
         Samples({0, 128, 255}), "BitsPerSample 0 is none of 1, 2, 4, 8, 12, 16, 24 and 32"},
        {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 64",
         Samples({0, 128, 255}), "BitsPerSample 64 is none of 1, 2, 4, 8, 12, 16, 24 and 32"},
    };
    for (const Case& c : cases)
    {
        PDFDoc doc;
        OpenWith(doc, {StreamObject(c.head, c.samples)});
        std::string message;
        const unsigned long error = ErrorOf(
            [&] {
                // The temporary smart pointer releases the transform at once in the cases that
                // read; only the error, or its absence, is of interest.
                KvSmartPtr<PDFFunctionTrafo>(GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false),
                                             true);
            },
            &message);
        EXPECT_EQ(error, c.message.empty() ? 0u : 62u) << c.head;
        EXPECT_EQ(message, c.message) << c.head;
    }
    // Bounds must stay inside the Domain and must not fall. Touching the limit is allowed: a bound
    // at 0 merely leaves the first interval without any width.
    const struct
    {
        std::string text;
        std::string message;
    } stitching[] = {
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5]" + pair, ""},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [0]" + pair, ""}, // an empty first interval
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [5]" + pair,
         "Bounds [5] outside Domain [0 1] or not rising"},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [-0.5]" + pair,
         "Bounds [-0.5] outside Domain [0 1] or not rising"},
        {"<< /FunctionType 3 /Domain [0 10] /Bounds [5 2] /Functions [" + two + " " + two + " " +
             two + "] /Encode [0 1 0 1 0 1] >>",
         "Bounds [5 2] outside Domain [0 10] or not rising"},
    };
    for (const auto& c : stitching)
    {
        PDFDoc doc;
        std::string message;
        const unsigned long error = ErrorOf(
            [&] {
                KvSmartPtr<PDFFunctionTrafo>(
                    GetPDFFunctionTrafo(Parse(doc, c.text), nullptr, false), true);
            },
            &message);
        EXPECT_EQ(error, c.message.empty() ? 0u : 62u) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(PDFFunction, StitchingFunctionThatContainsItselfEnds)
{
    PDFDoc doc;
    // Object 3 is its own only sub-function, and a single function needs no Bounds. Sub-functions
    // are made along with the function that holds them, so without a limit on the depth this would
    // not end.
    OpenWith(doc, {"<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [3 0 R] >>"});
    std::string message;
    EXPECT_EQ(ErrorOf([&] { GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false); }, &message), 62u);
    EXPECT_EQ(message, "Type 3 function (object 3) nests stitching functions deeper than 32");
}

TEST(PDFFunction, ClipHoldsValuesBetweenEitherOrderOfLimits)
{
    const KvVector limits(2, 0, 1.0, 0.0); // written high to low
    EXPECT_EQ(PDFClip(limits, KvVector(1, 0, 2.0))[0], 1.0);
    EXPECT_EQ(PDFClip(limits, KvVector(1, 0, -1.0))[0], 0.0);
    EXPECT_EQ(PDFClip(limits, KvVector(1, 0, 0.5))[0], 0.5);
    // NaN passes through unchanged, so a clipped value is not certain to lie between the limits.
    EXPECT_TRUE(std::isnan(PDFClip(limits, KvVector(1, 0, NAN))[0]));
    // One pair of limits serves one value; a vector of two values does not fit it and is error 7.
    EXPECT_EQ(ErrorOf([&] { PDFClip(limits, KvVector(2)); }), 7u);
}

// ---------------------------------------------------------------------------------------
// PostScript calculator functions

namespace
{

// One row of the result table. The outputs are listed from the bottom of the stack to the top, and
// their number is also the number of outputs the function declares.
struct Program
{
    const char* text;
    std::vector<double> inputs;
    std::vector<double> outputs; // expected
};

// Runs the program once, as object 3 of a fresh document. Every input gets the Domain -1000 to
// 1000 and every output the Range -10^9 to 10^9, so a result beyond these cannot be checked from
// outside. After an error the returned vector is the default one, and error and code, where given,
// tell why; code is 0 on success.
KvVector RunProgram(const std::string& program, std::vector<double> inputs, int outputs, std::string* error = nullptr,
             unsigned long* code = nullptr)
{
    std::string domain, range;
    for (size_t i = 0; i < inputs.size(); ++i)
        domain += " -1000 1000";
    for (int i = 0; i < outputs; ++i)
        range += " -1000000000 1000000000";
    PDFDoc doc;
    KvVector out;
    const unsigned long c = ErrorOf(
        [&]
        {
            // Making the function and running it both happen inside ErrorOf, so a fault found
            // while the program is read and one found while it runs arrive in the same way.
            Function f = FromObject(doc, {StreamObject("/FunctionType 4 /Domain [" + domain + " ] /Range [" + range + " ]",
                                                       program)});
            out = f(inputs);
        },
        error);
    if (code != nullptr) *code = c;
    return out;
}

} // namespace

TEST(PDFFunctionType4, OperatorsGiveTheirResults)
{
    // The inputs lie on the stack before the program starts, hence the many leading pops. Integers
    // near 2^31 exceed the Range that RunProgram declares, so they are compared inside the program
    // with eq, or made smaller first: -8 shifted right by 1 is 2147483644, and a quarter of that
    // is 536870911. The product 200000000 is a real above 2^27, where singles lie 16 apart, so
    // adding 1 is lost. In the copy row 1 2 3 becomes 1 2 3 2 3, with the sum 11.
    const Program programs[] = {
        {"{ pop 2 3 add }", {0}, {5}},
        // The sum reaches 2^27: a real, so adding 1 in single precision changes nothing.
        {"{ pop 134217727 1 add 1 add }", {0}, {134217728.0}},
        {"{ pop 134217727 1 add }", {0}, {134217728.0}},
        {"{ pop 100000000 2 mul 1 add }", {0}, {200000000.0}},
        {"{ pop 134217726 1 add 1 add }", {0}, {134217728.0}},
        {"{ cvi }", {0.7}, {0}},
        {"{ 2 mul }", {0.25}, {0.5}},
        {"{ pop -7 2 idiv }", {0}, {-3}},
        {"{ pop -7 2 mod }", {0}, {-1}},
        {"{ pop 0 1 atan }", {0}, {0}},
        {"{ pop 1 0 atan }", {0}, {90}},
        {"{ pop -1 0 atan }", {0}, {270}},
        {"{ pop 2.5 round }", {0}, {3}},
        {"{ pop -2.5 round }", {0}, {-3}},
        {"{ pop -2.5 floor }", {0}, {-3}},
        {"{ pop -2.5 ceiling }", {0}, {-2}},
        {"{ pop -2.5 truncate }", {0}, {-2}},
        {"{ pop 3 floor 3 ceiling add }", {0}, {6}},
        {"{ pop 1 1 bitshift }", {0}, {2}},
        {"{ pop 8 -2 bitshift }", {0}, {2}},
        // Shifts of 32 and more either way leave no bit; the bits shifted in are 0.
        {"{ pop 1 33 bitshift 1 32 bitshift 62 -32 bitshift -1 -100 bitshift -8 -1 bitshift 4 idiv "
         "}",
         {0},
         {0, 0, 0, 0, 536870911}},
        {"{ pop -2 3 exp }", {0}, {-8}},
        {"{ pop -2 2 exp }", {0}, {4}},
        {"{ pop 4 0.5 exp }", {0}, {2}},
        {"{ pop -2 0.5 exp }", {0}, {0}},
        // A gamma: a base between 0 and 1 with a real exponent, 0.5^2.2.
        {"{ pop 0.5 2.2 exp }", {0}, {0.217637640824031}},
        // Division by -1 negates, also at the smallest integer, where it wraps.
        {"{ pop 7 -1 idiv 7 -1 mod -7 -2 idiv -7 -2 mod }", {0}, {-7, 0, 3, -1}},
        {"{ pop 1 31 bitshift dup -1 idiv eq { 1 } { 0 } ifelse 1 31 bitshift -1 mod }",
         {0},
         {1, 0}},
        // copy takes exactly n entries: the sums show a stray extra one at the bottom.
        {"{ pop 1 2 1 copy }", {0}, {1, 2, 2}},
        {"{ pop 1 2 3 2 copy add add add add }", {0}, {11}},
        {"{ pop 1 2 0 copy add }", {0}, {3}},
        // roll of no entries, and of one, does nothing.
        {"{ pop 1 2 0 1 roll 0 -1 roll 1 5 roll sub }", {0}, {-1}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, {2, 3, 1}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 3 0 roll }", {0}, {1, 2, 3}},
        {"{ pop 1 2 3 2 copy }", {0}, {1, 2, 3, 2, 3}},
        {"{ pop 1 2 3 0 index }", {0}, {1, 2, 3, 3}},
        {"{ pop 1 2 3 2 index }", {0}, {1, 2, 3, 1}},
        {"{ pop true { 1 } { 2 } ifelse }", {0}, {1}},
        {"{ pop 7 false { 1 } if }", {0}, {7}},
        {"{ 0.5 }", {0.3}, {0.3, 0.5}},
        // Roll by the smallest integer: -2^31 is 1 modulo 3.
        {"{ pop 1 2 3 3 -2147483648 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 2 1 index 2 index exch }", {0}, {1, 2, 3, 2, 3, 3}},
        {"{ pop 1 2 eq { 1 } { 0 } ifelse }", {0}, {0}},
        {"{ pop 1 1.0 eq { 1 } { 0 } ifelse }", {0}, {1}},
        {"{ pop 1 2 lt 3 3 ge and { 1 } { 0 } ifelse }", {0}, {1}},
        {"{ pop 2 1 gt { 1 } { 0 } ifelse 1 1 gt { 1 } { 0 } ifelse 2 1 ge { 1 } { 0 } ifelse "
         "1 2 le { 1 } { 0 } ifelse 2 1 le { 1 } { 0 } ifelse 1 1 lt { 1 } { 0 } ifelse }",
         {0},
         {1, 0, 1, 1, 0, 0}},
        {"{ pop 0.5 1.5 lt { 1 } { 0 } ifelse 1.5 0.5 gt { 1 } { 0 } ifelse 0.5 0.5 le { 1 } { 0 } "
         "ifelse "
         "1.5 0.5 lt { 1 } { 0 } ifelse 0.5 0.5 gt { 1 } { 0 } ifelse 0.5 1.5 ge { 1 } { 0 } "
         "ifelse }",
         {0},
         {1, 1, 1, 0, 0, 0}},
        {"{ pop true true eq { 1 } { 0 } ifelse true false eq { 1 } { 0 } ifelse "
         "true false ne { 1 } { 0 } ifelse }",
         {0},
         {1, 0, 1}},
        {"{ pop 2200000000.0 cvi 2147483647 eq { 1 } { 0 } ifelse "
         "-2200000000.0 cvi -2147483647 1 sub eq { 1 } { 0 } ifelse }",
         {0},
         {1, 1}},
        {"{ 0 gt { 1 } { 0 } ifelse }", {0.2}, {1}},
        {"{ pop 12 10 xor 1 not or }", {0}, {-2}},
        {"{ pop 9 sqrt 100 log add 1 ln add }", {0}, {5}},
        {"{ pop 90 sin 180 cos add -3 abs add 4 neg add 5 cvr add }", {0}, {4}},
        {"{ pop 3 4 exch sub 1 2 dup pop pop }", {0}, {1, 1}},
    };
    for (const Program& p : programs)
    {
        std::string error;
        const KvVector out = RunProgram(p.text, p.inputs, static_cast<int>(p.outputs.size()), &error);
        // A wrong size stops the test before the vector is indexed. The message carries the error
        // text, which tells a failed run from a wrong number of values.
        ASSERT_EQ(out.GetDim(), static_cast<int>(p.outputs.size())) << p.text << ": " << error;
        for (size_t i = 0; i < p.outputs.size(); ++i)
            EXPECT_NEAR(out[static_cast<int>(i)], p.outputs[i], 1e-5) << p.text;
    }
}

TEST(PDFFunctionType4, FaultsAreErrors)
{
    // Code 7 stands for reaching below or outside the stack, code 62 for wrong types, numbers an
    // operator cannot take, and contents that do not belong in a program. A foreign word is
    // refused even where it would not run: in one case showpage stands in the else part of a true
    // condition. The empty program fails earlier, when its text is parsed.
    struct Fault
    {
        const char* text;
        unsigned long code;
        const char* message;
    } faults[] = {
        {"{ pop 1 0 div }", 62, "Type 4 function: 'div' divides by 0"},
        {"{ pop 1 0 idiv }", 62, "Type 4 function: 'idiv' divides by 0"},
        {"{ pop 1 0 mod }", 62, "Type 4 function: 'mod' divides by 0"},
        {"{ pop 0 ln }", 62, "Type 4 function: 'ln' takes a number above 0"},
        {"{ pop -1 log }", 62, "Type 4 function: 'log' takes a number above 0"},
        {"{ pop -1 sqrt }", 62, "Type 4 function: 'sqrt' takes a number of at least 0"},
        {"{ pop true 1 add }", 62,
         "Type 4 function: 'add' takes a number, not a boolean or procedure"},
        {"{ pop 1 { 2 } if }", 62,
         "Type 4 function: 'if' takes a boolean, not a number or procedure"},
        {"{ pop true 3 if }", 62,
         "Type 4 function: 'if' takes a procedure in braces, not a number or boolean"},
        {"{ pop 1 true and }", 62, "Type 4 function: 'and' takes two booleans or two integers"},
        {"{ pop true }", 62,
         "Type 4 function leaves a boolean or procedure as its output 1, not a number"},
        // Stack underflow names the word (its reason used to be empty).
        {"{ pop pop }", 7, "Type 4 function: 'pop' finds too few values on the stack"},
        {"{ pop dup }", 7, "Type 4 function: 'dup' finds too few values on the stack"},
        {"{ pop 1 2 5 copy }", 7, "Type 4 function: 'copy' copies below the stack"},
        {"{ pop 1 2 3 index }", 7, "Type 4 function: 'index' reaches outside the stack"},
        {"{ pop 1 2 -1 index }", 7, "Type 4 function: 'index' reaches outside the stack"},
        {"{ pop 1 2 3 1 roll }", 7, "Type 4 function: 'roll' rolls below the stack"},
        // Counts are integers of at least 0, as PostScript has them.
        {"{ pop 1 2 3 3 1.7 roll }", 62,
         "Type 4 function: 'roll' takes an integer, not a real, boolean or procedure"},
        {"{ pop 1 2 1.0 copy }", 62,
         "Type 4 function: 'copy' takes an integer, not a real, boolean or procedure"},
        {"{ pop 1 2 0.5 index }", 62,
         "Type 4 function: 'index' takes an integer, not a real, boolean or procedure"},
        {"{ pop 1.5 2 idiv }", 62,
         "Type 4 function: 'idiv' takes an integer, not a real, boolean or procedure"},
        {"{ pop 1 2 -1 copy }", 62, "Type 4 function: 'copy' takes a count of at least 0"},
        {"{ pop 1 2 -1 1 roll }", 62, "Type 4 function: 'roll' takes a count of at least 0"},
        // Words and objects outside the calculator's set are refused as the program is read.
        {"{ pop 1 showpage }", 62,
         "Type 4 function uses the word 'showpage', which is no word of a calculator program"},
        {"{ pop 1 3 { } repeat }", 62,
         "Type 4 function uses the word 'repeat', which is no word of a calculator program"},
        {"{ frobnicate }", 62,
         "Type 4 function uses the word 'frobnicate', which is no word of a calculator program"},
        {"{ pop true { 1 exch } { showpage } ifelse }", 62,
         "Type 4 function uses the word 'showpage', which is no word of a calculator program"},
        {"{ pop (a) 1 }", 62,
         "Type 4 function holds a string, which is no part of a calculator program"},
        {"{ pop /add 1 }", 62,
         "Type 4 function holds the name /add, which is no part of a calculator program"},
        {"{ pop null 1 }", 62,
         "Type 4 function holds an object, which is no part of a calculator program"},
        {"1", 62, "Type 4 function has a program that is no procedure in braces"},
        {"", 62, "Unexpected EOF while trying to read an object"},
    };
    for (const Fault& f : faults)
    {
        std::string message;
        unsigned long code = 0;
        RunProgram(f.text, {0}, 1, &message, &code);
        EXPECT_EQ(code, f.code) << f.text;
        if (f.message != nullptr)
        {
            EXPECT_EQ(message, f.message) << f.text;
        }
    } // Fewer entries than outputs: the function and the count are named (the message used
    // to be empty).
    const struct
    {
        const char* text;
        // Inputs count among the values left: { pop 1 } with two inputs removes one and adds one,
        // which leaves 2, and three numbers on top of one input make 4.
        int inputs, outputs;
        const char* says;
    } short_[] = {
        {"{ pop }", 1, 1, "leaves 0 values on its stack, 1 outputs expected"},
        {"{ pop 1 }", 2, 3, "leaves 2 values on its stack, 3 outputs expected"},
        // More values than outputs: the bottom ones used to become the colour.
        {"{ 62 48 68 }", 1, 3, "leaves 4 values on its stack, 3 outputs expected"},
        {"{ pop 62 48 68 1 }", 1, 3, "leaves 4 values on its stack, 3 outputs expected"},
    };
    for (const auto& f : short_)
    {
        std::string message;
        unsigned long code = 0;
        RunProgram(f.text, std::vector<double>(static_cast<size_t>(f.inputs), 0.0), f.outputs,
                   &message, &code);
        EXPECT_EQ(code, 7u) << f.text;
        // Only the beginning and the count are compared, so whatever stands between them, such as
        // an object number, does not matter here.
        EXPECT_EQ(message.rfind("Type 4 function", 0), 0u) << f.text << ": " << message;
        EXPECT_NE(message.find(f.says), std::string::npos) << f.text << ": " << message;
    }
    // Reached through its reference (as a tint transform is), the function is named by its
    // object number.
    PDFDoc doc;
    // The empty program leaves its input as the only value, while the Range declares two outputs.
    OpenWith(doc, {StreamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ }")});
    std::string message;
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      KvSmartPtr<PDFFunctionTrafo> f(
                          GetPDFFunctionTrafo(doc.MakeReference(3, 0), nullptr, false), true);
                      f->Transform(KvVector(1, 0, 0.5));
                  },
                  &message),
              7u);
    EXPECT_EQ(message,
              "Type 4 function (object 3) leaves 1 values on its stack, 2 outputs expected");
}

TEST(PDFFunctionType4, HostileProgramsEndWithAnError)
{
    // Procedures nested deeper than the run allows.
    std::string deep = "{ pop ";
    // The 150 levels are there in the text itself, so the nesting is refused for the program as a
    // whole and the message names no operator.
    for (int i = 0; i < 150; ++i)
        deep += "true { ";
    deep += "1";
    for (int i = 0; i < 150; ++i)
        deep += " } if";
    deep += " }";
    unsigned long code = 0;
    std::string message;
    RunProgram(deep, {0}, 1, &message, &code);
    EXPECT_EQ(code, 62u);
    EXPECT_EQ(message, "Type 4 function has procedures nested deeper than 100");
    // A procedure that runs itself: nested at run time only.
    RunProgram("{ pop { dup true exch if } dup true exch if }", {0}, 1, &message, &code);
    // With the procedure P on the stack, dup true exch leaves P true P, and if then runs P with
    // another P still below it. The text nests just one level, so only a count kept while running
    // can stop this.
    EXPECT_EQ(code, 62u);
    EXPECT_EQ(message, "Type 4 function: 'if' runs procedures nested deeper than 100");

    // A procedure that runs itself twice, nested: 2^40 operations unless the run is
    // bounded.
    std::string bomb = "{ 1 pop }";
    // Each round wraps the procedure into one that runs it twice, first through a copy. Forty
    // rounds stay well below the nesting limit of 100, so it takes a bound on the work done to
    // stop the 2^40 inner runs.
    for (int i = 0; i < 40; ++i)
        bomb = "{ " + bomb + " dup true exch if true exch if }";
    RunProgram("{ pop " + bomb + " true exch if 0 }", {0}, 1, &message, &code);
    EXPECT_EQ(code, 62u);

    // A stack that keeps growing.
    std::string grow = "{ pop 1 2 3 4 5 6 7 8";
    // Each copy adds 8 values, which makes 8 + 150 * 8 = 1208 in the end. There are few operations
    // and no nesting, so neither of those limits helps and the stack needs its own.
    for (int i = 0; i < 150; ++i)
        grow += " 8 copy";
    grow += " }";
    RunProgram(grow, {0}, 1, &message, &code);
    EXPECT_EQ(code, 62u);
}

TEST(PDFFunctionType4, BraceMappingTurnsProceduresIntoArrays)
{
    // Braces become brackets one for one and all other characters of this text pass unchanged, so
    // a procedure can be parsed as an array, with inner procedures as arrays inside it.
    KvBuffer* source = Bytes("{ 0 gt { 1 } { 0 } ifelse } x");
    MapBraceStream braces;
    braces.Attach(source, true);
    char text[64] = {};
    unsigned long got = 0;
    // The buffer is longer than the text, so a single read fetches all of it; the comparison uses
    // the count read, not a closing zero.
    braces.Read(text, sizeof text - 1, &got);
    EXPECT_EQ(std::string(text, got), "[ 0 gt [ 1 ] [ 0 ] ifelse ] x");
}

} // namespace file_PDFFunctionTest
