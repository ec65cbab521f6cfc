#pragma once

#include "features/shell/blocs/home_status.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace corvalind {

// Builds the screen of one home page. The application provides it: pages belong to other features, and
// only the application may wire features together.
using HomePageFactory = std::function<QWidget *(HomeStatus status, QWidget *parent)>;

// The page area of the home screen: one page at a time, the one the home state names. A page is built
// when it is chosen and destroyed (with what it built) when another one is chosen; choosing the page
// already shown keeps it. Without a factory, or for a page it does not build, the placeholder is shown.
class HomePages : public QWidget
{
    Q_OBJECT
public:
    explicit HomePages(HomePageFactory factory, QWidget *parent = nullptr);

    void showPage(HomeStatus status);
    HomeStatus currentStatus() const { return m_status; }
    QWidget *currentPage() const { return m_page; }

private:
    QWidget *createPage(HomeStatus status);

    HomePageFactory m_factory;
    QVBoxLayout *m_layout;
    HomeStatus m_status = HomeStatus::dashboard;
    QWidget *m_page = nullptr;
};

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
