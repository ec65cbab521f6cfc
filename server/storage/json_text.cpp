#include "server/storage/json_text.h"

#include "core/utils/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace corvalind::server::json_text {

namespace {

// The length of the well-formed UTF-8 sequence (no overlong form, no surrogate, nothing above U+10FFFF) that starts
// with the byte at `byte`, which is 0x80 or above; 0 when there is none there.
std::size_t sequenceLength(const unsigned char *byte, const unsigned char *end)
{
    const unsigned char lead = *byte;
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - byte <= continuation || byte[1] < low || byte[1] > high)
        return 0;
    for (int i = 2; i <= continuation; ++i) {
        if (byte[i] < 0x80 || byte[i] > 0xBF)
            return 0;
    }
    return std::size_t(continuation) + 1;
}

// The escape of a byte below 0x20, a quote or a backslash, as the serialiser writes it: a letter where JSON has
// one, \u00XX otherwise.
void appendEscaped(std::string &out, unsigned char byte)
{
    static constexpr std::string_view kShort = "\b\t\n\f\r\"\\";
    static constexpr std::string_view kLetters = "btnfr\"\\";
    static constexpr std::string_view kHex = "0123456789abcdef";
    out += '\\';
    if (const std::size_t letter = kShort.find(char(byte)); letter != std::string_view::npos) {
        out += kLetters[letter];
        return;
    }
    out += "u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool needsEscape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// Whether one of the eight bytes of `block` is not printable ASCII taken as it is: below 0x20, a quote, a backslash,
// or 0x80 and above. Texts are mostly long runs of such bytes: eight at a time instead of one.
bool holdsSpecialByte(std::uint64_t block)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    // A byte below n (n at most 0x80) sets its high bit in (x - n) & ~x; a byte equal to c is one that x ^ c has
    // below 1.
    const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighBits; };
    const std::uint64_t quote = block ^ (kOnes * '"');
    const std::uint64_t backslash = block ^ (kOnes * '\\');
    return ((block & kHighBits) | below(block, 0x20) | below(quote, 1) | below(backslash, 1)) != 0;
}

bool isSpecialByte(unsigned char byte) { return byte >= 0x80 || needsEscape(byte); }

// The position of the first byte from `at` on that is not taken as it is, looked at one by one; the text's size
// when there is none.
std::size_t firstSpecialByte(std::string_view text, std::size_t at)
{
    while (at < text.size() && !isSpecialByte(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// The same, eight bytes at a time where no byte of them is special (the usual case for a whole text). Written into
// its callers: it runs for every text of every row, and most texts are short enough that the call cost more than
// the look.
[[gnu::always_inline]] inline std::size_t nextSpecialByte(std::string_view text, std::size_t at)
{
    std::uint64_t block = 0;
    for (; at + sizeof block <= text.size(); at += sizeof block) {
        std::memcpy(&block, text.data() + at, sizeof block);
        if (holdsSpecialByte(block))
            return firstSpecialByte(text, at);
    }
    if (at == text.size())
        return at;
    // Fewer bytes left than a block: they are looked at as the text's last block (a special byte before `at` in it
    // only sends the look to the bytes one by one), or with blanks after them.
    if (text.size() >= sizeof block) {
        std::memcpy(&block, text.data() + text.size() - sizeof block, sizeof block);
    } else {
        block = 0x2020202020202020ULL;
        std::memcpy(&block, text.data() + at, text.size() - at);
    }
    return holdsSpecialByte(block) ? firstSpecialByte(text, at) : text.size();
}

} // namespace

void appendString(std::string &out, std::string_view utf8)
{
    std::size_t at = nextSpecialByte(utf8, 0);
    const std::size_t start = out.size();
    if (at == utf8.size()) {
        // Most texts are taken as they are: the quotes and the text in one append, not three (each a call into the
        // library, for every value of every row).
        out.append(utf8.size() + 2, '"');
        if (!utf8.empty())
            std::memcpy(out.data() + start + 1, utf8.data(), utf8.size());
        return;
    }
    out += '"';
    const auto *end = reinterpret_cast<const unsigned char *>(utf8.data()) + utf8.size();
    std::size_t run = 0; // start of the bytes not yet written
    for (; at < utf8.size(); at = nextSpecialByte(utf8, at)) {
        const auto *byte = reinterpret_cast<const unsigned char *>(utf8.data()) + at;
        if (*byte >= 0x80) {
            const std::size_t length = sequenceLength(byte, end);
            if (length == 0) {
                // Rare (the server stores what it parsed as JSON): the serialiser's own replacement rules decide.
                out.resize(start);
                out += dumpJson(Json(std::string(utf8))).toStdString();
                return;
            }
            at += length;
            continue;
        }
        out.append(utf8.substr(run, at - run));
        appendEscaped(out, *byte);
        run = at + 1;
        at = run;
    }
    out.append(utf8.substr(run));
    out += '"';
}

void appendKey(std::string &out, std::string_view key)
{
    appendString(out, key);
    out += ':';
}

void appendInteger(std::string &out, qint64 value)
{
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), std::size_t(written.ptr - digits.data()));
}

