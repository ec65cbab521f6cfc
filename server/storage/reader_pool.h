#pragma once

#include "server/storage/sqlite.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace corvalind::server {

// Worker threads for work that must not hold up the event loop, awaited from a coroutine there. The
// awaiting coroutine resumes on the event loop thread of `owner`.
//
// Hand-offs are batched both ways. Work waits in one queue; the event loop wakes a sleeping thread only when
// no wake-up is on its way already, and a woken thread that finds more work waiting wakes the next one before
// it starts on its own, so a burst of requests costs the event loop one wake-up and a thread that finishes
// takes the next work without sleeping. Finished work is handed back the same way (one wake-up of the event
// loop for all that finished meanwhile).
class WorkerThreads : public QObject
{
public:
    WorkerThreads(int threads, QObject *parent = nullptr);
    ~WorkerThreads() override;
    // Returns once every queued work has run.
    void waitForDone();

    // Work waiting in the queue; lives in the awaiting coroutine's frame until it is resumed.
    class Job
    {
    public:
        virtual ~Job() = default;
        virtual void execute() = 0;
    };

    template <typename Work>
    class Awaiter : public Job
    {
    public:
        using Result = std::invoke_result_t<Work>;

        Awaiter(WorkerThreads &threads, Work work)
            : m_threads(threads)
            , m_work(std::move(work))
        { }

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            m_waiting = waiting;
            ++m_threads.m_outstanding;
            m_threads.start(this);
        }
        Result await_resume()
        {
            if (m_error)
                std::rethrow_exception(m_error);
            if constexpr (!std::is_void_v<Result>)
                return std::move(*m_value);
        }

        void execute() override
        {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_threads.wrap(m_work);
                else
                    m_value.emplace(m_threads.wrap(m_work));
            } catch (...) {
                m_error = std::current_exception();
            }
            // The coroutine may run (and this awaiter end) as soon as it is handed back: nothing of it after.
            WorkerThreads &threads = m_threads;
            threads.resume(m_waiting);
        }

    protected:
        WorkerThreads &m_threads;
        Work m_work;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> m_value{};
        std::exception_ptr m_error;

    private:
        std::coroutine_handle<> m_waiting;
    };

    // Runs the work right here when it is the first of its turn of the event loop, else on a worker thread.
    template <typename Work>
    class FirstHereAwaiter : public Awaiter<Work>
    {
    public:
        using Awaiter<Work>::Awaiter;
        using typename Awaiter<Work>::Result;

        bool await_ready()
        {
            m_here = this->m_threads.claimTurn();
            return m_here;
        }
        Result await_resume()
        {
            if (m_here)
                return this->m_work();
            return Awaiter<Work>::await_resume();
        }

    private:
        bool m_here = false;
    };

    // Runs the work right here, within the threads' budget for work on the event loop, when it is the first of its
    // turn; work that is not, or that runs past the budget (stopped there), goes to a worker thread.
    template <typename Work>
    class BoundedHereAwaiter : public Awaiter<Work>
    {
    public:
        BoundedHereAwaiter(WorkerThreads &threads, Work work, bool *pastBudget)
            : Awaiter<Work>(threads, std::move(work))
            , m_pastBudget(pastBudget)
        { }

        bool await_ready()
        {
            if (!this->m_threads.claimTurn())
                return false;
            try {
                if constexpr (std::is_void_v<typename Awaiter<Work>::Result>)
                    this->m_threads.aroundHere(this->m_work);
                else
                    this->m_value.emplace(this->m_threads.aroundHere(this->m_work));
            } catch (...) {
                if (this->m_threads.stoppedHere()) {
                    if (m_pastBudget)
                        *m_pastBudget = true;
                    return false;
                }
                this->m_error = std::current_exception();
            }
            return true;
        }

    private:
        // Set when the work ran here past the budget and started over on a worker thread. A flag of the caller's:
        // the awaiter may be copied into the await.
        bool *m_pastBudget;
    };

    // co_await threads.run([…] { return …; }): the work runs on a worker thread; its result or exception
    // comes back to the awaiting coroutine.
    template <typename Work>
    Awaiter<std::decay_t<Work>> run(Work &&work)
    {
        return Awaiter<std::decay_t<Work>>(*this, std::forward<Work>(work));
    }

    // co_await threads.runFirstHere([…] { return …; }): for short work that the hand-off to a thread and back
    // would double. The first of a turn of the event loop runs at once on the event loop thread, outside the
    // threads' setting (a ReaderPool's work then reads on the caller's own connection); work that arrives
    // behind it in the same turn, or while handed-over work is outstanding, has clients waiting together and goes
    // to the threads, to run side by side while the event loop serves the clients.
    template <typename Work>
    FirstHereAwaiter<std::decay_t<Work>> runFirstHere(Work &&work)
    {
        return FirstHereAwaiter<std::decay_t<Work>>(*this, std::forward<Work>(work));
    }

    // co_await threads.runFirstHereWithin([…] { return …; }): for work that is mostly short but may be long. As
    // runFirstHere(), but the work run here has a budget (see enterHere()): past it the work is stopped and starts
    // over on a worker thread, so one long work holds the event loop up no longer than a short one. `pastBudget`,
    // when given, is set when that happened.
    template <typename Work>
    BoundedHereAwaiter<std::decay_t<Work>> runFirstHereWithin(Work &&work, bool *pastBudget = nullptr)
    {
        return BoundedHereAwaiter<std::decay_t<Work>>(*this, std::forward<Work>(work), pastBudget);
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
    // Around work of runFirstHereWithin() run on the event loop: a subclass sets its budget up here and tells
    // whether the work was stopped at it. Without one the work runs here whole.
    virtual void enterHere() { }
    virtual void leaveHere() { }
    virtual bool stoppedHere() const { return false; }

private:
    // Runs the work between this object's `enterFn` and `leaveFn`; the latter also when the work throws.
    template <typename Work>
    decltype(auto) between(void (WorkerThreads::*enterFn)(), void (WorkerThreads::*leaveFn)(), Work &work)
    {
        (this->*enterFn)();
        struct Leave
        {
            WorkerThreads *self;
            void (WorkerThreads::*leaving)();
            ~Leave() { (self->*leaving)(); }
        } guard{this, leaveFn};
        return work();
    }
    template <typename Work>
    decltype(auto) around(Work &work)
    {
        return between(&WorkerThreads::enter, &WorkerThreads::leave, work);
    }
    template <typename Work>
    decltype(auto) aroundHere(Work &work)
    {
        return between(&WorkerThreads::enterHere, &WorkerThreads::leaveHere, work);
    }
    // True for the first caller in a turn of the calling thread's event loop (the turn ends when the loop is
    // about to wait) while no handed-over work is outstanding; false without an event loop to end the turn.
    bool claimTurn();
    void start(Job *job);
    void serve();
    // Watches the queue a short while before the thread sleeps; true when work arrived. Takes and gives back the
    // lock.
    bool awaitWork(std::unique_lock<std::mutex> &lock);
    void resume(std::coroutine_handle<> waiting);
    void resumeFinished();

    const int m_maxThreads;
    std::mutex m_mutex; // guards everything down to m_stopping
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job *> m_jobs;
    std::vector<std::thread> m_threads;
    int m_sleeping = 0; // threads waiting for work
    int m_spinning = 0; // threads watching the queue before they sleep (see awaitWork())
    std::atomic<int> m_queued = 0; // m_jobs.size(), for the threads watching it
    int m_busy = 0; // threads running work
    bool m_wakePending = false; // a sleeping thread was woken and has not looked at the queue yet
    bool m_stopping = false;
    // Coroutines whose work is done, resumed together on the event loop: under load one wake-up of the event
    // loop serves many finished reads instead of one queued call each.
    QMutex m_finishedMutex;
    std::vector<std::coroutine_handle<>> m_finished;
    std::vector<std::coroutine_handle<>> m_resuming; // the batch being resumed (kept to reuse its memory)
    bool m_turnWatched = false; // the event loop's turns are followed (see claimTurn())
    bool m_turnClaimed = false;
    int m_outstanding = 0; // works handed over from the event loop and not resumed yet (kept by that thread only)
};

