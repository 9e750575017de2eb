// The about and support dialogs, the panels, and screenshots of every dialog.
#include "FrameworkTestSupport.h"

#include "QtDialogs/AboutDialog.h"
#include "QtDialogs/ProxyDialog.h"
#include "QtDialogs/SplashScreen.h"
#include "QtDialogs/SupportDialog.h"
#include "QtDialogs/UpdateDialog.h"
#include "VtroFramework.h"
#include "Vtro.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrlQuery>

namespace file_DialogTest
{

TEST(AboutDialogTest, VersionLinesFollowTheParameters)
{
    AboutDialog d(nullptr, QString());
    d.setParameters("A", "B", "2.0", "7", "", "one<br>two");
    EXPECT_EQ(d.titleLabel()->text(), "A B");
    // An empty fifth argument drops the profiler line but keeps the line break after the build
    // number.
    EXPECT_EQ(d.versionLabel()->text(), "Version: 2.0, build 7\n");
    EXPECT_EQ(d.copyrightLabel()->textFormat(), Qt::RichText);
    d.setParameters("A", "B", "2.0", "7", "1.9", "");
    EXPECT_EQ(d.versionLabel()->text(), "Version: 2.0, build 7\nProfiler version: 1.9");
    // Equal minimum and maximum sizes mean the user cannot resize the dialog, also after its texts
    // have been set a second time.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
}

TEST(SupportDialogTest, MailLinkIsPercentEncoded)
{
    ASSERT_TRUE(Vtro_init());
    VtroFramework* fw = VtroFramework::instance();
    // Must be set before setValues, which carries it into both the mail body and the visible text.
    fw->engineVersion_ = "1.9";
    SupportDialog d(nullptr);
    d.setValues(fw);
    const QString link = d.mailLink();
    EXPECT_TRUE(link.startsWith("mailto:help@example.org?subject=Support-Request%20")) << link.toStdString();
    EXPECT_FALSE(link.contains(' '));
    EXPECT_FALSE(link.contains('<'));
    // Strict parsing rejects characters that are not allowed in a URL, where the tolerant mode
    // would quietly repair them.
    QUrl url(link, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    QUrlQuery q(url);
    // Decoding gives two spaces after Support-Request, and both have to be encoded in the link.
    EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "Support-Request  TestApp 2.0");
    EXPECT_TRUE(q.queryItemValue("body", QUrl::FullyDecoded).contains("Profiler version: 1.9"));
    const QString text = d.textLabel()->text();
    // The link joins subject and body with an ampersand, which must be written as an entity inside
    // the HTML attribute, hence the escaped form.
    EXPECT_TRUE(text.contains("<a href=\"" + link.toHtmlEscaped() + "\">help@example.org</a>")) << text.toStdString();
    EXPECT_TRUE(text.contains("or by Phone: +49 30 123<br>"));
    EXPECT_TRUE(text.contains("Profiler version: 1.9<br>OS Version: " + d.getSystemVersion()));
}

TEST(PanelTest, PicturesAndManualAreFoundInOrder)
{
    ASSERT_TRUE(Vtro_init());
    VtroFramework* fw = VtroFramework::instance();
    const QString res = fwtest::contents() + "/Resources";
    // The steps add the same picture in places of rising priority: Images is used last, pics_oem
    // goes before it, and Resources itself beats both. Each new file must therefore change the
    // answer.
    EXPECT_EQ(fw->findPicture("splash.png"), res + "/Images/splash.png");
    fwtest::writeFile("Resources/pics_oem/splash.png", "x");
    EXPECT_EQ(fw->findPicture("splash.png"), res + "/pics_oem/splash.png");
    fwtest::writeFile("Resources/splash.png", "x");
    EXPECT_EQ(fw->findPicture("splash.png"), res + "/splash.png");
    // Removes the added pictures again, since other tests use the same resource folder.
    QFile::remove(res + "/splash.png");
    QDir(res + "/pics_oem").removeRecursively();
    // No manual gives an empty path; the file written next is found by a name made of the vendor
    // and product.
    EXPECT_EQ(fw->manualPath(), "");
    fwtest::writeFile("Resources/manual Vantoro TestApp.pdf", "%PDF");
    EXPECT_EQ(fw->manualPath(), res + "/manual Vantoro TestApp.pdf");
    QFile::remove(res + "/manual Vantoro TestApp.pdf");
    EXPECT_EQ(fw->installedVersion(), "2.0");
}

TEST(PanelTest, SplashClosesItselfAfterFourSeconds)
{
    SplashScreen s{QPixmap(40, 30)};
    // The constructor shows the window itself; no call to show is needed.
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.timer_->interval(), 4000);
    EXPECT_TRUE(s.timer_->isSingleShot());
    // The real interval has been checked, so it is cut to 10 ms to test the closing without a wait
    // of four seconds. The 60000 ms below is just an upper limit, as the wait ends once the window
    // is hidden.
    s.timer_->setInterval(10);
    s.timer_->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isVisible(); }, 60000));
}

