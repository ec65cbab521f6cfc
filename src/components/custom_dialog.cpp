/*
 * Opens modal dialogs over a window and hands their answers back to waiting coroutines. The ask
 * functions wrap a question widget in a rounded frame, put the frame into a DialogWindow and wait
 * in runDialog until the window has finished. The question's two signals become accept and reject,
 * so the result code carries the answer. The window measures its content again at each show,
 * resize and layout request, and fitToContent alone fixes the size of the scrolling area. Escape
 * and presses on the barrier pass through dismiss(), which may ask about typed text first, while
 * the question's own buttons close the window directly.
 */
#include "components/custom_dialog.h"

#include "components/container_icon_button.h"
#include "components/leave_question.h"
#include "components/styles.h"
#include "components/theme.h"
#include "components/trailing_click_guard.h"
#include "components/typed_texts.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"
#include "widgets/window_compositing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace corvalind {
namespace {
// Black with an alpha of 138 out of 255 dims by about 54 percent, so the window underneath stays
// recognisable.
const QColor kBarrier(0, 0, 0, 138);
// The barrier seen around the dialog however large it is.
constexpr int kBarrierMargin = 24;
constexpr int kDeleteDialogWidth = 600;
// Lays out `root` and the widgets in it from the innermost outwards, as their pending layout requests would.
// A layout made or filled after its widget was put into its parent's layout leaves the parent with the size the
// widget had before until then; the dialog measures its content at once when it is shown.
void settleLayouts(QWidget *root)
{
    // findChildren lists a parent before its children, so walking the list backwards reaches
    // nested widgets before the ones that contain them.
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (auto widget = widgets.crbegin(); widget != widgets.crend(); ++widget) {
        if (QLayout *layout = (*widget)->layout())
            layout->activate();
    }
    // The root is not in its own list of children. It comes last, when the size hints of
    // everything inside are settled.
    if (QLayout *layout = root->layout())
        layout->activate();
}

} // namespace

// Adding the child to the layout makes this frame its parent, so the child is deleted together
// with the frame.
CustomDialog::CustomDialog(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void CustomDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentScheme().surface);
    painter.drawRoundedRect(rect(), kRadius, kRadius);
}

// Any widget may serve as context, as window() climbs to its top-level window. With a null context
// the dialog has neither parent nor host and is placed on the primary screen.
DialogWindow::DialogWindow(QWidget *context, QWidget *content, int preferredWidth)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_host(context ? context->window() : nullptr)
    , m_content(content)
    , m_panel(new QWidget(this))
    , m_scroll(new QScrollArea(m_panel))
    , m_preferredWidth(preferredWidth)
{
    // Without a compositor the see-through barrier would come out black: the window under it is painted in.
    m_paintsHost = !windowsCompose();
    // A window that paints the host's picture itself covers its whole area and needs no
    // translucency.
    setAttribute(Qt::WA_TranslucentBackground, !m_paintsHost);
    setWindowModality(Qt::WindowModal);
    watchDialogClicks();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBarrierMargin, kBarrierMargin, kBarrierMargin, kBarrierMargin);
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll->setWidget(content);
    // The content is stretched to the area's viewport, so the fixed size set in fitToContent()
    // also decides the width at which the content wraps its text.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Without this the area and the content would fill their rectangles with their own background
    // and hide the rounded surface painted behind them.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    column->addWidget(m_scroll);
    layout->addWidget(m_panel, 0, Qt::AlignCenter);
    // Content filled in after the window was made, or growing later (a row added), resizes the dialog.
    content->installEventFilter(this);
    // Until the first show m_shownTexts is empty, and a field filled in beforehand would count as
    // typed text. The visibility test keeps the check quiet until then.
    setUnsavedCheck(this, [this] { return isVisible() && typedTexts(m_content) != m_shownTexts; });
    // The geometry has to come first: fitToContent() takes its limits from the size of this
    // window.
    coverHostWindow();
    fitToContent();
}

// The panel becomes the footer's parent and thus its owner. The event filter lets a later change
// in the footer's layout refit the dialog too, as its height reduces the room for the content.
void DialogWindow::setFooter(QWidget *footer)
{
    m_footer = footer;
    footer->setParent(m_panel);
    m_panel->layout()->addWidget(footer);
    footer->installEventFilter(this);
    fitToContent();
}

