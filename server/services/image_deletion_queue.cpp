/*
 * Works off a queue of picture deletions in passes driven by a timer. A pass reads the oldest
 * entries from the main database and stops at the first one still too young. Each due entry leaves
 * the queue, is checked against the shop and job it names, and only then has its pictures deleted
 * through the files service.
 */
#include "server/services/image_deletion_queue.h"

#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "server/http/api_error.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"

#include <QDebug>
#include <QSet>

namespace corvalind::server {

namespace {

// Bounds one pass. Worked entries leave the queue, so the next pass goes on with those behind
// them.
constexpr int kEntriesPerPass = 100;

// A missing field or one of another type reads as empty text, where get<std::string>() would
// throw.
QString text(const Json &document, const char *key)
{
    const auto found = document.find(key);
    return found != document.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                         : QString();
}

// The picture ids a job's history names; a history entry is stored as a JSON text.
QSet<QString> historyImages(const Json &job)
{
    QSet<QString> ids;
    const auto historie = job.find("historie");
    if (historie == job.end() || !historie->is_array())
        return ids;
    for (const Json &stored : *historie) {
        if (!stored.is_string())
            continue;
        // With exceptions off, unreadable text gives a discarded value that is no object, so that
        // entry is skipped and the others still count. {"imageID":["a","b"]} adds two ids,
        // {"imageID":"a"} one.
        const Json entry = Json::parse(stored.get<std::string>(), nullptr, false);
        const auto images = entry.is_object() ? entry.find("imageID") : entry.end();
        if (images == entry.end())
            continue;
        // Older entries hold a single id as text.
        if (images->is_string())
            ids.insert(QString::fromStdString(images->get<std::string>()));
        else if (images->is_array())
            for (const Json &id : *images)
                if (id.is_string())
                    ids.insert(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

} // namespace

ImageDeletionQueue::ImageDeletionQueue(DocumentStorage &store, FilesService &files)
    : m_store(store)
    , m_files(files)
{
    // Only the timer turns an ApiError into a log line; whoever calls process() directly receives
    // it. The timer is a member, so it cannot fire once the queue is gone.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        try {
            process();
        } catch (const ApiError &error) {
            // Refused for now (a restore holds the store for long): the entries left wait for the next pass.
            qInfo() << "image deletion pass stopped:" << error.message();
        }
    });
}

// The first pass comes after one interval, not at once; a second call restarts the timer with the
// new interval.
void ImageDeletionQueue::start(std::chrono::milliseconds interval) { m_timer.start(interval); }

int ImageDeletionQueue::process()
{
    const auto main = m_store.database(ProjectSchema::mainDatabaseId);
    const Collection *queue = main ? m_store.collection(*main, ProjectSchema::imageQueueCollectionId) : nullptr;
    if (!queue)
        return 0;
    const QStringList queries = {QStringLiteral(R"({"method":"orderAsc","attribute":"$createdAt"})"),
                                 QStringLiteral(R"({"method":"limit","values":[%1]})").arg(kEntriesPerPass)};
    const DocumentPage page = m_store.list(*main, *queue, compileQueries(*queue, queries));
    // With the default of 30 days, an entry made 31 days ago is due and one made 29 days ago is
    // not.
    const qint64 due = Clock::nowUtc().toMSecsSinceEpoch() - m_retention.count();
    int deleted = 0;
    for (const Json &entry : page.documents) {
        const auto created = datetimeMs(text(entry, "$createdAt"));
        // Entries come oldest first, so once one is too young, those behind it are too. This
        // relies on the orderAsc query above.
        if (!created || *created > due)
            break;
        deleted += processEntry(*main, *queue, entry);
    }
    return deleted;
}

int ImageDeletionQueue::processEntry(const DatabaseInfo &main, const Collection &queue, const Json &entry)
{
    const QString entryId = text(entry, "$id");
    // Removed before the checks, so an entry that fails them is logged once and does not return in
    // every pass.
    m_store.remove(main, queue, entryId);
    const auto shop = m_store.database(text(entry, "storeSpecificDatabase").toStdString());
    if (!shop || shop->teamId.isEmpty()) {
        qWarning() << "image deletion entry" << entryId << "names no shop database; nothing deleted";
        return 0;
    }
    const Collection *jobs = m_store.collection(*shop, backend_ids::collection::kJobs);
    const auto job = jobs ? m_store.get(*shop, *jobs, text(entry, "jobID")) : std::nullopt;
    // A job without the field counts as not archived.
    if (!job || !job->value("archived", false)) {
        qWarning() << "image deletion entry" << entryId << "names no archived job; nothing deleted";
        return 0;
    }
    // Read from the job itself; the entry's own list only selects among these ids.
    const QSet<QString> own = historyImages(*job);
    int deleted = 0;
    const auto ids = entry.find("imageIDs");
    if (ids == entry.end() || !ids->is_array())
        return 0;
    for (const Json &id : *ids) {
        const QString fileId = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
        if (!own.contains(fileId)) {
            qWarning() << "image deletion entry" << entryId << "names a picture its job does not hold:" << fileId;
            continue;
        }
        // Counts files really found: for the ids a, b, a with both files present the result is 2,
        // as the second a is already gone.
        if (m_files.removeOfTeam(backend_ids::bucket::kHistoryImages, fileId, shop->teamId))
            ++deleted;
    }
    return deleted;
}

} // namespace corvalind::server
