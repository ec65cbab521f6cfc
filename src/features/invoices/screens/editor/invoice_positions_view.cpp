/*
 * Shows the positions of an invoice with their sums, as a table with a header or, in mobile mode,
 * as a stack of cards. Data enters through setData alone, which throws the old widgets away and
 * builds new ones from the stored copy; no widget is updated in place. Presses leave as signals
 * that carry the index in the position list, and nothing here changes the data itself. Whoever
 * handles a signal has to call setData again for a change to appear. rowTexts and sumsText read
 * the built labels back, finding them by object name.
 */
#include "features/invoices/screens/editor/invoice_positions_view.h"

#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/invoices/blocs/position/position_form.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;
using invoice_position::decimalText;

namespace {

const QColor kPriceGreen(0x4C, 0xAF, 0x50);
const QColor kGrey(0x9E, 0x9E, 0x9E);
constexpr int kIconColumn = 50;

// Labels wrap by default so that long names fit a narrow column; the sums switch this off again.
// Without a colour no style sheet is set and the label keeps the palette's text colour.
QLabel *cellLabel(const QString &text, QWidget *parent, bool bold = false, std::optional<QColor> color = {})
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (bold)
        label->setFont(scaledFont(label->font(), 1.0, true));
    if (color)
        label->setStyleSheet(u"color: %1;"_s.arg(color->name()));
    return label;
}

// Searches through all levels below the widget, so labels inside nested containers count too. The
// texts are joined with line breaks; a widget without labels gives an empty string.
QString allText(const QWidget *widget)
{
    QStringList parts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        parts << label->text();
    return parts.join(u'\n');
}

} // namespace

// The table and the cards both take the unit price from here and multiply it by the count for the
// total, so the two layouts cannot disagree about which price applies.
double shownUnitPrice(const InvoicePosition &position, bool b2b) { return b2b ? position.b2b : position.b2c; }

InvoicePositionsView::InvoicePositionsView(QWidget *parent)
    : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
}

void InvoicePositionsView::setData(const InvoicePositionsData &data)
{
    // Equal data leaves the existing widgets alone. m_built makes the first call build even when
    // its data equals the default m_data; without it an empty invoice would get no header, add
    // button or sums.
    if (m_built && data == m_data)
        return;
    m_data = data;
    m_built = true;
    rebuild();
}

