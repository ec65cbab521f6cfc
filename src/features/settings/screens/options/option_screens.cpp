/*
 * Builds four settings pages on one pattern: start values come from the bloc's state, widgets are
 * added to the form, and a save callback is registered. Switches and text take different paths. A
 * switch goes into the bloc's fields at once through change(), while text stays in its widget
 * until saving. On save, the page hands the bloc a function that combines the opened store with
 * those fields and the typed text into the store to be written.
 */
#include "features/settings/screens/options/option_screens.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_icons.h"
#include "repositories/store_repository/models/store_rules.h"
#include "widgets/icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Hands the bloc a function that edits the fields instead of a finished set of values, so a switch
// sets its own member and leaves the others as they are. Callers spell out the type, as in
// change<KvaFields>, because it cannot be deduced from a lambda passed as std::function.
template <typename Fields>
void change(const std::shared_ptr<StoreSettingsBloc<Fields>> &bloc, std::function<void(Fields &)> apply)
{
    bloc->add(store_settings::ChangeFields<Fields>{std::move(apply)});
}

// The builder receives both the opened store and the current fields as arguments, so callers need
// not capture the switch values. As with change(), the type has to be named at the call.
template <typename Fields>
void save(const std::shared_ptr<StoreSettingsBloc<Fields>> &bloc,
          std::function<Store(const Store &, const Fields &)> build)
{
    bloc->add(store_settings::SaveStore<Fields>{std::move(build)});
}

// The sentences are built for plural names: "Rechnungs-Einstellungen" gives "die
// Rechnungs-Einstellungen wurden erfolgreich gespeichert". A singular name would need its own
// texts.
SettingsPageTexts optionTexts(const QString &name)
{
    return {.title = name,
            .saveLabel = name,
            .failureName = name,
            .failureArticle = u"der"_s,
            .savedText = u"die "_s + name + u" wurden erfolgreich gespeichert"_s};
}

} // namespace

KvaSettingsScreen::KvaSettingsScreen(std::shared_ptr<KvaBloc> bloc, QWidget *parent)
    : SettingsPageFrame(optionTexts(u"Kostenvoranschlag-Einstellungen"_s), parent)
    , m_bloc(std::move(bloc))
{
    // Used for the start values alone. The save callback reads the state again, so it works with
    // the store as it is at that time and holds no reference to this one.
    const Store &store = m_bloc->state().store;
    CustomTextField *note = addField(settingsField(
        {.label = u"KVA Hinweis"_s,
         .text = store.kvaFooter.value_or(QString()),
         .kind = CustomKeyboardType::multiline,
         .required = true,
         .description = u"Hier können Sie den Text bearbeiten, der unten auf Kostenvoranschlägen abgebildet wird."_s,
         .maxLength = 1000}));
    // A store without a fee starts with an empty field, not with 0. As the field is required, a
    // fee has to be entered before the page can be saved.
    CustomTextField *fee = addField(settingsField(
        {.label = u"Preis für abgelehnten KVA (in €)"_s,
         .text = store.kvaCost ? feeText(*store.kvaCost) : QString(),
         .kind = CustomKeyboardType::decimal,
         .required = true,
         .description = u"Hier können Sie die Überprüfungspauschale festlegen, die Sie für einen KVA verlangen "
                        u"möchten, falls dieser abgelehnt wird."_s}));
    form()->addWidget(settingsSwitchTile(
        {.description = u"Ist diese Option aktiviert, können für jeden Kostenvoranschlag mehrere notwendige "
                        u"Positionen angegeben werden (ähnlich wie die optionalen Positionen)"_s,
         .icon = makeSettingsIcon(SettingsIcon::Money),
         .title = u"Erweiterte Kostenvoranschläge"_s,
         .on = m_bloc->state().fields.advancedKva,
         .changed = [this](bool on) {
             // The value is captured by copy because the inner function is run by the bloc and may
             // outlive this call.
             change<KvaFields>(m_bloc, [on](KvaFields &fields) { fields.advancedKva = on; });
         }}));
    // Runs after the page's checks have passed. The two field pointers stay valid because the
    // fields belong to this page, which also owns the callback.
    setOnSave([this, note, fee] {
        // The texts are read before the event is added, so the function given to the bloc holds
        // plain values and touches no widget.
        const QString footer = note->text();
        // If readFee() yields no number, the stored fee is taken instead: with 25.0 stored, 25.0
        // is passed on again. If none is stored either, the cost stays empty.
        std::optional<double> cost = readFee(fee->text());
        if (!cost)
            cost = m_bloc->state().store.kvaCost;
        save<KvaFields>(m_bloc, [footer, cost](const Store &opened, const KvaFields &fields) {
            return opened.copyWith({.advancedKva = fields.advancedKva, .kvaCost = cost, .kvaFooter = footer});
        });
    });
    followSettingsBloc(this, m_bloc);
}

