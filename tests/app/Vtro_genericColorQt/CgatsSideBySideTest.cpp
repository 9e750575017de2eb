// The program's CGATS reader against the engine's chart reader on the same files: files
// the engine writes itself and a measurement file made by an outside tool.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "CgatsFile.h"
#include "colorIO.h"

namespace file_CgatsSideBySideTest
{

namespace {

KvColorChart engineRead(const QString& path)
{
    KvColorChart chart;
    chart.ReadFromFile(KvFileSpec(KvString(path.toLocal8Bit().constData())));
    return chart;
}

TEST(CgatsSideBySide, EngineWrittenCmykLabSpectra)
{
    const int patches = 1617;
    KvMatrix cmyk(4, patches, KvSig("CMYK"));
    KvMatrix lab(3, patches, KvSig("Lab "));
    KvMatrix refl(36, patches, KvSig("refl"));
    for (int p = 0; p < patches; ++p) {
        for (int c = 0; c < 4; ++c)
            cmyk(c, p) = (p * (c + 3) * 7) % 101;
        for (int b = 0; b < 36; ++b)
            refl(b, p) = ((p + 11 * b) % 97) / 97.0;
    }
    lab = KvColorConversionMatrix(KvSig("Lab "), refl); // the spectra's own Lab
    KvColorChart chart(cmyk, lab, nullptr);
    chart.SetMatrix(refl, false);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/chart.txt");
    chart.WriteToFile(KvFileSpec(KvString(path.toLocal8Bit().constData())));
    const KvColorChart back = engineRead(path);
    const KvMatrix eCmyk = back.GetMatrix(KvSig("CMYK"));
    const KvMatrix eLab = back.GetMatrix(KvSig("Lab "));
    const KvMatrix eRefl = back.GetMatrix(KvSig("refl"));
    ASSERT_EQ(eCmyk.Width(), patches);
    ASSERT_EQ(eRefl.Height(), 36);

    EXPECT_EQ(colorIO::countISOPatches(path), unsigned(patches));
    std::unique_ptr<Vtro_ColorVec> vCmyk(colorIO::loadCMYKVecFromISO(path, 0, 0, nullptr));
    std::unique_ptr<Vtro_ColorVec> vLab(colorIO::loadLabVecFromISO(path, 0, 0, nullptr));
    std::unique_ptr<Vtro_ColorVec> vSpec(colorIO::loadSpectrumVecFromISO(path, 0, 0, nullptr));
    ASSERT_TRUE(vCmyk && vLab && vSpec);
    ASSERT_EQ(vCmyk->getSubColorCount(), unsigned(patches));
    ASSERT_EQ(vLab->getSubColorCount(), unsigned(patches));
    ASSERT_EQ(vSpec->getSubColorCount(), unsigned(patches));
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    ASSERT_TRUE(colorIO::getSpectrumParametersFromISO(path, first, last, step, pattern));
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(last, 730u);
    EXPECT_EQ(step, 10u);
    for (int p = 0; p < patches; ++p) {
        const colorCMYK c = vCmyk->getColorAtIndex(p, nullptr)->getCMYK(nullptr);
        EXPECT_DOUBLE_EQ(c.C, eCmyk(0, p));
        EXPECT_DOUBLE_EQ(c.K, eCmyk(3, p));
        const colorLab l = vLab->getColorAtIndex(p, nullptr)->getLab(nullptr);
        ASSERT_DOUBLE_EQ(l.L, eLab(0, p)) << p;
        ASSERT_DOUBLE_EQ(l.a, eLab(1, p)) << p;
        ASSERT_DOUBLE_EQ(l.b, eLab(2, p)) << p;
        const colorSpectrum* s = vSpec->getColorAtIndex(p, nullptr)->getSpectrum(nullptr);
        ASSERT_EQ(s->numEntries(), 36u);
        for (int b = 0; b < 36; ++b)
            ASSERT_FLOAT_EQ(s->entry(b), float(eRefl(b, p))) << p << " " << b;
    }
}

TEST(CgatsSideBySide, OutsideToolMeasurementFile)
{
    const char* profile = "/usr/share/color/argyll/ref/ClayRGB1998.icm";
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/t";
    const std::string cmd = "targen -v0 -d2 -f60 '" + base + "' >/dev/null 2>&1 && fakeread '" + profile + "' '"
                            + base + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "no outside measurement tool";
    const QString path = QString::fromStdString(base + ".ti3");
    const KvColorChart back = engineRead(path);
    const KvMatrix eRgb = back.GetMatrix(KvSig("RGB "));
    const KvMatrix eXyz = back.GetMatrix(KvSig("XYZ "));
    ASSERT_EQ(eRgb.Width(), 60);
    ASSERT_EQ(eXyz.Width(), 60);
    std::unique_ptr<Vtro_ColorVec> rgb(colorIO::loadRGBVecFromISO(path, 0, 0, nullptr));
    std::unique_ptr<Vtro_ColorVec> xyz(colorIO::loadXYZVecFromISO(path, 0, 0, nullptr));
    ASSERT_TRUE(rgb && xyz);
    ASSERT_EQ(rgb->getSubColorCount(), 60u);
    ASSERT_EQ(xyz->getSubColorCount(), 60u);
    for (int p = 0; p < 60; ++p) {
        const colorRGB r = rgb->getColorAtIndex(p, nullptr)->getRGB(nullptr);
        // The program keeps the file's units (0..100 here); the engine scales such device
        // values to 0..255.
        EXPECT_NEAR(r.R * 2.55, eRgb(0, p), 1e-9);
        EXPECT_NEAR(r.G * 2.55, eRgb(1, p), 1e-9);
        EXPECT_NEAR(r.B * 2.55, eRgb(2, p), 1e-9);
        const colorXYZ x = xyz->getColorAtIndex(p, nullptr)->getXYZ(nullptr);
        EXPECT_DOUBLE_EQ(x.X, eXyz(0, p));
        EXPECT_DOUBLE_EQ(x.Y, eXyz(1, p));
        EXPECT_DOUBLE_EQ(x.Z, eXyz(2, p));
    }
}

// Numbers in quotation marks are the numbers on both readers: every value quoted, or only
// the Lab; a quoted text that is no number is refused by the engine with its field.
TEST(CgatsSideBySide, QuotedNumbersAreReadAsTheEngineReadsThem)
{
    const auto file = [](bool quoteAll, const QByteArray& lastL)
    {
        const auto cell = [](bool quoted, const QByteArray& v)
        { return quoted ? '"' + v + '"' : v; };
        QByteArray text =
            "CGATS.17\nORIGINATOR \"MeasureTool\"\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
            "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
            "NUMBER_OF_SETS 3\nBEGIN_DATA\n";
        const char* rows[3][8] = {
            {"1", "0.00000", "0.00000", "0.00000", "0.00000", "92.3464", "-0.700735", "1.52301"},
            {"2", "0.00000", "59.7585", "35.6664", "0.00000", "61.0626", "40.1579", "17.0308"},
            {"3", "57.75", "100", "0.00000", "37.4079", "24.8424", "29.0422", "-19.1655"}};
        for (int p = 0; p < 3; ++p)
        {
            for (int f = 0; f < 8; ++f)
                text += (f ? "\t" : "") +
                        cell(quoteAll || f >= 5, p == 2 && f == 5 ? lastL : QByteArray(rows[p][f]));
            text += "\n";
        }
        return text + "END_DATA\n";
    };
    QTemporaryDir dir;
    for (const bool quoteAll : {true, false})
    {
        SCOPED_TRACE(quoteAll ? "all quoted" : "Lab quoted");
        const QString path =
            dir.path() + (quoteAll ? QStringLiteral("/all.txt") : QStringLiteral("/lab.txt"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file(quoteAll, "24.8424"));
        out.close();
        const KvColorChart back = engineRead(path);
        const KvMatrix eCmyk = back.GetMatrix(KvSig("CMYK"));
        const KvMatrix eLab = back.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(eCmyk.Width(), 3);
        std::unique_ptr<Vtro_ColorVec> vCmyk(colorIO::loadCMYKVecFromISO(path, 0, 0, nullptr));
        std::unique_ptr<Vtro_ColorVec> vLab(colorIO::loadLabVecFromISO(path, 0, 0, nullptr));
        ASSERT_TRUE(vCmyk && vLab);
        ASSERT_EQ(vCmyk->getSubColorCount(), 3u);
        ASSERT_EQ(vLab->getSubColorCount(), 3u);
        for (int p = 0; p < 3; ++p)
        {
            const colorCMYK c = vCmyk->getColorAtIndex(p, nullptr)->getCMYK(nullptr);
            EXPECT_DOUBLE_EQ(c.C, eCmyk(0, p));
            EXPECT_DOUBLE_EQ(c.M, eCmyk(1, p));
            const colorLab l = vLab->getColorAtIndex(p, nullptr)->getLab(nullptr);
            EXPECT_DOUBLE_EQ(l.L, eLab(0, p));
            EXPECT_DOUBLE_EQ(l.a, eLab(1, p));
            EXPECT_DOUBLE_EQ(l.b, eLab(2, p));
        }
        EXPECT_DOUBLE_EQ(eCmyk(0, 2), 57.75);
        EXPECT_DOUBLE_EQ(eLab(0, 0), 92.3464);
        // A quoted id is the id, which pairs with an unquoted one of another file.
        EXPECT_EQ(CgatsFile::read(path, 1 << 20)->sampleIds(), (QStringList{"1", "2", "3"}));
    }
    // A quoted text that is no number: the engine names its field; the program reads no
    // Lab for that patch.
    const QString path = dir.path() + QStringLiteral("/word.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file(true, "n/a"));
    out.close();
    try
    {
        engineRead(path);
        ADD_FAILURE() << "the engine read a word as a number";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 19u);
        EXPECT_NE(std::string(e.GetMessage()).find("LAB_L"), std::string::npos) << e.GetMessage();
    }
    std::unique_ptr<Vtro_ColorVec> vLab(colorIO::loadLabVecFromISO(path, 0, 0, nullptr));
    ASSERT_TRUE(vLab);
    EXPECT_EQ(vLab->getSubColorCount(), 2u);
}

// A patch measured twice (Lab beside its spectrum, Lab beside XYZ): the program's reader
// names the same disagreement as the engine's, in its words, or none where the engine
// reads the file. The spectra are varied reflectances and the Lab the engine's own of them.
TEST(CgatsSideBySide, MeasuredGroupsThatDisagreeAreNamedAsTheEngineNamesThem)
{
    KvMatrix refl(36, 3, KvSig("refl"));
    for (int p = 0; p < 3; ++p)
        for (int b = 0; b < 36; ++b)
            refl(b, p) = 0.05 + 0.9 * (((p + 1) * (b + 5) * 13) % 41) / 41.0;
    const KvMatrix lab = KvColorConversionMatrix(KvSig("Lab "), refl);
    const auto number = [](double x) { return QByteArray::number(x, 'g', 17); };
    // Patch 2's Lab moved by db in b*; XYZ of the D65 white beside Lab 100 0 0 (patch 1).
    const auto spectral = [&](double db)
    {
        QByteArray text =
            "CGATS.17\nNUMBER_OF_FIELDS 44\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y "
            "CMYK_K LAB_L LAB_A LAB_B";
        for (int nm = 380; nm <= 730; nm += 10)
            text += " SPECTRAL_NM_" + QByteArray::number(nm);
        text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 3\nBEGIN_DATA\n";
        for (int p = 0; p < 3; ++p)
        {
            text += QByteArray::number(p + 1) + " " + QByteArray::number(p * 40) + " 0 0 0";
            for (int k = 0; k < 3; ++k)
                text += " " + number(lab(k, p) + (p == 1 && k == 2 ? db : 0.0));
            for (int b = 0; b < 36; ++b)
                text += " " + number(refl(b, p));
            text += "\n";
        }
        return text + "END_DATA\n";
    };
    const auto xyz = [](const QByteArray& header)
    {
        return "CGATS.17\n" + header +
               "NUMBER_OF_FIELDS 11\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K "
               "LAB_L LAB_A LAB_B "
               "XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n"
               "1 0 0 0 0 100 0 0 95.047 100 108.883\n2 100 0 0 0 50 0 0 17.508 18.42 "
               "20.056\nEND_DATA\n";
    };
    const struct
    {
        const char* name;
        QByteArray text;
        bool refused;
    } cases[] = {
        {"agree.txt", spectral(0.0), false},
        {"near.txt", spectral(0.5), false},
        {"apart.txt", spectral(8.0), true},
        // The D65 white reads as white under D65 when no light is stated, but not under a
        // stated D50; a stated D65 reads it again.
        {"xyzAnyLight.txt", xyz(""), false},
        {"xyzD50.txt", xyz("WEIGHTING_FUNCTION \"ILLUMINANT, D50\"\n"), true},
        {"xyzD65.txt", xyz("WEIGHTING_FUNCTION \"ILLUMINANT, D65\"\n"), false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.text);
        out.close();
        QString engine;
        try
        {
            engineRead(path);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 19u);
            engine = QString::fromUtf8(e.GetMessage());
        }
        // The engine names the file by its path.
        const QString program = CgatsFile::read(path, 1 << 20)->measuredGroupsDisagree(path);
        EXPECT_EQ(!program.isEmpty(), c.refused) << program.toStdString();
        // The same words and values; the figures of two decimals (CIEDE2000, a spectrum's
        // Lab) from the program's own CIE tables, which may differ in the last place.
        const QRegularExpression figure(QStringLiteral("-?\\d+\\.\\d\\d(?=[ );])"));
        EXPECT_EQ(QString(program).replace(figure, "#").toStdString(),
                  QString(engine).replace(figure, "#").toStdString());
    }
}

} // namespace

} // namespace file_CgatsSideBySideTest
