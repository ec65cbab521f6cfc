/*
 * Builds the editor for one invoice position and turns its input into a saved result. The chosen
 * product, m_selected, steers the rest: choose() and typing in the product field both end in
 * showProduct(), which swaps between product chips and free entry fields and rebuilds the count
 * field when its kind changes. Price edits run through keepInStep(), which updates the partner
 * price. save() validates, asks for one piece reference per unit where the product uses serials,
 * and emits saved; showInvoicePositionDialog() wraps all this in a window and hands the result to
 * the awaiting caller.
 */
#include "features/invoices/dialogs/position/invoice_position_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/logger.h"
#include "features/invoices/blocs/position/piece_references.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "features/invoices/dialogs/position/invoice_position_serial_dialog.h"
#include "repositories/part_repository/part_repo.h"
#include "widgets/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace corvalind {

using namespace Qt::StringLiterals;
using invoice_position::PriceField;

namespace {

constexpr int kDialogWidth = 800;

// One page of products for the typed text, services included, with the shop's rates filled in.
QCoro::Task<SuggestionResult> queryProducts(std::shared_ptr<PartRepository> parts, QList<Tax> taxes, QString text)
{
    SuggestionResult result;
    // A failed query is logged and ends as an empty result, so the caller needs no error handling
    // of its own. The result is filled only after the await, so a query that throws leaves no
    // partial list behind.
    try {
        PartQueryOptions options;
        options.taxes = taxes;
        const RecordPage<Part> page = co_await parts->queryParts(text, options);
        result.total = int(page.first);
        for (const Part &part : page.second)
            result.items << QVariant::fromValue(part);
    } catch (const std::exception &error) {
        logger().error(u"Fehler bei der Produktsuche "_s + QString::fromUtf8(error.what()));
    }
    co_return result;
}

QString partText(const QVariant &item) { return item.value<Part>().toString(); }

} // namespace

