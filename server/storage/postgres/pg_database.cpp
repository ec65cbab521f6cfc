/*
 * Wraps one libpq connection: statements go out with their values bound, answers come back as
 * owned results, and PostgreSQL's notifications become Qt signals. Apart from ROLLBACK, the answer
 * to a statement passes through PgDatabase::checked(), which takes ownership of it, lets a
 * notifier know that notifications may have come along, and throws PgError on failure. Values
 * leave as text, bytes in binary; results arrive as text and are decoded by their column's type
 * id. The names of prepared statements, the callbacks waiting for a commit and the notifier's hook
 * belong to the connection. PgNotifier and PgAdvisoryLock keep a reference to the database, so
 * they must go before it does.
 */
#include "server/storage/postgres/pg_database.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QtDebug>

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace corvalind::server {

namespace {

// PostgreSQL's type ids of the columns read as numbers, bytes or JSON (catalog/pg_type.h is not part of libpq's
// headers).
enum : Oid {
    kBoolOid = 16,
    kByteaOid = 17,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kOidOid = 26,
    kJsonOid = 114,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kJsonbOid = 3802,
};

constexpr int kMaxChannelBytes = 63; // NAMEDATALEN - 1
// SQLSTATE of a broken connection, also reported for a failed result that carries no state of its
// own.
const char *const kConnectionLost = "08006";

// A postgresql:// URI cut where libpq cuts it: the credentials end at the first '@' before any '/', the password
// follows the first ':' in them; a `password` parameter may follow the '?'.
struct UriSecrets
{
    QString redacted;
    QStringList passwords;
};

bool isPostgresUri(const QString &uri) { return uri.startsWith(u"postgresql://") || uri.startsWith(u"postgres://"); }

void redactCredentials(QString &uri, qsizetype hostStart, QStringList &passwords)
{
    qsizetype end = hostStart;
    while (end < uri.size() && uri[end] != u'@' && uri[end] != u'/')
        ++end;
    if (end == uri.size() || uri[end] != u'@')
        return;
    const qsizetype colon = uri.indexOf(u':', hostStart);
    if (colon < 0 || colon > end)
        return;
    passwords << uri.mid(colon + 1, end - colon - 1);
    uri.replace(colon + 1, end - colon - 1, QStringLiteral("***"));
}

void redactParameters(QString &uri, QStringList &passwords)
{
    const qsizetype question = uri.indexOf(u'?');
    if (question < 0)
        return;
    QStringList parameters = uri.mid(question + 1).split(u'&');
    for (QString &parameter : parameters) {
        // Split at the first '=' only, so `password=a=b` yields the whole of `a=b`.
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals) != u"password")
            continue;
        passwords << parameter.mid(equals + 1);
        parameter = QStringLiteral("password=***");
    }
    uri = uri.left(question + 1) + parameters.join(u'&');
}

UriSecrets secretsOf(const QString &uri)
{
    if (!isPostgresUri(uri))
        return {QStringLiteral("(keine postgresql://-Adresse)"), {}};
    UriSecrets secrets{uri, {}};
    redactCredentials(secrets.redacted, secrets.redacted.indexOf(u"://") + 3, secrets.passwords);
    redactParameters(secrets.redacted, secrets.passwords);
    // `anna:@host` yields an empty password, and QString::replace() with an empty search text
    // would put `***` around every character of the message in scrubbed().
    secrets.passwords.removeAll(QString());
    return secrets;
}

// libpq's own message may quote a piece of the URI it could not read, the password among them.
QString scrubbed(QString message, const QStringList &passwords)
{
    for (const QString &password : passwords)
        message.replace(password, QStringLiteral("***"));
    return message.trimmed();
}

// PostgreSQL's spellings of the values that are no finite numbers; the others get the shortest
// text that reads back as the same double (0.1 stays `0.1`), whatever the locale. That text has at
// most 24 characters, so the buffer holds it.
std::string parameterText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

