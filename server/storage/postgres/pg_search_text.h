#pragma once

#include <QString>
#include <QStringView>

namespace corvalind::server {

// The search text as its pg_trgm index reads it. pg_trgm makes its trigrams of words, and in a database of the C
// locale only ASCII letters and digits make words: "#12" would be looked up as any word starting with "12", "müller"
// as "m" and "ller", and every such row fetched to be tested. So each other character of ASCII and of Latin-1 (bar the
// line end between the keys) is written as a code of three letters, "q" and its number in letters a to p, in the
// indexed text and in a needle alike: a text that holds the needle holds its written form, and the trigrams of the
// codes are as rare as the characters. What the index finds is still tested by the exact condition.
QString pgSearchTrigramText(QStringView folded);

// The SQL expression that writes `text` (an expression of type text) as pgSearchTrigramText() does.
QString pgSearchTrigramSql(const QString &text);

} // namespace corvalind::server
