#include "components/custom_text_field.h"

#include "components/app_input_filter.h"
#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/accessible_control.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kRowHeight = 26;
constexpr int kListMaxHeight = 200;
constexpr int kListBottomMargin = 10;
constexpr const char *kRowProperty = "suggestionRow";
constexpr int kScrollMs = 100;
constexpr int kBoxRadius = 12;
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x9E, 0x9E, 0x9E);
// The editor lies frameless on the box's fill.
const QString kClearEditor = u"background: transparent; border: none;"_s;

// A chip of a multiple choice, drawn in the shared card style.
class Chip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), cardColor());
    }
};

// A row of the suggestion list; paints its own highlight so hovering never needs a relayout. A screen reader sees
// a list item, selected while highlighted, and presses it as a click.
class SuggestionRow
    : public QWidget
    , public AccessibleControl
{
public:
    SuggestionRow(std::function<void()> onPress, QWidget *parent)
        : QWidget(parent)
        , m_onPress(std::move(onPress))
    { }

    void setHighlighted(bool highlighted)
    {
        if (m_highlighted == highlighted)
            return;
        m_highlighted = highlighted;
        update();
        QAccessible::State changed;
        changed.selected = true;
        announceStateChange(this, changed);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QAccessible::State accessibleState() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_highlighted;
        return state;
    }
    void accessiblePress() override { m_onPress(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_highlighted)
            return;
        QPainter painter(this);
        // Darkening reads on the light container; on the near-black dark one the row is lightened instead.
        const QColor container = containerColor();
        painter.fillRect(rect(), currentScheme().dark ? container.lighter(170) : darkenColor(container, 0.95));
    }

private:
    std::function<void()> m_onPress;
    bool m_highlighted = false;
};

QString escapeHtml(const QString &text) { return text.toHtmlEscaped(); }

// A borderless scroll area that lets the box's own fill show through, hidden until it has something to show.
QScrollArea *makeClearArea(QWidget *parent, const QString &name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    area->setVisible(false);
    return area;
}

} // namespace

// Watches presses anywhere in the application while its field has the focus, to notice a tap outside.
class TapOutsideWatcher : public QObject
{
public:
    TapOutsideWatcher(CustomTextField *field, std::function<void()> onTapOutside)
        : QObject(field)
        , m_field(field)
        , m_onTapOutside(std::move(onTapOutside))
    { }

    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        if (active)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

    ~TapOutsideWatcher() override { setActive(false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            auto *target = static_cast<QWidget *>(watched);
            if (target->window() == m_field->window() && target != m_field && !m_field->isAncestorOf(target))
                m_onTapOutside();
        }
        return false;
    }

private:
    CustomTextField *m_field;
    std::function<void()> m_onTapOutside;
    bool m_active = false;
};

namespace { } // namespace

