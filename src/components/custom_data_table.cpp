#include "components/custom_data_table.h"

#include "components/card_panel.h"
#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/custom_text_field.h"
#include "components/selection_box_delegate.h"
#include "components/styles.h"
#include "components/theme.h"
#include "components/widget_text.h"
#include "widgets/accessible_name.h"
#include "widgets/busy_indicator.h"
#include "widgets/data_icons.h"
#include "widgets/icons.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kRowHeight = 52;
constexpr int kChipWidth = 100;
constexpr int kChipPadding = 5;
constexpr int kCheckboxColumnWidth = 50;
constexpr int kSearchPanelHeight = 120;
constexpr int kMobileSearchInset = 85;
const QColor kGrey200(0xEE, 0xEE, 0xEE);
const QColor kGrey800(0x42, 0x42, 0x42);

double columnWeight(ColumnSize size)
{
    switch (size) {
    case ColumnSize::Small:
        return 0.67;
    case ColumnSize::Large:
        return 1.2;
    case ColumnSize::Medium:
        break;
    }
    return 1.0;
}

QColor panelDarkColor() { return currentScheme().onPrimaryContainer; }

// Room beside a cell's text (the item style's margins on both sides and a little air) and beside a heading
// (its 8 px padding on the left, as much on the right).
constexpr int kCellTextRoom = 12;
constexpr int kHeadingRoom = 16;
constexpr int kCellIconRoom = 20;

// A cell reads as a number when it has a digit and nothing but digits, blanks and the signs that numbers,
// dates, amounts and phone numbers are written with. A cut number is a wrong number, where a cut name is
// still a name: such a column gets the width of its content.
bool looksLikeNumber(QStringView text)
{
    static const QString signs = u".,:-+/()%€#'"_s;
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!c.isSpace() && !signs.contains(c))
            return false;
    }
    return digit;
}

// The width that shows the column's heading and every cell of the page whole when all its filled cells are
// numbers; none for a text column, a column of controls, or a column without a filled cell.
std::optional<int> numberColumnWidth(const DataTableModel &model, int column, const QFont &font, const QFont &heading)
{
    const QFontMetrics plain(font);
    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int widest = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const DataCell *cell = model.cell(model.index(row, column));
        if (cell && cell->widget)
            return std::nullopt;
        if (!cell || cell->text.isEmpty())
            continue;
        if (!looksLikeNumber(cell->text))
            return std::nullopt;
        const int text = (cell->bold ? bold : plain).horizontalAdvance(cell->text);
        widest = std::max(widest, text + kCellTextRoom + (cell->icon.isNull() ? 0 : kCellIconRoom));
    }
    if (widest == 0)
        return std::nullopt;
    const QString label = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return std::max(widest, QFontMetrics(heading).horizontalAdvance(label) + kHeadingRoom);
}

QToolButton *iconButton(QWidget *parent, const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize({24, 24});
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    nameAfterTooltip(button);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The paging buttons: the shared button look with the card's colour as background.
// An arrow that ends at a bar: to the list's last page.
QIcon lastPageIcon(const QColor &color)
{
    return strokedIcon(color, [](QPainter &p) {
        p.drawLine(QPointF(8, 24), QPointF(32, 24));
        p.drawLine(QPointF(32, 24), QPointF(20, 12));
        p.drawLine(QPointF(32, 24), QPointF(20, 36));
        p.drawLine(QPointF(40, 10), QPointF(40, 38));
    });
}

ContainerIconButton *pagingButton(QWidget *parent, QIcon icon, std::function<void()> onPressed)
{
    const ColorScheme &scheme = currentScheme();
    const QColor ink = scheme.dark ? QColor(Qt::white) : QColor(Qt::black);
    return new ContainerIconButton({.onPressed = std::move(onPressed),
                                    .icon = std::move(icon),
                                    .color = scheme.dark ? scheme.onPrimaryContainer : QColor(Qt::white),
                                    .textColor = ink,
                                    .lightText = true,
                                    .verticalPadding = 7,
                                    .horizontalPadding = 12,
                                    .expand = false},
                                   parent);
}

// The widgets a row host shows, in their order.
QList<QWidget *> rowWidgets(const QLayout *layout)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *widget = layout->itemAt(i)->widget())
            widgets.append(widget);
    return widgets;
}

