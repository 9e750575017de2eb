#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <string>

#include "CgatsFile.h"
#include "RegularFile.h"
#include "colorIO.h"

namespace file_CgatsReaderTest
{

namespace {

// Writes text into a fresh file and gives its path.
class CgatsFiles : public ::testing::Test
{
protected:
    QString write(const std::string& bytes)
    {
        const QString path = mDir.path() + QStringLiteral("/f%1.txt").arg(mCount++);
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    QTemporaryDir mDir;
    int mCount = 0;
};

std::string chart(const std::string& eol)
{
    std::string t = "CGATS.17" + eol + "NUMBER_OF_SETS\t4" + eol + eol + "BEGIN_DATA_FORMAT" + eol
                    + "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B" + eol + "END_DATA_FORMAT" + eol
                    + "BEGIN_DATA" + eol + "1 0 10 20 30 95.5 -1.5 2.5" + eol + eol
                    + "2 100 0 0 0 12,5 -37.25 -50" + eol + "3 0 100 0 0 48 text 3" + eol
                    + "4\t0\t0\t100\t0\t90  -5  90" + eol + "END_DATA" + eol;
    return t;
}

TEST_F(CgatsFiles, NumberOfSetsLine)
{
    const struct { const char* line; unsigned count; } cases[] = {
        {"NUMBER_OF_SETS\t1617", 1617}, {"NUMBER_OF_SETS   12  ", 12}, {"NUMBER_OF_SETS \"1617\"", 0},
        {"NUMBER_OF_SETS 1617 x", 0},   {"  NUMBER_OF_SETS 1617", 0},  {"NUMBER_OF_SETS 2147483648", 2147483648u},
        {"NUMBER_OF_SETS 99999999999", 0}, {"NUMBER_OF_SETS -3", 0},   {"NUMBER_OF_SETS", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorIO::countISOPatches(write(std::string("CGATS.17\n") + c.line + "\n")), c.count) << c.line;
    EXPECT_EQ(colorIO::countISOPatches(mDir.path() + "/missing.txt"), 0u);
    EXPECT_EQ(colorIO::countISOPatches(write("")), 0u);
    // The text ends at the first NUL byte (a UTF-16 file reads as nothing).
    EXPECT_EQ(colorIO::countISOPatches(write(std::string("N\0UMBER_OF_SETS 3\n", 19))), 0u);
}

TEST_F(CgatsFiles, LineEndsDecimalCommaAndColumns)
{
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        const QString path = write(chart(eol));
        QVector<int> list;
        std::unique_ptr<std::vector<colorLab*>> lab(colorIO::loadRawLabVecFromISO(path, 0, 0, &list));
        ASSERT_TRUE(lab) << eol;
        ASSERT_EQ(lab->size(), 3u);
        EXPECT_EQ(list, QVector<int>({1, 2, 4})); // patch 3 holds text: skipped
        EXPECT_EQ(*(*lab)[0], colorLab(95.5, -1.5, 2.5));
        EXPECT_EQ(*(*lab)[1], colorLab(12.5, -37.25, -50)); // "12,5" reads as 12.5
        EXPECT_EQ(*(*lab)[2], colorLab(90, -5, 90));
        for (auto* v : *lab)
            delete v;

        std::unique_ptr<Vtro_ColorVec> cmyk(colorIO::loadCMYKVecFromISO(path, 0, 0, nullptr));
        ASSERT_TRUE(cmyk);
        ASSERT_EQ(cmyk->getSubColorCount(), 4u);
        EXPECT_EQ(cmyk->getColorAtIndex(0, nullptr)->getCMYK(nullptr), colorCMYK(0, 10, 20, 30));
        EXPECT_EQ(cmyk->getColorAtIndex(3, nullptr)->getCMYK(nullptr), colorCMYK(0, 0, 100, 0));
    }
}

TEST_F(CgatsFiles, RangesAndFailures)
{
    const QString path = write(chart("\n"));
    std::unique_ptr<Vtro_ColorVec> one(colorIO::loadLabVecFromISO(path, 1, 1, nullptr));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getSubColorCount(), 1u);
    EXPECT_EQ(colorIO::loadLabVecFromISO(path, 2, 1, nullptr), nullptr);
    EXPECT_EQ(colorIO::loadLabVecFromISO(path, 0, 5, nullptr), nullptr);
    EXPECT_EQ(colorIO::loadLabVecFromISO(path, 1, 5, nullptr), nullptr); // beyond the count
    EXPECT_EQ(colorIO::loadXYZVecFromISO(path, 0, 0, nullptr), nullptr); // no such field
    EXPECT_EQ(colorIO::loadLabVecFromISO(path, 3, 3, nullptr), nullptr); // nothing readable

