#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

namespace corvalind {

// The pieces of a search text: trimmed, split at each single blank, each piece trimmed. A double blank
// gives an empty piece, which the term filter below drops again.
QStringList searchPieces(const QString &text);

// Catalogue families (faults, statuses, conditions, processes, storage places): a whole number matches
// the position or the name, anything else the name.
QStringList catalogueSearchTerms(const QString &text);

// Branches: a whole number matches the branch number or the address texts, anything else the texts only.
QStringList branchSearchTerms(const QString &text);

// Whether the query JSON holds, at any depth, a value list made of one empty text.
bool holdsEmptyValueList(const Json &query);

// Drops the terms of empty pieces (also inside an "or"), so that a blank search filters nothing.
QStringList withoutEmptyTerms(const QStringList &terms);

// Adds the search terms to a page's queries: none or one as it is, two or more joined into one "and".
void appendSearchTerms(QStringList &queries, const QStringList &terms);

} // namespace corvalind
