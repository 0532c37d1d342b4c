#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <functional>

#include "services/APIClient.h"
#include "services/backend/BackendTestSupport.h"
#include "support/HttpTestServer.h"

using namespace std::chrono_literals;

namespace {

// "ok", or what the task threw.
std::string outcomeOf(QCoro::Task<void> task) {
    try {
        waitForTask(std::move(task));
        return "ok";
    } catch (const std::exception& error) {
        return error.what();
    }
}

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await task;
}

struct Call {
    QString path;
    QByteArray reply;
    std::function<QCoro::Task<void>(APIClient&, const QUrl& base)> run;
};

// A GET, a POST and an upload (PUT), each answered by `reply` once it arrives at path + "/moved".
const Call kCalls[] = {
    {QStringLiteral("/api/v1/features"), R"({"features":[]})",
     [](APIClient& client, const QUrl&) { return discard(client.getFeatures()); }},
    {QStringLiteral("/api/v1/install/register"), R"({"install_id":"I","install_secret":"S","is_new":true})",
     [](APIClient& client, const QUrl&) { return discard(client.registerInstall(QStringLiteral("I"))); }},
    {QStringLiteral("/upload/log"), "",
     [](APIClient& client, const QUrl& base) {
         return client.uploadToPresignedURL(base.resolved(QUrl(QStringLiteral("/upload/log"))),
                                            QString(300 * 1024, QLatin1Char('x')));
     }},
};

CannedResponse answer(QByteArray body) {
    CannedResponse response;
    response.body = std::move(body);
    return response;
}

CannedResponse movedTo(const QUrl& target, int status) {
    CannedResponse moved = redirectTo(target);
    moved.status = status;
    return moved;
}

}  // namespace

// http://h/ and http://h:80/ (https://h/ and https://h:443/) are one origin: a redirect from one
// spelling to the other is followed, credentials and body included.
TEST(APIClientRedirects, TheDefaultPortWrittenOrNotIsOneOrigin) {
    forEachDefaultPortSpelling([](HttpTestServer& server, const QUrl& from, const QUrl& to, const std::string& name) {
        for (const Call& call : kCalls) {
            // Connections of its own: on a reused connection Qt 6.4 now and then loses count of a body it
            // sends again after a 307 and fails the request ("Unknown error"), whatever the origin.
            QNetworkAccessManager network;
            APIClient client(network, from, BundleInfo{}, 5000ms);
            client.configure(QStringLiteral("ID-1"), QStringLiteral("secret"));
            server.clear();
            server.route(call.path, movedTo(to.resolved(QUrl(call.path + QStringLiteral("/moved"))), 307));
            server.route(call.path + QStringLiteral("/moved"), answer(call.reply));
            EXPECT_EQ(outcomeOf(call.run(client, from)), "ok") << name << " " << call.path.toStdString();
            const auto requests = server.requests();
            ASSERT_FALSE(requests.isEmpty());
            const RecordedRequest &sent = requests.first(), &arrived = requests.last();
            EXPECT_EQ(arrived.path, call.path + QStringLiteral("/moved")) << name;
            EXPECT_EQ(arrived.method, sent.method);
            EXPECT_EQ(arrived.body, sent.body);
            EXPECT_EQ(arrived.header(QStringLiteral("X-Api-Key")), sent.header(QStringLiteral("X-Api-Key")));
        }
    });
}

// A 301 or 302 would turn a request with a body into a GET without it: such a request fails at once and
// nothing more is sent. A 307 or 308 carries the body on; a 303 asks for the GET.
TEST(APIClientRedirects, ABodyIsNeverDroppedOnTheWay) {
    HttpTestServer server;
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const Call& call : {kCalls[1], kCalls[2]}) {
            const std::string name = std::to_string(status) + " " + call.path.toStdString();
            QNetworkAccessManager network;  // see above
            APIClient client(network, server.url(), BundleInfo{}, 5000ms);
            server.clear();
            server.route(call.path, movedTo(server.url(call.path + QStringLiteral("/moved")), status));
            server.route(call.path + QStringLiteral("/moved"), answer(call.reply));
            const std::string outcome = outcomeOf(call.run(client, server.url()));
            const auto requests = server.requests();
            if (status == 301 || status == 302) {
                EXPECT_EQ(outcome, "redirect refused") << name;
                EXPECT_EQ(requests.size(), 1) << name << ": went on after the redirect";
                continue;
            }
            ASSERT_GE(requests.size(), 2) << name;
            const RecordedRequest &sent = requests.first(), &arrived = requests.last();
            if (status == 303) {
                EXPECT_EQ(outcome, "ok") << name;
                EXPECT_EQ(arrived.method, QStringLiteral("GET")) << name;
            } else {
                EXPECT_TRUE(outcome != "ok" || (arrived.method == sent.method && arrived.body == sent.body))
                    << name << ": succeeded, but the server got " << arrived.method.toStdString() << " with "
                    << arrived.body.size() << " of " << sent.body.size() << " bytes";
            }
        }
    }
}
