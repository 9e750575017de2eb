// The profile tests of ink-saving and ink-keeping device links: test 14 (save ink)
// measures what a device-to-same-device link saves and where it adds ink instead, and
// compares the colours before and after it through a reference profile; test 15
// (device-link purity) checks that the colours a link promises to keep clean (white,
// black, greys, primaries, secondaries, duplex and triplex colours, the 400 % patch)
// stay clean and how much ink its outputs carry. Both report through their entries
// only and answer false.
#include "KvColor/ICC/KvICCProfileTest.h"

#include <cmath>
#include <vector>

#include "KvColor/ICC/KvICCPreview.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvSystem/KvSystem.h"

namespace
{
// Smallest rise of coloured or total ink that counts as added ink.
constexpr double kInkRise = 0.01;
// Marks of the save-ink test, added into row 0 of a colour.
constexpr double kMarkCMY = 10.0;
// The two marks add up without overlap, so row 0 tells the cases apart: 10 for more coloured ink,
// 20 for more total ink, 30 for both and 0 for neither.
constexpr double kMarkTAC = 20.0;

// Exception flags the purity test reads.
constexpr long kPureBlack = 0x1;
constexpr long kPurePrimaries = 0x20;
constexpr long kPureWhite = 0x80;
constexpr long kDuplex = 0x100;
constexpr long kTriplex = 0x200;
// Read in two places: for the verdict on the 400 % patch, and to raise the total ink limit to
// 400.01 whatever the profile's InkTotal says.
constexpr long kFullBlack = 0x400;
constexpr long kPureSecondaries = 0x1000;

// A new entry with its group and name, attached under key; the store holds it.
KvDataBase* NewEntry(KvTestResult& result, const KvString& key, const char* tagName,
                     const KvString& name)
{
    // The local pointer owns the new object's first reference and drops it on return. The store
    // must therefore have the entry before that, and callers get a borrowed pointer that they fill
    // in further but must not release.
    KvSmartPtr<KvDataBase> e(new KvDataBase(), true);
    e->SetString("TagName", tagName);
    e->SetString("Name", name);
    result.SetResultDB(key, e.Get(), false);
    return e.Get();
}

// The words follow a fixed prefix that ends in a blank. With an empty word the name is that prefix
// alone, which the error path of the test uses for its verdict.
KvString SaveInkName(const char* word)
{
    return KvString("Save Ink ") + word;
}

// The colour of one reported colour: what it is, its number, its text and type.
void SetColorValues(KvDataBase& e, const char* what, double value, const KvVector& colour)
{
    // Entries that point at a colour use the "ColorValues" branch, while plain figures go under
    // "Values". A reader of the entries can tell from the branch whether there is a colour to
    // show.
    e.SetString("ColorValues/Result/Name", what);
    e.SetString("ColorValues/Result/Value", KvString::printf("%.2f", value));
    e.SetString("ColorValues/Vector", KvColor2KvString(colour));
    e.SetString("ColorValues/ColorSpace", KvColorType::GetName(colour.GetType()));
}

// Adds the leading channels, so a count of 3 leaves black out of a CMYK colour. The caller keeps
// count within the colour's dimension.
double Sum(const KvVector& v, int count)
{
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += v[i];
    return s;
}

// The colour with the largest rise of its ink over the first count channels (3: the
// coloured ink, all: the total ink); rises of kInkRise or less do not count. Each
// colour that rises gets mark added to row 0 of marks. -1 when none rises.
int LargestRise(const KvMatrix& input, const KvMatrix& output, int count, double mark,
                KvMatrix& marks, double& largest)
{
    int at = -1;
    // Reset here, so the caller can pass the same variable for the coloured and for the total ink
    // without carrying the first result over.
    largest = 0.0;
    for (int i = 0; i < input.Width(); ++i)
    {
        const double in = Sum(input.GetColVector(i), count);
        const double out = Sum(output.GetColVector(i), count);
        // With 100 in, an output of 100.005 is no rise but one of 100.5 is. The negated comparison
        // also skips a colour whose sum is NaN, which thus gets no mark.
        if (!(out > in + kInkRise)) continue;
        // Marked before the comparison with the largest rise, so that the marks cover the smaller
        // rises too and not just the colour that is reported.
        marks.Value(0, i) += mark;
        // The strict comparison keeps the first of several equal rises.
        if (out - in > largest)
        {
            largest = out - in;
            at = i;
        }
    }
    return at;
}

// Answers a reference that the caller has to adopt. A missing table becomes a KvError here, which
// both tests turn into a failed verdict with the error's text, so they need no null test of their
// own.
KvTrafo* CheckedLink(const KvICCProfile& profile, icRenderingIntent intent)
{
    KvTrafo* t = profile.NewDCS2PCSTrafo(intent, -3, nullptr);
    if (t == nullptr)
        throw KvError(35, "device link without the table of the intent", __FILE__, __LINE__);
    return t;
}
} // namespace