void DialogWindow::coverHostWindow()
{
    // Only the part of the window that is on screen: a window larger than the screen (or partly beside it)
    // would otherwise centre the dialog where nobody sees it.
    QScreen *screen = m_host && m_host->isVisible() ? m_host->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect();
    if (m_host && m_host->isVisible()) {
        // A host 1000 wide that starts 200 to the left of a screen beginning at 0 leaves a strip
        // from 0 with a width of 800, and the dialog is centred in that. If nothing of the host is
        // on the screen, its full geometry is used.
        const QRect shown = m_host->geometry() & area;
        area = shown.isEmpty() ? m_host->geometry() : shown;
    }
    if (!area.isEmpty())
        setGeometry(area);
    if (m_paintsHost && m_host && m_host->isVisible())
        m_hostShot = m_host->grab();
}

// The width is settled before the height, because wrapped text grows taller as it gets narrower.
// With a preferred width of 600, a content hint of 480 and a limit of 560, the width is 560. With
// a height limit of 500 and a footer of 60, the content has 440 before it scrolls.
void DialogWindow::fitToContent()
{
    const QSize limit = dialogConstraints(size());
    const int footer = m_footer ? m_footer->sizeHint().height() : 0;
    // A footer taller than the limit would give a negative height, so the room stops at zero.
    const int room = std::max(limit.height() - footer, 0);
    int width = std::min(std::max(m_content->sizeHint().width(), m_preferredWidth), limit.width());
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    if (height > room) {
        // Scrolling: the bar takes its width beside the content rather than out of it, where the limit allows.
        width = std::min(width + m_scroll->verticalScrollBar()->sizeHint().width(), limit.width());
        height = room;
    }
    m_scroll->setFixedSize(width, height);
}

void DialogWindow::showEvent(QShowEvent *event)
{
    // The host may have been moved or resized since the constructor ran, so the area is taken
    // again. The layouts are settled next, since fitToContent() relies on their size hints.
    coverHostWindow();
    settleLayouts(m_content);
    fitToContent();
    QDialog::showEvent(event);
    // A dialog that opens takes its clicks as they come, even right after another one closed.
    forgetTrailingClick();
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Taking the texts again there would make what was typed the new starting point, and
    // dismiss() would drop it without asking.
    if (!event->spontaneous())
        m_shownTexts = typedTexts(m_content);
}

void DialogWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitToContent();
}

bool DialogWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A changed layout announces itself to its widget with a LayoutRequest. The event is only
    // observed here and passed on, so the widget's own layout still handles it.
    if (event->type() == QEvent::LayoutRequest && (watched == m_content || watched == m_footer))
        fitToContent();
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The offset lines the picture up with the real window: a host at x -200 under a dialog at x 0
    // is drawn from -200. The barrier must follow, as it dims the picture.
    if (!m_hostShot.isNull())
        painter.drawPixmap(m_host->geometry().topLeft() - geometry().topLeft(), m_hostShot);
    painter.fillRect(rect(), kBarrier);
    if (m_footer) {
        // The footer stands on the dialog's own surface, one piece with the content above it.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentScheme().surface);
        painter.drawRoundedRect(m_panel->geometry(), CustomDialog::kRadius, CustomDialog::kRadius);
    }
}

void DialogWindow::mousePressEvent(QMouseEvent *event)
{
    // The panel's geometry and the position of the press are both in this window's coordinates, so
    // they compare directly.
    if (m_barrierDismissible && !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    else
        QDialog::mousePressEvent(event);
}

void DialogWindow::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject at once on Escape, so the key is caught before it gets there. Switching
    // off setBarrierDismissible() does not affect it.
    if (event->matches(QKeySequence::Cancel))
        dismiss();
    else
        QDialog::keyPressEvent(event);
}

void DialogWindow::dismiss()
{
    // The answer can arrive after the window has been deleted; the callback then does nothing.
    leaveAsking(this, [self = QPointer<DialogWindow>(this)] {
        if (self)
            self->reject();
    });
}

// accept() and reject() both end here, so this one override covers them. The trailing click is
// dealt with first, as QDialog::done hides the window and emits finished.
void DialogWindow::done(int result)
{
    swallowTrailingClick(this);
    QDialog::done(result);
}

