/*
 * Asks the update service for the latest release and shows one outcome: newer with a download
 * link, up to date, not comparable, or an error. setParameters() stores the product data and calls
 * sendRequest(), whose request object later reports to updateLabel(); until then a timer moves the
 * progress bar. A forced check opens the dialog at once, an automatic one only when a newer
 * release is found. Reads and writes of frameworkStore_ hold the settings lock, which is released
 * before the proxy dialog runs its own event loop.
 */
#include "UpdateDialog.h"
#include "DialogSupport.h"
#include "ProxyDialog.h"
#include "VanSOAPRequest.h"
#include "VtroFramework.h"
#include "hvForkLocks.h"
#include "hvGatedSettings.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>

#include <mutex>

namespace {
// Creates a named child widget at a fixed place; the parent dialog owns and deletes it.
template <class W>
W* make(QDialog* parent, const char* name, int x, int y, int w, int h)
{
    W* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}
// Serves Ui_UpdateDialog, which is no QObject and has no tr() of its own; inside UpdateDialog the
// class's own tr() hides this one.
QString tr(const char* s) { return QCoreApplication::translate("UpdateDialog", s); }
} // namespace

void Ui_UpdateDialog::setupUi(QDialog* d)
{
    d->setObjectName("UpdateDialog");
    d->resize(400, 200);
    d->setMinimumSize(400, 200);
    d->setMaximumSize(400, 200);
    // Created first, so the widgets made after it lie above the background without a raise().
    back = make<QLabel>(d, "back", 0, 0, 400, 200);
    label = make<QLabel>(d, "label", 17, 12, 366, 96);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setIndent(0);
    QFont f10 = label->font();
    f10.setPointSize(10);
    label->setFont(f10);
    okButton = make<QPushButton>(d, "okButton", 290, 165, 101, 28);
    okButton->setAutoDefault(true);
    progressBar = make<QProgressBar>(d, "progressBar", 110, 40, 181, 23);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressLabel = make<QLabel>(d, "progressLabel", 120, 70, 161, 21);
    progressLabel->setFont(f10);
    QFont f12 = f10;
    f12.setPointSize(12);
    checkBox = make<QCheckBox>(d, "checkBox", 15, 115, 371, 21);
    checkBox->setFont(f12);
    checkBox_2 = make<QCheckBox>(d, "checkBox_2", 15, 140, 371, 21);
    checkBox_2->setFont(f12);
    retranslateUi(d);
}

void Ui_UpdateDialog::retranslateUi(QDialog* d)
{
    d->setWindowTitle(tr("Nach Updates suchen..."));
    okButton->setText(tr("Ok"));
    progressLabel->setText(tr("Suche nach Updates..."));
    checkBox->setText(tr("Automatisch nach Updates suchen"));
    checkBox_2->setText(tr("Proxy Server Konfiguration"));
}

UpdateDialog::UpdateDialog(QWidget* parent, VtroFramework* framework)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint), framework_(framework)
{
    setupUi(this);
    QFont f = label->font();
    f.setPointSize(12);
    label->setFont(f);
    checkBox->setFont(f);
    label->hide();
    VtroDialogs::setAboutIcon(this);
    VtroDialogs::setBackground(this, back);
    {
        // The mutex is recursive, so code called in this block may take it again on the same
        // thread.
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        frameworkStore_ = new hvGatedSettings(QSettings::UserScope,
                                              framework_->VtroFindStyleElement("vendor") + "." +
                                                  framework_->VtroFindStyleElement("prefdomain"),
                                              QStringLiteral("VtroFramework"), this);
        QString check = framework_->VtroGetPrefsValue("checkUpdate", false);
        checkBox->setChecked(!check.isEmpty() && check == "1");
        checkBox_2->setChecked(frameworkStore_->value("puseproxy", false).toBool());
    }
    progressTimer_ = new QTimer(this);
    connect(progressTimer_, &QTimer::timeout, this, &UpdateDialog::processTimer);
    connect(label, &QLabel::linkActivated, this, &UpdateDialog::linkClicked);
    // clicked is used because it fires for the user only: the setChecked() calls in this class,
    // such as the one in proxyClicked(), do not start the slots again.
    connect(checkBox, &QCheckBox::clicked, this, &UpdateDialog::autoCheckClicked);
    connect(checkBox_2, &QCheckBox::clicked, this, &UpdateDialog::proxyClicked);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
    progressTimer_->start(500);
}

