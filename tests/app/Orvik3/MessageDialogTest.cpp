/*
 * Drives the message dialog through its real widgets, checking first what it displays and then
 * which result code each way of leaving it gives. Windows are shown without blocking and events
 * are processed once before their state is read, so no nested dialog loop can hold up the run. The
 * first test also saves a picture per type and uses notBlank to reject one of a single colour.
 */
#include "Orvik3ProfilingErrorDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include "support/TestPathsQt.h"

namespace file_MessageDialogTest
{

namespace {

// More than one colour in the picture.
bool notBlank(const QImage& image)
{
    QSet<QRgb> colours;
    // Samples every second pixel both ways, so a detail lying only on odd rows or columns is
    // missed; an empty image counts as blank.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 1)
                return true;
        }
    return false;
}

TEST(MessageDialog, FourTypesShowTheirPictureTextAndOnlyOk)
{
    // Saving an image creates no folders, so this comes before the first shot.
    QDir().mkpath(TestShotsDir());
    const QString longText =
        "Das Profil konnte nicht berechnet werden.\nDie Messdatei enthält zu wenige Felder "
        "für ein Druckerprofil; bitte prüfen Sie die Datei und versuchen Sie es erneut.";
    for (int type = 1; type <= 4; ++type) {
        Orvik3ProfilingErrorDlg dialog(nullptr, QString("Title %1").arg(type), longText,
                                       Orvik3ProfilingErrorDlg::msgTypes(type));
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.windowTitle(), QString("Title %1").arg(type));
        EXPECT_EQ(dialog.label->text(), longText);
        EXPECT_TRUE(dialog.label->wordWrap());
        EXPECT_FALSE(dialog.label_2->pixmap().isNull()) << "type " << type;
        // A child reports itself visible only once its window is shown, hence the show() above.
        EXPECT_TRUE(dialog.pushButton_ok->isVisible());
        EXPECT_FALSE(dialog.pushButton_cancel->isVisible());
        EXPECT_FALSE(dialog.pushButton_skip->isVisible());
        EXPECT_TRUE(dialog.pushButton_ok->isDefault());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";

        const QImage shot = dialog.grab().toImage();
        EXPECT_TRUE(shot.save(QTestShot("MessageDialog_%1.png").arg(type)));
        EXPECT_TRUE(notBlank(shot)) << "type " << type;
    }
    // The pictures differ by type.
    Orvik3ProfilingErrorDlg info(nullptr, "", "", Orvik3ProfilingErrorDlg::msgInfo);
    Orvik3ProfilingErrorDlg critical(nullptr, "", "", Orvik3ProfilingErrorDlg::msgCritical);
    EXPECT_NE(info.label_2->pixmap().toImage(), critical.label_2->pixmap().toImage());

    // 0 lies outside the 1 to 4 looped over above.
    Orvik3ProfilingErrorDlg none(nullptr, "", "", Orvik3ProfilingErrorDlg::msgTypes(0));
    EXPECT_TRUE(none.label_2->pixmap().isNull()) << "no picture for an unknown type";
}

TEST(MessageDialog, ButtonsGiveTheirResults)
{
    struct Case
    {
        const char* action;
        int result;
    };
    // 1 and 0 are QDialog's Accepted and Rejected; 2 is a further result for skip.
    const Case cases[] = {{"ok", 1}, {"return", 1}, {"cancel", 0}, {"escape", 0}, {"skip", 2}, {"close", 0}};
    for (const Case& c : cases) {
        Orvik3ProfilingErrorDlg dialog(nullptr, "Question", "Overwrite?", Orvik3ProfilingErrorDlg::msgInfo);
        // Both start hidden, as the first test checks, and must be on screen to be clicked.
        dialog.pushButton_cancel->show();
        dialog.pushButton_skip->show();
        dialog.setResult(-1);
        // Unlike exec(), open() returns at once, leaving the test free to send input.
        dialog.open();
        QCoreApplication::processEvents();
        const QString action = c.action;
        if (action == "ok")
            QTest::mouseClick(dialog.pushButton_ok, Qt::LeftButton);
        else if (action == "cancel")
            QTest::mouseClick(dialog.pushButton_cancel, Qt::LeftButton);
        else if (action == "skip")
            QTest::mouseClick(dialog.pushButton_skip, Qt::LeftButton);
        else if (action == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (action == "return")
            QTest::keyClick(&dialog, Qt::Key_Return);
        else
            dialog.close();
        EXPECT_EQ(dialog.result(), c.result) << c.action;
        // open() itself resets the result to 0, so for cancel, escape and close it is the hidden
        // window that proves the input took effect.
        EXPECT_FALSE(dialog.isVisible()) << c.action;
    }
}

} // namespace

} // namespace file_MessageDialogTest
