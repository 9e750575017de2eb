#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvHVTFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvVector.h"

namespace
{
// Longest line the reader takes, line end excluded.
constexpr unsigned long kMaxLine = 9999;

const char* const kColumnNames[HVTFormatMatrixReader::kColumnCount] = {
    "cyan", "magenta", "yellow", "black", "red", "green", "blue", "l", "a", "b", "x", "y", "z"};
// The same as messages name them.
const char* const kColumnTitles[HVTFormatMatrixReader::kColumnCount] = {
    "Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue", "L", "a", "b", "X", "Y", "Z"};

// The words of a line, semicolons and blanks (tabs, a carriage return) alike separating
// them; a run of separators is one gap, so that "1; 2" is two words, in the column line
// and the data lines alike.
void Words(const KvString& line, KvArray<KvString>& words)
{
    KvArray<KvString> pieces;
    line.replace(';', ' ').replace('\t', ' ').replace('\r', ' ').Split(pieces, ' ');
    words.Clear();
    for (int i = 0; i < pieces.GetCount(); ++i)
        if (!pieces[i].isEmpty()) words.AddBack(pieces[i]);
}

// The first field left empty between semicolons (blanks only) of a line whose fields
// each hold at most one word; -1 when there is none or a field holds several words (then
// the fields are not the columns).
int EmptyField(const KvString& line)
{
    KvArray<KvString> fields;
    line.replace('\t', ' ').replace('\r', ' ').Split(fields, ';');
    int empty = -1;
    for (int f = 0; f < fields.GetCount(); ++f)
    {
        KvArray<KvString> words;
        fields[f].Split(words, ' ');
        int count = 0;
        for (int w = 0; w < words.GetCount(); ++w)
            if (!words[w].isEmpty()) ++count;
        if (count > 1) return -1;
        if (count == 0 && empty < 0) empty = f;
    }
    return empty;
}

// Columns of a column line that hold no colour of the patch and are passed over: the
// patch's name or number, and a colour difference computed from the values read.
bool IsPassedOverColumn(const KvString& word)
{
    for (const char* name : {"name", "id", "sample", "sampleid", "sample_id", "samplename",
                             "sample_name", "patch", "patchname", "nr", "no", "index"})
        if (word.cmpIgnoreCase(name) == 0) return true;
    // dE, dE76, dE2000, dE*ab, dE_00, deltaE (not Density).
    const char* w = word.c_str();
    if (word.length() < 2 || (w[0] != 'd' && w[0] != 'D') || (w[1] != 'e' && w[1] != 'E'))
        return false;
    const char next = w[2];
    return next == '\0' || (next >= '0' && next <= '9') || next == '*' || next == '_' ||
           next == '-' || word.cmpIgnoreCase("deltae") == 0;
}

[[noreturn]] void Refuse(const KvString& what, int line)
{
    throw KvError(19, what.c_str(), __FILE__, line);
}

// Stores the values of the columns of one type as patch row of m, widening m to
// 2 x row + 10 patches when it is too narrow.
void Store(KvMatrix& m, int rows, int row, const int* columns, const KvVector& values)
{
    if (row >= m.Width()) m.SetSize(rows, 2 * row + 10);
    for (int r = 0; r < rows; ++r)
        m(r, row) = values[columns[r]];
}

} // namespace

HVTFormatMatrixReader::HVTFormatMatrixReader(KvMatrix& device, KvMatrix& measurement)
    : fDevice(&device), fMeasurement(&measurement), fValueCount(0), fNamedCount(0),
      fSaysRGB(false)
{
    for (int& c : fColumns)
        c = -1;
}

void HVTFormatMatrixReader::InitData()
{
    *fDevice = KvMatrix();
    *fMeasurement = KvMatrix();
    for (int& c : fColumns)
        c = -1;
    fValueCount = 0;
    fNamedCount = 0;
    fSaysRGB = false;
}