// Puts a screen's controls into a row host. A screen that keeps its controls hands the same ones back on every
// update; then nothing moves, nothing is laid out and nothing repaints. Controls that do not come back are
// deleted with the next turn of the event loop, so a control that is handling its own click is not destroyed
// under it. `packLeft` keeps the widgets at the left of a wider row; without it the row is as wide as its
// widgets. A host without widgets should be hidden, or it still takes its share of the spacing.
void placeRowWidgets(QWidget *host, const QList<QWidget *> &widgets, int spacing, bool packLeft = true)
{
    auto *layout = static_cast<QHBoxLayout *>(host->layout());
    if (rowWidgets(layout) == widgets)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget(); old && !widgets.contains(old)) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignBottom);
    if (packLeft)
        layout->addStretch();
}

QWidget *rowHost(QWidget *parent)
{
    auto *host = new QWidget(parent);
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

QScrollArea *horizontalScroller(QWidget *parent, QWidget *content)
{
    auto *area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setStyleSheet(
        u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    return area;
}

// Runs an action when the watched widget is clicked, and keeps the click from reaching its parents.
class TapFilter : public QObject
{
public:
    TapFilter(QWidget *watched, std::function<void()> onTap)
        : QObject(watched)
        , m_onTap(std::move(onTap))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        m_onTap();
        return true;
    }

private:
    std::function<void()> m_onTap;
};

// Draws the plain cells of the rows itself: background, icon, text and price chip. Going through the style sheet's
// rules for every cell doubled the time a page takes to paint, and the base style's item drawing laid out each
// text four times over (three times for its geometry, once to draw it); here each text is laid out once. The
// geometry is the base style's: 3 px beside the text, the icon at the cell's left in a 22 px slot.
class PlainCellDelegate : public QStyledItemDelegate
{
public:
    PlainCellDelegate(const DataTableModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (const std::optional<QColor> background = m_model->rowBackground(index.row()))
            painter->fillRect(option.rect, *background);
        const DataCell *data = m_model->cell(index);
        if (!data || data->widget)
            return;
        QFont font = option.font;
        if (data->bold)
            font.setBold(true);
        if (data->chip) {
            paintChip(painter, option.rect, *data, font);
            return;
        }
        QRect area = option.rect;
        if (!data->icon.isNull()) {
            const QSize size = option.decorationSize;
            const QRect slot(area.left(), area.top(), size.width() + 2 * kItemMargin, area.height());
            data->icon.paint(painter, slot.adjusted(kItemMargin, 0, -kItemMargin, 0), Qt::AlignCenter);
            area.setLeft(slot.right() + 1);
        }
        if (data->text.isEmpty())
            return;
        painter->save();
        painter->setPen(data->color.value_or(option.palette.color(QPalette::Text)));
        painter->setFont(font);
        paintText(painter, area.adjusted(kItemMargin, 0, -kItemMargin, 0), *data, lineLimit(index.column()));
        painter->restore();
    }

private:
    static constexpr int kItemMargin = 3;

    // The text in its box: wrapped at word boundaries onto at most `maxLines` lines, as many as the box holds,
    // each line cut with an ellipsis where it is too wide and the last shown one where text is left over.
    static void paintText(QPainter *painter, const QRect &box, const DataCell &data, int maxLines)
    {
        const Qt::Alignment horizontal = data.alignment & Qt::AlignHorizontal_Mask;
        QTextOption wrapping(horizontal);
        wrapping.setWrapMode(maxLines > 1 ? QTextOption::WordWrap : QTextOption::ManualWrap);
        QString text = data.text;
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, painter->font());
        layout.setTextOption(wrapping);
        const QFontMetricsF metrics(painter->font());
        const int fitting = std::max(1, int(box.height() / metrics.lineSpacing()));
        const int limit = std::min(fitting, maxLines);
        layout.beginLayout();
        QList<QTextLine> lines;
        qreal height = 0;
        while (lines.size() < limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            line.setPosition({0, height});
            height += line.height();
            lines.append(line);
        }
        const bool leftOver = layout.createLine().isValid();
        layout.endLayout();
        qreal top = box.top();
        if (data.alignment & Qt::AlignVCenter)
            top += (box.height() - height) / 2;
        else if (data.alignment & Qt::AlignBottom)
            top += box.height() - height;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QTextLine &line = lines[i];
            const bool last = i == lines.size() - 1;
            if (!(last && leftOver) && line.naturalTextWidth() <= box.width()) {
                line.draw(painter, {qreal(box.left()), top});
                continue;
            }
            // The rest of the text from this line on, cut to the box.
            QString rest = text.mid(line.textStart(), last ? -1 : line.textLength());
            rest.replace(QChar::LineSeparator, u' ');
            const QRectF lineBox(box.left(), top + line.y(), box.width(), line.height());
            painter->drawText(lineBox, int(horizontal | Qt::AlignTop),
                              metrics.elidedText(rest.trimmed() + (last && leftOver ? u"\u2026"_s : QString()),
                                                 Qt::ElideRight, box.width()));
        }
    }

    // Drawn rather than built as a widget per cell: a page of 25 products carries 50 of them.
    static void paintChip(QPainter *painter, const QRect &area, const DataCell &data, const QFont &font)
    {
        const QFontMetrics metrics(font);
        const int height = metrics.height() + 2 * kChipPadding;
        const int advance = metrics.horizontalAdvance(data.text);
        const int width = std::min(area.width(), std::max(kChipWidth, advance + 8));
        const QRect chip(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                         height);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(*data.chip);
        painter->drawRoundedRect(chip, 4, 4);
        painter->setPen(data.color.value_or(Qt::white));
        painter->setFont(font);
        // Cut only what does not fit: each measuring lays the text out again.
        painter->drawText(chip, Qt::AlignCenter,
                          advance <= width - 4 ? data.text : metrics.elidedText(data.text, Qt::ElideRight, width - 4));
        painter->restore();
    }

    int lineLimit(int viewColumn) const
    {
        const int column = viewColumn - (m_model->hasCheckboxColumn() ? 1 : 0);
        return column >= 0 && column < m_model->columns().size() ? std::max(1, m_model->columns().at(column).maxLines)
                                                                 : 1;
    }

    const DataTableModel *m_model;
};

