/*
 * Turns a typed search text into JSON query texts, one per word. searchWords first splits the
 * text, keeping a quoted phrase together, and generateFilters then wraps each word in a query over
 * the given attributes.
 */
#include "core/utils/search_filters.h"

#include "core/utils/json.h"

#include <QRegularExpression>

namespace corvalind {

namespace {
// The backend's query objects; key order as the protocol writes them.
Json containsQuery(const QString &attribute, const QString &value)
{
    Json query = Json::object();
    query["method"] = "contains";
    query["attribute"] = attribute.toStdString();
    query["values"] = Json::array({value.toStdString()});
    return query;
}

Json orQuery(const Json &queries)
{
    Json query = Json::object();
    query["method"] = "or";
    query["values"] = queries;
    return query;
}

QString wordFilter(const QStringList &attributes, const QString &word)
{
    // first() needs at least one attribute; generateFilters returns early for an empty list.
    if (attributes.size() < 2)
        return dumpJsonString(containsQuery(attributes.first(), word));
    Json alternatives = Json::array();
    for (const QString &attribute : attributes)
        alternatives.push_back(containsQuery(attribute, word));
    return dumpJsonString(orQuery(alternatives));
}
} // namespace

QStringList searchWords(const QString &searchText)
{
    QString text = searchText;
    if (text.count(QLatin1Char('"')) % 2 != 0)
        text += QLatin1Char('"');

    // Blanks inside the first phrase survive the split as ";" and come back afterwards.
    static const QRegularExpression phrase(QStringLiteral("\"(.*?)\""));
    // Only the first match is handled, so the quotes of a second phrase stay in its words. For
    // example, akku "rot matt gets its closing quote, becomes akku rot;matt and ends as the two
    // words "akku" and "rot matt".
    const QRegularExpressionMatch match = phrase.match(text);
    if (match.hasMatch()) {
        QString inner = match.captured(1);
        inner.replace(QLatin1Char(' '), QLatin1Char(';'));
        text.replace(match.capturedStart(0), match.capturedLength(0), inner);
    }

    QStringList words;
    // Splitting an empty text still yields one piece, so an empty search gives one empty word, not
    // an empty list.
    for (const QString &piece : text.trimmed().split(QLatin1Char(' ')))
        words.append(piece.trimmed().replace(QLatin1Char(';'), QLatin1Char(' ')));
    return words;
}

QStringList generateFilters(const QStringList &attributes, const QString &searchText)
{
    QStringList filters;
    if (attributes.isEmpty())
        return filters;
    for (const QString &word : searchWords(searchText))
        filters.append(wordFilter(attributes, word));
    return filters;
}

} // namespace corvalind
