#include "LoopbackPeer.h"
#include "net/ApiClient.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestStudio.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using velmo::ApiClient;
using velmo::ApiResult;
using velmo::studio::Fault;
using velmo::test::closedPort;
using velmo::test::headerOf;
using velmo::test::LogCapture;
using velmo::test::LoopbackPeer;
using velmo::test::TestStudio;

namespace {

const QString unreachable =
    u"Unable to connect to the Velmo Games servers. Check your internet connection and try again."_s;
const QString insecure = u"The secure connection to the Velmo Games servers could not be verified. This can be caused "
                         "by antivirus software or a proxy inspecting traffic."_s;
const QString blockedByProxy =
    u"The connection was blocked by a proxy server. Check your network settings and try again."_s;
const QString denied = u"Access to this Velmo Games service was denied."_s;
const QString notFound = u"The requested Velmo Games service could not be found. The launcher may need updating."_s;
const QString serverTrouble =
    u"The Velmo Games servers are not responding correctly right now. Please try again shortly."_s;
const QString rejected = u"The Velmo Games servers rejected the request."_s;
const QString outOfReach = u"Unable to reach the Velmo Games servers."_s;
const QString unexpected = u"The Velmo Games servers returned an unexpected response."_s;

/// Loopback addresses never go through a proxy. This one does, and only the proxy would look the name up.
const QUrl proxiedUrl(u"https://api.velmogames.example/v1/news"_s);

/// What one request came to.
class Outcome {
public:
    ApiClient::Callback callback()
    {
        return [this](const ApiResult &result) {
            ++calls_;
            result_ = result;
        };
    }

    int calls() const { return calls_; }
    const ApiResult &result() const { return result_; }

    /// Waits for the callback; false also when it runs a second time.
    bool arrives()
    {
        const bool came = QTest::qWaitFor([this] { return calls_ > 0; }, 60000);
        QCoreApplication::processEvents();
        return came && calls_ == 1;
    }

private:
    int calls_ = 0;
    ApiResult result_;
};

QByteArray http(const QByteArray &status, const QByteArray &body = {}, const QByteArray &headers = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

QString errorDetail(const QString &text, int error, int status, const QUrl &url)
{
    return u"%1 (Qt error %2, HTTP %3) for %4"_s.arg(text, QString::number(error), QString::number(status),
                                                     url.toString());
}

/// Reaches what Qt lets only a reply itself do.
class ReplyAccess : public QNetworkReply {
public:
    using QNetworkReply::setAttribute;
    using QNetworkReply::setError;
};

/// Lets the one reply in flight of \a client end with \a error, as a line does that loopback cannot be.
void endReply(ApiClient &client, QNetworkReply::NetworkError error, int httpStatus = 0)
{
    auto *const reply = client.findChild<QNetworkReply *>();
    if (!reply) {
        qFatal("No request is in flight");
    }
    (reply->*(&ReplyAccess::setError))(error, u"It is so"_s);
    if (httpStatus != 0) {
        (reply->*(&ReplyAccess::setAttribute))(QNetworkRequest::HttpStatusCodeAttribute, httpStatus);
    }
    emit reply->finished();
}

/// A reply as long as its connection lasts.
const QByteArray openEnded = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
constexpr int windowMs = 600'000;

/// Lets the ten minutes end in which the one reply in flight of \a client must bring its share.
void endWindow(ApiClient &client)
{
    const QList<QTimer *> timers = client.findChildren<QTimer *>();
    const auto window =
        std::find_if(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->interval() == windowMs; });
    if (window == timers.end() || !(*window)->isActive()) {
        qFatal("No window of ten minutes is running");
    }
    QTimerEvent end((*window)->timerId());
    QCoreApplication::sendEvent(*window, &end);
}

/// A client that holds back a GET and a POST.
struct HeldRequests {
    explicit HeldRequests(const QString &url)
    {
        client.hold();
        client.getJson(url, get.callback());
        client.postJson(url, {}, post.callback());
    }

    Outcome get;
    Outcome post;
    ApiClient client;
};

/// What is wrong with the result of a request whose server cannot be reached; empty when nothing is.
QString problemWithUnreachable(const ApiResult &result, const QString &detail)
{
    const bool isTold = !result.ok && result.offline && result.message == unreachable && result.httpStatus == 0;
    return isTold && result.detail == detail ? QString()
                                             : u"ok %1, offline %2, HTTP %3: %4 [%5]"_s.arg(result.ok)
                                                   .arg(result.offline)
                                                   .arg(result.httpStatus)
                                                   .arg(result.message, result.detail);
}

} // namespace

class tst_ApiClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resultBeginsAsAnEmptyFailure();

    void unusableAddressIsRefused_data();
    void unusableAddressIsRefused();
    void refusalOfAClientThatIsGoneIsDropped();
    void upperCaseSchemeIsAccepted();

    void callbackRunsOnceAndAfterTheCall();
    void requestNamesTheLauncherAndShunsCaches();
    void requestStaysWithHttp1();
    void noPasswordReachesTheLog_data();
    void noPasswordReachesTheLog();
    void refusedAddressIsToldWithoutItsPassword_data();
    void refusedAddressIsToldWithoutItsPassword();
    void getIsLoggedBeforeAndAfter();
    void logLineComesBeforeTheCallback_data();
    void logLineComesBeforeTheCallback();
    void repliesAreDeletedWhenTheyHaveEnded();
    void postSendsCompactJson();
    void postIsLoggedBeforeButNotAfter();
    void failedPostIsLogged();
    void postDecodesFailuresLikeAGet();

    void httpErrorsHaveTheirWording_data();
    void httpErrorsHaveTheirWording();
    void everyErrorHasItsWording_data();
    void everyErrorHasItsWording();
    void errorDecidesBeforeTheStatus_data();
    void errorDecidesBeforeTheStatus();
    void refusedConnectionIsUnreachable();
    void replyThatIsNoneIsUnreachable_data();
    void replyThatIsNoneIsUnreachable();
    void untrustedServerIsInsecure();
    void proxyErrorsHaveTheirWording_data();
    void proxyErrorsHaveTheirWording();
    void proxyThatHangsUpIsWaitedForInVain();
    void refusedProxyConnectionIsOffline();
    void proxyThatDoesNotFitBlocksTheConnection();
    void silenceEndsTheRequestAfterTenSeconds();
    void silenceAfterHeadersLeavesTheStatusToDecide();
    void replyThatWouldFillMemoryIsGivenUp_data();
    void replyThatWouldFillMemoryIsGivenUp();
    void replyMayHold256Mebibytes();
    void archiveBombIsGivenUp();
    void replyThatBringsTooLittleInTenMinutesIsGivenUp_data();
    void replyThatBringsTooLittleInTenMinutesIsGivenUp();
    void slowReplyGoesOnWhileItBringsEnough();
    void trickleAfterAGoodBeginningIsGivenUp();

    void objectOfAnyKindIsTaken_data();
    void objectOfAnyKindIsTaken();
    void bodyThatIsNoObjectIsUnexpected_data();
    void bodyThatIsNoObjectIsUnexpected();
    void errorBodyIsKeptWhenItIsAnObject_data();
    void errorBodyIsKeptWhenItIsAnObject();

    void redirectWithinHttpsIsFollowed();
    void redirectToHttpIsRefused();
    void endlessRedirectIsOutOfReach();

    void cancellingNothingDoesNothing();
    void cancelledRequestsFailOnceEach();
    void cancelledPostFailsToo();
    void requestThatHasEndedIsNotCancelled();
    void requestThatEndsIsOutOfReachOfItsOwnCallback();
    void refusalOutlivesCancelling();
    void requestMadeWhileCancellingGoesOn();
    void destructionCancels();

    void heldRequestsLeaveInTheirOrderAtTheRelease();
    void cancelledHeldRequestFailsLikeOneThatLeft();
    void cancelledHeldRequestNeverLeaves();
    void heldRequestFailsWithTheClientThatGoes();

