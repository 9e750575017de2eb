/*
 * Shows the proxy settings held in a QSettings store and writes them back when the dialog closes
 * through its buttons. The constructor builds the form, fits the label texts and loads the stored
 * values, and connects the signals last. pOK stores the entries and pCancel switches the proxy
 * off; both sync the store before closing. The password takes its own path through
 * VtroProxyPassword. Every access to the store happens under hvSettingsLock().
 */
#include "ProxyDialog.h"
#include "DialogSupport.h"
#include "ProxyPassword.h"
#include "hvForkLocks.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include <mutex>

namespace {
// Creates a child at a fixed position; the parent owns it. No layout is involved, so the
// coordinates in setupUi are final.
template <class W>
W* make(QDialog* parent, const char* name, int x, int y, int w, int h)
{
    W* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The form's label boxes are sized for a smaller system font than Linux desktops use:
// a text that does not fit its box is set a little smaller instead of being cut.
void fitText(QLabel* label)
{
    QFont f = label->font();
    // Goes down in half points and stops at 7: a 12 point text that is too wide is tried at 11.5,
    // 11 and so on, and at 7 it stays even if it still does not fit. A font sized in pixels
    // reports -1 here and is left alone.
    while (f.pointSizeF() > 7.0 &&
           QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}
} // namespace

void Ui_ProxyDialog::setupUi(QDialog* d)
{
    d->setObjectName("ProxyDialog");
    d->setWindowModality(Qt::ApplicationModal);
    // Minimum and maximum equal this size because the children are placed absolutely and would not
    // follow a resize.
    d->resize(400, 240);
    d->setMinimumSize(400, 240);
    d->setMaximumSize(400, 240);
    back = make<QLabel>(d, "back", 0, 0, 400, 240);
    checkBoxNeedLogin = make<QCheckBox>(d, "checkBoxNeedLogin", 15, 105, 371, 21);
    QFont f12 = checkBoxNeedLogin->font();
    f12.setPointSize(12);
    checkBoxNeedLogin->setFont(f12);
    lineEditHost = make<QLineEdit>(d, "lineEditHost", 15, 35, 305, 22);
    lineEditPort = make<QLineEdit>(d, "lineEditPort", 340, 35, 46, 22);
    lineEditPort->setInputMethodHints(Qt::ImhDigitsOnly);
    // Sits in the gap between the two fields: the host ends at 15 + 305 = 320, the colon spans 322
    // to 338 and the port starts at 340.
    labelDot = make<QLabel>(d, "labelDot", 322, 38, 16, 17);
    labelDot->setAlignment(Qt::AlignCenter);
    labelDot->setText(":");
    lineEditUser = make<QLineEdit>(d, "lineEditUser", 129, 135, 256, 22);
    lineEditPassword = make<QLineEdit>(d, "lineEditPassword", 129, 170, 256, 22);
    lineEditPassword->setEchoMode(QLineEdit::Password);
    labelUser = make<QLabel>(d, "labelUser", 15, 138, 108, 17);
    labelPassword = make<QLabel>(d, "labelPassword", 15, 173, 108, 17);
    labelType = make<QLabel>(d, "labelType", 15, 70, 108, 17);
    for (QLabel* l : {labelUser, labelPassword, labelType})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    comboBoxType = make<QComboBox>(d, "comboBoxType", 129, 67, 191, 26);
    // The item texts are not translated because pOK stores them as ptype and the constructor
    // compares against "SOCKS5". The constructor also relies on the order, HTTP at index 0 and
    // SOCKS5 at index 1.
    comboBoxType->addItem("HTTP");
    comboBoxType->addItem("SOCKS5");
    buttonBox = make<QDialogButtonBox>(d, "buttonBox", 15, 205, 376, 32);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    labelPassword_2 = make<QLabel>(d, "labelPassword_2", 15, 10, 108, 17);
    labelPassword_3 = make<QLabel>(d, "labelPassword_3", 340, 10, 46, 17);
    for (QLabel* l : {labelPassword_2, labelPassword_3})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    retranslateUi(d);
}

void Ui_ProxyDialog::retranslateUi(QDialog* d)
{
    // The base class is no QObject and has no tr of its own, so the translation context is named
    // here.
    auto tr = [](const char* s) { return QCoreApplication::translate("ProxyDialog", s); };
    d->setWindowTitle(tr("Proxy-Server Konfiguration"));
    checkBoxNeedLogin->setText(tr("Kennwort für Proxy-Server erforderlich"));
    labelUser->setText(tr("Benutzername:"));
    labelPassword->setText(tr("Kennwort:"));
    labelType->setText(tr("Typ:"));
    labelPassword_2->setText(tr("Adresse:"));
    labelPassword_3->setText(tr("Port:"));
}

ProxyDialog::ProxyDialog(QWidget* parent, QSettings* store)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint), store_(store)
{
    setupUi(this);
    // The labels inherit this font, so it must be set before fitText measures them.
    QFont f = font();
    f.setPointSize(12);
    setFont(f);
    for (QLabel* l : {labelUser, labelPassword, labelType, labelPassword_2, labelPassword_3})
        fitText(l);
    VtroDialogs::setAboutIcon(this);
    VtroDialogs::setBackground(this, back);
    // Held to the end of the constructor. The mutex has to be recursive, since
    // VtroProxyPassword::read below locks it again on the same thread.
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    lineEditHost->setText(store_->value("phost").toString());
    lineEditPort->setValidator(new QIntValidator(1, 65535, lineEditPort));
    lineEditPort->setText(store_->value("pport").toString());
    // A missing or unknown ptype selects HTTP.
    comboBoxType->setCurrentIndex(store_->value("ptype").toString() == "SOCKS5" ? 1 : 0);
    checkBoxNeedLogin->setChecked(store_->value("plogin", false).toBool());
    // Called by hand because the connection below is to clicked, which setChecked does not emit.
    pNeedLogin();
    lineEditUser->setText(store_->value("puser").toString());
    lineEditPassword->setText(VtroProxyPassword::read(*store_));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ProxyDialog::pOK);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ProxyDialog::pCancel);
    connect(checkBoxNeedLogin, &QCheckBox::clicked, this, &ProxyDialog::pNeedLogin);
}

