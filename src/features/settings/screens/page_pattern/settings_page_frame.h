#pragma once

#include "bloc/bloc_connections.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class LoadingOverlay;

// What a store settings page says: its title, the save button's label, and the two notifications.
struct SettingsPageTexts
{
    QString title;
    QString saveLabel; // the button reads saveLabel + " speichern"
    QString failureName; // genitive: "beim Speichern <article> <failureName> ist ein Fehler aufgetreten"
    QString failureArticle = QStringLiteral("des");
    QString savedText; // under the title "Gespeichert"
};

// The frame every store settings page shares: the bar with its back arrow, the page's form in a scrolling column,
// the save button at its end and the overlay while a save runs. The save button runs every registered field's
// check and the page's own, and only then the page's save.
class SettingsPageFrame : public QWidget
{
    Q_OBJECT
public:
    SettingsPageFrame(SettingsPageTexts texts, QWidget *parent = nullptr);

    // The column the page adds its fields to, above the save button.
    QVBoxLayout *form() const { return m_form; }
    CustomAppBar *appBar() const { return m_appBar; }
    ContainerIconButton *saveButton() const { return m_save; }
    LoadingOverlay *overlay() const { return m_overlay; }
    const SettingsPageTexts &texts() const { return m_texts; }

    // Adds a text field to the form and to the fields checked before a save.
    CustomTextField *addField(CustomTextField *field);
    // A field checked before a save that the page placed itself.
    void checkField(CustomTextField *field) { m_checked << field; }
    // A check of the page's own beyond the registered fields (fields shown only at times); runs with them.
    void setExtraCheck(std::function<bool()> check) { m_extraCheck = std::move(check); }
    // What the save button does once every field passed.
    void setOnSave(std::function<void()> save) { m_onSave = std::move(save); }
    // Runs every field's check (each field shows its message); true when all pass.
    bool checksPass();
    // Runs the checks and, when they pass, the page's save; false when a check refused.
    bool submit();

    // The overlay lies over the page while it waits.
    void setBusy(bool busy);
    // The notice of a save's end: the failure sentence (or `message` alone) on error, the page's text when saved.
    void announce(SettingsPageStatus status, const std::optional<QString> &message, bool messageOverride);

    // Leaves the page, after asking while it holds changes that are not saved.
    void leave();

    // The page now shows what is stored: once it was filled, and after each save. From then on "Speichern" is
    // enabled only while a field, a switch or a choice differs from what was shown then.
    void settle();
    // Whether the page holds something that is not saved.
    bool hasChanges() const;
    // Looks again whether the page holds changes; the page calls it when a value no field shows has changed.
    void refreshChanges();
    // Values of the page that no field shows (a chosen colour, a picked file): `changed` tells whether they differ
    // from what was settled, `settle` takes them as the stored ones.
    void setStateChanges(std::function<bool()> changed, std::function<void()> settle);

private:
    // What the page's fields, switches and choices show, in their order.
    QStringList shownValues() const;
    // Every input of the form tells the page when its value changes (a spin box or an editable choice through
    // its line edit).
    void watchInputs();

    SettingsPageTexts m_texts;
    CustomAppBar *m_appBar = nullptr;
    QVBoxLayout *m_form = nullptr;
    ContainerIconButton *m_save = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    QList<CustomTextField *> m_checked;
    std::function<void()> m_onSave;
    std::function<bool()> m_extraCheck;
    std::optional<QStringList> m_settled;
    std::function<bool()> m_stateChanged;
    std::function<void()> m_settleState;
};

// Closes the page's own state holder when the page goes.
template <typename BlocT>
void closeWithPage(QWidget *page, const std::shared_ptr<BlocT> &bloc)
{
    std::weak_ptr<BlocT> weak = bloc;
    QObject::connect(page, &QObject::destroyed, [weak] {
        if (const auto held = weak.lock())
            held->close();
    });
}

// Counts what `read` takes of the state holder's state (values of the page that no field shows) among the page's
// changes: settled with the page, looked at again whenever the state changes.
template <typename BlocT, typename Read>
void trackStateChanges(SettingsPageFrame *frame, const std::shared_ptr<BlocT> &bloc, Read read)
{
    using State = typename BlocT::StateType;
    using Value = std::decay_t<decltype(read(bloc->state()))>;
    auto settled = std::make_shared<std::optional<Value>>();
    std::weak_ptr<BlocT> weak = bloc;
    frame->setStateChanges(
        [weak, settled, read] {
            const std::shared_ptr<BlocT> held = weak.lock();
            return held && settled->has_value() && !(**settled == read(held->state()));
        },
        [weak, settled, read] {
            if (const std::shared_ptr<BlocT> held = weak.lock())
                *settled = read(held->state());
        });
    connectBuilder(frame, bloc, [frame](const State &) { frame->refreshChanges(); });
}

// Follows a store settings state holder: the overlay while it saves, the notifications when a save ends. The page
// closes the state holder when it goes.
template <typename BlocT>
void followSettingsBloc(SettingsPageFrame *frame, const std::shared_ptr<BlocT> &bloc)
{
    using State = typename BlocT::StateType;
    if constexpr (requires(const State &state) { state.fields; })
        trackStateChanges(frame, bloc, [](const State &state) { return state.fields; });
    connectBuilder(frame, bloc,
                   [frame](const State &state) { frame->setBusy(state.status == SettingsPageStatus::loading); });
    connectListener(
        frame, bloc,
        [frame](const State &state) { frame->announce(state.status, state.message, state.messageOverride); },
        [](const State &previous, const State &next) { return previous.status != next.status; });
    // A load that ended has filled the page with what is stored; settled once the page's own builder has shown it.
    connectListener(
        frame, bloc, [frame](const State &) { QTimer::singleShot(0, frame, [frame] { frame->settle(); }); },
        [](const State &previous, const State &next) {
            return previous.status == SettingsPageStatus::loading && next.status == SettingsPageStatus::loaded;
        });
    closeWithPage(frame, bloc);
}

} // namespace corvalind