private:
    static ApiResult get(const QUrl &url);
    static QString closedAddress() { return u"https://127.0.0.1:%1/api"_s.arg(closedPort()); }

    const QSslConfiguration untrusting_ = QSslConfiguration::defaultConfiguration();
    std::unique_ptr<TestStudio> studio_;
    std::optional<LogCapture> log_;
};

void tst_ApiClient::init()
{
    studio_ = std::make_unique<TestStudio>();
    log_.emplace();
}

void tst_ApiClient::cleanup()
{
    studio_.reset();
    log_.reset();
}

ApiResult tst_ApiClient::get(const QUrl &url)
{
    ApiClient client;
    Outcome outcome;
    client.getJson(url.toString(), outcome.callback());
    if (!outcome.arrives()) {
        QTest::qFail("The callback did not run exactly once", __FILE__, __LINE__);
    }
    return outcome.result();
}

void tst_ApiClient::resultBeginsAsAnEmptyFailure()
{
    const ApiResult result;
    QVERIFY(!result.ok);
    QVERIFY(result.data.isEmpty());
    QVERIFY(result.message.isEmpty());
    QVERIFY(result.detail.isEmpty());
    QVERIFY(!result.offline);
    QCOMPARE(result.httpStatus, 0);
}

void tst_ApiClient::unusableAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("post");

    const QList<std::pair<const char *, QString>> addresses = {
        {"null", QString()},
        {"empty", u""_s},
        {"http", u"http://127.0.0.1/api"_s},
        {"upper-case http", u"HTTP://127.0.0.1/api"_s},
        {"ftp", u"ftp://127.0.0.1/api"_s},
        {"httpss", u"httpss://127.0.0.1/api"_s},
        {"no scheme", u"127.0.0.1/api"_s},
        {"relative", u"/api"_s},
        {"blank", u" "_s},
        {"malformed host", u"https://[127.0.0.1/api"_s},
        {"malformed port", u"https://127.0.0.1:port/api"_s},
        {"placeholder in the address", u"http://127.0.0.1/%1/%20"_s},
    };
    for (const auto &[name, address] : addresses) {
        QTest::addRow("%s, GET", name) << address << false;
        QTest::addRow("%s, POST", name) << address << true;
    }
}

void tst_ApiClient::unusableAddressIsRefused()
{
    QFETCH(QString, address);
    QFETCH(bool, post);
    ApiClient client;
    Outcome outcome;
    if (post) {
        client.postJson(address, {{u"a"_s, 1}}, outcome.callback());
    } else {
        client.getJson(address, outcome.callback());
    }
    QCOMPARE(outcome.calls(), 0);
    QCoreApplication::processEvents(); // no delay: the first turn of the event loop brings it
    QCOMPARE(outcome.calls(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls(), 1);

    const ApiResult result = outcome.result();
    QVERIFY(!result.ok);
    QVERIFY(result.data.isEmpty());
    QCOMPARE(result.httpStatus, 0);
    if (address.isEmpty()) {
        QCOMPARE(result.message, u"No Velmo Games service address is configured for this build."_s);
        QCOMPARE(result.detail, u"Empty endpoint in the game profile."_s);
        QVERIFY(result.offline);
        QCOMPARE(log_->texts(), QStringList());
    } else {
        QCOMPARE(result.message, u"The launcher refused to contact an insecure service address."_s);
        QCOMPARE(result.detail, QString(u"Rejected non-HTTPS or malformed URL: "_s + address));
        QVERIFY(!result.offline);
        QCOMPARE(log_->lines().size(), 1);
        QVERIFY(log_->contains(QtWarningMsg, u"velmo.net"_s, u'"' + result.detail + u'"'));
    }
}

void tst_ApiClient::refusalOfAClientThatIsGoneIsDropped()
{
    Outcome outcome;
    {
        ApiClient client;
        client.getJson({}, outcome.callback());
    }
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls(), 0);
}

void tst_ApiClient::upperCaseSchemeIsAccepted()
{
    studio_->server().setDocument(u"/api"_s, R"({"answer":42})");
    ApiClient client;
    Outcome outcome;
    client.getJson(studio_->url(u"/api"_s).toString().replace(u"https"_s, u"HTTPS"_s), outcome.callback());
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
    QCOMPARE(outcome.result().data, (QJsonObject{{u"answer"_s, 42}}));
}

void tst_ApiClient::callbackRunsOnceAndAfterTheCall()
{
    studio_->server().setDocument(u"/api"_s, R"({"answer":42})");
    ApiClient client;
    Outcome outcome;
    QThread *thread = nullptr;
    client.getJson(studio_->url(u"/api"_s).toString(), [&outcome, &thread](const ApiResult &result) {
        thread = QThread::currentThread();
        outcome.callback()(result);
    });
    QCOMPARE(outcome.calls(), 0);
    QVERIFY(outcome.arrives());
    QCOMPARE(thread, QCoreApplication::instance()->thread());
    const ApiResult result = outcome.result();
    QVERIFY(result.ok);
    QCOMPARE(result.httpStatus, 200);
    QVERIFY(result.message.isEmpty());
    QVERIFY(result.detail.isEmpty());
    QVERIFY(!result.offline);

    // Nor does anything that comes later call it again.
    client.cancelAll();
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls(), 1);
}

void tst_ApiClient::requestNamesTheLauncherAndShunsCaches()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", "{}")));
    ApiClient client;
    Outcome outcome;
    client.getJson(peer.url(u"/api"_s).toString(), outcome.callback());
    const auto *reply = client.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QCOMPARE(reply->request().transferTimeout(), 10000);
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
    QCOMPARE(peer.requests().size(), 1);
    const QByteArray request = peer.requests().first();
    QVERIFY(request.startsWith("GET /api HTTP/1.1\r\n"));
    QCOMPARE(headerOf(request, "User-Agent"), QByteArray("VelmoLauncher/0.1.0"));
    QCOMPARE(headerOf(request, "Cache-Control"), QByteArray("no-cache"));
}

void tst_ApiClient::requestStaysWithHttp1()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", "{}")), LoopbackPeer::TlsWithHttp2);
    ApiClient client;
    Outcome outcomes[2];
    client.getJson(peer.url(u"/api"_s).toString(), outcomes[0].callback());
    QVERIFY(outcomes[0].arrives());
    QVERIFY2(outcomes[0].result().ok, qPrintable(outcomes[0].result().detail));
    QVERIFY(peer.negotiatedProtocol() != QSslConfiguration::ALPNProtocolHTTP2);
    client.postJson(peer.url(u"/api"_s).toString(), {}, outcomes[1].callback());
    QVERIFY(outcomes[1].arrives());
    QVERIFY2(outcomes[1].result().ok, qPrintable(outcomes[1].result().detail));
    QVERIFY(peer.negotiatedProtocol() != QSslConfiguration::ALPNProtocolHTTP2);
    QCOMPARE(peer.requests().size(), 2);
}

