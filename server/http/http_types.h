#pragma once

#include "core/utils/json.h"
#include "server/http/api_error.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvalind::server {

// The service version this server speaks and reports.
inline constexpr const char *kServerVersion = "1.6.2";

// Whose request it is, as far as the server's shares go: a signed-in caller (or a program with its key), one
// signing in, or any other guest.
enum class CallerStanding { Guest, SigningIn, Member };

// Whom a request comes from, as the server found it while reading the request's head (server/http/api.h).
struct KnownCaller;

struct HttpRequest
{
    QByteArray method; // "GET", "POST", …
    QString path; // percent-encoded as sent: a segment may hold an encoded '/'
    std::vector<std::pair<QString, QString>> query; // decoded, '+' read as a blank
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress remoteAddress;
    // Left by the server's standing rule for the request's handler, which need not look the caller up again.
    std::shared_ptr<const KnownCaller> knownCaller;

    std::optional<QByteArray> header(const QByteArray &name) const; // case-insensitive
    std::optional<QString> queryValue(const QString &key) const;
    // Values of "key[]" and "key[0]", "key[1]", … in the order sent.
    QStringList queryList(const QString &key) const;
};

struct HttpResponse
{
    // A body read from a file while it is sent, so memory does not grow with the file.
    struct FileBody
    {
        QString path;
        qint64 offset = 0;
        qint64 length = 0;
    };

    int status = 200;
    QByteArray body; // unused when file is set
    std::optional<FileBody> file;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    qint64 bodyLength() const { return file ? file->length : body.size(); }

    static HttpResponse json(int status, const Json &body);
    // A body that is JSON text already.
    static HttpResponse jsonText(int status, QByteArray body);
    static HttpResponse noContent();
    static HttpResponse error(const ApiError &error);
    // The error body with a status of the transport itself (413, 431, …), which the service's own errors never
    // use: these pass unchanged.
    static HttpResponse protocolError(int status, const QString &type, const QString &message);
    HttpResponse &withHeader(QByteArray name, QByteArray value);
};

// Reads the query string of a URL the way the real service does: keys and values percent-decoded, '+' a blank.
std::vector<std::pair<QString, QString>> parseQueryString(const QByteArray &encoded);

} // namespace corvalind::server
