// The update request against a local service, the update dialog, the proxy settings.
#include "FrameworkTestSupport.h"

#include "QtDialogs/ProxyDialog.h"
#include "QtDialogs/ProxyPassword.h"
#include "QtDialogs/UpdateDialog.h"
#include "QtDialogs/VanSOAPRequest.h"
#include "VtroFramework.h"
#include "Vtro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>
#include <QTextBlock>
#include <QTimer>
#include <functional>

namespace file_UpdateTest
{

namespace {

// A one-request-at-a-time HTTP service: records each request and answers it with the
// given status and body, or never answers.
class FakeService : public QObject {
public:
    // These settings are read when a request is complete, not when it arrives, so a test can
    // change them between two requests on the same service.
    int status = 200;
    // The request is still recorded and counted, but its socket stays open without an answer, so
    // the client has to end by its own time-out.
    bool silent = false;
    QByteArray claimedLength; // sent as Content-Length instead of the body's size

    QByteArray body;
    // Ends before the blank line, so the last header has no CRLF here; a search for a header with
    // its CRLF matches only when another header follows.
    QByteArray lastHead;
    QByteArray lastBody;
    // Counts complete requests, answered or not; a connection that sends half a request does not
    // show here.
    int requests = 0;

    FakeService()
    {
        // Port 0 lets the system pick a free port, which url() reads back, so test processes
        // running side by side do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server_.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
    }
    QString url() const { return QString("http://127.0.0.1:%1/svc").arg(server_.serverPort()); }

private:
    // Runs for each piece of data that arrives. It collects the pieces per socket and returns
    // early until the head and the announced body are there, then records the request and answers
    // it.
    void read(QTcpSocket* s)
    {
        // A reference into the hash: it is no longer valid after the remove below, so head and
        // body are copied out first.
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray head = buf.left(end);
        int length = 0;
        // The 15 characters skipped are "content-length:"; trimmed() also takes off the CR that
        // splitting at LF leaves. Without this header the length stays 0 and the request ends with
        // its head.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        // The 4 is the blank line's CRLF CRLF. A head of 100 bytes with a body of 20 is complete
        // at 124 bytes.
        if (buf.size() < end + 4 + length)
            return;
        lastHead = head;
        lastBody = buf.mid(end + 4, length);
        ++requests;
        buffers_.remove(s);
        if (silent)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/xml\r\n" +
                            "Content-Length: " +
                            (claimedLength.isEmpty() ? QByteArray::number(body.size()) : claimedLength) +
                            "\r\nConnection: close\r\n\r\n" + body;
        s->write(answer);
        // Qt sends what is still waiting to be written before it closes, so the answer is not cut
        // off here.
        s->disconnectFromHost();
    }
    QTcpServer server_;
    // Holds a socket's bytes only until its request is complete.
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Builds a well-formed reply whatever the two values contain: they are escaped, so a "<" in a
// version arrives as text of the element and not as markup.
QByteArray replyWith(const QString& version, const QString& file)
{
    return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><GetProductDataResponse><GetProductDataResult>"
           "<ProVersion>" + version.toHtmlEscaped().toUtf8() + "</ProVersion>"
           "<ProDate>2026-01-01</ProDate><ProFilename>" + file.toHtmlEscaped().toUtf8() + "</ProFilename>"
           "</GetProductDataResult></GetProductDataResponse></soap:Body></soap:Envelope>";
}

// The framework-wide store as the request and the update dialog name it: the style's
// "vendor" (empty here) and "prefdomain".
QSettings& requestStore()
{
    // The code under test opens the same store through objects of its own; within one process
    // QSettings objects on the same file share their values, so changes made here reach it.
    static QSettings store(QSettings::UserScope, ".test", "VtroFramework");
    return store;
}

// Each test gets a fresh service, with its own port and a request count of 0. The store and the
// request time-out outlive a test, so they are put back both before and after it.
class UpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Vtro_init());
        requestStore().clear();
        requestStore().setValue("updateUrl", service.url());
        // Holds the three characters that have to be escaped in the request's XML.
        requestStore().setValue("updateKey", "K<&>");
        requestStore().sync();
        VanSOAPRequest::setTimeoutMs(VanSOAPRequest::defaultTimeoutMs);
    }
    void TearDown() override
    {
        requestStore().clear();
        requestStore().sync();
        Vtro_setPrefsValue("checkUpdate", "", false);
        VanSOAPRequest::setTimeoutMs(VanSOAPRequest::defaultTimeoutMs);
    }
    // Runs one request and returns its result code (-1: no answer at all: the request ends
    // by its own time-out, so the ceiling is reached only by a hang).
    int runRequest(VanSOAPRequest& r, const QString& proId = "ORV-3")
    {
        // Made before the request starts, so that the count below covers every signal the request
        // sends.
        QSignalSpy spy(&r, &VanSOAPRequest::finishedVersionRequest);
        r.VersionRequest("K<&>", proId);
        // wait() looks for a signal that comes after it is called. A request that finished inside
        // VersionRequest would be missed and reported as -1, so its end, even a refusal, has to
        // come through the event loop.
        if (!spy.wait(VanSOAPRequest::timeoutMs() + 60000))
            return -1;
        EXPECT_EQ(spy.count(), 1);
        return spy.at(0).at(0).toInt();
    }
    FakeService service;
};

} // namespace