void tst_ApiClient::noPasswordReachesTheLog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("post");
    for (const bool post : {false, true}) {
        const char *const verb = post ? "POST" : "GET";
        QTest::addRow("%s, answered", verb) << u"/api"_s << post;
        QTest::addRow("%s, not found", verb) << u"/missing"_s << post;
        QTest::addRow("%s, redirected to what is not found", verb) << u"/moved"_s << post;
    }
}

void tst_ApiClient::noPasswordReachesTheLog()
{
    QFETCH(const QString, path);
    QFETCH(const bool, post);
    const auto withPassword = [this](const QString &of) {
        QUrl url = studio_->url(of);
        url.setUserInfo(u"player:sec%2Fret"_s);
        return url.toString();
    };
    QVERIFY(withPassword(path).contains(u"ret@"_s));
    studio_->server().setDocument(u"/api"_s, "{}");
    studio_->server().addFault(u"/moved"_s, {.kind = Fault::Redirect, .location = withPassword(u"/missing"_s)});
    ApiClient client;
    Outcome outcome;
    if (post) {
        client.postJson(withPassword(path), {}, outcome.callback());
    } else {
        client.getJson(withPassword(path), outcome.callback());
    }
    QVERIFY(outcome.arrives());
    const QString told = log_->texts().join(u'\n') + outcome.result().detail;
    QVERIFY2(!told.contains(u"player"_s) && !told.contains(u"ret"_s), qPrintable(told));
    QVERIFY2(log_->texts().first().contains(u'"' + studio_->url(path).toString() + u'"'), qPrintable(told));
}

void tst_ApiClient::refusedAddressIsToldWithoutItsPassword_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("told");
    QTest::newRow("http") << u"http://player:secret@h.example/api"_s << u"http://h.example/api"_s;
    QTest::newRow("malformed") << u"https://player:sec/ret@h.example/api"_s << u"https://h.example/api"_s;
    QTest::newRow("no scheme") << u"player:secret@h.example/api"_s << u"player:h.example/api"_s;
}

void tst_ApiClient::refusedAddressIsToldWithoutItsPassword()
{
    QFETCH(const QString, address);
    QFETCH(const QString, told);
    ApiClient client;
    Outcome outcome;
    client.getJson(address, outcome.callback());
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().detail, u"Rejected non-HTTPS or malformed URL: "_s + told);
    QCOMPARE(log_->texts(), QStringList(u"WARN velmo.net: \"%1\""_s.arg(outcome.result().detail)));
}

void tst_ApiClient::getIsLoggedBeforeAndAfter()
{
    const QByteArray body = R"({ "answer": 42 })";
    studio_->server().setDocument(u"/api/v1/news"_s, body);
    const QString address = studio_->url(u"/api/v1/news"_s).toString();
    ApiClient client;
    Outcome outcome;
    client.getJson(address, outcome.callback());
    const QStringList begun = {u"INFO velmo.net: GET \"%1\""_s.arg(address)};
    QCOMPARE(log_->texts(), begun);
    QVERIFY(outcome.arrives());
    QCOMPARE(log_->texts(), begun + QStringList{u"INFO velmo.net: OK \"%1\" 16 bytes"_s.arg(address)});
    QCOMPARE(body.size(), 16);
}

void tst_ApiClient::logLineComesBeforeTheCallback_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("GET that succeeds") << false << QByteArray("200 OK") << u"INFO velmo.net: OK "_s;
    QTest::newRow("GET that fails") << false << QByteArray("404 Not Found") << u"WARN velmo.net: Request failed: "_s;
    QTest::newRow("POST that fails") << true << QByteArray("404 Not Found") << u"WARN velmo.net: Request failed: "_s;
}

void tst_ApiClient::logLineComesBeforeTheCallback()
{
    QFETCH(bool, post);
    QFETCH(QByteArray, status);
    QFETCH(QString, line);
    LoopbackPeer peer(LoopbackPeer::reply(http(status, "{}")));
    ApiClient client;
    Outcome outcome;
    QString lastLine;
    const auto callback = [&](const ApiResult &result) {
        lastLine = log_->texts().last();
        outcome.callback()(result);
    };
    if (post) {
        client.postJson(peer.url(u"/api"_s).toString(), {}, callback);
    } else {
        client.getJson(peer.url(u"/api"_s).toString(), callback);
    }
    QVERIFY(outcome.arrives());
    QVERIFY2(lastLine.startsWith(line), qPrintable(lastLine));
}

void tst_ApiClient::repliesAreDeletedWhenTheyHaveEnded()
{
    studio_->server().setDocument(u"/api"_s, "{}");
    ApiClient client;
    for (const QString &path : {u"/api"_s, u"/missing"_s}) {
        Outcome outcome;
        client.getJson(studio_->url(path).toString(), outcome.callback());
        const QPointer<QNetworkReply> reply = client.findChild<QNetworkReply *>();
        QVERIFY(reply);
        QVERIFY(outcome.arrives());
        QTRY_VERIFY(!reply);
    }
}

void tst_ApiClient::postSendsCompactJson()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", R"({"welcome":true})")));
    ApiClient client;
    Outcome outcome;
    client.postJson(peer.url(u"/api/session"_s).toString(),
                    {{u"name"_s, u"Größe"_s}, {u"list"_s, QJsonArray{1, 2}}, {u"nested"_s, QJsonObject{{u"a"_s, {}}}}},
                    outcome.callback());
    const auto *reply = client.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QCOMPARE(reply->request().attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
             int(QNetworkRequest::AlwaysNetwork));
    QCOMPARE(reply->request().transferTimeout(), 10000);
    QCOMPARE(outcome.calls(), 0);
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
    QCOMPARE(outcome.result().data, (QJsonObject{{u"welcome"_s, true}}));
    QCOMPARE(peer.requests().size(), 1);
    const QByteArray request = peer.requests().first();
    QVERIFY(request.startsWith("POST /api/session HTTP/1.1\r\n"));
    QCOMPARE(headerOf(request, "User-Agent"), QByteArray("VelmoLauncher/0.1.0"));
    QCOMPARE(headerOf(request, "Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.sliced(request.indexOf("\r\n\r\n") + 4), QByteArray("{\"list\":[1,2],\"name\":\"Gr\xc3\xb6\xc3\x9f"
                                                                         "e\",\"nested\":{\"a\":null}}"));
}

void tst_ApiClient::postIsLoggedBeforeButNotAfter()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", "{}")));
    const QString address = peer.url(u"/api"_s).toString();
    ApiClient client;
    Outcome outcome;
    client.postJson(address, {{u"a"_s, 1}}, outcome.callback());
    const QStringList expected = {u"INFO velmo.net: POST \"%1\" 7 bytes"_s.arg(address)};
    QCOMPARE(log_->texts(), expected);
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
    QCOMPARE(log_->texts(), expected);
}

void tst_ApiClient::failedPostIsLogged()
{
    const QString address = closedAddress();
    ApiClient client;
    Outcome outcome;
    client.postJson(address, {}, outcome.callback());
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().detail, errorDetail(u"Connection refused"_s, 1, 0, QUrl(address)));
    const QStringList expected = {
        u"INFO velmo.net: POST \"%1\" 2 bytes"_s.arg(address),
        u"WARN velmo.net: Request failed: \"%1\""_s.arg(outcome.result().detail),
    };
    QCOMPARE(log_->texts(), expected);
}

