// The program end to end with the real engine: a measurement file dropped on a preset of
// the main window opens the profiling dialog, Create queues the job, Run computes the
// profile, and the result lands in the chosen folder with its grade.
#include "OrvikTestSupport.h"

#include "AppPath.h"
#include "DropButton.h"
#include "KvGlobalData.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3Main.h"
#include "Orvik3Profiling.h"
#include "OrvikStartup.h"
#include "ResultData.h"

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvIO/KvFileSpec.h"
#include "support/AnalyticDeviceModels.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>
#include <QUrl>
#include "support/TestPathsQt.h"

namespace file_EndToEndTest
{

namespace {

const QByteArray kFactory =
    "PresetsCMYK =\n{\n"
    "\t\"ISO Coated Web\" =\n\t{\n\t\tInkTotal = \"330\"\n\t\tReadOnly = \"1\"\n\t}\n"
    "\t\"Newspaper\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n"
    "PresetsGRAY =\n{\n\t\"Gray\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n"
    "PresetsRGB =\n{\n\t\"sRGB\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n\t\"Photo\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n";

const char kGrade[] = "\"Integrity (PCS) relative colorimetric\" = \"";

bool notBlank(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() > 1;
}

// A grey printer: L* falls from the paper's 95 to 12 at full tone, slightly warm.
class GrayPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 1; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("GRAY"); }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }
    KvVector Transform(const KvVector& gray) override
    {
        const double t = gray[0] / 100.0;
        return KvVector(3, KvSig("Lab "), 95.0 - 83.0 * (0.7 * t + 0.3 * t * t), 0.5 * t, 2.0 * t);
    }
};

// A CGATS file written by the engine: the chart's device values and the model's Lab.
QString writeChart(const QString& file, const KvMatrix& device, KvTrafo& model)
{
    KvMatrix lab(3, device.Width(), KvSig("Lab "));
    for (int i = 0; i < device.Width(); ++i)
        lab.SetColVector(i, model.Transform(device.GetColVector(i)));
    KvColorChart(device, lab, nullptr).WriteToFile(KvFileSpec(KvString(QFile::encodeName(file).constData())));
    return file;
}

// The chart numbers of the engine's predefined charts used here.
constexpr int kIT874 = 31; // 1617 CMYK patches
constexpr int kRGBGrid = 0; // 6 x 6 x 6 patches: short under the sanitizers
constexpr int kGray21 = 14;

struct Message
{
    QString title, text;
};

// A main window over a factory file of its own; profiles go to a folder of the test's
// own (save mode 2) with the smallest grids. The program's English translators are
// installed as start-up installs them, so that the windows speak as a user sees them
// (the forms are written in German and translated like every other text).
class EndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        ASSERT_TRUE(dir.isValid() && out.isValid());
        installTranslators(QCoreApplication::instance(), QStringLiteral("en"), QString(StageResourcesDir()), &qt,
                           &own, &framework);
        ASSERT_TRUE(own != nullptr && !own->isEmpty()) << "Orvik_en.qm missing in " << StageResourcesDir();
        store = KvQtApp::mInstance->GetPreferences();
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = KvQtApp::mInstance->mPresetOrder[g];
        KvGlobalData::mDataMap["KvPresetFileName"] = orviktest::writeFile(dir.filePath("f.ppf"), kFactory);
        store->setValue("ICCSaveMode", 2);
        store->setValue("ICCSavePath", out.path());
        store->setValue("ICCProfileSize", "0"); // the smallest grids
        store->setValue("ShowProfilingOptions", true);
        messages.clear();
        Orvik3Profiling::messageHook = [](const QString& title, const QString& text, int, bool, bool) {
            messages.append({title, text});
            return 1;
        };
    }
    void TearDown() override
    {
        for (QTranslator* t : {own, framework, qt})
        {
            if (t) QCoreApplication::removeTranslator(t);
            delete t;
        }
        Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
        for (int g = 0; g < 3; ++g)
            KvQtApp::mInstance->mPresetOrder[g] = savedOrder[g];
        KvGlobalData::mDataMap.remove("KvPresetFileName");
        for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCProfileSize", "ShowProfilingOptions"})
            store->remove(key);
    }

    // Drops the file on the first preset of the colour space; the dialog it opens.
    static Orvik3Profiling* drop(Orvik3Main& window, int space, const QString& file)
    {
        window.tabWidget_2->setCurrentIndex(space);
        QTableWidget* tables[3] = {window.tableWidget, window.tableWidget_3, window.tableWidget_4};
        DropButton* target = nullptr;
        for (DropButton* b : window.dropButtons)
            if (b->index == 0 && b->parentWidget() && tables[space]->isAncestorOf(b))
                target = b;
        if (!target) {
            ADD_FAILURE() << "no first preset among " << window.dropButtons.size() << " buttons";
            return nullptr;
        }
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        // As a file manager drags: the enter makes the button the target of the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        return qobject_cast<Orvik3Profiling*>(window.profilingDialog.data());
    }

    // The window's button timer.
    static void tick(Orvik3Main& window)
    {
        QTimerEvent event(987654);
        QCoreApplication::sendEvent(&window, &event);
    }

    static QList<Message> messages;
    QSettings* store = nullptr;
    QTranslator* qt = nullptr;
    QTranslator* own = nullptr;
    QTranslator* framework = nullptr;
    QStringList savedOrder[3];
    QTemporaryDir dir, out;
};

