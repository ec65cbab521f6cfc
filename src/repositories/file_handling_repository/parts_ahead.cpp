/*
 * Prepares a backup's parts on worker threads so that the event loop only awaits finished results.
 * PartsAhead starts the first part when it is built; next() awaits the part under way, starts the
 * following one and hands the texts over. Failures cross the threads as a stored exception and are
 * rethrown in the awaiting coroutine. readBackupIds() uses the same threads to collect document
 * ids.
 */
#include "repositories/file_handling_repository/parts_ahead.h"

#include "core/utils/packed_package.h"
#include "repositories/file_handling_repository/backup_file.h"

#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <utility>

namespace corvalind {

namespace {

// One thread per restore is enough: a part is read, cut and packed faster than the previous one uploads.
QThreadPool &partThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return *pool;
}

// Runs `work` on the part threads; what it made, or its failure in `failure`, comes back through the future.
template <typename Result>
QFuture<Result> onPartThread(std::function<void(Result &result)> work)
{
    // Shared because the thread pool stores its work as a copyable std::function, while a QPromise
    // can only be moved.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    partThreads().start([promise, work = std::move(work)] {
        Result result;
        try {
            work(result);
        } catch (...) {
            // An exception must not leave the pool's thread, so Result needs a `failure` member,
            // and whoever awaits the future has to look at it.
            result.failure = std::current_exception();
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

BackupIds idsIn(const QString &path, const QStringList &families)
{
    BackupIds ids;
    // Gives every requested family an entry, so one the backup lacks is answered with an empty
    // set.
    for (const QString &family : families)
        ids[family];
    BackupFileReader file(path);
    while (std::optional<BackupPackage> part = file.nextPart()) {
        for (const QString &family : families) {
            const Json documents = part->family(family.toStdString());
            if (!documents.is_array())
                continue;
            QSet<QString> &held = ids[family];
            for (const Json &document : documents)
                held.insert(jsonString(document, "$id"));
        }
    }
    return ids;
}

} // namespace

struct PartsAhead::Source
{
    FileHandlingRepository::BackupPartSource next;
    qint64 partBytes = 0;
    bool ended = false;
};

PartsAhead::PartsAhead(FileHandlingRepository::BackupPartSource source, qint64 partBytes)
    : m_source(std::make_shared<Source>(Source{std::move(source), partBytes, false}))
{
    makeNext();
}

PartsAhead::~PartsAhead() { m_ahead.waitForFinished(); }

void PartsAhead::makeNext()
{
    // The work shares the Source and does not touch the PartsAhead object. `ended` needs no lock,
    // since next() starts new work only after the previous one has finished.
    m_ahead = onPartThread<Made>([source = m_source](Made &made) {
        // Also when the source threw: it is never called again then.
        const auto ended = qScopeGuard([&] { source->ended = source->ended || !made.texts; });
        std::optional<BackupPackage> package = source->ended ? std::nullopt : source->next();
        if (package) {
            made.texts.emplace();
            for (const QByteArray &text : package->texts(source->partBytes))
                made.texts->push_back(packPackageText(text));
        }
    });
}

QCoro::Task<std::optional<std::vector<QByteArray>>> PartsAhead::next()
{
    // A copy of the handle keeps the awaited result reachable while makeNext() puts a new future
    // into m_ahead.
    QFuture<Made> ahead = m_ahead;
    Made made = co_await ahead;
    if (made.failure)
        std::rethrow_exception(made.failure);
    // After the last part nothing new is started, so the source is not asked again.
    if (made.texts)
        makeNext();
    co_return std::move(made.texts);
}

QCoro::Task<void> PartsAhead::settle()
{
    QFuture<Made> ahead = m_ahead;
    co_await ahead;
}

QCoro::Task<BackupIds> readBackupIds(QString path, QStringList families)
{
    struct Read
    {
        BackupIds ids;
        std::exception_ptr failure;
    };
    QFuture<Read> reading = onPartThread<Read>([path, families](Read &read) { read.ids = idsIn(path, families); });
    Read read = co_await reading;
    if (read.failure)
        std::rethrow_exception(read.failure);
    co_return std::move(read.ids);
}

} // namespace corvalind