void tst_ApiClient::postDecodesFailuresLikeAGet()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("403 Forbidden", R"({"reason":"banned"})")));
    ApiClient client;
    Outcome outcome;
    client.postJson(peer.url(u"/api"_s).toString(), {}, outcome.callback());
    QVERIFY(outcome.arrives());
    QVERIFY(!outcome.result().ok);
    QCOMPARE(outcome.result().message, denied);
    QCOMPARE(outcome.result().httpStatus, 403);
    QCOMPARE(outcome.result().data, (QJsonObject{{u"reason"_s, u"banned"_s}}));
}

void tst_ApiClient::httpErrorsHaveTheirWording_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("400") << 400 << QNetworkReply::ProtocolInvalidOperationError << rejected;
    QTest::newRow("401") << 401 << QNetworkReply::AuthenticationRequiredError << denied;
    QTest::newRow("403") << 403 << QNetworkReply::ContentAccessDenied << denied;
    QTest::newRow("404") << 404 << QNetworkReply::ContentNotFoundError << notFound;
    QTest::newRow("405") << 405 << QNetworkReply::ContentOperationNotPermittedError << rejected;
    QTest::newRow("408") << 408 << QNetworkReply::UnknownContentError << rejected;
    QTest::newRow("409") << 409 << QNetworkReply::ContentConflictError << rejected;
    QTest::newRow("410") << 410 << QNetworkReply::ContentGoneError << rejected;
    QTest::newRow("418") << 418 << QNetworkReply::ProtocolInvalidOperationError << rejected;
    QTest::newRow("429") << 429 << QNetworkReply::UnknownContentError << rejected;
    QTest::newRow("499") << 499 << QNetworkReply::UnknownContentError << rejected;
    QTest::newRow("500") << 500 << QNetworkReply::InternalServerError << serverTrouble;
    QTest::newRow("501") << 501 << QNetworkReply::OperationNotImplementedError << serverTrouble;
    QTest::newRow("502") << 502 << QNetworkReply::UnknownServerError << serverTrouble;
    QTest::newRow("503") << 503 << QNetworkReply::ServiceUnavailableError << serverTrouble;
    QTest::newRow("599") << 599 << QNetworkReply::UnknownServerError << serverTrouble;
}

void tst_ApiClient::httpErrorsHaveTheirWording()
{
    QFETCH(int, status);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, message);
    LoopbackPeer peer(LoopbackPeer::reply(http(QByteArray::number(status) + " So It Is", "<html>")));
    const QUrl url = peer.url(u"/api?channel=release"_s);
    const ApiResult result = get(url);
    QVERIFY(!result.ok);
    QVERIFY(result.data.isEmpty());
    QCOMPARE(result.message, message);
    QVERIFY(!result.offline);
    QCOMPARE(result.httpStatus, status);
    const QString text = status == 401 ? u"Host requires authentication"_s
                                       : u"Error transferring %1 - server replied: So It Is"_s.arg(url.toString());
    QCOMPARE(result.detail, errorDetail(text, error, status, url));
    const QStringList expected = {
        u"INFO velmo.net: GET \"%1\""_s.arg(url.toString()),
        u"WARN velmo.net: Request failed: \"%1\""_s.arg(result.detail),
    };
    QCOMPARE(log_->texts(), expected);
}

void tst_ApiClient::everyErrorHasItsWording_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offline");
    const auto row = [](const char *name, QNetworkReply::NetworkError error, const QString &message, bool offline) {
        QTest::newRow(name) << error << message << offline;
    };
    row("ConnectionRefusedError", QNetworkReply::ConnectionRefusedError, unreachable, true);
    row("RemoteHostClosedError", QNetworkReply::RemoteHostClosedError, unreachable, true);
    row("HostNotFoundError", QNetworkReply::HostNotFoundError, unreachable, true);
    row("TimeoutError", QNetworkReply::TimeoutError, unreachable, true);
    row("TemporaryNetworkFailureError", QNetworkReply::TemporaryNetworkFailureError, unreachable, true);
    row("NetworkSessionFailedError", QNetworkReply::NetworkSessionFailedError, unreachable, true);
    row("UnknownNetworkError", QNetworkReply::UnknownNetworkError, unreachable, true);
    row("SslHandshakeFailedError", QNetworkReply::SslHandshakeFailedError, insecure, false);
    row("ProxyConnectionRefusedError", QNetworkReply::ProxyConnectionRefusedError, blockedByProxy, true);
    row("ProxyConnectionClosedError", QNetworkReply::ProxyConnectionClosedError, blockedByProxy, true);
    row("ProxyNotFoundError", QNetworkReply::ProxyNotFoundError, blockedByProxy, true);
    row("ProxyTimeoutError", QNetworkReply::ProxyTimeoutError, blockedByProxy, true);
    row("ProxyAuthenticationRequiredError", QNetworkReply::ProxyAuthenticationRequiredError, blockedByProxy, true);
    row("ContentAccessDenied", QNetworkReply::ContentAccessDenied, denied, false);
    row("AuthenticationRequiredError", QNetworkReply::AuthenticationRequiredError, denied, false);
    row("ContentNotFoundError", QNetworkReply::ContentNotFoundError, notFound, false);
    row("OperationCanceledError", QNetworkReply::OperationCanceledError, outOfReach, true);
    row("BackgroundRequestNotAllowedError", QNetworkReply::BackgroundRequestNotAllowedError, outOfReach, true);
    row("TooManyRedirectsError", QNetworkReply::TooManyRedirectsError, outOfReach, true);
    row("UnknownProxyError", QNetworkReply::UnknownProxyError, outOfReach, true);
    row("ProtocolFailure", QNetworkReply::ProtocolFailure, outOfReach, true);
}

void tst_ApiClient::everyErrorHasItsWording()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, message);
    QFETCH(bool, offline);
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    const QUrl url = silent.url(u"/api"_s);
    ApiClient client;
    Outcome outcome;
    client.getJson(url.toString(), outcome.callback());
    endReply(client, error);
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().message, message);
    QCOMPARE(outcome.result().offline, offline);
    QCOMPARE(outcome.result().detail, errorDetail(u"It is so"_s, error, 0, url));
}

void tst_ApiClient::errorDecidesBeforeTheStatus_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("offline");
    QTest::newRow("503 of a line that broke") << QNetworkReply::RemoteHostClosedError << 503 << unreachable << true;
    QTest::newRow("404 of a line that broke") << QNetworkReply::RemoteHostClosedError << 404 << unreachable << true;
    QTest::newRow("502 of a proxy that is gone") << QNetworkReply::ProxyTimeoutError << 502 << blockedByProxy << true;
    QTest::newRow("500 that denies") << QNetworkReply::ContentAccessDenied << 500 << denied << false;
    QTest::newRow("500 that finds nothing") << QNetworkReply::ContentNotFoundError << 500 << notFound << false;
    QTest::newRow("200 that denies") << QNetworkReply::ContentAccessDenied << 200 << denied << false;
    // Errors without a wording of their own leave the decision to the status, up to its bounds.
    QTest::newRow("399") << QNetworkReply::UnknownContentError << 399 << outOfReach << true;
    QTest::newRow("400") << QNetworkReply::UnknownContentError << 400 << rejected << false;
    QTest::newRow("499") << QNetworkReply::UnknownServerError << 499 << rejected << false;
    QTest::newRow("500") << QNetworkReply::UnknownContentError << 500 << serverTrouble << false;
}

