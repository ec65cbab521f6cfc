#pragma once

#include "server/services/change_hub.h"
#include "server/storage/postgres/pg_listener.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace corvalind::server {

class PgDatabase;
class PgResult;

// Carries committed document changes between the servers of one PostgreSQL database, so that the realtime
// clients of every server hear every change. This server's changes are written to a table of numbered changes
// (the numbers follow the commit order, without gaps) and announced by a NOTIFY that carries only the newest
// number: a document may be larger than a notification. Every server reads the rows after the last one it took
// in, in order, and hands the other servers' changes to the hub's Origin::OtherServers listeners only; work
// that must run once per change stays with the server that made it. A broken connection is opened again and
// reading resumes after the last change taken in. Only the newest `keptChanges` rows are kept: a server away
// for longer misses the older ones and says how many.
class ChangeRelay : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        qint64 keptChanges = 10'000; // at least 100, the most one write adds
        std::chrono::milliseconds reconnectDelay{1000};
    };

    // Makes the tables where missing and starts listening; throws PgError when the database cannot be reached.
    ChangeRelay(QString uri, ChangeHub &changes, const Options &options, QObject *parent = nullptr);
    ChangeRelay(QString uri, ChangeHub &changes, QObject *parent = nullptr)
        : ChangeRelay(std::move(uri), changes, Options(), parent)
    { }
    ~ChangeRelay() override;

private:
    void record(const ChangeEvent &event);
    void scheduleWrite(std::chrono::milliseconds delay);
    void writeWaiting();
    // Writes the oldest waiting changes; false when that failed (they wait on).
    bool writeBatch();
    // Takes in the changes after the last one taken in, through the listening connection.
    void takeIn(PgDatabase &listener);
    // Whether the row's change was not taken in before under another number.
    bool isNew(const PgResult &rows, int row);
    void handOver(const PgResult &rows, int row) const;

    QString m_uri;
    ChangeHub &m_changes;
    Options m_options;
    QString m_origin; // this relay's mark on the rows it writes
    std::unique_ptr<PgDatabase> m_writer; // opened on demand, dropped when it fails
    struct Waiting
    {
        qint64 number; // counts this relay's changes: a change written twice keeps it
        ChangeEvent event;
    };
    std::deque<Waiting> m_waiting; // recorded here, not yet written
    qint64 m_nextNumber = 0;
    bool m_writeScheduled = false;
    qint64 m_lastTaken = -1; // the number of the last change taken in; -1 before the first listen
    // The newest number of each other server's changes taken in: one per server start, a few strings.
    std::map<QString, qint64> m_newestOf;
    PgListener m_listener; // last: gone before what it hands to
};

} // namespace corvalind::server
