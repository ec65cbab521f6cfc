/*
 * Checks the SQLite text and the bound values that conditions turn into, from a single comparison
 * up to compiled query strings and cursor keysets. Tables of named cases feed parameterized tests,
 * and these hand their results to one shared check of text, values and the separation of the two.
 * The render cases take two routes, directly through renderSqlite and through a shape whose slots
 * pick the values, and both must meet the same expectation. The query and cursor cases start from
 * JSON strings against a hand-made jobs collection and end in renderSqlite as well. No database is
 * opened: a change in the wording of the SQL fails here even if it means the same.
 */
#include "server/query/query_compiler.h"
#include "server/storage/sqlite_condition.h"

#include "hand_schema.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

using server::Condition;
using server::SqlValue;
using Comparison = Condition::Comparison;
using namespace Qt::StringLiterals;

// Values that would change a statement if they ever reached its text.
const QString kHostile = u"x'); DROP TABLE jobs; --"_s;
// Percent sign and underscore are wildcards to LIKE. The expected forms use substr and instr,
// which take them literally, so this value is bound as it stands, without escapes.
const QString kWildcards = u"50% _off_ \\'\""_s;

// Makes a value readable in a failure and keeps the types apart: the integer 1 gives 1, the real
// 1.0 gives 1.000000 and the text 1 gives '1' in quotes. Reals that differ only after the sixth
// decimal look alike here, so this is no substitute for comparing the values themselves.
std::string describe(const SqlValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return "null";
    if (const auto *integer = std::get_if<qint64>(&value))
        return std::to_string(*integer);
    if (const auto *real = std::get_if<double>(&value))
        return std::to_string(*real);
    if (const auto *text = std::get_if<QString>(&value))
        return '\'' + text->toStdString() + '\'';
    // The content is left out, so two different values that end up here read the same; only the
    // direct comparison in expectRendered tells them apart.
    return "bytes";
}

// Keeps the order of the values, since each belongs to the question mark at its position. An empty
// list gives an empty text.
std::string describe(const std::vector<SqlValue> &values)
{
    std::string text;
    for (const SqlValue &value : values)
        text += describe(value) + ' ';
    return text;
}

// One condition and what it must render to. The condition is held as a function, so each test that
// runs the case builds its own when it needs it.
struct RenderCase
{
    const char *name;
    std::function<Condition()> condition;
    // Only the expression, without the WHERE keyword; empty when every row is kept.
    QString where;
    // One value for each question mark in the text, from left to right.
    std::vector<SqlValue> parameters;
};

// googletest finds this function through the namespace of its argument, so it has to stay in the
// namespace of the type. Without it a failing case would be printed as the raw bytes of the
// struct.
void PrintTo(const RenderCase &value, std::ostream *out) { *out << value.name; }

// The common check of the parameterized tests here. It reads the name, the text and the parameters
// of the case and never calls its condition, which lets callers leave that function empty.
void expectRendered(const RenderCase &test, const server::SqliteCondition &sql)
{
    EXPECT_EQ(sql.where.toStdString(), test.where.toStdString()) << test.name;
    EXPECT_EQ(describe(sql.parameters), describe(test.parameters)) << test.name;
    EXPECT_TRUE(sql.parameters == test.parameters) << test.name; // also the types of the values
    for (const SqlValue &value : sql.parameters) {
        // An empty text is skipped because every string contains it. Only texts are searched for,
        // as a form may hold digits of its own, like the 1 in substr. A text value in a case must
        // not occur in the expected SQL by chance: the value a would be reported against the
        // column v_a.
        if (const auto *text = std::get_if<QString>(&value); text && !text->isEmpty()) {
            EXPECT_FALSE(sql.where.contains(*text)) << test.name << ": a value reached the statement";
        }
    }
}

// Works for any case type with a name field. googletest wants these names unique within a suite
// and made of letters, digits and underscores only, so the names in the tables have no spaces.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &testCase)
{
    return testCase.param.name;
}

