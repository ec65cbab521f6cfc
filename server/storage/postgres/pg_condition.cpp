#include "server/storage/postgres/pg_condition.h"

#include "server/query/fulltext.h"
#include "server/storage/json_text.h"
#include "server/storage/sqlite_condition.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace corvalind::server {

namespace {

// PostgreSQL's NAMEDATALEN less its terminating NUL.
constexpr qsizetype kPgNameBytes = 63;

// The text a pattern is made of; null stays null (LIKE null keeps no row, as SQLite's substr/instr forms do).
std::optional<QString> pgPatternText(const SqlValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *utf8 = std::get_if<std::string>(&value))
        return QString::fromStdString(*utf8);
    throw std::invalid_argument("a text pattern needs a text value");
}

// The value as a LIKE pattern that matches it literally, with `%` before and/or after.
SqlValue pgLikePattern(const SqlValue &value, bool anyBefore, bool anyAfter)
{
    const std::optional<QString> text = pgPatternText(value);
    if (!text)
        return {};
    QString pattern;
    pattern.reserve(text->size() + 2);
    if (anyBefore)
        pattern += u'%';
    for (const QChar character : *text) {
        if (character == u'\\' || character == u'%' || character == u'_')
            pattern += u'\\';
        pattern += character;
    }
    if (anyAfter)
        pattern += u'%';
    return pattern;
}

// A JSON array holding the one element, for containment in a jsonb array.
std::string pgElementArray(const SqlValue &value)
{
    std::string json = "[";
    if (std::holds_alternative<std::monostate>(value))
        json_text::appendNull(json);
    else if (const auto *integer = std::get_if<qint64>(&value))
        json_text::appendInteger(json, *integer);
    else if (const auto *real = std::get_if<double>(&value))
        json_text::appendReal(json, *real);
    else if (const auto *text = std::get_if<QString>(&value))
        json_text::appendString(json, text->toStdString());
    else if (const auto *utf8 = std::get_if<std::string>(&value))
        json_text::appendString(json, *utf8);
    else
        throw std::invalid_argument("bytes are no element of a JSON array");
    return json + ']';
}

// A character of a regular expression written as its code point: nothing in it is ever read as an operator.
QString regexCharacter(char16_t character) { return QStringLiteral("\\u%1").arg(uint(character), 4, 16, QChar(u'0')); }

// The ranges of a bracket expression holding every character fulltextMatches() takes for part of a word, made
// from the same test: PostgreSQL's own classes follow other tables than Qt's.
const QString &wordCharacterRanges()
{
    static const QString ranges = [] {
        QString text;
        constexpr char32_t kLastOfUtf16Unit = 0xFFFF;
        for (char32_t point = 0; point <= kLastOfUtf16Unit; ++point) {
            if (!isWordCharacter(QChar(point)))
                continue;
            const char32_t first = point;
            while (point < kLastOfUtf16Unit && isWordCharacter(QChar(point + 1)))
                ++point;
            text += regexCharacter(char16_t(first));
            if (point > first)
                text += u'-' + regexCharacter(char16_t(point));
        }
        return text;
    }();
    return ranges;
}

QString literalWord(const QString &word)
{
    QString text;
    for (const QChar character : word)
        text += regexCharacter(character.unicode());
    return text;
}

// The regular expression that finds what fulltextMatches() finds in a folded text, none for a search without
// words (which finds nothing). A word is bounded by a character that is no word character, or by the text's end.
std::optional<QString> fulltextPattern(const QString &encoded)
{
    const FulltextQuery query = decodeFulltext(encoded);
    if (query.words.empty())
        return std::nullopt;
    const QString word = u'[' + wordCharacterRanges() + u']';
    const QString gap = QStringLiteral("[^") + wordCharacterRanges() + QStringLiteral("]+");
    const QString start = QStringLiteral("(?<!") + word + u')';
    const QString end = QStringLiteral("(?!") + word + u')';
    QStringList words;
    for (const QString &searched : query.words)
        words.append(literalWord(searched));
    if (query.phrase)
        return start + words.join(gap) + end;
    // Any one of the words, the last one as the start of a word.
    const QString prefix = words.takeLast();
    if (words.isEmpty())
        return start + prefix;
    return start + QStringLiteral("(?:(?:") + words.join(u'|') + u')' + end + u'|' + prefix + u')';
}

