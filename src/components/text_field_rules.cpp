#include "components/text_field_rules.h"

#include <QLocale>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace corvalind {

std::optional<QRegularExpression> inputFilter(CustomKeyboardType kind, bool allowNegative)
{
    switch (kind) {
    case CustomKeyboardType::integer:
        return QRegularExpression(u"^[0-9]*$"_s);
    case CustomKeyboardType::decimal:
        return QRegularExpression(allowNegative ? u"^[0-9.,-]*$"_s : u"^[0-9.,]*$"_s);
    default:
        return std::nullopt;
    }
}

namespace {

bool readsAsDecimal(QString text)
{
    text.replace(u',', u'.');
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    return ok;
}

bool matches(const QString &pattern, const QString &text) { return QRegularExpression(pattern).match(text).hasMatch(); }

// The indefinite article before the subject of a sentence (nominative).
QString indefiniteArticle(Genus genus) { return genus == Genus::feminine ? u"eine"_s : u"ein"_s; }

} // namespace

std::optional<QString> checkText(CustomKeyboardType kind, const QString &text)
{
    switch (kind) {
    case CustomKeyboardType::decimal:
        if (!readsAsDecimal(text))
            return u"Bitte eine gültige Dezimalzahl eingeben"_s;
        break;
    case CustomKeyboardType::email:
        // Anchored at the start only: the address must begin like one.
        if (!matches(u"^[a-zA-Z0-9+_.-]+@[a-zA-Z0-9.-]+.[a-z]"_s, text))
            return u"Bitte eine gültige E-Mail-Adresse eingeben"_s;
        break;
    case CustomKeyboardType::phone:
        if (!matches(u"^[0-9+#\\- ]+$"_s, text))
            return u"Bitte eine gültige Telefonnummer eingeben"_s;
        break;
    case CustomKeyboardType::password:
        if (!matches(u"^.{8,}$"_s, text))
            return u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s;
        break;
    case CustomKeyboardType::text:
    case CustomKeyboardType::multiline:
    case CustomKeyboardType::integer:
        break;
    }
    return std::nullopt;
}

int visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString emptyMessage(const QString &label) { return label + u" kann nicht leer sein"_s; }
QString noChoiceMessage(const QString &label, Genus genus)
{
    return u"Es muss %1 %2 ausgewählt werden"_s.arg(indefiniteArticle(genus), label);
}

QString noChipMessage(const QString &label, Genus genus)
{
    return u"Es muss mindestens %1 %2 ausgewählt werden"_s.arg(indefiniteArticle(genus), label);
}

QString noneRowText(const QString &label, Genus genus)
{
    return (genus == Genus::feminine ? u"Keine "_s : u"Kein "_s) + label;
}

QString accessibleFieldName(const QString &label, bool required)
{
    return required ? label + u", Pflichtfeld"_s : label;
}

std::optional<qint64> wholeNumber(const QString &text, std::optional<qint64> empty)
{
    if (text.trimmed().isEmpty())
        return empty;
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QString> checkWholeNumber(const QString &text)
{
    if (wholeNumber(text, 0))
        return std::nullopt;
    return u"Die Zahl ist zu groß"_s;
}

} // namespace corvalind
