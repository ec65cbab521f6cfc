#pragma once

#include "core/utils/json.h"
#include "support/test_server.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvalind::testing {

struct RawReply
{
    int status = 0;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    Json json() const;
    std::string type() const; // the error body's "type", "" when none
    QByteArray header(const QByteArray &name) const;
    std::vector<QByteArray> headerValues(const QByteArray &name) const;
};

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// Plain HTTP against the test server: no client library in between, so the wire shape itself is tested.
class RawHttp
{
public:
    explicit RawHttp(TestServer &server)
        : m_endpoint([&server] { return server.endpoint(); })
        , m_projectId(server.projectId())
    { }
    // Against a server outside this process.
    RawHttp(const QString &endpoint, const QString &projectId)
        : m_endpoint([endpoint] { return endpoint; })
        , m_projectId(projectId)
    { }
    // Against a server whose endpoint changes when it starts again.
    RawHttp(std::function<QString()> endpoint, const QString &projectId)
        : m_endpoint(std::move(endpoint))
        , m_projectId(projectId)
    { }

    RawReply send(const QByteArray &method, const QString &path, const Headers &headers = {},
                  const QByteArray &body = {});
    // path relative to the endpoint ("/account"); the project header is added.
    RawReply call(const QByteArray &method, const QString &path, const QString &session = {},
                  const Json &body = nullptr, Headers extra = {});
    // Signs in and returns the session credential (X-Fallback-Cookies value).
    QString signIn(const QString &email, const QString &password);

    // How many documents a collection's path lists, read page after page by cursor as the caller may see them; -1
    // when a page is refused.
    qint64 countDocuments(const QString &documentsPath, const QString &session);

    // "?queries[0]=…&queries[1]=…" with every value percent-encoded ('+' too).
    static QString queryString(const std::vector<Json> &queries, const QString &key = QStringLiteral("queries"));

private:
    std::function<QString()> m_endpoint;
    QString m_projectId;
    QNetworkAccessManager m_network;
};

// Where a file goes, and as whom.
struct UploadTarget
{
    QString session;
    QString bucket;
    QString fileName;
};

// A file upload to a server reached over `http` (a test's own or one started as a process).
RawReply uploadFile(RawHttp &http, const QString &projectId, const UploadTarget &target, const QByteArray &bytes,
                    const QString &fileId = QStringLiteral("unique()"), Headers extra = {});
// Uploads as the SDKs do: one request up to 5 MiB, else 5 MiB chunks with Content-Range and X-Appwrite-ID.
RawReply uploadFileChunked(RawHttp &http, const QString &projectId, const UploadTarget &target,
                           const QByteArray &bytes);

} // namespace corvalind::testing
