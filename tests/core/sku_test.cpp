/*
 * Covers three independent helpers with tables and repeated draws: article codes put together from
 * name parts, random PINs, and the mapping of mail categories to a bit, a document id and a name.
 * The mail test runs its functions against each other as well, so a category has to survive the
 * way to its id and back, and a flag has to vanish again once it is cleared.
 */
#include "core/utils/email_category.h"
#include "core/utils/sku.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

struct SkuCase
{
    const char *name, *manufacturer, *model, *quality, *colour, *expected;
};

TEST(GenerateSku, Shapes)
{
    // Name, manufacturer and quality give three letters, the colour four, the model all its
    // letters without blanks; an empty part goes together with its hyphen. The colour is cut
    // before it is put in capitals: "weiß" has four letters and becomes the five of "WEISS".
    const SkuCase cases[] = {
        {"Display", "Orbix", "Mini 5", "Premium", "Schwarz", "DIS-ORB-MINI5-PRE-SCHW"},
        {"Display", "", "", "Premium", "Schwarz", "DIS-PRE-SCHW"},
        {"Ak", "Orbix", "", "", "", "AK-ORB"},
        {"A B", "", "", "", "", "AB"},
        {"Rückseite", "Növa", "X", "gut", "weiß", "RÜC-NÖV-X-GUT-WEISS"},
        {"", "", "", "", "", ""},
    };
    for (const SkuCase &c : cases)
        EXPECT_EQ(generateSku(QString::fromUtf8(c.name), QString::fromUtf8(c.manufacturer), QString::fromUtf8(c.model),
                              QString::fromUtf8(c.quality), QString::fromUtf8(c.colour)),
                  QString::fromUtf8(c.expected))
            << c.name;
    EXPECT_EQ(firstXCharacter(QStringLiteral("ab"), 3), QStringLiteral("ab"));
    EXPECT_EQ(firstXCharacter(QStringLiteral("abcd"), 3), QStringLiteral("abc"));
}

TEST(GenerateJobPin, DigitsOneToEight)
{
    for (int n : {6, 8, 18}) {
        QSet<QChar> seen;
        for (int round = 0; round < 200; ++round) {
            const QString digits = QString::number(generateJobPin(n));
            // No digit is 0, so no leading zero can get lost when the number is printed.
            ASSERT_EQ(digits.size(), n) << digits.toStdString();
            for (const QChar d : digits) {
                ASSERT_TRUE(d >= u'1' && d <= u'8') << digits.toStdString();
                seen.insert(d);
            }
        }
        EXPECT_EQ(seen.size(), 8) << "every digit 1 to 8 should turn up in 200 PINs of " << n;
    }
    EXPECT_THROW(generateJobPin(0), std::invalid_argument);
    EXPECT_THROW(generateJobPin(19), std::invalid_argument);
}

TEST(EmailCategory, IndexBitAndDocumentId)
{
    const std::tuple<EmailCategory, int, const char *, const char *> cases[] = {
        {EmailCategory::job, 1, "1", "job"},
        {EmailCategory::kva, 2, "2", "kva"},
        {EmailCategory::invoice, 4, "3", "invoice"},
        {EmailCategory::status, 8, "4", "status"},
        {EmailCategory::maintenance, 16, "5", "maintenance"},
        {EmailCategory::b2bWelcome, 32, "6", "b2bWelcome"},
        {EmailCategory::thirdPartyKva, 64, "7", "thirdPartyKva"},
    };
    for (const auto &[category, bit, id, name] : cases) {
        EXPECT_EQ(emailCategoryBit(category), bit) << name;
        EXPECT_EQ(emailTemplateDocumentId(category), QString::fromUtf8(id));
        EXPECT_EQ(emailCategoryFromDocumentId(QString::fromUtf8(id)), category);
        EXPECT_EQ(emailCategoryName(category), QString::fromUtf8(name));
        EXPECT_TRUE(isCustomEmailEnabled(bit | 1, category));
        // 127 has all seven bits set; for kva, 127 & ~2 leaves 125, so every other category is on
        // and this one must still read as off.
        EXPECT_FALSE(isCustomEmailEnabled(127 & ~bit, category));
        EXPECT_EQ(withCustomEmailEnabled(withCustomEmailEnabled(0, category, true), category, false), 0);
    }
    // Ids run from 1 to 7, so 0 and 8 lie just outside.
    for (const char *bad : {"0", "8", "", "x"})
        EXPECT_FALSE(emailCategoryFromDocumentId(QString::fromUtf8(bad)).has_value()) << bad;
}

} // namespace
