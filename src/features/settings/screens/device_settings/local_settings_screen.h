#pragma once

#include "features/settings/blocs/device_settings/local_settings_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace corvalind {

class CustomTextField;
class ToggleSwitch;

struct LocalSettingsScreenInputs
{
    bool isAdmin = false; // only administrators see the worker statistics switch
    std::function<void()> back{}; // the back arrow: the home area returns to the settings hub
};

// The page "Lokale Einstellungen" of the home area.
class LocalSettingsScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    LocalSettingsScreen(std::shared_ptr<LocalSettingsBloc> bloc, LocalSettingsScreenInputs inputs,
                        QWidget *parent = nullptr);
    ~LocalSettingsScreen() override;

    CustomTextField *keypadField() const { return m_keypad; }
    ToggleSwitch *darkSwitch() const { return m_dark; }
    ToggleSwitch *workerStatisticsSwitch() const { return m_workerStatistics; } // null for a non-administrator
    ToggleSwitch *revenueSwitch() const { return m_revenue; }
    // Checks the pad number and sends the save; false when the field is empty.
    bool save();

private:
    void render(const LocalSettingsState &state);
    void listen(const LocalSettingsState &state);
    void send();
    ToggleSwitch *addSwitch(const QString &label, const QString &on, const QString &off,
                            std::function<local_settings::ChangeValue(bool)> change);

    // The word beside a switch, as the state has it ("An" or "Aus", "Dunkel" or "Hell").
    struct SwitchWords
    {
        QLabel *label = nullptr;
        QString on;
        QString off;
    };

    std::shared_ptr<LocalSettingsBloc> m_bloc;
    LocalSettingsScreenInputs m_inputs;
    CustomTextField *m_keypad = nullptr;
    ToggleSwitch *m_dark = nullptr;
    ToggleSwitch *m_workerStatistics = nullptr;
    ToggleSwitch *m_revenue = nullptr;
    QHash<ToggleSwitch *, SwitchWords> m_words;
};

// The page with a new state holder, loading this device's values at once; a save switches the theme through
// `applyTheme`.
QWidget *openLocalSettingsPage(LocalSettingsScreenInputs inputs, std::function<void(bool dark)> applyTheme);

} // namespace corvalind
