#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace corvalind {

// The kind of a form field: which characters it accepts and how a non-empty text is checked.
enum class CustomKeyboardType { text, multiline, integer, decimal, email, phone, password };

// The characters a field of that kind lets the user type, as an anchored pattern over the whole text;
// nothing for kinds without a filter.
std::optional<QRegularExpression> inputFilter(CustomKeyboardType kind, bool allowNegative);

// The check of a non-empty text of that kind: nothing when it passes, else its German message.
std::optional<QString> checkText(CustomKeyboardType kind, const QString &text);

// Reads a whole number typed into a digits-only field: an empty field gives `empty`, a number too long for the
// record gives none.
std::optional<qint64> wholeNumber(const QString &text, std::optional<qint64> empty = std::nullopt);
// The check of such a field: a refusal for a number too long to store.
std::optional<QString> checkWholeNumber(const QString &text);

// Characters as the user sees them (a letter with its combining marks or an emoji counts once).
int visibleLength(const QString &text);

// The grammatical gender of a field's label: the article of its messages follows it ("ein Kunde", "ein Gerät",
// "eine Filiale").
enum class Genus { masculine, feminine, neuter };

// What a required field's validation says when nothing is chosen or typed.
QString emptyMessage(const QString &label);
QString noChoiceMessage(const QString &label, Genus genus);
QString noChipMessage(const QString &label, Genus genus);
// The suggestion row that chooses nothing: "Kein Gerät", "Keine Werkstatt".
QString noneRowText(const QString &label, Genus genus);

// What a screen reader announces for a field: its label, and that it must be filled when it must.
QString accessibleFieldName(const QString &label, bool required);

} // namespace corvalind
