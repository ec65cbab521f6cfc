#pragma once

#include "features/home/blocs/home_status.h"
#include "repositories/common/store_scope.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace corvalind {

class HomeBloc;
class MyUserBloc;
class StoreBloc;

// The state holders of the signed-in user that a page may read; the same instances that sit above the
// home screen. A page that needs a list state holder of its own builds it with new repositories when it
// is shown and closes it when another page is chosen.
struct HomePageContext
{
    std::shared_ptr<StoreBloc> store;
    std::shared_ptr<MyUserBloc> myUser;
    std::shared_ptr<HomeBloc> home;
    // The backend the pages' own repositories work on.
    ScopePtr scope;
};

// The page area of the home screen: one page at a time, the one the home state names. A page is built
// when it is chosen and destroyed (with what it built) when another one is chosen; choosing the page
// already shown keeps it.
class HomePages : public QWidget
{
    Q_OBJECT
public:
    explicit HomePages(HomePageContext context, QWidget *parent = nullptr);

    void showPage(HomeStatus status);
    HomeStatus currentStatus() const { return m_status; }
    QWidget *currentPage() const { return m_page; }

private:
    HomePageContext m_context;
    QVBoxLayout *m_layout;
    HomeStatus m_status = HomeStatus::dashboard;
    QWidget *m_page = nullptr;
};

// The screen of one home page, wired to what it needs.
QWidget *createHomePage(HomeStatus status, const HomePageContext &context, QWidget *parent);

// Shown for a page whose screen is not part of the application yet: the page's title and a plain note.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(HomeStatus status, QWidget *parent = nullptr);
    HomeStatus status() const { return m_status; }

private:
    HomeStatus m_status;
};

} // namespace corvalind