void ProxyDialog::pNeedLogin()
{
    // Only enables or disables the login widgets; text already entered stays in them.
    bool on = checkBoxNeedLogin->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lineEditUser), static_cast<QWidget*>(lineEditPassword),
                       static_cast<QWidget*>(labelUser), static_cast<QWidget*>(labelPassword)})
        w->setEnabled(on);
}

void ProxyDialog::pOK()
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    // Without a host or a port there is no usable proxy, so only the switch is cleared. If the
    // host is emptied and the port is still 8080, the phost and pport stored earlier remain and
    // show up again next time.
    if (lineEditHost->text().isEmpty() || lineEditPort->text().isEmpty()) {
        store_->setValue("puseproxy", false);
    } else {
        store_->setValue("puseproxy", true);
        store_->setValue("phost", lineEditHost->text());
        store_->setValue("pport", lineEditPort->text());
        store_->setValue("ptype", comboBoxType->currentText());
        if (checkBoxNeedLogin->isChecked()) {
            store_->setValue("plogin", true);
            store_->setValue("puser", lineEditUser->text());
            // The password goes to the key ring, never into the settings file.
            passwordKept_ = VtroProxyPassword::write(*store_, lineEditPassword->text());
        } else {
            // The stored puser and password are not touched, so ticking the box later brings them
            // back.
            store_->setValue("plogin", false);
        }
    }
    // Writes the changes out while the lock is still held, before accept() ends the dialog.
    store_->sync();
    accept();
}

void ProxyDialog::pCancel()
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    // Cancelling is not neutral: it switches the proxy off, while the other stored keys keep their
    // values.
    store_->setValue("puseproxy", false);
    store_->sync();
    reject();
}
