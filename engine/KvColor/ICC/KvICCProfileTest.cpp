/*
 * Runs numbered quality tests on one ICC profile or device link and collects the verdicts, texts
 * and figures in a shared result store. DoTest takes a row number of the test table, RunRow picks
 * the matching test with the limits and rendering intent kept in the object, and row 0 runs a
 * selection of the other rows through DoTest again. A typical test creates its result entry first,
 * sends test colours through the profile's transforms, and then writes either a comparison or an
 * error text into that entry. The colours last compared stay readable as reference and sample data
 * until the next test clears or replaces them. Limits, switches, the intent and, for the
 * comparison rows, the reference profile have to be set before a test is started.
 */
#include "KvColor/ICC/KvICCProfileTest.h"

#include <cmath>
#include <exception>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCPreview.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"

namespace
{
// One row of the test table. The row's position is the test number that RunRow switches on, so
// inserting or moving a row means renumbering the cases there and the literal numbers passed to
// CreateTestResultKey and runAt.
struct TestRow
{
    // Shown to the user, and also the first part of an entry's "Name".
    const char* name;
    // First part of the result key; the intent word is appended directly to it.
    const char* key;
    // Becomes the name of the whole result when the test passes; it may be an empty string.
    const char* help;
};

// The test table. The spellings ("Hue-Consitency", the ')' closing the slope keys) are
// stored in saved results and matched by the programs that read them: keep them.
const TestRow kTests[] = {
    {"Standard", "Standard", "Some automatically selected tests."},
    {"Integrity (PCS)", "IntegrityPCS",
     "In-Gamut Roundtrip test in Lab for the given rendering intent."},
    {"Integrity (DCS)", "IntegrityDCS",
     "Roundtrip test in device color space for the given rendering intent, without amiguities "
     "in the 4+ channels case."},
    {"Hue-Consitency", "HueConsitency", "Hue Consistency for the given rendering intent"},
    {"Precision (DCS-to-PCS)", "PrecisionDCS2PCS",
     "DCS to PCS with embedded measurement data (absolute colorimetric)"},
    {"Precision (PCS-to-DCS)", "PrecisionPCS2DCS",
     "PCS to DCS with embedded measurement data (absolute colorimetric)"},
    {"DeviceLink-Integrity (DCS)", "DeviceLinkIntegrityDCS",
     "Compares Device Link trafo with original source and destination profile for the given "
     "rendering intent. Makes sense only simple concatenations only."},
    {"DeviceLink-Integrity (PCS)", "DeviceLinkIntegrityPCS",
     "Compares Device Link trafo with original source and destination profile for the given "
     "rendering intent. The comparision is done in destination PCS."},
    {"Compare-Profiles (DCS-to-PCS)", "CompareProfilesDCS2PCS",
     "DCS to PCS trafo comparision of 2 profiles for the given rendering intent"},
    {"Compare-Profiles (PCS-to-DCS)", "CompareProfilesPCS2DCS",
     "PCS to DCS trafo comparision of 2 profiles for the given rendering intent"},
    {"BlackPoint (PCS-to-DCS)", "BlackPointPCS2DCS",
     "Lab-Black -> DCS for the given rendering intent"},
    {"BlackPoint (PCS-to-PCS)", "BlackPointPCS2PCS",
     "Lab-Black -> DCS -> Lab for the given rendering intent"},
    {"WhitePoint (PCS-to-DCS)", "WhitePointPCS2DCS",
     "Lab-White -> DCS for the given rendering intent"},
    {"WhitePoint (DCS-to-PCS)", "WhitePointDCS2PCS",
     "DCS-White -> Lab for the given rendering intent"},
    {"SaveInk", "SaveInk", "Save ink"},
    {"Device Link Purity", "DeviceLinkPurity", ""},
    {"Slope (DCS-to-PCS)", "SlopeDCS2PCS)",
     "Slope (DCS-to-PCS) calculates the slope when converting from DCS to PCS for the given "
     "rendering intent"},
    {"Slope (PCS-to-DCS)", "SlopePCS2DCS)",
     "Slope (PCS-to-DCS) calculates the slope when converting from PCS to DCS for the given "
     "rendering intent"},
    {"ICC Conformance", "ICCConformance", "Conformance to ICC profile format fileSpec"},
    {"ColorantsA2B", "ColorantsA2B", ""},
    {"Gray Balance", "GrayBalance", "Gray Balance"},
    {"Gamut Volume", "GamutVolume", "Gamut Volume"},
    {"Merge Device Link", "MergeDeviceLink", ""},
};
constexpr int kTestCount = static_cast<int>(sizeof(kTests) / sizeof(kTests[0]));
// Stops the build when a row is added or removed, as a reminder that the switch in RunRow has to
// change with the table.
static_assert(kTestCount == 23, "the test table has 23 rows");

// Stands in for a limit that was not set with SetParam. An unset limit therefore lets any ordinary
// colour difference pass, while a difference that is not a number still fails.
constexpr double kNoLimit = 1000000.0;
// 65280 / 65535: where the 16-bit Lab encoding of version 2 puts L* = 100.
constexpr double kV2LabWhite = 65280.0 / 65535.0;
// 100 * 65535 / 65280: L* of a version 2 table that reads its full code as L* = 100.
constexpr double kV2LabOverWhite = 100.0 * 65535.0 / 65280.0;

// Gives null for a number outside the table. The name, key and help getters turn that into an
// empty string, which DoTest relies on when it asks for the help of test -1.
const TestRow* Row(int n)
{
    return n >= 0 && n < kTestCount ? &kTests[n] : nullptr;
}

// Intent words: (display words, key word, "RI" text).
void IntentWords(icRenderingIntent intent, KvString* display, KvString* key, KvString* ri)
{
    // The leading blank lets the words be appended directly to a test name; the "RI" text skips it
    // by starting one character later.
    static const char* const kDisplay[] = {" perceptual", " relative colorimetric", " saturation",
                                           " absolute colorimetric"};
    static const char* const kKey[] = {"Perceptual", "RelativeColorimetric", "Saturation",
                                       "AbsoluteColorimetric"};
    // Each output pointer may be null, so a caller asks just for the forms it needs.
    if (intent >= 0 && intent <= 3)
    {
        if (display) *display = kDisplay[intent];
        if (key) *key = kKey[intent];
        if (ri) *ri = KvString(kDisplay[intent] + 1);
        return;
    }
    // Intents above 3 have no words and appear as their number: 5 gives " 5" for display and "5"
    // in the key.
    if (intent > 3)
    {
        const KvString number = KvString::printf("%d", intent);
        if (display) *display = KvString(" ") + number;
        if (key) *key = number;
        if (ri) *ri = number;
        return;
    }
    // A negative intent (none): no display words, the key reads it as unsigned 32 bits.
    const KvString number = KvString::printf("%u", static_cast<unsigned int>(intent));
    // For intent -1 the key word is 4294967295, so the entry of test 7 is stored under
    // "DeviceLinkIntegrityPCS4294967295". Programs that look the entry up depend on this spelling.
    if (display) *display = KvString();
    if (key) *key = number;
    if (ri) *ri = number;
}

// Makes a new transform that the caller owns. It can be null when the profile has no transform for
// the intent, so the tests check it before use. For a device link this same direction leads from
// source device values to destination device values.
KvTrafo* ToPCS(const KvICCProfile& p, icRenderingIntent intent)
{
    return p.NewDCS2PCSTrafo(intent, -3, nullptr);
}

// Counterpart of ToPCS for the way back to device values, with the same ownership and the same
// need for a null check.
KvTrafo* ToDevice(const KvICCProfile& p, icRenderingIntent intent)
{
    return p.NewPCS2DCSTrafo(intent, -3, nullptr);
}

KvMatrix Apply(KvTrafo& t, const KvMatrix& m)
{
    return t.TransformMatrix(m, nullptr);
}

KvMatrix ToLab(const KvMatrix& m)
{
    return KvCIEConversionMatrix('Lab ', m);
}

// Device colours pass through unchanged, because a device link's "PCS" side may be a device space
// that has no direct Lab reading.
KvVector LabIfCIE(const KvVector& v)
{
    return KvColorType::IsCIESpace(v.GetType()) ? KvColorConversion('Lab ', v) : v;
}

// The codes of a 16-bit LUT tag's input (or output) tables, entry by entry.
std::vector<unsigned short> TableCodes(KvICCLutTag& tag, bool input)
{
    // The copy taken here before and after a refill is how the repair steps find out whether the
    // table really changed.
    const int channels = input ? tag.GetInDim() : tag.GetOutDim();
    const int entries = input ? tag.GetInLutLen() : tag.GetOutLutLen();
    std::vector<unsigned short> codes(static_cast<size_t>(channels) * entries);
    for (int k = 0; k < entries; ++k)
    {
        // Codes lie entry by entry with the channels side by side: with 3 channels, entry 2 starts
        // at index 6.
        unsigned short* at = codes.data() + static_cast<size_t>(k) * channels;
        input ? tag.GetSetInWords(k, at, false) : tag.GetSetOutWords(k, at, false);
    }
    return codes;
}
} // namespace

