// CGATS/IT8 text: the reader (a header of keyword lines, the field names between
// BEGIN_DATA_FORMAT and END_DATA_FORMAT, one row per patch between BEGIN_DATA and
// END_DATA) and the writer of up to three colour matrices with their keywords and
// per-patch entries.
//
// The reader is one parser, IT8FormatReader, that reports what it finds through
// callbacks; IT8Format2MatrixReader fills a matrix of one colour type and an info data
// base, IT8FormatInfoReader only collects keywords and the colour types a text offers.
#pragma once

#include <string>
#include <vector>

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"

class KvDataBase;
class KvFileSpec;
class KvStream;

// Longest CGATS text the reader takes from a file or stream (256 MB); longer is error 19.
constexpr long kIT8MaxTextBytes = 256L * 1024 * 1024;

// The field name of a channel. Flag bit 0: spot names for multi-colour types ("SPOT_1"
// for '1CLR'); with it bit 1 gives "SPOT_%d", bit 2 "PC%d_%d" for the other
// multi-colour types. The reader passes 0, the writer 3 (one channel) or 5.
KvString GetIT8ChannelName(unsigned long type, int channel, int flags);

// The field-type table: the colour types whose channel-0 field name a data-format field
// is compared with (ASCII case ignored), in order; a later match wins. It starts with
// the 36 built-in types; KvIT8RegisterFieldType appends a type (once) for formats added
// later.
KvArray<unsigned long> KvIT8FieldTypes();
// A field of a device-channel family, "<n>CLR_<k>" in any case or "PC<n>_<k>": 1 when a
// type the readers take has it, with that type and its channel (1CLR_1 and PC1_1 the one
// ink of a one-ink chart), -1 for a field of the family that no such type has (a count
// of 0 or above 15, a channel past the count), 0 for any other name.
int KvIT8DeviceFamilyField(const KvString& name, unsigned long& type, int& channel);
// A spectral band field as the CGATS text reader reads it, for the XML reader alike
// (SPECTRAL_NM_380, SPECTRAL_NM380, SPEC_380, R380, E_380, T_NM500, Density_380, 380_nm):
// the channel k of the wavelength 380 + 10 k and the spectrum type its prefix gives
// (reflectance, else emission, transmission or density), -1 for any other name.
int KvIT8BandField(const KvString& name, unsigned long& type);
// The measurement fields of the CGATS.17 data format spelled otherwise than this reader's
// channel names, for every reader of CGATS text and XML alike: the reader's name of such a
// field (XYY_X is Yxy_x, D_RED is CMYK-Density_C), the name itself for any other field; the
// CGATS.17 spelling of a reader's channel name, empty where it has none; and whether a
// field is a measurement no type of the reader holds (D_MAJOR_FILTER).
KvString KvIT8ReaderSpelling(const KvString& field);
KvString KvIT8StandardSpelling(const KvString& readerName);
bool KvIT8IsUntakenMeasurement(const KvString& field);

// A keyword name from a file as a data-base name of one level: '/' and '\' would be read
// as path syntax, so both are escaped with a backslash. The writers turn it back.
KvString KvIT8KeywordToEntryName(const KvString& name);
KvString KvIT8EntryNameToKeyword(const KvString& name);
void KvIT8RegisterFieldType(unsigned long type);

class IT8FormatReader
{
public:
    IT8FormatReader();
    virtual ~IT8FormatReader();
    IT8FormatReader(const IT8FormatReader&) = delete;
    IT8FormatReader& operator=(const IT8FormatReader&) = delete;

    virtual void SetSearchSpace(unsigned long type, bool strict);
    // Errors: 19 for text that ends before END_DATA (BEGIN_DATA for a reader of
    // dimension 0), a NUL byte, no usable colour type at BEGIN_DATA, a value that is
    // no number, a count in the header larger than the text can hold, or a word or
    // keyword name the reader refuses, a data value that is infinite or NaN (the message
    // names its line), or a text longer than kIT8MaxTextBytes; 6 for a word or line of
    // 9999 or more characters. In the data block a quoted word is always data: neither
    // a comment nor END_DATA.
    virtual void ReadFromStream(KvStream& stream);
    virtual void ReadFromFile(const KvFileSpec& fileSpec);
    virtual void ReadFromString(const KvString& text);
    virtual KvArray<unsigned long> GetFoundTypes() const { return fFoundTypes; }
    // After a read: the field each channel of the type read was taken from, as the text
    // spells it (empty for a band filled between two others).
    const std::vector<KvString>& GetChannelFields() const { return fChannelFields; }

protected:
    virtual void InitData() = 0;
    virtual void FinishData() = 0;
    virtual void SetColorSpace(unsigned long type);
    virtual void AppendVector(const KvVector& v) = 0;
    virtual void AppendInfo(const KvString& key, const KvString& value) = 0;
    // False when AppendInfo keeps nothing: the data rows then make no keys and values for
    // it (a string per row and sample field, from the process-wide string memory).
    virtual bool KeepsInfo() const { return true; }