TEST_F(UpdateTest, RequestCarriesNineEscapedLinesAndTheSoapHeaders)
{
    service.body = replyWith("3.1.2", "f.dmg");
    VanSOAPRequest r;
    ASSERT_EQ(runRequest(r, "a&b<c"), 0);
    // The LF that ends the ninth line makes split() return a tenth, empty piece.
    QList<QByteArray> lines = service.lastBody.split('\n');
    ASSERT_EQ(lines.size(), 10);  // nine lines, each ended by LF
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_FALSE(service.lastBody.contains('\r'));
    EXPECT_EQ(lines[4], "<key>K&lt;&amp;&gt;</key>");
    EXPECT_EQ(lines[5], "<proId>a&amp;b&lt;c</proId>");
    // Header names are compared in lower case because HTTP ignores their case. The SOAPAction
    // check below uses the head as sent, since the case of its value counts.
    const QByteArray head = service.lastHead.toLower();
    EXPECT_TRUE(head.startsWith("post /svc "));
    EXPECT_TRUE(head.contains("content-type: text/xml; charset=utf-8\r\n")) << head.constData();
    EXPECT_TRUE(service.lastHead.contains(("SOAPAction: " + r.serviceNamespace() + "/GetProductData\r\n").toUtf8()));
}

TEST_F(UpdateTest, ResultCodesFollowTheReply)
{
    // 0 is a usable reply, 2 a reply without valid product data, 8 the time-out and 9 an error
    // from the network or the service. The version is cut at a later space ("3 beta" gives "3"),
    // but a leading space stays (" 3.1"). A redirect is not an error here: its empty body makes it
    // a 2.
    struct Case {
        int status;
        bool silent;
        QByteArray body;
        int result;
        QString version;
    } cases[] = {
        {200, false, replyWith("3.1.2 build x", "f"), 0, "3.1.2"},
        {200, false, replyWith(" 3.1", "f"), 0, " 3.1"},
        {200, false, replyWith("3 beta", "f"), 0, "3"},
        {200, false, replyWith("3.1.2", "f"), 0, "3.1.2"},
        {200, false, "not xml at all", 2, ""},
        {200, false, "<a><b/></a>", 2, ""},
        {500, false, "<soap:Fault/>", 9, ""},
        {302, false, "", 2, ""},
        {200, true, "", 8, ""},
    };
    for (const Case& c : cases) {
        // A service that never answers ends in the time-out, soon; one that answers has the
        // time a loaded machine needs to carry the request and its reply.
        VanSOAPRequest::setTimeoutMs(c.silent ? 300 : VanSOAPRequest::defaultTimeoutMs);
        service.status = c.status;
        service.silent = c.silent;
        service.body = c.body;
        // A new request for each case, so a version left from the case before cannot pass for this
        // one's.
        VanSOAPRequest r;
        EXPECT_EQ(runRequest(r), c.result) << c.body.constData();
        EXPECT_EQ(r.proVersion_, c.version);
    }
}