void InvoicePositionsView::rebuild()
{
    // Old widgets are deleted at once rather than later, so the lookups by object name never meet
    // rows of the previous state. takeAt returns null on an empty layout, which ends the loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Rebuilt from a state, never from inside one of its own buttons' signals.
        if (QLayout *inner = item->layout()) {
            // The wide layout's footer is a nested layout, and deleting a layout does not delete
            // the widgets it arranges. They are therefore deleted one by one first; the stretch
            // has no widget, and deleting null does nothing.
            while (QLayoutItem *child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    // The button it pointed to has just been deleted. Each rebuild creates a new one, so the
    // pointer must not be kept across a setData call.
    m_add = nullptr;
    if (m_data.mobileMode) {
        auto *heading = cellLabel(u"Positionen:"_s, this, true);
        m_rows->addWidget(heading);
        for (int i = 0; i < m_data.positions.size(); ++i)
            m_rows->addWidget(card(i));
    } else {
        auto *header = new QWidget(this);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        const QStringList titles = {u"Pos"_s,
                                    u"Nummer"_s,
                                    u"Produkt"_s,
                                    u"Anzahl"_s,
                                    u"Steuersatz (%)"_s,
                                    u"Einzelpreis (€)"_s,
                                    u"Gesamtpreis (€)"_s};
        // The stretch factors repeat those of the cells in tableRow, 3 for the product and 1 for
        // the others; change both together or the titles drift away from their columns.
        for (const QString &title : titles)
            row->addWidget(cellLabel(title, header, true), title == u"Produkt"_s ? 3 : 1);
        // The icon buttons have no title, so their width is left free here: 2 * 50 = 100, plus one
        // gap.
        row->addSpacing(2 * kIconColumn + row->spacing());
        m_rows->addWidget(header);
        for (int i = 0; i < m_data.positions.size(); ++i)
            m_rows->addWidget(tableRow(i));
    }

    // A read-only invoice keeps the button but disabled, unlike the row icons, which turn grey and
    // are left unconnected.
    m_add = new ContainerIconButton({.enabled = m_data.editable,
                                     .tooltip = u"Position hinzufügen"_s,
                                     .icon = makeIcon(IconKind::Add, currentScheme().onPrimary),
                                     .horizontalPadding = 12,
                                     .expand = false},
                                    this);
    m_add->setObjectName(u"addPosition"_s);
    connect(m_add, &ContainerIconButton::activated, this, &InvoicePositionsView::addRequested);
    if (m_data.mobileMode) {
        m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_rows->addWidget(m_add);
        m_rows->addWidget(sumsBox());
    } else {
        auto *footer = new QHBoxLayout;
        footer->addWidget(m_add, 0, Qt::AlignTop);
        footer->addStretch(1);
        footer->addWidget(sumsBox());
        m_rows->addLayout(footer);
    }
}

// Builds one table line: seven data cells in the order of the header titles, then the icons.
// rowTexts returns the cells in this order, so a new or moved cell changes its result.
QWidget *InvoicePositionsView::tableRow(int index)
{
    const InvoicePosition &position = m_data.positions[index];
    auto *rowWidget = new QWidget(this);
    rowWidget->setObjectName(u"positionRow"_s);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const double unit = shownUnitPrice(position, m_data.b2b);
    const auto plainCell = [rowWidget](const QString &text, int flex) {
        return new CustomDataCell(cellLabel(text, rowWidget), {.flex = flex}, rowWidget);
    };
    // The colour depends on the unit price, not on the value shown: a unit price of 5 with a count
    // of 0 still gives a green total of 0, while a unit price of 0 leaves both price cells plain.
    const auto priceCell = [rowWidget, unit](double value) {
        if (unit == 0)
            return new CustomDataCell(cellLabel(decimalText(value), rowWidget), {}, rowWidget);
        return new CustomDataCell(cellLabel(decimalText(value), rowWidget, false, QColor(Qt::white)),
                                  {.backgroundColor = kPriceGreen}, rowWidget);
    };
    plainCell(QString::number(position.number), 1)->addToRow(row);
    plainCell(position.partNumber.value_or(QString()), 1)->addToRow(row);

    auto *product = new QWidget(rowWidget);
    auto *lines = new QVBoxLayout(product);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(cellLabel(position.name.value_or(QString()), product, true));
    if (!position.description.value_or(QString()).isEmpty())
        lines->addWidget(cellLabel(*position.description, product));
    // One line for each entry of partId; the cards leave these out.
    for (const QString &piece : position.partId)
        lines->addWidget(cellLabel(u"- "_s + piece, product));
    // Tapping the product asks for the same edit as the pencil icon. When the data is not editable
    // an empty function is passed instead. The captured index stays right because changed data
    // replaces the whole row.
    auto *productCell = new CustomDataCell(product,
                                           {.flex = 3,
                                            .onTap = m_data.editable
                                                ? std::function<void()>([this, index] { Q_EMIT editRequested(index); })
                                                : std::function<void()>()},
                                           rowWidget);
    productCell->addToRow(row);

    plainCell(decimalText(position.count), 1)->addToRow(row);
    plainCell(decimalText(position.tax.value_or(0)), 1)->addToRow(row);
    priceCell(unit)->addToRow(row);
    priceCell(unit * position.count)->addToRow(row);
    row->addWidget(icons(index));
    return rowWidget;
}

// The narrow counterpart of tableRow, with each value labelled in its own text because there is no
// header. It carries the same object name, so rows are found alike in both layouts.
QWidget *InvoicePositionsView::card(int index)
{
    const InvoicePosition &position = m_data.positions[index];
    const double unit = shownUnitPrice(position, m_data.b2b);
    auto *panel = new RoundedPanel(kCardRadius, this);
    panel->setObjectName(u"positionRow"_s);
    panel->setFillColor(containerColor());
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 10, 6, 10);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(cellLabel(u"Pos:  "_s + QString::number(position.number), panel));
    lines->addWidget(cellLabel(u"Nummer:  "_s + position.partNumber.value_or(QString()), panel));
    lines->addWidget(cellLabel(u"Produkt:  "_s + position.name.value_or(QString()), panel, true));
    if (!position.description.value_or(QString()).isEmpty())
        lines->addWidget(cellLabel(*position.description, panel));
    lines->addWidget(cellLabel(u"Anzahl:  "_s + decimalText(position.count), panel));
    lines->addWidget(cellLabel(u"Steuersatz:  "_s + decimalText(position.tax.value_or(0)) + u" %"_s, panel));
    lines->addWidget(cellLabel(u"Einzelpreis:  "_s + decimalText(unit) + u" €"_s, panel));
    lines->addWidget(cellLabel(u"Gesamtpreis:  "_s + decimalText(unit * position.count) + u" €"_s, panel));
    row->addLayout(lines, 1);
    row->addWidget(icons(index), 0, Qt::AlignTop);
    return panel;
}

// Both layouts use this pair of buttons. The index goes into the signals, while the position's
// number is only spoken; the two can differ, as the index starts at 0.
QWidget *InvoicePositionsView::icons(int index)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto iconButton = [&](IconKind kind, const QColor &color, const QString &tip, const QString &name,
                                const QString &spoken) {
        auto *button = new QToolButton(box);
        button->setObjectName(name);
        // The primary colour is lifted on a dark page so the icon stays readable.
        const QColor shown = kind == IconKind::Edit && currentScheme().background.lightnessF() < 0.5
            ? color.lighter(160)
            : color;
        button->setIcon(makeIcon(kind, m_data.editable ? shown : kGrey));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tip);
        // Named with the position's number: a screen reader lists every row's pair of buttons.
        button->setAccessibleName(spoken.arg(m_data.positions[index].number));
        button->setAutoRaise(true);
        // Both buttons have a fixed width, so the box is always 100 wide, which the header's free
        // space relies on.
        button->setFixedWidth(kIconColumn);
        row->addWidget(button);
        return button;
    };
    auto *edit = iconButton(IconKind::Edit, currentScheme().primary, u"Position bearbeiten"_s, u"editPosition"_s,
                            u"Position %1 bearbeiten"_s);
    auto *remove = iconButton(IconKind::Delete, QColor::fromRgba(kMaterialRed), u"Position entfernen"_s,
                              u"removePosition"_s, u"Position %1 entfernen"_s);
    // A stored invoice shows its positions only.
    if (m_data.editable) {
        connect(edit, &QToolButton::clicked, this, [this, index] { Q_EMIT editRequested(index); });
        connect(remove, &QToolButton::clicked, this, [this, index] { Q_EMIT removeRequested(index); });
    }
    return box;
}

