/*
 * Shows the groups of a KvaGroupModel as rows of fields and turns typing, clicks, drags and keys
 * into calls on that model. Typing goes straight to the model and leaves the widgets alone, while
 * whatever alters the order or number of rows runs through changed(), which applies it and then
 * rebuilds all rows. The rows' callbacks hold their group and position as plain numbers fixed at
 * build time, so a change of shape without a rebuild would send later edits to the wrong place.
 * The list works on the model through a pointer and needs it for as long as it handles events.
 */
#include "features/job_editor/dialogs/kva/kva_group_list.h"

#include "components/custom_text_field.h"
#include "components/theme.h"
#include "core/utils/number_format.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {

const QString kGroupMime = QStringLiteral("application/x-corvalind-kva-group");

// The first line tells the present state or what a click would do; the second gives the rule for
// the customer: exactly one of a required pair, at most one of an optional pair.
QString tooltipFor(bool linked, bool required)
{
    const QString lead = linked ? QStringLiteral("Optionen werden als Paar dargestellt\n")
                                : QStringLiteral("Optionen als Paar darstellen\n");
    return lead +
        (required ? QStringLiteral("(der Kunde muss immer genau eine\nder gepaarten Optionen auswählen)")
                  : QStringLiteral("(der Kunde kann immer nur eine\nder gepaarten Optionen auswählen)"));
}

CustomTextField *priceField(const QString &hint, QWidget *parent, std::function<void()> onChanged,
                            std::function<void()> onFinished)
{
    // onFinished is copied, not moved, because the focus-loss callback after it captures it too; a
    // move could leave that one with an empty function. Both paths lead to the same action, so it
    // must bear being run more than once.
    return new CustomTextField({.label = hint,
                                .keyboardType = CustomKeyboardType::decimal,
                                .allowNegative = true,
                                .isDense = true,
                                .onChanged = std::move(onChanged),
                                .onFinished = onFinished,
                                .onFocusLost = [onFinished](std::optional<SuggestionResult>, int) { onFinished(); },
                                .labelAsHint = true,
                                .showLabel = false},
                               parent);
}

} // namespace

// The selection comes from the draft and no control here alters it; the row shows it when
// read-only and hands it back unchanged in draft(), so an edit of the text does not lose it.
KvaPositionRow::KvaPositionRow(const KvaPositionDraft &draft, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_selected(draft.selected)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_description = new CustomTextField({.label = QStringLiteral("Optionsbeschreibung"),
                                         .keyboardType = CustomKeyboardType::multiline,
                                         .isDense = true,
                                         .onChanged = [this] { Q_EMIT edited(); },
                                         .labelAsHint = true,
                                         .showLabel = false},
                                        this);
    m_description->setObjectName(QStringLiteral("description"));
    const auto changedText = [this] { Q_EMIT edited(); };
    const auto finished = [this] { tidyPrices(); };
    m_price = priceField(QStringLiteral("Preis"), this, changedText, finished);
    m_price->setObjectName(QStringLiteral("price"));
    m_secondPrice = priceField(QStringLiteral("Regulärer Preis"), this, changedText, finished);
    m_secondPrice->setObjectName(QStringLiteral("secondPrice"));
    m_secondPrice->setToolTip(QStringLiteral("Preis wenn die Option außerhalb\ndieses KVAs gebucht wird (optional)"));
    // The list connects to edited() only after the row is built, so a change reported while these
    // texts are filled in does not write back to the model.
    m_description->setText(draft.description);
    m_price->setText(draft.price);
    m_secondPrice->setText(draft.secondPrice);
    for (CustomTextField *field : {m_description, m_price, m_secondPrice})
        field->setFieldEnabled(editable);
    row->addWidget(m_description, 2);
    row->addWidget(m_price, 1);
    row->addWidget(m_secondPrice, 1);

    m_trailing = new QToolButton(this);
    m_trailing->setAutoRaise(true);
    m_trailing->setIconSize(QSize(24, 24));
    // The last column either removes the position or, when read-only, shows the customer's choice.
    // The mark is connected to nothing and takes no focus, so Tab does not stop on it.
    if (editable) {
        m_trailing->setObjectName(QStringLiteral("removePosition"));
        m_trailing->setIcon(makeIcon(IconKind::DeleteForever, QColor::fromRgba(kMaterialRed)));
        m_trailing->setToolTip(QStringLiteral("Option entfernen"));
        connect(m_trailing, &QToolButton::clicked, this, &KvaPositionRow::removeRequested);
    } else {
        m_trailing->setObjectName(QStringLiteral("selectionMark"));
        m_trailing->setFocusPolicy(Qt::NoFocus);
        m_trailing->setIcon(m_selected
                                ? makeIcon(IconKind::CheckBox, QColor::fromRgba(kva_ui::kGreen))
                                : kva_ui::kvaIcon(kva_ui::KvaIcon::EmptyBox, currentScheme().onPrimaryContainer));
        m_trailing->setToolTip(m_selected ? QStringLiteral("Option vom\nKunden ausgewählt")
                                          : QStringLiteral("Option vom Kunden\nnicht ausgewählt"));
    }
    row->addWidget(m_trailing, 0, Qt::AlignTop);
}

