// The framework's about box.
#pragma once

#include <QDialog>

// Pairs a plain holder of widget pointers with the dialog that inherits it privately, so users of
// the dialog get at its text labels through the accessors.
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Ui_AboutDialog {
public:
    // The pointers are unset until setupUi has run; the widgets belong to the dialog passed there.
    QLabel* back;
    QWidget* layoutWidget;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLabel* label_2;
    QLabel* label_3;
    QLabel* label_4;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class AboutDialog : public QDialog, private Ui_AboutDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget* parent, QString picturePath);

    void setParameters(QString vendor, QString product, QString version, QString build,
                       QString engineVersion, QString copyright);

    QLabel* titleLabel() const { return label_2; }
    QLabel* versionLabel() const { return label_3; }
    QLabel* copyrightLabel() const { return label_4; }
};