KvString HVTFormatMatrixReader::ColumnTitle(int position) const
{
    for (int k = 0; k < kColumnCount; ++k)
        if (fColumns[k] == position) return KvString("column ") + kColumnTitles[k];
    return KvString::printf("column %d", position + 1);
}

namespace
{

// The groups of columns a line names, as the column line is read: each complete group
// and the columns of its names; the names of an incomplete group are left out (-1).
struct ColumnGroups
{
    int columns[HVTFormatMatrixReader::kColumnCount];
    bool cmyk = false, rgb = false, xyz = false, lab = false;
    // The first name given twice with its two columns (-1 for none).
    int twice = -1, first = -1, second = -1;
    // The first group named in part (the index of its first name, -1 for none), and the
    // names it lacks as a message gives them.
    int partial = -1;
    KvString partialNames, lacking;

    bool Any() const { return cmyk || rgb || xyz || lab; }
};

ColumnGroups NameColumns(const KvArray<KvString>& words)
{
    using R = HVTFormatMatrixReader;
    ColumnGroups g;
    for (int& c : g.columns)
        c = -1;
    // Word 0 is the percent sign with whatever is attached to it.
    for (int w = 1; w < words.GetCount(); ++w)
        for (int k = 0; k < R::kColumnCount; ++k)
            if (words[w].cmpIgnoreCase(kColumnNames[k]) == 0)
            {
                if (g.columns[k] >= 0 && g.twice < 0)
                {
                    g.twice = k;
                    g.first = g.columns[k];
                    g.second = w - 1;
                }
                g.columns[k] = w - 1;
            }
    auto group = [&](int first, int count)
    {
        int named = 0;
        for (int k = first; k < first + count; ++k)
            if (g.columns[k] >= 0) ++named;
        if (named == count) return true;
        if (named > 0 && g.partial < 0)
        {
            g.partial = first;
            for (int k = first; k < first + count; ++k)
            {
                KvString& list = g.columns[k] >= 0 ? g.partialNames : g.lacking;
                if (!list.isEmpty()) list += ", ";
                list += kColumnTitles[k];
            }
        }
        for (int k = first; k < first + count; ++k)
            g.columns[k] = -1;
        return false;
    };
    g.cmyk = group(R::kCyan, 4);
    g.rgb = group(R::kRed, 3);
    g.xyz = group(R::kX, 3);
    g.lab = group(R::kL, 3);
    return g;
}

} // namespace

bool HVTFormatMatrixReader::IsHVTString(const KvString& text)
{
    static const char* const patterns[] = {"Cyan;Magenta;Yellow;Black", "red;green;blue", "L;a;b",
                                           "X;Y;Z"};
    // A pattern counts when it begins within the first 100 characters: only the head of
    // the text is searched, however long the text.
    for (const char* p : patterns)
    {
        const KvString head = text.substr(0, 99 + static_cast<long>(std::strlen(p)));
        const long at = head.find(KvString(p), 0, true);
        if (at >= 0 && at < 100) return true;
    }
    // A column line that names a whole group in another order ("% C;M;Y;K;L;b;a") is a
    // table too: left to the chart readers after it, it would be refused for what it is
    // not. A comment line ('%' first) that begins within the head, with its fields
    // separated by semicolons.
    for (long begin = 0; begin < 100 && begin < text.length();)
    {
        long end = text.find('\n', begin);
        if (end < 0) end = text.length();
        const KvString line =
            text.substr(begin, std::min(end - begin, static_cast<long>(kMaxLine)));
        if (line.length() > 0 && line[0L] == '%' && line.find(KvString(";"), 0) >= 0)
        {
            KvArray<KvString> words;
            Words(line, words);
            if (NameColumns(words).Any()) return true;
        }
        begin = end + 1;
    }
    return false;
}

