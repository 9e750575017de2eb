// The profile test suite: built over one profile, it runs the numbered tests of its
// table (round trips, black and white points, slopes, precision against the stored
// measurements, conformance, ...) at a chosen rendering intent and writes one entry per
// result into its result store. Test 0, "Standard", picks the tests that suit the
// profile's class and spaces; its "Integrity (PCS) relative colorimetric" entry is the
// grade stored with every profile the engine makes.
#pragma once

#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvTestResult.h"

using icRenderingIntent = int;

class KvICCProfileTest : public KvObject
{
    KV_DECLARE_CAST(KvICCProfileTest, KvObject)

    // adopt: the suite takes over the caller's reference, else it takes its own. The
    // settings the profile carries in its 'Info' tag are read here once; a missing or
    // unreadable tag leaves them empty.
    KvICCProfileTest(KvICCProfile& profile, bool adopt);
    ~KvICCProfileTest() override;
    KvICCProfileTest(const KvICCProfileTest&) = delete;
    KvICCProfileTest& operator=(const KvICCProfileTest&) = delete;

    // Runs DoTest(n) and answers true whatever its outcome.
    virtual bool TestProfile(int n);
    // True when the last DoTest passed.
    virtual bool GetResult();
    virtual bool TestDCSIntegrity(icRenderingIntent intent, double avgLimit, double maxLimit);
    virtual bool TestPCSIntegrity(icRenderingIntent intent, double avgLimit, double maxLimit);
    virtual bool TestHueConsistency(unsigned long colorType, icRenderingIntent intent);
    virtual bool TestDCS2PCS(const KvMatrix& device, const KvMatrix& measured,
                             icRenderingIntent intent, double avgLimit, double maxLimit);
    virtual bool TestDCS2PCS(double avgLimit, double maxLimit);
    virtual bool TestPCS2DCSPrecision(double avgLimit, double maxLimit);
    virtual bool TestBlackPointPCS2DCS(icRenderingIntent intent);
    virtual bool TestBlackPointPCS2PCS(icRenderingIntent intent);
    virtual bool TestWhitePointPCS2DCS(icRenderingIntent intent);
    virtual bool TestWhitePointDCS2PCS(icRenderingIntent intent);
    virtual bool TestGamutVolume(icRenderingIntent intent);
    virtual bool TestMergeDeviceLink();
    virtual bool TestDLOutputDCSIntegrity(icRenderingIntent intent, double avgLimit,
                                          double maxLimit);
    virtual bool TestDLOutputPCSIntegrity(double avgLimit, double maxLimit);
    virtual bool TestSaveInk(icRenderingIntent intent);
    virtual bool TestDeviceLinkPurity(icRenderingIntent intent);
    virtual bool TestSlope(icRenderingIntent intent, bool dcsToPcs);
    virtual bool TestConformance();
    virtual bool TestColorantsA2B();
    virtual bool AutoCompareProfiles();
    // Limits and switches by key; a switch is on for "1" or "true".
    virtual void SetParam(const KvString& key, double value);
    virtual void SetRendering(icRenderingIntent intent);
    // Reads the reference profile when the file can be opened, else empties it.
    virtual void SetRefProfile(const KvFileSpec& fileSpec);
    virtual KvMatrix GetSampleData();
    virtual KvMatrix GetRefData();
    virtual void GetResult(KvTestResult& out);
    // The device colours the round-trip tests push through the profile.
    virtual KvMatrix GetDCSTestData();
    virtual void SetData(const KvMatrix& ref, const KvMatrix& sample);
    virtual void ClearData();
    // Compares a and b column by column (Euclidean distance), fills the result of key
    // (when it exists) and answers whether average and maximum keep their limits. A NaN
    // difference fails, with "nan" figures and a text that counts the NaN colours.
    virtual bool ErrorStatistic(const KvMatrix& a, const KvMatrix& b, double avgLimit,
                                double maxLimit, const KvString& key);
    // Runs test n (0..22, else error 7) and answers its outcome. A test stopped by an
    // exception has failed: the entries it made without a verdict get "Success" false
    // and the exception's text, and the exception reaches the caller.
    virtual bool DoTest(int n);
    virtual bool StandardTestProfile();
    virtual bool CompareProfiles(int n, icRenderingIntent intent);
    // Starts a fresh result for test n at the intent and answers its key.
    virtual KvString CreateTestResultKey(int n, icRenderingIntent intent);

