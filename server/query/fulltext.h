#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace corvalind::server {

// The `search` query method as the real service answers it from its fulltext index (boolean mode): the value
// loses the operator characters @ + - * ( ) < > ~ ", then a document matches when one of its words equals one
// of the searched words, the last searched word matching as a word prefix; a value wrapped in double quotes
// is a phrase whose words must follow one another. Compared case-insensitively (folded texts).
struct FulltextQuery
{
    bool phrase = false;
    std::vector<QString> words; // folded
};

FulltextQuery parseFulltext(const QString &value);
// The form bound into SQL for fulltextMatches: a leading '"' for a phrase, then the words, one blank apart.
QString encodeFulltext(const FulltextQuery &query);
bool fulltextMatches(QStringView foldedText, QStringView encoded);
// The query encodeFulltext() wrote, read back: what another store's form of fulltextMatches looks for.
FulltextQuery decodeFulltext(QStringView encoded);
// Whether the character is part of a word for fulltextMatches (a letter or a number of UTF-16: the two halves of a
// character beyond it are not).
inline bool isWordCharacter(QChar character) { return character.isLetterOrNumber(); }

} // namespace corvalind::server