InvoiceTextScreen::InvoiceTextScreen(std::shared_ptr<InvoiceTextBloc> bloc, QWidget *parent)
    : SettingsPageFrame(optionTexts(u"Rechnungs-Einstellungen"_s), parent)
    , m_bloc(std::move(bloc))
{
    // The placeholders named in the description are ordinary text here; the note is passed to the
    // store as typed, with the braces.
    CustomTextField *note = addField(settingsField(
        {.label = u"Rechnungshinweis"_s,
         .text = m_bloc->state().store.invoiceText.value_or(QString()),
         .kind = CustomKeyboardType::multiline,
         .required = true,
         .description = u"Hier können Sie den Text bearbeiten, der unten auf Rechnungen abgebildet wird.\nVerfügbare "
                        u"Platzhalter: {rechnungsnummer}, {anrede}, {vorname}, {nachname}"_s,
         .maxLength = 1000}));
    // This page has no switches, so its bloc works with NoFields and the builder ignores that
    // argument. The typed note is the one value it sets.
    setOnSave([this, note] {
        const QString text = note->text();
        save<NoFields>(
            m_bloc, [text](const Store &opened, const NoFields &) { return opened.copyWith({.invoiceText = text}); });
    });
    followSettingsBloc(this, m_bloc);
}

MaintenanceSettingsScreen::MaintenanceSettingsScreen(std::shared_ptr<MaintenanceSettingsBloc> bloc, QWidget *parent)
    : SettingsPageFrame(optionTexts(u"Wartungs-Einstellungen"_s), parent)
    , m_bloc(std::move(bloc))
{
    form()->addWidget(settingsSwitchTile(
        {.heading = u"Wartungen aktivieren: "_s,
         .description = u"Aktivieren Sie dieses Feature, wenn Sie Geräte reparieren, die von Zeit zu Zeit eine Wartung "
                        u"benötigen, und erinnern Sie Ihre Kunden so immer an eine anstehende Wartung."_s,
         .icon = makeSettingsIcon(SettingsIcon::Repeat),
         .title = u"Wartungen aktivieren"_s,
         .on = m_bloc->state().fields.enableMaintenance,
         .changed = [this](bool on) {
             change<MaintenanceFields>(m_bloc, [on](MaintenanceFields &fields) { fields.enableMaintenance = on; });
         }}));
    // Nothing is captured for the builder because the switch has already put its value into the
    // bloc's fields. The page has no text field, so there is no field check that could hold a save
    // back.
    setOnSave([this] {
        save<MaintenanceFields>(m_bloc, [](const Store &opened, const MaintenanceFields &fields) {
            return opened.copyWith({.enableMaintenance = fields.enableMaintenance});
        });
    });
    followSettingsBloc(this, m_bloc);
}