UpdateDialog::~UpdateDialog() = default;

bool UpdateDialog::isNewer(const QString& installed, const QString& latest)
{
    // 2.0 and 2.0.0 name the same release.
    QVersionNumber latestNumber = QVersionNumber::fromString(latest.trimmed()).normalized();
    // normalized() strips trailing zeros, so a latest version of "0" or "0.0" is null here too and
    // counts as not newer.
    if (latestNumber.isNull())
        return false;
    // Segments compare as numbers: 1.9 is below 1.10 because 9 < 10. An installed text without a
    // leading number becomes null, which sorts below any real version and so gives true.
    return QVersionNumber::fromString(installed.trimmed()).normalized() < latestNumber;
}

bool UpdateDialog::isComparable(const QString& version)
{
    // Only the start has to be numeric: "3.1beta" reads as 3.1, while "v3.0" yields no segment.
    return !QVersionNumber::fromString(version.trimmed()).isNull();
}

QString UpdateDialog::accessKey() const
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    QString key = frameworkStore_->value("updateKey").toString();
    return key.isEmpty() ? framework_->VtroFindStyleElement("updatekey") : key;
}

QUrl UpdateDialog::downloadBase() const
{
    QString base;
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        base = frameworkStore_->value("downloadUrl").toString();
    }
    if (base.isEmpty())
        base = framework_->VtroFindStyleElement("downloadurl");
    QUrl url(base, QUrl::StrictMode);
    if (base.isEmpty() && request_) {
        // Without a download server of its own the update server serves the files.
        QUrl service = request_->serviceUrl();
        // Only scheme, host and port are taken over, so nothing else from the service address gets
        // into a download link.
        url.setScheme(service.scheme());
        url.setHost(service.host());
        url.setPort(service.port());
    }
    return url;
}

