/*
 * Checks that style texts reach VtStyle's static members and that AppPath derives its folders from
 * its surroundings. The fixture writes a small XML file, lets a short-lived VtStyle read it and
 * then looks at the static members, which outlive that object and are shared by the whole process.
 * SetUp and TearDown therefore save and restore those values around each fixture test. The AppPath
 * tests use no fixture: each builds its own object and compares its path members with the
 * executable's folder, the run's settings folder or a temporary one.
 */
#include "OrvikTestSupport.h"

#include "AppPath.h"
#include "VtStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QTemporaryDir>

namespace file_StyleTest
{

namespace {

// Reads style texts into VtStyle and puts the members back afterwards.
class Style : public testing::Test
{
protected:
    void SetUp() override
    {
        vendor = VtStyle::vendorName_;
        product = VtStyle::productName_;
        creator = VtStyle::creatorCode_;
        v4 = VtStyle::v4_;
        lstar = VtStyle::LStar_;
        deavg = VtStyle::dEavg_;
        demaxn = VtStyle::dEmaxN_;
    }
    void TearDown() override
    {
        VtStyle::vendorName_ = vendor;
        VtStyle::productName_ = product;
        VtStyle::creatorCode_ = creator;
        VtStyle::v4_ = v4;
        VtStyle::LStar_ = lstar;
        VtStyle::dEavg_ = deavg;
        VtStyle::dEmaxN_ = demaxn;
    }
    // The object is dropped at once; what it read stays in the static members, where the tests
    // look for it.
    void read(const QByteArray& children)
    {
        const QString path = orviktest::writeFile(
            dir.filePath("style.xml"), "<?xml version=\"1.0\"?>\n<anyroot>" + children + "</anyroot>");
        VtStyle style(path);
    }

    QTemporaryDir dir;
    QString vendor, product;
    unsigned int creator = 0;
    bool v4 = false, lstar = false;
    double deavg = 0, demaxn = 0;
};

TEST_F(Style, ReadsTheRootsChildrenWhateverTheRootsTag)
{
    // Names and yes/no words match in either case. The nested vendor comes after Acme, so it would
    // replace it if grandchildren were read too.
    read("<Vendor>Acme</Vendor><product></product><group><vendor>Nested</vendor></group>"
         "<creator>abcd</creator><V4>YES</V4><lstar>no</lstar>");
    EXPECT_EQ(VtStyle::vendorName_, "Acme");
    EXPECT_EQ(VtStyle::productName_, product) << "an empty text keeps the value";
    // The first character fills the highest byte: 'a' is 0x61, 'd' ends up as 0x64 in the lowest.
    EXPECT_EQ(VtStyle::creatorCode_, 0x61626364u);
    EXPECT_TRUE(VtStyle::v4_);
    EXPECT_FALSE(VtStyle::LStar_);
}

TEST_F(Style, NumbersAndCodesAreReadTheSameInEveryLocale)
{
    // German writes decimals with a comma, so a reader following the default locale would take 2,5
    // as a number and stumble over 2.75.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    read("<creator>ab</creator><deavg>2,5</deavg><demaxn>2.75</demaxn><demaxn>4.5</demaxn>");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(VtStyle::creatorCode_, 0x61620000u) << "short codes are padded with zero bytes";
    EXPECT_EQ(VtStyle::dEavg_, 0.0) << "only '.' is a decimal point";
    EXPECT_EQ(VtStyle::dEmaxN_, 4.5) << "the later element wins";
}

TEST_F(Style, MissingOrMalformedFileKeepsEveryValue)
{
    VtStyle::vendorName_ = "Kept";
    VtStyle style(dir.filePath("absent.xml"));
    // The vendor element is complete but the root is never closed. "Half" would show up if values
    // were stored before the whole file had parsed.
    orviktest::writeFile(dir.filePath("bad.xml"), "<root><vendor>Half</vendor>");
    style.read(dir.filePath("bad.xml"));
    EXPECT_EQ(VtStyle::vendorName_, "Kept");
}

TEST_F(Style, PaletteIsAppliedOnlyAfterTheBuiltInOneWasSet)
{
    const QPalette before = QApplication::palette();
    VtStyle style;
    style.setPalette(true);
    EXPECT_EQ(QApplication::palette(), before);
    style.setDummyPalette();
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::WindowText),
              QColor(224, 178, 72));
    EXPECT_EQ(QApplication::palette().color(QPalette::Inactive, QPalette::Highlight),
              QColor(0, 0, 128));
    // The palette belongs to the whole application, so later tests would otherwise draw with these
    // colours.
    QApplication::setPalette(before);
    QApplication::setDesktopSettingsAware(true);
}

TEST(AppPathTest, FoldersComeFromTheExecutablesFolderAndTheXdgFolders)
{
    AppPath paths;
    const QString exe = QCoreApplication::applicationDirPath();
    ASSERT_FALSE(exe.isEmpty());
    EXPECT_EQ(paths.exePath_, exe);
    // For an executable in /x/tree/bin this gives /x/tree, hence /x/tree/Resources below and /x/
    // as appPath_.
    const QString tree = QDir::cleanPath(exe + "/..");
    EXPECT_EQ(paths.supportPath_, tree + "/Resources");
    EXPECT_EQ(paths.appPath_, QFileInfo(tree).absolutePath() + "/");
    EXPECT_EQ(paths.preferencesPath_, orviktest::folder() + "/config");
    EXPECT_EQ(paths.userProfilesPath_, orviktest::folder() + "/data/icc");
    EXPECT_EQ(paths.systemProfilesPath_, "/usr/share/color/icc");
    EXPECT_TRUE(paths.documentsPath_.endsWith("/"));
    EXPECT_TRUE(paths.dump().contains("exePath_           : " + exe + "\n"));
}

TEST(AppPathTest, DirectoryPathsAreFixedAndMadeOnlyWhereSaid)
{
    AppPath paths;
    EXPECT_EQ(paths.fixDirPath("C:\\data\\x"), "C:/data/x/");
    EXPECT_EQ(paths.fixDirPath("/tmp/"), "/tmp/");
    // A slash added to an empty path would turn it into the root folder.
    EXPECT_EQ(paths.fixDirPath(""), "");

    QTemporaryDir dir;
    paths.documentsPath_ = dir.filePath("A B");
    paths.setReportsPath("Reports");
    EXPECT_EQ(paths.reportsPath_, dir.filePath("A B/Reports"));
    EXPECT_TRUE(QFileInfo(dir.filePath("A B/Reports")).isDir());

    paths.setUserProfilesPath(dir.filePath("x/y"));
    EXPECT_EQ(paths.userProfilesPath_, dir.filePath("x/y") + "/");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x"))) << "profile folders are not made";
    paths.setUserProfilesPath("");
    EXPECT_EQ(paths.userProfilesPath_, dir.filePath("x/y") + "/") << "an empty path changes nothing";

    paths.supportPath_ = dir.path();
    // The content is no picture: the lookup depends on the file's existence alone.
    orviktest::writeFile(dir.filePath("logo.png"), "x");
    EXPECT_EQ(paths.imageFilePath("logo.png"), dir.path() + "/logo.png");
    EXPECT_EQ(paths.imageFilePath("none.png"), "");
}

} // namespace

} // namespace file_StyleTest