    // A count far beyond the lines, infinite numbers and short lines: no patch, no crash.
    const QString hostile = write("NUMBER_OF_SETS 4000000000\nBEGIN_DATA_FORMAT\nID LAB_L LAB_A LAB_B\n"
                                  "BEGIN_DATA\n1 1e999 0 0\n2 nan 1 1\n3 1 2\n4 1 2 3\n");
    QVector<int> list;
    std::unique_ptr<Vtro_ColorVec> lab(colorIO::loadLabVecFromISO(hostile, 0, 0, &list));
    ASSERT_TRUE(lab);
    EXPECT_EQ(list, QVector<int>({4}));
    // The keyword may stand anywhere on its line for the data readers only.
    const QString indented = write("NUMBER_OF_SETS 1\n  BEGIN_DATA_FORMAT\nID LAB_L LAB_A LAB_B\nBEGIN_DATA\n1 1 2 3\n");
    std::unique_ptr<Vtro_ColorVec> labIndented(colorIO::loadLabVecFromISO(indented, 0, 0, nullptr));
    EXPECT_TRUE(labIndented);
}

std::string spectralFile(int bands, int firstNm, int stepNm, const char* prefix = "SPECTRAL_NM")
{
    std::string names = "SAMPLE_ID";
    std::string row1 = "1", row2 = "2";
    for (int k = 0; k < bands; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, " %s%03d", prefix, firstNm + k * stepNm);
        names += name;
        row1 += " " + std::to_string(0.01 * k);
        row2 += " 0,5";
    }
    return "NUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\n" + names + " LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row1
           + " 1 2 3\n" + row2 + " 4 5 6\nEND_DATA\n";
}

TEST_F(CgatsFiles, SpectralLayoutAndSpectra)
{
    const QString path = write(spectralFile(36, 380, 10));
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    ASSERT_TRUE(colorIO::getSpectrumParametersFromISO(path, first, last, step, pattern));
    EXPECT_EQ(pattern, QStringLiteral("SPECTRAL_NM???"));
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(last, 730u);
    EXPECT_EQ(step, 10u);
    std::unique_ptr<Vtro_ColorVec> spectra(colorIO::loadSpectrumVecFromISO(path, 0, 0, nullptr));
    ASSERT_TRUE(spectra);
    ASSERT_EQ(spectra->getSubColorCount(), 2u);
    Vtro_GenericColor* c = spectra->getColorAtIndex(0, nullptr);
    EXPECT_EQ(c->getSpectralStart(), 380u);
    EXPECT_EQ(c->getSpectralEnd(), 730u);
    const colorSpectrum* s = c->getSpectrum(nullptr);
    EXPECT_EQ(s->numEntries(), 36u);
    EXPECT_FLOAT_EQ(s->entry(35), 0.35f);
    EXPECT_FLOAT_EQ(spectra->getColorAtIndex(1, nullptr)->getSpectrum(nullptr)->entry(0), 0.5f);

    // Names of the form nm380 work like any prefix; ten bands or fewer, a step above 100 nm
    // and three-digit names without a prefix do not.
    EXPECT_TRUE(colorIO::getSpectrumParametersFromISO(write(spectralFile(11, 400, 20, "nm")), first, last, step, pattern));
    EXPECT_EQ(pattern, QStringLiteral("nm???"));
    EXPECT_FALSE(colorIO::getSpectrumParametersFromISO(write(spectralFile(10, 380, 10)), first, last, step, pattern));
    EXPECT_FALSE(colorIO::getSpectrumParametersFromISO(write(spectralFile(12, 100, 101, "S")), first, last, step, pattern));
    EXPECT_FALSE(colorIO::getSpectrumParametersFromISO(write(spectralFile(12, 380, 10, "")), first, last, step, pattern));
    EXPECT_EQ(colorIO::loadSpectrumVecFromISO(write(spectralFile(10, 380, 10)), 0, 0, nullptr), nullptr);

    // Numbered columns wholly outside the visible range (X100 ... X299 beside the Lab) are
    // no spectrum; a series that reaches into it is one.
    const struct
    {
        int bands, firstNm, stepNm;
        const char* prefix;
        bool spectrum;
    } ranges[] = {
        {200, 100, 1, "X", false}, {12, 740, 10, "nm", false}, {28, 100, 10, "nm", false},
        {20, 300, 10, "nm", true}, {12, 700, 10, "nm", true},
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE(std::string(r.prefix) + std::to_string(r.firstNm));
        const QString file = write(spectralFile(r.bands, r.firstNm, r.stepNm, r.prefix));
        EXPECT_EQ(colorIO::getSpectrumParametersFromISO(file, first, last, step, pattern),
                  r.spectrum);
        EXPECT_EQ(CgatsFile::read(file, colorIO::maxFileBytes)->fieldProblem(), QString());
    }
}

// Wildcard characters in the names of the file stand for themselves: "s*" names match only
// "s*" names, so a later field "sXY[7490" neither ends the bands nor spoils the last
// wavelength, and matching does not grow with the square of the names' length.
TEST_F(CgatsFiles, SpectralPrefixIsTakenLiterally)
{
    std::string file = spectralFile(11, 380, 10, "s*[?");
    const std::string tail = " LAB_L LAB_A LAB_B\n";
    file.replace(file.find(tail), tail.size(), " LAB_L LAB_A LAB_B sXY[7490\n");
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    ASSERT_TRUE(colorIO::getSpectrumParametersFromISO(write(file), first, last, step, pattern));
    EXPECT_EQ(pattern, QStringLiteral("s[*][[][?]???"));
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(last, 480u);
    EXPECT_EQ(step, 10u);
    EXPECT_TRUE(colorIO::wildcardMatch(pattern, QStringLiteral("s*[?400")));
    EXPECT_FALSE(colorIO::wildcardMatch(pattern, QStringLiteral("sab?400")));
}

// Only regular files are read: a FIFO without a writer and a device fail at once instead
// of blocking or allocating without end, and so does a file above the size limit.
TEST_F(CgatsFiles, OnlyRegularFilesUpToTheLimit)
{
    const QString fifo = mDir.path() + QStringLiteral("/fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(colorIO::countISOPatches(fifo), 0u);
    EXPECT_EQ(colorIO::loadLabVecFromISO(fifo, 0, 0, nullptr), nullptr);
    EXPECT_EQ(colorIO::countISOPatches(QStringLiteral("/dev/zero")), 0u);
    EXPECT_EQ(colorIO::loadRawCMYKVecFromISO(QStringLiteral("/dev/zero"), 1, 1, nullptr), nullptr);

    // A readable chart padded with comment lines just over the limit reads as no file; the
    // same chart at the limit still reads.
    std::string text = chart("\n");
    const size_t pad = size_t(colorIO::maxFileBytes) - text.size();
    std::string atLimit = text + std::string(pad - 1, '#') + "\n";
    ASSERT_EQ(atLimit.size(), size_t(colorIO::maxFileBytes));
    EXPECT_EQ(colorIO::countISOPatches(write(atLimit)), 4u);
    EXPECT_EQ(colorIO::countISOPatches(write(atLimit + "#")), 0u);

    // A pseudo-file states a size of 0 and still holds text: it is read to its end, and
    // refused once that passes the limit.
    QByteArray status;
    ASSERT_EQ(readRegularFile(QStringLiteral("/proc/self/status"), colorIO::maxFileBytes, status),
              RegularFileResult::Ok);
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).constData();
    EXPECT_TRUE(status.contains("\nPid:")) << status.constData();
    EXPECT_EQ(readRegularFile(QStringLiteral("/proc/self/status"), 16, status),
              RegularFileResult::TooLarge);
    EXPECT_TRUE(status.isEmpty());
}

TEST(CgatsWildcard, WholeTextCaseAndSlash)
{
    const struct { const char* pattern; const char* text; bool match; } cases[] = {
        {"LAB_?", "LAB_L", true},           {"LAB_?", "LAB_LL", false},        {"LAB_?", "lab_L", false},
        {"NUMBER_OF_SETS*", "NUMBER_OF_SETS 3", true}, {"NUMBER_OF_SETS*", " NUMBER_OF_SETS 3", false},
        {"*BEGIN_DATA*", "x BEGIN_DATA_FORMAT y", true}, {"*BEGIN_DATA*", "BEGIN_DAT", false},
        {"NM/???", "NM/380", true},         {"*/*", "a/b", true},              {"a*c", "a/b/c", true},
        {"?", "/", true},                   {"CMYK_[CMYK]", "CMYK_K", true},   {"CMYK_[CMYK]", "CMYK_X", false},
        {"X[0-9]", "X7", true},             {"X[", "X[", true},                {"", "", true},
        {"*", "", true},                    {"**a**", "bab", true},            {"a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorIO::wildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

} // namespace

// One reading in memory answers every question: the convention of the first line, the
// count, the fields, the patches (the last line may lack its line end) and the ids.
TEST(CgatsFileReading, OneReadingAnswersEveryQuestion)
{
    const auto file = CgatsFile::fromBytes("CTI3   \r\nNUMBER_OF_SETS 19\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
                                           "END_DATA_FORMAT\nBEGIN_DATA\nA1 9 19 99\n\nA2 1,5 2 3");
    ASSERT_EQ(file->status(), CgatsFile::Status::Ok);
    EXPECT_TRUE(file->percentDeviceValues());
    EXPECT_EQ(file->declaredPatches(), 19u);
    EXPECT_EQ(file->fieldIndex("RGB_?"), 1);
    EXPECT_EQ(file->fieldIndex("LAB_?"), -1);
    std::vector<std::vector<double>> patches;
    QVector<int> numbers;
    EXPECT_TRUE(file->forEachPatch("RGB_?", 3, 0, 0, [&](int patch, const double* v) {
        numbers << patch;
        patches.push_back({v[0], v[1], v[2]});
        return true;
    }));
    EXPECT_EQ(numbers, (QVector<int>{1, 2}));
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0], (std::vector<double>{9, 19, 99}));
    EXPECT_EQ(patches[1], (std::vector<double>{1.5, 2, 3}));
    EXPECT_EQ(file->sampleIds(), (QStringList{"A1", "A2"}));
    EXPECT_FALSE(file->forEachPatch("RGB_?", 3, 1, 20, [](int, const double*) { return true; })) << "beyond the count";

    // The file's identifier, its first word that is neither blank nor comment, names the
    // convention: comment lines and lines of blanks may stand above it.
    const struct
    {
        const char* text;
        bool percent, chart;
    } identifiers[] = {
        {"CGATS.17", false, false},
        {"CTI3x", false, false},
        {"X CTI3", false, false},
        {"CTI1", true, true},
        {"# chart made with targen -d4 -f300\nCTI1", true, true},
        {" \t \nCTI1", true, true},
        {"\xEF\xBB\xBF# made\r\n\r\n  # by hand\r\n  CTI2  # printed on press 2", true, true},
        {"#CTI1\nCTI3", true, false},
        {"# CTI1\nCGATS.17", false, false},
        {"CTI3# comment", true, false},
        {"\nX\nCTI1", false, false},
        // The identifier in any case.
        {"cti3\t# argyll", true, false},
        {"Cti1", true, true},
        {"\xEF\xBB\xBF" "cti2", true, true},
        {"cti3x", false, false},
    };
    for (const auto& c : identifiers)
    {
        const auto file = CgatsFile::fromBytes(QByteArray(c.text) + "\nNUMBER_OF_SETS 1\n");
        EXPECT_EQ(file->percentDeviceValues(), c.percent) << c.text;
        EXPECT_EQ(file->chartDescription(), c.chart) << c.text;
    }

    // Spectral fields from 390 to 700 nm.
    QByteArray names = "SAMPLE_ID";
    for (int nm = 390; nm <= 700; nm += 10)
        names += " nm" + QByteArray::number(nm);
    unsigned firstNm = 0, lastNm = 0, step = 0;
    QString pattern;
    EXPECT_TRUE(CgatsFile::fromBytes("NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + names + "\n")
                    ->spectralLayout(firstNm, lastNm, step, pattern));
    EXPECT_EQ(firstNm, 390u);
    EXPECT_EQ(lastNm, 700u);
    EXPECT_EQ(step, 10u);
    EXPECT_EQ(pattern, "nm???");

    // A set cancel flag ends a long reading.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(CgatsFile::fromBytes(QByteArray(200000, '\n').replace(0, 1, "x"), &cancel)->status(),
              CgatsFile::Status::Ok)
        << "blank lines are no lines";
    QByteArray lines;
    for (int i = 0; i < 70000; ++i)
        lines += "#\n";
    EXPECT_EQ(CgatsFile::fromBytes(lines, &cancel)->status(), CgatsFile::Status::Cancelled);
    EXPECT_EQ(CgatsFile::fromBytes(lines)->status(), CgatsFile::Status::Ok);
    EXPECT_EQ(CgatsFile::fromBytes(QByteArray("\0CTI3", 5))->status(), CgatsFile::Status::Empty);
}

// A file of thousands of columns and few rows is read in work that grows with its values,
// not with their square: each row is split once for all its columns, the columns that
// state a light row by row among them, however far along.
// COLOR_REP and DEVICE_CLASS are read as every keyword: any blank after the keyword, the value
// in quotation marks or up to a trailing comment.
TEST(CgatsFileReading, ColorRepAndDeviceClassAsEveryKeyword)
{
    const struct
    {
        const char* line;
        const char *colorRep, *deviceClass;
    } cases[] = {
        {"DEVICE_CLASS \"OUTPUT\"   # a printer", "", "OUTPUT"},
        {"DEVICE_CLASS\t\"DISPLAY\"", "", "DISPLAY"},
        {"DEVICE_CLASS OUTPUT # a printer", "", "OUTPUT"},
        {"COLOR_REP \"CMYK_LAB\"   # i1", "CMYK_LAB", ""},
        {"COLOR_REP\t\"CMYK_XYZ\"", "CMYK_XYZ", ""},
        {"color_rep  \"CMYK_XYZ_LAB\"#", "CMYK_XYZ_LAB", ""},
        {"COLOR_REPRESENTATION \"RGB\"", "", ""},
    };
    for (const auto& c : cases)
    {
        const auto file = CgatsFile::fromBytes(
            "CTI3\n" + QByteArray(c.line) +
            "\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n");
        EXPECT_EQ(file->colorRep(), c.colorRep) << c.line;
        EXPECT_EQ(file->deviceClass(), c.deviceClass) << c.line;
    }
}

TEST(CgatsFileReading, ManyColumnsAreSplitOncePerRow)
{
    for (const int extra : {50, 5000})
    {
        QByteArray names = "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B";
        QByteArray row1 = "1 0 0 0 0 94.2 0.6 -1.7", row2 = "2 100 0 0 0 55 -37 -50";
        for (int i = 0; i < extra; ++i)
        {
            names += " X" + QByteArray::number(i);
            row1 += " 0";
            row2 += " 0";
        }
        // An unnamed last column whose rows name lights and observers that differ.
        names += " Z";
        row1 += " D65/10";
        row2 += " D50/2";
        const qsizetype fields = extra + 9;
        const QByteArray text = "CGATS.17\nNUMBER_OF_FIELDS " + QByteArray::number(fields) +
                                "\nBEGIN_DATA_FORMAT\n" + names +
                                "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n" + row1 + "\n" +
                                row2 + "\nEND_DATA\n";
        const quint64 before = CgatsFile::tokensMade;
        const auto file = CgatsFile::fromBytes(text);
        const quint64 made = CgatsFile::tokensMade - before;
        ASSERT_EQ(file->status(), CgatsFile::Status::Ok);
        EXPECT_EQ(file->fieldNames().size(), fields);
        EXPECT_EQ(file->patchCount(), 2u);
        EXPECT_EQ(file->conditionColumnsProblem(),
                  "column Z differs from row to row: D65/10 in row 1, D50/2 in row 2");
        // The header's names and each row a few times over, never once per column.
        EXPECT_LE(made, quint64(30 * fields)) << extra << " extra columns";
    }
}

namespace {

// An Argyll-style spectral chart of two patches, 380 to 730 nm, with the header line given.
QByteArray spectralChart(const QByteArray& header, double white, double black,
                         const QByteArray& first = "CTI3   ")
{
    QByteArray text =
        first + "\n\nDESCRIPTOR \"spectral\"\n" + header +
        "\nNUMBER_OF_FIELDS 41\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
    for (int nm = 380; nm <= 730; nm += 10)
        text += " SPEC_" + QByteArray::number(nm);
    text += "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0";
    for (int k = 0; k < 36; ++k)
        text += ' ' + QByteArray::number(white);
    text += "\n2 0 0 0 100";
    for (int k = 0; k < 36; ++k)
        text += ' ' + QByteArray::number(black);
    return text + "\nEND_DATA\n";
}

// The first spectral sample of each patch as the readers give it.
std::vector<float> firstSamples(const CgatsFile& file)
{
    std::vector<float> out;
    if (std::vector<colorSpectrum*>* spectra = colorIO::loadRawSpectrumVecFromISO(file, 0, 0, nullptr))
    {
        for (colorSpectrum* s : *spectra)
        {
            out.push_back(s->entry(0));
            delete s;
        }
        delete spectra;
    }
    return out;
}

} // namespace

// The makers' conventions are read by the file's one reading: a byte-order mark before the
// first line's keyword, UTF-16 text, the spectral scale, grey by either name, semicolons.
TEST(CgatsFileReading, MakersConventionsAreReadOnce)
{
    // A UTF-8 byte-order mark is no part of CTI3; the rest reads as without it.
    const QByteArray rgb = "CTI3\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                           "BEGIN_DATA\n1 100 50 0\n2 0 0 0\nEND_DATA\n";
    const auto marked = CgatsFile::fromBytes("\xEF\xBB\xBF" + rgb);
    EXPECT_TRUE(marked->percentDeviceValues());
    EXPECT_EQ(marked->fieldNames(), CgatsFile::fromBytes(rgb)->fieldNames());

    // UTF-16 in both byte orders, with and without its mark, reads as the same text.
    const QString text = QString::fromLatin1(rgb);
    QByteArray le, be;
    for (QChar c : text)
    {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    for (const QByteArray& bytes : {le, be, "\xFF\xFE" + le, "\xFE\xFF" + be})
    {
        const auto file = CgatsFile::fromBytes(bytes);
        EXPECT_TRUE(file->wasUtf16());
        EXPECT_TRUE(file->percentDeviceValues());
        EXPECT_EQ(file->declaredPatches(), 2u);
        std::vector<double> values;
        file->forEachPatch("RGB_?", 3, 1, 1, [&](int, const double* v) {
            values.assign(v, v + 3);
            return true;
        });
        EXPECT_EQ(values, (std::vector<double>{100, 50, 0}));
    }
    EXPECT_FALSE(CgatsFile::fromBytes(rgb)->wasUtf16());

    // Spectra reach the readers as reflectances from 0 to 1: scaled by a stated
    // SPECTRAL_NORM (quoted or not), a CTI3 file's SPEC_ bands by their maker's percent
    // however dark, else by their range; a stated 1 keeps them. SPEC_ bands that nowhere
    // reach 1.5 with nothing beside them to say they are a dark chart are on no scale that
    // can be told: no spectra are read of them (as the profiling dialog refuses them).
    const struct
    {
        QByteArray first, header;
        double white, black;
        double norm;
        bool byRange;
        float read[2];
    } cases[] = {{"CTI3", "SPECTRAL_NORM \"100.000000\"", 90, 3, 100, false, {0.9f, 0.03f}},
                 {"CTI3", "SPECTRAL_NORM 100", 90, 3, 100, false, {0.9f, 0.03f}},
                 {"CTI3", "SPECTRAL_NORM \"1.0\"", 0.9, 0.03, 1, false, {0.9f, 0.03f}},
                 {"CTI3", "KEYWORD \"x\"", 90, 3, 0, false, {0.9f, 0.03f}},
                 {"CTI3", "KEYWORD \"x\"", 1.6, 0.3, 0, false, {0.016f, 0.003f}},
                 {"CTI3", "KEYWORD \"x\"", 1.4, 0.3, 0, false, {-1, -1}},
                 {"CTI3", "SPECTRAL_NORM \"0\"", 1.4, 0.3, 0, false, {-1, -1}},
                 {"CGATS.17", "KEYWORD \"x\"", 90, 3, 0, true, {0.9f, 0.03f}},
                 {"CGATS.17", "KEYWORD \"x\"", 0.9, 0.03, 0, false, {0.9f, 0.03f}},
                 {"CGATS.17", "SPECTRAL_NORM \"0\"", 0.9, 0.03, 0, false, {0.9f, 0.03f}},
                 {"CGATS.17", "SPECTRAL_NORM 1e-300", 0.9, 0.03, 0, false, {0.9f, 0.03f}},
                 // A chart (CTI2) holds no measurements of its maker's: its range decides.
                 {"CTI2", "KEYWORD \"x\"", 0.9, 0.03, 0, false, {0.9f, 0.03f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.first + ' ' + c.header + ' ' + QByteArray::number(c.white)).toStdString());
        const auto file = CgatsFile::fromBytes(spectralChart(c.header, c.white, c.black, c.first));
        EXPECT_DOUBLE_EQ(file->spectralNorm(), c.norm);
        bool byRange = !c.byRange;
        file->spectralScale(&byRange);
        EXPECT_EQ(byRange, c.byRange);
        const std::vector<float> first = firstSamples(*file);
        EXPECT_EQ(file->spectralScaleUnknown(), c.read[0] < 0);
        if (c.read[0] < 0)
        {
            EXPECT_TRUE(first.empty());
            continue;
        }
        ASSERT_EQ(first.size(), 2u);
        EXPECT_FLOAT_EQ(first[0], c.read[0]);
        EXPECT_FLOAT_EQ(first[1], c.read[1]);
    }

    // Argyll names grey values GRAY_K; GRAY wins where both stand.
    const auto gray = CgatsFile::fromBytes("CTI1\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID GRAY_K XYZ_X XYZ_Y XYZ_Z\n"
                                           "END_DATA_FORMAT\nBEGIN_DATA\n1 0 96.42 100 82.49\n2 79.5 3.9 4.0 3.5\nEND_DATA\n");
    EXPECT_EQ(gray->grayField(), "GRAY_K");
    std::vector<colorGray*>* grays = colorIO::loadRawGrayVecFromISO(*gray, 0, 0, nullptr);
    ASSERT_TRUE(grays);
    ASSERT_EQ(grays->size(), 2u);
    EXPECT_DOUBLE_EQ((*grays)[1]->k, 79.5);
    for (colorGray* g : *grays)
        delete g;
    delete grays;
    EXPECT_EQ(CgatsFile::fromBytes("NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nGRAY_K GRAY\n")->grayField(), "GRAY");

    // A spreadsheet's export: the columns run together.
    EXPECT_TRUE(CgatsFile::fromBytes("NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID;LAB_L;LAB_A;LAB_B\n")->semicolonSeparated());
    EXPECT_FALSE(marked->semicolonSeparated());
}

// A byte that no text holds (a NUL, a control byte) before the text's end ends the reading
// and says where it stands, the data row too; NUL and ^Z padding after the text is no part
// of it. A data block that ends without END_DATA on a whole row, short of NUMBER_OF_SETS,
// was cut off between two patches.
TEST(CgatsFileReading, BytesThatAreNoTextAreNamedAndPaddingIsDropped)
{
    const QByteArray head = "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                            "NUMBER_OF_SETS 3\nBEGIN_DATA\n";
    const QByteArray whole = head + "1 50 0 0\n2 60 0 0\n3 70 0 0\nEND_DATA\n";
    const struct
    {
        const char* what;
        QByteArray text;
        QString damage;
        bool chart;
        unsigned patches;
    } cases[] = {
        {"NUL starting a row", head + "1 50 0 0\n" + QByteArray(1, '\0') + "2 60 0 0\n3 70 0 0\nEND_DATA\n",
         "a NUL byte in line 8, data row 2", true, 1},
        {"NUL after a blank and a comment line, CRLF",
         QByteArray(head).replace("\n", "\r\n") + "1 50 0 0\r\n\r\n# row 2\r\n2 60 " + QByteArray(1, '\0')
             + "0 0\r\nEND_DATA\r\n",
         "a NUL byte in line 10, data row 2", true, 2},
        {"escape inside a value", head + "1 5\x1B" "0 0 0\n2 60 0 0\nEND_DATA\n", "a control byte 0x1B in line 7, data row 1",
         true, 1},
        {"NUL in a comment above the header", "# made by" + QByteArray(1, '\0') + "x\n" + whole,
         "a NUL byte in line 1", true, 0},
        // Above the field names, a measurement text is known by its first word.
        {"escape in a header keyword", "CGATS.17\nORIGINATOR \"Exp\x1B" "ort\"\n" + whole,
         "a control byte 0x1B in line 2", true, 0},
        {"escape in a header keyword, first word in small letters", "cti3\nORIGINATOR \"Exp\x1B" "ort\"\n" + whole,
         "a control byte 0x1B in line 2", true, 0},
        {"NUL padding after END_DATA", whole + QByteArray(300, '\0'), QString(), false, 3},
        {"^Z and NULs after blank lines", whole + "\r\n\x1A" + QByteArray(4, '\0'), QString(), false, 3},
        {"padding right after END_DATA", whole.chopped(1) + QByteArray(2, '\0'), QString(), false, 3},
        {"tab, vertical tab and form feed are text", head + "1\t50 0 0\n\f2 60 0 0\v\n3 70 0 0\nEND_DATA\n",
         QString(), false, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = CgatsFile::fromBytes(c.text);
        EXPECT_EQ(file->damage(), c.damage);
        EXPECT_EQ(file->damagedChart(), c.chart);
        // The reading ends at the damage: the patches after it are not in the file read.
        EXPECT_EQ(file->patchCount(), c.patches);
        if (c.damage.isEmpty())
        {
            EXPECT_FALSE(file->countDisagrees());
            EXPECT_FALSE(file->endsBeforeStatedCount());
        }
    }
    // A text that starts with keywords, not an identifier, is a chart when a data format or
    // block follows the damage.
    const auto keywordsFirst = CgatsFile::fromBytes("ORIGINATOR \"Exp\x1B" "ort\"\n" + whole);
    EXPECT_EQ(keywordsFirst->damage(), "a control byte 0x1B in line 1");
    EXPECT_TRUE(keywordsFirst->damagedChart());

    // A measurement text that ends before its data block was cut off there.
    const QByteArray format = "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    for (const auto& [text, cut] : {std::pair{QByteArray("CGATS.17\nORIGINATOR \"Exp"), true},
                                    std::pair{"CGATS.17\n" + format, true},
                                    std::pair{"cti3\n" + format + "NUMBER_OF_SETS 3\n", true},
                                    std::pair{QByteArray("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LA"), true},
                                    std::pair{format.left(40), true},
                                    std::pair{whole, false},
                                    std::pair{QByteArray("a letter, not a chart\n"), false}})
    {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CgatsFile::fromBytes(text)->endsBeforeData(), cut);
    }

    // A PNG's signature holds a ^Z in its first line: a damage, but no chart.
    const auto image = CgatsFile::fromBytes(QByteArray("\x89PNG\r\n\x1A\n" "\0\0\0\rIHDR", 16));
    EXPECT_EQ(image->damage(), "a control byte 0x1A in line 2");
    EXPECT_FALSE(image->damagedChart());

    for (const auto& [text, early] : {std::pair{head + "1 50 0 0\n2 60 0 0\n", true},
                                      std::pair{head + "1 50 0 0\n2 60 0 0\nEND_DATA\n", false},
                                      std::pair{QByteArray(head).replace("NUMBER_OF_SETS 3\n", "") + "1 50 0 0\n", false},
                                      std::pair{head + "1 50 0 0\n2 60", false}})
    {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CgatsFile::fromBytes(text)->endsBeforeStatedCount(), early);
    }
}

