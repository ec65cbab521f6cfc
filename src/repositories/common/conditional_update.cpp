/*
 * Updates a document by optimistic locking: read, compute the change, write against the version
 * read, and on a conflict pause and start over.
 */
#include "repositories/common/conditional_update.h"

#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "core/utils/iso_date.h"

#include <QRandomGenerator>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace corvalind {

namespace {
constexpr int kConflict = 409;

// A short random pause, so that two devices that collided do not collide again in lockstep.
QCoro::Task<void> backOff(int attempt)
{
    QTimer timer;
    timer.setSingleShot(true);
    // The upper bound is exclusive and grows with the attempt: 5 to 29 ms after the first
    // conflict, 5 to 39 ms after the second.
    timer.start(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 20 + 10 * attempt)));
    co_await timer;
}
} // namespace

QCoro::Task<Json> updateDocumentConditionally(ScopePtr scope, QString databaseId, QString collectionId,
                                              QString documentId, DocumentChange change, int attempts)
{
    appwrite::Databases databases(scope->client());
    for (int attempt = 1;; ++attempt) {
        const Json current = co_await databases.getDocument(databaseId, collectionId, documentId);
        // Runs again after each conflict, so the change must work from the document it is given
        // and not rely on being called once.
        const Json data = change(current);
        if (data.is_object() && data.empty())
            co_return current; // nothing to change: no write
        const std::optional<QDateTime> readVersion = parseIsoDate(jsonString(current, "$updatedAt"));
        // The flag carries the conflict out of the handler, because co_await is not allowed inside
        // a catch block.
        bool conflict = false;
        try {
            co_return co_await databases.updateDocument(databaseId, collectionId, documentId, data, readVersion);
        } catch (const appwrite::AppwriteException &error) {
            // Other errors are passed on at once; with 20 attempts the twentieth conflict is
            // thrown as well.
            if (error.code() != kConflict || attempt >= attempts)
                throw;
            conflict = true;
        }
        if (conflict)
            co_await backOff(attempt);
    }
}

} // namespace corvalind
