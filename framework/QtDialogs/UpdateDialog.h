// Tells whether a newer release exists and offers its download link.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QTimer;
class VanSOAPRequest;
class VtroFramework;

class Ui_UpdateDialog {
public:
    QLabel* back;
    QLabel* label;
    QPushButton* okButton;
    QProgressBar* progressBar;
    QLabel* progressLabel;
    QCheckBox* checkBox;
    QCheckBox* checkBox_2;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class UpdateDialog : public QDialog, public Ui_UpdateDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, VtroFramework* framework);
    ~UpdateDialog() override;

    void setParameters(QString vendor, QString product, QString version, QString vendorid,
                       QString productid, bool force);

    // True when the installed version is older than the latest one, part by part as
    // numbers (9.1 < 10.0, 1.2 < 1.10); an empty or unreadable latest version is not newer.
    static bool isNewer(const QString& installed, const QString& latest);
    // Whether a version text begins with a number and so can be compared at all.
    static bool isComparable(const QString& version);
    // The download address of a file: the configured download server's "/files/" path.
    QUrl downloadUrl(const QString& fileName) const;
    // Only an http(s) address on the configured download server is opened.
    bool isAllowedDownload(const QUrl& url) const;
    // The service's access key: framework-wide setting "updateKey", else style "updatekey".
    QString accessKey() const;
    // The outcome shown when no update service is set up (neither the framework-wide
    // "updateUrl" nor the style's "updateurl" names one): nothing is sent.
    static constexpr int noServiceResult = -1;

    QTimer* progressTimer_ = nullptr;
    int progressValue_ = 0;
    VanSOAPRequest* request_ = nullptr;
    VtroFramework* framework_ = nullptr;
    QString vendorName_;
    QString productName_;
    QString installedVersion_;
    QString productId_;
    bool forced_ = false;
    QSettings* frameworkStore_ = nullptr;

public slots:
    void processTimer();
    void updateLabel(int result);
    void linkClicked(QString link);
    void autoCheckClicked();
    void proxyClicked();

private:
    void sendRequest();
    QUrl downloadBase() const;
};