// Every row of the data block counts, whatever NUMBER_OF_SETS says: blank lines are no
// rows, END_DATA ends them; a last row shorter than the fields without END_DATA is a cut;
// CTI1 and CTI2 name chart descriptions.
TEST(CgatsFileReading, RowsOfTheDataBlockAreCounted)
{
    const QByteArray head = "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    const struct
    {
        QByteArray text;
        unsigned patches;
        bool disagrees;
        bool cut;
        qsizetype readable;
    } cases[] = {
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n  \t\n2 60 0 0\nEND_DATA\n3 70 0 0\n", 2, false, false, 2},
        {"NUMBER_OF_SETS 1\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\n3 70 0 0\nEND_DATA\n", 3, true, false, 3},
        {"NUMBER_OF_SETS 5\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n", 2, true, false, 2},
        // No NUMBER_OF_SETS: no count is stated, so none disagrees.
        {"BEGIN_DATA\n1 50 0 0\n2 60 0 0\n", 2, false, false, 2},
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60", 2, false, true, 1},
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60\nEND_DATA\n", 2, false, false, 1},
        // Every field and the full count, but no line end after the last row: the file
        // stopped inside its last value (-16.4183 cut to -1).
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 -1", 2, false, true, 2},
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 -16\r\n", 2, false, false, 2},
        {"NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 -16\n# end\n  ", 2, false, false, 2},
        {"NUMBER_OF_SETS 7\n", 7, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        const auto file = CgatsFile::fromBytes(head + c.text);
        EXPECT_EQ(file->patchCount(), c.patches);
        EXPECT_EQ(file->countDisagrees(), c.disagrees);
        EXPECT_EQ(file->cutOffInRow(), c.cut);
        QVector<int> numbers;
        file->forEachPatch("LAB_?", 3, 0, 0, [&](int patch, const double*) {
            numbers << patch;
            return true;
        });
        EXPECT_EQ(numbers.size(), c.readable);
        EXPECT_LE(file->sampleIds().size(), qsizetype(c.patches));
    }
    for (const char* first : {"CTI1", "CTI2", "CTI3", "CGATS.17"})
        EXPECT_EQ(CgatsFile::fromBytes(QByteArray(first) + "\n" + head)->chartDescription(),
                  QByteArray(first) == "CTI1" || QByteArray(first) == "CTI2")
            << first;

    // Argyll's printed chart (CTI2) pads its last strip with patches of id 0: they are no
    // patches of the chart, wherever they stand, and NUMBER_OF_SETS counts them. Of any
    // other file a patch of id 0 is a patch.
    const QByteArray padded = "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                              "END_DATA_FORMAT\nNUMBER_OF_SETS 5\nBEGIN_DATA\n1 \"A1\" 0 0 0 0\n0 \"A2\" 0 0 0 0\n"
                              "2 \"A3\" 100 0 0 0\n3 \"B1\" 0 100 0 0\n0 \"B2\" 0 0 0 0\nEND_DATA\n";
    for (const char* first : {"CTI2", "# printed on press 2\n\t\nCTI2", "CTI1", "CTI3", "CGATS.17"})
    {
        SCOPED_TRACE(first);
        const bool argyllChart = QByteArray(first).endsWith("CTI2");
        const auto file = CgatsFile::fromBytes(QByteArray(first) + "\n" + padded);
        EXPECT_EQ(file->patchCount(), argyllChart ? 3u : 5u);
        EXPECT_EQ(file->paddingPatches(), argyllChart ? 2u : 0u);
        EXPECT_FALSE(file->countDisagrees());
        EXPECT_EQ(file->sampleIds(), argyllChart ? QStringList({"1", "2", "3"}) : QStringList({"1", "0", "2", "3", "0"}));
        QVector<int> numbers;
        std::vector<double> cyan;
        file->forEachPatch("CMYK_?", 4, 0, 0, [&](int patch, const double* v) {
            numbers << patch;
            cyan.push_back(v[0]);
            return true;
        });
        EXPECT_EQ(numbers, argyllChart ? QVector<int>({1, 2, 3}) : QVector<int>({1, 2, 3, 4, 5}));
        EXPECT_EQ(cyan[argyllChart ? 1 : 2], 100.0) << "patch 2 of the chart, after the padding between";
    }
    // An id 0 in quotation marks is the same number, and the same padding.
    const auto quoted =
        CgatsFile::fromBytes("CTI2\n" + QByteArray(padded).replace("\n0 \"", "\n\"0\" \""));
    EXPECT_EQ(quoted->patchCount(), 3u);
    EXPECT_EQ(quoted->paddingPatches(), 2u);
    EXPECT_EQ(quoted->sampleIds(), QStringList({"1", "2", "3"}));
}

// The marks of the format and of the data block are read wherever they stand on their
// lines: indented, names on the BEGIN_DATA_FORMAT line or before END_DATA_FORMAT, the first
// patch on the BEGIN_DATA line. Each file holds the same two patches and nothing more (a
// row after END_DATA is none of them).
TEST(CgatsFileReading, DataMarksAreReadWhereverTheyStandOnTheirLines)
{
    const char* texts[] = {
        "BEGIN_DATA_FORMAT SAMPLE_ID LAB_L LAB_A LAB_B END_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n3 70 0 0\n",
        "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B END_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT SAMPLE_ID LAB_L\nLAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT # the chart's fields\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "  BEGIN_DATA_FORMAT\n\tSAMPLE_ID LAB_L LAB_A LAB_B\n  END_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "\tBEGIN_DATA\n1 50 0 0\n2 60 0 0\n  END_DATA\n3 70 0 0\n",
        "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA 1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA # measured twice\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        // Comments inside the format, on lines of their own or after the names, name no
        // field, whatever words they hold.
        "BEGIN_DATA_FORMAT\n# the fields of each patch\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT\n#\nSAMPLE_ID LAB_L\n  #\tLAB_C\nLAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B # D50, 2 degrees\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
        "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L #END_DATA_FORMAT follows; BEGIN_DATA too\n"
        "LAB_A LAB_B\n# spectra left out\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
        "BEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        const auto file = CgatsFile::fromBytes(QByteArray("CGATS.17\nNUMBER_OF_FIELDS 4\n") + text);
        EXPECT_EQ(file->fieldNames(), QStringList({"SAMPLE_ID", "LAB_L", "LAB_A", "LAB_B"}));
        EXPECT_FALSE(file->fieldCountDisagrees());
        EXPECT_EQ(file->patchCount(), 2u);
        EXPECT_FALSE(file->countDisagrees());
        EXPECT_FALSE(file->cutOffInRow());
        EXPECT_EQ(file->sampleIds(), QStringList({"1", "2"}));
        std::vector<double> lightness;
        file->forEachPatch("LAB_?", 3, 0, 0,
                           [&](int, const double* v)
                           {
                               lightness.push_back(v[0]);
                               return true;
                           });
        EXPECT_EQ(lightness, (std::vector<double>{50, 60}));
    }

    // Spectral names on the BEGIN_DATA_FORMAT line are bands as on a line of their own.
    const QByteArray chart = spectralChart("SPECTRAL_NORM 100", 90, 3);
    const auto oneLine =
        CgatsFile::fromBytes(QByteArray(chart)
                                 .replace("BEGIN_DATA_FORMAT\n", "BEGIN_DATA_FORMAT ")
                                 .replace("\nEND_DATA_FORMAT", " END_DATA_FORMAT"));
    EXPECT_EQ(oneLine->fieldNames(), CgatsFile::fromBytes(chart)->fieldNames());
    EXPECT_EQ(firstSamples(*oneLine), (std::vector<float>{0.9f, 0.03f}));
}

namespace {

QByteArray fieldsFile(const char* fields, const char* row1, const char* row2)
{
    return QByteArray("CGATS.17\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\n") + fields + "\nEND_DATA_FORMAT\nBEGIN_DATA\n"
           + row1 + "\n" + row2 + "\nEND_DATA\n";
}

std::vector<double> firstPatch(const CgatsFile& file, const char* pattern, unsigned n)
{
    std::vector<double> values;
    file.forEachPatch(QString::fromLatin1(pattern), n, 1, 1, [&](int, const double* v) {
        values.assign(v, v + n);
        return false;
    });
    return values;
}

} // namespace

// Every channel is read from the field of its name, whatever the order of the columns; a
// family with a channel missing or given twice is read as nothing and named.
TEST(CgatsFileReading, ChannelsAreReadByTheirNames)
{
    const auto bgr = CgatsFile::fromBytes(
        fieldsFile("SAMPLE_ID RGB_B RGB_G RGB_R LAB_L LAB_A LAB_B", "1 10 20 30 50 1 2", "2 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*bgr, "RGB_?", 3), (std::vector<double>{30, 20, 10}));
    EXPECT_TRUE(bgr->fieldProblem().isEmpty());
    const auto kcmy = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID LAB_B LAB_A LAB_L CMYK_K CMYK_C CMYK_M CMYK_Y",
                                                      "1 -3 2 60 40 10 20 30", "2 0 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*kcmy, "CMYK_?", 4), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(firstPatch(*kcmy, "LAB_?", 3), (std::vector<double>{60, 2, -3}));
    const auto xyz = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID XYZ_Z cmy_y XYZ_X CMY_C XYZ_Y CMY_M",
                                                     "1 3 30 1 10 2 20", "2 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*xyz, "XYZ_?", 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(firstPatch(*xyz, "CMY_?", 3), (std::vector<double>{10, 20, 30}));
    const auto inks = CgatsFile::fromBytes(
        fieldsFile("SAMPLE_ID 3CLR_2 3CLR_3 3CLR_1 LAB_L LAB_A LAB_B", "1 20 30 10 5 0 0", "2 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*inks, "3CLR_?", 3), (std::vector<double>{10, 20, 30}));
    // Lab given only as LCh is the Lab it stands for; beside Lab fields LCh is not read.
    const auto lch = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LCH_L LCH_C LCH_H",
                                                     "1 0 0 0 0 60 10 120", "2 0 0 0 0 0 0 0"));
    const std::vector<double> lab = firstPatch(*lch, "LAB_?", 3);
    ASSERT_EQ(lab.size(), 3u);
    EXPECT_EQ(lab[0], 60.0);
    EXPECT_NEAR(lab[1], -5.0, 1e-12);
    EXPECT_NEAR(lab[2], 8.660254037844386, 1e-12);
    const auto both = CgatsFile::fromBytes(
        fieldsFile("SAMPLE_ID LAB_L LAB_A LCH_L LCH_C LCH_H", "1 60 2 60 10 120", "2 0 0 0 0 0"));
    EXPECT_TRUE(firstPatch(*both, "LAB_?", 3).empty());

    // Device values with a percent sign are the percent they say (RGB of a file that does
    // not name its scale on 0 to 255); a measurement with one is no value.
    const auto signs = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K RGB_R RGB_G RGB_B LAB_L "
                                                       "LAB_A LAB_B GRAY",
                                                       "1 10% 20,5% 30 0% 100% 50% 0% 50% 1 2 40%",
                                                       "2 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*signs, "CMYK_?", 4), (std::vector<double>{10, 20.5, 30, 0}));
    EXPECT_EQ(firstPatch(*signs, "RGB_?", 3), (std::vector<double>{255, 127.5, 0}));
    EXPECT_EQ(firstPatch(*signs, "GRAY", 1), (std::vector<double>{40}));
    EXPECT_TRUE(firstPatch(*signs, "LAB_?", 3).empty());
    const auto cti3 = CgatsFile::fromBytes("CTI3\n" + fieldsFile("SAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B",
                                                                 "1 100% 50% 0 50 1 2", "2 0 0 0 0 0 0"));
    EXPECT_EQ(firstPatch(*cti3, "RGB_?", 3), (std::vector<double>{100, 50, 0}));

    const struct
    {
        const char* fields;
        const char* pattern;
        unsigned n;
        const char* problem;
    } refused[] = {
        {"SAMPLE_ID RGB_R RGB_G LAB_L LAB_A LAB_B", "RGB_?", 3, "field RGB_B missing"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_C LAB_L LAB_A", "CMYK_?", 4,
         "field CMYK_C given twice"},
        {"SAMPLE_ID LAB_L LAB_A LAB_B LAB_L CMYK_C CMYK_M", "LAB_?", 3, "field LAB_L given twice"},
        {"SAMPLE_ID GRAY LAB_L LAB_A LAB_B GRAY D_VIS", "GRAY", 1, "field GRAY given twice"},
        {"SAMPLE_ID 4CLR_1 4CLR_2 4CLR_4 LAB_L LAB_A LAB_B", "4CLR_?", 4, "field 4CLR_3 missing"},
        {"SAMPLE_ID D_VIS XYZ_X XYZ_Y XYZ_Z D_VIS D_RED", "D_VIS", 1, "field D_VIS given twice"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L_D65 LAB_DE", "LAB_?", 3,
         "LAB_L_D65 (the fields of LAB are LAB_L, LAB_A, LAB_B)"},
        {"SAMPLE_ID RGB_RED RGB_GREEN RGB_BLUE LAB_L LAB_A LAB_B", "RGB_?", 3,
         "RGB_RED, RGB_GREEN, RGB_BLUE (the fields of RGB are RGB_R, RGB_G, RGB_B)"},
    };
    for (const auto& c : refused)
    {
        const auto file = CgatsFile::fromBytes(fieldsFile(c.fields, "1 1 2 3 4 5 6", "2 1 2 3 4 5 6"));
        EXPECT_EQ(file->fieldProblem(), QString::fromLatin1(c.problem)) << c.fields;
        EXPECT_TRUE(firstPatch(*file, c.pattern, c.n).empty()) << c.fields;
    }
    // The spot inks of a group are numbered from SPOT_1 without a gap, as the engine reads
    // them: the missing field and the one after the gap are named.
    const struct
    {
        const char* fields;
        const char* problem;
    } spots[] = {
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPOT_1 SPOT_3",
         "field SPOT_2 missing before SPOT_3"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPOT_2 GRAY", "field SPOT_1 missing before SPOT_2"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K CMYK_O SPOT_1 SPOT_2", ""},
    };
    for (const auto& c : spots)
    {
        QByteArray row = "1";
        for (qsizetype f = QByteArray(c.fields).count(' '); f > 0; --f)
            row += " 5";
        const QString problem =
            CgatsFile::fromBytes(fieldsFile(c.fields, row.constData(), row.constData()))
                ->fieldProblem();
        if (*c.problem == 0)
            EXPECT_EQ(problem, QString()) << c.fields;
        else
            EXPECT_EQ(problem,
                      QString::fromLatin1(c.problem) +
                          QStringLiteral(
                              ": the spot inks of a group are numbered from SPOT_1 without a gap"))
                << c.fields;
    }
    // GRAY and GRAY_K are two readings of one grey value, each on its own scale: equal once
    // scaled they are read, apart (GRAY written white-based beside the ink) the file is
    // refused naming both.
    const struct
    {
        const char* fields;
        const char* first;
        const char* second;
        double gray; // the grey of patch 2 read
        const char* problem;
    } grays[] = {
        {"SAMPLE_ID GRAY GRAY_K LAB_L LAB_A LAB_B", "1 0 0 95 0 0", "2 100 100 5 0 0", 100, ""},
        {"SAMPLE_ID GRAY_K GRAY LAB_L LAB_A LAB_B", "1 0 0 95 0 0", "2 100 0 5 0 0", 0,
         "fields GRAY and GRAY_K both give the grey value, and disagree (patch 2: 0 and 100): "
         "which is meant is not known"},
        {"SAMPLE_ID GRAY GRAY_K LAB_L LAB_A LAB_B", "1 0.05 5 95 0 0", "2 1 100 5 0 0", 100, ""},
        {"SAMPLE_ID GRAY_K GRAY LAB_L LAB_A LAB_B", "1 5 0.05 95 0 0", "2 100 0.5 5 0 0", 50,
         "fields GRAY and GRAY_K both give the grey value, and disagree (patch 2: 50 and 100): "
         "which is meant is not known"},
        {"SAMPLE_ID GRAY GRAY_K LAB_L LAB_A LAB_B", "1 51 20 95 0 0", "2 255 100 5 0 0", 100, ""},
    };
    for (const auto& c : grays)
    {
        SCOPED_TRACE(std::string(c.fields) + " / " + c.first);
        const auto file = CgatsFile::fromBytes(fieldsFile(c.fields, c.first, c.second));
        EXPECT_EQ(file->fieldProblem(), QString::fromLatin1(c.problem));
        std::vector<double> second;
        file->forEachPatch(QStringLiteral("GRAY"), 1, 2, 2,
                           [&](int, const double* v)
                           {
                               second.push_back(v[0]);
                               return true;
                           });
        EXPECT_EQ(second, std::vector<double>{c.gray});
    }
    // The colour terms of CGATS beside the channels, or without them, are no unread colour.
    for (const char* fields : {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_DE LAB_C",
                               "SAMPLE_ID GRAY LAB_L LAB_A LAB_B LAB_L_D65 LAB_H"})
        EXPECT_EQ(CgatsFile::fromBytes(fieldsFile(fields, "1 1 2 3 4 5 6", "2 1 2 3 4 5 6"))
                      ->fieldProblem(),
                  QString())
            << fields;
}

// Each band is read at its own wavelength: a missing band is named, never filled by its
// neighbour, and bands of decimal wavelengths are read on whole nanometres between them.
TEST(CgatsFileReading, SpectralBandsAreReadAtTheirWavelengths)
{
    auto bands = [](std::initializer_list<double> wavelengths, const char* prefix) {
        QByteArray names = "SAMPLE_ID", row1 = "1", row2 = "2";
        int k = 0;
        for (double wl : wavelengths)
        {
            names += " " + QByteArray(prefix) + QByteArray::number(wl, 'g', 6);
            row1 += " " + QByteArray::number(wl / 1000.0, 'g', 6);
            row2 += " " + QByteArray::number(0.1 * (k++ % 2), 'g', 6);
        }
        return CgatsFile::fromBytes(fieldsFile(names + " D_VIS", row1 + " 1.5", row2 + " 0.5"));
    };
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    const auto gap = bands({400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 510, 520, 530}, "nm");
    EXPECT_FALSE(gap->spectralLayout(first, last, step, pattern));
    EXPECT_EQ(gap->fieldProblem(), QStringLiteral("spectral band nm500 missing (steps of 10 nm)"));
    EXPECT_EQ(firstPatch(*gap, "D_VIS", 1), std::vector<double>{1.5});
    const auto uneven = bands({400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 505, 510, 520}, "nm");
    EXPECT_EQ(uneven->fieldProblem(), QStringLiteral("spectral band nm505 out of the even step of 10 nm"));
    const auto twice = bands({400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 490, 500, 510}, "nm");
    EXPECT_EQ(twice->fieldProblem(), QStringLiteral("spectral band nm490 given twice"));

    const auto decimal = bands({380, 383.5, 387, 390.5, 394, 397.5, 401, 404.5, 408, 411.5, 415, 418.5},
                               "SPECTRAL_NM");
    EXPECT_TRUE(decimal->fieldProblem().isEmpty());
    ASSERT_TRUE(decimal->spectralLayout(first, last, step, pattern));
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(last, 418u);
    EXPECT_EQ(step, 1u);
    const std::vector<double> v = firstPatch(*decimal, pattern.toLatin1().constData(), 39);
    ASSERT_EQ(v.size(), 39u);
    // The values of the file are wavelength / 1000: a straight line is read exactly.
    for (unsigned k = 0; k < 39; ++k)
        EXPECT_NEAR(v[k], (380 + k) / 1000.0, 1e-12) << k;
    std::unique_ptr<std::vector<colorSpectrum*>> spectra(colorIO::loadRawSpectrumVecFromISO(*decimal, 0, 0, nullptr));
    ASSERT_TRUE(spectra);
    EXPECT_EQ(spectra->size(), 2u);
    EXPECT_EQ(spectra->front()->numEntries(), 39u);
    EXPECT_NEAR(spectra->front()->entry(10), 0.390, 1e-6);
    // The second patch alternates 0 and 0.1 band by band: 381 nm lies 1/3.5 of the way.
    EXPECT_NEAR(spectra->back()->entry(1), 0.1 / 3.5, 1e-6);
    for (colorSpectrum* s : *spectra)
        delete s;
}

// Grey values above 100 are on the scale 0 to 255, as RGB values are; percent files and
// video grey keep their meaning.
TEST(CgatsFileReading, GreyOnTheScaleOf255)
{
    const auto byte = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID GRAY LAB_L LAB_A LAB_B", "1 51 50 0 0", "2 255 10 0 0"));
    EXPECT_DOUBLE_EQ(byte->grayScale(), 100.0 / 255.0);
    EXPECT_EQ(firstPatch(*byte, "GRAY", 1), std::vector<double>{20.0});
    const auto percent = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID GRAY_K LAB_L LAB_A LAB_B", "1 51 50 0 0", "2 100 10 0 0"));
    EXPECT_EQ(percent->grayScale(), 1.0);
    EXPECT_EQ(firstPatch(*percent, "GRAY_K", 1), std::vector<double>{51.0});
    const auto white = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID GRAY_W LAB_L LAB_A LAB_B", "1 51 50 0 0", "2 255 90 0 0"));
    EXPECT_EQ(firstPatch(*white, "GRAY_W", 1), std::vector<double>{80.0});
    const auto cti = CgatsFile::fromBytes("CTI3\n" + fieldsFile("SAMPLE_ID GRAY LAB_L LAB_A LAB_B", "1 51 50 0 0", "2 255 10 0 0"));
    EXPECT_EQ(cti->grayScale(), 1.0);
    const auto beyond = CgatsFile::fromBytes(fieldsFile("SAMPLE_ID GRAY LAB_L LAB_A LAB_B", "1 51 50 0 0", "2 300 10 0 0"));
    EXPECT_EQ(beyond->grayScale(), 1.0);
}

// Header keywords may stand between the field names and the data block, as NUMBER_OF_SETS
// often does: the illuminant, the spectral norm and the measurement condition read there
// are those of the file, as before the field names.
TEST(CgatsFileReading, KeywordsAfterTheFieldNamesAreRead)
{
    QByteArray names = "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
    QByteArray row = "1";
    for (int nm = 380; nm <= 730; nm += 10)
    {
        names += " M1_SPECTRAL_NM" + QByteArray::number(nm);
        row += " 50";
    }
    for (int nm = 380; nm <= 730; nm += 10)
    {
        names += " M2_SPECTRAL_NM" + QByteArray::number(nm);
        row += " 40";
    }
    const QByteArray keywords = "MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=2\"\nSPECTRAL_NORM \"100\"\n"
                                "MEASUREMENT_CONDITION \"M2\"\n";
    const QByteArray data = "NUMBER_OF_SETS 1\nBEGIN_DATA\n" + row + "\nEND_DATA\n";
    const auto before = CgatsFile::fromBytes("CGATS.17\n" + keywords + names + "\nEND_DATA_FORMAT\n" + data);
    const auto after = CgatsFile::fromBytes("CGATS.17\n" + names + "\nEND_DATA_FORMAT\n" + keywords + data);
    for (const auto& file : {before, after})
    {
        EXPECT_EQ(file->otherColorimetry(), before->otherColorimetry());
        EXPECT_FALSE(file->otherColorimetry().isEmpty());
        EXPECT_DOUBLE_EQ(file->spectralNorm(), 100.0);
        unsigned first = 0, last = 0, step = 0;
        QString pattern;
        ASSERT_TRUE(file->spectralLayout(first, last, step, pattern));
        EXPECT_TRUE(pattern.startsWith("M2_")) << pattern.toStdString();
        EXPECT_TRUE(file->spectralSetUnnamed().isEmpty());
    }
}

// Only a line whose first word is BEGIN_DATA_FORMAT or BEGIN_DATA opens the names or the
// data: a note or descriptor that mentions either word is a header line like any other,
// and the lines after it are read as the header.
TEST(CgatsFileReading, AValueThatMentionsAKeywordOpensNothing)
{
    const QByteArray format =
        "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    const QByteArray source = "MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10\"\n";
    const QByteArray data = "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 50 0 0\n2 60 0 0\nEND_DATA\n";
    for (const QByteArray& text :
         {"CGATS.17\n" + format +
              "KEYWORD \"NOTE\"\nNOTE \"sheet 2 of 2, rows after BEGIN_DATA\"\n" + source + data,
          "CGATS.17\nFILE_DESCRIPTOR \"the columns follow BEGIN_DATA_FORMAT\"\n" + source + format +
              data,
          "CTI3\nDESCRIPTOR \"fields after BEGIN_DATA_FORMAT\"\n" + source + format + data,
          "CGATS.17\n" + source + format + "ORIGINATOR \"BEGIN_DATA_FORMAT\tBEGIN_DATA\"\n" + data,
          // The words stand alone or before a comment; blanks may stand before them.
          "CGATS.17\n" + source +
              QByteArray(format).replace("BEGIN_DATA_FORMAT", "  BEGIN_DATA_FORMAT\t# names") +
              QByteArray(data).replace("BEGIN_DATA", "\tBEGIN_DATA #rows")})
    {
        SCOPED_TRACE(text.toStdString());
        const auto file = CgatsFile::fromBytes(text);
        EXPECT_EQ(file->fieldNames(), QStringList({"SAMPLE_ID", "LAB_L", "LAB_A", "LAB_B"}));
        EXPECT_EQ(file->otherColorimetry(), QStringLiteral("D65, 10 degree"));
        EXPECT_EQ(file->patchCount(), 2u);
        EXPECT_FALSE(file->countDisagrees());
        QVector<int> numbers;
        file->forEachPatch("LAB_?", 3, 0, 0,
                           [&](int patch, const double*)
                           {
                               numbers << patch;
                               return true;
                           });
        EXPECT_EQ(numbers, QVector<int>({1, 2}));
    }
    // A table of one row of names is read in the form it stands for, whatever a line above
    // its names mentions.
    const auto table = CgatsFile::fromBytes(
        "Note\tno BEGIN_DATA here\nSAMPLE_ID\tLAB_L\tLAB_A\tLAB_B\n1\t50\t0\t0\n2\t60\t0\t0\n");
    EXPECT_TRUE(table->headerRow());
    EXPECT_EQ(table->patchCount(), 2u);
}

// Argyll's high-resolution spectra (bands of 10/3 nm) name each band by its wavelength
// rounded (SPEC_383 for 383.33 nm) and state the bands in the header: each band is read at
// the wavelength the header gives it. Names that stray more than 1 nm from the stated
// bands keep their own wavelengths.
TEST(CgatsFileReading, StatedBandsGiveTheWavelengthsOfRoundedNames)
{
    auto file = [](double end) {
        QByteArray names = "SAMPLE_ID", row = "1";
        for (int k = 0; k <= 105; ++k)
        {
            const double wl = 380.0 + 350.0 * k / 105.0;
            names += " SPEC_" + QByteArray::number(qRound(wl));
            row += ' ' + QByteArray::number(50.0 + 0.1 * (wl - 380.0), 'f', 6);
        }
        return CgatsFile::fromBytes("CTI3\n\nSPECTRAL_BANDS \"106\"\nSPECTRAL_START_NM \"380.000000\"\n"
                                    "SPECTRAL_END_NM \"" + QByteArray::number(end, 'f', 6) + "\"\n"
                                    "SPECTRAL_NORM \"100.000000\"\nNUMBER_OF_FIELDS 107\nBEGIN_DATA_FORMAT\n" +
                                    names + "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n" + row + "\nEND_DATA\n");
    };
    const auto stated = file(730.0);
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    ASSERT_TRUE(stated->spectralLayout(first, last, step, pattern)) << stated->fieldProblem().toStdString();
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(last, 730u);
    EXPECT_EQ(step, 1u);
    EXPECT_TRUE(stated->fieldProblem().isEmpty()) << stated->fieldProblem().toStdString();
    std::vector<double> values;
    ASSERT_TRUE(stated->forEachPatch(pattern, 351, 0, 0, [&](int, const double* v) {
        values.assign(v, v + 351);
        return true;
    }));
    ASSERT_EQ(values.size(), 351u);
    for (unsigned nm : {380u, 383u, 387u, 500u, 729u, 730u})
        EXPECT_NEAR(values[nm - 380], 50.0 + 0.1 * (nm - 380), 1e-6) << nm;

    // A header whose bands do not fit the names is not taken: the rounded names are out
    // of step, and the reason names the band.
    const auto unfit = file(760.0);
    EXPECT_FALSE(unfit->spectralLayout(first, last, step, pattern));
    EXPECT_TRUE(unfit->fieldProblem().contains("SPEC_387")) << unfit->fieldProblem().toStdString();
}

// A display read by Argyll with NORMALIZED_TO_Y_100 "NO" gives XYZ in cd/m²: they are read
// with the white at Y 100 (the stated luminance's white, else the lightest patch), as the
// same display's normalised file reads.
TEST(CgatsFileReading, AbsoluteXyzOfADisplayAreTakenToItsWhite)
{
    auto display = [](const QByteArray& keywords, double white) {
        const double k = white / 100.0;
        return CgatsFile::fromBytes("CTI3\n\nDEVICE_CLASS \"DISPLAY\"\n" + keywords +
                                    "\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\n"
                                    "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 100 100 100 " +
                                    QByteArray::number(95.05 * k) + ' ' + QByteArray::number(100 * k) + ' ' +
                                    QByteArray::number(108.9 * k) + "\n2 100 0 0 " + QByteArray::number(41.2 * k) + ' ' +
                                    QByteArray::number(21.3 * k) + ' ' + QByteArray::number(1.9 * k) + "\nEND_DATA\n");
    };
    const struct
    {
        const char* name;
        std::shared_ptr<const CgatsFile> file;
    } cases[] = {
        {"normalised", display("NORMALIZED_TO_Y_100 \"YES\"", 100)},
        {"80 cd/m2 stated", display("LUMINANCE_XYZ_CDM2 \"76.04 80.00 87.12\"\nNORMALIZED_TO_Y_100 \"NO\"", 80)},
        {"120 cd/m2 stated", display("LUMINANCE_XYZ_CDM2 \"114.06 120.00 130.68\"\nNORMALIZED_TO_Y_100 \"NO\"", 120)},
        {"120 cd/m2, no luminance", display("NORMALIZED_TO_Y_100 \"NO\"", 120)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<std::vector<colorXYZ*>> xyz(colorIO::loadRawXYZVecFromISO(*c.file, 0, 0, nullptr));
        ASSERT_TRUE(xyz);
        ASSERT_EQ(xyz->size(), 2u);
        EXPECT_NEAR((*xyz)[0]->Y, 100.0, 1e-6);
        EXPECT_NEAR((*xyz)[1]->X, 41.2, 1e-6);
        EXPECT_NEAR((*xyz)[1]->Y, 21.3, 1e-6);
        for (colorXYZ* v : *xyz)
            delete v;
    }
}

// E_ bands are the light of a display or lamp: never read as a print's reflectances.
TEST(CgatsFileReading, EmissionSpectraAreNoReflectances)
{
    const auto chart = [](const char* other, const char* otherRow, std::initializer_list<const char*> prefixes) {
        QByteArray names = QByteArray("SAMPLE_ID RGB_R RGB_G RGB_B") + other, row = QByteArray("1 255 255 255") + otherRow;
        for (const char* prefix : prefixes)
            for (int nm = 380; nm <= 730; nm += 10)
            {
                names += ' ' + QByteArray(prefix) + QByteArray::number(nm);
                row += " 0.5";
            }
        return CgatsFile::fromBytes("CGATS.17\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + names +
                                    "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n");
    };
    const QString emission = QStringLiteral("spectral bands E_380 to E_730 are emission spectra (the light of a "
                                            "display or lamp), not reflectances");
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    const auto alone = chart("", "", {"E_"});
    EXPECT_FALSE(alone->spectralLayout(first, last, step, pattern));
    EXPECT_EQ(alone->fieldProblem(), emission);
    // Reflectances beside emission: the reflectances are the one set, without a doubt.
    for (const auto& order : {std::initializer_list<const char*>{"E_", "SPECTRAL_NM_"}, {"SPECTRAL_NM_", "E_"}})
    {
        const auto beside = chart("", "", order);
        EXPECT_EQ(beside->fieldProblem(), QString());
        ASSERT_TRUE(beside->spectralLayout(first, last, step, pattern));
        EXPECT_EQ(pattern, "SPECTRAL_NM_???");
        EXPECT_EQ(beside->spectralSetUnnamed(), QString());
    }
}

// Spectra are read as reflectances only when neither their names (E_, T_) nor the header
// show them to be the light of a display or lamp, or light through the sample; the spectrum
// of a light is then still read, as the file holds it.
TEST(CgatsFileReading, SpectraOfLightOrThroughTheSampleAreNoReflectances)
{
    const auto chart = [](const QByteArray& header, const char* prefix) {
        QByteArray names = "SAMPLE_ID RGB_R RGB_G RGB_B", row = "1 100 100 100";
        for (int nm = 380; nm <= 730; nm += 10)
        {
            names += ' ' + QByteArray(prefix) + QByteArray::number(nm);
            row += ' ' + QByteArray::number(40 + (nm - 380) / 10);
        }
        return CgatsFile::fromBytes("CTI3\n" + header + "NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + names +
                                    "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n");
    };
    const auto stated = [](const char* prefix, const char* kind, const char* what, const char* line) {
        return "spectral bands " + std::string(prefix) + "380 to " + prefix + "730 are " + kind + " spectra (" + what +
               ", as " + line + " says), not reflectances";
    };
    const char* light = "the light of a display or lamp";
    const char* through = "light through the sample";
    const struct
    {
        QByteArray header;
        const char* prefix;
        std::string problem; // empty: read as reflectances
    } cases[] = {
        {"", "SPEC_", {}},
        {"DEVICE_CLASS \"OUTPUT\"\nINSTRUMENTATION \"i1Pro\"\nMEASUREMENT_SOURCE \"Illumination=D50\"\n", "SPEC_", {}},
        {"DEVICE_CLASS \"DISPLAY\"\n", "SPEC_", stated("SPEC_", "emission", light, "DEVICE_CLASS \"DISPLAY\"")},
        {"LUMINANCE_XYZ_CDM2 \"114.06 120.00 130.68\"\n", "SPEC_",
         stated("SPEC_", "emission", light, "LUMINANCE_XYZ_CDM2 \"114.06 120.00 130.68\"")},
        {"NORMALIZED_TO_Y_100 \"NO\"\n", "SPECTRAL_NM_",
         stated("SPECTRAL_NM_", "emission", light, "NORMALIZED_TO_Y_100 \"NO\"")},
        {"ILLUMINATION_NAME \"Emission\"\n", "SPECTRAL_NM_",
         stated("SPECTRAL_NM_", "emission", light, "ILLUMINATION_NAME \"Emission\"")},
        {"MEASUREMENT_MODE  emissive\n", "nm", stated("nm", "emission", light, "MEASUREMENT_MODE emissive")},
        {"MEASUREMENT_GEOMETRY \"Transmission 0/d\"\n", "SPEC_",
         stated("SPEC_", "transmission", through, "MEASUREMENT_GEOMETRY \"Transmission 0/d\"")},
        {"", "T_", "spectral bands T_380 to T_730 are transmission spectra (light through the sample), not reflectances"},
        {"", "E_", "spectral bands E_380 to E_730 are emission spectra (the light of a display or lamp), not reflectances"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header.toStdString() + c.prefix);
        const auto file = chart(c.header, c.prefix);
        unsigned first = 0, last = 0, step = 0;
        QString pattern;
        EXPECT_EQ(file->spectralLayout(first, last, step, pattern), c.problem.empty());
        EXPECT_EQ(file->spectralProblem().toStdString(), c.problem);
        EXPECT_EQ(file->fieldProblem().toStdString(), c.problem);
        std::unique_ptr<std::vector<colorSpectrum*>> reflectances(colorIO::loadRawSpectrumVecFromISO(*file, 0, 0, nullptr));
        EXPECT_EQ(reflectances != nullptr, c.problem.empty());
        // A light's spectrum is read from every one of these files, as the file holds it.
        ASSERT_TRUE(file->spectralLayout(first, last, step, pattern, CgatsFile::Bands::Light));
        EXPECT_EQ(pattern, QString(c.prefix) + "???");
        std::unique_ptr<std::vector<colorSpectrum*>> light(colorIO::loadRawLightSpectrumVecFromISO(*file, 0, 0, nullptr));
        ASSERT_TRUE(light);
        ASSERT_EQ(light->size(), 1u);
        EXPECT_FLOAT_EQ(light->front()->entry(0), 40.0f);
        EXPECT_FLOAT_EQ(light->front()->entry(35), 75.0f);
        for (auto* list : {reflectances.get(), light.get()})
            if (list)
                for (colorSpectrum* s : *list)
                    delete s;
    }
    // A light's spectrum is taken from the emission bands of a file that also holds reflectances.
    const auto both = CgatsFile::fromBytes("CGATS.17\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID " +
                                           [] {
                                               QByteArray n;
                                               for (const char* p : {"SPECTRAL_NM_", "E_"})
                                                   for (int nm = 380; nm <= 730; nm += 10)
                                                       n += ' ' + QByteArray(p) + QByteArray::number(nm);
                                               return n;
                                           }() +
                                           "\nEND_DATA_FORMAT\nBEGIN_DATA\n1" + QByteArray(" 0.5").repeated(36) +
                                           QByteArray(" 80").repeated(36) + "\nEND_DATA\n");
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    ASSERT_TRUE(both->spectralLayout(first, last, step, pattern));
    EXPECT_EQ(pattern, "SPECTRAL_NM_???");
    ASSERT_TRUE(both->spectralLayout(first, last, step, pattern, CgatsFile::Bands::Light));
    EXPECT_EQ(pattern, "E_???");
}

// Statements of the white base, the light or the observer that disagree (with each other, or
// within one statement) are named as written, in the file's order; statements that agree, and a
// white base of one kind said twice, are none.
TEST(CgatsFileReading, StatementsThatDisagreeAreNamedAsWritten)
{
    const struct
    {
        const char* header;
        const char* whiteBase; // whiteBaseDisagrees()
        const char* light;     // otherColorimetry()
    } cases[] = {
        {"MEASUREMENT_SOURCE \"WhiteBase=Abs\"\nWHITE_BASE \"Relative\"\n",
         "MEASUREMENT_SOURCE WhiteBase=Abs / WHITE_BASE Relative", ""},
        {"WHITE_BASE \"Media relative\"\nMEASUREMENT_SOURCE \"WhiteBase=ABS\"\n",
         "WHITE_BASE Media relative / MEASUREMENT_SOURCE WhiteBase=ABS", ""},
        {"WHITE_BASE \"absolute\"\nMEASUREMENT_SOURCE \"WhiteBase=Abs\"\n", "", ""},
        {"ILLUMINANT \"D50 D65\"\n", "",
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 D65\""},
        {"OBSERVER \"2 10\"\n", "",
         "light or observer stated in ways that disagree: \"OBSERVER 2 10\""},
        {"ILLUMINANT \"CIE 1931 D50 2\"\n", "", ""},
        // A white point of another light or observer than the header states names both.
        {"ILLUMINANT \"D50\"\nOBSERVER \"2\"\nILLUMINANT_WHITE_POINT_XYZ \"96.72 100 81.427\"\n",
         "",
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 / OBSERVER 2 / "
         "ILLUMINANT_WHITE_POINT_XYZ of D50, 10 degree\""},
        {"OBSERVER \"10\"\nILLUMINANT_WHITE_POINT_XYZ \"0.95047 1 1.08883\"\n", "",
         "light or observer stated in ways that disagree: \"OBSERVER 10 / "
         "ILLUMINANT_WHITE_POINT_XYZ of D65, 2 "
         "degree\""},
        {"ILLUMINANT \"D65\"\nOBSERVER \"10\"\nILLUMINANT_WHITE_POINT_XYZ \"0.94811 1 1.07304\"\n",
         "", "D65, 10 degree"},
        {"ILLUMINANT_WHITE_POINT_XYZ \"96.72 100 81.427\"\n", "", "D50, 10 degree"},
        // The whites of Argyll's spec2cie -i F8 and -i F10 lie within the tolerance of D50's:
        // the nearest white names the light. D50's own stays D50's.
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.964137 1.000000 0.823318\"\n", "", "F8, 2 degree"},
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.963286 1.000000 0.822526\"\n", "", "F10, 2 degree"},
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.908731 1.000000 0.987233\"\n", "", "F5, 2 degree"},
        // D50 with its ultraviolet cut (spec2cie -i D50M2) is D50's light.
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.961810 1.000000 0.813266\"\n", "", ""},
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.963838 1.000000 0.797160\"\n", "", "D50, 10 degree"},
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.9642 1 0.8249\"\n", "", ""},
        {"ILLUMINANT_WHITE_POINT_XYZ \"0.96422 1 0.82521\"\n", "", ""},
        // spec2cie run again on a file that states a white (here A's) writes the white of its
        // new values on a line after the earlier one: the last line is the file's white.
        {"ILLUMINANT_WHITE_POINT_XYZ \"1.098494 1.000000 0.355908\"\n"
         "ILLUMINANT_WHITE_POINT_XYZ \"0.950471 1.000000 1.088828\"\n",
         "", "D65, 2 degree"},
        {"ILLUMINANT_WHITE_POINT_XYZ \"1.098494 1.000000 0.355908\"\n"
         "ILLUMINANT_WHITE_POINT_XYZ \"0.964220 1.000000 0.825210\"\n",
         "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        const auto file = CgatsFile::fromBytes(
            QByteArray("CGATS.17\n") + c.header +
            fieldsFile("SAMPLE_ID LAB_L LAB_A LAB_B", "1 50 0 0", "2 90 0 0").mid(9));
        EXPECT_EQ(file->whiteBaseDisagrees(), QString::fromUtf8(c.whiteBase));
        EXPECT_EQ(file->otherColorimetry(), QString::fromUtf8(c.light));
    }
}

} // namespace file_CgatsReaderTest

