#include "app/pages/customer_modes_pages.h"

#include "app/pages/customer_mode_lock.h"
#include "app/pages/exit_pin_gate.h"
#include "bloc/bloc_connections.h"
#include "core/cache.h"
#include "features/devices/screens/logo_cache.h"
#include "features/kiosk/screens/kiosk_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "features/signature_pad/screens/signature_screen.h"
#include "features/tv_mode/screens/television_screen.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

Store currentStore(const HomePageContext &home)
{
    return home.store ? home.store->state().store.value_or(Store{}) : Store{};
}

// The branch of the signed-in user, where a job taken in at this counter belongs.
std::optional<QString> userBranchId(const HomePageContext &home)
{
    if (!home.myUser || !home.myUser->state().user || !home.myUser->state().user->branch)
        return std::nullopt;
    return home.myUser->state().user->branch->id;
}

SignaturePadSettings padSettings(const Store &store)
{
    return {.exitPin = store.addCustomerPin,
            .notices = store.storeNotices.value_or(QList<StoreNotice>()),
            .showImei = store.showIMEI,
            .enableNoCode = store.enableNoCode,
            .shopName = store.storeName};
}

qint64 keypadNumber()
{
    bool ok = false;
    const qint64 number = cache().value(cache_keys::keypadNumber).toLongLong(&ok);
    return ok && number > 0 ? number : 1;
}

// Pops `page` from its stack while both live.
std::function<void()> leaving(QWidget *page, PageStack *stack)
{
    return [guarded = QPointer<QWidget>(page), guardedStack = QPointer<PageStack>(stack)] {
        if (guarded && guardedStack)
            guardedStack->popPage(guarded);
    };
}

// The shop's exit PIN as the shop's state holds it now (it may change while a mode is shown), else the one the
// mode opened with.
std::function<QString()> exitPinOf(const HomePageContext &home, QString atOpening)
{
    return [store = std::weak_ptr<StoreBloc>(home.store), atOpening = std::move(atOpening)] {
        const std::shared_ptr<StoreBloc> held = store.lock();
        const QString now = held ? storedExitPin(held) : QString();
        return now.isEmpty() ? atOpening : now;
    };
}

// Shows the customer mode `page` above the home screen and closes its state holder once the page is gone.
template <class StateHolder>
QCoro::Task<> runMode(PageStack *stack, QWidget *page, std::shared_ptr<StateHolder> bloc,
                      std::function<QString()> exitPin)
{
    co_await runCustomerMode(stack, page, exitPin);
    bloc->close();
}

} // namespace

QCoro::Task<> openSignaturePad(QWidget *context, HomePageContext home)
{
    QPointer<PageStack> stack = PageStack::of(context);
    if (!stack)
        co_return;
    // Awaited in a statement of its own: GCC 12 destroys the result of a co_await inside a conditional expression
    // twice, which frees the PIN's text while the shop's state still holds it.
    const std::optional<QString> pin = co_await exitPinFor(context, home);
    if (!pin || !stack)
        co_return;
    auto bloc = std::make_shared<SignatureBloc>(std::make_shared<AppwriteOfferRepository>(home.scope),
                                                std::make_shared<AppwriteSignatureRepository>(home.scope),
                                                keypadNumber());
    auto *page = new SignatureScreen(bloc, padSettings(currentStore(home)), {});
    // The shop's settings reach the open pad as they change.
    if (home.store)
        connectBuilder(page, home.store, [page](const StoreState &state) {
            page->setSettings(padSettings(state.store.value_or(Store{})));
        });
    startSignaturePad(bloc);
    // The pad leaves through its own PIN overlay.
    page->setLeave(leaving(page, stack));
    co_await runMode(stack, page, bloc, exitPinOf(home, *pin));
}

QCoro::Task<> openTelevision(QWidget *context, HomePageContext home)
{
    QPointer<PageStack> stack = PageStack::of(context);
    if (!stack)
        co_return;
    const std::optional<QString> pin = co_await exitPinFor(context, home);
    if (!pin || !stack)
        co_return;
    auto bloc = std::make_shared<TelevisionBloc>(std::make_shared<AppwriteJobRepository>(home.scope),
                                                 std::make_shared<AppwriteOfferRepository>(home.scope),
                                                 currentStore(home));
    auto *page = new TelevisionScreen(bloc, {});
    startTelevision(bloc);
    // The shop window has no PIN field of its own: its back arrow asks for the PIN as closing the window does.
    page->setLeave([page] { askToLeaveCustomerMode(page); });
    co_await runMode(stack, page, bloc, exitPinOf(home, *pin));
}

QCoro::Task<> openKiosk(QWidget *context, HomePageContext home)
{
    QPointer<PageStack> stack = PageStack::of(context);
    if (!stack)
        co_return;
    const std::optional<QString> pin = co_await exitPinFor(context, home);
    if (!pin || !stack)
        co_return;
    const Store store = currentStore(home);
    auto bloc = std::make_shared<KioskBloc>(KioskRepositories::of(home.scope), false);
    auto *page = new KioskScreen(
        bloc,
        {.showPrices = store.showPrices,
         .forcePin = store.forcePin,
         .showIMEI = store.showIMEI,
         .exitPin = store.addCustomerPin,
         .shopName = store.storeName,
         .customNames = store.customNames,
         .notices = store.storeNotices.value_or(QList<StoreNotice>()),
         .branchId = userBranchId(home),
         .loadLogo = [logos = LogoCache::installation()](QString address) { return logos->load(std::move(address)); }});
    QObject::connect(page, &KioskScreen::left, page, leaving(page, stack));
    bloc->add(kiosk::LoadDevices{});
    co_await runMode(stack, page, bloc, exitPinOf(home, *pin));
}

QWidget *createOffersPage(const HomePageContext &context, QWidget *parent)
{
    auto offers = std::make_shared<AppwriteOfferRepository>(context.scope);
    auto bloc = std::make_shared<OfferBloc>(offers);
    const std::weak_ptr<HomeBloc> home = context.home;
    auto *page = new OffersScreen(bloc, offers,
                                  {.back =
                                       [home] {
                                           if (const auto homeBloc = home.lock())
                                               homeBloc->add(home::HomeChangeMenu{.status = HomeStatus::settings});
                                       },
                                   .pickImage = {}},
                                  parent);
    // The page's state holder ends with the page.
    QObject::connect(page, &QObject::destroyed, [bloc] { bloc->close(); });
    bloc->add(offers::LoadOffers{});
    bloc->add(offers::OfferSubscribe{});
    return page;
}

} // namespace corvalind
