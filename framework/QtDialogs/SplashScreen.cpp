/*
 * Shows the start-up picture above other windows, cut to its mask if it has one, and closes it
 * through a single-shot timer.
 */
#include "SplashScreen.h"

#include <QBitmap>
#include <QTimer>

SplashScreen::SplashScreen(QPixmap picture) : QSplashScreen(picture, Qt::WindowStaysOnTopHint)
{
    QBitmap mask = picture.mask();
    if (!mask.isNull())
        setMask(mask);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &SplashScreen::finishSplash);
    timer_->start(4000);
    show();
}

void SplashScreen::finishSplash() { close(); }
