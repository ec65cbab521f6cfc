/*
 * Carries out what callers ask of documents: reads, single writes, bulk writes and deletions.
 * Signed-in callers pass resolve() first, which yields the database, the collection and a filter
 * on the rows they may reach; what PublicStore lets read goes through publicGet() instead. A write
 * then checks its data, goes to the store and ends in a ChangeEvent. That event is published at
 * once, after the running transaction commits, through the announcer's event loop, or when the
 * thread's HeldChanges ends. Reads and creations come in two forms, one giving a document and one
 * giving its JSON text.
 */
#include "server/services/documents_service.h"

#include "corvalind/backend_ids.h"
#include "server/http/api_error.h"
#include "server/services/store_keys.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <utility>

namespace corvalind::server {

namespace {

constexpr const char *kBlockedStatusesCollectionId = backend_ids::collection::kBlockedStatuses;

// The documents whose key holds one of the values exactly; none for no values.
RowFilter keyIn(const Collection &collection, const std::string &key, const QStringList &values)
{
    return {Condition::in(storedColumn(collection, key), std::vector<SqlValue>(values.begin(), values.end()))};
}

// A whole-collection read's page: few requests, and a page's documents still a small part of the memory.
constexpr qint64 kWholeReadPageSize = 1000;

// One reader per core: the event loop mostly waits on them.
int readerCount() { return std::clamp(QThread::idealThreadCount(), 2, 16); }

bool isMain(const DatabaseInfo &database) { return database.id == ProjectSchema::mainDatabaseId; }

// The changes the calling thread holds back (see DocumentsService::HeldChanges); none when it holds none.
thread_local DocumentsService::HeldChanges *heldChanges = nullptr;

} // namespace

// The announcer is a plain QObject and so belongs to the thread that constructs the service.
// Changes made on other threads are queued to that thread, which must run an event loop for them
// to be heard.
DocumentsService::DocumentsService(DocumentStorage &store, ChangeHub &changes)
    : m_store(store)
    , m_changes(changes)
    , m_public(store)
    , m_mailServers(store)
    , m_readers(store.readers(readerCount()))
    , m_announcer(std::make_unique<QObject>())
{ }

// Decides whether the caller may do the operation and what part of the collection it reaches. The
// steps go from the caller to the database to the collection, and the first one that fails gives
// the answer. A caller of this must hand the returned filter to the store, or look at it through
// refuseFiltered(): for the main database it is the only thing that keeps one shop's rows from
// another's members.
DocumentsService::Access DocumentsService::resolve(const Caller &caller, const std::string &databaseId,
                                                   const std::string &collectionId, Operation operation) const
{
    if (caller.isGuest())
        throw ApiError::unauthorized();
    const auto database = m_store.database(databaseId);
    if (!database)
        throw ApiError::databaseNotFound();
    Access access{*database, nullptr, {}};
    const bool write = operation != Operation::Read;

    if (database->templateId == ProjectSchema::storeTemplateId) {
        // The same answer as for a database that does not exist, so an outsider cannot find out
        // which shops' databases there are.
        if (!caller.isMemberOf(database->teamId))
            throw ApiError::databaseNotFound();
    } else if (database->id == ProjectSchema::templateDatabaseId) {
        // The published version is checked at sign-in, before a shop is known; the catalogues are staff's.
        if (caller.memberships.empty() && collectionId != ProjectSchema::publishedVersionCollectionId)
            throw ApiError::databaseNotFound();
        // Whoever got past the check above may read the template database, but no role opens it
        // for writing here.
        if (write)
            throw ApiError::unauthorized();
    } else if (!isMain(*database)) {
        // A database that is neither a shop's, the template nor the main one is answered as if it
        // did not exist.
        throw ApiError::databaseNotFound();
    }

    access.collection = m_store.collection(*database, collectionId);
    if (!access.collection)
        throw ApiError::collectionNotFound();

    if (isMain(*database)) {
        if (collectionId == ProjectSchema::storesCollectionId) {
            // Stores can be read and updated this way, but neither made nor deleted, whatever the
            // caller's role.
            if (operation == Operation::Create || operation == Operation::Delete)
                throw ApiError::unauthorized();
            // A member of teams t1 and t2 reaches the stores whose teamID is t1 or t2; a caller
            // without teams reaches none, as the list of values is empty.
            access.filter = keyIn(*access.collection, "teamID", caller.teamIds());
        } else if (collectionId == ProjectSchema::imageQueueCollectionId) {
            // Queue documents name a shop's database, not its team, so the caller's teams are
            // first turned into the ids of their databases.
            access.filter = keyIn(*access.collection, "storeSpecificDatabase",
                                  m_store.databaseIdsOfTeams(caller.teamIds()));
        } else {
            // The main database's other collections are answered as not found even though the
            // lookup above found them. One that is to be opened needs a branch here with its own
            // filter.
            throw ApiError::collectionNotFound();
        }
    }
    // Any member of the shop's team may read this collection; creating, updating and deleting in
    // it take the admin role in that team.
    if (write && collectionId == kBlockedStatusesCollectionId &&
        !caller.hasRole(database->teamId, QStringLiteral("admin")))
        throw ApiError::unauthorized();
    return access;
}

// Keys of the main database that tie a document to a shop: a member may not move them elsewhere. Of a store,
// the administrators' keys are written only by an administrator of the store's own team.
void DocumentsService::checkWrite(const Caller &caller, const Access &access, const Json &data,
                                  const Json *stored) const
{
    // For other databases the membership that resolve() checked is enough, and data that is not an
    // object has no keys to look at.
    if (!isMain(access.database) || !data.is_object())
        return;
    if (access.collection->id == ProjectSchema::storesCollectionId) {
        // The mere presence of one of these keys is refused, even with the value already stored: a
        // client that sends a whole store back must leave them out.
        for (const char *fixed : {"teamID", "storeSpecificDatabase", "storeNumber"}) {
            if (data.contains(fixed))
                throw ApiError::unauthorized();
        }
        // The role is asked in the team of the stored document, so an administrator of t1 who is a
        // plain member of t2 cannot write these keys in t2's store. Without a stored document
        // nobody counts as administrator.
        const bool admin = stored && caller.hasRole(jsonString(*stored, "teamID"), QStringLiteral("admin"));
        for (const char *key : store_keys::administratorsKeys()) {
            if (!admin && data.contains(key))
                throw ApiError::unauthorized();
        }
    } else if (access.collection->id == ProjectSchema::imageQueueCollectionId &&
               data.contains("storeSpecificDatabase")) {
        // A queue document may be given to another of the caller's own shops. A value that is not
        // a string, null included, is refused, since it would tie the document to no shop.
        const QStringList own = m_store.databaseIdsOfTeams(caller.teamIds());
        const Json &value = data["storeSpecificDatabase"];
        if (!value.is_string() || !own.contains(toQString(value.get<std::string>())))
            throw ApiError::unauthorized();
    }
}

// Cuts a document down to the selected top-level keys. Selected names the document lacks are
// passed over: a select of name and size on a document with only name gives an object with name
// alone.
Json DocumentsService::applySelect(Json document, const std::optional<std::vector<std::string>> &select)
{
    // No select and a "*" among the names both mean the whole document, while a select that is
    // present but empty gives an empty object.
    if (!select || std::find(select->begin(), select->end(), "*") != select->end())
        return document;
    Json result = Json::object();
    for (const auto &[key, value] : document.items()) {
        if (std::find(select->begin(), select->end(), key) != select->end())
            result[key] = value;
    }
    return result;
}

// A database with a team grants its rights to that team, one without to the user who writes. The
// second case reads caller.user unchecked, so resolve() must have turned guests away before.
Json DocumentsService::permissionsFor(const Caller &caller, const Access &access)
{
    // Written in UTF-8 straight away: one made per create, where formatting each through UTF-16 costs more.
    const std::string role = access.database.teamId.isEmpty() ? "user:" + caller.user->id.toStdString()
                                                              : "team:" + access.database.teamId.toStdString();
    Json permissions = Json::array();
    // For team t1 this gives read("team:t1"), update("team:t1") and delete("team:t1").
    for (const char *action : {"read", "update", "delete"})
        permissions.push_back(action + ("(\"" + role + "\")"));
    return permissions;
}

// Says whose members may hear of a change. In a shop's database that is the database's team; in
// the main database it depends on the document itself, so the document must still be whole when
// this is called.
QStringList DocumentsService::readTeams(const Access &access, const Json &document) const
{
    if (!access.database.teamId.isEmpty())
        return {access.database.teamId};
    if (access.collection->id == ProjectSchema::storesCollectionId)
        return {jsonString(document, "teamID")};
    if (access.collection->id == ProjectSchema::imageQueueCollectionId) {
        if (const auto database = m_store.database(jsonString(document, "storeSpecificDatabase").toStdString()))
            return {database->teamId};
    }
    return {};
}

Json DocumentsService::list(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                            const QStringList &queries) const
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Read);
    const CompiledQuery query = compileQueries(*access.collection, queries);
    DocumentPage page = m_store.list(access.database, *access.collection, query, access.filter);
    Json documents = Json::array();
    for (auto &document : page.documents)
        documents.push_back(applySelect(std::move(document), query.select));
    return Json{{"total", page.total}, {"documents", std::move(documents)}};
}

