#pragma once

#include <QString>
#include <QStringList>

namespace corvalind {

// The words of a search text: an odd number of double quotes is closed at the end; the first quoted phrase
// is one word with its blanks; the rest is split at every single blank (two blanks in a row give an empty
// word) and each word is trimmed. A ";" typed outside the phrase becomes a blank inside its word.
QStringList searchWords(const QString &searchText);

// One backend query text per search word: with one attribute a `contains` query, with more an `or` of
// `contains` over every attribute in their order. Callers drop the queries whose only value is the empty
// text. Without attributes there is nothing to search in and the list is empty.
QStringList generateFilters(const QStringList &attributes, const QString &searchText);

} // namespace corvalind
