// Client of the maker's update web service: one GetProductData request per object.
#pragma once

#include "XMLController.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class VanSOAPRequest : public QObject {
    Q_OBJECT
public:
    VanSOAPRequest();
    ~VanSOAPRequest() override;

    void VersionRequest(QString key, QString proId);

    // The request message for these values (every inserted value XML-escaped).
    static QByteArray requestMessage(const QString& serviceNamespace, const QString& key,
                                     const QString& proId);
    static constexpr int defaultTimeoutMs = 15000;
    // A reply larger than this (256 KiB; a real one has a few hundred bytes) is dropped
    // without being read whole, and one nested deeper than maxReplyDepth elements is not
    // parsed: both give result 2.
    static constexpr qint64 maxReplyBytes = 256 * 1024;
    static constexpr int maxReplyDepth = 32;
    // Nor is one with more than maxReplyMarkup "<" (every element, comment or
    // declaration starts with one) or more than maxReplyAttributes "=" (every attribute
    // holds one): the XML readers' work grows faster than the text with the attributes
    // of one element. Counted on the bytes, before any parser sees them; a real reply has
    // about twenty and five.
    static constexpr qsizetype maxReplyMarkup = 512;
    static constexpr qsizetype maxReplyAttributes = 64;
    // Whether the XML text nests its elements at most maxDepth deep (read as a stream,
    // without recursion); false also for text that is not well-formed up to that point.
    static bool nestingWithin(const QByteArray& xml, int maxDepth);
    // Evaluates a reply's body: 0 when it holds "GetProductDataResult" (the fields found
    // are stored), 2 otherwise, also for a body above any of the caps or nested too deeply.
    int readReply(const QByteArray& body);
    // Time-out of every request made afterwards; the default unless a test changes it.
    static void setTimeoutMs(int ms);
    static int timeoutMs();

    // The service's address and namespace: the framework-wide settings "updateUrl" and
    // "updateNamespace", else the style elements "updateurl" and "updatenamespace".
    QUrl serviceUrl() const { return serviceUrl_; }
    QString serviceNamespace() const { return serviceNamespace_; }
    const QNetworkProxy& proxy() const { return proxy_; }
    bool usesProxy() const { return useProxy_; }

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QString proVersion_;
    QString proDate_;
    QString proFilename_;
    bool useProxy_ = false;
    QNetworkProxy proxy_;
    XMLController styleReader_;
    QTimer* timeoutTimer_ = nullptr;

signals:
    void finishedVersionRequest(int result);

public slots:
    void versionRequestFinished(QNetworkReply* reply);
    void requestTimedOut();

private:
    void checkReplySize();
    bool oversized_ = false;
    QUrl serviceUrl_;
    QString serviceNamespace_;
};