TEST_F(UpdateTest, NoServiceAddressFailsLikeANetworkError)
{
    EXPECT_EQ(VanSOAPRequest::defaultTimeoutMs, 15000);
    // An address that is not HTTP is refused with 9, the code an HTTP 500 gives, and the refusal
    // still arrives as a signal.
    requestStore().setValue("updateUrl", "file:///etc/passwd");
    requestStore().sync();
    VanSOAPRequest r;
    EXPECT_EQ(runRequest(r), 9);
}

TEST_F(UpdateTest, ProxyIsBuiltFromTheStoredSettings)
{
    // 40000 and 65535 need the full unsigned 16 bits. A port that is no number or is too large
    // becomes 0; 70000 must not wrap round to 4464. The type is matched with its case, so "socks5"
    // falls back to HTTP.
    struct Case {
        const char* port;
        const char* type;
        quint16 expectedPort;
        QNetworkProxy::ProxyType expectedType;
    } cases[] = {
        {"40000", "SOCKS5", 40000, QNetworkProxy::Socks5Proxy},
        {"abc", "socks5", 0, QNetworkProxy::HttpProxy},
        {"70000", "HTTP", 0, QNetworkProxy::HttpProxy},
        {"65535", "HTTP", 65535, QNetworkProxy::HttpProxy},
    };
    for (const Case& c : cases) {
        requestStore().setValue("puseproxy", true);
        requestStore().setValue("phost", "proxy.local");
        requestStore().setValue("pport", c.port);
        requestStore().setValue("ptype", c.type);
        requestStore().setValue("plogin", false);
        requestStore().setValue("puser", "u");
        requestStore().sync();
        // The proxy is already set up when the request is constructed, so the settings have to be
        // stored before this line.
        VanSOAPRequest r;
        EXPECT_TRUE(r.usesProxy());
        EXPECT_EQ(r.proxy().hostName(), "proxy.local");
        EXPECT_EQ(r.proxy().port(), c.expectedPort) << c.port;
        EXPECT_EQ(r.proxy().type(), c.expectedType) << c.type;
        EXPECT_TRUE(r.proxy().user().isEmpty());  // no login asked
    }
    requestStore().setValue("puseproxy", false);
    requestStore().sync();
    VanSOAPRequest direct;
    EXPECT_FALSE(direct.usesProxy());
}

// A reply above the size cap (sent or only announced) and one nested too deeply are
// refused as no valid reply, without being read whole or handed to the DOM parser.
TEST_F(UpdateTest, OversizedAndDeepRepliesAreRefused)
{
    const QByteArray valid = replyWith("9.9", "f.dmg");
    // Spaces after the root element are still valid XML, so the size alone can be the reason to
    // refuse this reply.
    const QByteArray padded = valid + QByteArray(VanSOAPRequest::maxReplyBytes, ' ');
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    // The innermost element holds a version that could be read, so an empty version below shows
    // that the reply was turned down before its data was taken.
    deep += "<GetProductDataResult><ProVersion>9.9</ProVersion></GetProductDataResult>";
    for (int i = 0; i < 5000; ++i)
        deep += "</a>";
    struct Case {
        QByteArray body;
        QByteArray claimed;
        int result;
    } cases[] = {
        {valid, "", 0},
        {padded, "", 2},
        {valid, "53687091200", 2}, // 50 GB announced
        {"<?xml version=\"1.0\"?>" + deep, "", 2},
    };
    for (const Case& c : cases) {
        service.body = c.body;
        // Set for each case: an empty value goes back to the body's true size, so the false length
        // does not leak into the next case.
        service.claimedLength = c.claimed;
        VanSOAPRequest r;
        EXPECT_EQ(runRequest(r), c.result) << c.body.size() << " " << c.claimed.constData();
        EXPECT_EQ(r.proVersion_, c.result == 0 ? "9.9" : "");
    }

    const struct {
        const char* xml;
        bool within;
    } depths[] = {{"<a><b><c/></b></a>", true}, {"<a><b><c><d/></c></b></a>", false}, {"<a><b>", false}, {"x", false}};
    // With a limit of 3, the element c at depth 3 is within and d at depth 4 is not. Text with
    // unclosed elements or with no element at all also counts as not within.
    for (const auto& d : depths)
        EXPECT_EQ(VanSOAPRequest::nestingWithin(d.xml, 3), d.within) << d.xml;
}

