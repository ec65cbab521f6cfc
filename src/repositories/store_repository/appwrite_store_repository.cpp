/*
 * Loads the shop's store document, follows it live and saves it in slices, along with its files,
 * mail templates, number counters and staff list. Loading finds the store through the user's team
 * and enters its database and id in the shared StoreScope, which most other calls read, so a store
 * must be loaded first. A settings save turns the Store into a full form, keeps one page's keys
 * and ends in updateStore, leaving the other pages' fields alone. Logo, letter paper, profile
 * pictures and templates go into the shared cache.
 */
#include "repositories/store_repository/appwrite_store_repository.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/colors.h"
#include "repositories/common/back_office.h"
#include "repositories/common/customer_category.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/failures.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/entities/store_page_keys.h"
#include "repositories/store_repository/models/numbers_error.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/worker_repository/entities/worker_entity.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

namespace corvalind {

using appwrite::Query;

namespace {

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Exactly the page's keys of a form of the store document, in the page's order. A key the form lacks fails the
// save instead of going unsaved.
Json keysOf(const Json &form, store_page_keys::Keys keys)
{
    Json data = Json::object();
    for (const std::string_view key : keys) {
        const std::string name(key);
        data[name] = form.at(name);
    }
    return data;
}

// The file extension of a MIME type; the lower-cased type itself when no extension is known for it.
QString extensionOf(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // A valid type may still have no preferred suffix, so the fallback tests the suffix and not
    // the type. "image/png" gives "png".
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? mimeType.toLower() : suffix;
}

// The empty text counts as no file because a removed logo or letter paper is saved that way.
// Callers dereference the id only after this test.
bool hasFile(const std::optional<QString> &fileId) { return fileId && !fileId->isEmpty(); }

// The logo for outgoing mail lies in the temporary folder as "logo.<extension>".
void writeLogoFile(const QByteArray &bytes)
{
    // Relies on getStoreLogo having cached the extension of this very logo just before.
    const QString extension = cache().get<QString>(cache_keys::logoMime).value_or(QString());
    const QString path = QDir(AppPaths::temporary()).filePath(QStringLiteral("logo.") + extension);
    QDir().mkpath(AppPaths::temporary());
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier logo file
    // whole. The failure is logged and not thrown, so a full disk does not stop the store from
    // loading, and the path is cached only after the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logger().error(QStringLiteral("Logo konnte nicht gespeichert werden: ") + path);
        return;
    }
    cache().put(cache_keys::logoPath, path);
}

// The highest number of a page of documents, compared as integers: the backend orders the texts as text,
// where "99999" comes after "100000".
qint64 highestOf(const std::vector<Json> &documents)
{
    qint64 highest = 0;
    for (const Json &document : documents) {
        bool ok = false;
        // Texts that are not whole numbers are skipped: "99999", "100000" and "A12" give 100000. A
        // page without a usable number gives 0.
        const qint64 number = doc::textForm(document.value("number", Json(nullptr))).toLongLong(&ok);
        if (ok && number > highest)
            highest = number;
    }
    return highest;
}

// Brings none and the empty text to one stored form, null.
Json textOrNull(const std::optional<QString> &text) { return text && !text->isEmpty() ? toJson(*text) : Json(nullptr); }

// The store as the settings pages write it: the full form, with the repeat colour the full form leaves out, and an
// empty BCC address written as none.
Json pageForm(const Store &store)
{
    Json form = StoreEntity::toJson(store);
    form["repeatColor"] = toJson(colorToString(store.repeatColor));
    form["bccEmail"] = textOrNull(store.bccEmail);
    return form;
}

Json pageKeysOf(const Store &store, store_page_keys::Keys keys) { return keysOf(pageForm(store), keys); }

} // namespace

// m_users is built from m_scope, so the class must declare m_scope before it: members are
// initialised in the order of declaration.
AppwriteStoreRepository::AppwriteStoreRepository(std::shared_ptr<StoreScope> scope)
    : m_scope(std::move(scope))
    , m_users(m_scope)
{ }