    // Shared by both concrete readers.
    static void StoreInfo(KvDataBase* info, const KvString& key, const KvString& value);
    // StoreInfo for a read: the values of repeated WEIGHTING_FUNCTION lines are joined
    // here and stored when the read ends (also when it fails), so that joining them
    // takes time in proportion to the text rather than to the square of its lines.
    void StoreReadInfo(KvDataBase* info, const KvString& key, const KvString& value);

    int fDimension;
    unsigned long fWantedType;
    bool fStrict;
    KvArray<unsigned long> fFoundTypes;
    std::vector<KvString> fChannelFields;

private:
    class Parser;
    friend class Parser;
    void Parse(const char* text, long length);
    // Stores the joined WEIGHTING_FUNCTION value held back by StoreReadInfo.
    void StoreHeldInfo();

    KvDataBase* fHeldInfo = nullptr;
    std::string fHeldWeighting;
};

class IT8Format2MatrixReader : public IT8FormatReader
{
public:
    IT8Format2MatrixReader(KvMatrix& matrix, unsigned long wantedType, KvDataBase* info,
                           bool strict);
    // The factor the matrix's values are the written ones times (RGB in percent read on
    // 0..255: 2.55); 1 where they are kept as written.
    double GetReadScale() const { return fReadScale; }

protected:
    void InitData() override;
    void FinishData() override;
    void SetColorSpace(unsigned long type) override;
    void AppendVector(const KvVector& v) override;
    void AppendInfo(const KvString& key, const KvString& value) override;
    bool KeepsInfo() const override { return fInfo != nullptr; }

private:
    KvMatrix& fMatrix;
    int fCount;
    double fReadScale = 1.0;
    KvDataBase* fInfo;
};

class IT8FormatInfoReader : public IT8FormatReader
{
public:
    explicit IT8FormatInfoReader(KvDataBase* info);

protected:
    void InitData() override {}
    void FinishData() override {}
    void SetColorSpace(unsigned long type) override;
    void AppendVector(const KvVector&) override {}
    void AppendInfo(const KvString& key, const KvString& value) override;
    bool KeepsInfo() const override { return fInfo != nullptr; }

private:
    KvDataBase* fInfo;
};

class IT8FormatWriter
{
public:
    IT8FormatWriter(const KvDataBase* info, int digits);
    virtual ~IT8FormatWriter();
    IT8FormatWriter(const IT8FormatWriter&) = delete;
    IT8FormatWriter& operator=(const IT8FormatWriter&) = delete;

    // Nothing at all for fewer than one patch. A main type that is no colour type is
    // error 10 (after the header lines).
    virtual void Write2Stream(KvStream& stream);
    // Through KvReplaceFile: a failed write keeps the old file.
    virtual void Write2File(const KvFileSpec& fileSpec);
    virtual KvString Write2String();

protected:
    virtual void BeginWrite(KvString& out);
    virtual void EndWrite(KvString& out);
    virtual unsigned long GetColorSpace() const = 0;
    virtual long GetCount() const = 0;
    virtual void AppendRow(KvString& out, long i) = 0;
    virtual unsigned long GetOptionalColorSpace(int n) const = 0;
    void AppendVector(KvString& out, const KvMatrix& m, long col) const;

    // The sample columns used: the child data bases with exactly GetCount() entries.
    void FindSampleColumns();
    // Per used sample column, the values by patch index.
    KvArray<KvString> fSampleNames;
    KvArray<KvArray<KvString>> fSampleValues;

    int fDigits;
    const KvDataBase* fInfo;
};

class IT8FormatMatrixWriter : public IT8FormatWriter
{
public:
    IT8FormatMatrixWriter(const KvMatrix& m1, const KvMatrix& m2, const KvMatrix& m3,
                          const KvDataBase* info, int digits);

protected:
    void BeginWrite(KvString& out) override;
    unsigned long GetColorSpace() const override { return fA.GetType(); }
    long GetCount() const override { return fA.Width(); }
    void AppendRow(KvString& out, long i) override;
    unsigned long GetOptionalColorSpace(int n) const override;

private:
    KvMatrix fA, fB, fC;
};
