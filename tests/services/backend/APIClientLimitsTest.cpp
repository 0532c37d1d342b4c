#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <ctime>
#include <functional>
#include <iostream>
#include <latch>

#include "platform/qt/ReplyGuard.h"
#include "services/APIClient.h"
#include "services/backend/BackendTestSupport.h"
#include "support/HeapUsage.h"
#include "support/HttpTestServer.h"

using namespace std::chrono_literals;

namespace {

CannedResponse json(QByteArray body, int status = 200) {
    CannedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

class APIClientLimitsTest : public ::testing::Test {
protected:
    HttpTestServer server;
    QNetworkAccessManager network;
    APIClient client{network, server.url(), BundleInfo{}, 5000ms};
};

QCoro::Task<void> fetchFlags(APIClient& client) {
    co_await client.getFeatures();
}

QCoro::Task<void> registerInstall(APIClient& client) {
    co_await client.registerInstall(QStringLiteral("I"));
}

QCoro::Task<void> upload(APIClient& client, QUrl url, QString text = QStringLiteral("log text")) {
    co_await client.uploadToPresignedURL(std::move(url), std::move(text));
}

// Runs a call to its end while measuring the process (until `ended` holds too); returns the growth
// and what the call threw.
std::pair<MemoryGrowth, std::exception_ptr> runMeasured(const char* what, MainThread load,
                                                        const std::function<QCoro::Task<void>()>& call,
                                                        QNetworkAccessManager& network, qint64 budget,
                                                        const std::function<bool()>& ended) {
    QEventLoop unused;
    std::optional<bool> value;
    std::exception_ptr error;
    bool done = false;
    std::optional<QCoro::Task<void>> task;
    std::optional<QCoro::Task<void>> waiter;
    const MemoryGrowth growth = measureGrowth(
        what, load, budget,
        [&] {
            task.emplace(call());
            waiter.emplace(backendtest::settle(*task, value, error, done, unused));
        },
        [&] { return done && ended(); }, 30000);
    // Past the budget: end the transfer before it takes the machine's memory.
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
        reply->abort();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    return {growth, error};
}

QString messageOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
}

}  // namespace

// Qt re-sends every header, the credentials included, to wherever a redirect points: only
// redirects within the request's own origin are followed, for every kind of request, and a loop
// fails like any other network failure. Requests stay on HTTP/1.1, even where the environment allows
// HTTP/2 over plain http: Qt's HTTP/2 reads a body however little of it is taken.
TEST_F(APIClientLimitsTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    qputenv("QT_NETWORK_H2C_ALLOWED", "1");
    const auto restore = qScopeGuard([] { qunsetenv("QT_NETWORK_H2C_ALLOWED"); });
    client.configure(QStringLiteral("ID-1"), QStringLiteral("secret"));
    HttpTestServer other;
    struct Operation {
        QString path;
        QByteArray reply;
        std::function<QCoro::Task<void>()> call;
    };
    const Operation operations[] = {
        {QStringLiteral("/api/v1/features"), R"({"features":[]})", [&] { return fetchFlags(client); }},
        {QStringLiteral("/api/v1/install/register"), R"({"install_id":"I","install_secret":"S","is_new":true})",
         [&] { return registerInstall(client); }},
        {QStringLiteral("/upload/log"), QByteArray(), [&] { return upload(client, server.url("/upload/log")); }},
    };
    const QList<QUrl> otherOrigins = {other.url(QStringLiteral("/collect")),
                                      QUrl(QStringLiteral("http://localhost:%1/collect").arg(server.port())),
                                      QUrl(QStringLiteral("https://127.0.0.1:%1/collect").arg(server.port()))};
    for (const Operation& operation : operations) {
        server.clear();
        server.route(operation.path, redirectTo(server.url(operation.path + QStringLiteral("/moved"))));
        server.route(operation.path + QStringLiteral("/moved"), json(operation.reply));
        waitForTask(operation.call());
        ASSERT_EQ(server.requestCount(), 2) << operation.path.toStdString();
        const RecordedRequest followed = server.requests().last();
        EXPECT_EQ(followed.path, operation.path + QStringLiteral("/moved"));
        EXPECT_FALSE(followed.hasHeader(QStringLiteral("Upgrade")))
            << followed.header(QStringLiteral("Upgrade")).toStdString();
        if (operation.path == QStringLiteral("/api/v1/features")) {
            EXPECT_EQ(followed.header(QStringLiteral("X-Api-Key")), APIClient::hmac("secret", "ID-1"));
        }

        for (const QUrl& target : otherOrigins) {
            server.clear();
            server.route(operation.path, redirectTo(target));
            const auto error = transportErrorOf(operation.call());
            ASSERT_TRUE(error.has_value()) << target.toString().toStdString();
            EXPECT_STREQ(error->what(), "redirect refused");
            EXPECT_EQ(server.requestCount(), 1) << target.toString().toStdString();
        }

        server.clear();
        // A 302 loop: a GET goes round it until there are too many redirects; a request with a body ends
        // at the first hop, which would drop its body.
        CannedResponse loop = redirectTo(server.url(operation.path));
        loop.status = 302;
        server.route(operation.path, loop);
        const auto looped = transportErrorOf(operation.call());
        ASSERT_TRUE(looped.has_value()) << operation.path.toStdString();
        if (operation.path != QStringLiteral("/api/v1/features")) {
            EXPECT_STREQ(looped->what(), "redirect refused");
            EXPECT_EQ(server.requestCount(), 1);
            continue;
        }
        EXPECT_STREQ(looped->what(), "too many redirects");
        // Qt sends a request again when the peer closed its connection first.
        EXPECT_GE(server.requestCount(), ReplyGuard::maxRedirects + 1);
        EXPECT_LE(server.requestCount(), 2 * (ReplyGuard::maxRedirects + 1));
    }
    EXPECT_EQ(other.requestCount(), 0);
}

