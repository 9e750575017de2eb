// The framework object: one per process, behind the Vtro_ C functions.
#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;
class QTranslator;
class QWidget;

class VtroFramework : public QObject {
    Q_OBJECT
public:
    VtroFramework();
    ~VtroFramework() override;

    // The object made by Vtro_init (null before the first Vtro_ call).
    static VtroFramework* instance();

    QString VtroFindStyleElement(QString name);
    QString VtroFindCustomElement(QString name, QString file);
    void VtroSetPrefsValue(QString key, QString value, bool frameworkWide);
    QString VtroGetPrefsValue(QString key, bool frameworkWide);
    void VtroUpdatePanel(QWidget* parent, bool force);
    void VtroSplashPanel();
    void VtroSupportPanel(QWidget* parent, QString engineVersion);
    void VtroHelpPanel();
    void VtroAboutPanel(QWidget* parent, QString engineVersion);

    // The picture search of the panels: Resources, Resources/pics_oem, Resources/Images.
    QString findPicture(const QString& name) const;
    // The manual the help panel opens; empty when none exists.
    QString manualPath();
    // The installed version the update check compares: "pkgversion", else "version".
    QString installedVersion();

    const QString& language() const { return language_; }
    const QString& vendor() const { return vendor_; }
    const QString& product() const { return product_; }
    const QString& contentsPath() const { return contentsPath_; }
    const QString& prefsPath() const { return prefsPath_; }
    // The file each translator loaded (framework, Qt, product, custom); empty when
    // none of its files loaded and the translator stays uninstalled.
    const QStringList& translatorFiles() const { return translatorFiles_; }

    QString vendor_;
    QString product_;
    QString contentsPath_;
    QString engineVersion_;
    QString prefsPath_;
    QString language_;
    QDomDocument styleDoc_;
    QSettings* appSettings_ = nullptr;
    QSettings* frameworkSettings_ = nullptr;
    QTranslator* customTranslator_ = nullptr;
    QTranslator* productTranslator_ = nullptr;
    QTranslator* qtTranslator_ = nullptr;
    QTranslator* frameworkTranslator_ = nullptr;

private:
    QString organisation();
    QSettings* store(bool frameworkWide);
    void chooseLanguage();
    void installTranslators();

    QStringList translatorFiles_;
};
