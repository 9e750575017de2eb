// The framework object, its C interface, the style lookup, the stores and the language.
#include "FrameworkTestSupport.h"

#include "VtroFramework.h"
#include "Vtro.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>

namespace file_CoreTest
{

// The text lookup comes before Vtro_init on purpose: it has to work without it. The pointer
// comparison at the end shows that init keeps the existing object, so pointers held by callers
// stay good.
TEST(VtroFrameworkTest, FirstTextCallBuildsTheObjectAndInitKeepsIt)
{
    const char* vendor = Vtro_findStyleElement("vendor");
    ASSERT_NE(vendor, nullptr);
    EXPECT_STREQ(vendor, "");  // the style text itself, not the "Vantoro" default
    VtroFramework* first = VtroFramework::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->vendor(), "Vantoro");
    EXPECT_EQ(first->product(), "TestApp");  // Resources wins over MacOS
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Vantoro.test");
    EXPECT_TRUE(Vtro_init());
    EXPECT_EQ(VtroFramework::instance(), first);
}

TEST(VtroFrameworkTest, StyleLookupMatchesDirectChildrenExactly)
{
    // Each row pairs an element name with its expected text. A missing element and an empty one
    // both give "", so callers cannot tell them apart by the result.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"version", "2.0"},     // the first is empty: the second one's text
        {"build", ""},          // only "Build" exists: case matters
        {"Build", "7"},
        {"inner", ""},          // one level too deep
        {"outer", "deep"},      // nested text joined
        {"nothing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(Vtro_findStyleElement(c.name)), c.expected) << c.name;
    // A null name is answered with an empty string.
    EXPECT_STREQ(Vtro_findStyleElement(nullptr), "");
}

TEST(VtroFrameworkTest, FallbackFilesAnswerWhatTheStyleFileLacks)
{
    // The two elements test both directions: manual is absent from the style file and comes from
    // here, while version 9 loses to the 2.0 found there.
    fwtest::writeFile("Resources/TestApp_en.xml", "<s><manual>en.pdf</manual><version>9</version></s>");
    EXPECT_STREQ(Vtro_findStyleElement("manual"), "en.pdf");
    EXPECT_STREQ(Vtro_findStyleElement("version"), "2.0");
    QFile::remove(fwtest::contents() + "/Resources/TestApp_en.xml");
    EXPECT_STREQ(Vtro_findStyleElement("manual"), "");  // read anew on every call
}

TEST(VtroFrameworkTest, CustomFileWithSlashIsRelativeToTheCurrentFolder)
{
    QTemporaryDir dir;
    // The current folder is shared by the whole process. The ASSERT checks, which can leave the
    // test early, come before the change, so the restoring call at the end is reached even if a
    // lookup gives the wrong text.
    QString old = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/sub"));
    QFile f(dir.path() + "/sub/custom.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<r><a>relative</a></r>");
    // Closing flushes the text to disk before the lookup opens the file by name.
    f.close();
    QDir::setCurrent(dir.path());
    EXPECT_STREQ(Vtro_findCustomElement("sub/custom.xml", "a"), "relative");
    // Without a slash the name is looked up in the resources, although the current folder is now
    // the temporary one.
    EXPECT_STREQ(Vtro_findCustomElement("custom.xml", "a"), "in resources");
    EXPECT_STREQ(Vtro_findCustomElement("sub/missing.xml", "a"), "");
    QDir::setCurrent(old);
}

TEST(VtroFrameworkTest, StoresAreSeparateAndUseTheVantoroOrganisation)
{
    // The last argument picks the store: true is the framework-wide one, false the one of this
    // application. Using one key for both shows that neither write replaces the other.
    Vtro_setPrefsValue("shared", "wide", true);
    Vtro_setPrefsValue("shared", "mine", false);
    EXPECT_STREQ(Vtro_getPrefsValue("shared", true), "wide");
    EXPECT_STREQ(Vtro_getPrefsValue("shared", false), "mine");
    EXPECT_STREQ(Vtro_getPrefsValue("neverWritten", false), "");
    // Pending values are written out before separate QSettings objects look at the same stores.
    VtroFramework::instance()->appSettings_->sync();
    VtroFramework::instance()->frameworkSettings_->sync();
    // Another product of the same maker shares the framework-wide values only.
    QSettings wide(QSettings::UserScope, "Vantoro.test", "VtroFramework");
    QSettings app(QSettings::UserScope, "Vantoro.test", "TestApp");
    // QSettings also searches the organisation's general store by default, so a value written
    // there instead of under an application name would be visible to OtherApp.
    QSettings other(QSettings::UserScope, "Vantoro.test", "OtherApp");
    EXPECT_EQ(wide.value("shared").toString(), "wide");
    EXPECT_EQ(app.value("shared").toString(), "mine");
    EXPECT_FALSE(other.contains("shared"));
}

TEST(VtroFrameworkTest, PathsAreNativeWithoutTrailingSeparator)
{
    EXPECT_EQ(QString(Vtro_getAppContentPath()), QDir::toNativeSeparators(fwtest::contents()));
    EXPECT_EQ(QString(Vtro_getPrefsPath()),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

namespace {
// Builds a further framework object with the given per-application language keys.
struct LanguageProbe {
    // These are copies taken while the probed framework object exists, so a test can read them
    // after it is gone.
    QString language;
    QStringList files;
    QStringList messages;
};
// An invalid QVariant leaves its key absent, while a valid one holding "" stores an empty value;
// the tests depend on that difference. Both keys are removed first, so earlier values cannot leak
// in.
LanguageProbe probeLanguage(const QVariant& language, const QVariant& languageCode)
{
    {
        // The inner block ends the life of this settings object, and so hands over its changes,
        // before the framework is built and reads them.
        QSettings s(QSettings::UserScope, "Vantoro.test", "TestApp");
        s.remove("language");
        s.remove("languageCode");
        if (language.isValid())
            s.setValue("language", language);
        if (languageCode.isValid())
            s.setValue("languageCode", languageCode);
    }
    LanguageProbe p;
    {
        // Declared before the framework so that messages from its constructor are caught too.
        fwtest::MessageCapture capture;
        VtroFramework fw;
        p.language = fw.language();
        p.files = fw.translatorFiles();
        p.messages = capture.messages;
    }
    // Removes both keys again so that later tests start without a language choice.
    QSettings s(QSettings::UserScope, "Vantoro.test", "TestApp");
    s.remove("language");
    s.remove("languageCode");
    return p;
}
} // namespace

TEST(VtroFrameworkTest, LanguageCodeIsTheSecondChoice)
{
    LanguageProbe p = probeLanguage(QVariant(), "fr");
    EXPECT_EQ(p.language, "fr");
    EXPECT_TRUE(p.messages.contains("Setting language to fr"));
    p = probeLanguage("it", "fr");
    // With both keys present, language wins over languageCode.
    EXPECT_EQ(p.language, "it");
}

TEST(VtroFrameworkTest, EmptyLanguageFallsBackToEnglishFiles)
{
    LanguageProbe p = probeLanguage(QString(""), "fr");
    // An empty language that is present still counts as the choice: "fr" is not consulted, and
    // each row of files ends up with its English one.
    EXPECT_EQ(p.language, "");
    EXPECT_TRUE(p.messages.contains("Setting language to ")) << p.messages.join('|').toStdString();
    const QString res = fwtest::contents() + "/Resources";
    EXPECT_EQ(p.files, QStringList({res + "/libVtroFramework/VtroFramework_en.qm", res + "/qt_en.qm",
                                    res + "/TestApp_en.qm", res + "/custom_en.qm"}));
}

TEST(VtroFrameworkTest, ARowWithoutFilesStaysUninstalled)
{
    const QString res = fwtest::contents() + "/Resources";
    fwtest::writeFile("Resources/qt_de.qm", fwtest::emptyQm());
    // With this file out of the way, the last row has neither a German nor an English candidate.
    // The first row still finds English and the second finds German, so one run covers all three
    // outcomes.
    QFile::rename(res + "/custom_en.qm", res + "/custom_en.qm.off");
    LanguageProbe p = probeLanguage("de", QVariant());
    // The files are put back before the checks, because a failing ASSERT would return and leave
    // the shared resources changed for later tests.
    QFile::rename(res + "/custom_en.qm.off", res + "/custom_en.qm");
    QFile::remove(res + "/qt_de.qm");
    ASSERT_EQ(p.files.size(), 4);
    EXPECT_EQ(p.files[0], res + "/libVtroFramework/VtroFramework_en.qm");
    EXPECT_EQ(p.files[1], res + "/qt_de.qm");
    // The row keeps its place with an empty name, so the positions of the list stay fixed.
    EXPECT_EQ(p.files[3], "");
}

} // namespace file_CoreTest