// A SPECTRAL_NORM is read with a percent sign after it, in or out of quotation marks.
TEST(CgatsFileReading, SpectralNormWithAPercentSignIsRead)
{
    for (const auto& [line, norm] : {std::pair{"SPECTRAL_NORM \"100 %\"", 100.0}, std::pair{"SPECTRAL_NORM 100%", 100.0},
                                     std::pair{"SPECTRAL_NORM \"1 %\"", 1.0}, std::pair{"SPECTRAL_NORM \"100,0\"", 100.0},
                                     std::pair{"SPECTRAL_NORM \"per cent\"", 0.0}})
    {
        SCOPED_TRACE(line);
        const auto file = CgatsFile::fromBytes("CGATS.17\n" + QByteArray(line) +
                                               "\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID SPECTRAL_NM_380 "
                                               "SPECTRAL_NM_390\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50 60\nEND_DATA\n");
        EXPECT_EQ(file->spectralNorm(), norm);
    }
}

// A file without a table of data states its patches only by NUMBER_OF_SETS: the check of
// its measured groups keeps nothing by that count (a billion patches asked for 24 GB).
TEST(CgatsFileReading, AStatedCountWithoutDataSizesNothing)
{
    const auto file = CgatsFile::fromBytes("NUMBER_OF_SETS 1073741824\rBEGIN_DATA_FORMAT\rSAMPLE_ID LAB_L LAB_A "
                                           "LAB_B XYZ_X XYZ_Y XYZ_Z\rEND_DATA_FORMAT\rBEGIN_DAT\r1 1 2 3 4 5 6\r");
    EXPECT_EQ(file->measuredGroupsDisagree(QStringLiteral("x")), QString());
}