QCoro::Task<> runHeld(std::function<QCoro::Task<>()> action)
{
    // The callable is held in this frame, so its captures outlive the slots it came from.
    co_await action();
}

} // namespace

CustomDataTable::CustomDataTable(DataTableEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_mobile(m_environment.mobileMode)
{
    // The page paints its surface colour itself (paintEvent), so it follows a change of theme.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(16, 12, 16, 12);
    page->setSpacing(10);
    buildHeader(page);
    m_statistics = rowHost(this);
    m_statisticsArea = horizontalScroller(this, m_statistics);
    m_statisticsArea->setVisible(false);
    page->addWidget(m_statisticsArea);
    buildSearchPanel(page);
    buildTablePanel(page);
}

CustomDataTable::~CustomDataTable() { qDebug().noquote() << u"disposing of datatable"_s; }

// --- building, once ---

void CustomDataTable::buildHeader(QVBoxLayout *page)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_back = iconButton(this, {}, {});
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_environment.openSettings)
            m_environment.openSettings();
    });
    row->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setObjectName(u"tableTitle"_s);
    m_title->setFont(headingFont(font()));
    row->addWidget(m_title);
    row->addStretch(1);
    m_export = iconButton(this, makeDataIcon(DataIcon::Upload), u"Exportieren"_s);
    connect(m_export, &QToolButton::clicked, this, [this] { runCsv(m_options.csvExport); });
    m_import = iconButton(this, makeDataIcon(DataIcon::Download), u"Importieren"_s);
    connect(m_import, &QToolButton::clicked, this, [this] { runCsv(m_options.csvImport); });
    m_reload = iconButton(this, makeIcon(IconKind::Refresh), u"Neu laden"_s);
    connect(m_reload, &QToolButton::clicked, this, &CustomDataTable::reload);
    m_extraButtons = rowHost(this);
    m_add = new ContainerIconButton({.onPressed =
                                         [this] {
                                             if (m_options.addEnabled && m_addNew)
                                                 m_addNew(std::nullopt);
                                         },
                                     .icon = m_mobile ? makeIcon(IconKind::Add, currentScheme().onPrimary) : QIcon(),
                                     .horizontalPadding = m_mobile ? 12 : 30,
                                     .expand = false,
                                     .mobile = m_mobile},
                                    this);
    m_add->setObjectName(u"addButton"_s);
    for (QWidget *widget : {static_cast<QWidget *>(m_export), static_cast<QWidget *>(m_import),
                            static_cast<QWidget *>(m_reload), m_extraButtons, static_cast<QWidget *>(m_add)})
        row->addWidget(widget);
    page->addLayout(row);
}