// Replies with many elements or attributes are refused on a count of their bytes, before
// a parser sees them (20,000 attributes of one element, 209 KB, would cost the parsers
// work that grows with the square of the count).
TEST_F(UpdateTest, RepliesWithTooMuchMarkupAreRefused)
{
    const QByteArray valid = replyWith("9.9", "f.dmg");
    // The reply already holds some "<" and "=", end tags and the XML declaration included. They
    // are subtracted below, so each pair of cases lands exactly on the limit and one above it.
    const qsizetype markup = valid.count('<');
    const qsizetype attributes = valid.count('=');
    auto withAttributes = [&](qsizetype n) {
        QByteArray extra;
        // The names are numbered because XML forbids the same attribute twice in an element; each
        // attribute adds exactly one "=".
        for (qsizetype i = 0; i < n; ++i)
            extra += " a" + QByteArray::number(i) + "=\"1\"";
        return QByteArray(valid).replace("<GetProductDataResponse>", "<GetProductDataResponse" + extra + ">");
    };
    auto withElements = [&](qsizetype n) {
        QByteArray extra;
        // An empty element adds a single "<", where a start and an end tag would add two.
        for (qsizetype i = 0; i < n; ++i)
            extra += "<x/>";
        return QByteArray(valid).replace("</GetProductDataResult>", extra + "</GetProductDataResult>");
    };
    const struct {
        QByteArray body;
        int result;
    } cases[] = {
        {withAttributes(VanSOAPRequest::maxReplyAttributes - attributes), 0},
        {withAttributes(VanSOAPRequest::maxReplyAttributes - attributes + 1), 2},
        {withAttributes(20000), 2},
        {withElements(VanSOAPRequest::maxReplyMarkup - markup), 0},
        {withElements(VanSOAPRequest::maxReplyMarkup - markup + 1), 2},
        {withElements(20000), 2},
    };
    for (const auto& c : cases) {
        VanSOAPRequest r;
        // Called directly, without the service: this checks the reading of a reply, not its
        // transfer.
        EXPECT_EQ(r.readReply(c.body), c.result) << c.body.size();
        EXPECT_EQ(r.proVersion_, c.result == 0 ? "9.9" : "");
    }
    // Each attribute takes 6 characters and the digits of its number, so 20000 of them make 208890
    // bytes. The next line shows this is still below the size cap.
    EXPECT_GT(withAttributes(20000).size(), 200 * 1000);
    EXPECT_LE(withAttributes(20000).size(), VanSOAPRequest::maxReplyBytes) << "refused by the count, not the size";
}

// A file name from the reply is one segment below "/files/": "../", "\\" and names made of
// dots cannot lead the link out of the download folder, even once a browser resolves it.
TEST_F(UpdateTest, DownloadLinkStaysInTheDownloadFolder)
{
    UpdateDialog d(nullptr, VtroFramework::instance());
    for (const char* name : {"../../etc/passwd", "..", ".", "a/../../b.dmg", "..\\..\\x.dmg", "%2e%2e/x"}) {
        const QUrl link = d.downloadUrl(QString::fromLatin1(name));
        // Resolves "." and ".." segments the way a browser would, while escapes stay as they are,
        // so an encoded slash is not taken for a separator.
        const QString path = link.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
        EXPECT_TRUE(path.startsWith("/files/")) << name << " -> " << path.toStdString();
        // Skips the 7 characters of "/files/"; what is left has to be a single segment.
        EXPECT_FALSE(path.mid(7).contains('/')) << name << " -> " << path.toStdString();
        // The first two fields of a path cut at "/" are the empty text before it and the first
        // folder, so "/files/x" gives "/files". The foreign base shows that the link's own path
        // decides.
        EXPECT_EQ(QUrl("http://h/base/").resolved(link).path(QUrl::FullyEncoded).section('/', 0, 1), "/files")
            << name;
    }
    EXPECT_EQ(d.downloadUrl("Orvik 3.1.dmg").path(QUrl::FullyEncoded), "/files/Orvik%203.1.dmg");
}