QList<Message> EndToEnd::messages;

TEST_F(EndToEnd, DroppedFilesBecomeGradedProfiles)
{
    const struct
    {
        int space;
        const char* file;
        const char* preset;
        int chart;
        KvTrafo* model;
        cmsColorSpaceSignature iccSpace;
    } cases[] = {
        {0, "press_cmyk.txt", "ISO Coated Web", kIT874, new AnalyticCMYKModel, cmsSigCmykData},
        {1, "display_rgb.txt", "sRGB", kRGBGrid, new AnalyticRGBModel, cmsSigRgbData},
        {2, "paper_gray.txt", "Gray", kGray21, new GrayPrinter, cmsSigGrayData},
    };
    std::unique_ptr<KvTrafo> writeModel;
    const QString current = QDir::currentPath();
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath()); // pictures and the copy helper
    // A profile graded red waits for the user's word: here it is given.
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            const QLabel* label = modal->findChild<QLabel*>("label");
            auto* ok = modal->findChild<QPushButton*>("pushButton_ok");
            if (label && ok && label->text().startsWith("These profiles were graded red"))
                ok->click();
        }
    });
    yes.start(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const KvMatrix device = c.chart > 0 ? KvGetReference(c.chart, nullptr) : KvGetColorGrid(KvSig("RGB "), 6);
        const QString file = writeChart(dir.filePath(c.file), device, *c.model);
        writeModel.reset(c.model);
        Orvik3Main window;
        Orvik3Profiling* dialog = drop(window, c.space, file);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->getPresetName(), c.preset);
        ASSERT_FALSE(dialog->filesIncomplete);
        const QString name = QFileInfo(c.file).completeBaseName() + ".icc";
        EXPECT_EQ(dialog->getProfileName(), name);

        if (c.space == 0) {
            dialog->resize(900, 760);
            QCoreApplication::processEvents();
            const QImage shot = dialog->grab().toImage();
            QDir().mkpath(TestShotsDir());
            EXPECT_TRUE(shot.save(QTestShot("EndToEndDialog.png")));
            EXPECT_TRUE(notBlank(shot));
        }

        ASSERT_TRUE(dialog->pushButton->isEnabled());
        dialog->pushButton->click(); // Create
        ASSERT_EQ(window.jobs.size(), 1) << (messages.isEmpty() ? QString() : messages.last().text).toStdString();
        ResultData* job = window.jobs[0];
        EXPECT_EQ(job->destination, out.path() + "/" + name);
        ASSERT_NE(dialog->job, job);
        const QPointer<QProgressBar> waiting = dialog->job->progressBar;
        dialog->pushButton_3->click(); // the dialog closes and goes
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.profilingDialog.isNull());
        EXPECT_TRUE(waiting.isNull()) << "the record waiting for the next job goes with the dialog";

        tick(window);
        ASSERT_TRUE(window.pushButton->isEnabled());
        QElapsedTimer clock;
        clock.start();
        window.pushButton->click(); // Run
        std::printf("[          ] %s: %lld ms\n", c.file, static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();

        // The file is where it was asked to go, and a referee reads it.
        ASSERT_TRUE(QFile::exists(job->destination));
        cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(job->destination).constData(), "r");
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), c.iccSpace);
        EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigOutputClass);
        const auto info = static_cast<cmsTagSignature>(0x496E666F); // 'Info'
        ASSERT_TRUE(cmsIsTag(profile, info));
        const cmsUInt32Number size = cmsReadRawTag(profile, info, nullptr, 0);
        QByteArray text(static_cast<qsizetype>(size), '\0');
        cmsReadRawTag(profile, info, text.data(), size);
        // The referee's forward conversion (absolute, so the paper stays as measured) of the
        // chart matches the printer.
        {
            cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
            const int channels = device.Height();
            const cmsUInt32Number in = channels == 4 ? TYPE_CMYK_DBL : channels == 3 ? TYPE_RGB_DBL : TYPE_GRAY_DBL;
            cmsHTRANSFORM t = cmsCreateTransform(profile, in, lab, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
            ASSERT_NE(t, nullptr);
            double sum = 0, worst = 0;
            for (int i = 0; i < device.Width(); ++i) {
                double v[4];
                for (int k = 0; k < channels; ++k)
                    v[k] = channels == 4 ? device(k, i) : channels == 3 ? device(k, i) / 255.0 : 1.0 - device(k, i) / 100.0;
                cmsCIELab got;
                cmsDoTransform(t, v, &got, 1);
                const KvVector want = writeModel->Transform(device.GetColVector(i));
                const double d = std::hypot(got.L - want[0], got.a - want[1], got.b - want[2]);
                sum += d;
                worst = std::max(worst, d);
            }
            std::printf("[          ] %s: lcms forward %.2f / %.2f\n", c.file, sum / device.Width(), worst);
            EXPECT_LT(sum / device.Width(), 1.0);
            EXPECT_LT(worst, 2.5);
            cmsDeleteTransform(t);
            cmsCloseProfile(lab);
        }
        cmsCloseProfile(profile);
        const qsizetype at = text.indexOf(kGrade);
        ASSERT_GE(at, 0) << "the grade is in the settings text";
        const QByteArray grade = text.mid(at + qsizetype(sizeof kGrade) - 1).split(' ').value(0);
        const double average = grade.split('/').value(0).toDouble();
        std::printf("[          ] %s: grade %s\n", c.file, grade.constData());

        // The row shows the grade's average in its colour; the engine handles are gone.
        EXPECT_EQ(job->progressBar->value(), 100);
        EXPECT_DOUBLE_EQ(job->quality, average);
        EXPECT_EQ(job->qualityItem->text(), QString::number(average, 'g', 6) + QString(" \u0394E"));
        const QColor colour = job->qualityItem->foreground().color();
        EXPECT_EQ(colour, QColor(average < 2.0 ? Qt::darkGreen : average < 3.0 ? Qt::darkYellow : Qt::red));
        EXPECT_EQ(job->profiler, nullptr);
        EXPECT_EQ(job->fileSpec, nullptr);
        EXPECT_FALSE(window.busy);

        if (c.space == 0) {
            window.resize(760, 700);
            window.show();
            tick(window);
            QCoreApplication::processEvents();
            const QImage shot = window.grab().toImage();
            EXPECT_TRUE(shot.save(QTestShot("EndToEndMainWindow.png")));
            EXPECT_TRUE(notBlank(shot));
            window.close();
        }
    }
    QDir::setCurrent(current);
}