bool HVTFormatMatrixReader::ReadColumns(const KvString& line, long lineNumber)
{
    KvArray<KvString> words;
    Words(line, words);
    if (words.GetCount() == 3 && words[1].cmpIgnoreCase("Device:") == 0 &&
        words[2].cmpIgnoreCase("RGB") == 0)
        fSaysRGB = true;
    const ColumnGroups g = NameColumns(words);
    // A comment before the column line may use the names as words; the column line
    // itself must give each name one column, or the values of the other are lost (the
    // true L* behind a second "L") or a group is dropped (Cyan twice and no Magenta).
    if (!g.Any()) return false;
    if (g.twice >= 0)
        Refuse(KvString::printf("HVT line %ld: the column line names column %s twice (values "
                                "%d and %d)",
                                lineNumber, kColumnTitles[g.twice], g.first + 1, g.second + 1),
               __LINE__);
    // Every other column is one the reader knows, or one that holds no colour (a name, a
    // colour difference): a column of device values or measurements under another name
    // (C;M;Y;K, Density) would be dropped with its values, and is refused naming it.
    for (int w = 1; w < words.GetCount(); ++w)
    {
        bool known = IsPassedOverColumn(words[w]);
        for (int k = 0; k < kColumnCount && !known; ++k)
            known = words[w].cmpIgnoreCase(kColumnNames[k]) == 0;
        if (!known)
            Refuse(KvString::printf("HVT line %ld: the column line names the column %s (column "
                                    "%d), which the reader takes no values of; its values would "
                                    "be lost (columns read: Cyan, Magenta, Yellow, Black, Red, "
                                    "Green, Blue, L, a, b, X, Y, Z)",
                                    lineNumber, words[w].QuoteString().c_str(), w),
                   __LINE__);
    }
    // A group named in part would be dropped with its values (Cyan, Magenta, Yellow
    // without Black: no device values at all), unless its matrix has a complete group of
    // another type on the same line (CMY beside Red, Green, Blue).
    if (g.partial >= 0)
    {
        const bool device = g.partial == kCyan || g.partial == kRed;
        if (device ? !(g.cmyk || g.rgb) : !(g.xyz || g.lab))
            Refuse(KvString::printf("HVT line %ld: the column line names %s without %s; the %s "
                                    "values would be lost",
                                    lineNumber, g.partialNames.c_str(), g.lacking.c_str(),
                                    device ? "device" : "measured"),
                   __LINE__);
    }
    std::copy(std::begin(g.columns), std::end(g.columns), std::begin(fColumns));
    if (g.cmyk)
    {
        fDevice->SetType(kCMYK);
        fValueCount += 4;
    }
    if (g.rgb)
    {
        fDevice->SetType(kRGB);
        fValueCount += 3;
    }
    if (g.xyz)
    {
        fMeasurement->SetType(kXYZ);
        fValueCount += 3;
    }
    if (g.lab)
    {
        fMeasurement->SetType(kLab);
        fValueCount += 3;
    }
    fNamedCount = words.GetCount() - 1;
    return true;
}

void HVTFormatMatrixReader::SetVector(int row, const KvVector& values)
{
    const unsigned long device = fDevice->GetType();
    if (device == kCMYK)
        Store(*fDevice, 4, row, fColumns + kCyan, values);
    else if (device == kRGB)
        Store(*fDevice, 3, row, fColumns + kRed, values);
    const unsigned long measured = fMeasurement->GetType();
    if (measured == kLab)
        Store(*fMeasurement, 3, row, fColumns + kL, values);
    else if (measured == kXYZ)
        Store(*fMeasurement, 3, row, fColumns + kX, values);
}

void HVTFormatMatrixReader::CheckSameDevice(const KvVector& values, long lineNumber) const
{
    double cmyk[4], rgb[3];
    for (int c = 0; c < 4; ++c)
        cmyk[c] = values[fColumns[kCyan + c]];
    for (int c = 0; c < 3; ++c)
        rgb[c] = values[fColumns[kRed + c]];
    if (KvCMYKIsRGB(cmyk, rgb)) return;
    Refuse(KvString::printf("HVT line %ld: the columns Cyan, Magenta, Yellow, Black (%g %g %g %g) "
                            "and Red, Green, Blue (%g %g %g) give different device values; the "
                            "table reads as RGB and would lose the CMYK values",
                            lineNumber, values[fColumns[kCyan]], values[fColumns[kMagenta]],
                            values[fColumns[kYellow]], values[fColumns[kBlack]],
                            values[fColumns[kRed]], values[fColumns[kGreen]],
                            values[fColumns[kBlue]]),
           __LINE__);
}