bool holdsNul(const SqlValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return text->contains(QChar(u'\0'));
    if (const auto *utf8 = std::get_if<std::string>(&value))
        return utf8->find('\0') != std::string::npos;
    return false;
}

// Whether any value of the condition or of its parts holds a NUL: most hold none and are rendered as they are.
bool holdsNulAnywhere(const Condition &condition)
{
    const auto &values = condition.values();
    const auto &parts = condition.parts();
    return std::any_of(values.begin(), values.end(), holdsNul) ||
        std::any_of(parts.begin(), parts.end(), holdsNulAnywhere);
}

// The text before the value's first NUL.
SqlValue beforeNul(const SqlValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return text->left(text->indexOf(QChar(u'\0')));
    const auto &utf8 = std::get<std::string>(value);
    return utf8.substr(0, utf8.find('\0'));
}

std::vector<SqlValue> withoutNulTexts(const std::vector<SqlValue> &values)
{
    std::vector<SqlValue> kept;
    std::copy_if(values.begin(), values.end(), std::back_inserter(kept),
                 [](const SqlValue &value) { return !holdsNul(value); });
    return kept;
}

// False for a text and unknown for null, as a comparison with a value no text equals would be: no text is less
// than the empty one.
Condition noText(const QString &column) { return Condition::compare(column, Condition::Comparison::Less, QString()); }

Condition withoutNul(const Condition &condition);

Condition comparedWithoutNul(const Condition &condition)
{
    using Comparison = Condition::Comparison;
    const QString &column = condition.column();
    const SqlValue &value = condition.values().front();
    if (!holdsNul(value))
        return condition;
    switch (condition.comparison()) {
    case Comparison::Equal:
        return noText(column);
    case Comparison::Same:
        return Condition::never();
    case Comparison::NotEqual:
        return Condition::compare(column, Comparison::GreaterOrEqual, QString());
    case Comparison::Less:
    case Comparison::LessOrEqual:
        return Condition::compare(column, Comparison::LessOrEqual, beforeNul(value));
    case Comparison::Greater:
    case Comparison::GreaterOrEqual:
        return Condition::compare(column, Comparison::Greater, beforeNul(value));
    }
    return condition;
}

std::vector<Condition> partsWithoutNul(const std::vector<Condition> &parts)
{
    std::vector<Condition> kept;
    std::transform(parts.begin(), parts.end(), std::back_inserter(kept), withoutNul);
    return kept;
}

// PostgreSQL keeps no NUL in a text and refuses one in a value, where SQLite compares it byte by byte. No stored
// text equals, holds, starts or ends with a value holding one, and it sorts right after its part before the NUL:
// the condition said without such values keeps what it keeps on SQLite, nulls included.
Condition withoutNul(const Condition &condition)
{
    using Kind = Condition::Kind;
    const QString &column = condition.column();
    const std::vector<SqlValue> &values = condition.values();
    switch (condition.kind()) {
    case Kind::Compare:
        return comparedWithoutNul(condition);
    case Kind::Between:
        if (!holdsNul(values.at(0)) && !holdsNul(values.at(1)))
            return condition;
        return Condition::allOf(
            {comparedWithoutNul(Condition::compare(column, Condition::Comparison::GreaterOrEqual, values.at(0))),
             comparedWithoutNul(Condition::compare(column, Condition::Comparison::LessOrEqual, values.at(1)))});
    case Kind::In: {
        std::vector<SqlValue> kept = withoutNulTexts(values);
        if (kept.size() == values.size())
            return condition;
        return kept.empty() ? noText(column) : Condition::in(column, std::move(kept));
    }
    case Kind::HasElement: {
        std::vector<SqlValue> kept = withoutNulTexts(values);
        return kept.size() == values.size() ? condition : Condition::hasElement(column, std::move(kept));
    }
    case Kind::StartsWith:
    case Kind::EndsWith:
    case Kind::ContainsText:
        return holdsNul(values.front()) ? noText(column) : condition;
    case Kind::And:
        return Condition::allOf(partsWithoutNul(condition.parts()));
    case Kind::Or:
        return Condition::anyOf(partsWithoutNul(condition.parts()));
    case Kind::Not:
        return Condition::negation(withoutNul(condition.parts().front()));
    default:
        // A search's words hold no NUL, which is no word character.
        return condition;
    }
}

