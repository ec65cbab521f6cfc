// Pictures of the settings for review, by hand: `settings_shots <folder>` writes the settings hub of the owner and of
// a staff member at 700 pixels, the general settings and the store settings pages, in the light and the dark theme,
// over a small shop on the local server.
#include "app/pages/home_page_factory.h"
#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "components/theme.h"
#include "features/settings/screens/general_settings/general_settings_screen.h"
#include "features/settings/screens/settings_hub/settings_screen.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "support/await_task.h"
#include "support/drawn_pdf.h"
#include "support/shot_stage.h"
#include "widgets/page_stack.h"

#include <QApplication>

#include <QPainter>
#include <cstdio>
#include <exception>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Fills a small shop, signs in its owner and a staff member, and saves pictures of what both see.
// fillShop puts the content on the server first; takeShots then loads one store bloc through the
// owner's scope and one user bloc per person. Both hubs share that store bloc, so they differ by
// user alone. The blocs serve both themes, while the widgets are built anew after each change of
// theme. The letter paper is drawn in code, so the program needs no sample file.
QByteArray sampleLetterPaper()
{
    return drawnA4Pdf([](QPainter &painter) {
        QFont font = painter.font();
        font.setPointSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QPoint(40, 60), u"Werkstatt Nord"_s);
        painter.fillRect(QRect(40, 75, 480, 3), QColor(0x4042E2));
        font.setPointSize(9);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QPoint(40, 800), u"Hafenweg 7 · 20457 Hamburg · 040 123456 · post@nord.example"_s);
    });
}

// Writes the plain values straight into the store document and leaves the letter paper and the
// mail server to the repository, whose calls come second because the letter paper's needs the
// store as it stands after the first write.
void fillShop(const ShotShop &stage)
{
    appwrite::Databases databases(stage.scope->client());
    Json data = {{"storeName", "Werkstatt Nord"},
                 {"street", "Hafenweg 7"},
                 {"plz", "20457"},
                 {"city", "Hamburg"},
                 {"telephoneNumber", "040 123456"},
                 {"email", "post@nord.example"},
                 {"url", "https://nord.example"},
                 {"jobOffset", 1250},
                 {"kvaFooter", "Die Prüfung dauert in der Regel drei Werktage."},
                 {"invoiceText", "Zahlbar innerhalb von 14 Tagen ohne Abzug."},
                 {"addCustomerPin", "4711"},
                 {"customEmailEnable", 9}};
    await(databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), stage.shop.storeId, data));
    AppwriteStoreRepository stores(stage.scope);
    // Read after the direct write, so the store handed on already has the name and address from
    // above.
    const Store store = *await(stores.getCurrentStore());
    await(stores.updateLetterAndLogo(store, sampleLetterPaper(), std::nullopt, false, false));
    await(stores.updateSMTPData(
        CustomSMTP{u"post@nord.example"_s, u"postfach-geheim"_s, u"mail.nord.example"_s, 587, false}));
}

// The owner's a staff member's hub, the general settings and each page, light and dark, into `folder`.
void takeShots(const QString &folder)
{
    // Declared first and therefore destroyed last: the blocs, scopes and widgets below all work on
    // its server.
    ShotShop stage;
    fillShop(stage);
    stage.server.createStaff(stage.shop, u"kim@nord.example"_s, u"mitarbeiter-123"_s, u"Kim Kollege"_s, false);
    appwrite::Client staffClient(stage.server.clientSettings());
    // Signs the client in before a scope is built on it, so what that scope loads is loaded as the
    // staff member.
    await(appwrite::Account(staffClient).createEmailPasswordSession(u"kim@nord.example"_s, u"mitarbeiter-123"_s));
    // StoreScope wants a shared pointer, but the client lives on this stack, so the deleter does
    // nothing. That holds because the client is declared before its users and locals are destroyed
    // in reverse order.
    const std::shared_ptr<appwrite::Client> borrowed(&staffClient, [](appwrite::Client *) {});
    const auto staffScope = std::make_shared<StoreScope>(borrowed, stage.shop.databaseId, stage.shop.storeId);

    auto store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(stage.scope),
                                             std::make_shared<AppwriteStoreRepository>(stage.scope));
    store->add(store::GetStore{});
    waitUntil([&] { return store->state().store.has_value(); });
    // Returns after waiting for the user, so that a hub built on the bloc knows from the start
    // whether to show the administrator's tiles.
    const auto userOf = [](std::shared_ptr<StoreScope> scope) {
        auto user = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope));
        user->add(my_user::GetMyUser{});
        waitUntil([&] { return user->state().user.has_value(); });
        return user;
    };
    const auto owner = userOf(stage.scope);
    const auto staff = userOf(staffScope);

    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const auto &[user, who] : {std::pair{owner, u"admin"_s}, std::pair{staff, u"staff"_s}}) {
            SettingsScreen hub({.store = store, .myUser = user, .pageBuilt = homePageBuilt, .changeMenu = {}});
            hub.resize(700, 1000);
            hub.show();
            saveShot(hub, u"%1/hub-%2-700-%3.png"_s.arg(folder, who, theme));
        }
        // There is no home bloc here: the pages are opened through openEntry, and nothing is
        // clicked that would change the menu.
        const HomePageContext context{store, owner, nullptr, stage.scope};
        PageStack stack;
        QWidget *general = createHomePage(HomeStatus::general, context, nullptr);
        stack.setRoot(general);
        stack.resize(1000, 900);
        stack.show();
        saveShot(stack, u"%1/general-settings-%2.png"_s.arg(folder, theme));
        auto *screen = qobject_cast<GeneralSettingsScreen *>(general);
        for (const auto &[entry, name] :
             QList<std::pair<QString, QString>>{{u"Shop-Daten"_s, u"shop-data"_s},
                                                {u"SMTP-Client"_s, u"smtp"_s},
                                                {u"Briefpapier / Logo"_s, u"letter-logo"_s},
                                                {u"Nummernkreise"_s, u"numbers"_s},
                                                {u"E-Mail-Einstellungen"_s, u"email-texts"_s},
                                                {u"Kostenvoranschläge"_s, u"kva"_s},
                                                {u"Kioskmodus"_s, u"kiosk"_s}}) {
            QWidget *page = screen->openEntry(entry);
            // The condition is never true, so this is a pause of 500 milliseconds in which events
            // still run and a page that loads from the server can fill itself before its picture
            // is taken.
            waitUntil([] { return false; }, 500);
            saveShot(stack, u"%1/page-%2-%3.png"_s.arg(folder, name, theme));
            // Back to the general settings before the next entry, or the pages would pile up on
            // the stack.
            stack.popPage(page);
        }
    }
    // Closed by hand while the server of the stage still runs.
    store->close();
    owner->close();
    staff->close();
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the QApplication, which chooses its platform plugin on construction.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "settings_shots");
    if (!shots)
        return 2;
    // A failed server call arrives here as an exception. It ends the program with a message and 1,
    // which a calling script can tell from the 2 for a missing folder.
    try {
        takeShots(*shots);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "settings_shots: %s\n", error.what());
        return 1;
    }
    return 0;
}
