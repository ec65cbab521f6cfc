/*
 * Manages a shop's staff in three places of the backend: accounts through the user-management
 * function, blocked statuses as documents, and profile pictures as stored files. Requests to that
 * function go through run, which turns a refusal into a UserMessage. Listing finds a picture
 * through the texts in Store::userProfilePics, which tie a worker's id to a file id, so files and
 * index are changed in a fixed order. Creating starts with the account, because the other records
 * need its id; updating ends with it. Downloaded pictures are kept in the cache by worker id.
 */
#include "repositories/worker_repository/appwrite_worker_repository.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "repositories/common/back_office.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/worker_repository/entities/worker_entity.h"

#include <exception>

namespace corvalind {

using appwrite::Query;

namespace {

bool hasError(const Json &answer) { return answer.contains("error") && !answer["error"].is_null(); }

// Call it only after hasError: reading a missing key from a const Json is undefined. An error that
// is not a text is shown as its JSON form.
QString errorOf(const Json &answer)
{
    const Json &error = answer["error"];
    return error.is_string() ? QString::fromStdString(error.get<std::string>()) : dumpJsonString(error);
}

// The store's index entry of the worker's picture: the first entry that names the worker.
std::optional<ProfilePictureEntry> pictureEntryOf(const Store &store, const QString &workerId)
{
    for (const QString &text : store.userProfilePics) {
        // The first match decides even if parse refuses it: a malformed entry then means no
        // picture, and later entries are not tried.
        if (text.contains(workerId))
            return ProfilePictureEntry::parse(text);
    }
    return std::nullopt;
}

// Filled by position, so the order must match the fields of WorkerAccountRequest; two swapped
// texts would still compile. A worker without a branch is sent with an empty branch id.
WorkerAccountRequest accountRequest(const Worker &worker, const QString &password, const Store &store,
                                    const std::optional<Branch> &branch, const QString &databaseId)
{
    return {store.teamID,     databaseId,      worker.email, password,
            worker.firstName, worker.lastName, worker.admin, branch ? branch->id : QString()};
}

QCoro::Task<void> recalculateWorkerStatistics(ScopePtr scope)
{
    // The repository lives in this coroutine's frame, so it stays alive until the recalculation
    // has finished.
    AppwriteStatisticsRepository statistics(std::move(scope));
    co_await statistics.recalculateStatistics(StatisticsCategory::workerStatistics);
}

} // namespace

AppwriteWorkerRepository::AppwriteWorkerRepository(ScopePtr scope)
    : m_scope(std::move(scope))
{ }

QCoro::Task<Json> AppwriteWorkerRepository::run(Json body)
{
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(store_ids::userManagementFunction(),
                                                                             dumpJsonString(body));
    const Json answer = readFunctionAnswer(execution.responseBody, store_ids::userManagementFunction());
    // Callers read fields such as "$id" from the result at once, so a refusal must not leave here
    // as an ordinary answer.
    if (hasError(answer))
        throw UserMessage(errorOf(answer));
    co_return answer;
}

QCoro::Task<std::pair<qint64, QList<Worker>>> AppwriteWorkerRepository::listWorkers(Store store)
{
    // A refusal is a failure, never an empty staff: the list would say "Keine Mitarbeiter" to an owner
    // whose staff is there.
    const Json answer = co_await run(listUsersBody(store.teamID));
    QList<Worker> workers = readWorkerList(answer);
    appwrite::Databases databases(m_scope->client());
    // One worker after the other, with one query each for the blocked statuses: 20 workers make 20
    // queries, plus a download for each indexed picture not yet cached. The list is not resized in
    // the loop, so the reference stays valid across each co_await.
    for (Worker &worker : workers) {
        // The element is moved out and refilled by the result. A failed picture download is only
        // logged in withPicture and does not cost the owner the list; a failed status query below
        // does.
        worker = co_await withPicture(std::move(worker), store);
        const QStringList queries = {Query::equal(QStringLiteral("user_id"), worker.id)};
        const appwrite::DocumentList blocked = co_await databases.listDocuments(m_scope->databaseId(),
                                                                                store_ids::blockedStatuses(), queries);
        // Without a document the worker keeps the empty list from readWorkerList, and nothing is
        // blocked.
        if (!blocked.documents.empty())
            worker.blockedStatuses = BlockedStatuses::fromJson(blocked.documents.front()).statusIndexes;
    }
    const qint64 count = workers.size();
    co_return std::pair<qint64, QList<Worker>>{count, workers};
}

QCoro::Task<Worker> AppwriteWorkerRepository::withPicture(Worker worker, Store store)
{
    const std::optional<ProfilePictureEntry> entry = pictureEntryOf(store, worker.id);
    if (!entry)
        co_return worker;
    ProfilePictures pictures = cache().get<ProfilePictures>(cache_keys::profilePictures).value_or(ProfilePictures{});
    // A picture already in the cache is not downloaded again; the index entry is still needed for
    // the file id below.
    if (!pictures.contains(worker.id)) {
        try {
            appwrite::Storage storage(m_scope->client());
            const QByteArray bytes = co_await storage.download(store_ids::profilePictureBucket(), entry->fileId);
            // Read the map again: other workers' pictures may have arrived meanwhile.
            pictures = cache().get<ProfilePictures>(cache_keys::profilePictures).value_or(ProfilePictures{});
            // Insert and put follow the second read without a co_await between them, so no other
            // coroutine on this thread can change the map in the meantime.
            pictures.insert(worker.id, bytes);
            cache().put(cache_keys::profilePictures, pictures);
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("Fehler beim Laden eines Profilbildes ") + QString::fromUtf8(error.what()));
        }
    }
    if (pictures.contains(worker.id))
        worker.profilePicture = pictures.value(worker.id);
    // Set even when the download failed: replacePicture needs this id to find the old file and its
    // index entry.
    worker.profilePictureId = entry->fileId;
    co_return worker;
}

