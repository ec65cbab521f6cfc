/*
 * Reads JSON from outside in two ways that must agree. parseUntrustedJson() runs the library's
 * parser over a whole text, with DepthLimitedBuilder counting the nesting as it builds the tree.
 * JsonScanner moves one shared position through the text and gives up on whatever it might read
 * differently. A failed read can leave that position inside a token, so the caller must rewind or
 * start over with the parser. readCompact() and compactContainer() call each other to check nested
 * text without building a tree.
 */
#include "server/http/json_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace corvalind::server {

// With false the base throws nothing on a parse error: it records the error, and is_errored()
// tells of it afterwards.
DepthLimitedBuilder::DepthLimitedBuilder(Json &result, int maxDepth)
    : Base(result, false)
    , m_maxDepth(maxDepth)
{ }

bool DepthLimitedBuilder::number_unsigned(Json::number_unsigned_t value)
{
    // 9223372036854775807 stays an integer; 9223372036854775808, one more, becomes a double.
    if (value > Json::number_unsigned_t(std::numeric_limits<Json::number_integer_t>::max()))
        return Base::number_float(Json::number_float_t(value), {});
    return Base::number_unsigned(value);
}

// Undoes the step enter() made in start_object(), so the counter holds the open containers and not
// those seen so far: [{},{}] reaches 2, not 3.
bool DepthLimitedBuilder::end_object()
{
    --m_depth;
    return Base::end_object();
}

