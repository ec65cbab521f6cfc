/*
 * Assembles the common frame of editor pages and wires up their keys, leaving and deletion.
 * buildEditorPage creates the widgets and returns pointers to them, while installEditorKeys adds
 * behaviour to a page separately. EditorPage combines the frame with a PageCloser, through which
 * its back arrow leaves by default. The callbacks are moved out of the option structs, so those
 * structs are used up by the call.
 */
#include "components/editor_page.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/scroll_lock.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

namespace {

// The scrolled widget with the form's column in it, centred when the column has a width limit.
QVBoxLayout *buildColumn(QWidget *body, const EditorColumnLayout &layout)
{
    // Without a width limit the column sits directly on the body. With one, a host widget stands
    // between two stretches and gets 100 of 102 shares up to its maximum. With a limit of 900, a
    // body 1500 wide leaves about 300 on each side; at 800 the host takes nearly everything.
    QWidget *host = body;
    if (layout.maxWidth > 0) {
        auto *centre = new QHBoxLayout(body);
        host = new QWidget;
        host->setMaximumWidth(layout.maxWidth);
        centre->addStretch(1);
        centre->addWidget(host, 100);
        centre->addStretch(1);
    }
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(layout.margins);
    column->setSpacing(layout.spacing);
    return column;
}

} // namespace

EditorPageFrame buildEditorPage(QWidget *page, EditorPageOptions options)
{
    EditorPageFrame frame;
    page->setAutoFillBackground(options.fillBackground);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (options.flushBar)
        layout->setSpacing(0);
    // Works on a copy of the caller's list so that the delete action can be appended; it therefore
    // comes last in the bar.
    QList<QWidget *> actions = options.actions;
    if (!options.deleteTooltip.isEmpty()) {
        frame.deleteAction = appBarDeleteAction(options.deleteTooltip, IconKind::Delete, page,
                                                std::move(options.onDelete));
        actions << frame.deleteAction;
    }
    frame.appBar = editorAppBar(page, options.title, actions, std::move(options.back));
    layout->addWidget(frame.appBar);
    frame.scroll = new QScrollArea(page);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    if (!options.horizontalScroll)
        frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (options.scrollLock)
        frame.scrollLock = new ScrollLock(page, frame.scroll);
    frame.body = new QWidget;
    frame.column = buildColumn(frame.body, options.column);
    // The body already has its layout at this point. QScrollArea needs that order, because a
    // layout added after setWidget would not make the body visible.
    frame.scroll->setWidget(frame.body);
    layout->addWidget(frame.scroll, 1);
    // Created after the bar and the scroll area, so it stacks above them, and kept out of the
    // layout so that it can cover the page instead of taking a row.
    frame.overlay = new LoadingOverlay(page);
    frame.overlay->hide();
    return frame;
}

// Each callback is optional, and an empty one leaves its key or check uninstalled. The callbacks
// are moved into their handlers, which live as long as the page's connections.
void installEditorKeys(QWidget *page, EditorKeys keys)
{
    if (keys.leave)
        leaveOnEscape(page, askingLeave(page, std::move(keys.leave)));
    if (keys.unsaved)
        setUnsavedCheck(page, std::move(keys.unsaved));
    if (!keys.save)
        return;
    auto *shortcut = new QShortcut(QKeySequence::Save, page);
    // The default context reacts anywhere in the page's window. This one needs the focus on the
    // page or one of its children, so that other widgets in the same window keep the key to
    // themselves.
    if (keys.saveOnlyWithin)
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, page,
                     [held = QPointer<QWidget>(page), save = std::move(keys.save)] {
                         if (held)
                             save();
                     });
}

QCoro::Task<bool> confirmDeletion(QWidget *page, QString what, QString article)
{
    // The page can be destroyed while the question is open. The pointer is guarded before the
    // await and tested after it, so a caller that gets true may go on using the page.
    QPointer<QWidget> held(page);
    const bool confirmed = co_await showDeleteDialog(page, std::move(what), std::move(article));
    co_return confirmed &&held;
}

EditorPage::EditorPage(std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
{ }

void EditorPage::buildFrame(EditorPageOptions options)
{
    // Filled in before the options are moved away, since the bar takes its back callback while the
    // frame is being built.
    if (!options.back)
        options.back = [this] { closePage(); };
    m_frame = buildEditorPage(this, std::move(options));
}

void EditorPage::closePage() { closePageThrough(m_close); }

// Both ways of leaving end here and share m_closer, so leaving by one counts for the other too.
void EditorPage::closePageThrough(const std::function<void()> &hook) { m_closer.close(this, hook); }

// The page serves only as a guard and does not become the button's parent; the caller has to place
// the button in a layout or give it a parent. An empty `save` makes a press do nothing, where
// calling it would throw.
QWidget *editorSaveButton(QWidget *page, const QString &label, std::function<void()> save)
{
    QPointer<QWidget> held(page);
    auto *button = new ContainerIconButton({.onPressed =
                                                [held, save = std::move(save)] {
                                                    if (held && save)
                                                        save();
                                                },
                                            .label = label,
                                            .saveSuffix = true,
                                            .showSaveIcon = true});
    button->setObjectName(QStringLiteral("saveButton"));
    return button;
}

std::optional<QString> chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // Qt reports a cancelled dialog as an empty path, which becomes an empty optional here so that
    // callers need not know that convention.
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace corvalind
