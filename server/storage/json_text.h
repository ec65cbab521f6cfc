#pragma once

#include <QtGlobal>

#include <string>

#include <string_view>

namespace corvalind::server {

// JSON values written as text straight into an answer (a std::string: appending to it costs far less), byte for byte as
// dumpJson() writes the same values: compact, UTF-8 as it is, control characters escaped, invalid UTF-8 replaced.
// Answers built from stored rows use them instead of building a document first and serialising it afterwards.
namespace json_text {

void appendString(std::string &out, std::string_view utf8);
// An object's key and its colon.
void appendKey(std::string &out, std::string_view key);
void appendInteger(std::string &out, qint64 value);
// Not finite: null, as the serialiser writes it.
void appendReal(std::string &out, double value);
void appendBoolean(std::string &out, bool value);
void appendNull(std::string &out);
// JSON text the server stored itself, taken as it is; `fallback` when the text is not one JSON value (a
// damaged column must not break the whole answer).
void appendStored(std::string &out, std::string_view json, std::string_view fallback);

} // namespace json_text

} // namespace corvalind::server
