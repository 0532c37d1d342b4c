#include "platform/qt/ReplyGuard.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

// What Qt's network thread may hold for us between two reads; the rest waits in the socket.
constexpr qint64 kReadBufferBytes = 256 * 1024;

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::pair<QNetworkReply::NetworkError, QString> ReplyGuard::errorFor(Breach breach) {
    switch (breach) {
        case Breach::None:
            break;
        case Breach::RefusedRedirect:
            return {QNetworkReply::InsecureRedirectError, QStringLiteral("redirect refused")};
        case Breach::TooManyRedirects:
            return {QNetworkReply::TooManyRedirectsError, QStringLiteral("too many redirects")};
        case Breach::TooLarge:
            return {QNetworkReply::UnknownContentError, QStringLiteral("reply too large")};
        case Breach::DeadlinePassed:
        case Breach::TimedOut:
            return {QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")};
        case Breach::Cancelled:
            return {QNetworkReply::OperationCanceledError, QStringLiteral("cancelled")};
        case Breach::UnsupportedUrl:
            return {QNetworkReply::ProtocolUnknownError, QStringLiteral("unsupported URL")};
    }
    return {QNetworkReply::NoError, QString()};
}

QByteArray ReplyGuard::Outcome::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

ReplyGuard::ReplyGuard(QNetworkAccessManager& network, Limits limits, QObject* parent)
    : QObject(parent),
      m_network(network),
      m_limits(limits),
      m_readBufferBytes(std::min(limits.maxBytes + 1, kReadBufferBytes)) {
    m_deadline.setSingleShot(true);
    m_idle.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { stop(Breach::DeadlinePassed); });
    connect(&m_idle, &QTimer::timeout, this, [this] { stop(Breach::TimedOut); });
}

ReplyGuard::~ReplyGuard() {
    if (!m_reply) {
        return;
    }
    disconnect(m_reply, nullptr, this, nullptr);
    if (m_started) {
        m_reply->abort();
        m_reply->deleteLater();
    } else {
        delete m_reply;  // see stop()
    }
}

bool ReplyGuard::isSameOrigin(const QUrl& a, const QUrl& b) {
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

bool ReplyGuard::isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ReplyGuard::send(QNetworkRequest request, QByteArray method, QByteArray body) {
    // Every hop is decided here: Qt's same-origin policy compares ports as written (http://h/ and
    // http://h:80/ would differ), and under its other policies Qt sends the next request itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's HTTP/2 reads a body however little of it is taken.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_request = std::move(request);
    m_method = std::move(method);
    m_payload = std::move(body);
    m_origin = m_request.url();
    m_overHttps = isHttps(m_origin);
    if (!isWebUrl(m_origin)) {
        m_breach = Breach::UnsupportedUrl;
    }
    if (m_breach != Breach::None) {  // cancelled before it was sent, or not a web URL
        finish(nullptr);
        return;
    }
    if (m_limits.deadline) {
        m_deadline.start(*m_limits.deadline);
    }
    sendHop();
}

void ReplyGuard::sendHop() {
    m_received = 0;
    m_body = QByteArray();
    QNetworkReply* reply = nullptr;
    if (m_method == "GET") {
        reply = m_network.get(m_request);
    } else if (m_method == "HEAD") {
        reply = m_network.head(m_request);
    } else {
        // An empty body still gets "Content-Length: 0"; without it some servers wait for a body.
        reply = m_network.sendCustomRequest(m_request, m_method, m_payload);
    }
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::metaDataArrived);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyGuard::readArrived);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReplyGuard::trafficSeen);
    connect(reply, &QNetworkReply::finished, this, &ReplyGuard::hopFinished);
    connect(reply, &QObject::destroyed, this, &ReplyGuard::replyDestroyed);
    reply->setReadBufferSize(m_readBufferBytes);
    // Qt 6.4 starts a request with a body on a later turn of the event loop (a call it queued on the
    // reply), and drops a read-buffer size set before then: unlimited, its network thread would read
    // an endless body as fast as the peer sends it. So the size is set again by a call queued after
    // Qt's. Until then an abort would not stop the request from going out; stop() deletes the reply
    // instead, which drops Qt's queued start with it.
    m_started = m_method == "GET" || m_method == "HEAD";
    if (!m_started) {
        QMetaObject::invokeMethod(
            reply,
            [self = QPointer<ReplyGuard>(this), reply] {
                if (self) {
                    self->m_started = true;
                    reply->setReadBufferSize(self->m_readBufferBytes);
                }
            },
            Qt::QueuedConnection);
    }
    trafficSeen();
}

void ReplyGuard::trafficSeen() {
    if (m_limits.timeout) {
        m_idle.start(*m_limits.timeout);
    }
}