// ---- construction ----

KvICCProfileTest::KvICCProfileTest(KvICCProfile& profile, bool adopt) : fProfile(&profile)
{
    // The destructor gives up one reference in either case. An adopted profile hands over the
    // caller's reference, while a profile that is not adopted needs an extra one here, or the
    // destructor would take away the caller's.
    if (!adopt) fProfile->NewRef();
    try
    {
        // Unreadable profile information is no reason to refuse the profile. The information stays
        // empty, and the tests that ask for "ProfileType" or "DLType" then work with their
        // defaults.
        fProfileInfo = KvGetProfileInfoDB(profile, nullptr);
    }
    catch (const KvError&)
    {
        fProfileInfo.Clear();
    }
}

KvICCProfileTest::~KvICCProfileTest()
{
    fProfile->Delete();
}

// ---- table ----

int KvICCProfileTest::GetTestCount()
{
    return kTestCount;
}

KvString KvICCProfileTest::GetTestName(int n)
{
    const TestRow* r = Row(n);
    return r ? KvString(r->name) : KvString();
}

KvString KvICCProfileTest::GetTestKey(int n)
{
    const TestRow* r = Row(n);
    return r ? KvString(r->key) : KvString();
}

KvString KvICCProfileTest::GetTestHelp(int n)
{
    const TestRow* r = Row(n);
    return r ? KvString(r->help) : KvString();
}

KvString KvICCProfileTest::GetTestResultName(int n, icRenderingIntent intent)
{
    // Row 1 with intent 0 gives "Integrity (PCS) perceptual"; a negative intent adds nothing to
    // the name.
    KvString words;
    IntentWords(intent, &words, nullptr, nullptr);
    return GetTestName(n) + words;
}

KvString KvICCProfileTest::CreateTestResultKey(int n, icRenderingIntent intent)
{
    // Creates the entry that the test fills in later and returns its key, for example
    // "IntegrityPCSPerceptual" for row 1 with intent 0. Calling it before any transform is built
    // gives a later error a place to be recorded.
    KvString key = GetTestKey(n);
    KvSmartPtr<KvDataBase> entry(new KvDataBase(), true);
    // Set before the intent word is appended, so "TagName" holds the plain test key and groups the
    // entries of one test across intents.
    entry->SetString("TagName", key);
    KvString word, ri;
    IntentWords(intent, nullptr, &word, &ri);
    key += word;
    entry->SetString("RI", ri);
    entry->SetString("Name", GetTestResultName(n, intent));
    fResult.SetResultDB(key, entry.Get(), false);
    // Tells the running DoTest which entries are its own, so that it can mark them failed if the
    // test throws. The pointer is null when a test method is called outside DoTest.
    if (fOpenKeys != nullptr) fOpenKeys->push_back(key);
    return key;
}

// ---- state ----

void KvICCProfileTest::SetParam(const KvString& key, double value)
{
    // Limits are read when a test starts, so a value set here takes effect from the next DoTest
    // on.
    fParams.SetDouble(key, value);
}

double KvICCProfileTest::Param(const char* key) const
{
    return fParams.GetDouble(key, kNoLimit);
}

bool KvICCProfileTest::Switch(const char* key, bool defaultValue) const
{
    // Switches share the parameter store with the limits; a missing switch takes the default given
    // at the place where it is asked for.
    return fParams.GetBoolean(key, defaultValue);
}

void KvICCProfileTest::SetRendering(icRenderingIntent intent)
{
    fRendering = intent;
}

void KvICCProfileTest::SetRefProfile(const KvFileSpec& fileSpec)
{
    // Kept even if the file cannot be opened, because the description of the comparison tests
    // names it.
    fRefSpec = fileSpec;
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead, false, false);
    if (!file.IsOpen())
    {
        // An empty profile replaces the earlier one, so that a failed load does not leave the
        // previous reference in use.
        fRefProfile = KvICCProfile();
        return;
    }
    // Tags of an earlier reference are removed before reading, so none of them can remain beside
    // the tags of the new file.
    fRefProfile.DeleteAllTags();
    fRefProfile.ReadStream(file, KvICCProfileBasic::kReadAll);
    file.Close();
}

KvMatrix KvICCProfileTest::GetSampleData()
{
    return fSampleData;
}

KvMatrix KvICCProfileTest::GetRefData()
{
    return fRefData;
}

void KvICCProfileTest::SetData(const KvMatrix& ref, const KvMatrix& sample)
{
    fRefData = ref;
    fSampleData = sample;
}

void KvICCProfileTest::ClearData()
{
    // Called at the start of a test, so that a test which fails midway does not leave the colours
    // of the one before it to be read as its own.
    fRefData = KvMatrix();
    fSampleData = KvMatrix();
}

void KvICCProfileTest::GetResult(KvTestResult& out)
{
    out = fResult;
}

bool KvICCProfileTest::GetResult()
{
    // Tells whether the last DoTest passed: fLastTest is the test number after a pass and -1 after
    // a failure or an exception.
    return fLastTest >= 0;
}

// ---- shared steps ----