void DocumentsService::forEachDocument(const Caller &caller, const std::string &databaseId,
                                       const std::string &collectionId, const QStringList &queries,
                                       const std::function<bool(Json &)> &visit) const
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Read);
    CompiledQuery query = compileQueries(*access.collection, queries);
    // Whatever limit the queries set is replaced: here it is the size of one page read from the
    // store, not the number of documents visited.
    query.limit = kWholeReadPageSize;
    // Applied to each document only once the store's page is read: the cursor takes the page's last id.
    const std::optional<std::vector<std::string>> select = query.select;
    m_store.forEach(
        access.database, *access.collection, std::move(query),
        [&](Json &document) {
            // The visitor gets a document of its own, already cut down to the select, and may move
            // from it.
            Json selected = applySelect(std::move(document), select);
            return visit(selected);
        },
        access.filter);
}

qint64 DocumentsService::countAll(const Caller &caller, const std::string &databaseId,
                                  const std::string &collectionId) const
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Read);
    return m_store.countAll(access.database, *access.collection, access.filter);
}

// Gathers the whole result in memory before it returns; for a large collection forEachDocument()
// lets the caller deal with one document at a time.
Json DocumentsService::allDocuments(const Caller &caller, const std::string &databaseId,
                                    const std::string &collectionId, const QStringList &queries) const
{
    Json all = Json::array();
    forEachDocument(caller, databaseId, collectionId, queries, [&all](Json &document) {
        all.push_back(std::move(document));
        return true;
    });
    return all;
}

