// Pictures of the settings pages for review, by hand: `settings_page_shots <folder>` writes the display and
// style, checklist, extra fields, footer, tax rate, statistics and device settings pages in the light and the dark
// theme, over a small shop on the local server.
#include "components/theme.h"
#include "features/settings/blocs/checklist/checklist_bloc.h"
#include "features/settings/blocs/extra_fields/extra_field_bloc.h"
#include "features/settings/blocs/style/style_bloc.h"
#include "features/settings/screens/checklist/checklist_screen.h"
#include "features/settings/screens/device_settings/local_settings_screen.h"
#include "features/settings/screens/extra_fields/extra_field_screen.h"
#include "features/settings/screens/footer/footer_screen.h"
#include "features/settings/screens/statistics/statistics_screen.h"
#include "features/settings/screens/style/style_screen.h"
#include "features/settings/screens/tax_rates/tax_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"

#include <QApplication>

#include <memory>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// A shop that has set up some of everything the pages show.
Store fill(const ShotShop &stage)
{
    // The created error is taken back from the server because its id is needed further down, where
    // the second footer notice refers to it.
    AppwriteErrorRepository errors(stage.scope);
    Error display;
    display.name = u"Display defekt"_s;
    display = await(errors.createError(display));
    await(AppwritePartRepository(stage.scope).updateTaxRates({}, {Tax{19.0, {}}, Tax{7.0, {}}}, {}));
    AppwriteStatisticsRepository statistics(stage.scope);
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, Json("10115")));
    await(statistics.incrementStatisticsValue(StatisticsCategory::newJobs, 12));

    AppwriteStoreRepository stores(stage.scope);
    // One copy of the store is filled piece by piece, and each update call is given what has been
    // set so far, so a section must be filled before its call.
    Store store = *await(stores.getCurrentStore());
    store.checklist = QList<ChecklistItem>{
        {0, 0, u"Display"_s, QString()}, {0, 0, u"Tasten"_s, QString()}, {0, 0, u"Kamera"_s, QString()}};
    await(stores.updateChecklist(store));
    store.extraField = {
        ExtraField{u"job"_s, u"Gehäusefarbe"_s, u"Farbe laut Kunde"_s, ExtraFieldCategory::text, false, std::nullopt},
        ExtraField{u"job"_s, u"Teilequelle"_s, std::nullopt, ExtraFieldCategory::select, true,
                   QStringList{u"Lager"_s, u"Bestellung"_s}}};
    await(stores.updateExtraFields(store.extraField));
    store.storeNotices = QList<StoreNotice>{{QStringList(), u"Abholung nur gegen Vorlage des Auftrags."_s, false},
                                            {QStringList{display.id}, u"6 Monate Garantie auf Displays."_s, true}};
    await(stores.updateFooter(store));
    // Read once more, so the pages are built from what the server has stored and not from the
    // local copy.
    return *await(stores.getCurrentStore());
}

} // namespace

// Fills the shop once and then runs through both themes with the same store, so the two pictures
// of a page differ in their colours and not in their data.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    // Without a folder the program ends with 2 before the shop is set up on the server.
    const std::optional<QString> shots = shotFolder(argc, argv, "settings_page_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    const Store store = fill(stage);
    const auto stores = std::make_shared<AppwriteStoreRepository>(stage.scope);
    const FooterRuleSources sources{std::make_shared<AppwriteDeviceRepository>(stage.scope),
                                    std::make_shared<AppwriteErrorRepository>(stage.scope)};

    for (const bool dark : {false, true}) {
        // Set before the pages of this round are built, so they take up the right colours from the
        // start.
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        // The width is the same for all pages, while the height is given for each, so that long
        // pages such as the style page get 1900 pixels and short ones leave little empty space.
        const auto shot = [&](QWidget *page, const QString &name, int height = 900) {
            // Takes over the page before anything else, so it is deleted at the end of its shot
            // even if saving throws, and pages do not pile up over the two rounds.
            std::unique_ptr<QWidget> held(page);
            page->resize(900, height);
            page->show();
            // With the folder `out`, the style page in the light theme becomes
            // out/style-light.png. All three parts are put in by one arg call, so a percent sign
            // in the folder's name is not taken for a placeholder.
            saveShot(*page, u"%1/%2-%3.png"_s.arg(folder, name, theme));
        };
        // Each page gets a bloc of its own over the same store value, so no page sees the state of
        // the one before it.
        shot(new GeneralSettingsStyleScreen(makeStyleBloc(stores, store)), u"style"_s, 1900);
        shot(new GeneralSettingsChecklistScreen(makeChecklistBloc(stores, store)), u"checklist"_s, 600);
        shot(new GeneralSettingsExtraFieldScreen(makeExtraFieldBloc(stores, store)), u"extra-fields"_s, 600);
        shot(openFooterSettingsPage(stores, store, sources), u"footer"_s, 700);
        shot(openTaxSettingsPage(std::make_shared<AppwritePartRepository>(stage.scope), store), u"tax-rates"_s, 500);
        // The statistics page asks for the workers through a function; an empty list is enough for
        // the picture.
        shot(openStatisticsPage(stage.scope, [] { return QList<Worker>(); }), u"statistics"_s, 1900);
        shot(openLocalSettingsPage({.isAdmin = true}, {}), u"device-settings"_s, 800);
    }
    return 0;
}
