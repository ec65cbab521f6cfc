/*
 * Builds the settings hub, the local settings page and the general settings page, and wires their
 * buttons to the session. Menu changes travel as `HomeChangeMenu` events to the home bloc, and
 * shop data comes from the store bloc; the closures doing this hold weak pointers and do nothing
 * or return defaults once a bloc is gone. Where administrator rights are passed on, they are read
 * once as the page is built, while shop and workers are read again when a closure is called.
 */
#include "app/pages/settings_page.h"

#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "app/pages/customer_modes_pages.h"
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "app/routes/first_run_routes.h"
#include "app/routes/partner_route.h"
#include "features/settings/screens/device_settings/local_settings_screen.h"
#include "features/settings/screens/general_settings/general_settings_screen.h"
#include "features/settings/screens/settings_hub/settings_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "mail/support_mails.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The returned function may be kept longer than the home bloc lives; a call after that adds no
// event.
std::function<void(HomeStatus)> changeMenu(const HomePageContext &context)
{
    std::weak_ptr<HomeBloc> home = context.home;
    return [home](HomeStatus status) {
        if (const auto bloc = home.lock())
            bloc->add(home::HomeChangeMenu{.status = status});
    };
}

// Through the server, which adds the stored password when none was typed.
SmtpTestMail smtpTestMail(ScopePtr scope)
{
    // The mail settings are made anew for each mail from the captured `scope`, and the by-value
    // arguments are moved on, so they are spent after this call.
    return [scope](QString senderName, QString recipient, CustomSMTP smtp) {
        return mail::sendTestEmail(shopMailSettings(scope), std::move(senderName), std::move(recipient),
                                   std::move(smtp));
    };
}

std::optional<QString> pickFile(QWidget *parent, QString filter)
{
    // `getOpenFileName` blocks until the dialog closes and returns a null string on cancel, which
    // becomes `nullopt` here, so a caller never gets an empty path.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

// A mode of the application above the home screen; the opening goes on by itself.
SettingsTile modeTile(QString title, QString description, SettingsIcon icon,
                      QCoro::Task<> (*open)(QWidget *, HomePageContext), const HomePageContext &context)
{
    // `context` is copied into the closure because the tile can be pressed long after the
    // referenced object is gone. A QCoro task starts at once and runs on after its `Task` object
    // is dropped, so the closure need not wait for it.
    return {std::move(title), std::move(description), icon, HomeStatus::settings,
            [open, context](QWidget *caller) { QCoro::Task<> opening = open(caller, context); }};
}

QList<SettingsTile> featureTiles(const HomePageContext &context)
{
    return {modeTile(u"TV-Modus"_s,
                     u"Es werden alle Angebote in einem Karussell angezeigt, und jedes mal, wenn ein neuer Auftrag "
                     u"angelegt wird, eine Animation abgespielt."_s,
                     SettingsIcon::Television, openTelevision, context),
            modeTile(u"Kiosk-Modus (nur Kunde)"_s,
                     u"Hier kann sich der Kunde selbst anlegen (In mehreren Sprachen verfügbar)."_s,
                     SettingsIcon::PersonAdd, openSelfRegistration, context),
            modeTile(u"Kiosk-Modus (mit Auftrag)"_s,
                     u"Hier kann sich der Kunde inkl. Auftrag selbst anlegen (Nur in Deutsch verfügbar)."_s,
                     SettingsIcon::Scanner, openKiosk, context),
            modeTile(u"Unterschriftenpad"_s,
                     u"Hier kann das Unterschriftenpad aufgerufen werden, und das aktuelle Gerät so als "
                     u"Unterschriftenpad verwendet werden."_s,
                     SettingsIcon::Gesture, openSignaturePad, context)};
}

// Gives a plain value, not a closure: a page built with it keeps that answer even if the user's
// rights change later.
bool isAdministrator(const HomePageContext &context)
{
    return context.myUser && context.myUser->state().user && context.myUser->state().user->admin;
}

QList<Worker> shopWorkers(const std::weak_ptr<StoreBloc> &store)
{
    const auto bloc = store.lock();
    return bloc ? bloc->state().worker.value_or(QList<Worker>()) : QList<Worker>();
}

} // namespace

QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent)
{
    SettingsHubInputs inputs{
        .store = context.store,
        .myUser = context.myUser,
        .pageBuilt = homePageBuilt,
        .changeMenu = changeMenu(context),
        .featureTiles = featureTiles(context),
        .openPartners = [context](QWidget *caller) { QCoro::Task<> opening = openPartnerPage(context, caller); },
        .openProfile = context.openProfile,
        .logout = context.logout,
        .showVersion =
            [home = std::weak_ptr<HomeBloc>(context.home), store = std::weak_ptr<StoreBloc>(context.store)] {
                const auto bloc = home.lock();
                const auto shop = store.lock();
                if (!bloc)
                    return;
                // Reduced colours need a live store bloc, a loaded shop and its flag set; if one
                // of these is lacking, the overlay is still shown, with `reducedColor` false.
                const bool reduced = shop && shop->state().store && shop->state().store->reducedColor;
                bloc->add(home::HomeShowOverlay{{.kind = HomeOverlayKind::releaseNotes, .reducedColor = reduced}});
            }};
    return new SettingsScreen(std::move(inputs), parent);
}

QWidget *createLocalSettingsPage(const HomePageContext &context, QWidget *parent)
{
    std::weak_ptr<StoreBloc> store = context.store;
    QWidget *page = openLocalSettingsPage(
        {.isAdmin = isAdministrator(context), .back = [menu = changeMenu(context)] { menu(HomeStatus::settings); }},
        [store](bool dark) {
            if (const auto bloc = store.lock())
                bloc->add(store::ChangeLightness{.dark = dark});
        });
    // The page is made without being given `parent`, so it is tied to it here; Qt then deletes the
    // page together with its parent.
    page->setParent(parent);
    return page;
}

SettingsPageInputs generalSettingsPageInputs(const std::weak_ptr<StoreBloc> &store, const ScopePtr &scope)
{
    const auto bloc = store.lock();
    SettingsPageInputs in{
        .scope = scope, .smtpTestMail = smtpTestMail(scope), .webAddress = webAppPagesBase(), .pickFile = pickFile};
    in.workers = [store] { return shopWorkers(store); };
    in.openMigration = [migrate = migrationHook(scope)](QWidget *caller) { QCoro::Task<> opening = migrate(caller); };
    // Without a live bloc `stores` and `store` keep the defaults of `SettingsPageInputs`; with a
    // bloc but no loaded shop, `store` is a default `Store`.
    if (bloc) {
        in.stores = bloc->storeRepository();
        in.store = bloc->state().store.value_or(Store());
    }
    return in;
}

QWidget *createGeneralSettingsPage(const HomePageContext &context, QWidget *parent)
{
    // `pageInputs` is a closure so that each call reads the store bloc again: once the bloc holds
    // a changed shop, the next inputs asked for carry it.
    GeneralSettingsInputs inputs{
        .pageInputs = [store = std::weak_ptr<StoreBloc>(context.store),
                       scope = context.scope] { return generalSettingsPageInputs(store, scope); },
        .changeMenu = changeMenu(context),
        .admin = isAdministrator(context)};
    return new GeneralSettingsScreen(std::move(inputs), parent);
}

} // namespace corvalind
