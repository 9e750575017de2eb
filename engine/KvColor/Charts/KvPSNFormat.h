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
    // negative, above kKvMaxPSNPatches or larger than the text could hold, and for a
    // value that is no finite number; error 7 for more values than announced. Entries
    // the text does not supply stay 0.
    virtual void ReadFromString(const KvString& text);
    virtual void InitData();

private:
    KvMatrix* fDevice;
    KvMatrix* fLab;
};

class KvColorChart;
void KvReadPSNChartFile(KvColorChart& chart, const KvFileSpec& fileSpec);