// ---- test 14: save ink ----

bool KvICCProfileTest::TestSaveInk(icRenderingIntent intent)
{
    // Cleared first and set again as the last step of the try block, so a test that stops with an
    // error does not present marks that belong to an unfinished run.
    ClearData();
    try
    {
        const KvMatrix input = GetDCSTestData();
        KvSmartPtr<KvTrafo> link(CheckedLink(*fProfile, intent), true);
        const KvMatrix output = link->TransformMatrix(input, nullptr);
        const int channels = input.Height();
        // Has the shape of the input so that column i of both belongs to the same colour. The rows
        // below row 0 stay 0.
        KvMatrix marks(channels, input.Width(), 'GRAY');
        marks.Fill(0.0);

        const KvVector meanIn = KvCalcMatrixAverage(input);
        const KvVector meanOut = KvCalcMatrixAverage(output);
        // Before minus after, channel by channel: a positive component is ink the link saves, a
        // negative one ink it adds.
        KvVector saving(meanIn);
        saving -= meanOut;
        const double totalIn = meanIn.Sum();
        const double totalSaving = saving.Sum();

        // The amount saved, in percent of the mean ink.
        const double percent = 100.0 * totalSaving / totalIn;
        // A mean total of 200 before the link and 170 after it gives a saving of 30, written as
        // 15.00% here and 15.0% in the text. A link that adds ink on average shows a negative
        // figure.
        KvDataBase* e = NewEntry(fResult, "SaveInkAmount", "SaveInkAmount", SaveInkName("amount"));
        e->SetString("Values/Total", KvString::printf("%.2f%%", percent));
        e->SetString("ResultText", KvString::printf("%.1f%%", percent));
        // The limit is compared with the saved ink itself, not with the percentage: in the example
        // above 30 counts, not 15. With the default of 0 a link that saves nothing passes and one
        // that adds ink on average fails.
        fResult.SetSuccess("SaveInkAmount",
                           totalSaving >= fParams.GetDouble("SaveInkMininalAmount", 0.0));

        e = NewEntry(fResult, "SaveInkAmountPerChannel", "SaveInkAmount",
                     SaveInkName("amount per channel"));
        KvString text;
        for (int c = 0; c < saving.GetDim(); ++c)
        {
            // Divided by the total and not by the channel's own mean, so that the channels add up
            // to the percentage of the first entry. With a total of 200, savings of 40, -5, -5 and
            // 0 read 20, -2.5, -2.5 and 0, together 15.
            const double value = 100.0 * saving[c] / totalIn;
            const KvString channel = KvColorType::GetChannelName(input.GetType(), c, 1);
            e->SetString(KvString("PerChannelInfo/PerChannel/") + channel,
                         KvString::printf("%.2f%%", value));
            text += channel + ": " + KvString::printf("%.1f%% ", value);
        }
        e->SetString("ResultText", text);

        // Colours that gain coloured ink (C + M + Y), then colours that gain ink at all.
        double rise = 0.0;
        // Judged on the coloured channels alone, so a colour is found here even when the black it
        // loses outweighs the gain: (20, 20, 20, 50) to (30, 20, 20, 10) is a rise of 10 although
        // the total falls by 30.
        int at = LargestRise(input, output, 3, kMarkCMY, marks, rise);
        e = NewEntry(fResult, "SaveInkFailureCMYMax", "SaveInkFailure",
                     SaveInkName("Failure (CMY-Max)"));
        if (at >= 0)
        {
            // The entry names the colour that goes into the link, not the one that comes out, so
            // that it can be found among the test colours.
            const KvVector colour = input.GetColVector(at);
            SetColorValues(*e, "CMYIncrease", rise, colour);
            e->SetString("ResultText", KvString::printf("CMY increase (%.1f%%) at ", rise) +
                                           colour.GetString("%.0f", " "));
        }
        else
        {
            e->SetString("Values/CMYIncrease", KvString::printf("%.2f", 0.0));
            e->SetString("ResultText", "0.0");
        }

        // Takes the same marks matrix as the coloured ink, so the two marks add up, and overwrites
        // both the index and the rise of that search.
        at = LargestRise(input, output, channels, kMarkTAC, marks, rise);
        e = NewEntry(fResult, "SaveInkFailureTACMax", "SaveInkFailure",
                     SaveInkName("Failure (TAC-Max)"));
        if (at >= 0)
        {
            const KvVector colour = input.GetColVector(at);
            SetColorValues(*e, "TACIncrease", rise, colour);
            e->SetString("ResultText", KvString::printf("TAC increase (%.1f%%) at ", rise) +
                                           KvColor2KvString(colour));
        }
        else
        {
            e->SetString("Values/TACIncrease", KvString::printf("%.2f", 0.0));
            e->SetString("ResultText", "0.0");
        }

        // Without a reference of its own, the link's source profile serves when it is
        // also its destination profile.
        if (!KvSystem::FileExists(fRefSpec))
        {
            bool hasSource = false, hasDestination = false;
            const KvString source = KvGetDeviceProfileFromDL(*fProfile, false, false, &hasSource);
            const KvString destination =
                KvGetDeviceProfileFromDL(*fProfile, true, false, &hasDestination);
            // Both lookups must succeed, since two missing profiles could otherwise compare as
            // equal names. The comparison is by the specs' names and not by the whole strings.
            if (hasSource && hasDestination &&
                KvFileSpec(source).GetName() == KvFileSpec(destination).GetName())
                SetRefProfile(KvFileSpec(source));
        }
        // Asked again because the block above may have set the reference. A reference set there is
        // not taken back at the end of this test.
        if (KvSystem::FileExists(fRefSpec)) SaveInkAgainstReference(input, output);

        if (KvGlobalData::GetBool("ICCProfileTestSaveInkIterate", false, true))
        {
            // h holds the colours that enter a pass and g those that leave it.
            KvMatrix h = input;
            KvMatrix g = link->TransformMatrix(h, nullptr);
            for (int k = 1; k <= 5; ++k)
            {
                // The first pass has its output already. Later passes feed the previous output
                // back in, so pass 3 compares the colours after two and after three runs through
                // the link; figures that shrink from pass to pass mean that the colours settle.
                if (k > 1)
                {
                    h = g;
                    g = link->TransformMatrix(h, nullptr);
                }
                const KvStatistic s = KvCmpMatrixStatistic(h, g);
                // The first pass has no number in its key or name; the later ones carry 2 to 5.
                const KvString key =
                    k == 1 ? KvString("SaveInkChange") : KvString::printf("SaveInkChange%d", k);
                const KvString name = k == 1
                                          ? SaveInkName("Ink-Change")
                                          : SaveInkName("Ink-Change-") + KvString::printf("%d", k);
                e = NewEntry(fResult, key, "SaveInkChange", name);
                const double avg = s.GetAvg();
                // The maximum is asked for when at least one colour was compared, else 0 stands in
                // for it.
                const double max = s.GetCount() > 0 ? s.GetMax() : 0.0;
                const double sigma = s.GetSigma();
                e->SetString("Values/Average", KvString::printf("%.2f", avg));
                e->SetString("Values/Maximum", KvString::printf("%.2f", max));
                e->SetString("Values/Sigma", KvString::printf("%.2f", sigma));
                e->SetInt("Iteration", k);
                e->SetString(
                    "ResultText",
                    KvString::printf("%.1f%% / %.1f%% / %.1f%%, Avg/Max/Sigma", avg, max, sigma));
            }
        }
        // The input serves as reference data and the marks as sample data, so the rise marks can
        // be looked up per test colour.
        SetData(input, marks);
    }
    catch (const KvError& e)
    {
        fResult.SetSuccess(SaveInkName(""), false);
        fResult.SetErrorText(SaveInkName(""), KvString(e.what()));
    }
    return false;
}