class RenderSqliteTest : public ::testing::TestWithParam<RenderCase>
{ };

TEST_P(RenderSqliteTest, WritesTheStatementsFormWithEveryValueBound)
{
    expectRendered(GetParam(), server::renderSqlite(GetParam().condition()));
}

// The outer brackets of each raw string are its delimiters and not SQL: a literal that shows two
// opening brackets yields one. The text 0 is the condition no row meets, since SQLite takes 0 as
// false.
const RenderCase kRenderCases[] = {
    {"Always", [] { return Condition::always(); }, u""_s, {}},
    {"EmptyConjunctionKeepsEveryRow", [] { return Condition::allOf({}); }, u""_s, {}},
    {"Never", [] { return Condition::never(); }, u"0"_s, {}},
    {"IsNull", [] { return Condition::isNull(u"v_pin"_s); }, uR"("v_pin" IS NULL)"_s, {}},
    {"IsNotNull", [] { return Condition::isNotNull(u"t_due"_s); }, uR"("t_due" IS NOT NULL)"_s, {}},
    {"Equal", [] { return Condition::equal(u"f_color"_s, kHostile); }, uR"("f_color" = ?)"_s, {kHostile}},
    {"NotEqual",
     [] { return Condition::compare(u"f_color"_s, Comparison::NotEqual, kWildcards); },
     uR"("f_color" != ?)"_s,
     {kWildcards}},
    {"Less",
     [] { return Condition::compare(u"v_pin"_s, Comparison::Less, qint64(5)); },
     uR"("v_pin" < ?)"_s,
     {qint64(5)}},
    {"LessOrEqual",
     [] { return Condition::compare(u"v_rabatt"_s, Comparison::LessOrEqual, 1.5); },
     uR"("v_rabatt" <= ?)"_s,
     {1.5}},
    {"Greater",
     [] { return Condition::compare(u"f_number"_s, Comparison::Greater, kHostile); },
     uR"("f_number" > ?)"_s,
     {kHostile}},
    {"GreaterOrEqual",
     [] { return Condition::compare(u"seq"_s, Comparison::GreaterOrEqual, qint64(7)); },
     uR"("seq" >= ?)"_s,
     {qint64(7)}},
    {"SameMatchesNullToo",
     [] { return Condition::compare(u"t_due"_s, Comparison::Same, SqlValue()); },
     uR"("t_due" IS ?)"_s,
     {SqlValue()}},
    {"BetweenKeepsLowBeforeHigh",
     [] { return Condition::between(u"created_ms"_s, qint64(10), qint64(20)); },
     uR"(("created_ms" BETWEEN ? AND ?))"_s,
     {qint64(10), qint64(20)}},
    {"InList",
     [] {
         // Each value gets its own question mark, so the length of the list is part of the text,
         // though the values are not.
         return Condition::in(u"v_teamID"_s, {kHostile, kWildcards});
     },
     uR"("v_teamID" IN (?, ?))"_s,
     {kHostile, kWildcards}},
    {"EmptyInListIsNever", [] { return Condition::in(u"v_teamID"_s, {}); }, u"0"_s, {}},
    {"StartsWithBindsTheValueForLengthAndComparison",
     [] { return Condition::startsWith(u"f_color"_s, kHostile); },
     uR"((substr("f_color", 1, length(?)) = ?))"_s,
     {kHostile, kHostile}},
    {"EndsWithBindsTheValueForLengthAndComparison",
     [] { return Condition::endsWith(u"v_id"_s, kWildcards); },
     uR"((substr("v_id", -length(?)) = ?))"_s,
     {kWildcards, kWildcards}},
    {"ContainsText",
     [] { return Condition::containsText(u"f_modell"_s, kWildcards); },
     uR"(instr("f_modell", ?) > 0)"_s,
     {kWildcards}},
    {"HasElement",
     [] {
         // json_each turns the stored array into rows, and one matching element is enough for
         // EXISTS. The two values differ in type and still share one list.
         return Condition::hasElement(u"v_usedParts"_s, {kHostile, qint64(3)});
     },
     uR"(EXISTS (SELECT 1 FROM json_each("v_usedParts") WHERE value IN (?, ?)))"_s,
     {kHostile, qint64(3)}},
    {"HasNoElementOfNoneIsNever", [] { return Condition::hasElement(u"v_usedParts"_s, {}); }, u"0"_s, {}},
    {"Search",
     [] { return Condition::search(u"f_modell"_s, kHostile); },
     uR"(fulltext_match("f_modell", ?))"_s,
     {kHostile}},
    {"OutermostConjunctionUnbracketed",
     [] {
         // AND binds more tightly than OR, so the inner group needs its brackets: without them the
         // row would pass on the second f_b comparison alone, whatever v_a holds. The outermost
         // conjunction has nothing around it and goes without.
         return Condition::allOf(
             {Condition::isNull(u"v_a"_s),
              Condition::anyOf({Condition::equal(u"f_b"_s, u"1"_s), Condition::equal(u"f_b"_s, u"2"_s)})});
     },
     uR"("v_a" IS NULL AND ("f_b" = ? OR "f_b" = ?))"_s,
     {u"1"_s, u"2"_s}},
    {"NestedConjunctionBracketed",
     [] {
         // The inner conjunction is bracketed even as the only member, because just the outermost
         // one goes bare.
         return Condition::allOf(
             {Condition::allOf({Condition::equal(u"v_a"_s, qint64(1)), Condition::equal(u"v_b"_s, qint64(2))})});
     },
     uR"(("v_a" = ? AND "v_b" = ?))"_s,
     {qint64(1), qint64(2)}},
    {"SingleAlternativeBracketed",
     [] { return Condition::anyOf({Condition::equal(u"v_a"_s, qint64(1))}); },
     uR"(("v_a" = ?))"_s,
     {qint64(1)}},
    {"EmptyAlternativesAreFalse", [] { return Condition::anyOf({}); }, u"0"_s, {}},
    {"Negation",
     [] { return Condition::negation(Condition::containsText(u"f_a"_s, kWildcards)); },
     uR"(NOT (instr("f_a", ?) > 0))"_s,
     {kWildcards}},
    {"ValuesInTextOrderAcrossGroups",
     [] {
         // The values 1 to 7 are numbered as their question marks appear in the text. Parameters
         // are bound by position, so a walk that collected them in another order than it writes
         // the text would bind them to the wrong columns.
         return Condition::allOf(
             {Condition::equal(u"v_a"_s, qint64(1)),
              Condition::anyOf({Condition::between(u"v_b"_s, qint64(2), qint64(3)),
                                Condition::allOf({Condition::equal(u"v_c"_s, qint64(4)),
                                                  Condition::in(u"v_d"_s, {qint64(5), qint64(6)})})}),
              Condition::equal(u"v_e"_s, qint64(7))});
     },
     uR"("v_a" = ? AND (("v_b" BETWEEN ? AND ?) OR ("v_c" = ? AND "v_d" IN (?, ?))) AND "v_e" = ?)"_s,
     {qint64(1), qint64(2), qint64(3), qint64(4), qint64(5), qint64(6), qint64(7)}},
    {"QuoteInAColumnNameIsDoubled", [] { return Condition::isNull(u"v_a\"b"_s); }, uR"("v_a""b" IS NULL)"_s, {}},
};

