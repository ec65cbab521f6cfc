#pragma once

#include "features/settings/screens/settings_hub/settings_tiles.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

class QAction;
class QMenu;

namespace corvalind {

class MasonryLayout;
class MyUserBloc;
class StoreBloc;

struct SettingsHubInputs
{
    std::weak_ptr<StoreBloc> store;
    std::weak_ptr<MyUserBloc> myUser;
    // Whether the home screen has a page for the status: a tile of a page not built yet is not shown.
    std::function<bool(HomeStatus)> pageBuilt;
    // Switches the home page.
    std::function<void(HomeStatus)> changeMenu;
    // The customer-facing modes that exist, each opening its page above the home screen.
    QList<SettingsTile> featureTiles{};
    // Pushes the accounting-service connections; the tile is absent without it.
    std::function<void(QWidget *caller)> openPartners{};
    // The user menu of the header a narrow window shows (the home screen's top bar is hidden there).
    std::function<void(QWidget *caller)> openProfile{};
    std::function<void()> logout{};
    // The version line opens what is new in this version.
    std::function<void()> showVersion{};
};

// The settings hub: the customer-facing modes ("Funktionen:") and one tile per administrative area
// ("Einstellungen:"), in as many columns as the window's width holds 530 pixels. The tiles follow the user's rights
// and the store's switches as they change.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsHubInputs inputs, QWidget *parent = nullptr);

    // The titles of the settings tiles shown now, in order.
    QStringList settingsTileTitles() const;
    int columnCount() const;
    // The header with the signed-in user and the menu; shown only in a narrow window.
    QWidget *userHeader() const { return m_header; }
    // The entries of the header's menu as the user may use them now.
    QStringList userMenuEntries() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SettingsHubView currentView() const;
    void rebuild();
    void fill(MasonryLayout *grid, const QList<SettingsTile> &tiles);
    QWidget *tileCard(const SettingsTile &tile);
    void tap(const SettingsTile &tile);
    QWidget *buildHeader();
    void renderHeader(const SettingsHubView &view);

    SettingsHubInputs m_inputs;
    QWidget *m_header = nullptr;
    QLabel *m_headerAvatar = nullptr;
    QLabel *m_headerName = nullptr;
    QAction *m_profileAction = nullptr;
    QMenu *m_userMenu = nullptr;
    QLabel *m_featuresHeading = nullptr;
    MasonryLayout *m_features = nullptr;
    MasonryLayout *m_settings = nullptr;
    std::optional<SettingsHubView> m_shownView;
    QStringList m_titles;
};

} // namespace corvalind
