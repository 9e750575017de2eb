/*
 * Posts one SOAP query for a product's version data and reduces the outcome to a number: 0 for a
 * usable reply, 2 for an unusable or too large one, 8 for a cancelled request, 9 for other network
 * errors. The constructor reads address, namespace and proxy settings once, under the settings
 * lock. VersionRequest() sends the message and starts the time-out, and checkReplySize() watches
 * the data arrive; the time-out and the size check can both abort the reply. Either way
 * versionRequestFinished() evaluates the result and emits finishedVersionRequest().
 */
#include "VanSOAPRequest.h"
#include "ProxyPassword.h"
#include "hvForkLocks.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QXmlStreamReader>

#include <mutex>

namespace {
int requestTimeoutMs = VanSOAPRequest::defaultTimeoutMs;
const char defaultNamespace[] = "http://vantoro.com/webservices";

// Takes the first match at any depth. The found flag tells a missing element from one with empty
// text, since both return an empty string. Names match as written, so a prefixed tag is not found
// by its bare name.
QString firstText(const QDomDocument& doc, const char* tag, bool* found = nullptr)
{
    QDomNodeList list = doc.elementsByTagName(QString::fromLatin1(tag));
    if (found)
        *found = !list.isEmpty();
    return list.isEmpty() ? QString() : list.at(0).toElement().text();
}
} // namespace

void VanSOAPRequest::setTimeoutMs(int ms) { requestTimeoutMs = ms; }
int VanSOAPRequest::timeoutMs() { return requestTimeoutMs; }

VanSOAPRequest::VanSOAPRequest()
{
    // Held to the end of the constructor, so it also covers the password read, which may change
    // the store.
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    QSettings store(QSettings::UserScope,
                    styleReader_.findStyleElement("vendor") + "." + styleReader_.findStyleElement("prefdomain"),
                    QStringLiteral("VtroFramework"));
    QString url = store.value("updateUrl").toString();
    if (url.isEmpty())
        url = styleReader_.findStyleElement("updateurl");
    serviceUrl_ = QUrl(url, QUrl::StrictMode);
    serviceNamespace_ = store.value("updateNamespace").toString();
    if (serviceNamespace_.isEmpty())
        serviceNamespace_ = styleReader_.findStyleElement("updatenamespace");
    if (serviceNamespace_.isEmpty())
        serviceNamespace_ = QString::fromLatin1(defaultNamespace);

    useProxy_ = store.value("puseproxy", false).toBool();
    if (!useProxy_)
        return;
    QString host = store.value("phost").toString();
    if (!host.isEmpty())
        proxy_.setHostName(host);
    QString port = store.value("pport").toString();
    if (!port.isEmpty()) {
        bool ok = false;
        uint n = port.toUInt(&ok, 10);
        // "8080" gives 8080; "abc" and "70000" give 0. Without the range test the cast would wrap
        // 70000 to 4464.
        proxy_.setPort(ok && n <= 65535 ? quint16(n) : 0);
    }
    if (store.value("plogin", false).toBool()) {
        QString user = store.value("puser").toString();
        if (!user.isEmpty())
            proxy_.setUser(user);
        QString password = VtroProxyPassword::read(store);
        if (!password.isEmpty())
            proxy_.setPassword(password);
    }
    // Anything but the exact text "SOCKS5", a missing entry included, means an HTTP proxy.
    proxy_.setType(store.value("ptype").toString() == "SOCKS5" ? QNetworkProxy::Socks5Proxy
                                                                : QNetworkProxy::HttpProxy);
}

VanSOAPRequest::~VanSOAPRequest() = default;

QByteArray VanSOAPRequest::requestMessage(const QString& ns, const QString& key, const QString& proId)
{
    QString m;
    m += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    m += "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n";
    m += "<soap:Body>\n";
    // The namespace stands inside an attribute; toHtmlEscaped() also escapes the double quote that
    // would end it.
    m += "<GetProductData xmlns=\"" + ns.toHtmlEscaped() + "\">\n";
    m += "<key>" + key.toHtmlEscaped() + "</key>\n";
    m += "<proId>" + proId.toHtmlEscaped() + "</proId>\n";
    m += "</GetProductData>\n";
    m += "</soap:Body>\n";
    m += "</soap:Envelope>\n";
    return m.toUtf8();
}

