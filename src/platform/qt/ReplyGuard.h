#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// One HTTP exchange kept within bounds: a request and the redirects it may follow, each hop sent by
// this class as a new request of its own (Qt follows no redirect itself). A redirect is followed only
// to an http or https URL, by default only within the origin of the request (scheme, host and port, a
// missing port being the scheme's default) since every header goes on with it, credentials included;
// never from https to http; at most maxRedirects times. A 303 goes on as a GET, a 307 or 308 with the
// same method and body; a 301 or 302 of a request with a body ends the exchange, since it would go on
// without its body. A refused hop is never sent. Each hop's body is read as it arrives, kept or
// dropped, and the transfer is aborted once it passes a size cap (at once when the reply declares a
// larger length; a reply that has no body by its method or status is not held to it), after a time-out
// without traffic, at a deadline over all hops, or on cancel(). Qt's network thread holds at most a
// small read buffer of a reply meanwhile, so an endless reply costs no more memory than the cap however
// busy the main thread is, and an abort closes the connection at once. Main thread only.
class ReplyGuard final : public QObject {
    Q_OBJECT
public:
    enum class Body { Keep, Discard };
    // Which redirects may be followed: within the origin only, or to any http or https URL as long
    // as no request made over https goes on over http.
    enum class Redirects { SameOrigin, NoDowngrade };
    // Why the exchange ended without a complete last reply, if it did.
    enum class Breach {
        None,
        RefusedRedirect,
        TooManyRedirects,
        TooLarge,
        DeadlinePassed,
        TimedOut,  // no traffic for the time-out
        Cancelled,
        UnsupportedUrl,
    };

    static constexpr int maxRedirects = 10;

    struct Limits {
        qint64 maxBytes = 0;  // of each reply's body
        Body body = Body::Keep;
        std::optional<std::chrono::milliseconds> timeout;   // without any traffic
        std::optional<std::chrono::milliseconds> deadline;  // from send(), over all hops
        Redirects redirects = Redirects::SameOrigin;
    };

    // How the exchange ended: the last reply, or the breach that ended it.
    struct Outcome {
        Breach breach = Breach::None;
        // What a caller reports: Qt's error of the last reply, or the one that stands for the breach.
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        std::optional<int> status;  // nothing when no HTTP status arrived
        QList<QNetworkReply::RawHeaderPair> headers;
        QByteArray body;  // kept with Body::Keep only

        // The value of a header of the last reply (names compare without case), or nothing.
        QByteArray header(const QByteArray& name) const;
    };

    // `network` must outlive the guard's requests; a guard that goes away ends the one under way.
    ReplyGuard(QNetworkAccessManager& network, Limits limits, QObject* parent = nullptr);
    ~ReplyGuard() override;

    // Sends `request` as `method` with `body` (left out for GET and HEAD) and goes on hop by hop
    // until the exchange ends; finished() then follows, at once for a URL that is not an http or https
    // one. Call once.
    void send(QNetworkRequest request, QByteArray method = QByteArrayLiteral("GET"), QByteArray body = {});
    // Ends the exchange as cancelled: the hop under way is aborted and nothing more is sent.
    void cancel();

    bool isFinished() const { return m_finished; }
    // Valid once finished; takeOutcome() moves the body out.
    const Outcome& outcome() const { return m_outcome; }
    Outcome takeOutcome() { return std::move(m_outcome); }

    // `co_await guard` waits for finished() and resumes from inside it, as awaiting a QNetworkReply
    // does: a task awaiting an exchange ends with it, even when every reply is aborted at quit.
    auto operator co_await() {
        struct Awaiter {
            ReplyGuard* guard;
            bool await_ready() const noexcept { return guard->isFinished(); }
            void await_suspend(std::coroutine_handle<> awaiting) const {
                connect(
                    guard, &ReplyGuard::finished, guard, [awaiting] { awaiting.resume(); }, Qt::SingleShotConnection);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    // Same scheme, host and port (a missing port is the scheme's default).
    static bool isSameOrigin(const QUrl& a, const QUrl& b);
    // Absolute http/https URLs with a host: the only ones sent to (Qt would also PUT to file: URLs).
    static bool isWebUrl(const QUrl& url);
    // The error a caller reports for `breach`: Qt's code for it and a short text.
    static std::pair<QNetworkReply::NetworkError, QString> errorFor(Breach breach);

signals:
    // Once, when the exchange has ended. Delete the guard with deleteLater() from here.
    void finished();

private:
    void sendHop();
    void metaDataArrived();
    void readArrived();
    void trafficSeen();
    void hopFinished();
    void replyDestroyed();
    bool hasNoBody() const;
    bool mayFollow(const QUrl& target) const;
    void stop(Breach breach);
    void finish(const QNetworkReply* last);

    QNetworkAccessManager& m_network;
    Limits m_limits;
    qint64 m_readBufferBytes;
    QTimer m_deadline;
    QTimer m_idle;

    // The hop under way.
    QNetworkRequest m_request;
    QByteArray m_method;
    QByteArray m_payload;
    QNetworkReply* m_reply = nullptr;
    bool m_started = false;  // Qt has started its request (see sendHop())
    qint64 m_received = 0;
    QByteArray m_body;

    QUrl m_origin;
    bool m_overHttps = false;
    int m_redirectCount = 0;
    Breach m_breach = Breach::None;
    bool m_finished = false;
    Outcome m_outcome;
};