CustomTextField::CustomTextField(CustomTextFieldOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildLabelRow(column);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    if (m_options.leadingTooltip) {
        row->addWidget(m_options.leadingTooltip);
        row->addSpacing(20);
    }
    buildInput(row);
    if (m_options.trailingTooltip) {
        row->addSpacing(20);
        row->addWidget(m_options.trailingTooltip);
    }
    column->addLayout(row);

    // The message line exists from the first message on, unless its room is kept from the start.
    if (m_options.reserveMessageSpace)
        buildMessageLine();
    updateLabelRow();
    setFieldEnabled(m_options.enabled);
    m_tapWatcher = new TapOutsideWatcher(this, [this] { onTapOutside(); });
    // As tall as its content: extra room in a form goes below the fields, not into them.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CustomTextField::~CustomTextField() = default;

void CustomTextField::buildLabelRow(QVBoxLayout *column)
{
    if (!m_options.showLabel)
        return;
    column->addSpacing(m_options.labelSpacing);
    m_labelRow = new QLabel(this);
    m_labelRow->setObjectName(u"labelRow"_s);
    if (m_options.textFont)
        m_labelRow->setFont(*m_options.textFont);
    column->addWidget(m_labelRow);
    if (!m_options.description.isEmpty()) {
        m_description = new QLabel(m_options.description, this);
        m_description->setObjectName(u"description"_s);
        m_description->setWordWrap(true);
        setMutedText(m_description);
        column->addWidget(m_description);
    }
    column->addSpacing(5);
}

void CustomTextField::buildInput(QHBoxLayout *row)
{
    m_box = new RoundedPanel(kBoxRadius, this);
    m_box->setFillColor(m_options.fillColor);
    markFocusFrame(m_box, kBoxRadius);
    if (m_options.width)
        m_box->setFixedWidth(*m_options.width);
    // The chips' area goes above the input and the suggestion list below it, each made when first needed:
    // most fields never show either.
    auto *boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(20, 0, 20, 0);
    boxColumn->setSpacing(0);
    m_boxColumn = boxColumn;

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    if (!m_options.icon.isNull()) {
        auto *icon = new QLabel(m_box);
        icon->setPixmap(m_options.icon.pixmap(20, 20));
        inputRow->addWidget(icon);
    }
    QWidget *editor = nullptr;
    const QString hint = m_options.labelAsHint ? m_options.label : QString();
    if (m_options.keyboardType == CustomKeyboardType::multiline) {
        // Said on the box before the editor exists: set on the finished editor, the style sheet would restyle
        // each of its parts (viewport, scroll bars) once more.
        m_box->setStyleSheet(u"#input, #input * { %1 }"_s.arg(kClearEditor));
        m_multi = new QPlainTextEdit(m_box);
        m_multi->setPlaceholderText(hint);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab moves on to the next field as everywhere else in a form; Ctrl+Tab types the tab character.
        m_multi->setTabChangesFocus(true);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            const int docHeight = int(m_multi->document()->size().height() * m_multi->fontMetrics().lineSpacing()) + 16;
            const int height = std::clamp(docHeight, m_options.minHeight.value_or(0),
                                          m_options.maxHeight.value_or(QWIDGETSIZE_MAX));
            m_multi->setFixedHeight(std::max(height, m_multi->fontMetrics().lineSpacing() + 16));
            if (!m_programmaticChange)
                onTextEdited();
        });
        m_multi->setFixedHeight(std::max(m_options.minHeight.value_or(0), m_multi->fontMetrics().lineSpacing() + 16));
        editor = m_multi;
    } else {
        m_line = new QLineEdit(m_box);
        m_line->setPlaceholderText(hint);
        m_line->setFrame(false);
        m_line->setMouseTracking(true);
        if (m_options.obscureText)
            m_line->setEchoMode(QLineEdit::Password);
        if (const auto filter = inputFilter(m_options.keyboardType, m_options.allowNegative))
            m_line->setValidator(new QRegularExpressionValidator(*filter, m_line));
        const int vertical = m_options.isDense ? 6 : 12;
        m_line->setTextMargins(0, vertical, 0, vertical);
        if (m_options.minHeight)
            m_line->setMinimumHeight(*m_options.minHeight);
        if (m_options.maxHeight)
            m_line->setMaximumHeight(*m_options.maxHeight);
        connect(m_line, &QLineEdit::textEdited, this, &CustomTextField::onTextEdited);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            onEditingCompleted();
            onSubmitted();
        });
        editor = m_line;
    }
    editor->setObjectName(u"input"_s);
    // The label row is drawn beside the input and tied to nothing: the input carries the label as its name.
    editor->setAccessibleName(accessibleFieldName(m_options.label, m_options.required));
    editor->setAccessibleDescription(m_options.description);
    if (m_line)
        m_line->setStyleSheet(kClearEditor);
    if (m_options.textFont)
        editor->setFont(*m_options.textFont);
    if (m_options.textColor) {
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Text, *m_options.textColor);
        editor->setPalette(pal);
    }
    editor->installEventFilter(this);
    inputRow->addWidget(editor, 1);
    if (m_options.suffix)
        inputRow->addWidget(m_options.suffix);
    boxColumn->addLayout(inputRow);
    setChips(m_options.chips);
    row->addWidget(m_box, m_options.width ? 0 : 1);
}

void CustomTextField::buildChips()
{
    m_chipArea = makeClearArea(m_box, u"chips"_s);
    m_chipArea->setFocusPolicy(Qt::NoFocus);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow = new QWidget;
    auto *row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_chipArea->setWidget(m_chipRow);
    m_boxColumn->insertWidget(0, m_chipArea);
}