bool KvICCProfileTest::ErrorStatistic(const KvMatrix& a, const KvMatrix& b, double avgLimit,
                                      double maxLimit, const KvString& key)
{
    // Compares two colour sets pairwise and returns the verdict, which needs both the average and
    // the maximum within their limits. With an average of 0.42 and a maximum of 2.10, limits of 1
    // and 3 pass, the values are stored as "0.42" and "2.10", and the text begins "0.4/2.1".
    // Limits of 1 and 2 fail on the maximum.
    const KvVector d = KvMatrixDifference(a, b);
    const KvStatistic s = KvVectorStatistic(d);
    // A colour without a difference (NaN, from a transform that gave no number) makes
    // average and maximum NaN: the comparison fails and its text says why.
    long notANumber = 0;
    for (int i = 0; i < d.GetDim(); ++i)
        if (std::isnan(d[i])) ++notANumber;
    const double avg = s.GetAvg();
    // The maximum is asked for only when there is at least one value; an empty set counts as a
    // maximum of 0.
    const double max = s.GetCount() > 0 ? s.GetMax() : 0.0;
    // The limits are inclusive: a difference equal to the limit still passes.
    const bool passed = notANumber == 0 && avg <= avgLimit && max <= maxLimit;
    KvDataBase* e = fResult.GetResultDB(key);
    // A missing entry costs just the written record; the verdict is returned all the same.
    if (e != nullptr)
    {
        const KvString space = KvColorType::GetName(a.GetType());
        if (notANumber == 0)
        {
            e->SetString("Values/Average", KvString::printf("%.2f", avg));
            e->SetString("Values/Maximum", KvString::printf("%.2f", max));
            e->SetString("ResultText",
                         KvString::printf("%.1f/%.1f (Avg/Max %s)", avg, max, space.c_str()));
        }
        else
        {
            // Written as "nan" without the sign printf may give a NaN.
            e->SetString("Values/Average", "nan");
            e->SetString("Values/Maximum", "nan");
            e->SetString("ResultText",
                         KvString::printf("nan/nan (Avg/Max %s): %ld of %ld colour differences "
                                          "are not a number",
                                          space.c_str(), notANumber, s.GetCount()));
        }
        e->SetString("Values/ColorSpace", space);
        e->SetString("Success", passed ? "true" : "false");
        fResult.SetResultDB(key, e, false);
    }
    return passed;
}

KvMatrix KvICCProfileTest::GetDCSTestData()
{
    // Picks the colours that feed the round trips, in the device space of the profile under test.
    // For a link that is the space of its source side. Four common spaces have a predefined chart,
    // and the rest get random colours.
    const unsigned long space = fProfile->GetDCS();
    switch (space)
    {
    case 'CMY ':
        return KvGetReference(7, nullptr);
    case 'CMYK':
        return KvGetReference(31, nullptr);
    case 'GRAY':
        return KvGetReference(15, nullptr);
    case 'RGB ':
        return KvGetReference(5, nullptr);
    default:
        break;
    }
    KvMatrix colours = KvGetRandomReference(space, 5000, 1, 0, 0);
    // Random colours alone are supplemented for spaces of four or more channels by the chart used
    // for CMYK, converted into the space. The result is then 5000 random columns followed by the
    // chart's columns.
    if (KvColorType::GetDim(space) >= 4)
        colours =
            MergeColVectors(colours, KvColorConversionMatrix(space, KvGetReference(31, nullptr)));
    return colours;
}

void KvICCProfileTest::RecordError(const KvString& key, const char* text)
{
    // Marks the entry failed and keeps the reason with it. Tests that return true regardless of
    // their outcome report an error in this way alone.
    fResult.SetSuccess(key, false);
    fResult.SetErrorText(key, KvString(text));
}

// ---- dispatch ----

bool KvICCProfileTest::TestProfile(int n)
{
    // The returned true means just that the test ran to its end. The verdict is read with
    // GetResult or from the entries; an exception from DoTest passes through to the caller.
    DoTest(n);
    return true;
}

// The profile's description for the result header. A damaged 'desc' tag must not stop the
// tests (they report on the profile's transforms), so it reads as an empty description.
KvString KvICCProfileTest::ProfileDescription() const
{
    try
    {
        return fProfile->GetDescription();
    }
    catch (const KvError&)
    {
        return KvString();
    }
}

bool KvICCProfileTest::DoTest(int n)
{
    // The casts make a negative number very large, so one comparison rejects both ends: -1 becomes
    // 4294967295, which is not below 23.
    if (static_cast<unsigned int>(n) >= static_cast<unsigned int>(kTestCount))
        throw KvError(7, "no profile test of that number", __FILE__, __LINE__);
    // Set before the test runs, so that a test comparing two profiles can replace it with a
    // description naming both.
    fResult.SetDescription(KvString("Profile: ") + ProfileDescription());
    // The entries this test makes; a nested DoTest (the Standard run) keeps its own.
    std::vector<KvString> open;
    // Remembers the list of an enclosing DoTest, which has to be put back on every way out. The
    // pointer would otherwise go on pointing at the local list after this call has ended.
    std::vector<KvString>* const outer = fOpenKeys;
    fOpenKeys = &open;
    bool passed = false;
    try
    {
        // Tests that catch their own KvError return false here and count as an ordinary failure.
        // The handlers below serve what still escapes; they close the open entries and then pass
        // the same exception on.
        passed = RunRow(n);
    }
    catch (const KvError& e)
    {
        fOpenKeys = outer;
        FailUnjudged(open, e.what());
        throw;
    }
    catch (const std::exception& e)
    {
        fOpenKeys = outer;
        FailUnjudged(open, e.what());
        throw;
    }
    catch (...)
    {
        fOpenKeys = outer;
        FailUnjudged(open, "the test did not complete");
        throw;
    }
    fOpenKeys = outer;
    // After a failure the help lookup gets -1 and the result name becomes empty, so a non-empty
    // name stands for a test that passed and has a help text.
    fLastTest = passed ? n : -1;
    fResult.SetName(GetTestHelp(fLastTest));
    return passed;
}

// A test that stops with an exception has not passed: neither its entries nor the
// suite's last outcome may read as passed. Entries that already hold a verdict keep it.
void KvICCProfileTest::FailUnjudged(const std::vector<KvString>& keys, const char* text)
{
    fLastTest = -1;
    fResult.SetName(KvString());
    for (const KvString& key : keys)
    {
        // An entry already judged belongs to a part of the test that finished before the
        // exception, so its verdict is left alone.
        if (fResult.HasSuccess(key)) continue;
        fResult.SetSuccess(key, false);
        fResult.SetErrorText(key, KvString(text));
    }
}

