/*
 * Hosts the page stack in one window, restyles the application when the store state calls for
 * another scheme, and holds a close back until the user may leave. Navigating replaces the stack's
 * root with the page the router builds. Closing takes two passes: closeEvent() refuses the event
 * and puts a question, and the answer calls close() again, which enters closeEvent() with changed
 * state.
 */
#include "app/app_view.h"

#include "app/pages/customer_mode_lock.h"
#include "bloc/bloc_connections.h"
#include "components/leave_question.h"
#include "components/theme.h"
#include "core/logger.h"
#include "features/shell/blocs/store_bloc.h"
#include "widgets/app_logo.h"
#include "widgets/page_stack.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

std::optional<QColor> shopColor(const std::optional<Store> &store, QColor Store::*field)
{
    // A colour that is set but invalid counts as unset, so schemeFor() gets nullopt in both cases.
    if (!store || !((*store).*field).isValid())
        return std::nullopt;
    return (*store).*field;
}

} // namespace

AppView::AppView(std::shared_ptr<StoreBloc> store, Router router, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_router(std::move(router))
    , m_pages(new PageStack(this))
{
    // Once per window: the theme follows every store state, and a line for each would drown the console.
    qCDebug(lcConsole) << "building Corvalind";
    setWindowTitle(u"Corvalind"_s);
    setWindowIcon(appIcon(256, QColor::fromRgba(kDefaultAppColor)));
    resize(1280, 800);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    connectBuilder(this, m_store, [this](const StoreState &state) { applyStoreTheme(state); });
    navigate(m_router.initialLocation());
}

void AppView::navigate(const QString &location)
{
    m_pages->setRoot(m_router.build(location, [this] { navigate(u"/"_s); }));
}

void AppView::applyStoreTheme(const StoreState &state)
{
    const ThemeColors colors{shopColor(state.store, &Store::appColor), shopColor(state.store, &Store::secondaryColor),
                             state.status == StoreStatus::loading};
    const ColorScheme scheme = schemeFor(colors, state.darkMode);
    // The first state is applied even when it equals the default scheme: until then the application has the
    // toolkit's own palette and no style sheet.
    if (m_themed && scheme == currentScheme())
        return;
    m_themed = true;
    applyTheme(scheme, this);
}

void AppView::closeEvent(QCloseEvent *event)
{
    if (QWidget *mode = shownCustomerMode(m_pages)) {
        event->ignore();
        // The window may be gone when the answer comes, hence the guarded pointer.
        askToLeaveCustomerMode(mode, [self = QPointer<AppView>(this)] {
            if (self)
                self->close();
        });
        return;
    }
    // Without this flag the close() in closeAfterQuestion() would meet the same unsaved editor and
    // ask again.
    QWidget *editor = m_discardConfirmed ? nullptr : m_pages->topmostUnsavedPage();
    if (!editor) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    // A further close request while the question is open is refused without opening a second one.
    if (!m_asking)
        closeAfterQuestion(editor);
}

QCoro::Task<> AppView::closeAfterQuestion(QWidget *editor)
{
    QPointer<AppView> self(this);
    m_asking = true;
    const bool discard = co_await askDiscardChanges(editor);
    // The window can be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    m_asking = false;
    if (!discard)
        co_return;
    m_discardConfirmed = true;
    close();
}

} // namespace corvalind
