// The start-up picture window; it closes itself after four seconds.
#pragma once

#include <QSplashScreen>

class QTimer;

class SplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit SplashScreen(QPixmap picture);

    QTimer* timer_ = nullptr;

public slots:
    void finishSplash();
};
