#pragma once

#include "server/services/accounts.h"
#include "server/services/change_hub.h"
#include "server/services/public_store.h"
#include "server/services/store_mail_servers.h"
#include "server/storage/document_store.h"
#include "server/storage/reader_pool.h"

#include <QMutex>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvalind::server {

// The databases API with its access rules: a shop's database belongs to the shop's team; in the main
// database a member reaches only its own store document and its own image deletion queue entries; the
// template database is read-only; the web program's key reaches only the public view of a store with its kiosk
// on, a guest nothing. Foreign data answers 404, never 401.
class DocumentsService
{
public:
    DocumentsService(DocumentStorage &store, ChangeHub &changes);

    Json list(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
              const QStringList &queries) const;
    Json get(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
             const QString &documentId, const QStringList &queries) const;
    // Every document the queries match, in their order, as list() gives them (with its select), read page after
    // page by cursor: the service's offsets stop at 5,000, a whole collection does not. Limits, offsets and cursors
    // among the queries are the read's own. `visit` takes each document and ends the read early by answering false.
    void forEachDocument(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                         const QStringList &queries, const std::function<bool(Json &)> &visit) const;
    // How many documents a whole read of the collection visits (no cap, unlike a list's total).
    qint64 countAll(const Caller &caller, const std::string &databaseId, const std::string &collectionId) const;
    // The same, every document in one list.
    Json allDocuments(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                      const QStringList &queries = {}) const;
    // list() and get() as the JSON text of the answer, written from the stored rows.
    QByteArray listText(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                        const QStringList &queries) const;
    QByteArray getText(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                       const QString &documentId, const QStringList &queries) const;
    Json create(const Caller &caller, const std::string &databaseId, const std::string &collectionId, const Json &body);
    // The same as the JSON text of its answer, written as the row is bound; realtime hears the same text.
    QByteArray createText(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                          const Json &body);
    // The same read from the body's JSON text straight into the row, without parsing it into a document first.
    // None, with nothing done, for any body but one createText() takes as it is (it may refuse it, or the text
    // is one the scanner leaves to the parser): the caller then parses it for createText(), which tells why.
    std::optional<QByteArray> createFromText(const Caller &caller, const std::string &databaseId,
                                             const std::string &collectionId, QByteArrayView body);
    // ifUnmodifiedSince: the X-Appwrite-Timestamp value; a later stored $updatedAt gives 409.
    Json update(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                const QString &documentId, const Json &body, const std::optional<QString> &ifUnmodifiedSince);
    void remove(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                const QString &documentId, const std::optional<QString> &ifUnmodifiedSince);

    // A write of many documents of one collection, as the record packages need it: a document whose id the
    // collection holds is updated, any other created (an empty id makes a new one). Each is checked exactly as
    // create() or update() checks it, before anything is written; an id the list names twice is refused as a
    // taken one. A refusal throws BulkWriteError naming its position, and nothing is written. The writes share
    // the caller's transaction (or one of their own). Realtime hears one change of the collection for the whole
    // list, with the last document written: its clients reload on any change. Answers how many documents were
    // written. The list stays the caller's, to free when it suits: thousands of documents take a while to free.
    // `fresh`: the caller's transaction emptied the collection and wrote nothing into it since but the earlier
    // slices of the same records, so every document is new and an id the collection holds is one the records
    // name twice: it is refused as a taken one without the ids being looked up first.
    // A document's `prepared` row (DocumentStore::prepareRow() of its data), made ahead where that suits, saves
    // the write its checks and its row when the document is new. A document takes the `times` it brings (a
    // restored or moved one) instead of the time of the write, also one it updates.
    struct Written
    {
        QString id;
        Json data;
        std::optional<PreparedRow> prepared;
        DocumentTimes times = {};
    };
    qint64 writeMany(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                     std::vector<Written> &documents, bool fresh = false);
    // Deletes every document of a collection at once, with the access a delete needs; realtime hears one
    // deletion (of the last document) for all of them.
    void removeAll(const Caller &caller, const std::string &databaseId, const std::string &collectionId);
    // What removeAll() lets realtime hear, for documents replaced all at once by other means (a restore's tables
    // swapped in for the shop's): one deletion, of `last`, with the access a delete needs.
    void announceRemovedAll(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                            Json last);
    // Deletes the documents of those ids at once, with the access a delete needs (an id not stored is skipped);
    // realtime hears one deletion (of the last one) for all of them.
    void removeMany(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                    const std::vector<QString> &ids);