// A reply that never ends fails once it passes the cap, and the connection is closed at once; the
// process never grows by much more than the cap, however busy the main thread is.
TEST_F(APIClientLimitsTest, AnEndlessReplyFailsPastTheCap) {
    client.configure(QStringLiteral("ID-1"), QStringLiteral("secret"));
    const CannedResponse endless = endlessBody(QByteArray(64 * 1024, ' '));
    for (const char* path : {"/api/v1/features", "/api/v1/install/register", "/upload/log"}) {
        server.route(QString::fromLatin1(path), endless);
    }
    const std::pair<const char*, std::function<QCoro::Task<void>()>> calls[] = {
        {"backend GET", [&] { return fetchFlags(client); }},
        {"backend POST", [&] { return registerInstall(client); }},
        {"uploads", [&] { return upload(client, server.url("/upload/log")); }},
    };
    // The cap and a few MB: the network thread's read buffer, the request, the allocator's slack.
    constexpr qint64 budget = APIClient::maxReplyBytes + 8 * 1024 * 1024;
    for (const MainThread load : {MainThread::Idle, MainThread::Busy}) {
        for (const auto& [what, call] : calls) {
            const int ended = server.abandonedStreams();
            const auto [growth, error] =
                runMeasured(what, load, call, network, budget, [&] { return server.abandonedStreams() > ended; });
            EXPECT_TRUE(grewLessThan(growth, budget)) << what;
            EXPECT_EQ(messageOf(error).toStdString(), "reply too large") << what;
            EXPECT_EQ(server.abandonedStreams(), ended + 1) << what;
        }
    }
}

