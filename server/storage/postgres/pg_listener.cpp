/*
 * Keeps one PostgreSQL connection subscribed to a channel and replaces it whenever it fails.
 * open() builds the connection and then the notifier, whose signals lead to handOver() for
 * payloads and to lost() for a break; takeArrived() and use() reach the same two from the caller's
 * side. They share m_reopenScheduled: while it is set, the old connection may still exist but
 * counts as not listening.
 */
#include "server/storage/postgres/pg_listener.h"

#include "server/storage/postgres/pg_database.h"

#include <QTimer>

namespace corvalind::server {

PgListener::PgListener(Options options, Setup setup, Arrived arrived, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_setup(std::move(setup))
    , m_arrived(std::move(arrived))
{ }

PgListener::~PgListener() = default;

void PgListener::start()
{
    if (!m_connection && !m_reopenScheduled)
        open();
}

bool PgListener::listening() const { return m_connection && !m_reopenScheduled; }

void PgListener::open()
{
    m_reopenScheduled = false;
    m_notifier.reset();
    m_connection.reset();
    try {
        // The event loop waits while it opens: a host that does not answer holds it briefly.
        auto connection = std::make_unique<PgDatabase>(m_options.uri, PgOptions::forEventLoop());
        if (!m_options.applicationName.isEmpty())
            connection->query("SELECT set_config('application_name', $1, false)", {m_options.applicationName});
        connection->listen(m_options.channel);
        m_setup(*connection);
        // Kept only once listen() and the setup succeeded: if either throws a PgError, the local
        // connection is destroyed and m_connection stays null until the next try.
        m_connection = std::move(connection);
    } catch (const PgError &error) {
        qWarning("corvalind-server: not listening to %s: %s", m_options.subject, error.what());
        lost();
        return;
    }
    m_notifier = std::make_unique<PgNotifier>(*m_connection);
    connect(m_notifier.get(), &PgNotifier::notified, this, &PgListener::handOver);
    connect(m_notifier.get(), &PgNotifier::connectionLost, this, &PgListener::lost);
}

// Several reports of one break, say from the notifier and from use(), schedule a single reopening,
// since open() alone clears the flag.
void PgListener::lost()
{
    // Not listening from here on. The connection is opened again later, and not from inside the notifier's own
    // signal: opening again destroys it.
    if (std::exchange(m_reopenScheduled, true))
        return;
    QTimer::singleShot(m_options.reopenDelay, this, &PgListener::open);
}

void PgListener::handOver(const QString &channel, const QString &payload) const
{
    if (channel == m_options.channel)
        m_arrived(payload);
}

bool PgListener::use(const std::function<void(PgDatabase &connection)> &work)
{
    if (!listening())
        return false;
    try {
        work(*m_connection);
    } catch (const PgError &error) {
        qWarning("corvalind-server: the connection listening to %s is opened again: %s", m_options.subject,
                 error.what());
        lost();
        return false;
    }
    return true;
}

bool PgListener::takeArrived()
{
    // A PgError thrown by m_arrived is caught in use() as well, so it costs the connection just as
    // a failed read does.
    return use([this](PgDatabase &connection) {
        for (const PgNotification &notification : connection.takeNotifications())
            handOver(notification.channel, notification.payload);
    });
}

} // namespace corvalind::server
