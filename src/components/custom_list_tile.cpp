/*
 * Builds two kinds of rounded tiles: a single row with an icon, a title and an optional trailing
 * widget, and a box of options of which at most one is ticked. Both lay out everything once in
 * their constructor and share the helpers for heading and title. Their rows are plain widgets, so
 * an event filter on them turns a released left button into a click, running the optional callback
 * first and emitting the signal after it. A click in the option box reports the chosen value but
 * leaves the tick where the constructor put it.
 */
#include "components/custom_list_tile.h"
#include "components/theme.h"

#include "components/rounded_panel.h"
#include "components/styles.h"
#include "widgets/icons.h"
#include "widgets/toggle_switch.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace corvalind {
namespace {

constexpr int kTileRadius = 12;
const QColor kCheckGreen(0x4C, 0xAF, 0x50);

// Heading and grey description shared by both tile kinds; a gap of 10 follows when either is shown.
void addHeading(QVBoxLayout *column, QWidget *owner, const QString &heading, const QString &description)
{
    if (!heading.isEmpty()) {
        column->addSpacing(5);
        auto *label = new QLabel(heading, owner);
        label->setObjectName(QStringLiteral("tileHeading"));
        label->setFont(scaledFont(owner->font(), 1.15, true));
        column->addWidget(label);
    }
    if (!description.isEmpty()) {
        column->addSpacing(5);
        auto *label = new QLabel(description, owner);
        label->setObjectName(QStringLiteral("tileDescription"));
        label->setWordWrap(true);
        setMutedText(label);
        column->addWidget(label);
    }
    if (!heading.isEmpty() || !description.isEmpty())
        column->addSpacing(10);
}

// The type is tested first, as only then is the cast to a mouse event valid.
bool isLeftClick(QEvent *event)
{
    return event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

QLabel *titleLabel(const QString &text, QWidget *owner)
{
    auto *label = new QLabel(text, owner);
    label->setFont(scaledFont(owner->font(), 1.1));
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

CustomListTile::CustomListTile(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_tile(new RoundedPanel(kTileRadius, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addHeading(column, this, m_options.heading, m_options.description);

    // A switch gets 7 pixels above and below instead of 15, which takes 16 off the padding of the
    // row. The cast also gives null for a missing trailing widget, so such a tile keeps 15.
    const bool switchTrailing = qobject_cast<ToggleSwitch *>(m_options.trailing) != nullptr;
    const int vertical = switchTrailing ? 7 : 15;
    auto *row = new QHBoxLayout(m_tile);
    row->setContentsMargins(15, vertical, 15, vertical);
    row->setSpacing(0);
    row->addSpacing(10);
    auto *icon = new QLabel(m_tile);
    icon->setPixmap(m_options.icon.pixmap(24, 24));
    row->addWidget(icon);
    row->addSpacing(20);
    row->addWidget(titleLabel(m_options.title, m_tile), 1);
    row->addSpacing(10);
    if (m_options.trailing) {
        // The tile takes over the trailing widget and deletes it with itself.
        m_options.trailing->setParent(m_tile);
        row->addWidget(m_options.trailing);
    }
    column->addWidget(m_tile);
    column->addSpacing(10);
    // Only the rounded row is watched, so a click on the heading or description above it does
    // nothing. The labels inside leave mouse events to their parent, which is how a click on the
    // title arrives here.
    m_tile->installEventFilter(this);
    // The hand appears only with a callback, though tapped() is emitted without one too.
    if (m_options.onTap)
        m_tile->setCursor(Qt::PointingHandCursor);
}

bool CustomListTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tile && isLeftClick(event)) {
        if (m_options.onTap)
            m_options.onTap();
        Q_EMIT tapped();
    }
    return QWidget::eventFilter(watched, event);
}

CustomListTileList::CustomListTileList(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addHeading(column, this, m_options.heading, m_options.description);

    auto *box = new RoundedPanel(kTileRadius, this);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(15, 0, 15, 0);
    rows->setSpacing(0);
    const int marked = markedRow();
    for (int i = 0; i < m_options.options.size(); ++i) {
        auto *rowWidget = new QWidget(box);
        rowWidget->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(rowWidget);
        // The ticked row has a little less padding: with the 24 pixel tick as its tallest part it
        // is 15 + 24 + 15 = 54 high.
        const int vertical = i == marked ? 15 : 16;
        row->setContentsMargins(0, vertical, 0, vertical);
        row->setSpacing(0);
        row->addSpacing(20);
        row->addWidget(titleLabel(m_options.options.at(i), rowWidget), 1);
        row->addSpacing(10);
        if (i == marked) {
            auto *check = new QLabel(rowWidget);
            check->setObjectName(QStringLiteral("checkMark"));
            check->setPixmap(makeIcon(IconKind::CheckBox, kCheckGreen).pixmap(24, 24));
            row->addWidget(check);
        }
        rowWidget->installEventFilter(this);
        // The rows are kept in the order of the options and without the dividers, because
        // eventFilter() takes a row's position here as its option index.
        m_rows.append(rowWidget);
        rows->addWidget(rowWidget);
        // Dividers stand only between rows: three options get two, a single one gets none.
        if (i + 1 < m_options.options.size()) {
            auto *divider = new QFrame(box);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background-color: rgba(158, 158, 158, 77);"));
            rows->addWidget(divider);
        }
    }
    column->addWidget(box);
    column->addSpacing(10);
}

// Turns the caller's index into a row. With an offset of 1, a selected index of 3 is row 2, while
// 0 gives -1 and no row is ticked. An index past the last option is treated the same way.
int CustomListTileList::markedRow() const
{
    const int row = m_options.selectedIndex - m_options.indexOffset;
    return row >= 0 && row < m_options.options.size() ? row : -1;
}

bool CustomListTileList::eventFilter(QObject *watched, QEvent *event)
{
    // The cast pointer is only compared with the stored rows, so an object of another type simply
    // yields -1.
    const int index = int(m_rows.indexOf(static_cast<QWidget *>(watched)));
    if (index >= 0 && isLeftClick(event)) {
        // The reverse of markedRow(): row 2 with an offset of 1 is reported as 3.
        const int value = m_options.indexOffset + index;
        if (m_options.onSelect)
            m_options.onSelect(value);
        Q_EMIT selected(value);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
