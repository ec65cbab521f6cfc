#pragma once

#include "app/routes/router.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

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

protected:
    // While a customer mode is shown the window stays until the shop's exit PIN is given; with an editor holding
    // unsaved changes it stays until the user chose to discard them.
    void closeEvent(QCloseEvent *event) override;

private:
    void applyStoreTheme(const StoreState &state);
    QCoro::Task<> closeAfterQuestion(QWidget *editor);

    std::shared_ptr<StoreBloc> m_store;
    Router m_router;
    PageStack *m_pages;
    bool m_themed = false;
    bool m_asking = false; // the question before closing is open
    bool m_discardConfirmed = false; // the user chose to discard: the next close goes through
};

} // namespace corvalind