// Also serves the second TEST_P of this suite further down: googletest joins tests and
// instantiations when it starts, whatever their order in the source.
INSTANTIATE_TEST_SUITE_P(Conditions, RenderSqliteTest, ::testing::ValuesIn(kRenderCases), caseName<RenderCase>);

// A list of one shape is written once and its values bound again: the shape's text and the values it picks must
// be what the condition itself renders.
TEST_P(RenderSqliteTest, ItsShapeWritesTheSameTextAndPicksTheSameValues)
{
    // Built once and kept, because the shape is rendered from this condition and the slots then
    // pick from the same one.
    const Condition condition = GetParam().condition();
    const server::SqliteShape shape = server::renderSqliteShape(condition);
    server::SqliteCondition picked{shape.where, {}};
    // A value that the text uses twice must be picked twice: startsWith has one value but two
    // question marks, one for the length and one for the comparison.
    server::appendSlotValues(picked.parameters, condition, shape.slots);
    expectRendered(GetParam(), picked);
}

// appendShape adds to the string it is given, so the string starts empty here and holds the shape
// of this condition alone.
std::string shapeOf(const Condition &condition)
{
    std::string shape;
    condition.appendShape(shape);
    return shape;
}

struct ShapeCase
{
    const char *name;
    Condition first;
    Condition second;
    // Expected of the shape strings and of the rendered texts alike.
    bool same;
};