// Arrays and objects share the one counter: [{"a":[]}] reaches 3.
bool DepthLimitedBuilder::end_array()
{
    --m_depth;
    return Base::end_array();
}

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool inRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the well-formed UTF-8 sequence that starts at `at` (a byte of 0x80 or more), 0 when it is not one:
// no overlong forms, no surrogates, nothing past U+10FFFF, as the parser's own lexer checks.
qsizetype utf8Length(QByteArrayView text, qsizetype at)
{
    // A byte past the end reads as 0, which is in none of the ranges below, so a sequence cut off
    // by the end of the text fails without a check of its own.
    const auto byte = [&](qsizetype i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0; };
    const unsigned char lead = byte(0);
    const auto tail = [&](qsizetype i) { return inRange(byte(i), 0x80, 0xBF); };
    // 0xC0 and 0xC1 are left out: they could only spell characters below 0x80, which take one
    // byte.
    if (inRange(lead, 0xC2, 0xDF))
        return tail(1) ? 2 : 0;
    // A second byte below 0xA0 would spell a character below U+0800, which fits in two bytes.
    if (lead == 0xE0)
        return inRange(byte(1), 0xA0, 0xBF) && tail(2) ? 3 : 0;
    if (inRange(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF)
        return tail(1) && tail(2) ? 3 : 0;
    // From 0xA0 on, the second byte would spell the surrogates U+D800 to U+DFFF.
    if (lead == 0xED)
        return inRange(byte(1), 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (lead == 0xF0)
        return inRange(byte(1), 0x90, 0xBF) && tail(2) && tail(3) ? 4 : 0;
    if (inRange(lead, 0xF1, 0xF3))
        return tail(1) && tail(2) && tail(3) ? 4 : 0;
    // F4 8F BF BF is U+10FFFF, the last character; a second byte of 0x90 would start at U+110000.
    if (lead == 0xF4)
        return inRange(byte(1), 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

// What a one-character escape stands for; 0 for \u and anything else.
char unescaped(char c)
{
    switch (c) {
    case '"':
    case '\\':
    case '/':
        return c;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Integers of up to 18 digits are exact in 64 bits; longer ones are left to the parser.
constexpr qsizetype kMaxExactDigits = 18;

} // namespace

// Moves over the whitespace for good, even when the caller then takes nothing. readWord() and
// readNumber() skip none themselves and count on this.
char JsonScanner::peek()
{
    while (m_pos < m_text.size() && isWhitespace(m_text[m_pos]))
        ++m_pos;
    return m_pos < m_text.size() ? m_text[m_pos] : 0;
}

bool JsonScanner::take(char c)
{
    // peek() answers 0 at the end, so without the second test take(0) would step past the text.
    if (peek() != c || c == 0)
        return false;
    ++m_pos;
    return true;
}

// Copies plain bytes in runs, broken only by escapes: for a\nb it appends "a", then a line feed,
// then "b". When it answers false after the opening quote, `out` is cleared or holds only some of
// the text.
bool JsonScanner::readString(std::string &out)
{
    if (!take('"'))
        return false;
    out.clear();
    const qsizetype size = m_text.size();
    qsizetype run = m_pos; // the start of the plain bytes not yet copied
    while (m_pos < size) {
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"' || c == '\\') {
            out.append(m_text.data() + run, std::size_t(m_pos - run));
            if (c == '"') {
                ++m_pos;
                return true;
            }
            const char escaped = m_pos + 1 < size ? unescaped(m_text[m_pos + 1]) : 0;
            if (escaped == 0)
                return false;
            out += escaped;
            m_pos += 2;
            run = m_pos;
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            ++m_pos;
        } else {
            // The sequence is only checked here; its bytes stay in the run and are copied with
            // their neighbours.
            const qsizetype length = utf8Length(m_text, m_pos);
            if (length == 0)
                return false;
            m_pos += length;
        }
    }
    return false;
}

// Moves only on a full match, so a caller can try one word after another from the same place. What
// follows the word is not looked at: of "truex" it takes "true" and leaves the "x" to the next
// read.
bool JsonScanner::readWord(std::string_view word)
{
    if (m_text.size() - m_pos < qsizetype(word.size()) ||
        std::memcmp(m_text.data() + m_pos, word.data(), word.size()) != 0)
        return false;
    m_pos += qsizetype(word.size());
    return true;
}

std::optional<Json> JsonScanner::readScalar()
{
    switch (peek()) {
    case 't':
        return readWord("true") ? std::optional<Json>(true) : std::nullopt;
    case 'f':
        return readWord("false") ? std::optional<Json>(false) : std::nullopt;
    case 'n':
        return readWord("null") ? std::optional<Json>(nullptr) : std::nullopt;
    default:
        return readNumber();
    }
}

// Checks JSON's grammar by hand before converting, because std::from_chars() is looser: it would
// take "007" as an integer, and "1." or ".5" as a double.
std::optional<Json> JsonScanner::readNumber()
{
    const qsizetype start = m_pos;
    const qsizetype size = m_text.size();
    const auto digits = [&] {
        const qsizetype first = m_pos;
        while (m_pos < size && isDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos - first;
    };
    if (m_pos < size && m_text[m_pos] == '-')
        ++m_pos;
    const qsizetype integerStart = m_pos;
    const qsizetype integerDigits = digits();
    // "0" and "-0" pass; "01" and a lone "-" do not.
    if (integerDigits == 0 || (integerDigits > 1 && m_text[integerStart] == '0'))
        return std::nullopt;
    bool integral = true;
    if (m_pos < size && m_text[m_pos] == '.') {
        ++m_pos;
        integral = false;
        if (digits() == 0)
            return std::nullopt;
    }
    if (m_pos < size && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        // An exponent makes a double even of a whole number: 1e2 is read as 100.0, not as the
        // integer 100.
        integral = false;
        if (m_pos < size && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        if (digits() == 0)
            return std::nullopt;
    }
    const char *first = m_text.data() + start;
    const char *last = m_text.data() + m_pos;
    if (integral) {
        if (integerDigits > kMaxExactDigits)
            return std::nullopt;
        qint64 value = 0;
        if (std::from_chars(first, last, value).ptr != last)
            return std::nullopt;
        return Json(value);
    }
    // Correctly rounded, as the parser's strtod() is; a value out of a double's range is left to the parser.
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || error != std::errc())
        return std::nullopt;
    return Json(value);
}

std::optional<QByteArrayView> JsonScanner::valueText()
{
    // The zero is tested on its own because strchr() also finds the NUL that ends its list.
    const char head = peek();
    // Whatever else starts a value here is not JSON (a byte order mark the parser would skip at a text's start).
    if (head == 0 || !(std::strchr("[{\"-tfn", head) || isDigit(head)))
        return std::nullopt;
    const qsizetype start = m_pos;
    int depth = 0;
    for (const qsizetype size = m_text.size(); m_pos < size; ++m_pos) {
        const char c = m_text[m_pos];
        if (c == '"') {
            // Brackets and commas inside a string must not count, as in {"a":"},"}. The loop stops
            // on the closing quote, and the outer loop steps over it.
            for (++m_pos; m_pos < size && m_text[m_pos] != '"'; ++m_pos) {
                // The escaped character goes with its backslash, so \" does not end the string.
                // This may step beyond the end, which the test below catches with >=.
                if (m_text[m_pos] == '\\')
                    ++m_pos;
            }
            if (m_pos >= size)
                return std::nullopt;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // This bracket closes the container the caller is reading, so it is left for the
            // caller to take.
            if (depth == 0)
                break;
            --depth;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    if (depth != 0)
        return std::nullopt;
    return m_text.sliced(start, m_pos - start);
}

// The depth is counted from this value, not from the start of the text. When the parser refuses
// the value, the scanner already stands behind it.
std::optional<Json> JsonScanner::readValue(int maxDepth)
{
    const std::optional<QByteArrayView> text = valueText();
    if (!text)
        return std::nullopt;
    return parseUntrustedJson(*text, maxDepth);
}

bool JsonScanner::takeNext(char c)
{
    if (m_pos >= m_text.size() || m_text[m_pos] != c)
        return false;
    ++m_pos;
    return true;
}

std::optional<JsonScanner::CompactValue> JsonScanner::readCompact(int maxDepth)
{
    if (m_pos >= m_text.size())
        return std::nullopt;
    switch (m_text[m_pos]) {
    case '"': {
        const std::optional<std::size_t> bytes = compactString();
        if (!bytes)
            return std::nullopt;
        return CompactValue{Json::value_t::string, *bytes};
    }
    case '{':
    case '[': {
        // Must be read before compactContainer() moves the scanner off the bracket.
        const auto type = m_text[m_pos] == '{' ? Json::value_t::object : Json::value_t::array;
        if (!compactContainer(maxDepth))
            return std::nullopt;
        return CompactValue{type, 0};
    }
    case 't':
    case 'f':
        if (!readWord("true") && !readWord("false"))
            return std::nullopt;
        return CompactValue{Json::value_t::boolean, 0};
    case 'n':
        if (!readWord("null"))
            return std::nullopt;
        return CompactValue{Json::value_t::null, 0};
    default: {
        CompactValue number;
        if (!compactNumber(number.type))
            return std::nullopt;
        return number;
    }
    }
}

namespace {

bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// Whether the text after a \u is an escape the serialiser writes: four lower-case hex digits of a character below
// 0x20 that has no letter of its own.
bool isCompactUnicodeEscape(QByteArrayView rest)
{
    // The size comes first, so that the indexing stays inside the text. A third digit of 0 or 1
    // keeps the character below 0x20.
    if (rest.size() < 4 || !rest.startsWith("00") || (rest[2] != '0' && rest[2] != '1') || !isLowerHex(rest[3]))
        return false;
    // For 001f this is 1 * 16 + 15 = 31. 000a gives 10, the line feed, which is refused since it
    // is written \n.
    const int code = (rest[2] - '0') * 16 + (isDigit(rest[3]) ? rest[3] - '0' : rest[3] - 'a' + 10);
    return std::string_view("\b\t\n\f\r").find(char(code)) == std::string_view::npos;
}

} // namespace

// Counts the decoded bytes without decoding: a\n€ between quotes gives 1 + 1 + 3 = 5. It serves
// keys too, where only success matters.
std::optional<std::size_t> JsonScanner::compactString()
{
    if (!takeNext('"'))
        return std::nullopt;
    const qsizetype size = m_text.size();
    std::size_t bytes = 0;
    while (m_pos < size) {
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return bytes;
        }
        if (c == '\\') {
            // The serialiser writes '/' as it is, and any other character below 0x20 as \u00XX.
            const char escaped = m_pos + 1 < size ? m_text[m_pos + 1] : 0;
            if (escaped == 'u') {
                // The 'u' was found inside the text, so the slice starts at its end at the latest
                // and may be empty.
                if (!isCompactUnicodeEscape(m_text.sliced(m_pos + 2)))
                    return std::nullopt;
                m_pos += 6;
            } else if (escaped != '/' && unescaped(escaped) != 0) {
                m_pos += 2;
            } else {
                return std::nullopt;
            }
            ++bytes;
        } else if (c < 0x20) {
            return std::nullopt;
        } else if (c < 0x80) {
            ++m_pos;
            ++bytes;
        } else {
            const qsizetype length = utf8Length(m_text, m_pos);
            if (length == 0)
                return std::nullopt;
            m_pos += length;
            bytes += std::size_t(length);
        }
    }
    return std::nullopt;
}

// Reads the number, writes it again and compares: 1.5 comes back the same, while 1.50 comes back
// as 1.5 and 1e2 as 100.0, so both are refused.
bool JsonScanner::compactNumber(Json::value_t &type)
{
    const qsizetype start = m_pos;
    const std::optional<Json> value = readNumber();
    if (!value)
        return false;
    const QByteArrayView written = m_text.sliced(start, m_pos - start);
    if (value->is_number_integer()) {
        type = Json::value_t::number_integer;
        // Read as 0, which the serialiser writes without the sign.
        return written != "-0";
    }
    type = Json::value_t::number_float;
    // readNumber() gives none for a value out of range, so only finite doubles get here, as
    // to_chars() requires. It writes no closing NUL, hence the length taken from `end`.
    std::array<char, 64> digits{};
    const char *end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value->get<double>());
    return written == QByteArrayView(digits.data(), end - digits.data());
}

namespace {

// Keys an object may have for readCompact() to look for one given twice; a larger object is left to the parser.
constexpr std::size_t kMaxCompactKeys = 32;

} // namespace

// Each level hands on one less: with maxDepth 1, [1] passes and [[1]] fails, as it does in
// DepthLimitedBuilder.
bool JsonScanner::compactContainer(int maxDepth)
{
    if (maxDepth <= 0)
        return false;
    const char close = m_text[m_pos] == '{' ? '}' : ']';
    ++m_pos;
    // An empty container is settled here because the loop wants an element each time round, which
    // is also what refuses [1,].
    if (takeNext(close))
        return true;
    // The parser keeps one value of a key given twice: the keys so far, as written (the compact form of a key is
    // the only one, so equal keys are written alike).
    std::array<QByteArrayView, kMaxCompactKeys> keys;
    std::size_t keyCount = 0;
    do {
        if (close == '}') {
            const qsizetype keyStart = m_pos;
            // The array is full after 32 keys, so a 33rd is refused even if it differs from all of
            // them.
            if (!compactString() || keyCount == keys.size())
                return false;
            const QByteArrayView key = textSince(keyStart);
            if (std::find(keys.begin(), keys.begin() + keyCount, key) != keys.begin() + keyCount)
                return false;
            keys[keyCount++] = key;
            if (!takeNext(':'))
                return false;
        }
        if (!readCompact(maxDepth - 1))
            return false;
    } while (takeNext(','));
    return takeNext(close);
}

bool holdsNulEscape(QByteArrayView json)
{
    constexpr QByteArrayView kEscape = "\\u0000";
    // The escape has just this one spelling, as its digits have no letter case, so a plain search
    // finds each one.
    for (qsizetype found = json.indexOf(kEscape); found >= 0; found = json.indexOf(kEscape, found + 1)) {
        // Escaped itself when an odd number of backslashes stands before it ("\\u0000" is a backslash and "u0000").
        qsizetype before = found;
        while (before > 0 && json[before - 1] == '\\')
            --before;
        // Three backslashes before u0000 leave two in front of the match: an escaped backslash,
        // then a real NUL escape.
        if ((found - before) % 2 == 0)
            return true;
    }
    return false;
}

std::optional<Json> parseUntrustedJson(QByteArrayView text, int maxDepth)
{
    Json result;
    DepthLimitedBuilder builder(result, maxDepth);
    // The two flags refuse text after the value and refuse comments. When enter() says no, parsing
    // stops and the call answers false, so `complete` covers the depth limit too.
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                          true, false);
    if (!complete || builder.is_errored())
        return std::nullopt;
    return result;
}

} // namespace corvalind::server