void tst_ApiClient::errorDecidesBeforeTheStatus()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, offline);
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    ApiClient client;
    Outcome outcome;
    client.getJson(silent.url(u"/api"_s).toString(), outcome.callback());
    endReply(client, error, status);
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().httpStatus, status);
    QCOMPARE(outcome.result().message, message);
    QCOMPARE(outcome.result().offline, offline);
}

void tst_ApiClient::refusedConnectionIsUnreachable()
{
    const QUrl url(closedAddress());
    const QString detail = errorDetail(u"Connection refused"_s, QNetworkReply::ConnectionRefusedError, 0, url);
    QCOMPARE(problemWithUnreachable(get(url), detail), QString());
}

void tst_ApiClient::replyThatIsNoneIsUnreachable_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("closed connection") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 this is no HTTP\r\n\r\n{}");
}

void tst_ApiClient::replyThatIsNoneIsUnreachable()
{
    QFETCH(const QByteArray, reply);
    LoopbackPeer peer(LoopbackPeer::reply(reply));
    const QUrl url = peer.url(u"/api"_s);
    const QString detail = errorDetail(u"Connection closed"_s, QNetworkReply::RemoteHostClosedError, 0, url);
    QCOMPARE(problemWithUnreachable(get(url), detail), QString());
}

void tst_ApiClient::untrustedServerIsInsecure()
{
    studio_->server().setDocument(u"/api"_s, "{}");
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([trusting] { QSslConfiguration::setDefaultConfiguration(trusting); });
    QSslConfiguration::setDefaultConfiguration(untrusting_);
    const QUrl url = studio_->url(u"/api"_s);
    const ApiResult result = get(url);
    QVERIFY(!result.ok);
    QVERIFY(!result.offline);
    QCOMPARE(result.message, insecure);
    QCOMPARE(result.httpStatus, 0);
    QVERIFY(result.detail.startsWith(u"SSL handshake failed: "_s));
    QVERIFY(result.detail.endsWith(errorDetail({}, QNetworkReply::SslHandshakeFailedError, 0, url)));
    QCOMPARE(studio_->server().requests().size(), 0);
}

void tst_ApiClient::proxyErrorsHaveTheirWording_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("wants authentication")
        << http("407 Proxy Authentication Required", {}, "Proxy-Authenticate: Basic realm=\"studio\"\r\n")
        << QNetworkReply::ProxyAuthenticationRequiredError << blockedByProxy;
    // These are troubles behind the proxy or in what it says, and so are told like troubles of the line.
    QTest::newRow("does not find the host") << http("404 Not Found") << QNetworkReply::HostNotFoundError << unreachable;
    QTest::newRow("is refused by the host")
        << http("503 Service Unavailable") << QNetworkReply::ConnectionRefusedError << unreachable;
    QTest::newRow("answers strangely") << http("500 Internal Server Error") << QNetworkReply::UnknownNetworkError
                                       << unreachable;
}

void tst_ApiClient::proxyErrorsHaveTheirWording()
{
    QFETCH(QByteArray, answer);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, message);
    LoopbackPeer proxy(LoopbackPeer::reply(answer), LoopbackPeer::Plain);
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port()});
    const ApiResult result = get(proxiedUrl);
    QVERIFY2(!proxy.requests().isEmpty(), qPrintable(result.detail));
    QVERIFY(proxy.requests().first().startsWith("CONNECT api.velmogames.example:443 "));
    QVERIFY(!result.ok);
    QVERIFY2(result.detail.endsWith(errorDetail({}, error, 0, proxiedUrl)), qPrintable(result.detail));
    QCOMPARE(result.message, message);
    QVERIFY(result.offline);
    QCOMPARE(result.httpStatus, 0);
}

/// Qt has an error of its own for this, which it reports for HTTP/2 alone. What stays is the time without progress.
void tst_ApiClient::proxyThatHangsUpIsWaitedForInVain()
{
    LoopbackPeer proxy(LoopbackPeer::reply({}), LoopbackPeer::Plain);
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port()});
    const ApiResult result = get(proxiedUrl);
    QVERIFY2(!proxy.requests().isEmpty(), qPrintable(result.detail));
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    QCOMPARE(result.detail, errorDetail(u"Operation canceled"_s, QNetworkReply::OperationCanceledError, 0, proxiedUrl));
    QCOMPARE(result.message, outOfReach);
}

void tst_ApiClient::refusedProxyConnectionIsOffline()
{
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, u"127.0.0.1"_s, closedPort()});
    const ApiResult result = get(proxiedUrl);
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    // Qt has an error of its own for this, which not every version reports for HTTP.
    const bool isTold = result.detail.contains(u"(Qt error 101,"_s);
    QCOMPARE(result.detail,
             errorDetail(u"Proxy connection refused"_s,
                         isTold ? QNetworkReply::ProxyConnectionRefusedError : QNetworkReply::UnknownNetworkError, 0,
                         proxiedUrl));
    QCOMPARE(result.message, isTold ? blockedByProxy : unreachable);
}

void tst_ApiClient::proxyThatDoesNotFitBlocksTheConnection()
{
    // The application owns its factory.
    class OnlyForFtp : public QNetworkProxyFactory {
    public:
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
        {
            return {{QNetworkProxy::FtpCachingProxy, u"127.0.0.1"_s, closedPort()}};
        }
    };
    const auto restore = qScopeGuard([] { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); });
    QNetworkProxyFactory::setApplicationProxyFactory(new OnlyForFtp);
    ApiClient client;
    Outcome outcome;
    client.getJson(proxiedUrl.toString(), outcome.callback());
    QCOMPARE(outcome.calls(), 0);
    QVERIFY(outcome.arrives());
    const ApiResult result = outcome.result();
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    QCOMPARE(result.detail,
             errorDetail(u"No suitable proxy found"_s, QNetworkReply::ProxyNotFoundError, 0, proxiedUrl));
    QCOMPARE(result.message, blockedByProxy);
}

