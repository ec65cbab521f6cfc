#pragma once

#include "bloc/bloc.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace corvalind {

// `initial`: the values have just been loaded; `loaded`: a value was changed and not saved.
using LocalSettingsStatus = SettingsPageStatus;

// This device's own settings, kept in its preferences (the installation's config folder), never in the
// backend: the signature pad it talks to, the dark theme and two figures of the dashboard and the job list.
struct LocalSettingsState
{
    LocalSettingsStatus status = LocalSettingsStatus::initial;
    int keypadNumber = 0;
    bool darkMode = false;
    bool showWorkerStatistics = true;
    bool showPredictedRevenue = true;
    std::optional<QString> message{};
    // Whether the last failure happened while loading (true) or saving (false).
    std::optional<bool> errorLoading{};

    bool operator==(const LocalSettingsState &) const = default;
};

namespace local_settings {
struct LoadLocalSettings
{ };
// Only the values given change.
struct ChangeValue
{
    std::optional<bool> darkMode{};
    std::optional<bool> showWorkerStatistics{};
    std::optional<bool> showPredictedRevenue{};
};
struct SaveLocalSettings
{
    int keypadNumber = 1;
    bool darkMode = false;
    bool showWorkerStatistics = true;
    bool showPredictedRevenue = true;
};
} // namespace local_settings

using LocalSettingsEvent =
    std::variant<local_settings::LoadLocalSettings, local_settings::ChangeValue, local_settings::SaveLocalSettings>;

// Loads the values from the preferences into the cache and the state; a save writes them back and switches the
// application's theme at once through `applyTheme`.
class LocalSettingsBloc : public Bloc<LocalSettingsEvent, LocalSettingsState>
{
public:
    explicit LocalSettingsBloc(std::function<void(bool dark)> applyTheme = {});

private:
    void onLoad(const local_settings::LoadLocalSettings &event);
    void onChange(const local_settings::ChangeValue &event);
    void onSave(const local_settings::SaveLocalSettings &event);
    void emitFailure(const std::exception &error, bool loading);

    std::function<void(bool dark)> m_applyTheme;
};

// The pad number a field's text stands for: a whole decimal number, else 1.
int keypadNumberFromText(const QString &text);

namespace local_settings_texts {
inline const QString kTitle = QStringLiteral("Lokale Einstellungen");
inline const QString kSaved = QStringLiteral("die lokalen Einstellungen wurde erfolgreich gespeichert");
// "beim laden|speichern der lokalen Einstellungen ist ein Fehler aufgetreten (<message>)"
QString failure(const LocalSettingsState &state);
} // namespace local_settings_texts

} // namespace corvalind
