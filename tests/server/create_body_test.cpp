/*
 * Compares two ways of taking the JSON of a create request: the one pass of JsonScanner with
 * readNew() and readCompact(), and the parser followed by validateNew(). Each table row is first
 * held against the parser, so a wrongly labelled row fails by itself, and only then against the
 * scanner, which has to take exactly the rows marked for it. What it takes must give the same row
 * text and values as the parsed document. The last part repeats the comparison over HTTP by
 * sending each body twice, once with an escaped key, against a single World that the fixture's
 * tests share, so documents stay behind from one test to the next.
 */
#include "world.h"

#include "hand_schema.h"
#include "server/http/json_input.h"
#include "server/storage/document_rows.h"
#include "server/storage/document_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace corvalind::testing {
namespace {

using server::AttributeType;

// How a new document's data fares: read by the one pass itself, left by it to the parser (which takes it), or
// refused by the parser or by the checks of a new document.
enum class Outcome { Taken, LeftToParser, Refused };

// One row of the table below. The text is a std::string because some rows are computed by
// nestedExtra() and because the others may hold bytes that are not valid UTF-8.
struct DataCase
{
    const char *name;
    std::string text;
    // Settles two checks: the parser has to accept the text unless this is Refused, and readNew()
    // has to return values only if this is Taken.
    Outcome outcome;
};

// GoogleTest finds this overload through the namespace of DataCase, so it has to stay beside the
// type. A failure then shows the name in place of the raw bytes of the struct.
void PrintTo(const DataCase &value, std::ostream *out) { *out << value.name; }

// How deep the data's values may nest in these cases: small, so the limit is reached by a short text.
constexpr int kValueDepth = 4;

// Every kind of check a new document's data passes: a required attribute, a bounded text, each type, arrays of
// bounded texts and of maps, a default.
server::Collection checkedCollection()
{
    server::Attribute name = attributeOf("name", AttributeType::String);
    name.required = true;
    name.size = 5; // texts of up to 20 bytes
    server::Attribute tags = attributeOf("tags", AttributeType::String, true);
    // Gives each element up to 12 bytes: the cases take "abcdefghijkl" as fitting and refuse the
    // array for "abcdefghijklm", which has 13.
    tags.size = 3;
    server::Attribute level = attributeOf("level", AttributeType::Integer);
    // Only the EveryType case names this attribute, with null. The other cases that are taken
    // leave it out, so comparing their rows also compares how the default is treated after either
    // reading.
    level.defaultValue = 7;
    return collectionOf("checked",
                        {name, attributeOf("note", AttributeType::String), attributeOf("count", AttributeType::Integer),
                         attributeOf("price", AttributeType::Double), attributeOf("done", AttributeType::Boolean),
                         attributeOf("due", AttributeType::Datetime), tags, attributeOf("extra", AttributeType::Map),
                         attributeOf("extras", AttributeType::Map, true), level});
}

// `{"extra":` a map nested `depth` deep `}` plus the required name.
std::string nestedExtra(int depth)
{
    // The innermost value is a number and adds no level: depth 2 gives {"a":{"a":1}}. With a limit
    // of 4, nestedExtra(4) is therefore the deepest text that is taken and nestedExtra(5) the
    // first that is refused.
    std::string value = "1";
    for (int i = 0; i < depth; ++i)
        value = R"({"a":)" + value + "}";
    return R"({"name":"Kim","extra":)" + value + "}";
}

const DataCase kDataCases[] = {
    {"EveryType",
     R"({"name":"Kim","note":"free","count":3,"price":2.5,"done":true,"due":"2024-10-17T08:00:00.000+00:00",)"
     R"("tags":["a","bc"],"extra":{"k":"v","n":[1,2.0]},"extras":[{"a":1},{}],"level":null})",
     Outcome::Taken},
    {"KeysInAnotherOrder", R"({"done":false,"count":1,"name":"Kim","price":-0.0})", Outcome::Taken},
    {"WhitespaceAround", "\t{ \"name\" :\r\n\"Kim\" , \"count\" : -5 }", Outcome::Taken},
    {"NullForAnOptionalAttribute", R"({"name":"Kim","count":null,"tags":null})", Outcome::Taken},
    {"NullForTheRequiredAttribute", R"({"name":null,"count":1})", Outcome::Refused},
    {"RequiredAttributeMissing", R"({"count":1})", Outcome::Refused},
    {"NoData", R"({})", Outcome::Refused},
    {"NotAnObject", R"(["name"])", Outcome::Refused},
    {"UnknownAttributeNextToATypeError", R"({"name":"Kim","count":"x","nope":1})", Outcome::Refused},
    {"ManagedKey", R"({"name":"Kim","$id":"x"})", Outcome::Refused},
    {"KeyTwice", R"({"name":"Kim","name":"Lee"})", Outcome::LeftToParser},
    // The parser keeps the last value: the first one's type error is no refusal.
    {"KeyTwiceFirstValueWrong", R"({"count":"x","name":"Kim","count":1})", Outcome::LeftToParser},
    {"KeyTwiceLastValueWrong", R"({"count":1,"name":"Kim","count":"x"})", Outcome::Refused},
    {"KeyTwiceOnceEscaped", R"({"name":"Kim","n\u0061me":"Lee"})", Outcome::LeftToParser},
    {"TextAtItsSize", R"({"name":"12345678901234567890"})", Outcome::Taken},
    {"TextPastItsSize", R"({"name":"123456789012345678901"})", Outcome::Refused},
    {"TextSizeInBytes",
     "{\"name\":\"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
     "\xC3\xBC\"}",
     Outcome::Refused},
    {"ArrayElementPastItsSize", R"({"name":"Kim","tags":["abcdefghijkl","abcdefghijklm"]})", Outcome::Refused},
    {"ArrayElementOfAnotherType", R"({"name":"Kim","tags":["a",1]})", Outcome::Refused},
    {"ArrayForASingleValue", R"({"name":["Kim"]})", Outcome::Refused},
    {"SingleValueForAnArray", R"({"name":"Kim","tags":"a"})", Outcome::Refused},
    {"ArrayOfMapsWithAText", R"({"name":"Kim","extras":[{},"x"]})", Outcome::Refused},
    {"SimpleEscapes", R"({"name":"a\"\\\/\b","note":"\f\n\r\t"})", Outcome::Taken},
    {"UnicodeEscape", R"({"name":"M\u00fcller"})", Outcome::LeftToParser},
    {"SurrogatePairEscape", R"({"name":"\ud83d\ude00"})", Outcome::LeftToParser},
    {"LoneSurrogateEscape", R"({"name":"\ud83d"})", Outcome::Refused},
    {"UnknownEscape", R"({"name":"\x"})", Outcome::Refused},
    {"FourByteUtf8", "{\"name\":\"\xF0\x9F\x98\x80\",\"note\":\"\xE2\x82\xAC\xC3\xA9\xF4\x8F\xBF\xBF\"}",
     Outcome::Taken},
    {"InvalidUtf8", "{\"name\":\"\xC3\x28\"}", Outcome::Refused},
    {"OverlongUtf8", "{\"name\":\"\xC0\xAF\"}", Outcome::Refused},
    {"OverlongThreeByteUtf8", "{\"name\":\"\xE0\x80\xAF\"}", Outcome::Refused},
    {"Utf8Surrogate", "{\"name\":\"\xED\xA0\x80\"}", Outcome::Refused},
    {"Utf8PastTheLastCodePoint", "{\"name\":\"\xF4\x90\x80\x80\"}", Outcome::Refused},
    {"TruncatedUtf8", "{\"name\":\"\xE2\x82\"}", Outcome::Refused},
    {"InvalidUtf8InAKey", "{\"n\xFF\":1,\"name\":\"Kim\"}", Outcome::Refused},
    {"ControlCharacterInAText", "{\"name\":\"a\tb\"}", Outcome::Refused},
    {"EighteenDigits", R"({"name":"Kim","count":-123456789012345678})", Outcome::Taken},
    {"LargestInteger", R"({"name":"Kim","count":9223372036854775807})", Outcome::LeftToParser},
    {"PastTheLargestInteger", R"({"name":"Kim","count":9223372036854775808})", Outcome::Refused},
    {"PastTheSmallestInteger", R"({"name":"Kim","count":-9223372036854775809})", Outcome::Refused},
    {"HugeIntegerForADouble", R"({"name":"Kim","price":123456789012345678901234567890})", Outcome::LeftToParser},
    {"IntegerForADouble", R"({"name":"Kim","price":3})", Outcome::Taken},
    {"ExponentsForADouble", R"({"name":"Kim","price":1E-2})", Outcome::Taken},
    {"ExponentWithSign", R"({"name":"Kim","price":-1.5e+3})", Outcome::Taken},
    {"DoublePastItsRange", R"({"name":"Kim","price":1e400})", Outcome::Refused},
    {"FractionForAnInteger", R"({"name":"Kim","count":1.0})", Outcome::Refused},
    {"ExponentForAnInteger", R"({"name":"Kim","count":1e2})", Outcome::Refused},
    {"MinusZeroForAnInteger", R"({"name":"Kim","count":-0})", Outcome::Taken},
    {"LeadingZero", R"({"name":"Kim","count":01})", Outcome::Refused},
    {"FractionWithoutDigits", R"({"name":"Kim","price":1.})", Outcome::Refused},
    {"LonelyMinus", R"({"name":"Kim","count":-})", Outcome::Refused},
    {"PlusSign", R"({"name":"Kim","count":+1})", Outcome::Refused},
    {"TrueForAnInteger", R"({"name":"Kim","count":true})", Outcome::Refused},
    {"TextForABoolean", R"({"name":"Kim","done":"true"})", Outcome::Refused},
    {"TruncatedLiteral", R"({"name":"Kim","done":tru})", Outcome::Refused},
    {"LiteralWithATail", R"({"name":"Kim","done":truex})", Outcome::Refused},
    {"NumberForADatetime", R"({"name":"Kim","due":20241017})", Outcome::Refused},
    {"MapNestedToTheLimit", nestedExtra(kValueDepth), Outcome::Taken},
    {"MapNestedPastTheLimit", nestedExtra(kValueDepth + 1), Outcome::Refused},
    {"ArrayOfMapsNestedToTheLimit", R"({"name":"Kim","extras":[{"a":{"b":{"c":1}}}]})", Outcome::Taken},
    {"ArrayOfMapsNestedPastTheLimit", R"({"name":"Kim","extras":[{"a":{"b":{"c":[]}}}]})", Outcome::Refused},
    {"ArraysAndMapsAsTheSerialiserWritesThem",
     R"({"name":"Kim","tags":["a","\u0001"],"extras":[{"n":-0.0}],)"
     R"("extra":{"k":[1.5,1e+300,null]}})",
     Outcome::Taken},
    {"ArraysAndMapsInOtherForms",
     R"({"name":"Kim","tags":[ "a","\u0041"],"extras":[{"n":-0}],)"
     R"("extra":{"k":1e2,"k":1.50}})",
     Outcome::Taken},
    {"ArrayElementPastItsSizeAsTheSerialiserWritesIt", R"({"name":"Kim","tags":["abcdefghijklm"]})", Outcome::Refused},
    {"NullInAnArrayOfTexts", R"({"name":"Kim","tags":["a",null]})", Outcome::Refused},
    {"ArrayForAMap", R"({"name":"Kim","extra":[]})", Outcome::Refused},
    {"ByteOrderMarkBeforeAValue", "{\"name\":\"Kim\",\"extra\":\xEF\xBB\xBF{}}", Outcome::Refused},
    {"MapWithAnError", R"({"name":"Kim","extra":{"k":}})", Outcome::Refused},
    {"BracketInAQuotedKeyOfAMap", R"({"name":"Kim","extra":{"}":"]","\"":1}})", Outcome::Taken},
    {"Unterminated", R"({"name":"Kim")", Outcome::Refused},
    {"UnterminatedText", R"({"name":"Kim)", Outcome::Refused},
    {"MissingComma", R"({"name":"Kim" "count":1})", Outcome::Refused},
    {"TrailingComma", R"({"name":"Kim",})", Outcome::Refused},
    {"MissingColon", R"({"name" "Kim"})", Outcome::Refused},
};