// The values of one statement in libpq's form: texts (NUL-terminated, as libpq reads text parameters) and bytea in
// binary form, which keeps every byte as it is.
class BoundValues
{
public:
    // Index n of the three parallel arrays describes placeholder $n+1. The pointers lead into
    // m_texts and into the byte arrays of `values`, so both this object and `values` must live
    // until libpq has returned.
    explicit BoundValues(const std::vector<SqlValue> &values)
    {
        m_texts.reserve(values.size());
        for (const SqlValue &value : values)
            add(value);
    }
    int count() const { return int(m_pointers.size()); }
    const char *const *pointers() const { return m_pointers.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    // A null pointer is what libpq sends as SQL NULL. An empty QByteArray still has a non-null
    // constData(), so it arrives as empty bytes and not as NULL. Format 1 marks binary, 0 text.
    void add(const SqlValue &value)
    {
        if (std::holds_alternative<std::monostate>(value))
            push(nullptr, 0, 0);
        else if (const auto *i = std::get_if<qint64>(&value))
            pushText(std::to_string(*i));
        else if (const auto *d = std::get_if<double>(&value))
            pushText(parameterText(*d));
        else if (const auto *s = std::get_if<QString>(&value))
            pushText(s->toStdString());
        else if (const auto *t = std::get_if<std::string>(&value))
            pushText(*t);
        else if (const auto *b = std::get_if<QByteArray>(&value))
            push(b->constData(), int(b->size()), 1);
    }
    void pushText(std::string text)
    {
        // libpq would end the text at the first NUL and store the rest of it nowhere.
        if (text.find('\0') != std::string::npos)
            throw PgError("22021", "a text value holds a NUL character, which PostgreSQL cannot store in a text");
        // Stored first, pointed to second: a short string keeps its characters inside the object,
        // so a pointer taken before the move would not lead to the stored copy.
        m_texts.push_back(std::move(text));
        push(m_texts.back().c_str(), int(m_texts.back().size()), 0);
    }
    void push(const char *data, int length, int format)
    {
        m_pointers.push_back(data);
        m_lengths.push_back(length);
        m_formats.push_back(format);
    }

    std::vector<std::string> m_texts; // reserved up front: the pointers into it stay valid
    std::vector<const char *> m_pointers;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// The whole text must be a number: `12a`, an empty text, `1.5` read as an integer or a value
// beyond the type's range throws 22P02 instead of returning a part.
template <typename Number>
Number parsedNumber(std::string_view text, const char *what)
{
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        throw PgError("22P02", "the value \"" + std::string(text) + "\" is not " + what);
    return number;
}

} // namespace

PgResult::PgResult(pg_result *result)
    : m_result(result)
{ }

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{ }

// The result held so far is cleared before the other's is taken over; without the test for
// self-assignment that would free the very result being kept.
PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const { return PQntuples(m_result); }
std::string_view PgResult::commandTag() const { return PQcmdStatus(m_result); }
int PgResult::columns() const { return PQnfields(m_result); }

qint64 PgResult::affectedRows() const
{
    // libpq gives an empty text for commands that count no rows, such as CREATE TABLE or LISTEN,
    // which counts as 0 here. For a SELECT it is the number of rows returned.
    const std::string_view count = PQcmdTuples(m_result);
    return count.empty() ? 0 : parsedNumber<qint64>(count, "a row count");
}

bool PgResult::isNull(int row, int column) const
{
    utf8(row, column); // checks the place
    return PQgetisnull(m_result, row, column) != 0;
}

// The view points into the result's own memory and must not outlive this PgResult. A null reads as
// an empty view, so a caller that has to tell it from an empty text asks isNull().
std::string_view PgResult::utf8(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= columns())
        throw std::out_of_range("no value at row " + std::to_string(row) + ", column " + std::to_string(column));
    return {PQgetvalue(m_result, row, column), std::size_t(PQgetlength(m_result, row, column))};
}

// Null becomes 0. Booleans arrive as `t` or `f`, which no number parser takes, so they are told by
// the column's type first; a null boolean has an empty text and gives 0 too.
qint64 PgResult::integer(int row, int column) const
{
    const std::string_view text = utf8(row, column);
    if (PQftype(m_result, column) == kBoolOid)
        return text == "t" ? 1 : 0;
    return isNull(row, column) ? 0 : parsedNumber<qint64>(text, "an integer");
}

double PgResult::real(int row, int column) const
{
    return isNull(row, column) ? 0.0 : parsedNumber<double>(utf8(row, column), "a number");
}