// The select travels to the store inside the query, so unlike list() nothing is cut down here. The
// compiled query comes from the kept ones where the same list was asked before.
QByteArray DocumentsService::listText(const Caller &caller, const std::string &databaseId,
                                      const std::string &collectionId, const QStringList &queries) const
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Read);
    const CompiledQuery query = compiledList(*access.collection, queries);
    return m_store.listText(access.database, *access.collection, query, access.filter);
}

// Returns a copy, so another thread that empties the memory cannot take the query away while the
// caller still uses it.
CompiledQuery DocumentsService::compiledList(const Collection &collection, const QStringList &queries) const
{
    // The collection counts by its address and the queries by their exact text and order: the same
    // two queries the other way round are compiled and kept a second time. A Collection must
    // therefore keep its address and its meaning as long as the entries live.
    auto key = std::make_pair(&collection, queries);
    {
        QMutexLocker lock(&m_compiledMutex);
        if (const auto known = m_compiled.find(key); known != m_compiled.end())
            return known->second;
    }
    // Queries that do not compile throw here and are not kept.
    CompiledQuery query = compileQueries(collection, queries);
    // Any caller may send new lists: the memory stays bounded, and starts over when it is full.
    constexpr std::size_t kKnownLists = 1000;
    // The lock was not held while compiling, so two threads may have compiled the same list
    // meanwhile. The second emplace() then leaves the first entry in place, and each thread
    // returns its own equal query.
    QMutexLocker lock(&m_compiledMutex);
    if (m_compiled.size() >= kKnownLists)
        m_compiled.clear();
    m_compiled.emplace(std::move(key), query);
    return query;
}

Json DocumentsService::publicGet(const std::string &databaseId, const std::string &collectionId,
                                 const QString &documentId, const QStringList &queries) const
{
    // Anything but the main database's stores is refused before it is looked up, so the answer
    // does not tell whether it exists.
    if (databaseId != ProjectSchema::mainDatabaseId || collectionId != ProjectSchema::storesCollectionId)
        throw ApiError::unauthorized();
    // Needs the main database and its stores collection to be present in the store; neither lookup
    // is checked.
    const DatabaseInfo database = *m_store.database(databaseId);
    const CompiledQuery query = compileQueries(*m_store.collection(database, collectionId), queries);
    // The document is named by its id, so a condition or a cursor has nothing to choose from and
    // is refused rather than ignored.
    if (!query.condition.isAlways() || query.cursor)
        throw ApiError::invalidQuery(QStringLiteral("Only select queries are allowed here."));
    auto view = m_public.view(documentId);
    if (!view)
        throw ApiError::documentNotFound();
    // The select works on the public view, so it can narrow what a visitor sees but cannot bring
    // back a key the view left out.
    return applySelect(std::move(*view), query.select);
}

// What get() and getText() share: the access comes first, so a caller without it hears that before
// any fault in its queries.
std::pair<DocumentsService::Access, CompiledQuery> DocumentsService::pointAccess(const Caller &caller,
                                                                                 const std::string &databaseId,
                                                                                 const std::string &collectionId,
                                                                                 const QStringList &queries) const
{
    Access access = resolve(caller, databaseId, collectionId, Operation::Read);
    CompiledQuery query = compileQueries(*access.collection, queries);
    if (!query.condition.isAlways() || query.cursor)
        throw ApiError::invalidQuery(QStringLiteral("Only select queries are allowed here."));
    return {std::move(access), std::move(query)};
}

