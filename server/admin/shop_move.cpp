/*
 * Moves one shop between servers by way of a folder: a file of JSON lines for each collection,
 * copies of the file contents, and a manifest with the accounts, file records and secrets.
 * exportShop writes the manifest last, so its presence marks a finished export. importShop reads
 * it, checks that the target holds nothing of the shop yet, and writes the records in one storage
 * transaction. Both directions use the same list of parts and the same table descriptions, which
 * therefore have to agree on both servers. Refusals are thrown as ShopMoveRefusal.
 */
#include "server/admin/shop_move.h"

#include "server/server_app.h"
#include "server/shared_database.h"
#include "server/storage/document_store.h"
#include "server/storage/side_table.h"
#include "server/storage/sqlite_account_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <sys/stat.h>

#include <memory>

namespace corvalind::server {

namespace {

// Compared as a whole by readManifest. A change to the folder's layout needs a new value here, or
// an older export would be read as if it had the new layout.
constexpr const char *kFormat = "corvalind-shop/1";
constexpr const char *kManifestName = "shop.json";
// Serves both directions: as the limit of the export's queries and as the largest number of
// documents the import hands to one createMany.
constexpr qint64 kBatchSize = 1000;

// Marked noreturn so that a function with a result, such as shopOfNumber, may end on a refusal
// without a return statement.
[[noreturn]] void refuse(const QString &why) { throw ShopMoveRefusal(why.toStdString()); }

// Both kinds of store, through the same connection as the documents, so an import's accounts and files' records
// commit with its documents.
std::unique_ptr<AccountStore> accountStoreOf(CorvalindServer &server)
{
    if (server.sharesDatabase())
        return server.shared().accountStore();
    return std::make_unique<SqliteAccountStore>(server.database());
}

std::unique_ptr<FileStore> fileStoreOf(CorvalindServer &server)
{
    if (server.sharesDatabase())
        return server.shared().fileStore();
    return std::make_unique<SqliteFileStore>(server.database());
}

// The main database is its own template, so its id stands in both places, and it belongs to no
// team. A shop's database has an id of its own and the store template's schema.
DatabaseInfo mainDatabase() { return {ProjectSchema::mainDatabaseId, ProjectSchema::mainDatabaseId, {}}; }

DatabaseInfo shopDatabase(const QString &databaseId, const QString &teamId)
{
    return {databaseId.toStdString(), ProjectSchema::storeTemplateId, teamId};
}

// One collection's share of the shop: all of it in the shop's database; in the main database the documents that
// name the shop's database (its store document, its queued picture deletions).
struct Part
{
    DatabaseInfo database;
    const Collection *collection = nullptr;
    // Chooses the prefix of the file name and, in partQuery, whether the documents are filtered by
    // the shop.
    bool ofMain = false;

