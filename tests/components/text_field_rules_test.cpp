/*
 * Checks the rules behind the form fields as plain functions, without a window. Two of them divide
 * the work: inputFilter() decides which characters may be entered at all, and checkText() judges
 * the text as a whole and returns a message or nothing. The remaining tests cover the visible
 * length and the German messages built from a label and its gender.
 */
#include "components/text_field_rules.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

struct CheckCase
{
    CustomKeyboardType kind;
    QString text;
    // Empty means that the text is accepted.
    std::optional<QString> message;
};

class TextCheck : public ::testing::TestWithParam<CheckCase>
{ };

TEST_P(TextCheck, GivesTheKindsMessage)
{
    const CheckCase &c = GetParam();
    // Compares the optionals themselves, so a message where none is due fails just like a missing
    // or different one.
    EXPECT_EQ(checkText(c.kind, c.text), c.message) << c.text.toStdString();
}

// The expected texts are written out here instead of being taken from the code under test, so a
// changed wording shows up as a failure.
const QString kDecimal = u"Bitte eine gültige Dezimalzahl eingeben"_s;
const QString kEmail = u"Bitte eine gültige E-Mail-Adresse eingeben"_s;
const QString kPhone = u"Bitte eine gültige Telefonnummer eingeben"_s;
const QString kPassword = u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s;

// The pairs mark the limits. Decimals take a comma or a dot but just one separator, and a lone
// minus is no number. "a@bcd" passes where "a@b" is too short, a slash is refused in a phone
// number, and seven characters fail where eight pass. Integer and text get no message even for
// "abc" and "@@".
INSTANTIATE_TEST_SUITE_P(Kinds, TextCheck,
                         ::testing::Values(CheckCase{CustomKeyboardType::decimal, u"1,5"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::decimal, u"1.5"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::decimal, u"-2,25"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::decimal, u"1.2.3"_s, kDecimal},
                                           CheckCase{CustomKeyboardType::decimal, u"-"_s, kDecimal},
                                           CheckCase{CustomKeyboardType::decimal, u"1,2,3"_s, kDecimal},
                                           CheckCase{CustomKeyboardType::email, u"a@bcd"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::email, u"max.muster@example.de"_s,
                                                     std::nullopt},
                                           CheckCase{CustomKeyboardType::email, u"max.muster.example.de"_s, kEmail},
                                           CheckCase{CustomKeyboardType::email, u"a@b"_s, kEmail},
                                           CheckCase{CustomKeyboardType::phone, u"+49 170-123 #5"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::phone, u"0170/123"_s, kPhone},
                                           CheckCase{CustomKeyboardType::password, u"1234567"_s, kPassword},
                                           CheckCase{CustomKeyboardType::password, u"12345678"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::integer, u"abc"_s, std::nullopt},
                                           CheckCase{CustomKeyboardType::text, u"@@"_s, std::nullopt}));

struct FilterCase
{
    CustomKeyboardType kind;
    // Matters for the minus sign: "-1" is refused for decimals without it, and "-1,5" is let
    // through with it.
    bool allowNegative;
    QString text;
    bool accepted;
};

// The filter looks at characters and not at the form of the number: "1,5.0" gets through with two
// separators, while checkText() refuses such a text, as with "1.2.3". An exponent as in "1e5" is
// stopped here even though it could be read as a number.
TEST(InputFilter, LetsOnlyTheKindsCharactersThrough)
{
    const FilterCase cases[] = {
        {CustomKeyboardType::integer, false, u"0123"_s, true}, {CustomKeyboardType::integer, false, u"12a"_s, false},
        {CustomKeyboardType::integer, false, u"-1"_s, false},  {CustomKeyboardType::decimal, false, u"1,5.0"_s, true},
        {CustomKeyboardType::decimal, false, u"-1"_s, false},  {CustomKeyboardType::decimal, true, u"-1,5"_s, true},
        {CustomKeyboardType::decimal, true, u"1e5"_s, false},
    };
    for (const FilterCase &c : cases) {
        const auto filter = inputFilter(c.kind, c.allowNegative);
        // Fatal, because the filter is dereferenced on the next line.
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->match(c.text).hasMatch(), c.accepted) << c.text.toStdString();
    }
    // These kinds have no filter at all, even when negatives are allowed, so a field must cope
    // with an empty result.
    for (auto kind : {CustomKeyboardType::text, CustomKeyboardType::multiline, CustomKeyboardType::email,
                      CustomKeyboardType::phone, CustomKeyboardType::password})
        EXPECT_FALSE(inputFilter(kind, true).has_value());
}

// Counts characters as a reader sees them, not UTF-16 units: the emoji with its exclamation mark
// has three units but counts as 2. A null string counts as 0.
TEST(VisibleLength, CountsWhatTheUserSees)
{
    EXPECT_EQ(visibleLength(u"Grüße"_s), 5);
    EXPECT_EQ(visibleLength(u"e\u0301"_s), 1); // e with a combining accent
    EXPECT_EQ(visibleLength(u"\U0001F600!"_s), 2); // an emoji is two UTF-16 units
    EXPECT_EQ(visibleLength(QString()), 0);
}

TEST(ValidationTexts, NameTheLabel) { EXPECT_EQ(emptyMessage(u"E-Mail"_s), u"E-Mail kann nicht leer sein"_s); }

// The article before the label follows its gender.
TEST(ValidationTexts, NameTheLabelWithTheArticleOfItsGender)
{
    // One label with its gender and the three texts expected for it: a missing choice, a missing
    // chip and the row for none.
    struct Case
    {
        QString label;
        Genus genus;
        QString choice;
        QString chip;
        QString none;
    };
    const Case cases[] = {
        {u"Kunde"_s, Genus::masculine, u"Es muss ein Kunde ausgewählt werden"_s,
         u"Es muss mindestens ein Kunde ausgewählt werden"_s, u"Kein Kunde"_s},
        {u"Gerät"_s, Genus::neuter, u"Es muss ein Gerät ausgewählt werden"_s,
         u"Es muss mindestens ein Gerät ausgewählt werden"_s, u"Kein Gerät"_s},
        {u"Filiale"_s, Genus::feminine, u"Es muss eine Filiale ausgewählt werden"_s,
         u"Es muss mindestens eine Filiale ausgewählt werden"_s, u"Keine Filiale"_s},
    };
    // Masculine and neuter share "ein" and "Kein", so the feminine row is the one that shows
    // whether the gender is used: "Filiale" needs "eine" and "Keine".
    for (const Case &c : cases) {
        EXPECT_EQ(noChoiceMessage(c.label, c.genus), c.choice);
        EXPECT_EQ(noChipMessage(c.label, c.genus), c.chip);
        EXPECT_EQ(noneRowText(c.label, c.genus), c.none);
    }
}

} // namespace
