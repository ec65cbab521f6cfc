#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace corvalind {

// A step whose answer the caller does not need.
template <class Value>
QCoro::Task<void> discard(QCoro::Task<Value> task)
{
    co_await std::move(task);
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
