/*
 * Draws the signed-in user's window from three shared state holders and sends every user action
 * back to them as an event or to a hook. The constructor builds all widgets first, then connects
 * the render and listener methods, because those dereference the widgets without null checks.
 * State flows one way: a click or a code adds an event, the holder publishes a new state, and
 * renderStore, renderUser or renderHome redraws. One application-wide event filter supplies the
 * keyboard shortcut, the clicks on picture and name, and the top bar's resizes. fitTopBar has to
 * run after each change to what the bar shows.
 */
#include "features/home/screens/home_screen.h"

#include "bloc/bloc_connections.h"
#include "components/avatar.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/version_compare.h"
#include "features/home/screens/partner_badges.h"
#include "features/home/screens/version_overlay.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "widgets/accessible_name.h"
#include "widgets/app_logo.h"
#include "widgets/bottom_navigation_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/collapsible_sidebar.h"
#include "widgets/icons.h"
#include "widgets/nav_button.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr int kTopBarHeight = 55;
// Wide enough for the hint that names the accepted codes.
constexpr int kCodeFieldWidth = 270;
// Gives 337 pixels for the box with the field open, against 50 with the button alone, so opening
// the field takes 287 pixels from the rest of the top bar.
constexpr int kCodeBoxWidth = kCodeFieldWidth + 67;
constexpr int kCodeButtonBoxWidth = 50;
// This text and the next are both menu label and key: renderUser shows them and triggerOption
// compares against them, so both places must keep using the constants.
const QString kLogoutEntry = u"Abmelden"_s;
const QString kProfileEntry = u"Profil bearbeiten"_s;
const QString kMigrationText = u"⚠  Migrieren Sie Ihre Daten  →"_s;
// The two symbols stand in for the full banner texts when fitTopBar runs out of width.
const QString kMigrationSymbol = u"⚠"_s;
const QString kVersionSymbol = u"</>"_s;
const QString kCodeHint = u"jb-, pt-, iv-, wt- oder Rückgabekarte"_s;
const QString kCodeHelp = u"Auftragsnummer, Code eines Dokuments (jb- Auftrag, pt- Einzelteil, iv- Rechnung,\n"
                          u"wt- Wartung) oder Code einer Rückgabekarte; Enter öffnet, Esc schließt."_s;

// Paints in black because the button lies on the white code box. The picture is drawn from
// rectangles only and is no readable code.
QIcon qrIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Three nested squares make one corner mark: 16 pixels black, 10 white inset by 3, 6 black
    // inset by 5, which leaves a black ring 3 wide and a white gap 2 wide. It expects a black
    // brush on entry and leaves one behind, which the next call and the loose dots below depend
    // on.
    auto finder = [&](int x, int y) {
        painter.drawRect(x, y, 16, 16);
        painter.setBrush(Qt::white);
        painter.drawRect(x + 3, y + 3, 10, 10);
        painter.setBrush(Qt::black);
        painter.drawRect(x + 5, y + 5, 6, 6);
    };
    finder(4, 4);
    finder(28, 4);
    finder(4, 28);
    for (const QPoint &p : {QPoint(28, 28), QPoint(36, 32), QPoint(32, 40), QPoint(40, 40), QPoint(24, 36)})
        painter.drawRect(QRect(p, QSize(5, 5)));
    return QIcon(pixmap);
}

// White, since the bell lies directly on the shop's colour. The outline is symmetric around x =
// 24, the middle of the 48-pixel canvas, and the circle at y = 40 with radius 4 hangs from the
// base line at y = 36.
QIcon bellIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    QPainterPath bell;
    bell.moveTo(10, 36);
    bell.lineTo(38, 36);
    bell.lineTo(34, 30);
    bell.lineTo(34, 20);
    bell.cubicTo(34, 12, 29, 8, 24, 8);
    bell.cubicTo(19, 8, 14, 12, 14, 20);
    bell.lineTo(14, 30);
    bell.closeSubpath();
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(24, 40), 4, 4);
    return QIcon(pixmap);
}

QString mark(bool available) { return available ? u"✓"_s : u"x"_s; }

} // namespace