// Lab beside a spectrum that stops short of the observer's range (or starts late): the
// spectrum's colour is weighed as every road reads it, on its own bands with the white over
// them, so a flat reflectance of 0.9 is L* 96.00, a* and b* 0 on every range, and agrees with
// its Lab; a b* 3 away is refused with that colour shown.
TEST(CgatsFileReading, ASpectrumThatStopsShortIsWeighedAsItIsRead)
{
    const auto file = [](int from, int to, double labB)
    {
        QByteArray names = "SAMPLE_ID LAB_L LAB_A LAB_B",
                   row = "1 95.996837 0 " + QByteArray::number(labB);
        for (int nm = from; nm <= to; nm += 10)
        {
            names += " SPECTRAL_NM_" + QByteArray::number(nm);
            row += " 0.9";
        }
        return CgatsFile::fromBytes("CGATS.17\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + names +
                                    "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n");
    };
    for (const auto& [from, to] : {std::pair{380, 640}, std::pair{380, 560}, std::pair{420, 730},
                                   std::pair{400, 700}, std::pair{380, 730}})
    {
        SCOPED_TRACE(from);
        SCOPED_TRACE(to);
        EXPECT_EQ(file(from, to, 0.0)->measuredGroupsDisagree(QStringLiteral("f")), QString());
        const QString apart = file(from, to, 3.0)->measuredGroupsDisagree(QStringLiteral("f"));
        EXPECT_TRUE(apart.contains(QStringLiteral("(Lab 96.00 0.00 0.00)"))) << apart.toStdString();
    }
}