// Only the values may differ between conditions of one shape: everything the text says tells shapes apart.
TEST(ConditionShape, DiffersInWhatTheTextSaysAndNotInTheValues)
{
    const auto equal = [](const char *column, SqlValue value) {
        return Condition::equal(QLatin1String(column), value);
    };
    // Makes distinct texts, so texts(2) gives v0 and v1.
    const auto texts = [](int count) {
        std::vector<SqlValue> values;
        for (int i = 0; i < count; ++i)
            values.emplace_back(u"v%1"_s.arg(i));
        return values;
    };
    // The case with the columns x and x1 guards the border between name and count: written without
    // a separator, x with 12 values and x1 with 2 values would both read x12. The null case shows
    // that equality with null keeps the form with a question mark and does not become IS NULL.
    const std::vector<ShapeCase> cases{
        {"other value", equal("v_a", u"a"_s), equal("v_a", kHostile), true},
        {"other type of value", equal("v_a", u"a"_s), equal("v_a", qint64(7)), true},
        {"null value", equal("v_a", u"a"_s), equal("v_a", std::monostate()), true},
        {"other column", equal("v_a", u"a"_s), equal("v_b", u"a"_s), false},
        {"other comparison", equal("v_a", u"a"_s), Condition::compare(u"v_a"_s, Comparison::Less, u"a"_s), false},
        {"other kind, same values", Condition::startsWith(u"v_a"_s, u"a"_s), Condition::endsWith(u"v_a"_s, u"a"_s),
         false},
        {"more values in a list", Condition::in(u"v_a"_s, texts(2)), Condition::in(u"v_a"_s, texts(3)), false},
        {"same count, other values", Condition::in(u"v_a"_s, texts(3)),
         Condition::in(u"v_a"_s, {u"x"_s, qint64(1), kWildcards}), true},
        {"a column's end read as a count", Condition::in(u"x"_s, texts(12)), Condition::in(u"x1"_s, texts(2)), false},
        {"nesting", Condition::allOf({equal("v_a", 1), Condition::anyOf({equal("v_b", 2)})}),
         Condition::allOf({Condition::anyOf({equal("v_a", 1)}), equal("v_b", 2)}), false},
        {"grouping", Condition::allOf({equal("v_a", 1), equal("v_b", 2)}),
         Condition::allOf({Condition::allOf({equal("v_a", 1), equal("v_b", 2)})}), false},
        {"negation", equal("v_a", 1), Condition::negation(equal("v_a", 1)), false},
        {"and or or", Condition::allOf({equal("v_a", 1), equal("v_b", 2)}),
         Condition::anyOf({equal("v_a", 1), equal("v_b", 2)}), false},
    };
    for (const ShapeCase &test : cases) {
        // The shapes must agree exactly when the texts do. If two texts shared a shape, the values
        // of one condition could be bound to the statement of another; if one text had two shapes,
        // it would be written more often than needed.
        EXPECT_EQ(shapeOf(test.first) == shapeOf(test.second), test.same) << test.name;
        EXPECT_EQ(server::renderSqlite(test.first).where == server::renderSqlite(test.second).where, test.same)
            << test.name;
    }
}

