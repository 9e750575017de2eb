// PSN patch files: tokens listing the device values of a set of patches and,
// optionally, the Lab values acquired for them. Read only.
#pragma once

class KvFileSpec;
class KvMatrix;
class KvString;

// Largest patch count a PSN file may name (numPatches, numAcquiredPatches).
constexpr long kKvMaxPSNPatches = 1L << 20;

class PSNFormatMatrixReader
{
public:
    // Fills the caller's matrices, which must outlive the reader.
    PSNFormatMatrixReader(KvMatrix& device, KvMatrix& lab);
    virtual ~PSNFormatMatrixReader() = default;

    virtual void ReadFromFile(const KvFileSpec& fileSpec);
    // Error 19 for values before their counts and colour type, for a count that is
    // negative, above kKvMaxPSNPatches or larger than the text could hold, for a count,
    // colour type or value that is no number (a word is not read as 0), for fewer
    // patches or values than a count announces, and for device patches and acquired
    // patches of different counts; error 10 for a colour type that is no device type;
    // error 7 for more values than announced. The messages name the set, the patch and
    // the field.
    virtual void ReadFromString(const KvString& text);
    virtual void InitData();

private:
    KvMatrix* fDevice;
    KvMatrix* fLab;
};

class KvColorChart;
void KvReadPSNChartFile(KvColorChart& chart, const KvFileSpec& fileSpec);