// Only carries the parameter. Each case builds its own collection and scanner, so the cases share
// no state and can run alone or in any order.
class NewDataTest : public ::testing::TestWithParam<DataCase>
{ };

// What the parser and validateNew() make of the data text; none when either refuses it.
std::optional<Json> parsedAndChecked(const server::Collection &collection, const std::string &text)
{
    // The data object itself is one level above its values.
    std::optional<Json> parsed = server::parseUntrustedJson(text, kValueDepth + 1);
    // Covers text that is no JSON as well as text nested too deep. It has to come before the check
    // of the collection, which needs a document to look at.
    if (!parsed)
        return std::nullopt;
    try {
        // A refusal arrives as an exception, not as a return value. Only ApiError is turned into
        // "none"; another exception leaves this function and fails the test, so a broken check
        // can't pass as a refusal.
        server::DocumentStore::validateNew(collection, *parsed);
    } catch (const server::ApiError &) {
        return std::nullopt;
    }
    return parsed;
}

// The parser's reading is the reference. Where the one pass takes the text, both readings are
// turned into a row with the same id, stamp and permissions, so that a difference can only come
// from the values.
TEST_P(NewDataTest, OnePassReadsWhatTheParserReadsOrLeavesItToIt)
{
    const DataCase &test = GetParam();
    const server::Collection collection = checkedCollection();
    const std::optional<Json> reference = parsedAndChecked(collection, test.text);
    // Tests the table, not the scanner. It also makes the later use of *reference valid: a Taken
    // case that gets past this line has a parsed document.
    ASSERT_EQ(reference.has_value(), test.outcome != Outcome::Refused) << "the case is not what it says";

    server::JsonScanner scanner(test.text);
    // The limit here is that of the values alone, without the extra level that parsedAndChecked()
    // adds for the data object. Passing the same number to both would move one of the two limits
    // by a level.
    const std::optional<server::ReadValues> read = server::DocumentStore::readNew(collection, scanner, kValueDepth);
    // LeftToParser and Refused look the same from here: readNew() returns nothing in both cases,
    // and it is the parser's answer above that tells them apart.
    ASSERT_EQ(read.has_value(), test.outcome == Outcome::Taken);
    if (!read)
        return;
    // Values returned from only a part of the text would be wrong even if they matched, so the
    // scanner has to have used up the whole of it.
    EXPECT_TRUE(scanner.atEnd());
    // The row and the answer made of either reading, byte for byte.
    const server::DatabaseInfo database{"db", "template", QStringLiteral("team")};
    const Json permissions = Json::array({R"(read("team:team"))"});
    const QString stamp = QStringLiteral("2024-10-17T08:00:00.000+00:00");
    const auto fromText = server::document_rows::createdText(database, collection, QStringLiteral("id1"), *read, stamp,
                                                             1, permissions);
    // The parsed document takes the longer way: givenOf() and then valuesOf() bring it into the
    // form that readNew() returned directly, and from there createdText() is the same for both.
    const auto fromDocument = server::document_rows::createdText(
        database, collection, QStringLiteral("id1"),
        server::document_rows::valuesOf(collection, server::document_rows::givenOf(collection, *reference)), stamp, 1,
        permissions);
    // Comparing the text finds what comparing numbers would hide: 0.0 and -0.0 are equal as
    // doubles but are written differently, and KeysInAnotherOrder has a price of -0.0.
    EXPECT_EQ(fromText.text, fromDocument.text);
    EXPECT_TRUE(fromText.values == fromDocument.values);
}