void CustomTextField::setChips(std::optional<QVariantList> chips)
{
    m_options.chips = std::move(chips);
    qDeleteAll(m_chipWidgets);
    m_chipWidgets.clear();
    const QVariantList items = m_options.chips.value_or(QVariantList());
    if (!m_chipArea) {
        if (items.isEmpty())
            return;
        buildChips();
    }
    auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
    for (const QVariant &item : items) {
        QWidget *chip = makeChip(item);
        row->insertWidget(row->count() - 1, chip);
        m_chipWidgets.append(chip);
    }
    m_chipArea->setVisible(!items.isEmpty());
    if (!items.isEmpty())
        m_chipArea->setFixedHeight(m_chipRow->sizeHint().height() + 4);
}

QWidget *CustomTextField::makeChip(const QVariant &item)
{
    auto *chip = new Chip(m_chipRow);
    chip->setObjectName(u"chip"_s);
    chip->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(m_options.chipLabel ? m_options.chipLabel(item) : itemText(item), chip));
    if (m_options.trailingBuilder) {
        if (QWidget *extra = m_options.trailingBuilder(item))
            layout->addWidget(extra);
    }
    auto *remove = new QLabel(chip);
    remove->setPixmap(makeIcon(IconKind::DeleteForever, m_options.enabled ? kRed : kGrey).pixmap(18, 18));
    layout->addWidget(remove);
    chip->installEventFilter(this);
    // The chip's right gap of 10.
    auto *holder = new QWidget(m_chipRow);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 10, 0);
    holderLayout->addWidget(chip);
    chip->setProperty("chipItem", item);
    return holder;
}

void CustomTextField::buildSuggestionArea()
{
    m_suggestionArea = makeClearArea(m_box, u"suggestions"_s);
    m_suggestionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A press gives the focus to the nearest widget above it that takes clicks. Without a taker in the list
    // that is the form around the field: the input would lose the focus, the list would close and the release
    // would find no row. The list takes clicks and hands the focus straight back to the input, which keeps it.
    m_suggestionArea->setFocusPolicy(Qt::ClickFocus);
    m_suggestionArea->setFocusProxy(input());
    // Rows are placed by hand at fixed heights, so the host needs no layout and only the visible rows exist.
    m_rowsHost = new QWidget;
    m_rowsHost->setFocusPolicy(Qt::ClickFocus);
    m_rowsHost->setFocusProxy(input());
    m_rowsHost->installEventFilter(this);
    m_suggestionArea->setWidget(m_rowsHost);
    m_suggestionArea->viewport()->installEventFilter(this);
    connect(m_suggestionArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { materializeRows(); });
    m_boxColumn->addWidget(m_suggestionArea);
}

void CustomTextField::buildMessageLine()
{
    m_error = new QLabel(this);
    m_error->setObjectName(u"validationMessage"_s);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 4, 20, 0);
    m_error->setVisible(false);
    if (m_options.reserveMessageSpace) {
        QSizePolicy policy = m_error->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_error->setSizePolicy(policy);
        m_error->setMinimumHeight(m_error->fontMetrics().height() + m_error->contentsMargins().top());
    }
    layout()->addWidget(m_error);
}

QString CustomTextField::itemText(const QVariant &item) const
{
    return m_options.itemText ? m_options.itemText(item) : item.toString();
}

QString CustomTextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

void CustomTextField::setText(const QString &text)
{
    m_programmaticChange = true;
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    m_programmaticChange = false;
    updateLabelRow();
}

QWidget *CustomTextField::input() const { return m_line ? static_cast<QWidget *>(m_line) : m_multi; }

void CustomTextField::setSelected(std::optional<QVariant> selected) { m_options.selected = std::move(selected); }

void CustomTextField::setRequired(bool required)
{
    m_options.required = required;
    updateLabelRow();
}

void CustomTextField::setFieldEnabled(bool enabled)
{
    const bool changed = m_options.enabled != enabled;
    m_options.enabled = enabled;
    input()->setEnabled(enabled);
    // The chips' delete marks are red only while the field accepts input.
    if (changed)
        setChips(m_options.chips);
}

