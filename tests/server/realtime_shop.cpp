#include "realtime_shop.h"

#include "corvalind/backend_ids.h"

namespace corvalind::testing {

namespace {

QString conditionsPath(const TestShop &shop)
{
    return QStringLiteral("databases/%1/collections/%2/documents")
        .arg(shop.databaseId, QLatin1String(backend_ids::collection::kConditions));
}

} // namespace

std::unique_ptr<RealtimeSocket> RealtimeShopTest::openConditions(const QString &session)
{
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (!session.isEmpty())
        headers.emplace_back("X-Appwrite-Session", session.toUtf8());
    const QString channel = conditionsPath(shop).replace(u'/', u'.'); // the channel names the path with dots
    return std::make_unique<RealtimeSocket>(server.endpoint(),
                                            RealtimeSocket::channelsQuery(server.projectId(), {channel}), headers);
}

void RealtimeShopTest::createCondition(const std::string &name)
{
    const RawReply reply = http.call(
        "POST", u'/' + conditionsPath(shop), owner,
        Json{{"documentId", "unique()"},
             {"data", {{"index", 1}, {"name", name}, {"storeID", shop.storeId.toStdString()}}}});
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
}

} // namespace corvalind::testing
