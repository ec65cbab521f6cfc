/*
 * Reads values out of a request and builds the answers sent back. parseQueryString turns the raw
 * query into decoded pairs in their order of arrival, the form in which queryValue and queryList
 * search a request's query. On the answer side an ApiError goes through error, which decides what
 * the client may see, then protocolError, which shapes the body, then json, which writes it out.
 * Ready-made JSON text enters through jsonText instead.
 */
#include "server/http/http_types.h"

namespace corvalind::server {

namespace {
// A status missing from this list reaches the client as a plain 500, so a new error code must be
// added here to be seen.
bool passes(int code)
{
    static const int allowed[] = {400, 401, 402, 403, 404, 408, 409, 412, 416, 429, 451, 501, 503};
    return std::find(std::begin(allowed), std::end(allowed), code) != std::end(allowed);
}
} // namespace

// The first match wins. A header sent with an empty value still yields a value; nullopt means it
// is absent.
std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> HttpRequest::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

// Values keep the order they were sent in; the digits between the brackets are checked but never
// used for sorting.
QStringList HttpRequest::queryList(const QString &key) const
{
    // "key[]" or "key[<digits>]"
    const auto indexed = [&key](const QString &name) {
        // The length check comes first, as it keeps the at() below within the name. For key "ids",
        // "ids[12]" has 7 characters, at least 5, and leaves "12"; "ids[]" leaves nothing, which
        // passes the digit test too.
        if (name.size() < key.size() + 2 || !name.startsWith(key) || name.at(key.size()) != u'[' ||
            !name.endsWith(u']'))
            return false;
        const QStringView index = QStringView(name).sliced(key.size() + 1, name.size() - key.size() - 2);
        return std::all_of(index.begin(), index.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    QStringList values;
    for (const auto &[name, value] : query) {
        if (indexed(name))
            values.append(value);
    }
    return values;
}

namespace {

// The JSON text goes straight into the answer's body instead of into a text that is copied there afterwards.
class BodyOutput final : public nlohmann::detail::output_adapter_protocol<char>
{
public:
    // Keeps only a reference, so the byte array must outlive the writer.
    explicit BodyOutput(QByteArray &body)
        : m_body(body)
    { }
    void write_character(char c) override { m_body.append(c); }
    void write_characters(const char *text, std::size_t length) override { m_body.append(text, qsizetype(length)); }

private:
    QByteArray &m_body;
};

} // namespace

HttpResponse HttpResponse::json(int status, const Json &body)
{
    HttpResponse response;
    response.status = status;
    // As dumpJson() writes it: compact, UTF-8 as it is, invalid bytes replaced.
    nlohmann::detail::serializer<Json> writer(std::make_shared<BodyOutput>(response.body), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(body, false, false, 0);
    response.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    return response;
}

HttpResponse HttpResponse::jsonText(int status, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    return response;
}

HttpResponse HttpResponse::noContent()
{
    HttpResponse response;
    response.status = 204;
    return response;
}

// For a code that does not pass, message and type are replaced along with it, so no internal
// detail leaks out: 422 leaves as 500 "Server Error".
HttpResponse HttpResponse::error(const ApiError &error)
{
    int code = error.code();
    QString message = error.message();
    QString type = error.type();
    if (!passes(code)) {
        code = 500;
        message = QStringLiteral("Server Error");
        type = QStringLiteral("general_server_error");
    }
    return protocolError(code, type, message);
}

// Does not filter the code: it becomes both the HTTP status and the body's "code".
HttpResponse HttpResponse::protocolError(int code, const QString &type, const QString &message)
{
    Json body = Json::object();
    body["message"] = message.toStdString();
    body["code"] = code;
    body["type"] = type.toStdString();
    body["version"] = kServerVersion;
    return json(code, body);
}

// Appends without replacing, so a name given twice is held twice.
HttpResponse &HttpResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

namespace {

// One key or value of a query string: '+' a blank, then percent-decoded, read as UTF-8. Most are plain text, read
// as they are without a copy of their own.
QString decodedQueryPart(QByteArrayView part)
{
    if (!part.contains('+') && !part.contains('%'))
        return QString::fromUtf8(part);
    QByteArray bytes = part.toByteArray();
    // Must precede percent-decoding, or an encoded plus would turn into a blank: "a+b%2Bc" becomes
    // "a b+c".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

std::vector<std::pair<QString, QString>> parseQueryString(const QByteArray &encoded)
{
    std::vector<std::pair<QString, QString>> items;
    const QByteArrayView text(encoded);
    // "a=1&&b" yields a with "1", skips the empty item, then yields b with a null string.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView item = text.sliced(start, end - start);
        start = end + 1;
        if (item.isEmpty())
            continue;
        // Only the first '=' splits: "a=b=c" is key "a" with value "b=c".
        const qsizetype equals = item.indexOf('=');
        items.emplace_back(decodedQueryPart(equals < 0 ? item : item.first(equals)),
                           equals < 0 ? QString() : decodedQueryPart(item.sliced(equals + 1)));
    }
    return items;
}

} // namespace corvalind::server