TEST(UpdateVersionTest, VersionsCompareAsNumbers)
{
    // Parts compare as numbers, so 1.10 is newer than 1.2 and 10.0 newer than 9.1, where text
    // order says the opposite. Missing parts count as zero. An empty latest version is not newer,
    // while an empty installed one is older than 1.0.
    struct Case {
        const char* installed;
        const char* latest;
        bool newer;
    } cases[] = {
        {"2.0.1", "2.0.2", true}, {"2.0.2", "2.0.2", false}, {"9.1", "10.0", true},
        {"10.0", "9.1", false},   {"1.2", "1.10", true},     {"2.0", "", false},
        {"2.0", "2.0.0", false},  {"", "1.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateDialog::isNewer(c.installed, c.latest), c.newer) << c.installed << " " << c.latest;
}

namespace {
// Runs an update check that is never shown ("checkUpdate" other than "0" and "1")
// and waits for its label.
QString labelAfterCheck(UpdateDialog& d, const QString& installed)
{
    Vtro_setPrefsValue("checkUpdate", "2", false);
    // Starts the request, so the caller has to set the service's reply before it calls this
    // helper.
    d.setParameters("Vantoro", "TestApp", installed, "", "ORV-3", false);
    // The label is shown when the check has its result. In a window that is never shown
    // isVisible() stays false, so it is the end of isHidden() that tells.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.label->isVisible() || !d.label->isHidden(); }, 60000));
    EXPECT_FALSE(d.isVisible());
    return d.label->text();
}
QString plain(const QString& rich)
{
    // Reads the label's rich text as the user would see it: tags vanish and escaped characters
    // come back as themselves.
    QTextDocument doc;
    doc.setHtml(rich);
    return doc.toPlainText();
}
QStringList anchors(const QString& rich)
{
    QTextDocument doc;
    doc.setHtml(rich);
    QStringList list;
    // Walks the pieces of equal format in each paragraph and takes the target of those that are
    // links, so a link counts only if the rich text parser sees one.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                list << it.fragment().charFormat().anchorHref();
    return list;
}
} // namespace

TEST_F(UpdateTest, NewerVersionOffersTheDownloadLink)
{
    service.body = replyWith("2.0.2", "TestApp 2.0.2.dmg");
    UpdateDialog d(nullptr, VtroFramework::instance());
    QString text = labelAfterCheck(d, "2.0.1");
    EXPECT_TRUE(plain(text).contains("Installed version: 2.0.1")) << text.toStdString();
    EXPECT_TRUE(plain(text).contains("Latest version: 2.0.2"));
    const QString host = QUrl(service.url()).host();
    // The link is built from the update service's own host and port, with the space of the file
    // name encoded.
    EXPECT_EQ(anchors(text), QStringList({QString("http://%1:%2/files/TestApp%202.0.2.dmg")
                                              .arg(host).arg(QUrl(service.url()).port())}));
    // A second dialog for the second check, so its label starts hidden and the wait cannot end on
    // the first result.
    UpdateDialog same(nullptr, VtroFramework::instance());
    service.body = replyWith("2.0.1", "x");
    EXPECT_EQ(plain(labelAfterCheck(same, "2.0.1")), "Vantoro TestApp is up-to-date.");
}

// A latest version that does not begin with a number is neither newer nor up to date.
TEST_F(UpdateTest, ALatestVersionWithoutANumberIsNotComparable)
{
    for (const char* latest : {"v3.0", "abc"}) {
        service.body = replyWith(latest, "x");
        UpdateDialog d(nullptr, VtroFramework::instance());
        const QString rich = labelAfterCheck(d, "2.0.1");
        const QString text = plain(rich);
        EXPECT_EQ(text, QString("The latest version of Vantoro TestApp (\"%1\") cannot be compared with the "
                                "installed version 2.0.1.")
                            .arg(latest))
            << text.toStdString();
        EXPECT_TRUE(anchors(rich).isEmpty());
    }
    // A number at the start is enough, whatever letters follow it.
    EXPECT_TRUE(UpdateDialog::isComparable("3.0rc1"));
    EXPECT_FALSE(UpdateDialog::isComparable(""));
}

TEST_F(UpdateTest, ReplyMarkupIsShownAsText)
{
    // The slash after "img" stands where a space would be: a version is cut at a space, which
    // would remove most of the tag before it reached the label. HTML parsers accept the slash as a
    // separator.
    service.body = replyWith("10.0<img/src=\"x.png\">", "<a href=\"file:///etc\">");
    UpdateDialog d(nullptr, VtroFramework::instance());
    QString text = labelAfterCheck(d, "2.0");
    EXPECT_TRUE(plain(text).contains("Latest version: 10.0<img/src=\"x.png\">")) << text.toStdString();
    EXPECT_FALSE(text.contains("<img"));
    QStringList links = anchors(text);
    // The quotes and brackets in the file name must neither break the link nor add another one.
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(links[0].startsWith(QUrl(service.url()).adjusted(QUrl::RemovePath).toString() + "/files/"))
        << links[0].toStdString();
    // The dialog's own link passes the check made before a download; another scheme or another
    // host does not.
    EXPECT_TRUE(d.isAllowedDownload(QUrl(links[0])));
    EXPECT_FALSE(d.isAllowedDownload(QUrl("file:///etc")));
    EXPECT_FALSE(d.isAllowedDownload(QUrl("http://elsewhere.example/files/x")));
}

TEST_F(UpdateTest, AutomaticCheckNeverBlocksAndStaysSilent)
{
    service.silent = true;
    // Long enough for the checks right after setParameters to run while the request is still open,
    // short enough not to hold up the test.
    VanSOAPRequest::setTimeoutMs(2000);
    Vtro_setPrefsValue("checkUpdate", "1", false);
    UpdateDialog d(nullptr, VtroFramework::instance());
    d.setParameters("Vantoro", "TestApp", "2.0", "", "ORV-3", false);
    // Returned with the request still open: nothing answered, nothing timed out yet.
    EXPECT_TRUE(d.label->isHidden());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.label->isHidden(); }, 60000));
    // The time-out fills the label but does not bring up the window.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.label->text(), "rTimeout");
}

