#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <iostream>

#include "platform/qt/SentryDsn.h"
#include "platform/qt/SentryEnvelopeReporter.h"
#include "platform/sim/ManualScheduler.h"
#include "support/HeapUsage.h"
#include "support/HttpTestServer.h"

namespace {

const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");

// An envelope as the service reads it: header line, then items of "length" bytes each.
struct ParsedEnvelope {
    QJsonObject header;
    QJsonObject itemHeader;
    QJsonObject event;
    bool ok = false;
};

ParsedEnvelope parseEnvelope(const QByteArray& body) {
    ParsedEnvelope e;
    const qsizetype first = body.indexOf('\n');
    const qsizetype second = body.indexOf('\n', first + 1);
    if (first < 0 || second < 0)
        return e;
    e.header = QJsonDocument::fromJson(body.left(first)).object();
    e.itemHeader = QJsonDocument::fromJson(body.mid(first + 1, second - first - 1)).object();
    const qint64 length = e.itemHeader.value(QStringLiteral("length")).toInteger(-1);
    if (length < 0 || second + 1 + length > body.size())
        return e;
    QJsonParseError error;
    e.event = QJsonDocument::fromJson(body.mid(second + 1, length), &error).object();
    e.ok = error.error == QJsonParseError::NoError;
    return e;
}

Breadcrumb crumb(const QString& message) {
    return Breadcrumb{CrashReportingLevel::Info, QStringLiteral("shortcut_engine"), message, QStringLiteral("debug")};
}

class SentryEnvelopeReporterTest : public ::testing::Test {
protected:
    HttpTestServer server;
    ManualScheduler clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC)};
    QNetworkAccessManager network;
    SentryEnvelopeReporter reporter{network, QStringLiteral("1.0.0"), clock};

    QString dsn() const { return QStringLiteral("http://%1@127.0.0.1:%2/prefix/42").arg(key).arg(server.port()); }
    void start() { reporter.start({dsn(), false, 1.0}); }
};

}  // namespace

