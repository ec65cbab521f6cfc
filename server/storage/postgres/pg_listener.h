#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace corvalind::server {

class PgDatabase;
class PgNotifier;

// A connection of its own that listens on one channel and is opened again, after a delay, when it breaks. Each
// freshly opened connection listens first and only then runs its owner's setup, which reads what the owner missed
// while nothing listened: whatever is committed in between is announced, not skipped. The channel's notifications
// reach the owner as they arrive. While no connection listens (not yet opened, broken, about to be opened again)
// the owner hears nothing and has to do without.
class PgListener : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString uri;
        QString channel;
        // The connection's name among the database's sessions; empty keeps the one every connection has.
        QString applicationName;
        std::chrono::milliseconds reopenDelay{1000};
        // What the connection hears, for messages ("the accounts' changes").
        const char *subject = "";
    };
    // Runs on every freshly opened connection once it listens. A PgError it throws fails that opening: it is tried
    // again after the delay.
    using Setup = std::function<void(PgDatabase &connection)>;
    // A notification of the channel, by its payload.
    using Arrived = std::function<void(const QString &payload)>;

    PgListener(Options options, Setup setup, Arrived arrived, QObject *parent = nullptr);
    ~PgListener() override;

    // Opens the connection unless it is open or about to be opened again.
    void start();
    // Runs work on the listening connection; false, without running it, while none listens. A PgError the work
    // throws is the connection's: it is logged, the connection opened again after the delay, and false returned.
    bool use(const std::function<void(PgDatabase &connection)> &work);
    // Hands over now what reached the connection's socket, rather than when the event loop comes to it; false as
    // use() says.
    bool takeArrived();

private:
    bool listening() const;
    void open();
    void lost();
    void handOver(const QString &channel, const QString &payload) const;

    Options m_options;
    Setup m_setup;
    Arrived m_arrived;
    std::unique_ptr<PgDatabase> m_connection;
    std::unique_ptr<PgNotifier> m_notifier; // on m_connection, destroyed before it
    bool m_reopenScheduled = false;
};

} // namespace corvalind::server