// Ends the live stream with the repository, so a pointer from store() must not be used beyond this
// point.
AppwriteStoreRepository::~AppwriteStoreRepository() { cancelSubscription(); }

// ---- loading and following ------------------------------------------------------------------------------

QCoro::Task<std::optional<Store>> AppwriteStoreRepository::getCurrentStore()
{
    // Turns a failure into a logged nullopt, so the caller cannot tell a missing store from a lost
    // connection. loadCurrentStore passes the reason on. The scope may already be set when nullopt
    // comes back, since the logo and the templates are loaded after it.
    try {
        co_return co_await loadCurrentStore();
    } catch (const std::exception &error) {
        logger().error(errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<Store> AppwriteStoreRepository::loadCurrentStore()
{
    const QString teamId = co_await m_users.getUserTeamID();
    appwrite::Databases databases(m_scope->client());
    // One match is enough, as the store is identified by the team alone.
    const QStringList queries = {Query::limit(1), Query::equal(QStringLiteral("teamID"), teamId)};
    const appwrite::DocumentList list = co_await databases.listDocuments(store_ids::mainDatabase(),
                                                                         store_ids::storesCollection(), queries);
    if (list.documents.empty())
        throw NotFoundError(QStringLiteral("Kein Laden für das Team des Benutzers gefunden"));
    const Store store = StoreEntity::fromJson(list.documents.front());
    // Must come before the templates are loaded, because they are read from the store's own
    // database through the scope.
    m_scope->setStore(store.storeSpecificDatabase, store.id);

    // Compares ids to save a download on each load. An empty cache yields no id, which differs
    // from that of an existing logo, so the first load fetches it.
    if (cache().get<QString>(cache_keys::logoId) != store.logo)
        co_await refreshLogo(store.logo);
    co_await loadEmailTemplatesOnce();
    co_return store;
}

QCoro::Task<void> AppwriteStoreRepository::refreshLogo(std::optional<QString> logo)
{
    // The download comes before the id is cached. If it throws, the old id stays and the next load
    // tries again.
    const std::optional<QByteArray> bytes = co_await getStoreLogo(logo);
    cache().put(cache_keys::logoId, logo.value_or(QString()));
    if (bytes) {
        cache().put(cache_keys::logoBytes, *bytes);
        writeLogoFile(*bytes);
    } else {
        // Without this the bytes of the former logo would stay cached beside the new id.
        cache().setNothing(cache_keys::logoBytes);
    }
}

QCoro::Task<void> AppwriteStoreRepository::loadEmailTemplatesOnce()
{
    // Asks whether a list is cached, not whether it has entries, so a shop without templates is
    // not queried again. Templates changed elsewhere do not show up while the list is cached.
    if (cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates))
        co_return;
    appwrite::Databases databases(m_scope->client());
    const appwrite::DocumentList list = co_await databases.listDocuments(m_scope->databaseId(),
                                                                         store_ids::emailTemplates());
    QList<EmailTemplate> templates;
    for (const Json &document : list.documents)
        templates << EmailTemplate::fromJson(document);
    cache().put(cache_keys::emailTemplates, templates);
}

QCoro::Task<Store> AppwriteStoreRepository::getStoreById(QString id)
{
    appwrite::Databases databases(m_scope->client());
    const Json document = co_await databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(), id);
    const Store store = StoreEntity::fromJson(document);
    // Fetched before the scope is switched, so a failed logo download leaves the scope on the
    // previous store. Unlike loadCurrentStore, this reloads the logo even when its id is
    // unchanged.
    co_await refreshLogo(store.logo);
    m_scope->setStore(store.storeSpecificDatabase, store.id);
    co_return store;
}

void AppwriteStoreRepository::leaveStore() { m_scope->clearStore(); }

StoreStream *AppwriteStoreRepository::store()
{
    // Only one stream exists at a time: a new call closes the previous one, and pointers to it
    // become invalid. The channel is fixed by the store id of this moment, so after a change of
    // store the caller has to subscribe again.
    cancelSubscription();
    auto subscription = m_scope->client().realtime().subscribe({store_ids::storeDocumentChannel(m_scope->storeId())});
    m_stream = new StoreStream(std::move(subscription), [](const Json &payload) -> std::optional<Store> {
        // A payload that does not parse becomes nullopt, so a malformed event does not throw into
        // the stream.
        try {
            return StoreEntity::fromJson(payload);
        } catch (...) {
            return std::nullopt;
        }
    });
    return m_stream;
}

void AppwriteStoreRepository::cancelSubscription()
{
    if (m_stream) {
        m_stream->close();
        // Deletion waits for the event loop, so the stream can be cancelled from a handler of its
        // own signals. Clearing the pointer afterwards turns a second call into a no-op.
        m_stream->deleteLater();
    }
    m_stream = nullptr;
}

// ---- files ---------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> AppwriteStoreRepository::getStoreLogo(std::optional<QString> fileId)
{
    if (!hasFile(fileId))
        co_return std::nullopt;
    appwrite::Storage storage(m_scope->client());
    // The file's metadata is asked for separately because the download gives only the bytes. The
    // extension is cached here for writeLogoFile, which names the file by it.
    const Json file = co_await storage.getFile(store_ids::logoBucket(), *fileId);
    cache().put(cache_keys::logoMime, extensionOf(jsonString(file, "mimeType")));
    co_return co_await storage.download(store_ids::logoBucket(), *fileId);
}

QCoro::Task<std::optional<QByteArray>> AppwriteStoreRepository::getLetterPaper(std::optional<QString> fileId)
{
    if (!hasFile(fileId))
        co_return std::nullopt;
    // An upload creates a file with a new id, so comparing ids is enough to notice replaced letter
    // paper. A hit needs the bytes as well; if they are gone, the file is downloaded again.
    if (cache().get<QString>(cache_keys::letterId) == *fileId) {
        if (auto bytes = cache().get<QByteArray>(cache_keys::letterBytes))
            co_return bytes;
    }
    appwrite::Storage storage(m_scope->client());
    const QByteArray bytes = co_await storage.download(store_ids::letterPaperBucket(), *fileId);
    // Both entries are written only after the download succeeded, so the cached id does not get
    // ahead of its bytes.
    cache().put(cache_keys::letterId, *fileId);
    cache().put(cache_keys::letterBytes, bytes);
    co_return bytes;
}

QCoro::Task<void> AppwriteStoreRepository::loadProfilePics(Store store)
{
    QList<ProfilePictureEntry> entries;
    for (const QString &text : store.userProfilePics) {
        const std::optional<ProfilePictureEntry> entry = ProfilePictureEntry::parse(text);
        // One broken entry costs only its own picture; the rest of the staff keep theirs.
        if (!entry) {
            logger().error(QStringLiteral("Ungültiger Eintrag in den Profilbildern: ") + text);
            continue;
        }
        entries << *entry;
    }
    ProfilePictures pictures;
    appwrite::Storage storage(m_scope->client());
    for (const ProfilePictureEntry &entry : entries) {
        try {
            pictures.insert(entry.workerId, co_await storage.download(store_ids::profilePictureBucket(), entry.fileId));
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("Fehler beim Laden eines Profilbildes ") + errorText(error));
        }
    }
    // Replaces the whole map, so pictures of workers no longer listed disappear. A picture that
    // failed to load is simply absent.
    cache().put(cache_keys::profilePictures, pictures);
}

