/*
 * Checks the JSON helpers in both directions. Writing must give compact text with the keys in the
 * order they were set, and parsing that text must give back an equal document. The field readers
 * return a fallback for unsuitable values, while broken text is reported by an exception or an
 * empty optional, depending on the parser called.
 */
#include "core/utils/json.h"

#include <gtest/gtest.h>

using namespace corvalind;

TEST(Json, CompactTextKeepsKeyOrderAndRawUtf8)
{
    // The keys are deliberately out of alphabetical order; sorted output would put "$id" first.
    // The value 12.0 must keep its ".0", so that it is read back as a floating-point number and
    // not as an integer.
    Json fault;
    fault["index"] = 3;
    fault["name"] = "Display gebrochen – Glas";
    fault["storeID"] = "s1";
    fault["$id"] = "e1";
    fault["price"] = 12.5;
    fault["whole"] = 12.0;
    EXPECT_EQ(
        dumpJsonString(fault),
        QStringLiteral(
            R"({"index":3,"name":"Display gebrochen – Glas","storeID":"s1","$id":"e1","price":12.5,"whole":12.0})"));
    EXPECT_EQ(parseJson(dumpJson(fault)), fault);
}

TEST(Json, LenientFieldReaders)
{
    // A null counts as absent and yields the default. Numbers convert both ways, with 2.5 cut to
    // 2. A text is not taken for a bool, and the list reader skips the 1 between its two strings.
    const Json doc = parseJson(QByteArrayView(R"({"a":"x","n":null,"i":4,"f":2.5,"b":true,"l":["p",1,"q"]})"));
    EXPECT_EQ(jsonString(doc, "a"), QStringLiteral("x"));
    EXPECT_EQ(jsonString(doc, "n", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(jsonOptionalString(doc, "missing").has_value());
    EXPECT_EQ(jsonInt(doc, "i"), 4);
    EXPECT_EQ(jsonInt(doc, "f"), 2);
    EXPECT_DOUBLE_EQ(jsonDouble(doc, "i"), 4.0);
    EXPECT_TRUE(jsonBool(doc, "b"));
    EXPECT_FALSE(jsonBool(doc, "a"));
    EXPECT_EQ(jsonStringList(doc, "l"), (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
    EXPECT_THROW(parseJson(QByteArrayView("{broken")), std::invalid_argument);
    EXPECT_FALSE(tryParseJson(QByteArrayView("[1,")).has_value());
}
