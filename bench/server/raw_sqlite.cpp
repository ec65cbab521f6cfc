/*
 * Reruns the server's own SQL on a plain SQLite connection, opened with the server's settings so
 * that the costs compare. A caller opens the connection first, through openLikeServer or a
 * RawWriter, and passes the handle to whatever runs on it: replay steps prepared reads, RawInsert
 * repeats one INSERT under fresh ids, and StatementScript repeats a whole request and can delete
 * its rows again. RawInsert and StatementScript finalize their own statements but leave the
 * connection open, so they have to be destroyed before it is closed. Setup failures mostly throw,
 * while failures of a run come back as false with the reason in error().
 */
#include "raw_sqlite.h"

#include <stdexcept>

namespace corvalind::bench {

sqlite3 *openLikeServer(const std::string &file, server::SqliteDatabase::Mode mode)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty store.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. SQLite usually
        // hands back a handle even when opening fails, and that handle has to be closed too.
        const std::string reason = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot open the store file: " + reason);
    }
    for (const char *setting : server::SqliteDatabase::settings(mode)) {
        if (sqlite3_exec(db, setting, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const std::string reason = std::string(setting) + " failed: " + sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error(reason);
        }
    }
    return db;
}

RawWriter::RawWriter(const std::string &file)
    : m_db(openLikeServer(file, server::SqliteDatabase::Mode::Writer))
{
    try {
        m_checkpointer = std::make_unique<server::WalCheckpointer>(QString::fromStdString(file), m_db);
    } catch (const std::exception &error) {
        // A constructor that throws gets no destructor call, so the connection is closed here.
        sqlite3_close(m_db);
        throw std::runtime_error(std::string("cannot copy the log aside: ") + error.what());
    }
}

RawWriter::~RawWriter()
{
    // The checkpointer was given this connection, so it goes first. Left to the member's own
    // destruction it would go only after the close below.
    m_checkpointer.reset();
    sqlite3_close(m_db);
}

std::vector<sqlite3_stmt *> prepareAll(sqlite3 *db, const std::vector<std::string> &statements)
{
    std::vector<sqlite3_stmt *> prepared;
    for (const std::string &sql : statements) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db));
        prepared.push_back(statement);
    }
    return prepared;
}

namespace {

// Steps `statement` to its end, reading every column of every row, and resets it; SQLITE_DONE or the error.
int stepThrough(sqlite3_stmt *statement, qint64 &bytes)
{
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // Reading as text first converts the value, so the size below is that of its text: the
            // integer 12345 counts 5 bytes.
            sqlite3_column_text(statement, column);
            bytes += sqlite3_column_bytes(statement, column);
        }
    }
    // The reset makes the statement ready for another run; rc still holds how this one ended.
    sqlite3_reset(statement);
    return rc;
}

// The table an "INSERT INTO <table> …" writes, as the statement names it (quotes kept); empty for any other.
std::string insertedTable(const std::string &sql)
{
    const std::string insert = "INSERT INTO ";
    // Matches only at the very start and in this spelling, so BEGIN, COMMIT, UPDATE or "INSERT OR
    // REPLACE INTO" give an empty name.
    if (sql.rfind(insert, 0) != 0)
        return {};
    const std::size_t start = insert.size();
    // A quoted name ends behind its closing quote: for INSERT INTO "a b" (x), start is 12, the
    // closing quote is at 16 and end is 17, which gives "a b" with its quotes. A missing closing
    // quote makes npos + 1 wrap to 0, which the check below turns into an empty name. An unquoted
    // name ends before the first space or parenthesis.
    const std::size_t end = sql[start] == '"' ? sql.find('"', start + 1) + 1 : sql.find_first_of(" (", start);
    return end == std::string::npos || end <= start ? std::string() : sql.substr(start, end - start);
}

} // namespace

qint64 replay(const std::vector<sqlite3_stmt *> &statements)
{
    qint64 bytes = 0;
    for (sqlite3_stmt *statement : statements)
        stepThrough(statement, bytes);
    return bytes;
}

namespace {

// A quoted text from the quote at `at`; `at` ends behind its closing quote.
std::string quotedText(const std::string &insert, std::size_t &at)
{
    std::string text;
    for (++at; at < insert.size(); ++at) {
        // A doubled quote stands for one quote inside the text: 'it''s' read from 0 gives it's and
        // leaves `at` at 7. Without a closing quote `at` reaches the end of the string, which
        // literalsOf takes as an unreadable list.
        if (insert[at] == '\'' && at + 1 < insert.size() && insert[at + 1] == '\'') {
            text += '\'';
            ++at;
        } else if (insert[at] == '\'') {
            ++at;
            break;
        } else {
            text += insert[at];
        }
    }
    return text;
}

Literal::Kind kindOf(const std::string &bare)
{
    if (bare == "NULL")
        return Literal::Kind::Null;
    // A decimal point or an exponent marks a real, so 2.0 stays a real and -42 is an integer.
    return bare.find_first_of(".eE") != std::string::npos ? Literal::Kind::Real : Literal::Kind::Integer;
}

void bindLiteral(sqlite3_stmt *statement, int index, const Literal &literal)
{
    switch (literal.kind) {
    case Literal::Kind::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Literal::Kind::Integer:
        sqlite3_bind_int64(statement, index, std::stoll(literal.text));
        break;
    case Literal::Kind::Real:
        sqlite3_bind_double(statement, index, std::stod(literal.text));
        break;
    case Literal::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite keep its own copy, so the binding does not depend on the
        // literal's string.
        sqlite3_bind_text(statement, index, literal.text.c_str(), int(literal.text.size()), SQLITE_TRANSIENT);
        break;
    }
}

} // namespace

