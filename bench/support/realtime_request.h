#pragma once

#include "core/utils/json.h"
#include "support/test_server.h"

#include <QNetworkRequest>
#include <QUrl>

namespace corvalind::bench {

// The opening request of a bare realtime WebSocket of `session` on `channel` of the test server.
inline QNetworkRequest realtimeRequest(const testing::TestServer &server, const QString &channel,
                                       const QString &session)
{
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/realtime?project=%2&channels%5B%5D=%3")
                                     .arg(server.port())
                                     .arg(server.projectId(), channel)));
    request.setRawHeader("X-Fallback-Cookies",
                         dumpJson(Json{{"a_session_" + server.projectId().toStdString(), session.toStdString()}}));
    return request;
}

} // namespace corvalind::bench