INSTANTIATE_TEST_SUITE_P(Texts, NewDataTest, ::testing::ValuesIn(kDataCases),
                         [](const ::testing::TestParamInfo<DataCase> &testCase) {
                             // Names each test after its case instead of its index, so that adding
                             // a row in the middle does not rename the ones after it.
                             return std::string(testCase.param.name);
                         });

// How readCompact() takes a value's text, checked against what the serialiser writes of the parsed value.
enum class Form {
    Compact, // taken: the serialiser writes the parsed value back byte for byte
    Rewritten, // left: the serialiser writes the parsed value otherwise
    LeftToParser, // left though the serialiser writes it alike: past what readCompact() looks at
    Refused, // left: the parser refuses it too
};

// One row for readCompact(). The text is a whole value by itself, not the data of a document, so
// no collection and no attribute sizes play a part.
struct CompactCase
{
    const char *name;
    std::string text;
    Form form;
};

void PrintTo(const CompactCase &value, std::ostream *out) { *out << value.name; }

// Two keys give {"k0":0,"k1":1} and none gives {}. The keys differ and the text is already in the
// serialiser's form, so only the number of keys can decide: 32 are taken, 33 are left to the
// parser.
std::string objectOfKeys(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Depth 2 gives [[]]. The depth has to be at least 1, since 0 gives an empty text, which is no
// JSON value.
std::string arrayNested(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// Rewritten rows are valid JSON that would change on the way through the parser: [1.50] comes back
// as [1.5], [1e2] as [100.0], and {"a":1,"a":2} keeps only its last value. Storing such a text as
// it stands would differ from what the parser's way stores. The depths 4 and 5 given to
// arrayNested() stand for kValueDepth and one more, so they have to be changed together with it.
const CompactCase kCompactCases[] = {
    {"EmptyArray", "[]", Form::Compact},
    {"EmptyMap", "{}", Form::Compact},
    {"EmptyText", R"([""])", Form::Compact},
    {"QuoteAndBackslash", R"(["a\"b\\c"])", Form::Compact},
    {"LetterEscapes", R"(["\b\f\n\r\t"])", Form::Compact},
    {"ControlCharactersWithoutALetter", R"(["\u0000\u0001\u001f\u000b"])", Form::Compact},
    {"DeleteAndSlashAsTheyAre", "[\"\x7F/\"]", Form::Compact},
    {"Utf8AsItIs", "[\"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80\"]", Form::Compact},
    {"Integers", "[0,-1,7,123456789012345678,-123456789012345678]", Form::Compact},
    {"Reals", "[1.5,-0.0,100.0,0.1,1e+300,2.5e-07,-1.7976931348623157e+308,5e-324]", Form::Compact},
    {"Literals", "[true,false,null]", Form::Compact},
    {"NestedMaps", R"({"a":{"b":{"c":[]}},"d":{},"e":[{"f":"g"},{}]})", Form::Compact},
    {"KeysThatDifferInCase", R"({"a":1,"A":2,"":3})", Form::Compact},
    {"BracketsInTexts", R"({"}":"]","\"":"[{"})", Form::Compact},
    {"AsManyKeysAsLookedAt", objectOfKeys(32), Form::Compact},
    {"NestedToTheLimit", arrayNested(4), Form::Compact},
    {"SpaceAfterABracket", "[ 1]", Form::Rewritten},
    {"SpaceBeforeABracket", "[1 ]", Form::Rewritten},
    {"SpaceAfterAComma", "[1, 2]", Form::Rewritten},
    {"SpaceBeforeAColon", R"({"a" :1})", Form::Rewritten},
    {"NewlineInAMap", "{\n\"a\":1}", Form::Rewritten},
    {"EscapedSlash", R"(["\/"])", Form::Rewritten},
    {"EscapedLetter", R"(["\u0041"])", Form::Rewritten},
    {"EscapedUmlaut", R"(["M\u00fcller"])", Form::Rewritten},
    {"EscapedSurrogatePair", R"(["\ud83d\ude00"])", Form::Rewritten},
    {"UpperCaseHexEscape", R"(["\u001F"])", Form::Rewritten},
    {"HexEscapeOfALetterEscape", R"(["\u000a"])", Form::Rewritten},
    {"ExponentOfAnInteger", "[1e2]", Form::Rewritten},
    {"UpperCaseExponent", "[1E+300]", Form::Rewritten},
    {"ExponentWithoutSign", "[2.5e-7]", Form::Rewritten},
    {"MinusZero", "[-0]", Form::Rewritten},
    {"TrailingZero", "[1.50]", Form::Rewritten},
    {"IntegralRealWithoutFraction", "[1.0e0]", Form::Rewritten},
    {"MoreDigitsThanTheDoubleHolds", "[0.10000000000000000001]", Form::Rewritten},
    {"KeyTwice", R"({"a":1,"a":2})", Form::Rewritten},
    {"KeyTwiceInANestedMap", R"([{"x":{"k":1,"k":1}}])", Form::Rewritten},
    {"KeyTwiceOnceEscaped", R"({"\u0061":1,"a":2})", Form::Rewritten},
    {"NineteenDigits", "[1234567890123456789]", Form::LeftToParser},
    {"MoreKeysThanLookedAt", objectOfKeys(33), Form::LeftToParser},
    {"TrailingComma", "[1,]", Form::Refused},
    {"UnterminatedText", R"(["a])", Form::Refused},
    {"TruncatedLiteral", "[tru]", Form::Refused},
    {"UnknownEscape", R"(["\x"])", Form::Refused},
    {"InvalidUtf8", "[\"\xC3\x28\"]", Form::Refused},
    {"RawControlCharacter", "[\"a\tb\"]", Form::Refused},
    {"LeadingZero", "[01]", Form::Refused},
    {"FractionWithoutDigits", "[1.]", Form::Refused},
    {"RealPastItsRange", "[1e400]", Form::Refused},
    {"NestedPastTheLimit", arrayNested(5), Form::Refused},
};