Json DocumentsService::get(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                           const QString &documentId, const QStringList &queries) const
{
    // Asked before resolve(), which refuses a guest outright.
    if (PublicStore::mayRead(caller))
        return publicGet(databaseId, collectionId, documentId, queries);
    const auto [access, query] = pointAccess(caller, databaseId, collectionId, queries);
    // The filter goes into the lookup, so another shop's document in the main database is answered
    // as not found, just like an id that does not exist.
    auto document = m_store.get(access.database, *access.collection, documentId, access.filter);
    if (!document)
        throw ApiError::documentNotFound();
    return applySelect(std::move(*document), query.select);
}

QByteArray DocumentsService::getText(const Caller &caller, const std::string &databaseId,
                                     const std::string &collectionId, const QString &documentId,
                                     const QStringList &queries) const
{
    if (PublicStore::mayRead(caller))
        return dumpJson(publicGet(databaseId, collectionId, documentId, queries));
    const auto [access, query] = pointAccess(caller, databaseId, collectionId, queries);
    // The store applies the select while it makes the text; cutting the document down here would
    // mean parsing it again.
    auto text = m_store.getText(access.database, *access.collection, documentId, access.filter, query.select);
    if (!text)
        throw ApiError::documentNotFound();
    return std::move(*text);
}

// What create() and createText() check before they write. The result points into `body` for its
// data, so the body must outlive the Creation.
DocumentsService::Creation DocumentsService::checkedCreation(const Caller &caller, const std::string &databaseId,
                                                             const std::string &collectionId, const Json &body)
{
    Access access = resolve(caller, databaseId, collectionId, Operation::Create);
    if (!body.is_object() || !body.contains("documentId") || !body["documentId"].is_string())
        throw ApiError::argumentInvalid(QStringLiteral("Param \"documentId\" is not optional."));
    // An empty id or "unique()" is replaced by a new id here; the writes and the event must use
    // this id, not the body's.
    QString id = checkedNewId(toQString(body["documentId"].get<std::string>()));
    // Read in place: a copy of the data would cost a whole document's worth of allocations.
    static const Json kNoData;
    // A body without "data" gets the null value, which requireCreateData() refuses as missing
    // data.
    const auto given = body.find("data");
    const Json &data = given != body.end() ? *given : kNoData;
    requireCreateData(data);
    checkWrite(caller, access, data, nullptr);
    // Taken after the checks, so a request that is refused anyway does not use up the failure
    // meant for the next write.
    takeInjectedFailure(access.collection->id);
    Json permissions = permissionsFor(caller, access);
    return {std::move(access), std::move(id), &data, std::move(permissions)};
}

Json DocumentsService::create(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                              const Json &body)
{
    const Creation creation = checkedCreation(caller, databaseId, collectionId, body);
    const Access &access = creation.access;
    Json document = m_store.create(access.database, *access.collection, creation.id, *creation.data,
                                   creation.permissions);
    return published(ChangeEvent::Kind::Create, access, creation.id, std::move(document));
}

QByteArray DocumentsService::createText(const Caller &caller, const std::string &databaseId,
                                        const std::string &collectionId, const Json &body)
{
    const Creation creation = checkedCreation(caller, databaseId, collectionId, body);
    const Access &access = creation.access;
    // A main database's document names the shop that may read it in its keys: made as a document.
    if (access.database.teamId.isEmpty())
        return dumpJson(published(
            ChangeEvent::Kind::Create, access, creation.id,
            m_store.create(access.database, *access.collection, creation.id, *creation.data, creation.permissions)));
    // From here on the database has a team, which announceCreated() relies on when it names the
    // readers.
    const std::string written = m_store.createText(access.database, *access.collection, creation.id, *creation.data,
                                                   creation.permissions);
    return announceCreated(access, creation.id, written);
}

// Tells of a document that exists only as text. The event's `document` stays null and its text
// stands in, so nothing is parsed unless a listener needs the values. The database must have a
// team, as no key of the document is looked at to find one.
QByteArray DocumentsService::announceCreated(const Access &access, const QString &documentId,
                                             const std::string &written) const
{
    QByteArray text(written.data(), qsizetype(written.size()));
    ChangeEvent event{ChangeEvent::Kind::Create,
                      access.database.id,
                      access.collection->id,
                      documentId.toStdString(),
                      Json(),
                      QStringList{access.database.teamId},
                      text};
    // Held changes come first: inside a HeldChanges scope nothing may be heard before the scope
    // ends.
    if (heldChanges)
        heldChanges->hold(std::move(event));
    else
        announce(std::move(event));
    return text;
}

