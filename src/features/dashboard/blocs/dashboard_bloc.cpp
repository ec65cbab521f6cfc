/*
 * Answers a load event by awaiting two catalogue figures, one after the other, and publishing both
 * in a single loaded state. Each load takes a ticket first, and its outcome, figures or failure
 * text, is emitted only while that ticket is still the latest. Every new state is a changed copy
 * of the current one, so figures already shown stay during a reload and after a failure.
 */
#include "features/dashboard/blocs/dashboard_bloc.h"

#include "bloc/bloc_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/store_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

DashboardState DashboardState::copyWith(DashboardStatus next, const Changes &changes) const
{
    DashboardState copy = *this;
    copy.status = next;
    // As nothing means "keep", a failure's message is still there in later loaded states; read it
    // together with the status.
    if (changes.mostCommonError)
        copy.mostCommonError = changes.mostCommonError;
    if (changes.mostCommonManufacturer)
        copy.mostCommonManufacturer = changes.mostCommonManufacturer;
    if (changes.message)
        copy.message = changes.message;
    return copy;
}

DashboardState DashboardState::copyWith(DashboardStatus next) const { return copyWith(next, Changes{}); }

DashboardBloc::DashboardBloc(std::shared_ptr<ErrorRepository> errors, std::shared_ptr<DeviceRepository> devices)
    : Bloc(DashboardState{})
    , m_errors(std::move(errors))
    , m_devices(std::move(devices))
{
    on(&DashboardBloc::onLoad);
}

QCoro::Task<> DashboardBloc::onLoad(const dashboard::LoadStatisticsData &)
{
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith(DashboardStatus::loading));
    try {
        const std::optional<Error> error = co_await m_errors->getMostUsedError();
        const std::optional<Manufacturer> manufacturer = co_await m_devices->getMostUsedManufacturer();
        // Another load may have begun while this one was suspended; its result counts, so this one
        // ends silently.
        if (!isLatest(ticket))
            co_return;
        emitState(state().copyWith(DashboardStatus::loaded,
                                   {.mostCommonError = error, .mostCommonManufacturer = manufacturer}));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden der Statistik Infos im Dashboard "_s);
        if (isLatest(ticket))
            emitState(state().copyWith(DashboardStatus::error, {.message = statisticsFailure(text)}));
    }
}

} // namespace corvalind