class CompactTextTest : public ::testing::TestWithParam<CompactCase>
{ };

// The form is proved from the parser and the serialiser first: whether the text parses, then
// whether it is written back unchanged. Only then is readCompact() asked, which has to decide the
// same from the text alone.
TEST_P(CompactTextTest, TakesExactlyWhatTheSerialiserWritesBack)
{
    const CompactCase &test = GetParam();
    // No level is added here, unlike in parsedAndChecked(): the value is itself the outermost
    // level, so both readings get the same limit.
    const std::optional<Json> parsed = server::parseUntrustedJson(test.text, kValueDepth);
    ASSERT_EQ(parsed.has_value(), test.form != Form::Refused) << "the case is not what it says";
    if (parsed) {
        // Refused rows do not get this far, so this separates Rewritten from the other two. A
        // LeftToParser row has to be written back alike, or it would belong under Rewritten.
        ASSERT_EQ(dumpJson(*parsed).toStdString() == test.text, test.form != Form::Rewritten)
            << "the case is not what it says";
    }

    server::JsonScanner scanner(test.text);
    const std::optional<server::JsonScanner::CompactValue> compact = scanner.readCompact(kValueDepth);
    // Three of the four forms come back empty, so a text that is taken by mistake fails here
    // whatever the reason it should have been left for.
    ASSERT_EQ(compact.has_value(), test.form == Form::Compact);
    if (!compact)
        return;
    EXPECT_TRUE(scanner.atEnd());
    // The scanner reports the type without building a value. Only Compact rows reach this line,
    // and those have parsed, so reading the parsed value is valid.
    EXPECT_EQ(compact->type, parsed->type());
}