void tst_ApiClient::silenceEndsTheRequestAfterTenSeconds()
{
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    LoopbackPeer stalling(LoopbackPeer::replyAndStall("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{"));
    // This one needs longer than the others may be silent, but is never silent for so long.
    QTimer pace;
    LoopbackPeer slow([&pace](QTcpSocket *socket, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
        QObject::connect(&pace, &QTimer::timeout, socket, [socket, rest = QByteArray("{          }")]() mutable {
            socket->write(rest.first(1));
            rest.remove(0, 1);
        });
        pace.start(1000);
    });
    ApiClient client;
    Outcome outcomes[3];
    QElapsedTimer elapsed;
    elapsed.start();
    client.getJson(silent.url(u"/api"_s).toString(), outcomes[0].callback());
    client.getJson(stalling.url(u"/api"_s).toString(), outcomes[1].callback());
    client.getJson(slow.url(u"/api"_s).toString(), outcomes[2].callback());
    QVERIFY(outcomes[0].arrives());
    QVERIFY2(elapsed.elapsed() > 9000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(outcomes[1].arrives());
    QVERIFY(outcomes[2].arrives());

    const ApiResult silence = outcomes[0].result();
    QVERIFY(!silence.ok);
    QVERIFY(silence.offline);
    QCOMPARE(silence.message, outOfReach);
    QCOMPARE(silence.detail,
             errorDetail(u"Operation canceled"_s, QNetworkReply::OperationCanceledError, 0, silent.url(u"/api"_s)));
    const ApiResult stall = outcomes[1].result();
    QVERIFY(!stall.ok);
    QVERIFY(stall.offline);
    QCOMPARE(stall.message, outOfReach);
    QCOMPARE(stall.httpStatus, 200);
    QVERIFY2(outcomes[2].result().ok, qPrintable(outcomes[2].result().detail));
}

void tst_ApiClient::silenceAfterHeadersLeavesTheStatusToDecide()
{
    LoopbackPeer missing(LoopbackPeer::replyAndStall("HTTP/1.1 404 Not Found\r\nContent-Length: 20\r\n\r\n{"));
    LoopbackPeer broken(LoopbackPeer::replyAndStall("HTTP/1.1 500 Oh No\r\nContent-Length: 20\r\n\r\n{"));
    ApiClient client;
    Outcome outcomes[2];
    client.getJson(missing.url(u"/api"_s).toString(), outcomes[0].callback());
    client.getJson(broken.url(u"/api"_s).toString(), outcomes[1].callback());
    QVERIFY(outcomes[0].arrives());
    QVERIFY(outcomes[1].arrives());
    const auto expect = [](const ApiResult &result, int status, const QString &message, const QUrl &url) {
        QVERIFY(!result.ok);
        QVERIFY(!result.offline);
        QCOMPARE(result.httpStatus, status);
        QCOMPARE(result.message, message);
        QCOMPARE(result.detail,
                 errorDetail(u"Operation canceled"_s, QNetworkReply::OperationCanceledError, status, url));
        QVERIFY(result.data.isEmpty());
    };
    expect(outcomes[0].result(), 404, rejected, missing.url(u"/api"_s));
    expect(outcomes[1].result(), 500, serverTrouble, broken.url(u"/api"_s));
}

void tst_ApiClient::replyThatWouldFillMemoryIsGivenUp_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("packed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("at the limit") << qsizetype{100'000} << false << true;
    QTest::newRow("one byte more") << qsizetype{100'001} << false << false;
    QTest::newRow("much more") << qsizetype{5'000'000} << false << false;
    QTest::newRow("packed, at the limit") << qsizetype{100'000} << true << true;
    QTest::newRow("packed, one byte more") << qsizetype{100'001} << true << false;
}

/// With a limit of 100,000 bytes, which is set where the client sets the real one.
void tst_ApiClient::replyThatWouldFillMemoryIsGivenUp()
{
    QFETCH(const qsizetype, bytes);
    QFETCH(const bool, packed);
    QFETCH(const bool, taken);
    const QByteArray object = "{}" + QByteArray(bytes - 2, ' ');
    const QByteArray body = packed ? qCompress(object).sliced(4) : object; // after its own count of the bytes
    // Kept open, since Wine loses the end of a long reply that comes together with the connection's.
    LoopbackPeer peer(LoopbackPeer::replyAndStall(http("200 OK", body, packed ? "Content-Encoding: deflate\r\n" : "")));
    const QUrl url = peer.url(u"/api"_s);
    ApiClient client;
    Outcome outcome;
    client.getJson(url.toString(), outcome.callback());
    client.findChild<QNetworkReply *>()->setReadBufferSize(100'001);
    QVERIFY(outcome.arrives());
    const ApiResult result = outcome.result();
    QVERIFY2(result.ok == taken, qPrintable(result.detail));
    if (!taken) {
        QCOMPARE(result.message, outOfReach);
        QVERIFY(result.offline);
        QCOMPARE(result.httpStatus, 200);
        QCOMPARE(result.detail, errorDetail(u"Operation canceled"_s, 5, 200, url));
        QCOMPARE(log_->texts().last(), u"WARN velmo.net: Request failed: \"%1\""_s.arg(result.detail));
    }
    QCOMPARE(log_->texts().size(), 2);
}

void tst_ApiClient::replyMayHold256Mebibytes()
{
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", "{}")));
    ApiClient client;
    Outcome outcomes[2];
    client.getJson(peer.url(u"/api"_s).toString(), outcomes[0].callback());
    client.postJson(peer.url(u"/api"_s).toString(), {}, outcomes[1].callback());
    const QList<QNetworkReply *> replies = client.findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 2);
    for (const QNetworkReply *reply : replies) {
        QCOMPARE(reply->readBufferSize(), 268'435'457); // to have so much is too much
    }
    QVERIFY(outcomes[0].arrives());
    QVERIFY(outcomes[1].arrives());
}

/// A body that grows a thousandfold is refused long before it has grown to the limit.
void tst_ApiClient::archiveBombIsGivenUp()
{
    const QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, ' ')).sliced(4);
    LoopbackPeer peer(LoopbackPeer::reply(http("200 OK", bomb, "Content-Encoding: deflate\r\n")));
    const ApiResult result = get(peer.url(u"/api"_s));
    QVERIFY(!result.ok);
    QVERIFY2(result.detail.startsWith(u"Decompression failed"_s), qPrintable(result.detail));
    QCOMPARE(result.message, outOfReach);
}

void tst_ApiClient::replyThatBringsTooLittleInTenMinutesIsGivenUp_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::newRow("nothing at all") << QByteArray() << 0;
    QTest::newRow("headers alone") << openEnded << 200;
    QTest::newRow("a byte too few") << openEnded + QByteArray(65'535, ' ') << 200;
}

void tst_ApiClient::replyThatBringsTooLittleInTenMinutesIsGivenUp()
{
    QFETCH(const QByteArray, reply);
    QFETCH(const int, status);
    LoopbackPeer peer(LoopbackPeer::replyAndStall(reply));
    const QUrl url = peer.url(u"/api"_s);
    ApiClient client;
    Outcome outcome;
    client.getJson(url.toString(), outcome.callback());
    const auto *inFlight = client.findChild<QNetworkReply *>();
    QTRY_COMPARE(inFlight->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QTRY_COMPARE(inFlight->bytesAvailable(), std::max<qint64>(reply.size() - openEnded.size(), 0));
    QCOMPARE(outcome.calls(), 0);
    endWindow(client);
    QCOMPARE(outcome.calls(), 1); // at once
    const ApiResult result = outcome.result();
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    QCOMPARE(result.message, outOfReach);
    QCOMPARE(result.detail, errorDetail(u"Operation canceled"_s, 5, status, url));
    QCOMPARE(log_->texts().last(), u"WARN velmo.net: Request failed: \"%1\""_s.arg(result.detail));
    QCOMPARE(log_->texts().size(), 2);
}

void tst_ApiClient::slowReplyGoesOnWhileItBringsEnough()
{
    QPointer<QTcpSocket> line;
    LoopbackPeer peer([&line](QTcpSocket *socket, const QByteArray &) {
        line = socket;
        socket->write(openEnded);
    });
    ApiClient client;
    Outcome outcome;
    client.getJson(peer.url(u"/api"_s).toString(), outcome.callback());
    const auto *reply = client.findChild<QNetworkReply *>();
    QTRY_VERIFY(line);
    for (int windows = 1; windows <= 5; ++windows) {
        line->write(QByteArray(65'536, ' '));
        QTRY_COMPARE(reply->bytesAvailable(), windows * 65'536);
        endWindow(client);
        QCOMPARE(outcome.calls(), 0);
    }
    line->write("{}");
    line->disconnectFromHost();
    QVERIFY(outcome.arrives());
    QVERIFY2(outcome.result().ok, qPrintable(outcome.result().detail));
}

void tst_ApiClient::trickleAfterAGoodBeginningIsGivenUp()
{
    QPointer<QTcpSocket> line;
    LoopbackPeer peer([&line](QTcpSocket *socket, const QByteArray &) {
        line = socket;
        socket->write(openEnded + QByteArray(1'000'000, ' '));
    });
    ApiClient client;
    Outcome outcome;
    client.getJson(peer.url(u"/api"_s).toString(), outcome.callback());
    const auto *reply = client.findChild<QNetworkReply *>();
    QTRY_COMPARE(reply->bytesAvailable(), 1'000'000);
    endWindow(client);
    QCOMPARE(outcome.calls(), 0);
    line->write(QByteArray(65'535, ' '));
    QTRY_COMPARE(reply->bytesAvailable(), 1'065'535);
    endWindow(client);
    QCOMPARE(outcome.calls(), 1);
    QCOMPARE(outcome.result().message, outOfReach);
}

void tst_ApiClient::objectOfAnyKindIsTaken_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray("{}");
    QTest::newRow("with blanks around") << QByteArray(" \r\n{ \"a\" : [1, 2] }\n\n");
    QTest::newRow("non-ASCII") << QByteArray("{\"\xc3\xb6\":\"\xe2\x98\x83\"}");
    QTest::newRow("deep") << "{\"a\":" + QByteArray(500, '[') + QByteArray(500, ']') + "}";
    QTest::newRow("long") << "{\"a\":\"" + QByteArray(1000000, 'x') + "\"}";
}

void tst_ApiClient::objectOfAnyKindIsTaken()
{
    QFETCH(QByteArray, body);
    studio_->server().setDocument(u"/api"_s, body, "text/plain"); // what it is called does not matter
    const ApiResult result = get(studio_->url(u"/api"_s));
    QVERIFY2(result.ok, qPrintable(result.detail));
    QCOMPARE(result.data, QJsonDocument::fromJson(body).object());
    QCOMPARE(result.httpStatus, 200);
}

void tst_ApiClient::bodyThatIsNoObjectIsUnexpected_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");

    const QString failedAt = u"JSON parse failed at offset %1: %2"_s;
    QTest::newRow("HTML") << QByteArray("<html></html>") << failedAt.arg(u"1"_s, u"illegal value"_s);
    QTest::newRow("empty") << QByteArray() << failedAt.arg(u"0"_s, u"illegal value"_s);
    QTest::newRow("array") << QByteArray("[{\"a\":1}]") << failedAt.arg(u"0"_s, u"no error occurred"_s);
    QTest::newRow("number") << QByteArray("42") << failedAt.arg(u"1"_s, u"illegal value"_s);
    QTest::newRow("cut off") << QByteArray(R"({"a":"b")") << failedAt.arg(u"8"_s, u"unterminated string"_s);
    QTest::newRow("two objects") << QByteArray("{}{}") << failedAt.arg(u"2"_s, u"garbage at the end of the document"_s);
    QTest::newRow("too deep") << "{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}"
                              << failedAt.arg(u"1029"_s, u"too deeply nested document"_s);
}

void tst_ApiClient::bodyThatIsNoObjectIsUnexpected()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    studio_->server().setDocument(u"/api"_s, body);
    const ApiResult result = get(studio_->url(u"/api"_s));
    QVERIFY(!result.ok);
    QVERIFY(result.data.isEmpty());
    QCOMPARE(result.message, unexpected);
    QCOMPARE(result.detail, detail);
    QVERIFY(!result.offline);
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(log_->texts().last(), u"WARN velmo.net: Request failed: \"%1\""_s.arg(detail));
    QCOMPARE(log_->texts().size(), 2);
}

void tst_ApiClient::errorBodyIsKeptWhenItIsAnObject_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonObject>("data");

    const QJsonObject gone{{u"error"_s, u"gone"_s}};
    QTest::newRow("404, object") << QByteArray("404 Not Found") << QByteArray(R"({"error":"gone"})") << notFound
                                 << gone;
    QTest::newRow("503, object") << QByteArray("503 Maintenance") << QByteArray(R"({"error":"gone"})") << serverTrouble
                                 << gone;
    QTest::newRow("404, array") << QByteArray("404 Not Found") << QByteArray(R"(["gone"])") << notFound
                                << QJsonObject();
    QTest::newRow("404, HTML") << QByteArray("404 Not Found") << QByteArray("<h1>gone</h1>") << notFound
                               << QJsonObject();
    QTest::newRow("404, nothing") << QByteArray("404 Not Found") << QByteArray() << notFound << QJsonObject();
}

void tst_ApiClient::errorBodyIsKeptWhenItIsAnObject()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QJsonObject, data);
    LoopbackPeer peer(LoopbackPeer::reply(http(status, body)));
    const ApiResult result = get(peer.url(u"/api"_s));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(result.httpStatus, status.first(3).toInt());
    QCOMPARE(result.data, data);
}

void tst_ApiClient::redirectWithinHttpsIsFollowed()
{
    studio_->server().setDocument(u"/new"_s, R"({"moved":true})");
    studio_->server().addFault(u"/old"_s, {.kind = Fault::Redirect, .location = studio_->url(u"/new"_s).toString()});
    const ApiResult result = get(studio_->url(u"/old"_s));
    QVERIFY2(result.ok, qPrintable(result.detail));
    QCOMPARE(result.data, (QJsonObject{{u"moved"_s, true}}));
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(studio_->server().requests().size(), 2);
    const QString asked = studio_->url(u"/old"_s).toString();
    const QStringList expected = {
        u"INFO velmo.net: GET \"%1\""_s.arg(asked),
        u"INFO velmo.net: OK \"%1\" 14 bytes"_s.arg(asked),
    };
    QCOMPARE(log_->texts(), expected);
}

void tst_ApiClient::redirectToHttpIsRefused()
{
    LoopbackPeer plain(LoopbackPeer::reply(http("200 OK", "{}")), LoopbackPeer::Plain);
    studio_->server().addFault(u"/old"_s, {.kind = Fault::Redirect, .location = plain.url(u"/new"_s).toString()});
    const QUrl url = studio_->url(u"/old"_s);
    const ApiResult result = get(url);
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    QCOMPARE(result.message, outOfReach);
    QCOMPARE(result.httpStatus, 302);
    QVERIFY2(result.detail.endsWith(errorDetail({}, QNetworkReply::InsecureRedirectError, 302, url)),
             qPrintable(result.detail));
    QCOMPARE(plain.connections(), 0);
}

void tst_ApiClient::endlessRedirectIsOutOfReach()
{
    studio_->server().addFault(u"/old"_s, {.kind = Fault::Redirect, .location = studio_->url(u"/old"_s).toString()});
    const ApiResult result = get(studio_->url(u"/old"_s));
    QVERIFY(!result.ok);
    QVERIFY(result.offline);
    QCOMPARE(result.message, outOfReach);
    QCOMPARE(result.httpStatus, 302);
}

void tst_ApiClient::cancellingNothingDoesNothing()
{
    studio_->server().setDocument(u"/api"_s, "{}");
    ApiClient client;
    client.cancelAll();
    QCoreApplication::processEvents();
    QCOMPARE(log_->texts(), QStringList());

    Outcome outcome;
    client.getJson(studio_->url(u"/api"_s).toString(), outcome.callback());
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
}

void tst_ApiClient::cancelledRequestsFailOnceEach()
{
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    const QList<QUrl> urls = {silent.url(u"/first"_s), silent.url(u"/second"_s), silent.url(u"/third"_s)};
    ApiClient client;
    Outcome outcomes[3];
    client.getJson(urls.at(0).toString(), outcomes[0].callback());
    client.getJson(urls.at(1).toString(), outcomes[1].callback());
    QTRY_COMPARE(silent.requests().size(), 2);
    client.getJson(urls.at(2).toString(), outcomes[2].callback()); // not even connected
    QCOMPARE(outcomes[0].calls(), 0);

    client.cancelAll();
    client.cancelAll();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(outcomes[i].arrives());
        const ApiResult result = outcomes[i].result();
        QVERIFY(!result.ok);
        QVERIFY(result.offline);
        QCOMPARE(result.httpStatus, 0);
        QCOMPARE(result.message, outOfReach);
        QCOMPARE(result.detail, errorDetail(u"Operation canceled"_s, 5, 0, urls.at(i)));
        QCOMPARE(log_->count(QtWarningMsg, u"velmo.net"_s, u"Request failed: \"%1\""_s.arg(result.detail)), 1);
    }
    QCOMPARE(log_->lines().size(), 6); // and Qt has nothing to complain of
}

void tst_ApiClient::cancelledPostFailsToo()
{
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    ApiClient client;
    Outcome outcome;
    client.postJson(silent.url(u"/api"_s).toString(), {}, outcome.callback());
    QTRY_COMPARE(silent.requests().size(), 1);
    client.cancelAll();
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().message, outOfReach);
    QVERIFY(outcome.result().offline);
}

