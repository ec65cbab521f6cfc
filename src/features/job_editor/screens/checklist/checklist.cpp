/*
 * Shows a page with one row per criterion, holding three incoming and three outgoing result
 * buttons and a remarks field, and edits its own list of items. Each button or text callback
 * writes into m_checklist at the row's index and then emits changed(). openChecklist() pushes the
 * page and copies the list out on each changed(), so the result no longer depends on the page once
 * it has been left. The rows rely on the list keeping its size and order after construction.
 */
#include "features/job_editor/screens/checklist/checklist.h"

#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace corvalind {
namespace {

struct ResultLook
{
    ChecklistResult result;
    IconKind icon;
    QColor colour;
    const char *tip;
};

// The order has to match the numeric values of ChecklistResult: buttons are created in this order
// and resultButton() finds them by int(result).
const std::array<ResultLook, 3> kResults{{
    {ChecklistResult::passed, IconKind::Check, QColor(0x43, 0xA0, 0x47), "in Ordnung"},
    {ChecklistResult::failed, IconKind::Close, QColor(0xE5, 0x39, 0x35), "fehlerhaft"},
    {ChecklistResult::notApplicable, IconKind::Remove, QColor(0x1E, 0x88, 0xE5), "nicht geprüft"},
}};

// Derives the whole look from the button's checked state, so it has to run again after each change
// of that state.
void paintResult(QAbstractButton *button, const ResultLook &look)
{
    const bool chosen = button->isChecked();
    const QColor idle = currentScheme().dark ? containerColor() : QApplication::palette().color(QPalette::Button);
    button->setIcon(makeIcon(look.icon, chosen ? QColor(Qt::white) : QColor(0x9E, 0x9E, 0x9E)));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 4px; }")
                              .arg((chosen ? look.colour : idle).name()));
}

} // namespace

Checklist::Checklist(QList<ChecklistItem> items, QWidget *parent)
    : QWidget(parent)
    , m_checklist(std::move(items))
    , m_appBar(new CustomAppBar(QStringLiteral("Wareneingangs- / Warenausgangsprüfung"), nullptr, {}, this))
{
    m_appBar->setShowBackButton(true);
    connect(m_appBar, &CustomAppBar::backPressed, this, [this] {
        // The stack is looked up on the press, since openChecklist() constructs the page before
        // pushing it.
        if (PageStack *stack = PageStack::of(this))
            stack->popPage(this);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_appBar);

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 10, 20, 20);
    auto *header = new QGridLayout;
    const auto boldLabel = [body](const QString &text) {
        auto *label = new QLabel(text, body);
        label->setFont(scaledFont(label->font(), 1.0, true));
        return label;
    };
    header->addWidget(boldLabel(QStringLiteral("Eingangstest")), 0, 0);
    header->addWidget(boldLabel(QStringLiteral("Ausgangstest")), 0, 1);
    header->setColumnStretch(2, 1);
    // The same minimum widths as in buildRow() keep the titles above their buttons; three buttons
    // of 30 with two gaps of 4 take 98 of the 110 pixels.
    header->setColumnMinimumWidth(0, 110);
    header->setColumnMinimumWidth(1, 110);
    rows->addLayout(header);
    for (int index = 0; index < m_checklist.size(); ++index)
        rows->addWidget(buildRow(index));
    rows->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
}