// The visual colour before and after the link through the reference profile (absolute
// colorimetric), over all test colours and over those within the reference's total
// ink. Optional: any failure here leaves the entries not yet written out.
void KvICCProfileTest::SaveInkAgainstReference(const KvMatrix& input, const KvMatrix& output)
{
    try
    {
        // Intent 3 is the absolute colorimetric one. The pointer adopts the transform before the
        // null test, and a reference without this transform ends the comparison with no entry and
        // no error.
        KvSmartPtr<KvTrafo> reference(fRefProfile.NewDCS2PCSTrafo(3, -3, nullptr), true);
        if (reference.Get() == nullptr) return;
        // Both sides go through the same reference transform, so their distance is the visible
        // change made by the link and not an error of the reference.
        const KvMatrix a =
            KvColorConversionMatrix('Lab ', reference->TransformMatrix(input, nullptr));
        const KvMatrix b =
            KvColorConversionMatrix('Lab ', reference->TransformMatrix(output, nullptr));

        const KvStatistic all = KvCmpMatrixStatistic(a, b);
        KvDataBase* e = NewEntry(fResult, "SaveInkAverageErrorToReference", "SaveInkError",
                                 SaveInkName("average error to reference"));
        e->SetString("Values/AverageToReference", KvString::printf("%.2f", all.GetAvg()));
        e->SetString("ResultText", KvString::printf("%.2f dE", all.GetAvg()));
        if (all.GetCount() > 0)
        {
            // The transforms keep the order of the columns, so the number of the worst pair is
            // also the column of its test colour.
            const KvVector colour = input.GetColVector(static_cast<int>(all.GetMaxId()));
            e = NewEntry(fResult, "SaveInkMaximumErrorToReference", "SaveInkError",
                         SaveInkName("maximum error to reference"));
            SetColorValues(*e, "MaximumToReference", all.GetMax(), colour);
            e->SetString("ResultText", KvString::printf("%.2f dE", all.GetMax()) + " (at " +
                                           KvColor2KvString(colour) + ")");
        }

        double limit = 0.0;
        // Called for the total ink limit it writes into its second argument; the black point it
        // answers is not needed.
        fRefProfile.CalcDCSBlackPoint(0, &limit);
        // Maps a column of the narrowed matrices back to its column in the input. Its order must
        // stay that of the kept columns.
        std::vector<int> kept;
        // The ink before the link decides. With a limit of 300, a colour of 320 is left out even
        // when the link brings it down to 290.
        for (int i = 0; i < input.Width(); ++i)
            if (Sum(input.GetColVector(i), input.Height()) <= limit) kept.push_back(i);
        const KvStatistic inTAC =
            KvCmpMatrixStatistic(KvKeepColVectors(a, kept), KvKeepColVectors(b, kept));
        e = NewEntry(fResult, "SaveInkAverageErrorToReferenceInTAC", "SaveInkError",
                     SaveInkName("average error to reference in TAC"));
        e->SetString("Values/AverageToReferenceInTAC", KvString::printf("%.2f", inTAC.GetAvg()));
        e->SetString("ResultText", KvString::printf("%.2f dE", inTAC.GetAvg()));
        // With no colour inside the limit there is no worst one to name, so the maximum entry is
        // left out while the average entry has been written.
        if (!kept.empty())
        {
            // The number found counts within the kept colours: with columns 0, 2 and 5 kept, a
            // worst number of 1 means input column 2.
            const KvVector colour = input.GetColVector(kept[static_cast<size_t>(inTAC.GetMaxId())]);
            e = NewEntry(fResult, "SaveInkMaximumErrorToReferenceInTAC", "SaveInkError",
                         SaveInkName("maximum error to reference in TAC"));
            SetColorValues(*e, "MaximumToReferenceInTAC", inTAC.GetMax(), colour);
            e->SetString("ResultText", KvString::printf("%.2f dE", inTAC.GetMax()) + " (at " +
                                           KvColor2KvString(colour) + ")");
        }
    }
    catch (...)
    {
        // The comparison with the reference is optional.
    }
}