QCoro::Task<QString> AppwriteWorkerRepository::storePicture(QString workerId, QByteArray bytes)
{
    appwrite::Storage storage(m_scope->client());
    const Json file = co_await storage.createFile(store_ids::profilePictureBucket(), profilePictureFileName(workerId),
                                                  bytes);
    // The index stores this id from the answer, not the file name built from the worker's id.
    co_return jsonString(file, "$id");
}

QCoro::Task<Worker> AppwriteWorkerRepository::createWorker(Worker worker, QString password, Store store,
                                                           std::optional<Branch> branch,
                                                           std::optional<QByteArray> picture)
{
    const Json body = createUserBody(accountRequest(worker, password, store, branch, m_scope->databaseId()));
    const Json answer = co_await run(body);
    // The id comes from the new account and replaces whatever the caller passed. The picture, its
    // index entry and the blocked statuses below all use it, so the account has to be created
    // first.
    worker.id = jsonString(answer, "$id");
    worker.updatedAt = Clock::now();
    if (picture) {
        const QString fileId = co_await storePicture(worker.id, *picture);
        // The whole index is passed on, not just the new entry, so the caller's store must hold
        // the current one. For worker "w1" and file "f1" the added text is "w1;;;f1".
        QStringList entries = store.userProfilePics;
        entries << ProfilePictureEntry{worker.id, fileId}.toString();
        co_await updateStoreProfilePictures(m_scope, entries);
    }
    co_await recalculateWorkerStatistics(m_scope);
    appwrite::Databases databases(m_scope->client());
    // Written even when the list is empty, so saveBlockedStatuses later finds a document to
    // update.
    const Json blocked = BlockedStatuses{worker.id, worker.blockedStatuses}.toJson();
    // "unique()" lets the server choose the document id. It is therefore not the worker's id, and
    // lookups go through "user_id".
    co_await databases.createDocument(m_scope->databaseId(), store_ids::blockedStatuses(), QStringLiteral("unique()"),
                                      blocked);
    co_return worker;
}

QCoro::Task<Worker> AppwriteWorkerRepository::updateWorker(Worker worker, Store store, std::optional<Branch> branch,
                                                           bool pictureRemoved, QString password,
                                                           std::optional<QByteArray> picture)
{
    // The account last: an administrator who gives up the right may write no staff records after it.
    try {
        co_await saveBlockedStatuses(worker);
        // With neither a new picture nor a removal, files and index stay untouched.
        if (picture || pictureRemoved)
            worker = co_await replacePicture(std::move(worker), store, std::move(picture));
    } catch (const Unauthorised &) {
        // The backend lets only the shop's administrators write staff records.
        throw UserMessage(QStringLiteral("Nur Administratoren können Mitarbeiter verwalten."));
    }
    const Json body = editUserBody(worker.id, accountRequest(worker, password, store, branch, m_scope->databaseId()));
    // Outside the try block: a refusal by the function arrives as a UserMessage with its own text,
    // which must not be replaced by the one above.
    co_await run(body);
    co_return worker;
}

