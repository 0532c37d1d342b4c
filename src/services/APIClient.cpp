#include "services/APIClient.h"

#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <memory>

#include "platform/qt/ReplyGuard.h"
#include "services/Cancellation.h"

namespace {

const QString kInstallIdHeader = QStringLiteral("X-Install-Id");
const QString kApiKeyHeader = QStringLiteral("X-Api-Key");

// Header values cannot hold line breaks or NUL; Qt would write them out as they are.
bool isValidHeaderValue(const QString& value) {
    for (const QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) {
            return false;
        }
    }
    return true;
}

TransportError transportError(ReplyGuard::Breach breach) {
    const auto [code, text] = ReplyGuard::errorFor(breach);
    return TransportError(code, text);
}

TransportError unsupportedURL() {
    return transportError(ReplyGuard::Breach::UnsupportedUrl);
}

// Qt resolves dot segments and splits at "/", "?" and "#", so such an id would name another path.
bool staysOnePathSegment(const QString& id) {
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('?')) && !id.contains(QLatin1Char('#'));
}

}  // namespace

APIClient::APIClient(QNetworkAccessManager& network, const QUrl& baseURL, BundleInfo bundle,
                     std::chrono::milliseconds timeout)
    : APIClient(network, baseURL, std::move(bundle), Limits{timeout}) {}

APIClient::APIClient(QNetworkAccessManager& network, const QUrl& baseURL, BundleInfo bundle, Limits limits)
    : m_network(network), m_baseURL(baseURL), m_bundle(std::move(bundle)), m_limits(limits) {}

void APIClient::configure(const QString& installId, const QString& secret) {
    m_installId = installId;
    m_installSecret = secret;
}

QString APIClient::hmac(const QString& secret, const QString& message) {
    const QByteArray code =
        QMessageAuthenticationCode::hash(message.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(code.toHex());
}

QMap<QString, QString> APIClient::authHeaders() const {
    if (!m_installId || !m_installSecret) {
        throw APIError::notConfigured();
    }
    return {
        {kInstallIdHeader, *m_installId},
        {kApiKeyHeader, hmac(*m_installSecret, *m_installId)},
    };
}

bool APIClient::isSendable(const QUrl& url) {
    return ReplyGuard::isWebUrl(url);
}

QUrl APIClient::endpointURL(const QString& path) const {
    QUrl url = m_baseURL;
    QString basePath = url.path(QUrl::FullyDecoded);
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    // Decoded mode: the path is literal text, so "?", "#" and "%" in an id are escaped, not parsed.
    url.setPath(basePath + QLatin1Char('/') + path, QUrl::DecodedMode);
    return url;
}

QCoro::Task<QByteArray> APIClient::sendJson(QByteArray method, QString path, std::optional<QByteArray> body,
                                            bool auth) {
    QNetworkRequest request(endpointURL(path));
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    if (auth) {
        const QMap<QString, QString> headers = authHeaders();  // may throw notConfigured: nothing sent
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
            if (!isValidHeaderValue(it.value())) {
                throw TransportError(QNetworkReply::ProtocolInvalidOperationError,
                                     QStringLiteral("invalid value for header %1").arg(it.key()));
            }
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        }
    }

    RawReply reply = co_await perform(std::move(request), std::move(method), std::move(body), true, m_limits.deadline);
    if (!reply.status) {
        throw APIError::invalidResponse();
    }
    if (*reply.status < 200 || *reply.status > 299) {
        throw APIError::httpError(*reply.status);
    }
    co_return std::move(reply.body);
}

QCoro::Task<APIClient::RawReply> APIClient::perform(QNetworkRequest request, QByteArray method,
                                                    std::optional<QByteArray> body, bool keepBody,
                                                    std::chrono::milliseconds deadline,
                                                    std::shared_ptr<Cancellation> cancellation) {
    if (cancellation && cancellation->isCancelled()) {
        throw transportError(ReplyGuard::Breach::Cancelled);
    }
    const ReplyGuard::Limits limits{maxReplyBytes, keepBody ? ReplyGuard::Body::Keep : ReplyGuard::Body::Discard,
                                    m_limits.timeout, deadline};
    // A child of the network access: it goes at the latest with it, ending its request first.
    const QPointer<ReplyGuard> exchange = new ReplyGuard(m_network, limits, &m_network);
    const auto release = qScopeGuard([exchange] {
        if (exchange) {
            exchange->deleteLater();
        }
    });
    if (cancellation) {
        QObject::connect(cancellation.get(), &Cancellation::cancelled, exchange, &ReplyGuard::cancel);
    }
    exchange->send(std::move(request), std::move(method), body.value_or(QByteArray()));
    co_await *exchange;

    ReplyGuard::Outcome reply = exchange->takeOutcome();
    // The error of a breach stands for its reason. Network-layer errors (below 100) are transport failures
    // even after a status line arrived; the others accompany an HTTP status and leave the decision to it.
    if (reply.breach != ReplyGuard::Breach::None ||
        (reply.error != QNetworkReply::NoError && (reply.error < 100 || !reply.status))) {
        throw TransportError(reply.error, reply.errorString);
    }
    co_return RawReply{reply.status, std::move(reply.body)};
}

QCoro::Task<InstallRegisterResponse> APIClient::registerInstall(QString installId) {
    InstallRegisterRequest body;
    body.installId = std::move(installId);
    body.appVersion = m_bundle.shortVersion.value_or(QStringLiteral("1.0.0"));
    body.macosVersion = m_bundle.operatingSystemVersionString;
    body.architecture = m_bundle.architecture;
    return post<InstallRegisterResponse>(QStringLiteral("api/v1/install/register"), std::move(body), false);
}

QCoro::Task<ShortcutsResponse> APIClient::getShortcuts() {
    return get<ShortcutsResponse>(QStringLiteral("api/v1/shortcuts"), true);
}

QCoro::Task<FeaturesResponse> APIClient::getFeatures() {
    return get<FeaturesResponse>(QStringLiteral("api/v1/features"), true);
}

QCoro::Task<ProfileResponse> APIClient::updateProfile(std::optional<QString> name, std::optional<QString> email) {
    return put<ProfileResponse>(QStringLiteral("api/v1/profile"),
                                ProfileUpdateRequest{std::move(name), std::move(email)}, true);
}

QCoro::Task<IssueCreateResponse> APIClient::createIssue() {
    return post<IssueCreateResponse>(QStringLiteral("api/v1/issues"), Empty{}, true);
}

QCoro::Task<IssuePatchResponse> APIClient::markIssueUploaded(QString issueId) {
    if (!staysOnePathSegment(issueId)) {
        throw unsupportedURL();
    }
    co_return co_await patch<IssuePatchResponse>(QStringLiteral("api/v1/issues/") + issueId, true);
}

QCoro::Task<void> APIClient::uploadToPresignedURL(QUrl url, QString content,
                                                  std::shared_ptr<Cancellation> cancellation) {
    // Checked here too, before anything else is built: a file: or data: URL never reaches Qt.
    if (!isSendable(url)) {
        throw unsupportedURL();
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    QByteArray body = content.toUtf8();
    // However slow the line, a large body is given the time to go out.
    const auto deadline =
        m_limits.deadline +
        std::chrono::milliseconds(body.size() * 1000 / std::max<qint64>(1, m_limits.uploadBytesPerSecond));
    // The reply body is of no interest: dropped as it arrives.
    const RawReply reply = co_await perform(std::move(request), QByteArrayLiteral("PUT"), std::move(body), false,
                                            deadline, std::move(cancellation));
    if (reply.status != 200) {
        throw APIError::httpError(reply.status.value_or(0));
    }
}
