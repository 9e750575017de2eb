/*
 * Sets up the generated form once in the constructor; the skip slot then closes the dialog with
 * its own result.
 */
#include "Orvik3ProfilingErrorDlg.h"

#include <QPixmap>

Orvik3ProfilingErrorDlg::Orvik3ProfilingErrorDlg(QWidget* parent, const QString& title,
                                                 const QString& text, msgTypes type)
    : QDialog(parent)
{
    setupUi(this);
    // Replaces the default dialog flag, so even with a parent this is an ordinary window.
    setWindowFlags(Qt::Window);
    pushButton_cancel->hide();
    pushButton_skip->hide();
    setWindowTitle(title);
    const char* picture = nullptr;
    switch (type) {
    case msgInfo:
        picture = ":/main/Images/info64.png";
        break;
    case msgWarning:
        picture = ":/main/Images/warning64.png";
        break;
    case msgStop:
        picture = ":/main/Images/stop64.png";
        break;
    case msgCritical:
        picture = ":/main/Images/critical64.png";
        break;
    }
    // A type outside the enum leaves an empty pixmap.
    label_2->setPixmap(picture ? QPixmap(QString::fromLatin1(picture)) : QPixmap());
    label->setText(text);
    connect(pushButton_skip, &QPushButton::clicked, this, &Orvik3ProfilingErrorDlg::skip);
}

// Differs from QDialog's Rejected (0) and Accepted (1), so exec() tells them apart.
void Orvik3ProfilingErrorDlg::skip() { done(2); }
