/*
 * Builds the settings hub as one scrolling column: user header, feature tiles, settings tiles and
 * version line. The constructor lays out the fixed parts and fills the feature grid once, while
 * the settings grid is filled by rebuild, which runs again when the store or user state holder
 * reports a change. Each run folds both states into one view value and replaces the cards only if
 * that value differs from the one shown. A click on a card ends in tap, which calls the callbacks
 * from the inputs. The header must be built before the first rebuild, which writes to its widgets.
 */
#include "features/settings/screens/settings_hub/settings_screen.h"

#include "bloc/bloc_connections.h"
#include "components/avatar.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "corvalind/version.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "widgets/clickable_label.h"
#include "widgets/icons.h"
#include "widgets/masonry_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QLabel *sectionHeading(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    label->setFont(font);
    return label;
}

// Decides whether rebuild may keep the cards it has. A field added to SettingsHubView has to be
// compared here too, or a change in it alone would leave the old tiles standing.
bool operator==(const SettingsHubView &a, const SettingsHubView &b)
{
    return a.admin == b.admin && a.mobileMode == b.mobileMode && a.useStoragePlaces == b.useStoragePlaces;
}

} // namespace

SettingsScreen::SettingsScreen(SettingsHubInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(u"settingsPage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    m_featuresHeading = sectionHeading(u"Funktionen:"_s);
    column->addWidget(m_featuresHeading);
    auto *features = new QWidget;
    m_features = new MasonryLayout(features);
    column->addWidget(features);
    column->addWidget(sectionHeading(u"Einstellungen:"_s));
    auto *settings = new QWidget;
    m_settings = new MasonryLayout(settings);
    m_settings->setSpacing(16);
    column->addWidget(settings);
    column->addStretch(1);
    // The two-argument form of arg fills both places in one pass, so a percent sign inside the
    // version text is not taken for a place marker.
    auto *version = new ClickableLabel(
        u"Version: %1\nBuild: %2"_s.arg(QLatin1String(kVersion), QLatin1String(kBuildNumber)));
    version->setObjectName(u"versionLine"_s);
    version->setToolTip(u"Neuerungen dieser Version"_s);
    version->setCursor(Qt::PointingHandCursor);
    // The callback is looked up at the click and may be empty; calling an empty std::function
    // would throw.
    version->onClick = [this] {
        if (m_inputs.showVersion)
            m_inputs.showVersion();
    };
    setMutedText(version);
    version->setAlignment(Qt::AlignRight);
    column->addWidget(version, 0, Qt::AlignRight);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    fill(m_features, m_inputs.featureTiles);
    // With no feature tiles the heading would stand above an empty grid, so it is hidden.
    m_featuresHeading->setVisible(!m_inputs.featureTiles.isEmpty());
    // Fills the settings grid before any listener exists, so the page does not depend on a later
    // state change to show its tiles.
    rebuild();
    if (const auto store = m_inputs.store.lock())
        connectListener(this, store, [this](const StoreState &) { rebuild(); });
    if (const auto user = m_inputs.myUser.lock())
        connectListener(this, user, [this](const MyUserState &) { rebuild(); });
}

// Starts from the defaults of SettingsHubView and overwrites only what the state holders can tell.
// With both gone the result is no admin, a wide window and storage places on; a store state
// without a loaded store also leaves storage places on.
SettingsHubView SettingsScreen::currentView() const
{
    SettingsHubView view;
    if (const auto store = m_inputs.store.lock()) {
        view.mobileMode = store->state().mobileMode;
        if (store->state().store)
            view.useStoragePlaces = store->state().store->useStoragePlaces;
    }
    if (const auto user = m_inputs.myUser.lock())
        view.admin = user->state().user && user->state().user->admin;
    return view;
}

QWidget *SettingsScreen::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(u"userHeader"_s);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    m_headerAvatar = new QLabel;
    m_headerAvatar->setFixedSize(35, 35);
    row->addWidget(m_headerAvatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new QLabel(u"Willkommen"_s));
    m_headerName = new QLabel;
    m_headerName->setFont(scaledFont(m_headerName->font(), 1.3, true));
    texts->addWidget(m_headerName);
    row->addLayout(texts, 1);
    auto *options = new QToolButton;
    options->setObjectName(u"userOptions"_s);
    options->setText(u"▾"_s);
    options->setAutoRaise(true);
    options->setToolTip(u"Optionen anzeigen"_s);
    options->setAccessibleName(u"Optionen anzeigen"_s);
    options->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(options);
    m_userMenu = menu;
    // Kept as a member because renderHeader shows this entry to admins only; the logout entry
    // below stays for everyone.
    m_profileAction = menu->addAction(makeIcon(IconKind::Person), u"Profil bearbeiten"_s, this, [this] {
        if (m_inputs.openProfile)
            m_inputs.openProfile(this);
    });
    menu->addAction(makeIcon(IconKind::ArrowBack), u"Abmelden"_s, this, [this] {
        if (m_inputs.logout)
            m_inputs.logout();
    });
    options->setMenu(menu);
    row->addWidget(options);
    return m_header;
}

