#include "server/realtime/change_relay.h"

#include "server/storage/postgres/pg_database.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace corvalind::server {

namespace {

using namespace std::chrono_literals;

const QString kRelayChannel = QStringLiteral("corvalind_changes");

// The advisory lock the relay's tables are made under ("cvrelay" in ASCII): two servers starting together would
// otherwise both try to create them.
constexpr qint64 kRelaySchemaLock = 0x63767265'6c6179;

// One row holds the number of the newest change. Taking numbers updates it, which keeps the row locked until the
// commit: the next writer waits, so numbers are handed out in commit order and a reader never sees a later number
// committed before an earlier one. A rolled-back write gives its numbers back, so they have no gaps either.
constexpr const char *kRelaySchema =
    "CREATE TABLE IF NOT EXISTS relayed_change_head (id smallint PRIMARY KEY CHECK (id = 1), "
    "newest bigint NOT NULL);"
    "INSERT INTO relayed_change_head (id, newest) VALUES (1, 0) ON CONFLICT DO NOTHING;"
    "CREATE TABLE IF NOT EXISTS relayed_changes (position bigint PRIMARY KEY, "
    "origin text NOT NULL, origin_number bigint NOT NULL, kind smallint NOT NULL, database_id text NOT NULL, "
    "collection_id text NOT NULL, document_id text NOT NULL, read_teams text NOT NULL, "
    "document bytea NOT NULL)";
constexpr const char *kTakeNumbers =
    "UPDATE relayed_change_head SET newest = newest + $1 WHERE id = 1 RETURNING newest";
constexpr const char *kNewest = "SELECT newest FROM relayed_change_head WHERE id = 1";
constexpr const char *kInsert =
    "INSERT INTO relayed_changes (position, origin, origin_number, kind, database_id, collection_id, document_id, "
    "read_teams, document) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
constexpr const char *kRemoveOld = "DELETE FROM relayed_changes WHERE position <= $1";
// A server's own changes are only counted: their documents do not travel back.
constexpr const char *kAfter =
    "SELECT position, origin = $3, origin, origin_number, kind, database_id, collection_id, document_id, read_teams, "
    "CASE WHEN origin = $3 THEN NULL ELSE document END FROM relayed_changes WHERE position > $1 ORDER BY position "
    "LIMIT $2";
// The columns kAfter reads.
struct Read
{
    enum Column : int {
        Position,
        Own,
        Origin,
        OriginNumber,
        Kind,
        DatabaseId,
        CollectionId,
        DocumentId,
        ReadTeams,
        Document
    };
};

// A write or a read takes this many changes at a time: the event loop is not held by one long round.
constexpr std::size_t kWriteBatch = 100;
constexpr qint64 kReadBatch = 200;
// Changes waiting for the database while it cannot be reached; beyond this the oldest are given up.
constexpr std::size_t kMaxWaiting = 10'000;

ChangeEvent::Kind changeKind(qint64 stored)
{
    switch (stored) {
    case qint64(ChangeEvent::Kind::Create):
        return ChangeEvent::Kind::Create;
    case qint64(ChangeEvent::Kind::Update):
        return ChangeEvent::Kind::Update;
    case qint64(ChangeEvent::Kind::Delete):
        return ChangeEvent::Kind::Delete;
    default:
        throw std::invalid_argument("unknown kind of change " + std::to_string(stored));
    }
}

QStringList teamList(const Json &array)
{
    if (!array.is_array())
        throw std::invalid_argument("the read teams are no list");
    QStringList list;
    for (const Json &item : array)
        list.append(QString::fromStdString(item.get<std::string>()));
    return list;
}

ChangeEvent relayedEvent(const PgResult &rows, int row)
{
    return {changeKind(rows.integer(row, Read::Kind)),       std::string(rows.utf8(row, Read::DatabaseId)),
            std::string(rows.utf8(row, Read::CollectionId)), std::string(rows.utf8(row, Read::DocumentId)),
            parseJson(rows.blob(row, Read::Document)),       teamList(parseJson(rows.text(row, Read::ReadTeams)))};
}

const ChangeRelay::Options &checked(const ChangeRelay::Options &options)
{
    // Fewer would remove part of a write before anyone could read it.
    if (options.keptChanges < qint64(kWriteBatch))
        throw std::invalid_argument("the relay keeps at least " + std::to_string(kWriteBatch) + " changes");
    return options;
}

} // namespace