void HVTFormatMatrixReader::CheckSameMeasurement(const KvVector& values, long lineNumber,
                                                 int patch) const
{
    KvVector lab(3, kLab), xyz(3, kXYZ);
    for (int c = 0; c < 3; ++c)
    {
        lab[c] = values[fColumns[kL + c]];
        xyz[c] = values[fColumns[kX + c]];
    }
    if (KvMeasuredValuesAgree(lab, xyz)) return;
    Refuse(KvString::printf("HVT line %ld (patch %d): the columns L, a, b (%g %g %g) and X, Y, Z "
                            "(%g %g %g) give different colours (CIEDE2000 %.2f); the table reads "
                            "as Lab and would lose the XYZ values",
                            lineNumber, patch, lab[0], lab[1], lab[2], xyz[0], xyz[1], xyz[2],
                            KvMeasuredDifference(lab, xyz)),
           __LINE__);
}

void HVTFormatMatrixReader::ReadFromStream(KvStream& stream)
{
    InitData();
    KvXStream text(&stream, false);
    std::vector<char> buffer(kMaxLine + 1);
    bool columns = false;
    int rows = 0;
    int width = 0; // the words a data line needs: up to the last named column
    long lineNumber = 0;
    long columnLine = 0;
    for (;;)
    {
        const long long before = text.GetPosition();
        const long length = text.ReadLine(buffer.data(), kMaxLine);
        if (text.GetPosition() == before) break;
        ++lineNumber;
        const KvString line(buffer.data(), length);
        if (!columns)
        {
            if (line.length() >= 2 && line[0L] == '%') columns = ReadColumns(line, lineNumber);
            if (columns) columnLine = lineNumber;
            if (columns)
                for (const int c : fColumns)
                    width = std::max(width, c + 1);
            continue;
        }
        // Empty lines and comments carry no patch; every other line is a patch whose
        // named columns all hold a number. A short line or a word in a number column is
        // refused, not skipped: the patch would be lost without notice.
        KvArray<KvString> words;
        Words(line.replace(',', '.'), words);
        if (words.GetCount() == 0) continue;
        if (words[0][0L] == '%')
        {
            // A second column line: the values under it would be read by the names of the
            // first (X, Y, Z as L, a, b). The same names in the same columns read on.
            const ColumnGroups again = NameColumns(words);
            if (again.Any() &&
                (!std::equal(std::begin(again.columns), std::end(again.columns),
                             std::begin(fColumns)) ||
                 words.GetCount() - 1 != fNamedCount))
                Refuse(KvString::printf("HVT line %ld: a second column line names other columns "
                                        "than the column line (line %ld) the values are read by",
                                        lineNumber, columnLine),
                       __LINE__);
            continue;
        }
        // A value more than the column line names shifts the line: each value would be
        // read under the name of its neighbour, or the last one dropped.
        if (words.GetCount() > fNamedCount)
            Refuse(KvString::printf("HVT line %ld (patch %d) holds %d values, but the column "
                                    "line names %d columns",
                                    lineNumber, rows + 1, words.GetCount(), fNamedCount),
                   __LINE__);
        KvVector values(width, 0);
        for (int k = 0; k < kColumnCount; ++k)
        {
            const int column = fColumns[k];
            if (column < 0) continue;
            if (column >= words.GetCount())
            {
                // Separators in a row are one gap, so an empty field shortens the line:
                // the field left empty is named when the line is plain (one word between
                // each two semicolons), not the last column that the values ran short of.
                const int empty = EmptyField(line);
                if (empty >= 0 && empty < fNamedCount)
                    Refuse(KvString::printf("HVT line %ld (patch %d): value %d (%s) is empty",
                                            lineNumber, rows + 1, empty + 1,
                                            ColumnTitle(empty).c_str()),
                           __LINE__);
                Refuse(KvString::printf("HVT line %ld (patch %d) lacks column %s: it holds %d "
                                        "values, the column is value %d of the column line",
                                        lineNumber, rows + 1, kColumnTitles[k], words.GetCount(),
                                        column + 1),
                       __LINE__);
            }
            const KvString& word = words[column];
            double x = 0.0;
            long at = 0;
            if (!KvIsNumberText(word) || !KvScanFloat(word.c_str(), word.length(), at, x) ||
                !std::isfinite(x))
                Refuse(KvString::printf("HVT line %ld (patch %d), column %s: '%s' is no number",
                                        lineNumber, rows + 1, kColumnTitles[k],
                                        KvEchoText(word.c_str(), 40).c_str()),
                       __LINE__);
            values[column] = x;
        }
        // RGB columns are the table's device values only within 0 to 255: a table written
        // of others (as "% Device: RGB" with Cyan, Magenta, Yellow from 100 to 0) would not
        // read back.
        if (fColumns[kRed] >= 0)
            for (int k = kRed; k <= kBlue; ++k)
            {
                const double v = values[fColumns[k]];
                if (!(v >= -1e-2 && v <= 255.0 + 1e-2))
                    throw KvError(
                        10,
                        KvString::printf("HVT line %ld (patch %d), column %s: %s is not "
                                         "within 0 to 255",
                                         lineNumber, rows + 1, kColumnTitles[k],
                                         KvEchoText(words[fColumns[k]].c_str(), 40).c_str())
                            .c_str(),
                        __FILE__, __LINE__);
            }
        if (fColumns[kCyan] >= 0 && fColumns[kRed] >= 0) CheckSameDevice(values, lineNumber);
        if (fColumns[kL] >= 0 && fColumns[kX] >= 0)
            CheckSameMeasurement(values, lineNumber, rows + 1);
        SetVector(rows++, values);
    }
    if (fDevice->Width() > rows) fDevice->SetSize(fDevice->Height(), rows);
    if (fMeasurement->Width() > rows) fMeasurement->SetSize(fMeasurement->Height(), rows);
    if (fDevice->GetType() == kCMYK && fDevice->Width() == 0)
        throw KvError(7, "an HVT table of CMYK columns without a data line", __FILE__, __LINE__);
    // RGB kept as CMY: only where the file says so.
    if (fDevice->GetType() == kCMYK && fDevice->GetRowVector(3).Max() <= 0.01 && fSaysRGB)
    {
        KvMatrix rgb(3, fDevice->Width(), kRGB);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < rgb.Width(); ++c)
            {
                // Refused under the file's own column and value (with the data gate's
                // slack of 1e-4 of the range): the RGB value made of it names neither.
                const double v = fDevice->Value(r, c);
                if (!(v >= -1e-2 && v <= 100.0 + 1e-2))
                    throw KvError(10,
                                  KvString::printf("HVT patch %d, column %s: %s is not within 0 "
                                                   "to 100, which the \"%% Device: RGB\" line "
                                                   "reads as RGB %s from 255 to 0",
                                                   c + 1, kColumnTitles[kCyan + r],
                                                   KvExactNumberText(v).c_str(),
                                                   r == 0   ? "R"
                                                   : r == 1 ? "G"
                                                            : "B")
                                      .c_str(),
                                  __FILE__, __LINE__);
                rgb.Value(r, c) = (v - 100.0) / 100.0 * -255.0;
            }
        *fDevice = rgb;
    }
}

