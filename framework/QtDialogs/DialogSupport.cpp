/*
 * Applies pictures found below VtroStyle::contentsPath() to the widgets passed in, keeping no
 * state of its own.
 */
#include "DialogSupport.h"
#include "StyleLookup.h"

#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace VtroDialogs {

void setBackground(QDialog* dialog, QLabel* back)
{
    // The selector needs the dialog's object name to be set already; it confines the colour to the
    // dialog, leaving its child widgets alone.
    dialog->setStyleSheet("#" + dialog->objectName() + "{\nbackground-color: rgb(220, 220, 220);\n}");
    back->setPixmap(QPixmap(VtroStyle::contentsPath() + "/Resources/libVtroFramework/" + "background.png"));
}

void setAboutIcon(QDialog* dialog)
{
    QString path = VtroStyle::contentsPath() + "/Resources/" + "about.png";
    if (!QFile::exists(path))
        path = VtroStyle::contentsPath() + "/Resources/pics_oem/" + "about.png";
    dialog->setWindowIcon(QIcon(path));
}

} // namespace VtroDialogs
