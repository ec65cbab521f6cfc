/*
 * Turns the raw body of an action function into a JSON object and reads single text fields from
 * it; a malformed body gives nullopt, while a field of the wrong shape or length throws
 * OutOfBounds.
 */
#include "server/functions/function_input.h"

#include "server/http/json_input.h"

namespace corvalind::server::function_input {

OutOfBounds::OutOfBounds()
    : std::runtime_error("Die Anfrage enthält eine ungültige oder zu lange Angabe.")
{ }

std::optional<Json> parseBody(QByteArrayView text)
{
    std::optional<Json> body = parseUntrustedJson(text, kMaxDepth);
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

QString text(const Json &body, const char *key, qsizetype maxLength)
{
    const auto found = body.find(key);
    if (found == body.end())
        return {};
    // A list or object where a text belongs is never written out as text.
    if (found->is_structured())
        throw OutOfBounds();
    const QString value = jsonString(body, key);
    // The length counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (value.size() > maxLength)
        throw OutOfBounds();
    return value;
}

} // namespace corvalind::server::function_input
