/*
 * Shows and saves the settings of this device: the signature pad number and the switches. A
 * flipped switch sends its change to the bloc at once, while the pad number goes out only with a
 * save, which also sends the switch positions. States come back on two paths: render puts values
 * into the widgets, and listen shows a notice for a failure or a finished save. Since render also
 * sets switches, it does so with their signals blocked, or the state would come back as a new
 * change.
 */
#include "features/settings/screens/device_settings/local_settings_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/leave_question.h"
#include "components/notifications.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kKeypadDescription =
    u"Diese Nummer bestimmt an welches, als Unterschriftenpad genutztes Gerät, das aktuelle Gerät die Unterschrifts- "
    u"bzw. Codeanfragen schickt.\nUm ein Unterschriftenpad zu \"koppeln\" müssen an dieser Stelle sowohl auf dem "
    u"Unterschriftenpad als auch auf dem aktuellen Gerät die gleiche Zahl stehen."_s;

// Accepts null, so render can pass the worker statistics switch without asking whether it was
// made. The blocker keeps toggled from firing, which would send the bloc a ChangeValue for a value
// that came from its own state.
void showChecked(ToggleSwitch *toggle, bool checked)
{
    if (!toggle || toggle->isChecked() == checked)
        return;
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(checked);
}

} // namespace

LocalSettingsScreen::LocalSettingsScreen(std::shared_ptr<LocalSettingsBloc> bloc, LocalSettingsScreenInputs inputs,
                                         QWidget *parent)
    : SettingsPageFrame({.title = local_settings_texts::kTitle,
                         .saveLabel = local_settings_texts::kTitle,
                         .failureName = u"lokalen Einstellungen"_s,
                         .failureArticle = u"der"_s,
                         .savedText = local_settings_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    setObjectName(u"localSettingsScreen"_s);
    // A page of the home area: its back arrow returns the home area to the settings hub.
    disconnect(appBar(), &CustomAppBar::backPressed, this, nullptr);
    // Has to follow the disconnect, which removes all backPressed connections to this page and
    // would take this one as well. With no back callback the arrow does nothing.
    connect(appBar(), &CustomAppBar::backPressed, this, [this] {
        if (m_inputs.back)
            leaveAsking(this, m_inputs.back);
    });
    m_keypad = addField(new CustomTextField(
        {.label = u"Unterschriftenpad (Nummer)"_s, .required = true, .description = kKeypadDescription}));
    setOnSave([this] { send(); });
    m_dark = addSwitch(u"Hell- / Dunkelmodus:"_s, u"Dunkel"_s, u"Hell"_s,
                       [](bool on) { return local_settings::ChangeValue{.darkMode = on}; });
    // For a non-administrator the pointer stays null; render and send both allow for that.
    if (m_inputs.isAdmin)
        m_workerStatistics = addSwitch(u"Mitarbeiterstatistiken anzeigen:"_s, u"An"_s, u"Aus"_s,
                                       [](bool on) { return local_settings::ChangeValue{.showWorkerStatistics = on}; });
    m_revenue = addSwitch(u"Voraussichtlichen Umsatz anzeigen:"_s, u"An"_s, u"Aus"_s,
                          [](bool on) { return local_settings::ChangeValue{.showPredictedRevenue = on}; });
    connectBuilder(this, m_bloc, [this](const LocalSettingsState &state) { render(state); });
    connectListener(this, m_bloc, [this](const LocalSettingsState &state) { listen(state); });
}

// The bloc is closed with the page even if someone else still holds the shared pointer, so it must
// not be reused for a second page.
LocalSettingsScreen::~LocalSettingsScreen() { m_bloc->close(); }

ToggleSwitch *LocalSettingsScreen::addSwitch(const QString &label, const QString &on, const QString &off,
                                             std::function<local_settings::ChangeValue(bool)> change)
{
    auto *title = new QLabel(label);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *toggle = new ToggleSwitch;
    toggle->setAccessibleName(label);
    // Starts with the off word to match a new switch; render then sets the word from the state.
    auto *word = new QLabel(off);
    connect(toggle, &ToggleSwitch::toggled, this, [this, change](bool checked) { m_bloc->add(change(checked)); });
    auto *row = new QHBoxLayout;
    row->addWidget(toggle);
    row->addWidget(word);
    row->addStretch(1);
    form()->addWidget(title);
    form()->addLayout(row);
    // Makes the word findable by its switch, so render can update it. A switch built without this
    // entry would keep its first word.
    m_words.insert(toggle, {word, on, off});
    return toggle;
}

void LocalSettingsScreen::render(const LocalSettingsState &state)
{
    setBusy(state.status == LocalSettingsStatus::loading);
    // The pad number is written only in these two statuses. In the others, such as loading or
    // error, the field keeps what was typed, so a failed save does not discard the input.
    const bool stored = state.status == LocalSettingsStatus::initial || state.status == LocalSettingsStatus::saved;
    if (stored)
        m_keypad->setText(QString::number(state.keypadNumber));
    // Without the worker statistics switch its pair holds null: showChecked returns at once and
    // the lookup finds nothing, as null is never inserted as a key.
    for (auto [toggle, checked] :
         {std::pair{m_dark, state.darkMode}, std::pair{m_workerStatistics, state.showWorkerStatistics},
          std::pair{m_revenue, state.showPredictedRevenue}}) {
        showChecked(toggle, checked);
        if (const auto word = m_words.find(toggle); word != m_words.end())
            word->label->setText(checked ? word->on : word->off);
    }
    if (stored)
        settle();
}

bool LocalSettingsScreen::save() { return submit(); }

void LocalSettingsScreen::send()
{
    // The switches as shown: a flip just made may not have reached the state yet.
    const LocalSettingsState &state = m_bloc->state();
    // A non-administrator has no worker statistics switch to read, so the value from the state is
    // sent along. If it is true there, it is saved as true again rather than being reset by
    // someone who cannot see it.
    m_bloc->add(local_settings::SaveLocalSettings{
        .keypadNumber = keypadNumberFromText(m_keypad->text()),
        .darkMode = m_dark->isChecked(),
        .showWorkerStatistics = m_workerStatistics ? m_workerStatistics->isChecked() : state.showWorkerStatistics,
        .showPredictedRevenue = m_revenue->isChecked()});
}

void LocalSettingsScreen::listen(const LocalSettingsState &state)
{
    if (state.status == LocalSettingsStatus::error)
        showErrorNotice(this, local_settings_texts::failure(state));
    else if (state.status == LocalSettingsStatus::saved)
        showNotice(this, u"Gespeichert"_s, local_settings_texts::kSaved);
}

// The load is queued before the page exists, and the page takes its values from the states that
// follow. It is returned without a parent, so the caller has to give it one or delete it.
QWidget *openLocalSettingsPage(LocalSettingsScreenInputs inputs, std::function<void(bool dark)> applyTheme)
{
    auto bloc = std::make_shared<LocalSettingsBloc>(std::move(applyTheme));
    bloc->add(local_settings::LoadLocalSettings{});
    return new LocalSettingsScreen(bloc, std::move(inputs));
}

} // namespace corvalind