    void SetRepair(bool repair) { fRepair = repair; }
    icRenderingIntent GetRendering() const { return fRendering; }

    static int GetTestCount();
    // Name, key and help text of test n; "" outside the table.
    static KvString GetTestName(int n);
    static KvString GetTestKey(int n);
    static KvString GetTestHelp(int n);
    // The name followed by the intent's words.
    static KvString GetTestResultName(int n, icRenderingIntent intent);

private:
    KvString ProfileDescription() const;
    double Param(const char* key) const;
    // The table's row n; DoTest wraps it.
    bool RunRow(int n);
    // Entries the unfinished test made without a verdict: "Success" false and the text.
    void FailUnjudged(const std::vector<KvString>& keys, const char* text);
    bool Switch(const char* key, bool defaultValue) const;
    // The result's database with the colour text of v (and its type) written into it.
    void WriteColorValues(const KvString& key, const KvVector& v, const KvString& suffix);
    void RecordError(const KvString& key, const char* text);
    bool PCS2DCSPrecision(const KvString& key, double avgLimit, double maxLimit);
    void RepairPCS2DCSWhite(icRenderingIntent intent, const KvString& key);
    void RepairDCS2PCSWhite(icRenderingIntent intent, const KvString& key, KvTrafo* t);
    void SaveInkAgainstReference(const KvMatrix& input, const KvMatrix& output);

    KvICCProfile* fProfile;
    KvICCProfile fRefProfile;
    KvFileSpec fRefSpec;
    KvDataBase fParams;
    KvTestResult fResult;
    icRenderingIntent fRendering = 1;
    KvMatrix fSampleData;
    KvMatrix fRefData;
    KvDataBase fProfileInfo;
    bool fRepair = false;
    int fLastTest = -1;
    // The keys of the entries made by the DoTest that runs now (null outside DoTest),
    // so that a test that throws leaves none of them reading as passed.
    std::vector<KvString>* fOpenKeys = nullptr;
};

// The value of key in the settings the profile's 'Info' tag carries, read afresh on
// every call; "" when absent or unreadable.
KvString GetProfilerInfo(const KvICCProfile& profile, const KvString& key);
// The number of components of v that are not 0 (a NaN counts).
int CountInks(const KvVector& v);

// ---- the device-link purity test's pieces (colours read in CMYK, channel 3 black) ----

// The largest b[k] over the channels where a[k] is 0; 0 when there is none or all of
// them are below 0.
double PurityDelta(const KvVector& a, const KvVector& b);
// At most two inks and no black: paper, primaries and secondaries of C, M, Y.
bool IsSecondary(const KvVector& v);
// Fewer than two inks, or two of which one is black.
bool IsDuplex(const KvVector& v);
// Fewer than three inks, or three of which one is black.
bool IsTriplex(const KvVector& v);

// One check of the exception form: what CreateExceptionResultDB writes.
struct result_db_info
{
    KvString name;       // "Preserves " and the check word
    KvString tagName;    // the group, "Preservation"
    KvString resultName; // "Gray", "DuplexColors", ...
    int index = -1;      // column of the reported colour, -1 when none failed
    double deviation = 0.0;
    KvMatrix colours; // the test colours
    KvMatrix outputs; // the link's outputs
};

// The entry of one check (the caller's reference): "Values/<result name>" "YES" when
// nothing failed, else the failing test colour with its deviation.
KvDataBase* CreateExceptionResultDB(result_db_info& info);
// "YES" when no colour failed (index below 0), else "NO (maximum deviation: <d> at
// <test colour>)"; a failed check never reads "YES", however small its deviation.
KvString MakeExceptionResultString(int index, double deviation, const KvMatrix& colours,
                                   const KvMatrix& outputs);
