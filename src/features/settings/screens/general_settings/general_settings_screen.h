#pragma once

#include "features/settings/screens/general_settings_entries.h"
#include "features/shell/blocs/home_status.h"

#include <QWidget>

#include <functional>

namespace corvalind {

struct GeneralSettingsInputs
{
    // The store repository and the store as they are at the moment an entry is tapped.
    std::function<SettingsPageInputs()> pageInputs;
    // Switches the home page; the back arrow returns to the settings hub.
    std::function<void(HomeStatus)> changeMenu;
    QList<GeneralSettingsEntry> entries = generalSettingsEntries();
    // Whether the signed-in user administers the shop: only then are the administrators' entries listed.
    bool admin = false;
};

// The list of the shop's own settings pages. Each entry opens its page above the home screen, made over the store
// of that moment with a state holder of its own.
class GeneralSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettingsScreen(GeneralSettingsInputs inputs, QWidget *parent = nullptr);

    // Opens the entry of that text as a tap would; the page, or nullptr when there is no such entry.
    QWidget *openEntry(const QString &text);

private:
    GeneralSettingsInputs m_inputs;
};

} // namespace corvalind
