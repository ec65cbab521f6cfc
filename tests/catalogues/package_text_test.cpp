#include "server/functions/record_packages/package_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvalind::server {
namespace {

// Records whose texts hold every character that could mislead a reader looking for where a record ends.
std::string records(int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "\n  " : " ,\n  ";
        text += R"({"$id":"k)" + std::to_string(i) + R"(","name":"Groß \"}]\\ [{ ,:)" + std::to_string(i) +
            R"(","tags":["a,b",[],{}],"n":)" + std::to_string(i) + R"(,"f":1.5e3,"ok":true,"x":null})";
    }
    return text + "]";
}

struct PackageCase
{
    const char *name;
    std::string text;
};

class PackageTextTest : public ::testing::TestWithParam<PackageCase>
{ };

TEST_P(PackageTextTest, ReadsAsOneParseOfTheWholeText)
{
    const std::string &text = GetParam().text;
    const std::optional<Json> expected = tryParseJson(QByteArrayView(text));
    const std::optional<Json> read = parsePackageText(QByteArrayView(text));
    ASSERT_EQ(read.has_value(), expected.has_value() && expected->is_object());
    if (read) {
        EXPECT_TRUE(*read == *expected);
    }
}

const std::string kMany = records(5003);

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageTextTest,
    ::testing::Values(
        PackageCase{"ManyRecordsInSlices", R"({"customers":)" + kMany + "}"},
        PackageCase{"SeveralFamiliesAndASettingsObject",
                    " {\"settings\" : [{\"storeName\":\"A\"}],\n\"status\":[], \"customers\" : " + kMany +
                        R"(, "devices":)" + records(3) + ", \"n\": 5, \"s\": \"t\"}\r\n"},
        PackageCase{"ADuplicateFamilyTakesTheLastList",
                    R"({"customers":)" + records(2) + R"(,"customers":)" + kMany + "}"},
        PackageCase{"AnEmptyObject", " { } "}, PackageCase{"EscapedKeys", R"({"cu\"st":[1,2],"\u00e4":{"a":[]}})"},
        PackageCase{"ABrokenRecordInALaterSlice",
                    R"({"customers":)" + kMany.substr(0, kMany.size() - 200) + R"(,{"a":tru}]})"},
        PackageCase{"AMissingCommaBetweenRecords",
                    R"({"customers":)" + records(3000).replace(records(3000).rfind("} ,"), 3, "}  ") + "}"},
        PackageCase{"AnUnclosedString", R"({"customers":)" + kMany.substr(0, kMany.size() / 2) + "\"}]}"},
        PackageCase{"TextAfterTheObject", R"({"customers":)" + kMany + "} x"}, PackageCase{"AListIsNoPackage", kMany},
        PackageCase{"NoJsonAtAll", "Kunden;Name\n1;A"}, PackageCase{"AnEmptyText", ""}),
    [](const ::testing::TestParamInfo<PackageCase> &shown) { return std::string(shown.param.name); });

// A package is outside input: nesting beyond the bound every request body has is refused, in a short list and in
// a list long enough to be read in slices.
TEST(PackageTextDepth, NestingBeyondTheBoundIsRefused)
{
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_FALSE(parsePackageText(QByteArrayView(R"({"customers":[{"a":)" + deep + "}]}")).has_value());
    const std::string many = records(5003);
    const std::string deepInALaterSlice = many.substr(0, many.size() - 1) + R"(,{"a":)" + deep + "}]";
    EXPECT_FALSE(parsePackageText(QByteArrayView(R"({"customers":)" + deepInALaterSlice + "}")).has_value());
    EXPECT_TRUE(parsePackageText(QByteArrayView(R"({"customers":)" + many + "}")).has_value());
}

// A slice of records is built without the backend's own keys of each record, which a write drops anyway, but for its
// times, which a restore keeps; everything else stays as the text has it: "$id", keys of that form deeper inside a
// record, and whatever is no record. The
// skipped values are still read, so text that is no JSON there, or nesting past the bound, refuses the slice.
TEST(PackageRecords, AreBuiltWithoutTheBackendsOwnKeysButStillReadWhole)
{
    const std::string text =
        R"json([{"$id":"a","$permissions":["read(\"team:x\")"],"name":"A","$createdAt":"2026",)json"
        R"json("$meta":{"x":[1,{"y":2}]},"nested":{"$keep":1,"list":[{"$also":true}]},)json"
        R"json("$big":18446744073709551615,"$f":1.5,"$b":false,"last":null},)json"
        R"json({"$databaseId":"d","$id":"b"},[{"$inAList":1}],5])json";
    EXPECT_EQ(PackageReader::parseRecords(text),
              Json::parse(
                  R"json([{"$id":"a","name":"A","$createdAt":"2026","nested":{"$keep":1,"list":[{"$also":true}]},)json"
                  R"json("last":null},)json"
                  R"json({"$id":"b"},[{"$inAList":1}],5])json"));

    const std::string deep = std::string(70, '[') + std::string(70, ']');
    for (const std::string &refused :
         {std::string(R"([{"$permissions":[tru]}])"), std::string(R"([{"$meta":{"a":1,}}])"),
          std::string(R"([{"$x":"unclosed}])"), R"([{"$deep":)" + deep + "}]", R"([{"kept":)" + deep + "}]"}) {
        SCOPED_TRACE(refused.substr(0, 40));
        EXPECT_THROW(PackageReader::parseRecords(refused), std::invalid_argument);
    }
    const std::string deepest = std::string(62, '[') + std::string(62, ']');
    EXPECT_NO_THROW(PackageReader::parseRecords(R"([{"$deep":)" + deepest + "}]")) << "within the bound";
}

} // namespace
} // namespace corvalind::server