TEST_F(UpdateTest, NoStoredCheckSendsNothing)
{
    Vtro_setPrefsValue("checkUpdate", "", false);
    UpdateDialog d(nullptr, VtroFramework::instance());
    d.setParameters("Vantoro", "TestApp", "2.0", "", "ORV-3", false);
    // With no stored choice setParameters does not even create a request.
    EXPECT_EQ(d.request_, nullptr);
    // The box starts unticked, so the first click stores "1" and the second "0".
    d.checkBox->click();
    EXPECT_STREQ(Vtro_getPrefsValue("checkUpdate", false), "1");
    d.checkBox->click();
    EXPECT_STREQ(Vtro_getPrefsValue("checkUpdate", false), "0");
}

namespace {
void fillProxy(ProxyDialog& d, const QString& host, const QString& port, const QString& user,
               const QString& password, bool login, int type)
{
    d.lineEditHost->setText(host);
    d.lineEditPort->setText(port);
    d.comboBoxType->setCurrentIndex(type);
    // A real click, so that whatever hangs on the click runs as it does for a user. It toggles the
    // box, hence the test of its state first.
    if (d.checkBoxNeedLogin->isChecked() != login)
        QTest::mouseClick(d.checkBoxNeedLogin, Qt::LeftButton);
    d.lineEditUser->setText(user);
    d.lineEditPassword->setText(password);
}
} // namespace