QUrl UpdateDialog::downloadUrl(const QString& fileName) const
{
    QUrl url = downloadBase();
    // The file name is one path segment: its "/" and "\\" are escaped, and a name made of
    // dots only (".", "..") is no file; either way the link stays in the download folder.
    QString name = fileName;
    // ".." has 2 dots in 2 characters and is cleared, "setup..dmg" has 2 in 10 and passes. A
    // cleared name leaves the bare "/files/" path.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name.clear();
    // "a/b.dmg" becomes "a%2Fb.dmg". The mode matters: DecodedMode would encode the percent sign a
    // second time.
    url.setPath("/files/" + QString::fromLatin1(QUrl::toPercentEncoding(name)), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool UpdateDialog::isAllowedDownload(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    QUrl base = downloadBase();
    // Without a download host nothing is allowed; the check for an empty one keeps two empty hosts
    // from matching.
    return url.isValid() && (scheme == "http" || scheme == "https") && !base.host().isEmpty() &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0;
}

void UpdateDialog::sendRequest()
{
    // A request reads the address and proxy settings in its constructor, so changed settings need
    // a new object. The dialog owns it as parent.
    request_ = new VanSOAPRequest;
    request_->setParent(this);
    connect(request_, &VanSOAPRequest::finishedVersionRequest, this, &UpdateDialog::updateLabel);
    if (request_->serviceUrl().isEmpty()) {
        // Told once the dialog runs, like any other outcome.
        QTimer::singleShot(0, this, [this] { updateLabel(noServiceResult); });
        return;
    }
    request_->VersionRequest(accessKey(), productId_);
}

void UpdateDialog::setParameters(QString vendor, QString product, QString version, QString,
                                 QString productid, bool force)
{
    QString check = framework_->VtroGetPrefsValue("checkUpdate", false);
    // An automatic check stops here when the setting is missing or "0"; a forced one ignores the
    // setting.
    if (!force && (check.isEmpty() || check == "0"))
        return;
    vendorName_ = vendor;
    productName_ = product;
    installedVersion_ = version;
    productId_ = productid;
    sendRequest();
    // Early enough although the request is already under way: its result is delivered by the event
    // loop, which sendRequest() does not run.
    forced_ = force;
    if (forced_)
        exec();
}

void UpdateDialog::processTimer()
{
    // At 500 ms a tick, 20 ticks or ten seconds fill the bar; the next one would give 105 and
    // starts again at 0. The bar shows waiting, not measured progress.
    progressValue_ += 5;
    if (progressValue_ > 100)
        progressValue_ = 0;
    progressBar->setValue(progressValue_);
}

void UpdateDialog::updateLabel(int result)
{
    // Any result ends the waiting state. The text label covers the area of the progress widgets,
    // so they are hidden before it appears.
    progressTimer_->stop();
    progressBar->hide();
    progressLabel->hide();
    label->show();
    if (result != 0) {
        // Error texts are the translated keys, shown as plain text.
        label->setTextFormat(Qt::PlainText);
        // 2 is an unusable or too large reply and 8 a cancelled request, as after a time-out;
        // other network errors arrive as 9 and take the last text.
        label->setText(result == noServiceResult ? tr("rNoService")
                       : result == 2             ? tr("rErrParse")
                       : result == 8             ? tr("rTimeout")
                                                 : tr("rErrUnknown"));
        return;
    }
    const QString latest = request_ ? request_->proVersion_ : QString();
    const QString file = request_ ? request_->proFilename_ : QString();
    // The label reads HTML from here on, so inserted values have to go through toHtmlEscaped().
    label->setTextFormat(Qt::RichText);
    // A latest version that does not begin with a number ("v3.0", "abc") says nothing
    // about the installed one: neither newer nor up to date.
    if (!isComparable(latest)) {
        label->setText(tr("The latest version of %1 %2 (\"%3\") cannot be compared with the installed version %4.")
                           .arg(vendorName_.toHtmlEscaped(), productName_.toHtmlEscaped(), latest.toHtmlEscaped(),
                                installedVersion_.toHtmlEscaped()));
        return;
    }
    if (!isNewer(installedVersion_, latest)) {
        label->setText(tr("%1 %2 is up-to-date.").arg(vendorName_.toHtmlEscaped(), productName_.toHtmlEscaped()));
        return;
    }
    // The reply is data: every value stands as text, the link only as an escaped address.
    const QString link = downloadUrl(file).toString(QUrl::FullyEncoded);
    // %4 is the link and %5 the latest version, used twice. arg() fills all places in one pass, so
    // a "%1" inside a value stays text.
    label->setText(tr("A newer version of %1 %2<br>is available:<br>Installed version: %3<br>"
                      "<b>Latest version: %5<br><a href=\"%4\">Download version %5 now&hellip;</a>")
                       .arg(vendorName_.toHtmlEscaped(), productName_.toHtmlEscaped(),
                            installedVersion_.toHtmlEscaped(), link.toHtmlEscaped(), latest.toHtmlEscaped()));
    // An automatic check opens the dialog here for the first time. The setting is asked again
    // because it may have changed while the request ran. exec() returns only after the dialog is
    // closed.
    if (!forced_ && !isVisible() && framework_->VtroGetPrefsValue("checkUpdate", false) == "1")
        exec();
}

void UpdateDialog::linkClicked(QString link)
{
    QUrl url(link, QUrl::StrictMode);
    // The address is checked again at the click; a refused one only closes the dialog.
    if (isAllowedDownload(url))
        QDesktopServices::openUrl(url);
    close();
}

void UpdateDialog::autoCheckClicked()
{
    // Stored as the texts "1" and "0", which the constructor, setParameters() and updateLabel()
    // compare with.
    framework_->VtroSetPrefsValue("checkUpdate", checkBox->isChecked() ? "1" : "0", false);
}

void UpdateDialog::proxyClicked()
{
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        frameworkStore_->setValue("puseproxy", checkBox_2->isChecked());
        // Writes the choice out now instead of leaving it to a later turn of the event loop.
        frameworkStore_->sync();
    }
    // Not around the dialog's own event loop: the dialog takes the gate for its reads
    // and writes.
    if (checkBox_2->isChecked()) {
        ProxyDialog dialog(this, frameworkStore_);
        dialog.exec();
    }
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        // The stored value decides, not the click: the box shows whatever "puseproxy" holds after
        // the proxy dialog has closed.
        checkBox_2->setChecked(frameworkStore_->value("puseproxy", false).toBool());
    }
    // Asks again so that the new proxy choice takes effect.
    sendRequest();
}
