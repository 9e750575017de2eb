// KvColorChart: the engine's measurement data set -- the colours of one set of patches in
// one or more colour types (device values and their measurements), an info data base of
// keywords and per-patch entries, and the file the chart was read from. Also the strip
// layout of a chart's patches and the channel information (ink names and display
// colours) kept in its info data base.
//
// Reading and writing by file kind is dispatched through the registries of
// KvColor/KvChartFiles.h; CGATS/IT8 text is read and written by KvColor/KvIT8Format.h.
#pragma once

#include <map>
#include <vector>

#include "KvColor/KvDataGate.h"
#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"

class KvCxFReader;
class KvTinyXMLWriter;

class KvColorChart : public KvObject
{
public:
    enum InfoKey
    {
        kInfoRowLength = 1,
        kInfoInstrument = 2,
        kInfoInstrumentation = 3,
        kInfoPurpose = 4,
        kInfoOrientation = 5,
        kInfoReferenceProfile = 6,
        kInfoCreated = 7,
        kInfoOriginator = 8,
        kInfoFileDescriptor = 9,
        kInfoFilter = 10,
        kInfoPolarization = 11,
        kInfoMeasurementGeometry = 12,
        kInfoWeightingFunction = 13,
        kInfoObserverAngle = 14,
        kInfoMeasurementSource = 15,
        kInfoCxFMeasurementType = 256,
        kInfoCxFDeviceIllumination = 257,
        kInfoCxFSingleAngleConfiguration = 258,
    };

    enum IndexedInfoKey
    {
        kSampleID = 0,
        kSampleName = 1,
        kSampleLoc = 2,
        kCxFObjectGUID = 3,
        kSpotInkTintLevel = 4,
        kSpotInkBackground = 5,
    };

    KvColorChart();
    // Merges info (may be null) into the info data base, then SetMatrix(device, false)
    // and SetMatrix(measurement, false); empty matrices add nothing.
    KvColorChart(const KvMatrix& device, const KvMatrix& measurement, const KvDataBase* info);
    // ReadFromFile when the file name names a file.
    explicit KvColorChart(const KvFileSpec& fileSpec);
    // ReadFromString(text, 0) when the text is not empty.
    explicit KvColorChart(const KvString& text);
    KvColorChart(const KvColorChart& other);
    KvColorChart& operator=(const KvColorChart& other);
    ~KvColorChart() override;

    // --- matrices ---
    // A matrix of type 0 is ignored. With replaceClass every matrix of m's colour-space
    // class goes and m is appended; else the first matrix of m's type is overwritten, or
    // m appended when there is none.
    void SetMatrix(const KvMatrix& m, bool replaceClass);
    // Appends m, updates the channel information and, for the first matrix, clamps a
    // stored strip size into [-width, width].
    void AddMatrix(const KvMatrix& m);
    // Takes out the matrix at index (no change for an index out of range).
    void RemoveMatrix(int index);
    // The matrix of a type or class; 0 and 'CIE ' prefer 'refl', then 'Lab '. An empty
    // matrix when none matches.
    KvMatrix GetMatrix(unsigned long type) const;
    unsigned long GetType(unsigned long type) const;
    int GetTypeCount() const { return fMatrices.GetCount(); }
    int GetMatrixCount() const { return fMatrices.GetCount(); }
    // The matrices in list order.
    const KvArray<KvMatrix>& GetMatrices() const { return fMatrices; }
    // Reflectance in percent (row h/2 peaking above 5.0) scaled by 0.01; every other
    // matrix returned as it is. factor, when given, receives the scale applied (0.01 or 1).
    static KvMatrix CorrectMatrix(const KvMatrix& m, double* factor = nullptr);

    // --- info ---
    // Error 3 for a value outside the table.
    static KvString GetKey(InfoKey key);
    // The empty key for a value outside the table.
    static KvString GetIndexedKey(IndexedInfoKey key, long index);
    KvString GetInfo(InfoKey key, const KvString& defaultValue) const;
    KvString GetIndexedInfo(IndexedInfoKey key, long index, const KvString& defaultValue) const;
    // "KVORIENTATION" and "LGOROWLENGTH" (ASCII case ignored) go through the integer
    // setter; other names store the text.
    void SetInfo(const KvString& name, const KvString& value);
    void SetInfo(const KvString& name, const char* value) { SetInfo(name, KvString(value)); }
    // "KVORIENTATION": limited to the first matrix's width and copied to "LGOROWLENGTH".
    void SetInfo(const KvString& name, int value);
    void SetInfo(InfoKey key, const KvString& value);
    void SetInfo(InfoKey key, const char* value) { SetInfo(key, KvString(value)); }
    // Nothing for the keys from 256 on.
    void SetInfo(InfoKey key, int value);
    void SetIndexedInfo(IndexedInfoKey key, long index, const KvString& value);
    void MergeInfoDB(const KvDataBase& db);
    // Drops per-patch entries of patches that do not exist.
    void StripInfo();
    KvDataBase& GetDB() { return fInfo; }
    const KvDataBase& GetDB() const { return fInfo; }
    KvFileSpec GetFileSpec() const { return fFileSpec; }
    void SetFileSpec(const KvFileSpec& fileSpec) { fFileSpec = fileSpec; }

