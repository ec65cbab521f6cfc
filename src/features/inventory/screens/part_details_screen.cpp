/*
 * Shows one product or one delivery: tiles of facts above a paged table of the single pieces.
 * Clicks and typing become events for the bloc; the states it reports go to render, which rebuilds
 * tiles and table, and to listen, which shows notices, opens documents or leaves the page. The
 * table has no model of its own: columns() turns a state into a list of keys, renderTable fills
 * the cells by these keys, and tapCell finds the meaning of a click through the same list. build()
 * has to run before the bloc is connected, since render uses its widgets.
 */
#include "features/inventory/screens/part_details_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/document_opener.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/number_format.h"
#include "features/inventory/dialogs/part_form_dialog.h"
#include "features/inventory/screens/inventory_icons.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The page width that each column of tiles needs, not the width of a tile: the grid stretches the
// tiles. A page 1100 wide gets 1100 / 500 = 2 columns.
constexpr int kTileWidth = 500;
constexpr int kTileHeight = 220;
constexpr int kMarkColumnWidth = 50;
// Beside a heading: the header's margins on both sides and a little air.
constexpr int kHeadingRoom = 16;
// Serves as heading and as column key at once: columns, fitColumns, renderTable and tapCell all
// compare against it, so the text may change only here.
const QString kCodeHeading = QStringLiteral("Produkt-ID");
// Beside a code: its copy icon and the margins around icon and text.
constexpr int kCodeRoom = 36;
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

QString dateText(const std::optional<QDateTime> &date) { return date ? formatDate(*date) : u"-"_s; }
QString money(double value) { return formatDecimal(value) + u"€"_s; }

// One row of a tile. The hover text is optional and becomes the tooltip of the value, for what is
// too long to show.
struct Line
{
    QString title;
    QString value;
    QString hover{};
};

// A tile: a coloured square with the icon, the bold title, and title-value lines below.
QWidget *iconContainer(const QColor &color, const QIcon &icon, const QString &title, const QList<Line> &lines)
{
    auto *card = new QFrame;
    // The name ties the style rule to this one frame. A plain QFrame rule would also paint the
    // labels inside, because QLabel is a QFrame. The title therefore has to work as a style sheet
    // id: one word, without spaces.
    card->setObjectName(title);
    card->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 8px; }"_s.arg(
        title, currentScheme().surfaceContainerHighest.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(15, 15, 15, 15);
    auto *head = new QHBoxLayout;
    auto *square = new QLabel;
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(color.name()));
    square->setPixmap(icon.pixmap(24, 24));
    auto *heading = new QLabel(title);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    head->addWidget(square);
    head->addSpacing(15);
    head->addWidget(heading, 1);
    column->addLayout(head);
    column->addSpacing(15);
    for (const Line &line : lines) {
        auto *row = new QHBoxLayout;
        auto *name = new QLabel(line.title);
        name->setFixedWidth(150);
        name->setStyleSheet(u"font-weight: bold;"_s);
        auto *value = new QLabel(line.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setToolTip(line.hover);
        // The value label carries its title as object name, so that it can be found from outside
        // by that title.
        value->setObjectName(line.title);
        row->addWidget(name);
        row->addWidget(value, 1);
        column->addLayout(row);
    }
    // The stretch keeps the lines at the top of the fixed tile height. It has to stay the last
    // item, as renderTiles inserts the delivery note's text and button just before it.
    column->addStretch(1);
    return card;
}

QTableWidgetItem *item(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    // Enabled alone means the cell can't be edited or selected but still reports clicks, which
    // tapCell needs.
    cell->setFlags(Qt::ItemIsEnabled);
    return cell;
}

} // namespace