// An RGB file in the CTI3 form of a free colour toolkit: device values in percent (0 to
// 100), XYZ of the sRGB profile. Dropped on the RGB preset, it gives a good profile: the
// values reach the engine on its scale of 0 to 255.
TEST_F(EndToEnd, PercentRgbOfACti3FileGivesAGoodProfile)
{
    QFile fixture(QTestData("cgats/cti3_rgb_srgb.ti3"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray text = fixture.readAll();
    ASSERT_TRUE(text.startsWith("CTI3"));
    const QString file = orviktest::writeFile(dir.filePath("display.ti3"), text);
    store->setValue("ICCProfileSize", "1"); // the smallest grids are too coarse for a gamma of 2.2
    const QString current = QDir::currentPath();
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath());
    {
        Orvik3Main window;
        Orvik3Profiling* dialog = drop(window, 1, file);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getPresetName(), "sRGB");
        ASSERT_FALSE(dialog->filesIncomplete);
        // The file names its scale: no word of it. Its paper, the full light of each channel
        // at 255, is L* 100, a* 0, b* 0, which is said of it as of the same file at 0..255.
        const QString words = dialog->label_2->toolTip();
        EXPECT_FALSE(words.contains("RGB values")) << words.toStdString();
        EXPECT_TRUE(words.contains("whose paper is L* 100, a* 0, b* 0")) << words.toStdString();

        // The white patch (100 % of each channel) reaches the engine as 255.
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog->initDataSets(&device, &measured), 216);
        double white[36] = {};
        ASSERT_EQ(device.callback(0, white, device.user), 0u);
        EXPECT_DOUBLE_EQ(white[0], 255.0);
        EXPECT_DOUBLE_EQ(white[2], 255.0);
        dialog->deleteDataSets();

        dialog->pushButton->click(); // Create
        ASSERT_EQ(window.jobs.size(), 1) << (messages.isEmpty() ? QString() : messages.last().text).toStdString();
        ResultData* job = window.jobs[0];
        dialog->pushButton_3->click();
        tick(window);
        window.pushButton->click(); // Run
        EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
        ASSERT_TRUE(QFile::exists(job->destination));
        std::printf("[          ] display.ti3: grade %.3f\n", job->quality);
        EXPECT_GE(job->quality, 0.0);
        EXPECT_LT(job->quality, 3.0);
        EXPECT_NE(job->qualityItem->foreground().color(), QColor(Qt::red));
    }
    QDir::setCurrent(current);
}