    // --- reading and writing (KvChartFiles.cpp) ---
    // Both replace the whole chart, and only when the read succeeds: a failed read
    // leaves the chart as it was.
    // What they read passes the data gate (KvColor/KvDataGate.h) matrix by matrix, each
    // in the role its type gives it: values outside their type's range, L* outside
    // 0..110, negative XYZ or spectra are error 10 naming the patch and the field.
    // measured: with Light the colorimetric and spectral matrices are a display's light
    // (Y a luminance in cd/m2, KvDataRole::Light) instead of a surface's colours; any
    // other value leaves every matrix to the role its type gives it.
    void ReadFromFile(const KvFileSpec& fileSpec, KvDataRole measured = KvDataRole::ByType);
    // source names where the text came from (a setting, a file's path) in a refusal of its
    // bytes or values; null names it "chart text".
    void ReadFromString(const KvString& text, int fileKind,
                        KvDataRole measured = KvDataRole::ByType, const char* source = nullptr);
    // The data gate over every matrix; name names the chart in a refusal; measured as
    // for the readers. fields, when given, holds by type the channels' field names as
    // the file read spells them, for the refusal to name.
    // scales, when given, holds by type the factor the values were read at (see
    // KvCheckDataSet), for the refusal to quote the values as written.
    void CheckData(const char* name, KvDataRole measured = KvDataRole::ByType,
                   const std::map<unsigned long, std::vector<KvString>>* fields = nullptr,
                   const std::map<unsigned long, double>* scales = nullptr) const;
    // The format of the file name's kind; CGATS text for the text kinds.
    void WriteToFile(const KvFileSpec& fileSpec) const;
    // CGATS text of the first three matrices; four or more matrices are error 1.
    KvString WriteToString() const;
    // CxF3 (KvCxFWriter.cpp): the first measurement condition of a reader that holds a
    // document replaces the matrices, the reader's data base is merged into the info.
    void ReadFromCxFReader(KvCxFReader& reader);
    void WriteToCxF(KvTinyXMLWriter& document) const;
    void WriteToCxFFile(const KvFileSpec& fileSpec) const;

    // --- formats of their own (KvSwatchFile, KvChartICCFile, KvCGATSXML) ---
    // Photoshop swatches: the colours of the section's leading type (Lab first), with
    // their names. Writing: GetMatrix(type), or with all every matrix, CIE data as Lab;
    // more than 65535 colours are error 3.
    void ReadFromACOFile(const KvFileSpec& fileSpec);
    void WriteToACOFile(const KvFileSpec& fileSpec, unsigned long type, bool all) const;
    // Named colours of a named-colour profile, or the profiling data a profile carries;
    // written as a named-colour profile.
    void ReadFromICCFile(const KvFileSpec& fileSpec);
    void WriteToICCFile(const KvFileSpec& fileSpec) const;
    // CGATS XML: keywords and matrices added to the chart.
    void ReadFromXML(KvTinyXMLWriter& document);
    // The same with the rows of the document's table taken from rows (the table's
    // content as written in the file, the document's own table being empty), one row
    // parsed at a time.
    void ReadFromXML(KvTinyXMLWriter& document, const char* rows, long length);
    void ReadFromXMLFile(const KvFileSpec& fileSpec);
    void WriteToXML(KvTinyXMLWriter& document) const;
    void WriteToXMLFile(const KvFileSpec& fileSpec) const;

    // --- merging (KvMergeChart) ---
    // Appends the other chart's patches; flag bit 0 first unites the device channels by
    // name. Device and measurement matrices stay paired: what cannot be paired is error
    // 23 and leaves the chart as it was.
    void MergeChart(const KvColorChart& other, int flags);

    // --- PDF files (KvChartPDF.cpp) ---
    // One chart per measurement condition of every CxF document in the output intents'
    // spectral data; empty when there is none.
    static KvArray<KvColorChart> ExtractCxFDataFromPDF(const KvFileSpec& fileSpec);
    // The CxF data of the PDF merged into one chart, else one Lab patch per spot colour.
    void ReadFromPDFFile(const KvFileSpec& fileSpec);

    // --- strip layout and channel information ---
    // The suggested strip size for n patches: > 0 vertical strips of s patches, < 0
    // rows of |s| patches.
    static int GetStripSize(long n);
    // The grid (columns, rows) of n patches laid out with strip size s (0: suggested).
    static void GetSize(long& columns, long& rows, long n, long s);
    // The stored strip size; with compute a suggested one is stored when none is set.
    int GetOrientation(bool compute);
    KvArray<KvString> GetChannelNames() const;
    // One display colour per device channel, converted to type when it is a colour space.
    KvArray<KvVector> GetChannelColors(unsigned long type) const;
    // Channel names and colours from the measurements and the file name.
    void UpdateChannelInfo();