// PostgreSQL's placeholders, truth values and text and array matches.
class PgConditionText final : public ConditionText
{
protected:
    QString name(const QString &column) const override { return postgresName(column); }
    QString placeholder(std::size_t number) const override { return u'$' + QString::number(number); }
    QString truth(bool value) const override { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    QString sameOperator() const override { return QStringLiteral(" IS NOT DISTINCT FROM "); }

    QString match(const Condition &condition, const QString &column) override
    {
        using Kind = Condition::Kind;
        switch (condition.kind()) {
        case Kind::StartsWith:
            return like(column, pgLikePattern(condition.values().front(), false, true));
        case Kind::EndsWith:
            return like(column, pgLikePattern(condition.values().front(), true, false));
        case Kind::ContainsText:
            return like(column, pgLikePattern(condition.values().front(), true, true));
        case Kind::HasElement:
            return hasElement(column, condition.values());
        case Kind::Search:
            return search(column, condition.values().front());
        default:
            return {};
        }
    }

private:
    // The escape character is named rather than left to the default, which a setting could change.
    QString like(const QString &column, SqlValue pattern)
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(column, bind(std::move(pattern)));
    }

    // The column guards the match as on SQLite: a null text is no match but stays false under NOT.
    QString search(const QString &column, const SqlValue &encoded)
    {
        const std::optional<QString> text = pgPatternText(encoded);
        const std::optional<QString> pattern = text ? fulltextPattern(*text) : std::nullopt;
        if (!pattern)
            return truth(false);
        return QStringLiteral("(%1 IS NOT NULL AND %1 ~ %2)").arg(column, bind(*pattern));
    }

    // The column guards the containments: a null array is no match but stays false under NOT.
    QString hasElement(const QString &column, const std::vector<SqlValue> &values)
    {
        QStringList containments;
        const auto contains = [&](std::string elementArray) {
            containments.append(QStringLiteral("%1 @> %2::jsonb").arg(column, bind(std::move(elementArray))));
        };
        for (const SqlValue &value : values) {
            contains(pgElementArray(value));
            if (const auto *integer = std::get_if<qint64>(&value); integer && (*integer == 0 || *integer == 1))
                contains(*integer == 1 ? "[true]" : "[false]");
        }
        return QStringLiteral("(%1 IS NOT NULL AND (%2))").arg(column, containments.join(QStringLiteral(" OR ")));
    }
};

} // namespace

PgCondition renderPostgres(const Condition &condition)
{
    return PgConditionText().render(holdsNulAnywhere(condition) ? withoutNul(condition) : condition);
}

QString postgresOrder(const std::vector<OrderKey> &order)
{
    QStringList keys;
    for (const OrderKey &key : order) {
        keys.append(postgresName(key.column) +
                    (key.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST")));
    }
    return keys.join(QStringLiteral(", "));
}

QString postgresName(const QString &name)
{
    if (name.toUtf8().size() > kPgNameBytes)
        throw std::invalid_argument("a PostgreSQL name is at most 63 bytes long: " + name.toStdString());
    // Quoted the SQL standard's way, as SQLite reads names too.
    return sqliteName(name);
}

} // namespace corvalind::server