ChangeRelay::ChangeRelay(QString uri, ChangeHub &changes, const Options &options, QObject *parent)
    : QObject(parent)
    , m_uri(std::move(uri))
    , m_changes(changes)
    , m_options(checked(options))
    , m_origin(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_writer(std::make_unique<PgDatabase>(m_uri))
    , m_listener(
          {m_uri, kRelayChannel, {}, m_options.reconnectDelay, "the other servers' changes"},
          [this](PgDatabase &listener) {
              if (m_lastTaken < 0)
                  m_lastTaken = listener.query(kNewest).integer(0, 0);
              // What was committed while no connection listened.
              takeIn(listener);
          },
          [this](const QString &) { m_listener.use([this](PgDatabase &listener) { takeIn(listener); }); })
{
    {
        const PgAdvisoryLock lock(*m_writer, kRelaySchemaLock);
        m_writer->exec(kRelaySchema);
    }
    m_listener.start();
    // The hub keeps its listeners: one that outlives this relay finds it gone.
    m_changes.subscribe([relay = QPointer<ChangeRelay>(this)](const ChangeEvent &event) {
        if (relay)
            relay->record(event);
    });
}

ChangeRelay::~ChangeRelay()
{
    // The server stops: what its clients saw committed is told to the others before it goes, if the database
    // still answers.
    while (!m_waiting.empty() && m_writer && writeBatch()) { }
}

void ChangeRelay::record(const ChangeEvent &event)
{
    if (m_waiting.size() == kMaxWaiting) {
        m_waiting.pop_front();
        qWarning("corvalind-server: PostgreSQL unreachable for too long: a change is not relayed to the other "
                 "servers");
    }
    m_waiting.push_back({m_nextNumber++, event});
    scheduleWrite(0ms);
}

void ChangeRelay::scheduleWrite(std::chrono::milliseconds delay)
{
    if (std::exchange(m_writeScheduled, true))
        return;
    QTimer::singleShot(delay, this, &ChangeRelay::writeWaiting);
}

void ChangeRelay::writeWaiting()
{
    m_writeScheduled = false;
    if (m_waiting.empty())
        return;
    if (!writeBatch()) {
        scheduleWrite(m_options.reconnectDelay);
        return;
    }
    if (!m_waiting.empty())
        scheduleWrite(0ms);
}

bool ChangeRelay::writeBatch()
{
    const std::size_t count = std::min(m_waiting.size(), kWriteBatch);
    try {
        if (!m_writer)
            m_writer = std::make_unique<PgDatabase>(m_uri, PgOptions::forEventLoop());
        m_writer->transaction([&] {
            const qint64 newest = m_writer->query(kTakeNumbers, {qint64(count)}).integer(0, 0);
            for (std::size_t i = 0; i < count; ++i) {
                const auto &[number, event] = m_waiting[i];
                m_writer->query(kInsert,
                                {newest - qint64(count) + qint64(i) + 1, m_origin, number, qint64(event.kind),
                                 QString::fromStdString(event.databaseId), QString::fromStdString(event.collectionId),
                                 QString::fromStdString(event.documentId), dumpJsonString(toJson(event.readTeams)),
                                 event.text()});
            }
            m_writer->query(kRemoveOld, {newest - m_options.keptChanges});
            // The number only: the readers take the rows from the table, whatever the size of a document.
            m_writer->notify(kRelayChannel, QString::number(newest));
        });
    } catch (const std::exception &error) {
        // Kept for the next attempt, on a new connection: the failure may have been the connection's.
        qWarning("corvalind-server: changes not yet relayed to the other servers: %s", error.what());
        m_writer.reset();
        return false;
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + qsizetype(count));
    return true;
}

void ChangeRelay::takeIn(PgDatabase &listener)
{
    for (;;) {
        const PgResult rows = listener.query(kAfter, {m_lastTaken, kReadBatch, m_origin});
        for (int row = 0; row < rows.rows(); ++row) {
            const qint64 position = rows.integer(row, Read::Position);
            if (position > m_lastTaken + 1)
                qWarning("corvalind-server: %lld changes were removed before this server read them: its "
                         "realtime clients miss them",
                         position - m_lastTaken - 1);
            m_lastTaken = position;
            if (rows.integer(row, Read::Own) == 0 && isNew(rows, row))
                handOver(rows, row);
        }
        if (rows.rows() < kReadBatch)
            return;
    }
}

bool ChangeRelay::isNew(const PgResult &rows, int row)
{
    // A write whose commit looked failed (its connection broke while it committed) is written again: its changes
    // are then in the table twice, under the same numbers of their server.
    const qint64 number = rows.integer(row, Read::OriginNumber);
    qint64 &newest = m_newestOf.try_emplace(rows.text(row, Read::Origin), -1).first->second;
    if (number <= newest)
        return false;
    newest = number;
    return true;
}

void ChangeRelay::handOver(const PgResult &rows, int row) const
{
    // One change that cannot be read or taken in does not hold up those after it.
    try {
        m_changes.publishFromOtherServer(relayedEvent(rows, row));
    } catch (const std::exception &error) {
        qWarning("corvalind-server: change %lld of another server not taken in: %s", rows.integer(row, Read::Position),
                 error.what());
    }
}

} // namespace corvalind::server
