// Every picture that a form or the code of the program and the framework names is
// shipped, and the windows that show them draw them: screenshots of the main window, the
// profiling dialog with its settings unfolded, the About panel and the preset manager go
// to the screenshot folder.
#include "OrvikTestSupport.h"

#include "DropLabel.h"
#include "KvGlobalData.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3EditPreset.h"
#include "Orvik3Main.h"
#include "Orvik3Profiling.h"
#include "QtDialogs/AboutDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include "support/TestPathsQt.h"

namespace file_PicturesTest
{

namespace {

const QString kSource = QTestData("../..");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures listed in resources/Images.qrc, as ":/main/<file>".
QSet<QString> resourcePictures()
{
    QDomDocument qrc;
    qrc.setContent(readAll(kSource + "/resources/Images.qrc"));
    QSet<QString> names;
    const QDomNodeList resources = qrc.elementsByTagName("qresource");
    for (int r = 0; r < resources.size(); ++r)
    {
        const QString prefix = resources.at(r).toElement().attribute("prefix");
        const QDomNodeList files = resources.at(r).toElement().elementsByTagName("file");
        for (int f = 0; f < files.size(); ++f)
            names.insert(":" + prefix + "/" + files.at(f).toElement().text());
    }
    return names;
}

// Every "<name>.png" in the forms and the sources of the program and the framework, with
// the file that names it.
QMap<QString, QString> namedPictures()
{
    static const QRegularExpression picture(QStringLiteral(R"([A-Za-z0-9_:/.\-]*\.png)"));
    QMap<QString, QString> names;
    for (const char* folder : {"/app", "/framework", "/resources"})
    {
        QDirIterator it(kSource + folder, {"*.ui", "*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString file = it.next();
            const QString text = QString::fromUtf8(readAll(file));
            for (auto m = picture.globalMatch(text); m.hasNext();)
                names.insert(m.next().captured(0), QDir(kSource).relativeFilePath(file));
        }
    }
    return names;
}

// An element of the shipped style file, read here: the framework's own lookup would make
// the framework object, which renames the application for the rest of the run.
QString shippedStyle(const char* element)
{
    QDomDocument style;
    style.setContent(readAll(QStageResource("style.xml")));
    return style.documentElement().firstChildElement(QString::fromLatin1(element)).text();
}

bool notBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(TestShotsDir());
    widget.show();
    QCoreApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    EXPECT_TRUE(notBlank(shot)) << name.toStdString();
    EXPECT_TRUE(shot.save(QString(TestShotsDir()) + "/" + name));
}

bool hasPicture(const QLabel* label)
{
    return !label->pixmap().isNull() && notBlank(label->pixmap().toImage());
}

// A label's text is shown whole: it fits its width, or wraps within its height.
bool fits(const QLabel* label)
{
    if (label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    return label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
}

// The shown labels of a window whose text does not fit them.
QStringList cutLabels(const QWidget& window)
{
    QStringList cut;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty() && !fits(label))
            cut << label->objectName() + ": " + label->text();
    return cut;
}

} // namespace

// A name in resource form must be listed in Images.qrc and lie in the resource image; a
// plain name is a file of the run-time tree's Resources folder (the framework's own
// pictures in its folder there).
TEST(Pictures, EveryNamedPictureIsShipped)
{
    const QSet<QString> listed = resourcePictures();
    const QMap<QString, QString> named = namedPictures();
    ASSERT_GT(named.size(), 20);
    for (auto it = named.cbegin(); it != named.cend(); ++it)
    {
        const QString& name = it.key();
        const std::string where = name.toStdString() + " (named in " + it.value().toStdString() + ")";
        if (name.startsWith(QLatin1String(":/")))
        {
            EXPECT_TRUE(listed.contains(name)) << where << " is not in resources/Images.qrc";
            EXPECT_TRUE(QFile::exists(name)) << where << " is not in Images.rcc";
            continue;
        }
        const QString file = QFileInfo(name).fileName();
        const bool shipped = QFile::exists(QString(StageResourcesDir()) + "/" + file) ||
                             QFile::exists(QStageResource("libVtroFramework/") + file);
        EXPECT_TRUE(shipped) << where << " is not in " << StageResourcesDir();
    }
}

// The support panel's contact lines come from the shipped style file.
TEST(Pictures, ShippedStyleFileNamesTheSupportContacts)
{
    EXPECT_FALSE(shippedStyle("suppemail").isEmpty());
    EXPECT_FALSE(shippedStyle("suppphone").isEmpty());
}

// The windows as a user first sees them: the factory presets, the program started in its
// executable's folder; the program's store, orders, user file and folder are put back.
class Windows : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        app = KvQtApp::mInstance;
        savedStore = app->mPresets;
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = app->mPresetOrder[g];
        savedFactory = KvGlobalData::mDataMap.value("KvPresetFileName");
        hadUser = QFile::exists(KvPresets::userFilePath());
        savedUser = readAll(KvPresets::userFilePath());
        QFile::remove(KvPresets::userFilePath());
        savedFolder = QDir::currentPath();
        KvGlobalData::mDataMap["KvPresetFileName"] = QStageResource("Vantoro Orvik.ppf");
        QDir::setCurrent(QStageResource("../bin"));
    }
    void TearDown() override
    {
        QDir::setCurrent(savedFolder);
        app->mPresets = savedStore;
        for (int g = 0; g < 3; ++g)
            app->mPresetOrder[g] = savedOrder[g];
        KvGlobalData::mDataMap["KvPresetFileName"] = savedFactory;
        QFile::remove(KvPresets::userFilePath());
        if (hadUser)
            orviktest::writeFile(KvPresets::userFilePath(), savedUser);
    }

    KvQtApp* app = nullptr;
    KvPresets savedStore;
    QStringList savedOrder[3];
    QString savedFactory;
    QString savedFolder;
    QByteArray savedUser;
    bool hadUser = false;
};