INSTANTIATE_TEST_SUITE_P(Texts, CompactTextTest, ::testing::ValuesIn(kCompactCases),
                         [](const ::testing::TestParamInfo<CompactCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The serialiser's own text of any value is taken as it is: the writes that need no parsing are not turned away.
TEST(CompactText, EveryValueTheSerialiserWritesIsTaken)
{
    // A fixed seed makes each run test the same values, so a failure can be repeated.
    std::mt19937_64 random(20241017);
    Json values = Json::array();
    for (int i = 0; i < 2000; ++i) {
        // Any finite double, by its bits: every exponent and every length of digits.
        const std::uint64_t bits = random();
        double real = 0;
        // Copying the bytes is the defined way to read the bits as a double; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&real, &bits, sizeof real);
        // Bit patterns with all exponent bits set are infinities or NaN, for which JSON has no
        // number, so they are skipped.
        if (std::isfinite(real))
            values.push_back(real);
        // Short fractions from 0.0 to 249.875, which random bits would hardly give. Every eighth
        // one is a whole number held as a double, such as 8 / 8 = 1.0, and has to keep its
        // fraction in the text.
        values.push_back(double(i) / 8);
        // The shift leaves 56 bits, so the number is at most 72057594037927935. These 17 digits
        // stay below the 19 that readCompact() leaves to the parser, and the value fits a qint64
        // with either sign.
        values.push_back(qint64(bits >> 8) * (i % 2 == 0 ? 1 : -1));
    }
    // Holds each ASCII character except NUL in one text: the control characters, the quote and the
    // backslash, which need escapes, and the delete character, which does not.
    std::string everyByte;
    for (int c = 1; c < 0x80; ++c)
        everyByte += char(c);
    values.push_back(everyByte);
    // Built with a length, because a plain "\0" literal would be read as an empty text.
    values.push_back(std::string(1, '\0'));
    // Keys go through the same escaping as texts, so one key here is not ASCII and another is a
    // newline. An empty map inside an array is covered as well.
    values.push_back(Json{{"m\xC3\xBC", Json{{"\n", Json::array({nullptr, true, Json::object()})}}}});
    for (const Json &value : values) {
        // Each value is written in an array of its own, so a failure prints the one text that was
        // not taken and not the whole list.
        const std::string text = dumpJson(Json::array({value})).toStdString();
        server::JsonScanner scanner(text);
        const auto compact = scanner.readCompact(server::kMaxJsonDepth);
        ASSERT_TRUE(compact.has_value()) << text;
        EXPECT_TRUE(scanner.atEnd()) << text;
    }
}

// Creates over HTTP, each sent as it is (read in one pass where it can be) and with its "documentId" key escaped
// (which only the parser reads): both answer alike.
class CreateBodyTest : public ::testing::Test
{
public:
    // Runs once before the first test of the suite. Documents created by one test are still there
    // in the next, so a test that needs a fixed id has to pick one that no other test uses.
    static void SetUpTestSuite() { s_world = new World; }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

protected:
    // The default is evaluated at each call and not when the class is set up, so s_world is only
    // read once the suite has created it.
    static QString jobs(const QString &database = s_world->shopA.databaseId)
    {
        return World::documentsPath(database, QLatin1String(World::kJobs));
    }
    static RawReply post(const QString &path, const QString &session, const QByteArray &body)
    {
        Headers headers{{"X-Appwrite-Project", s_world->server.projectId().toUtf8()},
                        {"Content-Type", "application/json"}};
        // An empty session stands for a guest. The header is then left out altogether, which is
        // not the same request as one with an empty header.
        if (!session.isEmpty())
            headers.emplace_back("X-Appwrite-Session", session.toUtf8());
        return s_world->http.send("POST", path, headers, body);
    }
    static RawReply get(const QString &path, const QString &session)
    {
        return s_world->http.send(
            "GET", path,
            {{"X-Appwrite-Project", s_world->server.projectId().toUtf8()}, {"X-Appwrite-Session", session.toUtf8()}},
            {});
    }
    static QByteArray parsersOnly(QByteArray body) { return body.replace("\"documentId\"", "\"\\u0064ocumentId\""); }

    // Owned by the suite: set before its first test, deleted and reset to null after its last.
    static World *s_world;
};

World *CreateBodyTest::s_world = nullptr;

// An answer without what differs between two creates of the same data.
Json withoutStamps(Json document)
{
    // With "unique()" the two creates get different ids, and their times may differ too.
    // Everything else in the answers has to be equal.
    for (const char *key : {"$id", "$createdAt", "$updatedAt"})
        document.erase(key);
    return document;
}

TEST_F(CreateBodyTest, EitherReadingAnswersAlike)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        // Sent without a session if true, otherwise as the owner of the first shop.
        bool guest;
        int status;
        // The error type of the answer; empty for a create that succeeds.
        std::string type;
    };
    // The raw texts need the delimiter j because "unique()" contains a closing bracket followed by
    // a quote, which would end a plain R"( text early.
    const QByteArray job = R"j({"documentId":"unique()","data":{"number":"7","pin":12,"kva":true,"rabatt":0.5,)j"
                           R"j("error":["a"],"extraFields":[{"k":"v"}]}})j";
    // Several rows fix the order of the checks. A guest with a whole body gets 401 but with a cut
    // one 400, so the body is judged before the session; an invalid id is reported before invalid
    // data. In the last row the later id counts, so "-bad" does no harm.
    const Case cases[] = {
        {"a job", job, false, 201, ""},
        {"other keys beside", R"j({"permissions":["read(\"any\")"],"documentId":"unique()","data":{"number":"8"}})j",
         false, 201, ""},
        {"an id of the caller's", R"j({"documentId":"","data":{"number":"9"}})j", false, 201, ""},
        {"an invalid id", R"j({"documentId":"-bad","data":{"number":"9"}})j", false, 400, "general_argument_invalid"},
        {"an invalid id and invalid data", R"j({"documentId":"-bad","data":{"nope":1}})j", false, 400,
         "general_argument_invalid"},
        {"an id that is no text", R"j({"documentId":5,"data":{"number":"9"}})j", false, 400,
         "general_argument_invalid"},
        {"no data", R"j({"documentId":"unique()","data":{}})j", false, 400, "document_missing_data"},
        {"an unknown attribute", R"j({"documentId":"unique()","data":{"number":"1","nope":1}})j", false, 400,
         "document_invalid_structure"},
        {"a guest", job, true, 401, "user_unauthorized"},
        {"a guest with a broken body", job.chopped(1), true, 400, "general_argument_invalid"},
        {"text after the body", job + "x", false, 400, "general_argument_invalid"},
        {"the id twice", R"j({"documentId":"-bad","data":{"number":"1"},"documentId":"unique()"})j", false, 201, ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString session = test.guest ? QString() : s_world->ownerA;
        // Both requests are carried out in full, so a case that succeeds leaves two documents
        // behind. This is why the cases with status 201 can't use a fixed id.
        const RawReply onePass = post(jobs(), session, test.body);
        const RawReply parsed = post(jobs(), session, parsersOnly(test.body));
        ASSERT_EQ(onePass.status, test.status) << onePass.body.toStdString();
        ASSERT_EQ(parsed.status, test.status) << parsed.body.toStdString();
        EXPECT_EQ(onePass.type(), test.type);
        // A refusal has nothing that differs between two requests, so its body is compared byte
        // for byte. An answer to a create has to lose its id and stamps first.
        if (test.status == 201)
            EXPECT_EQ(withoutStamps(onePass.json()), withoutStamps(parsed.json()));
        else
            EXPECT_EQ(onePass.body, parsed.body);
    }
}