QString PgResult::text(int row, int column) const
{
    const std::string_view text = utf8(row, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray PgResult::blob(int row, int column) const
{
    const std::string_view text = utf8(row, column);
    if (PQftype(m_result, column) != kByteaOid)
        return QByteArray(text.data(), qsizetype(text.size()));
    // Bytes come back in text form although they were sent in binary: `\x6869` is unescaped to the
    // two bytes 0x68 0x69. libpq allocates the buffer, hence the copy and PQfreemem().
    std::size_t length = 0;
    unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text.data()), &length);
    if (!bytes)
        throw std::bad_alloc();
    QByteArray copy(reinterpret_cast<const char *>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return copy;
}

bool PgResult::isJson(int column) const
{
    const Oid type = PQftype(m_result, column);
    return type == kJsonOid || type == kJsonbOid;
}

SqlValue PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return std::monostate();
    switch (PQftype(m_result, column)) {
    case kBoolOid:
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
        return integer(row, column);
    case kFloat4Oid:
    case kFloat8Oid:
        return real(row, column);
    case kByteaOid:
        return blob(row, column);
    // Any type not listed stays text. That includes numeric, so the sum of a bigint column arrives
    // as a text, and JSON, which isJson() lets the caller tell apart.
    default:
        return text(row, column);
    }
}

PgDatabase::PgDatabase(const QString &uri, const PgOptions &options)
{
    const UriSecrets secrets = secretsOf(uri);
    m_redactedUri = secrets.redacted;
    if (!isPostgresUri(uri))
        throw PgError("08001", "Die Datenbank ist keine postgresql://-Adresse.");
    const QByteArray target = uri.toUtf8();
    const QByteArray timeout = QByteArray::number(options.connectTimeoutSeconds);
    // Keywords before the URI are defaults it may change; those after it override what it says (the name under
    // which pg_stat_activity shows this server). A connection whose peer vanished without closing it (a network
    // cut, a host gone) is noticed within half a minute instead of the system's two hours: a listening connection
    // sends nothing of its own and would otherwise wait for changes that never come.
    const char *const keywords[] = {"keepalives_idle",  "keepalives_interval", "keepalives_count", "dbname",
                                    "application_name", "client_encoding",     "connect_timeout",  nullptr};
    // A silent peer is probed after 10 s, then 3 times 5 s apart: 10 + 3 × 5 = 25 s until the
    // connection counts as dead.
    const char *const values[] = {"10",   "5", "3", target.constData(), "corvalind-server", "UTF8", timeout.constData(),
                                  nullptr};
    // The final 1 makes libpq expand `dbname` as a whole connection URI; with 0 it would be taken
    // for a plain database name.
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (!m_connection)
        throw std::bad_alloc();
    // Notices (a ROLLBACK with nothing to roll back) are no failures and would only reach standard error.
    PQsetNoticeProcessor(
        m_connection, [](void *, const char *) {}, nullptr);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // The reason is copied out before PQfinish(), which frees the memory the message lies in.
        const QString reason = scrubbed(QString::fromUtf8(PQerrorMessage(m_connection)), secrets.passwords);
        PQfinish(m_connection);
        m_connection = nullptr;
        throw PgError(
            "08001",
            QStringLiteral("Keine Verbindung zu PostgreSQL unter %1: %2").arg(m_redactedUri, reason).toStdString());
    }
    // Through set_config() because SET takes no bound parameters. `false` makes it hold for the
    // whole session; `true` would end it with the transaction. The unit is milliseconds, so
    // PgBulkWriter's 10 * 60 * 1000 = 600000 allows ten minutes.
    query("SELECT set_config('statement_timeout', $1, false)", {qint64(options.statementTimeoutMs)});
}

QString PgDatabase::redactUri(const QString &uri) { return secretsOf(uri).redacted; }

// Tells what libpq knows locally, without asking the server: a connection that broke while idle
// counts as open until something is read or sent on it.
bool PgDatabase::isOpen() const { return PQstatus(m_connection) == CONNECTION_OK; }

PgDatabase::~PgDatabase()
{
    if (m_connection)
        PQfinish(m_connection);
}

void PgDatabase::failConnection(const char *what) const
{
    throw PgError(kConnectionLost, std::string(what) + ": " + PQerrorMessage(m_connection));
}

