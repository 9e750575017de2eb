/*
 * Fills the message form with the caller's title and text, hiding skip and cancel.
 */
#include "Orvik3ChangeLanguage.h"

Orvik3ChangeLanguage::Orvik3ChangeLanguage(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent, Qt::Window)
{
    setupUi(this);
    pushButton_skip->hide();
    pushButton_cancel->hide();
    setWindowTitle(title);
    label->setText(text);
}