// Creates the widgets in the order the helpers depend on: the opening product is stored first
// because buildCountField() reads it, and showProduct() runs last because it touches the chips,
// the free fields, the rate box and the count field.
InvoicePositionDialog::InvoicePositionDialog(InvoicePositionInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    const invoice_position::PositionOpening opening = invoice_position::openPosition(m_inputs.position, m_inputs.taxes);
    m_selected = opening.product;
    // References already recorded on an edited position; save() offers them again as the initial
    // text, unit by unit.
    m_pieces = opening.pieces;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new InvoiceDialogCard(u"Rechnungsposition"_s, u"Verwalten Sie die Rechnungsposition"_s, std::nullopt,
                                       this);
    layout->addWidget(card);
    connect(card, &InvoiceDialogCard::closeRequested, this, &InvoicePositionDialog::closeRequested);
    QVBoxLayout *body = card->body();
    body->setSpacing(10);

    auto *productRow = new QHBoxLayout;
    // Copies for the suggestion callback, which therefore needs nothing from the dialog.
    // queryProducts() takes its arguments by value, so a query still running keeps its own share
    // of the repository and its own rates.
    const std::shared_ptr<PartRepository> parts = m_inputs.parts;
    const QList<Tax> taxes = m_inputs.taxes;
    auto *chosenIcon = new QLabel(card);
    chosenIcon->setPixmap(makeIcon(IconKind::Dataset, currentScheme().primary).pixmap(24, 24));
    chosenIcon->setToolTip(u"Es ist ein\nProdukt ausgewählt"_s);
    chosenIcon->setObjectName(u"productChosen"_s);
    m_product = new CustomTextField(
        {.label = u"Produkt"_s,
         .onChanged =
             [this] {
                 // Typing drops the choice until a suggestion is taken again.
                 m_selected.reset();
                 m_product->setSelected(std::nullopt);
                 showProduct();
             },
         .onFocusLost =
             [this](std::optional<SuggestionResult> result, int row) {
                 // Without a result there is nothing to decide, and the current choice stays as it
                 // is.
                 if (!result)
                     return;
                 // A row inside the list takes that suggestion; a row past its end drops an
                 // existing choice. With 5 items, rows 0 to 4 pick a product, while row 5 clears
                 // the product and the text.
                 if (row < result->items.size()) {
                     choose(result->items.at(row).value<Part>());
                 } else if (m_selected) {
                     choose(std::nullopt);
                     m_product->setText(QString());
                 }
             },
         .suffix = chosenIcon,
         .showNone = true,
         .suggestions = [parts, taxes](QString text) { return queryProducts(parts, taxes, std::move(text)); },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 choose(item ? std::optional(item->value<Part>()) : std::nullopt);
                 // Focus moves on only after a real pick; choosing none keeps the user in the
                 // product field.
                 if (m_selected)
                     focusNextChild();
             },
         .itemText = partText},
        card);
    productRow->addWidget(m_product, 1);
    m_deselect = new QToolButton(card);
    m_deselect->setObjectName(u"deselectProduct"_s);
    m_deselect->setIcon(makeIcon(IconKind::Cancel, QColor::fromRgba(kMaterialRed)));
    m_deselect->setToolTip(u"Produkt abwählen"_s);
    // Keeps the button out of the tab order and stops a click on it from taking the focus.
    m_deselect->setFocusPolicy(Qt::NoFocus);
    m_deselect->setAutoRaise(true);
    connect(m_deselect, &QToolButton::clicked, this, [this] {
        choose(std::nullopt);
        m_product->setText(QString());
        // Must follow choose(), which makes the free block visible again; a field inside a hidden
        // block could not take the focus.
        m_name->input()->setFocus();
    });
    productRow->addWidget(m_deselect, 0, Qt::AlignBottom);
    body->addLayout(productRow);

    m_chips = new QWidget(card);
    m_chipRow = new QHBoxLayout(m_chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(10);
    body->addWidget(m_chips);

    m_free = new QWidget(card);
    auto *free = new QVBoxLayout(m_free);
    free->setContentsMargins(0, 0, 0, 0);
    free->setSpacing(10);
    auto *alternative = new QLabel(u"Alternativ: Ohne Produkt fortfahren"_s, m_free);
    alternative->setFont(scaledFont(font(), 1.0, true));
    free->addWidget(alternative);
    m_name = new CustomTextField({.label = u"Bezeichnung"_s}, m_free);
    m_name->setText(opening.name);
    free->addWidget(m_name);
    m_description = new CustomTextField({.label = u"Beschreibung"_s, .keyboardType = CustomKeyboardType::multiline},
                                        m_free);
    m_description->setText(opening.description);
    free->addWidget(m_description);
    const QStringList priceLabels = {u"B2B (Netto)"_s, u"B2B (Brutto)"_s, u"B2C (Netto)"_s, u"B2C (Brutto)"_s};
    const QStringList openingPrices = {opening.prices.b2bNet, opening.prices.b2bGross, opening.prices.b2cNet,
                                       opening.prices.b2cGross};
    // The loop index doubles as the PriceField value, so labels, opening prices and m_prices must
    // all follow the order of that enum. priceField() later uses the enum value as a plain list
    // index, and reordering one of them alone would mix up the fields.
    for (int i = 0; i < 4; ++i) {
        const auto field = PriceField(i);
        auto *price = new CustomTextField({.label = priceLabels[i],
                                           .keyboardType = CustomKeyboardType::decimal,
                                           .onChanged = [this, field] { keepInStep(field); }},
                                          m_free);
        price->setText(openingPrices[i]);
        m_prices << price;
    }
    // Net beside net, gross beside gross: "B2B (Netto)" | "B2C (Netto)", then "B2B (Brutto)" | "B2C (Brutto)".
    for (const auto &[left, right] :
         {std::pair{PriceField::b2bNet, PriceField::b2cNet}, std::pair{PriceField::b2bGross, PriceField::b2cGross}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(priceField(left), 1);
        row->addWidget(priceField(right), 1);
        free->addLayout(row);
    }
    free->addWidget(new QLabel(u"Steuersatz: "_s, m_free));
    m_tax = new QComboBox(m_free);
    m_tax->setObjectName(u"taxRate"_s);
    m_tax->setMinimumHeight(50);
    m_tax->setPlaceholderText(u"Steuersatz auswählen"_s);
    // Entries are added in the order of m_inputs.taxes, so a combo box index is also an index into
    // that list. currentRate(), showProduct() and save() rely on this; sorting or inserting an
    // extra entry here would pick the wrong rate.
    for (const Tax &tax : std::as_const(m_inputs.taxes))
        m_tax->addItem(invoice_position::taxRateText(tax.tax));
    // Index -1 means no rate is chosen, and the box then shows its placeholder.
    m_tax->setCurrentIndex(opening.taxIndex.value_or(-1));
    free->addWidget(m_tax);
    body->addWidget(m_free);

    m_countHolder = new QHBoxLayout;
    body->addLayout(m_countHolder);
    buildCountField(opening.count);
    body->addSpacing(10);

    m_save = new ContainerIconButton(
        {.label = u"Speichern"_s,
         .tooltip = u"Die Position wird "_s + (m_inputs.position ? u"bearbeitet"_s : u"hinzugefügt"_s)},
        card);
    m_save->setObjectName(u"saveButton"_s);
    connect(m_save, &ContainerIconButton::activated, this, [this] { save(); });
    body->addWidget(m_save);

    if (m_selected)
        m_product->setText(m_selected->toString());
    m_product->setSelected(m_selected ? std::optional(QVariant::fromValue(*m_selected)) : std::nullopt);
    // For an opening product this overwrites the opening name, description and prices with the
    // product's own values. For a free position it returns before that step, so the opening texts
    // remain.
    showProduct();
}

CustomTextField *InvoicePositionDialog::priceField(PriceField field) const { return m_prices.at(int(field)); }

QStringList InvoicePositionDialog::chipTexts() const
{
    QStringList texts;
    // Reads the live children of the chip holder. showProduct() deletes old chips at once instead
    // of deferring it, so chips of an earlier product do not turn up here.
    for (const PriceBox *chip : m_chips->findChildren<PriceBox *>())
        texts << chip->objectName() + u": "_s + chip->text();
    return texts;
}

void InvoicePositionDialog::buildCountField(const QString &text)
{
    // The kind of input depends on the selected product, so m_selected has to be up to date before
    // this is called.
    const CustomKeyboardType kind = invoice_position::countTakesDecimals(m_selected) ? CustomKeyboardType::decimal
                                                                                     : CustomKeyboardType::integer;
    // A field of the right kind is kept as it is, and the text argument is then ignored. Only a
    // change between whole and decimal counts leads to a new field.
    if (m_count && m_count->options().keyboardType == kind)
        return;
    auto *count = new CustomTextField(
        {.label = u"Anzahl"_s,
         .keyboardType = kind,
         .required = true,
         .onSubmitted = [this] { save(); },
         .extraValidator =
             [this] {
                 // Reads m_count when the validator runs, not the local pointer, so it checks the
                 // field currently in place. Unreadable text counts as 1 for the stock check; an
                 // empty field is covered by the required option.
                 const double wanted = invoice_position::readDecimal(m_count->text()).value_or(1);
                 return invoice_position::stockMessage(m_selected, wanted);
             }},
        this);
    count->setText(text);
    if (m_count) {
        m_countHolder->replaceWidget(m_count, count);
        // A newly created widget goes to the end of the focus chain, which would put the
        // replacement behind the save button. This places it after the rate box again.
        setTabOrder(m_tax, count->input());
        delete m_count;
    } else {
        m_countHolder->addWidget(count);
    }
    // Set last, because the code above still needs the old pointer to find the field's place in
    // the layout and delete it.
    m_count = count;
}

// Sets the text only when there is a product. Callers that clear the choice empty the product
// field themselves, so this function never wipes text the user is typing.
void InvoicePositionDialog::choose(std::optional<Part> product)
{
    m_selected = std::move(product);
    m_product->setSelected(m_selected ? std::optional(QVariant::fromValue(*m_selected)) : std::nullopt);
    if (m_selected)
        m_product->setText(m_selected->toString());
    showProduct();
}

void InvoicePositionDialog::showProduct()
{
    m_deselect->setEnabled(true);
    // The icon has no member of its own and is found by the object name given to it in the
    // constructor; renaming it there without changing this lookup would leave its visibility
    // unmanaged.
    if (auto *icon = findChild<QLabel *>(u"productChosen"_s))
        icon->setVisible(m_selected.has_value());
    // Taking an item from a layout deletes neither the item nor its widget, so both are deleted
    // here. The trailing stretch has no widget, and deleting the resulting null pointer does
    // nothing.
    while (QLayoutItem *item = m_chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Passes the current text along so that an entered count survives when the field is replaced.
    buildCountField(m_count ? m_count->text() : QString());
    m_free->setVisible(!m_selected);
    m_chips->setVisible(m_selected.has_value());
    if (!m_selected)
        return;
    // The product writes its values into the free fields, which show them again once it is deselected.
    const invoice_position::ProductTexts texts = invoice_position::productTexts(*m_selected);
    // Holds keepInStep() off while the product's four prices are written. Each is to stand as the
    // product gives it, not be recalculated from its partner halfway through.
    m_syncing = true;
    m_name->setText(texts.name);
    m_description->setText(texts.description);
    priceField(PriceField::b2bNet)->setText(texts.prices.b2bNet);
    priceField(PriceField::b2bGross)->setText(texts.prices.b2bGross);
    priceField(PriceField::b2cNet)->setText(texts.prices.b2cNet);
    priceField(PriceField::b2cGross)->setText(texts.prices.b2cGross);
    m_syncing = false;
    if (m_selected->tax) {
        // A rate missing from the shop's list gives -1, which clears the box, and currentRate()
        // then falls back to the default. A product without a rate skips this step and leaves the
        // earlier choice in place.
        const qsizetype index = m_inputs.taxes.indexOf(*m_selected->tax);
        m_tax->setCurrentIndex(int(index));
    }
    const auto addChip = [this](const QString &title, double value, bool euro) {
        auto *chip = priceBox(value, {.euro = euro, .title = title}, m_chips);
        chip->setObjectName(title);
        m_chipRow->addWidget(chip);
    };
    // Services get no stock chip, so they show two chips where other products show three.
    if (!m_selected->service)
        addChip(u"Verfügbar"_s, double(m_selected->availableCount), false);
    addChip(u"B2B (Netto)"_s, m_selected->priceNettoB2B, true);
    addChip(u"B2C (Brutto)"_s, m_selected->priceBruttoB2C, true);
    m_chipRow->addStretch(1);
}

double InvoicePositionDialog::currentRate() const
{
    const int index = m_tax->currentIndex();
    // Covers the box without a choice, where the index is -1, and keeps the list access in range.
    if (index < 0 || index >= m_inputs.taxes.size())
        return invoice_position::kDefaultTaxRate;
    return m_inputs.taxes[index].tax;
}

void InvoicePositionDialog::keepInStep(PriceField field)
{
    // Stops the partner's update from being answered with an update of the field being typed in,
    // which would change the text under the user's cursor.
    if (m_syncing)
        return;
    const std::optional<QString> text = invoice_position::partnerText(field, priceField(field)->text(), currentRate());
    // No text means there is nothing to carry over, and the partner keeps its last value.
    if (!text)
        return;
    m_syncing = true;
    priceField(invoice_position::partnerField(field))->setText(*text);
    m_syncing = false;
}

QCoro::Task<> InvoicePositionDialog::save()
{
    // Serial dialogs suspend this function while the save button and the count field can still
    // trigger it. The flag prevents a second round of questions from starting alongside the first.
    if (m_saving)
        co_return;
    // The price fields are checked even when a product is chosen and the free block is hidden;
    // they then hold the product's values, and b2bNet and b2cGross are still passed on below.
    QList<CustomTextField *> checked = m_prices;
    checked << m_count;
    if (!CustomTextField::validateAll(checked))
        co_return;
    const double count = invoice_position::readDecimal(m_count->text()).value_or(1);
    if (invoice_position::stockMessage(m_selected, count))
        co_return;
    // Products without enableTime are counted in whole units, and the field is rewritten because
    // the entry below reads its text: 2.7 becomes "2".
    if (m_selected && !m_selected->enableTime)
        m_count->setText(QString::number(qint64(std::trunc(count))));

    // The dialog may be destroyed while a serial dialog is awaited. After each await this pointer
    // is tested before a member is touched.
    QPointer<InvoicePositionDialog> self(this);
    QStringList collected;
    if (m_selected && m_selected->useSerial) {
        m_saving = true;
        const int units = int(std::trunc(count));
        const QStringList otherPositions = invoice_position::piecesOnOtherPositions(m_inputs.positions, m_inputs.index);
        for (int unit = 1; unit <= units; ++unit) {
            InvoicePositionSerialInputs serial{
                .parts = m_inputs.parts,
                .part = *m_selected,
                .runningNumber = unit,
                .initialReference = unit <= m_pieces.size() ? std::optional(m_pieces[unit - 1]) : std::nullopt,
                .taken = otherPositions + collected};
            const std::optional<QString> answer = co_await showInvoicePositionSerialDialog(this, std::move(serial));
            if (!self)
                co_return;
            if (answer)
                collected << *answer;
        }
        m_saving = false;
        // A cancelled unit does not end the loop; the remaining units are still asked for. With 3
        // units and one cancelled, 2 answers are collected, nothing is saved, m_pieces keeps its
        // former content and the dialog stays open.
        if (collected.size() < units)
            co_return;
    }
    // For products without serials collected is empty, so references left from an earlier product
    // are dropped.
    m_pieces = collected;

    const invoice_position::PositionEntry entry{.product = m_selected,
                                                .pieces = m_pieces,
                                                .name = m_name->text(),
                                                .description = m_description->text(),
                                                .b2bNet = priceField(PriceField::b2bNet)->text(),
                                                .b2cGross = priceField(PriceField::b2cGross)->text(),
                                                .count = m_count->text(),
                                                .chosenRate = m_tax->currentIndex() >= 0 &&
                                                        m_tax->currentIndex() < m_inputs.taxes.size()
                                                    ? std::optional(m_inputs.taxes[m_tax->currentIndex()].tax)
                                                    : std::nullopt};
    // Sends the unchanged input index back with the position, so the receiver can tell a
    // replacement from an addition.
    Q_EMIT saved({invoice_position::buildPosition(entry, m_inputs.position, m_inputs.positions), m_inputs.index});
}

QCoro::Task<std::optional<InvoicePositionResult>> showInvoicePositionDialog(QWidget *parent,
                                                                            InvoicePositionInputs inputs)
{
    auto *content = new InvoicePositionDialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    // Shared between this coroutine and the signal handler, so the value does not depend on the
    // window or its content still existing after the await. It stays empty unless saved was
    // emitted.
    auto result = std::make_shared<std::optional<InvoicePositionResult>>();
    QObject::connect(content, &InvoicePositionDialog::saved, window, [window, result](const InvoicePositionResult &r) {
        *result = r;
        window->accept();
    });
    QObject::connect(content, &InvoicePositionDialog::closeRequested, window, &QDialog::reject);
    co_await runDialog(window);
    co_return *result;
}

} // namespace corvalind