// Every header keyword the reader takes is read in any case, as its capitals are.
TEST(CgatsFileReading, HeaderKeywordsAreReadInAnyCase)
{
    const QByteArray body = "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                            "BEGIN_DATA\n1 50 60 70\n2 1 2 3\nEND_DATA\n";
    for (const char* header : {"Spectral_Norm \"1.0\"\nNumber_Of_Sets 2\nmeasurement_condition \"M2\"\n"
                               "normalized_to_y_100 \"no\"\nIlluminant_White_Point_XYZ \"0.950471 1 1.088828\"\n",
                               "spectral_norm 1\nnumber_of_sets 2\nMeasurement_Condition M2\nNormalized_To_Y_100 No\n"
                               "illuminant_white_point_xyz 0.950471 1 1.088828\n"})
    {
        SCOPED_TRACE(header);
        const auto file = CgatsFile::fromBytes("CGATS.17\n" + QByteArray(header) + body);
        EXPECT_EQ(file->spectralNorm(), 1.0);
        EXPECT_EQ(file->declaredPatches(), 2u);
        EXPECT_EQ(file->measurementCondition(), QStringLiteral("M2"));
        EXPECT_TRUE(file->xyzAbsolute());
        EXPECT_EQ(file->otherColorimetry(), QStringLiteral("D65, 2 degree"));
    }
}