// Both arguments are moved into members before the body runs, so everything below must read
// m_context and m_hooks; the parameters are already emptied.
HomeScreen::HomeScreen(HomePageContext context, HomeScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_hooks(std::move(hooks))
{
    setObjectName(u"home"_s);
    // The screen itself must be able to hold the keyboard focus: setScanning parks it here when
    // the code field closes, and eventFilter accepts the shortcut with the focus on this widget.
    setFocusPolicy(Qt::StrongFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Waiting indicator, failure strip and body are stacked in one column, and renderUser decides
    // which are visible. While the profile loads only the indicator shows; after a failure the
    // strip stands above a body that stays usable.
    m_waiting = new QWidget(this);
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addWidget(new BusyIndicator(BusyIndicator::Shape::Linear, m_waiting), 0, Qt::AlignCenter);
    outer->addWidget(m_waiting);
    outer->addWidget(buildProfileFailure());

    m_body = new QWidget(this);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSidebar();
    row->addWidget(m_sidebar);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    buildTopBar();
    column->addWidget(m_topBar);
    m_content = new RoundedPanel(16, m_body);
    static_cast<RoundedPanel *>(m_content)->setFillColor(currentScheme().surface);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new HomePages(m_hooks.createPage, m_content);
    contentLayout->addWidget(m_pages);
    column->addWidget(m_content, 1);
    buildBottomBar();
    column->addWidget(m_bottomBar);
    row->addLayout(column, 1);
    outer->addWidget(m_body, 1);

    // A free child outside the layout, so it can cover the whole screen. Its size is set by
    // renderHome and resizeEvent, and it must exist before the home state is connected, because
    // renderHome uses it unconditionally.
    m_loading = new LoadingOverlay(this);
    m_loading->hide();

    // On the application object the filter sees the events of every widget, which is why each
    // branch of eventFilter first checks which object it is watching.
    qApp->installEventFilter(this);

    // Every state of the three holders redraws what it owns; listeners react to the changes.
    connectBuilder(this, m_context.store, [this](const StoreState &state) { renderStore(state); });
    connectBuilder(this, m_context.myUser, [this](const MyUserState &state) { renderUser(state); });
    connectBuilder(this, m_context.home, [this](const HomeState &state) { renderHome(state); });
    connectListener(this, m_context.home, [this](const HomeState &state) { onHomeChanged(state); });
    connectListener(this, m_context.store, [this](const StoreState &state) { onStoreChanged(state); });

    // Requested last, when the handlers that draw the resulting store states are already
    // connected.
    m_context.store->add(store::StatisticsSubscribe{});
    m_context.store->add(store::LoadStoreStatistics{});
}

HomeScreen::~HomeScreen()
{
    // Goes first so that closing the field below, which moves the focus and resizes the code box,
    // no longer runs through eventFilter.
    qApp->removeEventFilter(this);
    // The field gives the keyboard back now, while this screen's members live: closing the window later
    // would call its focus callbacks after they are gone.
    closeCodeField();
    // A null name label makes fitTopBar return at once, the same check that protects it during
    // construction.
    m_userName = nullptr;
}

// Starts hidden; renderUser alone shows it, and only for the failure status.
QWidget *HomeScreen::buildProfileFailure()
{
    m_profileFailure = new QWidget(this);
    m_profileFailure->setObjectName(u"profileFailure"_s);
    m_profileFailure->setAttribute(Qt::WA_StyledBackground);
    m_profileFailure->setStyleSheet(
        u"#profileFailure { background: %1; } QLabel { color: white; }"_s.arg(QColor::fromRgba(kMaterialRed).name()));
    auto *row = new QHBoxLayout(m_profileFailure);
    row->setContentsMargins(16, 8, 16, 8);
    auto *text = new QLabel(u"Ihr Profil konnte nicht geladen werden. Ohne Profil lassen sich keine Aufträge öffnen "
                            u"oder anlegen."_s,
                            m_profileFailure);
    text->setObjectName(u"profileFailureText"_s);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto *retry = new QToolButton(m_profileFailure);
    retry->setObjectName(u"profileRetry"_s);
    retry->setText(u"Erneut laden"_s);
    // No direct change to the strip here: the retry only adds the event, and the next user state
    // reaches renderUser, which hides the strip as soon as the status is no longer failure.
    connect(retry, &QToolButton::clicked, this, [this] { m_context.myUser->add(my_user::GetMyUser{}); });
    row->addWidget(retry);
    m_profileFailure->hide();
    return m_profileFailure;
}

void HomeScreen::buildSidebar()
{
    m_sidebar = new CollapsibleSidebar(m_body);
    m_sidebar->setObjectName(u"sidebar"_s);
    // The order must match the SidebarEntry enum, because other methods address entries by those
    // numbers. Inventory is the fifth row, so it has index 4, which is inventoryEntry; a row
    // inserted before it without changing the enum would put the parts badge on the wrong entry.
    const std::array<std::pair<IconKind, HomeStatus>, 7> entries = {{
        {IconKind::Dashboard, HomeStatus::dashboard},
        {IconKind::Person, HomeStatus::customers},
        {IconKind::Copy, HomeStatus::jobs},
        {IconKind::Receipt, HomeStatus::invoices},
        {IconKind::Dataset, HomeStatus::inventory},
        {IconKind::Repeat, HomeStatus::maintenance},
        {IconKind::Settings, HomeStatus::settings},
    }};
    // The sidebar lies on the shop's colour: icons and labels in white.
    m_sidebar->setStyleSheet(u"QWidget { color: white; selection-background-color: white; }"_s);
    for (const auto &[icon, status] : entries)
        m_sidebar->addEntry(makeIcon(icon, Qt::white), homeStatusTitle(status));
    // The array is captured by copy because the local one ends with this method while the
    // connection lives on. An activated index is looked up in the same table that created the
    // entries, so index 5 asks for maintenance even while that entry is hidden from the user.
    connect(m_sidebar, &CollapsibleSidebar::entryActivated, this, [this, entries](int index) {
        m_context.home->add(home::HomeChangeMenu{.status = entries.at(std::size_t(index)).second});
    });

    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(5, 5, 5, 5);
    m_logo = new QLabel(header);
    // Ten pixels more each way than the 200 by 80 box renderStore scales the logo into, so at
    // least 5 pixels of white remain on every side.
    m_logo->setFixedSize(210, 90);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setStyleSheet(u"background: white; border-radius: 8px;"_s);
    headerLayout->addWidget(m_logo);
    m_storeNumber = new QLabel(header);
    m_storeNumber->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(m_storeNumber);
    m_branch = new QLabel(header);
    m_branch->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(m_branch);
    m_sidebar->setHeader(header);
}

// Adds the widgets from left to right. The name label is created near the end, and until then
// fitTopBar returns early, which lets setScanning be called halfway through.
void HomeScreen::buildTopBar()
{
    m_topBar = new QWidget(m_body);
    m_topBar->setObjectName(u"topBar"_s);
    m_topBar->setFixedHeight(kTopBarHeight);
    // The bar lies on the shop's colour: its texts are drawn like the sidebar's, in white.
    m_topBar->setStyleSheet(u"#migrationBanner, #versionBanner, #userName, #options { color: white; }"_s);
    auto *row = new QHBoxLayout(m_topBar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);

    auto *migration = new QToolButton(m_topBar);
    migration->setObjectName(u"migrationBanner"_s);
    migration->setText(kMigrationText);
    QFont bold = migration->font();
    bold.setBold(true);
    migration->setFont(bold);
    migration->setAutoRaise(true);
    migration->setToolTip(u"Migrieren Sie Ihre Daten,\ndamit Sie optimal mit der\nneuen Version arbeiten können."_s);
    // Without a migration hook the click still answers: runHook then shows the notice that the
    // feature is not available.
    connect(migration, &QToolButton::clicked, this,
            [this] { runHook(m_hooks.openMigration, u"Die Datenmigration"_s); });
    m_migrationBanner = migration;
    row->addWidget(m_migrationBanner);

    auto *codeBox = new QWidget(m_topBar);
    codeBox->setObjectName(u"codeBox"_s);
    codeBox->setStyleSheet(u"#codeBox { background: white; border-radius: 10px; }"_s);
    codeBox->setFixedHeight(40);
    auto *codeRow = new QHBoxLayout(codeBox);
    codeRow->setContentsMargins(4, 0, 4, 0);
    m_codeButton = new QToolButton(codeBox);
    m_codeButton->setObjectName(u"codeButton"_s);
    m_codeButton->setIcon(qrIcon());
    m_codeButton->setIconSize(QSize(24, 24));
    m_codeButton->setAutoRaise(true);
    m_codeButton->setToolTip(u"QR-Code scannen\n(Strg + Shift)"_s);
    nameAfterTooltip(m_codeButton);
    // The button only opens the field. Closing is left to Escape, to a submitted code, to the
    // focus leaving and to the shortcut.
    connect(m_codeButton, &QToolButton::clicked, this, [this] { setScanning(true); });
    codeRow->addWidget(m_codeButton);
    // Finishing the input, by Enter or by a click outside, ends in submitCode. Losing the focus
    // while a mouse button is down must therefore leave the field alone: closing it there would
    // empty the text and clear m_scanning, and the submission that follows would be dropped.
    m_codeField = new CustomTextField({.label = u"QR-Code"_s,
                                       .keyboardType = CustomKeyboardType::text,
                                       .isDense = true,
                                       .fillColor = QColor(Qt::white),
                                       .onFinished = [this] { submitCode(); },
                                       .onFocusLost =
                                           [this](std::optional<SuggestionResult>, int) {
                                               // A click elsewhere submits (above); leaving by keyboard closes.
                                               if (QGuiApplication::mouseButtons() == Qt::NoButton)
                                                   closeCodeField();
                                           },
                                       .commitAfterMouse = false,
                                       .textColor = QColor(Qt::black),
                                       .labelAsHint = false,
                                       .showLabel = false,
                                       .finishOnTapOutside = true},
                                      codeBox);
    m_codeField->setObjectName(u"codeField"_s);
    m_codeField->setFixedWidth(kCodeFieldWidth);
    // The field lies on white in both themes: its hint keeps a grey that reads on white.
    QLineEdit *codeLine = m_codeField->lineEdit();
    codeLine->setPlaceholderText(kCodeHint);
    codeLine->setToolTip(kCodeHelp);
    QPalette codePalette = codeLine->palette();
    codePalette.setColor(QPalette::PlaceholderText, QColor(0x6b, 0x6b, 0x6b));
    codeLine->setPalette(codePalette);
    codeRow->addWidget(m_codeField);
    row->addWidget(codeBox);
    // Puts the box into its closed size from the start. Needs the button and the field, both of
    // which exist by now.
    setScanning(false);

    // Equal stretches before and after the version banner keep it in the middle of the free space.
    row->addStretch(1);
    auto *version = new QToolButton(m_topBar);
    version->setObjectName(u"versionBanner"_s);
    version->setAutoRaise(true);
    version->setFont(bold);
    // With no valid address the click does nothing, unlike the migration banner, which shows a
    // notice.
    connect(version, &QToolButton::clicked, this, [this] {
        if (m_hooks.downloadPage.isValid())
            QDesktopServices::openUrl(m_hooks.downloadPage);
    });
    m_versionBanner = version;
    row->addWidget(m_versionBanner);
    row->addStretch(1);

    if (m_context.partner)
        row->addWidget(new PartnerBadges(m_context.partner, m_hooks.openPartners, m_topBar));

    auto *bell = new QToolButton(m_topBar);
    bell->setObjectName(u"notifications"_s);
    bell->setIcon(bellIcon());
    bell->setIconSize(QSize(22, 22));
    bell->setAutoRaise(true);
    bell->setToolTip(u"Benachrichtigungen"_s);
    nameAfterTooltip(bell);
    row->addWidget(bell);
    // Picture, name and arrow open the user menu alike.
    m_avatar = new QLabel(m_topBar);
    m_avatar->setObjectName(u"avatar"_s);
    m_avatar->setFixedSize(35, 35);
    m_avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_avatar);
    m_userName = new QLabel(m_topBar);
    m_userName->setObjectName(u"userName"_s);
    m_userName->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_userName);
    m_options = new QToolButton(m_topBar);
    m_options->setObjectName(u"options"_s);
    // The arrow is the button's text; the button has no menu of its own, so no second arrow is drawn.
    m_options->setText(u"▾"_s);
    QFont arrowFont = m_options->font();
    arrowFont.setPixelSize(18);
    m_options->setFont(arrowFont);
    m_options->setAutoRaise(true);
    m_options->setCursor(Qt::PointingHandCursor);
    m_options->setToolTip(u"Optionen anzeigen"_s);
    // Its text is an arrow, which a screen reader would read out as a triangle.
    nameAfterTooltip(m_options);
    connect(m_options, &QToolButton::clicked, this, &HomeScreen::openUserMenu);
    row->addWidget(m_options);
    // Stays empty until renderUser fills it, since the entries depend on the user.
    m_userMenu = new QMenu(this);
    m_userMenu->setObjectName(u"userMenu"_s);

    // However many banners the bar holds, it never widens the window: it takes the width it is given.
    m_topBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Tries three stages and stops at the first that fits. With a bar 900 wide that needs 1000 in full
// and 880 without the name, the name is hidden and the banners keep their text; at 800 the banners
// shrink to symbols too. If even that is too wide, nothing more is removed.
void HomeScreen::fitTopBar()
{
    // Everything in full where it fits; in a narrow window the name goes first (the picture still opens the
    // menu), then the banners keep only their symbols (their tooltips still say it all).
    if (!m_userName)
        return; // still being built
    auto *migration = static_cast<QToolButton *>(m_migrationBanner);
    auto *version = static_cast<QToolButton *>(m_versionBanner);
    QLayout *row = m_topBar->layout();
    const int available = m_topBar->width();
    // The layout caches its sizes, so the cache is dropped before each measurement; otherwise the
    // text or visibility just changed would not count. Hidden widgets take no part in the minimum
    // width.
    auto fits = [&] {
        row->invalidate();
        return row->minimumSize().width() <= available;
    };
    // Every run starts again from the full form, so a window that grows gets its name and texts
    // back. The version text comes from m_versionLabel because the banner itself may hold only the
    // symbol by now.
    m_userName->setVisible(true);
    migration->setText(kMigrationText);
    version->setText(m_versionLabel);
    if (fits())
        return;
    m_userName->setVisible(false);
    if (fits())
        return;
    migration->setText(kMigrationSymbol);
    version->setText(kVersionSymbol);
}

void HomeScreen::buildBottomBar()
{
    m_bottomBar = new BottomNavigationBar(m_body);
    m_bottomBar->setObjectName(u"bottomBar"_s);
    // Unlike the sidebar, clicks here are not looked up in this table: the index goes to
    // homeStatusAt, and renderHome goes back through homeStatusIndex. The tabs must therefore
    // follow that numbering, so that the third tab, index 2, is the page homeStatusAt(2) returns.
    const std::array<std::pair<IconKind, HomeStatus>, 4> tabs = {{
        {IconKind::Dashboard, HomeStatus::dashboard},
        {IconKind::Person, HomeStatus::customers},
        {IconKind::Copy, HomeStatus::jobs},
        {IconKind::Receipt, HomeStatus::invoices},
    }};
    for (const auto &[icon, status] : tabs)
        m_bottomBar->addTab(makeIcon(icon), homeStatusTitle(status));
    m_bottomBar->setCurrentIndex(0);
    connect(m_bottomBar, &BottomNavigationBar::tabActivated, this,
            [this](int index) { m_context.home->add(home::HomeChangeMenu{.status = homeStatusAt(index)}); });
}

// Switches between the wide and the mobile arrangement and redraws all that depends on the shop.
// It must cope with a state that has no store yet: maintenance and the migration banner stay
// hidden and the number reads as a question mark.
void HomeScreen::renderStore(const StoreState &state)
{
    const bool mobile = state.mobileMode;
    m_sidebar->setVisible(!mobile);
    m_topBar->setVisible(!mobile);
    m_bottomBar->setVisible(mobile);
    auto *contentLayout = static_cast<QVBoxLayout *>(m_content->layout());
    contentLayout->setContentsMargins(0, 0, 0, 0);
    static_cast<RoundedPanel *>(m_content)->setRadius(mobile ? 0 : 16);
    static_cast<RoundedPanel *>(m_content)->setFillColor(currentScheme().surface);
    // The panel's parent is m_body, so this is the row that holds the sidebar and the column next
    // to it. In the wide arrangement its 8-pixel margin on the right and below lets the shop's
    // colour show around the panel; mobile uses the full area.
    if (QLayout *column = m_content->parentWidget()->layout())
        column->setContentsMargins(0, 0, mobile ? 0 : 8, mobile ? 0 : 8);

    const std::optional<Store> &store = state.store;
    m_sidebar->entry(maintenanceEntry)->setVisible(store && store->enableMaintenance);
    // Missing statistics count as zero warnings.
    const int warningParts = state.statisticDocument ? int(state.statisticDocument->warningParts) : 0;
    m_sidebar->setBadge(inventoryEntry, warningParts);
    m_storeNumber->setText(u"Werkstattnummer: "_s + (store ? QString::number(store->storeNumber) : u"?"_s));
    // The picture comes from the cache and not from the state. Absent bytes and bytes that cannot
    // be decoded both leave the pixmap null, and the application's own logo takes over.
    const std::optional<QByteArray> logoBytes = cache().get<QByteArray>(cache_keys::logoBytes);
    QPixmap logo;
    if (logoBytes)
        logo.loadFromData(*logoBytes);
    if (logo.isNull())
        logo = appLogo(QSize(200, 80), QColor::fromRgba(kDefaultAppColor));
    // Keeps the proportions inside the box: a 400 by 400 logo becomes 80 by 80, one of 1000 by 200
    // becomes 200 by 40.
    m_logo->setPixmap(logo.scaled(QSize(200, 80), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_migrationBanner->setVisible(store && !store->dataMigrated);

    bool announce = false;
    if (state.availableVersion) {
        const AvailableVersion &version = *state.availableVersion;
        // Both conditions have to hold: the comparison must yield 1 and the version must exist for
        // the Mac. One offered only for Windows is not announced here.
        announce = compareVersions(version.version) == 1 && version.mac;
        auto *banner = static_cast<QToolButton *>(m_versionBanner);
        // Kept in a member and not set on the button, because fitTopBar chooses between this text
        // and the symbol.
        m_versionLabel = u"</>  Version "_s + version.version + u" ist verfügbar"_s;
        banner->setToolTip(u"Verfügbar auf:\nWeb ✓\nWindows "_s + mark(version.windows) + u"\nAnroid "_s +
                           mark(version.android) + u"\niOS "_s + mark(version.ios) + u"\nMacOS "_s + mark(version.mac));
    }
    m_versionBanner->setVisible(announce);
    // Comes after both banners have been shown or hidden, as their visibility changes the width to
    // be fitted.
    fitTopBar();
    // The background colour is read in paintEvent, so a changed shop colour appears only if a
    // repaint is requested.
    update();
}

// Runs for every user state, including those without a user, and rebuilds the menu each time.
void HomeScreen::renderUser(const MyUserState &state)
{
    const bool waiting = state.status == MyUserStatus::loading;
    m_waiting->setVisible(waiting);
    m_body->setVisible(!waiting);
    m_profileFailure->setVisible(state.status == MyUserStatus::failure);
    // A default-constructed user replaces a missing one, so name, picture and menu below need no
    // separate case. With two empty names the label holds a single space.
    const MyUser user = state.user.value_or(MyUser{});
    m_userName->setText(user.firstName + u' ' + user.lastName);
    // A longer or shorter name changes what fits in the bar.
    fitTopBar();
    m_avatar->setPixmap(userAvatarPixmap(user.id, user.firstName, user.lastName, 35));
    m_branch->setVisible(user.branch.has_value());
    // A user without a branch has the label hidden; a branch with an empty name shows a question
    // mark.
    if (user.branch)
        m_branch->setText(user.branch->name.isEmpty() ? u"?"_s : user.branch->name);

    QMenu *menu = m_userMenu;
    // Clearing deletes the menu's own actions; without it each new state would append the entries
    // once more. Pointers to these actions must not be kept across states.
    menu->clear();
    if (user.admin) {
        menu->addAction(makeIcon(IconKind::Person), kProfileEntry, this, [this] { triggerOption(kProfileEntry); });
    }
    menu->addAction(makeIcon(IconKind::ArrowBack), kLogoutEntry, this, [this] { triggerOption(kLogoutEntry); });
}

void HomeScreen::renderHome(const HomeState &state)
{
    m_pages->showPage(state.status);
    // The bar has tabs for four pages only. A page with index 4 or higher has none, so the last
    // selected tab stays marked.
    if (homeStatusIndex(state.status) < m_bottomBar->count())
        m_bottomBar->setCurrentIndex(homeStatusIndex(state.status));

    // The stacking order is set here: the overlay is raised above the page, and the loading cover
    // is raised after it so that it lies on top of both.
    showOverlay(state.overlay);
    if (m_overlay)
        m_overlay->raise();
    m_loading->setGeometry(rect());
    m_loading->setVisible(state.loading);
    if (state.loading)
        m_loading->raise();
}

void HomeScreen::showOverlay(const std::optional<HomeOverlay> &overlay)
{
    // Home states also arrive for page or loading changes; an equal overlay keeps its existing
    // view and whatever the user did in it.
    if (overlay == m_overlayShown)
        return;
    m_overlayShown = overlay;
    // Deleting a null pointer is harmless, and the QPointer clears itself when its widget dies, so
    // m_overlay is null from here until a new view is assigned.
    delete m_overlay.data();
    if (!overlay)
        return;
    // A weak reference keeps the view's callback from prolonging the life of the state holder;
    // once the holder is gone, closing does nothing.
    std::weak_ptr<HomeBloc> home = m_context.home;
    auto close = [home] {
        if (auto bloc = home.lock())
            bloc->add(home::HomeRemoveOverlay{});
    };
    switch (overlay->kind) {
    case HomeOverlayKind::releaseNotes: {
        auto *notes = new VersionOverlayView(overlay->reducedColor, close, this);
        connect(notes, &VersionOverlayView::snakeRequested, this,
                [this] { runHook(m_hooks.openGame, u"Das Spiel"_s); });
        m_overlay = notes;
        break;
    }
    }
    // Guards against an overlay kind for which the switch builds no view.
    if (!m_overlay)
        return;
    m_overlay->setGeometry(rect());
    m_overlay->show();
}

// Handles the one-off effects of a home state, whereas renderHome draws it. A message brings the
// rejected code back, and an id opens its editor, but only while the page belonging to that id is
// the current one.
void HomeScreen::onHomeChanged(const HomeState &state)
{
    if (state.message)
        rejectCode(*state.message);
    // Moves the sidebar's mark for these two pages; for any other status the selection is left as
    // it is.
    if (state.status == HomeStatus::jobs)
        m_sidebar->setSelectedIndex(jobsEntry);
    else if (state.status == HomeStatus::inventory)
        m_sidebar->setSelectedIndex(inventoryEntry);
    if (state.status == HomeStatus::invoices && state.invoiceId) {
        // The id is dropped before the editor opens, so it never opens twice.
        m_context.home->add(home::ResetIds{});
        openTarget(m_hooks.openInvoice, *state.invoiceId, u"Die Rechnung"_s);
    } else if (state.status == HomeStatus::maintenance && state.maintenanceId) {
        m_context.home->add(home::ResetIds{});
        openTarget(m_hooks.openMaintenance, *state.maintenanceId, u"Die Wartung"_s);
    }
}

void HomeScreen::onStoreChanged(const StoreState &state)
{
    // The first-run wizard opens once; another store change while it is open does not stack a second one.
    if (state.store && state.store->firstTime && !m_onboardingOpen)
        openOnboarding();
}

QCoro::Task<> HomeScreen::openOnboarding()
{
    // An absent hook is passed over silently here, with no notice, because the user did not ask
    // for anything.
    if (!m_hooks.openOnboarding)
        co_return;
    // The screen may be destroyed while the wizard is open, so the flag is touched afterwards only
    // if this pointer is still set.
    QPointer<HomeScreen> self(this);
    // Set before the wizard starts, since store changes can arrive during the wait. Once it is
    // cleared, a further store change opens the wizard again if the store is still marked as
    // first-time.
    m_onboardingOpen = true;
    co_await m_hooks.openOnboarding(this);
    if (self)
        m_onboardingOpen = false;
}

// Takes its arguments by value so that the function and the id live in the coroutine's frame until
// the editor is done. Callers drop the returned task: a QCoro::Task starts at once and runs on
// without it.
QCoro::Task<> HomeScreen::openTarget(std::function<QCoro::Task<>(QWidget *, QString)> open, QString id, QString what)
{
    if (!open) {
        notAvailable(what);
        co_return;
    }
    co_await open(this, id);
}

// The counterpart of openTarget for hooks without an id; the hook is copied into the frame for the
// same reason.
QCoro::Task<> HomeScreen::runHook(std::function<QCoro::Task<>(QWidget *)> hook, QString what)
{
    if (!hook) {
        notAvailable(what);
        co_return;
    }
    co_await hook(this);
}

// The argument becomes the subject of a sentence in the singular, so it has to bring its article:
// "Die Rechnung" gives "Die Rechnung ist in dieser Version noch nicht verfügbar."
void HomeScreen::notAvailable(const QString &what)
{
    showNotice(this, u"Nicht verfügbar"_s, what + u" ist in dieser Version noch nicht verfügbar."_s);
}

QStringList HomeScreen::optionEntries() const
{
    QStringList entries;
    for (const QAction *action : m_userMenu->actions())
        entries << action->text();
    return entries;
}

// Accepts the exact label of an entry and ignores any other text. A missing logout hook does
// nothing, while a missing profile hook leads to the notice.
void HomeScreen::triggerOption(const QString &entry)
{
    if (entry == kLogoutEntry) {
        if (m_hooks.logout)
            m_hooks.logout();
    } else if (entry == kProfileEntry) {
        runHook(m_hooks.openProfile, u"Das Bearbeiten des Profils"_s);
    }
}

void HomeScreen::openUserMenu()
{
    // Right-aligned under the arrow, and moved wherever it would cross an edge of the window.
    m_userMenu->ensurePolished();
    // Measured only after polishing, so that the style's fonts and margins are included in the
    // size.
    const QSize size = m_userMenu->sizeHint();
    const QWidget *frame = window();
    const QRect bounds(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    const QPoint anchor = m_options->mapToGlobal(QPoint(m_options->width(), m_options->height()));
    // For a window from 0 to 1000 and a menu 180 wide, an arrow ending at 990 gives x = 810; one
    // ending at 100 would give -80 and is moved to 0. The inner maximum matters when the menu is
    // wider than the window: std::clamp requires that the upper bound is not below the lower one.
    const int x = std::clamp(anchor.x() - size.width(), bounds.left(),
                             std::max(bounds.left(), bounds.left() + bounds.width() - size.width()));
    const int y = std::clamp(anchor.y(), bounds.top(),
                             std::max(bounds.top(), bounds.top() + bounds.height() - size.height()));
    m_userMenu->popup(QPoint(x, y));
}

bool HomeScreen::isLoadingShown() const { return m_loading->isVisible(); }
bool HomeScreen::isWaitingForUser() const { return m_waiting->isVisible(); }

// Single place where the field opens and closes, so that flag, visibility, box width and focus
// change together. The focus has to leave before the field is hidden. That may call onFocusLost
// and come back here through closeCodeField; the inner call finds the focus already moved, so it
// does not go round again.
void HomeScreen::setScanning(bool scanning)
{
    // The keyboard comes back to the screen, so that Shift+Control opens the field again.
    if (!scanning && m_codeField->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    m_scanning = scanning;
    m_codeField->setVisible(scanning);
    m_codeButton->parentWidget()->setFixedWidth(scanning ? kCodeBoxWidth : kCodeButtonBoxWidth);
    fitTopBar();
    if (scanning)
        m_codeField->lineEdit()->setFocus(Qt::ShortcutFocusReason);
}

void HomeScreen::toggleScanning() { setScanning(!m_scanning); }

// The flag lets only the first of several finishing signals through: the first submission closes
// the field, and a later one returns here.
void HomeScreen::submitCode()
{
    if (!m_scanning)
        return;
    // Saved before closeCodeField empties the field, because the answer comes later as a home
    // state and rejectCode needs the text then.
    m_submittedCode = m_codeField->text();
    m_context.home->add(home::HomeOpenJob{m_submittedCode});
    closeCodeField();
}

void HomeScreen::rejectCode(const QString &message)
{
    // The code comes back into the field, so a typo is mended instead of typed again.
    showNotice(this, u"Code nicht geöffnet"_s, message);
    // The field is opened first and filled afterwards, with the whole text selected at the end, so
    // the next scan or keystroke replaces the code while an arrow key keeps it for editing.
    setScanning(true);
    m_codeField->setText(m_submittedCode);
    m_codeField->lineEdit()->selectAll();
}

// Drops the text without sending it; submitCode therefore adds its event before calling this.
void HomeScreen::closeCodeField()
{
    m_codeField->setText({});
    setScanning(false);
}

// Returning true swallows the event for its receiver; everything else goes on to the base class.
bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape counts only when it arrives at the code field's own line edit, so menus and other
        // inputs keep theirs.
        if (key->key() == Qt::Key_Escape && m_scanning && watched == m_codeField->lineEdit()) {
            closeCodeField();
            return true;
        }
        // Either key may come second. With Control held, pressing Shift arrives as the Shift key
        // with the Control modifier; in the other order it is the Control key with the Shift
        // modifier.
        const bool shiftControl = (key->key() == Qt::Key_Shift && key->modifiers().testFlag(Qt::ControlModifier)) ||
            (key->key() == Qt::Key_Control && key->modifiers().testFlag(Qt::ShiftModifier));
        // One key event travels through several objects; react once, at the widget that has the focus, and
        // only while the focus is on this screen.
        QWidget *focus = QApplication::focusWidget();
        QObject *target = focus ? static_cast<QObject *>(focus) : window();
        const bool here = focus ? (focus == this || isAncestorOf(focus)) : window() == watched;
        // Auto-repeat is ignored, as holding the keys would otherwise open and close the field
        // over and over.
        if (shiftControl && !key->isAutoRepeat() && watched == target && here) {
            toggleScanning();
            return true;
        }
    }
    // The event is passed on after this. A resize event is sent once the geometry has changed, so
    // fitTopBar already reads the new width.
    if (watched == m_topBar && event->type() == QEvent::Resize)
        fitTopBar();
    // Labels have no click signal, so their presses are caught here and open the same menu as the
    // arrow button.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_avatar || watched == m_userName) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openUserMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Overlay and loading cover are outside every layout and would keep their old size if they were
// not stretched along by hand.
void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
    m_loading->setGeometry(rect());
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    // The page's background is the shop's colour; the content panel lies on it.
    QPainter painter(this);
    // Reads the holder's current state at paint time, so no copy of the colour can go stale.
    // Without a store, or with an invalid colour in it, the default colour is used.
    const std::optional<Store> &store = m_context.store->state().store;
    const QColor color = store && store->appColor.isValid() ? store->appColor : QColor::fromRgba(kDefaultAppColor);
    painter.fillRect(rect(), color);
}

} // namespace corvalind