namespace {
// Saves the dialog's picture and tells whether it shows more than one colour.
bool shoot(QWidget& w, const char* name)
{
    QDir().mkpath(TestShotsDir());
    w.show();
    // Lets the event loop handle the show and layout events before the picture is taken.
    QTest::qWait(20);
    QImage image = w.grab().toImage();
    w.hide();
    // Saved before the colour check, so a blank picture can also be looked at afterwards.
    image.save(QString(TestShotsDir()) + "/" + name + ".png");
    if (image.isNull())
        return false;
    // The top left pixel is the reference and the first different one ends the search. A null
    // image has no such pixel, so it is turned away before this.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
} // namespace

TEST(ScreenshotTest, EveryDialogRendersSomething)
{
    ASSERT_TRUE(Vtro_init());
    VtroFramework* fw = VtroFramework::instance();
    AboutDialog about(nullptr, QString());
    about.setParameters("Vantoro", "TestApp", "2.0", "7", "1.9", "(c) Test<br>All rights");
    EXPECT_TRUE(shoot(about, "about"));
    SupportDialog support(nullptr);
    support.setValues(fw);
    EXPECT_TRUE(shoot(support, "support"));
    // A store of its own keeps the proxy dialog away from the settings the other tests use; it is
    // emptied at the end.
    QSettings store(QSettings::UserScope, ".shots", "VtroFramework");
    ProxyDialog proxy(nullptr, &store);
    EXPECT_TRUE(shoot(proxy, "proxy"));
    UpdateDialog update(nullptr, fw);
    EXPECT_TRUE(shoot(update, "update"));
    store.clear();
}

#ifdef ORVIK_FRAMEWORK_TRANSLATIONS

TEST(TranslationTest, FrameworkFilesGiveWordsForTheResultKeys)
{
    for (const char* lang : {"en", "de"}) {
        QTranslator t;
        ASSERT_TRUE(t.load(QString(FrameworkQmDir()) + "/VtroFramework_" + lang + ".qm")) << lang;
        for (const char* key : {"rErrParse", "rTimeout", "rErrUnknown", "rNoService"}) {
            // QTranslator returns an empty string for an unknown key, so the first check finds
            // missing entries and the second finds entries that merely repeat the key.
            QString word = t.translate("UpdateDialog", key);
            EXPECT_FALSE(word.isEmpty()) << lang << " " << key;
            EXPECT_NE(word, key);
        }
    }
    QTranslator en;
    ASSERT_TRUE(en.load(QString(FrameworkQmDir()) + "/VtroFramework_en.qm"));
    // The source text in the code is German, so English also needs a translation file.
    EXPECT_EQ(en.translate("UpdateDialog", "Nach Updates suchen..."), "Check for updates...");
}
#endif

namespace {
// Closes the next modal dialog once it shows, after noting it.
void closeNextModal(QString* objectName)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, objectName] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the close, so no further tick can act on a later dialog. Deletion is
            // deferred because the timer is still running its own signal.
            poll->stop();
            poll->deleteLater();
            *objectName = w->objectName();
            w->close();
        }
    });
    poll->start(20);
}
} // namespace

TEST(PanelTest, EngineVersionFallsBackPerPanel)
{
    ASSERT_TRUE(Vtro_init());
    VtroFramework* fw = VtroFramework::instance();
    QString shown;
    closeNextModal(&shown);
    Vtro_aboutPanel("5.1");
    EXPECT_EQ(shown, "AboutDialog");
    EXPECT_EQ(fw->engineVersion_, "5.1");
    closeNextModal(&shown);
    // A null version makes the support panel look in the style file, and with nothing found there
    // it settles on N/A.
    Vtro_showSupport(nullptr);  // no "libversion" in the style file
    EXPECT_EQ(shown, "SupportDialog");
    EXPECT_EQ(fw->engineVersion_, "N/A");
    closeNextModal(&shown);
    Vtro_aboutPanel("");
    // The about panel keeps an empty version as it is and also replaces the N/A left by the
    // support panel.
    EXPECT_EQ(fw->engineVersion_, "");
}

} // namespace file_DialogTest