std::vector<Literal> literalsOf(const std::string &insert, std::size_t open)
{
    // From the parenthesis in "(7, 'a, b', NULL)" this yields Integer 7, Text "a, b" and Null.
    // Quoted texts are consumed whole, so a comma or parenthesis inside one does not end the
    // value. Values are returned only once the closing parenthesis is reached; a list that breaks
    // off gives none.
    std::vector<Literal> values;
    std::size_t at = open + 1;
    while (at < insert.size()) {
        while (at < insert.size() && insert[at] == ' ')
            ++at;
        if (at >= insert.size())
            return {};
        Literal literal;
        if (insert[at] == '\'') {
            literal.kind = Literal::Kind::Text;
            literal.text = quotedText(insert, at);
        } else {
            const std::size_t end = insert.find_first_of(",)", at);
            if (end == std::string::npos)
                return {};
            literal.text = insert.substr(at, end - at);
            literal.kind = kindOf(literal.text);
            at = end;
        }
        values.push_back(std::move(literal));
        if (at >= insert.size())
            return {};
        if (insert[at] == ')')
            return values;
        ++at; // the comma
    }
    return {};
}

RawInsert::RawInsert(sqlite3 *db, const std::string &expandedInsert, std::string idPrefix)
    : m_db(db)
    , m_prefix(std::move(idPrefix))
{
    const std::size_t open = expandedInsert.find(" VALUES (");
    if (expandedInsert.rfind("INSERT", 0) != 0 || open == std::string::npos) {
        m_error = "no INSERT … VALUES";
        return;
    }
    // " VALUES (" is 9 characters long, so its parenthesis is at open + 8, and the part kept for
    // the new statement is everything up to open + 9.
    m_values = literalsOf(expandedInsert, open + 8);
    // The first value is the id that run() overwrites with a text, so it must have been a text
    // here as well.
    if (m_values.empty() || m_values.front().kind != Literal::Kind::Text) {
        m_error = "the values of the INSERT could not be read";
        return;
    }
    std::string placeholders;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        placeholders += i == 0 ? "?" : ", ?";
    // Three values turn "… VALUES ('a', 7, NULL)" into "… VALUES (?, ?, ?)". Anything behind the
    // list is dropped.
    const std::string sql = expandedInsert.substr(0, open + 9) + placeholders + ")";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
        m_error = sqlite3_errmsg(m_db);
}

RawInsert::~RawInsert() { sqlite3_finalize(m_statement); }

bool RawInsert::run()
{
    if (!m_statement)
        return false;
    // The count goes up on failed runs too, so an id is not tried twice: prefix "w" gives w0, w1,
    // w2.
    m_values.front().text = m_prefix + std::to_string(m_count++);
    for (std::size_t i = 0; i < m_values.size(); ++i)
        bindLiteral(m_statement, int(i) + 1, m_values[i]);
    // The statement alone is its transaction, as the server runs a create's: committed when it is done, nothing of
    // it kept when it fails.
    const bool written = sqlite3_step(m_statement) == SQLITE_DONE;
    // Read before the reset, which leaves "not an error" in its place.
    if (!written)
        m_error = sqlite3_errmsg(m_db);
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return written;
}

StatementScript::StatementScript(sqlite3 *db, const std::vector<std::string> &statements)
    : m_db(db)
    , m_statements(prepareAll(db, statements))
{
    for (const std::string &sql : statements) {
        const std::string table = insertedTable(sql);
        // m_deletes runs parallel to m_statements, with a null entry for each statement that is
        // not a plain INSERT, so run() can use one index for both.
        m_deletes.push_back(table.empty() ? nullptr
                                          : prepareAll(db, {"DELETE FROM " + table + " WHERE rowid = ?"}).front());
    }
}

StatementScript::~StatementScript()
{
    for (sqlite3_stmt *statement : m_statements)
        sqlite3_finalize(statement);
    // Finalizing the null entries does nothing.
    for (sqlite3_stmt *statement : m_deletes)
        sqlite3_finalize(statement);
}

bool StatementScript::failed()
{
    // The message is taken before the ROLLBACK, whose own result would replace it. Autocommit is
    // off only while a transaction is open, so a failure outside one rolls nothing back. The fixed
    // false lets callers write "return failed()".
    m_error = sqlite3_errmsg(m_db);
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool StatementScript::run()
{
    // Forgets the rows of the run before, so undo() has to come between two runs if those rows are
    // to be deleted.
    m_inserted.clear();
    qint64 bytes = 0;
    for (std::size_t i = 0; i < m_statements.size(); ++i) {
        if (stepThrough(m_statements[i], bytes) != SQLITE_DONE)
            return failed();
        // An INSERT that wrote no row is left out, because the last row id would then still be
        // that of an earlier insert.
        if (m_deletes[i] && sqlite3_changes(m_db) > 0)
            m_inserted.emplace_back(m_deletes[i], sqlite3_last_insert_rowid(m_db));
    }
    return true;
}

bool StatementScript::undo()
{
    // IMMEDIATE takes the write lock at the start, so a busy store fails here and not halfway
    // through the deletes.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    qint64 bytes = 0;
    for (const auto &[remove, row] : m_inserted) {
        sqlite3_bind_int64(remove, 1, row);
        const int rc = stepThrough(remove, bytes);
        sqlite3_clear_bindings(remove);
        // m_inserted is still whole at this point and the rollback restores the rows already
        // deleted, so undo() can be called again.
        if (rc != SQLITE_DONE)
            return failed();
    }
    m_inserted.clear();
    // A COMMIT that fails can leave its transaction open; failed() then rolls it back.
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || failed();
}

} // namespace corvalind::bench