namespace {

// A create's body as read from its text: the id asked for and the data's values.
struct CreateBody
{
    QString documentId;
    ReadValues data;
};

// None for a body that is not a create's with both its keys once, or that either reader leaves to the parser.
std::optional<CreateBody> readCreateBody(const Collection &collection, QByteArrayView body)
{
    // Reads the body once from front to back without building a JSON document. Giving up costs
    // only the time spent, as nothing has been written yet.
    JsonScanner text(body);
    if (!text.take('{'))
        return std::nullopt;
    std::optional<std::string> documentId;
    std::optional<ReadValues> data;
    std::string key;
    do {
        if (!text.readString(key) || !text.take(':'))
            return std::nullopt;
        // The two keys may come in either order. Any other key has its value read over and
        // dropped, so it does not stop the quick way unless the value cannot be read.
        if (key == "documentId") {
            if (documentId || !text.readString(documentId.emplace()))
                return std::nullopt;
        } else if (key == "data") {
            // The data's values nest two levels below the body's top.
            if (data || !(data = DocumentStore::readNew(collection, text, kMaxJsonDepth - 2)))
                return std::nullopt;
        } else if (!text.readValue(kMaxJsonDepth - 1)) {
            return std::nullopt;
        }
    } while (text.take(','));
    // Text after the closing brace, or a body that lacks one of the two keys, also goes to the
    // parser, which then words the refusal.
    if (!text.take('}') || !text.atEnd() || !documentId || !data)
        return std::nullopt;
    return CreateBody{toQString(*documentId), std::move(*data)};
}

} // namespace

// The quick way to create in a shop's database. An empty result is no failure: it means that
// nothing was written and the request should go through the parsed body and createText(), which
// repeats the checks and gives the proper error. Errors found after the body was read are thrown.
std::optional<QByteArray> DocumentsService::createFromText(const Caller &caller, const std::string &databaseId,
                                                           const std::string &collectionId, QByteArrayView body)
{
    // A refusal of the access waits for the body: a body that is not JSON is refused before it.
    std::optional<Access> access;
    try {
        access = resolve(caller, databaseId, collectionId, Operation::Create);
    } catch (const ApiError &) {
        return std::nullopt;
    }
    // The main database's documents are checked and published as documents; an injected failure is createText()'s.
    if (isMain(access->database) || access->database.teamId.isEmpty() ||
        m_failNextWrite.count(access->collection->id) != 0)
        return std::nullopt;
    std::optional<CreateBody> read = readCreateBody(*access->collection, body);
    if (!read)
        return std::nullopt;
    // checkWrite() is not needed here, since it looks only at the main database, which was turned
    // away above. An invalid id throws instead of falling back, as the parsed way would refuse it
    // too.
    const QString id = checkedNewId(read->documentId);
    const std::string written = m_store.createText(access->database, *access->collection, id, std::move(read->data),
                                                   permissionsFor(caller, *access));
    return announceCreated(*access, id, written);
}

bool DocumentsService::asksForNewId(const QString &id) { return id.isEmpty() || id == u"unique()"; }

QString DocumentsService::checkedNewId(const QString &id)
{
    if (asksForNewId(id))
        return DocumentStore::uniqueId();
    // Only the form of a given id is checked, not whether a document already has it.
    if (!DocumentStore::isValidId(id))
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `documentId` param: Parameter must contain at most 36 "
                                                       "chars. Valid chars are a-z, A-Z, 0-9, period, "
                                                       "hyphen, and underscore. Can't start with a special char"));
    return id;
}

// Refuses only data that counts as missing: null, a string or an empty object. An array or a
// number is not refused at this point.
void DocumentsService::requireCreateData(const Json &data)
{
    if (data.is_string() || (data.is_object() && data.empty()) || data.is_null())
        throw ApiError(400, QStringLiteral("document_missing_data"),
                       QStringLiteral("The document data is missing. Try again with document data populated"));
}

void DocumentsService::requireUpdateData(const Json &data, bool hasPermissions)
{
    if (!data.is_object())
        throw ApiError::invalidStructure(QStringLiteral("The document data must be an object."));
    // An empty object passes when the request brings permissions. Bulk writes bring none, so there
    // it is always refused.
    if (data.empty() && !hasPermissions)
        throw ApiError(400, QStringLiteral("document_missing_payload"),
                       QStringLiteral("The document data and permissions are missing. You must provide either document "
                                      "data or permissions to be updated."));
}

