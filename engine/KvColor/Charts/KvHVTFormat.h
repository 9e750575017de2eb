// HVT text tables: device values (CMYK, or RGB kept as CMY with K = 0) and Lab or XYZ
// measurements, one patch a line of semicolon-separated numbers under a comment line
// naming the columns.
//
// RGB data are written as CMY with K = 0 under the comment line "% Device: RGB". The
// reader turns CMYK columns back into RGB only for a file that says so and whose black
// column is 0.01 at most everywhere: a CMYK table without black (CMY patches only) stays
// CMYK.
#pragma once

#include "KvMath/KvMatrix.h"

class KvColorChart;
class KvFileSpec;
class KvStream;
class KvString;

class HVTFormatMatrixReader
{
public:
    // Column index slots, in this order.
    enum
    {
        kCyan,
        kMagenta,
        kYellow,
        kBlack,
        kRed,
        kGreen,
        kBlue,
        kL,
        kA,
        kB,
        kX,
        kY,
        kZ,
        kColumnCount
    };

    // Fills the caller's matrices, which must outlive the reader.
    HVTFormatMatrixReader(KvMatrix& device, KvMatrix& measurement);
    virtual ~HVTFormatMatrixReader() = default;

    // A line of 9999 characters or more is error 6; a CMYK column line without a data
    // line is error 7. Error 19 for a column line that names a column twice or a group in
    // part (Cyan, Magenta, Yellow without Black) where its matrix gets no complete group,
    // for a later line that names columns otherwise than the column line, for a data
    // line that lacks a named column, holds more values than the column line names
    // columns, or holds a word or a value that is no finite number in a named column, and
    // for a line whose CMYK and RGB columns (both named: the table reads as RGB) give
    // different device values; the message names the line, and the patch and the column
    // where there is one. Error 10 for a value of the device's range: Cyan, Magenta and
    // Yellow under "% Device: RGB" outside 0 to 100, Red, Green and Blue outside 0 to 255
    // (each with a slack of 0.01), naming the patch, the column and the value as written.
    // Empty lines and lines beginning with '%' after the column line are comments, unless
    // such a line names a complete group.
    virtual void ReadFromStream(KvStream& stream);
    virtual void ReadFromFile(const KvFileSpec& fileSpec);
    virtual void ReadFromString(const KvString& text);
    virtual void InitData();
    // Stores one data line as patch row, growing the matrices as needed.
    virtual void SetVector(int row, const KvVector& values);

    // A column pattern among the first 100 characters (ASCII case ignored), or a '%' line
    // beginning there whose semicolon-separated names give a whole group in any order.
    static bool IsHVTString(const KvString& text);

private:
    // Reads a column line; true when it named at least one complete group. Error 19 for
    // such a line that names a column twice, or a group in part (see ReadFromStream).
    bool ReadColumns(const KvString& line, long lineNumber);
    // The column at a position of the column line as a message names it.
    KvString ColumnTitle(int position) const;
    // Where the column line names both CMYK and RGB: refuses a line whose two groups
    // differ (beyond the rounding of whole percents), since only RGB is kept.
    void CheckSameDevice(const KvVector& values, long lineNumber) const;
    // Where the column line names both L, a, b and X, Y, Z: refuses a line whose two groups
    // give different colours (KvMeasuredValuesAgree), since only Lab is kept.
    void CheckSameMeasurement(const KvVector& values, long lineNumber, int patch) const;

    KvMatrix* fDevice;
    KvMatrix* fMeasurement;
    int fColumns[kColumnCount];
    int fValueCount;
    // The columns the column line names (known or not): a data line holds no more values.
    int fNamedCount;
    // The file says that its device columns hold RGB kept as CMY ("% Device: RGB").
    bool fSaysRGB;
};

class HVTFormatMatrixWriter
{
public:
    HVTFormatMatrixWriter(const KvMatrix& device, const KvMatrix& measurement);
    virtual ~HVTFormatMatrixWriter() = default;

    // A row beyond the width of one of the matrices, or a row without values, is error
    // 7 after the earlier rows were written.
    virtual void Write2Stream(KvStream& stream);
    // The file is replaced only when the whole table could be made.
    virtual void Write2File(const KvFileSpec& fileSpec);
    virtual KvString Write2String();

private:
    KvMatrix fDevice;
    KvMatrix fMeasurement;
};

// The chart-file text reader of HVT tables (text kinds 0, 1 and 21).
bool KvReadHVTChartText(KvColorChart& chart, const KvString& text, int fileKind);
// The chart-file writer: the chart's first and second matrix.
void KvWriteHVTChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec);