KioskSettingsScreen::KioskSettingsScreen(std::shared_ptr<KioskSettingsBloc> bloc, QString kioskLink, QWidget *parent)
    : SettingsPageFrame(optionTexts(u"Kioskmodus-Einstellungen"_s), parent)
    , m_bloc(std::move(bloc))
    , m_kioskLink(std::move(kioskLink))
{
    // Gives the switches their start positions. Later changes go through the bloc, and the save
    // callback gets the fields passed in as `chosen`.
    const KioskFields &fields = m_bloc->state().fields;
    // The PIN is the one setting of this page kept in a text field, so it has to be read on
    // saving, whereas the three switches are already in the bloc's fields.
    CustomTextField *pin = addField(settingsField(
        {.label = u"Kioskmodus Pin"_s,
         .text = m_bloc->state().store.addCustomerPin,
         .required = true,
         .description = u"Dieser Pin wird benötigt, um den lokalen Kioskmodus zu verlassen, um zu verhindern, dass "
                        u"Kunden auf Ihre Daten zugreifen können"_s,
         .textCheck = checkKioskPin}));
    form()->addWidget(settingsSwitchTile(
        {.heading = u"Externer Kioskmodus"_s,
         .description = u"Ist diese Option aktiviert, können Aufträge vom Kunden online angelegt werden."_s,
         .icon = makeSettingsIcon(SettingsIcon::Connect),
         .title = u"Externen Kioskmodus aktivieren"_s,
         .on = fields.enableExternalKiosk,
         .changed = [this](bool on) {
             change<KioskFields>(m_bloc, [on](KioskFields &changed) { changed.enableExternalKiosk = on; });
         }}));
    // The button does not depend on the switch above or on unsaved changes; whether there is a
    // link to copy is decided in copyLink() when it is pressed.
    auto *copy = new ContainerIconButton({.onPressed = [this] { copyLink(); },
                                          .label = u"Link kopieren"_s,
                                          .tooltip = u"Über diesen Link kann\nauf den externen Kioskmodus\nzugegriffen "
                                                     u"werden"_s,
                                          .icon = makeIcon(IconKind::Copy, Qt::white),
                                          .expand = false});
    copy->setObjectName(u"copyKioskLink"_s);
    copy->setMaximumWidth(210);
    form()->addWidget(copy);
    form()->addWidget(settingsSwitchTile(
        {.heading = u"Preise im Kioskmodus"_s,
         .description = u"Ist diese Option aktiviert, werden im Kioskmodus die für Geräte festgelegte Reparaturpreise "
                        u"angezeigt.\nDiese Option setzt aber vorraus, dass Sie die Reparaturpreise regelmäßig "
                        u"überprüfen bzw. anpassen, da Kunden sonst unter Umständen falsche Preise angezeigt werden "
                        u"könnten."_s,
         .icon = makeSettingsIcon(SettingsIcon::Money),
         .title = u"Preise anzeigen"_s,
         .on = fields.showPrices,
         .changed = [this](bool on) {
             change<KioskFields>(m_bloc, [on](KioskFields &changed) { changed.showPrices = on; });
         }}));
    form()->addWidget(settingsSwitchTile(
        {.heading = u"Passwort / Pin als Pflichtfeld"_s,
         .description = u"Ist diese Option aktiviert, sind Kunden dazu verpflichtet ein Passwort / Pin im Kiosmode "
                        u"einzugeben um weiter zu kommen. Sollten Sie keines festgelegt haben, müssten Sie in diesem "
                        u"Fall dann einen Platzhalter eingeben."_s,
         .icon = makeSettingsIcon(SettingsIcon::Numbers),
         .title = u"Passwort / Pin als Pflichtfeld"_s,
         .on = fields.forcePin,
         .changed = [this](bool on) {
             change<KioskFields>(m_bloc, [on](KioskFields &changed) { changed.forcePin = on; });
         }}));
    // Combines both sources: the PIN as typed at this moment and the three switch values from the
    // fields. All four go into one copy of the opened store, so they are saved together.
    setOnSave([this, pin] {
        const QString typed = pin->text();
        save<KioskFields>(m_bloc, [typed](const Store &opened, const KioskFields &chosen) {
            return opened.copyWith({.addCustomerPin = typed,
                                    .enableExternalKiosk = chosen.enableExternalKiosk,
                                    .forcePin = chosen.forcePin,
                                    .showPrices = chosen.showPrices});
        });
    });
    followSettingsBloc(this, m_bloc);
}

void KioskSettingsScreen::copyLink()
{
    // Returning before the clipboard is touched keeps what the user had copied earlier, instead of
    // replacing it with an empty text and reporting success.
    if (m_kioskLink.isEmpty()) {
        showErrorNotice(this, u"Für diese Installation ist keine Web-Adresse eingerichtet."_s);
        return;
    }
    QGuiApplication::clipboard()->setText(m_kioskLink);
    showNotice(this, u"Kopiert"_s, u"Der Link wurde kopiert."_s);
}

} // namespace corvalind
