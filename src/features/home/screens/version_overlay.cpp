/*
 * Shows the release notes of one version as a panel over a dimmed backdrop and lets the user page
 * through the history. m_current holds the number on display, starting with the running version;
 * the arrows change it and then call render, which rebuilds titles, arrow icons and note rows. The
 * getters for notes and warning look the entry up again through shown, so they follow m_current.
 * resizeEvent places the panel, and paintEvent draws the backdrop and the panel's surface. Escape,
 * the close button and a press beside the panel all call the close callback, if there is one.
 */
#include "features/home/screens/version_overlay.h"

#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "corvalind/version.h"
#include "features/home/screens/version_history.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The fixed and the computed widths meet at this limit: at 550 placePanel yields 550 - 50 = 500
// and render yields 550 - 160 = 390, the same as kPanelWidth and kTextWidth. Changing one of the
// three alone makes the layout jump.
constexpr int kWideWindow = 550;
constexpr int kPanelWidth = 500;
constexpr int kTextWidth = 390;
constexpr int kSymbolSize = 36;
constexpr QRgb kAmber = 0xFFFFC107;
const QColor kGreyIcon = QColor(0x9E, 0x9E, 0x9E);

QString glyphOf(NoteSymbol symbol)
{
    switch (symbol) {
    case NoteSymbol::bugReport:
        return u"✱"_s;
    case NoteSymbol::newspaper:
        return u"☰"_s;
    case NoteSymbol::palette:
        return u"◐"_s;
    case NoteSymbol::checklist:
        return u"☑"_s;
    case NoteSymbol::mail:
        return u"✉"_s;
    case NoteSymbol::receipt:
        return u"€"_s;
    case NoteSymbol::people:
        return u"☺"_s;
    case NoteSymbol::devices:
        return u"☎"_s;
    case NoteSymbol::inventory:
        return u"▦"_s;
    case NoteSymbol::print:
        return u"⎙"_s;
    case NoteSymbol::settings:
        return u"⚙"_s;
    case NoteSymbol::speed:
        return u"➚"_s;
    case NoteSymbol::lock:
        return u"✍"_s;
    case NoteSymbol::chart:
        return u"▲"_s;
    case NoteSymbol::sync:
        return u"⟳"_s;
    case NoteSymbol::calendar:
        return u"▤"_s;
    case NoteSymbol::store:
        return u"⌂"_s;
    case NoteSymbol::upload:
        return u"⇪"_s;
    }
    // Every symbol of the enum has a case above; with no default branch, a compiler can warn when
    // a new one is added, and until it gets a case it shows as a dot.
    return u"•"_s;
}

// The note's symbol in its colour; a highlighted note carries a small amber badge with a white star.
QPixmap symbolPixmap(const QString &glyph, const QColor &color, bool badge, const QFont &base)
{
    // The pixmap is 72 by 72 real pixels but drawn in 36 by 36 logical units. The ratio has to be
    // set before the painter opens, otherwise the coordinates below would cover just a quarter of
    // it.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(kSymbolSize, kSymbolSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = base;
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, kSymbolSize, kSymbolSize), Qt::AlignCenter, glyph);
    if (badge) {
        const QRectF circle(kSymbolSize - 16, 0, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kAmber));
        painter.drawEllipse(circle);
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, u"★"_s);
    }
    return pixmap;
}

