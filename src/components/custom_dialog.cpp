#include "components/custom_dialog.h"

#include "components/container_icon_button.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace corvalind {
namespace {
const QColor kBarrier(0, 0, 0, 138);
constexpr int kDeleteDialogWidth = 600;
} // namespace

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

DialogWindow::DialogWindow(QWidget *context, QWidget *content, int preferredWidth)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_host(context ? context->window() : nullptr)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    layout->addWidget(scroll, 0, Qt::AlignCenter);
    coverHostWindow();
    const QSize limit = dialogConstraints(size());
    scroll->setMaximumSize(limit);
    const int width = std::min(std::max(content->sizeHint().width(), preferredWidth), limit.width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    scroll->setMinimumSize(width, std::min(height, limit.height()));
}

void DialogWindow::coverHostWindow()
{
    if (m_host && m_host->isVisible()) {
        setGeometry(m_host->geometry());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
}

void DialogWindow::showEvent(QShowEvent *event)
{
    coverHostWindow();
    QDialog::showEvent(event);
}

void DialogWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarrier);
}

void DialogWindow::mousePressEvent(QMouseEvent *event)
{
    const QWidget *scroll = findChild<QScrollArea *>(QStringLiteral("dialogScroll"));
    if (m_barrierDismissible && scroll && !scroll->geometry().contains(event->position().toPoint()))
        reject();
    else
        QDialog::mousePressEvent(event);
}

QCoro::Task<int> runDialog(DialogWindow *window)
{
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
    message->setStyleSheet(QStringLiteral("color: grey;"));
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

QString QuestionDialog::heading() const { return findChild<QLabel *>(QStringLiteral("heading"))->text(); }
QString QuestionDialog::message() const { return findChild<QLabel *>(QStringLiteral("message"))->text(); }

void QuestionDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), currentScheme().surface);
}

namespace {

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
    auto *window = new DialogWindow(context, new CustomDialog(content), kDeleteDialogWidth);
    QObject::connect(content, &components::QuestionDialog::confirmed, window, &QDialog::accept);
    QObject::connect(content, &components::QuestionDialog::cancelled, window, &QDialog::reject);
    co_return co_await runDialog(window) == QDialog::Accepted;
}

} // namespace

QCoro::Task<bool> showQuestionDialog(QWidget *context, components::QuestionTexts texts)
{
    co_return co_await ask(context, new components::QuestionDialog(texts));
}

QCoro::Task<bool> showDeleteDialog(QWidget *context, QString name, QString article, QString customMessage)
{
    co_return co_await ask(context, new components::KVAStatusDialog(name, article, customMessage));
}

} // namespace corvalind
