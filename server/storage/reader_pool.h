#pragma once

#include "server/storage/sqlite.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace corvalind::server {

// Worker threads for work that must not hold up the event loop, awaited from a coroutine there. The
// awaiting coroutine resumes on the event loop thread of `owner`.
class WorkerThreads : public QObject
{
public:
    WorkerThreads(int threads, QObject *parent = nullptr);
    ~WorkerThreads() override;
    void waitForDone() { m_pool.waitForDone(); }

    template <typename Work>
    struct Awaiter
    {
        using Result = std::invoke_result_t<Work>;
        WorkerThreads &threads;
        Work work;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            threads.start([this, waiting] {
                try {
                    if constexpr (std::is_void_v<Result>)
                        threads.wrap(work);
                    else
                        value.emplace(threads.wrap(work));
                } catch (...) {
                    error = std::current_exception();
                }
                threads.resume(waiting);
            });
        }
        Result await_resume()
        {
            if (error)
                std::rethrow_exception(error);
            if constexpr (!std::is_void_v<Result>)
                return std::move(*value);
        }
    };

    // co_await threads.run([…] { return …; }): the work runs on a worker thread; its result or exception
    // comes back to the awaiting coroutine.
    template <typename Work>
    Awaiter<std::decay_t<Work>> run(Work &&work)
    {
        return Awaiter<std::decay_t<Work>>{*this, std::forward<Work>(work), {}, {}};
    }

protected:
    // Runs the work on the worker thread; a subclass puts what the work needs around it.
    template <typename Work>
    decltype(auto) wrap(Work &work)
    {
        return around(work);
    }
    virtual void enter() { }
    virtual void leave() { }

private:
    template <typename Work>
    decltype(auto) around(Work &work)
    {
        enter();
        struct Leave
        {
            WorkerThreads *self;
            ~Leave() { self->leave(); }
        } guard{this};
        return work();
    }
    void start(std::function<void()> job);
    void resume(std::coroutine_handle<> waiting);
    void resumeFinished();

    QThreadPool m_pool;
    // Coroutines whose work is done, resumed together on the event loop: under load one wake-up of the event
    // loop serves many finished reads instead of one queued call each.
    QMutex m_finishedMutex;
    std::vector<std::coroutine_handle<>> m_finished;
};

// Read-only connections to the store file beside the one writer (WAL lets them read while it writes), one
// per worker thread. Work run here reads through DocumentStore and friends as usual: their reads go to the
// thread's reader connection, inside one read transaction, so all statements of one request see the same
// committed state.
class ReaderPool : public WorkerThreads
{
public:
    ReaderPool(const QString &path, int size, QObject *parent = nullptr);
    ~ReaderPool() override;

    // The reader connection of the calling thread while it runs work of a pool; null elsewhere.
    static SqliteDatabase *current();

protected:
    void enter() override;
    void leave() override;

private:
    void giveBack();

    QMutex m_mutex;
    std::vector<std::unique_ptr<SqliteDatabase>> m_free;
};

} // namespace corvalind::server
