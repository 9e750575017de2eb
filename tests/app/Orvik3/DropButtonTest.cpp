#include "DropButton.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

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
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&button, &drop);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0][0].toInt(), 3);
    EXPECT_EQ(drops[0][1].toStringList(), QStringList({"/data/a b.txt", "/data/c.it8", ""}));

    QMimeData text;
    text.setText("no files");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    refused.setAccepted(false);
    QCoreApplication::sendEvent(&button, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