void ReplyGuard::metaDataArrived() {
    trafficSeen();
    // A declared length past the cap fails at once instead of after the bytes arrived.
    bool ok = false;
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (!ok || hasNoBody()) {
        return;
    }
    if (declared > m_limits.maxBytes) {
        stop(Breach::TooLarge);
    } else if (m_limits.body == Body::Keep && declared > m_body.capacity()) {
        m_body.reserve(declared);  // one block, instead of copying it over as it grows
    }
}

bool ReplyGuard::hasNoBody() const {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return m_method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
}

void ReplyGuard::readArrived() {
    if (m_breach != Breach::None) {
        return;
    }
    trafficSeen();
    if (m_limits.body == Body::Discard) {
        m_received += m_reply->skip(m_reply->bytesAvailable());
    } else {
        // Read straight into the body: no copy of a chunk, no growing past what arrived.
        const qint64 available = m_reply->bytesAvailable();
        m_received += available;
        if (m_received <= m_limits.maxBytes) {
            const qsizetype start = m_body.size();
            if (m_received > m_body.capacity()) {
                // Doubling, but never past the cap: resize() alone would round a body near the cap up
                // to twice its size.
                m_body.reserve(std::min(m_limits.maxBytes, std::max(m_received, 2 * m_body.capacity())));
            }
            m_body.resize(start + available);
            m_body.resize(start + std::max<qint64>(0, m_reply->read(m_body.data() + start, available)));
        }
    }
    if (m_received > m_limits.maxBytes) {
        stop(Breach::TooLarge);
    }
}

void ReplyGuard::hopFinished() {
    QNetworkReply* reply = m_reply;
    if (reply->isOpen()) {
        readArrived();  // whatever the finished reply still holds
    }
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    m_reply = nullptr;
    m_idle.stop();
    if (m_breach == Breach::None && reply->error() == QNetworkReply::OperationCanceledError) {
        m_breach = Breach::Cancelled;  // aborted from outside, as every reply is at quit
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (m_breach != Breach::None || reply->error() != QNetworkReply::NoError || !isRedirect(status) ||
        location.isEmpty()) {
        finish(reply);
        return;
    }
    // A redirect: the next hop is decided here, and sent only when allowed. A 301 or 302 would go on
    // without the body of a request that has one, so such a request fails instead.
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
    const bool dropsBody = (status == 301 || status == 302) && m_method != "GET" && m_method != "HEAD";
    if (++m_redirectCount > maxRedirects) {
        m_breach = Breach::TooManyRedirects;
    } else if (!mayFollow(target) || dropsBody) {
        m_breach = Breach::RefusedRedirect;
    }
    if (m_breach != Breach::None) {
        finish(reply);
        return;
    }
    if (status == 303 && m_method != "HEAD") {
        m_method = QByteArrayLiteral("GET");
        m_payload = QByteArray();
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    m_overHttps = m_overHttps || isHttps(target);
    m_request.setUrl(target);
    sendHop();
}

bool ReplyGuard::mayFollow(const QUrl& target) const {
    if (!isWebUrl(target) || (m_overHttps && !isHttps(target))) {
        return false;
    }
    return m_limits.redirects == Redirects::NoDowngrade || isSameOrigin(m_origin, target);
}

void ReplyGuard::replyDestroyed() {
    // Deleted by stop(), or with the network access before it finished.
    m_reply = nullptr;
    if (m_breach == Breach::None) {
        m_breach = Breach::Cancelled;
    }
    finish(nullptr);
}

void ReplyGuard::cancel() {
    stop(Breach::Cancelled);
}

void ReplyGuard::stop(Breach breach) {
    if (m_breach != Breach::None || m_finished) {
        return;
    }
    m_breach = breach;
    m_body = QByteArray();
    if (!m_reply || m_reply->isFinished()) {
        return;  // not sent yet (send() ends at once), or hopFinished() is under way
    }
    if (m_started) {
        m_reply->abort();  // the reply reports its end from inside this call
    } else {
        delete m_reply;  // replyDestroyed() reports the end
    }
}

void ReplyGuard::finish(const QNetworkReply* last) {
    m_deadline.stop();
    m_idle.stop();
    m_outcome.breach = m_breach;
    if (m_breach != Breach::None) {
        std::tie(m_outcome.error, m_outcome.errorString) = errorFor(m_breach);
    } else if (last) {
        m_outcome.error = last->error();
        m_outcome.errorString = last->errorString();
        const QVariant status = last->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_outcome.status = status.toInt();
        }
        m_outcome.headers = last->rawHeaderPairs();
        m_outcome.body = std::exchange(m_body, QByteArray());
    }
    m_finished = true;
    emit finished();
}