void HVTFormatMatrixReader::ReadFromFile(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    ReadFromString(file.ReadKvString(0));
}

void HVTFormatMatrixReader::ReadFromString(const KvString& text)
{
    const long length = KvCheckChartTextBytes(text, "HVT text");
    KvBuffer buffer(text.c_str(), static_cast<unsigned long>(length));
    ReadFromStream(buffer);
}

HVTFormatMatrixWriter::HVTFormatMatrixWriter(const KvMatrix& device, const KvMatrix& measurement)
    : fDevice(device), fMeasurement(measurement)
{
}

void HVTFormatMatrixWriter::Write2Stream(KvStream& stream)
{
    KvMatrix a = fDevice;
    KvMatrix b = fMeasurement;
    KvXStream out(&stream, false);
    out.WriteStr("% HVT gammut file\n");
    out.WriteStr("% Version: 2\n");
    if (KvColorType::IsCIESpace(a.GetType()) && KvColorType::IsDeviceSpace(b.GetType()))
        std::swap(a, b);
    if (KvColorType::IsSpectralSpace(b.GetType())) b = KvColorConversionMatrix(kLab, b);
    const unsigned long ta = a.GetType();
    const unsigned long tb = b.GetType();
    if (ta == kRGB) out.WriteStr("% Device: RGB\n");
    KvString head("\n% ");
    int deviceValues = 0;
    if (ta == kCMYK || ta == kRGB)
    {
        head += "Cyan;Magenta;Yellow;Black";
        deviceValues = 4;
    }
    else if (ta == kLab || ta == kXYZ)
    {
        head += ta == kLab ? "L;a;b" : "X;Y;Z";
        deviceValues = 3;
    }
    const bool measured = tb == kLab || tb == kXYZ;
    if (measured)
    {
        if (deviceValues > 0) head += ";";
        head += tb == kLab ? "L;a;b" : "X;Y;Z";
    }
    head += "\n";
    out.WriteStr(head);
    const int count = deviceValues + (measured ? 3 : 0);
    const int n = std::max(a.Width(), b.Width());
    KvVector row(count, 0);
    for (int i = 0; i < n; ++i)
    {
        int k = 0;
        if (ta == kCMYK)
            for (int r = 0; r < 4; ++r)
                row[k++] = a(r, i);
        else if (ta == kRGB)
        {
            for (int r = 0; r < 3; ++r)
                row[k++] = 100.0 - a(r, i) * 100.0 / 255.0;
            row[k++] = 0.0;
        }
        else if (deviceValues == 3)
            for (int r = 0; r < 3; ++r)
                row[k++] = a(r, i);
        if (measured)
            for (int r = 0; r < 3; ++r)
                row[k++] = b(r, i);
        KvString line = row.GetString("%.2f;", nullptr);
        if (line.isEmpty()) throw KvError(7, "an HVT row without values", __FILE__, __LINE__);
        line = line.substr(0, line.length() - 1) + "\n";
        out.WriteStr(line);
    }
}