TEST(ConditionTest, ConjoinAppendsToTheOutermostConjunction)
{
    Condition condition;
    EXPECT_TRUE(condition.isAlways());
    condition.conjoin(Condition::isNull(u"v_a"_s));
    condition.conjoin(Condition::isNull(u"v_b"_s));
    EXPECT_FALSE(condition.isAlways());
    // Both parts stand side by side without brackets, which shows that the second call extended
    // the same conjunction and did not nest it.
    EXPECT_EQ(server::renderSqlite(condition).where, uR"("v_a" IS NULL AND "v_b" IS NULL)"_s);

    // Here the outermost level is a group of alternatives, so conjoin cannot simply append: that
    // would widen the condition instead of narrowing it. The group becomes the first part of a
    // conjunction and keeps its brackets.
    Condition single = Condition::anyOf({Condition::isNull(u"v_a"_s)});
    single.conjoin(Condition::never());
    EXPECT_EQ(server::renderSqlite(single).where, uR"(("v_a" IS NULL) AND 0)"_s);
    EXPECT_FALSE(Condition::never().isAlways());
}

TEST(ConditionTest, OrderNamesEveryKeyWithItsDirection)
{
    // The flag beside each column is true for descending.
    EXPECT_EQ(server::sqliteOrder({{u"f_number"_s, true}, {u"seq"_s, false}}), uR"("f_number" DESC, "seq" ASC)"_s);
}

// A collection of each kind of key the compiler resolves.
server::Collection jobsFixture()
{
    using server::AttributeType;
    // The types decide which column a query compares: number and modell are looked up in their f_
    // columns, due in t_due, and the others in their v_ columns. The flag on usedParts makes it an
    // array.
    server::Collection jobs = collectionOf(
        "jobs",
        {attributeOf("number", AttributeType::String), attributeOf("pin", AttributeType::Integer),
         attributeOf("rabatt", AttributeType::Double), attributeOf("archived", AttributeType::Boolean),
         attributeOf("due", AttributeType::Datetime), attributeOf("usedParts", AttributeType::String, true),
         attributeOf("modell", AttributeType::String)});
    jobs.indexes = {{"search", {"modell"}, true}};
    jobs.searchKeys = {"modell"};
    return jobs;
}

// Each query is one JSON object in a string, and several queries are joined with AND.
struct CompileCase
{
    const char *name;
    QStringList queries;
    QString where;
    std::vector<SqlValue> parameters;
};

void PrintTo(const CompileCase &value, std::ostream *out) { *out << value.name; }

class CompiledConditionTest : public ::testing::TestWithParam<CompileCase>
{ };

// What the store runs for the query language: the columns compared (folded texts, instants), and the forms the
// table indexes serve.
TEST_P(CompiledConditionTest, RendersTheQueriesAsTheStoreRunsThem)
{
    const CompileCase &test = GetParam();
    const server::Collection jobs = jobsFixture();
    const server::CompiledQuery query = server::compileQueries(jobs, test.queries);
    // The empty braces leave the condition function unset, which is fine as long as expectRendered
    // does not call it.
    expectRendered({test.name, {}, test.where, test.parameters}, server::renderSqlite(query.condition));
}