PartDetailsScreen::PartDetailsScreen(std::shared_ptr<PartDetailsBloc> bloc, PartDetailsScreenHooks hooks,
                                     QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_hooks(std::move(hooks))
{
    // Without a launcher from the caller the desktop's is used, so listen has one to pass on when
    // it opens a document.
    if (!m_hooks.launcher)
        m_hooks.launcher = std::make_shared<DesktopLauncher>();
    setAutoFillBackground(true);
    build();
    connectBuilder(this, m_bloc, [this](const PartDetailsState &state) { render(state); });
    connectListener(this, m_bloc, [this](const PartDetailsState &state) { listen(state); });
}

// The page ends the bloc's work although it holds it by shared pointer: whoever else keeps the
// pointer has a closed bloc once the page is gone.
PartDetailsScreen::~PartDetailsScreen() { m_bloc->close(); }

void PartDetailsScreen::build()
{
    // Read once: whether the page shows a delivery decides here which buttons exist at all. A
    // delivery gets no edit, delete or archive button, which is why render tests m_archive before
    // using it.
    const bool delivery = m_bloc->state().delivery;
    // The callbacks below check this pointer, which turns null when the page is destroyed, instead
    // of relying on the page still being there.
    QPointer<PartDetailsScreen> self(this);
    QList<QWidget *> actions;
    if (!delivery) {
        auto *edit = new ContainerIconButton({.onPressed =
                                                  [self] {
                                                      if (self)
                                                          self->editPart();
                                                  },
                                              .label = u"Bearbeiten"_s,
                                              .icon = makeIcon(IconKind::Edit, currentScheme().onPrimary),
                                              .expand = false});
        edit->setObjectName(u"editPart"_s);
        actions << edit << appBarDeleteAction(u"Produkt löschen"_s, IconKind::Delete, this, [this] { deletePart(); });
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_appBar = editorAppBar(this, delivery ? u"Lieferung Details"_s : u"Produkt Details"_s, actions,
                            [this] { leavePage(this, {}); });
    column->addWidget(m_appBar);
    // A narrow window stacks the tiles; the page scrolls then, and the table keeps room for its rows.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(20, 10, 20, 40);
    m_tiles = new QWidget;
    m_tileGrid = new QGridLayout(m_tiles);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(20);
    body->addWidget(m_tiles);

    m_pieces = new QWidget;
    auto *pieces = new QVBoxLayout(m_pieces);
    pieces->setContentsMargins(0, 10, 0, 0);
    auto *tools = new QHBoxLayout;
    if (!delivery) {
        m_archive = new ContainerIconButton({.onPressed =
                                                 [self] {
                                                     if (self)
                                                         self->m_bloc->add(part_details::SwitchArchive{});
                                                 },
                                             .icon = inventoryIcon(InventoryIcon::archive, currentScheme().onPrimary),
                                             .horizontalPadding = 7,
                                             .expand = false});
        m_archive->setObjectName(u"archive"_s);
        tools->addWidget(m_archive);
        tools->addSpacing(20);
    }
    // Each change of the text asks the bloc for pieces with the new query. The event names no
    // offset, just as the page buttons name no query.
    m_search = new CustomTextField({.label = u"Suchtext eingeben"_s,
                                    .width = 200,
                                    .onChanged =
                                        [self] {
                                            if (self)
                                                self->m_bloc->add(
                                                    part_details::LoadIndividualParts{.query = self->m_search->text()});
                                        },
                                    .labelAsHint = true,
                                    .showLabel = false});
    m_search->setObjectName(u"search"_s);
    tools->addWidget(m_search);
    tools->addSpacing(20);
    m_listTitle = new QLabel;
    m_listTitle->setStyleSheet(u"font-weight: bold;"_s);
    tools->addWidget(m_listTitle, 1);
    // Adds an arrow button to the tool row. The step is added to the offset that the state has at
    // the time of the click, so repeated clicks move on from the page reached by then. The steps
    // of 25 have to match the page size that render calculates with.
    auto pageButton = [self, tools](IconKind kind, int step, const QString &name) {
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        button->setIcon(makeIcon(kind));
        button->setAccessibleName(name);
        QObject::connect(button, &QToolButton::clicked, button, [self, step] {
            if (self)
                self->m_bloc->add(part_details::LoadIndividualParts{.offset = self->m_bloc->state().offset + step});
        });
        tools->addWidget(button);
    };
    pageButton(IconKind::ChevronLeft, -25, u"Vorherige Seite"_s);
    m_page = new QLabel;
    tools->addWidget(m_page);
    pageButton(IconKind::ChevronRight, 25, u"Nächste Seite"_s);
    pieces->addLayout(tools);
    m_table = new QTableWidget;
    m_table->verticalHeader()->hide();
    styleTableHeader(m_table->horizontalHeader());
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_table, &QTableWidget::cellClicked, this, &PartDetailsScreen::tapCell);
    pieces->addWidget(m_table, 1);
    m_empty = new QLabel(u"Keine Produkte"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    pieces->addWidget(m_empty);
    m_table->setMinimumHeight(320);
    body->addWidget(m_pieces, 1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // Created after the other children, so it is stacked above the app bar and the scroll area and
    // can cover both.
    m_overlay = new LoadingOverlay(this);
    m_overlay->hide();
}

void PartDetailsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilding the tiles deletes and creates widgets, so it happens only when the number of
    // columns changes: growing from 990 to 1010 goes from 1 to 2, growing from 1010 to 1400
    // changes nothing. The table's columns depend on the exact width and are fitted at every
    // resize.
    if (std::max(1, width() / kTileWidth) != m_columns)
        renderTiles(m_bloc->state());
    fitColumns();
}

// Measures the texts of the rows now in the table, so the width can differ from page to page.
// Without rows the result is just kCodeRoom, and the heading's width decides in fitColumns.
int PartDetailsScreen::widestCode(int column) const
{
    int widest = 0;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (const QTableWidgetItem *cell = m_table->item(row, column))
            widest = std::max(widest, m_table->fontMetrics().horizontalAdvance(cell->text()));
    return widest + kCodeRoom;
}

// The state, label and delete columns are 50 wide; the text columns share the rest, each at least as wide as its
// heading: a narrow window scrolls the pieces sideways rather than cut "Lieferscheinnummer".
void PartDetailsScreen::fitColumns()
{
    const int count = m_table->columnCount();
    // Before the first renderTable the table has no columns, and a resize can already arrive then.
    // Below three, the mark positions calculated next would overlap or turn negative.
    if (count < 3)
        return;
    QHeaderView *header = m_table->horizontalHeader();
    // Fixed sections keep the widths set below; the user can't drag them.
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The marks are known by position alone: columns() has to keep the state first and label and
    // delete last.
    const QList<int> marks{0, count - 2, count - 1};
    QList<int> needed;
    // Starts with the visible width less the three marks, then gives up what each text column
    // needs. With 1000 visible, 850 are left; if five text columns need 600 together, the
    // remaining 250 give each of them 50 extra. If they need 900, the rest is negative, the extra
    // becomes 0 and the table scrolls sideways.
    int free = m_table->viewport()->width() - int(marks.size()) * kMarkColumnWidth;
    for (int column = 0; column < count; ++column) {
        const QTableWidgetItem *heading = m_table->horizontalHeaderItem(column);
        if (marks.contains(column) || !heading) {
            // The zero is a placeholder that keeps the list's index equal to the column number;
            // the width of a mark is already taken off above.
            needed << 0;
        } else {
            // A cut piece code is a wrong code: its column is as wide as the longest one shown.
            const int cells = heading->text() == kCodeHeading ? widestCode(column) : 0;
            needed << std::max(cells, header->fontMetrics().horizontalAdvance(heading->text()) + kHeadingRoom);
        }
        free -= needed.back();
    }
    // The lower bound of 1 avoids a division by zero when there are only the three marks.
    const int extra = std::max(0, free) / std::max(1, count - int(marks.size()));
    for (int column = 0; column < count; ++column)
        m_table->setColumnWidth(column, marks.contains(column) ? kMarkColumnWidth : needed[column] + extra);
}

void PartDetailsScreen::renderTiles(const PartDetailsState &state)
{
    // takeAt hands over the layout item but doesn't delete its widget, so both have to be deleted
    // here; otherwise old tiles would stay visible below the new ones. It returns null once the
    // grid is empty, which ends the loop.
    while (QLayoutItem *old = m_tileGrid->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    QList<QWidget *> tiles;
    const bool grey = m_hooks.reducedColor;
    auto colour = [grey](const QColor &color) { return grey ? QColor(Qt::gray) : color; };
    const QColor onColour(Qt::white);
    // A product gets its tiles once the part is there, a delivery once it has at least one piece.
    // In between there are no tiles, and the whole area is hidden at the end.
    if (!state.delivery && state.part) {
        const Part &part = *state.part;
        // Two lists for one line: the models make up the value, the full device texts its tooltip,
        // one per row. Both follow the order of the loaded devices, and an id of the part without
        // a loaded device is left out.
        QStringList models;
        QStringList shown;
        for (const Device &device : state.devices.value_or(QList<Device>()))
            if (part.devices.contains(device.id)) {
                models << device.modell;
                shown << device.toString();
            }
        const QString dash = u"-"_s;
        tiles << iconContainer(colour(QColor(0xFF, 0xC1, 0x07)), makeIcon(IconKind::Dataset, onColour),
                               u"Produktdetails"_s,
                               {{u"Produktnummer"_s, part.partNumber},
                                {u"Produktbezeichnung"_s, part.name},
                                {u"Geräte"_s, models.join(u", "_s), shown.join(u",\n"_s)},
                                {u"Farbe"_s, part.color.value_or(QString()).isEmpty() ? dash : *part.color},
                                {u"Qualität"_s, part.quality},
                                {u"Typ"_s, part.service ? u"Dienstleistung"_s : u"Teil"_s}});
        tiles << iconContainer(colour(QColor(0xE9, 0x1E, 0x63)), inventoryIcon(InventoryIcon::archive, onColour),
                               u"Lagerinformationen"_s,
                               {{u"Lager"_s, part.service ? dash : part.storage},
                                {u"Warnen bei"_s, part.service ? dash : QString::number(part.warnAt)},
                                {u"Verfügbar"_s, part.service ? dash : QString::number(part.availableCount)},
                                {u"Insgesamt"_s, part.service ? dash : QString::number(state.totalCount)}});
        tiles << iconContainer(colour(kGreen), makeIcon(IconKind::Receipt, onColour), u"Preisinformationen"_s,
                               {{u"B2B (Netto)"_s, money(part.priceNettoB2B)},
                                {u"B2C (Brutto)"_s, money(part.priceBruttoB2C)},
                                {u"Steuersatz"_s, (part.tax ? formatDecimal(part.tax->tax) : dash) + u" %"_s}});
    } else if (state.delivery && state.individualParts && !state.individualParts->isEmpty()) {
        // The delivery's data is not in the state by itself; it is taken from the first piece, on
        // the rule that all pieces listed belong to the same delivery.
        const IndividualPart &first = state.individualParts->first();
        tiles << iconContainer(colour(QColor(0x67, 0x3A, 0xB7)), inventoryIcon(InventoryIcon::send, onColour),
                               u"Lieferdaten"_s,
                               {{u"Lieferant"_s, first.supplier},
                                {u"Lieferscheinnummer"_s, first.deliveryNoteNumber},
                                {u"Bestellt am"_s, dateText(first.orderedOn)},
                                {u"Geliefert am"_s, dateText(first.deliveredOn)}});
        if (first.deliveryNoteId) {
            // Made without lines, so its layout holds three items: the head, a spacing and the
            // stretch. The text and the button are added below.
            QWidget *note = iconContainer(currentScheme().primary, makeIcon(IconKind::Receipt, onColour),
                                          u"Lieferschein"_s, {});
            auto *text = new QLabel(u"Es wurde ein hochgeladener Lieferschein gefunden"_s);
            setMutedText(text);
            QPointer<PartDetailsScreen> self(this);
            auto *download = new ContainerIconButton(
                {.onPressed =
                     [self] {
                         if (self)
                             self->m_bloc->add(part_details::DownloadDeliveryNote{});
                     },
                 .label = u"Herunterladen"_s,
                 .icon = inventoryIcon(InventoryIcon::download, currentScheme().onPrimary),
                 .expand = false});
            download->setObjectName(u"download"_s);
            download->setFixedWidth(180);
            // The cast holds as long as iconContainer gives its card a QVBoxLayout.
            auto *layout = static_cast<QVBoxLayout *>(note->layout());
            // Inserting at count - 1 puts an item before the closing stretch. The text goes to
            // index 2 of 3 items, the spacing to 3 of 4, the button to 4 of 5, and the stretch
            // remains last.
            layout->insertWidget(layout->count() - 1, text);
            layout->insertSpacing(layout->count() - 1, 20);
            layout->insertWidget(layout->count() - 1, download);
            tiles << note;
        }
    }
    // Kept for resizeEvent, which compares it with the new width.
    m_columns = std::max(1, width() / kTileWidth);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setFixedHeight(kTileHeight);
        // Fills the grid row by row: with 2 columns the third tile, index 2, lands in row 1,
        // column 0.
        m_tileGrid->addWidget(tiles[i], i / m_columns, i % m_columns);
    }
    m_tiles->setVisible(!tiles.isEmpty());
}

// Decides which columns a state has and in which order. It needs nothing but the state, so
// renderTable and tapCell get the same list for the same state. A key is also the visible heading,
// except for state, label and delete, which renderTable shows without one.
QStringList PartDetailsScreen::columns(const PartDetailsState &state) const
{
    QStringList keys{u"state"_s};
    // The code column is dropped only for a loaded product without serial numbers. Such a product,
    // outside the archive, has seven columns: state, the four delivery columns, label and delete.
    if (!state.part || state.part->useSerial || state.delivery)
        keys << kCodeHeading;
    if (state.delivery)
        keys << u"Produktnummer"_s << u"Produktbezeichnung"_s;
    else
        keys << u"Lieferant"_s << u"Lieferscheinnummer"_s << u"Bestellt am"_s << u"Geliefert am"_s;
    if (state.archive || state.delivery)
        keys << u"Genutzt in"_s;
    keys << u"label"_s << u"delete"_s;
    return keys;
}

void PartDetailsScreen::renderTable(const PartDetailsState &state)
{
    const QStringList keys = columns(state);
    m_table->setColumnCount(int(keys.size()));
    QStringList headings;
    for (const QString &key : keys)
        headings << (key == u"state"_s || key == u"label"_s || key == u"delete"_s ? QString() : key);
    m_table->setHorizontalHeaderLabels(headings);
    const bool busy = state.status == PartDetailsStatus::loading ||
        state.status == PartDetailsStatus::loadingIndividualParts;
    // While loading, the old pieces may still be in the state; the table is emptied all the same,
    // so that nobody clicks a row about to be replaced.
    const QList<IndividualPart> pieces = busy ? QList<IndividualPart>()
                                              : state.individualParts.value_or(QList<IndividualPart>());
    m_table->setRowCount(int(pieces.size()));
    for (int row = 0; row < pieces.size(); ++row) {
        const IndividualPart &piece = pieces[row];
        // Without a matching part the product stays default-constructed and its cells show those
        // values; the row itself is still listed.
        Part product;
        for (const Part &part : state.parts)
            if (part.id == piece.partInfoId)
                product = part;
        for (int column = 0; column < keys.size(); ++column) {
            const QString &key = keys[column];
            QTableWidgetItem *cell = item(QString());
            if (key == u"state"_s)
                cell->setIcon(piece.used ? makeIcon(IconKind::Close, kRed) : makeIcon(IconKind::Check, kGreen));
            else if (key == kCodeHeading) {
                cell->setText(piece.shortCode);
                cell->setIcon(makeIcon(IconKind::Copy));
            } else if (key == u"Produktnummer"_s)
                cell->setText(product.partNumber);
            else if (key == u"Produktbezeichnung"_s)
                cell->setText(product.name);
            else if (key == u"Lieferant"_s)
                cell->setText(piece.supplier);
            else if (key == u"Lieferscheinnummer"_s)
                cell->setText(piece.deliveryNoteNumber);
            else if (key == u"Bestellt am"_s)
                cell->setText(dateText(piece.orderedOn));
            else if (key == u"Geliefert am"_s)
                cell->setText(dateText(piece.deliveredOn));
            else if (key == u"Genutzt in"_s)
                cell->setText(piece.targetNumber.value_or(u"-"_s));
            else if (key == u"label"_s) {
                cell->setIcon(inventoryIcon(InventoryIcon::label, currentScheme().primary));
                cell->setToolTip(u"Etikett ausdrucken"_s);
            } else if (key == u"delete"_s) {
                cell->setIcon(makeIcon(IconKind::Delete, kRed));
                cell->setToolTip(u"Exemplar löschen"_s);
            }
            // The table takes ownership of the cell and deletes the one that was there before.
            m_table->setItem(row, column, cell);
        }
    }
    m_empty->setText(state.status == PartDetailsStatus::loadingIndividualParts ? u"Lädt …"_s : u"Keine Produkte"_s);
    m_empty->setVisible(pieces.isEmpty());
    // Comes after the rows are filled, since the width of the code column is measured from their
    // texts.
    fitColumns();
}

void PartDetailsScreen::render(const PartDetailsState &state)
{
    renderTiles(state);
    // A service has no single pieces, so the table goes away together with its search and page
    // buttons.
    m_pieces->setVisible(!(state.part && state.part->service));
    if (m_archive)
        m_archive->setToolTip(state.archive ? u"Verfügbare Produkte\nanzeigen"_s : u"Verwendete Produkte\nanzeigen"_s);
    m_listTitle->setText(state.delivery      ? u"Produkte in der Lieferung"_s
                             : state.archive ? u"Verwendete Produkte"_s
                                             : u"Verfügbare Produkte"_s);
    // The page counts from 1: offset 0 gives 24 / 25 + 1 = 1, offset 25 gives 49 / 25 + 1 = 2. The
    // number of pages is rounded up: 25 pieces make 1 page, 26 make 50 / 25 = 2.
    const int page = (state.offset + 24) / 25 + 1;
    const int pages = int((state.documentCount + 24) / 25);
    m_page->setText(u"%1 / %2"_s.arg(page).arg(pages));
    renderTable(state);
    m_overlay->setLoading(state.status == PartDetailsStatus::loading);
}

// Reacts once to a state instead of drawing it. The order matters: a document is opened only if
// the state is neither an error nor a save.
void PartDetailsScreen::listen(const PartDetailsState &state)
{
    if (state.status == PartDetailsStatus::error) {
        // A delivery whose note number could not be read cannot be shown.
        if (state.delivery && state.deliveryNoteNumber.value_or(QString()).isEmpty()) {
            leavePage(this, {});
            return;
        }
        showSaveFailure(this, u"Produktes"_s, state.message, state.messageOverride);
    } else if (state.status == PartDetailsStatus::saved) {
        showNotice(this, u"Gespeichert"_s, u"das Produkt wurde erfolgreich gespeichert"_s);
    } else if (state.documentFile) {
        openDocument(this, m_hooks.launcher, *state.documentFile);
    }
}

void PartDetailsScreen::tapCell(int row, int column)
{
    // Row and column are looked up in the bloc's current state, not in the cells. The row number
    // fits because renderTable puts the pieces in the order of the list. The state may have moved
    // on since the table was drawn, hence the check of both ranges before any access.
    const PartDetailsState state = m_bloc->stateSnapshot();
    const QList<IndividualPart> pieces = state.individualParts.value_or(QList<IndividualPart>());
    const QStringList keys = columns(state);
    if (row < 0 || row >= pieces.size() || column < 0 || column >= keys.size())
        return;
    const IndividualPart piece = pieces[row];
    const QString &key = keys[column];
    if (key == kCodeHeading) {
        QApplication::clipboard()->setText(piece.shortCode);
        showNotice(this, u"Kopiert"_s, u"Die Produkt-ID wurde in die Zwischenablage kopiert."_s);
    } else if (key == u"Lieferscheinnummer"_s && !piece.supplier.isEmpty()) {
        openDelivery(piece.deliveryNoteNumber);
    } else if (key == u"Genutzt in"_s) {
        openUse(piece);
    } else if (key == u"label"_s) {
        m_bloc->add(part_details::GeneratePartLabelPdf{{piece}});
    } else if (key == u"delete"_s) {
        deletePiece(piece);
    }
}

QCoro::Task<> PartDetailsScreen::openDelivery(QString number)
{
    if (!m_hooks.openDelivery)
        co_return;
    // A QCoro task starts running when it is called, so the delivery page is opened first, the
    // pieces are then requested anew behind it, and only after that does this wait for the page.
    // Nothing of this page is used after the wait, so no guard is needed.
    QCoro::Task<> opened = m_hooks.openDelivery(this, std::move(number));
    m_bloc->add(part_details::LoadIndividualParts{});
    co_await std::move(opened);
}

QCoro::Task<> PartDetailsScreen::openUse(IndividualPart piece)
{
    // A piece not used anywhere has no target, and the click has no effect.
    if (!piece.targetId)
        co_return;
    // A missing jobTarget counts as a job; only an explicit false leads to the invoice. If the
    // hook for the target isn't set, nothing opens.
    if (piece.jobTarget.value_or(true)) {
        JobRouteArguments job{.jobId = piece.targetId};
        if (m_hooks.routeToJob)
            co_await m_hooks.routeToJob(this, std::move(job));
    } else if (m_hooks.routeToInvoice) {
        InvoiceRouteArguments invoice{.invoiceId = piece.targetId};
        co_await m_hooks.routeToInvoice(this, std::move(invoice));
    }
}

// Takes the piece by value: the coroutine goes on after the caller has returned, when a reference
// into tapCell's copy would be gone.
QCoro::Task<> PartDetailsScreen::deletePiece(IndividualPart piece)
{
    QPointer<PartDetailsScreen> self(this);
    const bool confirmed = co_await showDeleteDialog(this, u"Exemplar"_s, u"das"_s);
    // The page can be destroyed while the question is open, so the pointer is tested before m_bloc
    // is touched.
    if (self && confirmed)
        m_bloc->add(part_details::DeleteIndividualPart{std::move(piece)});
}

QCoro::Task<> PartDetailsScreen::editPart()
{
    // Works on a copy of the state, because the part and the devices are still needed while the
    // bloc may already report other states.
    const PartDetailsState state = m_bloc->stateSnapshot();
    if (!state.part)
        co_return;
    QPointer<PartDetailsScreen> self(this);
    PartFormInputs inputs{
        .taxes = state.taxes, .devices = m_bloc->deviceRepository(), .routeToDevice = m_hooks.routeToDevice};
    // The part only knows device ids; the dialog gets the loaded devices that belong to them, and
    // ids without one are left out.
    QList<Device> fitting;
    for (const Device &device : state.devices.value_or(QList<Device>()))
        if (state.part->devices.contains(device.id))
            fitting << device;
    std::optional<PartFormResult> edited = co_await showEditPartDialog(this, std::move(inputs), *state.part, fitting);
    // No result means that nothing is saved. Otherwise the bloc gets the whole edited part, and
    // listen reports how the save went.
    if (self && edited)
        m_bloc->add(part_details::EditPart{std::move(edited->part)});
}

QCoro::Task<> PartDetailsScreen::deletePart()
{
    // Copied before the question, so the part deleted is the one the user was asked about, even if
    // the state changes meanwhile.
    const std::optional<Part> part = m_bloc->state().part;
    if (!part)
        co_return;
    QPointer<PartDetailsScreen> self(this);
    const bool confirmed = co_await showDeleteDialog(
        this, u"Produkt"_s, u"das"_s,
        u"Wenn Sie dieses Produkt löschen, werden auch alle zugehörigen Einzelteile gelöscht. Diese Aktion kann nicht "
        u"mehr Rückgängig gemacht werden!"_s);
    if (!self || !confirmed)
        co_return;
    // The event has to be added before leaving: once the page is destroyed, its destructor closes
    // the bloc.
    m_bloc->add(part_details::DeletePart{*part});
    leavePage(this, {});
}

} // namespace corvalind