// ---- test 15: device-link purity ----

double PurityDelta(const KvVector& a, const KvVector& b)
{
    // Starting at 0 leaves negative outputs out. For (0, 50, 0, 0) becoming (3, 48, 7, 0) the
    // result is 7: the change from 50 to 48 does not count, as that channel had ink before. The
    // test for 0 is exact.
    double delta = 0.0;
    for (int k = 0; k < a.GetDim() && k < b.GetDim(); ++k)
        if (a[k] == 0.0 && b[k] > delta) delta = b[k];
    return delta;
}

// Needs at least four channels. (100, 100, 0, 0) qualifies, (100, 0, 0, 10) does not, because any
// black rules the colour out.
bool IsSecondary(const KvVector& v)
{
    return CountInks(v) <= 2 && v[3] == 0.0;
}

bool IsDuplex(const KvVector& v)
{
    // A single ink or paper qualifies whatever the ink. Of the colours with two inks, (50, 0, 0,
    // 20) qualifies and (50, 50, 0, 0) does not.
    const int inks = CountInks(v);
    return inks < 2 || (inks == 2 && v[3] > 0.0);
}

bool IsTriplex(const KvVector& v)
{
    // The same rule with one ink more: (50, 40, 0, 20) and (50, 40, 0, 0) qualify, (50, 40, 30, 0)
    // does not.
    const int inks = CountInks(v);
    return inks < 3 || (inks == 3 && v[3] > 0.0);
}