// Takes ownership of `result` before anything can throw, so it is freed on the error path as well.
// Notifications are noted before the status is looked at, since a failed statement's answer may
// bring some too. The error quotes at most 200 bytes of the statement's text, without its bound
// values.
PgResult PgDatabase::checked(pg_result *result, std::string_view sql)
{
    if (!result)
        failConnection("no answer from PostgreSQL");
    PgResult owned(result);
    noteNotifications();
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return owned;
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string message = PQresultErrorMessage(result);
    throw PgError(state ? state : kConnectionLost, message + "(statement: " + std::string(sql.substr(0, 200)) + ")");
}

void PgDatabase::exec(std::string_view sql) { checked(PQexec(m_connection, std::string(sql).c_str()), sql); }

// Each distinct text is prepared once per connection and found again by its exact wording, so SQL
// with values written into it would add a statement per value. The entry is made only after
// PQprepare() succeeded; a failed attempt leaves its number to the next text.
const std::string &PgDatabase::preparedName(std::string_view sql)
{
    std::string text(sql);
    if (const auto found = m_prepared.find(text); found != m_prepared.end())
        return found->second;
    std::string name = "corvalind_" + std::to_string(m_prepared.size());
    checked(PQprepare(m_connection, name.c_str(), text.c_str(), 0, nullptr), sql);
    return m_prepared.emplace(std::move(text), std::move(name)).first->second;
}

PgResult PgDatabase::query(std::string_view sql, const std::vector<SqlValue> &values)
{
    const std::string &name = preparedName(sql);
    const BoundValues bound(values);
    // The last 0 asks for results in text form, which the readers of PgResult rely on.
    return checked(PQexecPrepared(m_connection, name.c_str(), bound.count(), bound.pointers(), bound.lengths(),
                                  bound.formats(), 0),
                   sql);
}

// Leaves m_prepared alone and is parsed and planned on every call. That pays where the best plan
// depends on the values: a named statement may settle on one generic plan after several runs.
PgResult PgDatabase::queryPlannedForValues(std::string_view sql, const std::vector<SqlValue> &values)
{
    // The unnamed statement is planned when its values are bound.
    const std::string text(sql);
    const BoundValues bound(values);
    return checked(PQexecParams(m_connection, text.c_str(), bound.count(), nullptr, bound.pointers(), bound.lengths(),
                                bound.formats(), 0),
                   sql);
}

void PgDatabase::begin() { exec("BEGIN"); }

// Sends COMMIT itself instead of using exec(), because the command tag is needed. The waiting
// callbacks run only once the server has confirmed the commit.
void PgDatabase::commit()
{
    const PgResult result = checked(PQexec(m_connection, "COMMIT"), "COMMIT");
    // PostgreSQL answers COMMIT of a transaction a failed statement spoiled with ROLLBACK, not with an error.
    if (result.commandTag() == "ROLLBACK") {
        m_afterCommit.drop();
        throw PgError("25P02", "the transaction was rolled back: a statement in it had failed");
    }
    runAfterCommit();
}

// The answer is freed unread since nothing may be thrown here; if the connection is gone, the
// server rolls back on its own as the session ends.
void PgDatabase::rollback() noexcept
{
    m_afterCommit.drop();
    if (PGresult *result = PQexec(m_connection, "ROLLBACK"))
        PQclear(result);
}

void PgDatabase::runAfterCommit() { m_afterCommit.run(); }

void PgDatabase::lockUntilTransactionEnds(qint64 key)
{
    // Outside a transaction the lock would be released as soon as its own SELECT ended, and guard
    // nothing.
    if (!inTransaction())
        throw std::logic_error("a transaction's advisory lock needs a running transaction");
    query("SELECT pg_advisory_xact_lock($1)", {key});
}

// Outside a transaction there is no commit to wait for, so the callback runs at once; inside one
// it waits for commit() and is dropped by rollback().
void PgDatabase::afterCommit(std::function<void()> callback)
{
    if (m_depth == 0) {
        AfterCommit::runLogged(callback);
        return;
    }
    m_afterCommit.add(std::move(callback));
}