// A document's text with its id and stamps (which differ between two creates) put in words, the rest as it is.
std::string withoutStampsInText(const RawReply &reply)
{
    // Works on the text and not on a parsed copy, because parsing and writing it again would
    // smooth out the very differences in spelling that the caller looks for.
    std::string text = reply.body.toStdString();
    const Json document = reply.json();
    for (const char *key : {"$id", "$createdAt", "$updatedAt"}) {
        // Writing a map of the one key gives {"$id":"abc"}; without its first and last character
        // this is "$id":"abc", the piece to look for in the answer. Searching for key and value
        // together avoids hitting the same value elsewhere.
        const std::string written = dumpJson(Json{{key, document.at(key)}}).toStdString();
        const std::size_t at = text.find(written.substr(1, written.size() - 2));
        if (at != std::string::npos)
            text.replace(at, written.size() - 2, std::string("\"") + key + "\":\"set\"");
    }
    return text;
}

// Arrays and maps stored as the request wrote them read back byte for byte as those the parser read and the
// serialiser wrote: the stored text is what reads and backups return.
TEST_F(CreateBodyTest, ArraysAndMapsReadBackAsTheParserStoresThem)
{
    struct Case
    {
        QByteArray texts; // a job's "error", an array of texts
        QByteArray maps; // a job's "extraFields", an array of maps
    };
    // Starts with whole arrays: empty ones, null, spaces and newlines between the parts, and a
    // list of mixed types that is already in the serialiser's form.
    std::vector<Case> cases{{"[]", "[]"},
                            {"null", "null"},
                            {R"([ "a" , "b" ])", "[\n  {\"k\" : \"v\"}\n]"},
                            {R"(["plain",""])", R"([{"k":"v"},{"list":[1,2.5,true,null,"x"]}])"}};
    // Each in a value of its own, so that nothing else sends that value to the parser.
    const QByteArray awkward[] = {R"("a\/b")",
                                  R"("M\u00fcller")",
                                  R"("\ud83d\ude00")",
                                  R"("\u001F")",
                                  R"("\u000a")",
                                  R"("\u0001\u001f\"\\\b\f\n\r\t")",
                                  "\"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80\"",
                                  "1e2",
                                  "-0",
                                  "1.50",
                                  "1E+300",
                                  "1e+300",
                                  "0.10",
                                  "-0.0",
                                  "5e-324",
                                  "1234567890123456789",
                                  "{}",
                                  "[]",
                                  R"({"a":{"b":{"c":[]}}})",
                                  R"({"k":"v","k":"w"})",
                                  R"({"\u006b":1,"k":2})",
                                  R"({"\u00fc":"\u0041"})"};
    // A text is tried in both attributes, anything else only in the maps, since "error" takes
    // texts alone. So 1e2 gives [] and [{"v":1e2}], while "a\/b" gives ["a\/b"] and
    // [{"v":"a\/b"}].
    for (const QByteArray &value : awkward)
        cases.push_back({value.startsWith('"') ? '[' + value + ']' : "[]", R"([{"v":)" + value + "}]"});
    for (const Case &test : cases) {
        SCOPED_TRACE(test.maps.toStdString());
        const QByteArray body = R"j({"documentId":"unique()","data":{"number":"1","error":)j" + test.texts +
            R"j(,"extraFields":)j" + test.maps + "}}";
        const RawReply onePass = post(jobs(), s_world->ownerA, body);
        const RawReply parsed = post(jobs(), s_world->ownerA, parsersOnly(body));
        ASSERT_EQ(onePass.status, 201) << onePass.body.toStdString();
        ASSERT_EQ(parsed.status, 201) << parsed.body.toStdString();
        EXPECT_EQ(withoutStampsInText(onePass), withoutStampsInText(parsed));
        // What reads give is what the create answered, byte for byte.
        for (const RawReply *created : {&onePass, &parsed}) {
            // The server replaced "unique()" with an id of its own, so the id for reading the
            // document back has to come from the answer.
            const QString id = toQString(created->json().at("$id").get<std::string>());
            EXPECT_EQ(get(jobs() + u'/' + id, s_world->ownerA).body, created->body);
        }
    }
}