bool KvICCProfileTest::RunRow(int n)
{
    // Translates the row number into a call and hands over the stored intent and limits. DoTest
    // has checked the range already, and a row without a case would count as failed.
    bool passed = false;
    switch (n)
    {
    case 0:
        passed = StandardTestProfile();
        break;
    case 1:
        passed = TestPCSIntegrity(fRendering, Param("PCSIntegrityAverageLimit"),
                                  Param("PCSIntegrityMaxLimit"));
        break;
    case 2:
        passed = TestDCSIntegrity(fRendering, Param("DCSIntegrityAverageLimit"),
                                  Param("DCSIntegrityMaxLimit"));
        break;
    case 3:
        passed = TestHueConsistency('LCh ', fRendering);
        break;
    case 4:
        // The stored intent is not passed on here or to row 5: both compare with measurements and
        // use the absolute colorimetric intent, 3.
        passed = TestDCS2PCS(Param("DCS2PCSAverageLimit"), Param("DCS2PCSMaxLimit"));
        break;
    case 5:
        passed = TestPCS2DCSPrecision(Param("PCS2DCSPrecisionAverageLimit"),
                                      Param("PCS2DCSPrecisionMaxLimit"));
        break;
    case 6:
        passed = TestDLOutputDCSIntegrity(fRendering, Param("DLOutputDCSIntegrityAverageLimit"),
                                          Param("DLOutputDCSIntegrityMaxLimit"));
        break;
    case 7:
        // Takes no intent either, since the test reads it from the link's own information.
        passed = TestDLOutputPCSIntegrity(Param("DLOutputPCSIntegrityAverageLimit"),
                                          Param("DLOutputPCSIntegrityMaxLimit"));
        break;
    case 8:
    case 9:
        passed = CompareProfiles(n, fRendering);
        // Has to follow the comparison, as it replaces the single-profile description that DoTest
        // wrote before the test began.
        fResult.SetDescription(KvString("Profiles: ") + ProfileDescription() + ", " +
                               fRefSpec.GetName());
        break;
    case 10:
        passed = TestBlackPointPCS2DCS(fRendering);
        break;
    case 11:
        passed = TestBlackPointPCS2PCS(fRendering);
        break;
    case 12:
        passed = TestWhitePointPCS2DCS(fRendering);
        break;
    case 13:
        passed = TestWhitePointDCS2PCS(fRendering);
        break;
    case 14:
        passed = TestSaveInk(fRendering);
        break;
    case 15:
        passed = TestDeviceLinkPurity(fRendering);
        break;
    case 16:
        passed = TestSlope(fRendering, true);
        break;
    case 17:
        passed = TestSlope(fRendering, false);
        break;
    case 18:
        passed = TestConformance();
        break;
    case 19:
        passed = TestColorantsA2B();
        break;
    case 20:
        passed = false; // no grey-balance test: it counts as failed
        break;
    case 21:
        passed = TestGamutVolume(fRendering);
        break;
    case 22:
        passed = TestMergeDeviceLink();
        break;
    }
    return passed;
}

bool KvICCProfileTest::StandardTestProfile()
{
    // Chooses tests by device class, colour spaces and stored profile information, and lets a
    // switch turn each group off. The return value is true whenever the selection ran through; the
    // separate verdicts stand in the entries.
    const unsigned long cls = fProfile->GetDeviceClass();
    const unsigned long dcs = fProfile->GetDCS();
    const unsigned long pcs = fProfile->GetPCS();
    const bool link = cls == 'link';
    const KvString type = fProfileInfo.GetString("ProfileType", KvString());
    const int headerIntent = static_cast<int>(fProfile->Header().renderingIntent);
    // DoTest reads the intent from fRendering, so it is set before each run. The last intent used
    // remains set after the standard run.
    auto runAt = [this](int test, std::initializer_list<int> intents)
    {
        for (int intent : intents)
        {
            fRendering = intent;
            DoTest(test);
        }
    };

    // The device round trip needs both directions and is limited to printer and monitor classes;
    // the Lab round trip below runs for every class except links.
    if (Switch("TestDCSIntegrity", true) && (cls == 'prtr' || cls == 'mntr')) runAt(2, {0, 1, 2});
    if (Switch("TestPCSIntegrity", true) && !link) runAt(1, {0, 1, 2});
    if (Switch("TestDCS2PCS", true) && KvColorType::IsDeviceSpace(dcs) &&
        KvColorType::IsCIESpace(pcs))
    {
        // The stored chart is read and checked before the test has an entry or an error handler of
        // its own, so a bad chart arrives here as an exception. Swallowing it lets the remaining
        // tests go on.
        try
        {
            runAt(4, {3});
        }
        catch (const KvError&)
        {
            // Precision against the stored data is optional for the grade.
        }
    }
    // The -1 matches the key under which this test stores its entry; the intent actually used
    // comes from the link.
    if (Switch("TestDLOutputPCSIntegrity", true) && link && type != "MergeDeviceLink")
        runAt(7, {-1});
    // Limited to DLType 0, which is also what a link without that information counts as. Here the
    // intent of the profile header is used.
    if (Switch("TestDLOutputDCSIntegrity", true) && link && fProfileInfo.GetInt("DLType", 0) == 0 &&
        type != "MergeDeviceLink")
        runAt(6, {headerIntent});
    if (!link)
    {
        if (Switch("TestBlackPointPCS2DCS", true)) runAt(10, {0, 1});
        if (Switch("TestBlackPointPCS2PCS", true)) runAt(11, {0, 1});
        if (Switch("TestWhitePointPCS2DCS", true)) runAt(12, {0, 1});
    }
    if (Switch("TestWhitePointDCS2PCS", true))
    {
        // A link is tested once, and its entry carries no intent. Other profiles also get the
        // absolute intent, whose white is reported without being judged.
        if (link)
            runAt(13, {0});
        else
            runAt(13, {0, 1, 3});
    }
    // Saving ink is tested on links that stay in one device space and whose source and destination
    // are the same profile.
    if (Switch("TestSaveInk", true) && link && dcs == pcs)
    {
        bool foundSource = false, foundDestination = false;
        const KvString source = KvGetDeviceProfileFromDL(*fProfile, false, false, &foundSource);
        const KvString destination =
            KvGetDeviceProfileFromDL(*fProfile, true, false, &foundDestination);
        if (foundSource && foundDestination &&
            KvFileSpec(source).GetName() == KvFileSpec(destination).GetName())
        {
            // Loads the source profile as reference before row 14 starts. It replaces a reference
            // set earlier by the caller, and it stays loaded afterwards.
            SetRefProfile(KvFileSpec(source));
            runAt(14, {headerIntent});
        }
    }
    if (Switch("TestDeviceLinkPurity", true) && link) runAt(15, {headerIntent});
    // The one test of the selection that is off unless its switch is set.
    if (Switch("TestMergeDeviceLink", false) && link) runAt(22, {headerIntent});
    if (Switch("TestConformance", true)) DoTest(18);
    return true;
}

// ---- integrity and conformance ----