void CustomDataTable::buildSearchPanel(QVBoxLayout *page)
{
    m_searchPanel = new CardPanel(this, panelDarkColor());
    m_searchPanel->setFixedHeight(kSearchPanelHeight);
    m_searchPanel->setVisible(false);
    auto *panelLayout = new QVBoxLayout(m_searchPanel);
    panelLayout->setContentsMargins(12, 6, 12, 6);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *caption = new QLabel(u"Suchtext eingeben"_s, content);
    caption->setFont(scaledFont(font(), 1.0, true));
    column->addWidget(caption);
    const bool dark = currentScheme().dark;
    m_search = new CustomTextField({.label = QString(),
                                    .keyboardType = CustomKeyboardType::text,
                                    .fillColor = dark ? std::optional<QColor>(kGrey800) : std::nullopt,
                                    .onChanged = [this] { searchTyped(); },
                                    .onSubmitted = [this] { runSearch(false); },
                                    .labelAsHint = true,
                                    .showLabel = false,
                                    .icon = makeIcon(IconKind::Search, currentScheme().primary)},
                                   content);
    m_search->setObjectName(u"searchField"_s);
    m_search->lineEdit()->setAccessibleName(caption->text());
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    // The pause is what the list waits after the last keystroke; a coarse timer may add 5 % on top of it.
    m_searchDelay->setTimerType(Qt::PreciseTimer);
    m_searchDelay->setInterval(m_environment.searchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, [this] { runSearch(false); });
    column->addWidget(m_search);
    row->addLayout(column);

    m_filters = rowHost(content);
    row->addWidget(m_filters, 0, Qt::AlignBottom);
    if (!m_mobile) {
        m_resetSearch = new ContainerIconButton({.onPressed =
                                                     [this] {
                                                         m_search->setText({});
                                                         runSearch(true);
                                                     },
                                                 .label = u"Zurücksetzen"_s,
                                                 .horizontalPadding = 20,
                                                 .expand = false},
                                                content);
        row->addWidget(m_resetSearch, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    panelLayout->addWidget(horizontalScroller(m_searchPanel, content));
    page->addWidget(m_searchPanel);
}

void CustomDataTable::searchTyped()
{
    if (m_environment.searchDelayMs <= 0)
        runSearch(false);
    else
        m_searchDelay->start();
}

// Asks for the first page of the field's text now; a pause still running is spent.
void CustomDataTable::runSearch(bool reset)
{
    m_searchDelay->stop();
    if (m_options.queryData)
        m_options.queryData(m_search->text(), reset);
}

void CustomDataTable::buildTablePanel(QVBoxLayout *page)
{
    auto *panel = new CardPanel(this, panelDarkColor());
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    m_count = new QLabel(panel);
    m_count->setObjectName(u"countLine"_s);
    m_count->setFont(scaledFont(font(), 1.2, true));
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    const QColor ink = currentScheme().dark ? Qt::white : Qt::black;
    m_previous = pagingButton(panel, makeIcon(IconKind::ArrowBack, ink), [this] {
        if (previousPageEnabled(m_page))
            changePage(PageTurn::previous);
    });
    m_previous->setAccessibleName(u"Vorherige Seite"_s);
    countRow->addWidget(m_previous);
    if (!m_mobile) {
        m_indicator = pagingButton(panel, {}, [this] { changePage(PageTurn::first); });
        m_indicator->setObjectName(u"pageIndicator"_s);
        countRow->addWidget(m_indicator);
    }
    m_next = pagingButton(panel, makeIcon(IconKind::ArrowForward, ink), [this] {
        if (nextPageEnabled(m_page))
            changePage(PageTurn::next);
    });
    m_next->setAccessibleName(u"Nächste Seite"_s);
    countRow->addWidget(m_next);
    m_last = pagingButton(panel, lastPageIcon(ink), [this] {
        if (lastPageEnabled(m_page))
            changePage(PageTurn::last);
    });
    m_last->setAccessibleName(u"Letzte Seite"_s);
    m_last->setToolTip(u"Letzte Seite"_s);
    countRow->addWidget(m_last);
    column->addLayout(countRow);

    m_loading = new BusyIndicator(BusyIndicator::Shape::Linear);
    m_loading->setObjectName(u"loadingIndicator"_s);
    if (m_mobile)
        buildMobileRows(column);
    else
        buildDesktopRows(column);
    page->addWidget(panel, 1);
}

void CustomDataTable::buildDesktopRows(QVBoxLayout *panel)
{
    m_model = new DataTableModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(u"rows"_s);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PlainCellDelegate(m_model, m_view));
    m_selectionBoxes = new SelectionBoxDelegate(m_view);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The rows stand on the card's colour, which the viewport paints itself (see eventFilter) in the colour of the
    // theme shown at that moment. A viewport that let the card show through would have the whole card drawn
    // again under every repaint of the rows.
    m_view->viewport()->setAutoFillBackground(false);
    m_view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(kRowHeight);
    styleTableHeader(header, u"padding-left: 8px; font-weight: bold; "_s);
    m_view->viewport()->installEventFilter(this);
    connect(m_view, &QAbstractItemView::clicked, this, &CustomDataTable::onCellClicked);
    panel->addWidget(m_view, 1);

    m_loading->setParent(m_view->viewport());
    buildEmptyBox(m_view->viewport());
    m_loading->hide();
}

void CustomDataTable::buildEmptyBox(QWidget *parent)
{
    m_empty = new CardPanel(parent, panelDarkColor());
    m_empty->setObjectName(u"emptyBox"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(20, 14, 20, 14);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new QLabel(m_empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    setMutedText(m_emptyHint);
    m_retry = new ContainerIconButton(
        {.onPressed = [this] { reload(); }, .label = u"Erneut versuchen"_s, .expand = false}, m_empty);
    m_retry->setObjectName(u"retryButton"_s);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_empty->hide();
}

void CustomDataTable::buildMobileRows(QVBoxLayout *panel)
{
    panel->addWidget(m_loading, 0, Qt::AlignCenter);
    m_loading->hide();
    buildEmptyBox(this);
    panel->addWidget(m_empty);
    auto *content = new QWidget;
    m_cardColumn = new QVBoxLayout(content);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(10);
    m_cardColumn->addStretch(1);
    m_cardArea = new QScrollArea(this);
    m_cardArea->setWidget(content);
    m_cardArea->setWidgetResizable(true);
    m_cardArea->setFrameShape(QFrame::NoFrame);
    m_cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardArea->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setStyleSheet(u"background: transparent;"_s);
    panel->addWidget(m_cardArea, 1);
}

// --- updating, for every state ---

void CustomDataTable::setContent(DataTableOptions options, DataTablePage page, RowCallbacks rows)
{
    m_options = std::move(options);
    // While loading, the rows of the last page stay on screen and keep the callbacks that act on them. A new
    // record needs no row: "anlegen" works while the first page is still on its way.
    m_addNew = rows.addElement;
    const int shownRows = m_page.rowCount;
    m_page = std::move(page);
    if (m_page.loading) {
        m_page.rowCount = shownRows;
    } else {
        m_rows = std::move(rows);
        // A page that claims more rows than its callbacks can draw is drawn with what can be drawn.
        if (!m_rows.cellGenerator)
            m_page.rowCount = 0;
    }
    updateHeader();
    updateStatistics();
    updateSearchPanel();
    updatePaging();
    if (m_mobile)
        updateMobileRows();
    else
        updateDesktopRows();
}

void CustomDataTable::updateHeader()
{
    const bool showBack = m_options.showBackButton || m_mobile;
    m_back->setVisible(showBack);
    // The arrow leads back to the settings, the menu icon (mobile form) opens them; drawn again only when it
    // changes from one to the other.
    if (showBack && m_backIsArrow != m_options.showBackButton) {
        m_backIsArrow = m_options.showBackButton;
        m_back->setIcon(makeIcon(*m_backIsArrow ? IconKind::ArrowBack : IconKind::Menu));
        m_back->setAccessibleName(*m_backIsArrow ? u"Zurück"_s : u"Einstellungen"_s);
    }
    m_title->setText(m_options.title.value_or(m_options.plural));

    const bool csv = !m_options.hideCsvButtons && !m_mobile && m_environment.isAdmin && m_environment.isAdmin();
    m_export->setVisible(csv && bool(m_options.csvExport));
    m_import->setVisible(csv && bool(m_options.csvImport));

    const QList<QWidget *> extra = m_options.extraAddButtons ? m_options.extraAddButtons() : QList<QWidget *>{};
    placeRowWidgets(m_extraButtons, extra, 8, false);
    m_extraButtons->setVisible(!extra.isEmpty());

    // Each setter repaints or lays out only when its value changes.
    if (!m_mobile)
        m_add->setText(addButtonText(m_options));
    m_add->setToolTip(m_mobile ? addButtonText(m_options) : QString());
    if (m_add->accessibleName() != addButtonText(m_options))
        m_add->setAccessibleName(addButtonText(m_options));
    m_add->setActive(m_options.addEnabled);
}

void CustomDataTable::updateStatistics()
{
    const bool wanted = m_options.statisticElements && !m_mobile && m_environment.hasStatisticDocument &&
        m_environment.hasStatisticDocument();
    const QList<QWidget *> elements = wanted ? m_options.statisticElements() : QList<QWidget *>{};
    placeRowWidgets(m_statistics, elements, 0);
    m_statisticsArea->setVisible(!elements.isEmpty());
    // Asked again at every update: the room for a scroll bar depends on the page's width, which a page being
    // built does not know yet. An unchanged height changes nothing.
    updateStatisticsHeight();
}

void CustomDataTable::updateStatisticsHeight()
{
    if (m_statisticsArea->isHidden())
        return;
    // The row is as high as its highest card, whether a card gives its height as a size hint or as a fixed
    // size, and leaves room for the scroll bar when the cards are wider than the page.
    // The cards are asked themselves: a card just added is not shown yet, and the row's layout leaves out
    // what is not shown.
    QSize content;
    for (const QWidget *card : m_statistics->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        const QSize size = card->sizeHint().expandedTo(card->minimumSize()).boundedTo(card->maximumSize());
        content = {content.width() + size.width(), std::max(content.height(), size.height())};
    }
    const int bar = content.width() > m_statisticsArea->viewport()->width()
        ? m_statisticsArea->horizontalScrollBar()->sizeHint().height()
        : 0;
    m_statisticsArea->setFixedHeight(content.height() + bar);
}

void CustomDataTable::updateSearchPanel()
{
    m_searchPanel->setVisible(bool(m_options.queryData));
    if (!m_options.queryData)
        return;
    if (QLineEdit *line = m_search->lineEdit())
        line->setPlaceholderText(searchHintText(m_options));
    const QList<QWidget *> filters = m_options.filterButtonsGenerator ? m_options.filterButtonsGenerator()
                                                                      : QList<QWidget *>{};
    placeRowWidgets(m_filters, filters, 16);
    m_hasFilters = !filters.isEmpty();
    m_filters->setVisible(m_hasFilters);
    updateSearchWidth();
}

void CustomDataTable::updateSearchWidth()
{
    const int windowWidth = window()->width();
    m_search->setFixedWidth(m_mobile && !m_hasFilters ? std::max(120, windowWidth - kMobileSearchInset)
                                                      : std::max(200, windowWidth / 3));
}

void CustomDataTable::updatePaging()
{
    m_count->setText(countLineText(m_options, m_page));
    m_previous->setActive(previousPageEnabled(m_page));
    m_next->setActive(nextPageEnabled(m_page));
    m_last->setActive(lastPageEnabled(m_page));
    if (m_indicator)
        m_indicator->setText(pageIndicatorText(m_page));
}

// The box where no rows are: "Keine <plural>" for a page that was read and is empty; for a page that could not be
// read, that it was not and why, with "Erneut versuchen". A list that was not read is never called empty.
void CustomDataTable::showEmptyBox(bool shown)
{
    const bool failed = m_page.failure.has_value();
    m_emptyTitle->setText(failed ? m_options.plural + u" konnten nicht geladen werden"_s
                                 : u"Keine "_s + m_options.plural);
    const QString hint = failed ? *m_page.failure : m_options.emptyHint.value_or(QString());
    m_emptyHint->setText(hint);
    m_emptyHint->setVisible(!hint.isEmpty());
    m_retry->setVisible(failed);
    m_empty->setVisible(shown);
}

void CustomDataTable::updateDesktopRows()
{
    if (m_page.loading && m_model->rowCount() > 0) {
        // The rows of the last page stay where they are under a slim busy bar until the new page arrives;
        // only an empty table shows the bar in its middle.
        showEmptyBox(false);
        m_loading->show();
        placeOverlays();
        return;
    }
    const QList<DataColumn> columns = m_options.dataColumns ? m_options.dataColumns() : QList<DataColumn>{};
    QList<DataTableModel::Row> rows;
    const int count = m_page.loading ? 0 : m_page.rowCount;
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        DataTableModel::Row r;
        r.cells = m_rows.cellGenerator(row);
        r.selected = m_rows.isSelected && m_rows.isSelected(row);
        if (m_rows.colorGenerator)
            r.color = visibleColor(m_rows.colorGenerator(row, false));
        rows.append(std::move(r));
    }
    m_model->setHighlight(currentScheme().dark ? kGrey800 : kGrey200);
    const bool sameColumns = m_model->hasCheckboxColumn() == m_options.selectable && m_model->columns() == columns;
    const QList<QModelIndex> rebuilt = m_model->setPage(m_options.selectable, columns, std::move(rows));
    for (const QModelIndex &index : rebuilt) {
        const DataCell *cell = m_model->cell(index);
        m_view->setIndexWidget(index, cell && cell->widget ? cell->widget() : nullptr);
    }
    if (!sameColumns)
        m_view->setItemDelegateForColumn(0, m_options.selectable ? m_selectionBoxes : nullptr);
    // Number columns follow the widest number of each page.
    updateColumnWidths();
    m_loading->setVisible(m_page.loading);
    showEmptyBox(!m_page.loading && count == 0);
    placeOverlays();
}

void CustomDataTable::updateColumnWidths()
{
    if (!m_view)
        return;
    const QList<DataColumn> &columns = m_model->columns();
    const int offset = m_model->hasCheckboxColumn() ? 1 : 0;
    QFont heading = m_view->horizontalHeader()->font();
    heading.setBold(true);
    // Fixed columns and number columns take their width first; the text columns share the rest by their
    // weights and are the ones that wrap or elide their cells when the window is narrow.
    QList<std::optional<int>> widths;
    int free = m_view->viewport()->width() - (offset ? kCheckboxColumnWidth : 0);
    double weights = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const DataColumn &column = columns[i];
        widths << (column.fixedWidth ? column.fixedWidth
                                     : numberColumnWidth(*m_model, int(i) + offset, m_view->font(), heading));
        if (widths.back())
            free -= *widths.back();
        else
            weights += columnWeight(column.size);
    }
    // A text column whose share is narrower than its heading takes the heading's width and leaves the rest to
    // the others; when even that does not fit, the rows scroll sideways rather than cut a heading.
    const QFontMetrics headingMetrics(heading);
    for (bool settled = false; !settled;) {
        settled = true;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (widths[i] || columns[i].label.isEmpty())
                continue;
            const double weight = columnWeight(columns[i].size);
            const int needed = headingMetrics.horizontalAdvance(columns[i].label) + kHeadingRoom;
            if (free * weight / std::max(weights, 0.01) >= needed)
                continue;
            widths[i] = needed;
            free -= needed;
            weights -= weight;
            settled = false;
        }
    }
    if (offset)
        m_view->setColumnWidth(0, kCheckboxColumnWidth);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int width = widths[i].value_or(
            std::max(40, int(free * columnWeight(columns[i].size) / std::max(weights, 0.01))));
        m_view->setColumnWidth(int(i) + offset, width);
    }
}

