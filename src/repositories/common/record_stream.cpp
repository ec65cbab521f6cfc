/*
 * Turns the events of a realtime subscription into Qt signals and builds the channel names to
 * subscribe to. A message goes through take() and a reconnect through forget() before changed() is
 * emitted, so listeners find the held record already up to date.
 */
#include "repositories/common/record_stream.h"

#include "appwrite/realtime.h"

namespace corvalind {

// Defined here because the header only forward-declares RealtimeMessage, so the template there
// cannot reach the payload itself.
const Json &payloadOf(const appwrite::RealtimeMessage &message) { return message.payload; }

RecordStreamBase::RecordStreamBase(std::unique_ptr<appwrite::RealtimeSubscription> subscription)
    : m_subscription(std::move(subscription))
{
    connect(m_subscription.get(), &appwrite::RealtimeSubscription::message, this,
            [this](const appwrite::RealtimeMessage &message) {
                take(message);
                Q_EMIT changed();
            });
    // Messages sent while the connection was down are lost: the listeners must reload all the same.
    connect(m_subscription.get(), &appwrite::RealtimeSubscription::reconnected, this, [this] {
        forget();
        Q_EMIT changed();
    });
    connect(m_subscription.get(), &appwrite::RealtimeSubscription::live, this, &RecordStreamBase::live);
}

// Defaulted here, where RealtimeSubscription is a complete type, which the unique_ptr needs to
// delete it.
RecordStreamBase::~RecordStreamBase() = default;

QStringList RecordStreamBase::channels() const { return m_subscription->channels(); }

bool RecordStreamBase::isClosed() const { return m_subscription->isClosed(); }

bool RecordStreamBase::isLive() const { return m_subscription->isLive(); }

void RecordStreamBase::close() { m_subscription->close(); }

QString collectionChannel(const QString &databaseId, const QString &collectionId)
{
    // Both ids go in through one arg() call, so a %2 inside the first id would not be replaced.
    return QStringLiteral("databases.%1.collections.%2.documents").arg(databaseId, collectionId);
}

QString documentChannel(const QString &databaseId, const QString &collectionId, const QString &documentId)
{
    return collectionChannel(databaseId, collectionId) + u'.' + documentId;
}

} // namespace corvalind