    // A collection "orders" of the shop's database goes to documents/shop-orders.jsonl. The prefix
    // keeps apart two collections that have the same id in the main database and in the shop's.
    QString fileName() const
    {
        return QStringLiteral("documents/%1-%2.jsonl")
            .arg(ofMain ? u"main" : u"shop", QString::fromStdString(collection->id));
    }
};

// Export and import both derive their files from this list, so an import expects one file for each
// collection of its own bundled schema, even for a collection without documents. The parts point
// into that schema and do not own the collections.
std::vector<Part> partsOf(const QString &databaseId, const QString &teamId)
{
    const ProjectSchema &schema = ProjectSchema::bundled();
    std::vector<Part> parts;
    for (const Collection *collection : schema.collectionsOf(ProjectSchema::mainDatabaseId))
        parts.push_back({mainDatabase(), collection, true});
    for (const Collection *collection : schema.collectionsOf(ProjectSchema::storeTemplateId))
        parts.push_back({shopDatabase(databaseId, teamId), collection, false});
    return parts;
}

CompiledQuery partQuery(const Part &part, const QString &databaseId)
{
    QStringList queries;
    // Without a query the whole collection is meant, which is right for the shop's own database.
    // In the main database, where other shops have documents too, the filter on
    // storeSpecificDatabase keeps those out of the export.
    if (part.ofMain)
        queries.append(QString::fromUtf8(dumpJson(Json{
            {"method", "equal"}, {"attribute", "storeSpecificDatabase"}, {"values", {databaseId.toStdString()}}})));
    CompiledQuery query = compileQueries(*part.collection, queries);
    query.limit = kBatchSize;
    return query;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // flush() belongs to the test because write() may leave the bytes in a buffer: a full disk
    // would otherwise show up when the file is closed, too late to refuse.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        refuse(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// Copies the contents byte for byte into a file of the owner's only.
void copyContents(const QString &from, const QString &to)
{
    // QFile::copy does not replace an existing file, so one of that name has to go first. That
    // there is usually none to remove is no error.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        refuse(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    // Set after the copy, as QFile::copy gives the new file the permissions of its source.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Reads the texts of a side table's row as file_rows and account_rows read a statement's.
struct TextRow
{
    // A reference to the caller's row, which has to outlive this view of it.
    const QStringList &texts;
    QString text(int column) const { return texts.at(column); }
    qint64 integer(int column) const { return texts.at(column).toLongLong(); }
};

// Gives an array of arrays of texts without column names. What a text means follows from its
// position in the table's list of columns alone.
Json textRowsJson(const std::vector<QStringList> &rows)
{
    Json list = Json::array();
    for (const QStringList &row : rows)
        list.push_back(toJson(row));
    return list;
}

// The secrets the server keeps beside the documents, by the table, its columns and the key that names the shop.
struct SideTable
{
    const char *name;
    // Put into the SELECT and the INSERT as it stands, so its order is also the order of the
    // values in the manifest. Reordering it would send the values of an older export into the
    // wrong columns.
    const char *columns;
    const char *shopColumn;
    // Has to equal the number of names in `columns`: the export reads that many texts from a row,
    // and the import writes that many placeholders.
    int columnCount;
};

// A table added here travels in both directions without further code, provided that its values can
// be read and written as texts and that sideTableKey knows its shop column.
constexpr SideTable kSideTables[] = {
    {"store_mail_passwords", "store_id, host, user_name, password", "store_id", 4},
    {"accounting_refresh_tokens", "database, connection, token", "database", 3},
};

// Any column other than store_id is taken to hold the shop's database id, so a table keyed by
// something else needs a case of its own here.
QString sideTableKey(const SideTable &table, const ShopInfo &shop)
{
    return QLatin1String(table.shopColumn) == u"store_id" ? shop.storeId : shop.databaseId;
}

// --- export -------------------------------------------------------------------------------------------------------

ShopInfo shopOfNumber(CorvalindServer &server, qint64 storeNumber)
{
    for (ShopInfo &shop : server.provisioning().listShops())
        if (shop.storeNumber == storeNumber)
            return shop;
    refuse(QStringLiteral("No shop with the store number %1").arg(storeNumber));
}

// Returns the object that exportShop goes on to fill as the manifest, which is why the team, users
// and memberships stand at its top level.
Json accountsJson(CorvalindServer &server, const ShopInfo &shop, ShopMoveReport &report)
{
    const std::unique_ptr<AccountStore> accounts = accountStoreOf(server);
    const std::optional<StoredTeam> team = accounts->team(shop.teamId);
    if (!team)
        refuse(QStringLiteral("The shop's team %1 is missing").arg(shop.teamId));
    Json users = Json::array();
    Json memberships = Json::array();
    for (const Membership &membership : accounts->membershipsOfTeam(shop.teamId)) {
        const std::optional<User> user = accounts->userById(membership.userId);
        // Skips the membership together with its missing user, so the manifest has no membership
        // that names a user it does not list.
        if (!user)
            continue;
        const std::optional<AccountStore::Password> password = accounts->passwordOf(user->email);
        // The hash is carried over unchanged and handed to insertUser as it is, so nobody needs a
        // new password after the move. An account without a password gets an empty text.
        users.push_back({{"id", user->id.toStdString()},
                         {"email", user->email.toStdString()},
                         {"name", user->name.toStdString()},
                         {"prefs", user->prefs},
                         {"createdAt", user->createdAt.toStdString()},
                         {"updatedAt", user->updatedAt.toStdString()},
                         {"passwordUpdate", user->passwordUpdate.toStdString()},
                         {"accessedAt", user->accessedAt.toStdString()},
                         {"passwordHash", password ? password->hash.toStdString() : std::string()}});
        // The team's id is not repeated here; importAccounts takes it from the manifest's teamId.
        memberships.push_back({{"id", membership.id.toStdString()},
                               {"userId", membership.userId.toStdString()},
                               {"roles", toJson(membership.roles)},
                               {"createdAt", membership.createdAt.toStdString()},
                               {"updatedAt", membership.updatedAt.toStdString()}});
        ++report.accounts;
    }
    return {{"team",
             {{"id", team->id.toStdString()},
              {"name", team->name.toStdString()},
              {"createdAt", team->createdAt.toStdString()},
              {"updatedAt", team->updatedAt.toStdString()}}},
            {"users", users},
            {"memberships", memberships}};
}

Json exportDocuments(CorvalindServer &server, const ShopInfo &shop, const QString &folder, ShopMoveReport &report)
{
    Json parts = Json::array();
    for (const Part &part : partsOf(shop.databaseId, shop.teamId)) {
        QFile lines(QDir(folder).filePath(part.fileName()));
        // Opened before the query runs, so a collection without documents still leaves an empty
        // file. importDocuments refuses an export that lacks one.
        if (!lines.open(QIODevice::WriteOnly))
            refuse(QStringLiteral("Cannot write %1: %2").arg(lines.fileName(), lines.errorString()));
        qint64 count = 0;
        server.storage().forEach(part.database, *part.collection, partQuery(part, shop.databaseId),
                                 [&](Json &document) {
                                     // One document to a line: the import splits the file at line
                                     // ends, so the JSON text must not contain a line break of its
                                     // own.
                                     lines.write(dumpJson(document));
                                     lines.write("\n");
                                     ++count;
                                     return true;
                                 });
        if (!lines.flush())
            refuse(QStringLiteral("Cannot write %1: %2").arg(lines.fileName(), lines.errorString()));
        // These counts describe the single files. The import compares the total under "documents"
        // and does not read them.
        parts.push_back({{"database", part.ofMain ? "main" : "shop"},
                         {"collection", part.collection->id},
                         {"file", part.fileName().toStdString()},
                         {"count", count}});
        report.documents += count;
    }
    return parts;
}

// A relative path is meant from the contents folder, an absolute one stands as it is: with the
// folder /srv/contents, "ab12" becomes /srv/contents/ab12. The import resolves its new names
// through here as well, so the records it stores hold relative paths.
QString contentsPathOf(const CorvalindServer &server, const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QDir(server.contentsFolder()).filePath(path);
}

// Leaves out the path, which has a meaning on this server alone, and the team; importFiles sets
// both anew.
Json fileJson(const StoredFile &file)
{
    return {{"bucketId", file.bucketId.toStdString()},   {"id", file.id.toStdString()},
            {"name", file.name.toStdString()},           {"mimeType", file.mimeType.toStdString()},
            {"signature", file.signature.toStdString()}, {"size", file.size},
            {"chunksTotal", file.chunksTotal},           {"chunksUploaded", file.chunksUploaded},
            {"chunks", file.chunks.toStdString()},       {"uploaderId", file.uploaderId.toStdString()},
            {"createdAt", file.createdAt.toStdString()}, {"updatedAt", file.updatedAt.toStdString()}};
}

Json exportFiles(CorvalindServer &server, const ShopInfo &shop, const QString &folder, ShopMoveReport &report)
{
    // The order by seq carries over to the manifest, and the import inserts the records in that
    // same order.
    static const std::string sql = file_rows::selectWhere("team_id = ? ORDER BY seq");
    Json files = Json::array();
    // The 14 is the number of texts read from each row and has to match the columns of the
    // statement; a StoredFile has as many fields.
    for (const QStringList &texts : side_table::rows(server.storage(), sql, {shop.teamId}, 14)) {
        const StoredFile file = file_rows::storedFile(TextRow{texts});
        Json entry = fileJson(file);
        const QString source = contentsPathOf(server, file.path);
        if (QFileInfo::exists(source)) {
            // The copy is named by the record's position, so neither the file's id nor its name
            // gets into a path. Numbers may be left out: if the second of three files has no
            // contents, the folder holds files/0 and files/2.
            const QString name = QStringLiteral("files/%1").arg(report.files);
            copyContents(source, QDir(folder).filePath(name));
            entry["contents"] = name.toStdString();
        } else {
            // Such an entry gets no "contents" key, by which importFiles sees that there is
            // nothing to copy.
            report.warnings.append(QStringLiteral("The file %1 of the bucket %2 has no contents on disk: its record "
                                                  "travels without them")
                                       .arg(file.id, file.bucketId));
        }
        files.push_back(std::move(entry));
        ++report.files;
    }
    return files;
}

Json exportSideTables(CorvalindServer &server, const ShopInfo &shop)
{
    Json tables = Json::object();
    for (const SideTable &table : kSideTables) {
        // Table and column names come from the constants above and cannot be bound as parameters;
        // the shop's key is bound.
        const std::string sql = std::string("SELECT ") + table.columns + " FROM " + table.name + " WHERE " +
            table.shopColumn + " = ?";
        tables[table.name] = textRowsJson(
            side_table::rows(server.storage(), sql, {sideTableKey(table, shop)}, table.columnCount));
    }
    return tables;
}

// --- import -------------------------------------------------------------------------------------------------------

std::optional<StoredTime> storedTime(const Json &document, const char *key)
{
    // A missing key gives an empty text, which is no valid time either, so both cases end in
    // nullopt and DocumentBatch::add refuses the document.
    const std::string text = document.value(key, std::string());
    const QDateTime instant = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::nullopt;
    // The text is kept beside the milliseconds, so the exported spelling of the time is not lost
    // in the conversion.
    return StoredTime{text, instant.toMSecsSinceEpoch()};
}

// Documents of one collection with the same permissions, written with one statement.
class DocumentBatch
{
public:
    // Holds references to the storage and the part, which both have to outlive the batch. The
    // destructor writes nothing: after the last add() the caller has to call flush().
    DocumentBatch(DocumentStorage &storage, const Part &part)
        : m_storage(storage)
        , m_part(part)
    { }

    // Takes the document as the export wrote it; writes what was gathered first when it does not belong to it.
    void add(Json document)
    {
        const Json permissions = document.value("$permissions", Json::array());
        // Neighbours alone are gathered: documents with the permissions A, A, B, A make three
        // batches. With 2500 documents of equal permissions the 1001st and the 2001st set off a
        // flush, and the caller's last flush writes the remaining 500.
        if (!m_ids.empty() && (permissions != m_permissions || qint64(m_ids.size()) >= kBatchSize))
            flush();
        // Replaced after the flush, which still needs the permissions of the documents gathered
        // before.
        m_permissions = permissions;
        const QString id = jsonString(document, "$id");
        DocumentTimes times{storedTime(document, "$createdAt"), storedTime(document, "$updatedAt")};
        if (!DocumentStore::isValidId(id) || !times.created || !times.updated)
            refuse(QStringLiteral("Document %1 of %2 lacks a valid id or its times")
                       .arg(id, QString::fromStdString(m_part.collection->id)));
        Json data = Json::object();
        // Keys with a leading $ are metadata. The id, times and permissions were read above, and
        // the rest are not carried over. The values can be moved out because the document is this
        // call's own copy.
        for (auto &[key, value] : document.items())
            if (!key.starts_with('$'))
                data[key] = std::move(value);
        // Uses the collection of this server's bundled schema, so it is the target's rules that an
        // imported document has to meet.
        DocumentStore::validateNew(*m_part.collection, data);
        m_ids.push_back(id);
        m_data.push_back(std::move(data));
        m_times.push_back(std::move(times));
    }

    // Also called when nothing was gathered, as for a collection without documents; createMany
    // then receives an empty list.
    void flush()
    {
        std::vector<NewDocument> documents;
        documents.reserve(m_ids.size());
        // The new documents point into m_data and m_times, so those lists must not change until
        // createMany has returned.
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            documents.push_back({m_ids[i], &m_data[i], nullptr, &m_times[i]});
        try {
            m_storage.createMany(m_part.database, *m_part.collection, documents, m_permissions);
        } catch (const BulkWriteError &error) {
            // The error's index counts within this batch, so it finds the id in m_ids directly.
            // The exception then leaves the transaction of importShop and ends the whole import.
            refuse(QStringLiteral("The target holds the document %1 of %2 already")
                       .arg(m_ids.at(error.index()), QString::fromStdString(m_part.collection->id)));
        }
        m_ids.clear();
        m_data.clear();
        m_times.clear();
    }

private:
    DocumentStorage &m_storage;
    const Part &m_part;
    // Belongs to the documents gathered at the moment and has no meaning while m_ids is empty.
    Json m_permissions = Json::array();
    // The three lists run in step: entry i of each belongs to the same document, so they are
    // filled and cleared together.
    std::vector<QString> m_ids;
    std::vector<Json> m_data;
    std::vector<DocumentTimes> m_times;
};

qint64 importDocuments(CorvalindServer &server, const Json &manifest, const QString &folder, const ShopInfo &shop)
{
    qint64 written = 0;
    for (const Part &part : partsOf(shop.databaseId, shop.teamId)) {
        QFile lines(QDir(folder).filePath(part.fileName()));
        if (!lines.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("The export lacks %1").arg(part.fileName()));
        DocumentBatch batch(server.storage(), part);
        qint64 count = 0;
        while (!lines.atEnd()) {
            const QByteArray line = lines.readLine();
            if (line.trimmed().isEmpty())
                continue;
            batch.add(parseJson(line));
            ++count;
        }
        batch.flush();
        written += count;
    }
    // Finds a file that was cut off at the end of a line, where what is left still parses: 118
    // documents read where the manifest names 120. The default of -1 equals no count, so a
    // manifest without the total is refused as well.
    if (written != manifest.value("documents", qint64(-1)))
        refuse(QStringLiteral("The export holds %1 documents, its manifest names %2")
                   .arg(written)
                   .arg(manifest.value("documents", qint64(-1))));
    return written;
}

void importAccounts(CorvalindServer &server, const Json &manifest, const ShopInfo &shop)
{
    const std::unique_ptr<AccountStore> accounts = accountStoreOf(server);
    const Json &team = manifest.at("team");
    // The team and the users go in before the memberships, which refer to both by id.
    accounts->insertTeam(
        {shop.teamId, jsonString(team, "name"), jsonString(team, "createdAt"), jsonString(team, "updatedAt"), 0});
    for (const Json &user : manifest.at("users")) {
        const User account{jsonString(user, "id"),
                           jsonString(user, "email"),
                           jsonString(user, "name"),
                           user.value("prefs", Json::object()),
                           jsonString(user, "createdAt"),
                           jsonString(user, "updatedAt"),
                           jsonString(user, "passwordUpdate"),
                           jsonString(user, "accessedAt")};
        // refusePresentShop has looked for these accounts already, but the insert has the last
        // word, for instance when a manifest lists one e-mail twice.
        if (!accounts->insertUser(account, jsonString(user, "passwordHash")))
            refuse(QStringLiteral("The target has an account with the e-mail %1 already").arg(account.email));
    }
    for (const Json &membership : manifest.at("memberships"))
        accounts->insertMembership({jsonString(membership, "id"), shop.teamId, jsonString(membership, "userId"),
                                    jsonStringList(membership, "roles"), jsonString(membership, "createdAt"),
                                    jsonString(membership, "updatedAt")});
}

QString newContentsName()
{
    QString name;
    // Four random numbers of 32 bits make a name of 32 hexadecimal digits. The padding keeps its
    // length fixed: 255 becomes "000000ff". The name has to be new, since copyContents would
    // replace a file that had it; with 128 random bits a clash is practically ruled out.
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return name;
}

// Copies each file's contents under a new name of the contents folder and stores its record; the contents copied
// are noted in `copied`, for the caller to remove when the import fails.
qint64 importFiles(CorvalindServer &server, const Json &manifest, const QString &folder, const ShopInfo &shop,
                   QStringList &copied)
{
    const std::unique_ptr<FileStore> files = fileStoreOf(server);
    qint64 count = 0;
    for (const Json &entry : manifest.at("files")) {
        // Filled by position, so the order has to follow the fields of StoredFile. The team comes
        // from the shop and the path is the new name, not anything from the entry.
        StoredFile file{jsonString(entry, "id"),         jsonString(entry, "bucketId"),
                        jsonString(entry, "name"),       jsonString(entry, "mimeType"),
                        jsonString(entry, "signature"),  jsonInt(entry, "size"),
                        jsonInt(entry, "chunksTotal"),   jsonInt(entry, "chunksUploaded"),
                        jsonString(entry, "chunks"),     shop.teamId,
                        jsonString(entry, "uploaderId"), newContentsName(),
                        jsonString(entry, "createdAt"),  jsonString(entry, "updatedAt")};
        const QString contents = jsonString(entry, "contents");
        if (!contents.isEmpty()) {
            const QString target = contentsPathOf(server, file.path);
            // Noted before the copy starts, so that a copy which breaks off halfway is removed
            // too.
            copied.append(target);
            copyContents(QDir(folder).filePath(contents), target);
        }
        if (!files->insert(file))
            refuse(QStringLiteral("The target holds the file %1 of the bucket %2 already").arg(file.id, file.bucketId));
        ++count;
    }
    return count;
}

void importSideTables(CorvalindServer &server, const Json &manifest)
{
    const Json &tables = manifest.at("secrets");
    for (const SideTable &table : kSideTables) {
        // Makes one placeholder for each column: a columnCount of 3 gives "?, ?, ?".
        QString marks = QStringLiteral("?");
        for (int i = 1; i < table.columnCount; ++i)
            marks += QStringLiteral(", ?");
        const std::string sql = std::string("INSERT INTO ") + table.name + " (" + table.columns + ") VALUES (" +
            marks.toStdString() + ")";
        // A table the manifest does not name counts as empty, so an export made before that table
        // was added to the list can still be read.
        for (const Json &row : tables.value(table.name, Json::array())) {
            std::vector<SqlValue> values;
            // Bound by position, in the order of `columns`. A value that is not a text makes get
            // throw, which ends the import.
            for (const Json &value : row)
                values.emplace_back(QString::fromStdString(value.get<std::string>()));
            side_table::run(server.storage(), sql, values);
        }
    }
}

// The owner's fields stay empty: the import gets the accounts from the manifest's users and does
// not look at the owner.
ShopInfo shopOfManifest(const Json &manifest)
{
    return {jsonString(manifest, "storeId"),
            jsonString(manifest, "storeName"),
            jsonString(manifest, "databaseId"),
            jsonString(manifest, "teamId"),
            jsonInt(manifest, "storeNumber"),
            {},
            {}};
}

Json readManifest(const QString &folder)
{
    const std::optional<Json> manifest = tryParseJson(readFile(QDir(folder).filePath(QLatin1String(kManifestName))));
    // A folder without a manifest was refused in readFile already; here it is about text that is
    // no JSON, no object or of another format. The test for an object has to precede value(),
    // which throws on other kinds of JSON.
    if (!manifest || !manifest->is_object() || manifest->value("format", std::string()) != kFormat)
        refuse(QStringLiteral("%1 holds no whole export of a shop (%2 is missing or not of the format %3)")
                   .arg(folder, QLatin1String(kManifestName), QLatin1String(kFormat)));
    return *manifest;
}

// Every part of the shop that could already be on the target, found before anything is written: the move never
// replaces nor deletes what is there.
void refusePresentShop(CorvalindServer &server, const Json &manifest, const ShopInfo &shop)
{
    const QString named = QStringLiteral("Shop %1 \"%2\"").arg(shop.storeNumber).arg(shop.storeName);
    if (server.storage().database(shop.databaseId.toStdString()))
        refuse(named +
               QStringLiteral(" is on the target already (its database %1): nothing was written").arg(shop.databaseId));
    // Looks for another shop under the same number or id, even if its database has a different id
    // and so passed the check above.
    for (const ShopInfo &present : server.provisioning().listShops())
        if (present.storeId == shop.storeId || present.storeNumber == shop.storeNumber)
            refuse(named +
                   QStringLiteral(": the target has the shop %1 \"%2\" under that store number or id already: "
                                  "nothing was written")
                       .arg(present.storeNumber)
                       .arg(present.storeName));
    const std::unique_ptr<AccountStore> accounts = accountStoreOf(server);
    if (accounts->team(shop.teamId))
        refuse(named + QStringLiteral(": the target has its team %1 already: nothing was written").arg(shop.teamId));
    // Accounts are looked up across the whole target, not within the shop's team. Somebody who
    // already has an account there through another shop therefore stops the import.
    for (const Json &user : manifest.at("users")) {
        const QString email = jsonString(user, "email");
        if (accounts->userById(jsonString(user, "id")) || accounts->userByEmail(email))
            refuse(named + QStringLiteral(": the target has the account %1 already: nothing was written").arg(email));
    }
}

} // namespace

ShopMoveReport exportShop(CorvalindServer &server, qint64 storeNumber, const QString &folder)
{
    const ShopInfo shop = shopOfNumber(server, storeNumber);
    // Takes the rights of group and others from whatever is created from here on: files get 0600
    // instead of 0666, folders 0700 instead of 0777. The mask applies to the whole process, so the
    // guard puts the old one back, also when a refusal is thrown.
    const mode_t previousMask = ::umask(077);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    if (QFileInfo::exists(folder))
        refuse(QStringLiteral("%1 exists already: the export writes a new folder").arg(folder));
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("documents"))) ||
        !QDir().mkpath(QDir(folder).filePath(QStringLiteral("files"))))
        refuse(QStringLiteral("Cannot make the folder %1").arg(folder));
    // The counters have to start at zero, as exportFiles also numbers its copies with the count of
    // files.
    ShopMoveReport report{shop.storeNumber, shop.storeName, 0, 0, 0, {}};
    Json manifest = accountsJson(server, shop, report);
    manifest["format"] = kFormat;
    manifest["storeId"] = shop.storeId.toStdString();
    manifest["storeName"] = shop.storeName.toStdString();
    manifest["storeNumber"] = shop.storeNumber;
    manifest["databaseId"] = shop.databaseId.toStdString();
    manifest["teamId"] = shop.teamId.toStdString();
    manifest["collections"] = exportDocuments(server, shop, folder, report);
    // Has to follow exportDocuments, which adds up this total; the import checks its own count
    // against it.
    manifest["documents"] = report.documents;
    manifest["files"] = exportFiles(server, shop, folder, report);
    manifest["secrets"] = exportSideTables(server, shop);
    writeFile(QDir(folder).filePath(QLatin1String(kManifestName)), dumpJson(manifest));
    return report;
}