QToolButton *arrowButton(IconKind kind, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(makeIcon(kind));
    button->setIconSize(QSize(28, 28));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The buttons and title labels take m_panel as parent, and members are initialised in the order of
// the class declaration, so m_panel must be declared ahead of them, as m_body must be ahead of
// m_bodyLayout. m_body starts without a parent and is adopted when contentColumn takes it in.
VersionOverlayView::VersionOverlayView(bool greyIcons, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_greyIcons(greyIcons)
    , m_closeOverlay(std::move(close))
    , m_current(QString::fromLatin1(kVersion))
    , m_lastPressed(Clock::now())
    , m_panel(new QWidget(this))
    , m_back(arrowButton(IconKind::ArrowBack, m_panel))
    , m_forward(arrowButton(IconKind::ArrowForward, m_panel))
    , m_close(arrowButton(IconKind::Close, m_panel))
    , m_title(new QLabel(m_panel))
    , m_subtitle(new QLabel(m_panel))
    , m_body(new QWidget)
    , m_bodyLayout(new QVBoxLayout(m_body))
{
    setObjectName(u"versionOverlay"_s);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(u"versionPanel"_s);
    m_close->setToolTip(u"Schließen"_s);
    nameAfterTooltip(m_close);
    m_back->setAccessibleName(u"Ältere Version"_s);
    m_forward->setAccessibleName(u"Neuere Version"_s);

    m_title->setFont(scaledFont(font(), 2.0, true));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->installEventFilter(this);
    m_subtitle->setFont(scaledFont(font(), 1.5));
    m_subtitle->setAlignment(Qt::AlignCenter);

    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(16, 8, 8, 16);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(m_close);
    column->addLayout(closeRow);

    auto *scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    auto *header = new QHBoxLayout;
    header->addWidget(m_back);
    auto *titles = new QVBoxLayout;
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    header->addWidget(m_forward);
    contentColumn->addLayout(header);
    contentColumn->addSpacing(12);
    contentColumn->addWidget(m_body);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(m_back, &QToolButton::clicked, this, &VersionOverlayView::showOlder);
    connect(m_forward, &QToolButton::clicked, this, &VersionOverlayView::showNewer);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_closeOverlay)
            m_closeOverlay();
    });

    if (parent)
        setGeometry(parent->rect());
    render();
}

// Falls back to the last entry when m_current is not in the history, so callers get a reference to
// a stored entry in either case.
const Version &VersionOverlayView::shown() const
{
    const Version *version = findVersion(m_current);
    return version ? *version : versionInfos().constLast();
}

QString VersionOverlayView::titleText() const { return m_title->text(); }
QString VersionOverlayView::subtitleText() const { return m_subtitle->text(); }
QString VersionOverlayView::warningText() const { return shown().warning.value_or(QString()); }

QStringList VersionOverlayView::noteTitles() const
{
    QStringList titles;
    for (const VersionInfo &note : shown().notes)
        titles << note.title;
    return titles;
}

// Has one colour per note in note order; render relies on this when it indexes the result with the
// note's position. Grey mode replaces the note colours only here, so the amber badge and warning
// sign keep their colour.
QList<QColor> VersionOverlayView::noteSymbolColors() const
{
    QList<QColor> colors;
    for (const VersionInfo &note : shown().notes)
        colors << (m_greyIcons ? kGreyIcon : note.color);
    return colors;
}

QList<bool> VersionOverlayView::noteBadges() const
{
    QList<bool> badges;
    for (const VersionInfo &note : shown().notes)
        badges << note.highlighted;
    return badges;
}

bool VersionOverlayView::canGoBack() const { return olderVersion(m_current).has_value(); }
bool VersionOverlayView::canGoForward() const { return newerVersion(m_current).has_value(); }

// At the oldest entry there is no number to move to, so a click leaves m_current and the rows as
// they are. showNewer does the same at the other end.
void VersionOverlayView::showOlder()
{
    if (const auto older = olderVersion(m_current)) {
        m_current = *older;
        render();
    }
}

void VersionOverlayView::showNewer()
{
    if (const auto newer = newerVersion(m_current)) {
        m_current = *newer;
        render();
    }
}

void VersionOverlayView::tapTitle()
{
    const QDateTime now = Clock::now();
    // The limit applies to the gap between two calls, not to the whole series: starting from 1,
    // further calls 300 ms apart reach 5 after 1.2 seconds. A gap of 1000 ms or more starts again
    // at 1.
    if (m_lastPressed.msecsTo(now) >= 1000) {
        m_tapCount = 1;
    } else {
        ++m_tapCount;
        // Each further quick call after the fifth emits the signal again, as the count is not
        // reset here.
        if (m_tapCount >= 5)
            Q_EMIT snakeRequested();
    }
    m_lastPressed = now;
}

