/*
 * Makes sure a customer mode has an exit PIN before it opens. A stored PIN is returned at once;
 * otherwise the chosen one is saved, the shop is loaded again and the result is held back until
 * the shop's state shows that PIN.
 */
#include "app/pages/exit_pin_gate.h"

#include "components/notifications.h"
#include "features/kiosk/dialogs/exit_pin_dialog.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/store_repository/store_repo.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr qint64 kExitPinArrivalWaitMs = 10000;

// The shop's state takes the saved PIN over (the modes read it from there), within a bounded wait.
QCoro::Task<bool> untilPinArrived(std::shared_ptr<StoreBloc> store, QString pin)
{
    // Saving does not change the local state by itself here, so a reload is requested before the
    // wait begins.
    store->add(store::GetStore{});
    QElapsedTimer waited;
    waited.start();
    // Looks every 50 ms, at most about 200 times in the 10000 ms, and stops early when the state
    // holder is closed.
    while (storedExitPin(store) != pin && !store->isClosed() && waited.elapsed() < kExitPinArrivalWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // Compared again because the loop also ends on closing or on timeout.
    co_return storedExitPin(store) == pin;
}

} // namespace

QString storedExitPin(const std::shared_ptr<StoreBloc> &store)
{
    return store->state().store ? store->state().store->addCustomerPin : QString();
}

QCoro::Task<std::optional<QString>> exitPinFor(QWidget *context, HomePageContext home)
{
    // An unloaded shop also reads as an empty PIN, so it is ruled out first; otherwise a shop that
    // has a PIN could be asked for a new one.
    if (!home.store || !home.store->state().store)
        co_return std::nullopt;
    const QString pin = storedExitPin(home.store);
    if (!pin.isEmpty())
        co_return pin;
    QPointer<QWidget> guard(context);
    const std::optional<QString> chosen = co_await showExitPinDialog(context);
    // The page and the loaded shop can both vanish while the dialog is open, so each is checked
    // again before use.
    if (!chosen || !guard || !home.store->state().store)
        co_return std::nullopt;
    // Built from the state as it is after the dialog, so changes that arrived meanwhile are kept.
    const Store withPin = home.store->state().store->copyWith({.addCustomerPin = *chosen});
    try {
        co_await home.store->storeRepository()->updateKioskMode(withPin);
    } catch (...) {
        const std::optional<QString> reason = caughtUserMessage(u"Fehler beim Speichern des Kiosk-Pins "_s);
        if (guard)
            showErrorNotice(guard,
                            u"Der Pin konnte nicht gespeichert werden"_s +
                                (reason ? u" ("_s + *reason + u")"_s : QString()));
        co_return std::nullopt;
    }
    const bool arrived = co_await untilPinArrived(home.store, *chosen);
    if (!arrived) {
        if (guard)
            showErrorNotice(guard,
                            u"Der Pin wurde gespeichert, ist aber noch nicht angekommen. Bitte versuchen Sie "
                            u"es gleich noch einmal."_s);
        co_return std::nullopt;
    }
    co_return chosen;
}

} // namespace corvalind