// Read-only connections to the store file beside the one writer (WAL lets them read while it writes), one
// per worker thread. Work run here reads through DocumentStore and friends as usual: their reads go to the
// thread's reader connection, inside one read transaction, so all statements of one request see the same
// committed state.
class ReaderPool : public WorkerThreads
{
public:
    // About the time work run on the event loop reads within its budget.
    static constexpr std::chrono::microseconds kHereTime{1000};

    // `writer`: the connection that writes the file, whose commits the work may compare (see commitsBefore()).
    ReaderPool(const QString &path, int size, const SqliteDatabase *writer = nullptr, QObject *parent = nullptr);
    ~ReaderPool() override;

    // The reader connection of the calling thread while it runs work of a pool; null elsewhere.
    static SqliteDatabase *current();
    // The writer's commits() taken before the running work's read transaction began: what the work reads
    // holds at least every write counted up to there. None outside a pool's work or without a writer.
    static std::optional<quint64> commitsBefore();

protected:
    void enter() override;
    void leave() override;
    // Work run on the event loop reads on a connection of its own, as work on a thread does, and is stopped once
    // its statements ran kHereSteps steps of SQLite's machine.
    void enterHere() override;
    void leaveHere() override;
    bool stoppedHere() const override { return m_hereStopped; }

private:
    // About a millisecond of reading (kHereTime): a page of a list with its count, not a count of thousands of
    // matches.
    static constexpr int kHereSteps = 40'000;
    static constexpr int kStepsPerCheck = 1000;
    static int checkHereBudget(void *pool);
    void begin(SqliteDatabase &connection);
    void end(SqliteDatabase &connection);

    // One connection per thread, bound to it at its first work: as many connections as threads.
    std::vector<std::unique_ptr<SqliteDatabase>> m_connections;
    // The event loop's own, for work run there; its budget's checks left, and whether the budget ran out.
    std::unique_ptr<SqliteDatabase> m_here;
    int m_hereChecksLeft = 0;
    bool m_hereArmed = false; // work runs here: its statements count against the budget
    bool m_hereStopped = false;
    const SqliteDatabase *m_writer = nullptr;
    QMutex m_mutex; // guards m_unbound
    std::vector<SqliteDatabase *> m_unbound;
};

} // namespace corvalind::server
