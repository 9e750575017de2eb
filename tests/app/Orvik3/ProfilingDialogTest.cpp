// The profiling dialog with the real engine: set-up per colour space, classification of
// dropped files, the data sets the engine pulls, and the option texts it receives.
#include "CgatsFile.h"
#include "DropLabel.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "OrvikTestSupport.h"
#include "Orvik3Profiling.h"
#include "ResultData.h"
#include "colorIO.h"
#include "Vtro_ColorMath.h"
#include "Vtro_GenericColor.h"
#include "support/TestPathsQt.h"
#include "OrvikStartup.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <QScopeGuard>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QUrl>
#include <QSettings>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTranslator>
#include <atomic>
#include <clocale>
#include <cmath>
#include <numbers>
#include <thread>
#include "support/TestPathsQt.h"

namespace file_ProfilingDialogTest
{

namespace {

class ProfilingDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A CGATS file with the given field names and one line per patch.
    QString writeCgats(const QString& name, const QStringList& fields, const QList<QStringList>& rows,
                       qsizetype declared = -1) const
    {
        QString text = QStringLiteral("CGATS.17\nNUMBER_OF_FIELDS %1\nBEGIN_DATA_FORMAT\n").arg(fields.size());
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\nEND_DATA_FORMAT\n");
        text += QStringLiteral("NUMBER_OF_SETS %1\nBEGIN_DATA\n").arg(declared < 0 ? rows.size() : declared);
        for (const QStringList& row : rows)
            text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
        text += QStringLiteral("END_DATA\n");
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        return file;
    }

    static QStringList cmykFields() { return {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}; }
    static QStringList labFields() { return {"SAMPLE_ID", "LAB_L", "LAB_A", "LAB_B"}; }
    static QStringList spectralFields(int first, int last)
    {
        QStringList f{"SAMPLE_ID"};
        for (int nm = first; nm <= last; nm += 10)
            f << QStringLiteral("SPECTRAL_NM_%1").arg(nm, 3, 10, QLatin1Char('0'));
        return f;
    }

    // n patches: CMYK values from the offset on, Lab values derived from the index; then,
    // where characterised, the patches a printer is characterised from (the paper is the
    // first patch).
    QString combinedLab(const QString& name, int n, int offset = 0, bool characterised = false) const
    {
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
            rows << QStringList{QString::number(i + 1), QString::number(i + offset), "0", "0", "0",
                                QString::number(90 - i), QString::number(i * 0.5), QString::number(-i)};
        const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
        if (characterised)
            rows += orviktest::characterisingRows(fields, n + 1, false, 90.0 - n);
        return writeCgats(name, fields, rows);
    }

    // One sheet in two spectral files without SPECTRAL_NORM: "light.txt" in percent (values
    // above 2) and "dark.txt" of two dark patches whose values all stay at 2 or below, so
    // that each is scaled by its own range, one as percent and one as fractions.
    std::pair<QString, QString> lightAndDarkSpectra() const
    {
        const QStringList fields = cmykFields() + spectralFields(380, 730).mid(1);
        const QString light = writeCgats("light.txt", fields, orviktest::characterisingRows(fields, 1, true, 95.0, 100.0));
        QList<QStringList> darkRows;
        for (const auto& [id, k, value] : {std::tuple{"21", "100", "1.2"}, std::tuple{"22", "80", "1.6"}})
        {
            QStringList row{id, "100", "100", "100", k};
            for (int nm = 380; nm <= 730; nm += 10)
                row << value;
            darkRows << row;
        }
        return {light, writeCgats("dark.txt", fields, darkRows)};
    }

    // The device values of n patches (the first channel counting from 0 up, the paper first),
    // then, for CMYK where characterised, those of the characterising patches; labOnly and
    // spectralOnly give the measurements of the same patches.
    QString deviceOnly(const QString& name, int n, const QStringList& fields = cmykFields(),
                       bool characterised = false) const
    {
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
        {
            QStringList row{QString::number(i + 1)};
            for (qsizetype k = 1; k < fields.size(); ++k)
                row << QString::number(k == 1 ? i : 0);
            rows << row;
        }
        if (characterised && fields == cmykFields())
            rows += orviktest::characterisingRows(fields, n + 1, false, 50.0);
        return writeCgats(name, fields, rows);
    }

    QString labOnly(const QString& name, int n, bool characterised = false) const
    {
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
            rows << QStringList{QString::number(i + 1), QString::number(50 + i), "1", "-1"};
        if (characterised)
            rows += orviktest::characterisingRows(labFields(), n + 1, false, 50.0);
        return writeCgats(name, labFields(), rows);
    }

    // Spectra on first..last in 10 nm steps; sample k of patch i is 0.1 + 0.01 k + 0.001 i;
    // then, where characterised, flat spectra of the characterising patches.
    QString spectralOnly(const QString& name, int n, int first, int last, bool withDevice = false, int offset = 0,
                         bool characterised = false) const
    {
        QList<QStringList> rows;
        for (int i = 0; i < n; ++i)
        {
            QStringList row{QString::number(i + 1)};
            if (withDevice)
                row << QString::number(i + offset) << "0" << "0" << "0";
            for (int k = 0, nm = first; nm <= last; nm += 10, ++k)
                row << QString::number(0.1 + 0.01 * k + 0.001 * i, 'f', 4);
            rows << row;
        }
        QStringList fields = spectralFields(first, last);
        if (withDevice)
            fields = QStringList{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"} + fields.mid(1);
        if (characterised)
            rows += orviktest::characterisingRows(fields, n + 1, false, 50.0);
        return writeCgats(name, fields, rows);
    }

    // A small output profile with a 2-point grid from device values to Lab.
    QString writeProfile(const QString& file, cmsColorSpaceSignature space, int channels) const
    {
        cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(profile, 2.4);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, space);
        cmsSetPCS(profile, cmsSigLabData);
        const int points = 1 << channels;
        std::vector<cmsUInt16Number> table(size_t(points) * 3);
        for (int p = 0; p < points; ++p)
        {
            table[size_t(p) * 3] = cmsUInt16Number(0xFFFF - p * (0xFFFF / points));
            table[size_t(p) * 3 + 1] = 0x8080;
            table[size_t(p) * 3 + 2] = 0x8080;
        }
        for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag})
        {
            cmsPipeline* lut = cmsPipelineAlloc(nullptr, cmsUInt32Number(channels), 3);
            cmsPipelineInsertStage(lut, cmsAT_END,
                                   cmsStageAllocCLut16bit(nullptr, 2, cmsUInt32Number(channels), 3, table.data()));
            cmsWriteTag(profile, tag, lut);
            cmsPipelineFree(lut);
        }
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", "test");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
        EXPECT_TRUE(cmsSaveProfileToFile(profile, QFile::encodeName(file).constData()));
        cmsCloseProfile(profile);
        return file;
    }

    QString hint(Orvik3Profiling& dialog) const { return dialog.dropTarget->toolTip(); }

    QTemporaryDir dir;
};

QString option(void* profiler, const char* key)
{
    char buffer[KV_PROFILER_OPTION_BUFFER] = {};
    EXPECT_EQ(KvGetProfilerOption_f(profiler, key, buffer), 0) << key;
    return QString::fromUtf8(buffer);
}

const char kAdditional[] = "Please drag'n'drop additional measurement files onto the target.";
const char kNothing[] = "Please drag'n'drop valid reference and measurement files onto the target.";

} // namespace

TEST_F(ProfilingDialog, SetUpFollowsTheColourSpace)
{
    Orvik3Profiling cmyk(nullptr, nullptr, 0);
    EXPECT_EQ(cmyk.tabWidget->count(), 2);
    EXPECT_NE(cmyk.profiler, nullptr);
    EXPECT_EQ(cmyk.dropTarget->parentWidget(), cmyk.widget_6);
    EXPECT_EQ(cmyk.widget_6->size(), QSize(24, 24));
    EXPECT_TRUE(cmyk.pushButton_5->isHidden());
    EXPECT_EQ(cmyk.collapsedHeight, cmyk.expandedHeight - cmyk.frame->height());
    // Without a settings store the settings panel starts folded.
    EXPECT_TRUE(cmyk.frame->isHidden());
    EXPECT_EQ(cmyk.maximumHeight(), cmyk.collapsedHeight);

    // The illuminant list: the table's illuminants by number, a separator, the custom entry.
    const int n = cmyk.comboBox_4->count();
    ASSERT_GT(n, 3);
    EXPECT_EQ(cmyk.comboBox_4->itemText(0), "D50");
    EXPECT_EQ(cmyk.comboBox_4->itemData(0).toInt(), 1);
    EXPECT_EQ(cmyk.comboBox_4->itemText(n - 1), "Custom Illuminant");
    EXPECT_EQ(cmyk.comboBox_4->itemData(n - 1).toInt(), 0);
    EXPECT_TRUE(cmyk.comboBox_4->itemText(n - 2).isEmpty()); // the separator
    EXPECT_EQ(cmyk.findChildren<DropLabel*>().size(), 1);

    // Factory values (the dialog opened without a preset shows those of an empty one).
    cmyk.setDefaultValues();
    EXPECT_TRUE(cmyk.radioButton->isChecked());
    EXPECT_EQ(cmyk.spinBox->value(), 400);
    EXPECT_EQ(cmyk.spinBox_16->value(), 20);
    EXPECT_EQ(cmyk.spinBox_2->value(), 95);
    EXPECT_EQ(cmyk.spinBox_4->value(), 100);
    EXPECT_TRUE(cmyk.radioButton_13->isChecked());
    EXPECT_EQ(cmyk.spinBox_15->value(), 0);
    EXPECT_EQ(cmyk.spinBox_10->value(), 100);

    Orvik3Profiling rgb(nullptr, nullptr, 1);
    ASSERT_EQ(rgb.tabWidget->count(), 1);
    EXPECT_EQ(rgb.tabWidget->widget(0), rgb.tab_2);
    EXPECT_TRUE(rgb.groupBox_2->isHidden());
    EXPECT_FALSE(rgb.groupBox_2->isEnabled());

    Orvik3Profiling gray(nullptr, nullptr, 2);
    ASSERT_EQ(gray.tabWidget->count(), 1);
    EXPECT_EQ(gray.tabWidget->widget(0), gray.tab_2);
    EXPECT_TRUE(gray.toolButton->isHidden());
    EXPECT_TRUE(gray.frame->isHidden());

    // The profile name takes every letter and digit, up to 24 characters; it refuses path
    // separators, a run of dots, a leading dot and control characters.
    const QValidator* names = cmyk.lineEdit_2->validator();
    ASSERT_NE(names, nullptr);
    const struct
    {
        const char* text;
        QValidator::State state;
    } cases[] = {
        {"My profile_(v2)-1.icc", QValidator::Acceptable},
        {"M\xc3\xbcller Druck M\xc3\xa4rz", QValidator::Acceptable},
        {"\xe6\x9d\xb1\xe4\xba\xac \xd0\x9f\xd0\xb5\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c", QValidator::Acceptable},
        {"a/b.icc", QValidator::Invalid},
        {"a\\b", QValidator::Invalid},
        {"a..b", QValidator::Invalid},
        {".icc", QValidator::Invalid},
        {"a\tb", QValidator::Invalid},
        {"aaaaaaaaaaaaaaaaaaaaaaaaa", QValidator::Invalid}, // 25
    };
    for (const auto& c : cases)
    {
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        EXPECT_EQ(names->validate(text, pos), c.state) << c.text;
    }
}

TEST_F(ProfilingDialog, WithoutFilesTheDialogAsksForThemAndNamesTheProfileNoData)
{
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    EXPECT_EQ(hint(dialog), kNothing);
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_FALSE(dialog.dropTarget->isHidden());
    EXPECT_EQ(dialog.lineEdit_2->text(), "noData.icc");
    EXPECT_EQ(dialog.lineEdit_3->text(), "noData.icc");
    EXPECT_FALSE(dialog.pushButton->isEnabled() && dialog.filesIncomplete);
}

TEST_F(ProfilingDialog, SingleProfileOfTheDialogsSpaceIsTheReference)
{
    // A folder with umlauts: the engine gets the path as UTF-8.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Farbprofile/Überprüfung")));
    const QString cmykProfile =
        writeProfile(path(QStringLiteral("Farbprofile/Überprüfung/Drucker.icc")), cmsSigCmykData, 4);

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({cmykProfile});
    EXPECT_TRUE(dialog.referenceProfileMode);
    EXPECT_FALSE(dialog.filesIncomplete);
    EXPECT_EQ(hint(dialog), kAdditional);
    EXPECT_TRUE(dialog.dropTarget->isHidden());
    EXPECT_TRUE(dialog.pushButton->isEnabled());
    EXPECT_TRUE(dialog.pushButton_4->isEnabled());
    EXPECT_EQ(dialog.inputFiles, QStringList{cmykProfile});
    EXPECT_EQ(dialog.lineEdit_2->text(), "Drucker.icc");
    EXPECT_EQ(dialog.label_3->text(), "Drucker.icc");
    EXPECT_EQ(dialog.label_3->toolTip(), cmykProfile);
    EXPECT_TRUE(dialog.label_2->toolTip().isEmpty());

    // A profile of another device space is ignored; an RGB or cmy profile is no CMYK reference.
    const QString rgbProfile = QTestData("icc/LStar-RGB.icc");
    Orvik3Profiling other(nullptr, nullptr, 0);
    other.DoSetReferenceFile({rgbProfile});
    EXPECT_FALSE(other.referenceProfileMode);
    EXPECT_TRUE(other.inputFiles.isEmpty());
    EXPECT_EQ(other.ignoredWrongColorSpace, rgbProfile + "\n");
    EXPECT_EQ(other.label_2->toolTip(), "Ignored files (wrong colorspace): \n" + rgbProfile + "\n");
    EXPECT_EQ(hint(other), kNothing);
    EXPECT_FALSE(other.dropTarget->isHidden());

    // The same RGB profile in the RGB dialog is its reference.
    Orvik3Profiling rgb(nullptr, nullptr, 1);
    rgb.DoSetReferenceFile({rgbProfile});
    EXPECT_TRUE(rgb.referenceProfileMode);
    Orvik3Profiling gray(nullptr, nullptr, 2);
    gray.DoSetReferenceFile({QTestData("icc/Gray.icc")});
    EXPECT_TRUE(gray.referenceProfileMode);

    // A device link from CMYK to CMYK describes no device's colours: refused here with its
    // class, not taken with Create on to fail in the batch.
    const QString link = path("link.icc");
    cmsHPROFILE limit = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(cmsSaveProfileToFile(limit, QFile::encodeName(link).constData()));
    cmsCloseProfile(limit);
    Orvik3Profiling linked(nullptr, nullptr, 0);
    linked.DoSetReferenceFile({link});
    EXPECT_FALSE(linked.referenceProfileMode);
    EXPECT_TRUE(linked.inputFiles.isEmpty());
    EXPECT_EQ(linked.label_2->toolTip(),
              "Ignored files (profiles of no device's colours, which cannot serve as the reference profile): \n" + link +
                  " (a device link)\n");
    EXPECT_FALSE(linked.pushButton_4->isEnabled());
}

TEST_F(ProfilingDialog, CombinedFilesCollectAndIgnoreWhatDoesNotFit)
{
    const QString first = combinedLab("chart1.txt", 5, 0, true);
    const QString second = combinedLab("chart2.txt", 3, 10, true);
    const QString deviceFile = deviceOnly("device.txt", 5);
    const QString labFile = labOnly("lab.txt", 5);
    const QString rgbFile = deviceOnly("rgb.txt", 5, {"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B"});

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({first});
    EXPECT_FALSE(dialog.separateFiles);
    EXPECT_FALSE(dialog.filesIncomplete);
    EXPECT_EQ(hint(dialog), kAdditional);
    EXPECT_FALSE(dialog.dropTarget->isHidden()); // more combined files may come
    EXPECT_EQ(dialog.lineEdit_2->text(), "chart1.icc");

    // A device-only and a measurement-only file both lack what a combined file holds; only
    // the RGB file is of another colour space.
    dialog.DoSetReferenceFile({first, second, deviceFile, labFile, rgbFile});
    EXPECT_EQ(dialog.inputFiles, (QStringList{first, second}));
    EXPECT_EQ(dialog.ignoredWrongKind, deviceFile + "\n" + labFile + "\n");
    EXPECT_EQ(dialog.ignoredWrongColorSpace, rgbFile + "\n");
    EXPECT_EQ(dialog.label_2->toolTip(), "Ignored files (wrong colorspace): \n" + rgbFile + "\n"
                                             + "\nIgnored files (need combined device/measure files): \n"
                                             + deviceFile + "\n" + labFile + "\n");
    EXPECT_EQ(dialog.lineEdit_2->text(), "CMYK_MultiTarget.icc");
    EXPECT_EQ(dialog.fileNamesText, "chart1.txt,chart2.txt");
    EXPECT_EQ(dialog.filePathsText, first + "\n" + second);
}

TEST_F(ProfilingDialog, SeparateFilesNeedTheSamePatchCount)
{
    const QString deviceFile = deviceOnly("device.txt", 4);
    const QString labFile = labOnly("lab.txt", 4);
    const QString shortLab = labOnly("short.txt", 3);
    const QString combined = combinedLab("chart.txt", 4);

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({deviceFile});
    EXPECT_TRUE(dialog.separateFiles);
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_EQ(hint(dialog), "Please drag'n'drop the regarding measurement file onto the target.");
    dialog.DoSetReferenceFile({shortLab, combined, labFile, deviceFile});
    EXPECT_EQ(dialog.inputFiles, (QStringList{deviceFile, labFile}));
    EXPECT_EQ(dialog.ignoredPatchCount, shortLab + "\n");
    EXPECT_EQ(dialog.ignoredWrongKind, combined + "\n");
    EXPECT_TRUE(dialog.label_2->toolTip().contains("Ignored files (need separate device/measure files): \n"));
    EXPECT_TRUE(dialog.label_2->toolTip().contains("Ignored files (wrong number of patches): \n" + shortLab));
    EXPECT_FALSE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.dropTarget->isHidden());
    EXPECT_EQ(dialog.lineEdit_2->text(), "device.txt_lab.txt (combined).icc");

    // A measurement file first waits for its device values; cmy values count as RGB.
    Orvik3Profiling rgb(nullptr, nullptr, 1);
    rgb.DoSetReferenceFile({labOnly("lab3.txt", 3)});
    EXPECT_EQ(hint(rgb), "Please drag'n'drop the regarding reference file onto the target.");
    rgb.DoSetReferenceFile({deviceOnly("cmy.txt", 3, {"SAMPLE_ID", "CMY_C", "CMY_M", "CMY_Y"})});
    EXPECT_EQ(rgb.inputFiles.size(), 2);
    EXPECT_FALSE(rgb.filesIncomplete);
}

TEST_F(ProfilingDialog, HostileDropsAreIgnoredWithAMessage)
{
    // A chart of 700 000 patches, just below the size limit of a dropped file: the
    // characterising patches, then the paper over and over.
    const QString huge = path("huge.txt");
    {
        QFile out(huge);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B\n"
                  "END_DATA_FORMAT\nNUMBER_OF_SETS 700000\nBEGIN_DATA\n");
        const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
        const auto characterising = orviktest::characterisingRows(fields, 2, false, 50.0);
        for (const QStringList& row : characterising)
            out.write(row.join(QLatin1Char('\t')).toUtf8() + '\n');
        const QByteArray line("1\t0\t0\t0\t0\t50\t0\t0\n");
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += line;
        for (int i = 0; i < 699; ++i)
            out.write(block);
        out.write(block.left(line.size() * (1000 - characterising.size())));
        out.write("END_DATA\n");
    }
    ASSERT_LT(QFileInfo(huge).size(), colorIO::maxFileBytes);
    // A profile cut after its header, a pipe without a writer, a folder, a name with
    // backslashes and dots.
    QFile source(QTestData("icc/LStar-RGB.icc"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString truncated = path("cut.icc");
    {
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(source.read(200));
    }
    const QString fifo = path("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path("folder.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString odd = path(QStringLiteral("..\\..\\x.txt"));
    {
        QFile out(odd);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("no chart\n");
    }

    // Each gets the same reason alone and after a good chart: the single-file profile test
    // must not block on the pipe either (a read that blocks hangs the test, which the run's
    // time limit reports).
    const QString chart = combinedLab("chart.txt", 5, 0, true);
    // What is no regular file is said to be what it is, in the dialog's own text as well.
    const QString notRegular = " (not a regular file, such as a pipe or a device)";
    const QString device = "/dev/null";
    // A socket cannot even be opened; a file of no bytes holds nothing.
    const QString socketFile = path("socket.ti3");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    const auto closeSocket = qScopeGuard([&] { ::close(socketFd); });
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socketFile);
        ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
                  0);
    }
    const QString empty = orviktest::writeFile(path("empty.ti3"), QByteArray());
    // Text without a field of values, read to its end (a pseudo-file states a size of 0), is
    // read, and no measurement file: a group of its own.
    const QString notReadable = "Ignored files (not readable): ";
    const QString noChart =
        "Ignored files (not a measurement file: no field of device values or measurements in it): ";
    const QString pseudo = "/proc/self/status";
    const auto table = [this](const char* name, const QByteArray& fields, const QByteArray& rows)
    {
        return orviktest::writeFile(path(name), "CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                                    "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows +
                                                    "END_DATA\n");
    };
    const QString ids = table("ids.txt", "SAMPLE_ID SAMPLE_NAME", "1 A1\n2 A2\n3 A3\n");
    const QString densities =
        table("densities.txt", "SAMPLE_ID DENSITY_C DENSITY_M", "1 1.2 0.1\n2 0.1 1.3\n");
    // A link whose file was moved away: the dialog names where it points.
    const QString gone = path("moved.txt"), dangling = path("link.txt");
    ASSERT_TRUE(QFile::link(gone, dangling));
    const QString danglingReason = " (a link to a file that does not exist: " + gone + ")";
    // A link to that link names the same missing file, not the link between; links that lead
    // to one another are a loop.
    const QString chained = path("chained.txt"), loopA = path("loopA.txt"),
                  loopB = path("loopB.txt");
    ASSERT_TRUE(QFile::link(dangling, chained));
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    const QString loopReason = " (a loop of links)";
    const struct
    {
        QString file, listed, group;
        QString shown = {}; // in the dialog's reason line: the name without its folder
    } cases[] = {
        {fifo, fifo + notRegular, notReadable},
        {socketFile, socketFile + " (a socket)", notReadable},
        {empty, empty + " (empty)", notReadable},
        {truncated, truncated, notReadable},
        {folder, folder + " (a folder)", notReadable},
        {device, device + notRegular, notReadable},
        {dangling, dangling + danglingReason, notReadable, "link.txt" + danglingReason},
        {chained, chained + danglingReason, notReadable, "chained.txt" + danglingReason},
        {loopA, loopA + loopReason, notReadable, "loopA.txt" + loopReason},
        {odd, odd, noChart},
        {pseudo, pseudo, noChart},
        // A table of other fields only: names of the patches, or densities.
        {ids, ids, noChart},
        {densities,
         densities + " (densities only, which cannot make a profile: DENSITY_C, DENSITY_M)",
         noChart},
    };
    for (const auto& c : cases)
    {
        const QString& file = c.file;
        SCOPED_TRACE(file.toStdString());
        Orvik3Profiling alone(nullptr, nullptr, 0);
        alone.show();
        alone.DoSetReferenceFile({file});
        EXPECT_TRUE(alone.inputFiles.isEmpty());
        EXPECT_EQ(c.group == notReadable ? alone.ignoredNotReadable
                                         : alone.ignoredNoMeasurementFile,
                  c.listed + "\n");
        EXPECT_EQ(alone.label_2->toolTip(), c.group + "\n" + c.listed + "\n");
        EXPECT_EQ(alone.reasonLabel->text(),
                  c.group +
                      (c.shown.isEmpty() ? c.listed.mid(c.listed.lastIndexOf('/') + 1) : c.shown));
        EXPECT_TRUE(alone.filesIncomplete);

        Orvik3Profiling after(nullptr, nullptr, 0);
        after.DoSetReferenceFile({chart, file});
        EXPECT_EQ(after.inputFiles, QStringList{chart});
        EXPECT_EQ(after.label_2->toolTip(), c.group + "\n" + c.listed + "\n");
    }
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({huge, truncated, fifo, folder, odd});
    EXPECT_EQ(dialog.inputFiles, QStringList{huge});
    EXPECT_EQ(dialog.ignoredNotReadable,
              truncated + "\n" + fifo + notRegular + "\n" + folder + " (a folder)\n");
    EXPECT_EQ(dialog.ignoredNoMeasurementFile, odd + "\n");
    EXPECT_TRUE(dialog.ignoredWrongColorSpace.isEmpty());
    EXPECT_FALSE(dialog.filesIncomplete);
}

// A dropped file above the limit is refused unread, and the message states the limit.
TEST_F(ProfilingDialog, DroppedFileAboveTheLimitIsRefusedUnread)
{
    const QString chart = path("chart.txt");
    {
        QFile out(chart);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("CGATS.17\nNUMBER_OF_SETS 20\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                  "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n"
                  + orviktest::characterisingLines(cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"}, 2, false)
                  + "END_DATA\n");
    }
    // The same chart grown past the limit (the rest is a hole of the file system).
    const QString big = path("big.txt");
    ASSERT_TRUE(QFile::copy(chart, big));
    ASSERT_TRUE(QFile::resize(big, colorIO::maxFileBytes + 1));

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({big, chart});
    EXPECT_EQ(dialog.inputFiles, QStringList{chart});
    EXPECT_EQ(dialog.ignoredTooLarge, big + "\n");
    EXPECT_EQ(dialog.label_2->toolTip(), "Ignored files (larger than 16 MB): \n" + big + "\n");
}

namespace {

// What the engine pulls through a data set: every patch's values, as the engine's own
// data-set call does, and whether the engine takes the pair.
std::vector<std::vector<double>> pull(KvVectorDataSet& set, int count, int channels)
{
    std::vector<std::vector<double>> out;
    for (int i = 0; i < count; ++i)
    {
        std::vector<double> values(36, -1.0);
        EXPECT_EQ(set.callback(i, values.data(), set.user), 0u);
        values.resize(size_t(channels));
        out.push_back(values);
    }
    std::vector<double> spare(36);
    EXPECT_EQ(set.callback(count, spare.data(), set.user), 1u);
    EXPECT_EQ(set.callback(-1, spare.data(), set.user), 1u);
    return out;
}

} // namespace

TEST_F(ProfilingDialog, CombinedFilesAreAveragedAndConcatenated)
{
    const QString chart = combinedLab("chart.txt", 4);
    const QString copy = combinedLab("copy.txt", 4);
    const QString other = combinedLab("other.txt", 3, 50);

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({chart, copy});
    KvVectorDataSet device{}, measured{};
    const int count = dialog.initDataSets(&device, &measured);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(device.colorType, long('CMYK'));
    EXPECT_EQ(measured.colorType, long('Lab '));
    const auto lab = pull(measured, count, 3);
    const auto cmyk = pull(device, count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(lab[size_t(i)][0], 90 - i);
        EXPECT_DOUBLE_EQ(lab[size_t(i)][1], i * 0.5);
        EXPECT_DOUBLE_EQ(lab[size_t(i)][2], -i);
        EXPECT_DOUBLE_EQ(cmyk[size_t(i)][0], i);
    }
    void* profiler = KvNewKvProfilerRef_f();
    EXPECT_EQ(KvSetProfilerData_f(profiler, count, &device, &measured), 0);
    EXPECT_EQ(KvSetProfilerData_f(profiler, count + 1, &device, &measured), 23); // one patch too many
    KvFreeKvProfilerRef_f(profiler);
    dialog.deleteDataSets();

    // Disjoint charts: the second one's patches follow the first one's.
    dialog.DoSetReferenceFile({other});
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 7);
    const auto joined = pull(device, 7, 4);
    EXPECT_DOUBLE_EQ(joined[4][0], 50);
    EXPECT_DOUBLE_EQ(pull(measured, 7, 3)[6][0], 88);
}

TEST_F(ProfilingDialog, RepeatedPatchesAreAveraged)
{
    const QString chart = writeCgats("repeat.txt", cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"},
                                     {{"1", "0", "0", "0", "0", "94", "0", "2"},
                                      {"2", "100", "0", "0", "0", "55", "-37", "-50"},
                                      {"3", "0", "0", "0", "0", "96", "1", "4"},
                                      {"4", "0", "0", "0", "0", "95", "2", "0"}});
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({chart});
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 2);
    const auto lab = pull(measured, 2, 3);
    EXPECT_DOUBLE_EQ(lab[0][0], 95);
    EXPECT_DOUBLE_EQ(lab[0][1], 1);
    EXPECT_DOUBLE_EQ(lab[0][2], 2);
    dialog.deleteDataSets();

    // A refusal of the averaged data names the patches of the file each patch it quotes
    // stands for, with their values as measured: a paper repeat measured dark makes the mean
    // paper darker than the yellow solid, which after the repeat is no longer patch 5.
    const QStringList paper{"0", "0", "0", "0", "95", "0", "0"}, darkPaper{"0", "0", "0", "0", "40", "0", "0"},
        solids[] = {{"100", "0", "0", "0", "55", "-37", "-50"},
                    {"0", "100", "0", "0", "48", "74", "-3"},
                    {"0", "0", "100", "0", "89", "-5", "93"},
                    {"0", "0", "0", "100", "15", "0", "1"}};
    const auto numbered = [](const QList<QStringList>& rows)
    {
        QList<QStringList> out;
        for (const QStringList& row : rows)
            out.append(QStringList{QString::number(out.size() + 1)} + row);
        return out;
    };
    const struct
    {
        const char* name;
        QList<QStringList> rows;
        const char* note;
    } refused[] = {
        {"repeatLast.txt",
         {paper, solids[0], solids[1], solids[2], solids[3], darkPaper},
         "(patch 4, 89)\nPatch 1 above is the mean of 2 patches of the same device values, as measured: repeatLast.txt "
         "patch 1: L* 95 a* 0 b* 0; repeatLast.txt patch 6: L* 40 a* 0 b* 0"},
        {"repeatSecond.txt",
         {paper, darkPaper, solids[0], solids[1], solids[2], solids[3]},
         "(patch 4, 89)\nPatch 1 above is the mean of 2 patches of the same device values, as measured: "
         "repeatSecond.txt patch 1: L* 95 a* 0 b* 0; repeatSecond.txt patch 2: L* 40 a* 0 b* 0\n"
         "Patch 4 above is repeatSecond.txt patch 5: L* 89 a* -5 b* 93"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling darker(nullptr, nullptr, 0);
        darker.DoSetReferenceFile({writeCgats(c.name, cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"},
                                              numbered(c.rows))});
        ASSERT_FALSE(darker.filesIncomplete);
        const QString tip = darker.label_2->toolTip();
        EXPECT_TRUE(tip.contains("the paper (patch 1, LAB_L 67.5) is not lighter than the solid CMYK_Y"))
            << tip.toStdString();
        EXPECT_TRUE(tip.contains(c.note)) << tip.toStdString();
        // The dark repeat is also named as a doubt of the file's own readings.
        EXPECT_TRUE(tip.contains(QStringLiteral("%1 (patch 1: 43.8 ΔE00 from the mean of the other readings of its "
                                                "device values, 2 readings in all; device values with such a repeat: 1)")
                                     .arg(c.name)))
            << tip.toStdString();
        EXPECT_FALSE(darker.pushButton->isEnabled());
    }
}

// A file of spectra only has no lightness field: a paper darker than a solid is refused
// with the L* computed from its spectrum, not with a field the file lacks.
TEST_F(ProfilingDialog, SpectralPaperDarkerThanASolidIsNamedByItsComputedLightness)
{
    const QStringList fields = cmykFields() + spectralFields(380, 730).mid(1);
    QStringList paper{"1", "0", "0", "0", "0"};
    for (int nm = 380; nm <= 730; nm += 10)
        paper << "0.0086";
    const QString file =
        writeCgats("spectra.txt", fields,
                   QList<QStringList>{paper} + orviktest::characterisingRows(fields, 2, false));
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({file});
    const QString tip = dialog.label_2->toolTip();
    EXPECT_TRUE(tip.contains(
        QRegularExpression(QStringLiteral("the paper \\(patch 1, L\\* 7\\.7\\d* computed from the "
                                          "spectrum\\) is not lighter than the "
                                          "solid CMYK_"))))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QLatin1String("LAB_L"))) << tip.toStdString();
    EXPECT_FALSE(dialog.pushButton->isEnabled());
}

TEST_F(ProfilingDialog, SpectraReachTheEngineOnOneGrid)
{
    // Combined spectral charts on different grids: 36 samples from 380 nm each.
    const QString wide = spectralOnly("wide.txt", 3, 380, 730, true);
    const QString narrow = spectralOnly("narrow.txt", 2, 400, 700, true, 10);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({wide, narrow});
    ASSERT_EQ(dialog.inputFiles.size(), 2);
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 5);
    EXPECT_EQ(measured.colorType, long('refl'));
    const auto spectra = pull(measured, 5, 36);
    EXPECT_NEAR(spectra[0][0], 0.1, 1e-6);
    EXPECT_NEAR(spectra[0][35], 0.45, 1e-6);
    EXPECT_NEAR(spectra[3][2], 0.1, 1e-6);  // 400 nm, the narrow chart's first sample
    EXPECT_NEAR(spectra[3][32], 0.4, 1e-6); // 700 nm, its last
    // Beyond them its end values, never zeros: the engine weighs the whole grid.
    EXPECT_NEAR(spectra[3][0], 0.1, 1e-6);
    EXPECT_NEAR(spectra[3][35], 0.4, 1e-6);
    void* profiler = KvNewKvProfilerRef_f();
    EXPECT_EQ(KvSetProfilerData_f(profiler, 5, &device, &measured), 0);
    KvFreeKvProfilerRef_f(profiler);

    // Separate files with spectra on 400-700 nm: resampled like combined files, so the
    // sample of 400 nm stays at 400 nm and nothing is cut.
    Orvik3Profiling separate(nullptr, nullptr, 0);
    separate.DoSetReferenceFile({deviceOnly("device.txt", 3), spectralOnly("spectra.txt", 3, 400, 700)});
    ASSERT_TRUE(separate.separateFiles);
    ASSERT_EQ(separate.initDataSets(&device, &measured), 3);
    EXPECT_EQ(measured.colorType, long('refl'));
    const auto resampled = pull(measured, 3, 36);
    for (int k = 0; k <= 30; ++k)
        EXPECT_NEAR(resampled[1][size_t(k + 2)], 0.1 + 0.01 * k + 0.001, 1e-6) << k;
    profiler = KvNewKvProfilerRef_f();
    EXPECT_EQ(KvSetProfilerData_f(profiler, 3, &device, &measured), 0);
    KvFreeKvProfilerRef_f(profiler);

    // Three files are no separate pair.
    separate.inputFiles.append(separate.inputFiles.first());
    EXPECT_EQ(separate.initDataSets(&device, &measured), 0);
}

TEST_F(ProfilingDialog, SeparateLabFilesGiveLabUnderD50)
{
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({labOnly("lab.txt", 3), deviceOnly("device.txt", 3)});
    ASSERT_EQ(dialog.inputFiles.size(), 2);
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
    EXPECT_EQ(measured.colorType, long('Lab '));
    EXPECT_NEAR(pull(measured, 3, 3)[2][0], 52, 1e-9);
    EXPECT_DOUBLE_EQ(pull(device, 3, 4)[2][0], 2);
}

TEST_F(ProfilingDialog, SeparateFilesPairBySampleId)
{
    // 600 patches; the device values identify the patch (C = id % 100, M = id / 100).
    // Device patch 100 and Lab patch 500 are unreadable, and the Lab file lists the
    // patches backwards.
    const int n = 600;
    auto lab = [](int id) { return std::vector<double>{20.0 + id % 70, double(id % 13), -double(id % 17)}; };
    QList<QStringList> deviceRows, labRows;
    for (int id = 1; id <= n; ++id)
        deviceRows << QStringList{QString::number(id), id == 100 ? "nan" : QString::number(id % 100),
                                  QString::number(id / 100), "0", "0"};
    for (int id = n; id >= 1; --id)
        labRows << QStringList{QString::number(id), id == 500 ? "nan" : QString::number(lab(id)[0]),
                               QString::number(lab(id)[1]), QString::number(lab(id)[2])};
    const QString deviceFile = writeCgats("device.txt", cmykFields(), deviceRows);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({deviceFile, writeCgats("lab.txt", labFields(), labRows)});
    ASSERT_EQ(dialog.inputFiles.size(), 2);
    ASSERT_TRUE(dialog.separateFiles);
    // The user is told which patches go, each under the file that lacks its values.
    EXPECT_TRUE(dialog.reasonLabel->text().split('\n').contains(
        "Patches left out, as the file has no readable values for them (a failed reading, say): lab.txt (500), "
        "device.txt (100)"))
        << dialog.reasonLabel->text().toStdString();
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), n - 2) << "the two unreadable patches go, nothing else";
    const auto cmyk = pull(device, n - 2, 4);
    const auto got = pull(measured, n - 2, 3);
    int wrong = 0;
    for (int i = 0; i < n - 2; ++i)
    {
        const int id = int(cmyk[size_t(i)][0]) + 100 * int(cmyk[size_t(i)][1]);
        EXPECT_NE(id, 100);
        EXPECT_NE(id, 500);
        for (int k = 0; k < 3; ++k)
            wrong += std::abs(got[size_t(i)][size_t(k)] - lab(id)[size_t(k)]) > 1e-9 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "every measurement is paired with its own device values";

    // Numeric ids pair by their value: "001" of one program is "1" of another.
    {
        QList<QStringList> padded = deviceRows;
        for (QStringList& row : padded)
            row[0] = row[0].rightJustified(4, u'0');
        Orvik3Profiling zeros(nullptr, nullptr, 0);
        zeros.DoSetReferenceFile({writeCgats("padded.txt", cmykFields(), padded), writeCgats("lab.txt", labFields(), labRows)});
        ASSERT_TRUE(zeros.separateFiles);
        KvVectorDataSet d{}, m{};
        ASSERT_EQ(zeros.initDataSets(&d, &m), n - 2);
        const auto c = pull(d, n - 2, 4);
        const auto l = pull(m, n - 2, 3);
        int off = 0;
        for (int i = 0; i < n - 2; ++i)
        {
            const int id = int(c[size_t(i)][0]) + 100 * int(c[size_t(i)][1]);
            for (int k = 0; k < 3; ++k)
                off += std::abs(l[size_t(i)][size_t(k)] - lab(id)[size_t(k)]) > 1e-9 ? 1 : 0;
        }
        EXPECT_EQ(off, 0);
        zeros.deleteDataSets();
    }

    // Files whose ids differ cannot be paired: the user is told, nothing is queued.
    labRows[0][0] = "X1";
    QTableWidget table;
    ResultData job(&table);
    job.files = {deviceFile, writeCgats("other.txt", labFields(), labRows)};
    Orvik3Profiling refusing(nullptr, &job, 0);
    ASSERT_EQ(refusing.inputFiles.size(), 2);
    QStringList shown;
    static QStringList* sink = nullptr;
    sink = &shown;
    Orvik3Profiling::messageHook = [](const QString&, const QString& text, int, bool, bool) {
        sink->append(text);
        return 1;
    };
    QSignalSpy accepted(&refusing, &Orvik3Profiling::creationAccepted);
    EXPECT_FALSE(refusing.createProfile("paired.icc"));
    Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
    EXPECT_EQ(accepted.size(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "No profile can be made from device.txt,other.txt:\n"
                        "The sample ids of device.txt and other.txt differ: their patches cannot be paired.");
}

// Files that name their patches by SAMPLE_NAME (a measurement file with names only, rows
// in another order) pair by those names: with names in both files, or with ids in the one
// and the same keys as names in the other. Where the two keys name other patches the order
// cannot be known: the reason label says so before Create, which stays disabled.
TEST_F(ProfilingDialog, SeparateFilesPairBySampleNameOrSayWhyNot)
{
    const int n = 40;
    const auto lab = [](int id) { return QStringList{QString::number(20 + id), QString::number(id % 7), "-3"}; };
    const auto key = [](const char* prefix, int id) { return QString(prefix) + QString::number(id); };
    QList<QStringList> idRows, bothRows, nameRows, patchRows, otherRows;
    for (int id = 1; id <= n; ++id) {
        const QStringList cmyk{QString::number(id - 1), "0", "0", "0"};
        idRows << QStringList{QString::number(id)} + cmyk;
        bothRows << QStringList{QString::number(id), key("A", id)} + cmyk;
    }
    for (int id = n; id >= 1; --id) {
        nameRows << QStringList{QString::number(id)} + lab(id);
        patchRows << QStringList{key("A", id)} + lab(id);
        otherRows << QStringList{key("B", id)} + lab(id);
    }
    // Cyan has its ramp (up to 39 %); every ink, cyan up to its solid too, has its tints alone
    // from the characterising patches.
    const QList<QStringList> characterising = orviktest::characterisingRows(
        {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"}, n + 1, false, 21.0, 1.0, "CMYK");
    const int k = int(characterising.size());
    for (const QStringList& row : characterising) {
        const int id = row[0].toInt();
        idRows << row.mid(0, 5);
        bothRows << QStringList{row[0], key("A", id)} + row.mid(1, 4);
        nameRows << QStringList{row[0]} + row.mid(5);
        patchRows << QStringList{key("A", id)} + row.mid(5);
        otherRows << QStringList{key("B", id)} + row.mid(5);
    }
    const QStringList cmyk{"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    const QStringList labNames{"SAMPLE_NAME", "LAB_L", "LAB_A", "LAB_B"};
    const QString ids = writeCgats("ids.txt", QStringList{"SAMPLE_ID"} + cmyk, idRows);
    const QString both = writeCgats("both.txt", QStringList{"SAMPLE_ID", "SAMPLE_NAME"} + cmyk, bothRows);
    const QString names = writeCgats("names.txt", labNames, nameRows);
    const QString patches = writeCgats("patches.txt", labNames, patchRows);
    const QString others = writeCgats("others.txt", labNames, otherRows);

    for (const auto& files : {QStringList{ids, names}, QStringList{both, patches}}) {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(files);
        ASSERT_TRUE(dialog.separateFiles);
        EXPECT_TRUE(dialog.reasonLabel->isHidden()) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), n + k);
        const auto c = pull(device, n + k, 4);
        const auto l = pull(measured, n + k, 3);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            wrong += std::abs(l[size_t(i)][0] - (21 + c[size_t(i)][0])) > 1e-9 ? 1 : 0;
        for (int i = n; i < n + k; ++i)
            wrong += std::abs(l[size_t(i)][0] - characterising[i - n][5].toDouble()) > 1e-9 ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "every measurement is paired with its own device values";
    }

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({ids, others});
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(),
              "No profile can be made from these files: ids.txt names its patches by SAMPLE_ID and others.txt by "
              "SAMPLE_NAME, and the two do not name the same patches: the order of the patches cannot be known, so "
              "they cannot be paired.");
    EXPECT_FALSE(dialog.pushButton->isEnabled());
}

// A printed chart (a CTI2 file: SAMPLE_ID and the patch's place on the sheet, SAMPLE_LOC,
// with two padding patches of id 0) and an instrument's export of its sheet, read strip by
// strip: SAMPLE_ID counts the rows read, and the place is the SAMPLE_NAME (or SAMPLE_LOC).
// The patches pair by place, never by the two ids, which name other patches; readings of
// the padding are left out. Places that do not pair one to one are refused in the reason
// label, naming them, and Create stays disabled.
TEST_F(ProfilingDialog, PrintedChartAndExportOfItsSheetPairByPlace)
{
    const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B",
                             "XYZ_X", "XYZ_Y", "XYZ_Z"};
    // The chart's expected colours are those of a paper of L* 95; the print read has a paper of 93.
    const QList<QStringList> expected = orviktest::characterisingRows(fields, 1, true, 95.0);
    const QList<QStringList> read = orviktest::characterisingRows(fields, 1, true, 93.0);
    const int n = int(expected.size()), places = n + 2;
    // Patch id i stands at place (7 i) mod places of strips A, B, ... of five patches each.
    const auto place = [](int q) { return QString(QChar('A' + q / 5)) + QString::number(q % 5 + 1); };
    QVector<int> idAt(places, 0);
    for (int id = 1; id <= n; ++id)
        idAt[(7 * id) % places] = id;
    // The chart's places as its maker writes them: plain "A1", or "A-1".
    const auto writeChart = [&](const QString& name, bool hyphen) {
        const auto at = [&](int q) { return hyphen ? place(q).insert(1, '-') : place(q); };
        QByteArray chart = "CTI2\n\nDESCRIPTOR \"chart information 2\"\nCOLOR_REP \"CMYK\"\n\nNUMBER_OF_FIELDS 9\n"
                           "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z\n"
                           "END_DATA_FORMAT\n\nNUMBER_OF_SETS " + QByteArray::number(places) + "\nBEGIN_DATA\n";
        for (int id = 1; id <= n; ++id)
            chart += (QStringList{QString::number(id), '"' + at((7 * id) % places) + '"'} + expected[id - 1].mid(1, 4) +
                      expected[id - 1].mid(8, 3)).join(' ').toUtf8() + '\n';
        for (int q = 0; q < places; ++q)
            if (idAt[q] == 0)
                chart += "0 \"" + at(q).toUtf8() + "\" 0 0 0 0 96.42 100 82.49\n";
        chart += "END_DATA\n";
        return orviktest::writeFile(path(name), chart);
    };
    const QString ti2 = writeChart("chart.ti2", false);
    const QString hyphenTi2 = writeChart("hyphenChart.ti2", true);

    // The export in the order of the sheet; padded: with the padding's readings (the paper).
    // keyField names the places; spelling writes them ("%1%2": strip letter and number; "%3"
    // the number with two digits, "%4" the letter in lower case); changed replaces one place
    // (with nothing: the place is left out). named: the chart's ids instead of the row count,
    // and names that look like places ("Z1") but are none of the chart's, which leave the
    // ids to pair the patches.
    const auto sheetExport = [&](const QString& name, const QString& keyField, bool padded,
                                 const QString& spelling = "%1%2", const QPair<QString, QString>& changed = {},
                                 bool named = false) {
        QList<QStringList> rows;
        for (int q = 0; q < places; ++q) {
            if (idAt[q] == 0 && !padded)
                continue;
            QString plain = place(q);
            if (plain == changed.first && changed.second.isEmpty())
                continue;
            if (plain == changed.first)
                plain = changed.second;
            const QString number = plain.mid(1);
            const QString at = QString(spelling).replace("%1", plain.left(1)).replace("%2", number)
                                   .replace("%3", number.rightJustified(2, '0')).replace("%4", plain.left(1).toLower());
            if (named)
                rows << (QStringList{QString::number(idAt[q]), "Z" + QString::number(idAt[q])} + read[idAt[q] - 1].mid(5, 3));
            else
                rows << (QStringList{QString::number(rows.size() + 1), at} + read[qMax(idAt[q], 1) - 1].mid(5, 3));
        }
        return writeCgats(name, {"SAMPLE_ID", keyField, "LAB_L", "LAB_A", "LAB_B"}, rows);
    };
    // The Lab read of each patch, by its device values.
    QHash<QString, std::vector<double>> labOf;
    for (const QStringList& row : read)
        labOf.insert(row.mid(1, 4).join(' '), {row[5].toDouble(), row[6].toDouble(), row[7].toDouble()});

    // Places written with a separator, in lower case or with zeros are the same places, in
    // the export and in the chart alike.
    const struct
    {
        const char* name;
        const char* field;
        bool padded;
        const char* spelling;
        bool named, hyphenChart;
    } good[] = {{"names.txt", "SAMPLE_NAME", false, "%1%2", false, false},
                {"padded.txt", "SAMPLE_NAME", true, "%1%2", false, false},
                {"locations.txt", "SAMPLE_LOC", false, "%1%3", false, false},
                {"ids.txt", "SAMPLE_NAME", false, "%1%2", true, false},
                {"hyphen.txt", "SAMPLE_NAME", false, "\"%1-%2\"", false, false},
                {"underscore.txt", "SAMPLE_NAME", true, "%4_%3", false, false},
                {"blank.txt", "SAMPLE_NAME", false, "\"%1 %2\"", false, false},
                {"lowerHyphen.txt", "SAMPLE_LOC", false, "\"%4-%3\"", false, false},
                {"plainForHyphenChart.txt", "SAMPLE_NAME", false, "%1%2", false, true},
                {"zerosForHyphenChart.txt", "SAMPLE_LOC", true, "%4%3", false, true},
                {"dotForHyphenChart.txt", "SAMPLE_NAME", false, "%1.%2", false, true}};
    for (const auto& g : good) {
        SCOPED_TRACE(g.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({g.hyphenChart ? hyphenTi2 : ti2, sheetExport(g.name, g.field, g.padded, g.spelling, {}, g.named)});
        ASSERT_TRUE(dialog.separateFiles);
        EXPECT_FALSE(dialog.reasonLabel->text().contains("No profile can be made")) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), n);
        const auto c = pull(device, n, 4);
        const auto l = pull(measured, n, 3);
        int wrong = 0;
        for (int i = 0; i < n; ++i) {
            const QString key = QStringList{QString::number(c[size_t(i)][0]), QString::number(c[size_t(i)][1]),
                                            QString::number(c[size_t(i)][2]), QString::number(c[size_t(i)][3])}.join(' ');
            for (int k = 0; k < 3; ++k)
                wrong += std::abs(l[size_t(i)][size_t(k)] - labOf.value(key, {-1, -1, -1})[size_t(k)]) > 1e-9 ? 1 : 0;
            // The cyan solid as read: L* 55 on a paper of 95 is 53.8 on the paper of 93.
            if (key == "100 0 0 0") {
                EXPECT_NEAR(l[size_t(i)][0], 55.0 * 93.0 / 95.0, 1e-4);
                EXPECT_NEAR(l[size_t(i)][1], -37.0, 1e-9);
            }
        }
        EXPECT_EQ(wrong, 0) << "every reading is paired with the patch printed at its place";
        dialog.deleteDataSets();
    }

    // Places that do not pair one to one: one place given twice, so one patch has no reading.
    const QString first = place((7 * 1) % places), second = place((7 * 2) % places), third = place((7 * 3) % places);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({ti2, sheetExport("twice.txt", "SAMPLE_NAME", false, "%1%2", {second, first})});
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(),
              "No profile can be made from these files: chart.ti2 and twice.txt name their patches by their places "
              "on the printed sheet (chart.ti2 by SAMPLE_LOC, twice.txt by SAMPLE_NAME), but the places do not pair "
              "one to one: twice.txt gives " + first + " more than once; twice.txt has no reading at " + second +
                  ". The patches cannot be paired.");
    EXPECT_FALSE(dialog.pushButton->isEnabled());

    // A reading the instrument skipped (so one patch fewer than the chart's) is named by its
    // place in the dialog, not blamed on the chart's patch count, beside a place given twice
    // if there is one. The padding's readings are no missing ones.
    const struct
    {
        const char* name;
        bool padded;
        QPair<QString, QString> changed;
        QString chart, problem;
    } short_[] = {
        {"skipped.txt", false, {second, QString()}, ti2, "skipped.txt has no reading at " + second},
        {"skippedPadded.txt", true, {second, QString()}, hyphenTi2, "skippedPadded.txt has no reading at " + second},
        {"skippedTwice.txt", false, {third, first}, ti2,
         "skippedTwice.txt gives " + first + " more than once; skippedTwice.txt has no reading at " + third},
    };
    for (const auto& c : short_) {
        SCOPED_TRACE(c.name);
        const QString file = sheetExport(c.name, "SAMPLE_NAME", c.padded, "\"%1-%2\"", c.changed);
        Orvik3Profiling shortDialog(nullptr, nullptr, 0);
        shortDialog.show();
        shortDialog.DoSetReferenceFile({c.chart, file});
        const QString chartName = QFileInfo(c.chart).fileName();
        EXPECT_EQ(shortDialog.reasonLabel->text(),
                  "No profile can be made from these files: " + chartName + " and " + c.name +
                      " name their patches by their places on the printed sheet (" + chartName +
                      " by SAMPLE_LOC, " + c.name + " by SAMPLE_NAME), but the places do not pair one to one: " +
                      c.problem + ". The patches cannot be paired.");
        EXPECT_TRUE(shortDialog.reasonLabel->isVisible());
        EXPECT_FALSE(shortDialog.pushButton->isEnabled());
    }
}

// Charts of n inks (fields nCLR_1 .. nCLR_n, n one hex digit, or PCn_1 .. PCn_n beside Lab):
// four inks are CMYK values on a CMYK preset, as the engine reads them, and every patch
// reaches the engine with its four values in their order. Any other count, or four inks on
// an RGB or Gray preset, is refused in the dialog's own text naming the file's first ink
// field, its count of inks and what the preset makes; Create stays disabled.
TEST_F(ProfilingDialog, ChartsOfMoreInksAreRefusedInPlainWords)
{
    const QStringList lab{"LAB_L", "LAB_A", "LAB_B"};
    // The characterising patches under CMYK names: their values go under the ink fields.
    const QList<QStringList> cmykRows = orviktest::characterisingRows(cmykFields() + lab);
    const char* const spaceNames[] = {"CMYK", "RGB", "Gray"};
    for (const int inks : {2, 3, 4, 6, 15})
        for (const bool pc : {false, true})
        {
            const QString family = pc ? QStringLiteral("PC%1").arg(inks)
                                      : QString::number(inks, 16).toUpper() + QStringLiteral("CLR");
            QStringList fields{"SAMPLE_ID"};
            for (int k = 1; k <= inks; ++k)
                fields << family + "_" + QString::number(k);
            QList<QStringList> rows;
            for (const QStringList& row : cmykRows)
            {
                QStringList out{row[0]};
                for (int k = 0; k < inks; ++k)
                    out << (k < 4 ? row[1 + k] : QStringLiteral("0"));
                rows << out + row.mid(5);
            }
            const QString name = family + ".txt";
            const QString file = writeCgats(name, fields + lab, rows);
            for (int space : {0, 1, 2})
            {
                SCOPED_TRACE((name + " on " + spaceNames[space]).toStdString());
                Orvik3Profiling dialog(nullptr, nullptr, space);
                dialog.show();
                dialog.DoSetReferenceFile({file});
                if (inks == 4 && space == 0)
                {
                    EXPECT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
                    EXPECT_FALSE(dialog.reasonLabel->text().contains("Ignored")) << dialog.reasonLabel->text().toStdString();
                    EXPECT_TRUE(dialog.pushButton->isEnabled());
                    KvVectorDataSet device{}, measured{};
                    const int n = int(cmykRows.size());
                    ASSERT_EQ(dialog.initDataSets(&device, &measured), n);
                    EXPECT_EQ(device.colorType, long('CMYK'));
                    const auto values = pull(device, n, 4);
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 4; ++c)
                            EXPECT_DOUBLE_EQ(values[size_t(i)][size_t(c)], cmykRows[i][1 + c].toDouble()) << i << " " << c;
                    dialog.deleteDataSets();
                    continue;
                }
                EXPECT_TRUE(dialog.inputFiles.isEmpty());
                EXPECT_TRUE(dialog.reasonLabel->isVisible());
                EXPECT_EQ(dialog.reasonLabel->text().toStdString(),
                          ("Ignored files (device values of inks this preset makes no profiles of): " + name + " (" +
                           family + "_1: a chart of " + QString::number(inks) + " inks; this preset makes " +
                           spaceNames[space] + " profiles)")
                              .toStdString());
                EXPECT_FALSE(dialog.pushButton->isEnabled());
            }
        }
    // One ink under the names the engine reads for it is a grey chart.
    QList<QStringList> ramp;
    for (int i = 0; i < 6; ++i)
        ramp << QStringList{QString::number(i + 1), QString::number(i * 20), QString::number(95 - 15 * i), "0", "0"};
    for (const char* field : {"1CLR_1", "1CLR", "PC1_1"}) {
        const QString one = writeCgats(QString(field) + ".txt", {"SAMPLE_ID", field, "LAB_L", "LAB_A", "LAB_B"}, ramp);
        Orvik3Profiling dialog(nullptr, nullptr, 2);
        dialog.show();
        dialog.DoSetReferenceFile({one});
        EXPECT_EQ(dialog.inputFiles, QStringList{one}) << field << " " << dialog.reasonLabel->text().toStdString();
        EXPECT_FALSE(dialog.reasonLabel->text().contains("Measurements only")) << field;
    }
}

// Lab and XYZ values are taken as D50/2 degrees. A file whose header states another
// illuminant or observer (an instrument's MEASUREMENT_SOURCE, CGATS.17's WEIGHTING_FUNCTION)
// is refused with the stated condition in the reason label; D50/2, no statement, or
// spectra to compute from are taken.
TEST_F(ProfilingDialog, ColorimetryOtherThanD50TwoDegreeIsRefusedWithTheStatedCondition)
{
    const auto withHeader = [](const QString& file, const QString& lines)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        text.insert(text.indexOf(QLatin1Char('\n')) + 1, lines);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return file;
    };
    QList<QStringList> xyzRows;
    for (int i = 0; i < 6; ++i)
        xyzRows << QStringList{QString::number(i + 1), QString::number(i * 20), "0", "0", "0",
                               QString::number(80 - 10 * i), QString::number(85 - 11 * i), QString::number(70 - 9 * i)};
    const QStringList xyzFields = cmykFields() + QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    // Cyan has its ramp; magenta, yellow and black theirs from the characterising patches.
    xyzRows += orviktest::characterisingRows(xyzFields, 7, false, 90.0, 1.0, "MYK");
    struct Case
    {
        const char* name;
        QString header;
        bool xyz;
        const char* refused; // the stated condition, or null when the file is taken
    };
    const Case cases[] = {
        {"source.txt",
         "MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10 WhiteBase=Abs Filter=No\"\n",
         false, "D65, 10 degree"},
        {"weighting.txt",
         "WEIGHTING_FUNCTION \"ILLUMINANT, D65\"\nWEIGHTING_FUNCTION \"OBSERVER, 10 degree\"\n",
         true, "D65, 10 degree"},
        {"observer.txt",
         "WEIGHTING_FUNCTION \"ILLUMINANT, D50\"\nWEIGHTING_FUNCTION \"OBSERVER, 10 degree\"\n",
         false, "D50, 10 degree"},
        {"lightA.txt", "MEASUREMENT_SOURCE \"Illumination=A ObserverAngle=2\"\n", true,
         "A, 2 degree"},
        // Argyll's spec2cie -i F8 states its light by a white within a hair of D50's.
        {"argyllF8.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.964137 1.000000 0.823318\"\n", true,
         "F8, 2 degree"},
        {"d50.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50 ObserverAngle=2 WhiteBase=Abs Filter=No\"\n"
         "WEIGHTING_FUNCTION \"ILLUMINANT, D50\"\nWEIGHTING_FUNCTION \"OBSERVER, 2 degree\"\n",
         false, nullptr},
        {"plain.txt", QString(), true, nullptr},
        {"conditionOnly.txt", "MEASUREMENT_SOURCE M1\n", false, nullptr},
        // Statements separated by semicolons, "=" with blanks, both in one line.
        {"semicolons.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50; ObserverAngle=2; WhiteBase=Abs\"\n", false,
         nullptr},
        {"spaced.txt", "MEASUREMENT_SOURCE \"Illumination = D65; ObserverAngle = 10\"\n", false,
         "D65, 10 degree"},
        {"oneLine.txt", "WEIGHTING_FUNCTION \"ILLUMINANT, D50; OBSERVER, 10_Degree\"\n", true,
         "D50, 10 degree"},
        {"oneLineD50.txt", "WEIGHTING_FUNCTION \"ILLUMINANT, D50; OBSERVER, 2_Degree\"\n", false,
         nullptr},
        // The white the values are relative to, as a converter of spectra writes it.
        {"whiteD65.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.950471 1.000000 1.088828\"\n", true,
         "D65, 2 degree"},
        {"whiteD65ten.txt", "ILLUMINANT_WHITE_POINT_XYZ \"94.811 100 107.304\"\n", false,
         "D65, 10 degree"},
        {"whiteOdd.txt", "ILLUMINANT_WHITE_POINT_XYZ \"1.2 1 0.5\"\n", false,
         "white point 1.2 1 0.5"},
        {"whiteAndD50.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50 ObserverAngle=2\"\n"
         "ILLUMINANT_WHITE_POINT_XYZ \"0.950471 1.000000 1.088828\"\n",
         false,
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 / OBSERVER 2 / "
         "ILLUMINANT_WHITE_POINT_XYZ of D65, 2 degree\""},
        {"whiteD50.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.964220 1.000000 0.825211\"\n", true,
         nullptr},
        {"whiteD50icc.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.9642 1 0.8249\"\n", false, nullptr},
        // The degree sign in UTF-8, the keywords of CGATS files that name light and observer on
        // their own, a white written with commas; a condition in words naming neither is refused.
        {"utf8degree.txt",
         "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle=2\u00b0\tWhiteBase=Abs\"\n", false,
         nullptr},
        {"utf8ten.txt", "MEASUREMENT_SOURCE\t\"Illumination=D65\tObserverAngle=10\u00b0\"\n", false,
         "D65, 10 degree"},
        {"illuminationName.txt",
         "KEYWORD \"ILLUMINATION_NAME\"\nILLUMINATION_NAME \"D65\"\nKEYWORD \"OBSERVER_ANGLE\"\n"
         "OBSERVER_ANGLE \"10\"\n",
         false, "D65, 10 degree"},
        {"illuminantKeyword.txt", "ILLUMINANT \"D65\"\nOBSERVER \"10\"\n", true, "D65, 10 degree"},
        {"weightingHyphen.txt", "WEIGHTING_FUNCTION \"ILLUMINANT, D65-10\"\n", false,
         "D65, 10 degree"},
        {"unknownLight.txt", "MEASUREMENT_SOURCE \"Illumination=Tageslicht ObserverAngle=2\"\n",
         false, "light and observer not understood: \"Tageslicht\""},
        {"whiteCommas.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.950471, 1.000000, 1.088828\"\n", true,
         "D65, 2 degree"},
        {"whiteD50Commas.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.964220;1.000000;0.825211\"\n", false,
         nullptr},
        {"whiteUnread.txt", "ILLUMINANT_WHITE_POINT_XYZ \"0.95 1.0\"\n", false,
         "white point not understood: \"0.95 1.0\""},
        // Every keyword that names the light or the observer is read alike (ILLUMINATION as
        // ILLUMINANT, a colon after the keyword as some exports write it); another keyword
        // about them, or a light in words, is not taken for D50/2 degrees.
        {"illumination.txt", "ILLUMINATION \"D65/10\u00b0\"\n", false, "D65, 10 degree"},
        {"illuminationXyz.txt", "ILLUMINATION \"D65\"\n", true, "D65, 2 degree"},
        {"illuminationColon.txt", "ILLUMINATION: \"D50\"\nOBSERVER: \"10\"\n", false,
         "D50, 10 degree"},
        {"illuminantName.txt", "ILLUMINANT_NAME \"A\"\n", false, "A, 2 degree"},
        {"illuminationD50.txt", "ILLUMINATION \"D50/2\u00b0\"\n", false, nullptr},
        {"illuminationWords.txt", "ILLUMINATION \"Tageslicht\"\n", false,
         "light and observer not understood: \"Tageslicht\""},
        {"observerType.txt", "OBSERVER_TYPE \"CIE 1964\"\n", false,
         "light and observer not understood: \"OBSERVER_TYPE CIE 1964\""},
        {"illuminationSource.txt", "ILLUMINATION_SOURCE \"D65\"\n", true,
         "light and observer not understood: \"ILLUMINATION_SOURCE D65\""},
        // Every header statement of a light or observer, in whichever form, is read by one scanner:
        // the value alone, colons for "=", other keywords and their case, names of two words.
        {"sourceBare.txt", "MEASUREMENT_SOURCE \"D65/10\u00b0\"\n", false, "D65, 10 degree"},
        {"sourceColons.txt",
         "MEASUREMENT_SOURCE \"Illumination: D65  ObserverAngle: 10\u00b0  WhiteBase: Abs\"\n",
         false, "D65, 10 degree"},
        {"sourceColonsD50.txt", "MEASUREMENT_SOURCE \"Illumination: D50; ObserverAngle: 2\"\n",
         false, nullptr},
        {"sourceBareD50.txt", "MEASUREMENT_SOURCE \"D50/2\u00b0\"\n", false, nullptr},
        {"sourceLightSource.txt", "MEASUREMENT_SOURCE \"Light source: A\"\n", false, "A, 2 degree"},
        {"sourceAmong.txt", "MEASUREMENT_SOURCE \"M1 D65/10\u00b0\"\n", false, "D65, 10 degree"},
        {"sourceWords.txt", "MEASUREMENT_SOURCE \"Illuminant Tungsten\"\n", false,
         "light and observer not understood: \"Tungsten\""},
        {"weightingBare.txt", "WEIGHTING_FUNCTION \"D65, 10 degree\"\n", false, "D65, 10 degree"},
        {"weightingColons.txt", "WEIGHTING_FUNCTION \"ILLUMINANT: D65; OBSERVER: 10\"\n", true,
         "D65, 10 degree"},
        {"lightSource.txt", "LIGHT_SOURCE \"D65\"\nSTANDARD_OBSERVER \"10\u00b0\"\n", false,
         "D65, 10 degree"},
        {"mixedCase.txt", "Illuminant \"D65\"\nObserver \"10\u00b0\"\n", false, "D65, 10 degree"},
        {"lowerCaseD50.txt", "illumination \"d50\"\nobserver \"2\"\n", false, nullptr},
        {"twoWordName.txt", "Standard observer: 10\u00b0\n", true, "D50, 10 degree"},
        {"lightSourceType.txt", "Light_Source_Type \"D65\"\n", false,
         "light and observer not understood: \"LIGHT_SOURCE_TYPE D65\""},
        // Two statements that name different lights or observers refuse the file by both,
        // whichever comes first.
        {"clashSourceLast.txt",
         "ILLUMINANT \"D50\"\nOBSERVER \"2\"\nMEASUREMENT_SOURCE \"Illumination=D65 "
         "ObserverAngle=10\u00b0\"\n",
         false,
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 / MEASUREMENT_SOURCE "
         "Illumination=D65\""},
        {"clashSourceFirst.txt",
         "MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10\u00b0\"\nILLUMINANT "
         "\"D50\"\nOBSERVER \"2\"\n",
         false,
         "light or observer stated in ways that disagree: \"MEASUREMENT_SOURCE Illumination=D65 / "
         "ILLUMINANT D50\""},
        {"clashObserver.txt", "OBSERVER \"2\"\nWEIGHTING_FUNCTION \"OBSERVER, 10 degree\"\n", true,
         "light or observer stated in ways that disagree: \"OBSERVER 2 / WEIGHTING_FUNCTION "
         "OBSERVER=10 degree\""},
        {"clashBare.txt", "ILLUMINANT \"D50\"\nMEASUREMENT_SOURCE \"M1 D65/10\u00b0\"\n", false,
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 / MEASUREMENT_SOURCE M1 "
         "D65/10\u00b0\""},
        // A kind of light names none of the lights; words that only say what the value is
        // name no light either.
        {"daylight.txt", "ILLUMINANT \"Daylight\"\nOBSERVER \"CIE Standard Observer\"\n", false,
         "light and observer not understood: \"Daylight\""},
        {"daylightSource.txt",
         "MEASUREMENT_SOURCE \"Illumination=Daylight ObserverAngle=2\u00b0\"\n", true,
         "light and observer not understood: \"Daylight\""},
        {"lightInFillerWords.txt", "ILLUMINANT \"CIE Standard\"\n", false,
         "light and observer not understood: \"ILLUMINANT CIE Standard\""},
        // One statement that names two lights or two observers disagrees with itself.
        {"twoLights.txt", "ILLUMINANT \"D50 D65\"\n", false,
         "light or observer stated in ways that disagree: \"ILLUMINANT D50 D65\""},
        {"twoObservers.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50 ObserverAngle=2\u00b0 10\u00b0\"\n", true,
         "light or observer stated in ways that disagree: \"MEASUREMENT_SOURCE "
         "ObserverAngle=2\u00b0 10\u00b0\""},
    };
    for (const Case& c : cases) {
        const QString file = withHeader(c.xyz ? writeCgats(c.name, xyzFields, xyzRows) : combinedLab(c.name, 6, 0, true),
                                           c.header);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        if (c.refused) {
            EXPECT_TRUE(dialog.inputFiles.isEmpty()) << c.name;
            EXPECT_TRUE(dialog.reasonLabel->isVisible()) << c.name;
            EXPECT_EQ(dialog.reasonLabel->text().toStdString(),
                      QStringLiteral("Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 "
                                     "degree, and no spectra to compute D50/2 from): %1 (%2)")
                          .arg(c.name, c.refused)
                          .toStdString())
                << c.name;
            EXPECT_FALSE(dialog.pushButton->isEnabled()) << c.name;
        } else {
            EXPECT_EQ(dialog.inputFiles, QStringList{file}) << c.name;
            EXPECT_TRUE(dialog.reasonLabel->isHidden()) << c.name << dialog.reasonLabel->text().toStdString();
        }
    }

    // Spectra are read as they are: the statement about Lab beside them does not matter.
    for (const char* header : {"MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10\"\n",
                               "ILLUMINANT_WHITE_POINT_XYZ \"0.950471 1.000000 1.088828\"\n"})
    {
        SCOPED_TRACE(header);
        const QString spectra = withHeader(spectralOnly("spectra.txt", 6, 380, 730, true), header);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({spectra});
        EXPECT_EQ(dialog.inputFiles, QStringList{spectra});
        KvVectorDataSet device{}, measured{};
        EXPECT_EQ(dialog.initDataSets(&device, &measured), 6);
        EXPECT_EQ(measured.colorType, long('refl'));
        dialog.deleteDataSets();
    }
}

TEST_F(ProfilingDialog, RawColoursAndCallbacks)
{
    for (int id = 1; id <= 7; ++id)
    {
        colorParent* c = Orvik3Profiling::newRawColor(VtroGenColNS::VtroColorSpaceID(id));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(int(c->getColorSpaceID()), id);
        delete c;
    }
    EXPECT_EQ(Orvik3Profiling::newRawColor(VtroGenColNS::VtroColorSpaceGeneric), nullptr);
    double values[36];
    EXPECT_EQ(Orvik3Profiling::GetRawVtroLabColor(0, values, nullptr), 1u);
    std::vector<colorParent*> gray{new colorGray(0.25)};
    EXPECT_EQ(Orvik3Profiling::GetRawVtroGrayColor(0, values, &gray), 0u);
    EXPECT_EQ(values[0], 0.25);
    EXPECT_EQ(Orvik3Profiling::GetRawVtroCMYKColor(0, values, &gray), 1u); // another kind
    delete gray[0];
}

namespace {

// Switches the C and Qt locales to German for one scope, where it is installed.
class GermanLocale
{
public:
    GermanLocale()
    {
        mOld = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, mOld.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string mOld;
};

} // namespace

TEST_F(ProfilingDialog, OptionTextsFollowTheWidgets)
{
    GermanLocale german;
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.setDefaultValues();

    struct Gcr
    {
        int spin;
        const char* text;
    } gcr[] = {{0, "-3"}, {25, "-2.5"}, {50, "-2"}, {99, "-1.02"}, {100, "-1"}};
    dialog.radioButton_3->setChecked(true);
    for (const Gcr& g : gcr)
    {
        dialog.spinBox_5->setValue(g.spin);
        dialog.updateProfilerVars();
        EXPECT_EQ(dialog.BlackGeneration, g.text) << g.spin;
    }
    dialog.radioButton_2->setChecked(true);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.BlackGeneration, "UCRSmooth");

    // Total ink: the automatic limit with and without colour reduction, the fixed maximum.
    dialog.radioButton_4->setChecked(true);
    dialog.spinBox_21->setValue(320);
    dialog.checkBox->setChecked(true);
    dialog.spinBox_16->setValue(30);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkTotal, "320 Reduce -30");
    dialog.spinBox_16->setValue(0);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkTotal, "320 Reduce 0");
    dialog.checkBox->setChecked(false);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkTotal, "320");
    dialog.radioButton->setChecked(true);
    dialog.spinBox->setValue(300);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkTotal, "300");

    // Black definition.
    dialog.radioButton_9->setChecked(true);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkMax, "100 100 100 100 Auto");
    dialog.radioButton_10->setChecked(true);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkMax, "100 100 100 95 BalanceCMY");
    dialog.radioButton_4->setChecked(true);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkMax, "100 100 100 95 AutoCMY");
    dialog.radioButton_11->setChecked(true);
    dialog.spinBox_17->setValue(90);
    dialog.spinBox_18->setValue(91);
    dialog.spinBox_19->setValue(92);
    dialog.spinBox_20->setValue(95);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.InkMax, "90 91 92 95 Lock");

    // Gamut mapping.
    dialog.radioButton_13->setChecked(true);
    dialog.spinBox_22->setValue(10);
    dialog.spinBox_15->setValue(80);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.PerceptualCompression, "Standard 10 80");
    const char* kinds[] = {"Standard 10 80", "Black 10", "Absolute 10", "MinimumBlack 10"};
    for (int i = 1; i < 4; ++i)
    {
        dialog.comboBox_2->setCurrentIndex(i);
        dialog.updateProfilerVars();
        EXPECT_EQ(dialog.PerceptualCompression, kinds[i]);
        EXPECT_TRUE(dialog.SrcProfile.isEmpty());
    }
    dialog.radioButton_12->setChecked(true);
    dialog.lineEdit->setText("/profiles/ref.icc");
    dialog.spinBox_15->setValue(40);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.PerceptualCompression, "SourceProfile 40");
    EXPECT_EQ(dialog.SrcProfile, "/profiles/ref.icc");

    // Tone-value limits, brightener, measurement correction, observer.
    dialog.spinBox_6->setValue(5);
    dialog.radioButton_6->setChecked(true);
    dialog.spinBox_10->setValue(95);
    dialog.spinBox_14->setValue(50);
    dialog.prpr_msmtcor_CBX->setChecked(true);
    dialog.comboBox_5->setCurrentIndex(1);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.DotLimitsHighlight, "5 0 0 0 1");
    EXPECT_EQ(dialog.DotLimitsShadow, "100 100 100 95 0");
    dialog.radioButton_5->setChecked(true);
    dialog.radioButton_8->setChecked(true);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.DotLimitsHighlight, "5 0 0 0 0");
    EXPECT_EQ(dialog.DotLimitsShadow, "100 100 100 95 1");
    EXPECT_EQ(dialog.BrightenerCorrection, "50");
    EXPECT_EQ(dialog.MeasurementCorrection, "7");
    EXPECT_EQ(dialog.observer, 1);

    // The illumination: the name, " #" and 36 values with six decimals and a point.
    dialog.comboBox_4->setCurrentIndex(0);
    dialog.updateProfilerVars();
    ASSERT_TRUE(dialog.Illumination.startsWith("D50 # "));
    const QStringList values = dialog.Illumination.mid(6).split(' ');
    ASSERT_EQ(values.size(), 36);
    EXPECT_EQ(values[0], QString::asprintf("%f", double(dialog.illuminationSpectrum.entry(0))));
    EXPECT_TRUE(values[16].contains('.') && !values[16].contains(','));
    // CIE D50 from 380 nm in 10 nm steps: 24.49 at 380 nm, 49.31 at 400 nm, 100 at 560 nm.
    EXPECT_NEAR(values[0].toDouble(), 24.49, 0.05);
    EXPECT_NEAR(values[2].toDouble(), 49.31, 0.05);
    EXPECT_NEAR(values[18].toDouble(), 100.0, 0.01);
    EXPECT_EQ(dialog.illuminationSpectrum.numEntries(), 36u);
    // The custom entry leaves the text as it was imported.
    dialog.Illumination = "Mine # 1";
    {
        const QSignalBlocker quiet(dialog.comboBox_4); // selecting it by hand asks for a file
        dialog.comboBox_4->setCurrentIndex(dialog.comboBox_4->count() - 1);
    }
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.Illumination, "Mine # 1");
}

TEST_F(ProfilingDialog, OlderInkTextsAreRewritten)
{
    struct Case
    {
        const char *inkTotal, *inkMax, *total, *max;
    } cases[] = {
        {"-20 Reduce", "100 100 100 95 BalanceCMY", "395 Reduce -20", "100 100 100 95 AutoCMY"},
        {"-30 Reduce", "100 100 100 100 Auto", "400 Reduce -30", "100 100 100 100 Auto"},
        {"0 Reduce", "100 100 100 100 Auto", "400 ", "100 100 100 100 Auto"},
        {"0 Reduce", "90 90 90 95 BalanceCMY", "365 ", "90 90 90 95 AutoCMY"},
        {"320 Reduce -30", "100 100 100 95 BalanceCMY", "320 Reduce -30", "100 100 100 95 BalanceCMY"},
        {"-30 Reduce", "100 100 100 100", "-30 Reduce", "100 100 100 100"},
        {"-30 Reduce", "90 90 90 95 Lock", "-30 Reduce", "90 90 90 95 Lock"},
    };
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    for (const Case& c : cases)
    {
        QString total = c.inkTotal, max = c.inkMax;
        dialog.DoBackCompatInkTotal(total, max);
        EXPECT_EQ(total, c.total) << c.inkTotal << " / " << c.inkMax;
        EXPECT_EQ(max, c.max) << c.inkTotal << " / " << c.inkMax;
    }
}

TEST_F(ProfilingDialog, TheEngineReceivesTheOptionTexts)
{
    GermanLocale german;
    QSettings* settings = KvQtApp::mInstance->GetPreferences();
    settings->setValue("ICCProfileSize", "2");
    settings->setValue("ICCVersion", 0);
    settings->setValue("PreferredRenderingIntent", 0);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.setDefaultValues();
    dialog.radioButton_10->setChecked(true);
    dialog.radioButton_4->setChecked(true);
    dialog.spinBox_21->setValue(320);
    dialog.checkBox->setChecked(true);
    dialog.spinBox_16->setValue(30);
    dialog.spinBox_5->setValue(25);
    dialog.spinBox_6->setValue(5);
    dialog.spinBox_10->setValue(95);
    dialog.radioButton_8->setChecked(true);
    dialog.spinBox_14->setValue(50);
    dialog.comboBox_2->setCurrentIndex(2);
    dialog.spinBox_22->setValue(-5);
    dialog.comboBox_5->setCurrentIndex(1);
    dialog.updateProfiler();

    void* p = dialog.profiler;
    EXPECT_EQ(option(p, "ProfileType"), "Printer");
    EXPECT_EQ(option(p, "InkTotal"), "320");
    EXPECT_EQ(option(p, "AdjustInkTotal"), "-30");
    EXPECT_EQ(option(p, "InkMax"), "100 100 100 95 AutoCMY");
    EXPECT_EQ(option(p, "BlackGeneration"), "-2.5");
    EXPECT_EQ(option(p, "BlackWidth"), "100");
    EXPECT_EQ(option(p, "ClipMinOutValues"), "-0.05 0.00 0.00 0.00");
    EXPECT_EQ(option(p, "ClipMaxOutValues"), "1.00 1.00 1.00 0.95");
    EXPECT_EQ(option(p, "PerceptualChromaCompression"), "-5");
    EXPECT_EQ(option(p, "PerceptualCompression"), "16");
    EXPECT_EQ(option(p, "PerceptualCompressionMergeFactor"), "0");
    EXPECT_EQ(option(p, "BrightenerCorrection"), "0.5");
    EXPECT_EQ(option(p, "AdaptationType"), "Auto"); // the engine's current name of the key
    // The 10 degree observer chosen, but no spectra dropped to read it with: the light alone.
    const QString destination = option(p, "DstIllumination");
    EXPECT_FALSE(destination.contains("Degrees"));
    EXPECT_EQ(destination.split(' ').size(), 36);
    EXPECT_EQ(option(p, "SrcIllumination").split(' ').size(), 36);
    EXPECT_FALSE(option(p, "SrcIllumination").contains(','));
    EXPECT_EQ(option(p, "Rendering"), "0");
    EXPECT_EQ(option(p, "ProfileFormat"), "2");
    EXPECT_EQ(option(p, "ProfileSize"), "2");
    EXPECT_EQ(option(p, "GridA2B0"), "11");
    EXPECT_EQ(option(p, "GridA2B2"), "9");
    EXPECT_EQ(option(p, "GridB2A0"), "33");
    EXPECT_EQ(option(p, "GridB2A2"), "17");
    EXPECT_EQ(option(p, "CalcProfileStatistic"), "1");
    EXPECT_EQ(option(p, "DCSDataType"), "CMYK") << "four channels are CMYK, not a generic four-colour space";
    EXPECT_EQ(option(p, "SaveProfiles"), "0");
    EXPECT_EQ(option(p, "Description"), "noData.icc");

    // The reference-profile gamut mapping.
    dialog.radioButton_12->setChecked(true);
    dialog.lineEdit->setText("/profiles/ref.icc");
    dialog.spinBox_15->setValue(40);
    dialog.updateProfiler();
    EXPECT_EQ(option(p, "PerceptualCompression"), "13");
    EXPECT_EQ(option(p, "RefGamutProfile"), "/profiles/ref.icc");
    EXPECT_EQ(option(p, "PerceptualCompressionMergeFactor"), "40");
    EXPECT_EQ(option(p, "SaveProfiles"), "1");

    // Profile size 0 gives the smallest grids, and version 4 the format "4".
    settings->setValue("ICCProfileSize", "0");
    settings->setValue("ICCVersion", 1);
    settings->setValue("PreferredRenderingIntent", 1);
    dialog.updateProfiler();
    EXPECT_EQ(option(p, "GridA2B0"), "6");
    EXPECT_EQ(option(p, "GridB2A2"), "9");
    EXPECT_EQ(option(p, "ProfileFormat"), "4");
    EXPECT_EQ(option(p, "Rendering"), "1");
    for (const char* key : {"ICCProfileSize", "ICCVersion", "PreferredRenderingIntent"})
        settings->remove(key);
}

// The engine reads the 10 degree observer of the light only when it recomputes spectral
// measurements: the dialog sends it with spectra alone. With Lab or XYZ it sends the light
// without it, says so below the file names, and the settings text keeps the 2 degree
// observer the profile is made for.
TEST_F(ProfilingDialog, TheTenDegreeObserverGoesOnlyWithSpectra)
{
    const QStringList labSet = cmykFields() + labFields().mid(1);
    const QStringList xyzSet = cmykFields() + QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    const QStringList spectralSet = cmykFields() + spectralFields(380, 730).mid(1);
    const QString lab = writeCgats("lab.txt", labSet, orviktest::characterisingRows(labSet));
    const QString xyz = writeCgats("xyz.txt", xyzSet, orviktest::characterisingRows(xyzSet));
    const QString spectra =
        writeCgats("spectra.txt", spectralSet, orviktest::characterisingRows(spectralSet));
    const QString none =
        "The 10° observer needs spectral measurements; these files hold %1 only: the profile is "
        "made for the 2° observer.";
    const struct
    {
        QStringList files;
        QString note; // empty: the observer is sent
    } cases[] = {
        {{lab}, none.arg("Lab")},
        {{xyz}, none.arg("XYZ")},
        {{lab, xyz}, none.arg("Lab and XYZ")},
        {{spectra, lab},
         "The 10° observer needs spectral measurements in every file; some of these files hold Lab "
         "only: the profile is made for the 2° observer."},
        {{writeProfile(path("reference.icc"), cmsSigCmykData, 4)},
         "The 10° observer needs spectral measurements; a reference profile holds none: the "
         "profile is made for the 2° observer."},
        {{spectra}, ""},
    };
    for (const auto& c : cases)
    {
        const QString files = c.files.join(", ");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.comboBox_5->setCurrentIndex(0);
        dialog.DoSetReferenceFile(c.files);
        ASSERT_FALSE(dialog.filesIncomplete) << files.toStdString();
        EXPECT_FALSE(dialog.reasonLabel->text().contains("observer")) << files.toStdString();

        dialog.comboBox_5->setCurrentIndex(1);
        EXPECT_EQ(dialog.observer, 1);
        EXPECT_EQ(option(dialog.profiler, "DstIllumination").endsWith(" 10 Degrees"),
                  c.note.isEmpty())
            << files.toStdString();
        const QStringList shown = dialog.reasonLabel->text().split('\n');
        if (c.note.isEmpty())
            EXPECT_FALSE(dialog.reasonLabel->text().contains("observer")) << files.toStdString();
        else
        {
            EXPECT_TRUE(shown.contains(c.note)) << dialog.reasonLabel->text().toStdString();
            EXPECT_TRUE(dialog.reasonLabel->isVisible()) << files.toStdString();
        }
        dialog.saveProfileSettings();
        EXPECT_TRUE(dialog.profileSettingsText.contains(c.note.isEmpty() ? "\nObserver = 1\n"
                                                                         : "\nObserver = 0\n"))
            << files.toStdString();

        // Back to 2 degrees: nothing to tell, and no observer sent.
        dialog.comboBox_5->setCurrentIndex(0);
        EXPECT_FALSE(dialog.reasonLabel->text().contains("observer")) << files.toStdString();
        EXPECT_FALSE(option(dialog.profiler, "DstIllumination").contains("Degrees"))
            << files.toStdString();
    }
}

// Measurements are turned into colours for the observer the profile is made for, not for
// the one chosen: with XYZ, or spectra merged with Lab, the profile is made for 2 degrees
// and a 10 degree conversion would label 10 degree colours as 2 degree ones. The papers of
// merged files are compared under the same observer.
TEST_F(ProfilingDialog, MeasurementsAreReadForTheObserverTheProfileIsMadeFor)
{
    const auto white = [](VtroGenColNS::Observer observer)
    {
        Vtro_XYZColor colour;
        colour.setObserver(observer);
        colour.setIlluminant(VtroGenColNS::IllumD50);
        return *colour.getWhitePoint();
    };
    const auto spectral = [](VtroGenColNS::Observer observer, const std::vector<double>& bands)
    {
        colorSpectrum reflectance(nullptr, 36, 380, 10);
        for (unsigned k = 0; k < 36; ++k)
            reflectance.setEntry(k, float(bands[k]));
        return Vtro_ReflectanceReader(380, 36, 10, observer, VtroGenColNS::IllumD50)
            .lab(reflectance);
    };
    const auto bands = [](const auto& at)
    {
        std::vector<double> out;
        for (int nm = 380; nm <= 730; nm += 10)
            out.push_back(at(nm));
        return out;
    };
    // A yellowish paper and a cyan solid: colours whose Lab differ between the observers.
    const std::vector<double> paper =
        bands([](int nm) { return 0.80 + 0.15 * (nm - 380) / 350.0; });
    const std::vector<double> cyan = bands(
        [](int nm) {
            return nm <= 480 ? 0.6 : nm >= 600 ? 0.05 : 0.6 - 0.55 * (nm - 480) / 120.0;
        });
    const QStringList spectralSet = cmykFields() + spectralFields(380, 730).mid(1);
    QList<QStringList> rows = orviktest::characterisingRows(spectralSet);
    for (const auto& [row, values] : {std::pair{0, &paper}, std::pair{3, &cyan}})
    {
        ASSERT_EQ(rows[row].mid(1, 4),
                  (row == 0 ? QStringList{"0", "0", "0", "0"} : QStringList{"100", "0", "0", "0"}));
        for (int k = 0; k < 36; ++k)
            rows[row][5 + k] = QString::number((*values)[size_t(k)], 'f', 4);
    }
    const QString tinted = writeCgats("tinted.txt", spectralSet, rows);
    const QString flat =
        writeCgats("flat.txt", spectralSet, orviktest::characterisingRows(spectralSet));
    const QStringList labSet = cmykFields() + labFields().mid(1);
    const QString lab = writeCgats("lab.txt", labSet, orviktest::characterisingRows(labSet));
    const QStringList xyzSet = cmykFields() + QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    const QList<QStringList> xyzRows = orviktest::characterisingRows(xyzSet);
    const QString xyz = writeCgats("xyz.txt", xyzSet, xyzRows);
    const auto rounded = [](const std::vector<double>& v)
    {
        std::vector<double> out;
        for (double x : v)
            out.push_back(QString::number(x, 'f', 4).toDouble());
        return out;
    };
    const colorLab paper2 = spectral(VtroGenColNS::Observer2Deg, rounded(paper));
    const colorLab paper10 = spectral(VtroGenColNS::Observer10Deg, rounded(paper));
    const colorLab cyan2 = spectral(VtroGenColNS::Observer2Deg, rounded(cyan));
    const colorLab cyan10 = spectral(VtroGenColNS::Observer10Deg, rounded(cyan));
    const double flatY = orviktest::characterisingRows(spectralSet)[0][5].toDouble();
    const colorLab flat2 = spectral(VtroGenColNS::Observer2Deg, std::vector<double>(36, flatY));
    const colorLab flat10 = spectral(VtroGenColNS::Observer10Deg, std::vector<double>(36, flatY));
    const colorLab labPaper(95, 0, -2);
    // The fixture tells the observers apart.
    ASSERT_GT(Vtro_ColorMath::DeltaE2000(cyan2, cyan10), 1.0);
    ASSERT_GT(std::abs(Vtro_ColorMath::DeltaE2000(paper10, flat10) -
                       Vtro_ColorMath::DeltaE2000(paper2, flat2)),
              0.01);
    ASSERT_GT(std::abs(Vtro_ColorMath::DeltaE2000(paper2, labPaper) -
                       Vtro_ColorMath::DeltaE2000(paper10, labPaper)),
              0.01);

    const auto dropped = [&](Orvik3Profiling& dialog, const QStringList& files)
    {
        dialog.comboBox_5->setCurrentIndex(1);
        dialog.DoSetReferenceFile(files);
        EXPECT_EQ(dialog.observer, 1);
        EXPECT_FALSE(dialog.filesIncomplete);
    };
    {
        SCOPED_TRACE("XYZ only: Lab relative to the 2 degree white");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dropped(dialog, {xyz});
        EXPECT_EQ(dialog.observerMade(), 0);
        KvVectorDataSet device{}, measured{};
        const int count = dialog.initDataSets(&device, &measured);
        ASSERT_EQ(count, int(xyzRows.size()));
        ASSERT_EQ(measured.colorType, long('Lab '));
        const auto sent = pull(measured, count, 3);
        const colorXYZ white2 = white(VtroGenColNS::Observer2Deg);
        const colorXYZ white10 = white(VtroGenColNS::Observer10Deg);
        for (int i = 0; i < count; ++i)
        {
            const QStringList& row = xyzRows[i];
            const colorXYZ measuredXyz(row[5].toDouble(), row[6].toDouble(), row[7].toDouble());
            const colorLab expected = Vtro_ColorMath::XYZ2LabUnclipped(measuredXyz, white2);
            EXPECT_NEAR(sent[size_t(i)][0], expected.L, 1e-9) << "patch " << i;
            EXPECT_NEAR(sent[size_t(i)][1], expected.a, 1e-9) << "patch " << i;
            EXPECT_NEAR(sent[size_t(i)][2], expected.b, 1e-9) << "patch " << i;
        }
        // Under the 10 degree white the paper's b* would be off by more than half a unit.
        const colorXYZ paperXyz(xyzRows[0][5].toDouble(), xyzRows[0][6].toDouble(),
                                xyzRows[0][7].toDouble());
        EXPECT_GT(std::abs(sent[0][2] - Vtro_ColorMath::XYZ2LabUnclipped(paperXyz, white10).b),
                  0.5);
        dialog.deleteDataSets();
    }
    {
        SCOPED_TRACE("spectra merged with Lab: the spectra weighed for 2 degrees");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dropped(dialog, {tinted, lab});
        EXPECT_EQ(dialog.observerMade(), 0);
        EXPECT_NEAR(dialog.papersSpread, Vtro_ColorMath::DeltaE2000(paper2, labPaper), 1e-9);
        KvVectorDataSet device{}, measured{};
        const int count = dialog.initDataSets(&device, &measured);
        ASSERT_EQ(count, int(rows.size()));
        ASSERT_EQ(measured.colorType, long('Lab '));
        // The cyan solid is the mean of its two readings: the spectrum's and the Lab file's.
        const auto sent = pull(measured, count, 3);
        EXPECT_NEAR(sent[3][0], (cyan2.L + 55) / 2, 1e-9);
        EXPECT_NEAR(sent[3][1], (cyan2.a - 37) / 2, 1e-9);
        EXPECT_NEAR(sent[3][2], (cyan2.b - 50) / 2, 1e-9);
        dialog.deleteDataSets();
    }
    {
        SCOPED_TRACE("spectra only: the engine weighs them for 10 degrees, and so are the papers");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dropped(dialog, {tinted, flat});
        EXPECT_EQ(dialog.observerMade(), 1);
        EXPECT_NEAR(dialog.papersSpread, Vtro_ColorMath::DeltaE2000(paper10, flat10), 1e-9);
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), int(rows.size()));
        EXPECT_EQ(measured.colorType, long('refl'));
        dialog.deleteDataSets();
    }
    {
        // A file's own Lab, D50/2 degree values, are compared with its spectra under the same
        // observer, whichever the profile is made for: a violet that looks another colour to
        // the 10 degree observer is no disagreement of the file's groups.
        SCOPED_TRACE("spectra beside their 2 degree Lab");
        const std::vector<double> violet =
            rounded(bands([](int nm) { return nm <= 450   ? 0.6
                                              : nm >= 660 ? 0.4
                                                          : 0.02; }));
        const colorLab violet2 = spectral(VtroGenColNS::Observer2Deg, violet);
        ASSERT_GT(
            Vtro_ColorMath::DeltaE2000(violet2, spectral(VtroGenColNS::Observer10Deg, violet)),
            Orvik3Profiling::paperTolerance);
        const QStringList bothSet = spectralSet + labFields().mid(1);
        QList<QStringList> bothRows = orviktest::characterisingRows(bothSet);
        for (int k = 0; k < 36; ++k)
            bothRows[3][5 + k] = QString::number(violet[size_t(k)], 'f', 4);
        bothRows[3][41] = QString::number(violet2.L, 'f', 4);
        bothRows[3][42] = QString::number(violet2.a, 'f', 4);
        bothRows[3][43] = QString::number(violet2.b, 'f', 4);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dropped(dialog, {writeCgats("both.txt", bothSet, bothRows)});
        EXPECT_EQ(dialog.observerMade(), 1);
        EXPECT_EQ(dialog.groupsDisagree, "");
    }
}

// A file that states no observer and whose Lab are the colours of its spectra under the 10
// degree observer only was made for it: the spectra are read all the same, and the user is
// told. Lab of the 2 degree observer beside the same spectra raise no such doubt.
TEST_F(ProfilingDialog, LabOfTheTenDegreeObserverOnlyAreADoubt)
{
    const auto lab = [](VtroGenColNS::Observer observer, const QStringList& row)
    {
        colorSpectrum reflectance(nullptr, 36, 380, 10);
        for (unsigned k = 0; k < 36; ++k)
            reflectance.setEntry(k, row[5 + int(k)].toFloat());
        return Vtro_ReflectanceReader(380, 36, 10, observer, VtroGenColNS::IllumD50)
            .lab(reflectance);
    };
    const QStringList spectralSet = cmykFields() + spectralFields(380, 730).mid(1);
    QList<QStringList> rows = orviktest::characterisingRows(spectralSet);
    // A cyan solid whose colour differs between the observers beyond the comparison's 2.0.
    ASSERT_EQ(rows[3].mid(1, 4), (QStringList{"100", "0", "0", "0"}));
    for (int k = 0; k < 36; ++k)
    {
        const int nm = 380 + 10 * k;
        rows[3][5 + k] = QString::number(nm <= 470   ? 0.7
                                         : nm >= 510 ? 0.03
                                                     : 0.7 - 0.67 * (nm - 470) / 40.0,
                                         'f', 4);
    }
    ASSERT_GT(Vtro_ColorMath::DeltaE2000(lab(VtroGenColNS::Observer2Deg, rows[3]),
                                         lab(VtroGenColNS::Observer10Deg, rows[3])),
              4.0);
    const QStringList fields = spectralSet + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    const QString doubt = "Files that state no observer, whose Lab or XYZ are the colours of their "
                          "spectra under the 10° observer only (not under 2°): their spectra are "
                          "read, for the observer the profile is made for: ";
    for (const auto observer : {VtroGenColNS::Observer10Deg, VtroGenColNS::Observer2Deg})
    {
        const bool ten = observer == VtroGenColNS::Observer10Deg;
        SCOPED_TRACE(ten ? "10 degree Lab" : "2 degree Lab");
        QList<QStringList> withLab = rows;
        for (QStringList& row : withLab)
        {
            const colorLab c = lab(observer, row);
            row << QString::number(c.L, 'f', 3) << QString::number(c.a, 'f', 3)
                << QString::number(c.b, 'f', 3);
        }
        const QString file = writeCgats(ten ? "ten.txt" : "two.txt", fields, withLab);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->text().contains(doubt + QFileInfo(file).fileName()), ten)
            << dialog.reasonLabel->text().toStdString();
        // The spectra are what is read, weighed for 2 degrees.
        KvVectorDataSet device{}, measured{};
        const int count = dialog.initDataSets(&device, &measured);
        ASSERT_EQ(count, int(rows.size()));
        ASSERT_EQ(measured.colorType, long('refl'));
        EXPECT_NEAR(pull(measured, count, 36)[3][0], 0.7, 1e-6);
        dialog.deleteDataSets();
    }
}

// A file that states the 10 degree observer, with spectra and the Lab of that observer: the
// spectra are read for the profile's observer, and the dialog says its own colours were set
// aside, however the observer is written.
TEST_F(ProfilingDialog, LabOfAStatedTenDegreeObserverGiveWayToTheSpectraSaid)
{
    const QStringList spectralSet = cmykFields() + spectralFields(380, 730).mid(1);
    QList<QStringList> rows = orviktest::characterisingRows(spectralSet);
    for (QStringList& row : rows)
    {
        colorSpectrum reflectance(nullptr, 36, 380, 10);
        for (unsigned k = 0; k < 36; ++k)
            reflectance.setEntry(k, row[5 + int(k)].toFloat());
        const colorLab c =
            Vtro_ReflectanceReader(380, 36, 10, VtroGenColNS::Observer10Deg, VtroGenColNS::IllumD50)
                .lab(reflectance);
        row << QString::number(c.L, 'f', 3) << QString::number(c.a, 'f', 3)
            << QString::number(c.b, 'f', 3);
    }
    const QString said = "Files whose Lab or XYZ are stated for another light or observer than "
                         "D50/2 degree: those colours are set aside, and their spectra are read "
                         "for the light and observer the profile is made for: ";
    const char* statements[] = {"OBSERVER \"10\"\n", "OBSERVER \"10_Degree\"\n",
                                "KEYWORD \"OBSERVER\"\nOBSERVER \"1964\"\n"};
    int n = 0;
    for (const char* statement : statements)
    {
        SCOPED_TRACE(statement);
        const QString file = writeCgats(QString("ten%1.txt").arg(n++),
                                        spectralSet + QStringList{"LAB_L", "LAB_A", "LAB_B"}, rows);
        QFile io(file);
        ASSERT_TRUE(io.open(QIODevice::ReadOnly));
        QByteArray text = io.readAll();
        io.close();
        text.insert(text.indexOf('\n') + 1, statement);
        ASSERT_TRUE(io.open(QIODevice::WriteOnly | QIODevice::Truncate));
        io.write(text);
        io.close();
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().contains(said + QFileInfo(file).fileName()))
            << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        const int count = dialog.initDataSets(&device, &measured);
        ASSERT_EQ(count, int(rows.size()));
        EXPECT_EQ(measured.colorType, long('refl'));
        dialog.deleteDataSets();
    }
}

// The program's English translators: the dialog as a user sees it.
using EnglishTranslators = orviktest::ProgramTranslators;

TEST_F(ProfilingDialog, RendersInEveryColourSpace)
{
    const EnglishTranslators english;
    ASSERT_TRUE(english.installed()) << "Orvik_en.qm missing in " << StageResourcesDir();
    QDir().mkpath(QString(TestShotsDir()));
    const char* names[] = {"ProfilingDialogCMYK.png", "ProfilingDialogRGB.png", "ProfilingDialogGray.png"};
    for (int space = 0; space < 3; ++space)
    {
        Orvik3Profiling dialog(nullptr, nullptr, space);
        dialog.DoSetReferenceFile({combinedLab("chart.txt", 4)});
        dialog.showPresetSettings(space != 2, false);
        const QImage image = dialog.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString file = QString(TestShotsDir()) + "/" + names[space];
        EXPECT_TRUE(image.save(file));
        const QRgb first = image.pixel(0, 0);
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; y += 3)
            for (int x = 0; x < image.width() && !coloured; x += 3)
                coloured = image.pixel(x, y) != first;
        EXPECT_TRUE(coloured) << names[space];
    }
}

TEST_F(ProfilingDialog, DropTargetReportsDroppedFilesAndTheDialogAddsNewOnes)
{
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    const QString chartFile = combinedLab("drop.txt", 3);
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(chartFile), QUrl("https://example.org/x.txt"), QUrl::fromLocalFile(chartFile)});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.dropTarget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QMimeData plain;
    plain.setText("no files");
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.dropTarget, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QSignalSpy dropped(dialog.dropTarget, &DropLabel::dropFile);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.dropTarget, &drop);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0][0].toStringList(), (QStringList{chartFile, QString(), chartFile}));
    // The dialog keeps each path once; the empty path of the web address is unreadable.
    EXPECT_EQ(dialog.inputFiles, QStringList{chartFile});
    EXPECT_EQ(dialog.ignoredWrongColorSpace + dialog.ignoredNotReadable, "\n");
}

TEST_F(ProfilingDialog, DeviceKindsGiveTheirDataSetTypes)
{
    struct Kind
    {
        int space;
        QStringList fields;
        long type;
        int channels;
    } kinds[] = {{1, {"RGB_R", "RGB_G", "RGB_B"}, long('RGB '), 3},
                 {1, {"CMY_C", "CMY_M", "CMY_Y"}, long('CMY '), 3},
                 {2, {"GRAY"}, long('GRAY'), 1}};
    for (const Kind& k : kinds)
    {
        QList<QStringList> rows;
        for (int i = 0; i < 3; ++i)
        {
            QStringList row{QString::number(i + 1)};
            for (qsizetype c = 0; c < k.fields.size(); ++c)
                row << QString::number(10 * i + c);
            rows << (row + QStringList{QString::number(80 - i), "1", "2"});
        }
        const QString combined =
            writeCgats("kind.txt", QStringList{"SAMPLE_ID"} + k.fields + QStringList{"LAB_L", "LAB_A", "LAB_B"}, rows);
        Orvik3Profiling dialog(nullptr, nullptr, k.space);
        dialog.DoSetReferenceFile({combined});
        ASSERT_EQ(dialog.inputFiles.size(), 1) << k.fields.join(' ').toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
        EXPECT_EQ(device.colorType, k.type);
        const auto values = pull(device, 3, k.channels);
        EXPECT_DOUBLE_EQ(values[2][size_t(k.channels) - 1], 20 + k.channels - 1);
        EXPECT_DOUBLE_EQ(pull(measured, 3, 3)[1][0], 79);

        // The same values in separate files.
        QList<QStringList> deviceRows, labRows;
        for (const QStringList& row : rows)
        {
            deviceRows << row.mid(0, 1 + k.fields.size());
            labRows << (row.mid(0, 1) + row.mid(1 + k.fields.size()));
        }
        Orvik3Profiling separate(nullptr, nullptr, k.space);
        separate.DoSetReferenceFile({writeCgats("kind_dev.txt", QStringList{"SAMPLE_ID"} + k.fields, deviceRows),
                                     writeCgats("kind_lab.txt", labFields(), labRows)});
        ASSERT_EQ(separate.initDataSets(&device, &measured), 3);
        EXPECT_EQ(device.colorType, k.type);
        EXPECT_DOUBLE_EQ(pull(device, 3, k.channels)[1][0], 10);
    }
}

// Lab written on a scale of 0 to 1 (every L* at most 1.5) is refused in the program's words,
// naming the file and its lightest patch, before the engine's check sees a black paper.
TEST_F(ProfilingDialog, LabOnAScaleOfOneIsRefusedNamingTheFile)
{
    const QStringList lab{"LAB_L", "LAB_A", "LAB_B"};
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({writeCgats("lab_fractions.txt", cmykFields() + lab,
                                          {{"1", "0", "0", "0", "100", "0.12", "0.001", "0.002"},
                                           {"2", "0", "0", "0", "0", "0.95", "0.004", "-0.02"}})});
    EXPECT_FALSE(dialog.pushButton->isEnabled());
    EXPECT_EQ(dialog.reasonLabel->text().toStdString(),
              "No profile can be made from these files: lab_fractions.txt: every L* of the file is at most 0.95 "
              "(patch 2), but L* runs from 0 to 100 and no paper is that dark: the Lab values look written on a "
              "scale of 0 to 1. Export the measurements again with L* from 0 to 100");
}

// XYZ measurements reach the engine as Lab under D50; a file whose Y lies above the white's
// 100 is refused with its scale.
TEST_F(ProfilingDialog, XyzMeasurementsBecomeLabUnderD50)
{
    // The D50 white itself, and half its luminance: L 100 and about 76.07, a and b near 0
    // (the library's white comes from the spectral tables, a little off the rounded one).
    const QStringList xyz{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    const QList<QStringList> rows{{"1", "0", "0", "0", "0", "96.422", "100", "82.521"},
                                  {"2", "0", "0", "0", "100", "48.211", "50", "41.2605"}};
    const QString combined = writeCgats("xyz.txt", cmykFields() + xyz, rows);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({combined});
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 2);
    EXPECT_EQ(measured.colorType, long('Lab '));
    auto lab = pull(measured, 2, 3);
    EXPECT_NEAR(lab[0][0], 100.0, 0.01);
    EXPECT_NEAR(lab[1][0], 76.07, 0.01);
    EXPECT_NEAR(lab[1][1], 0.0, 0.5);
    EXPECT_NEAR(lab[1][2], 0.0, 0.5);

    Orvik3Profiling separate(nullptr, nullptr, 0);
    separate.DoSetReferenceFile({deviceOnly("dev2.txt", 2),
                                 writeCgats("xyz_only.txt", QStringList{"SAMPLE_ID"} + xyz,
                                            {{"1", "96.422", "100", "82.521"}, {"2", "48.211", "50", "41.2605"}})});
    ASSERT_EQ(separate.initDataSets(&device, &measured), 2);
    lab = pull(measured, 2, 3);
    EXPECT_NEAR(lab[1][0], 76.07, 0.01);

    // Values on a scale above 100 (a luminance in cd/m², the white at Y 144) would all read
    // as L* 100 where they exceed it: refused naming the scale, before the engine's check.
    Orvik3Profiling absolute(nullptr, nullptr, 0);
    absolute.DoSetReferenceFile({writeCgats("xyz_cdm2.txt", cmykFields() + xyz,
                                            {{"1", "0", "0", "0", "0", "138.84768", "144", "118.83024"},
                                             {"2", "0", "0", "0", "100", "69.42384", "72", "59.41512"}})});
    ASSERT_FALSE(absolute.filesIncomplete);
    EXPECT_EQ(absolute.label_2->toolTip().toStdString(),
              "No profile can be made from these files: xyz_cdm2.txt: XYZ values up to Y 144 are read on the scale on which the perfect white has Y 100, and "
              "no print is lighter than that: absolute values (a luminance in cd/m²) must first be taken to the "
              "white (the white at Y 100); a CGATS file that says NORMALIZED_TO_Y_100 \"NO\" is so taken when it "
              "is read");
    EXPECT_FALSE(absolute.pushButton->isEnabled());

    // A brightened paper a little above the perfect white is a print, not another scale.
    Orvik3Profiling brightened(nullptr, nullptr, 0);
    brightened.DoSetReferenceFile({writeCgats("xyz_brightened.txt", cmykFields() + xyz,
                                              {{"1", "0", "0", "0", "0", "100.2789", "104", "85.82184"},
                                               {"2", "0", "0", "0", "100", "3.8569", "4", "3.30084"}})});
    EXPECT_EQ(brightened.label_2->toolTip().indexOf("XYZ values up to"), -1)
        << brightened.label_2->toolTip().toStdString();
    // And its paper keeps its L* above 100 (116 × 1.04^(1/3) - 16), as the same values read
    // from a CxF file: limited to 100, its shade was lost.
    ASSERT_EQ(brightened.initDataSets(&device, &measured), 2);
    lab = pull(measured, 2, 3);
    EXPECT_NEAR(lab[0][0], 101.53, 0.02);
    EXPECT_NEAR(lab[1][0], 116.0 * std::cbrt(0.04) - 16.0, 0.02);

    // One misread patch above Y 110 in a print whose paper lies below is named as a
    // misreading, not blamed on the file's scale; and taking such a file to its largest Y
    // (NORMALIZED_TO_Y_100 "NO") does not make the misreading its white.
    const QList<QStringList> spike{{"1", "0", "0", "0", "0", "86.7798", "90", "74.2689"},
                                   {"2", "0", "100", "0", "0", "125", "130", "105"},
                                   {"3", "0", "0", "0", "100", "3.8569", "4", "3.30084"}};
    const QString spiked = writeCgats("xyz_spike.txt", cmykFields() + xyz, spike);
    Orvik3Profiling misread(nullptr, nullptr, 0);
    misread.DoSetReferenceFile({spiked});
    EXPECT_EQ(misread.label_2->toolTip().toStdString(),
              "No profile can be made from these files: xyz_spike.txt: patch 2 (Y 130) lighter than the perfect "
              "white (Y 100) in a file whose paper has Y 90.0: misreadings, not a file of another scale; measure "
              "them again or leave them out");
    EXPECT_FALSE(misread.pushButton->isEnabled());
    {
        QFile file(spiked);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("CGATS.17\n", "CGATS.17\nNORMALIZED_TO_Y_100 \"NO\"\n");
        orviktest::writeFile(path("xyz_spike_no.txt"), text);
    }
    Orvik3Profiling toLargest(nullptr, nullptr, 0);
    toLargest.DoSetReferenceFile({path("xyz_spike_no.txt")});
    EXPECT_EQ(toLargest.label_2->toolTip().toStdString(),
              "No profile can be made from these files: xyz_spike_no.txt: patch 2 (Y 130) far lighter than the "
              "paper (Y 90.0), while the file's values are taken to its lightest patch (NORMALIZED_TO_Y_100 "
              "\"NO\"): misreadings, not the white; measure them again or leave them out");
    EXPECT_FALSE(toLargest.pushButton->isEnabled());
}

TEST_F(ProfilingDialog, PreviewsShowTheEnginesSeparation)
{
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.setDefaultValues();
    dialog.updateProfiler();
    ASSERT_NE(dialog.barScene, nullptr);
    EXPECT_EQ(dialog.graphicsView_3->scene(), dialog.barScene);
    EXPECT_EQ(dialog.barScene->sceneRect(), QRectF(-90, -180, 180, 180));
    EXPECT_EQ(dialog.curvesScene->sceneRect(), QRectF(0, -100, 100, 100));
    EXPECT_EQ(dialog.curvesScene->items().size(), 400);
    EXPECT_EQ(dialog.blackWidthScene->items().size(), 100); // the picture and 99 segments

    // The bars: the inks of a three-quarter grey from the engine's black generation.
    void* separation = KvGetProfilerSeparation_f(dialog.profiler);
    ASSERT_NE(separation, nullptr);
    const double in[3] = {75, 75, 75};
    double out[4] = {};
    ASSERT_EQ(KvDoTrafo_f(separation, in, out), 0);
    KvFreeKvTrafoRef_f(separation);
    QList<double> heights;
    const QList<QGraphicsItem*> items = dialog.barScene->items(Qt::AscendingOrder);
    ASSERT_EQ(items.size(), 4);
    for (int c = 0; c < 4; ++c)
    {
        const QRectF bar = items[c]->boundingRect().adjusted(0.5, 0.5, -0.5, -0.5); // without the pen
        EXPECT_DOUBLE_EQ(bar.left(), -90 + 45 * c);
        EXPECT_DOUBLE_EQ(bar.height(), std::abs(int(-out[c]) * 2)) << c;
    }
    EXPECT_GT(out[3], 0.0); // automatic black gives the grey some black

    // A new redraw replaces the scenes.
    QGraphicsScene* before = dialog.barScene;
    dialog.DoBarDiagram();
    EXPECT_NE(dialog.barScene, before);

    // Without the engine's functions the previews are drawn empty, never through a null
    // function.
    const auto separationOf = KvGetProfilerSeparation_f;
    const auto doTrafo = KvDoTrafo_f;
    const auto freeTrafo = KvFreeKvTrafoRef_f;
    KvGetProfilerSeparation_f = nullptr;
    KvDoTrafo_f = nullptr;
    KvFreeKvTrafoRef_f = nullptr;
    dialog.DoBarDiagram();
    dialog.DoCurvesGraphic();
    KvGetProfilerSeparation_f = separationOf;
    KvDoTrafo_f = doTrafo;
    KvFreeKvTrafoRef_f = freeTrafo;
    EXPECT_EQ(dialog.barScene->items().size(), 4);
    for (QGraphicsItem* bar : dialog.barScene->items())
        EXPECT_EQ(bar->boundingRect().adjusted(0.5, 0.5, -0.5, -0.5).height(), 0.0);
    EXPECT_EQ(dialog.curvesScene->items().size(), 400);
}

// RGB values follow the file's own scale: a file beginning with CTI3 holds percentages,
// which reach the engine on its scale of 0 to 255; a file that names no scale is read as
// 0 to 255, and when all its values lie at or below 100 the dialog says so (read that way,
// it has no paper, and the engine's check says that too, before Create).
TEST_F(ProfilingDialog, RgbScaleFollowsTheFile)
{
    const QStringList fields{"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B", "LAB_L", "LAB_A", "LAB_B"};
    // (Cyan, magenta and yellow, each channel alone below its full value, tell the
    // channels apart.)
    const QList<QStringList> rows{{"1", "100", "100", "100", "95", "0", "0"},
                                  {"2", "50", "0", "20", "40", "30", "10"},
                                  {"3", "0", "100", "100", "55", "-37", "-50"},
                                  {"4", "100", "0", "100", "48", "74", "-3"},
                                  {"5", "100", "100", "0", "89", "-5", "93"}};
    const QString plain = writeCgats("plain.txt", fields, rows);
    const QString cti3 = path("argyll.ti3");
    {
        QFile in(plain), out(cti3);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write("CTI3   \n\nDESCRIPTOR \"percent RGB\"\n" + in.readAll());
    }
    // A CxF file says its RGB values are percentages by their MaxRange.
    QByteArray cxf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/"
                     "CxF3-core\">\n<cc:Resources>\n<cc:ObjectCollection>\n";
    for (const QStringList& row : rows)
        cxf += "<cc:Object ObjectType=\"Target\" Name=\"P" + row[0].toUtf8() + "\" Id=\"" + row[0].toUtf8() +
               "\"><cc:ColorValues><cc:ColorCIELab ColorSpecification=\"lab\"><cc:L>" + row[4].toUtf8() +
               "</cc:L><cc:A>" + row[5].toUtf8() + "</cc:A><cc:B>" + row[6].toUtf8() +
               "</cc:B></cc:ColorCIELab></cc:ColorValues><cc:DeviceColorValues><cc:ColorRGB ColorSpecification=\"dev\">"
               "<cc:MaxRange>100</cc:MaxRange><cc:R>" + row[1].toUtf8() + "</cc:R><cc:G>" + row[2].toUtf8() +
               "</cc:G><cc:B>" + row[3].toUtf8() + "</cc:B></cc:ColorRGB></cc:DeviceColorValues></cc:Object>\n";
    cxf += "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification Id=\"lab\">"
           "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</cc:Observer>"
           "</cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType>"
           "</cc:MeasurementSpec></cc:ColorSpecification>\n<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec>"
           "<cc:GeometryChoice><cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec>"
           "</cc:ColorSpecification>\n</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
    const QString percentCxf = path("percent.cxf");
    {
        QFile out(percentCxf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(cxf);
    }
    const QString notice = "RGB values all between 0 and 100, read on the scale 0 to 255 (percentages need a file "
                           "that says so, such as one beginning with CTI3): \n";
    const struct
    {
        QString file;
        double scale;
        QString toolTip;
    } cases[] = {{cti3, 2.55, QString()},
                 {percentCxf, 2.55, QString()},
                 {plain, 1.0,
                  "No profile can be made from these files: profiler data: device set: none of its 5 patches is "
                  "the paper (no ink in every channel), which the step relies on\n"
                      + notice + plain + "\n"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 1);
        dialog.DoSetReferenceFile({c.file});
        ASSERT_FALSE(dialog.filesIncomplete);
        EXPECT_EQ(dialog.label_2->toolTip(), c.toolTip);
        EXPECT_EQ(dialog.pushButton->isEnabled(), c.toolTip.isEmpty());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 5);
        EXPECT_EQ(device.colorType, long('RGB '));
        const auto rgb = pull(device, 5, 3);
        EXPECT_DOUBLE_EQ(rgb[0][0], 100 * c.scale);
        EXPECT_DOUBLE_EQ(rgb[1][0], 50 * c.scale);
        EXPECT_DOUBLE_EQ(rgb[1][2], 20 * c.scale);
        dialog.deleteDataSets();
    }
    // A value above 100 shows the file is on the 0 to 255 scale: no word.
    Orvik3Profiling dialog(nullptr, nullptr, 1);
    dialog.DoSetReferenceFile({writeCgats("bytes.txt", fields,
                                          {{"1", "255", "255", "255", "95", "0", "0"}, rows[1],
                                           {"3", "0", "255", "255", "55", "-37", "-50"},
                                           {"4", "255", "0", "255", "48", "74", "-3"},
                                           {"5", "255", "255", "0", "89", "-5", "93"}})});
    EXPECT_TRUE(dialog.label_2->toolTip().isEmpty()) << dialog.label_2->toolTip().toStdString();

    // A file of percentages with a value beyond 100 (written on 0 to 255), or with every value
    // within 0 to 1 (fractions), is refused quoting the value as the file holds it, not as
    // scaled for the engine. Fractions are refused for every kind of device value (a grey
    // ramp read as percentages would fit its own data and pass); the same rows in a file
    // that names no scale are read as fractions, with a word.
    const QStringList lab{"LAB_L", "LAB_A", "LAB_B"};
    const struct
    {
        const char* name;
        int colorSpace;
        QStringList fields;
        QList<QStringList> rows;
        const char* refusal;
        const char* readAsFractions; // the word for the same rows in a file of no scale
    } offScale[] = {
        {"bytes.ti3",
         1,
         fields,
         {rows[0], {"2", "50", "255.00", "20", "40", "30", "10"}, rows[2]},
         "bytes.ti3: patch 2, field RGB_G: 255 is not within 0 to 100, the scale of RGB values in a file that begins "
         "with CTI1, CTI2 or CTI3 (percentages)",
         nullptr},
        {"fractions.ti3",
         1,
         fields,
         {{"1", "1.0", "1", "1", "95", "0", "0"}, {"2", "0.5", "0", "0.2", "40", "30", "10"},
          {"3", "0", "1", "1", "55", "-37", "-50"}},
         "fractions.ti3: every RGB value lies within 0 to 1 (the largest is 1), a scale of fractions, but the RGB "
         "values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)",
         "RGB values all between 0 and 1, read as fractions (1 for 255)"},
        {"cmyk.ti3",
         0,
         QStringList{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"} + lab,
         {{"1", "0", "0", "0", "0", "95", "0", "0"},
          {"2", "0.2423", "0.5282", "0", "0.7913", "45.21", "9.47", "-12.84"},
          {"3", "0.9", "0.9", "0.9", "0", "20", "0", "0"}},
         "cmyk.ti3: every CMYK value lies within 0 to 1 (the largest is 0.9), a scale of fractions, but the CMYK "
         "values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)",
         "CMYK values all between 0 and 1, read as fractions (1 for 100 %)"},
        {"cmy.ti3",
         1,
         QStringList{"SAMPLE_ID", "CMY_C", "CMY_M", "CMY_Y"} + lab,
         {{"1", "0", "0", "0", "95", "0", "0"}, {"2", "0.5", "0.25", "0", "60", "-20", "-10"},
          {"3", "1", "1", "1", "20", "0", "0"}},
         "cmy.ti3: every CMY value lies within 0 to 1 (the largest is 1), a scale of fractions, but the CMY "
         "values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)",
         "CMY values all between 0 and 1, read as fractions (1 for 100 %)"},
        {"grey.ti3",
         2,
         QStringList{"SAMPLE_ID", "GRAY_K"} + lab,
         {{"1", "0", "95", "0", "0"}, {"2", "0.734694", "30", "0", "0"}, {"3", "0.265", "67", "0", "0"}},
         "grey.ti3: every GRAY_K value lies within 0 to 1 (the largest is 0.734694), a scale of fractions, but the "
         "GRAY_K values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)",
         "Grey values all between 0 and 1, read as fractions (1 for 100 %)"},
        // Video grey (100 = white) is judged by the value the file writes, not by the ink it
        // stands for.
        {"white.ti3",
         2,
         QStringList{"SAMPLE_ID", "GRAY_W"} + lab,
         {{"1", "1", "95", "0", "0"}, {"2", "0.265", "30", "0", "0"}, {"3", "0.5", "50", "0", "0"}},
         "white.ti3: every GRAY_W value lies within 0 to 1 (the largest is 1), a scale of fractions, but the "
         "GRAY_W values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)",
         nullptr},
    };
    for (const auto& c : offScale)
    {
        SCOPED_TRACE(c.name);
        const QString noScale = writeCgats(QString(c.name) + ".txt", c.fields, c.rows);
        const QString cti3File = path(c.name);
        {
            QFile in(noScale), out(cti3File);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write("CTI3   \n\nDESCRIPTOR \"device values off the percent scale\"\n" + in.readAll());
        }
        Orvik3Profiling percent(nullptr, nullptr, c.colorSpace);
        percent.DoSetReferenceFile({cti3File});
        ASSERT_FALSE(percent.filesIncomplete);
        EXPECT_EQ(percent.label_2->toolTip(), "No profile can be made from these files: " + QString(c.refusal));
        EXPECT_FALSE(percent.pushButton->isEnabled());
        if (!c.readAsFractions)
            continue;
        Orvik3Profiling fractions(nullptr, nullptr, c.colorSpace);
        fractions.DoSetReferenceFile({noScale});
        ASSERT_FALSE(fractions.filesIncomplete);
        const QString toolTip = fractions.label_2->toolTip();
        EXPECT_TRUE(toolTip.contains(QString(c.readAsFractions) + ": \n" + noScale)) << toolTip.toStdString();
        EXPECT_FALSE(toolTip.contains("a scale of fractions")) << toolTip.toStdString();
    }
}

// A file whose measurements are all "nan" is refused with its reason, as every other
// refused file: it is no device-only file waiting for its measurements.
TEST_F(ProfilingDialog, FileWithoutReadableMeasurementsIsRefusedWithItsReason)
{
    QList<QStringList> rows;
    for (int i = 0; i < 4; ++i)
        rows << QStringList{QString::number(i + 1), QString::number(i * 10), "0", "0", "0", "nan", "nan", "nan"};
    const QString nan = writeCgats("nan.txt", cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"}, rows);
    const QString reason = "Ignored files (no readable values, e.g. all \"nan\"): \n" + nan + "\n";

    Orvik3Profiling alone(nullptr, nullptr, 0);
    alone.DoSetReferenceFile({nan});
    EXPECT_TRUE(alone.inputFiles.isEmpty());
    EXPECT_FALSE(alone.separateFiles);
    EXPECT_EQ(alone.label_2->toolTip(), reason);
    EXPECT_FALSE(alone.label_2->pixmap().isNull()) << "the warning sign shows";
    EXPECT_EQ(alone.lineEdit_2->text(), "noData.icc");
    EXPECT_TRUE(alone.filesIncomplete);

    // After a good chart, the same reason.
    const QString chart = combinedLab("chart.txt", 4, 0, true);
    Orvik3Profiling after(nullptr, nullptr, 0);
    after.DoSetReferenceFile({chart, nan});
    EXPECT_EQ(after.inputFiles, QStringList{chart});
    EXPECT_EQ(after.label_2->toolTip(), reason);
}

namespace {

// A combined chart of n patches written as short lines, with the file's size.
QString writeLargeChart(const QString& file, int patches)
{
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
              "END_DATA_FORMAT\nNUMBER_OF_SETS " + QByteArray::number(patches) + "\nBEGIN_DATA\n");
    QByteArray block;
    for (int i = 0; i < patches; ++i)
    {
        block += QByteArray::number(i + 1) + ' ' + QByteArray::number(i % 101) + ' ' + QByteArray::number(i / 101 % 101)
                 + " 0 0 50 0 0\n";
        if (block.size() > (1 << 20))
            out.write(std::exchange(block, QByteArray()));
    }
    out.write(block);
    out.write("END_DATA\n");
    return file;
}

} // namespace

// A large file is read once, off the window's thread: the window answers events while it
// is read, a cancel ends the reading, and later questions are answered from the reading.
TEST_F(ProfilingDialog, LargeFilesAreReadOnceWhileTheWindowAnswers)
{
    // About 2 MiB of short lines: above the size the dialog reads on its own thread, and
    // every one of the 101 x 101 device values (the rest repeat them).
    const QString big = writeLargeChart(path("big.txt"), 100000);
    const qint64 size = QFileInfo(big).size();
    ASSERT_GT(size, 2 * Orvik3Profiling::backgroundReadBytes);
    ASSERT_LT(size, colorIO::maxFileBytes);

    // An event posted before the drop is answered while the file is being read (the work
    // count: events handled during the reading).
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    int answeredWhileReading = 0;
    QMetaObject::invokeMethod(
        &dialog, [&] { answeredWhileReading += dialog.isReading() ? 1 : 0; }, Qt::QueuedConnection);
    dialog.DoSetReferenceFile({big});
    EXPECT_EQ(answeredWhileReading, 1);
    EXPECT_FALSE(dialog.isReading());
    EXPECT_EQ(dialog.inputFiles, QStringList{big});
    EXPECT_FALSE(dialog.filesIncomplete);

    // The file changes on disk: the dialog's questions keep to what it read.
    {
        QFile out(big);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("no longer a chart\n");
    }
    KvVectorDataSet device{}, measured{};
    EXPECT_EQ(dialog.initDataSets(&device, &measured), 101 * 101);
    dialog.deleteDataSets();

    // A cancel before the reading ends: the file is ignored with that reason, and read
    // anew when it is dropped again.
    const QString second = writeLargeChart(path("second.txt"), 100000);
    Orvik3Profiling cancelled(nullptr, nullptr, 0);
    QMetaObject::invokeMethod(&cancelled, [&] { cancelled.cancelReading(); }, Qt::QueuedConnection);
    cancelled.DoSetReferenceFile({second});
    EXPECT_TRUE(cancelled.inputFiles.isEmpty());
    EXPECT_EQ(cancelled.ignoredCancelled, second + "\n");
    EXPECT_EQ(cancelled.label_2->toolTip(), "Ignored files (reading cancelled): \n" + second + "\n");
    cancelled.DoSetReferenceFile({second});
    EXPECT_EQ(cancelled.inputFiles, QStringList{second});

    // The busy box of a long reading: its text, its running bar and Cancel, drawn.
    std::unique_ptr<QProgressDialog> box(cancelled.newReadingBox());
    EXPECT_TRUE(box->isModal());
    box->resize(360, 120);
    box->show();
    QCoreApplication::processEvents();
    const QImage image = box->grab().toImage();
    QDir().mkpath(TestShotsDir());
    EXPECT_TRUE(image.save(QTestShot("ReadingBox.png")));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << "text, bar and button are drawn";
    QSignalSpy cancels(box.get(), &QProgressDialog::canceled);
    auto* button = box->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Cancel");
    button->click();
    EXPECT_EQ(cancels.size(), 1);
}

namespace {

// The characterising patches of the inks given (and the mixes) as CxF3 objects numbered from
// first on, their elements under prefix ("cc:" or none): a flat reflectance spectrum (times
// scale) under each of the spectral entries, Lab under labEntry where one is given, and the
// CMYK values under deviceEntry.
QByteArray cxfCharacterising(const char* inks, int first, const QByteArray& prefix, const QByteArrayList& spectralEntries,
                             const QByteArray& deviceEntry, double scale = 1.0, const QByteArray& labEntry = {},
                             double paperL = 95.0)
{
    QByteArray text;
    const QByteArray& p = prefix;
    for (const QStringList& row : orviktest::characterisingRows(
             {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B", "SPECTRUM"}, first, false,
             paperL, scale, inks))
    {
        const QByteArray id = row[0].toUtf8();
        text += "<" + p + "Object ObjectType=\"Target\" Name=\"P" + id + "\" Id=\"" + id + "\"><" + p + "ColorValues>";
        if (!labEntry.isEmpty())
            text += "<" + p + "ColorCIELab ColorSpecification=\"" + labEntry + "\"><" + p + "L>" + row[5].toUtf8() + "</" + p +
                    "L><" + p + "A>" + row[6].toUtf8() + "</" + p + "A><" + p + "B>" + row[7].toUtf8() + "</" + p + "B></" + p +
                    "ColorCIELab>";
        for (const QByteArray& entry : spectralEntries)
        {
            text += "<" + p + "ReflectanceSpectrum ColorSpecification=\"" + entry + "\" StartWL=\"380\" Increment=\"10\">";
            for (int k = 0; k < 36; ++k)
                text += (k ? " " : "") + row[8].toUtf8();
            text += "</" + p + "ReflectanceSpectrum>";
        }
        text += "</" + p + "ColorValues><" + p + "DeviceColorValues><" + p + "ColorCMYK ColorSpecification=\"" + deviceEntry +
                "\">";
        const char* const inkNames[] = {"Cyan", "Magenta", "Yellow", "Black"};
        for (int c = 0; c < 4; ++c)
            text += "<" + p + inkNames[c] + ">" + row[1 + c].toUtf8() + "</" + p + inkNames[c] + ">";
        text += "</" + p + "ColorCMYK></" + p + "DeviceColorValues></" + p + "Object>\n";
    }
    return text;
}

QString writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return file;
}

// A CMYK chart as Argyll writes it after reading spectra: CTI3, SPECTRAL_NORM 100 and
// spectra in percent (sample k of patch i is 80 - 2 i + 0.5 k), with XYZ and Lab beside
// them when withCie is set (spec2cie's form); header is the line of the spectral norm. The
// characterising patches follow them.
constexpr int kCharacterising = 19; // characterisingRows without the paper
// With withCie, XYZ and Lab beside the spectra: the spectra's own (D50, 2 degrees), or where
// cieOfSpectra is false a colour of none of them (XYZ 70 72 60, Lab 88 0 5).
QByteArray argyllSpectral(int patches, bool withCie,
                          const QByteArray& header = "SPECTRAL_NORM \"100.000000\"",
                          bool cieOfSpectra = true)
{
    // COLOR_REP names the Lab only where the fields hold it.
    QByteArray text =
        "CTI3   \n\nDESCRIPTOR \"Argyll Calibration Target chart information 3\"\n"
        "ORIGINATOR \"Argyll chartread\"\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"" +
        QByteArray(withCie ? "CMYK_LAB" : "CMYK") +
        "\"\nSPECTRAL_BANDS \"36\"\nSPECTRAL_START_NM \"380.000000\"\nSPECTRAL_END_NM "
        "\"730.000000\"\n" +
        header + "\n\nNUMBER_OF_FIELDS " + (withCie ? "47" : "41") +
        "\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
    for (int nm = 380; nm <= 730; nm += 10)
        text += " SPEC_" + QByteArray::number(nm);
    if (withCie)
        text += " XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B";
    text += " \nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " + QByteArray::number(patches + kCharacterising) + "\nBEGIN_DATA\n";
    for (int i = 0; i < patches; ++i)
    {
        text += QByteArray::number(i + 1) + ' ' + QByteArray::number(i * 10) + " 0 0 0";
        for (int k = 0; k < 36; ++k)
            text += ' ' + QByteArray::number(80 - 2 * i + 0.5 * k);
        if (withCie && !cieOfSpectra) text += " 70 72 60 88 0 5";
        if (withCie && cieOfSpectra)
        {
            colorSpectrum reflectance(nullptr, 36, 380, 10);
            for (unsigned k = 0; k < 36; ++k)
                reflectance.setEntry(k, float((80 - 2 * i + 0.5 * k) / 100.0));
            colorSpectrum x, y, z;
            for (int c = 0; c < 3; ++c)
                (c == 0   ? x
                 : c == 1 ? y
                          : z) =
                    Vtro_ColorMath::calcObserverSpectrum(
                        VtroGenColNS::Observer2Deg, static_cast<VtroMathNS::ObserverChannel>(c));
            const colorXYZ xyz = Vtro_ColorMath::remissiveSpectrum2XYZ(
                x, y, z, reflectance,
                Vtro_ColorMath::calcIlluminantSpectrum(VtroGenColNS::IllumD50));
            const colorLab lab =
                Vtro_ColorMath::XYZ2LabUnclipped(xyz, colorXYZ(96.422, 100.0, 82.521));
            for (const double v : {xyz.X, xyz.Y, xyz.Z, lab.L, lab.a, lab.b})
                text += ' ' + QByteArray::number(v, 'f', 4);
        }
        text += " \n";
    }
    QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    for (int nm = 380; nm <= 730; nm += 10)
        fields << QStringLiteral("SPEC_%1").arg(nm);
    if (withCie)
        fields << QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z", "LAB_L", "LAB_A", "LAB_B"};
    text += orviktest::characterisingLines(fields, patches + 1, false, 85.0, QStringLiteral(" "), 100.0);
    return text + "END_DATA\n";
}

} // namespace

// Lab relative to the paper white, as instruments export it on request: read as absolute it
// would make every colour off by the paper's distance from the light's white, so the file is
// refused with its own statement; a statement of absolute values is read as before.
TEST_F(ProfilingDialog, LabRelativeToThePaperIsRefusedWithTheStatement)
{
    const QString refused = "Ignored files (Lab or XYZ relative to the paper white, whose own values the file does "
                            "not give, and no spectra to compute absolute values from): %1 (\"%2\")";
    const QString clashRefused =
        "Ignored files (Lab or XYZ whose white base is stated both relative to the paper and "
        "absolute, and no spectra to compute absolute values from): %1 (\"%2\")";
    const auto withHeader = [](const QString& file, const QString& lines)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        text.insert(text.indexOf(QLatin1Char('\n')) + 1, lines);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return file;
    };
    const QByteArray rows = "1,0,0,0,0,100,0,0\n"
                            + orviktest::characterisingLines(cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"}, 2,
                                                             false, 100.0, QStringLiteral(","));
    const struct
    {
        const char* name;
        QString header;     // for a CGATS file of 6 patches; empty for a table
        QByteArray table;   // an instrument's table with the lines above it
        const char* stated; // the statement refused, or null when the file is read
        bool clash = false; // refused for a relative and an absolute statement
    } cases[] = {
        {"sourceRel.txt",
         "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle=2\u00b0\tWhiteBase=Rel\tFilter="
         "No\"\n",
         {},
         "WhiteBase=Rel"},
        {"sourceRelative.txt",
         "MEASUREMENT_SOURCE \"Illumination = D50; WhiteBase = Relative\"\n",
         {},
         "WhiteBase=Relative"},
        {"keyword.txt",
         "KEYWORD \"WHITE_BASE\"\nWHITE_BASE \"Relative\"\n",
         {},
         "WHITE_BASE Relative"},
        {"keywordAbs.txt", "KEYWORD \"WHITE_BASE\"\nWHITE_BASE \"Absolute\"\n", {}, nullptr},
        // The white the values are based on, named alone, is the paper's: relative.
        {"sourcePaper.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50 WhiteBase=Paper\"\n",
         {},
         "WhiteBase=Paper"},
        {"keywordMedia.txt", "WHITE_BASE \"Media\"\n", {}, "WHITE_BASE Media"},
        {"preambleSubstrate.csv",
         {},
         "Illuminant,D50\nWhite Base,Substrate\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "White Base,Substrate"},
        {"preamble.csv",
         {},
         "Instrument,Spectro-x\nIlluminant,D50\nObserver,2 Degree\nWhite Base,Relative (Paper)\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "White Base,Relative (Paper)"},
        {"preambleTabs.txt",
         {},
         "White base:\tRelative\n\nID\tC\tM\tY\tK\tL*\ta*\tb*\n" +
             QByteArray(rows).replace(',', '\t'),
         "White base:\tRelative"},
        {"preambleAbs.csv",
         {},
         "Illuminant,D50\nWhite Base,Absolute\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         nullptr},
        {"preambleQuoted.csv",
         {},
         "\"Instrument\",\"FD-x\"\n\"White Base\",\"Relative (Paper)\"\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "White Base,Relative (Paper)"},
        // A relative and an absolute statement, in either order and in any of their words, are
        // refused naming both.
        {"sourceAbsKeywordRel.txt",
         "MEASUREMENT_SOURCE \"Illumination=D50 WhiteBase=Abs\"\nWHITE_BASE \"Relative\"\n",
         {},
         "MEASUREMENT_SOURCE WhiteBase=Abs / WHITE_BASE Relative",
         true},
        {"keywordAbsSourceRel.txt",
         "WHITE_BASE \"ABS\"\nMEASUREMENT_SOURCE \"Illumination=D50 WhiteBase=paper-relative\"\n",
         {},
         "WHITE_BASE ABS / MEASUREMENT_SOURCE WhiteBase=paper-relative",
         true},
        {"mediaRelative.txt",
         "WHITE_BASE \"Media relative\"\nMEASUREMENT_SOURCE \"WhiteBase: absolute\"\n",
         {},
         "WHITE_BASE Media relative / MEASUREMENT_SOURCE WhiteBase=absolute",
         true},
        {"preambleBoth.csv",
         {},
         "White Base,Absolute\nWhite Base,Relative (Paper)\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "White Base,Absolute / White Base,Relative (Paper)",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString file = c.table.isEmpty() ? withHeader(combinedLab(c.name, 6, 0, true), c.header) : writeBytes(path(c.name), c.table);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        if (c.stated)
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            EXPECT_EQ(dialog.reasonLabel->text(),
                      (c.clash ? clashRefused : refused)
                          .arg(c.name, QString::fromUtf8(c.stated).simplified()));
            EXPECT_FALSE(dialog.pushButton->isEnabled());
        }
        else
        {
            EXPECT_EQ(dialog.inputFiles, QStringList{file});
            EXPECT_EQ(dialog.reasonLabel->text(), "");
        }
    }

    // Spectra are read as they are, whatever the file says of its Lab.
    const QString spectra = withHeader(spectralOnly("spectra.txt", 6, 380, 730, true, 0, true),
                                       "MEASUREMENT_SOURCE \"Illumination=D50 WhiteBase=Rel\"\n");
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({spectra});
    EXPECT_EQ(dialog.inputFiles, QStringList{spectra});
}


// Argyll's spectral files (chartread -s, spec2cie) give the engine reflectances from 0 to
// 1: SPECTRAL_NORM is honoured; spectra in percent without it are read by their range,
// and the dialog says so.
TEST_F(ProfilingDialog, ArgyllSpectraReachTheEngineAsReflectances)
{
    const struct
    {
        QString file;
        QString shown;
    } cases[] = {
        {writeBytes(path("chartread.ti3"), argyllSpectral(3, false)), QString()},
        // spec2cie's XYZ and Lab beside the spectra, the spectra's own: the spectra are read.
        {writeBytes(path("spec2cie.ti3"), argyllSpectral(3, true)), QString()},
        // Without SPECTRAL_NORM a CTI3 file's spectra are its maker's percentages: no doubt.
        {writeBytes(path("nonorm.ti3"), argyllSpectral(3, false, "KEYWORD \"SPECTRAL_NORM\"")),
         QString()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({c.file});
        ASSERT_FALSE(dialog.filesIncomplete);
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->isHidden(), c.shown.isEmpty());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 3 + kCharacterising);
        EXPECT_EQ(measured.colorType, long('refl'));
        const auto spectra = pull(measured, 3 + kCharacterising, 36);
        EXPECT_NEAR(spectra[0][0], 0.80, 1e-6);
        EXPECT_NEAR(spectra[0][35], 0.975, 1e-6);
        EXPECT_NEAR(spectra[2][10], 0.81, 1e-6);
        dialog.deleteDataSets();
    }

    // spec2cie for D65 and the 10 degree observer: XYZ and Lab stated for that light (by the
    // white point, or by ILLUMINANT and OBSERVER) are set aside, and the spectra read, the
    // dialog naming what the file stated. Without the spectra the file is refused naming its
    // light.
    {
        QFile fixture(QTestData("cgats/argyll_d65_10_observer.ti3"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray white = fixture.readAll();
        QByteArray keywords = white;
        keywords.replace("ILLUMINANT_WHITE_POINT_XYZ \"0.948111 1.000000 1.073046\"",
                         "ILLUMINANT \"D65\"\nOBSERVER \"10\"");
        ASSERT_NE(keywords, white);
        for (const QString& file : {writeBytes(path("argyll_d65_white.ti3"), white),
                                    writeBytes(path("argyll_d65_keywords.ti3"), keywords)})
        {
            SCOPED_TRACE(file.toStdString());
            Orvik3Profiling dialog(nullptr, nullptr, 0);
            dialog.show();
            dialog.DoSetReferenceFile({file});
            EXPECT_EQ(dialog.inputFiles, QStringList{file})
                << dialog.reasonLabel->text().toStdString();
            EXPECT_EQ(dialog.reasonLabel->text(),
                      "Files whose Lab or XYZ are stated for another light or observer than "
                      "D50/2 degree: those colours are set aside, and their spectra are read for "
                      "the light and observer the profile is made for: " +
                          QFileInfo(file).fileName() + " (D65, 10 degree)");
            EXPECT_TRUE(dialog.pushButton->isEnabled());
            KvVectorDataSet device{}, measured{};
            ASSERT_EQ(dialog.initDataSets(&device, &measured), 247)
                << "250 rows, repeated device values merged";
            EXPECT_EQ(measured.colorType, long('refl'));
            EXPECT_NEAR(pull(measured, 247, 36)[0][0], 0.614107, 1e-6);
            dialog.deleteDataSets();
        }
    }

    // XYZ and Lab beside the spectra that are no colours of them (computed for a 2012 observer,
    // say): one group would be lost, so the file is refused before Create, in the engine's
    // words, with the lights and observers weighed: those stated, else D50 or D65 with either
    // observer; never as a patch measured twice. Stated for another light the file names,
    // they are compared under it, and Lab given as LCh is compared as the Lab it stands for.
    // The Lab fields named LCH_L, LCH_C, LCH_H, the XYZ left out.
    const auto asLch = [](const QByteArray& text)
    {
        QByteArray out;
        bool inData = false;
        for (QByteArray line : text.split('\n'))
        {
            inData = inData ? line != "END_DATA" : line == "BEGIN_DATA";
            if (inData && line != "BEGIN_DATA" && !line.isEmpty())
            {
                QByteArrayList cells = line.simplified().split(' ');
                cells.remove(cells.size() - 6, 3);
                line = cells.join(' ');
            }
            out += line + '\n';
        }
        out.replace(" XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B", " LCH_L LCH_C LCH_H");
        out.replace("NUMBER_OF_FIELDS 47", "NUMBER_OF_FIELDS 44");
        return out.chopped(1);
    };
    // The same as a tab-separated table with its light in the lines above it: the spectra
    // headed "380nm".."730nm", the Lab "L*", "a*", "b*".
    const auto asTable = [](const QByteArray& text)
    {
        QByteArray table = "Illuminant: D65\tObserver: 10\xc2\xb0\n\nSample\tC\tM\tY\tK";
        for (int nm = 380; nm <= 730; nm += 10)
            table += '\t' + QByteArray::number(nm) + "nm";
        table += "\tL*\ta*\tb*\n";
        bool inData = false;
        for (const QByteArray& line : text.split('\n'))
        {
            if (line == "END_DATA") break;
            if (inData)
            {
                QByteArrayList cells = line.simplified().split(' ');
                cells.remove(cells.size() - 6, 3); // the XYZ
                table += cells.join('\t') + '\n';
            }
            inData = inData || line == "BEGIN_DATA";
        }
        return table;
    };
    const struct
    {
        const char* header;
        bool lch;
        const char* under;
        const char* colours; // the group compared with the spectra, as named
        const char* difference;
    } apartCases[] = {
        {"", false, "D50 or D65, 2 or 10 degree", "XYZ_X..XYZ_Z (70 72 60)", "6.21"},
        {"ILLUMINANT \"D50\"\nOBSERVER \"2\"\n", false, "D50, 2 degree", "XYZ_X..XYZ_Z (70 72 60)",
         "6.21"},
        {"ILLUMINANT \"D65\"\nOBSERVER \"10\"\n", false, "D65, 10 degree",
         "XYZ_X..XYZ_Z (70 72 60)", "9.24"},
        {"", true, "D50 or D65, 2 or 10 degree", "LCH_L..LCH_H (Lab 88 0 0)", "5.85"},
        {"ILLUMINANT \"D65\"\nOBSERVER \"10\"\n", true, "D65, 10 degree",
         "LCH_L..LCH_H (Lab 88 0 0)", "5.85"},
        {nullptr, false, "D65, 10 degree", "L*..b* (88 0 5)", "4.98"},
    };
    for (const auto& c : apartCases)
    {
        SCOPED_TRACE(std::string(c.under) + (c.lch ? ", LCh" : "") + (c.header ? "" : ", table"));
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const QByteArray text = argyllSpectral(
            3, true, (c.header ? c.header : "") + QByteArray("SPECTRAL_NORM \"100.000000\""),
            false);
        const std::string name = c.header ? "apart.ti3" : "apart.txt";
        dialog.DoSetReferenceFile(
            {writeBytes(path(QString::fromStdString(name)), !c.header ? asTable(text)
                                                            : c.lch   ? asLch(text)
                                                                      : text)});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(
            dialog.reasonLabel->text().toStdString(),
            "Ignored files (Lab or XYZ values that are not the colour of the file's own spectra "
            "under the "
            "light and observer it states, or under D50 or D65 with the 2 or 10 degree observer "
            "where it "
            "states none: computed for another light or observer, such as a 2012 observer, that "
            "the file "
            "does not state): " +
                name + " (compared under " + c.under + ": " + name + ": patch 1, the fields " +
                (c.header ? "SPEC_380..SPEC_730" : "380nm..730nm") + " (Lab 95.59 1.42 3.77) and " +
                c.colours + " give different colours (CIEDE2000 " + c.difference +
                "); one measured set would be read, and the other lost)");
    }
    // Lab given as LCh for a light stated in ways that disagree cannot be compared: it is set
    // aside beside the spectra and named, as Lab is.
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const QString file = writeBytes(
            path("lch_aside.ti3"),
            asLch(argyllSpectral(3, true,
                                 "ILLUMINANT \"D65\"\nOBSERVER \"10\"\nILLUMINANT_WHITE_POINT_XYZ "
                                 "\"1.098500 1.000000 0.355850\"\nSPECTRAL_NORM \"100.000000\"",
                                 false)));
        dialog.DoSetReferenceFile({file});
        EXPECT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().contains(
            "Files whose Lab or XYZ are stated for another light or observer than D50/2 degree: "
            "those colours are set aside, and their spectra are read for the light and observer "
            "the profile is made for: lch_aside.ti3 (light or observer stated in ways that "
            "disagree"))
            << dialog.reasonLabel->text().toStdString();
    }

    // A stated norm the spectra contradict (SPECTRAL_NORM 1, values in percent, or
    // SPECTRAL_NORM 100, values as fractions of 1) is refused in words that name the file,
    // the norm and the file's own field, not the engine's.
    QByteArray fractions;
    bool inData = false;
    for (const QByteArray& line : argyllSpectral(3, false).split('\n'))
    {
        QByteArrayList cells = line.split(' ');
        inData = inData ? line != "END_DATA" : line == "BEGIN_DATA";
        for (qsizetype c = 5; inData && line != "BEGIN_DATA" && c < 41 && c < cells.size(); ++c)
            cells[c] = QByteArray::number(cells[c].toDouble() / 100.0, 'g', 10);
        fractions += cells.join(' ') + '\n';
    }
    // The same fractions in a CTI3 file without a SPECTRAL_NORM and no Lab or XYZ beside them:
    // read as its maker's percentages they would be a black chart, made silently.
    QByteArray cti3Fractions = fractions;
    cti3Fractions.replace("SPECTRAL_NORM \"100.000000\"\n", "");
    // Per mille without a SPECTRAL_NORM: read as percentages they would still reach 9.75.
    QByteArray perMille = argyllSpectral(3, false, "");
    {
        QByteArray scaled;
        bool inRows = false;
        for (const QByteArray& line : perMille.split('\n'))
        {
            QByteArrayList cells = line.split(' ');
            inRows = inRows ? line != "END_DATA" : line == "BEGIN_DATA";
            for (qsizetype c = 5; inRows && line != "BEGIN_DATA" && c < 41 && c < cells.size(); ++c)
                cells[c] = QByteArray::number(cells[c].toDouble() * 10.0, 'g', 10);
            scaled += cells.join(' ') + '\n';
        }
        perMille = scaled;
    }
    // Fractions beside the Lab and XYZ of their hundredfold are fractions all the same: refused
    // naming their scale, not the light and observer.
    QByteArray fractionsCie;
    {
        bool inRows = false;
        for (const QByteArray& line : argyllSpectral(3, true).split('\n'))
        {
            QByteArrayList cells = line.split(' ');
            inRows = inRows ? line != "END_DATA" : line == "BEGIN_DATA";
            for (qsizetype c = 5; inRows && line != "BEGIN_DATA" && c < 41 && c < cells.size(); ++c)
                cells[c] = QByteArray::number(cells[c].toDouble() / 100.0, 'g', 10);
            fractionsCie += cells.join(' ') + '\n';
        }
    }
    QByteArray cti3FractionsCie = fractionsCie;
    cti3FractionsCie.replace("SPECTRAL_NORM \"100.000000\"\n", "");
    const struct
    {
        QString file;
        QString reason;
    } contradicted[] = {
        {writeBytes(path("norm100cie.ti3"), fractionsCie),
         "No profile can be made from these files: norm100cie.ti3: the file's SPECTRAL_NORM 100 "
         "says "
         "its spectra are fractions of 100 (the perfect white), but they look like fractions of 1: "
         "they "
         "reach only 0.975 (patch 1, field SPEC_730). Correct the file's SPECTRAL_NORM to 1, or "
         "export the "
         "spectra again"},
        {writeBytes(path("cti3fractionscie.ti3"), cti3FractionsCie),
         "No profile can be made from these files: cti3fractionscie.ti3: the file begins with CTI3 "
         "and states no SPECTRAL_NORM, so its spectra are percentages (the perfect white at 100), "
         "but they look like fractions of 1: they reach only 0.975 (patch 1, field SPEC_730), and "
         "no paper is that dark. Add SPECTRAL_NORM \"1\" to the file if its spectra are fractions "
         "of 1, or export the spectra again"},
        {writeBytes(path("norm1.ti3"), argyllSpectral(3, false, "SPECTRAL_NORM \"1.000000\"")),
         "No profile can be made from these files: norm1.ti3: the file's SPECTRAL_NORM 1 says its "
         "spectra are "
         "fractions of 1 (the perfect white), but they look like percentages: they reach 97.5 "
         "(patch 1, field "
         "SPEC_730). Correct the file's SPECTRAL_NORM to 100, or export the spectra again"},
        {writeBytes(path("norm100.ti3"), fractions),
         "No profile can be made from these files: norm100.ti3: the file's SPECTRAL_NORM 100 says "
         "its spectra are "
         "fractions of 100 (the perfect white), but they look like fractions of 1: they reach only "
         "0.975 (patch 1, "
         "field SPEC_730). Correct the file's SPECTRAL_NORM to 1, or export the spectra again"},
        {writeBytes(path("cti3fractions.ti3"), cti3Fractions),
         "No profile can be made from these files: cti3fractions.ti3: the file begins with CTI3 "
         "and states no SPECTRAL_NORM, so its spectra are percentages (the perfect white at 100), "
         "but they look like fractions of 1: they reach only 0.975 (patch 1, field SPEC_730), and "
         "no paper is that dark. Add SPECTRAL_NORM \"1\" to the file if its spectra are fractions "
         "of 1, or export the spectra again"},
        {writeBytes(path("permille.ti3"), perMille),
         "No profile can be made from these files: permille.ti3: its spectra reach 975 (patch 1, "
         "field SPEC_730), "
         "above 200, and the file states no SPECTRAL_NORM: spectra on such a scale (per mille, "
         "say) need a "
         "SPECTRAL_NORM naming the perfect white (1000 for per mille). Add it to the file, or "
         "export the spectra "
         "again"},
    };
    for (const auto& c : contradicted)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(dialog.reasonLabel->text(), c.reason) << dialog.reasonLabel->text().toStdString();
    }
}

// A file whose one ink is CMYK_K (an Argyll black ramp, an export's "Black" column) is a
// grey ramp in the grey dialog; the CMYK dialog refuses it naming the inks it lacks.
TEST_F(ProfilingDialog, BlackInkAloneIsAGreyRamp)
{
    QList<QStringList> ramp;
    for (int i = 0; i < 6; ++i)
        ramp << QStringList{QString::number(i + 1), QString::number(i * 20), QString::number(95 - 15 * i), "0", "0"};
    QByteArray csv = "No.;Black;L*;a*;b*\n";
    for (const QStringList& row : std::as_const(ramp))
        csv += row.join(';').toUtf8() + '\n';
    const QString files[] = {writeCgats("blackramp.txt", {"SAMPLE_ID", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"}, ramp),
                             writeBytes(path("blackramp.csv"), csv)};
    for (const QString& file : files)
    {
        const QString name = QFileInfo(file).fileName();
        SCOPED_TRACE(name.toStdString());
        {
            Orvik3Profiling dialog(nullptr, nullptr, 2);
            dialog.show();
            dialog.DoSetReferenceFile({file});
            EXPECT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
            EXPECT_TRUE(dialog.pushButton->isEnabled());
            KvVectorDataSet device{}, measured{};
            ASSERT_EQ(dialog.initDataSets(&device, &measured), 6);
            EXPECT_EQ(device.colorType, long('GRAY'));
            EXPECT_DOUBLE_EQ(pull(device, 6, 1)[2][0], 40);
            dialog.deleteDataSets();
        }
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_EQ(dialog.reasonLabel->text(),
                  "Ignored files (colour fields that cannot be read by their names): " + name +
                      " (only the black ink CMYK_K, the inks CMYK_C, CMYK_M and CMYK_Y missing: a file of one black "
                      "ink makes a grey profile)");
    }
}

// An Argyll grey chart names its values GRAY_K: it is a combined grey file like one with
// GRAY, and a UTF-8 byte-order mark before CTI3 keeps RGB values in percent.
TEST_F(ProfilingDialog, ArgyllGreyAndMarkedFilesReadAsMeant)
{
    const QByteArray grey = "CTI3   \n\nDESCRIPTOR \"Argyll Calibration Target chart information 3\"\nCOLOR_REP \"K_XYZ\"\n\n"
                            "NUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\nSAMPLE_ID GRAY_K XYZ_X XYZ_Y XYZ_Z \nEND_DATA_FORMAT\n\n"
                            "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 0.00000 80.1 83.2 68.6 \n2 50.0000 20.3 21.0 17.4 \n"
                            "3 100.000 2.1 2.2 1.9 \nEND_DATA\n";
    for (const QByteArray& name : {QByteArray("GRAY_K"), QByteArray("GRAY")})
    {
        QByteArray text = grey;
        text.replace("GRAY_K", name);
        const QString file = writeBytes(path("graychart_" + name + ".ti3"), text);
        Orvik3Profiling dialog(nullptr, nullptr, 2);
        dialog.DoSetReferenceFile({file});
        EXPECT_FALSE(dialog.filesIncomplete) << name.constData();
        EXPECT_FALSE(dialog.separateFiles);
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        EXPECT_EQ(dialog.lineEdit_2->text(), "graychart_" + name + ".icc");
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
        EXPECT_EQ(device.colorType, long('GRAY'));
        EXPECT_DOUBLE_EQ(pull(device, 3, 1)[1][0], 50);
        dialog.deleteDataSets();
    }

    // Video grey (targen -d 1): GRAY_W 100 is white, the ink it stands for is 100 - W.
    QByteArray video = grey;
    video.replace("GRAY_K", "GRAY_W").replace("1 0.00000", "1 100.000").replace("3 100.000", "3 0.00000");
    const QString videoFile = writeBytes(path("video.ti3"), video);
    {
        Orvik3Profiling dialog(nullptr, nullptr, 2);
        dialog.DoSetReferenceFile({videoFile});
        ASSERT_FALSE(dialog.filesIncomplete);
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
        const auto k = pull(device, 3, 1);
        EXPECT_DOUBLE_EQ(k[0][0], 0);
        EXPECT_DOUBLE_EQ(k[1][0], 50);
        EXPECT_DOUBLE_EQ(k[2][0], 100);
        dialog.deleteDataSets();
    }

    // RGB in percent under a byte-order mark, or under a first line written in small
    // letters: the identifier is read as CTI3 either way.
    for (const QByteArray& first : {QByteArray("\xEF\xBB\xBF" "CTI3   "), QByteArray("cti3\t# argyll")})
    {
        SCOPED_TRACE(first.constData());
        const QString marked = writeBytes(path("marked.ti3"), first + "\n\nNUMBER_OF_SETS 5\nBEGIN_DATA_FORMAT\n"
                                                              "SAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                                                              "1 100 100 100 95 0 0\n2 50 0 20 40 30 10\n3 0 100 100 55 -37 -50\n"
                                                              "4 100 0 100 48 74 -3\n5 100 100 0 89 -5 93\nEND_DATA\n");
        Orvik3Profiling dialog(nullptr, nullptr, 1);
        dialog.DoSetReferenceFile({marked});
        EXPECT_TRUE(dialog.label_2->toolTip().isEmpty()) << dialog.label_2->toolTip().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 5);
        EXPECT_DOUBLE_EQ(pull(device, 5, 3)[1][0], 127.5);
        EXPECT_DOUBLE_EQ(pull(device, 5, 3)[0][0], 255.0);
        dialog.deleteDataSets();
    }
}

// Device values and measurements reach the engine by their fields' names, whatever the
// order of the columns; a file whose fields cannot be read so is refused with the field
// named, an empty data block with its own reason, and grey values of 0 to 255 are read on
// that scale with a word to the user.
TEST_F(ProfilingDialog, ColourFieldsReachTheEngineByTheirNames)
{
    const QString bgr = writeCgats("bgr.txt", {"SAMPLE_ID", "RGB_B", "RGB_G", "RGB_R", "LAB_B", "LAB_A", "LAB_L"},
                                   {{"1", "255", "255", "255", "-2", "0", "95"},
                                    {"2", "0", "0", "200", "30", "60", "50"},
                                    {"3", "0", "0", "0", "0", "0", "5"}});
    {
        Orvik3Profiling dialog(nullptr, nullptr, 1);
        dialog.DoSetReferenceFile({bgr});
        ASSERT_FALSE(dialog.filesIncomplete);
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
        const auto rgb = pull(device, 3, 3);
        EXPECT_EQ(rgb[1], (std::vector<double>{200, 0, 0}));
        const auto lab = pull(measured, 3, 3);
        EXPECT_NEAR(lab[1][0], 50, 1e-9);
        EXPECT_NEAR(lab[1][2], 30, 1e-9);
        dialog.deleteDataSets();
    }

    QStringList spectralNames = cmykFields();
    QStringList spectralRow = {"1", "0", "0", "0", "0"};
    for (int nm = 380; nm <= 730; nm += 10)
        if (nm != 500)
        {
            spectralNames << QStringLiteral("nm%1").arg(nm);
            spectralRow << "0.5";
        }
    QStringList spectralRow2 = spectralRow;
    spectralRow2[1] = "100";
    const struct
    {
        QString file;
        int colorSpace;
        QString shown;
    } refused[] = {
        {writeCgats("twiceL.txt", cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B", "LAB_L"},
                    {{"1", "0", "0", "0", "0", "95", "0", "0", "94"},
                     {"2", "100", "0", "0", "0", "55", "-37", "-50", "54"}}),
         0,
         "Ignored files (colour fields that cannot be read by their names): twiceL.txt (field "
         "LAB_L given twice)"},
        {writeCgats("noBlue.txt", {"SAMPLE_ID", "RGB_R", "RGB_G", "LAB_L", "LAB_A", "LAB_B"},
                    {{"1", "255", "255", "95", "0", "0"}, {"2", "0", "0", "5", "0", "0"}}),
         1,
         "Ignored files (colour fields that cannot be read by their names): noBlue.txt (field "
         "RGB_B missing)"},
        {writeCgats("gap.txt", spectralNames, {spectralRow, spectralRow2}), 0,
         "Ignored files (colour fields that cannot be read by their names): gap.txt (spectral band "
         "nm500 missing "
         "(steps of 10 nm))"},
        {writeCgats("labD65.txt", cmykFields() + QStringList{"LAB_L_D65", "LAB_A_D65", "LAB_B_D65"},
                    {{"1", "0", "0", "0", "0", "95", "0", "0"},
                     {"2", "100", "0", "0", "0", "55", "-37", "-50"}}),
         0,
         "Ignored files (colour fields that cannot be read by their names): labD65.txt (LAB_L_D65, "
         "LAB_A_D65, "
         "LAB_B_D65 (the fields of LAB are LAB_L, LAB_A, LAB_B))"},
        {writeBytes(path("empty.txt"),
                    "CGATS.17\nNUMBER_OF_SETS 0\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M "
                    "CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\nEND_DATA\n"),
         0, "Ignored files (no patches in the data block): empty.txt"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, c.colorSpace);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
    }

    const QString grey = writeCgats("grey255.txt", {"SAMPLE_ID", "GRAY", "LAB_L", "LAB_A", "LAB_B"},
                                    {{"1", "0", "95", "0", "0"}, {"2", "51", "70", "0", "0"}, {"3", "255", "10", "0", "0"}});
    Orvik3Profiling dialog(nullptr, nullptr, 2);
    dialog.show();
    dialog.DoSetReferenceFile({grey});
    ASSERT_FALSE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.pushButton->isEnabled());
    EXPECT_EQ(dialog.reasonLabel->text(), "Grey values above 100, read on the scale 0 to 255 (percentages need a file "
                                          "that says so, such as one beginning with CTI3): grey255.txt");
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 3);
    const auto k = pull(device, 3, 1);
    EXPECT_DOUBLE_EQ(k[1][0], 20);
    EXPECT_DOUBLE_EQ(k[2][0], 100);
    dialog.deleteDataSets();
}

// Spectra that are no reflectances (bands out of step, the light of a display, light
// through the sample) keep a file whose own Lab or XYZ values are complete: those reach
// the engine, and the dialog says that the spectra were left out and why. Without such
// values the file is refused with the spectra's true reason.
TEST_F(ProfilingDialog, SpectraThatAreNoReflectancesLeaveTheFilesOwnLabOrXyz)
{
    // Six patches: device values, Lab or XYZ (or neither), and 36 bands of the prefix
    // (nm500 left out when gap is set); a CMYK chart then has the characterising patches of
    // magenta and yellow (13).
    const auto chart = [&](const char* name, const QByteArray& header, bool rgb, const char* colorimetry,
                           const char* prefix, bool gap) {
        QByteArray names = rgb ? "SAMPLE_ID RGB_R RGB_G RGB_B" : "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
        if (QByteArray(colorimetry) == "LAB")
            names += " LAB_L LAB_A LAB_B";
        else if (QByteArray(colorimetry) == "XYZ")
            names += " XYZ_X XYZ_Y XYZ_Z";
        // "PCT/DEC": one spectrum named in percent to 550 nm, in fractions from 560 nm;
        // "NM_/nm": one named SPECTRAL_NM_ to 550 nm, nm from 560 nm; "overlap": SPECTRAL_NM_
        // to 560 nm, nm from 550 nm; "tail": SPECTRAL_NM_ to 640 nm, nm from 650 nm (9
        // bands); "three": SPECTRAL_NM_ to 500 nm, nm to 620 nm, R from 630 nm.
        struct Series
        {
            const char* prefix;
            int from, to;
        };
        std::vector<Series> series{{prefix, 380, 730}};
        const QByteArray arrangement(prefix);
        if (arrangement == "PCT/DEC") series = {{"SPECTRAL_PCT_", 380, 550}, {"SPECTRAL_DEC_", 560, 730}};
        if (arrangement == "NM_/nm") series = {{"SPECTRAL_NM_", 380, 550}, {"nm", 560, 730}};
        if (arrangement == "overlap") series = {{"SPECTRAL_NM_", 380, 560}, {"nm", 550, 730}};
        if (arrangement == "tail") series = {{"SPECTRAL_NM_", 380, 640}, {"nm", 650, 730}};
        if (arrangement == "three")
            series = {{"SPECTRAL_NM_", 380, 500}, {"nm", 510, 620}, {"R", 630, 730}};
        for (const Series& one : series)
            for (int nm = one.from; nm <= one.to; nm += 10)
                if (!(gap && nm == 500)) names += ' ' + QByteArray(one.prefix) + QByteArray::number(nm);
        QByteArray rows;
        for (int i = 0; i < 6; ++i)
        {
            const double ink = 20.0 * i;
            rows += QByteArray::number(i + 1);
            // (Each channel that varies is printed alone in one patch, at the most of it the
            // chart prints: they vary apart.)
            rows += rgb ? ' ' + QByteArray::number(i == 2 || i == 3 ? 100 : i == 1 ? 0 : 100 - ink) + ' ' +
                              QByteArray::number(i == 1 || i == 3 ? 100 : i == 2 ? 0 : 100 - ink) + ' ' +
                              QByteArray::number(i == 1 || i == 2 ? 100 : i == 3 ? 0 : 100 - ink)
                        : ' ' + QByteArray::number(i == 2 ? 0 : i == 1 ? 100 : ink) + " 0 0 " +
                              QByteArray::number(i == 1 ? 0 : i == 2 ? 100 : ink / 2);
            const double lightness = 95.0 - 8.0 * i;
            if (QByteArray(colorimetry) == "LAB")
                rows += ' ' + QByteArray::number(lightness) + ' ' + QByteArray::number(-3.0 * i) + ' ' +
                        QByteArray::number(-4.0 * i);
            else if (QByteArray(colorimetry) == "XYZ")
            {
                const double y = 100.0 * std::pow(1.0 - 0.18 * i, 2.2);
                rows += ' ' + QByteArray::number(0.9505 * y) + ' ' + QByteArray::number(y) + ' ' +
                        QByteArray::number(1.089 * y);
            }
            for (const Series& one : series)
                for (int nm = one.from; nm <= one.to; nm += 10)
                    if (!(gap && nm == 500)) rows += ' ' + QByteArray::number(0.9 - 0.12 * i, 'f', 4);
            rows += '\n';
        }
        if (!rgb)
            rows += orviktest::characterisingLines(QString::fromLatin1(names).split(' '), 7, false, 95.0,
                                                   QStringLiteral(" "), 1.0, "MY");
        return writeBytes(path(name), (rgb ? "CTI3\n" : "CGATS.17\n") + header +
                                          (rgb ? "NUMBER_OF_SETS 6" : "NUMBER_OF_SETS 19") + "\nBEGIN_DATA_FORMAT\n" +
                                          names + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n");
    };
    const QString leftOut = QStringLiteral("Spectra left out, the file's own Lab or XYZ values read instead: ");
    const struct
    {
        QString file;
        int colorSpace;
        long measuredType; // 0: refused (XYZ reach the engine as Lab)
        QString shown;
    } cases[] = {
        {chart("gap.txt", "", false, "LAB", "nm", true), 0, long('Lab '),
         leftOut + "gap.txt (spectral band nm500 missing (steps of 10 nm))"},
        {chart("display.ti3", "DEVICE_CLASS \"DISPLAY\"\n", true, "XYZ", "SPEC_", false), 1,
         long('Lab '),
         leftOut + "display.ti3 (spectral bands SPEC_380 to SPEC_730 are emission spectra (the "
                   "light of a display or "
                   "lamp, as DEVICE_CLASS \"DISPLAY\" says), not reflectances)\n"
                   "DEVICE_CLASS of the header names no printer's chart (OUTPUT), the values read "
                   "as a printer's: display.ti3 (DEVICE_CLASS \"DISPLAY\")"},
        {chart("film.txt", "", false, "LAB", "T_", false), 0, long('Lab '),
         leftOut + "film.txt (spectral bands T_380 to T_730 are transmission spectra (light "
                   "through the sample), not "
                   "reflectances)"},
        {chart("filmOnly.txt", "", false, "", "T_", false), 0, 0,
         "Ignored files (colour fields that cannot be read by their names): filmOnly.txt (spectral "
         "bands T_380 to "
         "T_730 are transmission spectra (light through the sample), not reflectances)"},
        {chart("transmission.txt", "MEASUREMENT_GEOMETRY \"transmission\"\n", false, "",
               "SPECTRAL_NM_", false),
         0, 0,
         "Ignored files (colour fields that cannot be read by their names): transmission.txt "
         "(spectral bands "
         "SPECTRAL_NM_380 to SPECTRAL_NM_730 are transmission spectra (light through the sample, "
         "as "
         "MEASUREMENT_GEOMETRY \"transmission\" says), not reflectances)"},
        {chart("scalesLab.txt", "", false, "LAB", "PCT/DEC", false), 0, long('Lab '),
         leftOut + "scalesLab.txt (one spectrum named in two scales: SPECTRAL_PCT_380 to "
                   "SPECTRAL_PCT_550 as "
                   "percentages and SPECTRAL_DEC_560 to SPECTRAL_DEC_730 as fractions of 1)"},
        {chart("scales.txt", "", false, "", "PCT/DEC", false), 0, 0,
         "Ignored files (colour fields that cannot be read by their names): scales.txt (one "
         "spectrum named in two "
         "scales: SPECTRAL_PCT_380 to SPECTRAL_PCT_550 as percentages and SPECTRAL_DEC_560 to "
         "SPECTRAL_DEC_730 as "
         "fractions of 1)"},
        // Half a spectrum is never read as the whole one, nor the pieces as two sets, nor a
        // piece dropped: every arrangement of series that are no whole spectra each is named
        // series by series, with a band or two in common or none, a short piece at the end,
        // three pieces.
        {chart("namingsLab.txt", "", false, "LAB", "NM_/nm", false), 0, long('Lab '),
         leftOut + "namingsLab.txt (spectral bands in 2 series of names that are no whole "
                   "spectra each: SPECTRAL_NM_380 to SPECTRAL_NM_550, nm560 to nm730; none is "
                   "read as the whole spectrum)"},
        {chart("namings.txt", "", false, "", "NM_/nm", false), 0, 0,
         "Ignored files (colour fields that cannot be read by their names): namings.txt "
         "(spectral bands in 2 series of names that are no whole spectra each: SPECTRAL_NM_380 "
         "to SPECTRAL_NM_550, nm560 to nm730; none is read as the whole spectrum)"},
        {chart("overlap.txt", "", false, "", "overlap", false), 0, 0,
         "Ignored files (colour fields that cannot be read by their names): overlap.txt "
         "(spectral bands in 2 series of names that are no whole spectra each: SPECTRAL_NM_380 "
         "to SPECTRAL_NM_560, nm550 to nm730; none is read as the whole spectrum)"},
        {chart("tailLab.txt", "", false, "LAB", "tail", false), 0, long('Lab '),
         leftOut + "tailLab.txt (spectral bands in 2 series of names that are no whole "
                   "spectra each: SPECTRAL_NM_380 to SPECTRAL_NM_640, nm650 to nm730; none is "
                   "read as the whole spectrum)"},
        {chart("three.txt", "", false, "", "three", false), 0, 0,
         "Ignored files (colour fields that cannot be read by their names): three.txt "
         "(spectral bands in 3 series of names that are no whole spectra each: SPECTRAL_NM_380 "
         "to SPECTRAL_NM_500, nm510 to nm620, R630 to R730; none is read as the whole "
         "spectrum)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, c.colorSpace);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        if (c.measuredType == 0)
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            continue;
        }
        ASSERT_FALSE(dialog.filesIncomplete);
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        // The note goes with a created job to the grade gate.
        EXPECT_TRUE(dialog.scaleDoubts.startsWith(leftOut)) << dialog.scaleDoubts.toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), c.colorSpace == 1 ? 6 : 19);
        EXPECT_EQ(measured.colorType, c.measuredType);
        dialog.deleteDataSets();
    }
}

// Every refused or doubtful file is named in the dialog itself, with its reason in words,
// not only in the warning sign's tool tip; a UTF-16 export is read as its text.
TEST_F(ProfilingDialog, ReasonsShowInTheDialogItself)
{
    const QString chart = combinedLab("chart.txt", 4, 0, true);
    QByteArray utf16 = "\xFF\xFE";
    {
        QFile in(chart);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        for (char c : in.readAll())
            utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    }
    const QString wide = writeBytes(path("utf16.txt"), utf16);
    const QString semicolons = writeBytes(path("semicolons.csv"), "CGATS.17\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\n"
                                                                  "SAMPLE_ID;CMYK_C;CMYK_M;CMYK_Y;CMYK_K;LAB_L;LAB_A;LAB_B\n"
                                                                  "END_DATA_FORMAT\nBEGIN_DATA\n1;0;0;0;0;95;0;0\n"
                                                                  "2;100;0;0;0;55;-37;-50\nEND_DATA\n");
    const QString big = path("big.txt");
    ASSERT_TRUE(QFile::copy(chart, big));
    ASSERT_TRUE(QFile::resize(big, colorIO::maxFileBytes + 1));
    const QString rgb = writeCgats("rgb.txt", {"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B", "LAB_L", "LAB_A", "LAB_B"},
                                   {{"1", "100", "100", "100", "95", "0", "0"}, {"2", "0", "0", "0", "5", "0", "0"}});

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({chart, wide, semicolons, big});
    EXPECT_EQ(dialog.inputFiles, (QStringList{chart, wide}));
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(),
              "Ignored files (columns separated by semicolons; tabs or blanks are needed): semicolons.csv\n"
              "Ignored files (larger than 16 MB): big.txt");
    EXPECT_TRUE(dialog.label_2->toolTip().contains(semicolons));

    Orvik3Profiling doubt(nullptr, nullptr, 1);
    doubt.show();
    doubt.DoSetReferenceFile({rgb});
    EXPECT_TRUE(doubt.reasonLabel->isVisible());
    // Read on the scale 0 to 255 the file has no paper: the engine's refusal comes first.
    const QStringList lines = doubt.reasonLabel->text().split('\n');
    ASSERT_EQ(lines.size(), 2) << doubt.reasonLabel->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("No profile can be made from these files: profiler data: device set: none of "
                                    "its 2 patches is the paper"));
    EXPECT_TRUE(lines[1].startsWith("RGB values all between 0 and 100, read on the scale 0 to 255"));
    EXPECT_TRUE(lines[1].endsWith("CTI3): rgb.txt"));
    EXPECT_FALSE(doubt.pushButton->isEnabled());

    Orvik3Profiling good(nullptr, nullptr, 0);
    good.show();
    good.DoSetReferenceFile({chart});
    EXPECT_FALSE(good.reasonLabel->isVisible());
}

// However many reasons a drop gives, each of their lines can be seen in the dialog without
// hovering: the reason area grows with its lines, and the dialog with it, up to a part of
// the screen, and scrolls beyond; the lines are painted where they are laid out.
TEST_F(ProfilingDialog, EveryReasonLineCanBeSeen)
{
    const EnglishTranslators english;
    ASSERT_TRUE(english.installed()) << "Orvik_en.qm missing in " << StageResourcesDir();
    const QString semicolons = writeBytes(path("semicolons.csv"), "CGATS.17\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\n"
                                                                  "SAMPLE_ID;CMYK_C;CMYK_M;CMYK_Y;CMYK_K;LAB_L;LAB_A;LAB_B\n"
                                                                  "END_DATA_FORMAT\nBEGIN_DATA\n1;0;0;0;0;95;0;0\n"
                                                                  "2;100;0;0;0;55;-37;-50\nEND_DATA\n");
    const QString big = path("big.txt");
    ASSERT_TRUE(QFile::copy(semicolons, big));
    ASSERT_TRUE(QFile::resize(big, colorIO::maxFileBytes + 1));
    // Spectra of a light and of a dark part, each scaled by its own values: three lines, and
    // the engine's refusal of the two merged (two) and their repeats (one).
    const auto [light, dark] = lightAndDarkSpectra();
    const QString rgb = writeCgats("rgb.txt", {"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B", "LAB_L", "LAB_A", "LAB_B"},
                                   {{"1", "100", "100", "100", "95", "0", "0"}, {"2", "0", "0", "0", "5", "0", "0"}});
    // Many pictures among them: one line that wraps over many.
    QStringList pictures;
    for (int i = 0; i < 80; ++i)
        pictures << writeBytes(path(QStringLiteral("a_picture_and_no_chart_of_patches_%1.png").arg(i, 2, 10, QLatin1Char('0'))),
                               QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));

    const struct
    {
        QStringList drops;
        qsizetype lines;
        bool scrolls;
    } cases[] = {
        {{semicolons}, 1, false},
        {{light, semicolons, big, rgb, pictures[0]}, 5, false},
        {QStringList{light, dark, semicolons, big, rgb} + pictures, 10, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const int folded = dialog.height();
        dialog.DoSetReferenceFile(c.drops);
        QApplication::processEvents();
        QLabel* label = dialog.reasonLabel;
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.lines) << label->text().toStdString();
        ASSERT_TRUE(label->isVisible());
        QScrollBar* bar = dialog.reasonArea->verticalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, c.scrolls) << bar->maximum();
        EXPECT_GT(dialog.height(), folded) << "the dialog grows by the reason area";
        EXPECT_LE(dialog.frameGeometry().height(), dialog.screen()->availableGeometry().height());
        // The rows below the reasons keep their height and the settings follow them.
        EXPECT_GE(dialog.pushButton->geometry().height(), dialog.pushButton->minimumSizeHint().height());
        EXPECT_GE(dialog.frame->y(), dialog.widgetCont->geometry().bottom());

        // Each line as the label wraps it, one band of the line height after the other down
        // to the end of the text: every one can be brought into view.
        const int full = label->heightForWidth(label->width());
        const int step = label->fontMetrics().lineSpacing();
        EXPECT_GE(label->height(), full) << "the label holds all of its text";
        EXPECT_GE(full, int(lines.size()) * step);
        for (int top = 0; top < full; top += step)
        {
            const int bottom = std::min(full, top + step);
            dialog.reasonArea->ensureVisible(0, (top + bottom) / 2, 0, (bottom - top) / 2 + 1);
            const QRect seen = label->visibleRegion().boundingRect();
            EXPECT_LE(seen.top(), top) << "the line at " << top << " of " << full;
            EXPECT_GE(seen.bottom() + 1, bottom) << "the line at " << top << " of " << full;
        }

        // The last line as painted (scrolled to, as above): its band holds the reasons' red.
        const int top = std::max(0, full - step);
        const QImage shot = dialog.grab().toImage();
        const QPoint at = label->mapTo(&dialog, QPoint(0, top));
        int red = 0;
        for (int y = at.y(); y < at.y() + (full - top); ++y)
            for (int x = at.x(); x < at.x() + label->width(); ++x)
                if (const QColor p = shot.pixelColor(x, y); p.red() - p.green() > 60 && p.red() - p.blue() > 60)
                    ++red;
        EXPECT_GT(red, 20) << "the last line is painted";
        if (c.lines == 5) EXPECT_TRUE(shot.save(QTestShot("ProfilingDialogFiveReasons.png")));
    }
}

// Files that could never join a job are refused when dropped, each with its own reason:
// a further device file of separate files, a chart of one patch, a profile after a chart.
TEST_F(ProfilingDialog, FilesThatCannotJoinAJobAreRefusedWithTheirReason)
{
    const QString profile = writeProfile(path("cmyk.icc"), cmsSigCmykData, 4);
    const QString onePatch = combinedLab("one.txt", 1);
    const QString chart = combinedLab("chart.txt", 4, 0, true);
    const struct
    {
        QStringList drops;
        QStringList kept;
        QString shown;
        bool incomplete;
    } cases[] = {
        {{deviceOnly("device.txt", 4, cmykFields(), true), labOnly("lab1.txt", 4, true), deviceOnly("device2.txt", 4, cmykFields(), true)},
         {path("device.txt"), path("lab1.txt")},
         "Ignored files (one device file and one measurement file are already there): device2.txt",
         false},
        {{deviceOnly("device3.txt", 4, cmykFields(), true), deviceOnly("device4.txt", 4, cmykFields(), true)},
         {path("device3.txt")},
         "Ignored files (one device file and one measurement file are already there): device4.txt\n"
         "Device values only, no measurements read (please drag'n'drop the regarding measurement file onto "
         "the target): device3.txt",
         true},
        {{deviceOnly("dev.txt", 4, cmykFields(), true), labOnly("lab.txt", 4, true), labOnly("lab2.txt", 4, true)},
         {path("dev.txt"), path("lab.txt")},
         "Ignored files (one device file and one measurement file are already there): lab2.txt",
         false},
        {{onePatch}, {}, "Ignored files (fewer than 2 patches): one.txt", true},
        {{chart, onePatch}, {chart}, "Ignored files (fewer than 2 patches): one.txt", false},
        {{chart, profile}, {chart}, "Ignored files (an ICC profile serves as reference only alone): cmyk.icc", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile(c.drops);
        EXPECT_EQ(dialog.inputFiles, c.kept);
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.filesIncomplete, c.incomplete);
        EXPECT_EQ(dialog.pushButton->isEnabled(), !c.incomplete);
    }
}

// Charts of two papers are merged only with a word in the dialog: the paper (the patches
// without ink) of every file is compared with that of every other, whatever the order of
// the drops, and the two that differ most are named with their difference.
TEST_F(ProfilingDialog, MergedChartsOfDifferentPapersAreNamed)
{
    auto chartOn = [this](const QString& name, const QString& paperL, const QString& paperB = "-2") {
        const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
        return writeCgats(name, fields,
                          QList<QStringList>{{"1", "0", "0", "0", "0", paperL, "0", paperB}}
                              + orviktest::characterisingRows(fields, 2, false, paperL.toDouble()));
    };
    const QString bright = chartOn("bright.txt", "95");
    const QString same = chartOn("same.txt", "94");
    const QString dull = chartOn("dull.txt", "80");
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({bright, same, dull});
    EXPECT_EQ(dialog.inputFiles, (QStringList{bright, same, dull})) << "merged, not refused";
    EXPECT_FALSE(dialog.filesIncomplete);
    EXPECT_EQ(dialog.papersDisagree, bright + "\n" + dull + "\n");
    // L* 95 and 80 (b* -2): ΔE00 = 15 / SL, SL = 1 + 0.015 (87.5 - 50)² / √(20 + (87.5 - 50)²) = 1.5585.
    EXPECT_NEAR(dialog.papersSpread, 9.6247, 1e-3);
    const QString differs = "Merged files whose papers differ by more than 3.0 ΔE00 (one profile for two papers fits "
                            "neither); the two that differ most, by %1 ΔE00: %2";
    // Every patch of the charts follows its paper: L* 95/95 and 80/95 of the chart's. The
    // largest, Y 35 at L* 93 and 78.3, ΔE00 = 14.7 / SL(85.7) = 9.59; 15 of 19 beyond 3.0
    // (same.txt's L* 92 differs from dull.txt's too).
    const QString patches = "\nPatches measured in more than one file differ by up to 9.6 ΔE00 (patches that differ "
                            "by more than 3.0 ΔE00: 15); their mean is taken: ";
    EXPECT_EQ(dialog.reasonLabel->text(),
              differs.arg("9.6", "bright.txt, dull.txt") + patches + "bright.txt, same.txt, dull.txt");
    colorLab paper;
    ASSERT_TRUE(dialog.paperLab(dull, paper));
    EXPECT_DOUBLE_EQ(paper.L, 80);
    EXPECT_DOUBLE_EQ(paper.b, -2);

    // A supplementary chart without a paper patch dropped first: the papers of the others
    // are still compared.
    const QString noPaper = writeCgats("nopaper.txt", cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"},
                                       {{"1", "50", "0", "0", "0", "75", "-20", "-25"},
                                        {"2", "0", "50", "0", "0", "70", "30", "-5"}});
    Orvik3Profiling supplement(nullptr, nullptr, 0);
    supplement.DoSetReferenceFile({noPaper, bright, dull});
    EXPECT_EQ(supplement.inputFiles, (QStringList{noPaper, bright, dull}));
    EXPECT_EQ(supplement.papersDisagree, bright + "\n" + dull + "\n");
    EXPECT_EQ(supplement.reasonLabel->text(),
              differs.arg("9.6", "bright.txt, dull.txt") + patches + "bright.txt, dull.txt");

    // Two papers each within 3.0 of a third (b* +2.8 and -2.8 of a neutral one: 2.6 each)
    // but 5.4 apart: named in every order of the drops, once (the paper is no patch that
    // the patches' comparison names again).
    const QString neutral = chartOn("neutral.txt", "92", "0");
    const QString yellowish = chartOn("yellowish.txt", "92", "2.8");
    const QString bluish = chartOn("bluish.txt", "92", "-2.8");
    for (const QStringList& drop : {QStringList{neutral, yellowish, bluish}, QStringList{yellowish, neutral, bluish},
                                    QStringList{bluish, yellowish, neutral}})
    {
        SCOPED_TRACE(drop.join(' ').toStdString());
        Orvik3Profiling merged(nullptr, nullptr, 0);
        merged.show();
        merged.DoSetReferenceFile(drop);
        EXPECT_EQ(merged.inputFiles, drop);
        EXPECT_TRUE(merged.pushButton->isEnabled());
        const bool yellowFirst = drop.indexOf(yellowish) < drop.indexOf(bluish);
        EXPECT_EQ(merged.reasonLabel->text(),
                  differs.arg("5.4", yellowFirst ? "yellowish.txt, bluish.txt" : "bluish.txt, yellowish.txt"));
        EXPECT_TRUE(merged.reasonLabel->isVisible());
    }

    // Displays measured into files of RGB in percent (CTI3): their white is 100 100 100.
    auto display = [this](const QString& name, const QByteArray& whiteL) {
        return writeBytes(path(name), "CTI3\n\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B LAB_L "
                                      "LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 3\nBEGIN_DATA\n1 100 100 100 " +
                                          whiteL + " 0 0\n2 100 0 0 54 80 67\n3 0 0 0 1 0 0\nEND_DATA\n");
    };
    const QString full = display("full.ti3", "100"), dim = display("dim.ti3", "87");
    Orvik3Profiling displays(nullptr, nullptr, 1);
    displays.DoSetReferenceFile({full, dim});
    EXPECT_EQ(displays.inputFiles, (QStringList{full, dim}));
    EXPECT_EQ(displays.papersDisagree, full + "\n" + dim + "\n");
    ASSERT_TRUE(displays.paperLab(dim, paper));
    EXPECT_DOUBLE_EQ(paper.L, 87);

    // RGB in percent is read on the scale of 255 once, for every question: the file is its
    // twin on that scale. Its paper is its white alone (the light patches, all of R, G and B
    // above 39 %, are no paper), and its patches are compared with the twin's (51.5484 % is
    // 131.44842, written 131.4484 there), 8 L* apart in the shifted twin: 6.5 ΔE00 at L* 66
    // (SL 1.2312) and 7.5 at L* 56 (SL 1.0722).
    const QByteArray rgbFields =
        "NUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 4\nBEGIN_DATA\n";
    const QString percent =
        writeBytes(path("percent.ti3"), "CTI3\n\n" + rgbFields +
                                            "1 100 100 100 100 0 0\n2 60 50 40 70 5 5\n"
                                            "3 0 0 0 1 0 0\n4 51.5484 80 45 60 -10 20\nEND_DATA\n");
    const auto twin = [&](const QString& name, const QByteArray& light, const QByteArray& middle)
    {
        return writeBytes(path(name), "CGATS.17\n" + rgbFields +
                                          "1 255 255 255 100 0 0\n2 153 127.5 102 " + light +
                                          " 5 5\n3 0 0 0 1 0 0\n4 131.4484 204 114.75 " + middle +
                                          " -10 20\nEND_DATA\n");
    };
    const QString alike = twin("twin.txt", "70", "60"), shifted = twin("shifted.txt", "62", "52");
    ASSERT_TRUE(displays.paperLab(percent, paper));
    EXPECT_DOUBLE_EQ(paper.L, 100);
    EXPECT_DOUBLE_EQ(paper.a, 0);
    const struct
    {
        QStringList drops;
        int disagreeing;
    } twins[] = {{{percent}, 0}, {{percent, alike}, 0}, {{percent, shifted}, 2}};
    for (const auto& c : twins)
    {
        SCOPED_TRACE(c.drops.join(' ').toStdString());
        Orvik3Profiling merged(nullptr, nullptr, 1);
        merged.DoSetReferenceFile(c.drops);
        EXPECT_EQ(merged.inputFiles, c.drops);
        EXPECT_EQ(merged.papersDisagree, "") << merged.reasonLabel->text().toStdString();
        EXPECT_EQ(merged.patchesDisagreeing, c.disagreeing);
        if (c.disagreeing > 0)
        {
            EXPECT_EQ(merged.patchesDisagree, percent + "\n" + shifted + "\n");
            EXPECT_NEAR(merged.patchesSpread, 7.46, 0.01);
        }
        // A paper of L* 100, a* 0, b* 0 looks relative in the file in percent as in its twin.
        EXPECT_EQ(merged.paperLooksRelative.split('\n', Qt::SkipEmptyParts), c.drops)
            << merged.reasonLabel->text().toStdString();
    }
}

// Patches that two files measure alike are averaged: where the files' readings of them
// differ by more than 3.0 ΔE00 the dialog says so, with the largest difference, the number
// of such patches and the files. Each file's own repeats are its mean first (a chart that
// repeats a patch means it), so their noise says nothing. The doubt is a word, no refusal.
TEST_F(ProfilingDialog, MergedPatchesThatDisagreeAreNamed)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    // The full chart: K 35 at L* 72, K 65 at 50, K 100 at 16, a* b* 0.
    const QString chart = writeCgats("chart.txt", fields, orviktest::characterisingRows(fields));
    auto part = [&](const QString& name, const QList<QStringList>& rows) { return writeCgats(name, fields, rows); };
    // K 65 at L* 44: ΔE00 = 6 / SL, SL = 1 + 0.015 (47 - 50)² / √(20 + (47 - 50)²) = 1.02507,
    // 5.8533; K 100 at L* 10: 6 / 1.55099 = 3.8685; K 35 at L* 71: below 1. A patch of its own.
    const QString darker = part("darker.txt", {{"1", "0", "0", "0", "65", "44", "0", "0"},
                                               {"2", "0", "0", "0", "100", "10", "0", "0"},
                                               {"3", "0", "0", "0", "35", "71", "0", "0"},
                                               {"4", "20", "20", "20", "20", "60", "0", "0"}});
    // K 65 at L* 47: 3 / 1.00715 = 2.979, within the threshold.
    const QString near = part("near.txt", {{"1", "0", "0", "0", "65", "47", "0", "0"},
                                           {"2", "20", "20", "20", "20", "60", "0", "0"}});
    // K 65 read twice, at 53 and 47: its mean is the chart's 50.
    const QString repeats = part("repeats.txt", {{"1", "0", "0", "0", "65", "53", "0", "0"},
                                                 {"2", "0", "0", "0", "65", "47", "0", "0"},
                                                 {"3", "20", "20", "20", "20", "60", "0", "0"}});
    const QString differ = "Patches measured in more than one file differ by up to 5.9 ΔE00 (patches that differ "
                           "by more than 3.0 ΔE00: 2); their mean is taken: ";
    const struct
    {
        QStringList drops;
        QString shown;
    } cases[] = {
        {{chart, darker}, differ + "chart.txt, darker.txt"},
        {{darker, near, chart}, differ + "darker.txt, chart.txt"},
        {{chart, near}, ""},
        // Its own repeats are no doubt of the merge; 6 L* apart (6.0 ΔE00 at L* 50), they are
        // one of the file.
        {{chart, repeats},
         "Repeats of a patch within one file differ by more than 3.0 ΔE00 (a smudge or a misplaced reading?); their "
         "mean is taken: repeats.txt (patch 1: 6.0 ΔE00 from the mean of the other readings of its device values, 2 "
         "readings in all; device values with such a repeat: 1)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drops.join(QLatin1Char(' ')).toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(c.drops);
        EXPECT_EQ(dialog.inputFiles, c.drops) << "merged, not refused";
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->isVisible(), !c.shown.isEmpty());
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        EXPECT_TRUE(dialog.scaleDoubts.isEmpty()) << "no doubt of the reading goes to the grade";
        if (!dialog.patchesDisagree.isEmpty())
        {
            EXPECT_EQ(dialog.patchesDisagreeing, 2);
            EXPECT_NEAR(dialog.patchesSpread, 5.8533, 1e-3);
        }
    }
}

// Within one file: a repeat of a patch far from its other readings (a smudged paper among
// forty), and Lab beside XYZ that are not the same colours, are named with the patch; the
// mean, and the group read, are kept. Readings within 3.0 ΔE00 say nothing.
TEST_F(ProfilingDialog, ReadingsThatDisagreeWithinAFileAreNamed)
{
    const QStringList labFields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    // The chart (paper first, L* 95 0 -2), then the paper ten times more; the last at
    // (80, 2, 10) is 14.14 ΔE00 from the others' mean, which is the paper; each other
    // repeat is 1.48 from a mean the smudge pulls to (93.5, 0.2, -0.8).
    auto papers = [&](const QString& name, const QStringList& last) {
        QList<QStringList> rows = orviktest::characterisingRows(labFields);
        for (int id = 21; id < 30; ++id)
            rows << QStringList{QString::number(id), "0", "0", "0", "0", "95", "0", "-2"};
        rows << QStringList{"30", "0", "0", "0", "0"} + last;
        return writeCgats(name, labFields, rows);
    };
    // Lab and XYZ of the same chart, the Lab lighter by dL on every patch: 6 L* are 6.0
    // ΔE00 where the mean L* is 50 (patch 16, L* 47 to 53).
    const QStringList both = cmykFields() + QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z", "LAB_L", "LAB_A", "LAB_B"};
    auto lighter = [&](const QString& name, double dL) {
        QList<QStringList> rows = orviktest::characterisingRows(both);
        for (QStringList& row : rows)
            row[8] = QString::number(row[8].toDouble() + dL);
        return writeCgats(name, both, rows);
    };
    const QString smudged = papers("smudged.txt", {"80", "2", "10"});
    const QString clean = papers("clean.txt", {"94", "0", "-2"});
    const QString apart = lighter("apart.txt", 6.0), close = lighter("close.txt", 2.0);
    const struct
    {
        QString file;
        QString shown;
    } cases[] = {
        {smudged, "Repeats of a patch within one file differ by more than 3.0 ΔE00 (a smudge or a "
                  "misplaced reading?); "
                  "their mean is taken: smudged.txt (patch 30: 14.1 ΔE00 from the mean of the "
                  "other readings of its "
                  "device values, 11 readings in all; device values with such a repeat: 1)"},
        {clean, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_EQ(dialog.inputFiles, QStringList{c.file}) << "kept, not refused";
        EXPECT_EQ(dialog.reasonLabel->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(dialog.reasonLabel->isVisible(), !c.shown.isEmpty());
        EXPECT_TRUE(dialog.pushButton->isEnabled());
    }
    // Lab and XYZ of one patch that give different colours (CIEDE2000 above 1.0): one group
    // would be lost, and the engine refuses the file; refused here before Create, naming the
    // first such patch and both groups in the engine's words.
    // 2 L* at L* 96 are 2 / (1 + 0.015 * 46^2 / sqrt(20 + 46^2)) = 1.19 ΔE00.
    const auto refused = [](const char* name, const char* lab, const char* difference)
    {
        return QStringLiteral("Ignored files (a patch measured twice, in groups that give "
                              "different colours): %1 (%1: "
                              "patch 1, the fields XYZ_X..XYZ_Z (84.4833 87.6183 74.5941) and "
                              "LAB_L..LAB_B (%2) give "
                              "different colours (CIEDE2000 %3); one measured set would be read, "
                              "and the other lost)")
            .arg(name, lab, difference)
            .toStdString();
    };
    for (const auto& [file, shown] : {std::pair{apart, refused("apart.txt", "101 0 -2", "3.49")},
                                      std::pair{close, refused("close.txt", "97 0 -2", "1.19")}})
    {
        SCOPED_TRACE(file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_EQ(dialog.reasonLabel->text().toStdString(), shown);
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_FALSE(dialog.pushButton->isEnabled());
    }
}

// A file with a byte that is no text inside (a NUL starting row 10) would lose the patches
// after it: it is refused with the line and row, as a file that ends without END_DATA short
// of its NUMBER_OF_SETS is; NUL padding after END_DATA is read as the file it pads.
TEST_F(ProfilingDialog, DamagedAndShortenedFilesAreRefusedWithThePlace)
{
    const QString good = combinedLab("good.txt", 6, 0, true);
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    // Lines 1 to 7 are the header up to BEGIN_DATA; data row k stands in line 7 + k.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.at(6), "BEGIN_DATA");
    QByteArray nul = text;
    nul.insert(text.indexOf("\n10\t") + 1, '\0');
    QByteArray early = lines.mid(0, 7 + 15).join('\n') + '\n';
    const QString damaged = writeBytes(path("nul.txt"), nul), shortened = writeBytes(path("early.txt"), early);
    const QString padded = writeBytes(path("padded.txt"), text + QByteArray(512, '\0'));
    // Every row, but the file stops inside the last value, without END_DATA.
    QByteArray stopped = lines.mid(0, 7 + 25).join('\n');
    stopped.chop(2);
    const QString cut = writeBytes(path("cut.txt"), stopped);
    // A control byte in a header keyword, above the field names.
    QByteArray header = text;
    header.insert(text.indexOf('\n') + 1, "ORIGINATOR \"Exp\x1B" "ort\"\n");
    const QString escaped = writeBytes(path("escaped.txt"), header);
    // Cut before its data block: inside the field names, and right after them.
    const QString inNames = writeBytes(path("names.txt"), text.left(text.indexOf("END_DATA_FORMAT") - 3));
    const QString afterNames = writeBytes(path("format.txt"), text.left(text.indexOf("BEGIN_DATA\n")));
    const struct
    {
        QString file;
        QString shown;
    } cases[] = {
        {cut, "Ignored files (cut off in the middle of a patch): cut.txt"},
        {inNames, "Ignored files (cut off: the file ends before its data block): names.txt"},
        {afterNames, "Ignored files (cut off: the file ends before its data block): format.txt"},
        {escaped, "Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after "
                  "it would be lost): escaped.txt (a control byte 0x1B in line 2)"},
        {damaged, "Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after "
                  "it would be lost): nul.txt (a NUL byte in line 17, data row 10)"},
        {shortened, "Ignored files (cut off: the data block ends without END_DATA, and patches are missing): early.txt "
                    "(15 of the 25 patches that NUMBER_OF_SETS states)"},
        {padded, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_EQ(dialog.reasonLabel->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(dialog.reasonLabel->isVisible(), !c.shown.isEmpty());
        EXPECT_EQ(dialog.inputFiles.isEmpty(), !c.shown.isEmpty());
        EXPECT_FALSE(dialog.reasonLabel->text().contains("all of them read"));
        if (c.shown.isEmpty())
        {
            KvVectorDataSet device{}, measured{};
            EXPECT_EQ(dialog.initDataSets(&device, &measured), 25) << "every patch of the padded file";
            dialog.deleteDataSets();
        }
        else
            EXPECT_FALSE(dialog.pushButton->isEnabled());
    }
}

// Spectra without SPECTRAL_NORM are scaled by their range, both ways with a line: a file of
// only dark patches in percent (all at 2 or below) reads as fractions beside its sister in
// percent, and the merged drop says that the two were read on different scales.
TEST_F(ProfilingDialog, SpectraScaledByRangeAreSaidBothWays)
{
    const QStringList fields = cmykFields() + spectralFields(380, 730).mid(1);
    const auto [light, dark] = lightAndDarkSpectra();
    const QString fractions = writeCgats("fractions.txt", fields, orviktest::characterisingRows(fields));
    const QString percent = "Spectra without SPECTRAL_NORM and with values above 2, read as percentages: ";
    const QString fraction = "Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): ";
    const QString differ = "Merged files that state no scale were read on different scales, each decided by its own "
                           "values (a file of only dark patches may belong to its sister's scale; SPECTRAL_NORM "
                           "settles it): ";
    const struct
    {
        QStringList drops;
        QStringList shown;
        bool differs;
    } cases[] = {
        {{light, dark}, {percent + "light.txt", fraction + "dark.txt",
                         differ + "light.txt (spectra as percentages), dark.txt (spectra as fractions)"}, true},
        {{fractions}, {fraction + "fractions.txt"}, false},
        {{light}, {percent + "light.txt"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drops.join(QLatin1Char(' ')).toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(c.drops);
        ASSERT_EQ(dialog.inputFiles, c.drops) << dialog.reasonLabel->text().toStdString();
        const QStringList shown = dialog.reasonLabel->text().split(QLatin1Char('\n'));
        for (const QString& line : c.shown)
            EXPECT_TRUE(shown.contains(line)) << line.toStdString() << "\nin:\n" << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->text().contains(differ), c.differs);
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        // The scale lines go with a created job to the grade gate.
        for (const QString& line : c.shown)
            EXPECT_TRUE(dialog.scaleDoubts.contains(line));
    }

    // Field names that state the scale (SPECTRAL_PCT_, SPECTRAL_DEC_) settle it as a SPECTRAL_NORM
    // would: no doubt when the values fit, refused in the file's words when they do not.
    const auto named = [&](const QString& file, const QString& prefix, const char* norm = nullptr)
    {
        QStringList names = fields;
        names.replaceInStrings(QStringLiteral("SPECTRAL_NM_"), prefix);
        const QString written = writeCgats(file, names, orviktest::characterisingRows(fields));
        if (norm)
        {
            QFile in(written);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray text = in.readAll();
            in.close();
            writeBytes(written,
                       "CGATS.17\nSPECTRAL_NORM \"" + QByteArray(norm) + "\"\n" + text.mid(9));
        }
        return written;
    };
    const struct
    {
        QString file;
        QString shown;
    } stated[] = {
        {named("dec.txt", "SPECTRAL_DEC_"), ""},
        {named("pct.txt", "SPECTRAL_PCT_"),
         "No profile can be made from these files: pct.txt: the file says its spectra are "
         "percentages "
         "(SPECTRAL_PCT_380), but they look like fractions of 1: they reach only %1"},
        // A norm and names that disagree are refused naming both, whichever the values fit.
        {named("decNorm100.txt", "SPECTRAL_DEC_", "100"),
         "No profile can be made from these files: decNorm100.txt: the file states the scale of "
         "its spectra in two "
         "ways that disagree: SPECTRAL_NORM 100 (percentages) and the field names "
         "(SPECTRAL_DEC_380, fractions of 1)"},
        {named("pctNorm1.txt", "SPECTRAL_PCT_", "1"),
         "No profile can be made from these files: pctNorm1.txt: the file states the scale of its "
         "spectra in two "
         "ways that disagree: SPECTRAL_NORM 1 (fractions of 1) and the field names "
         "(SPECTRAL_PCT_380, percentages)"},
        {named("decNorm1.txt", "SPECTRAL_DEC_", "1"), ""},
    };
    for (const auto& c : stated)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_EQ(dialog.pushButton->isEnabled(), c.shown.isEmpty());
        if (c.shown.isEmpty())
            EXPECT_EQ(dialog.reasonLabel->text(), c.shown);
        else
            EXPECT_TRUE(dialog.reasonLabel->text().startsWith(c.shown.section('%', 0, 0)))
                << dialog.reasonLabel->text().toStdString();
        EXPECT_FALSE(dialog.reasonLabel->text().contains("without SPECTRAL_NORM"));
    }

    // A CTI3 file's SPEC_ bands are its maker's percentages however dark: the file of only dark
    // patches is read on its sister's scale, merged with her without a line of scales.
    const auto asTi3 = [&](const QString& file)
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll().mid(9);
        text.replace("SPECTRAL_NM_", "SPEC_");
        return writeBytes(path(QFileInfo(file).completeBaseName() + ".ti3"), "CTI3\n" + text);
    };
    {
        const QStringList drops{asTi3(light), asTi3(dark)};
        Orvik3Profiling makers(nullptr, nullptr, 0);
        makers.DoSetReferenceFile(drops);
        EXPECT_EQ(makers.inputFiles, drops);
        EXPECT_TRUE(makers.pushButton->isEnabled()) << makers.reasonLabel->text().toStdString();
        EXPECT_FALSE(makers.reasonLabel->text().contains("SPECTRAL_NORM"))
            << makers.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        const int count = makers.initDataSets(&device, &measured);
        ASSERT_GT(count, 0);
        // Read as fractions, the dark file's 1.2 and 1.6 would be reflectances above 1.
        double brightest = 0.0;
        for (const std::vector<double>& spectrum : pull(measured, count, 36))
            brightest = std::max(brightest, *std::max_element(spectrum.begin(), spectrum.end()));
        EXPECT_LT(brightest, 1.0);
        makers.deleteDataSets();
    }

    // XYZ has no keyword for its scale: its merged line says how to settle it instead.
    const QStringList xyzFields = cmykFields() + QStringList{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    const QString xyz100 = writeCgats("xyz100.txt", xyzFields, orviktest::characterisingRows(xyzFields));
    const QString xyz1 = writeCgats("xyz1.txt", xyzFields,
                                    {{"21", "100", "100", "100", "100", "1.2", "1.3", "1.0"},
                                     {"22", "100", "100", "100", "80", "1.6", "1.7", "1.4"}});
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({xyz100, xyz1});
    const QStringList shown = dialog.reasonLabel->text().split(QLatin1Char('\n'));
    const QString xyzDiffer = "Merged XYZ files were read on different scales, each decided by its own values (a file "
                              "of only dark patches may belong to its sister's scale; no keyword states the scale of "
                              "XYZ, so give all files on one scale, 0 to 100): xyz100.txt (XYZ on the scale 0 to 100), "
                              "xyz1.txt (XYZ on the scale 0 to 1)";
    EXPECT_TRUE(shown.contains(xyzDiffer)) << dialog.reasonLabel->text().toStdString();
    EXPECT_FALSE(dialog.reasonLabel->text().contains("SPECTRAL_NORM")) << dialog.reasonLabel->text().toStdString();
    EXPECT_TRUE(dialog.scaleDoubts.contains(xyzDiffer));
}

// Files that state different measurement conditions (M0, M1, M2: the paper's brightener
// reads differently under each) are merged with a word naming the conditions and the files
// that state them. A file that states none, or the same set in other words, is no doubt.
TEST_F(ProfilingDialog, MergedFilesOfDifferentMeasurementConditionsAreNamed)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    auto measured = [&](const QString& name, const QByteArray& condition) {
        QByteArray text = "CGATS.17\n";
        if (!condition.isEmpty())
            text += "KEYWORD \"MEASUREMENT_CONDITION\"\nMEASUREMENT_CONDITION \"" + condition + "\"\n";
        text += "NUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n" + fields.join(' ').toUtf8() +
                "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n" + orviktest::characterisingLines(fields) +
                "END_DATA\n";
        return writeBytes(path(name), text);
    };
    const QString m0 = measured("m0.txt", "M0"), m1 = measured("m1.txt", "M1"), m2 = measured("m2.txt", "M2");
    const QString iso = measured("iso.txt", "ISO 13655 M1 (D50/2)"), plain = measured("plain.txt", "");
    // A file that gives its condition only by the names of its values is of that condition.
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    QByteArray marked = plainFile.readAll();
    marked.replace("LAB_L LAB_A LAB_B", "M2_LAB_L M2_LAB_A M2_LAB_B");
    const QString byNames = writeBytes(path("byNames.txt"), marked);
    // A statement naming several sets names those the file holds: the one read is its condition.
    QFile listedFile(measured("listed.txt", "M1, M2"));
    ASSERT_TRUE(listedFile.open(QIODevice::ReadOnly));
    const QString listed =
        writeBytes(path("listed.txt"),
                   listedFile.readAll().replace("LAB_L LAB_A LAB_B", "M2_LAB_L M2_LAB_A M2_LAB_B"));
    const QString listRead =
        "Files whose statement of the measurement condition names several of the sets they "
        "hold: M1 is read of them, else the only one: listed.txt (MEASUREMENT_CONDITION "
        "\"M1, M2\": M2 read)";
    const QString differ = "Merged files measured under different measurement conditions (%1): their mean is "
                           "taken, which fits none of them: %2";
    const struct
    {
        QStringList drops;
        QString shown;
    } cases[] = {
        {{m0, m1, m2}, differ.arg("M0, M1, M2", "m0.txt (M0), m1.txt (M1), m2.txt (M2)")},
        {{m2, plain, m1}, differ.arg("M2, M1", "m2.txt (M2), m1.txt (M1)")},
        {{plain, m1}, ""},
        {{iso, m1}, ""},
        {{byNames, m1}, differ.arg("M2, M1", "byNames.txt (M2), m1.txt (M1)")},
        {{byNames, m2}, ""},
        {{listed, m2}, listRead},
        {{listed, m1}, listRead + "\n" + differ.arg("M2, M1", "listed.txt (M2), m1.txt (M1)")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drops.join(QLatin1Char(' ')).toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(c.drops);
        EXPECT_EQ(dialog.inputFiles, c.drops) << "merged, not refused";
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->isVisible(), !c.shown.isEmpty());
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        EXPECT_TRUE(dialog.scaleDoubts.isEmpty());
    }
}

// A drop of an ordinary chart (145 patches of CMYK and Lab, a few kilobytes) is read and
// checked off the window's thread: its parsing, the walks of its patches and the engine's
// check of its data cost the window too much even so.
TEST_F(ProfilingDialog, AnOrdinaryChartIsReadAndCheckedOffTheWindowsThread)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    QList<QStringList> rows = orviktest::characterisingRows(fields, 1, true, 94.0);
    // A cyan ramp fills the chart up.
    for (int c = 0; rows.size() < 145; c = (c + 1) % 101)
    {
        const QString id = QString::number(rows.size() + 1), cyan = QString::number(c);
        const QString l = QString::number(90 - 0.5 * c), b = QString::number(-0.5 * c);
        rows << QStringList{id, cyan, "0", "0", "0", l, "0", b};
    }
    const QString chart = writeCgats("chart.txt", fields, rows);
    ASSERT_FALSE(Orvik3Profiling::heavyFiles({chart})) << "below every threshold of the job";

    const unsigned read = CgatsFile::filesRead, readOnWindow = CgatsFile::filesReadOnMainThread,
                   walks = CgatsFile::patchWalks, walksOnWindow = CgatsFile::patchWalksOnMainThread,
                   checks = Orvik3Profiling::engineChecks,
                   checksOnWindow = Orvik3Profiling::engineChecksOnMainThread;
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({chart});
    EXPECT_EQ(dialog.measurementFile(chart).patchCount(), 145u);
    EXPECT_EQ(dialog.inputFiles, QStringList{chart}) << dialog.reasonLabel->text().toStdString();
    EXPECT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
    EXPECT_EQ(CgatsFile::filesRead - read, 1u) << "read once";
    EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindow, 0u);
    EXPECT_GT(CgatsFile::patchWalks - walks, 0u);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);
    EXPECT_EQ(Orvik3Profiling::engineChecks - checks, 1u);
    EXPECT_EQ(Orvik3Profiling::engineChecksOnMainThread - checksOnWindow, 0u);
}

// Many small files are read and checked off the window's thread as a large one is, and so
// are a few of them.
TEST_F(ProfilingDialog, ManySmallFilesAreReadAndCheckedOffTheWindowsThread)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    const QByteArray text = "CGATS.17\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n" +
                            fields.join(' ').toUtf8() +
                            "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n" +
                            orviktest::characterisingLines(fields) + "END_DATA\n";
    QStringList files;
    for (qsizetype i = 0; i <= Orvik3Profiling::backgroundReadFiles + 10; ++i)
        files << writeBytes(path(QStringLiteral("sheet%1.txt").arg(i)), text);
    ASSERT_FALSE(Orvik3Profiling::heavyFiles(files.mid(0, 3))) << "small files, few";

    const unsigned read = CgatsFile::filesRead, readOnWindow = CgatsFile::filesReadOnMainThread,
                   walks = CgatsFile::patchWalks;
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile(files.mid(0, 3));
    EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindow, 0u) << "a few small files too";
    const unsigned readFew = CgatsFile::filesReadOnMainThread,
                   walksFew = CgatsFile::patchWalksOnMainThread;
    // The rest in one drop, and all of them checked together.
    dialog.DoSetReferenceFile(files.mid(3));
    EXPECT_EQ(dialog.inputFiles, files);
    EXPECT_GE(CgatsFile::filesRead - read, unsigned(files.size()));
    EXPECT_GT(CgatsFile::patchWalks - walks, 0u);
    EXPECT_EQ(CgatsFile::filesReadOnMainThread - readFew, 0u);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksFew, 0u);
}

// Files that state their measurement condition only by the instrument's filter (a
// MEASUREMENT_SOURCE "... Filter=UVcut", a line or cell "Filter UV-cut" above a table) are
// merged under the condition of that filter: none M0, D65 M1, UV cut M2, polarization M3,
// with the word of files that state MEASUREMENT_CONDITION, and against them. Two filters the
// program does not know still differ from each other.
TEST_F(ProfilingDialog, MergedFilesOfDifferentFiltersAreNamedByTheirConditions)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    const auto cgats = [&](const QString& name, const QByteArray& header)
    {
        return writeBytes(path(name), "CGATS.17\nORIGINATOR \"Spectro-x\"\n" + header +
                                          "\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n" +
                                          fields.join(' ').toUtf8() +
                                          "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n" +
                                          orviktest::characterisingLines(fields) + "END_DATA\n");
    };
    const auto source = [&](const QString& name, const QByteArray& filter)
    {
        return cgats(name, "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle="
                           "2\xc2\xb0\tWhiteBase=Abs\tFilter=" +
                               filter + "\"");
    };
    const QStringList csvFields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                                "CMYK_K",    "LAB_L",  "LAB_A",  "LAB_B"};
    const QByteArray rows = orviktest::characterisingLines(csvFields, 1, true, 95.0, ",");
    const auto table = [&](const QString& name, const QByteArray& above)
    { return writeBytes(path(name), above + "\nNo.,C,M,Y,K,L*,a*,b*\n" + rows); };
    const QString no = source("no.txt", "No"), uvcut = source("uvcut.txt", "UVcut"),
                  uvHyphen = source("uvhyphen.txt", "UV-cut"), d65 = source("d65.txt", "D65"),
                  pol = source("pol.txt", "Polarization"), glass = source("glass.txt", "Glass"),
                  amber = source("amber.txt", "Amber"),
                  m1 = cgats("m1.txt", "MEASUREMENT_CONDITION \"M1\""),
                  m2 = cgats("m2.txt", "MEASUREMENT_CONDITION \"M2\""),
                  m0AndNo = cgats("m0no.txt",
                                  "MEASUREMENT_CONDITION \"M0\"\nMEASUREMENT_SOURCE \"Filter=No\""),
                  rowUv = table("rowuv.csv", "Illuminant,D50\nObserver,2\xc2\xb0\nFilter,UV-cut\n"),
                  rowM1 =
                      table("rowm1.csv", "Settings,Illuminant D50,Observer 2\xc2\xb0,Filter M1\n"),
                  rowD65 = table("rowd65.csv", "Illuminant\tD50\nFilter\tD65\n"),
                  plain = table("plain.csv", "Illuminant,D50\n"),
                  rowUvSetting = table("rowuvsetting.csv", "UV Setting,UV Cut\nIlluminant 1,D50\n"),
                  kwUvSetting = cgats("kwuvsetting.txt", "Uv_Setting \"UV cut\"");
    // The condition stated in the other ways a header has: the keywords FILTER and
    // POLARIZATION, light source words, a filter's name with a blank in it; and two ways in
    // one file that disagree.
    const QString kwUv = cgats("kwuv.txt", "FILTER \"UV-cut\""),
                  kwNone = cgats("kwnone.txt", "FILTER \"none\""),
                  polYes = cgats("polyes.txt", "POLARIZATION \"yes\""),
                  incandescent = cgats("incandescent.txt", "MEASUREMENT_SOURCE \"incandescent\""),
                  uvExcluded =
                      cgats("uvexcluded.txt", "MEASUREMENT_SOURCE \"uvexcluded\"\nFILTER \"uv\"\n"
                                              "POLARIZATION \"none\""),
                  uvBlank = source("uvblank.txt", "UV cut"),
                  m1AndUv =
                      cgats("m1uv.txt",
                            "MEASUREMENT_CONDITION \"M1\"\nMEASUREMENT_SOURCE \"Filter=UVcut\""),
                  rowM1AndUv = table("rowm1uv.csv", "Measurement Condition,M1\nFilter,UV-cut\n"),
                  customBase = cgats("custombase.txt",
                                     "MEASUREMENT_SOURCE \"Illumination=D50 WhiteBase=Custom\""),
                  whiteBase = cgats("whitebase.txt", "WHITE_BASE \"Sheet\"");
    // The same conditions in words rather than codes, with or without a word "filter".
    const QString mcUvCut = cgats("mcuvcut.txt", "MEASUREMENT_CONDITION \"UV cut\""),
                  noFilter = cgats("nofilter.txt", "FILTER \"No filter\""),
                  uvCutFilter = cgats("uvcutfilter.txt", "FILTER \"UV-cut filter\""),
                  d65Filter = cgats("d65filter.txt", "FILTER \"D65 filter\""),
                  mcPolarized = cgats("mcpolarized.txt", "MEASUREMENT_CONDITION \"polarized\""),
                  m0 = cgats("m0.txt", "MEASUREMENT_CONDITION \"M0\""),
                  m7 = cgats("m7.txt", "MEASUREMENT_CONDITION \"M7\""),
                  m1OrM2 = cgats("m1m2.txt", "MEASUREMENT_CONDITION \"M1/M2\"");
    // An instrument's measuring mode: "UV excluded" is M2; "UV included" (M0 or M1) names no set.
    const QString modeUvExcluded = table("modeuvexcluded.csv", "Measurement mode: Reflectance, UV excluded\n"),
                  modeUvCut = table("modeuvcut.csv", "Measurement Mode,UV cut\n"),
                  modeUvIncluded = table("modeuvincluded.csv", "Measurement mode: Reflectance, UV included\n");
    const QString doubtful =
        "Files that state their measurement condition in ways that disagree (the first named is "
        "taken; which is right cannot be told): %1";
    const QString whiteUnread =
        "Lab or XYZ whose white base is not understood (neither absolute nor relative to "
        "the paper), read as absolute: %1";
    const QString differ =
        "Merged files measured under different measurement conditions (%1): their mean is "
        "taken, which fits none of them: %2";
    const QString conditionUnread =
        "Measurement condition not understood (it names none of M0, M1, M2 and M3): %1";
    const struct
    {
        QStringList drops;
        QString shown;
    } cases[] = {
        {{no, uvcut}, differ.arg("M0, M2", "no.txt (M0), uvcut.txt (M2)")},
        {{no, m1}, differ.arg("M0, M1", "no.txt (M0), m1.txt (M1)")},
        {{d65, pol, uvHyphen},
         differ.arg("M1, M3, M2", "d65.txt (M1), pol.txt (M3), uvhyphen.txt (M2)")},
        {{glass, amber},
         conditionUnread.arg("glass.txt (\"Filter=Glass\"), amber.txt (\"Filter=Amber\")") + "\n" +
             differ.arg("FILTER=GLASS, FILTER=AMBER",
                        "glass.txt (FILTER=GLASS), amber.txt (FILTER=AMBER)")},
        {{rowUv, no}, differ.arg("M2, M0", "rowuv.csv (M2), no.txt (M0)")},
        {{rowUvSetting, kwUvSetting, m1},
         differ.arg("M2, M1", "rowuvsetting.csv (M2), kwuvsetting.txt (M2), m1.txt (M1)")},
        {{rowM1, m2}, differ.arg("M1, M2", "rowm1.csv (M1), m2.txt (M2)")},
        {{uvcut, uvHyphen, m2, rowUv}, ""},
        {{d65, m1, rowM1, rowD65}, ""},
        {{m0AndNo, no, plain}, ""},
        {{kwUv, kwNone}, differ.arg("M2, M0", "kwuv.txt (M2), kwnone.txt (M0)")},
        {{polYes, incandescent}, differ.arg("M3, M0", "polyes.txt (M3), incandescent.txt (M0)")},
        {{uvExcluded, m1}, differ.arg("M2, M1", "uvexcluded.txt (M2), m1.txt (M1)")},
        {{uvBlank, uvcut, kwUv, uvExcluded}, ""},
        {{m1AndUv}, doubtful.arg("m1uv.txt (MEASUREMENT_CONDITION M1, FILTER M2)")},
        {{rowM1AndUv, m2},
         doubtful.arg("rowm1uv.csv (MEASUREMENT_CONDITION M1, FILTER M2)") + "\n" +
             differ.arg("M1, M2", "rowm1uv.csv (M1), m2.txt (M2)")},
        {{mcUvCut, m2}, ""},
        {{noFilter, m0}, ""},
        {{uvCutFilter, m2}, ""},
        {{mcUvCut, uvCutFilter, uvExcluded}, ""},
        {{d65Filter, m2}, differ.arg("M1, M2", "d65filter.txt (M1), m2.txt (M2)")},
        {{mcUvCut, mcPolarized, noFilter},
         differ.arg("M2, M3, M0", "mcuvcut.txt (M2), mcpolarized.txt (M3), nofilter.txt (M0)")},
        {{modeUvExcluded, modeUvCut, m2}, ""},
        {{modeUvExcluded, m1}, differ.arg("M2, M1", "modeuvexcluded.csv (M2), m1.txt (M1)")},
        {{modeUvIncluded, m2},
         conditionUnread.arg("modeuvincluded.csv (\"UV INCLUDED\")") + "\n" +
             differ.arg("UV INCLUDED, M2", "modeuvincluded.csv (UV INCLUDED), m2.txt (M2)")},
        {{m7}, conditionUnread.arg("m7.txt (\"M7\")")},
        // Every statement of a kind is weighed, not the first alone; a repeat that names no
        // set is not understood, as a first one is.
        {{cgats("m2m1.txt", "MEASUREMENT_CONDITION \"M2\"\nMEASUREMENT_CONDITION \"M1\"")},
         doubtful.arg("m2m1.txt (MEASUREMENT_CONDITION M2, MEASUREMENT_CONDITION M1)")},
        {{cgats("m2m7.txt",
                "MEASUREMENT_CONDITION \"M2\"\nKEYWORD \"X\"\nMEASUREMENT_CONDITION \"M7\"")},
         conditionUnread.arg("m2m7.txt (\"M7\")")},
        {{cgats("m2uvcut.txt", "MEASUREMENT_CONDITION \"M2\"\nMEASUREMENT_CONDITION \"UV cut\"")},
         ""},
        {{cgats("filters.txt", "FILTER \"UVcut\"\nFILTER \"No\"")},
         doubtful.arg("filters.txt (FILTER M2, FILTER M0)")},
        {{cgats("sources.txt", "MEASUREMENT_SOURCE \"Illumination=D50 Filter=UVcut\"\n"
                               "MEASUREMENT_SOURCE \"Illumination=D50 Filter=No\"")},
         doubtful.arg("sources.txt (FILTER M2, FILTER M0)")},
        {{cgats("lights.txt",
                "MEASUREMENT_SOURCE \"incandescent\"\nMEASUREMENT_SOURCE \"uvexcluded\"")},
         doubtful.arg("lights.txt (MEASUREMENT_SOURCE M0, MEASUREMENT_SOURCE M2)")},
        {{cgats("filterd50.txt", "MEASUREMENT_SOURCE \"WhiteBase=Abs Filter=D50\"")},
         conditionUnread.arg("filterd50.txt (\"Filter=D50\")")},
        {{cgats("kwfilter.txt", "FILTER \"Amber\"")},
         conditionUnread.arg("kwfilter.txt (\"FILTER Amber\")")},
        // A word not understood before an understood one: the understood one is taken, and
        // named, so a merge with M2 files agrees.
        {{cgats("xauvcut.txt", "FILTER \"Xa\"\nFILTER \"UVcut\""), m2},
         conditionUnread.arg("xauvcut.txt (\"FILTER Xa\"; FILTER M2 is taken)")},
        {{cgats("x0m1.txt", "MEASUREMENT_CONDITION \"X0\"\nMEASUREMENT_CONDITION \"M1\""), m1},
         conditionUnread.arg("x0m1.txt (\"X0\"; MEASUREMENT_CONDITION M1 is taken)")},
        // A source word that names neither a light nor a condition, as a condition word is.
        {{cgats("custom.txt", "MEASUREMENT_SOURCE \"Custom\"")},
         conditionUnread.arg("custom.txt (\"MEASUREMENT_SOURCE Custom\")")},
        {{m1OrM2}, doubtful.arg("m1m2.txt (MEASUREMENT_CONDITION M1/M2)")},
        // A list that holds the set named elsewhere agrees with it; a filter's list is read as
        // a list, not as a filter not understood.
        {{cgats("m0m1filterm1.txt", "MEASUREMENT_CONDITION \"M0, M1\"\nFILTER \"M1\""), m1}, ""},
        {{cgats("filterlist.txt", "MEASUREMENT_CONDITION \"M2\"\nFILTER \"No / UV-cut\""), m2}, ""},
        {{customBase, whiteBase},
         whiteUnread.arg(
             "custombase.txt (\"WhiteBase=Custom\"), whitebase.txt (\"WHITE_BASE Sheet\")")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drops.join(QLatin1Char(' ')).toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(c.drops);
        EXPECT_EQ(dialog.inputFiles, c.drops) << "merged, not refused";
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
    }
}

// Lab relative to the paper white gives the paper L* 100, a* 0, b* 0, which no absolute
// reading does: a file that says nothing of its white base is read as absolute, and the
// dialog says why the profile may be off. A paper a little off that is absolute Lab, and so
// is a file that states its white base absolute.
TEST_F(ProfilingDialog, APaperOfLabWhiteIsNamedAsLookingRelative)
{
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    const auto file = [&](const QString& name, const QByteArray& paper, const QByteArray& header = {})
    {
        QByteArray rows = orviktest::characterisingLines(fields, 1, true, 100.0);
        rows.replace("1 0 0 0 0 100 0 -2\n", "1 0 0 0 0 " + paper + "\n");
        return writeBytes(path(name), "CGATS.17\nORIGINATOR \"t\"\n" + header + "NUMBER_OF_FIELDS 8\n"
                                      "BEGIN_DATA_FORMAT\n" +
                                          fields.join(' ').toUtf8() +
                                          "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n" +
                                          rows + "END_DATA\n");
    };
    const QString white = file("white.txt", "100 0 0"), near = file("near.txt", "100.03 -0.02 0.04"),
                  off = file("off.txt", "100 0 -0.5"),
                  absolute = file("absolute.txt", "100 0 0", "WHITE_BASE \"Absolute\"\n");
    const QString heading = "Lab or XYZ whose paper is L* 100, a* 0, b* 0";
    for (const auto& [drop, named] : {std::pair{white, true}, std::pair{near, true}, std::pair{off, false},
                                std::pair{absolute, false}})
    {
        SCOPED_TRACE(drop.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({drop});
        EXPECT_EQ(dialog.inputFiles, QStringList{drop});
        const QString shown = dialog.reasonLabel->text();
        EXPECT_EQ(shown.contains(heading), named) << shown.toStdString();
        if (named) EXPECT_TRUE(shown.contains(QFileInfo(drop).fileName())) << shown.toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
    }
}

// A CxF file's condition is the one its instrument's illumination and filter name, as for
// any other file: merged with a file of another condition, both are named.
TEST_F(ProfilingDialog, MergedCxfFilesAreNamedByTheirInstrumentsConditions)
{
    const double patches[6][5] = {{0, 0, 0, 0, 95},   {100, 0, 0, 0, 55}, {0, 100, 0, 0, 48},
                                  {0, 0, 100, 0, 88}, {0, 0, 0, 100, 16}, {50, 50, 50, 0, 60}};
    const auto cxf = [&](const QString& name, const QByteArray& device)
    {
        QByteArray text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
            "<cc:ObjectCollection>\n";
        for (int p = 0; p < 6; ++p)
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) +
                    "\" Id=\"" + QByteArray::number(p + 1) +
                    "\"><cc:ColorValues><cc:ColorCIELab ColorSpecification=\"a\"><cc:L>" +
                    QByteArray::number(patches[p][4]) +
                    "</cc:L><cc:A>1</cc:A><cc:B>-1</cc:B></cc:ColorCIELab>"
                    "</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK "
                    "ColorSpecification=\"dev\"><cc:Cyan>" +
                    QByteArray::number(patches[p][0]) + "</cc:Cyan><cc:Magenta>" +
                    QByteArray::number(patches[p][1]) + "</cc:Magenta><cc:Yellow>" +
                    QByteArray::number(patches[p][2]) + "</cc:Yellow><cc:Black>" +
                    QByteArray::number(patches[p][3]) +
                    "</cc:Black></cc:ColorCMYK>"
                    "</cc:DeviceColorValues></cc:Object>\n";
        text +=
            "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification "
            "Id=\"a\">"
            "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</"
            "cc:Observer>"
            "</cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance"
            "</cc:MeasurementType><cc:Device>" +
            device +
            "</cc:Device></cc:MeasurementSpec>"
            "</cc:ColorSpecification>\n<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec>"
            "<cc:GeometryChoice><cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice>"
            "</cc:MeasurementSpec></cc:ColorSpecification>\n</cc:ColorSpecificationCollection>\n"
            "</cc:Resources>\n</cc:CxF>\n";
        return writeBytes(path(name), text);
    };
    QByteArray rows;
    for (int p = 0; p < 6; ++p)
    {
        rows += QByteArray::number(p + 1);
        for (double v : patches[p])
            rows += ' ' + QByteArray::number(v);
        rows += " 1 -1\n";
    }
    const QString m2 =
                      cxf("m2.cxf", "<cc:DeviceIllumination>M2_UVExcluded</cc:DeviceIllumination>"),
                  m0 = cxf("m0.cxf",
                           "<cc:DeviceIllumination>M0_Incandescent</cc:DeviceIllumination>"),
                  uv = cxf("uv.cxf", "<cc:DeviceFilter>Filter_UVExcluded</cc:DeviceFilter>"),
                  text =
                      writeBytes(path("m0.txt"),
                                 "CGATS.17\nMEASUREMENT_CONDITION \"M0\"\nNUMBER_OF_FIELDS 8\n"
                                 "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L "
                                 "LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 6\nBEGIN_DATA\n" +
                                     rows + "END_DATA\n");
    const QString differ =
        "Merged files measured under different measurement conditions (%1): their mean is "
        "taken, which fits none of them: %2";
    const QString conditionUnread =
        "Measurement condition not understood (it names none of M0, M1, M2 and M3): %1";
    const struct
    {
        QStringList drops;
        QString shown;
    } cases[] = {
        {{m2, text}, differ.arg("M2, M0", "m2.cxf (M2), m0.txt (M0)")},
        {{m2, m0}, differ.arg("M2, M0", "m2.cxf (M2), m0.cxf (M0)")},
        {{m2, uv}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drops.join(QLatin1Char(' ')).toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(c.drops);
        EXPECT_EQ(dialog.inputFiles, c.drops) << "merged, not refused";
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
    }
}

// A chart description (a .ti1 or .ti2: device values and the values expected of them) is
// no measurement file, with any number of inks: of the dialog's inks it waits alone for
// its measurements, of other inks it is refused; a measured chart of an ink set the dialog
// does not profile is refused naming its count of inks. The reasons show in the dialog itself.
TEST_F(ProfilingDialog, ChartDescriptionsAndOtherInkSetsAreRefusedInTheDialog)
{
    // `names` the channels where they are not the letters of the inks ("1k", a second black).
    auto chart = [](const QByteArray& first, const QByteArray& inks, int channels,
                    QList<QByteArray> names = {})
    {
        QByteArray text = first + "\n\nDESCRIPTOR \"Argyll Calibration Target chart information 1\"\n"
                                  "COLOR_REP \"" + inks + "\"\n\nNUMBER_OF_FIELDS " +
                          QByteArray::number(channels + 4) + "\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
        if (names.isEmpty())
            for (char ink : inks)
                names += QByteArray(1, ink);
        for (const QByteArray& ink : names)
            text += ' ' + (channels == 4 ? QByteArray("CMYK") : inks) + '_' + ink;
        text += " XYZ_X XYZ_Y XYZ_Z \nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 3\nBEGIN_DATA\n";
        for (int i = 0; i < 3; ++i)
        {
            text += QByteArray::number(i + 1);
            for (int k = 0; k < channels; ++k)
                text += k == 0 ? ' ' + QByteArray::number(i * 50) : QByteArray(" 0");
            text += ' ' + QByteArray::number(80 - 30 * i) + " 82 70 \n";
        }
        return text + "END_DATA\n";
    };
    const char kChart[] = "Ignored files (a chart without measurements, such as a .ti1 or .ti2): ";
    const char kInks[] = "Ignored files (device values of inks this preset makes no profiles of): ";
    // A chart of the dialog's inks dropped alone waits for its measurements, as a file of
    // device values does.
    const char kWaits[] = "Device values only, no measurements read (please drag'n'drop the regarding measurement "
                          "file onto the target): ";
    const struct
    {
        QString file;
        QString shown;
        bool waits;
    } cases[] = {
        {writeBytes(path("targen.ti1"), chart("CTI1", "CMYK", 4)),
         kWaits + QStringLiteral("targen.ti1"), true},
        {writeBytes(path("printtarg.ti2"), chart("CTI2", "CMYK", 4)),
         kWaits + QStringLiteral("printtarg.ti2"), true},
        // Comment lines and lines of blanks above the identifier leave a chart a chart.
        {writeBytes(path("comment.ti1"),
                    chart("# chart made with targen -d4 -f300\nCTI1", "CMYK", 4)),
         kWaits + QStringLiteral("comment.ti1"), true},
        {writeBytes(path("blanks.ti2"), chart(" \t \n# printed on press 2\nCTI2", "CMYK", 4)),
         kWaits + QStringLiteral("blanks.ti2"), true},
        {writeBytes(path("six.ti1"), chart("CTI1", "CMYKOG", 6)),
         kChart + QStringLiteral("six.ti1"), false},
        // A measured chart of other inks is refused by its count of inks, as an nCLR chart is.
        {writeBytes(path("six.ti3"), chart("CTI3", "CMYKOG", 6)),
         kInks + QStringLiteral(
                     "six.ti3 (CMYKOG_C: a chart of 6 inks; this preset makes CMYK profiles)"),
         false},
        {writeBytes(path("seven.txt"), chart("CGATS.17", "CMYKOGV", 7)),
         kInks + QStringLiteral(
                     "seven.txt (CMYKOGV_C: a chart of 7 inks; this preset makes CMYK profiles)"),
         false},
        // Light inks in lower case, a second black by a digit: their channels are the inks.
        {writeBytes(path("light.ti3"), chart("CTI3", "CMYKcm", 6)),
         kInks + QStringLiteral(
                     "light.ti3 (CMYKcm_C: a chart of 6 inks; this preset makes CMYK profiles)"),
         false},
        {writeBytes(path("eight.ti3"),
                    chart("CTI3", "CMYKcmk1k", 8, {"C", "M", "Y", "K", "c", "m", "k", "1k"})),
         kInks + QStringLiteral(
                     "eight.ti3 (CMYKcmk1k_C: a chart of 8 inks; this preset makes CMYK profiles)"),
         false},
    };
    const QString measured = writeBytes(path("measured.ti3"), chart("CTI3", "CMYK", 4));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_EQ(dialog.inputFiles, c.waits ? QStringList{c.file} : QStringList{});
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(dialog.reasonLabel->text().toStdString(), c.shown.toStdString());
        EXPECT_TRUE(dialog.filesIncomplete);
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        // Beside a measured chart, the measured chart alone is kept.
        dialog.DoSetReferenceFile({measured});
        EXPECT_EQ(dialog.inputFiles, QStringList{measured});
        EXPECT_FALSE(dialog.filesIncomplete);
        if (c.waits)
            EXPECT_TRUE(dialog.reasonLabel->text().contains(kChart + QFileInfo(c.file).fileName()))
                << dialog.reasonLabel->text().toStdString();
    }
}

// The chart that was printed (a targen .ti1: device values and the XYZ expected of them)
// is the reference of a file of measurements only, such as an instrument's export, in
// either order of the drop; its expected values are never taken as measurements. Beside a
// measurement file of another patch count it is refused with that reason.
TEST_F(ProfilingDialog, AChartDescriptionIsTheReferenceOfMeasurementsOnly)
{
    QByteArray ti1 = "CTI1   \n\nDESCRIPTOR \"Argyll Calibration Target chart information 1\"\n"
                     "ORIGINATOR \"Argyll targen\"\nCOLOR_REP \"CMYK\"\n\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
                     "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z \nEND_DATA_FORMAT\n\n"
                     "NUMBER_OF_SETS 15\nBEGIN_DATA\n";
    // The paper, the solids of cyan, yellow and black each alone, and one patch of three inks;
    // then the characterising patches of magenta and the mixes.
    const char* const inks[] = {"0 0 0 0", "100 0 0 0", "60 0 20 10", "0 0 100 0", "0 0 0 100"};
    for (int i = 0; i < 5; ++i)
        ti1 += QByteArray::number(i + 1) + " " + inks[i] + " 1.5 2.5 3.5 \n";
    const QList<QStringList> characterising =
        orviktest::characterisingRows({"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "XYZ_X", "XYZ_Y", "XYZ_Z",
                                       "LAB_L", "LAB_A", "LAB_B"},
                                      6, false, 90.0, 1.0, "M");
    ASSERT_EQ(characterising.size(), 10);
    for (const QStringList& row : characterising)
        ti1 += row.mid(0, 8).join(' ').toUtf8() + " \n";
    ti1 += "END_DATA\n";
    const QString chart = writeBytes(path("targen.ti1"), ti1);
    // An instrument's export of measurements only, with the lines its program writes
    // above the table.
    QByteArray csv = "Instrument,CM-xxxx\r\nIlluminant 1,D50\r\nObserver,2 Degree\r\n\r\n"
                     "No.,Data Name,L*(D50),a*(D50),b*(D50)\r\n";
    for (int i = 0; i < 5; ++i)
        csv += QByteArray::number(i + 1) + ",T000" + QByteArray::number(i + 1) + "," + QByteArray::number(90 - 20 * i) +
               ".5,1.25,-" + QByteArray::number(i) + "\r\n";
    for (const QStringList& row : characterising)
        csv += (row[0] + ",T00" + row[0] + "," + row.mid(8).join(',')).toUtf8() + "\r\n";
    const QString measured = writeBytes(path("export.csv"), csv);
    const QString fewer = labOnly("fewer.txt", 3);
    for (const QStringList& drop : {QStringList{chart, measured}, QStringList{measured, chart}})
    {
        SCOPED_TRACE(drop.join(' ').toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(drop);
        EXPECT_EQ(dialog.inputFiles, (QStringList{measured, chart}));
        EXPECT_EQ(dialog.reasonLabel->text(), "") << dialog.reasonLabel->text().toStdString();
        EXPECT_FALSE(dialog.filesIncomplete);
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, lab{};
        ASSERT_EQ(dialog.initDataSets(&device, &lab), 15);
        EXPECT_EQ(device.colorType, long('CMYK'));
        EXPECT_EQ(lab.colorType, long('Lab '));
        EXPECT_EQ(pull(device, 15, 4)[2], (std::vector<double>{60, 0, 20, 10}));
        EXPECT_EQ(pull(lab, 15, 3)[2], (std::vector<double>{50.5, 1.25, -2}));
        dialog.deleteDataSets();
    }
    // Dropped one after the other, the chart first, they pair the same way; so does a chart
    // with a comment line or a line of blanks above its identifier.
    const QString commented = writeBytes(path("commented.ti1"), "# chart made with targen -d4 -f300\n" + ti1);
    const QString blanks = writeBytes(path("blanks.ti1"), " \t \r\n" + ti1);
    for (const QString& first : {chart, commented, blanks})
    {
        SCOPED_TRACE(first.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({first});
        EXPECT_EQ(dialog.inputFiles, QStringList{first});
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        dialog.DoSetReferenceFile({measured});
        EXPECT_EQ(dialog.inputFiles, (QStringList{measured, first}));
        EXPECT_EQ(dialog.reasonLabel->text(), "") << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, lab{};
        ASSERT_EQ(dialog.initDataSets(&device, &lab), 15);
        EXPECT_EQ(pull(lab, 15, 3)[2], (std::vector<double>{50.5, 1.25, -2})) << "the measurements, not the chart's";
        dialog.deleteDataSets();
    }
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({chart, fewer});
    EXPECT_EQ(dialog.inputFiles, QStringList{fewer});
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.reasonLabel->text().startsWith("Ignored files (wrong number of patches): targen.ti1"))
        << dialog.reasonLabel->text().toStdString();
}

// Argyll's printed chart (a .ti2 of printtarg) pads its last strip with patches of the
// paper, SAMPLE_ID 0, which are no patches of the chart: it pairs with the measurements of
// its own patches as Argyll pairs them, by id, the padding left out (also when the
// measurements hold readings of the padding under the chart's id 0, wherever they stand).
// Readings whose ids are not the chart's cannot be told from the padding: refused, the
// padding named.
TEST_F(ProfilingDialog, ArgyllPrintedChartPairsWithoutItsPadding)
{
    // targen -d4 -f30, printtarg -ii1 -pA4 (30 patches, 12 padding), fakeread -l of a CMYK
    // profile: its Lab values alone.
    const QString chart = QTestData("cgats/argyll_printtarg_cmyk30.ti2");
    QFile fixture(QTestData("cgats/argyll_printtarg_cmyk30_lab.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray labText = fixture.readAll();
    const QString lab = writeBytes(path("measured.txt"), labText);
    const qsizetype from = labText.indexOf("BEGIN_DATA\n") + 11, to = labText.indexOf("END_DATA");
    const QList<QByteArray> rows = labText.mid(from, to - from).split('\n');
    const QByteArray paper = rows[0].mid(rows[0].indexOf(' '));
    const QByteArray head = labText.left(from).replace("NUMBER_OF_SETS 30", "NUMBER_OF_SETS 42");
    QByteArray withPadding = head, renumbered = head;
    int read = 0;
    for (const QByteArray& row : rows)
    {
        if (row.isEmpty()) continue;
        withPadding += row + '\n';
        renumbered += QByteArray::number(++read) + row.mid(row.indexOf(' ')) + '\n';
        if (read % 5 == 0) withPadding += "0" + paper + "\n0" + paper + '\n';
    }
    while (read < 42)
        renumbered += QByteArray::number(++read) + paper + '\n';
    const QString padded = writeBytes(path("padded.txt"), withPadding + "END_DATA\n");
    const QString sequential = writeBytes(path("sequential.txt"), renumbered + "END_DATA\n");
    for (const QStringList& drop : {QStringList{chart, lab}, QStringList{lab, chart}, QStringList{chart, padded}})
    {
        SCOPED_TRACE(drop.join(' ').toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(drop);
        EXPECT_EQ(dialog.inputFiles, (QStringList{drop.contains(padded) ? padded : lab, chart}));
        EXPECT_EQ(dialog.reasonLabel->text(), "") << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 30);
        // Patch 2 of the chart, and its measurement.
        EXPECT_EQ(pull(device, 30, 4)[1], (std::vector<double>{100, 0, 100, 0}));
        const auto second = pull(measured, 30, 3)[1];
        EXPECT_NEAR(second[0], 48.417, 1e-4);
        EXPECT_NEAR(second[1], -60.1895, 1e-4);
        dialog.deleteDataSets();
    }
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({chart, sequential});
    EXPECT_EQ(dialog.reasonLabel->text(),
              "No profile can be made from these files: argyll_printtarg_cmyk30.ti2 is a printed chart of 30 patches "
              "and 12 padding patches (SAMPLE_ID 0, which fill its last strip and are no patches of the chart); "
              "sequential.txt holds 42 readings whose ids are not those of the chart, so which of them are the "
              "padding cannot be known and the patches cannot be paired. Leave the padding out of sequential.txt, "
              "or keep the chart's sample ids.")
        << dialog.reasonLabel->text().toStdString();
    EXPECT_FALSE(dialog.pushButton->isEnabled());
}

// Every row of the data block is read whatever NUMBER_OF_SETS says, and the dialog says
// the count disagrees; a file cut off in the middle of a patch is refused.
TEST_F(ProfilingDialog, RowsOfTheDataBlockAreReadWhateverTheCountSays)
{
    QList<QStringList> rows;
    for (int i = 0; i < 4; ++i)
        rows << QStringList{QString::number(i + 1), QString::number(i * 30), "0", "0", "0",
                            QString::number(90 - 20 * i), "0", QString::number(-i)};
    const QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
    // Cyan has its ramp; the other inks theirs from the characterising patches (16 of them).
    rows += orviktest::characterisingRows(fields, 5, false, 90.0, 1.0, "MYK");
    ASSERT_EQ(rows.size(), 20);
    const QString fewer = writeCgats("fewer.txt", fields, rows, 2);
    const QString more = writeCgats("more.txt", fields, rows, 9);
    for (const QString& file : {fewer, more})
    {
        SCOPED_TRACE(file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({file});
        EXPECT_EQ(dialog.inputFiles, QStringList{file});
        EXPECT_FALSE(dialog.filesIncomplete);
        EXPECT_EQ(dialog.reasonLabel->text(), "NUMBER_OF_SETS differs from the patches present, all of them read: "
                                                  + QFileInfo(file).fileName());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 20);
        EXPECT_DOUBLE_EQ(pull(device, 20, 4)[3][0], 90);
        EXPECT_DOUBLE_EQ(pull(measured, 20, 3)[3][0], 30);
        dialog.deleteDataSets();
    }

    // A NUMBER_OF_FIELDS other than the field names': the names are followed, and the
    // dialog says so with both counts, beside a NUMBER_OF_SETS that disagrees too.
    const struct
    {
        const char* name;
        const char* statedFields;
        const char* note;
    } fieldCounts[] = {
        {"fields9.txt", "9",
         "NUMBER_OF_FIELDS differs from the field names, which are followed: fields9.txt "
         "(NUMBER_OF_FIELDS 9, 8 field names)"},
        {"fields7.txt", "7",
         "NUMBER_OF_FIELDS differs from the field names, which are followed: fields7.txt "
         "(NUMBER_OF_FIELDS 7, 8 field names)"},
        {"fields8.txt", "8", ""},
    };
    for (const auto& c : fieldCounts)
    {
        SCOPED_TRACE(c.name);
        QFile written(writeCgats(c.name, fields, rows));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll().replace(
            "NUMBER_OF_FIELDS 8", QByteArray("NUMBER_OF_FIELDS ") + c.statedFields);
        written.close();
        for (const bool setsToo : {false, true})
        {
            const QString file =
                writeBytes(path(c.name), setsToo ? QByteArray(text).replace("NUMBER_OF_SETS 20",
                                                                            "NUMBER_OF_SETS 21")
                                                 : text);
            Orvik3Profiling dialog(nullptr, nullptr, 0);
            dialog.DoSetReferenceFile({file});
            EXPECT_EQ(dialog.inputFiles, QStringList{file});
            EXPECT_FALSE(dialog.filesIncomplete);
            QStringList notes;
            if (setsToo)
                notes << "NUMBER_OF_SETS differs from the patches present, all of them read: " +
                             QString(c.name);
            if (*c.note) notes << c.note;
            EXPECT_EQ(dialog.reasonLabel->text(), notes.join('\n'));
            KvVectorDataSet device{}, measured{};
            ASSERT_EQ(dialog.initDataSets(&device, &measured), 20);
            EXPECT_DOUBLE_EQ(pull(measured, 20, 3)[3][0], 30);
            dialog.deleteDataSets();
        }
    }

    const QString cut = writeBytes(path("cut.txt"), "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K "
                                                    "LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 3\nBEGIN_DATA\n"
                                                    "1 0 0 0 0 95 0 0\n2 100 0 0 0 55 -37 -50\n3 0 0 0 100 15");
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({cut});
    EXPECT_TRUE(dialog.inputFiles.isEmpty());
    EXPECT_EQ(dialog.reasonLabel->text(), "Ignored files (cut off in the middle of a patch): cut.txt");
    EXPECT_TRUE(dialog.filesIncomplete);

    // Comment lines in the data block are no patches: the count agrees, nothing is said.
    const QString comments = writeBytes(path("comments.txt"),
                                        "CGATS.17\nBEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                                        "END_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n# sheet 1\n0 0 0 0 95 0 0\n"
                                        "30 0 0 0 75 0 -1\n  # sheet 2\n60 0 0 0 55 0 -2\n90 0 0 0 35 0 -3\n"
                                        + orviktest::characterisingLines(fields.mid(1), 5, false, 95.0, QStringLiteral(" "),
                                                                         1.0, "MYK")
                                        + "END_DATA\n");
    Orvik3Profiling commented(nullptr, nullptr, 0);
    commented.DoSetReferenceFile({comments});
    EXPECT_EQ(commented.inputFiles, QStringList{comments});
    EXPECT_EQ(commented.reasonLabel->text(), "");
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(commented.initDataSets(&device, &measured), 20);
    EXPECT_DOUBLE_EQ(pull(device, 20, 4)[2][0], 60);
    EXPECT_DOUBLE_EQ(pull(measured, 20, 3)[2][0], 55);
    commented.deleteDataSets();
}

// A grey chart whose paper (no ink) is not lighter than its solid cannot give a profile:
// it is refused with that reason before any run.
TEST_F(ProfilingDialog, GreyChartWithAPaperNoLighterThanItsSolidIsRefused)
{
    auto grey = [](const char* paperY, const char* solidY) {
        return "CTI3\n\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\nSAMPLE_ID GRAY_K XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
               "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 0 " + QByteArray(paperY) + ' ' + paperY + ' ' + paperY +
               "\n2 50 20 21 17\n3 100 " + solidY + ' ' + solidY + ' ' + solidY + "\nEND_DATA\n";
    };
    const QString dark = writeBytes(path("dark.ti3"), grey("2", "80"));
    const QString flat = writeBytes(path("flat.ti3"), grey("20", "20"));
    const QString good = writeBytes(path("good.ti3"), grey("80", "2"));
    Orvik3Profiling dialog(nullptr, nullptr, 2);
    dialog.DoSetReferenceFile({dark, flat});
    EXPECT_TRUE(dialog.inputFiles.isEmpty());
    EXPECT_EQ(dialog.reasonLabel->text(), "Ignored files (paper not lighter than the solid): dark.ti3, flat.ti3");
    EXPECT_FALSE(dialog.pushButton->isEnabled());
    dialog.DoSetReferenceFile({good});
    EXPECT_EQ(dialog.inputFiles, QStringList{good});
    EXPECT_TRUE(dialog.pushButton->isEnabled());
}

// Field names in other capitals or over several lines, and values in quotation marks with
// blanks in them, read like the plain form; a file read as one half of a pair says so in
// the dialog.
TEST_F(ProfilingDialog, CgatsFormsOfInstrumentsReadLikeThePlainForm)
{
    // The paper and the solids of cyan and black, then the characterising patches of magenta
    // and yellow (13).
    const QStringList fields{"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
    QList<QByteArray> rows{"0 0 0 0 95 0 0", "100 0 0 0 55 -37 -50", "0 0 0 100 15 0 1"};
    const QList<QStringList> characterising = orviktest::characterisingRows(fields, 4, false, 95.0, 1.0, "MY");
    for (const QStringList& row : characterising)
        rows << row.join(' ').toUtf8();
    ASSERT_EQ(rows.size(), 16);
    // Values from the column `quoteFrom` on (-1: none, 0: the id too) stand in quotation marks.
    auto file = [&](const QByteArray& format, bool quoted, int quoteFrom = -1)
    {
        const QByteArray names = format.simplified();
        QByteArray text = "CGATS.17\nNUMBER_OF_FIELDS " + QByteArray::number(names.count(' ') + 1) +
                          "\nBEGIN_DATA_FORMAT\n" + format +
                          "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n";
        for (int i = 0; i < 16; ++i)
        {
            QList<QByteArray> values = (QByteArray::number(i + 1) + ' ' + rows[i]).split(' ');
            for (int k = 0; quoteFrom >= 0 && k < values.size(); ++k)
                if (k >= quoteFrom) values[k] = '"' + values[k] + '"';
            values.insert(1,
                          quoted ? "\"Patch A " + QByteArray::number(i + 1) + '"' : QByteArray());
            if (!quoted) values.removeAt(1);
            text += values.join('\t') + "\n";
        }
        return text + "END_DATA\n";
    };
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"quoted.txt",
         file("SAMPLE_ID\tSAMPLE_NAME\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B", true)},
        {"twolines.txt", file("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nLAB_L LAB_A LAB_B", false)},
        {"capitals.txt", file("Sample_ID Cmyk_C Cmyk_M Cmyk_Y Cmyk_K Lab_L Lab_a Lab_b", false)},
        // Numbers in quotation marks are the numbers: every value, or only the Lab.
        {"quotedNumbers.txt",
         file("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", false, 0)},
        {"quotedLab.txt",
         file("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", false, 5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path(c.name), c.text)});
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        EXPECT_EQ(pull(device, 16, 4)[1], (std::vector<double>{100, 0, 0, 0}));
        EXPECT_EQ(pull(measured, 16, 3)[1], (std::vector<double>{55, -37, -50}));
        dialog.deleteDataSets();
    }

    // Lab given only as LCh is read as that Lab.
    {
        QByteArray lch = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LCH_L LCH_C LCH_H\n"
                         "END_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n1 0 0 0 0 95 2 270\n"
                         "2 100 0 0 0 55 61.52 233.5\n3 0 0 0 100 15 1 90\n";
        for (int i = 0; i < characterising.size(); ++i)
        {
            const QStringList& row = characterising[i];
            const double a = row[5].toDouble(), b = row[6].toDouble();
            double h = std::atan2(b, a) * 180 / std::numbers::pi;
            if (h < 0)
                h += 360;
            lch += (QString::number(i + 4) + ' ' + row.mid(0, 5).join(' ') + ' ' + QString::number(std::hypot(a, b)) + ' '
                    + QString::number(h) + '\n')
                       .toUtf8();
        }
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path("lch.txt"), lch + "END_DATA\n")});
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        const auto lab = pull(measured, 16, 3);
        EXPECT_NEAR(lab[0][2], -2.0, 1e-4);
        EXPECT_NEAR(lab[1][1], 61.52 * std::cos(233.5 * std::numbers::pi / 180), 1e-4);
        EXPECT_NEAR(lab[2][2], 1.0, 1e-4);
        dialog.deleteDataSets();
    }

    // Device values beside densities: a device file, and the dialog says what it lacks.
    const QString density = writeBytes(path("density.txt"),
                                       "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K D_VIS\n"
                                       "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0 0.05\n"
                                       "2 100 0 0 0 1.3\nEND_DATA\n");
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({density});
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(), "Densities only: densities cannot make a profile, Lab, XYZ or spectra are "
                                          "needed (please drag'n'drop a measurement file with them onto the target; "
                                          "density columns found): density.txt (D_VIS)");
    // A densitometer's export of its own: the columns found are named.
    const QString export_ = writeBytes(path("densities.csv"), "Patch;C;M;Y;K;D_C;D_M;D_Y;D_V\n"
                                                              "1;0,0;0,0;0,0;0,0;0,08;0,07;0,14;0,07\n"
                                                              "2;100,0;47,9;100,0;0,0;1,42;1,29;1,52;1,29\n");
    Orvik3Profiling csv(nullptr, nullptr, 0);
    csv.show();
    csv.DoSetReferenceFile({export_});
    EXPECT_TRUE(csv.reasonLabel->text().endsWith("density columns found): densities.csv (D_C, D_M, D_Y, D_V)"))
        << csv.reasonLabel->text().toStdString();
}
// Exports of spreadsheets and instrument programs without CGATS keywords: one header row
// whose names may carry units in brackets or parentheses, columns separated by tabs,
// semicolons or commas, decimal commas, a row of means below the patches. Each reads as
// the CGATS file it stands for.
TEST_F(ProfilingDialog, HeaderRowExportsReadLikeThePlainForm)
{
    // After the paper and the solids of cyan and black, the characterising patches of magenta
    // and yellow (13), in each table's own form.
    const auto more = [](const char* separator, bool id, bool name = false, const QByteArray& end = "\n")
    {
        QStringList fields{"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
        if (name)
            fields.prepend("SAMPLE_NAME");
        if (id)
            fields.prepend("SAMPLE_ID");
        QByteArray text;
        for (const QStringList& row : orviktest::characterisingRows(fields, 4, false, 95.0, 1.0, "MY"))
            text += row.join(QLatin1String(separator)).toUtf8() + end;
        return text;
    };
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"tabs.csv", "\"Patch\"\t\"C\"\t\"M\"\t\"Y\"\t\"K\"\t\"L*\"\t\"a*\"\t\"b*\"\r\n"
                     "1\t0,00000\t0\t0\t0\t95,0\t0\t0\r\n2\t100\t0\t0\t0\t55,0\t-37,0\t-50,0\r\n"
                     "3\t0\t0\t0\t100\t15\t0\t1\r\n" + more("\t", true, false, "\r\n")},
        {"semicolons.csv", "Nr;C [%];M [%];Y [%];K [%];L* (D50/2\xb0);a* (D50/2\xb0);b* (D50/2\xb0);\n"
                           "1;0;0;0;0;95;0;0;\n2;100;0;0;0;55;-37;-50;\n3;0;0;0;100;15;0;1;\n" + more(";", true, false, ";\n") +
                           "Mittelwert;33,3;0;0;33,3;55;-12,3;-16,3;\n"},
        {"commas.csv", "SampleID,Cyan (%),Magenta (%),Yellow (%),Black (%),L*,a*,b*\n"
                       "1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55,-37,-50\n3,0,0,0,100,15,0,1\n" + more(",", true)},
        {"units.txt", "C [%]\tM [%]\tY [%]\tK [%]\tL* [ ]\ta* [ ]\tb* [ ]\n"
                      "0\t0\t0\t0\t95\t0\t0\n100\t0\t0\t0\t55\t-37\t-50\n0\t0\t0\t100\t15\t0\t1\n" + more("\t", false)},
        {"percentsigns.csv", "ID;C;M;Y;K;L*;a*;b*\n1;0%;0%;0%;0%;95;0;0\n2;100%;0%;0%;0%;55;-37;-50\n"
                             "3;0%;0%;0%;100%;15;0;1\n" + more(";", true)},
        {"ciePrefix.csv", "No.,C,M,Y,K,CIE L*,CIE a*,CIE b*\n1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55,-37,-50\n"
                          "3,0,0,0,100,15,0,1\n" + more(",", true)},
        {"cieNoStars.csv", "No.\tC\tM\tY\tK\tCIE L\tCIE a\tCIE b\n1\t0\t0\t0\t0\t95\t0\t0\n"
                           "2\t100\t0\t0\t0\t55\t-37\t-50\n3\t0\t0\t0\t100\t15\t0\t1\n" + more("\t", true)},
        // A semicolon in a heading, quoted or not, separates nothing in a table of commas.
        {"quotedSemicolons.csv", "\"No.\",\"C\",\"M\",\"Y\",\"K\",\"L* (D50; 2\xc2\xb0)\",\"a* (D50; 2\xc2\xb0)\","
                                 "\"b* (D50; 2\xc2\xb0)\"\n1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55,-37,-50\n3,0,0,0,100,15,0,1\n"
                                     + more(",", true)},
        {"nameSemicolon.csv", "No.,Name; ID,C,M,Y,K,L*,a*,b*\n1,P1,0,0,0,0,95.0,0,0\n2,P2,100,0,0,0,55,-37,-50\n"
                              "3,P3,0,0,0,100,15,0,1\n" + more(",", true, true)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path(c.name), c.text)});
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        EXPECT_EQ(pull(device, 16, 4)[1], (std::vector<double>{100, 0, 0, 0}));
        EXPECT_EQ(pull(measured, 16, 3)[1], (std::vector<double>{55, -37, -50}));
        EXPECT_EQ(pull(measured, 16, 3)[2], (std::vector<double>{15, 0, 1}));
        dialog.deleteDataSets();
    }

    // Names of neither device values nor measurements make no table: no measurement file.
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({writeBytes(path("notes.csv"), "Name;Date;Remark\nA;1;x\nB;2;y\n")});
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_EQ(
        dialog.reasonLabel->text(),
        "Ignored files (not a measurement file: no field of device values or measurements in it): "
        "notes.csv");

    // Columns that look like measurements but whose names are not understood are named:
    // the file is no file without measurements.
    Orvik3Profiling unread(nullptr, nullptr, 0);
    unread.show();
    unread.DoSetReferenceFile({writeBytes(path("prefixed.csv"), "No.,C,M,Y,K,D65/10 L*,D65/10 a*,D65/10 b*\n"
                                                                "1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55,-37,-50\n")});
    EXPECT_TRUE(unread.filesIncomplete);
    EXPECT_EQ(unread.reasonLabel->text(),
              "Device values read, but columns that look like measurements were not, as their names are not "
              "understood (name them L*, a*, b*, or drag'n'drop the regarding measurement file onto the target): "
              "prefixed.csv (D65/10 L*, D65/10 a*, D65/10 b*)");
    // So are the fields of a data format named as a table's columns are ("L*" where LAB_L is
    // read): the reason names them and the field names that are read.
    Orvik3Profiling starred(nullptr, nullptr, 0);
    starred.show();
    starred.DoSetReferenceFile({writeBytes(
        path("starred.txt"), "CGATS.17\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
                             "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K L* a* b*\nEND_DATA_FORMAT\n"
                             "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n"
                             "2 100 0 0 0 55 -37 -50\nEND_DATA\n")});
    EXPECT_TRUE(starred.filesIncomplete);
    EXPECT_EQ(starred.reasonLabel->text(), "Device values read, but fields that look like "
                                           "measurements were not, as their names are no "
                                           "fields of a data format (name them LAB_L, LAB_A, "
                                           "LAB_B, or drag'n'drop the regarding measurement "
                                           "file onto the target): starred.txt (L*, a*, b*)");
    // Names in UTF-8 are quoted as written, not as Latin-1.
    Orvik3Profiling suffixed(nullptr, nullptr, 0);
    suffixed.show();
    suffixed.DoSetReferenceFile({writeBytes(path("suffixed.csv"), "No.,C,M,Y,K,L* D65/10\xc2\xb0,a* D65/10\xc2\xb0,"
                                                                  "b* D65/10\xc2\xb0\n1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55,-37,-50\n")});
    EXPECT_TRUE(suffixed.reasonLabel->text().endsWith(
        QStringLiteral("suffixed.csv (L* D65/10\u00b0, a* D65/10\u00b0, b* D65/10\u00b0)")))
        << suffixed.reasonLabel->text().toStdString();
}

// The light and observer an export states, in its column names ("L*(D65)", "L* [D50/10°]")
// or in the lines its program writes above the table, are read as the keywords of a CGATS
// file are: values of another condition are refused with it, D50/2 degrees are read, and
// of two sets of columns the D50/2 degree one is read.
TEST_F(ProfilingDialog, ExportsAreReadUnderTheConditionTheyState)
{
    const QString refused = "Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, "
                            "and no spectra to compute D50/2 from): %1 (%2)";
    // The paper and the solids of cyan and black, then the characterising patches of magenta
    // and yellow (13).
    const QByteArray base = "1,0,0,0,0,95.0,0,0\n2,100,0,0,0,55.5,-37,-50\n3,0,0,0,100,15,0,1\n";
    const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
    const QByteArray rows = base + orviktest::characterisingLines(fields, 4, false, 95.0, ",", 1.0, "MY");
    // The rows with cells of further columns after each, one entry for each of the first
    // three rows; the characterising rows take the first entry (or are left out).
    const auto with = [&](std::initializer_list<const char*> cells, bool characterised = true)
    {
        QByteArray text;
        auto cell = cells.begin();
        for (const QByteArray& row : (characterised ? rows : base).trimmed().split('\n'))
            text += row + (cell == cells.end() ? *cells.begin() : *cell++) + '\n';
        return text;
    };
    QByteArray twice; // both.csv's rows beyond its own: the same Lab under D65 and D50
    for (const QStringList& row : orviktest::characterisingRows(fields + fields.mid(5), 4, false, 95.0, 1.0, "MY"))
        twice += row.join(',').toUtf8() + '\n';
    const struct
    {
        const char* name;
        QByteArray text;
        const char* stated; // the condition refused, or null when the file is read
    } cases[] = {
        {"d65.csv", "No.,C,M,Y,K,L*(D65),a*(D65),b*(D65)\n" + rows, "D65, 2 degree"},
        {"d50ten.csv",
         "No.,C,M,Y,K,L*(D50/10\xc2\xb0),a*(D50/10\xc2\xb0),b*(D50/10\xc2\xb0)\n" + rows,
         "D50, 10 degree"},
        {"lightA.csv", "No.,C,M,Y,K,L* [A],a* [A],b* [A]\n" + rows, "A, 2 degree"},
        {"tenDegree.csv",
         "No.,C,M,Y,K,L* (D65 10 Degree),a* (D65 10 Degree),b* (D65 10 Degree)\n" + rows,
         "D65, 10 degree"},
        {"d50.csv", "No.,C [%],M [%],Y [%],K [%],L* [D50],a* [D50],b* [D50]\n" + rows, nullptr},
        {"d50two.csv", "No.,C,M,Y,K,L*(D50/2\xc2\xb0),a*(D50/2\xc2\xb0),b*(D50/2\xc2\xb0)\n" + rows,
         nullptr},
        {"semicolonHeads.csv",
         "No.,C,M,Y,K,L* (M1; D65/10\xc2\xb0),a* (M1; D65/10\xc2\xb0),b* (M1; D65/10\xc2\xb0)\n" +
             rows,
         "D65, 10 degree"},
        {"both.csv",
         "No.,C,M,Y,K,L*(D65),a*(D65),b*(D65),L*(D50),a*(D50),b*(D50)\n"
         "1,0,0,0,0,96,1,1,95.0,0,0\n2,100,0,0,0,56,-36,-52,55.5,-37,-50\n3,0,0,0,100,16,1,2,15,0,"
         "1\n" +
             twice,
         nullptr},
        {"preamble.csv",
         "Instrument,CM-xxxx\nIlluminant 1,D50\nIlluminant 2,D65\nObserver,2 "
         "Degree\nMeasurement,SCI\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         nullptr},
        {"preambleD65.csv",
         "Instrument,CM-xxxx\nIlluminant 1,D65\nObserver,10 Degree\n\nNo.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "D65, 10 degree"},
        {"preambleTabs.txt",
         "Device:\tCM-xxxx\nIlluminant:\tD50\n\nID\tC\tM\tY\tK\tL*\ta*\tb*\n" +
             QByteArray(rows).replace(',', '\t'),
         nullptr},
        // Light and observer joined by a hyphen, named in one line, the observer by its year; a
        // statement in words that name neither is refused with them.
        {"hyphen.csv", "Instrument,FD-x\nIlluminant,D65-10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"hyphenD50.csv", "Instrument,FD-x\nIlluminant,D50-2\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         nullptr},
        {"headHyphen.csv", "No.,C,M,Y,K,L*(D65-10),a*(D65-10),b*(D65-10)\n" + rows,
         "D65, 10 degree"},
        {"illumObs.csv",
         "Instrument,xx\nIlluminant/Observer,D65/10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"year.csv", "Illuminant,D50\nObserver,CIE 1964\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D50, 10 degree"},
        {"yearD50.csv", "Illuminant,D50\nObserver,CIE 1931\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         nullptr},
        {"unknown.csv", "Illuminant,Tageslicht 6500\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light and observer not understood: \"Tageslicht 6500\""},
        // Cells in quotation marks, and light and observer in one line behind the first separator.
        {"quoted.csv",
         "\"Instrument\",\"FD-x\"\n\"Illuminant\",\"D65\"\n\"Observer\",\"10\xc2\xb0\"\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "D65, 10 degree"},
        {"quotedD50.csv",
         "\"Illuminant\";\"D50\"\n\"Observer\";\"2\"\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows, nullptr},
        {"oneLine.csv",
         "Instrument: FD-x\nIlluminant: D65, 10\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"oneLineEquals.csv", "Illuminant=D65, Observer=10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"oneLineD50.csv", "Illuminant: D50, 2\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows, nullptr},
        {"illumination.csv", "Illumination: D65/10\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"illuminationWords.csv", "Illumination: Tageslicht\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light and observer not understood: \"Tageslicht\""},
        // A line whose value states a light or an observer with its degree is a condition,
        // whatever its name or language; lines of other values, and a second light, are not.
        {"germanLines.csv",
         "Ger\xc3\xa4t,Spectro-x\nLichtart,D65\nBeobachter,10\xc2\xb0\n\nNr.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "D65, 10 degree"},
        {"germanD50.csv",
         "Normlichtart 1,D50\nNormlichtart "
         "2,D65\nNormbeobachter,2\xc2\xb0\n\nNr.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         nullptr},
        {"lightAngle.csv", "Light,D65\nAngle,10 deg\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"conditions.csv", "Conditions,D65/10\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"french.csv", "Illuminant,D50\nObservateur,10\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D50, 10 degree"},
        {"unnamedLine.csv", "Spectro-x\nD65 10 degree\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"firstCell.csv", "D65,10\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows, "D65, 10 degree"},
        {"otherLines.csv",
         "Date,2024-05-10 10:30\nVersion,2\nSheets,10\nGrade,A\nOperator,D. Example\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         nullptr},
        // A light and observer stated among other words, in a condition line or column or in
        // cells that name them; lines that name the light outrank lines read by their value,
        // labels ("Serial", "Sheet") are none, and two lines of one rank that disagree are
        // refused naming both. Spanish, Portuguese and Italian names.
        {"conditionLine.csv",
         "Measurement Condition,M1 D65/10\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"conditionLineD50.csv",
         "Measurement Condition,M1 D50/2\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows, nullptr},
        {"settings.csv",
         "Settings,Illuminant D65,Observer 10\xc2\xb0,Filter UV-cut\n\nNo.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "D65, 10 degree"},
        {"viewingLight.csv",
         "Instrument,Spectro-x\nViewing Light,D50\nIlluminant,D65\nObserver,2\xc2\xb0\n\n"
         "No.,C,M,Y,K,L*,a*,b*\n" +
             rows,
         "D65, 2 degree"},
        {"labels.csv", "Serial,F12\nSheet,D65\nPatch ID,D65\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         nullptr},
        {"labelsNamed.csv",
         "Serial,F12\nIlluminant,D50\nObserver,2\xc2\xb0\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         nullptr},
        {"twoNamed.csv", "Illuminant,D50\nLight source,D65\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light and observer not understood: \"Illuminant,D50 / Light source,D65\""},
        {"twoByValue.csv", "Viewing Light,D50\nBooth,D65\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light and observer not understood: \"Viewing Light,D50 / Booth,D65\""},
        // A light stated in words that name none is no D50; one line that names two lights
        // disagrees with itself.
        {"standardLine.csv", "Illuminant,Standard\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light and observer not understood: \"ILLUMINANT Illuminant,Standard\""},
        {"twoInOneLine.csv", "Illuminant,D50 D65\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "light or observer stated in ways that disagree: \"ILLUMINANT Illuminant,D50 D65\""},
        {"spanish.csv", "Iluminante,A\nObservador,10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "A, 10 degree"},
        {"italian.csv", "Illuminante,D50\nOsservatore,10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D50, 10 degree"},
        {"conditionColumn.csv",
         "No.,C,M,Y,K,L*,a*,b*,Measurement Condition\n" +
             with({",M1 D65/10\xc2\xb0", ",M1 D65/10\xc2\xb0", ",M1 D65/10\xc2\xb0"}),
         "D65, 10 degree"},
        {"conditionColumnD50.csv",
         "No.,C,M,Y,K,L*,a*,b*,Measurement Condition\n" +
             with({",M1 D50/2\xc2\xb0", ",M1 D50/2\xc2\xb0", ",M1 D50/2\xc2\xb0"}),
         nullptr},
        // Columns that state the condition row by row, all rows alike.
        {"columns.csv",
         "No.,C,M,Y,K,L*,a*,b*,Observer,Illuminant 1\n" +
             with({",10\xc2\xb0,D65", ",10\xc2\xb0,D65", ",10\xc2\xb0,D65"}),
         "D65, 10 degree"},
        {"columnsD50.csv",
         "No.,C,M,Y,K,L*,a*,b*,Observer,Illuminant\n" +
             with({",2\xc2\xb0,D50", ",2,D50", ",2,D50"}),
         nullptr},
        {"columnJoined.csv",
         "No.,C,M,Y,K,L*,a*,b*,Illuminant/Observer\n" + with({",D65/10", ",D65/10", ",D65/10"}),
         "D65, 10 degree"},
        {"lightSource.csv", "No.,C,M,Y,K,L*,a*,b*,Light source\n" + with({",A", ",A", ",A"}),
         "A, 2 degree"},
        // Columns and lines named in other words ("Illum./Obs.", "Std. Observer"), and a
        // column of another name whose every row names a light; a count is no observer.
        {"illumObsColumn.csv",
         "No.,C,M,Y,K,L*,a*,b*,Illum./Obs.\n" +
             with({",D65/10\xc2\xb0", ",D65/10\xc2\xb0", ",D65/10\xc2\xb0"}),
         "D65, 10 degree"},
        {"stdColumns.csv",
         "No.,C,M,Y,K,L*,a*,b*,Std. Illuminant,Std. Observer\n" +
             with({",D65,10\xc2\xb0", ",D65,10\xc2\xb0", ",D65,10\xc2\xb0"}),
         "D65, 10 degree"},
        {"stdLines.csv", "Std. Illuminant,D65\nStd. Observer,10\n\nNo.,C,M,Y,K,L*,a*,b*\n" + rows,
         "D65, 10 degree"},
        {"otherName.csv", "No.,C,M,Y,K,L*,a*,b*,Lichtart\n" + with({",D65", ",D65", ",D65"}),
         "D65, 2 degree"},
        {"count.csv", "No.,C,M,Y,K,L*,a*,b*,Sheet\n" + with({",2", ",10", ",2"}), nullptr},
        // Nor is a letter alone (a grade, a patch row), nor chart positions that differ, though
        // they are named as lights are; a light beside its observer is one.
        {"grades.csv", "No.,C,M,Y,K,L*,a*,b*,Grade\n" + with({",A", ",A", ",A"}), nullptr},
        {"positions.csv", "No.,C,M,Y,K,L*,a*,b*,Position\n" + with({",F1", ",F2", ",F12"}),
         nullptr},
        {"lampTen.csv",
         "No.,C,M,Y,K,L*,a*,b*,Lamp\n" + with({",A 10\xc2\xb0", ",A 10\xc2\xb0", ",A 10\xc2\xb0"}),
         "A, 10 degree"},
        {"columnsCgats.txt",
         "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B "
         "OBSERVER ILLUMINANT\nEND_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n" +
             with({",10,D65", ",10,D65", ",10,D65"}).replace(',', ' ') + "END_DATA\n",
         "D65, 10 degree"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({writeBytes(path(c.name), c.text)});
        if (c.stated)
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            EXPECT_EQ(dialog.reasonLabel->text(), refused.arg(c.name, c.stated));
            EXPECT_FALSE(dialog.pushButton->isEnabled());
            continue;
        }
        EXPECT_EQ(dialog.reasonLabel->text(), "");
        ASSERT_FALSE(dialog.filesIncomplete);
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        EXPECT_EQ(pull(device, 16, 4)[1], (std::vector<double>{100, 0, 0, 0}));
        EXPECT_EQ(pull(measured, 16, 3)[1], (std::vector<double>{55.5, -37, -50}));
        dialog.deleteDataSets();
    }

    // Columns whose rows differ, or that the lines above the table contradict, leave no
    // one condition: refused, naming the column and its rows.
    const QString columns = "Ignored files (Lab or XYZ whose light, observer or measurement condition is stated in a "
                            "column that does not say one thing for all rows, and no spectra to compute D50/2 from): "
                            "%1 (%2)";
    const struct
    {
        const char* name;
        QByteArray text;
        const char* said;
    } unclear[] = {
        {"rowsDiffer.csv", "No.,C,M,Y,K,L*,a*,b*,Illuminant 1\n" + with({",D65", ",D65", ",D50"}, false),
         "column Illuminant 1 differs from row to row: D65 in rows 1 to 2, D50 in row 3"},
        {"observerDiffers.csv", "No.,C,M,Y,K,L*,a*,b*,Illuminant/Observer\n" + with({",D50/2", ",D50/10", ",D50/2"}, false),
         "column Illuminant/Observer differs from row to row: D50/2 in row 1, D50/10 in row 2, D50/2 in row 3"},
        {"otherDiffers.csv", "No.,C,M,Y,K,L*,a*,b*,Lichtart\n" + with({",D65", ",D65", ",D50"}, false),
         "column Lichtart differs from row to row: D65 in rows 1 to 2, D50 in row 3"},
        {"contradicted.csv", "Illuminant,D50\n\nNo.,C,M,Y,K,L*,a*,b*,Illuminant\n" + with({",D65", ",D65", ",D65"}, false),
         "column Illuminant says D65, the lines above the values D50"},
    };
    for (const auto& c : unclear)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({writeBytes(path(c.name), c.text)});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_EQ(dialog.reasonLabel->text(), columns.arg(c.name, c.said));
        EXPECT_FALSE(dialog.pushButton->isEnabled());
    }
}

// Exports whose makers write what this reader did not read as meant: commas that both
// separate the columns and mark the decimals (read when the values are quoted, or when the
// cell count allows one reading only; refused with that reason otherwise), French ink
// names (C, M, J for jaune, N for noir) and grey values as fractions (read as such, with a
// word to the user).
TEST_F(ProfilingDialog, MakersExportsAreReadAsMeantOrRefusedWithTheTrueReason)
{
    const QString clash = "Ignored files (commas both separate the columns and mark the decimals, so the values "
                          "cannot be told apart; values in quotation marks, or columns separated by semicolons or "
                          "tabs, can be read): ";
    // The characterising patches of the inks given (and the mixes) after a table's own, from
    // patch first on, each written by line from its number, its CMYK and its Lab values.
    const auto more = [](const char* inks, int first, const auto& line)
    {
        QByteArray text;
        for (const QStringList& row : orviktest::characterisingRows(
                 {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"}, first, false, 95.0, 1.0,
                 inks))
            text += line(row[0], row.mid(1, 4), row.mid(5));
        return text;
    };
    // Magenta and the mixes (10 patches) in a table of commas or semicolons, with or without
    // the patch's number.
    const auto magenta = [&more](const char* separator, bool id, int first, const char* end = "\n")
    {
        const QString sep = QString::fromLatin1(separator);
        return more("M", first, [&](const QString& n, const QStringList& cmyk, const QStringList& lab) {
            return ((id ? n + sep : QString()) + cmyk.join(sep) + sep + lab.join(sep) + QString::fromLatin1(end)).toUtf8();
        });
    };
    // Magenta, yellow and the mixes (13 patches) after the three patches of a table of commas,
    // its Lab values written as the table writes them.
    const auto magentaYellow = [&more](const auto& labCells, const QString& after = QString())
    {
        return more("MY", 4, [&](const QString& n, const QStringList& cmyk, const QStringList& lab) {
            QStringList cells;
            for (const QString& v : lab)
                cells << labCells(v);
            return (n + ',' + cmyk.join(',') + ',' + cells.join(',') + after + '\n').toUtf8();
        });
    };
    // Lines an instrument's program writes above its table: 20 are looked through for the
    // row of column names, more are refused with that reason.
    const auto below = [&magenta](int lines) {
        QByteArray text;
        for (int k = 1; k <= lines; ++k)
            text += "Note " + QByteArray::number(k) + ",remark\r\n";
        return text + "ID,C,M,Y,K,L*,a*,b*\r\n1,0,0,0,0,95,0,0\r\n2,100,0,20,10,55,-37,-50\r\n3,0,0,20,100,15,0,3\r\n"
                      "4,0,0,100,0,89,-5,93\r\n" + magenta(",", true, 5, "\r\n");
    };
    const QString rowsNotPatches = "Ignored files (rows that do not hold one patch each, such as several patches on one "
                                   "line or one patch over several lines): ";
    // A file that states no NUMBER_OF_SETS (with or without the identifier line above it):
    // no count stated, none that differs.
    const auto noCount = [&more](const QByteArray& first)
    {
        return first + "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                       "BEGIN_DATA\n1 0 0 0 0 95 0 0\n2 100 0 0 0 55 -37 -50\n3 0 0 0 100 15 0 1\n"
               + more("MY", 4,
                      [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                          return (n + ' ' + cmyk.join(' ') + ' ' + lab.join(' ') + '\n').toUtf8();
                      })
               + "END_DATA\n";
    };
    const struct
    {
        const char* name;
        QByteArray text;
        int colorSpace;
        QString shown;
        std::vector<double> device;   // patch 2; empty: the file is refused
        std::vector<double> measured; // patch 2
        int patches = 16;             // (each ink printed alone in one of them)
    } cases[] = {
        {"twenty.csv", below(20), 0, "", {100, 0, 20, 10}, {55, -37, -50}, 14},
        {"noSets.txt", noCount("CGATS.17\n"), 0, "", {100, 0, 0, 0}, {55, -37, -50}},
        {"noIdentifier.txt", noCount(""), 0, "", {100, 0, 0, 0}, {55, -37, -50}},
        {"deep.csv", below(25), 0,
         "Ignored files (a table whose row of column names stands below more than 20 lines, which are not searched "
         "for it): deep.csv (column names in line 26)",
         {}, {}},
        {"french.csv",
         "N\xc2\xb0;C;M;J;N;L*;a*;b*\n1;0;0;0;0;95,0;0;0\n2;100;0;20;10;55;-37;-50\n3;0;0;20;100;15;0;3\n"
         "4;0;0;100;0;89;-5;93\n" + magenta(";", true, 5),
         0, "", {100, 0, 20, 10}, {55, -37, -50}, 14},
        {"jaune.csv",
         "Cyan;Magenta;Jaune;Noir;L*;a*;b*\n0;0;0;0;95,0;0;0\n100;0;20;10;55;-37;-50\n0;0;20;100;15;0;3\n"
         "0;0;100;0;89;-5;93\n" + magenta(";", false, 5),
         0, "", {100, 0, 20, 10}, {55, -37, -50}, 14},
        {"quoted.csv", "ID,C,M,Y,K,L*,a*,b*\n1,0,0,0,0,\"95,0\",\"0,0\",\"0,0\"\n2,100,0,0,0,\"55,25\",\"-37,5\",\"-50,0\"\n"
                       "3,0,0,0,100,\"15,0\",\"0,0\",\"1,0\"\n"
                           + magentaYellow([](const QString& v) { return '"' + v + ",0\""; }),
         0, "", {100, 0, 0, 0}, {55.25, -37.5, -50}},
        {"measuredDecimals.csv", "ID,C,M,Y,K,L*,a*,b*\n1,0,0,0,0,95,00,0,00,0,00\n2,100,0,0,0,55,25,-37,50,-50,00\n"
                                 "3,0,0,0,100,15,00,0,00,1,00\n"
                                     + magentaYellow([](const QString& v) { return v + ",00"; }),
         0, "", {100, 0, 0, 0}, {55.25, -37.5, -50}},
        {"allDecimals.csv", "ID,C,M,Y,K,L*,a*,b*\n1,0,0,0,0,0,0,0,0,95,0,0,0,0,0\n2,100,0,0,0,0,0,0,0,55,25,-37,5,-50,0\n"
                            "3,0,0,0,0,0,0,100,0,15,0,0,0,1,0\n"
                                + more("MY", 4,
                                       [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                                           return (n + ',' + cmyk.join(",0,") + ",0," + lab.join(",0,") + ",0\n").toUtf8();
                                       }),
         0, "", {100, 0, 0, 0}, {55.25, -37.5, -50}},
        // Decimal points: a cell more than the names (a remark) is no value.
        {"points.csv", "ID,C,M,Y,K,L*,a*,b*\n1,0,0,0,0,95.0,0,0,ok\n2,100,0,0,0,55.25,-37.5,-50.0,ok\n"
                       "3,0,0,0,100,15.0,0,1.0,ok\n"
                           + magentaYellow([](const QString& v) { return v; }, ",ok"),
         0, "", {100, 0, 0, 0}, {55.25, -37.5, -50}},
        {"grey.csv", "GRAY,L*,a*,b*\n0,95,20,0,50,-1,30\n50,60,00,0,00,0,00\n100,20,10,0,00,1,00\n", 2, "", {50}, {60, 0, 0}, 3},
        {"ambiguous.csv", "GRAY,L*,a*,b*\n0,95,2,0,5,-1\n50,60,0,0\n100,20,1,0,1\n", 2, clash + "ambiguous.csv", {}, {}},
        {"fractions.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID GRAY LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                          "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 0 95 0 0\n2 0.5 60 0 0\n3 1 20 0 0\nEND_DATA\n",
         2, "Grey values all between 0 and 1, read as fractions (1 for 100 %): fractions.txt", {50}, {60, 0, 0}, 3},
        // Ink and RGB values the same way: a file that says its values are percentages
        // (CTI3) is read so, however small (one whose values all lie within 0 to 1 is
        // refused as fractions: RgbScaleFollowsTheFile).
        {"cmykFractions.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                              "END_DATA_FORMAT\nNUMBER_OF_SETS 15\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 0.5 0 0.25 0.75 40 10 5\n"
                              "3 1 0 0 0 55 -37 -50\n4 0 0 1 0 89 -5 93\n5 0 0 0 1 15 0 0\n"
                                  + more("M", 6,
                                         [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                                             QStringList fractions;
                                             for (const QString& v : cmyk)
                                                 fractions << QString::number(v.toDouble() / 100);
                                             return (n + ' ' + fractions.join(' ') + ' ' + lab.join(' ') + '\n').toUtf8();
                                         })
                                  + "END_DATA\n",
         0, "CMYK values all between 0 and 1, read as fractions (1 for 100 %): cmykFractions.txt", {50, 0, 25, 75},
         {40, 10, 5}, 15},
        // Faint inks of 1 % and less, then (for a chart a device can be characterised from)
        // the characterising patches in full (19): read as percentages, not scaled.
        {"cmykPercent.ti3", "CTI3\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                            "END_DATA_FORMAT\nNUMBER_OF_SETS 24\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 0.5 0 0.25 0.75 94 0 1\n"
                            "3 1 0 0 0 93 0 1\n4 0 0 1 0 94 0 2\n5 0 0 0 1 93 0 0\n"
                                + more("CMYK", 6,
                                       [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                                           return (n + ' ' + cmyk.join(' ') + ' ' + lab.join(' ') + '\n').toUtf8();
                                       })
                                + "END_DATA\n",
         0, "", {0.5, 0, 0.25, 0.75}, {94, 0, 1}, 24},
        {"rgbFractions.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                             "NUMBER_OF_SETS 5\nBEGIN_DATA\n1 1 1 1 95 0 0\n2 0.5 0 0.25 40 30 10\n3 0 1 1 55 -37 -50\n"
                             "4 1 0 1 48 74 -3\n5 1 1 0 89 -5 93\nEND_DATA\n",
         1, "RGB values all between 0 and 1, read as fractions (1 for 255): rgbFractions.txt", {127.5, 0, 63.75},
         {40, 30, 10}, 5},
        // A patch written over several lines, as CGATS allows and the engine reads (by the
        // count of its values): every line a patch's device or measured values, or wrapped
        // where a line grew long, whole patches between them; the file is judged (kinds,
        // scales) by its patches, not by its first line.
        {"wrapped.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nLAB_L LAB_A LAB_B\n"
                        "END_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n1 0 0 0 0\n 95 0 0\n2 100 0 0 0\n 55 -37 -50\n"
                        "3 0 0 0 100\r\n\n 15 0 0\n"
                            + more("MY", 4,
                                   [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                                       return (n + ' ' + cmyk.join(' ') + "\n\t" + lab.join(' ') + '\n').toUtf8();
                                   })
                            + "END_DATA\n",
         0, "", {100, 0, 0, 0}, {55, -37, -50}},
        {"wrapMixed.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                          "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 100 0\n0 0 55 -37\n-50\n3 0 0 0 100 15 0 1\n"
                              + more("MY", 4,
                                     [](const QString& n, const QStringList& cmyk, const QStringList& lab) {
                                         return (n + ' ' + cmyk.join(' ') + ' ' + lab.join(' ') + '\n').toUtf8();
                                     })
                              + "END_DATA\n",
         0, "", {100, 0, 0, 0}, {55, -37, -50}},
        {"rgbWrapped.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                           "NUMBER_OF_SETS 5\nBEGIN_DATA\n1 1\n1 1 95 0 0\n2 0.5\n0 0.25 40 30 10\n3 0\n1 1 55 -37 -50\n"
                           "4 1\n0 1 48 74 -3\n5 1\n1 0 89 -5 93\nEND_DATA\n",
         1, "RGB values all between 0 and 1, read as fractions (1 for 255): rgbWrapped.txt", {127.5, 0, 63.75},
         {40, 30, 10}, 5},
        {"twoPerLine.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                           "END_DATA_FORMAT\nNUMBER_OF_SETS 4\nBEGIN_DATA\n1 0 0 0 0 95 0 0 2 100 0 0 0 55 -37 -50\n"
                           "3 0 0 0 100 15 0 0 4 0 100 0 0 48 74 -3\nEND_DATA\n",
         0, rowsNotPatches + "twoPerLine.txt (row 1: 16 values for 8 fields; NUMBER_OF_SETS 4, 2 rows)", {}, {}},
        // A wrap anywhere is seen, not only in the first row; and without NUMBER_OF_SETS a row
        // of a whole multiple of the fields is one (such files used to lose the second patch
        // of each such row, or be blamed on the chart).
        {"wrapLate.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                         "END_DATA_FORMAT\nNUMBER_OF_SETS 5\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 100 0 0 0 55 -37 -50\n"
                         "3 0 0 0 100 15 0 0\n4 0 100 0 0 48 74 -3 5 0 0 100 0 89 -5 93\nEND_DATA\n",
         0, rowsNotPatches + "wrapLate.txt (row 4: 16 values for 8 fields; NUMBER_OF_SETS 5, 4 rows)", {}, {}},
        {"twoPerLineNoCount.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                                  "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0 95 0 0 2 100 0 0 0 55 -37 -50\n"
                                  "3 0 0 0 100 15 0 0 4 0 100 0 0 48 74 -3\nEND_DATA\n",
         0, rowsNotPatches + "twoPerLineNoCount.txt (row 1: 16 values for 8 fields)", {}, {}},
        {"cmyFractions.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMY_C CMY_M CMY_Y LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                             "NUMBER_OF_SETS 5\nBEGIN_DATA\n1 0 0 0 95 0 0\n2 0.5 0 0.25 40 30 10\n3 1 0 0 55 -37 -50\n"
                             "4 0 1 0 48 74 -3\n5 0 0 1 89 -5 93\nEND_DATA\n",
         1, "CMY values all between 0 and 1, read as fractions (1 for 100 %): cmyFractions.txt", {50, 0, 25},
         {40, 30, 10}, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString file = writeBytes(path(c.name), c.text);
        Orvik3Profiling dialog(nullptr, nullptr, c.colorSpace);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        if (c.device.empty())
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            continue;
        }
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), c.patches);
        EXPECT_EQ(pull(device, c.patches, int(c.device.size()))[1], c.device);
        const auto lab = pull(measured, c.patches, 3)[1];
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(lab[k], c.measured[k], 1e-9) << k;
        dialog.deleteDataSets();
    }
    // Lines that make no whole patches (a short line before a whole patch, a comment inside
    // a patch) are not joined: the short line's patch is named for what it lacks.
    for (const auto& [name, text] :
         {std::pair{"wrapBroken.txt", QByteArray("1 0 0 0 0\n2 100 0 0 0 55 -37 -50\n")},
          std::pair{"wrapComment.txt", QByteArray("1 0 0 0 0\n# remeasured\n95 0 0\n2 100 0 0 0 55 -37 -50\n")}})
    {
        SCOPED_TRACE(name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(
            path(name), "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                        "END_DATA_FORMAT\nBEGIN_DATA\n" + text + "3 0 0 0 100 15 0 0\nEND_DATA\n")});
        EXPECT_TRUE(dialog.reasonLabel->text().contains(
            QStringLiteral("Patch 1 of %1 has no readable measurement (field LAB_L)").arg(name)))
            << dialog.reasonLabel->text().toStdString();
        EXPECT_FALSE(dialog.pushButton->isEnabled());
    }
}

// A spectral file of 1 nm bands asks for far more work per byte than one of Lab values:
// below the byte threshold of the worker, it is still checked off the window's thread.
TEST_F(ProfilingDialog, DenseSpectralFilesAreCheckedOffTheWindowsThread)
{
    QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    for (int nm = 380; nm <= 730; ++nm)
        fields << QStringLiteral("SPECTRAL_NM_%1").arg(nm);
    QList<QStringList> rows;
    for (int i = 0; i < 121; ++i)
    {
        const int c = i % 11 * 10, m = i / 11 * 10;
        QStringList row{QString::number(i + 1), QString::number(c), QString::number(m), "0", "0"};
        for (int nm = 380; nm <= 730; ++nm)
            row << QString::number(0.9 - 0.004 * c - 0.003 * m + 0.0001 * (nm - 380), 'f', 4);
        rows << row;
    }
    const QString file = writeCgats("dense.txt", fields, rows);
    ASSERT_LT(QFileInfo(file).size(), Orvik3Profiling::backgroundReadBytes);
    const unsigned walksOnWindow = CgatsFile::patchWalksOnMainThread,
                   readOnWindow = CgatsFile::filesReadOnMainThread;
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({file});
    EXPECT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
    EXPECT_FALSE(dialog.filesIncomplete);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);
    EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindow, 0u);
}

// Few bytes of many columns (two rows of thousands of fields) are as much work as many rows:
// such a file is read and checked off the window's thread, and so are files that hold as
// many values together.
TEST_F(ProfilingDialog, WideFilesAreReadOffTheWindowsThread)
{
    const auto wide = [&](const QString& name, int extra)
    {
        QStringList fields = cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"};
        QList<QStringList> rows{{"1", "0", "0", "0", "0", "94.2", "0.6", "-1.7"},
                                {"2", "100", "0", "0", "0", "55", "-37", "-50"}};
        for (int i = 0; i < extra; ++i)
        {
            fields << QStringLiteral("X%1").arg(i);
            rows[0] << "0";
            rows[1] << "0";
        }
        return writeCgats(name, fields, rows);
    };
    const QString narrow = wide("narrow.txt", 10);
    const QString wideFile = wide("wide.txt", 12000);
    const QString half = wide("half.txt", 4000);
    ASSERT_LT(QFileInfo(wideFile).size(), Orvik3Profiling::backgroundReadBytes);
    EXPECT_FALSE(Orvik3Profiling::heavyFiles({narrow}));
    EXPECT_TRUE(Orvik3Profiling::heavyFiles({wideFile}));
    EXPECT_FALSE(Orvik3Profiling::heavyFiles({half}));
    EXPECT_TRUE(
        Orvik3Profiling::heavyFiles({half, wide("half2.txt", 4000), wide("half3.txt", 4000)}))
        << "values count together";

    const unsigned readOnWindow = CgatsFile::filesReadOnMainThread,
                   walksOnWindow = CgatsFile::patchWalksOnMainThread, read = CgatsFile::filesRead;
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({wideFile});
    EXPECT_GT(CgatsFile::filesRead - read, 0u);
    EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindow, 0u);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);
}

// A file of two tables (a second BEGIN_DATA block, such as the same chart measured on a
// second sheet): the first is read, and the dialog says that the other was not.
TEST_F(ProfilingDialog, OnlyTheFirstTableOfAFileIsReadAndTheOthersAreNamed)
{
    // The paper and the solids of cyan and black, then the characterising patches of magenta
    // and yellow (13).
    auto table = [](double paper) {
        return "CGATS.17\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A "
               "LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n1 0 0 0 0 " +
               QByteArray::number(paper) + " 0 0\n2 100 0 0 0 55 -37 -50\n3 0 0 0 100 15 0 1\n" +
               orviktest::characterisingLines({"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"},
                                              4, false, paper, QStringLiteral(" "), 1.0, "MY") +
               "END_DATA\n";
    };
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({writeBytes(path("two.txt"), table(95) + table(80))});
    ASSERT_FALSE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.pushButton->isEnabled());
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(), "More than one table of patches (BEGIN_DATA) in one file: only the first "
                                          "table is read, the others are ignored (drop each table as a file of its "
                                          "own to use it): two.txt");
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
    EXPECT_EQ(pull(measured, 16, 3)[0], (std::vector<double>{95, 0, 0}));
    dialog.deleteDataSets();

    Orvik3Profiling one(nullptr, nullptr, 0);
    one.DoSetReferenceFile({writeBytes(path("one.txt"), table(95))});
    EXPECT_TRUE(one.reasonLabel->text().isEmpty()) << one.reasonLabel->text().toStdString();

    // The printer's calibration curves written after the patches (a table whose first line
    // is CAL) are no patches: said so, and that they are not applied; a further table of
    // patches after them is still named as one.
    const QByteArray cal = "CAL\n\nDESCRIPTOR \"Device Calibration Curves\"\nCOLOR_REP \"CMYK\"\nNUMBER_OF_FIELDS 5\n"
                           "BEGIN_DATA_FORMAT\nCMYK_I CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
                           "BEGIN_DATA\n0 0 0 0 0\n1 1 1 1 1\nEND_DATA\n";
    const QString calibration = "Calibration table (CAL) after the patches: the patches were read, the calibration "
                                "is not applied to them: %1";
    Orvik3Profiling calibrated(nullptr, nullptr, 0);
    calibrated.DoSetReferenceFile({writeBytes(path("cal.ti3"), table(95) + cal)});
    ASSERT_EQ(calibrated.inputFiles.size(), 1);
    EXPECT_TRUE(calibrated.pushButton->isEnabled());
    EXPECT_EQ(calibrated.reasonLabel->text(), calibration.arg("cal.ti3"));
    ASSERT_EQ(calibrated.initDataSets(&device, &measured), 16);
    EXPECT_EQ(pull(measured, 16, 3)[0], (std::vector<double>{95, 0, 0}));
    calibrated.deleteDataSets();

    Orvik3Profiling both(nullptr, nullptr, 0);
    both.DoSetReferenceFile({writeBytes(path("both.ti3"), table(95) + cal + table(80))});
    EXPECT_EQ(both.reasonLabel->text(), calibration.arg("both.ti3") + "\n" +
                                            "More than one table of patches (BEGIN_DATA) in one file: only the first "
                                            "table is read, the others are ignored (drop each table as a file of its "
                                            "own to use it): both.ti3");

    // A first table of one patch (the paper alone) before the whole chart: the file is
    // refused for its patches, and the reason says that the table after it is not read.
    const QByteArray paperOnly =
        "CGATS.17\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y "
        "CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n"
        "1 0 0 0 0 95 0 0\nEND_DATA\n";
    Orvik3Profiling tiny(nullptr, nullptr, 0);
    tiny.DoSetReferenceFile({writeBytes(path("tiny.txt"), paperOnly + table(95))});
    EXPECT_TRUE(tiny.inputFiles.isEmpty());
    EXPECT_EQ(tiny.reasonLabel->text(),
              "Ignored files (fewer than 2 patches): tiny.txt (more than one table of "
              "patches (BEGIN_DATA): only the first table is read, the others are "
              "ignored; drop each table as a file of its own to use it)");
}

// A CxF3 file is read through the engine's CxF reader: its device values and spectra reach
// the engine as those of a CGATS file would, the device values as the file gives them (not
// with the three decimals of the engine's CGATS text). A CxF file without device values
// asks for them, one the engine cannot read says so.
TEST_F(ProfilingDialog, CxfFilesAreReadThroughTheEngine)
{
    auto spectrum = [](double v) {
        QByteArray s;
        for (int i = 0; i < 36; ++i)
            s += (i ? " " : "") + QByteArray::number(v, 'f', 3);
        return s;
    };
    auto cxf = [&](bool withDevice) {
        const double cmyk[3][4] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {12.3456, 0, 0, 99.99951}};
        const double reflectance[3] = {0.9, 0.2, 0.03};
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                          "<cc:ObjectCollection>\n";
        for (int p = 0; p < 3; ++p)
        {
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><cc:ColorValues><cc:ReflectanceSpectrum "
                    "ColorSpecification=\"m1\" StartWL=\"380\" Increment=\"10\">" + spectrum(reflectance[p]) +
                    "</cc:ReflectanceSpectrum></cc:ColorValues>";
            if (withDevice)
                text += "<cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
                        QByteArray::number(cmyk[p][0], 'g', 10) + "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow>"
                        "<cc:Black>" + QByteArray::number(cmyk[p][3], 'g', 10) + "</cc:Black></cc:ColorCMYK>"
                        "</cc:DeviceColorValues>";
            text += "</cc:Object>\n";
        }
        // The characterising patches of magenta and yellow (13).
        if (withDevice)
            text += cxfCharacterising("MY", 4, "cc:", {"m1"}, "dev");
        return text + "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification Id=\"m1\">"
                      "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</cc:Observer>"
                      "</cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance"
                      "</cc:MeasurementType></cc:MeasurementSpec></cc:ColorSpecification>\n"
                      "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>"
                      "Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec></cc:ColorSpecification>\n</cc:ColorSpecificationCollection>\n</cc:Resources>\n"
                      "</cc:CxF>\n";
    };

    // The CxF3 namespace under another prefix (Python's XML writer names it "ns0") is the
    // same document; a CxF file, however small, is read off the window's thread.
    const QByteArray ns0 = cxf(true).replace("cc:", "ns0:").replace("xmlns:cc=", "xmlns:ns0=");
    // A CxF document named ".xml", and one in UTF-16 (as a Windows program writes it), are
    // the same document.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : QString::fromUtf8(cxf(true).replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"")))
        utf16 += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    for (const auto& [name, text] : {std::pair{"chart.cxf", cxf(true)}, std::pair{"ns0.cxf", ns0},
                                     std::pair{"chart.xml", cxf(true)}, std::pair{"utf16.cxf", utf16},
                                     std::pair{"utf16.xml", utf16}})
    {
        SCOPED_TRACE(name);
        const unsigned readOnWindowThread = CgatsFile::filesReadOnMainThread;
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path(name), text)});
        EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindowThread, 0u);
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        EXPECT_EQ(measured.colorType, long('refl'));
        EXPECT_EQ(pull(device, 16, 4)[1], (std::vector<double>{100, 0, 0, 0}));
        EXPECT_NEAR(pull(device, 16, 4)[2][0], 12.3456, 1e-9);
        EXPECT_NEAR(pull(device, 16, 4)[2][3], 99.99951, 1e-9);
        EXPECT_NEAR(pull(measured, 16, 36)[0][10], 0.9, 1e-6);
        EXPECT_NEAR(pull(measured, 16, 36)[2][35], 0.03, 1e-6);
        dialog.deleteDataSets();
    }

    Orvik3Profiling spectraOnly(nullptr, nullptr, 0);
    spectraOnly.show();
    spectraOnly.DoSetReferenceFile({writeBytes(path("spectra.cxf"), cxf(false))});
    EXPECT_TRUE(spectraOnly.filesIncomplete);
    EXPECT_EQ(spectraOnly.reasonLabel->text(), "Measurements only, no device values read (please drag'n'drop the "
                                               "regarding reference file onto the target): spectra.cxf");

    Orvik3Profiling broken(nullptr, nullptr, 0);
    broken.show();
    broken.DoSetReferenceFile({writeBytes(path("broken.cxf"), cxf(true).left(300))});
    EXPECT_TRUE(broken.filesIncomplete);
    EXPECT_EQ(
        broken.reasonLabel->text().toStdString(),
        "Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): "
        "broken.cxf (CxF: The file loaded is not a valid CxF3 file! (line 5: parsing text))");
    // Elements nested deeper than the XML reader goes: its reason is the one shown, not
    // only that the text is no CxF.
    Orvik3Profiling deep(nullptr, nullptr, 0);
    deep.show();
    deep.DoSetReferenceFile({writeBytes(
        path("deep.cxf"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cc:CxF xmlns:cc=\""
                          "http://colorexchangeformat.com/CxF3-core\">\n" +
                              QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000) +
                              "\n</cc:CxF>\n")});
    EXPECT_TRUE(deep.filesIncomplete);
    EXPECT_EQ(
        deep.reasonLabel->text().toStdString(),
        "Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): "
        "deep.cxf (CxF: The file loaded is not a valid CxF3 file! (line 3: element nesting is too "
        "deep))");

    // XYZ of a display's scale (the white at Y 144), which the engine's reader refuses: the
    // engine's reason is passed on, not only that it found no patches.
    QByteArray xyz = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                     "<cc:ObjectCollection>\n";
    const double values[3][5] = {{0, 0, 138.84768, 144, 118.83024}, {100, 0, 20, 30, 50}, {0, 100, 2, 3, 2.5}};
    for (int p = 0; p < 3; ++p)
        xyz += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"o" +
               QByteArray::number(p + 1) + "\"><cc:ColorValues><cc:ColorCIEXYZ ColorSpecification=\"xyz\"><cc:X>" +
               QByteArray::number(values[p][2]) + "</cc:X><cc:Y>" + QByteArray::number(values[p][3]) + "</cc:Y><cc:Z>" +
               QByteArray::number(values[p][4]) + "</cc:Z></cc:ColorCIEXYZ></cc:ColorValues><cc:DeviceColorValues>"
               "<cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" + QByteArray::number(values[p][0]) +
               "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>" +
               QByteArray::number(values[p][1]) + "</cc:Black></cc:ColorCMYK></cc:DeviceColorValues></cc:Object>\n";
    xyz += "</cc:ObjectCollection><cc:ColorSpecificationCollection><cc:ColorSpecification Id=\"xyz\">"
           "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</cc:Observer>"
           "</cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance"
           "</cc:MeasurementType></cc:MeasurementSpec></cc:ColorSpecification><cc:ColorSpecification Id=\"dev\">"
           "<cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType>"
           "</cc:MeasurementSpec></cc:ColorSpecification></cc:ColorSpecificationCollection></cc:Resources>"
           "</cc:CxF>\n";
    Orvik3Profiling display(nullptr, nullptr, 0);
    display.show();
    display.DoSetReferenceFile({writeBytes(path("display.cxf"), xyz)});
    EXPECT_TRUE(display.filesIncomplete);
    EXPECT_EQ(display.reasonLabel->text().toStdString(),
              "Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): "
              "display.cxf (display.cxf, XYZ values: patch 1, field XYZ_Y: 144 is not within 0 to 128.156 of 'XYZ')");

    // Both dropped together, each read on the worker while another thread's engine call
    // fails right after it (the other file read again, as a second dialog would): each row
    // keeps the words of its own reading, not the other's nor none.
    static std::atomic<bool> otherReading{false};
    Orvik3Profiling::cxfReadHook = [](const QString& read) {
        if (otherReading.exchange(true))
            return;
        const QString other = QFileInfo(read).fileName() == "broken.cxf" ? "display.cxf" : "broken.cxf";
        std::thread([&] { Orvik3Profiling::readChart(QFileInfo(read).dir().filePath(other)); }).join();
        otherReading = false;
    };
    const struct HookReset
    {
        ~HookReset() { Orvik3Profiling::cxfReadHook = nullptr; }
    } hookReset;
    Orvik3Profiling both(nullptr, nullptr, 0);
    both.show();
    both.DoSetReferenceFile({path("broken.cxf"), path("display.cxf")});
    EXPECT_EQ(
        both.reasonLabel->text().toStdString(),
        "Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): "
        "broken.cxf (CxF: The file loaded is not a valid CxF3 file! (line 5: parsing text)), "
        "display.cxf (display.cxf, XYZ values: patch 1, field XYZ_Y: 144 is not within 0 to "
        "128.156 of 'XYZ')");
}

// CGATS data in XML (ISO 28178) is read through the engine's reader as a CxF file is, under
// any name; one in which the engine finds no patches is named as such, not as unreadable.
TEST_F(ProfilingDialog, CgatsXmlFilesAreReadThroughTheEngine)
{
    const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
    const QList<QStringList> rows = orviktest::characterisingRows(fields);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iso28178 std_version=\"1.0\" schema_version=\"1.0\" "
                     "xmlns:iso28178=\"http://www.iso.org/iso28178/1.0\">\n<iso28178.preamble><standard>ISO28178"
                     "</standard><originator>Exporter</originator></iso28178.preamble>\n<iso28178.data_section>"
                     "<iso28178.data_section_data><number_of_fields>8</number_of_fields><data_format>";
    for (qsizetype f = 0; f < fields.size(); ++f)
        xml += "<field_info pos=\"" + QByteArray::number(f) + "\" name=\"" + fields[f].toUtf8() + "\"/>";
    xml += "</data_format><number_of_sets>" + QByteArray::number(rows.size()) + "</number_of_sets><table>\n";
    for (const QStringList& row : rows)
        xml += "<tr><td>" + row.join(QStringLiteral("</td><td>")).toUtf8() + "</td></tr>\n";
    xml += "</table></iso28178.data_section_data></iso28178.data_section>\n</iso28178>\n";

    for (const char* name : {"chart.xml", "chart.txt"})
    {
        SCOPED_TRACE(name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path(name), xml)});
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.reasonLabel->text().isEmpty()) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        const int n = int(rows.size());
        ASSERT_EQ(dialog.initDataSets(&device, &measured), n);
        EXPECT_EQ(measured.colorType, long('Lab '));
        for (const int p : {0, n - 1})
        {
            EXPECT_NEAR(pull(device, n, 4)[size_t(p)][2], rows[p][3].toDouble(), 1e-9);
            EXPECT_NEAR(pull(measured, n, 3)[size_t(p)][0], rows[p][5].toDouble(), 1e-3);
        }
        dialog.deleteDataSets();
    }

    // The header's keywords reach the dialog's own checks: a measurement condition it does
    // not take is refused in its words.
    QByteArray observer10 = xml;
    observer10.replace("<iso28178.data_section>", "<iso28178.data_section><iso28178.data_section_header>"
                                                  "<measurement_source>Illumination=D50 ObserverAngle=10 WhiteBase=Abs "
                                                  "Filter=UVcut</measurement_source></iso28178.data_section_header>");
    Orvik3Profiling tenDegree(nullptr, nullptr, 0);
    tenDegree.DoSetReferenceFile({writeBytes(path("observer10.xml"), observer10)});
    EXPECT_TRUE(tenDegree.filesIncomplete);
    EXPECT_EQ(tenDegree.reasonLabel->text().toStdString(),
              "Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra "
              "to compute D50/2 from): observer10.xml (D50, 10 degree)");

    // Every header element reaches the checks as the same statement in CGATS text would: the
    // light of a weighting function, and each of a statement made twice, in either order.
    const QString colorimetry =
        "Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, "
        "and no spectra to compute D50/2 from): %1";
    const struct
    {
        const char* name;
        const char* header;
        QString shown;
    } headers[] = {
        {"wf.xml", "<weighting_function name=\"ILLUMINANT\" value=\"D65\"/>",
         colorimetry.arg("wf.xml (D65, 2 degree)")},
        {"wf2.xml",
         "<weighting_function name=\"ILLUMINANT\" value=\"D65\"/><weighting_function "
         "name=\"OBSERVER\" value=\"2 "
         "degree\"/>",
         colorimetry.arg("wf2.xml (D65, 2 degree)")},
        {"wfd50.xml",
         "<weighting_function name=\"ILLUMINANT\" value=\"D50\"/><weighting_function "
         "name=\"OBSERVER\" "
         "value=\"2 degree\"/>",
         ""},
        {"sources.xml",
         "<measurement_source>D65/10</measurement_source><measurement_source>D50/2</"
         "measurement_source>",
         colorimetry.arg("sources.xml (light or observer stated in ways that disagree: "
                         "\"MEASUREMENT_SOURCE D65/10 / MEASUREMENT_SOURCE D50/2\")")},
        {"sourcesrev.xml",
         "<measurement_source>D50/2</measurement_source><measurement_source>D65/10</"
         "measurement_source>",
         colorimetry.arg("sourcesrev.xml (light or observer stated in ways that disagree: "
                         "\"MEASUREMENT_SOURCE D50/2 / MEASUREMENT_SOURCE D65/10\")")},
        {"keywords.xml",
         "<keyword name=\"ILLUMINANT\" value=\"D65\"/><keyword name=\"ILLUMINANT\" value=\"D50\"/>",
         colorimetry.arg("keywords.xml (light or observer stated in ways that disagree: "
                         "\"ILLUMINANT D65 / ILLUMINANT D50\")")},
        {"lights.xml", "<illuminant>D50</illuminant><illuminant>D65</illuminant>",
         colorimetry.arg("lights.xml (light or observer stated in ways that disagree: \"ILLUMINANT "
                         "D50 / ILLUMINANT D65\")")},
        {"conditions.xml",
         "<keyword name=\"MEASUREMENT_CONDITION\" value=\"M2\"/><weighting_function "
         "name=\"ILLUMINANT\" "
         "value=\"D50\"/><keyword name=\"MEASUREMENT_CONDITION\" value=\"M1\"/>",
         "Files that state their measurement condition in ways that disagree (the first named is "
         "taken; which is "
         "right cannot be told): conditions.xml (MEASUREMENT_CONDITION M2, MEASUREMENT_CONDITION "
         "M1)"},
    };
    for (const auto& h : headers)
    {
        SCOPED_TRACE(h.name);
        QByteArray stated = xml;
        stated.replace("<iso28178.data_section>",
                       "<iso28178.data_section><iso28178.data_section_header>" +
                           QByteArray(h.header) + "</iso28178.data_section_header>");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({writeBytes(path(h.name), stated)});
        EXPECT_EQ(dialog.filesIncomplete, h.shown.startsWith("Ignored"));
        EXPECT_EQ(dialog.reasonLabel->text(), h.shown) << dialog.reasonLabel->text().toStdString();
    }

    Orvik3Profiling empty(nullptr, nullptr, 0);
    empty.show();
    empty.DoSetReferenceFile({writeBytes(path("empty.xml"), xml.left(xml.indexOf("<iso28178.data_section>")) +
                                                                "</iso28178>\n")});
    EXPECT_TRUE(empty.filesIncomplete);
    EXPECT_EQ(empty.reasonLabel->text().toStdString(),
              "Ignored files (CGATS XML files in which the engine finds no patches with device values or "
              "measurements): empty.xml");
}

// Spectra in percent in CGATS XML are read as the same values in CGATS text are, and said
// so; a file the engine refuses for its values is headed as refused, with the engine's reason.
TEST_F(ProfilingDialog, CgatsXmlSpectraInPercentAreReadAsInTextAndRefusalsNamed)
{
    QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                       "CMYK_K",    "LAB_L",  "LAB_A",  "LAB_B"};
    for (int nm = 380; nm <= 730; nm += 10)
        fields << QStringLiteral("SPECTRAL_NM_%1").arg(nm);
    const auto xmlOf = [&](const QList<QStringList>& rows)
    {
        QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iso28178 std_version=\"1.0\" "
            "xmlns:iso28178=\"http://www.iso.org/iso28178/"
            "1.0\">\n<iso28178.preamble><standard>ISO28178"
            "</standard></iso28178.preamble>\n<iso28178.data_section><iso28178.data_section_data>"
            "<number_of_fields>" +
            QByteArray::number(fields.size()) + "</number_of_fields><data_format>";
        for (qsizetype f = 0; f < fields.size(); ++f)
            xml += "<field_info pos=\"" + QByteArray::number(f) + "\" name=\"" +
                   fields[f].toUtf8() + "\"/>";
        xml += "</data_format><number_of_sets>" + QByteArray::number(rows.size()) +
               "</number_of_sets><table>\n";
        for (const QStringList& row : rows)
            xml += "<tr><td>" + row.join(QStringLiteral("</td><td>")).toUtf8() + "</td></tr>\n";
        return xml + "</table></iso28178.data_section_data></iso28178.data_section>\n</iso28178>\n";
    };
    const QList<QStringList> percent = orviktest::characterisingRows(fields, 1, true, 95.0, 100.0);
    ASSERT_GT(percent[0][8].toDouble(), 2.0);

    std::vector<std::vector<double>> read[2];
    const QString files[2] = {writeBytes(path("pct.xml"), xmlOf(percent)),
                              writeCgats("pct.txt", fields, percent)};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(files[k].toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({files[k]});
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->text(),
                  "Spectra without SPECTRAL_NORM and with values above 2, read as "
                  "percentages: " +
                      QFileInfo(files[k]).fileName());
        KvVectorDataSet device{}, measured{};
        const int n = int(percent.size());
        ASSERT_EQ(dialog.initDataSets(&device, &measured), n);
        ASSERT_EQ(measured.colorType, long('refl'));
        read[k] = pull(measured, n, 36);
        EXPECT_NEAR(read[k][0][0], percent[0][8].toDouble() / 100.0, 1e-6);
        dialog.deleteDataSets();
    }
    EXPECT_EQ(read[0], read[1]);

    // Lab 4 L* off its spectra in patch 2 (spectra as fractions): refused, and said to be.
    QList<QStringList> disagree = orviktest::characterisingRows(fields);
    disagree[1][5] = QString::number(disagree[1][5].toDouble() + 4.0, 'f', 2);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({writeBytes(path("disagree.xml"), xmlOf(disagree))});
    EXPECT_TRUE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.reasonLabel->text().startsWith(
        "Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): "
        "disagree.xml ("))
        << dialog.reasonLabel->text().toStdString();
    EXPECT_TRUE(dialog.reasonLabel->text().contains("patch 2"))
        << dialog.reasonLabel->text().toStdString();
}

// A CxF file whose patches carry two spectra (one for each of two measurement conditions):
// the dialog says which were read, by their conditions, and they are the ones that reach
// the engine. Of M1 and another, M1 is read; of two others, neither (as of Lab sets); of
// entries that state no condition, the first a patch gives, whatever the order of the
// colour entries at the file's end. Spectra in 20 nm steps that their colour entries'
// WavelengthRange states (the spectra themselves stating only their start, or nothing) are
// compared at their own wavelengths: there the entries differ only in their slopes.
TEST_F(ProfilingDialog, CxfWithSeveralSpectraForEachPatchSaysWhichWereRead)
{
    auto spectrum = [](double v) {
        QByteArray s;
        for (int i = 0; i < 36; ++i)
            s += (i ? " " : "") + QByteArray::number(v, 'f', 3);
        return s;
    };
    // Two entries: the first of a patch (its spectra 0.05 below the second's), the second.
    struct Entry
    {
        QByteArray id, light;
        QByteArray model = ""; // the instrument's, when not empty
    };
    // Where the first patches' spectra state their bands: on themselves (380 nm, 10 nm
    // steps), or in 20 nm steps their entry's WavelengthRange gives, the spectra stating only
    // their start or nothing.
    enum Grid
    {
        Own,
        RangeStepOwnStart,
        Range
    };
    // sameFirst: the first patch's two spectra are alike, which their values cannot tell apart.
    const auto cxf = [&](const Entry(&inPatch)[2], bool listReversed, Grid grid, bool sameFirst)
    {
        const double cmyk[3][4] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}};
        const double reflectance[3] = {0.9, 0.2, 0.03};
        QByteArray text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
            "<cc:ObjectCollection>\n";
        for (int p = 0; p < 3; ++p)
        {
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) +
                    "\" Id=\"" + QByteArray::number(p + 1) + "\"><cc:ColorValues>";
            for (int e = 0; e < 2; ++e)
            {
                text += "<cc:ReflectanceSpectrum ColorSpecification=\"" + inPatch[e].id + "\"" +
                        (grid == Own                 ? " StartWL=\"380\" Increment=\"10\">"
                         : grid == RangeStepOwnStart ? " StartWL=\"380\">"
                                                     : ">");
                if (grid == Own)
                    text += spectrum(reflectance[p] + (sameFirst && p == 0 ? 0.0 : 0.05 * e));
                else // rising by 0.002 (first entry) or 0.004 (second) every 20 nm
                    for (int i = 0; i < 18; ++i)
                        text += (i ? " " : "") +
                                QByteArray::number(reflectance[p] + 0.002 * (e + 1) * i, 'f', 3);
                text += "</cc:ReflectanceSpectrum>";
            }
            text += "</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK "
                    "ColorSpecification=\"dev\"><cc:Cyan>" +
                    QByteArray::number(cmyk[p][0]) +
                    "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow>"
                    "<cc:Black>" +
                    QByteArray::number(cmyk[p][3]) +
                    "</cc:Black></cc:ColorCMYK></cc:DeviceColorValues>"
                    "</cc:Object>\n";
        }
        // The characterising patches of magenta and yellow (13).
        text += cxfCharacterising("MY", 4, "cc:", {inPatch[0].id, inPatch[1].id}, "dev");
        text += "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n";
        for (int e : {listReversed ? 1 : 0, listReversed ? 0 : 1})
            text += "<cc:ColorSpecification Id=\"" + inPatch[e].id +
                    "\"><cc:TristimulusSpec><cc:Illuminant>D50"
                    "</cc:Illuminant><cc:Observer>2_Degree</cc:Observer></"
                    "cc:TristimulusSpec><cc:MeasurementSpec>"
                    "<cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>" +
                    (grid == Own ? QByteArray()
                                 : "<cc:WavelengthRange StartWL=\"380\" Increment=\"20\"/>") +
                    (inPatch[e].light.isEmpty()
                         ? QByteArray()
                         : "<cc:Device>" +
                               (inPatch[e].model.isEmpty()
                                    ? QByteArray()
                                    : "<cc:Model>" + inPatch[e].model + "</cc:Model>") +
                               "<cc:DeviceIllumination>" + inPatch[e].light +
                               "</cc:DeviceIllumination></cc:Device>") +
                    "</cc:MeasurementSpec></cc:ColorSpecification>\n";
        return text + "<cc:ColorSpecification "
                      "Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>"
                      "Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec></"
                      "cc:ColorSpecification>\n"
                      "</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
    };
    const struct
    {
        const char* name;
        Entry inPatch[2];
        bool listReversed;
        double paper; // of the spectra read at 480 nm; 0 when the file is refused
        QString shown;
        Grid grid = Own;
        bool sameFirst = false;
    } cases[] = {
        {"ids.cxf", {{"m0", ""}, {"m1", ""}}, false, 0.9, "m0 read; also m1"},
        {"idsListReversed.cxf", {{"m0", ""}, {"m1", ""}}, true, 0.9, "m0 read; also m1"},
        {"m2m1.cxf",
         {{"CS1", "M2_UVExcluded"}, {"CS2", "M1_Daylight"}},
         false,
         0.95,
         "M1 read; also M2"},
        {"m1m2.cxf",
         {{"CS1", "M1_Daylight"}, {"CS2", "M2_UVExcluded"}},
         true,
         0.9,
         "M1 read; also M2"},
        {"m2m0.cxf", {{"CS1", "M2_UVExcluded"}, {"CS2", "M0_Incandescent"}}, true, 0.0, "M0, M2"},
        // Two entries of one measurement condition (of two instruments) are told apart by
        // their Ids.
        {"m0m0.cxf",
         {{"CS1", "M0_Incandescent", "i1"}, {"CS2", "M0_Incandescent", "i2"}},
         false,
         0.9,
         "M0 (CS1) read; also M0 (CS2)"},
        {"m2m1range.cxf",
         {{"CS1", "M2_UVExcluded"}, {"CS2", "M1_Daylight"}},
         false,
         0.92,
         "M1 read; also M2",
         RangeStepOwnStart},
        {"m2m1rangeReversed.cxf",
         {{"CS1", "M2_UVExcluded"}, {"CS2", "M1_Daylight"}},
         true,
         0.92,
         "M1 read; also M2",
         Range},
        // The entry read is the one the engine says it read.
        {"m2m1alike.cxf",
         {{"CS1", "M2_UVExcluded"}, {"CS2", "M1_Daylight"}},
         false,
         0.9,
         "M1 read; also M2",
         Own,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(
            {writeBytes(path(c.name), cxf(c.inPatch, c.listReversed, c.grid, c.sameFirst))});
        if (c.paper == 0.0)
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            EXPECT_TRUE(dialog.reasonLabel->text().contains(
                QString(c.name) + " (spectra of several measurement conditions (" + c.shown +
                "), none of them M1; a CxF file names none to read: keep only the colour entry of "
                "the one meant)"))
                << dialog.reasonLabel->text().toStdString();
            continue;
        }
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 16);
        ASSERT_EQ(measured.colorType, long('refl'));
        EXPECT_NEAR(pull(measured, 16, 36)[0][10], c.paper, 1e-6);
        dialog.deleteDataSets();
        EXPECT_EQ(dialog.reasonLabel->text(),
                  "CxF files with several spectra for each patch, the spectra of one "
                  "colour entry read: " +
                      QString(c.name) + " (" + c.shown + ")")
            << dialog.reasonLabel->text().toStdString();
    }
}

// The spectral bands are the fields of one series: a quality check's DE2000 column before
// them is no band, and of two sets (M0_ and M1_) the one MEASUREMENT_CONDITION names is read;
// with none named, that of M1, and of sets none of which is M1's, none (as of Lab sets).
TEST_F(ProfilingDialog, SpectralBandsAreTheSeriesTheFileMeans)
{
    const auto chart = [&](const QString& name, const QByteArray& header, const QStringList& sets, bool de2000) {
        QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
        if (de2000)
            fields << "DE2000";
        for (const QString& set : sets)
            for (int nm = 380; nm <= 730; nm += 10)
                fields << set + "SPECTRAL_NM" + QString::number(nm);
        QByteArray text = "CGATS.17\n" + header + "NUMBER_OF_FIELDS " + QByteArray::number(fields.size()) +
                          "\nBEGIN_DATA_FORMAT\n" + fields.join(' ').toLatin1() + "\nEND_DATA_FORMAT\n"
                          "NUMBER_OF_SETS 22\nBEGIN_DATA\n";
        for (int i = 0; i < 6; ++i) {
            QStringList row{QString::number(i + 1), QString::number(i * 20), "0", "0", "0"};
            if (de2000)
                row << "2.5";
            for (int k = 0; k < sets.size(); ++k)
                for (int nm = 380; nm <= 730; nm += 10)
                    row << QString::number(0.1 * (k + 1) + 0.1 * (5 - i) + 0.001 * (nm - 380) / 10, 'f', 4);
            text += row.join(' ').toLatin1() + "\n";
        }
        // Cyan has its ramp; magenta, yellow and black theirs from the characterising patches.
        text += orviktest::characterisingLines(fields, 7, false, 75.0, QStringLiteral(" "), 1.0, "MYK");
        return writeBytes(path(name), text + "END_DATA\n");
    };
    struct Case
    {
        const char* name;
        QByteArray header;
        QStringList sets;
        bool de2000;
        double firstBand; // of the paper, the set read
    };
    const Case cases[] = {
        {"de2000.txt", "", {""}, true, 0.6},
        {"m1.txt", "MEASUREMENT_CONDITION \"M1\"\n", {"M0_", "M1_"}, false, 0.7},
        {"m0.txt", "MEASUREMENT_CONDITION M0\n", {"M0_", "M1_"}, false, 0.6},
        {"unnamed.txt", "", {"M0_", "M1_"}, false, 0.7},
        {"m2m0.txt", "", {"M2_", "M0_"}, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = chart(c.name, c.header, c.sets, c.de2000);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        if (c.firstBand == 0.0)
        {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            EXPECT_TRUE(dialog.reasonLabel->text().contains(
                QString(c.name) + " (spectra of several measurement conditions (M0, M2), none of "
                                  "them M1 or named by a "
                                  "measurement condition line or keyword)"))
                << dialog.reasonLabel->text().toStdString();
            continue;
        }
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        // Of two sets not named, the user is told which was read.
        EXPECT_EQ(dialog.reasonLabel->text().contains(
                      "Several sets of spectra and no MEASUREMENT_CONDITION naming "
                      "one, the set of M1 read, else the first: unnamed.txt "
                      "(M1_SPECTRAL_NM)"),
                  QByteArray(c.name) == "unnamed.txt")
            << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 22);
        EXPECT_EQ(measured.colorType, long('refl'));
        const auto spectra = pull(measured, 22, 36);
        EXPECT_NEAR(spectra[0][0], c.firstBand, 1e-6);
        EXPECT_NEAR(spectra[0][35], c.firstBand + 0.035, 1e-6);
        dialog.deleteDataSets();
    }

    // A table of column names marks its sets in brackets: read as the prefixed sets are, its
    // bands by their wavelengths in whatever order the columns stand.
    const auto table = [&](const QString& name, const QStringList& heads) {
        QByteArray text = "ID,C,M,Y,K," + heads.join(',').toLatin1() + "\n";
        for (int i = 0; i < 6; ++i) {
            QStringList row{QString::number(i + 1), QString::number(i * 20), "0", "0", "0"};
            for (qsizetype k = 0; k < heads.size(); ++k)
                row << QString::number(0.1 * double(k / 36 + 1) + 0.1 * (5 - i) + 0.001 * double(k % 36), 'f', 4);
            text += row.join(',').toLatin1() + "\n";
        }
        text += orviktest::characterisingLines(QStringList{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"} + heads, 7,
                                               false, 75.0, QStringLiteral(","), 1.0, "MYK");
        return writeBytes(path(name), text);
    };
    QStringList twoSets, descending;
    for (const char* set : {"(M0)", "(M2)"})
        for (int nm = 380; nm <= 730; nm += 10)
            twoSets << QString::number(nm) + "nm" + set;
    for (int nm = 730; nm >= 380; nm -= 10)
        descending << QString::number(nm) + " nm";
    // Its sets of M0 and M2, none named, are refused as its prefixed twin's are.
    {
        const QString file = table("m0m2.csv", twoSets);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        EXPECT_TRUE(dialog.inputFiles.isEmpty());
        EXPECT_TRUE(dialog.reasonLabel->text().contains(
            "m0m2.csv (spectra of several measurement conditions (M0, M2), none of them M1 or "
            "named by a measurement "
            "condition line or keyword)"))
            << dialog.reasonLabel->text().toStdString();
    }
    // Bands written from 730 nm down are read by their wavelengths: the first column
    // (730 nm) is the spectrum's last band.
    const QString file = table("descending.csv", descending);
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({file});
    ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
    EXPECT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(dialog.initDataSets(&device, &measured), 22);
    const auto spectra = pull(measured, 22, 36);
    EXPECT_NEAR(spectra[0][0], 0.635, 1e-6);
    EXPECT_NEAR(spectra[0][1], 0.634, 1e-6);
    EXPECT_NEAR(spectra[0][35], 0.6, 1e-6);
    dialog.deleteDataSets();
}

// Lab values of several measurement conditions ("L*(M0)" ... "b*(M2)" columns, M0_LAB_L ...
// fields): the set MEASUREMENT_CONDITION names is read, else M1's, else a file's only set;
// several sets and none of these are refused naming the conditions, never as a field
// given twice.
TEST_F(ProfilingDialog, LabSetsOfMeasurementConditionsAreChosenOrRefusedByName)
{
    QFile fixture(QTestData("cgats/lab_conditions_m0_m1_m2.csv"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = fixture.readAll().trimmed().split('\n');
    // The fixture with the Lab columns of the given conditions only.
    // Lines above the table, and a column of the condition each row states, may name one.
    const auto keep = [&](const QString& name, const QByteArray& conditions, const QByteArray& above = {},
                          const QByteArray& column = {}) {
        const QList<QByteArray> heads = lines.first().trimmed().split(',');
        QByteArray text = above;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> cells = line.trimmed().split(',');
            QList<QByteArray> kept;
            for (qsizetype c = 0; c < cells.size(); ++c)
                if (c < 5 || conditions.contains(heads[c].mid(heads[c].indexOf("(M") + 2, 1)))
                    kept << cells[c];
            if (!column.isEmpty()) kept << (&line == &lines.first() ? QByteArray("Measurement Condition") : column);
            text += kept.join(',') + "\n";
        }
        return writeBytes(path(name), text);
    };
    // The CGATS form: M<n>_LAB_L ... fields, with a MEASUREMENT_CONDITION line or none.
    // The M0 values may stand unmarked (LAB_L ...), or be left out.
    enum class First
    {
        m0,
        unmarked,
        none
    };
    const auto cgats =
        [&](const QString& name, const QByteArray& condition, First first = First::m0)
    {
        const QByteArray firstFields = first == First::m0         ? "M0_LAB_L M0_LAB_A M0_LAB_B "
                                       : first == First::unmarked ? "LAB_L LAB_A LAB_B "
                                                                  : "";
        QByteArray text =
            "CGATS.17\n" + condition + "NUMBER_OF_FIELDS " + (first == First::none ? "8" : "11") +
            "\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K " + firstFields +
            "M2_LAB_L M2_LAB_A M2_LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 6\nBEGIN_DATA\n";
        for (qsizetype l = 1; l < lines.size(); ++l)
        {
            const QList<QByteArray> cells = lines[l].trimmed().split(',');
            text +=
                (cells.mid(0, first == First::none ? 5 : 8) + cells.mid(11, 3)).join(' ') + "\n";
        }
        return writeBytes(path(name), text + "END_DATA\n");
    };
    const QString refused = "Lab or XYZ values of several measurement conditions (M0, M2), none of them M1 or "
                            "named by a measurement condition line or keyword";
    // A stated condition that names no set of the file (or two) is refused with its words.
    const auto unnamed = [](const char* sets, const char* stated) {
        return QStringLiteral("Lab or XYZ values of several measurement conditions (%1), and the measurement "
                              "condition stated, \"%2\", names none of them")
            .arg(sets, stated);
    };
    struct Case
    {
        QString file;
        double paperL, paperA, paperB; // of the set read; 0 when the file is refused
        QString refusal = {};          // when refused for another reason than `refused`
        QString said = {};             // the group read and said, when not M1_LAB_ of the fixture
    };
    const Case cases[] = {
        {QTestData("cgats/lab_conditions_m0_m1_m2.csv"), 96, 2, -3},
        {keep("m2.csv", "2"), 97, 3, -5},
        {keep("m0m2.csv", "02"), 0, 0, 0},
        {keep("m0m2named.csv", "02",
              "Instrument,Spectro-x\nMeasurement Condition,M2\nIlluminant,D50\n\n"),
         97, 3, -5},
        {keep("m0m2quoted.csv", "02", "\"Measurement condition\";\"M0\"\n\n"), 95, 1, -1},
        {keep("m0m2column.csv", "02", {}, "M2"), 97, 3, -5},
        {cgats("named.txt", "MEASUREMENT_CONDITION \"M2\"\n"), 97, 3, -5},
        {cgats("named0.txt", "MEASUREMENT_CONDITION M0\n"), 95, 1, -1},
        {cgats("unnamed.txt", ""), 0, 0, 0},
        // The set is the word M0 to M3 wherever the statement has it.
        {keep("iso.csv", "012", "Instrument,Spectro-x\nMeasurement Condition,ISO 13655 M2\n\n"), 97,
         3, -5},
        {keep("words.csv", "012", "Measurement condition: M0 (no filter)\n\n"), 95, 1, -1},
        {cgats("iso.txt", "MEASUREMENT_CONDITION \"ISO 13655 M2\"\n"), 97, 3, -5},
        {cgats("isoUnquoted.txt", "MEASUREMENT_CONDITION ISO 13655 M2\n"), 97, 3, -5},
        {keep("isoColumn.csv", "012", {}, "ISO 13655 M2"), 97, 3, -5},
        {keep("none.csv", "012", "Measurement Condition,ISO 13655\n\n"), 0, 0, 0,
         unnamed("M0, M1, M2", "ISO 13655")},
        // One that names several of the file's sets names those it holds: M1 read of them.
        {keep("two.csv", "012", "Measurement Condition,M1 or M2\n\n"), 96, 2, -3},
        {cgats("absent.txt", "MEASUREMENT_CONDITION \"M3\"\n"), 0, 0, 0, unnamed("M0, M2", "M3")},
        // Unmarked values are of the condition stated; the set named is read over them.
        {cgats("unmarkedM2.txt", "MEASUREMENT_CONDITION \"M2\"\n", First::unmarked), 97, 3, -5},
        {cgats("unmarkedM0.txt", "MEASUREMENT_CONDITION \"M0\"\n", First::unmarked), 95, 1, -1},
        {cgats("unmarked.txt", "", First::unmarked), 95, 1, -1, {}, "LAB_"},
        // A filter, a light source or a measuring mode that names the set chooses it too.
        {cgats("unmarkedFilterM2.txt", "FILTER \"UV-cut\"\n", First::unmarked), 97, 3, -5},
        {cgats("unmarkedModeM2.txt", "MEASUREMENT_MODE \"M2\"\n", First::unmarked), 97, 3, -5},
        {cgats("onlyM2filterM0.txt", "FILTER \"none\"\n", First::none), 0, 0, 0,
         "Lab or XYZ values of the measurement condition M2 only, and the measurement condition "
         "stated, \"M0\", is not M2"},
        {cgats("onlyM2.txt", "", First::none), 97, 3, -5},
        {cgats("onlyM2named.txt", "MEASUREMENT_CONDITION \"M2\"\n", First::none), 97, 3, -5},
        {cgats("onlyM2other.txt", "MEASUREMENT_CONDITION \"M1\"\n", First::none), 0, 0, 0,
         "Lab or XYZ values of the measurement condition M2 only, and the measurement condition "
         "stated, \"M1\", is "
         "not M2"},
    };
    for (const Case& c : cases) {
        const QString name = QFileInfo(c.file).fileName();
        SCOPED_TRACE(name.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        const std::string reason = dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(reason.find("given twice"), std::string::npos) << reason;
        if (c.paperL == 0) {
            EXPECT_TRUE(dialog.inputFiles.isEmpty());
            EXPECT_EQ(dialog.reasonLabel->text(), "Ignored files (colour fields that cannot be read by their names): " +
                                                      name + " (" + (c.refusal.isEmpty() ? refused : c.refusal) + ")");
            continue;
        }
        ASSERT_EQ(dialog.inputFiles, QStringList{c.file}) << reason;
        // Of several sets that nothing names, M1's is read and said, as of sets of spectra.
        const QString said = !c.said.isEmpty()                       ? c.said
                             : name == "lab_conditions_m0_m1_m2.csv" ? QStringLiteral("M1_LAB_")
                                                                     : QString();
        // Unmarked values read are said as what they are, not as a set the file does not mark.
        const bool marked = said.startsWith(QLatin1String("M1_"));
        EXPECT_EQ(dialog.reasonLabel->text().contains(
                      "Lab or XYZ values of several measurement conditions and no "
                      "MEASUREMENT_CONDITION naming one, those of M1 read: "),
                  marked)
            << reason;
        EXPECT_EQ(dialog.reasonLabel->text().contains("Lab or XYZ values marked with a measurement "
                                                      "condition beside values marked with none, "
                                                      "and no statement of the condition naming "
                                                      "one; the unmarked values read, as values of "
                                                      "no stated condition are read: "),
                  !said.isEmpty() && !marked)
            << reason;
        if (!said.isEmpty())
            EXPECT_TRUE(dialog.reasonLabel->text().contains(name + " (" + said + ")")) << reason;
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 6);
        EXPECT_EQ(measured.colorType, long('Lab '));
        const auto lab = pull(measured, 6, 3);
        EXPECT_NEAR(lab[0][0], c.paperL, 1e-3);
        EXPECT_NEAR(lab[0][1], c.paperA, 1e-3);
        EXPECT_NEAR(lab[0][2], c.paperB, 1e-3);
        EXPECT_NEAR(lab[4][0], c.paperL - 79, 1e-3) << "the black of the same set";
        dialog.deleteDataSets();
    }
}

// A CxF file with Lab only is taken at D50/2 and refused, with its observer, at D50/10.
TEST_F(ProfilingDialog, CxfLabIsTakenOrRefusedByItsOwnObserver)
{
    const auto cxf = [](const char* observer) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                          "<cc:ObjectCollection>\n";
        const double patches[4][5] = {{0, 0, 0, 0, 95}, {100, 0, 0, 0, 55}, {0, 100, 0, 0, 48}, {0, 0, 0, 100, 16}};
        for (int p = 0; p < 4; ++p)
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><cc:ColorValues><cc:ColorCIELab ColorSpecification=\"lab\"><cc:L>" +
                    QByteArray::number(patches[p][4]) + "</cc:L><cc:A>1</cc:A><cc:B>-1</cc:B></cc:ColorCIELab>"
                    "</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
                    QByteArray::number(patches[p][0]) + "</cc:Cyan><cc:Magenta>" + QByteArray::number(patches[p][1]) +
                    "</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>" + QByteArray::number(patches[p][3]) +
                    "</cc:Black></cc:ColorCMYK></cc:DeviceColorValues></cc:Object>\n";
        return text + "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification Id=\"lab\">"
                      "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>" + observer +
                      "</cc:Observer></cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>"
                      "Colorimetric_Reflectance</cc:MeasurementType></cc:MeasurementSpec></cc:ColorSpecification>\n"
                      "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>"
                      "Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec></cc:ColorSpecification>\n"
                      "</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
    };
    Orvik3Profiling taken(nullptr, nullptr, 0);
    taken.show();
    const QString d50two = writeBytes(path("labD50_2.cxf"), cxf("2_Degree"));
    taken.DoSetReferenceFile({d50two});
    EXPECT_EQ(taken.inputFiles, QStringList{d50two}) << taken.reasonLabel->text().toStdString();
    EXPECT_FALSE(taken.reasonLabel->text().contains("illuminant")) << taken.reasonLabel->text().toStdString();

    Orvik3Profiling refused(nullptr, nullptr, 0);
    refused.show();
    refused.DoSetReferenceFile({writeBytes(path("labD50_10.cxf"), cxf("10_Degree"))});
    EXPECT_TRUE(refused.inputFiles.isEmpty());
    EXPECT_EQ(refused.reasonLabel->text(),
              "Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra "
              "to compute D50/2 from): labD50_10.cxf (D50, 10 degree)");
}

// A CxF file with Lab values under two measurement conditions is read from its M1 entry
// wherever it stands (of two others, from none), and judged by that condition's own
// illuminant and observer, not by the colour entry that happens to come first or last.
TEST_F(ProfilingDialog, CxfIsJudgedByTheConditionItIsReadFrom)
{
    struct Condition
    {
        const char* illuminant;
        const char* observer;
        const char* light;
        double offset; // added to every lightness
    };
    const auto cxf = [](const Condition& first, const Condition& second) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                          "<cc:ObjectCollection>\n";
        const double patches[4][3] = {{0, 0, 95}, {100, 0, 55}, {0, 100, 16}, {50, 0, 74}};
        for (int p = 0; p < 4; ++p)
        {
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><cc:ColorValues>";
            for (const auto& [id, c] : {std::pair{"a", first}, std::pair{"b", second}})
                text += "<cc:ColorCIELab ColorSpecification=\"" + QByteArray(id) + "\"><cc:L>" +
                        QByteArray::number(patches[p][2] + c.offset) + "</cc:L><cc:A>1</cc:A><cc:B>-1</cc:B>"
                        "</cc:ColorCIELab>";
            text += "</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
                    QByteArray::number(patches[p][0]) + "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow>"
                    "<cc:Black>" + QByteArray::number(patches[p][1]) + "</cc:Black></cc:ColorCMYK>"
                    "</cc:DeviceColorValues></cc:Object>\n";
        }
        text += "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n";
        for (const auto& [id, c] : {std::pair{"a", first}, std::pair{"b", second}})
            text += "<cc:ColorSpecification Id=\"" + QByteArray(id) + "\"><cc:TristimulusSpec><cc:Illuminant>" +
                    c.illuminant + "</cc:Illuminant><cc:Observer>" + c.observer + "</cc:Observer></cc:TristimulusSpec>"
                    "<cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType><cc:Device>"
                    "<cc:DeviceIllumination>" + c.light + "</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec>"
                    "</cc:ColorSpecification>\n";
        return text + "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>"
                      "Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec></cc:ColorSpecification>\n"
                      "</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
    };
    const Condition d65{"D65", "10_Degree", "M1_Daylight", 0.0};
    const Condition d50{"D50", "2_Degree", "M0_Incandescent", -1.0};

    // M1 under D65 first, D50 last: judged as D65.
    Orvik3Profiling refused(nullptr, nullptr, 0);
    refused.show();
    refused.DoSetReferenceFile({writeBytes(path("d65first.cxf"), cxf(d65, d50))});
    EXPECT_TRUE(refused.inputFiles.isEmpty());
    EXPECT_EQ(refused.reasonLabel->text(),
              "Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 "
              "degree, and no spectra "
              "to compute D50/2 from): d65first.cxf (D65, 10 degree; the condition of M1, else the "
              "first, is read; "
              "the file also holds: D50, 2 degree)");

    // M1 under D50 second, after M2 under D65: the M1 entry is read, and judged as D50.
    const Condition d65m2{"D65", "10_Degree", "M2_UVExcluded", 0.0};
    const Condition d50m1{"D50", "2_Degree", "M1_Daylight", -1.0};
    Orvik3Profiling taken(nullptr, nullptr, 0);
    taken.show();
    const QString d50second = writeBytes(path("d50second.cxf"), cxf(d65m2, d50m1));
    taken.DoSetReferenceFile({d50second});
    ASSERT_EQ(taken.inputFiles, QStringList{d50second}) << taken.reasonLabel->text().toStdString();
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(taken.initDataSets(&device, &measured), 4);
    ASSERT_EQ(measured.colorType, long('Lab '));
    EXPECT_NEAR(pull(measured, 4, 3)[0][0], 94.0, 1e-9);
    taken.deleteDataSets();

    // M0 and M2, none named: read from neither, both named.
    const Condition d50m2{"D50", "2_Degree", "M2_UVExcluded", 0.0};
    Orvik3Profiling neither(nullptr, nullptr, 0);
    neither.show();
    neither.DoSetReferenceFile({writeBytes(path("m2m0.cxf"), cxf(d50m2, d50))});
    EXPECT_TRUE(neither.inputFiles.isEmpty());
    EXPECT_TRUE(neither.reasonLabel->text().contains(
        "m2m0.cxf (Lab or XYZ values of several measurement conditions (M0, M2), none of them M1; "
        "a CxF file "
        "names none to read: keep only the colour entry of the one meant)"))
        << neither.reasonLabel->text().toStdString();
}

// CxF files as other writers make them: spectra beside a Lab of another viewing light
// whose colour entry comes first, and device values under a colour entry that carries a
// TristimulusSpec. Both are read from their spectra and their device values; the Lab of
// another light set aside is named, as a text's is.
TEST_F(ProfilingDialog, CxfSpectraAndDeviceValuesAreReadWhateverTheirColourEntries)
{
    const QByteArray lab65 = "<ColorSpecification Id=\"CS_lab65\"><TristimulusSpec><Illuminant>D65</Illuminant>"
                             "<Observer>10_Degree</Observer><Method>E308</Method></TristimulusSpec><MeasurementSpec>"
                             "<MeasurementType>Colorimetric_Reflectance</MeasurementType></MeasurementSpec>"
                             "</ColorSpecification>\n";
    const QByteArray spectral = "<ColorSpecification Id=\"CS_spec\"><MeasurementSpec><MeasurementType>Spectrum_Reflectance"
                            "</MeasurementType></MeasurementSpec></ColorSpecification>\n";
    const QByteArray target = "<ColorSpecification Id=\"CS_dev\"><MeasurementSpec><GeometryChoice><UnknownGeometry>"
                              "Target</UnknownGeometry></GeometryChoice></MeasurementSpec></ColorSpecification>\n";
    const QByteArray tristimulus = "<ColorSpecification Id=\"CS_dev\"><TristimulusSpec><Illuminant>D50</Illuminant>"
                                   "<Observer>2_Degree</Observer><Method>E308</Method></TristimulusSpec><MeasurementSpec>"
                                   "<MeasurementType>Colorimetric_Reflectance</MeasurementType></MeasurementSpec>"
                                   "</ColorSpecification>\n";
    const auto cxf = [](bool withLab, const QByteArray& entries) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<CxF xmlns=\"http://colorexchangeformat.com/CxF3-core\">\n<Resources>\n<ObjectCollection>\n";
        const double patches[4][3] = {{0, 0, 0.9}, {100, 0, 0.3}, {0, 100, 0.03}, {50, 0, 0.55}};
        for (int p = 0; p < 4; ++p)
        {
            text += "<Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><ColorValues>";
            if (withLab)
                text += "<ColorCIELab ColorSpecification=\"CS_lab65\"><L>" + QByteArray::number(100 * patches[p][2]) +
                        "</L><A>1</A><B>-1</B></ColorCIELab>";
            text += "<ReflectanceSpectrum ColorSpecification=\"CS_spec\" StartWL=\"380\" Increment=\"10\">";
            for (int k = 0; k < 36; ++k)
                text += (k ? " " : "") + QByteArray::number(patches[p][2], 'f', 3);
            text += "</ReflectanceSpectrum></ColorValues><DeviceColorValues><ColorCMYK ColorSpecification=\"CS_dev\">"
                    "<Cyan>" + QByteArray::number(patches[p][0]) + "</Cyan><Magenta>0</Magenta><Yellow>0</Yellow><Black>" +
                    QByteArray::number(patches[p][1]) + "</Black></ColorCMYK></DeviceColorValues></Object>\n";
        }
        // The characterising patches of magenta and yellow (13).
        text += cxfCharacterising("MY", 5, "", {"CS_spec"}, "CS_dev", 1.0, withLab ? "CS_lab65" : "");
        return text + "</ObjectCollection>\n<ColorSpecificationCollection>\n" + entries +
               "</ColorSpecificationCollection>\n</Resources>\n</CxF>\n";
    };
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"lab65first.cxf", cxf(true, lab65 + spectral + target)},
        {"devtristimulus.cxf", cxf(false, spectral + tristimulus)},
        {"both.cxf", cxf(true, lab65 + spectral + tristimulus)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const QString file = writeBytes(path(c.name), c.text);
        dialog.DoSetReferenceFile({file});
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        ASSERT_FALSE(dialog.filesIncomplete) << dialog.reasonLabel->text().toStdString();
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        const QString setAside = QStringLiteral("Files whose Lab or XYZ are stated for another "
                                                "light or observer than D50/2 degree: "
                                                "those colours are set aside, and their spectra "
                                                "are read for the light and observer "
                                                "the profile is made for: %1 (D65, 10 degree)")
                                     .arg(QLatin1String(c.name));
        EXPECT_EQ(dialog.reasonLabel->text().contains(setAside), c.text.contains("CS_lab65\"><L>"))
            << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 17);
        ASSERT_EQ(measured.colorType, long('refl'));
        EXPECT_NEAR(pull(measured, 17, 36)[0][10], 0.9, 1e-6);
        EXPECT_EQ(pull(device, 17, 4)[1], (std::vector<double>{100, 0, 0, 0}));
        dialog.deleteDataSets();
    }
}

// A CxF file may give the start and step of its spectra once, in the colour entry's
// WavelengthRange, and none on each spectrum: the spectra are read from that start.
TEST_F(ProfilingDialog, CxfSpectraWithoutTheirOwnStartAreReadFromTheirColourEntrysRange)
{
    for (const char* increment : {"", " Increment=\"10\""})
    {
        SCOPED_TRACE(increment);
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                          "<cc:ObjectCollection>\n";
        for (int p = 0; p < 4; ++p)
        {
            // 31 values from 400 nm: 0.1 + 0.02 k + 0.001 p at 400 + 10 k nm.
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"CS\">";
            for (int k = 0; k < 31; ++k)
                text += (k ? " " : "") + QByteArray::number(0.1 + 0.02 * k + 0.001 * p, 'f', 3);
            text += "</cc:ReflectanceSpectrum></cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK "
                    "ColorSpecification=\"CS\"><cc:Cyan>" + QByteArray::number(25 * p) + "</cc:Cyan><cc:Magenta>0"
                    "</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0</cc:Black></cc:ColorCMYK>"
                    "</cc:DeviceColorValues></cc:Object>\n";
        }
        text += "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification Id=\"CS\">"
                "<cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>"
                "<cc:WavelengthRange StartWL=\"400\"" + QByteArray(increment) + "/></cc:MeasurementSpec>"
                "</cc:ColorSpecification>\n</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const QString file = writeBytes(path("range400.cxf"), text);
        dialog.DoSetReferenceFile({file});
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 4);
        ASSERT_EQ(measured.colorType, long('refl'));
        const auto spectra = pull(measured, 4, 36);
        // 400 nm is the third band, 700 nm the 33rd.
        EXPECT_NEAR(spectra[1][2], 0.101, 1e-6);
        EXPECT_NEAR(spectra[1][12], 0.301, 1e-6);
        EXPECT_NEAR(spectra[1][32], 0.701, 1e-6);
        dialog.deleteDataSets();
    }
}

// A CxF file whose spectra are in percent (82.95 for 0.8295) is read as a text of spectra in
// percent is: as percentages, with a word to the user in the format's own terms (no
// SPECTRAL_NORM, which only a text states); spectra of fractions are read as they are. A document in Latin-1 is read the same.
TEST_F(ProfilingDialog, CxfSpectraInPercentAreReadAsPercentagesWithADoubt)
{
    for (const auto& [scale, encoding] : {std::pair{100.0, "UTF-8"}, {1.0, "UTF-8"}, {100.0, "ISO-8859-1"}})
    {
        SCOPED_TRACE(std::string(encoding) + ", scale " + std::to_string(scale));
        const bool latin1 = QByteArray(encoding) != "UTF-8";
        QByteArray text = "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>\n" +
                          (latin1 ? "<!-- Writer N\xfcne -->\n" : "") +
                          "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
                          "<cc:ObjectCollection>\n";
        for (int p = 0; p < 4; ++p)
        {
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) + "\" Id=\"" +
                    QByteArray::number(p + 1) + "\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"CS\" "
                    "StartWL=\"380\">\n";
            for (int k = 0; k < 36; ++k)
                text += (k ? (k % 8 ? " " : "\n") : "") + QByteArray::number(scale * (0.1 + 0.02 * k + 0.05 * p), 'f', 4);
            text += "</cc:ReflectanceSpectrum></cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK "
                    "ColorSpecification=\"CS\"><cc:Cyan>" + QByteArray::number(25 * p) + "</cc:Cyan><cc:Magenta>0"
                    "</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0</cc:Black></cc:ColorCMYK>"
                    "</cc:DeviceColorValues></cc:Object>\n";
        }
        // Cyan has its ramp (up to 75 %); every ink, cyan up to its solid too, has its tints
        // alone from the characterising patches.
        text += cxfCharacterising("CMYK", 5, "cc:", {"CS"}, "CS", scale, {}, 40.0);
        text += "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification Id=\"CS\">"
                "<cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>"
                "</cc:MeasurementSpec></cc:ColorSpecification>\n</cc:ColorSpecificationCollection>\n</cc:Resources>\n"
                "</cc:CxF>\n";
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        const QString file = writeBytes(path("spectra.cxf"), text);
        dialog.DoSetReferenceFile({file});
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.reasonLabel->text(),
                  scale > 1.0 ? "CxF files whose reflectance spectra have values above 2 (the format gives 1 for 100 %), "
                                "read as percentages: spectra.cxf"
                              : "");
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 23);
        ASSERT_EQ(measured.colorType, long('refl'));
        const auto spectra = pull(measured, 23, 36);
        EXPECT_NEAR(spectra[0][0], 0.1, 1e-6);
        EXPECT_NEAR(spectra[3][35], 0.1 + 0.7 + 0.15, 1e-6);
        EXPECT_EQ(pull(device, 23, 4)[2], (std::vector<double>{50, 0, 0, 0}));
        dialog.deleteDataSets();
    }
}

// Reflectances a little below 0 at the end of the range (an instrument's noise on a black
// patch) are read as 0 with a word to the user; a value far below 0 is still refused.
TEST_F(ProfilingDialog, SpectralNoiseBelowZeroIsReadAsZero)
{
    const auto chart = [&](const char* name, const QByteArray& header, double scale, double darkest380) {
        QByteArray text = "CGATS.17\n" + header + "NUMBER_OF_SETS 17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
        QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
        for (int nm = 380; nm <= 730; nm += 10)
        {
            text += " SPECTRAL_NM_" + QByteArray::number(nm);
            fields << QStringLiteral("SPECTRAL_NM_%1").arg(nm);
        }
        text += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        const double patches[4][3] = {{0, 0, 0.9}, {100, 0, 0.3}, {0, 100, 0.03}, {50, 0, 0.55}};
        for (int p = 0; p < 4; ++p)
        {
            text += QByteArray::number(p + 1) + ' ' + QByteArray::number(patches[p][0]) + " 0 0 " +
                    QByteArray::number(patches[p][1]);
            for (int k = 0; k < 36; ++k)
                text += ' ' + QByteArray::number(scale * (p == 2 && k == 0 ? darkest380 : patches[p][2]), 'f', 5);
            text += '\n';
        }
        // The paper, the solid of cyan and of black, then the characterising patches of magenta
        // and yellow (13).
        text += orviktest::characterisingLines(fields, 5, false, 95.0, QStringLiteral(" "), scale, "MY");
        return writeBytes(path(name), text + "END_DATA\n");
    };
    const QString noise = "Reflectances a little below 0 (down to -1 %, the noise of an instrument), read as 0: ";
    const QString fraction = "Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): ";
    const struct
    {
        QString file;
        bool taken;
        QString shown;
    } cases[] = {
        {chart("fraction.txt", "", 1.0, -0.0008), true, noise + "fraction.txt\n" + fraction + "fraction.txt"},
        {chart("percent.txt", "SPECTRAL_NORM 100\n", 100.0, -0.009), true, noise + "percent.txt"},
        {chart("far.txt", "", 1.0, -0.05), false,
         "No profile can be made from these files: profiler data: measured set: patch 3, field SPECTRAL_NM_380: -0.05 "
         "is not within 0 to 2 of 'Remission'\n" + fraction + "far.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({c.file});
        EXPECT_EQ(dialog.reasonLabel->text(), c.shown) << dialog.reasonLabel->text().toStdString();
        EXPECT_EQ(dialog.pushButton->isEnabled(), c.taken);
        if (!c.taken)
            continue;
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 17);
        ASSERT_EQ(measured.colorType, long('refl'));
        const auto spectra = pull(measured, 17, 36);
        EXPECT_EQ(spectra[2][0], 0.0);
        EXPECT_NEAR(spectra[2][1], 0.03, 1e-6);
        dialog.deleteDataSets();
    }
    // Merged with a file of the same patches, the value refused is the mean of the two files'
    // (-0.025, in neither): the gate's words name the file at fault and its own value.
    for (const auto& files :
         {QStringList{"good.txt", "far.txt"}, QStringList{"far.txt", "good.txt"}})
    {
        SCOPED_TRACE(files.join(' ').toStdString());
        chart("good.txt", "", 1.0, 0.0);
        chart("far.txt", "", 1.0, -0.05);
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({path(files[0]), path(files[1])});
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_EQ(dialog.reasonLabel->text(),
                  "No profile can be made from these files: far.txt: profiler data: measured set: "
                  "patch 3, field "
                  "SPECTRAL_NM_380: -0.05 is not within 0 to 2 of 'Remission'\n" +
                      fraction + files.join(QStringLiteral(", ")))
            << dialog.reasonLabel->text().toStdString();
    }
}

// The data check at the drop leaves the name of the engine's last failed save, and the
// engine's last error as the program reads it, as they were (a job that failed meanwhile
// is still told its own reason), and
// still refuses what the job's kind of profile refuses.
TEST_F(ProfilingDialog, TheDropTimeCheckLeavesTheNameOfTheLastFailedSave)
{
    // The paper, the solids of cyan and black and the characterising patches of magenta and
    // yellow (13).
    const QByteArray chart = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                             "END_DATA_FORMAT\nNUMBER_OF_SETS 16\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 100 0 0 0 55 -37 -50\n"
                             "3 0 0 0 100 15 0 1\n"
                             + orviktest::characterisingLines(cmykFields() + QStringList{"LAB_L", "LAB_A", "LAB_B"}, 4,
                                                              false, 95.0, QStringLiteral(" "), 1.0, "MY")
                             + "END_DATA\n";
    // A paper darker than a solid: refused by the check, with the engine's reason.
    QByteArray dark = chart;
    dark.replace("1 0 0 0 0 95 0 0", "1 0 0 0 0 10 0 0");
    Orvik3Profiling refused(nullptr, nullptr, 0);
    refused.DoSetReferenceFile({writeBytes(path("dark.txt"), dark)});
    EXPECT_FALSE(refused.pushButton->isEnabled());
    EXPECT_TRUE(refused.reasonLabel->text().startsWith("No profile can be made from these files: profiler data:"))
        << refused.reasonLabel->text().toStdString();

    // A job of those data fails as the batch would run it: its save's name is the reason.
    KvVectorDataSet device{}, measured{};
    ASSERT_EQ(refused.initDataSets(&device, &measured), 16);
    void* failing = KvNewKvProfilerRef_f();
    ASSERT_EQ(KvSetProfilerData_f(failing, 16, &device, &measured), 0);
    refused.deleteDataSets();
    ASSERT_EQ(KvSetProfilerOption_f(failing, "ProfileType", "Printer"), 0);
    KvFileSpec* fileRef = KvNewFileSpecRef_f();
    KvName2FileSpec_f(fileRef, QFile::encodeName(path("never.icc")).constData());
    EXPECT_EQ(KvSaveProfile_f(failing, fileRef, nullptr, nullptr), 10);
    KvFreeFileSpecRef_f(fileRef);
    KvFreeKvProfilerRef_f(failing);
    char before[KV_PROFILER_OPTION_BUFFER] = {};
    KvGetProfilerOption_f(nullptr, "LastErrorString", before);
    ASSERT_STREQ(before, "WrongDataType");
    const QString failure = engineErrorMessage(10);
    ASSERT_TRUE(failure.startsWith("profiler data:")) << failure.toStdString();

    // Good data dropped meanwhile pass the check and leave that name.
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoSetReferenceFile({writeBytes(path("chart.txt"), chart)});
    ASSERT_FALSE(dialog.filesIncomplete);
    EXPECT_TRUE(dialog.pushButton->isEnabled()) << dialog.reasonLabel->text().toStdString();
    char after[KV_PROFILER_OPTION_BUFFER] = {};
    KvGetProfilerOption_f(nullptr, "LastErrorString", after);
    EXPECT_STREQ(after, before);
    // The engine's last error, as the program reads it, is still the failed job's words,
    // not the check's own ("no reference profile") on the scratch profiler.
    EXPECT_EQ(engineErrorMessage(10), failure);
    EXPECT_EQ(engineErrorMessage(3), "");

    // A later check that refuses reads its own words all the same.
    Orvik3Profiling again(nullptr, nullptr, 0);
    again.DoSetReferenceFile({writeBytes(path("dark2.txt"), dark)});
    EXPECT_FALSE(again.pushButton->isEnabled());
    EXPECT_TRUE(again.reasonLabel->text().startsWith("No profile can be made from these files: profiler data:"))
        << again.reasonLabel->text().toStdString();
}

// Objects the engine leaves out of a CxF chart (device values without a measurement) are
// named in the dialog, with how many went, how many were read and why, for each file that
// lost them: a copy read right after the first is named too, and a whole file read after
// it carries no note of the one before. Objects measured under another condition only say so.
TEST_F(ProfilingDialog, CxfObjectsLeftOutOfTheChartAreNamed)
{
    // otherLab: the light of a second colour entry the objects left out hold Lab of;
    // measured: the objects with Lab of the first.
    const auto cxf = [](int unmeasured, const QByteArray& otherLab = {}, int measured = 4)
    {
        QByteArray text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\n<cc:Resources>\n"
            "<cc:ObjectCollection>\n";
        const double patches[4][3] = {{0, 0, 95}, {100, 0, 55}, {0, 100, 16}, {50, 0, 74}};
        for (int p = 0; p < measured + unmeasured; ++p)
        {
            text += "<cc:Object ObjectType=\"Target\" Name=\"P" + QByteArray::number(p + 1) +
                    "\" Id=\"" + QByteArray::number(p + 1) + "\">";
            if (p < measured || !otherLab.isEmpty())
                text += "<cc:ColorValues><cc:ColorCIELab ColorSpecification=\"" +
                        QByteArray(p < measured ? "lab" : "other") + "\"><cc:L>" +
                        QByteArray::number(p < 4 ? patches[p][2] : 50.0) +
                        "</cc:L><cc:A>1</cc:A><cc:B>-1</cc:B></cc:ColorCIELab>"
                        "</cc:ColorValues>";
            text += "<cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
                    QByteArray::number(p < 4 ? patches[p][0] : 10 * p) +
                    "</cc:Cyan><cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>" +
                    QByteArray::number(p < 4 ? patches[p][1] : 5 * p) +
                    "</cc:Black></cc:ColorCMYK>"
                    "</cc:DeviceColorValues></cc:Object>\n";
        }
        return text +
               "</cc:ObjectCollection>\n<cc:ColorSpecificationCollection>\n<cc:ColorSpecification "
               "Id=\"lab\">"
               "<cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2_Degree</"
               "cc:Observer>"
               "</"
               "cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Colorimetric_Reflectance"
               "</cc:MeasurementType></cc:MeasurementSpec></cc:ColorSpecification>\n" +
               (otherLab.isEmpty()
                    ? QByteArray()
                    : "<cc:ColorSpecification Id=\"other\"><cc:MeasurementSpec><cc:Device>"
                      "<cc:DeviceIllumination>" +
                          otherLab +
                          "</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec>"
                          "</cc:ColorSpecification>\n") +
               "<cc:ColorSpecification "
               "Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice><cc:UnknownGeometry>"
               "Target</cc:UnknownGeometry></cc:GeometryChoice></cc:MeasurementSpec></"
               "cc:ColorSpecification>\n"
               "</cc:ColorSpecificationCollection>\n</cc:Resources>\n</cc:CxF>\n";
    };
    const QString half = writeBytes(path("half.cxf"), cxf(7));
    const QString copy = writeBytes(path("halfcopy.cxf"), cxf(7));
    const QString whole = writeBytes(path("whole.cxf"), cxf(0));
    // The first five objects are named.
    const QString note =
        "7 left out, 4 read: condition \"lab\": object \"5\" has no measurement, object \"6\" has "
        "no measurement, object \"7\" has no measurement, object \"8\" has no measurement, object "
        "\"9\" has no measurement; ...";

    // Read in turn on one thread: each reading's own note, none left over from the one before.
    EXPECT_EQ(Orvik3Profiling::readChart(half)->readerLeftOut(), note);
    EXPECT_EQ(Orvik3Profiling::readChart(copy)->readerLeftOut(), note);
    EXPECT_EQ(Orvik3Profiling::readChart(whole)->readerLeftOut(), "");
    // Lab under two conditions: M1's are read, and the objects left out say which condition
    // holds their colour. Only those M1's chart left out count: the two objects it read are
    // none of them, though the other condition's chart lacks them.
    const QString other = writeBytes(path("other.cxf"), cxf(2, "M1_Daylight"));
    const QString onlyLab = " has no measurement, only ColorCIELab of condition \"lab\"";
    QString named;
    for (const char* id : {"1", "2", "3", "4"})
        named += QString(named.isEmpty() ? "" : ", ") + "object \"" + id + "\"" + onlyLab;
    EXPECT_EQ(Orvik3Profiling::readChart(other)->readerLeftOut(),
              "4 left out, 2 read: condition \"M1\": " + named);
    // Five left out of M1's chart, all named: no "; ..." for the other condition's two.
    const QString five = writeBytes(path("five.cxf"), cxf(2, "M1_Daylight", 5));
    EXPECT_EQ(Orvik3Profiling::readChart(five)->readerLeftOut(),
              "5 left out, 2 read: condition \"M1\": " + named + ", object \"5\"" + onlyLab);

    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.show();
    dialog.DoSetReferenceFile({half, copy});
    ASSERT_EQ(dialog.inputFiles, (QStringList{half, copy}))
        << dialog.reasonLabel->text().toStdString();
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_TRUE(
        dialog.reasonLabel->text().contains("CxF objects left out, as a patch is read from an "
                                            "object with both a measurement and a device value: "
                                            "half.cxf (" +
                                            note + "), halfcopy.cxf (" + note + ")"))
        << dialog.reasonLabel->text().toStdString();

    Orvik3Profiling next(nullptr, nullptr, 0);
    next.show();
    next.DoSetReferenceFile({whole});
    ASSERT_EQ(next.inputFiles, QStringList{whole});
    EXPECT_FALSE(next.reasonLabel->text().contains("left out"))
        << next.reasonLabel->text().toStdString();
}

// A header whose COLOR_REP names other device values or other measurements than the file's
// fields hold, or whose DEVICE_CLASS names no printer's chart: the fields are read, and the
// user is told of each. Spectra beside the measurements COLOR_REP names agree with it.
TEST_F(ProfilingDialog, ColorRepThatDisagreesWithTheFieldsIsNamed)
{
    const QString device = "COLOR_REP of the header disagrees with the device value fields, the "
                           "fields read: rep.ti3 (COLOR_REP \"%1\", fields CMYK)";
    const QString measure = "COLOR_REP of the header disagrees with the measurement fields, the "
                            "fields read: rep.ti3 (COLOR_REP \"%1\", fields %2)";
    const QString notPrinter = "DEVICE_CLASS of the header names no printer's chart (OUTPUT), the "
                               "values read as a printer's: rep.ti3 (DEVICE_CLASS \"%1\")";
    const struct
    {
        const char* deviceClass;
        const char* rep;
        const char* measured; // the measurement fields: "LAB", "XYZ", with SPEC_ bands or none
        bool spectra;
        QStringList shown; // the dialog's lines of these disagreements
    } cases[] = {
        {"OUTPUT", "CMYK_LAB", "LAB", false, {}},
        {"OUTPUT", "RGB_LAB", "LAB", false, {device.arg("RGB_LAB")}},
        {"OUTPUT", "K_XYZ", "LAB", false, {device.arg("K_XYZ"), measure.arg("K_XYZ", "Lab")}},
        {"OUTPUT", "CMYK_XYZ", "LAB", false, {measure.arg("CMYK_XYZ", "Lab")}},
        {"OUTPUT", "CMYK_LAB", "", true, {measure.arg("CMYK_LAB", "spectra")}},
        {"OUTPUT", "CMYK_XYZ", "XYZ", true, {}},
        {"INPUT", "CMYK_LAB", "LAB", false, {notPrinter.arg("INPUT")}},
        {"display",
         "CMYK_XYZ",
         "LAB",
         false,
         {measure.arg("CMYK_XYZ", "Lab"), notPrinter.arg("display")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.deviceClass) + " " + c.rep + " " + c.measured +
                     (c.spectra ? " and spectra" : ""));
        QByteArray names = "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
        const QByteArray measured(c.measured);
        if (measured == "LAB")
            names += " LAB_L LAB_A LAB_B";
        else if (measured == "XYZ")
            names += " XYZ_X XYZ_Y XYZ_Z";
        for (int nm = 380; c.spectra && nm <= 730; nm += 10)
            names += " SPEC_" + QByteArray::number(nm);
        QByteArray text = "CTI3\nDEVICE_CLASS \"" + QByteArray(c.deviceClass) + "\"\nCOLOR_REP \"" +
                          QByteArray(c.rep) + "\"\nNUMBER_OF_FIELDS " +
                          QByteArray::number(names.count(' ') + 1) + "\nBEGIN_DATA_FORMAT\n" +
                          names + "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 4\nBEGIN_DATA\n";
        for (int p = 0; p < 4; ++p)
        {
            text += QByteArray::number(p + 1) + " " + QByteArray::number(25 * p) + " 0 0 0";
            // XYZ of the flat spectra under D50.
            const double reflectance = 85 - 15 * p;
            if (measured == "LAB")
                text += " " + QByteArray::number(90 - 15 * p) + " 1 -1";
            else if (measured == "XYZ")
                text += " " + QByteArray::number(0.9642 * reflectance) + " " +
                        QByteArray::number(reflectance) + " " +
                        QByteArray::number(0.8249 * reflectance);
            for (int nm = 380; c.spectra && nm <= 730; nm += 10)
                text += " " + QByteArray::number(reflectance);
            text += "\n";
        }
        const QString file = writeBytes(path("rep.ti3"), text + "END_DATA\n");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile({file});
        const QString shown = dialog.reasonLabel->text();
        ASSERT_EQ(dialog.inputFiles, QStringList{file}) << shown.toStdString();
        QStringList lines;
        for (const QString& line : shown.split('\n'))
            if (line.startsWith("COLOR_REP") || line.startsWith("DEVICE_CLASS")) lines << line;
        EXPECT_EQ(lines, c.shown) << shown.toStdString();
    }
}

// A file of device values and densities beside files that hold device values and
// measurements is refused with its densities, whichever place it has among them; the
// complete files merge. Beside a file of measurements only it is the device file of a pair.
TEST_F(ProfilingDialog, DensitiesBesideCombinedFilesAreRefusedInAnyOrder)
{
    const QString density =
        writeBytes(path("density.txt"),
                   "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K D_VIS\n"
                   "END_DATA_FORMAT\nNUMBER_OF_SETS 4\nBEGIN_DATA\n1 0 0 0 0 0.05\n"
                   "2 1 0 0 0 0.1\n3 2 0 0 0 0.2\n4 3 0 0 0 0.3\nEND_DATA\n");
    const QString a = combinedLab("a.txt", 4), b = combinedLab("b.txt", 4);
    for (const QStringList& order :
         {QStringList{density, a, b}, QStringList{a, density, b}, QStringList{a, b, density}})
    {
        SCOPED_TRACE(QFileInfo(order.first()).fileName().toStdString() + " first, " +
                     QFileInfo(order.last()).fileName().toStdString() + " last");
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.show();
        dialog.DoSetReferenceFile(order);
        EXPECT_FALSE(dialog.separateFiles);
        EXPECT_EQ(dialog.inputFiles, (QStringList{a, b}));
        EXPECT_EQ(dialog.ignoredWrongKind, "");
        EXPECT_TRUE(dialog.reasonLabel->text().split('\n').contains(
            "Ignored files (device values and densities only, beside files that hold device values "
            "and measurements: "
            "densities cannot make a profile, Lab, XYZ or spectra are needed; density columns "
            "found): density.txt "
            "(D_VIS)"))
            << dialog.reasonLabel->text().toStdString();
        EXPECT_FALSE(dialog.filesIncomplete);
    }
    Orvik3Profiling pair(nullptr, nullptr, 0);
    const QString lab = labOnly("lab.txt", 4);
    pair.DoSetReferenceFile({density, lab});
    EXPECT_TRUE(pair.separateFiles);
    EXPECT_EQ(pair.inputFiles, (QStringList{density, lab}));
}

} // namespace file_ProfilingDialogTest
