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

private:
    std::optional<Json> readNumber();
    bool readWord(std::string_view word);
    // The text of the next value, found by its brackets and quotes alone: parseUntrustedJson() checks it.
    std::optional<QByteArrayView> valueText();

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace corvalind::server