    KV_DECLARE_CAST(KvColorChart, KvObject)

private:
    void Swap(KvColorChart& other);

    KvArray<KvMatrix> fMatrices;
    KvDataBase fInfo;
    KvFileSpec fFileSpec;
};

// Removes the "SAMPLE_ID", "SAMPLE_NAME" and "SAMPLE_LOC" entries of patches n and
// above; nothing for a null db.
void KvStripSampleInfoDB(KvDataBase* db, long n);

// True when CMYK values (inks in percent) name the colour of RGB values (0..255) as RGB
// kept as CMY does: C, M, Y = 100 - R, G, B / 2.55 and K = 0, each within half a percent,
// the rounding of whole percents. A file that holds both groups keeps RGB only then;
// further apart they are different data, and keeping one would lose the other.
bool KvCMYKIsRGB(const double cmyk[4], const double rgb[3]);

// True when two groups of device values of one patch (a's values of typeA beside b's of
// typeB, each GetDim of its type long) name the same device colour, so that a file holding
// both loses nothing when one is read. Ink groups of one channel count (CMYK beside 4CLR,
// 2CLR beside 2CLR) agree value for value; RGB agrees with CMYK or three inks as
// KvCMYKIsRGB says; groups of other counts or kinds (CMYK beside 1CLR) never agree.
bool KvDeviceValuesAgree(unsigned long typeA, const double* a, unsigned long typeB,
                         const double* b);

// The device types whose groups KvDeviceValuesAgree compares: CMYK, CMY, RGB, GRAY and
// the multi-colour types (1CLR .. FCLR).
bool KvIsComparedDeviceType(unsigned long type);

// The measured types whose groups KvMeasuredValuesAgree compares: XYZ, Lab, LCh, Luv, Yxy
// and reflectance and transmittance spectra. Emission (a light, relative to nothing),
// densities (a filter's) and the appearance types (their viewing conditions) are not.
bool KvIsComparedMeasuredType(unsigned long type);

// How far apart two measurements of one patch (two vectors of compared measured types)
// lie: the CIEDE2000 difference of their Lab, the smallest of the four lights a file may
// have measured under (D50 and D65, 2 and 10 degree observer). A group that does not
// depend on the light (Lab beside LCh) gives one number under all four.
double KvMeasuredDifference(const KvVector& a, const KvVector& b);

// Whether two measurements of one patch are the same colour: within CIEDE2000 1.0 between
// colorimetric groups (exact conversions of each other; the rest is the rounding of the
// printed digits), within 2.0 where one is a spectrum (an instrument computes its own Lab
// from finer bands than the 10 nm the file gives). Groups that hold another patch's colour
// lie tens of units apart.
bool KvMeasuredValuesAgree(const KvVector& a, const KvVector& b);

// The light and observer a chart's colorimetry is computed under, as its header states them:
// WEIGHTING_FUNCTION "ILLUMINANT, F11; OBSERVER, 10 degree", MEASUREMENT_SOURCE
// "Illumination=A ObserverAngle=2", the keywords ILLUMINANT and OBSERVER_ANGLE. An empty
// emission (no light, or one KvIsLightName does not know) and observer 0 (none, or neither 2
// nor 10 degree) leave the choice open.
struct KvStatedLight
{
    KvVector emission;
    KvString light; // the light's name as it was found ("D65", "F11"); empty with no emission
    int observer = 0;
};
KvStatedLight KvChartStatedLight(const KvDataBase& info);

// One light or observer alone, as a colour exchange document states it ("D65", "F11";
// "2_Degree", "10 degree"): read as the header keywords ILLUMINANT and OBSERVER_ANGLE are,
// into stated. False when the whole text is not one light KvIsLightName knows (observer
// false) or not 2 or 10 degree with nothing but a degree word after it (observer true).
bool KvReadStatedLightWord(const KvString& text, bool observer, KvStatedLight& stated);

// KvMeasuredDifference and KvMeasuredValuesAgree under a stated light: its light with its
// observer, else with both observers; where no light is stated, the four lights above
// (with the stated observer alone, if one is).
double KvMeasuredDifference(const KvVector& a, const KvVector& b, const KvStatedLight& light);
bool KvMeasuredValuesAgree(const KvVector& a, const KvVector& b, const KvStatedLight& light);

// Channel information entries ("ChannelInfo%d", else ".ChannelInfo%d"): the name part,
// and the colour of the type and values parts. Empty for a null db or no entry.
KvString KvGetMCChannelName(const KvDataBase* db, int channel);
KvVector KvGetMCChannelColor(const KvDataBase* db, int channel);
// Flag bits of KvSetMCChannelInfo.
enum
{
    kKvChannelInfoInternal = 1, // write the internal entry unless a public one exists
    kKvChannelInfoKeepName = 2, // take the name as given, not the stored spot name
};
// Writes (empty name: removes) the entry of a channel; a null db is error 3.
void KvSetMCChannelInfo(KvDataBase* db, int channel, const KvString& name, const KvVector& colour,
                        unsigned long deviceType, int flags);
