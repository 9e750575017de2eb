// The profiling dialog's form and the save-preset form as the generated classes build
// them: names, ranges, items, the linked pairs and the save-preset dialog's buttons.
#include "Orvik3SavePreset.h"
#include "ui_ProfilingForm.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace file_ProfilingFormsTest
{

namespace {

// One row of the table below: a spin box, found by its object name, with the limits, start value
// and suffix it must have straight after setupUi.
struct Range
{
    const char* name;
    int minimum, maximum, value;
    // Compared exactly, so "%" and " %" are different suffixes and "" means that the box shows the
    // bare number.
    const char* suffix;
};

} // namespace

TEST(ProfilingForm, SpinBoxesHaveTheirRangesStartValuesAndSuffixes)
{
    QWidget form;
    Ui_ProfilingForm ui;
    // The widgets become children of form, which deletes them; ui holds plain pointers to them and
    // must not be used once form is gone.
    ui.setupUi(&form);
    EXPECT_EQ(form.objectName(), "ProfilingForm");
    EXPECT_EQ(form.minimumSize(), QSize(800, 165));
    // Equal minimum and maximum widths fix the form at 800, while its height may vary from 165 to
    // 780.
    EXPECT_EQ(form.maximumSize(), QSize(800, 780));
    EXPECT_EQ(form.windowTitle(), "Profil erstellen");

    const Range ranges[] = {
        {"spinBox", 100, 400, 100, "%"},      {"spinBox_21", 100, 400, 100, "%"},
        {"spinBox_16", -100, 100, 30, " %"},  {"spinBox_2", 0, 100, 90, " %"},
        {"spinBox_17", 0, 100, 90, " %"},     {"spinBox_20", 0, 100, 90, " %"},
        {"spinBox_3", 0, 90, 0, " %"},        {"spinBox_4", 0, 100, 0, " %"},
        {"spinBox_5", 0, 100, 50, ""},        {"spinBox_15", 0, 100, 100, ""},
        {"spinBox_22", -30, 30, 0, ""},       {"spinBox_14", 0, 100, 0, ""},
        {"spinBox_6", 0, 30, 0, " %"},        {"spinBox_8", 0, 30, 0, " %"},
        {"spinBox_12", 70, 100, 100, " %"},   {"spinBox_10", 70, 100, 100, " %"},
    };
    for (const Range& r : ranges)
    {
        // The lookup goes by object name rather than through the ui member, so renaming a box in
        // the form shows up here. The null check must be an ASSERT because the lines after it
        // dereference the box.
        auto* box = form.findChild<QSpinBox*>(r.name);
        ASSERT_NE(box, nullptr) << r.name;
        EXPECT_EQ(box->minimum(), r.minimum) << r.name;
        EXPECT_EQ(box->maximum(), r.maximum) << r.name;
        EXPECT_EQ(box->value(), r.value) << r.name;
        EXPECT_EQ(box->suffix(), r.suffix) << r.name;
        EXPECT_EQ(box->singleStep(), 1) << r.name;
    }
    // Out-of-range values are refused: black start stops at 90, the shadows at 70.
    ui.spinBox_3->setValue(100);
    // QSpinBox moves a value to the nearest limit: 100 becomes 90 here, and 10 becomes 70 for
    // spinBox_12 below.
    EXPECT_EQ(ui.spinBox_3->value(), 90);
    ui.spinBox_12->setValue(10);
    EXPECT_EQ(ui.spinBox_12->value(), 70);
    // text() includes the suffix, so the blank before the percent sign shows in one box and not in
    // the other.
    EXPECT_EQ(ui.spinBox->text(), "100%");
    EXPECT_EQ(ui.spinBox_2->text(), "90 %");

    // The bare spin boxes report a typed value only when editing ends.
    EXPECT_FALSE(ui.spinBox_5->keyboardTracking());
    EXPECT_FALSE(ui.spinBox_5->hasFrame());
    EXPECT_EQ(ui.spinBox_5->buttonSymbols(), QAbstractSpinBox::NoButtons);

    // Initial states.
    EXPECT_FALSE(ui.radioButton->isChecked());
    EXPECT_FALSE(ui.radioButton_4->isChecked());
    EXPECT_TRUE(ui.radioButton_9->isChecked());
    EXPECT_TRUE(ui.radioButton_3->isChecked());
    EXPECT_TRUE(ui.radioButton_5->isChecked());
    EXPECT_TRUE(ui.radioButton_7->isChecked());
    EXPECT_FALSE(ui.radioButton_12->isChecked());
    EXPECT_FALSE(ui.radioButton_13->isChecked());
    // The casts give the braced list a single element type; with mixed pointer types it could not
    // be deduced.
    for (QWidget* off : {(QWidget*)ui.lineEdit, (QWidget*)ui.toolButton_5, (QWidget*)ui.horizontalSlider_3,
                         (QWidget*)ui.spinBox_15, (QWidget*)ui.horizontalSlider_4, (QWidget*)ui.spinBox_22,
                         (QWidget*)ui.spinBox_16, (QWidget*)ui.spinBox_2, (QWidget*)ui.spinBox_17,
                         (QWidget*)ui.pushButton_5, (QWidget*)ui.pushButton_2})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    EXPECT_EQ(ui.tabWidget->count(), 2);
    EXPECT_EQ(ui.tabWidget->tabText(0), "Separationsparameter");
    EXPECT_EQ(ui.tabWidget->tabText(1), "Spezialparameter");
    // buttons() keeps the order in which the buttons were added, so these comparisons fix that
    // order as well as the members.
    EXPECT_EQ(ui.buttonGroup_2->buttons(), (QList<QAbstractButton*>{ui.radioButton_3, ui.radioButton_2}));
    EXPECT_EQ(ui.buttonGroup->buttons(), (QList<QAbstractButton*>{ui.radioButton_12, ui.radioButton_13}));
    EXPECT_EQ(ui.actionInput->text(), "Input");
    // The action exists but is attached to no widget.
    EXPECT_TRUE(ui.actionInput->associatedObjects().isEmpty());
}

TEST(ProfilingForm, CombosHoldTheFormItems)
{
    QWidget form;
    Ui_ProfilingForm ui;
    ui.setupUi(&form);
    EXPECT_EQ(ui.comboBox->count(), 1);
    EXPECT_EQ(ui.comboBox->itemText(0), "Neues Element");
    EXPECT_EQ(ui.comboBox_2->count(), 4);
    EXPECT_EQ(ui.comboBox_2->itemText(3), "Minimale Komprimierung");
    // The form's illuminants (the dialog refills the list from the illuminant table).
    ASSERT_EQ(ui.comboBox_4->count(), 13);
    EXPECT_EQ(ui.comboBox_4->itemText(0), "D50");
    EXPECT_EQ(ui.comboBox_4->itemText(5), "C (6774 K)");
    EXPECT_EQ(ui.comboBox_4->itemText(12), "Tungsten 3400K");
    ASSERT_EQ(ui.comboBox_5->count(), 2);
    EXPECT_EQ(ui.comboBox_5->itemText(0), QString::fromUtf8("2°"));
    EXPECT_EQ(ui.comboBox_5->itemText(1), QString::fromUtf8("10°"));
    // QComboBox selects its first entry by itself when items are added to an empty box, hence
    // index 0.
    for (QComboBox* box : {ui.comboBox, ui.comboBox_2, ui.comboBox_4, ui.comboBox_5})
        EXPECT_EQ(box->currentIndex(), 0);
}

TEST(ProfilingForm, SlidersAndSpinBoxesFollowEachOtherWithoutALoop)
{
    QWidget form;
    Ui_ProfilingForm ui;
    ui.setupUi(&form);
    struct Pair
    {
        QSlider* slider;
        QSpinBox* box;
        // Must differ from the box's start value and lie within both ranges: setting 50 on
        // spinBox_5, which starts at 50, would emit no signal and the count below would be 0.
        int value;
    } pairs[] = {{ui.horizontalSlider, ui.spinBox_5, 70},
                 {ui.horizontalSlider_2, ui.spinBox_14, 12},
                 {ui.horizontalSlider_3, ui.spinBox_15, 40},
                 {ui.horizontalSlider_4, ui.spinBox_22, -30}};
    for (const Pair& p : pairs)
    {
        // Made anew for each pair, so it counts this pair's changes only. Moving the slider to 70
        // sets the box to 70, which signals once; the slider already stands at 70 when that comes
        // back, and the exchange ends.
        QSignalSpy boxChanged(p.box, &QSpinBox::valueChanged);
        p.slider->setValue(p.value);
        EXPECT_EQ(p.box->value(), p.value);
        EXPECT_EQ(boxChanged.count(), 1);
        // The other direction, with a second new value: 70 gives 35, and -30 gives -15.
        p.box->setValue(p.value / 2);
        EXPECT_EQ(p.slider->value(), p.value / 2);
    }
    EXPECT_EQ(ui.horizontalSlider->orientation(), Qt::Vertical);
    // With a higher minimum the slider would have stopped short of the -30 used above.
    EXPECT_EQ(ui.horizontalSlider_4->minimum(), -30);
}

TEST(SavePresetForm, ProposesANameAndAcceptsWithReturn)
{
    Orvik3SavePreset dialog(0);
    EXPECT_EQ(dialog.objectName(), "SavePresetDialog");
    EXPECT_EQ(dialog.windowTitle(), "Speichern unter");
    EXPECT_EQ(dialog.size(), QSize(470, 115));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.lineEdit->text(), "Eigene...");
    EXPECT_EQ(dialog.lineEdit->validator(), nullptr);
    // Return in the line edit clicks the dialog's default button, which the key press below relies
    // on.
    EXPECT_TRUE(dialog.pushButton_2->isDefault());
    EXPECT_FALSE(dialog.pushButton->autoDefault());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.lineEdit->setFocus();
    QTest::keyClick(dialog.lineEdit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getName(), "Eigene...");

    // A fresh dialog, since the first one already carries its result.
    Orvik3SavePreset cancelled(0);
    cancelled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cancelled));
    QTest::mouseClick(cancelled.pushButton, Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // Rejected is also the result of a dialog nobody has answered yet, so it is the closed window
    // that proves the click worked.
    EXPECT_FALSE(cancelled.isVisible());
}

} // namespace file_ProfilingFormsTest
