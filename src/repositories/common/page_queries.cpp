/*
 * Rewrites the queries of an offset page for the wanted page start and runs them. pageQueries
 * builds the list of queries; readPage sends it, for a cursor start once per anchor until a
 * request succeeds, and puts an end page back into list order.
 */
#include "repositories/common/page_queries.h"

#include "appwrite/exception.h"
#include "appwrite/query.h"
#include "repositories/common/failures.h"

#include <algorithm>
#include <optional>

namespace corvalind {

// Ties the total declared in record_page.h to the client's own cap: changing only one of them
// stops the build.
static_assert(kCountedTotal == appwrite::kTotalCap);

namespace {

using appwrite::Query;

const QString kIdKey = QStringLiteral("$id");

struct OrderKey
{
    QString attribute;
    bool descending = false;
};

// Empty for a query that is not an order; pageQueries passes such a query on unchanged.
std::optional<OrderKey> orderKeyOf(const Json &query)
{
    const QString method = jsonString(query, "method");
    if (method != u"orderAsc" && method != u"orderDesc")
        return std::nullopt;
    return OrderKey{jsonString(query, "attribute"), method == u"orderDesc"};
}

QString orderQuery(const OrderKey &key, bool turned)
{
    // The inequality works as an exclusive or: a turned descending key becomes ascending, an
    // unturned one stays descending.
    return key.descending != turned ? Query::orderDesc(key.attribute) : Query::orderAsc(key.attribute);
}

} // namespace

QStringList pageQueries(const PageStart &start, const QStringList &offsetPage)
{
    const bool turned = start.from == PageStart::From::end;
    QStringList queries;
    bool orderedById = false;
    for (const QString &query : offsetPage) {
        const Json object = Query::toObject(query);
        // An offset left in would skip records counted from the cursor or from the end of the
        // list.
        if (jsonString(object, "method") == u"offset" && start.from != PageStart::From::offset)
            continue;
        if (const std::optional<OrderKey> key = orderKeyOf(object)) {
            orderedById = orderedById || key->attribute == kIdKey;
            queries << orderQuery(*key, turned);
            continue;
        }
        queries << query;
    }
    // A list that already orders by the id gets no second id key.
    if (!orderedById)
        queries << orderQuery({kIdKey, false}, turned);
    if (start.from == PageStart::From::after && !start.anchors.isEmpty())
        queries << Query::cursorAfter(start.anchors.front());
    if (start.from == PageStart::From::before && !start.anchors.isEmpty())
        queries << Query::cursorBefore(start.anchors.front());
    return queries;
}

QCoro::Task<appwrite::DocumentList> readPage(appwrite::PageRequest request, PageStart start, QStringList offsetPage)
{
    if (!start.isCursor()) {
        appwrite::DocumentList page = co_await request(pageQueries(start, offsetPage));
        // With records 1 to 60 and a limit of 25 the turned request brings 60 down to 36;
        // reversing gives 36 to 60.
        if (start.from == PageStart::From::end)
            std::reverse(page.documents.begin(), page.documents.end());
        co_return page;
    }
    for (const QString &anchor : start.anchors) {
        // pageQueries reads only the front anchor, so each attempt carries just one.
        PageStart next = start;
        next.anchors = {anchor};
        try {
            co_return co_await request(pageQueries(next, offsetPage));
        } catch (const appwrite::AppwriteException &error) {
            if (error.type() != u"general_cursor_not_found")
                throw;
        }
    }
    // An empty anchor list also ends here, without any request sent.
    throw NotFoundError(QStringLiteral("none of the records the page was to start next to exists any more"));
}

} // namespace corvalind