TEST(SentryDsn, ParsesProjectAddresses) {
    const auto dsn = SentryDsn::parse(QStringLiteral("https://%1@o1.ingest.example/4507000000000000").arg(key));
    ASSERT_TRUE(dsn.has_value());
    EXPECT_EQ(dsn->publicKey(), key);
    EXPECT_EQ(dsn->projectId(), QStringLiteral("4507000000000000"));
    EXPECT_EQ(dsn->envelopeUrl().toString(),
              QStringLiteral("https://o1.ingest.example/api/4507000000000000/envelope/"));
    EXPECT_EQ(dsn->authHeader(QStringLiteral("keyloom/1.0.0")),
              QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=keyloom/1.0.0").arg(key));

    const auto withPort = SentryDsn::parse(QStringLiteral("http://abc:secret@host:9000/base/path/7/"));
    ASSERT_TRUE(withPort.has_value());
    EXPECT_EQ(withPort->envelopeUrl().toString(), QStringLiteral("http://host:9000/base/path/api/7/envelope/"));

    for (const char* bad :
         {"", "not a url", "ftp://k@host/1", "file:///k@/1", "https://host/1", "https://k@host/", "https://k@host/abc",
          "https://k,x@host/1", "https://k@/1", "https://k%0A@host/1", "https://k@host/1%0A"}) {
        EXPECT_FALSE(SentryDsn::parse(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

TEST_F(SentryEnvelopeReporterTest, PostsAnEventEnvelopeTheServiceCanParse) {
    start();
    reporter.addBreadcrumb(crumb(QStringLiteral("first")));
    clock.advance(1.5);
    reporter.addBreadcrumb(
        {CrashReportingLevel::Warning, QStringLiteral("other"), QStringLiteral("second"), QString()});
    const auto id = reporter.captureMessage(QStringLiteral("[ShortcutEngine] Sequence matched: [4,11,0]"));
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(*id).hasMatch());
    ASSERT_TRUE(server.waitForRequests(1));

    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/prefix/api/42/envelope/"));
    EXPECT_EQ(request.header(QStringLiteral("X-Sentry-Auth")),
              QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=keyloom/1.0.0").arg(key));
    EXPECT_EQ(request.header(QStringLiteral("Content-Type")), QStringLiteral("application/x-sentry-envelope"));

    const ParsedEnvelope envelope = parseEnvelope(request.body);
    ASSERT_TRUE(envelope.ok) << request.body.toStdString();
    EXPECT_EQ(envelope.header.value(QStringLiteral("event_id")).toString(), *id);
    EXPECT_EQ(envelope.header.value(QStringLiteral("dsn")).toString(), dsn());
    EXPECT_EQ(envelope.itemHeader.value(QStringLiteral("type")).toString(), QStringLiteral("event"));

    const QJsonObject& event = envelope.event;
    EXPECT_EQ(event.value(QStringLiteral("event_id")).toString(), *id);
    EXPECT_EQ(event.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2026-01-15T12:00:01.500Z"));
    EXPECT_EQ(event.value(QStringLiteral("platform")).toString(), QStringLiteral("native"));
    EXPECT_EQ(event.value(QStringLiteral("level")).toString(), QStringLiteral("info"));
    EXPECT_EQ(event.value(QStringLiteral("release")).toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(event.value(QStringLiteral("message")).toObject().value(QStringLiteral("formatted")).toString(),
              QStringLiteral("[ShortcutEngine] Sequence matched: [4,11,0]"));
    const QJsonArray crumbs =
        event.value(QStringLiteral("breadcrumbs")).toObject().value(QStringLiteral("values")).toArray();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].toObject(),
              (QJsonObject{{QStringLiteral("timestamp"), QStringLiteral("2026-01-15T12:00:00.000Z")},
                           {QStringLiteral("level"), QStringLiteral("info")},
                           {QStringLiteral("category"), QStringLiteral("shortcut_engine")},
                           {QStringLiteral("message"), QStringLiteral("first")},
                           {QStringLiteral("type"), QStringLiteral("debug")}}));
    EXPECT_EQ(crumbs[1].toObject().value(QStringLiteral("message")).toString(), QStringLiteral("second"));
    EXPECT_EQ(crumbs[1].toObject().value(QStringLiteral("level")).toString(), QStringLiteral("warning"));
}

TEST_F(SentryEnvelopeReporterTest, KeepsTheLastHundredBreadcrumbsInOrder) {
    start();
    for (int i = 0; i < 130; ++i)
        reporter.addBreadcrumb(crumb(QString::number(i)));
    reporter.captureMessage(QStringLiteral("m"));
    ASSERT_TRUE(server.waitForRequests(1));
    const QJsonArray crumbs = parseEnvelope(server.requests().first().body)
                                  .event.value(QStringLiteral("breadcrumbs"))
                                  .toObject()
                                  .value(QStringLiteral("values"))
                                  .toArray();
    ASSERT_EQ(crumbs.size(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(crumbs[i].toObject().value(QStringLiteral("message")).toString(), QString::number(i + 30));
    }
}

TEST_F(SentryEnvelopeReporterTest, DoesNothingUntilStartedWithAUsableDsn) {
    reporter.addBreadcrumb(crumb(QStringLiteral("before")));
    EXPECT_FALSE(reporter.captureMessage(QStringLiteral("early")).has_value());
    reporter.start({QStringLiteral("file:///tmp/%1@x/1").arg(key), false, 1.0});
    EXPECT_FALSE(reporter.captureMessage(QStringLiteral("bad dsn")).has_value());
    start();
    reporter.captureMessage(QStringLiteral("now"));
    ASSERT_TRUE(server.waitForRequests(1));
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 1);
    const QJsonArray crumbs = parseEnvelope(server.requests().first().body)
                                  .event.value(QStringLiteral("breadcrumbs"))
                                  .toObject()
                                  .value(QStringLiteral("values"))
                                  .toArray();
    EXPECT_TRUE(crumbs.isEmpty());
}

// The caller never waits for the service, however slow it answers.
TEST_F(SentryEnvelopeReporterTest, NeverBlocksTheCaller) {
    CannedResponse slow;
    slow.delaySeconds = 1.0;
    server.setHandler([slow](const RecordedRequest&) { return slow; });
    start();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i)
        reporter.captureMessage(QStringLiteral("m"));
    EXPECT_LT(timer.elapsed(), 200);
}

TEST_F(SentryEnvelopeReporterTest, A429DropsEnvelopesUntilRetryAfterHasPassed) {
    CannedResponse tooMany;
    tooMany.status = 429;
    tooMany.headers.insert("Retry-After", "30");
    server.setHandler([tooMany](const RecordedRequest&) { return tooMany; });
    start();
    reporter.captureMessage(QStringLiteral("first"));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reporter.dropUntil().isValid(); }, 2000));
    EXPECT_EQ(reporter.dropUntil(), clock.now().addSecs(30));

    server.setHandler([](const RecordedRequest&) { return CannedResponse{}; });
    clock.advance(29);
    // Dropped, yet the caller still gets an id as if it had been sent.
    EXPECT_TRUE(reporter.captureMessage(QStringLiteral("dropped")).has_value());
    QTest::qWait(150);
    EXPECT_EQ(server.requestCount(), 1);

    clock.advance(1);
    reporter.captureMessage(QStringLiteral("again"));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(parseEnvelope(server.requests().last().body)
                  .event.value(QStringLiteral("message"))
                  .toObject()
                  .value(QStringLiteral("formatted"))
                  .toString(),
              QStringLiteral("again"));
}

TEST_F(SentryEnvelopeReporterTest, A429WithoutUsableRetryAfterWaitsTheDefault) {
    CannedResponse tooMany;
    tooMany.status = 429;
    tooMany.headers.insert("Retry-After", "soon");
    server.setHandler([tooMany](const RecordedRequest&) { return tooMany; });
    start();
    reporter.captureMessage(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reporter.dropUntil().isValid(); }, 3000));
    EXPECT_EQ(reporter.dropUntil(), clock.now().addSecs(60));
}