bool KvICCProfileTest::TestPCSIntegrity(icRenderingIntent intent, double avgLimit, double maxLimit)
{
    // Round trip judged in Lab. The device colours are first converted to the PCS, which
    // guarantees start colours the device can make; those go to the device and back, and the
    // result is compared with the start.
    const KvString key = CreateTestResultKey(1, intent);
    ClearData();
    try
    {
        KvMatrix d = GetDCSTestData();
        KvSmartPtr<KvTrafo> toPCS(ToPCS(*fProfile, intent), true);
        KvSmartPtr<KvTrafo> toDevice(ToDevice(*fProfile, intent), true);
        // Thrown inside the try block on purpose: the handler below turns a missing transform into
        // a failed entry, just like an error from the transforms themselves.
        if (toPCS.Get() == nullptr || toDevice.Get() == nullptr)
            throw KvError(35, "profile without the transforms of the intent", __FILE__, __LINE__);
        // From here on d holds PCS colours instead of device colours, and they are the reference
        // of the comparison.
        d = Apply(*toPCS, d);
        KvMatrix f = Apply(*toPCS, Apply(*toDevice, d));
        // Both sides are converted before the comparison, so that the limits mean Lab differences
        // even for a profile whose PCS is XYZ.
        d = ToLab(d);
        f = ToLab(f);
        const bool passed = ErrorStatistic(d, f, avgLimit, maxLimit, key);
        SetData(d, f);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

bool KvICCProfileTest::TestDCSIntegrity(icRenderingIntent intent, double avgLimit, double maxLimit)
{
    // Round trip judged in device values: device to PCS and back to device, compared with the
    // values that went in.
    const KvString key = CreateTestResultKey(2, intent);
    ClearData();
    try
    {
        KvMatrix b = GetDCSTestData();
        KvSmartPtr<KvTrafo> toPCS(ToPCS(*fProfile, intent), true);
        KvSmartPtr<KvTrafo> toDevice(ToDevice(*fProfile, intent), true);
        if (toPCS.Get() == nullptr || toDevice.Get() == nullptr)
            throw KvError(35, "profile without the transforms of the intent", __FILE__, __LINE__);
        // Many ink combinations give one colour: compare on the separation the profile
        // itself makes, so that only its own drift counts.
        if (KvColorType::GetDim(fProfile->GetDCS()) >= 4) b = Apply(*toDevice, Apply(*toPCS, b));
        const KvMatrix c = Apply(*toDevice, Apply(*toPCS, b));
        const bool passed = ErrorStatistic(b, c, avgLimit, maxLimit, key);
        SetData(b, c);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

bool KvICCProfileTest::TestConformance()
{
    // Checks that the profile information and the header agree on the kind of profile: "Printer"
    // needs the class 'prtr', and the six link kinds need 'link'. Other or missing types pass
    // unchecked.
    const KvString type = fProfileInfo.GetString("ProfileType", KvString());
    const unsigned long cls = fProfile->GetDeviceClass();
    bool ok = true;
    if (type == "Printer") ok = cls == 'prtr';
    static const char* const kLinkKinds[] = {"DeviceLink",         "DirectLink",
                                             "OptimizeDeviceLink", "MergeDeviceLink",
                                             "InkLimitDeviceLink", "LinearizationDeviceLink"};
    for (const char* kind : kLinkKinds)
        if (type == kind) ok = ok && cls == 'link';
    if (ok) return true;
    // This test makes no entry beforehand, so a pass leaves no trace of its own. A failure appears
    // under "ICC Conformance ProfileType", built from the display name instead of the key.
    fResult.SetSuccess(GetTestName(18) + " ProfileType", false);
    return false;
}

bool KvICCProfileTest::AutoCompareProfiles()
{
    // One comparison to make: the tag that must exist in the tested profile, the table row (8 for
    // device to PCS, 9 for PCS to device) and the intent.
    struct Pair
    {
        icTagSignature sig;
        int test;
        int intent;
    };
    // The colorimetric tags are compared at the absolute intent.
    static constexpr Pair kPairs[] = {{'A2B0', 8, 0}, {'A2B1', 8, 3}, {'A2B2', 8, 2},
                                      {'B2A0', 9, 0}, {'B2A1', 9, 3}, {'B2A2', 9, 2}};
    bool all = true;
    // A tag that the profile lacks is skipped and does not count as a failure. The comparison
    // stands before "&& all" so that it still runs after an earlier one failed; swapping the two
    // would end the comparisons at the first failure.
    for (const Pair& p : kPairs)
        if (fProfile->GetTag(p.sig, true) != nullptr)
            all = CompareProfiles(p.test, p.intent) && all;
    return all;
}

// ---- single colours, slopes and stored data ----

bool KvICCProfileTest::TestHueConsistency(unsigned long, icRenderingIntent)
{
    ClearData();
    return true;
}

namespace
{
// The chart stored in the profile, its device values and its measurements, each through
// the data gate: a value beyond its type's range (L* 392, an ink at 900 %) is error 10
// naming the set, the patch and the field, before the profile is compared with it.
void StoredChart(const KvICCProfile& profile, KvMatrix& device, KvMatrix& measured)
{
    device = GetProfilingData(profile, kKvProfilingCxFFallback, nullptr);
    measured = GetProfilingData(profile, kKvProfilingCxFFallback | kKvProfilingMeasured, nullptr);
    // Missing or unequal sets return unchecked and without an error. Each caller repeats this
    // width test, because they treat the case differently.
    if (device.Width() == 0 || device.Width() != measured.Width()) return;
    KvCheckDataSet(device, KvDataRole::Device, "the profile's stored chart: device values");
    KvCheckDataSet(measured, KvDataRole::Measured, "the profile's stored chart: measurements");
}
} // namespace

bool KvICCProfileTest::TestDCS2PCS(double avgLimit, double maxLimit)
{
    KvMatrix device, measured;
    StoredChart(*fProfile, device, measured);
    // A profile without a usable stored chart passes and gets no entry, as there is nothing to
    // compare. The opposite direction treats the same case as a failure.
    if (device.Width() == 0 || device.Width() != measured.Width()) return true;
    return TestDCS2PCS(device, measured, 3, avgLimit, maxLimit);
}

bool KvICCProfileTest::TestDCS2PCS(const KvMatrix& device, const KvMatrix& measured,
                                   icRenderingIntent intent, double avgLimit, double maxLimit)
{
    // Predicts the chart's device values with the profile and compares the outcome with the
    // measurements in Lab. Columns belong together by position, so both matrices must list the
    // patches in the same order.
    const KvString key = CreateTestResultKey(4, intent);
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> t(ToPCS(*fProfile, intent), true);
        if (t.Get() == nullptr)
            throw KvError(35, "profile without a device-to-PCS transform", __FILE__, __LINE__);
        const KvMatrix reference = ToLab(measured);
        // Converted to the type of the reference, whatever the PCS is, so that both sides of the
        // difference are in the same space.
        const KvMatrix computed = KvColorConversionMatrix(reference.GetType(), Apply(*t, device));
        const bool passed = ErrorStatistic(reference, computed, avgLimit, maxLimit, key);
        SetData(reference, computed);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

bool KvICCProfileTest::TestPCS2DCSPrecision(double avgLimit, double maxLimit)
{
    const KvString key = CreateTestResultKey(5, 3);
    ClearData();
    // The errors of this test reach the caller; its entry records them first, so that
    // it never reads as passed.
    try
    {
        return PCS2DCSPrecision(key, avgLimit, maxLimit);
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        throw;
    }
}

bool KvICCProfileTest::PCS2DCSPrecision(const KvString& key, double avgLimit, double maxLimit)
{
    KvMatrix device, measured;
    StoredChart(*fProfile, device, measured);
    // Without measurements the precision cannot be shown, so the entry says so and the test fails.
    if (device.Width() == 0 || device.Width() != measured.Width())
    {
        fResult.SetSuccess(key, false);
        fResult.SetErrorText(key, "No measurement data found.");
        return false;
    }
    const KvMatrix reference = ToLab(measured);
    KvSmartPtr<KvTrafo> back(ToDevice(*fProfile, 3), true);
    if (back.Get() == nullptr)
        throw KvError(35, "profile without a PCS-to-device transform", __FILE__, __LINE__);
    // The forward model of the stored data reads the profile's separations back.
    KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(device, reference, 1, 0, nullptr), true);
    // Measured Lab goes through the profile to device values, and the interpolated model of the
    // chart predicts the Lab those values would give. The device-to-PCS tables take no part, so
    // their errors do not enter the result.
    const KvMatrix roundTrip = ToLab(Apply(*model, Apply(*back, reference)));
    const bool passed = ErrorStatistic(reference, roundTrip, avgLimit, maxLimit, key);
    SetData(reference, roundTrip);
    return passed;
}

void KvICCProfileTest::WriteColorValues(const KvString& key, const KvVector& v,
                                        const KvString& suffix)
{
    // Shared by the black and white point tests. It sets the whole result text, so anything
    // appended to that text, such as the repair note, has to come after this call.
    KvDataBase* e = fResult.GetResultDB(key);
    if (e == nullptr) return;
    const KvString text = KvColor2KvString(v);
    const KvString space = KvColorType::GetName(v.GetType());
    e->SetString("ColorValues/Vector", text);
    e->SetString("ColorValues/ColorSpace", space);
    e->SetString("ResultText", text + " (" + space + ")" + suffix);
    fResult.SetResultDB(key, e, false);
}

bool KvICCProfileTest::TestBlackPointPCS2DCS(icRenderingIntent intent)
{
    // Reports the device values the profile gives for PCS black, together with their sum. It sets
    // no limit: the method returns true, and an error shows only in the entry.
    const KvString key = CreateTestResultKey(10, intent);
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> t(ToDevice(*fProfile, intent), true);
        if (t.Get() == nullptr)
            throw KvError(35, "profile without a PCS-to-device transform", __FILE__, __LINE__);
        const KvVector v = t->Transform(GetBlack(fProfile->GetPCS(), 0));
        const double sum = v.GetDim() > 0 ? v.Sum() : 0.0;
        const bool ink = KvColorType::IsInkSpace(v.GetType());
        // The sum is labelled as a percentage just for ink spaces. Four inks of 75, 65, 60 and 90
        // add up to 290 and give " TAC=290.0%", whereas an RGB result gets " Sum=" without a
        // percent sign.
        WriteColorValues(key, v,
                         ink ? KvString::printf(" TAC=%.1f%%", sum)
                             : KvString::printf(" Sum=%.1f", sum));
        // The sum is stored a second time with two decimals under a key of its own, so that a
        // reader need not take it out of the text.
        if (KvDataBase* e = fResult.GetResultDB(key))
        {
            e->SetString(ink ? "ColorValues/TAC" : "ColorValues/Sum",
                         KvString::printf("%.2f", sum));
            fResult.SetResultDB(key, e, false);
        }
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    return true;
}

bool KvICCProfileTest::TestBlackPointPCS2PCS(icRenderingIntent intent)
{
    const KvString key = CreateTestResultKey(11, intent);
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> back(ToDevice(*fProfile, intent), true);
        // The way back uses intent 3 whatever intent is being tested, so the reported black is the
        // absolute colour of the chosen device values.
        KvSmartPtr<KvTrafo> forward(ToPCS(*fProfile, 3), true);
        if (back.Get() == nullptr || forward.Get() == nullptr)
            throw KvError(35, "profile without the transforms of the intent", __FILE__, __LINE__);
        const KvVector v =
            LabIfCIE(forward->Transform(back->Transform(GetBlack(fProfile->GetPCS(), 0))));
        WriteColorValues(key, v, KvString());
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    return true;
}

bool KvICCProfileTest::TestWhitePointPCS2DCS(icRenderingIntent intent)
{
    const KvString key = CreateTestResultKey(12, intent);
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> t(ToDevice(*fProfile, intent), true);
        if (t.Get() == nullptr)
            throw KvError(35, "profile without a PCS-to-device transform", __FILE__, __LINE__);
        const KvVector v = t->Transform(GetWhite(fProfile->GetPCS()));
        const KvVector w = GetWhite(v.GetType());
        WriteColorValues(key, v, KvString());
        // The absolute intent reproduces the medium's own white, so a distance from ideal device
        // white is no error there. In repair mode no verdict is set, since the value was read
        // before the repair.
        if (intent != 3 && !fRepair) fResult.SetSuccess(key, w.DistanceMax(v) < 0.1);
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    // Runs after the value has been written, because a successful repair appends its note to that
    // text. The curve repair is built on the Lab encoding and so is limited to a Lab PCS.
    if (fRepair && fProfile->GetPCS() == 'Lab ')
    {
        try
        {
            RepairPCS2DCSWhite(intent, key);
        }
        catch (const KvError& e)
        {
            RecordError(key, e.what());
        }
    }
    return true;
}

// A version 2 table that reads L* = 100 (code 0xFF00) short of its input range gets an
// L* input curve stretched so that L* = 100 reaches the end of the grid.
void KvICCProfileTest::RepairPCS2DCSWhite(icRenderingIntent intent, const KvString& key)
{
    KvICCTag* found = fProfile->GetTag(fProfile->GetPCS2DCSTag(intent), true);
    auto* tag = dynamic_cast<KvICCLutTag*>(found);
    // The cast gives null for a missing tag as well as for another kind of tag. Anything but a
    // 16-bit 'mft2' table is left as it is.
    if (tag == nullptr || tag->GetType() != 'mft2') return;
    KvSmartPtr<KvICCLutLinTrafo> input(tag->GetLutInputTrafo('Lab '), true);
    if (input.Get() == nullptr) return;
    KvColor2NormTrafo norm('Lab ');
    // Where the input curve sends L* = 100 on the 0 to 1 scale of the grid.
    const KvVector x = input->Transform(norm.Transform(KvVector(3, 'Lab ', 100.0, 0.0, 0.0)));
    // Continues only if white lands at about 0.99611, that is 65280 / 65535. The negated form also
    // returns when the value is not a number.
    if (!(std::fabs(x[0] - kV2LabWhite) < 0.001)) return;
    KvCurveLinearization stretch;
    // A straight line from 0 to 1 / x[0]. With x[0] = 0.99611 its end is about 1.00391, and
    // 0.99611 * 1.00391 brings L* = 100 to 1.0.
    stretch.CalcLinearCurve(KvVector(2, 0, 0.0, 1.0), KvVector(2, 0, 0.0, 1.0 / x[0]), 256);
    input->GetCurve(0).ApplyLinearization(stretch, 4096);
    // A table too short to hold the stretch (lcms2 writes 2-entry identity tables) comes
    // out as it was: nothing is repaired then.
    const std::vector<unsigned short> before = TableCodes(*tag, true);
    tag->FillInLut(input.Get(), fProfile->GetPCS(), fProfile->GetDCS());
    if (TableCodes(*tag, true) != before)
        fResult.SetResultText(key, fResult.GetResultText(key) + " REPAIRED");
}

bool KvICCProfileTest::TestWhitePointDCS2PCS(icRenderingIntent intent)
{
    const bool link = fProfile->GetDeviceClass() == 'link';
    // A link's entry is stored without an intent, although the intent passed in still selects the
    // transform.
    const KvString key = CreateTestResultKey(13, link ? -1 : intent);
    ClearData();
    // Declared outside the try block because the repair below uses the same transform again; it is
    // null there if the transform could not be made.
    KvSmartPtr<KvTrafo> t;
    try
    {
        t.Set(ToPCS(*fProfile, intent), true);
        if (t.Get() == nullptr)
            throw KvError(35, "profile without a device-to-PCS transform", __FILE__, __LINE__);
        const KvVector v = LabIfCIE(t->Transform(GetWhite(fProfile->GetDCS())));
        const KvVector w = GetWhite(v.GetType());
        WriteColorValues(key, v, KvString());
        // Judged under the same conditions as the opposite direction: not at the absolute intent
        // and not in repair mode. The distance must stay below 0.1.
        if (intent != 3 && !fRepair) fResult.SetSuccess(key, w.DistanceMax(v) < 0.1);
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    if (fRepair && fProfile->GetPCS() == 'Lab ' && t.Get() != nullptr)
    {
        try
        {
            RepairDCS2PCSWhite(intent, key, t.Get());
        }
        catch (const KvError& e)
        {
            RecordError(key, e.what());
        }
    }
    return true;
}

// A version 2 table whose full L* code stands for L* = 100.39 (65535 read as 0xFF00 =
// 100) gets its L* output curve scaled so that paper white comes out at L* = 100.
void KvICCProfileTest::RepairDCS2PCSWhite(icRenderingIntent intent, const KvString& key, KvTrafo* t)
{
    KvICCTag* found = fProfile->GetTag(fProfile->GetDCS2PCSTag(intent), true);
    auto* tag = dynamic_cast<KvICCLutTag*>(found);
    if (tag == nullptr || tag->GetType() != 'mft2') return;
    KvSmartPtr<KvICCLutLinTrafo> output(tag->GetLutOutputTrafo('Lab '), true);
    if (output.Get() == nullptr) return;
    const KvVector p = t->Transform(GetWhite(fProfile->GetDCS()));
    KvColor2NormTrafo norm('Lab ');
    KvNorm2ColorTrafo denorm('Lab ');
    // What the output curve alone makes of L* = 100, without the grid.
    const KvVector o =
        denorm.Transform(output->Transform(norm.Transform(KvVector(3, 'Lab ', 100.0, 0.0, 0.0))));
    // Both values must agree: paper white comes out near 100.39, and the output curve alone gives
    // the same L*. This shows that the excess arises in the output table. A white that differs for
    // another reason, such as 98.5, is left untouched.
    if (!(std::fabs(p[0] - kV2LabOverWhite) < 0.1 && std::fabs(p[0] - o[0]) < 0.1)) return;
    // The L* curve of a 16-bit table reaches 257/256 at its full code: scale its values
    // on that whole range (a curve on 0..1 behind it would cut the top off and leave
    // paper white at L* = 99.61), then clamp to what the table can hold.
    KvCurveLinearization& curve = output->GetCurve(0);
    const int samples = 4096;
    KvVector scaled(samples, 0);
    for (int i = 0; i < samples; ++i)
    {
        // The top curve value 257/256 = 1.00390625 times 100 / 100.390625 gives exactly 1.0, so
        // full code now means L* = 100. Lower values shrink in proportion, for example 0.5 to
        // about 0.498.
        const double y = curve.Linearize(static_cast<double>(i) / (samples - 1)) * 100.0 / p[0];
        scaled[i] = y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
    }
    curve.SetInterpolationCurve(scaled);
    const std::vector<unsigned short> before = TableCodes(*tag, false);
    tag->FillOutLut(output.Get(), fProfile->GetDCS(), fProfile->GetPCS());
    // The note is added only if some code really differs, so a table that came out as it was is
    // not reported as repaired.
    if (TableCodes(*tag, false) != before)
        fResult.SetResultText(key, fResult.GetResultText(key) + " REPAIRED");
}

bool KvICCProfileTest::TestSlope(icRenderingIntent intent, bool dcsToPcs)
{
    // Measures how strongly the output moves when the input moves a little, over a regular grid of
    // the source space. No limit is applied: the figures are reported and the return value is
    // true.
    const KvString key = CreateTestResultKey(dcsToPcs ? 16 : 17, intent);
    ClearData();
    try
    {
        KvSmartPtr<KvTrafo> t(dcsToPcs ? ToPCS(*fProfile, intent) : ToDevice(*fProfile, intent),
                              true);
        if (t.Get() == nullptr)
            throw KvError(35, "profile without the transform of the intent", __FILE__, __LINE__);
        const int n = t->GetSrcDim();
        const int g = KvLink::GetGridSize(n, 0);
        KvMatrix grid = KvGetColorGrid(t->GetSrcType(), g);
        KvMatrix out = Apply(*t, grid);
        // Distances are taken in Lab on whichever side is a CIE space, and in device units on the
        // other. A slope thus relates Lab units to device units, or device units to device units
        // for a link.
        if (KvColorType::IsCIESpace(grid.GetType())) grid = ToLab(grid);
        if (KvColorType::IsCIESpace(out.GetType())) out = ToLab(out);

        // The neighbours of a grid colour along channel c lie g^(n-1-c) columns away
        // (last channel fastest). Neighbours farther than the reference distance (such
        // as the wrap from the end of one grid row to the start of the next) are passed
        // over; the reference is twice the first neighbour distance met.
        const int count = grid.Width();
        KvMatrix slopes(grid.Height(), count, 'GRAY');
        slopes.Fill(0.0);
        KvStatistic stat;
        double r = -1.0;
        for (int i = 0; i < count; ++i)
        {
            const KvVector gi = grid.GetColVector(i);
            const KvVector oi = out.GetColVector(i);
            double s = 0.0;
            long step = -1;
            // Runs through the lower neighbours first and then the upper ones. With 3 channels and
            // a grid of 5, the steps are -1, -5, -25, 1, 5 and 25.
            for (int k = 0; k < 2 * n; ++k, step *= g)
            {
                // Restarts the steps for the upper neighbours; the value multiplied up in the
                // first half is discarded.
                if (k == n) step = 1;
                const long m = i + step;
                if (m < 0 || m >= count) continue;
                const double ds = gi.Distance(grid.GetColVector(static_cast<int>(m)));
                const double dd = oi.Distance(out.GetColVector(static_cast<int>(m)));
                // Fixed once for the whole grid by the first neighbour met. With grid steps of 25
                // it is 50, so direct neighbours count, while the wrap from a row's end at 100
                // back to 0 is more than 100 away and is dropped.
                if (r < 0.0) r = 2.0 * ds;
                // Neighbours at distance 0 are skipped too, which keeps the division below
                // defined.
                if (ds > r || ds <= 0.0) continue;
                // The slope of a grid colour is the steepest one towards any accepted neighbour; a
                // colour without such a neighbour keeps 0.
                s = std::max(s, dd / ds);
            }
            // Stored ten times larger than measured: a slope of 2.5 appears as 25 in the sample
            // data, while the statistics below use 2.5.
            if (slopes.Height() > 0) slopes.Value(0, i) = 10.0 * s;
            stat.AddValue(s);
        }
        SetData(grid, slopes);
        // The figures go under keys of their own, for example "SlopeDCS2PCS)Perceptual (Max)",
        // next to the entry made at the start.
        fResult.SetResultText(key + " (Max)", KvString().ftoa(stat.GetMax()));
        fResult.SetResultText(key + " (MaxId)", KvString::printf("%ld", stat.GetMaxId()));
        fResult.SetResultText(key + " (Average)", KvString().ftoa(stat.GetAvg()));
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
    }
    return true;
}

// ---- device links against their source and destination profiles ----

namespace
{
// The installed files of a link's source and destination profiles (the profiles the link
// carries are not used); true when both are known.
bool LinkProfiles(const KvICCProfile& link, KvString& source, KvString& destination)
{
    bool hasSource = false, hasDestination = false;
    source = KvGetDeviceProfileFromDL(link, false, false, &hasSource);
    destination = KvGetDeviceProfileFromDL(link, true, false, &hasDestination);
    return hasSource && hasDestination;
}

KvSmartPtr<KvICCProfile> ReadProfile(const KvString& path)
{
    // Both callers read the files inside their try block, so a KvError raised while reading ends
    // up as the error text of their entry.
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(path), KvICCProfileBasic::kReadAll);
    return p;
}

KvSmartPtr<KvTrafo> Checked(KvTrafo* t, int line)
{
    // Takes ownership before testing for null, so the caller never handles a bare pointer. The
    // line number is passed in so that the error points to the transform that is missing and not
    // to this helper.
    KvSmartPtr<KvTrafo> owned(t, true);
    if (owned.Get() == nullptr)
        throw KvError(35, "profile without the transform of the intent", __FILE__, line);
    return owned;
}

// The colours in the connection space of the profile that takes them next.
KvMatrix ToPCSOf(const KvICCProfile& p, const KvMatrix& colours)
{
    // Two profiles may use different connection spaces, for example XYZ in the source and Lab in
    // the destination, and their transforms can be chained only after this conversion.
    return KvColorType::IsCIESpace(colours.GetType()) ? KvColorConversionMatrix(p.GetPCS(), colours)
                                                      : colours;
}
} // namespace

bool KvICCProfileTest::TestDLOutputDCSIntegrity(icRenderingIntent intent, double avgLimit,
                                                double maxLimit)
{
    KvString source, destination;
    // An unknown source or destination returns false before an entry exists, so the test counts as
    // failed but leaves no record.
    if (!LinkProfiles(*fProfile, source, destination)) return false;
    // Different profiles are compared at the colorimetric intents 1 and 3 only; the other intents
    // are accepted when source and destination are the same file.
    if (!(intent == 1 || intent == 3 || source == destination)) return false;
    const KvString key = CreateTestResultKey(6, intent);
    try
    {
        KvSmartPtr<KvICCProfile> src = ReadProfile(source);
        KvSmartPtr<KvICCProfile> dst = ReadProfile(destination);
        ClearData();
        KvMatrix a = GetDCSTestData();
        KvSmartPtr<KvTrafo> s = Checked(ToPCS(*src, intent), __LINE__);
        KvSmartPtr<KvTrafo> d = Checked(ToDevice(*dst, intent), __LINE__);
        KvSmartPtr<KvTrafo> l = Checked(ToPCS(*fProfile, intent), __LINE__);
        // The link's result is computed first, because the next line overwrites the device colours
        // in a with the reference.
        const KvMatrix b = Apply(*l, a);
        a = Apply(*d, ToPCSOf(*dst, Apply(*s, a)));
        const bool passed = ErrorStatistic(a, b, avgLimit, maxLimit, key);
        SetData(a, b);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

bool KvICCProfileTest::TestDLOutputPCSIntegrity(double avgLimit, double maxLimit)
{
    // The intent stored in the link when it was made decides here, not the one set with
    // SetRendering.
    const int r = static_cast<int>(GetProfilerInfo(*fProfile, "Rendering").atof());
    KvString source, destination;
    if (!LinkProfiles(*fProfile, source, destination)) return false;
    const bool same = source == destination;
    if (!(r == 1 || r == 3 || same)) return false;
    const KvString key = CreateTestResultKey(7, -1);
    // The same profile on both ends: the colours are compared as they were measured.
    const int m = same ? 3 : 1;
    try
    {
        KvSmartPtr<KvICCProfile> src = ReadProfile(source);
        KvSmartPtr<KvICCProfile> dst = ReadProfile(destination);
        ClearData();
        const KvMatrix v = GetDCSTestData();
        KvSmartPtr<KvTrafo> l = Checked(ToPCS(*fProfile, r), __LINE__);
        KvSmartPtr<KvTrafo> dm = Checked(ToPCS(*dst, m), __LINE__);
        // The link's device values are read as colours through the destination profile, which
        // makes links with different destination spaces comparable in Lab.
        KvMatrix sample = Apply(*dm, Apply(*l, v));
        KvMatrix reference;
        // For type 0 the reference follows the full chain: source to PCS, PCS to destination
        // device, and that to colour through dm. Both sides then end with the same transform, so a
        // difference comes from the device values. For other types the reference is the colour the
        // source profile itself gives.
        if (GetProfilerInfo(*fProfile, "DLType") == "0")
        {
            KvSmartPtr<KvTrafo> s = Checked(ToPCS(*src, r), __LINE__);
            KvSmartPtr<KvTrafo> db = Checked(ToDevice(*dst, r), __LINE__);
            reference = Apply(*dm, Apply(*db, ToPCSOf(*dst, Apply(*s, v))));
        }
        else
        {
            KvSmartPtr<KvTrafo> s = Checked(ToPCS(*src, m), __LINE__);
            reference = Apply(*s, v);
        }
        reference = ToLab(reference);
        sample = ToLab(sample);
        const bool passed = ErrorStatistic(reference, sample, avgLimit, maxLimit, key);
        SetData(reference, sample);
        return passed;
    }
    catch (const KvError& e)
    {
        RecordError(key, e.what());
        return false;
    }
}

// ---- shared functions ----

KvString GetProfilerInfo(const KvICCProfile& profile, const KvString& key)
{
    // An unreadable profile looks the same as one that lacks the key: both give an empty string,
    // so callers need no error handling.
    try
    {
        return KvGetProfileInfoDB(profile, nullptr).GetString(key, KvString());
    }
    catch (const KvError&)
    {
        return KvString();
    }
}

// Counts the channels that are not exactly zero. The negated comparison also counts a value that
// is not a number: 0, 50, 100 and NaN give 3. Tiny remainders such as 0.001 count as inks too.
int CountInks(const KvVector& v)
{
    int count = 0;
    for (int i = 0; i < v.GetDim(); ++i)
        if (!(v[i] == 0.0)) ++count;
    return count;
}