// A reply dripping a byte at a time keeps the time-out without traffic at bay, but not the deadline;
// an upload's deadline grows with its body.
TEST(APIClientDeadlines, DrippingRepliesEndAtTheDeadline) {
    HttpTestServer server;
    server.setHandler([](const RecordedRequest&) { return endlessBody(" ", 0.2); });
    QNetworkAccessManager network;
    APIClient client{network, server.url(), BundleInfo{}, APIClient::Limits{600ms, 1500ms, 1024 * 1024}};
    client.configure(QStringLiteral("ID-1"), QStringLiteral("secret"));
    struct Case {
        const char* what;
        std::function<QCoro::Task<void>()> call;
        qint64 deadlineMs;
    };
    const Case cases[] = {
        {"backend call", [&] { return fetchFlags(client); }, 1500},
        {"upload", [&] { return upload(client, server.url("/upload/log")); }, 1500},
        {"2 MiB upload", [&] { return upload(client, server.url("/upload/log"), QString(2 * 1024 * 1024, u'x')); },
         3500},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const auto error = transportErrorOf(c.call());
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_TRUE(error->isTimeout()) << c.what << ": " << error->what();
        EXPECT_STREQ(error->what(), "The request timed out.");
        EXPECT_GE(clock.elapsed(), c.deadlineMs * 9 / 10) << c.what;  // Qt's coarse timers may fire 5% early
        EXPECT_LT(clock.elapsed(), c.deadlineMs + 3000) << c.what;
    }
}

// A reply near the cap is decoded without holding up the event loop: no turn of the loop takes
// more than 50 ms of the main thread's processor time.
TEST_F(APIClientLimitsTest, ALargeReplyNeverStallsTheEventLoop) {
    client.configure(QStringLiteral("ID-1"), QStringLiteral("secret"));
    QByteArray body = R"({"version":1,"shortcuts":[)";
    const QByteArray entry = R"({"id":"id-%1","category":"Formatting","name":"Name %1","description":)"
                             R"("A description long enough to be typical","windows_keys":["Alt","H","B","A"],)"
                             R"("mac_keys":["⌃⌘V","V","↩"]})";
    for (int i = 0; body.size() < APIClient::maxReplyBytes - 4096; ++i) {
        body += (i ? "," : "") + QString::fromUtf8(entry).arg(i).toUtf8();
    }
    body += "]}";
    ASSERT_LE(body.size(), APIClient::maxReplyBytes);
    CannedResponse reply = json(body);
    reply.contentType = "application/octet-stream";  // sent as it is, not compressed
    server.route(QStringLiteral("/api/v1/shortcuts"), reply);

    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    // A stall of our own comes every time; page faults and cache misses on a busy machine do not, so
    // one of three fetches has to stay under the bound.
    std::chrono::nanoseconds best = std::chrono::hours(1);
    for (int attempt = 0; attempt < 3 && best >= std::chrono::milliseconds(50); ++attempt) {
        QEventLoop unused;
        std::optional<ShortcutsResponse> value;
        std::exception_ptr error;
        bool done = false;
        auto task = client.getShortcuts();
        auto waiter = backendtest::settle(task, value, error, done, unused);
        std::chrono::nanoseconds longest{0};
        const QDeadlineTimer deadline(60000);
        while (!done && !deadline.hasExpired()) {
            const auto before = cpuNow();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, std::chrono::nanoseconds(cpuNow() - before));
        }
        ASSERT_TRUE(done);
        ASSERT_FALSE(error) << messageOf(error).toStdString();
        EXPECT_GT(value->shortcuts.size(), 30000);
        std::cout << "[ measured ] longest turn of the event loop: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms of CPU\n";
        best = std::min(best, longest);
    }
    EXPECT_LT(best, std::chrono::milliseconds(50));
}

namespace {

QCoro::Task<void> awaitWork(OffThreadWork& work, std::latch& release, bool& ended, QString& error) {
    std::function<void()> job = [&release] { release.wait(); };
    try {
        auto running = work.run(std::move(job));
        co_await running;
    } catch (const TransportError& e) {
        error = e.message();
    }
    ended = true;
}

}  // namespace

// Quitting while a reply is being decoded ends the awaiting task at once, before the objects it
// would touch go away; the decode finishing later reaches nobody.
TEST(OffThreadWorkTest, CancellingEndsTheWaitAtOnce) {
    std::latch release(1);
    bool ended = false;
    QString error;
    {
        OffThreadWork work;
        auto task = awaitWork(work, release, ended, error);
        QTest::qWait(50);
        EXPECT_FALSE(ended);
        work.cancelAll();
        EXPECT_TRUE(ended);
        EXPECT_EQ(error.toStdString(), "cancelled");
    }
    release.count_down();
    QTest::qWait(100);  // the late end is delivered nowhere
}