// A grey ramp so uneven that no profile follows it (about 9 ΔE of noise): the engine
// refuses the profile it would make. The row says so in the user's words, full and red,
// the box after Run in the same words, and the earlier profile of the name is kept.
TEST_F(EndToEnd, ProfileThatWouldNotFollowItsDataIsNotMadeAndSaysWhy)
{
    QFile fixture(QTestData("cgats/cti3_gray_k_noisy.ti3"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString file = orviktest::writeFile(dir.filePath("noisy.ti3"), fixture.readAll());
    const QByteArray whole = "earlier grey profile";
    const QString earlier = orviktest::writeFile(out.filePath("noisy.icc"), whole);
    const QString current = QDir::currentPath();
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath());
    {
        Orvik3Main window;
        window.resize(900, 500);
        window.show();
        Orvik3Profiling* dialog = drop(window, 2, file);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->pushButton->isEnabled());
        dialog->pushButton->click(); // Create; the overwrite question is answered Yes
        ASSERT_EQ(window.jobs.size(), 1);
        ResultData* job = window.jobs[0];
        dialog->pushButton_3->click();
        tick(window);
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (const QLabel* label = modal->findChild<QLabel*>("label"))
                    shown << label->text();
                modal->close();
            }
        });
        closer.start(10);
        window.pushButton->click(); // Run
        closer.stop();

        const QString words = "Not made: the measurements are too uneven for a profile: it would lie 4.9 ΔE from "
                              "them on average (3.0 at most). Measure the chart again.";
        ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
        EXPECT_EQ(shown[0], "These profiles were not made:\nnoisy.icc: " + words + "\n");
        // The row: the bar finished, red, with the words; the grade cell "Not made" in red.
        EXPECT_EQ(job->progressBar->text(), words);
        EXPECT_EQ(job->progressBar->value(), 100);
        EXPECT_EQ(job->progressBar->toolTip(), words);
        EXPECT_EQ(job->qualityItem->toolTip(), words);
        EXPECT_EQ(job->qualityItem->text(), "Not made");
        EXPECT_EQ(job->qualityItem->foreground().color(), QColor(Qt::red));
        EXPECT_EQ(job->failure, words);
        EXPECT_FALSE(window.busy);
        QFile kept(earlier);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), whole) << "the earlier profile of the name is kept";
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"noisy.icc"});

        // The row as drawn: most of the bar is red, and the grade cell holds red text.
        QCoreApplication::processEvents();
        const QImage bar = job->progressBar->grab().toImage();
        QDir().mkpath(TestShotsDir());
        EXPECT_TRUE(window.grab().toImage().save(QTestShot("EndToEndNotMadeRow.png")));
        const auto reddish = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; };
        qsizetype red = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x)
                red += reddish(bar.pixel(x, y)) ? 1 : 0;
        EXPECT_GT(red, bar.width() * bar.height() / 3) << red << " of " << bar.width() * bar.height();
        QTableWidget* table = window.tableWidget_2;
        const QRect cell = table->visualItemRect(job->qualityItem);
        const QImage grade = table->viewport()->grab(cell).toImage();
        qsizetype redText = 0;
        for (int y = 0; y < grade.height(); ++y)
            for (int x = 0; x < grade.width(); ++x)
                redText += reddish(grade.pixel(x, y)) ? 1 : 0;
        EXPECT_GT(redText, 10) << "the grade cell's words are drawn in red";

        // Run again: the job is tried again (its handles were kept) and fails the same way.
        ASSERT_NE(job->profiler, nullptr);
        closer.start(10);
        tick(window);
        window.pushButton->click();
        closer.stop();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[1], shown[0]);
        EXPECT_EQ(job->progressBar->text(), words);
        window.close();
    }
    QDir::setCurrent(current);
}

