#include "platform/qt/DeliveryQueue.h"

DeliveryQueue::DeliveryQueue(QNetworkAccessManager& network, Limits limits, QObject* parent)
    : QObject(parent), m_network(network), m_limits(limits) {}

DeliveryQueue::~DeliveryQueue() = default;

void DeliveryQueue::post(QNetworkRequest request, QByteArray body, Finished finished) {
    // Qt would happily POST to other schemes (file: among them).
    if (!ReplyGuard::isWebUrl(request.url())) {
        return;
    }
    m_waiting.push_back({std::move(request), std::move(body), std::move(finished)});
    while (m_waiting.size() > static_cast<size_t>(m_limits.maxWaiting)) {
        m_waiting.pop_front();
    }
    startWaiting();
}

void DeliveryQueue::startWaiting() {
    while (m_inFlight < m_limits.maxInFlight && !m_waiting.empty()) {
        Pending next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // A child of the queue: a queue that goes away ends its requests.
        auto* exchange = new ReplyGuard(
            m_network, {m_limits.maxReplyBytes, ReplyGuard::Body::Discard, std::nullopt, m_limits.timeout}, this);
        ++m_inFlight;
        connect(exchange, &ReplyGuard::finished, this, [this, exchange, finished = std::move(next.finished)] {
            exchange->deleteLater();
            --m_inFlight;
            if (finished) {
                finished(exchange->outcome());
            }
            // On a later turn: a reply may end from inside a call on another reply.
            QMetaObject::invokeMethod(this, &DeliveryQueue::startWaiting, Qt::QueuedConnection);
        });
        exchange->send(std::move(next.request), QByteArrayLiteral("POST"), std::move(next.body));
    }
}