void HVTFormatMatrixWriter::Write2File(const KvFileSpec& fileSpec)
{
    KvReplaceFile(fileSpec, Write2String());
}

KvString HVTFormatMatrixWriter::Write2String()
{
    KvBuffer buffer;
    Write2Stream(buffer);
    return buffer.GetKvString();
}

bool KvReadHVTChartText(KvColorChart& chart, const KvString& text, int fileKind)
{
    if (fileKind != 0 && fileKind != kFileTypeText && fileKind != kFileTypeHVT) return false;
    if (!HVTFormatMatrixReader::IsHVTString(text)) return false;
    KvMatrix device, measured;
    HVTFormatMatrixReader reader(device, measured);
    reader.ReadFromString(text);
    if (device.GetType() != 0) chart.SetMatrix(KvColorChart::CorrectMatrix(device), false);
    if (measured.GetType() != 0) chart.SetMatrix(KvColorChart::CorrectMatrix(measured), false);
    return true;
}

void KvWriteHVTChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec)
{
    const KvArray<KvMatrix>& m = chart.GetMatrices();
    const KvMatrix none;
    HVTFormatMatrixWriter writer(m.GetCount() > 0 ? m[0] : none, m.GetCount() > 1 ? m[1] : none);
    writer.Write2File(fileSpec);
}