void CustomTextField::updateLabelRow()
{
    if (!m_labelRow)
        return;
    QString counter;
    bool overLength = false;
    if (m_options.maxLength) {
        const int length = visibleLength(text());
        counter = u" (%1 / %2)"_s.arg(length).arg(*m_options.maxLength);
        overLength = length > *m_options.maxLength;
    }
    // Rich text costs every label a document of its own: only the red marks need it.
    if (!m_options.required && !overLength) {
        m_labelRow->setTextFormat(Qt::PlainText);
        m_labelRow->setText(m_options.label + u":"_s + counter);
        return;
    }
    QString html = escapeHtml(m_options.label) + u":"_s;
    html += overLength ? u"<span style=\"color:#F44336\">%1</span>"_s.arg(counter) : counter;
    if (m_options.required)
        html += u"<span style=\"color:#F44336\"> *</span>"_s;
    m_labelRow->setTextFormat(Qt::RichText);
    m_labelRow->setText(html);
}

QString CustomTextField::labelRowText() const
{
    if (!m_labelRow)
        return {};
    if (m_labelRow->textFormat() == Qt::PlainText)
        return m_labelRow->text();
    QTextDocument doc;
    doc.setHtml(m_labelRow->text());
    return doc.toPlainText();
}

QString CustomTextField::errorText() const { return m_error && m_error->isVisible() ? m_error->text() : QString(); }

// --- input events ---

void CustomTextField::onTextEdited()
{
    dropCache();
    m_filterMode = true;
    m_typedSincePick = true;
    m_pointerMode = false;
    updateLabelRow();
    // Once a message stands, it follows the text as it is typed: it goes when the text is right.
    if (m_error && m_error->isVisible())
        showError(check().message);
    if (m_options.onChanged)
        m_options.onChanged();
    refreshSuggestions();
}

void CustomTextField::onEditingCompleted()
{
    m_filterMode = false;
    if (m_options.onFinished)
        m_options.onFinished();
}

void CustomTextField::onSubmitted()
{
    m_filterMode = false;
    if (m_options.onSubmitted)
        m_options.onSubmitted();
}

void CustomTextField::onTapOutside()
{
    m_filterMode = false;
    // A press beside the list keeps the focus where nothing else takes it; the list goes all the same.
    closeList();
    if (m_options.finishOnTapOutside && m_options.onFinished)
        m_options.onFinished();
}

void CustomTextField::save()
{
    m_filterMode = false;
    if (m_options.fillOnSelect) {
        setText(text());
        if (m_line)
            m_line->deselect();
    }
    if (m_options.onFinished)
        m_options.onFinished();
}

void CustomTextField::onFocusChanged(bool gained)
{
    if (gained) {
        m_tapWatcher->setActive(true);
    } else {
        // A press elsewhere moves the focus before it is delivered; keep watching until it has been.
        QTimer::singleShot(0, m_tapWatcher, [this] {
            if (!input()->hasFocus())
                m_tapWatcher->setActive(false);
        });
    }
    if (!gained) {
        m_enterPending = false;
        reportFocusLost();
        m_highlighted = 0;
        m_typedSincePick = false;
        if (m_options.onFocusLost && m_options.onSuggestionHover)
            m_options.onSuggestionHover(false);
    } else if (m_options.onFocusLost && m_options.suggestions && m_line) {
        m_line->selectAll();
    }
    dropCache();
    refreshSuggestions();
}

// Leaving a list never picks a row: not the highlighted one, not the first. The owner hears of a text typed
// and not picked (with the list it was offered and the row just past its items, which stands for no item), to
// drop what the text stood for; passing through without typing tells it nothing.
void CustomTextField::reportFocusLost()
{
    if (!m_options.onFocusLost)
        return;
    if (!m_options.suggestions) {
        if (!m_pointerMode || m_options.commitAfterMouse)
            m_options.onFocusLost(std::nullopt, 0);
        return;
    }
    if (!m_typedSincePick) {
        m_options.onFocusLost(std::nullopt, rowCount());
        return;
    }
    const SuggestionResult offered = m_cached.value_or(SuggestionResult{});
    m_options.onFocusLost(offered, int(offered.items.size()));
}

void CustomTextField::closeList()
{
    if (!suggestionsShown())
        return;
    ++m_generation;
    m_enterPending = false;
    dropCache();
    clearRows();
    m_suggestionArea->setVisible(false);
    if (m_options.onSuggestionHover)
        m_options.onSuggestionHover(false);
}