void tst_ApiClient::requestThatHasEndedIsNotCancelled()
{
    studio_->server().setDocument(u"/api"_s, "{}");
    ApiClient client;
    Outcome outcome;
    client.getJson(studio_->url(u"/api"_s).toString(), [&client, &outcome](const ApiResult &result) {
        outcome.callback()(result);
        client.cancelAll();
    });
    QVERIFY(outcome.arrives());
    QVERIFY(outcome.result().ok);
}

void tst_ApiClient::requestThatEndsIsOutOfReachOfItsOwnCallback()
{
    // Its transfer has not ended by itself, and would report once more if it were aborted.
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    ApiClient client;
    Outcome outcome;
    client.getJson(silent.url(u"/api"_s).toString(), [&client, &outcome](const ApiResult &result) {
        outcome.callback()(result);
        if (outcome.calls() == 1) {
            client.cancelAll();
        }
    });
    endReply(client, QNetworkReply::TimeoutError);
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().message, unreachable);
}

void tst_ApiClient::refusalOutlivesCancelling()
{
    ApiClient client;
    Outcome outcome;
    client.getJson({}, outcome.callback());
    client.cancelAll();
    QCOMPARE(outcome.calls(), 0);
    QVERIFY(outcome.arrives());
    QCOMPARE(outcome.result().detail, u"Empty endpoint in the game profile."_s);
}

