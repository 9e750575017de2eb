/*
 * Builds a fixed-size window that shows contact data and system facts in one rich-text label, with
 * a mail link whose subject and body are already filled in. The constructor only lays out the
 * widgets and connects the label's links; the text and the mailto address are made in setValues(),
 * so that has to run before the window has anything to show. Product and contact values come from
 * the framework object, the rest from system queries. A click on a link is handed to the desktop.
 */
#include "SupportDialog.h"
#include "DialogSupport.h"
#include "VtroFramework.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <sys/utsname.h>

void Ui_SupportDialog::setupUi(QDialog* d)
{
    d->setObjectName("SupportDialog");
    d->resize(400, 300);
    d->setMinimumSize(400, 300);
    d->setMaximumSize(400, 300);
    label = new QLabel(d);
    label->setObjectName("label");
    label->setGeometry(10, 10, 380, 280);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont f = label->font();
    f.setPointSize(10);
    label->setFont(f);
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setIndent(5);
    back = new QLabel(d);
    back->setObjectName("back");
    back->setGeometry(0, 0, 400, 300);
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The background covers the whole window, so the text label has to be raised after it to stay
    // visible.
    back->raise();
    label->raise();
    retranslateUi(d);
}

void Ui_SupportDialog::retranslateUi(QDialog* d)
{
    d->setWindowTitle(QCoreApplication::translate("SupportDialog", "Support"));
}

SupportDialog::SupportDialog(QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setupUi(this);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    VtroDialogs::setAboutIcon(this);
    VtroDialogs::setBackground(this, back);
    connect(label, &QLabel::linkActivated, this, &SupportDialog::linkClicked);
}

QString SupportDialog::getSystemVersion()
{
    struct utsname u;
    QString machine;
    // If uname() fails, machine stays empty and the result is just the product name and a blank.
    if (uname(&u) == 0)
        machine = QString::fromUtf8(u.machine);
    return QString("%1 %2").arg(QSysInfo::prettyProductName(), machine);
}

QString SupportDialog::getAppArch()
{
    // This is the architecture Qt was built for, which can differ from the machine name that
    // uname() reports.
    QString arch = QSysInfo::buildCpuArchitecture();
    return arch == "x86_64" ? QStringLiteral("Intel 64bit") : arch;
}

void SupportDialog::setValues(void* framework)
{
    framework_ = framework;
    // The pointer arrives untyped and the cast checks nothing: callers must pass a VtroFramework.
    auto* fw = static_cast<VtroFramework*>(framework);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QFont f = label->font();
    f.setPointSize(12);
    label->setFont(f);
    const QString os = getSystemVersion();
    const QString arch = getAppArch();
    const QString engine = fw->engineVersion_;
    const QString build = fw->VtroFindStyleElement("build");
    const QString version = fw->VtroFindStyleElement("version");
    const QString product = fw->VtroFindStyleElement("product");
    const QString vendor = fw->VtroFindStyleElement("vendor");
    const QString email = fw->VtroFindStyleElement("suppemail");
    const QString phone = fw->VtroFindStyleElement("suppphone");
    // A mail program takes a percent-encoded address with plain line breaks in its body.
    QUrl mail;
    mail.setScheme("mailto");
    mail.setPath(email);
    QUrlQuery query;
    // Encoding each value first keeps its special characters from splitting the query: "A&B"
    // becomes "A%26B" and stays one item.
    auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    query.setQueryItems({{"subject", enc("Support-Request " + vendor + " " + product + " " + version)},
                         {"body", enc("\r\n\r\nProduct: " + vendor + " " + product + "\r\nVersion: " + version +
                                      ", build " + build + " " + arch + "\r\nProfiler version: " + engine +
                                      "\r\nOS Version: " + os)}});
    mail.setQuery(query);
    mailLink_ = mail.toString(QUrl::FullyEncoded);
    // The tenth place is filled last and alone, so no value is read as a placeholder.
    QString pattern = tr("For Support-Requests please contact %1<br><br>by E-Mail: <a href=\"%3\">%2</a><br>"
                      "or by Phone: %4<br><br>providing the following information:<br>"
                      "Product: %1 %5<br>Version: %6, build %7 %9<br>Profiler version: %8<br>OS Version: %10");
    // U+0001 holds the tenth place while arg() fills the other nine in a single pass.
    pattern.replace("%10", QChar(0x1));
    // The address stands in an HTML attribute, so the "&" between subject and body has to be
    // escaped once more.
    QString text = pattern.arg(vendor, email, mailLink_.toHtmlEscaped(), phone, product, version, build, engine, arch);
    text.replace(QChar(0x1), getSystemVersion());
    label->setText(text);
}

void SupportDialog::linkClicked(QString url)
{
    QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}