KvaPositionRow::~KvaPositionRow()
{
    // The fields call back into this row when they lose the focus; they go while the row is still whole.
    m_closing = true;
    // With m_closing set, a late callback leaves tidyPrices() at once instead of reading a sibling
    // field already deleted. Left to the QWidget destructor, the fields would go after this row's
    // own members.
    delete m_description;
    delete m_price;
    delete m_secondPrice;
}

KvaPositionDraft KvaPositionRow::draft() const
{
    return {m_description->text(), m_price->text(), m_secondPrice->text(), m_selected};
}

// Runs when a price is finished or loses the focus. The closing edited() makes the list store the
// formatted texts, whether or not setText() reports a change itself.
void KvaPositionRow::tidyPrices()
{
    if (m_closing)
        return;
    // A finished price reads as the amount it stands for; an empty regular price stays empty (none).
    m_price->setText(formatDecimal(readDecimal(m_price->text())));
    if (!m_secondPrice->text().isEmpty())
        m_secondPrice->setText(formatDecimal(readDecimal(m_secondPrice->text())));
    Q_EMIT edited();
}

// The model is read at once by rebuild(), so it must not be null. This first rebuild emits
// reshaped() before a caller can connect, so the creator has to handle the initial shape itself.
KvaGroupList::KvaGroupList(KvaGroupModel *model, bool required, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_required(required)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    setAcceptDrops(true);
    rebuild();
}

// Replaces every row, not just the changed one, which renews all captured indices. Row, handle and
// button pointers fetched earlier are stale afterwards and must be looked up again.
void KvaGroupList::rebuild()
{
    // The old rows may be the sender of the signal that led here: they go once it has returned.
    for (const GroupWidgets &group : std::as_const(m_groups)) {
        // Rows on their way out no longer speak for a place in the model (hiding a focused field finishes it).
        for (KvaPositionRow *position : group.positions)
            position->disconnect(this);
        // deleteLater() frees the row only once control is back in an event loop, so it is hidden
        // and taken out of the layout now; otherwise old and new rows would stand together for a
        // while.
        group.row->hide();
        m_column->removeWidget(group.row);
        group.row->deleteLater();
    }
    m_groups.clear();
    for (int i = 0; i < m_model->groupCount(); ++i)
        m_groups.append(buildGroup(i));
    // Sent last, so a listener already finds the new rows through the accessors.
    Q_EMIT reshaped();
}