namespace {

const QString kEnvelopePath = QStringLiteral("/prefix/api/42/envelope/");

}  // namespace

// The project's authentication header follows a redirect within the DSN's origin only.
TEST_F(SentryEnvelopeReporterTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    HttpTestServer other;
    start();
    server.route(kEnvelopePath, redirectTo(server.url(QStringLiteral("/moved/envelope/"))));
    reporter.captureMessage(QStringLiteral("same origin"));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/moved/envelope/"));
    EXPECT_TRUE(server.requests().last().hasHeader(QStringLiteral("X-Sentry-Auth")));

    for (const QUrl& target :
         {other.url(kEnvelopePath), QUrl(QStringLiteral("http://localhost:%1/moved/envelope/").arg(server.port()))}) {
        server.clear();
        server.route(kEnvelopePath, redirectTo(target));
        reporter.captureMessage(QStringLiteral("elsewhere"));
        ASSERT_TRUE(server.waitForRequests(1));
        QTest::qWait(300);
        EXPECT_EQ(server.requestCount(), 1) << target.toString().toStdString();
    }
    EXPECT_EQ(other.requestCount(), 0);
}

// A service whose reply never ends costs a bounded amount of memory, however busy the main thread
// is, and the client closes the connection at once.
TEST_F(SentryEnvelopeReporterTest, AnEndlessReplyIsCutShort) {
    server.route(kEnvelopePath, endlessBody(QByteArray(64 * 1024, 'x')));
    start();
    expectEndlessRepliesCutShort("crash reports", server, 8 * 1024 * 1024,
                                 [&] { reporter.captureMessage(QStringLiteral("m")); });
}

// With replies dripping a byte at a time, requests end at the time-out, at most a few wait, and
// memory stays bounded; once the service answers again, new envelopes arrive.
TEST(SentryEnvelopeDelivery, ADrippingServiceNeitherPilesUpNorBlocksLaterEnvelopes) {
    HttpTestServer server;
    const CannedResponse drip = endlessBody("x", 0.2);
    server.setHandler([drip](const RecordedRequest&) { return drip; });
    ManualScheduler clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC)};
    DeliveryQueue::Limits limits;
    limits.timeout = std::chrono::milliseconds(400);
    limits.maxWaiting = 16;
    QNetworkAccessManager network;
    SentryEnvelopeReporter reporter(network, QStringLiteral("1.0.0"), clock, limits);
    reporter.start({QStringLiteral("http://%1@127.0.0.1:%2/prefix/42").arg(key).arg(server.port()), false, 1.0});
    for (int i = 0; i < 10; ++i) {
        reporter.addBreadcrumb(crumb(QString(1000, QLatin1Char('b'))));
    }

    const qint64 growth = peakHeapGrowthSending(
        300, [&] { reporter.captureMessage(QStringLiteral("[ShortcutEngine] Sequence matched: [4,11,0]")); },
        [&] { return server.requestCount() >= 12; }, 20000);
    EXPECT_GE(server.requestCount(), 12);  // more than Qt's six connections' worth
    EXPECT_LT(growth, 8 * 1024 * 1024);
    std::cout << "[ measured ] heap growth " << growth / 1024 << " KiB, requests " << server.requestCount() << "\n";

    server.setHandler([](const RecordedRequest&) { return CannedResponse{}; });
    server.endStreams();
    reporter.captureMessage(QStringLiteral("after recovery"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto requests = server.requests();
            return std::any_of(requests.begin(), requests.end(),
                               [](const RecordedRequest& r) { return r.body.contains("after recovery"); });
        },
        10000));
}

// https://h/ and https://h:443/ (http://h/ and http://h:80/) are one origin: an envelope and the
// project's authentication follow a redirect from one spelling to the other.
TEST(SentryEnvelopeDelivery, TheDefaultPortWrittenOrNotIsOneOrigin) {
    forEachDefaultPortSpelling([](HttpTestServer& server, const QUrl& from, const QUrl& to, const std::string& name) {
        server.route(QStringLiteral("/api/42/envelope/"), redirectTo(to.resolved(QUrl(QStringLiteral("/moved/")))));
        ManualScheduler clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC)};
        QNetworkAccessManager network;
        SentryEnvelopeReporter reporter(network, QStringLiteral("1.0.0"), clock);
        QUrl dsn = from.resolved(QUrl(QStringLiteral("/42")));
        dsn.setUserName(key);
        reporter.start({dsn.toString(), false, 1.0});
        reporter.captureMessage(QStringLiteral("moved"));
        ASSERT_TRUE(server.waitForRequests(2, 3000)) << name;
        EXPECT_EQ(server.requests().last().path, QStringLiteral("/moved/")) << name;
        EXPECT_TRUE(server.requests().last().hasHeader(QStringLiteral("X-Sentry-Auth"))) << name;
    });
}