QCoro::Task<int> runDialog(DialogWindow *window)
{
    // The window's parent can delete it during the wait, so the raw pointer must not be used after
    // it.
    QPointer<DialogWindow> guard(window);
    window->open();
    const int result = co_await qCoro(window, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return result;
}

namespace components {

QuestionDialog::QuestionDialog(const QuestionTexts &texts, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(texts.heading, this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(headingFont(font()));
    heading->setWordWrap(true);
    // The stretch gives the heading all the width the close button leaves, so a long one wraps
    // beside the button.
    top->addWidget(heading, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(makeIcon(IconKind::Cancel, currentScheme().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(texts.cancel);
    close->setAccessibleName(texts.cancel);
    connect(close, &QToolButton::clicked, this, &QuestionDialog::cancelled);
    top->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(top);

    auto *message = new QLabel(texts.message, this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    setMutedText(message);
    column->addWidget(message);
    column->addSpacing(40);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    auto *confirm = new ContainerIconButton({.label = texts.confirm,
                                             .color = QColor::fromRgba(kMaterialRed),
                                             .textColor = QColor(Qt::white),
                                             .expand = false},
                                            this);
    confirm->setObjectName(texts.confirmName);
    connect(confirm, &ContainerIconButton::activated, this, &QuestionDialog::confirmed);
    auto *cancel = new ContainerIconButton({.label = texts.cancel, .expand = false}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &ContainerIconButton::activated, this, &QuestionDialog::cancelled);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The safe answer has the keyboard: Space on it cancels, Tab leads to the confirming one.
    cancel->setFocus(Qt::OtherFocusReason);
}

// The label is looked up by the object name given in the constructor, so both strings have to stay
// the same.
QString QuestionDialog::heading() const { return findChild<QLabel *>(QStringLiteral("heading"))->text(); }
QString QuestionDialog::message() const { return findChild<QLabel *>(QStringLiteral("message"))->text(); }

void QuestionDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), currentScheme().surface);
}

namespace {

// With the name "Kunde" and the article "Der" the message begins "Der Kunde wird gelöscht." A
// custom message replaces the whole sentence, and the article is then unused; the heading still
// carries the name.
QuestionTexts deleteTexts(const QString &name, const QString &article, const QString &customMessage)
{
    const QString message = customMessage.isEmpty() ? article + QStringLiteral(" ") + name +
            QStringLiteral(" wird gelöscht. Diese Aktion kann nicht mehr Rückgängig gemacht werden!")
                                                    : customMessage;
    return {.heading = name + QStringLiteral(" wirklich löschen?"),
            .message = message,
            .confirm = QStringLiteral("Löschen"),
            .cancel = QStringLiteral("Abbrechen"),
            .confirmName = QStringLiteral("deleteButton")};
}

} // namespace

KVAStatusDialog::KVAStatusDialog(const QString &name, const QString &article, const QString &customMessage,
                                 QWidget *parent)
    : QuestionDialog(deleteTexts(name, article, customMessage), parent)
{ }

} // namespace components

namespace {

// Opens `content` as a dialog; true when it was confirmed.
QCoro::Task<bool> ask(QWidget *context, components::QuestionDialog *content)
{
    // Each widget becomes the child of the one around it, so deleting the window in runDialog also
    // deletes the frame and the question.
    auto *window = new DialogWindow(context, new CustomDialog(content), kDeleteDialogWidth);
    QObject::connect(content, &components::QuestionDialog::confirmed, window, &QDialog::accept);
    QObject::connect(content, &components::QuestionDialog::cancelled, window, &QDialog::reject);
    // Only Accepted counts as yes; a result from any other way of closing is a no.
    co_return co_await runDialog(window) == QDialog::Accepted;
}

} // namespace

QCoro::Task<bool> showQuestionDialog(QWidget *context, components::QuestionTexts texts)
{
    co_return co_await ask(context, new components::QuestionDialog(texts));
}

QCoro::Task<> askThenAnswer(QWidget *context, components::QuestionTexts texts,
                            std::function<void(bool confirmed)> answered)
{
    // Taken before the question opens, because the context can be deleted while it waits for an
    // answer. A cancelled question still calls `answered`, with false.
    const QPointer<QWidget> alive(context);
    QCoro::Task<bool> asking = showQuestionDialog(context, std::move(texts));
    const bool confirmed = co_await std::move(asking);
    if (alive)
        answered(confirmed);
}

QCoro::Task<bool> showDeleteDialog(QWidget *context, QString name, QString article, QString customMessage)
{
    co_return co_await ask(context, new components::KVAStatusDialog(name, article, customMessage));
}

} // namespace corvalind
