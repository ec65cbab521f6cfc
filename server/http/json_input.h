#pragma once

#include "core/utils/json.h"

#include <QByteArrayView>

#include <optional>
#include <string>

namespace corvalind::server {

// Deeper nesting than this is never legitimate input: documents, queries and function bodies stay far below.
constexpr int kMaxJsonDepth = 64;

// Reads JSON that came from outside (request bodies, session carriers, realtime messages, function bodies).
// std::nullopt when the text is not JSON or nests deeper than maxDepth: a value nested without bound would be
// copied and written out recursively later. Integers beyond the signed 64-bit range become floating-point
// numbers, as the real service reads them, so an integer attribute refuses them instead of storing a wrapped value.
std::optional<Json> parseUntrustedJson(QByteArrayView text, int maxDepth = kMaxJsonDepth);

// Whether a text of the JSON text holds a NUL character, which JSON can only write as the escape \u0000 (a raw NUL
// is no JSON at all). Looks at the escapes alone: the text need not be JSON.
bool holdsNulEscape(QByteArrayView json);

// What parseUntrustedJson() reads with: the library's own tree builder with a depth counter in front of it, for a
// reader that builds less than every value it reads (Json::sax_parse calls the methods of the type it is given).
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json>
{
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    DepthLimitedBuilder(Json &result, int maxDepth);

    bool number_unsigned(Json::number_unsigned_t value);
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object();
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array();

protected:
    int depth() const { return m_depth; }
    int maxDepth() const { return m_maxDepth; }

private:
    bool enter() { return ++m_depth <= m_maxDepth; }

    int m_maxDepth;
    int m_depth = 0;
};

// Reads JSON text one token at a time, for a caller that takes the values straight where they go instead of
// building a document first. It reads only what it reads exactly as parseUntrustedJson() does: any other text
// (a \u escape, a number beyond 18 digits, text that is not JSON) answers false or none, and the caller then
// reads the whole text with parseUntrustedJson(), which gives the refusal its usual words.
class JsonScanner
{
public:
    explicit JsonScanner(QByteArrayView text)
        : m_text(text)
    { }

    // The next character after whitespace, not taken; 0 at the end.
    char peek();
    // Takes the next character after whitespace when it is `c`.
    bool take(char c);
    // Whether only whitespace is left.
    bool atEnd() { return peek() == 0; }
    // A string (the next token), decoded to its UTF-8.
    bool readString(std::string &out);
    // A number, true, false or null (the next token) as its value.
    std::optional<Json> readScalar();
    // The next value whatever it holds, read with parseUntrustedJson() at most `maxDepth` deep.
    std::optional<Json> readValue(int maxDepth);

    // What readCompact() found: the value's type as the parser reads it (number_integer for any integer), and for a
    // string its length decoded, in UTF-8 bytes.
    struct CompactValue
    {
        Json::value_t type = Json::value_t::null;
        std::size_t textBytes = 0;
    };
    // The value that starts right here (no whitespace taken) when its text is exactly what dumpJson() writes of
    // what parseUntrustedJson() reads from it, nesting at most `maxDepth` deep: no whitespace, UTF-8 as it is, only
    // the escapes the serialiser writes, each number in the form it writes, no key of an object given twice. Such
    // text can be stored as it stands. None for any other text, the scanner then standing anywhere inside it: the
    // caller goes back with rewind() and reads the value with readValue().
    std::optional<CompactValue> readCompact(int maxDepth);
    // Takes `c` when it is the very next character, whitespace not skipped.
    bool takeNext(char c);
    // Where the scanner stands, to come back to or to take the text read since.
    qsizetype position() const { return m_pos; }
    void rewind(qsizetype position) { m_pos = position; }
    QByteArrayView textSince(qsizetype position) const { return m_text.sliced(position, m_pos - position); }

private:
    std::optional<Json> readNumber();
    // The parts of readCompact(), each standing on the first character of its value.
    std::optional<std::size_t> compactString();
    bool compactNumber(Json::value_t &type);
    bool compactContainer(int maxDepth);
    bool readWord(std::string_view word);
    // The text of the next value, found by its brackets and quotes alone: parseUntrustedJson() checks it.
    std::optional<QByteArrayView> valueText();

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace corvalind::server
