/*
 * Checks small text helpers: padding numbers, repairing wrongly decoded text, trimming optional
 * input, and wording error messages and notices. Most tests are tables of input and expected text.
 * The list helpers are run with types declared here, and the faults built from Fault serve both
 * the error wording and the choice of notices.
 */
#include "core/utils/text_utils.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

TEST(PZ, PadsBelowTen)
{
    const std::pair<int, const char *> cases[] = {{0, "00"}, {9, "09"}, {10, "10"}, {123, "123"}};
    for (const auto &[n, expected] : cases)
        EXPECT_EQ(pZ(n), QString::fromUtf8(expected)) << n;
}

struct Case
{
    const char16_t *input;
    const char16_t *expected;
};

class CleanUtfTest : public ::testing::TestWithParam<Case>
{ };

TEST_P(CleanUtfTest, RepairsMisreadUtf8)
{
    EXPECT_EQ(cleanUtf(QString::fromUtf16(GetParam().input)), QString::fromUtf16(GetParam().expected));
}

// The letter ß is C3 9F in UTF-8; read as Windows-1252 that gives à and Ÿ (U+0178). Some decoders
// leave the second byte as U+009F instead, so both spellings have to turn into ß. For à the blank
// after the à belongs to the damaged pair and goes with it.
INSTANTIATE_TEST_SUITE_P(Table, CleanUtfTest,
                         ::testing::Values(
                             // Every German letter, encoded as UTF-8 and read back as Windows-1252, comes back.
                             Case{u"Stra\u00C3\u0178e, M\u00C3\u00BCller, K\u00C3\u00B6ln, \u00C3\u00A4rger",
                                  u"Straße, Müller, Köln, ärger"},
                             Case{u"\u00C3\u201Epfel \u00C3\u2013l \u00C3\u0153bel", u"Äpfel Öl Übel"},
                             Case{u"Gro\u00C3\u009F 12 \u00E2\u201A\u00AC", u"Groß 12 €"},
                             Case{u"Voil\u00C3 !", u"Voilà!"},
                             // Correct text stays, but every â goes, also one that was meant.
                             Case{u"äöü ß € Ä", u"äöü ß € Ä"}, Case{u"Pâtisserie", u"Ptisserie"}, Case{u"", u""}));

TEST(CheckIfEmpty, TrimsAndKeepsInnerLineBreaks)
{
    // Text without any content becomes nullopt, so callers need to test for one kind of empty
    // only.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(" \n \n  "), std::nullopt},
        {QStringLiteral(" a\n "), QStringLiteral("a")},
        // A multi-line note keeps its lines instead of gluing "Akku" and "tauschen" together.
        {QStringLiteral("Akku\ntauschen\n"), QStringLiteral("Akku\ntauschen")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(checkIfEmpty(input), expected) << input.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(GenerateErrorMessage, HeadAndTail)
{
    // The sentence ends in a blank, to which the detail in brackets is joined. With no detail the
    // blank stays at the end.
    const QString head = QStringLiteral("beim Speichern des Kunden ist ein Fehler aufgetreten ");
    EXPECT_EQ(generateErrorMessage(QStringLiteral("Kunden"), QStringLiteral("x"), false), head + QStringLiteral("(x)"));
    EXPECT_EQ(generateErrorMessage(QStringLiteral("Kunden"), QStringLiteral("x"), true), QStringLiteral("x"));
    EXPECT_EQ(generateErrorMessage(QStringLiteral("Kunden"), std::nullopt, false), head);
    // The last argument replaces the default article "des", which does not fit a feminine noun.
    EXPECT_EQ(generateErrorMessage(QStringLiteral("Rechnung"), std::nullopt, false, QStringLiteral("der")),
              QStringLiteral("beim Speichern der Rechnung ist ein Fehler aufgetreten "));
}

// Both errorListToString and processNotices accept this local type, so they work on the members id
// and name and not on one fixed fault class.
struct Fault
{
    QString id;
    QString name;
};

TEST(ErrorListToString, SingularAndPlural)
{
    EXPECT_EQ(errorListToString(QList<Fault>{}), QStringLiteral("des Fehlers: \""));
    EXPECT_EQ(errorListToString(QList<Fault>{{QStringLiteral("e1"), QStringLiteral("Akku")}}),
              QStringLiteral("des Fehlers: \"Akku\""));
    EXPECT_EQ(errorListToString(QList<Fault>{{QStringLiteral("e1"), QStringLiteral("Akku")},
                                             {QStringLiteral("e2"), QStringLiteral("Display")}}),
              QStringLiteral("der Fehler: \"Akku\", \"Display\""));
}

struct Notice
{
    // Compared with the device id, or with the ids and names of the faults when errorBased is set.
    // An empty list matches without either.
    QStringList groups;
    QString message;
    bool errorBased = false;
};

TEST(ProcessNotices, KeepsMatchingNoticesOnceInOrder)
{
    // With dev1 and both faults the fourth notice matches twice, by the name "Akku" and by the id
    // "e2", yet it must come out once. "geraet2" and "anderer-fehler" match nothing, and an empty
    // group does not match dev1.
    const QList<Notice> notices = {
        {{}, QStringLiteral("immer"), false},
        {{QStringLiteral("dev1")}, QStringLiteral("geraet1"), false},
        {{QStringLiteral("dev2")}, QStringLiteral("geraet2"), false},
        {{QStringLiteral("Akku"), QStringLiteral("e2")}, QStringLiteral("akku-oder-display"), true},
        {{QStringLiteral("e9")}, QStringLiteral("anderer-fehler"), true},
        {{QString()}, QStringLiteral("ohne-geraet"), false},
    };
    const QList<Fault> faults = {{QStringLiteral("e1"), QStringLiteral("Akku")},
                                 {QStringLiteral("e2"), QStringLiteral("Display")}};
    // Reduces the kept notices to their messages, so one comparison checks both choice and order.
    const auto messages = [](const QList<Notice> &kept) {
        QStringList out;
        for (const Notice &n : kept)
            out << n.message;
        return out;
    };
    EXPECT_EQ(messages(processNotices(notices, QStringLiteral("dev1"), faults)),
              (QStringList{QStringLiteral("immer"), QStringLiteral("geraet1"), QStringLiteral("akku-oder-display")}));
    // Without a device the empty text is the device id.
    EXPECT_EQ(messages(processNotices(notices, std::nullopt, QList<Fault>{})),
              (QStringList{QStringLiteral("immer"), QStringLiteral("ohne-geraet")}));
}

} // namespace