TEST_F(Windows, DrawTheirPicturesAndWholeTexts)
{
    {
        Orvik3Main window;
        ASSERT_FALSE(app->mPresetOrder[0].isEmpty()) << "the factory presets";
        EXPECT_TRUE(hasPicture(window.label)) << "banner";
        shoot(window, "main_window.png");
        EXPECT_TRUE(cutLabels(window).isEmpty()) << cutLabels(window).join("; ").toStdString();
    }
    {
        Orvik3EditPreset manager(nullptr, 0);
        shoot(manager, "preset_manager.png");
        EXPECT_TRUE(cutLabels(manager).isEmpty()) << cutLabels(manager).join("; ").toStdString();
        for (const QToolButton* button : manager.findChildren<QToolButton*>())
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.showPresetSettings(true, false);
        dialog.DoBlackWidthCurve();
        shoot(dialog, "profiling_dialog_unfolded.png");
        EXPECT_TRUE(cutLabels(dialog).isEmpty()) << cutLabels(dialog).join("; ").toStdString();
        dialog.tabWidget->setCurrentIndex(1);
        shoot(dialog, "profiling_dialog_special.png");
        EXPECT_TRUE(cutLabels(dialog).isEmpty()) << cutLabels(dialog).join("; ").toStdString();
        dialog.tabWidget->setCurrentIndex(0);
        EXPECT_FALSE(dialog.toolButton->icon().isNull()) << "fold button";
        EXPECT_TRUE(hasPicture(dialog.label_8)) << "total ink";
        EXPECT_TRUE(hasPicture(dialog.label_7)) << "clip";
        EXPECT_TRUE(hasPicture(dialog.label_14)) << "limit";
        // The drop target and the black-width preview's background.
        ASSERT_NE(dialog.dropTarget, nullptr);
        EXPECT_TRUE(!dialog.dropTarget->pixmap.isNull() && notBlank(dialog.dropTarget->pixmap.toImage()));
        EXPECT_GT(dialog.graphicsView_2->scene()->itemsBoundingRect().width(), 100);
        dialog.showPresetSettings(false, false);
        EXPECT_FALSE(dialog.toolButton->icon().isNull()) << "folded";
    }
    {
        char version[1000] = {};
        ASSERT_EQ(KvGetProfilerOption_f(nullptr, "Version", version), 0);
        auto element = [](const char* name) { return shippedStyle(name); };
        AboutDialog about(nullptr, QStageResource("about.png"));
        about.setParameters(element("vendor"), element("product"), element("version"), element("build"),
                            QString::fromLatin1(version), element("copyright"));
        shoot(about, "about.png");
        EXPECT_TRUE(hasPicture(about.findChild<QLabel*>("label")));
        EXPECT_TRUE(cutLabels(about).isEmpty()) << cutLabels(about).join("; ").toStdString();
    }
}

} // namespace file_PicturesTest