void CustomDataTable::placeOverlays()
{
    if (!m_view)
        return;
    const QRect area = m_view->viewport()->rect();
    for (QWidget *overlay : {m_loading, m_empty}) {
        if (overlay->isHidden())
            continue;
        overlay->adjustSize();
        const QSize size = overlay->size();
        const bool overRows = overlay == m_loading && m_model->rowCount() > 0;
        overlay->move(overRows ? QPoint(area.center().x() - size.width() / 2, 0)
                               : area.center() - QPoint(size.width() / 2, size.height() / 2));
        overlay->raise();
    }
}

void CustomDataTable::updateMobileRows()
{
    m_loading->setVisible(m_page.loading);
    // The cards of the last page stay until the new page arrives.
    if (m_page.loading)
        return;
    // The cards stand alone when there are any; only a page that could not be read says so in their place.
    showEmptyBox(m_page.failure.has_value());
    for (QWidget *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    QList<DataColumn> columns = m_options.dataColumns ? m_options.dataColumns() : QList<DataColumn>{};
    if (!columns.isEmpty())
        columns.removeLast(); // the edit column: the card has its own pencil
    for (int row = 0; row < m_page.rowCount; ++row) {
        QWidget *card = makeCard(row, columns);
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        m_cards.append(card);
    }
}

QWidget *CustomDataTable::makeCard(int row, const QList<DataColumn> &columns)
{
    const QList<DataCell> cells = m_rows.cellGenerator(row);
    auto *content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    for (qsizetype i = 0; i < columns.size() && i < cells.size(); ++i) {
        const DataCell &cell = cells[i];
        QWidget *value = nullptr;
        if (cell.widget) {
            value = cell.widget();
        } else {
            auto *label = new QLabel(cell.text);
            if (cell.bold)
                label->setFont(scaledFont(label->font(), 1.0, true));
            if (cell.chip)
                label->setStyleSheet(
                    u"QLabel { background: %1; color: %2; border-radius: 4px; padding: 5px 12px; }"_s.arg(
                        cell.chip->name(), cell.color.value_or(Qt::white).name()));
            value = label;
        }
        auto *line = new QWidget(content);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(0);
        const std::optional<QString> first = cell.widget ? findFirstTextInWidget(value) : std::optional(cell.text);
        if (first && first->isEmpty()) {
            // An empty cell gives an empty line.
            value->setParent(line);
            value->hide();
        } else {
            lineLayout->addWidget(new QLabel(columns[i].label + u":  "_s, line));
            lineLayout->addWidget(value, 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
        line->setObjectName(u"cardLine"_s);
        lines->addWidget(line);
    }
    layout->addLayout(lines, 1);
    auto *edit = new QLabel(content);
    edit->setPixmap(makeIcon(IconKind::Edit).pixmap(22, 22));
    layout->addWidget(edit, 0, Qt::AlignRight | Qt::AlignVCenter);

    const std::optional<QColor> border = m_rows.colorGenerator ? visibleColor(m_rows.colorGenerator(row, false))
                                                               : std::nullopt;
    const ColorScheme &scheme = currentScheme();
    auto *card = new CustomDataCell(
        content,
        {.flex = 1,
         .backgroundColor = scheme.dark ? std::optional<QColor>(scheme.surface) : std::nullopt,
         .borderColor = border,
         .padding = 8,
         .onTap = [this, row] { activateRow(row); }});
    card->setObjectName(u"recordCard"_s);
    // A tap on a line with its own action runs that action instead of the card's.
    for (qsizetype i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (cells[i].onTap)
            new TapFilter(lines->itemAt(int(i))->widget(), cells[i].onTap);
    }
    return card;
}

// --- actions ---

void CustomDataTable::activateRow(int row)
{
    if (row < 0 || row >= m_page.rowCount)
        return;
    if (m_rows.selectElement && m_options.selectionActive && m_options.selectable) {
        m_rows.selectElement(row);
        return;
    }
    if (m_rows.addElement)
        m_rows.addElement(row);
}

void CustomDataTable::onCellClicked(const QModelIndex &index)
{
    if (m_model->isCheckboxColumn(index.column())) {
        if (m_rows.selectElement)
            m_rows.selectElement(index.row());
        return;
    }
    if (const DataCell *cell = m_model->cell(index); cell && cell->onTap) {
        const auto action = cell->onTap;
        action();
        return;
    }
    activateRow(index.row());
}

void CustomDataTable::reload()
{
    if (m_options.onReload)
        m_options.onReload();
    changePage(PageTurn::again);
}

void CustomDataTable::changePage(PageTurn turn)
{
    if (m_options.changePage) {
        const auto change = m_options.changePage;
        change(turn, m_page.query);
    }
}

void CustomDataTable::runCsv(const std::function<QCoro::Task<>()> &action)
{
    if (action)
        runHeld(action);
}

bool CustomDataTable::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(m_view->viewport());
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), cardColor(panelDarkColor()));
        } else if (event->type() == QEvent::Resize) {
            updateColumnWidths();
            placeOverlays();
        } else if (event->type() == QEvent::MouseMove) {
            // The row under the pointer, or none below the last row.
            const auto *move = static_cast<QMouseEvent *>(event);
            m_model->setHoveredRow(m_view->indexAt(move->position().toPoint()).row());
        } else if (event->type() == QEvent::Leave) {
            m_model->setHoveredRow(-1);
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomDataTable::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (const QRect &spot : event->region())
        painter.fillRect(spot, currentScheme().surface);
}

void CustomDataTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateSearchWidth();
    updateStatisticsHeight();
}

} // namespace corvalind
