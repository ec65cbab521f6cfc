#pragma once

#include "core/utils/json.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <stdexcept>

namespace corvalind::server {

// What the body of a function of actions may carry. The functions read small bodies of flat fields, so
// anything beyond these bounds is refused before an action runs, and no action keeps or works on more.
namespace function_input {

inline constexpr qsizetype kMaxBodyBytes = 256 * 1024;
inline constexpr int kMaxDepth = 8;
inline constexpr qsizetype kMaxIdLength = 36; // document, store, team and database ids
inline constexpr qsizetype kMaxEmailLength = 254; // the longest address an SMTP path carries
inline constexpr qsizetype kMaxNameLength = 128; // an account's whole name, as the real service bounds it
inline constexpr qsizetype kMaxPasswordLength = 256; // as the real service bounds passwords
inline constexpr qsizetype kMaxTextLength = 1024; // any other text: names, streets, codes

// The answer's "error" for a body beyond kMaxBodyBytes.
inline constexpr const char *kBodyTooLarge = "Die Anfrage ist zu groß.";

// A field beyond its bound. The function answers it as its "error", like any refusal.
struct OutOfBounds : std::runtime_error
{
    OutOfBounds();
};

// The body as an object within kMaxDepth; none otherwise. Its size is checked before.
std::optional<Json> parseBody(QByteArrayView text);

// The field as text, as jsonString reads it ("" when absent); OutOfBounds when it holds more than maxLength
// characters.
QString text(const Json &body, const char *key, qsizetype maxLength = kMaxTextLength);
inline QString id(const Json &body, const char *key) { return text(body, key, kMaxIdLength); }

} // namespace function_input
} // namespace corvalind::server