// The engine's progress callback that stops at once.
unsigned long stopAtOnce(long, long, void*) { return 56; }

TEST_F(EndToEnd, StoppedJobLeavesTheEarlierProfileWhole)
{
    // A small chart keeps the first, finished run short.
    KvArray<int> steps;
    for (int i = 0; i < 4; ++i)
        steps.AddBack(3);
    AnalyticCMYKModel model;
    const QString file = writeChart(dir.filePath("again.txt"), KvGetMCColorGrid(KvSig("CMYK"), steps, nullptr), model);
    const QString earlier = out.filePath("again.icc");
    const QByteArray whole = "earlier profile bytes";
    orviktest::writeFile(earlier, whole);

    Orvik3Main window;
    Orvik3Profiling* dialog = drop(window, 0, file);
    ASSERT_NE(dialog, nullptr);
    dialog->pushButton->click();
    ASSERT_EQ(window.jobs.size(), 1);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages[0].title, "Overwrite warning") << "the file exists";
    dialog->pushButton_3->click();
    ResultData* job = window.jobs[0];
    ASSERT_NE(job->profiler, nullptr);

    // The engine itself: a stop from the callback gives 56 and writes nothing.
    EXPECT_EQ(KvSaveProfile_f(job->profiler, job->fileSpec, stopAtOnce, nullptr), 56);

    // Stop pressed at the first progress report of the run.
    bool stopped = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (window.busy && !stopped) {
            stopped = true;
            tick(window);
            window.pushButton_7->click();
        }
    });
    press.start(0);
    tick(window);
    window.pushButton->click();
    press.stop();

    EXPECT_TRUE(stopped);
    EXPECT_EQ(job->cancelCode, 56);
    EXPECT_FALSE(window.busy);
    EXPECT_LT(job->progressBar->value(), 100);
    EXPECT_NE(job->profiler, nullptr) << "a stopped job keeps its handles for the next run";
    EXPECT_EQ(messages.size(), 1) << "a stop is no error";
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), whole) << "the earlier file of that name is whole";
}