// A collection whose rows the caller reaches only in part (the main database's) is written one document at a
// time: the writes of many look at whole tables.
void DocumentsService::refuseFiltered(const Access &access)
{
    // For a shop's database resolve() sets no filter, so this lets its collections through.
    if (!access.filter.condition.isAlways())
        throw ApiError::unauthorized();
}

// The row made ahead of a new document, when it was made for that collection; throws what its making found wrong
// with the data, as validateNew() would.
std::vector<SqlValue> *DocumentsService::rowMadeAhead(Written &document, const Collection &collection)
{
    // The row is tied to the collection by address. One made for another collection is ignored,
    // and the caller then validates the data itself.
    if (!document.prepared || document.prepared->collection != &collection)
        return nullptr;
    if (document.prepared->refusal)
        throw *document.prepared->refusal;
    // Points into `document`, which must stay where it is until the row is written.
    return &document.prepared->values;
}

// Writes a mixed list of new and known documents in three stages: check them all, write them in
// one transaction, tell of one change. A failure in the first two leaves nothing written and names
// the document's position in the list. With `fresh` the caller vouches that no listed id is stored
// yet, and no id is looked up.
qint64 DocumentsService::writeMany(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                                   std::vector<Written> &documents, bool fresh)
{
    // The list may hold both kinds of write, so both must be allowed; the first result is dropped,
    // as the two differ only in what they permit.
    resolve(caller, databaseId, collectionId, Operation::Update);
    const Access access = resolve(caller, databaseId, collectionId, Operation::Create);
    refuseFiltered(access);
    std::vector<QString> ids;
    for (const Written &document : documents) {
        if (!document.id.isEmpty() && !fresh)
            ids.push_back(document.id);
    }
    const std::set<QString> present = m_store.existingIds(access.database, *access.collection, ids);
    std::vector<NewDocument> created;
    std::vector<std::size_t> createdAt; // each created document's position in the list
    std::vector<std::size_t> updated;
    // An id the list names twice would leave one document holding whichever came last, though both counted
    // as written.
    std::set<QString> listed;
    // Checked in the list's order, as one write after the other would be.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        Written &document = documents[i];
        try {
            // The list a, b, a fails at position 2. Requests for a new id may repeat, since each
            // gets an id of its own.
            if (!asksForNewId(document.id) && !listed.insert(document.id).second)
                throw ApiError::documentAlreadyExists();
            if (present.count(document.id)) {
                requireUpdateData(document.data, false);
                checkWrite(caller, access, document.data, nullptr);
                DocumentStore::validateData(*access.collection, document.data);
                updated.push_back(i);
                continue;
            }
            // Written back into the caller's list, which is how the caller learns the ids made
            // here.
            document.id = checkedNewId(document.id);
            requireCreateData(document.data);
            checkWrite(caller, access, document.data, nullptr);
            std::vector<SqlValue> *row = rowMadeAhead(document, *access.collection);
            if (!row)
                DocumentStore::validateNew(*access.collection, document.data);
            // Holds pointers to the data, the row and the times inside `documents`, so the list
            // must not grow, shrink or be reordered before the transaction is over.
            created.push_back({document.id, &document.data, row, document.times.empty() ? nullptr : &document.times});
            createdAt.push_back(i);
        } catch (const ApiError &error) {
            throw BulkWriteError(i, error);
        }
    }
    if (documents.empty())
        return 0;
    takeInjectedFailure(access.collection->id);
    Json last;
    m_store.transaction([&] {
        std::optional<Json> createdLast;
        try {
            createdLast = m_store.createMany(access.database, *access.collection, created,
                                             permissionsFor(caller, access));
        } catch (const BulkWriteError &error) {
            // The store counts within the created documents only. For an update followed by two
            // new ones createdAt is 1, 2, so the store's index 1 becomes position 2 in the
            // caller's list.
            throw BulkWriteError(createdAt.at(error.index()), error);
        }
        for (std::size_t i : updated) {
            last = m_store.update(access.database, *access.collection, documents[i].id, documents[i].data,
                                  std::nullopt);
            keepTimes(access, documents[i], last);
        }
        // The event carries the list's last document, whichever way it was written. With a new
        // document and then an update, updated.back() is 1 and equals 2 - 1, so the updated one
        // stays; the other way round it is 0 and the last created one is taken.
        if (updated.empty() || updated.back() != documents.size() - 1)
            last = std::move(*createdLast);
    });
    const QString lastId = jsonString(last, "$id");
    // One event stands for the whole list. Its kind is Create as soon as one document was new,
    // even if the document it carries was updated.
    published(created.empty() ? ChangeEvent::Kind::Update : ChangeEvent::Kind::Create, access, lastId, std::move(last));
    return qint64(documents.size());
}