TEST_F(UpdateTest, ProxyOkStoresTheProxyAndKeepsThePasswordOutOfTheFile)
{
    // Holds letters beyond ASCII and a euro sign beyond Latin-1, so a conversion to a narrower
    // character set on the way would show.
    const QString password = QString::fromUtf8("pässwörd€9");
    {
        ProxyDialog d(nullptr, &requestStore());
        fillProxy(d, "proxy.local", "3128", "me", password, true, 1);
        EXPECT_TRUE(d.lineEditUser->isEnabled());
        d.pOK();
    }
    // Writes the values out, because the file itself is read below.
    requestStore().sync();
    EXPECT_TRUE(requestStore().value("puseproxy").toBool());
    EXPECT_EQ(requestStore().value("phost").toString(), "proxy.local");
    EXPECT_EQ(requestStore().value("pport").toString(), "3128");
    EXPECT_EQ(requestStore().value("ptype").toString(), "SOCKS5");
    EXPECT_TRUE(requestStore().value("plogin").toBool());
    EXPECT_EQ(requestStore().value("puser").toString(), "me");
    EXPECT_FALSE(requestStore().contains("ppassword"));
    QFile file(requestStore().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(password.toUtf8()));
    // Key ring, or this session's memory when no key ring answers.
    EXPECT_EQ(VtroProxyPassword::read(requestStore()), password);
    // A new dialog fills its fields from the stored settings, the password included.
    ProxyDialog again(nullptr, &requestStore());
    EXPECT_EQ(again.lineEditPassword->text(), password);
    EXPECT_EQ(again.comboBoxType->currentText(), "SOCKS5");
    VanSOAPRequest r;
    // With the login stored as wanted, the request's proxy carries user and password.
    EXPECT_EQ(r.proxy().password(), password);
    EXPECT_EQ(r.proxy().user(), "me");
}

TEST_F(UpdateTest, ProxyOkWithoutPortOnlySwitchesTheProxyOff)
{
    requestStore().setValue("puseproxy", true);
    requestStore().setValue("phost", "old.host");
    requestStore().setValue("pport", "8080");
    requestStore().setValue("ptype", "bogus");
    requestStore().sync();
    {
        ProxyDialog d(nullptr, &requestStore());
        // A stored type the dialog does not know is shown as HTTP.
        EXPECT_EQ(d.comboBoxType->currentText(), "HTTP");
        // Every field but the port is filled, so the missing port is what keeps the new values
        // from being stored.
        fillProxy(d, "new.host", "", "x", "y", true, 1);
        d.pOK();
    }
    EXPECT_FALSE(requestStore().value("puseproxy").toBool());
    EXPECT_EQ(requestStore().value("phost").toString(), "old.host");
    EXPECT_EQ(requestStore().value("pport").toString(), "8080");
    // The login was ticked in the dialog, yet its key is absent: nothing but the switch was
    // written.
    EXPECT_FALSE(requestStore().contains("plogin"));
    ProxyDialog cancel(nullptr, &requestStore());
    // Switched on again after the dialog was made, so the false below can only have been stored by
    // pCancel.
    requestStore().setValue("puseproxy", true);
    cancel.pCancel();
    EXPECT_FALSE(requestStore().value("puseproxy").toBool());
    EXPECT_EQ(requestStore().value("phost").toString(), "old.host");
}

TEST_F(UpdateTest, OldScrambledPasswordIsReadOnceAndRemoved)
{
    const QString password = QString::fromUtf8("ninechars\xc3\xa9");
    // Encoding and decoding must return the same text, the last letter beyond ASCII included.
    EXPECT_EQ(VtroProxyPassword::legacyDecode(VtroProxyPassword::legacyEncode(password)), password);
    EXPECT_EQ(VtroProxyPassword::legacyDecode(QByteArray()), "");
    requestStore().setValue("ppassword", VtroProxyPassword::legacyEncode(password));
    requestStore().setValue("plogin", true);
    requestStore().sync();
    // Constructing the dialog is enough to take the password over and delete its old key; no
    // button is pressed.
    ProxyDialog d(nullptr, &requestStore());
    EXPECT_EQ(d.lineEditPassword->text(), password);
    requestStore().sync();
    EXPECT_FALSE(requestStore().contains("ppassword"));
}

namespace {
// Waits for a modal dialog of the given class and hands it to act (on the event loop).
template <class D>
void whenModal(std::function<void(D*)> act)
{
    // Has to be called before the line that opens the dialog, since that line blocks until the
    // dialog closes; the timer fires in the dialog's own event loop. It deletes itself once it has
    // found its dialog and keeps polling until then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before act runs: act may wait on the event loop, and the timer would then
            // call it a second time for the same dialog.
            poll->stop();
            poll->deleteLater();
            act(d);
        }
    });
    poll->start(20);
}
} // namespace