// Sends one key, and the given list replaces the stored one as a whole, so entries to be kept must
// be in it. The scope is taken by value so that the coroutine holds its own pointer across the
// awaits.
QCoro::Task<void> updateStoreProfilePictures(ScopePtr scope, QStringList entries)
{
    Json data = Json::object();
    data["userProfilePics"] = toJson(entries);
    appwrite::Databases databases(scope->client());
    co_await databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), scope->storeId(), data);
}

QCoro::Task<void> AppwriteStoreRepository::updateProfilePictures(QStringList entries)
{
    co_await updateStoreProfilePictures(m_scope, std::move(entries));
}

QCoro::Task<std::optional<QString>> AppwriteStoreRepository::uploadFile(QString bucket, std::optional<QByteArray> bytes,
                                                                        QString name)
{
    // No bytes means nothing to upload, and the empty result tells the caller there is no new id
    // to store or clean up.
    if (!bytes)
        co_return std::nullopt;
    appwrite::Storage storage(m_scope->client());
    const Json file = co_await storage.createFile(bucket, name, *bytes);
    co_return jsonString(file, "$id");
}

QCoro::Task<void> AppwriteStoreRepository::deleteFileQuietly(QString bucket, std::optional<QString> fileId)
{
    if (!hasFile(fileId))
        co_return;
    // Keeps standard exceptions in, because callers clean up while another failure is waiting to
    // be rethrown. The NotFoundError handler has to stand first: handlers are tried in order, and
    // the general one would catch it too.
    try {
        appwrite::Storage storage(m_scope->client());
        co_await storage.deleteFile(bucket, *fileId);
    } catch (const NotFoundError &gone) {
        // A file that is already gone is what the deletion wanted.
        logger().info(errorText(gone));
    } catch (const std::exception &error) {
        // The store no longer names the file: it is only a leftover in its bucket.
        logger().error(QStringLiteral("Alte Datei konnte nicht gelöscht werden: ") + errorText(error));
    }
}