QCoro::Task<Worker> AppwriteWorkerRepository::replacePicture(Worker worker, Store store,
                                                             std::optional<QByteArray> picture)
{
    // The store's index names a file that exists at every step: the new file first, then the index, the old
    // file last. A save that failed on the way starts again from the same place.
    std::optional<QString> newFileId;
    if (picture)
        newFileId = co_await storePicture(worker.id, *picture);
    const std::optional<QString> oldFileId = worker.profilePictureId;
    // An empty id has to be ruled out: every text contains the empty text, so the removal below
    // would clear the index of all workers.
    const bool hadPicture = oldFileId && !oldFileId->isEmpty();
    QStringList entries = store.userProfilePics;
    // Entries are matched by file id. Replacing "f1" by "f2" for worker "w1" removes "w1;;;f1" and
    // appends "w1;;;f2"; a mere removal appends nothing.
    if (hadPicture)
        entries.removeIf([&](const QString &entry) { return entry.contains(*oldFileId); });
    if (newFileId)
        entries << ProfilePictureEntry{worker.id, *newFileId}.toString();
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it and the
    // new file is dropped afterwards.
    std::exception_ptr failure;
    try {
        co_await updateStoreProfilePictures(m_scope, entries);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing names the new file: the next attempt stores its own.
        if (newFileId)
            co_await dropPicture(*newFileId);
        // Rethrown with its original type, so updateWorker can still recognise Unauthorised.
        std::rethrow_exception(failure);
    }
    if (hadPicture)
        co_await dropPicture(*oldFileId);
    // The returned worker carries the new file id, so the next replacement starts from this file
    // and not from the deleted one.
    if (newFileId) {
        worker.profilePicture = picture;
        worker.profilePictureId = newFileId;
    }
    co_return worker;
}

QCoro::Task<void> AppwriteWorkerRepository::dropPicture(QString fileId)
{
    // Handlers are tried in order, so NotFoundError must stand before std::exception or a missing
    // file would be logged. Since neither is passed on, a failed deletion cannot hide the error
    // replacePicture is about to rethrow.
    try {
        appwrite::Storage storage(m_scope->client());
        co_await storage.deleteFile(store_ids::profilePictureBucket(), fileId);
    } catch (const NotFoundError &) {
        // Gone already, by an earlier attempt of this save: what the deletion wanted.
    } catch (const std::exception &error) {
        // The worker is stored; an unused file is left behind.
        logger().warning(QStringLiteral("Altes Profilbild konnte nicht gelöscht werden ") +
                         QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> AppwriteWorkerRepository::saveBlockedStatuses(Worker worker)
{
    appwrite::Databases databases(m_scope->client());
    // The worker is found by the "user_id" field because the document id was chosen by the server.
    const QStringList queries = {Query::equal(QStringLiteral("user_id"), worker.id)};
    const appwrite::DocumentList existing = co_await databases.listDocuments(m_scope->databaseId(),
                                                                             store_ids::blockedStatuses(), queries);
    const BlockedStatuses blocked{worker.id, worker.blockedStatuses};
    // A worker without a document gets one here, so an update also works for accounts that never
    // had blocked statuses stored.
    if (existing.documents.empty()) {
        co_await databases.createDocument(m_scope->databaseId(), store_ids::blockedStatuses(),
                                          QStringLiteral("unique()"), blocked.toJson());
        co_return;
    }
    // Only the list is sent; "user_id" already matches, since the document was found by it.
    Json data = Json::object();
    data["status_indexes"] = blocked.toJson()["status_indexes"];
    co_await databases.updateDocument(m_scope->databaseId(), store_ids::blockedStatuses(),
                                      jsonString(existing.documents.front(), "$id"), data);
}

QCoro::Task<void> AppwriteWorkerRepository::deleteWorker(Worker worker)
{
    const Json body = deleteUserBody(m_scope->databaseId(), worker.id);
    co_await run(body);
    // Runs only after the deletion went through: a refusal throws in run, and the statistics stay
    // as they are.
    co_await recalculateWorkerStatistics(m_scope);
}

} // namespace corvalind
