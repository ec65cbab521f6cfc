/*
 * Compares the strings that the Query functions build with the exact JSON text expected, without
 * any server. Each case holds a finished query beside its text, and one parameterised test
 * compares the two. Because whole strings are compared, the order of the keys, the spacing and the
 * number format count as much as the values.
 */
#include "appwrite/query.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::appwrite;

namespace {

struct QueryCase
{
    // Becomes the last part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // A finished string is enough here, since no case depends on the time at which its test runs.
    QString query;
    // Has to be UTF-8, because toStdString converts the query to that; the umlaut case depends on
    // it.
    const char *expected;
};

class QueryText : public ::testing::TestWithParam<QueryCase>
{ };

// The left side is a std::string, so the contents are compared although expected is a plain
// pointer.
TEST_P(QueryText, MatchesTheWireText) { EXPECT_EQ(GetParam().query.toStdString(), GetParam().expected); }

const QString kStatus = QStringLiteral("status");

// The cases fix the rules of the format. A single value still goes into an array, as in [3] for
// equalInteger. Methods without an operand, such as isNull and orderAsc, have no values key, while
// select, limit, offset, or and and have no attribute key. 12.0 keeps its fraction and is not
// shortened to 12. A quote inside a text is escaped, a plus and an umlaut stay as they are. Nested
// queries stand in values as objects, not as strings that hold JSON.
INSTANTIATE_TEST_SUITE_P(
    Builders, QueryText,
    ::testing::Values(
        QueryCase{"equalOneText", Query::equal(kStatus, QStringLiteral("open")),
                  R"({"method":"equal","attribute":"status","values":["open"]})"},
        QueryCase{"equalAnyOf", Query::equal(kStatus, QStringList{QStringLiteral("open"), QStringLiteral("waiting")}),
                  R"({"method":"equal","attribute":"status","values":["open","waiting"]})"},
        QueryCase{"equalInteger", Query::equal(QStringLiteral("index"), 3),
                  R"({"method":"equal","attribute":"index","values":[3]})"},
        QueryCase{"equalBool", Query::equal(QStringLiteral("available"), true),
                  R"({"method":"equal","attribute":"available","values":[true]})"},
        QueryCase{"equalFloatKeepsFraction", Query::equal(QStringLiteral("price"), 12.0),
                  R"({"method":"equal","attribute":"price","values":[12.0]})"},
        QueryCase{"notEqualUmlaut", Query::notEqual(QStringLiteral("name"), QStringLiteral("Müller")),
                  R"({"method":"notEqual","attribute":"name","values":["Müller"]})"},
        QueryCase{"containsQuoteAndPlus", Query::contains(QStringLiteral("name"), QStringLiteral("a\"b+c")),
                  R"({"method":"contains","attribute":"name","values":["a\"b+c"]})"},
        QueryCase{"isNull", Query::isNull(QStringLiteral("archived")), R"({"method":"isNull","attribute":"archived"})"},
        QueryCase{"isNotNull", Query::isNotNull(QStringLiteral("archived")),
                  R"({"method":"isNotNull","attribute":"archived"})"},
        QueryCase{
            "betweenDates",
            Query::between(QStringLiteral("$createdAt"), QStringLiteral("2024-01-01T00:00:00.000"),
                           QStringLiteral("2024-12-31T23:59:59.999")),
            R"({"method":"between","attribute":"$createdAt","values":["2024-01-01T00:00:00.000","2024-12-31T23:59:59.999"]})"},
        QueryCase{"betweenIntegers", Query::between(QStringLiteral("year"), 2020, 2024),
                  R"({"method":"between","attribute":"year","values":[2020,2024]})"},
        QueryCase{"select", Query::select({QStringLiteral("$id"), QStringLiteral("name")}),
                  R"({"method":"select","values":["$id","name"]})"},
        QueryCase{"orderAsc", Query::orderAsc(QStringLiteral("index")), R"({"method":"orderAsc","attribute":"index"})"},
        QueryCase{"orderDesc", Query::orderDesc(QStringLiteral("$updatedAt")),
                  R"({"method":"orderDesc","attribute":"$updatedAt"})"},
        QueryCase{"limit", Query::limit(100), R"({"method":"limit","values":[100]})"},
        QueryCase{"offset", Query::offset(0), R"({"method":"offset","values":[0]})"},
        QueryCase{
            "orNested",
            Query::or_({Query::equal(QStringLiteral("index"), 4),
                        Query::contains(QStringLiteral("name"), QStringLiteral("4"))}),
            R"({"method":"or","values":[{"method":"equal","attribute":"index","values":[4]},{"method":"contains","attribute":"name","values":["4"]}]})"},
        QueryCase{
            "orInsideAnd",
            Query::and_({Query::or_({Query::isNull(QStringLiteral("a")),
                                     Query::equal(QStringLiteral("a"), QStringLiteral(""))}),
                         Query::notEqual(QStringLiteral("b"), QStringLiteral("x"))}),
            R"({"method":"and","values":[{"method":"or","values":[{"method":"isNull","attribute":"a"},{"method":"equal","attribute":"a","values":[""]}]},{"method":"notEqual","attribute":"b","values":["x"]}]})"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