// Bytes replace a file, a remove flag without bytes clears it, and neither leaves it as it is.
// With new logo bytes only, the letter paper keeps its id and file, and the old logo is deleted
// last. With removeOldLogo alone, the logo id is saved as the empty text before the old file goes.
QCoro::Task<void> AppwriteStoreRepository::updateLetterAndLogo(Store store, std::optional<QByteArray> letterPaper,
                                                               std::optional<QByteArray> logo,
                                                               std::optional<bool> removeOldLogo,
                                                               std::optional<bool> removeOldPdf)
{
    // New files first, then the ids, and only then the old files go: a failure on the way leaves the store
    // naming files that exist.
    const QString storeId = m_scope->storeId();
    const QString letterBucket = store_ids::letterPaperBucket();
    const QString logoBucket = store_ids::logoBucket();
    // Needs no cleanup of its own: if this first upload fails, nothing has been stored yet.
    const std::optional<QString> newLetter = co_await uploadFile(letterBucket, letterPaper,
                                                                 QStringLiteral("letterPaper_") + storeId);
    std::optional<QString> newLogo;
    // co_await is not allowed inside a catch handler, so the exception is kept here, the cleanup
    // runs after the block and the exception is then rethrown.
    std::exception_ptr failure;
    try {
        newLogo = co_await uploadFile(logoBucket, logo, QStringLiteral("logo_") + storeId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await deleteFileQuietly(letterBucket, newLetter);
        std::rethrow_exception(failure);
    }
    const bool letterReplaced = letterPaper || removeOldPdf.value_or(false);
    const bool logoReplaced = logo || removeOldLogo.value_or(false);
    // The ids change in a copy because store must keep the old ones for the deletions at the end.
    Store written = store;
    if (letterReplaced)
        written.pdfLetter = newLetter.value_or(QString());
    if (logoReplaced)
        written.logo = newLogo.value_or(QString());
    // The page's keys are written together, so an id that was not replaced is written again with
    // the value from the passed store.
    Json data = pageKeysOf(written, store_page_keys::kLetterLogo);
    try {
        co_await updateStore(std::move(data));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The store still names the old files; the new ones would be orphans.
        co_await deleteFileQuietly(letterBucket, newLetter);
        co_await deleteFileQuietly(logoBucket, newLogo);
        std::rethrow_exception(failure);
    }
    // Reached only once the store document names the new ids. A failure to delete is logged and
    // does not undo the save.
    if (letterReplaced)
        co_await deleteFileQuietly(letterBucket, store.pdfLetter);
    if (logoReplaced)
        co_await deleteFileQuietly(logoBucket, store.logo);
}

// ---- settings slices ---------------------------------------------------------------------------------

QCoro::Task<void> AppwriteStoreRepository::updateStore(Json data)
{
    // An update changes just the keys in data and leaves the rest of the document alone; the
    // slices depend on this. The target is the scope's store, not an id from the data.
    appwrite::Databases databases(m_scope->client());
    co_await databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), m_scope->storeId(),
                                      data);
}

