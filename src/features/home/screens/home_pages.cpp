#include "features/home/screens/home_pages.h"

#include "bloc/bloc_connections.h"
#include "components/styles.h"
#include "features/authentication/blocs/my_user_bloc.h"
#include "features/authentication/blocs/store_bloc.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/home/blocs/home_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

PlaceholderPage::PlaceholderPage(HomeStatus status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setObjectName(u"placeholder"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    auto *title = new QLabel(homeStatusTitle(status), this);
    title->setObjectName(u"title"_s);
    title->setFont(headingFont(font()));
    column->addWidget(title);
    column->addSpacing(12);
    auto *note = new QLabel(u"Dieser Bereich ist in dieser Version noch nicht verfügbar."_s, this);
    note->setObjectName(u"note"_s);
    note->setStyleSheet(u"color: grey;"_s);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
}

namespace {

DashboardInputs dashboardInputs(const StoreState &store, const MyUserState &user)
{
    return DashboardInputs{
        .mobileMode = store.mobileMode,
        .reducedColor = store.store && store.store->reducedColor,
        .workers = store.worker,
        .statistics = store.statisticDocument,
        .firstName = user.user ? user.user->firstName : QString(),
        .admin = user.user && user.user->admin,
    };
}

QWidget *dashboardPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<DashboardBloc>(std::make_shared<AppwriteErrorRepository>(),
                                                std::make_shared<AppwriteDeviceRepository>());
    std::weak_ptr<HomeBloc> home = context.home;
    auto *page = new Dashboard(
        bloc,
        [home] {
            if (auto bloc = home.lock())
                bloc->add(HomeChangeMenu{.status = HomeStatus::settings});
        },
        parent);
    bloc->add(LoadStatisticsData{});
    // The page follows the store state (statistics, staff, layout) and the signed-in user. The callbacks
    // live in the blocs, so they hold the other bloc weakly.
    std::weak_ptr<MyUserBloc> myUser = context.myUser;
    std::weak_ptr<StoreBloc> store = context.store;
    connectBuilder(page, context.store, [page, myUser](const StoreState &state) {
        if (auto user = myUser.lock())
            page->setInputs(dashboardInputs(state, user->state()));
    });
    connectBuilder(page, context.myUser, [page, store](const MyUserState &state) {
        if (auto shop = store.lock())
            page->setInputs(dashboardInputs(shop->state(), state));
    });
    return page;
}

} // namespace

QWidget *createHomePage(HomeStatus status, const HomePageContext &context, QWidget *parent)
{
    // Every page gets its screen here once its feature is part of the application.
    switch (status) {
    case HomeStatus::dashboard:
        return dashboardPage(context, parent);
    default:
        return new PlaceholderPage(status, parent);
    }
}

HomePages::HomePages(HomePageContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_page = createHomePage(m_status, m_context, this);
    m_layout->addWidget(m_page);
}

void HomePages::showPage(HomeStatus status)
{
    if (status == m_status && m_page)
        return;
    m_status = status;
    if (m_page) {
        m_layout->removeWidget(m_page);
        // Deleting the page closes the state holders it built, with their realtime subscriptions.
        delete m_page;
    }
    m_page = createHomePage(status, m_context, this);
    m_layout->addWidget(m_page);
}

} // namespace corvalind
