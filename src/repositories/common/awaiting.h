#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvalind {

// A step whose answer the caller does not need.
template <class Value>
QCoro::Task<void> discard(QCoro::Task<Value> task)
{
    co_await std::move(task);
}

// A read's answer or its failure, taken once the read has finished. Reads that run side by side are each settled
// before any failure is passed on, so that none of them runs on past the call that started it (and past what it
// reads with).
template <typename T>
struct Settled
{
    std::optional<T> value;
    std::exception_ptr failure;

    // The answer; the read's own failure is thrown again.
    T take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> read)
{
    Settled<T> settled;
    try {
        settled.value = co_await std::move(read);
    } catch (...) {
        settled.failure = std::current_exception();
    }
    co_return settled;
}

// Runs a step whose failure is only written to the log (at level error: the context, then the failure's text);
// true when it succeeded.
QCoro::Task<bool> logged(QCoro::Task<void> step, QString context);

// What a save of several documents took, each with the step that gives it back. A save that fails runs its
// ledger backwards, so it returns exactly what it took and nothing of another save.
struct UndoStep
{
    QString what; // for the log
    std::function<QCoro::Task<void>()> run;
};
using UndoLedger = std::vector<UndoStep>;

// Runs the ledger backwards; each failure is logged and the next step follows.
QCoro::Task<void> undoBackwards(UndoLedger ledger);

// Awaits the steps of a save, which fill the ledger as they go; when a step fails, gives back what the steps
// took and raises the failure. The ledger must outlive the steps.
template <class Value>
QCoro::Task<Value> undoneOnFailure(QCoro::Task<Value> steps, UndoLedger *ledger)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(steps);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await undoBackwards(std::move(*ledger));
    std::rethrow_exception(failure);
}

} // namespace corvalind
