// How to reach the maker's support, with the facts a request needs.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

class Ui_SupportDialog {
public:
    QLabel* label;
    QLabel* back;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class SupportDialog : public QDialog, private Ui_SupportDialog {
    Q_OBJECT
public:
    explicit SupportDialog(QWidget* parent);

    void setValues(void* framework);
    QString getSystemVersion();
    QString getAppArch();

    // The percent-encoded mailto address behind the e-mail link.
    QString mailLink() const { return mailLink_; }
    QLabel* textLabel() const { return label; }

public slots:
    void linkClicked(QString url);

private:
    void* framework_ = nullptr;
    QString mailLink_;
};
