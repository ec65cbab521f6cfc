#pragma once

#include "core/utils/json.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvalind::appwrite {
class RealtimeSubscription;
struct RealtimeMessage;
} // namespace corvalind::appwrite

namespace corvalind {

// The document a realtime message carries.
const Json &payloadOf(const appwrite::RealtimeMessage &message);

// The Qt face of a repository's realtime subscription on one collection. Every message, readable or
// not, is a signal to reload; the record it carried is at hand as latest() while changed() runs.
class RecordStreamBase : public QObject
{
    Q_OBJECT
public:
    explicit RecordStreamBase(std::unique_ptr<appwrite::RealtimeSubscription> subscription);
    ~RecordStreamBase() override;

    QStringList channels() const;
    bool isClosed() const;
    // Whether the server carries this stream's channels now (see live()).
    bool isLive() const;
    // Ends the subscription; no further changed() follows.
    void close();

Q_SIGNALS:
    void changed();
    // From now on every change is heard; one made before it (also while a connection was being replaced) was not,
    // so a listener that must not miss one reads the current state once this arrives.
    void live();

protected:
    // Reads the message; a document that cannot be read leaves no record.
    virtual void take(const appwrite::RealtimeMessage &message) = 0;
    virtual void forget() = 0;

private:
    std::unique_ptr<appwrite::RealtimeSubscription> m_subscription;
};

template <class Model>
class RecordStream : public RecordStreamBase
{
public:
    using Reader = std::function<std::optional<Model>(const Json &)>;
    // For streams whose value depends on the events too (what happened, not only to what).
    using MessageReader = std::function<std::optional<Model>(const appwrite::RealtimeMessage &)>;

    RecordStream(std::unique_ptr<appwrite::RealtimeSubscription> subscription, Reader reader)
        : RecordStream(std::move(subscription),
                       MessageReader([reader = std::move(reader)](const appwrite::RealtimeMessage &message) {
                           return reader(payloadOf(message));
                       }))
    { }
    RecordStream(std::unique_ptr<appwrite::RealtimeSubscription> subscription, MessageReader reader)
        : RecordStreamBase(std::move(subscription))
        , m_reader(std::move(reader))
    { }

    // The record of the newest message; nothing when it could not be read or after a reconnect.
    const std::optional<Model> &latest() const { return m_latest; }

protected:
    void take(const appwrite::RealtimeMessage &message) override { m_latest = m_reader(message); }
    void forget() override { m_latest.reset(); }

private:
    MessageReader m_reader;
    std::optional<Model> m_latest;
};

// The realtime channel of one collection of the loaded store's database.
QString collectionChannel(const QString &databaseId, const QString &collectionId);
// The realtime channel of one document of that collection.
QString documentChannel(const QString &databaseId, const QString &collectionId, const QString &documentId);

} // namespace corvalind