ShopMoveReport importShop(CorvalindServer &server, const QString &folder)
{
    const Json manifest = readManifest(folder);
    const ShopInfo shop = shopOfManifest(manifest);
    // A first look outside the transaction, so that a shop which is present already is refused
    // before one is opened.
    refusePresentShop(server, manifest, shop);
    ShopMoveReport report{shop.storeNumber, shop.storeName, 0, 0, 0, {}};
    // Declared outside the transaction because the handler below needs it: a rollback takes back
    // records, but not files on the disk.
    QStringList copied;
    try {
        server.storage().transaction([&] {
            // Again inside the transaction: another import of the same shop may have run since the first look.
            refusePresentShop(server, manifest, shop);
            // The shop's database has to be registered before importDocuments writes into it.
            server.storage().registerDatabase(shopDatabase(shop.databaseId, shop.teamId));
            importAccounts(server, manifest, shop);
            report.accounts = qint64(manifest.at("users").size());
            report.documents = importDocuments(server, manifest, folder, shop);
            report.files = importFiles(server, manifest, folder, shop, copied);
            importSideTables(server, manifest);
        });
    } catch (...) {
        // Whatever the exception was, the copies go and it is passed on unchanged. For a path that
        // was noted but never created, remove() merely returns false.
        for (const QString &path : copied)
            QFile::remove(path);
        throw;
    }
    return report;
}

} // namespace corvalind::server