KvaGroupList::GroupWidgets KvaGroupList::buildGroup(int index)
{
    // This is a reference into the model, so nothing in this function may alter the model while
    // the row is being built.
    const KvaDraftGroup &positions = m_model->groups()[index];
    const bool editable = m_model->editable();
    GroupWidgets group;
    group.row = new QWidget(this);
    auto *rowColumn = new QVBoxLayout(group.row);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);

    auto *handle = new QLabel(group.row);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setPixmap(kva_ui::kvaIcon(kva_ui::KvaIcon::DragHandle, QColor(Qt::gray)).pixmap(24, 24));
    handle->setToolTip(QStringLiteral("Ziehen zum Verschieben (Alt+Pfeiltasten)"));
    handle->setCursor(editable ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // A label takes no focus by default; with Tab focus the handle can receive the Alt+arrow keys.
    handle->setFocusPolicy(editable ? Qt::TabFocus : Qt::NoFocus);
    // One event filter serves all handles and reads from this property which group was pressed.
    handle->setProperty("groupIndex", index);
    handle->installEventFilter(this);
    group.handle = handle;
    line->addWidget(handle, 0, Qt::AlignTop);

    group.block = new QWidget(group.row);
    group.block->setObjectName(QStringLiteral("groupBlock"));
    group.block->setAttribute(Qt::WA_StyledBackground);
    // More than one position means linked alternatives, marked by the primary colour; a single
    // position stays grey.
    const QColor border = positions.size() > 1 ? currentScheme().primary : QColor(Qt::gray);
    // The selector names the block, since a rule without one would also give the border to the
    // fields inside.
    group.block->setStyleSheet(QStringLiteral("#groupBlock { border-left: 4px solid %1; }").arg(border.name()));
    auto *blockColumn = new QVBoxLayout(group.block);
    blockColumn->setContentsMargins(10, 2, 0, 2);
    blockColumn->setSpacing(2);
    for (int p = 0; p < positions.size(); ++p) {
        if (p > 0) {
            QToolButton *unlink = linkButtonFor(true, group.block);
            unlink->setObjectName(QStringLiteral("unlinkButton"));
            // The button above position p splits the gap between p - 1 and p: with three
            // positions, the button above the last one calls unlink(index, 1).
            connect(unlink, &QToolButton::clicked, this,
                    [this, index, p] { changed([this, index, p] { m_model->unlink(index, p - 1); }); });
            group.unlinks.append(unlink);
            blockColumn->addWidget(unlink, 0, Qt::AlignHCenter);
        }
        auto *position = new KvaPositionRow(positions[p], editable, group.block);
        // Typing updates the model without a rebuild, which would replace the field under the
        // cursor and lose the focus.
        connect(position, &KvaPositionRow::edited, this,
                [this, index, p, position] { m_model->setPosition(index, p, position->draft()); });
        connect(position, &KvaPositionRow::removeRequested, this,
                [this, index, p] { changed([this, index, p] { m_model->removePosition(index, p); }); });
        group.positions.append(position);
        blockColumn->addWidget(position);
    }
    line->addWidget(group.block, 1);
    rowColumn->addLayout(line);

    // The link button stands between this group and the next, so the last group gets none: of
    // three groups, only 0 and 1 have one.
    if (index + 1 < m_model->groupCount()) {
        group.link = linkButtonFor(false, group.row);
        group.link->setObjectName(QStringLiteral("linkButton"));
        connect(group.link, &QToolButton::clicked, this,
                [this, index] { changed([this, index] { m_model->link(index); }); });
        rowColumn->addWidget(group.link, 0, Qt::AlignHCenter);
    }
    m_column->addWidget(group.row);
    return group;
}

QToolButton *KvaGroupList::linkButtonFor(bool linked, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setIcon(kva_ui::kvaIcon(kva_ui::KvaIcon::Link, linked ? currentScheme().primary : QColor(Qt::gray)));
    button->setToolTip(tooltipFor(linked, m_required));
    button->setEnabled(m_model->editable());
    return button;
}

// The single way to alter the shape of the list. The check also covers dropGroup(), which makes
// none of its own, so a read-only model stays as it is whoever calls.
void KvaGroupList::changed(const std::function<void()> &operation)
{
    if (!m_model->editable())
        return;
    operation();
    rebuild();
}

KvaPositionRow *KvaGroupList::positionRow(int group, int position) const
{
    if (group < 0 || group >= m_groups.size() || position < 0 || position >= m_groups[group].positions.size())
        return nullptr;
    return m_groups[group].positions[position];
}

QToolButton *KvaGroupList::linkButton(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups[group].link : nullptr;
}

// Here position counts gaps, not rows: 0 is the button between the first two positions, so a group
// with a single position gives null.
QToolButton *KvaGroupList::unlinkButton(int group, int position) const
{
    if (group < 0 || group >= m_groups.size() || position < 0 || position >= m_groups[group].unlinks.size())
        return nullptr;
    return m_groups[group].unlinks[position];
}

QWidget *KvaGroupList::dragHandle(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups[group].handle : nullptr;
}