bool CustomTextField::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == input()) {
        if (type == QEvent::ShortcutOverride && claimsKey(*static_cast<QKeyEvent *>(event))) {
            // The window's own shortcuts (Escape leaves a page) wait while the list or the text takes the key.
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress)
            return handleKey(*static_cast<QKeyEvent *>(event));
        if (type == QEvent::FocusIn)
            onFocusChanged(true);
        else if (type == QEvent::FocusOut)
            onFocusChanged(false);
        else if (type == QEvent::MouseMove || type == QEvent::Enter)
            m_pointerMode = true;
        return false;
    }
    if (m_suggestionArea && watched == m_suggestionArea->viewport()) {
        if (type == QEvent::Enter) {
            m_pointerMode = true;
            if (m_options.onSuggestionHover)
                m_options.onSuggestionHover(true);
        } else if (type == QEvent::Leave && m_options.onSuggestionHover) {
            m_options.onSuggestionHover(false);
        } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // A press in the list belongs to the list: carried on to the form it would count as a tap outside.
            return true;
        }
        return false;
    }
    if (watched == m_rowsHost) {
        if (type == QEvent::Resize) {
            for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
                it.value()->resize(m_rowsHost->width(), kRowHeight);
        }
        return false;
    }
    if (const QVariant index = watched->property(kRowProperty); index.isValid() && watched->parent() == m_rowsHost) {
        const int row = index.toInt();
        if (type == QEvent::Enter || type == QEvent::MouseMove) {
            // Only a pointer that moved since the list was drawn takes the highlight: a new list drawn under a
            // resting pointer keeps it on its first row.
            const auto *pointer = dynamic_cast<QSinglePointEvent *>(event);
            const QPoint at = pointer ? pointer->globalPosition().toPoint() : QCursor::pos();
            if (at != m_lastPointer) {
                m_lastPointer = at;
                m_pointerMode = true;
                setHighlight(row);
            }
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            activateRow(row);
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease && watched->property("chipItem").isValid()) {
        if (m_options.enabled && m_options.onSelected)
            m_options.onSelected(watched->property("chipItem"));
        return true;
    }
    return false;
}

bool CustomTextField::claimsKey(const QKeyEvent &event) const
{
    if (event.key() == Qt::Key_Escape)
        return suggestionsShown();
    return m_multi && event.key() == Qt::Key_Tab && event.modifiers() == Qt::ControlModifier;
}

// Answers whether the key is used up here; the editor itself sees the others (and Enter, which also ends the
// editing).
bool CustomTextField::handleKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Down:
        if (!suggestionsShown() && !m_fetching && m_options.suggestions) {
            refreshSuggestions();
            return true;
        }
        moveHighlight(1);
        return false;
    case Qt::Key_Up:
        if (m_highlighted > 0)
            moveHighlight(-1);
        if (m_line)
            m_line->end(false);
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_cached && suggestionsShown() && m_highlighted < rowCount())
            activateRow(m_highlighted);
        else if (m_fetching)
            // The list for the last keystroke is still on its way: Enter takes its highlighted row on arrival.
            m_enterPending = true;
        return false;
    case Qt::Key_Escape:
        if (!suggestionsShown())
            return false;
        closeList();
        return true;
    case Qt::Key_Tab:
        if (!claimsKey(event))
            return false;
        m_multi->insertPlainText(u"\t"_s);
        return true;
    default:
        return false;
    }
}

void CustomTextField::moveHighlight(int delta)
{
    m_pointerMode = false;
    setHighlight(m_highlighted + delta);
    scrollToRow(m_highlighted);
}

void CustomTextField::setHighlight(int row)
{
    m_highlighted = row;
    // Clamped against the rows on screen, as the list would on its next drawing.
    if (m_cached)
        m_highlighted = std::clamp(m_highlighted, 0, std::max(0, rowCount() - 1));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        static_cast<SuggestionRow *>(it.value())->setHighlighted(it.key() == m_highlighted);
}

