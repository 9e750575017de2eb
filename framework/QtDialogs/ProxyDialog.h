// The proxy settings of the update check.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSettings;

class Ui_ProxyDialog {
public:
    QLabel* back;
    QCheckBox* checkBoxNeedLogin;
    QLineEdit* lineEditHost;
    QLineEdit* lineEditPort;
    QLabel* labelDot;
    QLineEdit* lineEditUser;
    QLineEdit* lineEditPassword;
    QLabel* labelUser;
    QLabel* labelPassword;
    QLabel* labelType;
    QComboBox* comboBoxType;
    QDialogButtonBox* buttonBox;
    QLabel* labelPassword_2;
    QLabel* labelPassword_3;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class ProxyDialog : public QDialog, public Ui_ProxyDialog {
    Q_OBJECT
public:
    ProxyDialog(QWidget* parent, QSettings* store);

    // Whether the last OK could put the password into the key ring; false means it
    // was kept for this session only.
    bool passwordKept() const { return passwordKept_; }

public slots:
    void pOK();
    void pCancel();
    void pNeedLogin();

private:
    QSettings* store_;
    bool passwordKept_ = false;
};
