#include "server/storage/postgres/pg_search_text.h"

#include <vector>

namespace corvalind::server {

namespace {

// The characters pgSearchTrigramText() writes as codes: all of ASCII's printable ones and Latin-1's but the letters
// and digits pg_trgm takes as they are.
bool isCoded(char16_t character)
{
    if (character < u' ' || character > 0xff || (character >= 0x7f && character < 0xa0))
        return false;
    return !((character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
             (character >= u'0' && character <= u'9'));
}

QString codeOf(char16_t character)
{
    const QChar high(u'a' + (character >> 4));
    const QChar low(u'a' + (character & 0xf));
    return QStringLiteral("q") + high + low;
}

const std::vector<char16_t> &codedCharacters()
{
    static const std::vector<char16_t> characters = [] {
        std::vector<char16_t> found;
        for (char16_t character = 0; character <= 0xff; ++character) {
            if (isCoded(character))
                found.push_back(character);
        }
        return found;
    }();
    return characters;
}

// A character as a literal of standard SQL.
QString sqlLiteral(char16_t character)
{
    return character == u'\'' ? QStringLiteral("''''") : u'\'' + QString(QChar(character)) + u'\'';
}

} // namespace

QString pgSearchTrigramText(QStringView folded)
{
    QString written;
    written.reserve(folded.size());
    for (const QChar character : folded) {
        if (isCoded(character.unicode()))
            written += codeOf(character.unicode());
        else
            written += character;
    }
    return written;
}

QString pgSearchTrigramSql(const QString &text)
{
    // Each code is made of letters only, which no other replacement touches: the order does not matter.
    QString expression = text;
    for (const char16_t character : codedCharacters())
        expression = QStringLiteral("replace(%1, %2, '%3')").arg(expression, sqlLiteral(character), codeOf(character));
    return expression;
}

} // namespace corvalind::server