void CustomTextField::scrollToRow(int row)
{
    if (!m_suggestionArea)
        return;
    QScrollBar *bar = m_suggestionArea->verticalScrollBar();
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // The highlighted row ends up second from the top, with the row before it still in sight.
    animation->setEndValue(std::clamp((row - 1) * kRowHeight, 0, bar->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- suggestions ---

int CustomTextField::itemCount() const { return m_cached ? int(m_cached->items.size()) : 0; }

int CustomTextField::rowCount() const
{
    if (!m_cached)
        return 0;
    return itemCount() + (m_options.onCreate ? 1 : 0) + (m_options.showNone ? 1 : 0);
}

CustomTextField::RowKind CustomTextField::rowKind(int row) const
{
    if (row < itemCount())
        return RowKind::Item;
    if (row == itemCount() && m_options.onCreate)
        return RowKind::Create;
    return RowKind::None;
}

bool CustomTextField::suggestionsShown() const { return m_suggestionArea && m_suggestionArea->isVisible(); }

QWidget *CustomTextField::rowWidget(int row) const { return m_rows.value(row); }
QWidget *CustomTextField::chipWidget(int index) const
{
    QWidget *holder = m_chipWidgets.value(index);
    return holder ? holder->findChild<QWidget *>(u"chip"_s) : nullptr;
}

QString CustomTextField::rowText(int row) const
{
    if (!m_cached || row < 0 || row >= rowCount())
        return {};
    // Rows drawn by the owner's builder have no text of the field's own.
    if (rowKind(row) == RowKind::Item && m_options.suggestionBuilder)
        return {};
    return rowLabel(row);
}

void CustomTextField::dropCache() { m_cached.reset(); }

void CustomTextField::refreshSuggestions()
{
    const bool wanted = m_options.suggestions && input()->hasFocus();
    if (!wanted) {
        ++m_generation;
        m_fetching = false;
        if (m_suggestionArea)
            m_suggestionArea->setVisible(false);
        return;
    }
    if (m_cached) {
        renderRows();
        return;
    }
    m_fetching = true;
    fetchSuggestions(m_filterMode ? text() : QString(), ++m_generation);
}

QCoro::Task<> CustomTextField::fetchSuggestions(QString query, int generation)
{
    QPointer<CustomTextField> self(this);
    // Keep the source alive in this frame: a coroutine lambda's captures live in the callable.
    SuggestionSource source = m_options.suggestions;
    SuggestionResult result;
    try {
        result = co_await source(query);
    } catch (...) {
        // A failing source leaves the list empty; the owner reports its own failures.
        result = {};
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->showResult(std::move(result));
}

void CustomTextField::showResult(SuggestionResult result)
{
    if (!m_filterMode && m_options.selected) {
        const QString chosen = itemText(*m_options.selected);
        if (result.items.isEmpty() || itemText(result.items.first()) != chosen)
            result.items.prepend(*m_options.selected);
    }
    m_cached = std::move(result);
    m_fetching = false;
    // A new list starts on its first row: a match when there is one, else the row to create one. The
    // highlight of the list before says nothing about this one.
    m_highlighted = 0;
    renderRows();
    if (std::exchange(m_enterPending, false))
        activateRow(m_highlighted);
}

void CustomTextField::renderRows()
{
    clearRows();
    if (!m_suggestionArea)
        buildSuggestionArea();
    const int rows = rowCount();
    if (m_highlighted > rows - 1)
        m_highlighted = std::max(0, rows - 1);
    m_rowsHost->setMinimumHeight(rows * kRowHeight + kListBottomMargin);
    m_suggestionArea->setFixedHeight(std::min(kListMaxHeight, rows * kRowHeight + kListBottomMargin));
    m_suggestionArea->setVisible(true);
    m_lastPointer = QCursor::pos();
    materializeRows();
    setHighlight(m_highlighted);
    Q_EMIT suggestionsUpdated();
}

void CustomTextField::clearRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
}

// Creates the rows that come into view (and one on either side) and drops those that left it.
void CustomTextField::materializeRows()
{
    if (!m_cached || !m_suggestionArea)
        return;
    const int top = m_suggestionArea->verticalScrollBar()->value();
    const int height = std::max(m_suggestionArea->viewport()->height(), m_suggestionArea->height());
    const int first = std::max(0, top / kRowHeight - 1);
    const int last = std::min(rowCount() - 1, (top + height) / kRowHeight + 1);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (m_rows.contains(row))
            continue;
        QWidget *widget = makeRow(row);
        widget->setGeometry(0, row * kRowHeight, m_rowsHost->width(), kRowHeight);
        static_cast<SuggestionRow *>(widget)->setHighlighted(row == m_highlighted);
        widget->show();
        m_rows.insert(row, widget);
    }
}

QString CustomTextField::rowLabel(int row) const
{
    switch (rowKind(row)) {
    case RowKind::Item:
        return itemText(m_cached->items.at(row));
    case RowKind::Create:
        return (m_options.itemName.isEmpty() ? m_options.label : m_options.itemName) + u" erstellen"_s;
    case RowKind::None:
        return noneRowText(m_options.label, m_options.labelGenus);
    }
    return {};
}

QWidget *CustomTextField::makeRow(int row)
{
    const RowKind kind = rowKind(row);
    const QVariant item = kind == RowKind::Item ? m_cached->items.at(row) : QVariant();
    auto *widget = new SuggestionRow([this, row] { activateRow(row); }, m_rowsHost);
    widget->setProperty(kRowProperty, row);
    widget->setAccessibleName(rowLabel(row));
    widget->setMouseTracking(true);
    widget->setCursor(Qt::PointingHandCursor);
    widget->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    if (kind == RowKind::Item && m_options.suggestionBuilder) {
        layout->addWidget(m_options.suggestionBuilder(item), 1);
    } else {
        auto *label = new ElidedLabel(rowLabel(row), widget);
        label->setObjectName(u"rowText"_s);
        layout->addWidget(label, 1);
        if (kind == RowKind::Item && m_options.onDelete) {
            auto *remove = new QToolButton(widget);
            remove->setObjectName(u"deleteSuggestion"_s);
            remove->setFocusPolicy(Qt::NoFocus);
            remove->setIcon(makeIcon(IconKind::Delete, kRed));
            remove->setIconSize(QSize(16, 16));
            remove->setAccessibleName(rowLabel(row) + u" löschen"_s);
            connect(remove, &QToolButton::clicked, this, [this, item] { deleteItem(item); });
            layout->addWidget(remove);
        }
        if (kind == RowKind::Item && m_options.trailingBuilder) {
            if (QWidget *extra = m_options.trailingBuilder(item))
                layout->addWidget(extra);
        }
    }
    widget->installEventFilter(this);
    return widget;
}

void CustomTextField::activateRow(int row)
{
    if (!m_cached || row < 0 || row >= rowCount())
        return;
    setHighlight(row);
    m_typedSincePick = false;
    const RowKind kind = rowKind(row);
    if (kind == RowKind::Create) {
        if (m_options.onCreate)
            m_options.onCreate();
        return;
    }
    const std::optional<QVariant> item = kind == RowKind::Item ? std::optional(m_cached->items.at(row)) : std::nullopt;
    if (m_options.fillOnSelect) {
        setText(item ? itemText(*item) : QString());
        if (m_line)
            m_line->deselect();
    }
    if (m_options.onSelected)
        m_options.onSelected(item);
}

QCoro::Task<> CustomTextField::deleteItem(QVariant item)
{
    QPointer<CustomTextField> self(this);
    auto remove = m_options.onDelete;
    co_await remove(item);
    if (!self)
        co_return;
    if (self->m_options.onChanged)
        self->m_options.onChanged();
    self->dropCache();
    self->refreshSuggestions();
}

// --- validation ---

void CustomTextField::showError(const std::optional<QString> &message)
{
    input()->setAccessibleDescription(message.value_or(m_options.description));
    if (!m_error) {
        if (!message)
            return;
        buildMessageLine();
    }
    m_error->setText(message.value_or(QString()));
    m_error->setStyleSheet(u"color: %1;"_s.arg(currentScheme().error.name()));
    m_error->setVisible(message.has_value());
}

CustomTextField::Verdict CustomTextField::check() const
{
    const QString value = text();
    if (m_options.multiSelect && m_options.required) {
        if (!m_options.chips || m_options.chips->isEmpty())
            return {noChipMessage(m_options.label, m_options.labelGenus)};
        return {};
    }
    if (m_options.suggestions && m_options.required) {
        if (!m_options.selected)
            return {noChoiceMessage(m_options.label, m_options.labelGenus)};
        return {};
    }
    if (!value.isEmpty()) {
        if (auto failure = checkText(m_options.keyboardType, value))
            return {failure, true};
    } else if (m_options.required) {
        return {emptyMessage(m_options.label), true};
    }
    return {m_options.extraValidator ? m_options.extraValidator() : std::nullopt};
}

std::optional<QString> CustomTextField::validate()
{
    const Verdict verdict = check();
    if (verdict.focusField)
        input()->setFocus();
    showError(verdict.message);
    return verdict.message;
}

bool CustomTextField::validateAll(const QList<CustomTextField *> &fields)
{
    bool valid = true;
    for (CustomTextField *field : fields)
        valid = !field->validate().has_value() && valid;
    return valid;
}

} // namespace corvalind