void SettingsScreen::renderHeader(const SettingsHubView &view)
{
    m_header->setVisible(view.mobileMode);
    m_profileAction->setVisible(view.admin);
    const auto user = m_inputs.myUser.lock();
    // Without a signed-in user the name and avatar keep their last content; the visibility above
    // has already been updated.
    if (!user || !user->state().user)
        return;
    const MyUser &me = *user->state().user;
    // Trimming removes the joining space when one name is empty: "Anna" and "" give "Anna", not
    // "Anna ".
    m_headerName->setText((me.firstName + u' ' + me.lastName).trimmed());
    m_headerAvatar->setPixmap(userAvatarPixmap(me.id, me.firstName, me.lastName, 35));
}

QStringList SettingsScreen::userMenuEntries() const
{
    QStringList entries;
    // Asks each action for its own visible flag, which does not depend on the menu being open. A
    // user who is no admin gets just "Abmelden".
    for (const QAction *action : m_userMenu->actions()) {
        if (action->isVisible())
            entries << action->text();
    }
    return entries;
}

void SettingsScreen::rebuild()
{
    const SettingsHubView view = currentView();
    // Runs before the comparison because the user's name can change while the view stays equal;
    // after the return below, the header would keep the old name.
    renderHeader(view);
    // m_shownView is empty on the first run, so that run always fills the grid. Later state
    // changes that touch none of the view's fields end here and the cards survive.
    if (m_shownView && *m_shownView == view)
        return;
    m_shownView = view;
    const QList<SettingsTile> tiles = settingsTiles(view, m_inputs.pageBuilt, m_inputs.openPartners);
    m_titles.clear();
    for (const SettingsTile &tile : tiles)
        m_titles << tile.title;
    fill(m_settings, tiles);
}

void SettingsScreen::fill(MasonryLayout *grid, const QList<SettingsTile> &tiles)
{
    // Taking an item out of a layout does not delete its widget, so the card and the item are
    // deleted separately. The index stays 0 because the remaining items move up.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    grid->setColumnCount(getGridWidth(this));
    for (const SettingsTile &tile : tiles)
        grid->addWidget(tileCard(tile));
}

QWidget *SettingsScreen::tileCard(const SettingsTile &tile)
{
    // The lambda holds its own copy of the tile, since the list it came from in rebuild is gone by
    // the time of a click.
    auto *card = new TappableCard([this, tile] { tap(tile); });
    card->setObjectName(tile.title);
    card->setAccessibleName(tile.title);
    card->setAccessibleDescription(tile.description);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);
    auto *icon = new QLabel;
    icon->setPixmap(makeSettingsIcon(tile.icon, currentScheme().primary).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(tile.title);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto *description = new QLabel(tile.description);
    description->setWordWrap(true);
    setMutedText(description);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    return card;
}

void SettingsScreen::tap(const SettingsTile &tile)
{
    // The menu changes first, then the page opens on top of it. This also runs for tiles with
    // their own `open`, so their homeStatus is passed on as well, HomeStatus::settings if none was
    // set.
    if (m_inputs.changeMenu)
        m_inputs.changeMenu(tile.homeStatus);
    if (tile.open)
        tile.open(this);
}

QStringList SettingsScreen::settingsTileTitles() const { return m_titles; }

int SettingsScreen::columnCount() const { return m_settings->columnCount(); }

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both grids take the same count so their columns line up. Cards are only rearranged here, not
    // rebuilt.
    const int columns = getGridWidth(this);
    m_settings->setColumnCount(columns);
    m_features->setColumnCount(columns);
}

} // namespace corvalind