TEST_F(UpdateTest, ForcedCheckShowsTheTimeOut)
{
    service.silent = true;
    // Long enough for a loaded machine to carry the request to the service, which then
    // never answers.
    VanSOAPRequest::setTimeoutMs(5000);
    QString shown;
    whenModal<UpdateDialog>([&](UpdateDialog* d) {
        (void)QTest::qWaitFor([d] { return !d->label->isHidden(); }, 60000);
        // The text is copied before the click, because the click ends the dialog and lets
        // Vtro_searchUpdate return.
        shown = d->label->text();
        d->okButton->click();
    });
    Vtro_searchUpdate();  // returns once the dialog is closed
    EXPECT_EQ(shown, "rTimeout");
    EXPECT_GE(service.requests, 1);
}

TEST_F(UpdateTest, ProxyBoxSendsAgainWithTheStoredSettings)
{
    service.body = replyWith("2.0", "f");
    Vtro_setPrefsValue("checkUpdate", "2", false);
    // Stored before the dialog is made, which sets its proxy box from it.
    requestStore().setValue("puseproxy", true);
    requestStore().sync();
    UpdateDialog d(nullptr, VtroFramework::instance());
    // Unticked here, the click below would open a proxy dialog that no one closes.
    ASSERT_TRUE(d.checkBox_2->isChecked());
    d.setParameters("Vantoro", "TestApp", "2.0", "", "ORV-3", false);
    // Kept only to compare addresses: after the click below it is not used to reach the old
    // request.
    VanSOAPRequest* first = d.request_;
    d.checkBox_2->click();  // untick: no dialog, a new request without proxy
    EXPECT_FALSE(requestStore().value("puseproxy").toBool());
    EXPECT_NE(d.request_, first);
    EXPECT_FALSE(d.request_->usesProxy());
    // Ticking opens the proxy dialog; its Cancel leaves the box unticked.
    whenModal<ProxyDialog>([](ProxyDialog* p) { p->pCancel(); });
    // The click returns only after the proxy dialog has closed, so its handler is set up on the
    // line before.
    d.checkBox_2->click();
    EXPECT_FALSE(d.checkBox_2->isChecked());
    // Closing it by Escape keeps the box ticked and the stored settings.
    whenModal<ProxyDialog>([](ProxyDialog* p) { QTest::keyClick(p, Qt::Key_Escape); });
    d.checkBox_2->click();
    EXPECT_TRUE(d.checkBox_2->isChecked());
    // The two requests without a proxy reach the service; the others go to the
    // stored proxy, which has no host.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.requests >= 2; }, 60000));
}

// No update service named anywhere (the shipped style names none): the forced check says
// so at once and sends nothing; the automatic one stays silent.
TEST_F(UpdateTest, NoServiceSetUpIsSaidPlainly)
{
    // The key is removed, not emptied, so the lookup goes on to the style.
    requestStore().remove("updateUrl");
    requestStore().sync();
    // A service named by the style would be asked instead, and the rest of the test would prove
    // nothing.
    ASSERT_TRUE(VanSOAPRequest().serviceUrl().isEmpty()) << "the test style names no service";
    QString shown;
    whenModal<UpdateDialog>([&](UpdateDialog* d) {
        (void)QTest::qWaitFor([d] { return !d->label->isHidden(); }, 60000);
        shown = d->label->text();
        d->okButton->click();
    });
    Vtro_searchUpdate();
    EXPECT_EQ(shown, "rNoService");
    // The local service is still listening, so a request sent to it would be counted here.
    EXPECT_EQ(service.requests, 0);

    // Automatic: nothing shown.
    Vtro_setPrefsValue("checkUpdate", "1", false);
    UpdateDialog automatic(nullptr, VtroFramework::instance());
    automatic.setParameters("V", "P", "1.0", "", "ORV-3", false);
    // The message may come after setParameters has returned, so the label is waited for, as with a
    // real request.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !automatic.label->isHidden(); }, 60000));
    EXPECT_FALSE(automatic.isVisible());
    EXPECT_EQ(automatic.label->text(), "rNoService");
}

} // namespace file_UpdateTest