// Puts the times given with an updated document in place of those the update set. New documents
// need no such step, as their times go to createMany(). The same texts are put into `written`, so
// the event agrees with what is stored.
void DocumentsService::keepTimes(const Access &access, const Written &document, Json &written)
{
    if (document.times.empty())
        return;
    m_store.setTimes(access.database, *access.collection, document.id, document.times);
    if (document.times.created)
        written["$createdAt"] = document.times.created->text;
    if (document.times.updated)
        written["$updatedAt"] = document.times.updated->text;
}

void DocumentsService::removeAll(const Caller &caller, const std::string &databaseId, const std::string &collectionId)
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Delete);
    refuseFiltered(access);
    takeInjectedFailure(access.collection->id);
    std::optional<Json> last = m_store.removeAll(access.database, *access.collection);
    // No last document means there was nothing to delete, and so no change to tell of.
    if (!last)
        return;
    const QString lastId = jsonString(*last, "$id");
    published(ChangeEvent::Kind::Delete, access, lastId, std::move(*last));
}

// Deletes nothing itself: it is for a caller that has emptied the collection another way and still
// holds its last document.
void DocumentsService::announceRemovedAll(const Caller &caller, const std::string &databaseId,
                                          const std::string &collectionId, Json last)
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Delete);
    const QString lastId = jsonString(last, "$id");
    published(ChangeEvent::Kind::Delete, access, lastId, std::move(last));
}

void DocumentsService::removeMany(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                                  const std::vector<QString> &ids)
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Delete);
    refuseFiltered(access);
    takeInjectedFailure(access.collection->id);
    std::optional<Json> last;
    // All the ids go in one transaction, so an error part way brings back those already removed.
    m_store.transaction([&] {
        for (const QString &id : ids) {
            // Read before it is removed, because the event carries its last state. Ids that are
            // not stored are passed over without an error, and only the last document found is
            // told of.
            std::optional<Json> document = m_store.get(access.database, *access.collection, id, access.filter);
            if (!document)
                continue;
            m_store.remove(access.database, *access.collection, id);
            last = std::move(document);
        }
    });
    if (!last)
        return;
    const QString lastId = jsonString(*last, "$id");
    published(ChangeEvent::Kind::Delete, access, lastId, std::move(*last));
}

// The mark works once: erasing it makes this write fail and lets the next one to the same
// collection through.
void DocumentsService::takeInjectedFailure(const std::string &collectionId)
{
    if (m_failNextWrite.erase(collectionId) > 0)
        throw ApiError(500, QStringLiteral("general_unknown"), QStringLiteral("Injected write failure."));
}

void DocumentsService::checkTimestamp(const Access &access, const QString &documentId,
                                      const std::optional<QString> &timestamp) const
{
    if (!timestamp)
        return;
    const auto limit = datetimeMs(*timestamp);
    if (!limit)
        throw ApiError::argumentInvalid(QStringLiteral("Invalid X-Appwrite-Timestamp header value."));
    const auto stored = m_store.updatedMs(access.database, *access.collection, documentId);
    // Only a strictly newer document conflicts: with a limit of 1000 ms, one stored at 1000 passes
    // and one at 1001 is refused. A document without a stored time passes too.
    if (stored && *stored > *limit)
        throw ApiError(409, QStringLiteral("document_update_conflict"),
                       QStringLiteral("Remote document is newer than local."));
}

Json DocumentsService::update(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                              const QString &documentId, const Json &body,
                              const std::optional<QString> &ifUnmodifiedSince)
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Update);
    // The write below takes no filter, so this read is what keeps a caller from updating another
    // shop's document. It also gives checkWrite() the team the store belongs to now.
    const std::optional<Json> stored = m_store.get(access.database, *access.collection, documentId, access.filter);
    if (!stored)
        throw ApiError::documentNotFound();
    // A body that is not an object becomes null and is refused as invalid; an object without
    // "data" becomes an empty object, which passes only together with permissions.
    Json data = body.is_object() ? body.value("data", Json::object()) : Json();
    const bool hasPermissions = body.is_object() && body.contains("permissions") && body["permissions"].is_array();
    requireUpdateData(data, hasPermissions);
    checkWrite(caller, access, data, &*stored);
    checkTimestamp(access, documentId, ifUnmodifiedSince);
    takeInjectedFailure(access.collection->id);
    Json document;
    m_store.transaction([&] {
        // seal() must have had a store's data before the store writes it, and shares the update's
        // transaction.
        if (isMain(access.database) && access.collection->id == ProjectSchema::storesCollectionId)
            m_mailServers.seal(documentId, data);
        document = m_store.update(access.database, *access.collection, documentId, data, std::nullopt);
    });
    return published(ChangeEvent::Kind::Update, access, documentId, std::move(document));
}