// Each statement of a measurement condition is kept, whichever kind it is and however often
// it is repeated: two that name different sets disagree, and both are named; a repeat that
// names no set is not understood as a first one is. A file of many repeats keeps a few.
TEST(CgatsFileReading, EveryConditionStatementIsWeighed)
{
    const QByteArray body =
        "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 95 0 -2\nEND_DATA\n";
    const struct
    {
        QByteArray header;
        const char* disagree;
        const char* unread;
    } cases[] = {
        {"MEASUREMENT_CONDITION \"M2\"\nMEASUREMENT_CONDITION \"M1\"\n",
         "MEASUREMENT_CONDITION M2, MEASUREMENT_CONDITION M1", ""},
        {"MEASUREMENT_CONDITION \"M2\"\nMEASUREMENT_CONDITION \"uv cut\"\nMEASUREMENT_CONDITION "
         "\"M2\"\n",
         "", ""},
        {"MEASUREMENT_CONDITION \"M2\"\nMEASUREMENT_CONDITION \"M7\"\n", "", "M7"},
        {"FILTER \"UVcut\"\nFILTER \"No\"\n", "FILTER M2, FILTER M0", ""},
        {"MEASUREMENT_SOURCE \"Filter=No\"\nMEASUREMENT_SOURCE \"Filter=UVcut\"\n",
         "FILTER M0, FILTER M2", ""},
        {"MEASUREMENT_SOURCE \"uvexcluded\"\nMEASUREMENT_SOURCE \"incandescent\"\n",
         "MEASUREMENT_SOURCE M2, MEASUREMENT_SOURCE M0", ""},
        {"MEASUREMENT_SOURCE \"WhiteBase=Abs Filter=D50\"\n", "", "Filter=D50"},
        {"FILTER \"Amber\"\nFILTER \"UVcut\"\n", "", "FILTER Amber"},
        // A statement listing several sets agrees with one set named elsewhere among them;
        // alone, or beside a set it does not list, it leaves the set untold. A filter
        // statement's list is read as the other lists, in codes or in words.
        {"MEASUREMENT_CONDITION \"M0, M1\"\nFILTER \"M1\"\n", "", ""},
        {"MEASUREMENT_MODE \"M1\"\nFILTER \"M1/M2\"\n", "", ""},
        {"MEASUREMENT_CONDITION \"M0, M1\"\nMEASUREMENT_MODE \"M2\"\n",
         "MEASUREMENT_CONDITION M0, M1, MEASUREMENT_MODE M2", ""},
        {"FILTER \"M0, M1\"\n", "FILTER M0, M1", ""},
        {"MEASUREMENT_CONDITION \"M2\"\nFILTER \"No / UV-cut\"\n", "", ""},
        {QByteArray("MEASUREMENT_CONDITION \"M2\"\n").repeated(20000) +
             "MEASUREMENT_CONDITION \"M1\"\n",
         "MEASUREMENT_CONDITION M2, MEASUREMENT_CONDITION M1", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header.left(120).toStdString());
        const auto file = CgatsFile::fromBytes("CGATS.17\n" + c.header + body);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->conditionsDisagree(), QString::fromLatin1(c.disagree));
        EXPECT_EQ(file->conditionNotUnderstood(), QString::fromLatin1(c.unread));
    }
}

