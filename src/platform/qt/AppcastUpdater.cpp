#include "platform/qt/AppcastUpdater.h"

#include <optional>

#include "platform/qt/AppcastFeed.h"
#include "platform/qt/VersionComparator.h"

namespace {

// Why a fetch failed, in words for "An error occurred in retrieving update information: ...".
std::optional<QString> failureOf(const ReplyGuard::Outcome& reply) {
    if (reply.breach == ReplyGuard::Breach::TooLarge) {
        return QStringLiteral("the feed is larger than %1 MiB").arg(AppcastUpdater::maxFeedBytes / (1024 * 1024));
    }
    // A breach comes with its error and the text that stands for it.
    const int status = reply.status.value_or(0);
    if (reply.error != QNetworkReply::NoError || status < 200 || status > 299) {
        return reply.errorString;
    }
    return std::nullopt;
}

}  // namespace

AppcastUpdater::AppcastUpdater(QNetworkAccessManager& network, const QUrl& feedUrl, const QString& hostVersion,
                               Limits limits, QObject* parent)
    : QObject(parent), m_feedUrl(feedUrl), m_hostVersion(hostVersion), m_limits(limits), m_network(network) {}

AppcastUpdater::~AppcastUpdater() = default;

std::optional<QString> AppcastUpdater::start() {
    if (!ReplyGuard::isWebUrl(m_feedUrl)) {
        return QStringLiteral("The update feed address is not an http or https URL: ") + m_feedUrl.toString();
    }
    m_started = true;
    return std::nullopt;
}

void AppcastUpdater::checkForUpdateInformation() {
    if (!canCheckForUpdates()) {
        return;
    }
    fetch(false);
}

void AppcastUpdater::checkForUpdates() {
    if (!m_started) {
        present({InteractiveResult::Kind::Failed, {}, QStringLiteral("The updater is not running.")});
        return;
    }
    fetch(true);
}

void AppcastUpdater::fetch(bool interactive) {
    // A child of the updater: an updater that goes away ends its check.
    auto* exchange = new ReplyGuard(
        m_network,
        {maxFeedBytes, ReplyGuard::Body::Keep, m_limits.timeout, m_limits.deadline, ReplyGuard::Redirects::NoDowngrade},
        this);
    if (!interactive) {
        ++m_probesInFlight;
    }
    connect(exchange, &ReplyGuard::finished, this, [this, exchange, interactive] {
        exchange->deleteLater();
        if (!interactive) {
            --m_probesInFlight;
        }
        finish(exchange->takeOutcome(), interactive);
    });
    exchange->send(QNetworkRequest(m_feedUrl));
}

void AppcastUpdater::finish(ReplyGuard::Outcome reply, bool interactive) {
    if (const auto reason = failureOf(reply)) {
        fail(QStringLiteral("An error occurred in retrieving update information: ") + *reason, interactive);
        return;
    }
    const auto items = AppcastFeed::parse(reply.body);
    if (!items) {
        fail(QStringLiteral("An error occurred while parsing the update feed."), interactive);
        return;
    }
    const auto newest = AppcastFeed::newest(*items);
    if (newest && VersionComparator::compare(newest->versionString, m_hostVersion) > 0) {
        if (m_delegate) {
            m_delegate->didFindValidUpdate(*newest);
        }
        if (interactive) {
            present({InteractiveResult::Kind::UpdateAvailable, *newest, {}});
        }
        return;
    }
    if (interactive) {
        present({InteractiveResult::Kind::UpToDate, {}, {}});
    }
}

void AppcastUpdater::fail(const QString& description, bool interactive) {
    if (m_delegate) {
        m_delegate->didAbortWithError(description);
    }
    if (interactive) {
        present({InteractiveResult::Kind::Failed, {}, description});
    }
}

void AppcastUpdater::present(const InteractiveResult& result) {
    if (m_presenter) {
        m_presenter(result);
    }
}
