// Pictures and window settings the framework's dialogs share.
#pragma once

#include <QString>

class QDialog;
class QLabel;

namespace VtroDialogs {
// The grey background behind every dialog: the style sheet "#Name{...}" and the
// picture Resources/libVtroFramework/background.png in the given label.
void setBackground(QDialog* dialog, QLabel* back);
// The window icon: Resources/about.png, else Resources/pics_oem/about.png.
void setAboutIcon(QDialog* dialog);
} // namespace VtroDialogs
