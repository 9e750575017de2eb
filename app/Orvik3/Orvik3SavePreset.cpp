/*
 * Shows a form dialog whose line edit text getName returns as typed, empty included.
 */
#include "Orvik3SavePreset.h"

Orvik3SavePreset::Orvik3SavePreset(long, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setWindowFlag(Qt::Window);
}

QString Orvik3SavePreset::getName() const
{
    return lineEdit->text();
}