// The user's folders of a new account: HOME and the XDG folders point into an empty
// folder for the lifetime of the object, and the program's paths follow them.
class FreshAccount
{
public:
    explicit FreshAccount(const QString& root)
    {
        set("HOME", root + "/home");
        set("XDG_DATA_HOME", root + "/home/.local/share");
        set("XDG_CONFIG_HOME", root + "/home/.config");
        set("XDG_CACHE_HOME", root + "/home/.cache");
        QDir().mkpath(root + "/home");
        if (!AppPath::inst_)
            AppPath::inst_ = new AppPath; // as the program's start-up makes it
        AppPath::inst_->initPlatformPaths();
    }
    ~FreshAccount()
    {
        for (const auto& [name, value] : saved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        AppPath::inst_->initPlatformPaths();
    }

private:
    void set(const char* name, const QString& value)
    {
        saved.push_back({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        qputenv(name, value.toUtf8());
    }
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// Every file below the folder.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    return files;
}

TEST_F(EndToEnd, FreshAccountGetsItsFirstProfileAndAnEmptyCustomFolderWritesNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FreshAccount account(root.path());
    const QString profiles = AppPath::inst_->userProfilesPath_;
    ASSERT_EQ(profiles, root.filePath("home/.local/share/icc"));
    ASSERT_FALSE(QDir(profiles).exists()) << "a new account has no profile folder";
    store->remove("ICCSaveMode"); // the default: the user's profile folder
    store->remove("ICCSavePath");

    // A real characterisation file: 928 patches of an IT8.7/3 chart.
    QFile fixture(QTestData("cgats/it8_7_3_cmyk_lab.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString file = orviktest::writeFile(dir.filePath("press_it873.txt"), fixture.readAll());
    const QString current = QDir::currentPath();
    const QString bin = QFileInfo(ProgramPath()).absolutePath();
    QDir::setCurrent(bin);
    // Boxes the batch shows are read and closed.
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            const QLabel* label = modal->findChild<QLabel*>("label");
            // The small tables of the test build may grade the profile red: it then waits
            // for the user's word, which installs it.
            auto* ok = modal->findChild<QPushButton*>("pushButton_ok");
            if (label && ok && label->text().startsWith("These profiles were graded red")) {
                ok->click();
                return;
            }
            if (label)
                shown << label->text();
            modal->close();
        }
    });
    closer.start(10);
    {
        Orvik3Main window;
        Orvik3Profiling* dialog = drop(window, 0, file);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->pushButton->isEnabled());
        dialog->pushButton->click(); // Create profile
        ASSERT_EQ(window.jobs.size(), 1) << (messages.isEmpty() ? QString() : messages.last().text).toStdString();
        ResultData* job = window.jobs[0];
        EXPECT_EQ(job->destination, profiles + "/press_it873.icc");
        dialog->pushButton_3->click();
        tick(window);
        window.pushButton->click(); // Start batch
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
        ASSERT_TRUE(QFile::exists(job->destination)) << "the profile folder was made";
        cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(job->destination).constData(), "r");
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigCmykData);
        cmsCloseProfile(profile);
        EXPECT_EQ(job->progressBar->value(), 100);
        EXPECT_GE(job->quality, 0.0);
    }

    // The same with "Custom" and no folder chosen: an error, the dialog stays, nothing is
    // written anywhere.
    store->setValue("ICCSaveMode", 2);
    store->setValue("ICCSavePath", QString());
    const QStringList before = filesBelow(root.path());
    const QStringList binBefore = QDir(bin).entryList(QDir::Files);
    {
        Orvik3Main window;
        Orvik3Profiling* dialog = drop(window, 0, file);
        ASSERT_NE(dialog, nullptr);
        dialog->pushButton_4->click(); // Create profile and start the batch
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].title, "Warning");
        EXPECT_EQ(messages[0].text, "No folder is chosen for saving profiles.\n\nPlease check your settings.");
        EXPECT_TRUE(window.jobs.isEmpty());
        EXPECT_TRUE(dialog->isVisible());
        tick(window);
        window.pushButton->click();
    }
    closer.stop();
    QDir::setCurrent(current);
    EXPECT_TRUE(shown.isEmpty()) << shown.value(0).toStdString();
    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_EQ(QDir(bin).entryList(QDir::Files), binBefore);
}

} // namespace

} // namespace file_EndToEndTest
