/*
 * Exercises the preset button in three steps: how a name is broken over the two lines of its
 * label, which signals clicks and dropped files raise, and which files it takes as an icon. The
 * icon test builds a small program tree in a temporary folder, asks iconFile about each name
 * directly, then lets a real button load a few and recognises the picture shown by its colour.
 * Meanwhile a second thread waits on a FIFO, so that test has to release and join it and put the
 * process-wide current folder back before it ends.
 */
#include "DropButton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_DropButtonTest
{

namespace {

// Labels have two lines of at most 12 characters. Whole words fill the first line while they fit,
// but the last of several words goes below: "A B C" is split although its 5 characters would fit.
// A first word that is too long is cut at 12, and a second line that is too long keeps 9
// characters plus "...": the 30 characters of w30 leave 18 after the first line, shown as
// "mnopqrstu...".
TEST(DropButtonTest, NamesAreBrokenIntoShortLines)
{
    const QString w15 = "Fifteenletters1";
    const QString w30 = "abcdefghijklmnopqrstuvwxyz0123";
    const struct
    {
        QString name;
        QString label;
    } cases[] = {
        {"Standard", "Standard\n"},
        {"ISO Coated Web", "ISO Coated\nWeb"},
        {"A B C", "A B\nC"},
        {"Coated FOGRA39", "Coated\nFOGRA39"},
        {"Uncoated Paper ISO", "Uncoated\nPaper ISO"},
        {"Verylongpresetname", "Verylongpres\netname"},
        {w30, "abcdefghijkl\nmnopqrstu..."},
        {"Short Medium12char X Y", "Short\nMedium12c..."},
        {w15 + " B C D", "Fifteenlette\nrs1 B C D"},
        {"ABCDE FGHIJK Z", "ABCDE FGHIJK\nZ"}, // a line of exactly 12 characters
        {"abcdefghijklmnopqrstuvwx", "abcdefghijkl\nmnopqrstuvwx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropButton::labelText(c.name), c.label) << c.name.toStdString();
}

TEST(DropButtonTest, ClicksAndDropsNameThePreset)
{
    DropButton button("ISO Coated Web", 3, nullptr);
    EXPECT_EQ(button.size(), QSize(81, 100));
    const QLabel* label = button.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "ISO Coated\nWeb");
    EXPECT_EQ(label->toolTip(), "ISO Coated Web");
    EXPECT_EQ(label->geometry(), QRect(0, 71, 81, 30));

    QSignalSpy clicks(&button, &DropButton::clickPresetButton);
    QSignalSpy drops(&button, &DropButton::dropPresetButton);
    QTest::mouseClick(button.toolButton, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(40, 90));
    EXPECT_EQ(clicks.size(), 1) << "the right button sends nothing";
    // The press alone counts, without a release, and also outside the tool button: y 90 lies in
    // the label's strip, which starts at 71.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 90));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 3);
    EXPECT_EQ(button.minimumSize(), QSize(81, 100));
    EXPECT_EQ(button.maximumSize(), QSize(81, 100));
    button.setButtonIcon("default.png");
    EXPECT_EQ(button.toolButton->iconSize(), QSize(70, 80));
    button.setButtonIcon("");
    EXPECT_EQ(button.toolButton->iconSize(), QSize(70, 80));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/a b.txt"), QUrl::fromLocalFile("/data/c.it8"),
                  QUrl("https://example.org/x.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    // The enter has to come first: QApplication hands a drop to the widget that accepted the drag.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&button, &drop);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0][0].toInt(), 3);
    // One entry per URL, in order; the web address has no local path and keeps its place as an
    // empty string.
    EXPECT_EQ(drops[0][1].toStringList(), QStringList({"/data/a b.txt", "/data/c.it8", ""}));

    QMimeData text;
    text.setText("no files");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    // Starts out refused, so that only the button's own handling could turn it into accepted.
    refused.setAccepted(false);
    QCoreApplication::sendEvent(&button, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A preset's icon is a picture of the resources' folder named plainly: a path out of it, a
// link out of it, a FIFO or a folder gives the default icon, and nothing but a regular file
// of the folder is opened (a FIFO would block the program before any window shows).
TEST(DropButtonTest, AnIconIsARegularFileOfTheResourcesFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // iconFile answers with links resolved (alias.png gives good.png), so the root must be
    // canonical too for the paths to compare equal.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    for (const char* sub : {"bin", "Resources/sub", "x"})
        ASSERT_TRUE(QDir(root).mkpath(sub));
    const auto picture = [](const QString& path, QColor colour) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, "PNG");
    };
    // One colour per file: red means the default icon, green the good one, and blue would betray
    // the file outside the folder.
    ASSERT_TRUE(picture(root + "/Resources/default.png", Qt::red));
    ASSERT_TRUE(picture(root + "/Resources/good.png", Qt::green));
    ASSERT_TRUE(picture(root + "/x/outside.png", Qt::blue));
    ASSERT_TRUE(QFile::link(root + "/x/outside.png", root + "/Resources/link.png"));
    ASSERT_TRUE(QFile::link(root + "/Resources/good.png", root + "/Resources/alias.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "/x/fifo").constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "/Resources/pipe.png").constData(), 0600), 0);

    const QString folder = root + "/Resources";
    const struct
    {
        const char* icon;
        QString file;
    } cases[] = {
        {"good.png", folder + "/good.png"},  {"alias.png", folder + "/good.png"}, {"link.png", ""},
        {"pipe.png", ""},                    {"../x/fifo", ""},                   {"../x/outside.png", ""},
        {"sub", ""},                         {"..", ""},                          {".", ""},
        {"/etc/passwd", ""},                 {"sub\\good.png", ""},               {"missing.png", ""},
        {"../../../../etc/passwd", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropButton::iconFile(folder, c.icon), c.file) << c.icon;

    // The button as the program makes it, in bin/ of its tree. A writer on the FIFO sees
    // whether any reader opened it meanwhile; it is let go afterwards.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root + "/bin"));
    std::atomic<bool> done{false}, openedByButton{false};
    const QByteArray fifo = QFile::encodeName(root + "/x/fifo");
    // Opening a FIFO for writing blocks until a reader opens it, so getting through before done is
    // set means the button read it. Use EXPECT, not ASSERT, until the join: an early return would
    // destroy a running thread and end the program.
    std::thread writer([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY);
        if (fd >= 0) {
            openedByButton = !done;
            ::close(fd);
        }
    });
    const auto shown = [](DropButton& button) {
        return button.toolButton->icon().pixmap(4, 4).toImage().pixelColor(0, 0);
    };
    {
        DropButton button("Preset", 0, nullptr);
        button.setButtonIcon("../x/fifo");
        EXPECT_EQ(shown(button), QColor(Qt::red));
        button.setButtonIcon("good.png");
        EXPECT_EQ(shown(button), QColor(Qt::green));
        button.setButtonIcon("link.png");
        EXPECT_EQ(shown(button), QColor(Qt::red));
        // This FIFO has no writer, so a blocking open for reading would hang the test here.
        button.setButtonIcon("pipe.png");
        EXPECT_EQ(shown(button), QColor(Qt::red));
    }
    // Must be set before the open below, or the writer would take the test's own reader for the
    // button's.
    done = true;
    // O_NONBLOCK lets this open return even if the writer has not reached its own yet. The
    // descriptor stays open until after the join, since a late writer would otherwise find no
    // reader and wait forever.
    const int release = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0)
        ::close(release);
    QDir::setCurrent(previous);
    EXPECT_FALSE(openedByButton) << "the FIFO was opened for an icon";
}

} // namespace

} // namespace file_DropButtonTest