void VersionOverlayView::render()
{
    const bool newest = m_current == versionInfos().constLast().versionNumber;
    m_title->setText(u"Version: "_s + m_current);
    m_subtitle->setText(u"Was "_s + (newest ? u"ist"_s : u"war"_s) + u" neu?"_s);
    // The arrows stay pressable at the ends; they only look inert there.
    m_back->setIcon(makeIcon(IconKind::ArrowBack, canGoBack() ? QColor() : QColor(158, 158, 158, 128)));
    m_forward->setIcon(makeIcon(IconKind::ArrowForward, canGoForward() ? QColor() : QColor(158, 158, 158, 128)));

    // takeAt removes the item alone and leaves the row a child of m_body, so the row is deleted
    // separately; deleteLater puts that off until control is back in the event loop.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const int windowWidth = window() ? window()->width() : width();
    // A window 400 wide gives 240; below 260 the width stays at 100.
    const int textWidth = windowWidth > kWideWindow ? kTextWidth : std::max(100, windowWidth - 160);
    const Version &version = shown();
    if (version.warning) {
        auto *row = new QWidget(m_body);
        row->setObjectName(u"warningRow"_s);
        auto *layout = new QHBoxLayout(row);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(symbolPixmap(u"⚠"_s, QColor::fromRgba(kAmber), false, font()));
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto *text = new QLabel(*version.warning, row);
        text->setWordWrap(true);
        text->setFixedWidth(textWidth);
        setMutedText(text);
        layout->addWidget(text, 1);
        m_bodyLayout->addWidget(row);
    }
    const QList<QColor> colors = noteSymbolColors();
    for (qsizetype i = 0; i < version.notes.size(); ++i) {
        const VersionInfo &note = version.notes.at(i);
        auto *row = new QWidget(m_body);
        auto *layout = new QHBoxLayout(row);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(symbolPixmap(glyphOf(note.symbol), colors.at(i), note.highlighted, font()));
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(note.title, row);
        title->setFont(scaledFont(font(), 1.0, true));
        title->setWordWrap(true);
        title->setFixedWidth(textWidth);
        auto *description = new QLabel(note.description, row);
        description->setWordWrap(true);
        description->setFixedWidth(textWidth);
        texts->addWidget(title);
        texts->addWidget(description);
        layout->addLayout(texts, 1);
        m_bodyLayout->addWidget(row);
    }
}

// Centres the panel in the overlay but sizes it by the window: 400 wide gives a panel of 350, and
// a height of 1000 gives 800, cut to the overlay's own height if that is less.
void VersionOverlayView::placePanel()
{
    const int windowWidth = window() ? window()->width() : width();
    const int panelWidth = windowWidth > kWideWindow ? kPanelWidth : std::max(100, windowWidth - 50);
    const int windowHeight = window() ? window()->height() : height();
    const int panelHeight = std::min(height(), int(windowHeight * 0.8));
    m_panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

void VersionOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at 77 of 255, about 30 percent, dims what lies beneath. It comes first so that the
    // panel surface is painted over it; the child widgets then draw themselves on top of both.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentScheme().surface);
    painter.drawRoundedRect(m_panel->geometry(), 16, 16);
}

void VersionOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void VersionOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The overlay takes the keyboard, so that Escape reaches it wherever the focus was.
    setFocus(Qt::OtherFocusReason);
}

void VersionOverlayView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_closeOverlay) {
        m_closeOverlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VersionOverlayView::event(QEvent *event)
{
    // The backdrop takes every press: nothing beneath the overlay reacts to it, and a press beside the panel
    // closes the overlay.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Both sides are in the overlay's coordinates, as geometry is relative to the parent. A
        // press on the panel that no child accepts also arrives here, and the test keeps it from
        // closing the overlay.
        if (!m_panel->geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint()) && m_closeOverlay)
            m_closeOverlay();
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool VersionOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonPress)
        tapTitle();
    // The base returns false, so the label still receives the press after it was counted.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
