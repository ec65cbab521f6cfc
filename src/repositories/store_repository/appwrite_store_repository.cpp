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

// Only the named keys of the store document's full form, in the order named.
Json keysOf(const Json &full, std::initializer_list<const char *> keys)
{
    Json data = Json::object();
    for (const char *key : keys)
        data[key] = full.at(key);
    return data;
}

template <typename Item>
Json jsonTexts(const QList<Item> &items)
{
    Json list = Json::array();
    for (const Item &item : items)
        list.push_back(dumpJson(item.toJson()).toStdString());
    return list;
}

template <typename Item>
Json jsonTexts(const std::optional<QList<Item>> &items)
{
    return items ? jsonTexts(*items) : Json(nullptr);
}

// The file extension of a MIME type; the lower-cased type itself when no extension is known for it.
QString extensionOf(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? mimeType.toLower() : suffix;
}

bool hasFile(const std::optional<QString> &fileId) { return fileId && !fileId->isEmpty(); }

// The logo for outgoing mail lies in the temporary folder as "logo.<extension>".
void writeLogoFile(const QByteArray &bytes)
{
    const QString extension = cache().get<QString>(cache_keys::logoMime).value_or(QString());
    const QString path = QDir(AppPaths::temporary()).filePath(QStringLiteral("logo.") + extension);
    QDir().mkpath(AppPaths::temporary());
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
        const qint64 number = doc::textForm(document.value("number", Json(nullptr))).toLongLong(&ok);
        if (ok && number > highest)
            highest = number;
    }
    return highest;
}

Json textOrNull(const std::optional<QString> &text) { return text && !text->isEmpty() ? toJson(*text) : Json(nullptr); }

} // namespace

AppwriteStoreRepository::AppwriteStoreRepository(std::shared_ptr<StoreScope> scope)
    : m_scope(std::move(scope))
    , m_users(m_scope)
{ }

AppwriteStoreRepository::~AppwriteStoreRepository() { cancelSubscription(); }

// ---- loading and following ------------------------------------------------------------------------------

QCoro::Task<std::optional<Store>> AppwriteStoreRepository::getCurrentStore()
{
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
    const QStringList queries = {Query::limit(1), Query::equal(QStringLiteral("teamID"), teamId)};
    const appwrite::DocumentList list = co_await databases.listDocuments(store_ids::mainDatabase(),
                                                                         store_ids::storesCollection(), queries);
    if (list.documents.empty())
        throw NotFoundError(QStringLiteral("Kein Laden für das Team des Benutzers gefunden"));
    const Store store = StoreEntity::fromJson(list.documents.front());
    m_scope->setStore(store.storeSpecificDatabase, store.id);

    if (cache().get<QString>(cache_keys::logoId) != store.logo)
        co_await refreshLogo(store.logo);
    co_await loadEmailTemplatesOnce();
    co_return store;
}

QCoro::Task<void> AppwriteStoreRepository::refreshLogo(std::optional<QString> logo)
{
    const std::optional<QByteArray> bytes = co_await getStoreLogo(logo);
    cache().put(cache_keys::logoId, logo.value_or(QString()));
    if (bytes) {
        cache().put(cache_keys::logoBytes, *bytes);
        writeLogoFile(*bytes);
    } else {
        cache().setNothing(cache_keys::logoBytes);
    }
}

QCoro::Task<void> AppwriteStoreRepository::loadEmailTemplatesOnce()
{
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
    co_await refreshLogo(store.logo);
    m_scope->setStore(store.storeSpecificDatabase, store.id);
    co_return store;
}

void AppwriteStoreRepository::leaveStore() { m_scope->clearStore(); }

StoreStream *AppwriteStoreRepository::store()
{
    cancelSubscription();
    auto subscription = m_scope->client().realtime().subscribe({store_ids::storeDocumentChannel(m_scope->storeId())});
    m_stream = new StoreStream(std::move(subscription), [](const Json &payload) -> std::optional<Store> {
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
    const Json file = co_await storage.getFile(store_ids::logoBucket(), *fileId);
    cache().put(cache_keys::logoMime, extensionOf(jsonString(file, "mimeType")));
    co_return co_await storage.download(store_ids::logoBucket(), *fileId);
}

QCoro::Task<std::optional<QByteArray>> AppwriteStoreRepository::getLetterPaper(std::optional<QString> fileId)
{
    if (!hasFile(fileId))
        co_return std::nullopt;
    if (cache().get<QString>(cache_keys::letterId) == *fileId) {
        if (auto bytes = cache().get<QByteArray>(cache_keys::letterBytes))
            co_return bytes;
    }
    appwrite::Storage storage(m_scope->client());
    const QByteArray bytes = co_await storage.download(store_ids::letterPaperBucket(), *fileId);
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
    cache().put(cache_keys::profilePictures, pictures);
}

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
    const std::optional<QString> newLetter = co_await uploadFile(letterBucket, letterPaper,
                                                                 QStringLiteral("letterPaper_") + storeId);
    std::optional<QString> newLogo;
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
    Json data = Json::object();
    data["pdfLetter"] = doc::optionalToJson(letterReplaced ? newLetter.value_or(QString()) : store.pdfLetter);
    data["logo"] = doc::optionalToJson(logoReplaced ? newLogo.value_or(QString()) : store.logo);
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
    if (letterReplaced)
        co_await deleteFileQuietly(letterBucket, store.pdfLetter);
    if (logoReplaced)
        co_await deleteFileQuietly(logoBucket, store.logo);
}

// ---- settings slices ---------------------------------------------------------------------------------

QCoro::Task<void> AppwriteStoreRepository::updateStore(Json data)
{
    appwrite::Databases databases(m_scope->client());
    co_await databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), m_scope->storeId(),
                                      data);
}

