/*
 * Pins how a search text is cut into words and how these words become JSON filter texts. The table
 * feeds raw text to searchWords and compares the word list; the later tests hand keys and a text
 * to generateFilters, which gives one filter per word, so the splitting rules show up there again.
 * Filters are compared as exact text, so the order of the JSON members counts too.
 */
#include "core/utils/search_filters.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

struct WordsCase
{
    const char *text;
    QStringList words;
};

class SearchWordsTest : public ::testing::TestWithParam<WordsCase>
{ };

TEST_P(SearchWordsTest, SplitsLikeTheSearchField)
{
    EXPECT_EQ(searchWords(QString::fromUtf8(GetParam().text)), GetParam().words) << GetParam().text;
}

// An empty text gives one empty word, not an empty list. Blanks at the ends are trimmed, but a
// doubled blank inside leaves an empty word. A semicolon turns into a blank without splitting, and
// a tab does not split at all.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchWordsTest,
    ::testing::Values(WordsCase{"", {QString()}}, WordsCase{"Akku", {QStringLiteral("Akku")}},
                      WordsCase{"Akku \"Display defekt\" blau",
                                {QStringLiteral("Akku"), QStringLiteral("Display defekt"), QStringLiteral("blau")}},
                      WordsCase{"\"Display defekt", {QStringLiteral("Display defekt")}},
                      WordsCase{"a  b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
                      WordsCase{"  a b  ", {QStringLiteral("a"), QStringLiteral("b")}},
                      WordsCase{"x;y z", {QStringLiteral("x y"), QStringLiteral("z")}},
                      // Only the first phrase is treated as one word; later quotes stay as typed.
                      WordsCase{"\"a b\" \"c d\"",
                                {QStringLiteral("a b"), QStringLiteral("\"c"), QStringLiteral("d\"")}},
                      WordsCase{"Müller\tKöln", {QStringLiteral("Müller\tKöln")}}));

TEST(GenerateFilters, OneKeyGivesContains)
{
    EXPECT_EQ(generateFilters({QStringLiteral("name")}, QStringLiteral("Akku \"Display defekt\"")),
              (QStringList{QStringLiteral(R"({"method":"contains","attribute":"name","values":["Akku"]})"),
                           QStringLiteral(R"({"method":"contains","attribute":"name","values":["Display defekt"]})")}));
}

TEST(GenerateFilters, SeveralKeysGiveOrInKeyOrder)
{
    // The two blanks make three words: "Groß", an empty one and "x". Each gets its own "or"
    // filter, the empty word included.
    EXPECT_EQ(
        generateFilters({QStringLiteral("number"), QStringLiteral("modell")}, QStringLiteral("Groß  x")),
        (QStringList{
            QStringLiteral(R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["Groß"]},)"
                           R"({"method":"contains","attribute":"modell","values":["Groß"]}]})"),
            QStringLiteral(R"({"method":"or","values":[{"method":"contains","attribute":"number","values":[""]},)"
                           R"({"method":"contains","attribute":"modell","values":[""]}]})"),
            QStringLiteral(R"({"method":"or","values":[{"method":"contains","attribute":"number","values":["x"]},)"
                           R"({"method":"contains","attribute":"modell","values":["x"]}]})")}));
}

TEST(GenerateFilters, QuotesInsideValuesStayValidJsonAndNoKeysGiveNothing)
{
    // The typed text holds one backslash; JSON doubles it in the output. The open quote only marks
    // a phrase and is not part of the word.
    EXPECT_EQ(generateFilters({QStringLiteral("name")}, QStringLiteral("a\\b \"x")),
              (QStringList{QStringLiteral(R"({"method":"contains","attribute":"name","values":["a\\b"]})"),
                           QStringLiteral(R"({"method":"contains","attribute":"name","values":["x"]})")}));
    EXPECT_TRUE(generateFilters({}, QStringLiteral("Akku")).isEmpty());
}

} // namespace