// Comparisons with a list of values become a group of alternatives even for one value, hence the
// brackets around a single equality, while isNull stands bare. Values arrive converted to what the
// column holds: true becomes 1, one second after the epoch becomes 1000 milliseconds, and the 1 in
// the between query becomes 1.0 for a double. Elements of an array keep their case, so P1 stays
// P1.
const CompileCase kCompileCases[] = {
    {"None", {}, u""_s, {}},
    {"EqualOnTheFoldedText",
     {uR"({"method":"equal","attribute":"number","values":["ÄB'c"]})"_s},
     uR"(("f_number" = ?))"_s,
     {u"äb'c"_s}},
    {"EqualAnyOfIsAnOrOfEquals",
     {uR"({"method":"equal","attribute":"pin","values":[1,2]})"_s},
     uR"(("v_pin" = ? OR "v_pin" = ?))"_s,
     {qint64(1), qint64(2)}},
    {"BooleanAsInteger",
     {uR"({"method":"notEqual","attribute":"archived","values":[true]})"_s},
     uR"(("v_archived" != ?))"_s,
     {qint64(1)}},
    {"DatetimeOnItsInstant",
     {uR"({"method":"lessThan","attribute":"due","values":["1970-01-01T00:00:01.000+00:00"]})"_s},
     uR"(("t_due" < ?))"_s,
     {qint64(1000)}},
    {"SystemKeys",
     {uR"({"method":"greaterThanEqual","attribute":"$id","values":["k7"]})"_s,
      uR"({"method":"isNull","attribute":"$updatedAt"})"_s},
     uR"(("id" >= ?) AND "updated_ms" IS NULL)"_s,
     {u"k7"_s}},
    {"BetweenOnTheCompareColumn",
     {uR"({"method":"between","attribute":"rabatt","values":[1,2.5]})"_s},
     uR"(("v_rabatt" BETWEEN ? AND ?))"_s,
     {1.0, 2.5}},
    {"StartsWithFolded",
     {uR"({"method":"startsWith","attribute":"number","values":["X%_"]})"_s},
     uR"((substr("f_number", 1, length(?)) = ?))"_s,
     {u"x%_"_s, u"x%_"_s}},
    {"ContainsTextAnyOf",
     {uR"({"method":"contains","attribute":"modell","values":["Ab","%"]})"_s},
     uR"((instr("f_modell", ?) > 0 OR instr("f_modell", ?) > 0))"_s,
     {u"ab"_s, u"%"_s}},
    {"ContainsElementOnTheStoredArrayUnfolded",
     {uR"({"method":"contains","attribute":"usedParts","values":["P1","p'2"]})"_s},
     uR"(EXISTS (SELECT 1 FROM json_each("v_usedParts") WHERE value IN (?, ?)))"_s,
     {u"P1"_s, u"p'2"_s}},
    {"IsNotNullArray", {uR"({"method":"isNotNull","attribute":"usedParts"})"_s}, uR"("v_usedParts" IS NOT NULL)"_s, {}},
    {"SearchEncoded",
     {uR"({"method":"search","attribute":"modell","values":["\"IPhone  mini\""]})"_s},
     uR"(fulltext_match("f_modell", ?))"_s,
     {u"\"iphone mini"_s}},
    {"NestedGroups",
     {uR"({"method":"or","values":[{"method":"isNull","attribute":"pin"},{"method":"and","values":[)"
      uR"({"method":"equal","attribute":"pin","values":[3]},{"method":"endsWith","attribute":"number","values":["Z"]}]}]})"_s},
     uR"(("v_pin" IS NULL OR (("v_pin" = ?) AND (substr("f_number", -length(?)) = ?))))"_s,
     {qint64(3), u"z"_s, u"z"_s}},
};

INSTANTIATE_TEST_SUITE_P(Queries, CompiledConditionTest, ::testing::ValuesIn(kCompileCases), caseName<CompileCase>);

// A place in a sorted list and the condition that must continue from it. SQLite sorts nulls before
// all other values when ascending and after them when descending, so the expected text depends on
// the direction and on whether the cursor stands at a null.
struct CursorCase
{
    const char *name;
    QStringList queries;
    bool before;
    // The value for seq comes last, as seq ends each order and decides between rows with equal
    // keys.
    std::vector<SqlValue> position; // the cursor document's values of the order's columns
    QString where;
    std::vector<SqlValue> parameters;
    QString order;
};

