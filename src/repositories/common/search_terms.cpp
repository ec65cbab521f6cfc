/*
 * Turns a typed search text into backend queries, one term per piece, where a term matches when
 * any of its keys does. Empty pieces become terms like the others and are dropped afterwards,
 * recognised by the empty value in their query JSON.
 */
#include "repositories/common/search_terms.h"

#include "appwrite/query.h"

#include <optional>

namespace corvalind {

using appwrite::Query;

namespace {

// The whole piece must be a number that fits 64 bits: "12" gives 12, while "12a", an empty piece
// or a longer number gives none.
std::optional<qint64> wholeNumber(const QString &piece)
{
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QString containsAny(const QStringList &keys, const QString &piece, std::optional<qint64> number,
                    const QString &numberKey)
{
    QStringList alternatives;
    if (number)
        alternatives << Query::equal(numberKey, *number);
    for (const QString &key : keys)
        alternatives << Query::contains(key, piece);
    // In a catalogue "abc" gives a bare contains on the name, while "12" gives an "or" of index
    // equal to 12 and name containing 12.
    return alternatives.size() == 1 ? alternatives.first() : Query::or_(alternatives);
}

} // namespace

QStringList searchPieces(const QString &text)
{
    // Split keeps empty parts: "a  b" with two blanks gives "a", "" and "b", and an empty text
    // gives one empty piece.
    QStringList pieces = text.trimmed().split(QLatin1Char(' '));
    for (QString &piece : pieces)
        piece = piece.trimmed();
    return pieces;
}

QStringList catalogueSearchTerms(const QString &text)
{
    QStringList terms;
    for (const QString &piece : searchPieces(text))
        terms << containsAny({QStringLiteral("name")}, piece, wholeNumber(piece), QStringLiteral("index"));
    return withoutEmptyTerms(terms);
}

QStringList branchSearchTerms(const QString &text)
{
    static const QStringList keys = {QStringLiteral("name"), QStringLiteral("street"), QStringLiteral("plz"),
                                     QStringLiteral("city")};
    QStringList terms;
    // "12" makes five alternatives here: the number equal to 12, or one of the four texts
    // containing it.
    for (const QString &piece : searchPieces(text))
        terms << containsAny(keys, piece, wholeNumber(piece), QStringLiteral("number"));
    return withoutEmptyTerms(terms);
}

bool holdsEmptyValueList(const Json &query)
{
    if (query.is_object()) {
        const auto values = query.find("values");
        // The string check has to come before get, which throws on a number such as the 12 of an
        // equal query.
        if (values != query.end() && values->is_array() && values->size() == 1 && values->front().is_string() &&
            values->front().get<std::string>().empty())
            return true;
        // An "or" holds its alternatives nested inside it, so the search goes down through objects
        // and arrays; a single empty alternative is enough to drop the whole term.
        for (const auto &member : query)
            if (holdsEmptyValueList(member))
                return true;
    } else if (query.is_array()) {
        for (const auto &element : query)
            if (holdsEmptyValueList(element))
                return true;
    }
    return false;
}

QStringList withoutEmptyTerms(const QStringList &terms)
{
    QStringList kept;
    for (const QString &term : terms)
        if (!holdsEmptyValueList(Query::toObject(term)))
            kept << term;
    return kept;
}

void appendSearchTerms(QStringList &queries, const QStringList &terms)
{
    if (terms.size() >= 2)
        queries << Query::and_(terms);
    else
        queries << terms;
}

} // namespace corvalind