// Keywords that carry words for people (a note, a description, who made the file) state
// nothing of the light or observer, whatever those words mention, quoted or not: the file's
// own statements are read as if they stood alone.
TEST(CgatsFileReading, NotesAndDescriptionsStateNoLightOrObserver)
{
    const QByteArray body =
        "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
        "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 95 0 -2\nEND_DATA\n";
    const struct
    {
        QByteArray header;
        const char* colorimetry;
    } cases[] = {
        {"MEASUREMENT_SOURCE \"Illumination=D50 ObserverAngle=2\"\nNOTE \"converted from "
         "Illumination=D65 data\"\n",
         ""},
        {"NOTE converted from Illumination=D65 data\n", ""},
        {"Note: Illumination=D65 ObserverAngle=10\nMEASUREMENT_SOURCE \"Illumination=D50\"\n", ""},
        {"DESCRIPTOR Illumination: D65\nFILE_DESCRIPTOR Standard observer = 10 degree\n", ""},
        {"ORIGINATOR \"Light source: D65\"\nCREATED \"Illuminant D65\"\nKEYWORD \"ILLUMINANT\"\n",
         ""},
        {"NOTE:Illumination=Custom\n", ""},
        // The statements beside them are read as ever.
        {"NOTE \"measured under D50\"\nMEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10\"\n",
         "D65, 10 degree"},
        {"FILE_DESCRIPTOR \"Illumination=D50\"\nWEIGHTING_FUNCTION \"ILLUMINANT, D65\"\n",
         "D65, 2 degree"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header.toStdString());
        const auto file = CgatsFile::fromBytes("CGATS.17\n" + c.header + body);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->otherColorimetry(), QString::fromLatin1(c.colorimetry));
        EXPECT_EQ(file->conditionNotUnderstood(), QString());
        EXPECT_EQ(file->patchCount(), 1u);
    }
}

// Lab values of a measurement condition (M2_LAB_) beside others: the set the stated condition
// names is read, whatever stands beside it; unmarked values are the stated condition's, and
// with nothing stated are read and said; a statement that names no set the file has is
// refused with its words. With nothing stated, the set read by its names is the file's
// condition, as is a series of spectra marked so.
TEST(CgatsFileReading, TheConditionSetReadIsTheStatedOneAndTheFilesCondition)
{
    const auto file = [](const QByteArray& header, const QByteArray& fields, const QByteArray& row)
    {
        return CgatsFile::fromBytes("CGATS.17\n" + header +
                                    "NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID " + fields +
                                    "\nEND_DATA_FORMAT\nBEGIN_DATA\n1 " + row + "\nEND_DATA\n");
    };
    const QByteArray
        plainAndM2 = "LAB_L LAB_A LAB_B M2_LAB_L M2_LAB_A M2_LAB_B",
        twoRows = "94 1 -2 95 1 2",
        threeSets =
            "M0_LAB_L M0_LAB_A M0_LAB_B M1_LAB_L M1_LAB_A M1_LAB_B M2_LAB_L M2_LAB_A M2_LAB_B",
        threeRows = "96 1 -3 95 1 3 94 1 6";
    QByteArray spectra, flat;
    for (int nm = 380; nm <= 730; nm += 10)
    {
        spectra += " M2_SPECTRAL_NM_" + QByteArray::number(nm);
        flat += " 0.9";
    }
    const struct
    {
        QByteArray header, fields, row;
        double b;              // b* read; NaN when refused
        const char* unnamed;   // the group read and said
        const char* condition; // measurementCondition()
        const char* problem;   // fieldProblem()
        const char* listed = ""; // conditionListRead()
    } cases[] = {
        {"MEASUREMENT_CONDITION \"M2\"\n", plainAndM2, twoRows, 2, "", "M2", ""},
        {"MEASUREMENT_CONDITION \"M2\"\n", "M2_LAB_L M2_LAB_A M2_LAB_B LAB_L LAB_A LAB_B",
         "95 1 2 94 1 -2", 2, "", "M2", ""},
        {"", plainAndM2, twoRows, -2, "LAB_", "", ""},
        {"MEASUREMENT_CONDITION \"M1\"\n", plainAndM2, twoRows, -2, "", "M1", ""},
        {"MEASUREMENT_CONDITION \"ISO 13655\"\n", plainAndM2, twoRows, -2, "LAB_", "ISO 13655", ""},
        {"", "M2_LAB_L M2_LAB_A M2_LAB_B", "95 1 2", 2, "", "M2", ""},
        {"MEASUREMENT_CONDITION \"M2\"\n", "M2_LAB_L M2_LAB_A M2_LAB_B", "95 1 2", 2, "", "M2", ""},
        {"MEASUREMENT_CONDITION \"M1\"\n", "M2_LAB_L M2_LAB_A M2_LAB_B", "95 1 2", std::nan(""), "",
         "M1",
         "Lab or XYZ values of the measurement condition M2 only, and the measurement condition "
         "stated, \"M1\", "
         "is not M2"},
        {"", "M0_LAB_L M0_LAB_A M0_LAB_B M1_LAB_L M1_LAB_A M1_LAB_B", "94 1 -2 95 1 2", 2,
         "M1_LAB_", "M1", ""},
        {"", "LAB_L LAB_A LAB_B" + spectra, "94 1 -2" + flat, -2, "", "M2", ""},
        // Every statement of the condition chooses the set, as measurementCondition() reads it.
        {"FILTER \"UV-cut\"\n", plainAndM2, twoRows, 2, "", "M2", ""},
        {"MEASUREMENT_SOURCE \"Illumination=D50 Filter=UVcut\"\n", plainAndM2, twoRows, 2, "", "M2",
         ""},
        {"MEASUREMENT_SOURCE \"uvexcluded\"\n", plainAndM2, twoRows, 2, "", "M2", ""},
        {"MEASUREMENT_MODE \"M2\"\n", plainAndM2, twoRows, 2, "", "M2", ""},
        {"MEASUREMENT_MODE \"reflective\"\n", plainAndM2, twoRows, -2, "LAB_", "", ""},
        {"MEASUREMENT_CONDITION \"ISO 13655\"\nFILTER \"UV-cut\"\n", plainAndM2, twoRows, 2, "",
         "M2", ""},
        {"POLARIZATION \"yes\"\n", "M1_LAB_L M1_LAB_A M1_LAB_B M3_LAB_L M3_LAB_A M3_LAB_B", twoRows,
         2, "", "M3", ""},
        {"FILTER \"UV-cut\"\n", "M1_LAB_L M1_LAB_A M1_LAB_B", "95 1 2", std::nan(""), "", "M2",
         "Lab or XYZ values of the measurement condition M1 only, and the measurement condition "
         "stated, \"M2\", is not M1"},
        // A statement naming several sets names those the file holds, on every keyword: M1 is
        // read of them, else the only one; of others alone, none.
        {"MEASUREMENT_MODE \"M0 M1 M2\"\n", threeSets, threeRows, 3, "", "M1", "",
         "MEASUREMENT_MODE \"M0 M1 M2\": M1 read; also M0, M2"},
        {"MEASUREMENT_CONDITION \"M0, M1, M2\"\n", threeSets, threeRows, 3, "", "M1", "",
         "MEASUREMENT_CONDITION \"M0, M1, M2\": M1 read; also M0, M2"},
        {"MEASUREMENT_MODE \"M0 M1 M2\"\n", "LAB_L LAB_A LAB_B " + threeSets,
         "94 1 -2 " + threeRows, 3, "", "M1", "",
         "MEASUREMENT_MODE \"M0 M1 M2\": M1 read; also M0, M2"},
        {"MEASUREMENT_MODE \"M2/M1\"\n", "M2_LAB_L M2_LAB_A M2_LAB_B", "95 1 2", 2, "", "M2", "",
         "MEASUREMENT_MODE \"M2/M1\": M2 read"},
        {"MEASUREMENT_CONDITION \"M0 M2\"\n", threeSets, threeRows, std::nan(""), "", "M0 M2",
         "Lab or XYZ values of several measurement conditions (M0, M2) named by the statement "
         "MEASUREMENT_CONDITION \"M0 M2\", none of them M1: which one is meant is not known"},
        // A set named alone elsewhere says which of a list is meant.
        {"MEASUREMENT_CONDITION \"M0, M1\"\nFILTER \"M0\"\n", threeSets, threeRows, -3, "", "M0",
         "", "MEASUREMENT_CONDITION \"M0, M1\": M0 read; also M1"},
        // A filter statement's list, in words, is read as any other list; a filter that names
        // no set is quoted, never taken for no statement.
        {"FILTER \"None / D65\"\n", threeSets, threeRows, 3, "", "M1", "",
         "FILTER \"M0, M1\": M1 read; also M0"},
        {"FILTER \"No, UV-cut\"\n", "M0_LAB_L M0_LAB_A M0_LAB_B M2_LAB_L M2_LAB_A M2_LAB_B",
         "96 1 -3 94 1 6", std::nan(""), "", "M0, M2",
         "Lab or XYZ values of several measurement conditions (M0, M2) named by the statement "
         "FILTER \"M0, M2\", none of them M1: which one is meant is not known"},
        {"FILTER \"Amber\"\n", "M0_LAB_L M0_LAB_A M0_LAB_B M2_LAB_L M2_LAB_A M2_LAB_B",
         "96 1 -3 94 1 6", std::nan(""), "", "FILTER=AMBER",
         "Lab or XYZ values of several measurement conditions (M0, M2), and the measurement "
         "condition stated, \"FILTER=AMBER\", names none of them"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header.toStdString() + c.fields.toStdString());
        const auto f = file(c.header, c.fields, c.row);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->fieldProblem(), QString::fromUtf8(c.problem));
        EXPECT_EQ(f->colorSetUnnamed(), QString::fromLatin1(c.unnamed));
        EXPECT_EQ(f->measurementCondition(), QString::fromLatin1(c.condition));
        EXPECT_EQ(f->conditionListRead(), QString::fromLatin1(c.listed));
        EXPECT_EQ(f->conditionsDisagree(), QString());
        if (std::isnan(c.b)) continue;
        const std::vector<double> lab = file_CgatsReaderTest::firstPatch(*f, "LAB_?", 3);
        ASSERT_EQ(lab.size(), 3u);
        EXPECT_EQ(lab[2], c.b);
    }
    // A table whose heads mark the condition ("L* (M2)") is of it as well.
    const auto table =
        CgatsFile::fromBytes("\"Sample\"\t\"C\"\t\"M\"\t\"Y\"\t\"K\"\t\"L* (M2)\"\t\"a* (M2)\"\t"
                             "\"b* (M2)\"\r\n\"1\"\t0\t0\t0\t0\t94.19\t0.64\t-1.72\r\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->measurementCondition(), QStringLiteral("M2"));
    EXPECT_EQ(file_CgatsReaderTest::firstPatch(*table, "LAB_?", 3),
              (std::vector<double>{94.19, 0.64, -1.72}));
}

// Sets of spectra follow the rule of Lab sets: with none named, that of M1 is read; of
// several conditions none of them M1, none, and the problem names them.
TEST(CgatsFileReading, SpectralSetsWithNoneNamedAreReadAsLabSetsAre)
{
    const auto file = [](const QList<QByteArray>& sets)
    {
        QByteArray fields, row = "1";
        for (const QByteArray& set : sets)
            for (int nm = 380; nm <= 730; nm += 10)
            {
                fields += ' ' + set + "SPECTRAL_NM_" + QByteArray::number(nm);
                row += " 0.5";
            }
        return CgatsFile::fromBytes("CGATS.17\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID" +
                                    fields + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row +
                                    "\nEND_DATA\n");
    };
    const struct
    {
        QList<QByteArray> sets;
        const char* unnamed; // the set read and said
        const char* problem; // spectralProblem()
    } cases[] = {
        {{"M2_", "M1_", "M0_"}, "M1_SPECTRAL_NM_", ""},
        {{"M2_", "M0_"},
         "",
         "spectra of several measurement conditions (M0, M2), none of them M1 or named by a "
         "measurement condition "
         "line or keyword"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sets.join(' ').toStdString());
        const auto f = file(c.sets);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->spectralSetUnnamed(), QString::fromLatin1(c.unnamed));
        EXPECT_EQ(f->spectralProblem(), QString::fromLatin1(c.problem));
    }
}