QCoro::Task<void> AppwriteStoreRepository::updatePage(Store store, store_page_keys::Keys keys)
{
    // Fields outside the page's keys are dropped here, so they may hold stale or default values in
    // the passed store.
    const Json data = pageKeysOf(store, keys);
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateStoreData(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kShopData);
}

QCoro::Task<void> AppwriteStoreRepository::updateKioskMode(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kKiosk);
}

QCoro::Task<void> AppwriteStoreRepository::updateExtraFields(QList<ExtraField> fields)
{
    // A blank store will do, as only the keys of kExtraFields are sent. A further key added to
    // that list would write its default value over the stored one.
    Store store;
    store.extraField = std::move(fields);
    co_await updatePage(std::move(store), store_page_keys::kExtraFields);
}

QCoro::Task<void> AppwriteStoreRepository::updateChecklist(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kChecklist);
}

QCoro::Task<void> AppwriteStoreRepository::updateFooter(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kFooter);
}

QCoro::Task<void> AppwriteStoreRepository::updateMaintenances(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kMaintenance);
}

QCoro::Task<void> AppwriteStoreRepository::updateKvaInfo(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kKva);
}

QCoro::Task<void> AppwriteStoreRepository::updateInvoiceText(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kInvoiceText);
}

QCoro::Task<void> AppwriteStoreRepository::updateStyles(Store store)
{
    co_await updatePage(std::move(store), store_page_keys::kStyle);
}

QCoro::Task<void> AppwriteStoreRepository::updateSMTPData(std::optional<CustomSMTP> smtp)
{
    // As with the extra fields, the store is blank apart from this member, so kSmtp must name
    // nothing that is not set here.
    Store store;
    store.customSMTP = std::move(smtp);
    co_await updatePage(std::move(store), store_page_keys::kSmtp);
}

QCoro::Task<void> AppwriteStoreRepository::checkoutVersion(QString version)
{
    Json data = Json::object();
    data["lastActiveVersion"] = toJson(version);
    co_await updateStore(std::move(data));
}

QCoro::Task<void> AppwriteStoreRepository::updateEmailTemplates(Store store, QList<EmailTemplate> templates)
{
    appwrite::Databases databases(m_scope->client());
    for (const EmailTemplate &mailTemplate : templates) {
        // The id comes from the category, so saving a category again hits the same document. Two
        // templates of one category in the list would overwrite each other, the later one staying.
        const QString id = EmailTemplate::documentId(mailTemplate.category);
        // The flag carries the result out of the handler, where the co_await for the creation
        // would not be allowed.
        bool missing = false;
        try {
            co_await databases.updateDocument(m_scope->databaseId(), store_ids::emailTemplates(), id,
                                              mailTemplate.toJson());
        } catch (const NotFoundError &) {
            missing = true;
        }
        if (missing) {
            logger().trace(QStringLiteral("email template not found -> creating"));
            co_await databases.createDocument(m_scope->databaseId(), store_ids::emailTemplates(), id,
                                              mailTemplate.toJson());
        }
    }
    co_await updatePage(std::move(store), store_page_keys::kEmailTexts);
    // Cached last: if a write fails, the cache keeps the previous list, although templates saved
    // earlier in the loop stay saved.
    cache().put(cache_keys::emailTemplates, templates);
}