void VanSOAPRequest::VersionRequest(QString key, QString proId)
{
    manager_ = new QNetworkAccessManager(this);
    connect(manager_, &QNetworkAccessManager::finished, this, &VanSOAPRequest::versionRequestFinished);
    // NoProxy is set explicitly, since a manager without a proxy of its own would use the
    // application-wide one.
    if (useProxy_)
        manager_->setProxy(proxy_);
    else
        manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Only http and https addresses are asked; anything else fails like a network error.
    QUrl url = serviceUrl_;
    const QString scheme = url.scheme().toLower();
    // ".invalid" is a reserved domain that names no host, so a refused address still ends in
    // versionRequestFinished() and the caller gets a result.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        url = QUrl(QStringLiteral("http://invalid.invalid/"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", (serviceNamespace_ + "/GetProductData").toUtf8());
    // Redirections are not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = manager_->post(request, requestMessage(serviceNamespace_, key, proId));
    // The reply is held back in a buffer of the cap's size: a server that sends (or
    // announces) more is cut off instead of filling the memory.
    reply_->setReadBufferSize(maxReplyBytes + 1);
    // The headers allow an early stop when the announced length is too large; readyRead covers
    // replies that announce none.
    connect(reply_, &QNetworkReply::metaDataChanged, this, &VanSOAPRequest::checkReplySize);
    connect(reply_, &QNetworkReply::readyRead, this, &VanSOAPRequest::checkReplySize);
    timeoutTimer_ = new QTimer(this);
    timeoutTimer_->setSingleShot(true);
    connect(timeoutTimer_, &QTimer::timeout, this, &VanSOAPRequest::requestTimedOut);
    timeoutTimer_->start(requestTimeoutMs);
}

void VanSOAPRequest::checkReplySize()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    // Signals from a reply that is no longer the current one are ignored, and oversized_ keeps
    // abort() from being called twice.
    if (!reply || reply != reply_ || oversized_)
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // 262144 bytes still pass, 262145 do not. The read buffer is one byte larger than the cap so
    // that this excess can show.
    if ((length.isValid() && length.toLongLong() > maxReplyBytes) || reply->bytesAvailable() > maxReplyBytes) {
        // Has to be set before abort(), which emits finished: versionRequestFinished() then
        // reports 2 instead of 8.
        oversized_ = true;
        reply->abort();
    }
}

bool VanSOAPRequest::nestingWithin(const QByteArray& xml, int maxDepth)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // An element inside the root reaches depth 2, so it passes with maxDepth 2 and fails
            // with 1. Returning here leaves the rest of the text unread.
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed or empty text also ends the loop, but with an error set, and so gives false.
    return !reader.hasError();
}

int VanSOAPRequest::readReply(const QByteArray& body)
{
    // The text is parsed only within the caps and when its nesting is shallow: the
    // parsers' work stays small. The byte counts come first, since the nesting check is
    // itself a parse.
    QDomDocument doc;
    if (body.size() <= maxReplyBytes && body.count('<') <= maxReplyMarkup && body.count('=') <= maxReplyAttributes &&
        nestingWithin(body, maxReplyDepth))
        doc.setContent(body, false);
    bool found = false;
    // A body refused above leaves doc empty, so nothing is found and the result is 2.
    firstText(doc, "GetProductDataResult", &found);
    if (!found)
        return 2;
    bool has = false;
    QString t = firstText(doc, "ProDate", &has);
    // A missing element leaves its field as it was; an empty one clears it.
    if (has)
        proDate_ = t;
    t = firstText(doc, "ProFilename", &has);
    if (has)
        proFilename_ = t;
    t = firstText(doc, "ProVersion", &has);
    if (has) {
        int blank = t.indexOf(' ');
        // Cuts at the first blank: "1.2.3 beta" becomes "1.2.3". Without a blank, or with one at
        // the very start, the text stays whole.
        proVersion_ = blank >= 1 ? t.left(blank) : t;
    }
    return 0;
}

void VanSOAPRequest::versionRequestFinished(QNetworkReply* reply)
{
    // Deleted later because the reply may still be in the middle of emitting its signal.
    reply->deleteLater();
    if (reply == reply_)
        reply_ = nullptr;
    int result = 0;
    // Tested before the error, since the abort for size also leaves OperationCanceledError behind.
    if (oversized_) {
        result = 2;
    } else if (reply->error() != QNetworkReply::NoError) {
        result = reply->error() == QNetworkReply::OperationCanceledError ? 8 : 9;
    } else {
        // Reads up to one byte more than the cap, so that readReply() can still recognise a body
        // that is too large.
        result = readReply(reply->read(maxReplyBytes + 1));
    }
    // The time-out runs until the reply has been evaluated.
    if (timeoutTimer_) {
        timeoutTimer_->stop();
        timeoutTimer_->deleteLater();
        timeoutTimer_ = nullptr;
    }
    // Comes last, with reply and timer already cleared, because a receiver may run an event loop
    // in its slot, as UpdateDialog does.
    emit finishedVersionRequest(result);
}

void VanSOAPRequest::requestTimedOut()
{
    // The abort leads to versionRequestFinished() with result 8. Once a reply has finished, reply_
    // is null and nothing happens.
    if (reply_)
        reply_->abort();
}