KvDataBase* CreateExceptionResultDB(result_db_info& info)
{
    KvDataBase* e = new KvDataBase();
    e->SetString("TagName", info.tagName);
    e->SetString("Name", info.name);
    // The index alone decides between pass and failure; the deviation is not consulted. An index
    // of 0 or more must be a column of the test colours.
    if (info.index < 0)
    {
        e->SetString(KvString("Values/") + info.resultName, "YES");
        return e;
    }
    const KvVector colour = info.colours.GetColVector(info.index);
    e->SetString("ColorValues/Result/Name", info.resultName);
    e->SetString("ColorValues/Result/Value", "NO");
    e->SetString("ColorValues/MaximumDeviation", KvString::printf("%.2f", info.deviation));
    e->SetString("ColorValues/Vector", KvColor2KvString(colour));
    e->SetString("ColorValues/ColorSpace", KvColorType::GetName(colour.GetType()));
    return e;
}

KvString MakeExceptionResultString(int index, double deviation, const KvMatrix& colours,
                                   const KvMatrix&)
{
    // A failed check reads "NO" like its entry and its success, also when the colour
    // deviates by less than the text's one decimal shows.
    if (index < 0) return "YES";
    // For a deviation of 0.04 the text starts with "NO (maximum deviation: 0.0 at", while the
    // entry shows 0.04 with its two decimals.
    return KvString("NO (") + KvString::printf("maximum deviation: %.1f", deviation) + " at " +
           colours.GetColVector(index).GetString("%.0f", " ") + ")";
}

namespace
{
// Index and deviation of one check, -1 and 0 while no colour failed.
struct Finding
{
    // A column of both the test colours and the outputs. The checks for white, 100 % black and the
    // 400 % patch set the index alone and leave the deviation at 0.
    int index = -1;
    double deviation = 0.0;
};

double MaxOf(const KvVector& v, int from, int to)
{
    return v.Max(from, to);
}
} // namespace