// ---- numbers -------------------------------------------------------------------------------------------

QCoro::Task<StoreNumbers> AppwriteStoreRepository::getNumbers()
{
    appwrite::Databases databases(m_scope->client());
    const Json store = co_await databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                      m_scope->storeId());
    // The store holds the last used number, so 1041 stored gives 1042 as the next; a missing
    // counter starts one above its default. Nothing is written, so asking twice gives the same
    // numbers and reserves none.
    const auto next = [&](NumberCounter counter) {
        return jsonInt(store, numberCounterKey(counter).toStdString(), numberCounterDefault(counter)) + 1;
    };
    co_return StoreNumbers{{QStringLiteral("customerNumber"), next(NumberCounter::customer)},
                           {QStringLiteral("vendorNumber"), next(NumberCounter::supplier)},
                           {QStringLiteral("jobNumber"), next(NumberCounter::job)},
                           {QStringLiteral("invoiceNumber"), next(NumberCounter::invoice)}};
}

QCoro::Task<qint64> AppwriteStoreRepository::highestNumberInUse(QString collection, QStringList conditions)
{
    appwrite::Databases databases(m_scope->client());
    qint64 highest = 0;
    // Only the number is needed, which keeps the pages small. The condition goes into the
    // coroutine's own copy of the list.
    conditions << Query::select({QStringLiteral("number")});
    // All pages are walked because numbers are ordered as text, so the first or last document need
    // not hold the highest one. An empty collection gives 0, which accepts any start from 1
    // upwards.
    co_await databases.forEachPage(m_scope->databaseId(), collection, conditions, [&highest](std::vector<Json> &page) {
        highest = std::max(highest, highestOf(page));
    });
    co_return highest;
}

QCoro::Task<void> AppwriteStoreRepository::updateNumbers(qint64 customerStart, qint64 supplierStart, qint64 jobStart,
                                                         qint64 invoiceStart, bool force)
{
    // With force the ranges in use are not even read, and the counters are written as given, even
    // if they lie below numbers already taken.
    if (!force) {
        struct Range
        {
            QString name;
            qint64 highest;
            qint64 wanted;
        };
        // Customers and suppliers share a collection but are numbered separately, so each range
        // looks at its own part only.
        const QStringList customersOnly = {supplierCondition(false)};
        const QStringList suppliersOnly = {supplierCondition(true)};
        const QStringList noCondition;
        const qint64 customers = co_await highestNumberInUse(store_ids::customers(), customersOnly);
        const qint64 suppliers = co_await highestNumberInUse(store_ids::customers(), suppliersOnly);
        const qint64 jobs = co_await highestNumberInUse(store_ids::jobs(), noCondition);
        const qint64 invoices = co_await highestNumberInUse(store_ids::invoices(), noCondition);
        const QList<Range> ranges = {{QStringLiteral("Kundennummer"), customers, customerStart},
                                     {QStringLiteral("Lieferantennummer"), suppliers, supplierStart},
                                     {QStringLiteral("Auftragsnummer"), jobs, jobStart},
                                     {QStringLiteral("Rechnungsnummer"), invoices, invoiceStart}};
        QList<NumberError> errors;
        for (const Range &range : ranges) {
            // The start is itself the next number to be given out, so it must lie above the
            // highest in use. With 120 in use, a start of 120 is refused and 121 offered, while
            // 121 passes.
            if (range.highest >= range.wanted)
                errors << NumberError{range.name, range.highest + 1, range.wanted};
        }
        // Thrown after the loop, so one error names all the conflicting ranges and no counter has
        // been changed.
        if (!errors.isEmpty())
            throw NumbersError(errors);
    }
    // The store keeps the last used number of each range, one below the next.
    Json counters = Json::object();
    // A start of 121 is stored as 120, and getNumbers then answers 121.
    counters[numberCounterKey(NumberCounter::customer).toStdString()] = customerStart - 1;
    counters[numberCounterKey(NumberCounter::supplier).toStdString()] = supplierStart - 1;
    counters[numberCounterKey(NumberCounter::job).toStdString()] = jobStart - 1;
    counters[numberCounterKey(NumberCounter::invoice).toStdString()] = invoiceStart - 1;
    // A key in kNumbers without a counter above makes this throw before anything is written.
    const Json data = keysOf(counters, store_page_keys::kNumbers);
    co_await updateStore(data);
}