QCoro::Task<void> AppwriteStoreRepository::updateStoreData(Store store)
{
    const Json data = keysOf(StoreEntity::toJson(store),
                             {"storeName", "street", "plz", "city", "telephoneNumber", "email", "url", "taxNumber",
                              "appColor", "secondaryColor", "jobOffset", "FirstTime", "vatFree"});
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateKioskMode(Store store)
{
    const Json data = keysOf(StoreEntity::toJson(store),
                             {"addCustomerPin", "enableExternalKiosk", "showPrices", "forcePin"});
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateExtraFields(QList<ExtraField> fields)
{
    Json data = Json::object();
    data["extraField"] = jsonTexts(fields);
    co_await updateStore(std::move(data));
}

QCoro::Task<void> AppwriteStoreRepository::updateChecklist(Store store)
{
    Json data = Json::object();
    data["checklist"] = jsonTexts(store.checklist);
    co_await updateStore(std::move(data));
}

QCoro::Task<void> AppwriteStoreRepository::updateFooter(Store store)
{
    Json data = Json::object();
    data["storeNotices"] = jsonTexts(store.storeNotices);
    co_await updateStore(std::move(data));
}

QCoro::Task<void> AppwriteStoreRepository::updateMaintenances(Store store)
{
    const Json data = keysOf(StoreEntity::toJson(store), {"coffeeMode"});
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateKvaInfo(Store store)
{
    const Json data = keysOf(StoreEntity::toJson(store), {"kvaFooter", "kvaCost", "advancedKva"});
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateInvoiceText(Store store)
{
    const Json data = keysOf(StoreEntity::toJson(store), {"invoiceText"});
    co_await updateStore(data);
}

QCoro::Task<void> AppwriteStoreRepository::updateStyles(Store store)
{
    Json data = keysOf(
        StoreEntity::toJson(store),
        {"showRepeatTime", "showIMEI", "useStoragePlaces", "reducedColor", "etikettStyle", "kvaStyle", "enableNoCode"});
    data["repeatColor"] = toJson(colorToString(store.repeatColor));
    co_await updateStore(std::move(data));
}

QCoro::Task<void> AppwriteStoreRepository::updateSMTPData(std::optional<CustomSMTP> smtp)
{
    Json data = Json::object();
    data["customSMTP"] = smtp ? Json(dumpJson(smtp->toJson()).toStdString()) : Json(nullptr);
    co_await updateStore(std::move(data));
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
        const QString id = EmailTemplate::documentId(mailTemplate.category);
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
    Json data = Json::object();
    data["jobEmail"] = toJson(store.jobEmail);
    data["kvaEmail"] = toJson(store.kvaEmail);
    data["invoiceEmail"] = toJson(store.invoiceEmail);
    data["email_signature"] = toJson(store.emailSignature);
    data["bccEmail"] = textOrNull(store.bccEmail);
    data["customEmailEnable"] = store.customEmailEnable;
    co_await updateStore(std::move(data));
    cache().put(cache_keys::emailTemplates, templates);
}

// ---- numbers -------------------------------------------------------------------------------------------

QCoro::Task<StoreNumbers> AppwriteStoreRepository::getNumbers()
{
    appwrite::Databases databases(m_scope->client());
    const Json store = co_await databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                      m_scope->storeId());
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
    conditions << Query::select({QStringLiteral("number")});
    co_await databases.forEachPage(m_scope->databaseId(), collection, conditions, [&highest](std::vector<Json> &page) {
        highest = std::max(highest, highestOf(page));
    });
    co_return highest;
}

QCoro::Task<void> AppwriteStoreRepository::updateNumbers(qint64 customerStart, qint64 supplierStart, qint64 jobStart,
                                                         qint64 invoiceStart, bool force)
{
    if (!force) {
        struct Range
        {
            QString name;
            qint64 highest;
            qint64 wanted;
        };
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
            if (range.highest >= range.wanted)
                errors << NumberError{range.name, range.highest + 1, range.wanted};
        }
        if (!errors.isEmpty())
            throw NumbersError(errors);
    }
    Json data = Json::object();
    data["customerNumber"] = customerStart - 1;
    data["deliveryNumber"] = supplierStart - 1;
    data["jobNumber"] = jobStart - 1;
    data["invoiceNumber"] = invoiceStart - 1;
    co_await updateStore(std::move(data));
}

// ---- staff, version, storage places ------------------------------------------------------------------

QCoro::Task<QList<Worker>> listStoreWorkers(ScopePtr scope, QString teamId)
{
    appwrite::Functions functions(scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(store_ids::userManagementFunction(),
                                                                             dumpJsonString(listUsersBody(teamId)));
    const Json answer = readFunctionAnswer(execution.responseBody, store_ids::userManagementFunction());
    QList<Worker> workers = readWorkerList(answer);
    appwrite::Databases databases(scope->client());
    for (Worker &worker : workers) {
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