TEST_F(CreateBodyTest, ATakenIdIsRefusedByEitherReading)
{
    const QByteArray body = R"j({"documentId":"taken1","data":{"number":"1"}})j";
    // Takes the id for the two requests below. Without this create the first of them would succeed
    // and only the second be refused.
    ASSERT_EQ(post(jobs(), s_world->ownerA, body).status, 201);
    const RawReply onePass = post(jobs(), s_world->ownerA, body);
    const RawReply parsed = post(jobs(), s_world->ownerA, parsersOnly(body));
    EXPECT_EQ(onePass.status, 409);
    EXPECT_EQ(onePass.type(), "document_already_exists");
    // The whole answers are compared, so the message has to be the same as well, not only the
    // status and the type.
    EXPECT_EQ(onePass.body, parsed.body);
}

TEST_F(CreateBodyTest, ADocumentCreatedByEitherReadingBelongsToTheShopsTeam)
{
    // Gives ("team:<id>"), to which the name of each action is added in front. The body sends no
    // permissions, so the expected ones have to come from the server.
    const std::string team = "(\"team:" + s_world->shopA.teamId.toStdString() + "\")";
    // The order counts, since JSON arrays are equal only if their elements are in the same order.
    const Json expected = Json::array({"read" + team, "update" + team, "delete" + team});
    const QByteArray body = R"j({"documentId":"unique()","data":{"number":"1"}})j";
    for (const QByteArray &sent : {body, parsersOnly(body)}) {
        SCOPED_TRACE(sent.toStdString());
        const RawReply created = post(jobs(), s_world->ownerA, sent);
        ASSERT_EQ(created.status, 201) << created.body.toStdString();
        EXPECT_EQ(created.json().at("$permissions"), expected);
        const QString id = toQString(created.json().at("$id").get<std::string>());
        // Reads the document back, so that the permissions are checked as stored and not only as
        // answered.
        EXPECT_EQ(get(jobs() + u'/' + id, s_world->ownerA).json().at("$permissions"), expected);
    }
}

TEST_F(CreateBodyTest, AnotherShopsDatabaseStaysUnknownWhateverTheBody)
{
    const QByteArray body = R"j({"documentId":"unique()","data":{"number":"1"}})j";
    // The session belongs to the first shop and the database to the second. The answer is 404, not
    // a refusal that would confirm the database exists.
    const RawReply onePass = post(jobs(s_world->shopB.databaseId), s_world->ownerA, body);
    EXPECT_EQ(onePass.status, 404);
    EXPECT_EQ(onePass.body, post(jobs(s_world->shopB.databaseId), s_world->ownerA, parsersOnly(body)).body);
    // The body is refused before the access.
    EXPECT_EQ(post(jobs(s_world->shopB.databaseId), s_world->ownerA, body.chopped(2)).type(),
              "general_argument_invalid");
}

} // namespace
} // namespace corvalind::testing
