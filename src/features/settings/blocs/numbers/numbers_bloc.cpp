/*
 * Reads the next number of each range from the store repository and writes changed ones back,
 * publishing progress as states. Each step copies the current state, alters it and emits the copy,
 * so whatever a step does not touch carries over. A save puts the requested numbers into the state
 * before writing them, and they stay there when it fails. adjustedNumbers relies on that: it fills
 * in just the conflicting ranges and leaves the rest to the state.
 */
#include "features/settings/blocs/numbers/numbers_bloc.h"

#include "features/shell/blocs/caught_failure.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace corvalind {

NumbersBloc::NumbersBloc(std::shared_ptr<StoreRepository> stores)
    : Bloc(NumbersState{})
    , m_stores(std::move(stores))
{
    on(&NumbersBloc::onLoad);
    on(&NumbersBloc::onEdit);
}

QCoro::Task<> NumbersBloc::onLoad(numbers::LoadNumbers)
{
    NumbersState loading = state();
    loading.status = NumbersStatus::loading;
    emitState(std::move(loading));
    try {
        const StoreNumbers read = co_await m_stores->getNumbers();
        NumbersState next = state();
        next.status = NumbersStatus::initial;
        // The second argument is the fallback: a range missing from the answer keeps the number
        // the state already holds, at first the default from NumbersState.
        next.customerNumber = read.value(u"customerNumber"_s, next.customerNumber);
        next.vendorNumber = read.value(u"vendorNumber"_s, next.vendorNumber);
        next.jobNumber = read.value(u"jobNumber"_s, next.jobNumber);
        next.invoiceNumber = read.value(u"invoiceNumber"_s, next.invoiceNumber);
        emitState(std::move(next));
    } catch (...) {
        emitFailure(caughtUserMessage(u"error loading the number ranges "_s), std::nullopt);
    }
}

QCoro::Task<> NumbersBloc::onEdit(numbers::EditNumbers event)
{
    NumbersState loading = state();
    loading.status = NumbersStatus::loading;
    // A number missing from the event falls back to the state's: with only jobNumber 120500 given,
    // the other three are written back unchanged.
    loading.customerNumber = event.customerNumber.value_or(loading.customerNumber);
    loading.vendorNumber = event.vendorNumber.value_or(loading.vendorNumber);
    loading.jobNumber = event.jobNumber.value_or(loading.jobNumber);
    loading.invoiceNumber = event.invoiceNumber.value_or(loading.invoiceNumber);
    loading.conflicts.reset();
    loading.message.reset();
    // Copied before the move below empties `loading`; the write then uses exactly the numbers that
    // were emitted.
    const NumbersState wanted = loading;
    emitState(std::move(loading));
    try {
        co_await m_stores->updateNumbers(wanted.customerNumber, wanted.vendorNumber, wanted.jobNumber,
                                         wanted.invoiceNumber, event.skipCheck);
    } catch (const NumbersError &conflict) {
        // Caught ahead of the general handler so that the list of conflicts reaches the state;
        // here there is no message, while other failures carry a message and no conflicts.
        emitFailure(std::nullopt, conflict.errors());
        co_return;
    } catch (...) {
        emitFailure(caughtUserMessage(u"error saving the number ranges "_s), std::nullopt);
        co_return;
    }
    NumbersState shown = state();
    shown.status = NumbersStatus::initial;
    emitState(std::move(shown));
    // The fields take the saved numbers (initial) before the notice follows.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Read again after the wait, because the state may have changed while the coroutine was
    // suspended.
    NumbersState saved = state();
    saved.status = NumbersStatus::saved;
    emitState(std::move(saved));
}

void NumbersBloc::emitFailure(std::optional<QString> message, std::optional<QList<NumberError>> conflicts)
{
    // Message and conflicts are both overwritten, so neither survives from an earlier failure. The
    // numbers stay as they were requested.
    NumbersState next = state();
    next.status = NumbersStatus::error;
    next.message = std::move(message);
    next.conflicts = std::move(conflicts);
    emitState(std::move(next));
}

numbers::EditNumbers adjustedNumbers(const QList<NumberError> &conflicts)
{
    // `skipCheck` stays false and ranges without a conflict stay empty. One conflict for
    // "Rechnungsnummer" expecting 1200050 sets invoiceNumber alone; an unknown range name is
    // ignored, and of two conflicts for one range the later wins.
    numbers::EditNumbers edit;
    for (const NumberError &conflict : conflicts) {
        if (conflict.rangeName == u"Kundennummer"_s)
            edit.customerNumber = conflict.expectedNumber;
        else if (conflict.rangeName == u"Lieferantennummer"_s)
            edit.vendorNumber = conflict.expectedNumber;
        else if (conflict.rangeName == u"Auftragsnummer"_s)
            edit.jobNumber = conflict.expectedNumber;
        else if (conflict.rangeName == u"Rechnungsnummer"_s)
            edit.invoiceNumber = conflict.expectedNumber;
    }
    return edit;
}

} // namespace corvalind