// ---- staff, version, storage places ------------------------------------------------------------------

QCoro::Task<QList<Worker>> listStoreWorkers(ScopePtr scope, QString teamId)
{
    appwrite::Functions functions(scope->client());
    // The staff list comes from a server function, not from a collection, so its answer has to be
    // unpacked before the workers can be read.
    const appwrite::Execution execution = co_await functions.createExecution(store_ids::userManagementFunction(),
                                                                             dumpJsonString(listUsersBody(teamId)));
    const Json answer = readFunctionAnswer(execution.responseBody, store_ids::userManagementFunction());
    QList<Worker> workers = readWorkerList(answer);
    appwrite::Databases databases(scope->client());
    for (Worker &worker : workers) {
        // One query per worker, run one after another, so the time grows with the staff. A worker
        // without a document keeps what the list gave him. A failing query ends the whole call, so
        // no half-filled list is returned.
        const QStringList queries = {Query::equal(QStringLiteral("user_id"), worker.id)};
        const appwrite::DocumentList blocked = co_await databases.listDocuments(scope->databaseId(),
                                                                                store_ids::blockedStatuses(), queries);
        if (!blocked.documents.empty())
            worker.blockedStatuses = BlockedStatuses::fromJson(blocked.documents.front()).statusIndexes;
    }
    co_return workers;
}

QCoro::Task<QList<Worker>> AppwriteStoreRepository::listWorkers(QString teamId)
{
    co_return co_await listStoreWorkers(m_scope, std::move(teamId));
}

QCoro::Task<std::optional<AvailableVersion>> AppwriteStoreRepository::getMostCurrentVersion()
{
    // A failed version check is logged and answered with nullopt, so it does not stop the caller.
    try {
        appwrite::Databases databases(m_scope->client());
        const Json document = co_await databases.getDocument(store_ids::templateDatabase(),
                                                             store_ids::publishedVersionCollection(),
                                                             store_ids::publishedVersionDocument());
        co_return AvailableVersion::fromJson(document);
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Aktuelle Version konnte nicht gelesen werden: ") + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppwriteStoreRepository::allowDisableStoragePlaces()
{
    const QString jobId = QStringLiteral("jobID");
    const QString connectedJob = QStringLiteral("connectedJob");
    // The answer is reversed compared with what the name suggests: nullopt means storage places
    // may be switched off, a text is the name of an occupied place that prevents it. One such
    // place is enough, hence the limit. A failed query throws and so is not taken for permission.
    const QStringList queries = {
        Query::limit(1),
        Query::and_({Query::notEqual(jobId, QString()), Query::isNotNull(jobId),
                     Query::notEqual(connectedJob, QString()), Query::isNotNull(connectedJob)})};
    appwrite::Databases databases(m_scope->client());
    const appwrite::DocumentList list = co_await databases.listDocuments(m_scope->databaseId(),
                                                                         store_ids::storagePlaces(), queries);
    if (list.documents.empty())
        co_return std::nullopt;
    co_return jsonString(list.documents.front(), "name");
}

} // namespace corvalind
