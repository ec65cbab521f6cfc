/*
 * Checks JSON text by recursive descent over byte offsets, without building a value. isJson()
 * starts at value(), which picks a reader by the first byte, and object() and list() call value()
 * again for what they hold. Each reader gives the offset after what it read, or kNoJson. A failure
 * needs no test at every step: at() reads '\0' for kNoJson, so the caller's next check for a
 * delimiter fails too.
 */
#include "repositories/file_handling_repository/json_scanner.h"

namespace corvalind {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: byte 0xC3 would be negative there and miss every UTF-8
// range.
bool inRange(char c, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

int hexDigit(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// High surrogates run from 0xD800 up to just below 0xDC00, low ones from 0xDC00 to 0xDFFF.
constexpr int kHighSurrogateFirst = 0xD800;
constexpr int kLowSurrogateFirst = 0xDC00;
constexpr int kLowSurrogateLast = 0xDFFF;

} // namespace

qsizetype JsonScanner::space(qsizetype index) const
{
    if (index == kNoJson)
        return kNoJson;
    while (index < m_text.size()) {
        const char c = m_text[index];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        ++index;
    }
    return index;
}

bool JsonScanner::isJson() const
{
    // kNoJson is -1 and so never equals the size. Text left over fails as well: "{} x" ends at 3
    // with a size of 4.
    const qsizetype end = space(value(space(0)));
    return end == m_text.size();
}

// Only an object or a list adds a level, so 64 nested lists pass and the 65th is refused. Any
// other first byte, the '\0' past the end included, goes to number(), which refuses what is no
// number.
qsizetype JsonScanner::value(qsizetype index, int depth) const
{
    switch (at(index)) {
    case '{':
        return object(index, depth + 1);
    case '[':
        return list(index, depth + 1);
    case '"':
        return string(index);
    case 't':
        return literal(index, "true");
    case 'f':
        return literal(index, "false");
    case 'n':
        return literal(index, "null");
    default:
        return number(index);
    }
}

qsizetype JsonScanner::object(qsizetype index, int depth) const
{
    if (depth > kMaxDepth)
        return kNoJson;
    index = space(index + 1);
    // Emptiness is tested only here, before the loop. After a comma the loop demands another key,
    // so {"a":1,} is refused.
    if (at(index) == '}')
        return index + 1;
    for (;;) {
        index = space(string(index));
        if (at(index) != ':')
            return kNoJson;
        index = space(value(space(index + 1), depth));
        if (at(index) == '}')
            return index + 1;
        if (at(index) != ',')
            return kNoJson;
        index = space(index + 1);
    }
}

qsizetype JsonScanner::list(qsizetype index, int depth) const
{
    if (depth > kMaxDepth)
        return kNoJson;
    index = space(index + 1);
    if (at(index) == ']')
        return index + 1;
    for (;;) {
        index = space(value(index, depth));
        if (at(index) == ']')
            return index + 1;
        if (at(index) != ',')
            return kNoJson;
        index = space(index + 1);
    }
}

qsizetype JsonScanner::literal(qsizetype index, QByteArrayView word) const
{
    // value() has matched the first letter by now, so the index lies inside the text as sliced()
    // requires.
    return m_text.sliced(index).startsWith(word) ? index + word.size() : kNoJson;
}

qsizetype JsonScanner::digits(qsizetype index) const
{
    if (!isDigit(at(index)))
        return kNoJson;
    while (isDigit(at(index)))
        ++index;
    return index;
}

qsizetype JsonScanner::number(qsizetype index) const
{
    if (index == kNoJson)
        return kNoJson;
    if (at(index) == '-')
        ++index;
    // A leading zero stands alone: "01" ends after the 0, and the caller then meets a 1 where it
    // needs a delimiter or the end.
    index = at(index) == '0' ? index + 1 : digits(index);
    // digits() wants at least one digit, so "1." and "1e" fail, while "-0.5e+3" is read to its end
    // at 7.
    if (index != kNoJson && at(index) == '.')
        index = digits(index + 1);
    if (index != kNoJson && (at(index) == 'e' || at(index) == 'E')) {
        ++index;
        if (at(index) == '+' || at(index) == '-')
            ++index;
        index = digits(index);
    }
    return index;
}

qsizetype JsonScanner::string(qsizetype index) const
{
    if (at(index) != '"')
        return kNoJson;
    ++index;
    while (index != kNoJson && index < m_text.size()) {
        const char c = m_text[index];
        if (c == '"')
            return index + 1;
        if (c == '\\')
            index = escape(index);
        else if (inRange(c, 0x20, 0x7F))
            ++index;
        else
            index = character(index);
    }
    return kNoJson;
}

// A UTF-16 code unit written as four hex digits, or -1.
int JsonScanner::hexUnit(qsizetype index) const
{
    // Checked first, because the loop below reads m_text directly and not through at().
    if (index + 4 > m_text.size())
        return -1;
    int unit = 0;
    for (qsizetype i = index; i < index + 4; ++i) {
        const int digit = hexDigit(m_text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// An escape, at its backslash. A surrogate must come in its pair, as a parser decoding the text requires.
qsizetype JsonScanner::escape(qsizetype index) const
{
    switch (at(index + 1)) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return index + 2;
    case 'u':
        break;
    default:
        return kNoJson;
    }
    const int unit = hexUnit(index + 2);
    if (unit < 0 || (unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast))
        return kNoJson;
    // Outside the surrogates one escape is complete with 6 bytes. A high one such as D83D needs a
    // second escape like DE00 right behind it, 12 bytes together.
    if (unit < kHighSurrogateFirst || unit >= kLowSurrogateFirst)
        return index + 6;
    if (at(index + 6) != '\\' || at(index + 7) != 'u')
        return kNoJson;
    const int low = hexUnit(index + 8);
    return low >= kLowSurrogateFirst && low <= kLowSurrogateLast ? index + 12 : kNoJson;
}

// A character outside ASCII's printable range: well-formed UTF-8 (RFC 3629), no control character.
qsizetype JsonScanner::character(qsizetype index) const
{
    const char lead = m_text[index];
    const auto continues = [this](qsizetype at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < m_text.size() && inRange(m_text[at], low, high);
    };
    if (inRange(lead, 0xC2, 0xDF))
        return continues(index + 1) ? index + 2 : kNoJson;
    if (inRange(lead, 0xE0, 0xEF)) {
        // The second byte's range is narrowed for some leads: after E0 and F0 it shuts out
        // overlong forms, after ED the surrogates, after F4 anything above U+10FFFF.
        const unsigned char low = lead == '\xE0' ? 0xA0 : 0x80;
        const unsigned char high = lead == '\xED' ? 0x9F : 0xBF;
        return continues(index + 1, low, high) && continues(index + 2) ? index + 3 : kNoJson;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
        const unsigned char low = lead == '\xF0' ? 0x90 : 0x80;
        const unsigned char high = lead == '\xF4' ? 0x8F : 0xBF;
        return continues(index + 1, low, high) && continues(index + 2) && continues(index + 3) ? index + 4 : kNoJson;
    }
    return kNoJson;
}

} // namespace corvalind
