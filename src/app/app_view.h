#pragma once

#include "app/routes/router.h"

#include <QWidget>

#include <memory>

namespace corvalind {

class PageStack;
class StoreBloc;
struct StoreState;

// The application window: themed from the signed-in shop's colours and the dark-mode switch (the whole
// application switches at once), with every page coming from the router.
class AppView : public QWidget
{
    Q_OBJECT
public:
    AppView(std::shared_ptr<StoreBloc> store, Router router, QWidget *parent = nullptr);

    PageStack *pages() const { return m_pages; }
    const Router &router() const { return m_router; }
    // Shows the page of `location` as the only page.
    void navigate(const QString &location);

private:
    void applyStoreTheme(const StoreState &state);

    std::shared_ptr<StoreBloc> m_store;
    Router m_router;
    PageStack *m_pages;
    bool m_themed = false;
};

} // namespace corvalind