void PrintTo(const CursorCase &value, std::ostream *out) { *out << value.name; }

class CursorConditionTest : public ::testing::TestWithParam<CursorCase>
{ };

// The keyset after a cursor: a bound on the first key an index can seek to, then past the cursor on the first
// key or level with it and past it on the next; the filters stay in front.
TEST_P(CursorConditionTest, AddsTheKeysetAfterTheFilters)
{
    const CursorCase &test = GetParam();
    const server::Collection jobs = jobsFixture();
    server::CompiledQuery query = server::compileQueries(jobs, test.queries);
    // The direction has to be set before pastCursor runs, as it decides both the comparison and
    // the final order. The id is not among the expected parameters; the place comes from the
    // position alone.
    query.cursor = server::Cursor{u"c1"_s, test.before};
    const server::CompiledQuery sought = server::pastCursor(query, test.position);
    expectRendered({test.name, {}, test.where, test.parameters}, server::renderSqlite(sought.condition));
    EXPECT_EQ(server::sqliteOrder(sought.order), test.order) << test.name;
}

// With the cursor at number 0001 and seq 5, the row with 0001 and seq 6 follows, the cursor's own
// row does not, and any greater number does; 0001 is therefore bound three times. The tie uses IS
// because an equals sign would never match null. Descending at null, no key comes later, so that
// branch is 0 and only seq moves on. Ascending at null, every row with a value is still to come.
const CursorCase kCursorCases[] = {
    {"CreationOrderAlone", {}, false, {qint64(9)}, uR"("seq" > ?)"_s, {qint64(9)}, uR"("seq" ASC)"_s},
    {"BeforeTurnsTheOrderRound",
     {},
     true,
     {qint64(9)},
     uR"(("seq" < ? OR "seq" IS NULL))"_s,
     {qint64(9)},
     uR"("seq" DESC)"_s},
    {"AscendingKeyAfterAFilter",
     {uR"({"method":"equal","attribute":"pin","values":[4]})"_s, uR"({"method":"orderAsc","attribute":"number"})"_s},
     false,
     {u"0001"_s, qint64(5)},
     uR"(("v_pin" = ?) AND "f_number" >= ? AND ("f_number" > ? OR ("f_number" IS ? AND "seq" > ?)))"_s,
     {qint64(4), u"0001"_s, u"0001"_s, u"0001"_s, qint64(5)},
     uR"("f_number" ASC, "seq" ASC)"_s},
    {"DescendingKeyAtNull",
     {uR"({"method":"orderDesc","attribute":"due"})"_s},
     false,
     {SqlValue(), qint64(7)},
     uR"("t_due" IS NULL AND (0 OR ("t_due" IS ? AND "seq" > ?)))"_s,
     {SqlValue(), qint64(7)},
     uR"("t_due" DESC, "seq" ASC)"_s},
    {"DescendingKeyHasNoSeekBound",
     {uR"({"method":"orderDesc","attribute":"pin"})"_s},
     false,
     {qint64(3), qint64(7)},
     uR"((("v_pin" < ? OR "v_pin" IS NULL) OR ("v_pin" IS ? AND "seq" > ?)))"_s,
     {qint64(3), qint64(3), qint64(7)},
     uR"("v_pin" DESC, "seq" ASC)"_s},
    {"AscendingKeyAtNull",
     {uR"({"method":"orderAsc","attribute":"pin"})"_s},
     false,
     {SqlValue(), qint64(7)},
     uR"(("v_pin" IS NOT NULL OR ("v_pin" IS ? AND "seq" > ?)))"_s,
     {SqlValue(), qint64(7)},
     uR"("v_pin" ASC, "seq" ASC)"_s},
};

INSTANTIATE_TEST_SUITE_P(Cursors, CursorConditionTest, ::testing::ValuesIn(kCursorCases), caseName<CursorCase>);

} // namespace
} // namespace corvalind::testing