void tst_ApiClient::requestMadeWhileCancellingGoesOn()
{
    studio_->server().setDocument(u"/api"_s, "{}");
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    ApiClient client;
    Outcome first;
    Outcome second;
    Outcome retry;
    client.getJson(silent.url(u"/first"_s).toString(), [&](const ApiResult &result) {
        first.callback()(result);
        client.getJson(studio_->url(u"/api"_s).toString(), retry.callback());
    });
    client.getJson(silent.url(u"/second"_s).toString(), second.callback());
    QTRY_COMPARE(silent.requests().size(), 2);

    client.cancelAll();
    QVERIFY(first.arrives());
    QVERIFY(second.arrives());
    QVERIFY(!first.result().ok);
    QVERIFY(!second.result().ok);
    QVERIFY(retry.arrives());
    QVERIFY2(retry.result().ok, qPrintable(retry.result().detail));
}

void tst_ApiClient::destructionCancels()
{
    LoopbackPeer silent(LoopbackPeer::replyAndStall());
    Outcome outcomes[2];
    {
        ApiClient client;
        client.getJson(silent.url(u"/first"_s).toString(), outcomes[0].callback());
        client.getJson(silent.url(u"/second"_s).toString(), outcomes[1].callback());
        QTRY_COMPARE(silent.requests().size(), 2);
    }
    for (const Outcome &outcome : outcomes) {
        QCOMPARE(outcome.calls(), 1);
        QCOMPARE(outcome.result().message, outOfReach);
    }
    QCoreApplication::processEvents();
    QCOMPARE(outcomes[0].calls(), 1);
    QCOMPARE(outcomes[1].calls(), 1);
}

/// A held request says at once that it was made, yet nothing of it leaves until the release.
void tst_ApiClient::heldRequestsLeaveInTheirOrderAtTheRelease()
{
    const QString url = studio_->url(u"/api"_s).toString();
    HeldRequests held(url);
    QCoreApplication::processEvents();
    QCOMPARE(log_->texts(), QStringList({u"INFO velmo.net: GET \"%1\""_s.arg(url),
                                         u"INFO velmo.net: POST \"%1\" 2 bytes"_s.arg(url)}));
    QCOMPARE(held.client.findChildren<QNetworkReply *>().size(), 0);

    held.client.release();
    const QList<QNetworkReply *> replies = held.client.findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies.first()->operation(), QNetworkAccessManager::GetOperation);
    QCOMPARE(replies.last()->operation(), QNetworkAccessManager::PostOperation);
    QVERIFY(held.get.arrives());
    QVERIFY(held.post.arrives());

    Outcome later;
    const qsizetype before = held.client.findChildren<QNetworkReply *>().size();
    held.client.getJson(url, later.callback());
    QCOMPARE(held.client.findChildren<QNetworkReply *>().size(), before + 1); // nothing is held any more
    QVERIFY(later.arrives());
}

void tst_ApiClient::cancelledHeldRequestFailsLikeOneThatLeft()
{
    const QString url = studio_->url(u"/api"_s).toString();
    HeldRequests held(url);
    const QString detail = errorDetail(u"Operation canceled"_s, 5, 0, QUrl(url));
    QCOMPARE(held.get.calls() + held.post.calls(), 0);
    held.client.cancelAll();
    for (const Outcome *outcome : {&held.get, &held.post}) {
        QCOMPARE(outcome->calls(), 1);
        QVERIFY(!outcome->result().ok);
        QVERIFY(outcome->result().offline);
        QCOMPARE(outcome->result().httpStatus, 0);
        QCOMPARE(outcome->result().message, outOfReach);
        QCOMPARE(outcome->result().detail, detail);
    }
    QCOMPARE(log_->count(QtWarningMsg, u"velmo.net"_s, u"Request failed: \"%1\""_s.arg(detail)), 2);
}

void tst_ApiClient::cancelledHeldRequestNeverLeaves()
{
    const QString url = studio_->url(u"/api"_s).toString();
    HeldRequests held(url);
    const QSignalSpy left(held.client.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    held.client.cancelAll();
    QCOMPARE(held.get.calls() + held.post.calls(), 2);
    QCOMPARE(left.size(), 0);
    Outcome later;
    held.client.getJson(url, later.callback()); // nothing is held any more
    QVERIFY(later.arrives());
    QCOMPARE(left.size(), 1);
}

void tst_ApiClient::heldRequestFailsWithTheClientThatGoes()
{
    Outcome outcome;
    {
        ApiClient client;
        client.hold();
        client.getJson(studio_->url(u"/api"_s).toString(), outcome.callback());
    }
    QCOMPARE(outcome.calls(), 1);
    QCOMPARE(outcome.result().message, outOfReach);
}

int main(int argc, char **argv)
{
    return velmo::test::runTest<tst_ApiClient>(argc, argv);
}

#include "tst_ApiClient.moc"
