/*
 * Defines which general settings exist, in which order and groups, and how each one is opened.
 * Each entry carries a function that captures nothing and takes all it needs from the inputs given
 * at the tap, so a page is built on the store of that moment. Most of these functions make a bloc
 * and hand it to a new screen, some make repositories over the scope, and the migration entry
 * starts a dialog through the caller instead.
 */
#include "features/settings/screens/general_settings_entries.h"

#include "features/settings/screens/checklist/checklist_screen.h"
#include "features/settings/screens/email_texts/email_text_screen.h"
#include "features/settings/screens/extra_fields/extra_field_screen.h"
#include "features/settings/screens/footer/footer_screen.h"
#include "features/settings/screens/letter_logo/letter_logo_screen.h"
#include "features/settings/screens/numbers/numbers_screen.h"
#include "features/settings/screens/options/option_screens.h"
#include "features/settings/screens/shop_data/shop_data_screen.h"
#include "features/settings/screens/smtp/smtp_screen.h"
#include "features/settings/screens/statistics/statistics_screen.h"
#include "features/settings/screens/style/style_screen.h"
#include "features/settings/screens/tax_rates/tax_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Takes a copy, marks it and hands it back. The flag is the entry's last member, so wrapping
// spares the administrators' entries from spelling out an empty run before it.
GeneralSettingsEntry forAdministrators(GeneralSettingsEntry entry)
{
    entry.administratorsOnly = true;
    return entry;
}

} // namespace

// The list is built anew on each call, so a caller may filter its copy freely. Entries of one
// group stand next to each other, because the list screen puts a gap wherever the group number
// changes.
QList<GeneralSettingsEntry> generalSettingsEntries()
{
    return {
        {u"Shop-Daten"_s, SettingsIcon::Store, 1,
         [](const SettingsPageInputs &in) { return new ShopDataScreen(makeShopDataBloc(in.stores, in.store)); }},
        forAdministrators({u"SMTP-Client"_s, SettingsIcon::Mail, 1,
                           [](const SettingsPageInputs &in) {
                               // The bloc gets just the mail server settings out of the store,
                               // with the repository and the test mail function beside them. Shop
                               // name and address go straight to the screen.
                               return new SmtpScreen(
                                   std::make_shared<SmtpBloc>(in.store.customSMTP, in.stores, in.smtpTestMail),
                                   in.store.storeName, in.store.email);
                           }}),
        {u"Briefpapier / Logo"_s, SettingsIcon::Document, 1,
         [](const SettingsPageInputs &in) {
             auto bloc = std::make_shared<LetterLogoBloc>(in.stores, in.store);
             // Loading is asked for before the screen exists, so the screen joins a bloc that has
             // its first event already.
             bloc->add(letter_logo::Load{});
             return new LetterLogoScreen(bloc, in.pickFile);
         }},
        {u"Anzeige / Darstellung"_s, SettingsIcon::Palette, 1,
         [](const SettingsPageInputs &in) {
             return new GeneralSettingsStyleScreen(makeStyleBloc(in.stores, in.store));
         }},
        forAdministrators({u"Nummernkreise"_s, SettingsIcon::Numbers, 2,
                           [](const SettingsPageInputs &in) {
                               // This bloc is given the repository but not the store, so it has no
                               // numbers to start from and has to be told to load them.
                               auto bloc = std::make_shared<NumbersBloc>(in.stores);
                               bloc->add(numbers::LoadNumbers{});
                               return new NumbersScreen(bloc);
                           }}),
        {u"E-Mail-Einstellungen"_s, SettingsIcon::Mail, 3,
         [](const SettingsPageInputs &in) {
             return new EmailTextScreen(std::make_shared<EmailTextBloc>(in.stores, in.store));
         }},
        {u"Kostenvoranschläge"_s, SettingsIcon::Money, 4,
         [](const SettingsPageInputs &in) { return new KvaSettingsScreen(makeKvaBloc(in.stores, in.store)); }},
        {u"Rechnungen"_s, SettingsIcon::Receipt, 4,
         [](const SettingsPageInputs &in) { return new InvoiceTextScreen(makeInvoiceTextBloc(in.stores, in.store)); }},
        {u"Wartungen"_s, SettingsIcon::Repeat, 4,
         [](const SettingsPageInputs &in) {
             return new MaintenanceSettingsScreen(makeMaintenanceSettingsBloc(in.stores, in.store));
         }},
        {u"Fußzeilen"_s, SettingsIcon::Quote, 5,
         [](const SettingsPageInputs &in) {
             // The rule dialog searches devices and faults, which the store repository does not
             // cover. Both repositories are made for this opening over the shop's scope and shared
             // with the page.
             return openFooterSettingsPage(in.stores, in.store,
                                           {.devices = std::make_shared<AppwriteDeviceRepository>(in.scope),
                                            .errors = std::make_shared<AppwriteErrorRepository>(in.scope)});
         }},
        {u"Checkliste"_s, SettingsIcon::Checklist, 5,
         [](const SettingsPageInputs &in) {
             return new GeneralSettingsChecklistScreen(makeChecklistBloc(in.stores, in.store));
         }},
        {u"Eigene Felder"_s, SettingsIcon::TextFields, 5,
         [](const SettingsPageInputs &in) {
             return new GeneralSettingsExtraFieldScreen(makeExtraFieldBloc(in.stores, in.store));
         }},
        {u"Steuersätze"_s, SettingsIcon::Percent, 5,
         [](const SettingsPageInputs &in) {
             // Tax rates are reached through the part repository, so this page takes no store
             // repository, only the store itself.
             return openTaxSettingsPage(std::make_shared<AppwritePartRepository>(in.scope), in.store);
         }},
        forAdministrators({u"Kioskmodus"_s, SettingsIcon::Scanner, 6,
                           [](const SettingsPageInputs &in) {
                               // The address already ends in "/", so the path is appended without
                               // one: for a store with id 42 the link ends in
                               // "frontend/kiosk/store/42". Without an address the link stays
                               // empty, since the path alone would lead nowhere.
                               const QString link = in.webAddress.isEmpty()
                                   ? QString()
                                   : in.webAddress + u"frontend/kiosk/store/"_s + in.store.id;
                               return new KioskSettingsScreen(makeKioskSettingsBloc(in.stores, in.store), link);
                           }}),
        {u"Statistiken"_s, SettingsIcon::BarChart, 7,
         [](const SettingsPageInputs &in) { return openStatisticsPage(in.scope, in.workers); }},
        {u"Migration"_s,
         SettingsIcon::Move,
         7,
         {},
         [](QWidget *caller, const SettingsPageInputs &in) {
             // This entry's open function is empty, and calling an empty std::function throws, so
             // it has to be reached through run. When no migration function was supplied, the tap
             // does nothing.
             if (in.openMigration)
                 in.openMigration(caller);
         }},
    };
}

} // namespace corvalind
