/*
 * Runs the same compiled queries against SQLite and PostgreSQL and checks that both answer with
 * the expected ids in the expected order. The suite loads one set of rows into both stores once. A
 * case then builds a `CompiledQuery`, each dialect's renderer turns it into a WHERE text with
 * separate parameters, and the ids that come back are held against a list written by hand. Because
 * the rows are shared, a case may only read. Further tests, outside that suite, check that
 * PostgreSQL plans text and array matches over GIN indexes, that identifiers are quoted and
 * limited in length, and that placeholders follow the order of the parameters.
 */
#include "server/query/query_compiler.h"
#include "server/storage/postgres/pg_condition.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/sqlite.h"
#include "server/storage/sqlite_condition.h"

#include "support/postgres_cluster.h"

#include <QTemporaryDir>

#include "hand_schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvalind::testing {
namespace {

using server::CompiledQuery;
using server::Condition;
using server::SqlValue;
using Comparison = Condition::Comparison;
using namespace Qt::StringLiterals;

// Pasted into a quoted literal, this would close it and drop the table. It keeps its capitals, so
// it differs from the folded text stored for row 6, which the "InTexts" case relies on.
const QString kDropText = u"x'); DROP TABLE jobs; --"_s;

// One document as both stores hold it: the folded compare column beside each text, 0/1 for the boolean, the
// instant in ms, the arrays as JSON.
struct JobRow
{
    // Primary key, creation order and the source of the id: seq 4 is stored as "j4". It also
    // settles the order of rows whose ordered values are equal, such as 1 and 2, which both fold
    // to "äpfel".
    qint64 seq;
    QString number; // null where empty
    SqlValue pin;
    SqlValue rabatt;
    SqlValue archived;
    SqlValue due;
    // Array elements are stored as written, without folding, so "ÄB" in row 7 and "äb" in row 8
    // stay different values.
    SqlValue parts;
    SqlValue flags;
    SqlValue counts;
};

// Asks for a null QString, not an empty one: an empty text that is not null would be stored as a
// text and would no longer count as null in the cases that skip or keep nulls.
SqlValue foldedOrNull(const QString &text) { return text.isNull() ? SqlValue() : server::foldCase(text); }

// Texts that would change a statement if they reached its text, LIKE's wildcards and escape character, umlauts
// that fold, texts that sort differently by bytes than by a language's rules, and a null in every column.
std::vector<JobRow> jobRows()
{
    // A default-made SqlValue stands for SQL NULL, as in `foldedOrNull`. Row 4 has it in five
    // columns, so it is the row that shows how a condition treats nulls.
    const SqlValue null;
    return {
        {1, u"Äpfel"_s, qint64(1), 0.5, qint64(0), qint64(1000), uR"(["P1","p'2"])"_s, u"[true]"_s, u"[1,2]"_s},
        {2, u"äPFEL"_s, qint64(2), 1.5, qint64(1), qint64(2000), uR"(["x'); DROP TABLE jobs; --"])"_s, u"[false]"_s,
         u"[3]"_s},
        {3, u"50% Rabatt"_s, qint64(3), 2.5, qint64(0), null, u"[]"_s, u"[]"_s, u"[]"_s},
        {4, u"50_Rabatt"_s, null, null, qint64(1), qint64(3000), null, null, null},
        {5, u"C:\\Pfad\\50"_s, qint64(5), 2.0, qint64(0), qint64(4000), uR"(["50%"])"_s, u"[true,false]"_s, u"[0]"_s},
        {6, kDropText, qint64(6), -1.0, qint64(1), qint64(500), uR"(["P1"])"_s, u"[false]"_s, u"[1]"_s},
        {7, QString(), qint64(7), 3.0, null, qint64(6000), uR"(["ÄB"])"_s, null, u"[2]"_s},
        {8, u"Zebra 50"_s, qint64(8), 2.0, qint64(0), qint64(1500), uR"(["äb"])"_s, u"[true]"_s, null},
    };
}

// The order here must match the column order of both tables, since neither INSERT names its
// columns. Row 4 becomes 4, "j4", "50_rabatt", null, null, 1, 3000, null, null, null.
std::vector<SqlValue> rowValues(const JobRow &row)
{
    return {row.seq,
            u"j"_s + QString::number(row.seq),
            foldedOrNull(row.number),
            row.pin,
            row.rabatt,
            row.archived,
            row.due,
            row.parts,
            row.flags,
            row.counts};
}

// Gives the query compiler the attribute types behind the table. The names must fit the columns of
// both tables without their prefix: `number` is searched in `f_number`, `due` in `t_due`, the
// others in `v_` columns. The trailing `true` marks an array, for which "contains" looks for a
// whole element instead of a part of a text.
server::Collection jobCollection()
{
    using server::AttributeType;
    return collectionOf("jobs",
                        {attributeOf("number", AttributeType::String), attributeOf("pin", AttributeType::Integer),
                         attributeOf("rabatt", AttributeType::Double), attributeOf("archived", AttributeType::Boolean),
                         attributeOf("due", AttributeType::Datetime), attributeOf("parts", AttributeType::String, true),
                         attributeOf("flags", AttributeType::Boolean, true),
                         attributeOf("counts", AttributeType::Integer, true)});
}

// The same table in each dialect, with the PostgreSQL column model pg_condition.h describes.
constexpr const char *kSqliteTable =
    "CREATE TABLE jobs (seq INTEGER PRIMARY KEY, id TEXT NOT NULL, f_number TEXT, v_pin INTEGER, v_rabatt REAL, "
    "v_archived INTEGER, t_due INTEGER, v_parts TEXT, v_flags TEXT, v_counts TEXT)";
constexpr const char *kSqliteInsert = "INSERT INTO jobs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// COLLATE "C" compares texts by their bytes, as SQLite does by default. In UTF-8 "ä" starts with
// 0xC3 and "z" is 0x7A, so "äpfel" sorts after "zebra 50" in both stores; a language's collation
// would put it near "a".
constexpr const char *kPostgresTable =
    "CREATE TABLE jobs (seq bigint PRIMARY KEY, id text COLLATE \"C\" NOT NULL, f_number text COLLATE \"C\", "
    "v_pin bigint, v_rabatt double precision, v_archived bigint, t_due bigint, v_parts jsonb, v_flags jsonb, "
    "v_counts jsonb)";
// The arrays are bound as JSON text, so the casts turn them into jsonb for the last three columns.
constexpr const char *kPostgresInsert =
    "INSERT INTO jobs VALUES ($1, $2, $3, $4, $5, $6, $7, $8::jsonb, $9::jsonb, $10::jsonb)";

// Goes through the compiler, which folds texts and converts values to the attribute's type:
// "ÄPFEL" finds "äpfel" here. Conditions handed to `filtered` skip that step, so their values must
// already look as they are stored.
CompiledQuery queried(const QStringList &queries) { return server::compileQueries(jobCollection(), queries); }

// A condition the server builds itself, in creation order.
CompiledQuery filtered(Condition condition)
{
    CompiledQuery query;
    query.condition = std::move(condition);
    // The answers are compared as ordered lists, so the order has to be fixed. `false` means
    // ascending, which is why the lists for these cases count upwards.
    query.order = {{u"seq"_s, false}};
    return query;
}

// The page past (or before) the cursor document whose order values are `position`.
CompiledQuery paged(const QStringList &queries, bool before, std::vector<SqlValue> position)
{
    // `position` holds the value of the ordered column and then the seq that breaks ties, in the
    // order the query sorts by. {"50_rabatt", 4} is the place of row 4 in a list sorted by number.
    CompiledQuery query = queried(queries);
    query.cursor = server::Cursor{u"cursor"_s, before};
    return server::pastCursor(query, position);
}

struct ContractCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, or GoogleTest refuses it.
    const char *name;
    // A function rather than a finished query, so the query is built while its own test runs and
    // not while the table is initialised.
    std::function<CompiledQuery()> query;
    QStringList ids; // what both stores must answer, in this order
};

// GoogleTest finds this by its name and parameter type when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const ContractCase &value, std::ostream *out) { *out << value.name; }

std::string contractCaseName(const ::testing::TestParamInfo<ContractCase> &testCase) { return testCase.param.name; }

// Builds ids just as `rowValues` does, so the expected lists can be written as seq numbers.
QStringList jobIds(std::initializer_list<int> seqs)
{
    QStringList ids;
    for (const int seq : seqs)
        ids.append(u"j"_s + QString::number(seq));
    return ids;
}

// Both stores loaded once with the same rows; every case only reads them.
class PgConditionContractTest : public ::testing::TestWithParam<ContractCase>
{
public:
    // Without a cluster this leaves all the stores null. That is no failure here: `SetUp` looks at
    // it before each case and decides between skipping and failing.
    static void SetUpTestSuite()
    {
        PostgresCluster *cluster = PostgresCluster::sharedIfInstalled();
        if (!cluster)
            return;
        s_postgres = std::make_unique<server::PgDatabase>(cluster->createDatabase());
        // The folder has to exist before the SQLite file is opened in it, and has to stay until
        // that database is closed.
        s_folder = std::make_unique<QTemporaryDir>();
        s_sqlite = std::make_unique<server::SqliteDatabase>(s_folder->filePath(u"store.db"_s));
        s_postgres->exec(kPostgresTable);
        s_sqlite->exec(kSqliteTable);
        for (const JobRow &row : jobRows()) {
            // Both stores get the same values from `rowValues`, so a difference in the answers
            // comes from the conditions or the dialects and not from the data.
            s_postgres->query(kPostgresInsert, rowValues(row));
            s_sqlite->prepare(kSqliteInsert).bindAll(rowValues(row)).run();
        }
    }