// Stacks the net sum, the tax lines and the total, in that order. The sums come ready-made in the
// data and are not added up from the rows here.
QWidget *InvoicePositionsView::sumsBox()
{
    auto *box = new CustomDataCell(new QWidget, {.flex = 0, .backgroundColor = kPriceGreen, .padding = 12}, this);
    box->setObjectName(u"sums"_s);
    box->setMinimumWidth(250);
    auto *lines = new QVBoxLayout(box->child());
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    const QColor white(Qt::white);
    QStringList texts{u"Nettobetrag:   "_s + decimalText(m_data.sumNetto) + u" €"_s};
    // Empty parts are skipped, so a trailing line break adds no blank label and an empty tax text
    // adds no line at all.
    for (const QString &line : m_data.taxText.split(u'\n', Qt::SkipEmptyParts))
        texts << line;
    for (const QString &text : std::as_const(texts)) {
        QLabel *label = cellLabel(text, box, false, white);
        label->setWordWrap(false);
        lines->addWidget(label);
    }
    QLabel *total = cellLabel(u"Summe:   "_s + decimalText(m_data.sumBrutto) + u" €"_s, box, true, white);
    total->setWordWrap(false);
    lines->addWidget(total);
    return box;
}

// The index is that of the position list, since rows are created in list order and the header does
// not bear the row name. An index out of range gives an empty list. A card gives one entry with
// all its lines; a table row gives one entry per cell.
QStringList InvoicePositionsView::rowTexts(int index) const
{
    const QList<QWidget *> rows = findChildren<QWidget *>(u"positionRow"_s);
    if (index < 0 || index >= rows.size())
        return {};
    QStringList texts;
    if (m_data.mobileMode) {
        texts << allText(rows[index]);
        return texts;
    }
    // Only direct children are taken, and the icon box is no data cell, so the buttons add no
    // entry.
    for (const CustomDataCell *cell : rows[index]->findChildren<CustomDataCell *>(Qt::FindDirectChildrenOnly))
        texts << allText(cell);
    return texts;
}

QString InvoicePositionsView::sumsText() const
{
    const QWidget *sums = findChild<QWidget *>(u"sums"_s);
    // Before the first setData there is no sums box, and the result is an empty string.
    return sums ? allText(sums) : QString();
}

} // namespace corvalind