namespace {

// Amounts with one or two decimals (most stored reals that are not whole: prices, sums) are their digits as well
// in the serialiser's shortest form, found without its search. Only below kCentsLimit in units of the last
// decimal, where each such form was compared with the serialiser's; any other value is left to it.
constexpr qint64 kCentsLimit = qint64(1) << 20;

bool appendCents(std::string &out, double value)
{
    if (value == 0)
        return false; // a zero's sign is the serialiser's to write
    for (const qint64 scale : {10, 100}) {
        const double units = std::nearbyint(value * double(scale));
        // Both the units and the scale are exact doubles: when their quotient is the value, the decimal text reads
        // back as it, and a shorter one would have matched at the smaller scale.
        if (std::abs(units) >= double(kCentsLimit) || units / double(scale) != value)
            continue;
        const qint64 whole = qint64(std::abs(units));
        if (value < 0)
            out += '-';
        appendInteger(out, whole / scale);
        out += '.';
        const qint64 fraction = whole % scale;
        if (scale == 100 && fraction < 10)
            out += '0';
        appendInteger(out, fraction);
        return true;
    }
    return false;
}

} // namespace

void appendReal(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        appendNull(out);
        return;
    }
    // A whole number below 10^15 (most stored amounts) is its digits and ".0" in the serialiser's form as well, and
    // its integer digits cost a fraction of the shortest form's search.
    constexpr double kPlainWhole = 1e15;
    if (std::abs(value) < kPlainWhole && value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
        appendInteger(out, qint64(value));
        out.append(".0", 2);
        return;
    }
    if (appendCents(out, value))
        return;
    // The serialiser's own shortest form that reads back as the same number ("1.0", "2.5e-07").
    std::array<char, 64> digits{};
    const char *end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), std::size_t(end - digits.data()));
}

void appendBoolean(std::string &out, bool value)
{
    if (value)
        out.append("true", 4);
    else
        out.append("false", 5);
}

void appendNull(std::string &out) { out.append("null", 4); }

namespace {

// Checks JSON text without building anything and without allocating: the columns the server stored are JSON it
// wrote itself, and a parser per column would cost more than the rest of the document.
class Checker
{
public:
    explicit Checker(std::string_view text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    { }

    // Whether the text is one JSON value; none when it is for the full parser to tell (deep nesting, escaped
    // surrogates, which must pair).
    std::optional<bool> wholeValue()
    {
        blank();
        if (!value(0))
            return m_undecided ? std::nullopt : std::optional<bool>(false);
        blank();
        return m_at == m_end;
    }

private:
    static constexpr int kDepth = 64;

    void blank()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool take(char c)
    {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool word(std::string_view expected)
    {
        if (std::size_t(m_end - m_at) < expected.size() || std::string_view(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        return true;
    }
    bool digits()
    {
        const char *start = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at > start;
    }
    bool number()
    {
        take('-');
        if (take('0')) {
            // no leading zeros
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (!take('+'))
                take('-');
            return digits();
        }
        return true;
    }
    static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    bool string()
    {
        if (!take('"'))
            return false;
        for (;;) {
            // Plain bytes are passed over eight at a time, as an answer's texts are.
            m_at += nextSpecialByte(std::string_view(m_at, std::size_t(m_end - m_at)), 0);
            if (m_at == m_end)
                return false;
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"') {
                ++m_at;
                return true;
            }
            if (byte < 0x20)
                return false;
            if (byte >= 0x80) {
                const std::size_t length = sequenceLength(reinterpret_cast<const unsigned char *>(m_at),
                                                          reinterpret_cast<const unsigned char *>(m_end));
                if (length == 0)
                    return false;
                m_at += length;
            } else if (!escape()) {
                return false;
            }
        }
    }
    // The escape whose backslash `m_at` stands on.
    bool escape()
    {
        if (++m_at == m_end)
            return false;
        const char escaped = *m_at++;
        if (escaped != 'u')
            return std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos;
        for (int i = 0; i < 4; ++i) {
            if (m_at == m_end || !isHex(*m_at++))
                return false;
        }
        if ((m_at[-4] == 'd' || m_at[-4] == 'D') &&
            std::string_view("89abcdefABCDEF").find(m_at[-3]) != std::string_view::npos) {
            m_undecided = true;
            return false;
        }
        return true;
    }
    bool value(int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
        case '[':
            return container(depth);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }
    bool container(int depth)
    {
        if (depth == kDepth) {
            m_undecided = true;
            return false;
        }
        const char close = *m_at == '{' ? '}' : ']';
        ++m_at;
        blank();
        if (take(close))
            return true;
        do {
            blank();
            if (close == '}') {
                if (!string())
                    return false;
                blank();
                if (!take(':'))
                    return false;
                blank();
            }
            if (!value(depth + 1))
                return false;
            blank();
        } while (take(','));
        return take(close);
    }

    const char *m_at;
    const char *m_end;
    bool m_undecided = false;
};

} // namespace

void appendStored(std::string &out, std::string_view json, std::string_view fallback)
{
    // A damaged column costs its own value, not the answer.
    const std::optional<bool> valid = Checker(json).wholeValue();
    if (valid ? *valid : Json::accept(json.begin(), json.end()))
        out.append(json);
    else
        out.append(fallback);
}

} // namespace corvalind::server::json_text