    static void TearDownTestSuite()
    {
        s_postgres.reset();
        // The database goes before its folder, so the file is closed when the temporary directory
        // is deleted.
        s_sqlite.reset();
        s_folder.reset();
    }

protected:
    // Tells two reasons for a missing store apart. Where PostgreSQL is unavailable the case is
    // skipped with the reason; where it is available but the suite has no database, the case
    // fails. Either way the test body, which uses `s_postgres` unchecked, does not run.
    void SetUp() override
    {
        if (const QString missing = PostgresCluster::unavailable(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_NE(s_postgres, nullptr) << "the cluster did not start";
    }

    static QStringList postgresIds(const CompiledQuery &query)
    {
        const server::PgCondition where = server::renderPostgres(query.condition);
        // Checked before the statement runs, so a value pasted into the text is reported even if
        // PostgreSQL then rejects the statement.
        expectValuesOutsideText(where.where, where.parameters);
        const server::PgResult result = s_postgres->query(
            selectText(where.where, server::postgresOrder(query.order)).toStdString(), where.parameters);
        QStringList ids;
        for (int row = 0; row < result.rows(); ++row)
            ids.append(result.text(row, 0));
        return ids;
    }

    // The counterpart of `postgresIds`: same SELECT, but with the condition and order rendered for
    // SQLite and the rows read by stepping through the statement.
    static QStringList sqliteIds(const CompiledQuery &query)
    {
        const server::SqliteCondition where = server::renderSqlite(query.condition);
        server::Statement statement = s_sqlite->prepare(selectText(where.where, server::sqliteOrder(query.order)));
        statement.bindAll(where.parameters);
        QStringList ids;
        while (statement.step())
            ids.append(statement.text(0));
        return ids;
    }

    // Shared by both dialects, so only the condition and the order can differ between the two
    // statements. An empty condition drops the WHERE, which would be a syntax error with nothing
    // after it; `order` must not be empty for the same reason.
    static QString selectText(const QString &where, const QString &order)
    {
        return u"SELECT id FROM jobs"_s + (where.isEmpty() ? QString() : u" WHERE "_s + where) + u" ORDER BY "_s +
            order;
    }

    static void expectValuesOutsideText(const QString &text, const std::vector<SqlValue> &values)
    {
        for (const SqlValue &value : values) {
            // Only texts longer than one character are looked for. A single character can stand in
            // a statement by chance, as the backslash in ESCAPE '\' does, and a number such as 1
            // would be found in "$1".
            if (const auto *bound = std::get_if<QString>(&value); bound && bound->size() > 1) {
                EXPECT_FALSE(text.contains(*bound)) << "a value reached the statement: " << text.toStdString();
            }
        }
    }

    static std::unique_ptr<server::PgDatabase> s_postgres;
    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::unique_ptr<server::SqliteDatabase> s_sqlite;
};

std::unique_ptr<server::PgDatabase> PgConditionContractTest::s_postgres;
std::unique_ptr<QTemporaryDir> PgConditionContractTest::s_folder;
std::unique_ptr<server::SqliteDatabase> PgConditionContractTest::s_sqlite;

TEST_P(PgConditionContractTest, BothStoresKeepTheSameRowsInTheSameOrder)
{
    const ContractCase &test = GetParam();
    // Built once and given to both renderers, so they start from the very same condition, order
    // and cursor.
    const CompiledQuery query = test.query();
    // Each store is held against the written list instead of against the other store, so a mistake
    // that both share is noticed too.
    EXPECT_EQ(sqliteIds(query), test.ids) << "SQLite";
    EXPECT_EQ(postgresIds(query), test.ids) << "PostgreSQL";
    // No value ever ran as SQL: the table is still whole.
    EXPECT_EQ(s_postgres->query("SELECT count(*) FROM jobs").integer(0, 0), qint64(jobRows().size()));
}

QString query(const char *json) { return QString::fromUtf8(json); }

// The ids follow from `jobRows`, in creation order unless the query sorts. "LessOrEqualDouble"
// keeps 0.5, 1.5 and -1.0, so rows 1, 2 and 6; row 4 is null and drops out.
// "DescendingOrderNullLast" runs from 6000 in row 7 down to 500 in row 6, then the null of row 3.
// When a row is changed or added, the lists have to be worked out again.
const ContractCase kContractCases[] = {
    {"Always", [] { return queried({}); }, jobIds({1, 2, 3, 4, 5, 6, 7, 8})},
    {"EqualFoldsUmlauts",
     [] { return queried({query(R"({"method":"equal","attribute":"number","values":["ÄPFEL"]})")}); }, jobIds({1, 2})},
    {"EqualHostileText",
     [] {
         return queried({query(R"({"method":"equal","attribute":"number","values":["x'); DROP TABLE jobs; --"]})")});
     },
     jobIds({6})},
    {"NotEqualSkipsNull",
     [] { return queried({query(R"({"method":"notEqual","attribute":"number","values":["Äpfel"]})")}); },
     jobIds({3, 4, 5, 6, 8})},
    {"LessInteger", [] { return queried({query(R"({"method":"lessThan","attribute":"pin","values":[3]})")}); },
     jobIds({1, 2})},
    {"LessOrEqualDouble",
     [] { return queried({query(R"({"method":"lessThanEqual","attribute":"rabatt","values":[1.5]})")}); },
     jobIds({1, 2, 6})},
    {"GreaterTextByBytes",
     [] { return queried({query(R"({"method":"greaterThan","attribute":"number","values":["C"]})")}); },
     jobIds({1, 2, 5, 6, 8})},
    {"GreaterOrEqualInstant",
     [] {
         // Two seconds after the epoch is 2000 ms. Row 2 holds exactly that and must be kept,
         // while row 8 with 1500 and the null of row 3 are left out.
         return queried(
             {query(R"({"method":"greaterThanEqual","attribute":"due","values":["1970-01-01T00:00:02.000+00:00"]})")});
     },
     jobIds({2, 4, 5, 7})},
    {"BetweenDoubles", [] { return queried({query(R"({"method":"between","attribute":"rabatt","values":[1,2.5]})")}); },
     jobIds({2, 3, 5, 8})},
    {"BooleanAsInteger",
     [] { return queried({query(R"({"method":"equal","attribute":"archived","values":[true]})")}); },
     jobIds({2, 4, 6})},
    {"InList",
     [] {
         // 99 is in no row, so it must neither add a row nor disturb the matches for 2 and 5.
         return filtered(Condition::in(u"v_pin"_s, {qint64(2), qint64(5), qint64(99)}));
     },
     jobIds({2, 5})},
    {"InTexts",
     [] {
         // Only the third value matches. The first still has capitals while the column holds
         // folded text, and "50%" is just the start of "50% rabatt": a percent sign in a list is
         // no wildcard.
         return filtered(Condition::in(u"f_number"_s, {kDropText, u"50%"_s, u"50_rabatt"_s}));
     },
     jobIds({4})},
    {"EmptyInIsNever", [] { return filtered(Condition::in(u"v_pin"_s, {})); }, {}},
    {"IsNullInteger", [] { return queried({query(R"({"method":"isNull","attribute":"pin"})")}); }, jobIds({4})},
    {"IsNullInstant", [] { return queried({query(R"({"method":"isNull","attribute":"due"})")}); }, jobIds({3})},
    {"IsNotNullArray", [] { return queried({query(R"({"method":"isNotNull","attribute":"parts"})")}); },
     jobIds({1, 2, 3, 5, 6, 7, 8})},
    {"StartsWithPercentLiterally",
     [] { return queried({query(R"({"method":"startsWith","attribute":"number","values":["50%"]})")}); }, jobIds({3})},
    {"StartsWithUnderscoreLiterally",
     [] { return queried({query(R"({"method":"startsWith","attribute":"number","values":["50_"]})")}); }, jobIds({4})},
    {"StartsWithQuote",
     [] { return queried({query(R"({"method":"startsWith","attribute":"number","values":["X'); drop"]})")}); },
     jobIds({6})},
    {"EndsWithBackslashLiterally",
     [] { return queried({query(R"({"method":"endsWith","attribute":"number","values":["\\50"]})")}); }, jobIds({5})},
    {"ContainsPercentLiterally",
     [] { return queried({query(R"({"method":"contains","attribute":"number","values":["%"]})")}); }, jobIds({3})},
    {"ContainsFoldedUmlaut",
     [] { return queried({query(R"({"method":"contains","attribute":"number","values":["Ä"]})")}); }, jobIds({1, 2})},
    {"ContainsAnyOfQuoteAndBackslash",
     [] { return queried({query(R"({"method":"contains","attribute":"number","values":["'); DROP","\\"]})")}); },
     jobIds({5, 6})},
    {"ContainsEmptyTextKeepsEveryText",
     [] { return queried({query(R"({"method":"contains","attribute":"number","values":[""]})")}); },
     jobIds({1, 2, 3, 4, 5, 6, 8})},
    {"ArrayElementExact",
     [] { return queried({query(R"({"method":"contains","attribute":"parts","values":["P1"]})")}); }, jobIds({1, 6})},
    {"ArrayElementUnfoldedAndWildcard",
     [] { return queried({query(R"({"method":"contains","attribute":"parts","values":["ÄB","50%","p1"]})")}); },
     jobIds({5, 7})},
    {"ArrayElementHostile",
     [] {
         return queried(
             {query(R"({"method":"contains","attribute":"parts","values":["x'); DROP TABLE jobs; --","p'2"]})")});
     },
     jobIds({1, 2})},
    {"BooleanArrayElement",
     [] { return queried({query(R"({"method":"contains","attribute":"flags","values":[false]})")}); },
     jobIds({2, 5, 6})},
    {"IntegerArrayElement",
     [] { return queried({query(R"({"method":"contains","attribute":"counts","values":[1,0]})")}); },
     jobIds({1, 5, 6})},
    {"NotArrayElementKeepsNullArrays",
     [] { return filtered(Condition::negation(Condition::hasElement(u"v_parts"_s, {u"P1"_s}))); },
     jobIds({2, 3, 4, 5, 7, 8})},
    {"NotContainsTextSkipsNull",
     [] { return filtered(Condition::negation(Condition::containsText(u"f_number"_s, u"ä"_s))); },
     jobIds({3, 4, 5, 6, 8})},
    {"NotSameKeepsNull",
     [] { return filtered(Condition::negation(Condition::compare(u"v_pin"_s, Comparison::Same, qint64(5)))); },
     jobIds({1, 2, 3, 4, 6, 7, 8})},
    {"SameNull", [] { return filtered(Condition::compare(u"v_pin"_s, Comparison::Same, SqlValue())); }, jobIds({4})},
    {"And",
     [] {
         // Separate queries must all hold. Rows 2 and 6 have a large enough pin but are archived,
         // row 7 has a null in `archived`, and row 4 has no pin.
         return queried({query(R"({"method":"greaterThanEqual","attribute":"pin","values":[2]})"),
                         query(R"({"method":"equal","attribute":"archived","values":[false]})")});
     },
     jobIds({3, 5, 8})},
    {"OrNestingAnd",
     [] {
         // Shows that the inner "and" stays together: row 3 comes from the null instant, row 6
         // from being archived and starting with "x'". Rows 2 and 4 are archived too but start
         // otherwise, so they stay out.
         return queried({query(R"({"method":"or","values":[{"method":"isNull","attribute":"due"},)"
                               R"({"method":"and","values":[{"method":"equal","attribute":"archived","values":[true]},)"
                               R"({"method":"startsWith","attribute":"number","values":["x'"]}]}]})")});
     },
     jobIds({3, 6})},
    {"EmptyAlternativesKeepNothing", [] { return filtered(Condition::anyOf({})); }, {}},
    {"TextOrderNullFirstThenBytes", [] { return queried({query(R"({"method":"orderAsc","attribute":"number"})")}); },
     jobIds({7, 3, 4, 5, 6, 8, 1, 2})},
    {"DescendingOrderNullLast", [] { return queried({query(R"({"method":"orderDesc","attribute":"due"})")}); },
     jobIds({7, 5, 4, 2, 8, 1, 6, 3})},
    {"FilteredDescendingOrder",
     [] {
         return queried({query(R"({"method":"greaterThanEqual","attribute":"rabatt","values":[2]})"),
                         query(R"({"method":"orderDesc","attribute":"pin"})")});
     },
     jobIds({8, 7, 5, 3})},
    {"AfterTextCursor",
     [] {
         return paged({query(R"({"method":"orderAsc","attribute":"number"})")}, false, {u"50_rabatt"_s, qint64(4)});
     },
     jobIds({5, 6, 8, 1, 2})},
    {"AfterNullTextCursor",
     [] {
         // Nulls come first in ascending order, so the rows with a text all follow the null of row
         // 7. A plain "greater than null" would keep nothing.
         return paged({query(R"({"method":"orderAsc","attribute":"number"})")}, false, {SqlValue(), qint64(7)});
     },
     jobIds({3, 4, 5, 6, 8, 1, 2})},
    {"BeforeTextCursor",
     [] {
         // A page before the cursor is read backwards, nearest row first: 4, 3, 7, where the
         // sorted list has 7, 3, 4 ahead of row 5.
         return paged({query(R"({"method":"orderAsc","attribute":"number"})")}, true, {u"c:\\pfad\\50"_s, qint64(5)});
     },
     jobIds({4, 3, 7})},
    {"AfterDescendingCursorReachesNull",
     [] {
         // Descending order puts nulls last, so the page after 1000 has to hold 500 from row 6 and
         // also the null of row 3, which a bare "less than" would lose.
         return paged({query(R"({"method":"orderDesc","attribute":"due"})")}, false, {qint64(1000), qint64(1)});
     },
     jobIds({6, 3})},
    {"AfterAscendingNullCursor",
     [] {
         return paged({query(R"({"method":"orderAsc","attribute":"pin"})")}, false, {SqlValue(), qint64(4)});
     },
     jobIds({1, 2, 3, 5, 6, 7, 8})},
    // A text holding a NUL, which SQLite compares byte by byte and no text PostgreSQL keeps can hold: it equals,
    // holds, starts or ends no stored text and sorts right after its part before the NUL, nulls kept out as ever.
    {"EqualNulText",
     [] { return queried({query(R"({"method":"equal","attribute":"number","values":["Äpfel\u0000"]})")}); },
     {}},
    {"EqualNulTextOrAnother",
     [] { return queried({query(R"({"method":"equal","attribute":"number","values":["Äpfel\u0000","50_Rabatt"]})")}); },
     jobIds({4})},
    {"NotEqualNulTextSkipsNull",
     [] { return queried({query(R"({"method":"notEqual","attribute":"number","values":["Äpfel\u0000"]})")}); },
     jobIds({1, 2, 3, 4, 5, 6, 8})},
    {"NotEqualToNulTextSkipsNull",
     [] { return filtered(Condition::negation(Condition::equal(u"f_number"_s, u"äpfel\0"_s))); },
     jobIds({1, 2, 3, 4, 5, 6, 8})},
    {"NotSameAsNulTextKeepsNull",
     [] { return filtered(Condition::negation(Condition::compare(u"f_number"_s, Comparison::Same, u"äpfel\0"_s))); },
     jobIds({1, 2, 3, 4, 5, 6, 7, 8})},
    {"GreaterThanNulTextIsPastItsStart",
     [] {
         // Row 5 holds exactly the part before the NUL. A shorter text sorts before a longer one
         // that starts with it, so row 5 is not greater and drops out.
         return queried({query(R"({"method":"greaterThan","attribute":"number","values":["C:\\Pfad\\50\u0000a"]})")});
     },
     jobIds({1, 2, 6, 8})},
    {"LessOrEqualNulTextReachesItsStart",
     [] {
         return queried({query(R"({"method":"lessThanEqual","attribute":"number","values":["C:\\Pfad\\50\u0000"]})")});
     },
     jobIds({3, 4, 5})},
    {"BetweenNulTexts",
     [] {
         // Both bounds lie just past their part before the NUL. "50% rabatt" has a space where the
         // lower bound has the NUL, so it is above it; row 5 equals the start of the upper bound,
         // so it is still below that.
         return queried(
             {query(R"({"method":"between","attribute":"number","values":["50%\u0000","c:\\pfad\\50\u0000"]})")});
     },
     jobIds({3, 4, 5})},
    {"StartsWithNulText",
     [] { return queried({query(R"({"method":"startsWith","attribute":"number","values":["50\u0000"]})")}); },
     {}},
    {"NotContainsNulTextSkipsNull",
     [] { return filtered(Condition::negation(Condition::containsText(u"f_number"_s, u"pf\0el"_s))); },
     jobIds({1, 2, 3, 4, 5, 6, 8})},
    {"ArrayElementNulTextOrAnother",
     [] { return queried({query(R"({"method":"contains","attribute":"parts","values":["P1\u0000","50%"]})")}); },
     jobIds({5})},
    {"NotArrayElementNulTextKeepsNullArrays",
     [] { return filtered(Condition::negation(Condition::hasElement(u"v_parts"_s, {u"P1\0"_s}))); },
     jobIds({1, 2, 3, 4, 5, 6, 7, 8})},
};

INSTANTIATE_TEST_SUITE_P(Conditions, PgConditionContractTest, ::testing::ValuesIn(kContractCases), contractCaseName);

// The forms the header promises an index for are served by it in the plan PostgreSQL keeps for any bound value.
TEST(PgConditionIndexTest, TextAndArrayMatchesUseTheirGinIndexes)
{
    if (const QString missing = PostgresCluster::unavailable(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QString whyNot;
    PostgresCluster *cluster = PostgresCluster::shared(&whyNot);
    ASSERT_NE(cluster, nullptr) << whyNot.toStdString();
    // A database of its own, so the indexes and settings made here do not touch the one the
    // contract cases read.
    server::PgDatabase db(cluster->createDatabase());
    db.exec(kPostgresTable);
    // The table stays empty, so the planner would rather scan it; turning sequential scans down
    // makes it take an index where the condition allows one. The generic plan is made without
    // looking at the bound values, so an index found here does not depend on a particular pattern.
    db.exec("CREATE EXTENSION pg_trgm; "
            "CREATE INDEX jobs_number_trigrams ON jobs USING gin (f_number gin_trgm_ops); "
            "CREATE INDEX jobs_parts ON jobs USING gin (v_parts jsonb_path_ops); "
            "SET enable_seqscan = off; SET plan_cache_mode = force_generic_plan");
    const struct
    {
        const char *name;
        Condition condition;
        const char *index;
    } cases[] = {
        {"starts", Condition::startsWith(u"f_number"_s, u"50%"_s), "jobs_number_trigrams"},
        {"ends", Condition::endsWith(u"f_number"_s, u"\\50"_s), "jobs_number_trigrams"},
        {"contains", Condition::containsText(u"f_number"_s, u"pfel"_s), "jobs_number_trigrams"},
        {"element", Condition::hasElement(u"v_parts"_s, {u"P1"_s, kDropText}), "jobs_parts"},
    };
    for (const auto &test : cases) {
        const server::PgCondition where = server::renderPostgres(test.condition);
        const server::PgResult plan = db.query((u"EXPLAIN SELECT id FROM jobs WHERE "_s + where.where).toStdString(),
                                               where.parameters);
        // EXPLAIN answers with one row per line of the plan. They are joined because the index may
        // be named on any of them, and a failure then shows the whole plan.
        QString text;
        for (int row = 0; row < plan.rows(); ++row)
            text += plan.text(row, 0) + u'\n';
        EXPECT_TRUE(text.contains(QLatin1String(test.index))) << test.name << ":\n" << text.toStdString();
    }
}

// PostgreSQL cuts identifiers after 63 bytes, so two long names could silently become one. A quote
// inside a name is doubled, which keeps it from ending the quoted identifier.
TEST(PgConditionTest, NamesPostgresWouldCutAreRefused)
{
    EXPECT_EQ(server::postgresName(u"v_a\"b"_s), uR"("v_a""b")"_s);
    EXPECT_NO_THROW(server::postgresName(QString(63, u'a')));
    // Counts bytes, not characters: 62 letters and an "ä" are 63 characters but 64 bytes in UTF-8,
    // one too many.
    EXPECT_THROW(server::postgresName(QString(62, u'a') + u"ä"_s), std::invalid_argument);
}

// Parameters are bound by position, so the n-th value must belong to $n even where conditions are
// nested.
TEST(PgConditionTest, PlaceholdersAreNumberedInTextOrder)
{
    const server::PgCondition sql = server::renderPostgres(
        Condition::allOf({Condition::equal(u"v_a"_s, qint64(1)),
                          Condition::anyOf({Condition::between(u"v_b"_s, qint64(2), qint64(3)),
                                            Condition::startsWith(u"f_c"_s, u"a%"_s)})}));
    EXPECT_EQ(sql.where, uR"("v_a" = $1 AND (("v_b" BETWEEN $2 AND $3) OR "f_c" LIKE $4 ESCAPE '\'))"_s);
    // The last value is a\%% as PostgreSQL sees it: the percent sign from the search text is
    // escaped, and the second one is the wildcard that makes it a "starts with".
    EXPECT_TRUE((sql.parameters == std::vector<SqlValue>{qint64(1), qint64(2), qint64(3), u"a\\%%"_s}));
}

} // namespace
} // namespace corvalind::testing
