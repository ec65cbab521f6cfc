/*
 * Lays out and paints the coloured bar of an editor page and builds the buttons that go with it.
 * The bar itself only emits `backPressed`; `editorAppBar` connects that signal to the page's way
 * out, with the question about unsaved changes in between. Colours come from the current scheme:
 * the background is read at each paint, while the title and arrow are recoloured when the palette
 * or style changes.
 */
#include "components/custom_app_bar.h"

#include "components/container_icon_button.h"
#include "components/leave_question.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace corvalind {

CustomAppBar::CustomAppBar(const QString &title, ContainerIconButton *button, const QList<QWidget *> &actions,
                           QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);
    m_back->setVisible(false);
    m_back->setToolTip(QStringLiteral("Zurück"));
    nameAfterTooltip(m_back);
    m_back->setIconSize(QSize(22, 22));
    connect(m_back, &QToolButton::clicked, this, &CustomAppBar::backPressed);
    row->addWidget(m_back);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setFont(scaledFont(font(), 1.35));
    row->addSpacing(8);
    row->addWidget(m_title);
    if (button) {
        row->addSpacing(30);
        // The margins leave the button 56 - 2 * 10 = 36 of the bar's height.
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(0, 10, 0, 10);
        holder->addWidget(button);
        // Overrides the button's own `expand` option, which by default would let it widen into the
        // free space.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addLayout(holder);
    }
    row->addStretch(1);
    for (QWidget *action : actions)
        row->addWidget(action);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The arrow gets its icon only here, so it would be blank without this first call.
    applyColors();
}

QString CustomAppBar::title() const { return m_title->text(); }
void CustomAppBar::setTitle(const QString &title) { m_title->setText(title); }
void CustomAppBar::setShowBackButton(bool show) { m_back->setVisible(show); }
QSize CustomAppBar::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

void CustomAppBar::applyColors()
{
    const ColorScheme &scheme = currentScheme();
    // The palette is set on the title, not on the bar: changing the bar's own would bring
    // `changeEvent` back here.
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, scheme.onPrimary);
    m_title->setPalette(pal);
    m_back->setIcon(makeIcon(IconKind::ArrowBack, scheme.onPrimary));
}

void CustomAppBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
    QWidget::changeEvent(event);
}

void CustomAppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentScheme().primary);
}

// The button has no parent yet; it gets one when a bar's layout takes it.
QToolButton *appBarDeleteAction(const QString &toolTip, IconKind kind)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(makeIcon(kind, QColor(0xE5, 0x39, 0x35)));
    button->setIconSize(QSize(24, 24));
    // The radius is half of 24 for the icon plus 2 * 6 padding, 36 in all, which makes the square
    // a disc.
    button->setStyleSheet(QStringLiteral("QToolButton { background: #FAFAFA; border: none; border-radius: 18px; "
                                         "padding: 6px; } QToolButton:hover { background: #FFFFFF; }"));
    button->setToolTip(toolTip);
    nameAfterTooltip(button);
    return button;
}

QToolButton *appBarDeleteAction(const QString &toolTip, IconKind kind, QWidget *page, std::function<void()> onDelete)
{
    QToolButton *button = appBarDeleteAction(toolTip, kind);
    // As context object, `page` ends the connection when it is destroyed; `onDelete` is called
    // unchecked and must be set.
    QObject::connect(button, &QToolButton::clicked, page, [page = QPointer<QWidget>(page), onDelete] {
        if (page)
            onDelete();
    });
    return button;
}

CustomAppBar *editorAppBar(QWidget *page, const QString &title, const QList<QWidget *> &actions,
                           std::function<void()> back)
{
    // Made without a parent, so the caller must place the bar in the page's layout.
    auto *bar = new CustomAppBar(title, nullptr, actions);
    bar->setShowBackButton(true);
    QObject::connect(bar, &CustomAppBar::backPressed, page, askingLeave(page, std::move(back)));
    return bar;
}

} // namespace corvalind
