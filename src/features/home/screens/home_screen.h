#pragma once

#include "features/home/screens/home_pages.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/home_page_context.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QMenu;
class QToolButton;

namespace corvalind {

class BottomNavigationBar;
class CollapsibleSidebar;
class CustomTextField;
class LoadingOverlay;
struct HomeState;
struct StoreState;
struct MyUserState;

// What the home screen opens on behalf of other features; the application fills them. A hook that is not
// set means its feature is not part of the application yet: the screen then says so instead of pretending
// to open something (a page without a factory shows its placeholder).
struct HomeScreenHooks
{
    HomePageFactory createPage{};
    std::function<void()> logout{};
    std::function<QCoro::Task<>(QWidget *context, QString invoiceId)> openInvoice{};
    std::function<QCoro::Task<>(QWidget *context, QString maintenanceId)> openMaintenance{};
    std::function<QCoro::Task<>(QWidget *context)> openProfile{};
    std::function<QCoro::Task<>(QWidget *context)> openMigration{};
    std::function<QCoro::Task<>(QWidget *context)> openOnboarding{};
    // The game behind the release notes' title line.
    std::function<QCoro::Task<>(QWidget *context)> openGame{};
    std::function<void(QWidget *context)> openPartners{};
    QUrl downloadPage{};
};

// The main window of a signed-in user: sidebar and top bar (wide) or bottom bar (narrow) around the page
// that the home state names, the code field for scanned codes, the user menu, and the overlays.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    // Sidebar positions; "Wartungen" is hidden, not removed, so the others keep their place.
    enum SidebarEntry {
        dashboardEntry,
        customersEntry,
        jobsEntry,
        invoicesEntry,
        inventoryEntry,
        maintenanceEntry,
        settingsEntry
    };

    HomeScreen(HomePageContext context, HomeScreenHooks hooks, QWidget *parent = nullptr);
    ~HomeScreen() override;

    HomePages *pages() const { return m_pages; }
    CollapsibleSidebar *sidebar() const { return m_sidebar; }
    BottomNavigationBar *bottomBar() const { return m_bottomBar; }
    QWidget *topBar() const { return m_topBar; }
    QWidget *migrationBanner() const { return m_migrationBanner; }
    // Shown while the signed-in user's profile could not be read: why jobs cannot be opened, and "Erneut laden".
    QWidget *profileFailure() const { return m_profileFailure; }
    QWidget *versionBanner() const { return m_versionBanner; }
    QToolButton *codeButton() const { return m_codeButton; }
    CustomTextField *codeField() const { return m_codeField; }
    QToolButton *optionsButton() const { return m_options; }
    QLabel *avatar() const { return m_avatar; }
    QLabel *userName() const { return m_userName; }
    QMenu *userMenu() const { return m_userMenu; }
    QLabel *storeNumberLabel() const { return m_storeNumber; }
    QLabel *branchLabel() const { return m_branch; }
    QWidget *overlay() const { return m_overlay; }
    bool isLoadingShown() const;
    bool isWaitingForUser() const;
    bool isScanning() const { return m_scanning; }
    bool isOnboardingOpen() const { return m_onboardingOpen; }
    // The entries of the options menu as shown to this user.
    QStringList optionEntries() const;
    void triggerOption(const QString &entry);
    // Opens the user menu under the arrow, inside the window.
    void openUserMenu();

    // Shift+Control: shows or hides the code field.
    void toggleScanning();
    void submitCode();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildSidebar();
    void buildTopBar();
    void buildBottomBar();
    QWidget *buildProfileFailure();
    void fitTopBar();
    void renderStore(const StoreState &state);
    void renderUser(const MyUserState &state);
    void renderHome(const HomeState &state);
    void onHomeChanged(const HomeState &state);
    void onStoreChanged(const StoreState &state);
    void showOverlay(const std::optional<HomeOverlay> &overlay);
    void setScanning(bool scanning);
    void closeCodeField();
    void rejectCode(const QString &message);
    void notAvailable(const QString &what);
    QCoro::Task<> openTarget(std::function<QCoro::Task<>(QWidget *, QString)> open, QString id, QString what);
    QCoro::Task<> openOnboarding();
    QCoro::Task<> runHook(std::function<QCoro::Task<>(QWidget *)> hook, QString what);

    HomePageContext m_context;
    HomeScreenHooks m_hooks;
    QWidget *m_waiting = nullptr;
    QWidget *m_body = nullptr;
    CollapsibleSidebar *m_sidebar = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_storeNumber = nullptr;
    QLabel *m_branch = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_migrationBanner = nullptr;
    QWidget *m_profileFailure = nullptr;
    QWidget *m_versionBanner = nullptr;
    QString m_versionLabel;
    QToolButton *m_codeButton = nullptr;
    CustomTextField *m_codeField = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_userName = nullptr;
    QToolButton *m_options = nullptr;
    QMenu *m_userMenu = nullptr;
    QString m_submittedCode;
    QWidget *m_content = nullptr;
    HomePages *m_pages = nullptr;
    BottomNavigationBar *m_bottomBar = nullptr;
    QPointer<QWidget> m_overlay;
    std::optional<HomeOverlay> m_overlayShown;
    LoadingOverlay *m_loading = nullptr;
    bool m_scanning = false;
    bool m_onboardingOpen = false;
};

} // namespace corvalind