// Appends to m_buttons, so it has to be called once per item and in item order, or resultButton()
// would return buttons of another row.
QWidget *Checklist::buildRow(int index)
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 6, 0, 6);
    QList<QAbstractButton *> buttons;
    // Incoming comes first, which puts its buttons at positions 0 to 2 of the row's list and the
    // outgoing ones at 3 to 5.
    for (const bool outgoing : {false, true}) {
        auto *group = new QButtonGroup(row);
        // In an exclusive group a click on the checked button does not uncheck it: a result can be
        // changed, but not taken back to none.
        group->setExclusive(true);
        auto *box = new QWidget(row);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        const qint64 current = outgoing ? m_checklist[index].endValue : m_checklist[index].startValue;
        for (const ResultLook &look : kResults) {
            auto *button = new QToolButton(box);
            button->setCheckable(true);
            button->setFixedSize(30, 30);
            button->setIconSize(QSize(18, 18));
            button->setToolTip(QString::fromUtf8(look.tip));
            // The mark alone tells a screen reader nothing: the name says which item, which check and which result.
            button->setAccessibleName(QStringLiteral("%1, %2 %3")
                                          .arg(m_checklist[index].name,
                                               outgoing ? QStringLiteral("Ausgang") : QStringLiteral("Eingang"),
                                               QString::fromUtf8(look.tip)));
            // Done before the signal is connected, so showing the stored result does not emit
            // changed(); the button therefore has to be painted by hand. A stored value that
            // matches none of the three results leaves all three buttons unchecked.
            button->setChecked(current == qint64(look.result));
            paintResult(button, look);
            group->addButton(button);
            // A result is taken when its button becomes checked, by a click or by a screen reader's toggle
            // action, which checks without a click.
            connect(button, &QToolButton::toggled, this, [this, button, index, outgoing, look](bool checked) {
                // Switching results toggles two buttons. Both repaint, but only the newly checked
                // one goes on to store its value, so changed() is emitted once.
                paintResult(button, look);
                if (!checked)
                    return;
                // Non-const access detaches the implicitly shared list first, so a copy taken from
                // checklist() earlier keeps its old values.
                qint64 &value = outgoing ? m_checklist[index].endValue : m_checklist[index].startValue;
                value = qint64(look.result);
                Q_EMIT changed();
            });
            line->addWidget(button);
            buttons.append(button);
        }
        grid->addWidget(box, 0, outgoing ? 1 : 0);
    }
    m_buttons.append(buttons);
    auto *name = new QLabel(m_checklist[index].name, row);
    name->setFont(scaledFont(name->font(), 1.0, true));
    name->setWordWrap(true);
    grid->addWidget(name, 0, 2);
    CustomTextFieldOptions options;
    options.label = QStringLiteral("Bemerkungen");
    options.keyboardType = CustomKeyboardType::multiline;
    options.maxLength = 700;
    // Every keystroke lands in the copy at once, so leaving the page never loses a remark.
    auto field = std::make_shared<QPointer<CustomTextField>>();
    // The callback has to exist before the field it reads, hence the shared holder that is filled
    // further down. Until then it does nothing, so putting in the stored remark cannot raise
    // changed().
    options.onChanged = [this, index, field] {
        if (*field) {
            m_checklist[index].notes = (*field)->text();
            Q_EMIT changed();
        }
    };
    auto *notes = new CustomTextField(options, row);
    notes->setText(m_checklist[index].notes);
    *field = notes;
    grid->addWidget(notes, 1, 0, 1, 3);
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnStretch(2, 1);
    return row;
}

QAbstractButton *Checklist::resultButton(int item, bool outgoing, ChecklistResult result) const
{
    if (item < 0 || item >= m_buttons.size())
        return nullptr;
    // The failed button of the outgoing check, for example, is at 3 + 1 = 4.
    return m_buttons[item][(outgoing ? 3 : 0) + int(result)];
}

QCoro::Task<QList<ChecklistItem>> openChecklist(QWidget *context, QList<ChecklistItem> items)
{
    // Shared by the callback and this coroutine. It starts as a copy of the input, so a page left
    // without any edit returns the items unchanged.
    auto edited = std::make_shared<QList<ChecklistItem>>(items);
    auto *page = new Checklist(std::move(items));
    const auto keep = [page, edited] { *edited = page->checklist(); };
    // With the page as context the connection ends with it, so the raw page pointer in the
    // callback is not used after the page is destroyed.
    QObject::connect(page, &Checklist::changed, page, keep);
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    // Without a stack nothing can show or own the page: it is deleted here and the caller gets its
    // items back as they were.
    if (!stack) {
        delete page;
        co_return *edited;
    }
    co_await stack->push(page);
    // Reads the copy rather than the page, which may no longer exist at this point.
    co_return *edited;
}

} // namespace corvalind