QWidget *KvaGroupList::groupBlock(int group) const
{
    return group >= 0 && group < m_groups.size() ? m_groups[group].block : nullptr;
}

// Counts the rows whose centre lies above the point, which gives a gap from 0 to the number of
// groups, with a dragged group still counted in its old place. With centres at 20, 60 and 100, y =
// 70 gives 2, the gap before the third row. The point must be in this widget's coordinates, as the
// row geometry is.
int KvaGroupList::dropIndex(const QPoint &point) const
{
    int index = 0;
    for (const GroupWidgets &group : m_groups) {
        if (group.row->geometry().center().y() < point.y())
            ++index;
    }
    return index;
}

void KvaGroupList::dropGroup(int from, const QPoint &point)
{
    const int to = dropIndex(point);
    changed([this, from, to] { m_model->move(from, to); });
}

void KvaGroupList::startDrag(int group)
{
    // The drag takes the input focus away, so no field keeps editing a group while it moves.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    auto *mime = new QMimeData;
    // The payload is this list's address, a colon and the group index. The address lets
    // acceptsDrag() tell this list from another one, and dropEvent() reads the index back.
    mime->setData(kGroupMime, QStringLiteral("%1:%2").arg(quintptr(this)).arg(group).toLatin1());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // A wide row is scaled down to 300 px for the drag picture; a narrower one keeps its width.
    // The group index is not checked here, so it must be that of a current row.
    drag->setPixmap(m_groups[group].row->grab().scaledToWidth(std::min(300, m_groups[group].row->width())));
    // exec() runs an event loop of its own, so the drop and its rebuild happen before it returns;
    // row widgets looked up earlier must not be used after it.
    drag->exec(Qt::MoveAction);
}

bool KvaGroupList::acceptsDrag(const QDropEvent *event) const
{
    // Only this list's own groups: a required group does not become an optional one by a drag.
    const QByteArray payload = event->mimeData()->data(kGroupMime);
    // A drag without this format yields an empty payload and fails the test. The colon belongs to
    // the prefix, as an address could otherwise match the start of a longer one.
    return m_model->editable() && payload.startsWith(QStringLiteral("%1:").arg(quintptr(this)).toLatin1());
}

void KvaGroupList::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
}

void KvaGroupList::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
}

void KvaGroupList::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event))
        return;
    // acceptsDrag() has established the prefix, so the part after the colon is the index
    // startDrag() wrote.
    const int from = event->mimeData()->data(kGroupMime).split(':').value(1).toInt();
    event->acceptProposedAction();
    dropGroup(from, event->position().toPoint());
}

// Handles the mouse and Alt+arrows for the drag handles of an editable list; other objects, other
// keys and a read-only list get the default treatment.
bool KvaGroupList::eventFilter(QObject *watched, QEvent *event)
{
    auto *handle = qobject_cast<QWidget *>(watched);
    if (!handle || handle->objectName() != QLatin1String("dragHandle") || !m_model->editable())
        return QWidget::eventFilter(watched, event);
    const int group = handle->property("groupIndex").toInt();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_pressedHandle = group;
        return true;
    case QEvent::MouseMove:
        // A drag starts only from the handle that was pressed and after the platform's drag
        // distance, so a slightly shaky click does not move a group.
        if (m_pressedHandle == group &&
            (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressAt).manhattanLength() >=
                QApplication::startDragDistance()) {
            // The press is forgotten before the drag blocks, since the release that ends a drag
            // need not reach this handle; a later move could otherwise start a second one.
            m_pressedHandle = -1;
            startDrag(group);
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_pressedHandle = -1;
        return true;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::AltModifier) || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down))
            break;
        const bool up = key->key() == Qt::Key_Up;
        // The target is a gap, counted as in dropIndex(). From group 1, up is gap 0, while down is
        // gap 3, because gap 2 is the lower edge of the group itself. At either end the target
        // falls outside the range and the key is swallowed without a move.
        const int target = up ? group - 1 : group + 2;
        if (target < 0 || target > m_model->groupCount())
            return true;
        changed([this, group, target] { m_model->move(group, target); });
        // The rebuild has replaced the handle that had the focus, so the new one at the group's
        // new index takes it, and pressing the key again moves the same group on.
        if (QWidget *moved = dragHandle(up ? group - 1 : group + 1))
            moved->setFocus();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