void DocumentsService::remove(const Caller &caller, const std::string &databaseId, const std::string &collectionId,
                              const QString &documentId, const std::optional<QString> &ifUnmodifiedSince)
{
    const Access access = resolve(caller, databaseId, collectionId, Operation::Delete);
    // Read through the filter for two reasons: the removal itself takes none, and the event needs
    // the document's last state.
    const auto document = m_store.get(access.database, *access.collection, documentId, access.filter);
    if (!document)
        throw ApiError::documentNotFound();
    checkTimestamp(access, documentId, ifUnmodifiedSince);
    takeInjectedFailure(access.collection->id);
    m_store.remove(access.database, *access.collection, documentId);
    published(ChangeEvent::Kind::Delete, access, documentId, std::move(*document));
}

// The event carries the document on loan: a write answers with it, and copying a whole document per write
// costs as much as building it. Only an event that outlives this call (held, waiting for its commit, or announced
// on another thread) takes a copy of its own.
Json DocumentsService::published(ChangeEvent::Kind kind, const Access &access, const QString &documentId,
                                 Json document) const
{
    // Must come before the document is moved into the event, since for the main database the teams
    // are read from its keys.
    QStringList teams = readTeams(access, document);
    ChangeEvent event{kind,
                      access.database.id,
                      access.collection->id,
                      documentId.toStdString(),
                      std::move(document),
                      std::move(teams)};
    // Only when nothing defers the event do the listeners run inside this call; the document can
    // then be moved back out as the answer without a copy.
    if (!heldChanges && onAnnouncersThread() && !m_store.inTransaction()) {
        m_changes.publish(event);
        return std::move(event.document);
    }
    Json answer = event.document;
    if (heldChanges)
        heldChanges->hold(std::move(event));
    else
        announce(std::move(event));
    return answer;
}

bool DocumentsService::onAnnouncersThread() const { return QThread::currentThread() == m_announcer->thread(); }

void DocumentsService::announce(ChangeEvent event) const
{
    if (onAnnouncersThread()) {
        // Written inside a caller's transaction (a booking): heard once that committed, never when it rolled back.
        if (m_store.inTransaction())
            m_store.afterCommit([this, event = std::move(event)] { m_changes.publish(event); });
        else
            m_changes.publish(event);
        return;
    }
    // The event is captured by value because it runs after this call has returned. With the
    // announcer as context, calls still waiting when it is destroyed are dropped by Qt.
    QMetaObject::invokeMethod(
        m_announcer.get(), [this, event = std::move(event)] { m_changes.publish(event); }, Qt::QueuedConnection);
}

// Makes itself the thread's current holder and remembers the one before, so scopes may nest. They
// must end in reverse order and on the thread that opened them, since the pointer is per thread.
DocumentsService::HeldChanges::HeldChanges(const DocumentsService &service)
    : m_service(service)
    , m_outer(std::exchange(heldChanges, this))
{ }

DocumentsService::HeldChanges::~HeldChanges()
{
    // The outer scope is put back before the changes go out. They are announced directly, not
    // handed to that outer scope, so an inner scope's changes do not wait for it.
    heldChanges = m_outer;
    for (ChangeEvent &event : m_last)
        m_service.announce(std::move(event));
}

// Rewrites held changes made in one database as if they had been made in another. An empty `to`
// drops them instead, so they are not heard when the scope ends.
void DocumentsService::HeldChanges::moveTo(const std::string &from, const std::string &to)
{
    std::erase_if(m_last, [&](const ChangeEvent &event) { return to.empty() && event.databaseId == from; });
    for (ChangeEvent &event : m_last) {
        if (event.databaseId != from)
            continue;
        event.databaseId = to;
        // The id also stands inside the text, so the text is parsed and then cleared: were it
        // kept, text() would go on giving the old id.
        if (!event.documentText.isNull()) {
            event.document = parseJson(event.documentText);
            event.documentText = QByteArray();
        }
        if (event.document.is_object() && event.document.contains("$databaseId"))
            event.document["$databaseId"] = to;
    }
}

// Keeps only the latest change for each kind, database and collection: creating 500 documents in
// one collection leaves a single event with the 500th. A deletion there is held beside it, as its
// kind differs. Listeners thus learn that a collection changed, not of each document.
void DocumentsService::HeldChanges::hold(ChangeEvent event)
{
    const auto same = std::find_if(m_last.begin(), m_last.end(), [&](const ChangeEvent &held) {
        return held.kind == event.kind && held.databaseId == event.databaseId &&
            held.collectionId == event.collectionId;
    });
    if (same != m_last.end())
        *same = std::move(event);
    else
        m_last.push_back(std::move(event));
}

} // namespace corvalind::server
