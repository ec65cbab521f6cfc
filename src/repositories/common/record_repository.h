#pragma once

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "repositories/common/page_queries.h"
#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/common/search_terms.h"
#include "repositories/common/store_scope.h"
#include "repositories/common/user_message.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvalind {

inline constexpr int kWholeCollectionPageSize = appwrite::kWholeReadPageSize;

// Every document the queries match, each read as a record, page after page by cursor until a page is short
// (appwrite::forEachPage): the backend's offsets and totals stop at 5,000, a shop's collections do not.
template <class Model>
QCoro::Task<QList<Model>> collectWholeCollection(appwrite::PageRequest request, QStringList queries,
                                                 std::function<Model(const Json &)> read)
{
    QList<Model> records;
    // No reserve per page: growing to the exact size each time copies every record read so far, page after page.
    co_await appwrite::forEachPage(std::move(request), std::move(queries), [&](std::vector<Json> &page) {
        for (const Json &document : page)
            records << read(document);
    });
    co_return records;
}

// A realtime payload read as a record; a document that cannot be read gives nothing instead of a failure.
template <class Traits>
std::optional<typename Traits::Model> recordFromPayload(const Json &payload)
{
    try {
        return Traits::fromJson(payload);
    } catch (...) {
        return std::nullopt;
    }
}

// The shared machinery of a record family's backend repository over its traits:
//   using Model; static constexpr const char *collectionId;
//   static QStringList order();   the page order queries (may be empty)
//   static Model fromJson(const Json &); static Json toJson(const Model &, const QString &storeId);
// Client, database and store come from the scope; the ids are read at every call, so a repository made
// before the store was loaded works once it is.
template <class Traits>
class RecordRepository
{
public:
    using Model = typename Traits::Model;
    using Page = RecordPage<Model>;
    using Stream = RecordStream<Model>;

    explicit RecordRepository(ScopePtr scope)
        : m_scope(std::move(scope))
    { }
    ~RecordRepository() { cancelSubscription(); }
    RecordRepository(const RecordRepository &) = delete;
    RecordRepository &operator=(const RecordRepository &) = delete;

    // Closes the kept subscription, if any, and forgets it.
    void cancelSubscription()
    {
        if (m_stream) {
            m_stream->close();
            m_stream->deleteLater();
        }
        m_stream = nullptr;
    }

protected:
    appwrite::Client &client() const { return m_scope->client(); }
    const ScopePtr &scope() const { return m_scope; }
    QString databaseId() const { return m_scope->databaseId(); }
    QString storeId() const { return m_scope->storeId(); }
    static QString collection() { return QString::fromLatin1(Traits::collectionId); }

    // Opens a subscription on the collection and keeps it. A repository keeps only one: asking again
    // closes the one kept before, so no channel outlives the repository's interest in it.
    Stream *openStream()
    {
        return openStreamOn<Model>({collectionChannel(databaseId(), collection())},
                                   typename Stream::Reader(&recordFromPayload<Traits>));
    }

    // The same for a stream of other channels or values; it replaces the kept subscription all the same.
    template <class Value, class Reader>
    RecordStream<Value> *openStreamOn(const QStringList &channels, Reader reader)
    {
        cancelSubscription();
        auto *stream = new RecordStream<Value>(client().realtime().subscribe(channels), std::move(reader));
        m_stream = stream;
        return stream;
    }

    QCoro::Task<Model> getRecord(QString id)
    {
        appwrite::Databases databases(client());
        const Json document = co_await databases.getDocument(databaseId(), collection(), id);
        co_return Traits::fromJson(document);
    }

    QCoro::Task<Model> createRecord(Model model)
    {
        appwrite::Databases databases(client());
        const Json document = co_await databases.createDocument(databaseId(), collection(), QStringLiteral("unique()"),
                                                                Traits::toJson(model, storeId()));
        co_return Traits::fromJson(document);
    }

    QCoro::Task<Model> updateRecord(Model model)
    {
        appwrite::Databases databases(client());
        const Json document = co_await databases.updateDocument(databaseId(), collection(), model.id,
                                                                Traits::toJson(model, storeId()));
        co_return Traits::fromJson(document);
    }

    QCoro::Task<void> deleteRecord(QString id)
    {
        appwrite::Databases databases(client());
        co_await databases.deleteDocument(databaseId(), collection(), id);
    }

    // Any list request; every document must read as a record or the whole request fails.
    QCoro::Task<Page> listRecords(QStringList queries)
    {
        appwrite::Databases databases(client());
        const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), collection(), queries);
        co_return Page{list.total, recordsOf(list)};
    }

    static QList<Model> recordsOf(const appwrite::DocumentList &list)
    {
        QList<Model> records;
        records.reserve(qsizetype(list.documents.size()));
        for (const Json &document : list.documents)
            records << Traits::fromJson(document);
        return records;
    }

    // One page in the family's order, with the family's fixed conditions and search terms.
    QCoro::Task<Page> pageOf(PageStart start, QStringList conditions = {}, QStringList terms = {},
                             int count = kPageSize)
    {
        QStringList queries = {appwrite::Query::limit(count), appwrite::Query::offset(start.offset)};
        queries << Traits::order() << conditions;
        appendSearchTerms(queries, terms);
        co_return co_await listPage(std::move(start), std::move(queries));
    }

    // The page at `start` of a list request given as its page at an offset (see pageQueries).
    QCoro::Task<Page> listPage(PageStart start, QStringList offsetPage)
    {
        appwrite::Databases databases(client());
        const appwrite::DocumentList list = co_await readPage(databases.pagesOf(databaseId(), collection()),
                                                              std::move(start), std::move(offsetPage));
        co_return Page{list.total, recordsOf(list)};
    }

    // Every record the queries match, in their order.
    QCoro::Task<QList<Model>> everyRecord(QStringList queries)
    {
        appwrite::Databases databases(client());
        co_return co_await collectWholeCollection<Model>(databases.pagesOf(databaseId(), collection()),
                                                         std::move(queries), &Traits::fromJson);
    }

    // Every record of the family in its order, with these conditions.
    QCoro::Task<QList<Model>> wholeCollection(QStringList conditions = {})
    {
        co_return co_await everyRecord(Traits::order() << conditions);
    }

    // The first record of a request, failing when it finds none.
    QCoro::Task<Model> firstOf(QStringList queries, QString notFound)
    {
        Page page = co_await listRecords(std::move(queries));
        if (page.second.isEmpty())
            throw UserMessage(notFound);
        co_return page.second.first();
    }

private:
    ScopePtr m_scope;
    QPointer<RecordStreamBase> m_stream;
};

} // namespace corvalind