// Works in two stages: one pass over the test colours fills a finding per check, then the entries
// are written from the findings. The flags in the profile's settings do not touch the search for
// preserved colours; they decide whether a failure found there counts against the link.
bool KvICCProfileTest::TestDeviceLinkPurity(icRenderingIntent intent)
{
    const unsigned long inSpace = fProfile->GetDCS();
    // For a device link the field of the connection space holds the space of its output colours.
    const unsigned long outSpace = fProfile->GetPCS();
    ClearData();
    try
    {
        const KvMatrix colours = GetDCSTestData();
        KvSmartPtr<KvTrafo> link(CheckedLink(*fProfile, intent), true);
        const KvMatrix outputs = link->TransformMatrix(colours, nullptr);
        // Without this setting no flag is set, so the preservation checks still report what they
        // find but none of them fails.
        const long flags = fProfileInfo.GetInt("DLExceptions", 0);
        // Defaults to 100 per channel, thus 400 for CMYK, which is full ink on all channels.
        const double inkTotal =
            fProfileInfo.GetDouble("InkTotal", 100.0 * KvColorType::GetDim(colours.GetType()));
        const bool cmyk = inSpace == 'CMYK' && outSpace == 'CMYK';
        const bool equal = inSpace == outSpace;

        Finding black, ink400, white, gray, primary, secondary, duplex, triplex;
        for (int j = 0; j < colours.Width(); ++j)
        {
            const KvVector in = colours.GetColVector(j);
            const KvVector out = outputs.GetColVector(j);
            if (cmyk)
            {
                // Exactly 100 % black without any coloured ink. Unlike the checks further down,
                // this one also fails when the black itself drops, for example to 98.
                const bool inBlack = MaxOf(in, 0, 2) <= 0.0 && in[3] == 100.0;
                const bool outBlack = MaxOf(out, 0, 2) <= 0.0 && out[3] == 100.0;
                if (inBlack && !outBlack) black.index = j;
                if (in.Sum() == 400.0 && out.Sum() != 400.0) ink400.index = j;
            }
            // The checks below read channel 3 as black, so both colours are brought to CMYK
            // whatever the spaces of the link.
            const KvVector inK = KvColorConversion('CMYK', in);
            const KvVector outK = KvColorConversion('CMYK', out);
            // The index test keeps the first white that picks up ink.
            if (white.index < 0 && inK.Max() <= 0.0 && outK.Max() > 0.0) white.index = j;
            // Takes in paper and pure black tints. The strict comparison with the deviation so
            // far, which starts at 0, means that some coloured ink must appear and that the worst
            // colour stays.
            if (MaxOf(inK, 0, 2) <= 0.0 && MaxOf(outK, 0, 2) > gray.deviation)
            {
                gray.deviation = MaxOf(outK, 0, 2);
                gray.index = j;
            }
            int appearing = 0;
            for (int k = 0; k < inK.GetDim(); ++k)
                if (inK[k] == 0.0 && outK[k] > 0.0) ++appearing;
            // From here on a colour matters only if ink appears in a channel that was empty. (100,
            // 0, 0, 0) becoming (95, 0, 0, 0) is lighter but still clean. White and gray have to
            // be handled before this line.
            if (appearing == 0) continue;
            const double delta = PurityDelta(inK, outK);
            if (CountInks(inK) <= 1 && inK[3] == 0.0 && delta > primary.deviation)
            {
                primary.deviation = delta;
                primary.index = j;
            }
            // Compares the class before and after, not the amount. (100, 0, 0, 0) becoming (100,
            // 0, 5, 0) fails as a primary with a deviation of 5, yet passes here, as two coloured
            // inks still make a secondary.
            if (IsSecondary(inK) && !IsSecondary(outK)) secondary = {j, delta};
            if (cmyk)
            {
                // (50, 0, 0, 20) becoming (50, 3, 0, 20) has three inks and is no longer duplex.
                // It still passes the triplex check below, since one of the three is black.
                if (IsDuplex(inK) && !IsDuplex(outK)) duplex = {j, delta};
                if (IsTriplex(inK) && !IsTriplex(outK)) triplex = {j, delta};
            }
        }

        // The plain checks report the link's output at the failing colour.
        auto plain = [&](const char* key, const char* word, const char* resultName, long flag,
                         const Finding& f, const KvString& failText)
        {
            const KvString name = KvString("Preserves ") + word;
            KvDataBase* e = NewEntry(fResult, key, "Preservation", name);
            if (f.index < 0)
            {
                e->SetString(KvString("Values/") + resultName, "YES");
            }
            else
            {
                const KvVector colour = outputs.GetColVector(f.index);
                e->SetString("ColorValues/Result/Name", resultName);
                e->SetString("ColorValues/Result/Value", "NO");
                e->SetString("ColorValues/Vector", KvColor2KvString(colour));
                e->SetString("ColorValues/ColorSpace", KvColorType::GetName(colour.GetType()));
            }
            // Fails when the link promises this check and a colour breaks it. Without the promise
            // the entry can read "NO" and still count as a success.
            fResult.SetSuccess(name, (flags & flag) == 0 || f.index < 0);
            fResult.SetResultText(name, f.index < 0 ? KvString("YES") : failText);
        };
        auto outputText = [&](const char* what, const Finding& f)
        {
            // Empty for a passed check, where the text is not used: the check then writes "YES"
            // itself. Testing the index first also keeps -1 from being used as a column.
            return f.index < 0 ? KvString()
                               : KvString("NO (") + what + " becomes " +
                                     KvColor2KvString(outputs.GetColVector(f.index)) + ")";
        };
        auto exception = [&](const char* key, const char* word, const char* resultName, long flag,
                             const Finding& f)
        {
            result_db_info info;
            info.name = KvString("Preserves ") + word;
            info.tagName = "Preservation";
            info.resultName = resultName;
            info.index = f.index;
            info.deviation = f.deviation;
            info.colours = colours;
            info.outputs = outputs;
            // The function answers a reference of its own, which is handed over to the store here;
            // the entries from NewEntry are attached without handing one over.
            fResult.SetResultDB(key, CreateExceptionResultDB(info), true);
            fResult.SetSuccess(info.name, (flags & flag) == 0 || f.index < 0);
            fResult.SetResultText(
                info.name, MakeExceptionResultString(f.index, f.deviation, colours, outputs));
        };

        if (inSpace == 'CMYK')
            plain("Preserves100PctBlack", "100% black", "Black100Pct", kPureBlack, black,
                  outputText("100% black", black));
        plain("PreservesWhite", "white", "White", kPureWhite, white, outputText("white", white));
        if (equal) exception("PreservesGray", "gray", "Gray", kPureWhite, gray);
        if (cmyk)
        {
            exception("PreservesDuplexColors", "duplex colors", "DuplexColors", kDuplex, duplex);
            exception("PreservesTriplexColors", "triplex colors", "TriplexColors", kTriplex,
                      triplex);
        }
        if (equal)
        {
            exception("PreservesPrimaryColors", "primary colors", "PrimaryColors", kPurePrimaries,
                      primary);
            exception("PreservesSecondaryColors", "secondary colors", "SecondaryColors",
                      kPureSecondaries, secondary);
        }
        if (cmyk)
        {
            KvString text;
            if (ink400.index >= 0)
            {
                const KvVector in = colours.GetColVector(ink400.index);
                const KvVector out = outputs.GetColVector(ink400.index);
                double deviation = 0.0;
                // Adds the differences without their signs over all channels: full ink becoming
                // (90, 80, 100, 100) gives 10 + 20 = 30, so the text reads "NO (deviation:
                // 30.0%)".
                for (int k = 0; k < in.GetDim(); ++k)
                    deviation += std::fabs(in[k] - out[k]);
                text = KvString("NO (deviation: ") + KvString::printf("%.1f%%", deviation) + ")";
            }
            plain("Preserves400PctInk", "400% ink", "Ink400Pct", kFullBlack, ink400, text);
        }

        if (KvColorType::IsInkSpace(outSpace))
        {
            // Starts from the first output, so there must be at least one test colour. The maximum
            // is taken per channel and need not be a colour the link makes: (100, 0, 0, 0) and (0,
            // 80, 0, 0) give (100, 80, 0, 0), while the largest total is 100.
            KvVector maximum = outputs.GetColVector(0);
            double largest = maximum.Sum();
            for (int j = 1; j < outputs.Width(); ++j)
            {
                const KvVector out = outputs.GetColVector(j);
                for (int k = 0; k < maximum.GetDim(); ++k)
                    if (out[k] > maximum[k]) maximum[k] = out[k];
                const double sum = out.Sum();
                if (sum > largest) largest = sum;
            }
            // A link that keeps the 400 % patch must be allowed to reach 400, so its flag
            // overrides InkTotal. Otherwise an InkTotal of 300 gives a limit of 300.01, and a
            // total of 300.005 still passes.
            const double limit = (flags & kFullBlack) != 0 ? 400.01 : inkTotal + 0.01;
            KvDataBase* e = NewEntry(fResult, "TotalInk", "TotalInk", "Total ink");
            e->SetString("Values/Sum", KvString::printf("%.2f", largest));
            const bool kept = largest <= limit; // a NaN total fails
            if (!kept) e->SetString("Values/Result", "Failed");
            fResult.SetSuccess("Total ink", kept);
            fResult.SetResultText("Total ink", KvString::printf("%.1f%%", largest));

            const KvString text = KvColor2KvString(maximum);
            e = NewEntry(fResult, "MaximumInkPerChannel", "MaximumInkPerChannel",
                         "Maximum ink per channel");
            e->SetString("ColorValues/Vector", text);
            e->SetString("ColorValues/ColorSpace", KvColorType::GetName(maximum.GetType()));
            fResult.SetResultText("Maximum ink per channel", text);
        }
    }
    catch (const KvError& e)
    {
        // The entries are written after the pass over the colours, so an error in the link or in
        // that pass leaves this verdict and its text without any of the single checks. The name
        // ends in a blank, which is part of it.
        fResult.SetSuccess("Device Link Purity ", false);
        fResult.SetErrorText("Device Link Purity ", KvString(e.what()));
    }
    return false;
}