    // For tests of callers that must survive a failed write: the next create, update or delete in the
    // collection answers 500 without touching the data. Only reachable from inside the process.
    void failNextWrite(const std::string &collectionId) { m_failNextWrite.insert(collectionId); }

    // Changes written off the event loop are announced on it. While the writing thread holds a HeldChanges, only
    // the last change of each kind and collection is kept, and announced when it ends, in the order the kinds
    // came: a run of many transactions makes the clients reload once, not after each of them, and an overwrite
    // is still heard as the deletion and the creation it is.
    class HeldChanges
    {
    public:
        explicit HeldChanges(const DocumentsService &service);
        ~HeldChanges();
        HeldChanges(const HeldChanges &) = delete;
        HeldChanges &operator=(const HeldChanges &) = delete;

        void hold(ChangeEvent event);
        // The changes written into a database beside a shop's (see DocumentStore::besideOf()) are the shop's once
        // its tables took the place of the shop's; none of them was when the run wrote nothing (`to` empty).
        void moveTo(const std::string &from, const std::string &to);

    private:
        const DocumentsService &m_service;
        std::vector<ChangeEvent> m_last; // a few: one per collection and kind
        HeldChanges *m_outer;
    };

    const PublicStore &publicStore() const { return m_public; }
    // The shops' own mail servers; every write of a store passes its `customSMTP` through them.
    StoreMailServers &mailServers() { return m_mailServers; }
    const StoreMailServers &mailServers() const { return m_mailServers; }
    // list() and get() may run here, off the event loop, on reader connections of their own.
    WorkerThreads &readers() const { return *m_readers; }

private:
    enum class Operation { Read, Create, Update, Delete };
    struct Access
    {
        DatabaseInfo database;
        const Collection *collection = nullptr;
        RowFilter filter;
    };

    Access resolve(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                   Operation operation) const;
    // A create's access, id, data and permissions, every check of it passed.
    struct Creation
    {
        Access access;
        QString id;
        const Json *data; // within the body
        Json permissions;
    };
    Creation checkedCreation(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                             const Json &body);
    // Announces a document of a shop's database created as this text, which it answers.
    QByteArray announceCreated(const Access &access, const QString &documentId, const std::string &written) const;
    // `stored`: the document an update changes; none for a create.
    void checkWrite(const Caller &caller, const Access &access, const Json &data, const Json *stored) const;
    void checkTimestamp(const Access &access, const QString &documentId, const std::optional<QString> &timestamp) const;
    QStringList readTeams(const Access &access, const Json &document) const;
    Json published(ChangeEvent::Kind kind, const Access &access, const QString &documentId, Json document) const;
    void announce(ChangeEvent event) const;
    bool onAnnouncersThread() const;
    static Json applySelect(Json document, const std::optional<std::vector<std::string>> &select);
    static Json permissionsFor(const Caller &caller, const Access &access);

    void takeInjectedFailure(const std::string &collectionId);
    // An empty id or "unique()": the document gets a new one.
    static bool asksForNewId(const QString &id);
    static QString checkedNewId(const QString &id);
    static void refuseFiltered(const Access &access);
    static void requireCreateData(const Json &data);
    static void requireUpdateData(const Json &data, bool hasPermissions);
    static std::vector<SqlValue> *rowMadeAhead(Written &document, const Collection &collection);
    // A document of a write of many updated in place takes the times it brings, as a new one does; `written` is
    // what the update answered.
    void keepTimes(const Access &access, const Written &document, Json &written);

    // compileQueries() of a list, kept: a list is asked again as it was (a refresh, the same search typed on, the
    // next page and back), and reading its queries costs more than a copy of what they compile to.
    CompiledQuery compiledList(const Collection &collection, const QStringList &queries) const;
    // The access and the compiled queries of a read of one document; the queries may only select.
    std::pair<Access, CompiledQuery> pointAccess(const Caller &caller, const std::string &databaseId,
                                                 const std::string &collectionId, const QStringList &queries) const;
    Json publicGet(const std::string &databaseId, const std::string &collectionId, const QString &documentId,
                   const QStringList &queries) const;

    DocumentStorage &m_store;
    ChangeHub &m_changes;
    PublicStore m_public;
    StoreMailServers m_mailServers;
    std::unique_ptr<WorkerThreads> m_readers;
    std::unique_ptr<QObject> m_announcer; // lives on the event loop, which announces every change
    std::set<std::string> m_failNextWrite;
    mutable QMutex m_compiledMutex; // guards m_compiled: lists are read on the reader pool's threads
    mutable std::map<std::pair<const Collection *, QStringList>, CompiledQuery> m_compiled;
};

} // namespace corvalind::server
