#include "repositories/file_handling_repository/parts_ahead.h"

#include "core/utils/packed_package.h"

#include <QPromise>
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
    auto promise = std::make_shared<QPromise<Made>>();
    m_ahead = promise->future();
    promise->start();
    partThreads().start([promise, source = m_source] {
        Made made;
        try {
            std::optional<BackupPackage> package = source->ended ? std::nullopt : source->next();
            if (package) {
                made.texts.emplace();
                for (const QByteArray &text : package->texts(source->partBytes))
                    made.texts->push_back(packPackageText(text));
            }
        } catch (...) {
            made.failure = std::current_exception();
        }
        source->ended = source->ended || !made.texts;
        promise->addResult(std::move(made));
        promise->finish();
    });
}

QCoro::Task<std::optional<std::vector<QByteArray>>> PartsAhead::next()
{
    QFuture<Made> ahead = m_ahead;
    Made made = co_await ahead;
    if (made.failure)
        std::rethrow_exception(made.failure);
    if (made.texts)
        makeNext();
    co_return std::move(made.texts);
}

QCoro::Task<void> PartsAhead::settle()
{
    QFuture<Made> ahead = m_ahead;
    co_await ahead;
}

} // namespace corvalind