void PgDatabase::listen(const QString &channel)
{
    const QByteArray name = channel.toUtf8();
    if (name.isEmpty() || name.size() > kMaxChannelBytes)
        throw std::invalid_argument("a channel name has 1 to 63 bytes");
    char *quoted = PQescapeIdentifier(m_connection, name.constData(), std::size_t(name.size()));
    if (!quoted)
        failConnection("cannot quote the channel name");
    // LISTEN takes no parameter, so the name is written in as a quoted identifier. Quoting keeps
    // its case, which must match the name given to notify() exactly.
    const std::string statement = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    exec(statement);
}

void PgDatabase::notify(const QString &channel, const QString &payload)
{
    // Unlike NOTIFY, pg_notify() accepts bound values. Within a transaction the message goes out
    // only at the commit, and a rollback discards it.
    query("SELECT pg_notify($1, $2)", {channel, payload});
}

// Reads what the socket already holds without waiting and without sending a statement, so an empty
// list is an ordinary answer.
std::vector<PgNotification> PgDatabase::takeNotifications()
{
    if (!PQconsumeInput(m_connection))
        failConnection("cannot read from PostgreSQL");
    std::vector<PgNotification> taken;
    while (PGnotify *notification = PQnotifies(m_connection)) {
        taken.push_back({QString::fromUtf8(notification->relname), QString::fromUtf8(notification->extra)});
        PQfreemem(notification);
    }
    return taken;
}

void PgDatabase::noteNotifications()
{
    // The answer to a statement may have brought notifications along; the socket has nothing left to announce
    // them by.
    if (m_notificationsArrived)
        m_notificationsArrived();
}

PgAdvisoryLock::PgAdvisoryLock(PgDatabase &database, qint64 key)
    : m_database(database)
    , m_key(key)
{
    // Waits until the lock is free, at most for the connection's statement timeout; then the query
    // throws and no lock object comes into being. The lock belongs to the session, so neither
    // commit nor rollback releases it.
    m_database.query("SELECT pg_advisory_lock($1)", {m_key});
}

PgAdvisoryLock::~PgAdvisoryLock()
{
    // A destructor must not throw, and this query can fail, for instance inside a transaction that
    // an earlier statement spoiled.
    try {
        m_database.query("SELECT pg_advisory_unlock($1)", {m_key});
    } catch (const std::exception &error) {
        // The session's end frees it at the latest.
        qWarning("corvalind-server: advisory lock %lld not released: %s", m_key, error.what());
    }
}

PgNotifier::PgNotifier(PgDatabase &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_socket(new QSocketNotifier(PQsocket(database.handle()), QSocketNotifier::Read, this))
{
    connect(m_socket, &QSocketNotifier::activated, this, &PgNotifier::readSocket);
    m_database.m_notificationsArrived = [this] { scheduleDelivery(); };
    // Notifications that arrived before this notifier existed may already be in libpq's memory,
    // where the socket no longer signals them.
    scheduleDelivery();
}

// The hook captures `this`; left in place, the database's next statement would call into a
// destroyed object.
PgNotifier::~PgNotifier() { m_database.m_notificationsArrived = nullptr; }

void PgNotifier::readSocket() { deliver(); }

// Several statements before the event loop's next turn share one queued delivery, since one call
// takes everything that has arrived.
void PgNotifier::scheduleDelivery()
{
    // Queued: a statement's caller is still in the middle of its work when the answer brought notifications.
    if (std::exchange(m_deliveryScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &PgNotifier::deliver, Qt::QueuedConnection);
}

void PgNotifier::deliver()
{
    // Cleared before reading, so that a statement run by a receiver of notified() can schedule the
    // next delivery.
    m_deliveryScheduled = false;
    std::vector<PgNotification> arrived;
    try {
        arrived = m_database.takeNotifications();
    } catch (const PgError &error) {
        // A lost connection keeps its socket readable; watching it on would only spin.
        qWarning("corvalind-server: notifications stopped: %s", error.what());
        m_socket->setEnabled(false);
        Q_EMIT connectionLost();
        return;
    }
    // The list is complete before the first signal, so receivers may use the same connection; what
    // their statements bring along is left to a later delivery.
    for (const PgNotification &notification : arrived)
        Q_EMIT notified(notification.channel, notification.payload);
}

} // namespace corvalind::server
