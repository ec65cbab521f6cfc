/*
 * Shared helpers for realtime tests on the shop's conditions collection: one subscribes to its
 * changes, the other causes one. Both derive their address from the same path, so the subscription
 * matches the document created.
 */
#include "realtime_shop.h"

#include "corvalind/backend_ids.h"

namespace corvalind::testing {

namespace {

// Has no leading slash, because the channel must not start with a dot; the HTTP call adds the
// slash itself.
QString conditionsPath(const TestShop &shop)
{
    return QStringLiteral("databases/%1/collections/%2/documents")
        .arg(shop.databaseId, QLatin1String(backend_ids::collection::kConditions));
}

} // namespace

// The first frame is left for the caller, and an empty session connects without a header.
std::unique_ptr<RealtimeSocket> RealtimeShopTest::openConditions(const QString &session)
{
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (!session.isEmpty())
        headers.emplace_back("X-Appwrite-Session", session.toUtf8());
    const QString channel = conditionsPath(m_shop).replace(u'/', u'.'); // the channel names the path with dots
    return std::make_unique<RealtimeSocket>(m_server.endpoint(),
                                            RealtimeSocket::channelsQuery(m_server.projectId(), {channel}), headers);
}

void RealtimeShopTest::createCondition(const std::string &name)
{
    const RawReply reply = m_http.call(
        "POST", u'/' + conditionsPath(m_shop), m_owner,
        Json{{"documentId", "unique()"},
             {"data", {{"index", 1}, {"name", name}, {"storeID", m_shop.storeId.toStdString()}}}});
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
}

} // namespace corvalind::testing
