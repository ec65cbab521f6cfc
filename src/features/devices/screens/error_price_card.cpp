/*
 * Draws one fault's repair switch and prices from m_entry and sends the user's changes out through
 * a callback. A flip of the switch or a committed field works on a copy of the entry, stores it in
 * m_entry and then passes it on; setEntry takes in an entry from outside. The price row holds
 * either two fields or two boxes. rebuildPrices replaces its widgets, while refreshTexts only
 * rewrites the fields and falls back to a rebuild when the boxes are shown.
 */
#include "features/devices/screens/error_price_card.h"

#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "features/devices/blocs/device_form.h"
#include "features/devices/screens/release_focus.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr qreal kPriceCardRadius = 12;

// A shade off the card: darker on a light card, lighter on a dark one, where darkening would not show.
QColor boxColor()
{
    // A lightness of 127 still counts as dark and gets lighter(135), which makes the colour 35
    // percent brighter; from 128 on the card is darkened instead.
    const QColor card = containerColor();
    return card.lightness() < 128 ? card.lighter(135) : darkenColor(card, 0.95);
}

} // namespace

ErrorPriceCard::ErrorPriceCard(Error fault, ErrorPrice entry, bool editing, std::function<void(ErrorPrice)> onChanged,
                               QWidget *parent)
    : RoundedPanel(kPriceCardRadius, parent)
    , m_fault(std::move(fault))
    , m_entry(std::move(entry))
    , m_editing(editing)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(u"errorPriceCard"_s);
    setFixedWidth(kWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 10, 10);
    row->setSpacing(8);

    m_switch = new ToggleSwitch;
    // The keyboard goes from price to price; the switch is for the pointer.
    m_switch->setFocusPolicy(Qt::NoFocus);
    m_switch->setAccessibleName(u"%1 reparierbar"_s.arg(m_fault.name));
    // Set before the connect below, so showing the initial entry is not reported as a change.
    m_switch->setChecked(m_entry.enabled);
    QPointer<ErrorPriceCard> self(this);
    connect(m_switch, &ToggleSwitch::toggled, this, [self](bool on) {
        if (!self || self->m_entry.enabled == on)
            return;
        ErrorPrice changed = self->m_entry;
        changed.enabled = on;
        // Stored before the callback runs, so a setEntry with this same entry from inside the
        // callback finds nothing changed and leaves the price row alone.
        self->m_entry = changed;
        // The boxes take the enabled flag when they are built, so outside editing this call builds
        // them anew.
        self->refreshTexts();
        if (self->m_onChanged)
            self->m_onChanged(changed);
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *name = new QLabel(m_fault.name);
    name->setObjectName(u"faultName"_s);
    name->setFont(scaledFont(font(), 1.0, true));
    name->setWordWrap(true);
    column->addWidget(name);
    m_prices = new QHBoxLayout;
    m_prices->setSpacing(8);
    column->addLayout(m_prices);
    row->addLayout(column, 1);
    // Needs m_prices, which it empties and fills, and m_editing, which decides between fields and
    // boxes.
    rebuildPrices();
}

// The focus is released in the destructor's body because m_entry and m_onChanged still exist here.
// The base class deletes the child widgets only after those members are gone, too late for a
// commit.
ErrorPriceCard::~ErrorPriceCard() { releaseFocusWithin(this); }

void ErrorPriceCard::setEntry(const ErrorPrice &entry, bool editing)
{
    // Both comparisons must come before the assignments below, which overwrite the old values.
    const bool modeChanged = editing != m_editing;
    const bool entryChanged = !(entry == m_entry);
    // Assigned before any rebuild: a rebuild can make a focused field commit its text, and that
    // price then goes on top of the new entry instead of being overwritten by it.
    m_entry = entry;
    m_editing = editing;
    if (m_switch->isChecked() != entry.enabled) {
        // The card's own handler would return anyway, since m_entry already has the new flag; the
        // blocker keeps the signal from other listeners too, as this is not a flip by the user.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(entry.enabled);
    }
    // Boxes get their values when built, so a new entry outside editing needs new boxes. While
    // editing, the fields survive and only their texts change, so a price going from 50 to 60 does
    // not cost the user the focus. With the same mode and an equal entry neither branch runs.
    if (modeChanged || (!m_editing && entryChanged))
        rebuildPrices();
    else if (entryChanged)
        refreshTexts();
}

// Builds one decimal field and ties both Return and the end of editing to commit. Return fires
// both signals; when the text reads back as the stored price, the second commit reports nothing.
CustomTextField *ErrorPriceCard::makeField(const QString &label)
{
    QPointer<ErrorPriceCard> self(this);
    auto *field = new CustomTextField({.label = label,
                                       .keyboardType = CustomKeyboardType::decimal,
                                       .labelSpacing = 4,
                                       .isDense = true,
                                       .fillColor = boxColor(),
                                       .commitAfterMouse = true,
                                       .finishOnTapOutside = false});
    // The field can go before the card does, since rebuildPrices deletes it, so it needs a guard
    // of its own.
    QPointer<CustomTextField> guard(field);
    const auto take = [self, guard] {
        if (self && guard)
            self->commit(guard);
    };
    // The field's own options are fixed once built; the hooks that need the field itself are added here.
    connect(field->lineEdit(), &QLineEdit::returnPressed, this, take);
    connect(field->lineEdit(), &QLineEdit::editingFinished, this, take);
    field->setAccessibleName(label + u" "_s + m_fault.name);
    field->lineEdit()->setAccessibleName(label + u" "_s + m_fault.name);
    return field;
}

void ErrorPriceCard::rebuildPrices()
{
    // A field that goes while it has the focus first takes what was typed into it.
    for (CustomTextField *field : {m_privateField, m_businessField})
        if (field)
            releaseFocusWithin(field);
    // takeAt hands over the layout item but leaves its widget alone, so the two are deleted
    // separately.
    while (QLayoutItem *item = m_prices->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared before the new pair is made, so the getters give null for the pair that is not shown
    // and commit cannot match a deleted field.
    m_privateField = m_businessField = nullptr;
    m_privateBox = m_businessBox = nullptr;
    if (m_editing) {
        m_privateField = makeField(u"Preis B2C"_s);
        m_businessField = makeField(u"Preis B2B"_s);
        m_prices->addWidget(m_privateField, 1);
        m_prices->addWidget(m_businessField, 1);
        // New fields get their texts here. This does not loop: a rebuild calls refreshTexts only
        // while editing, and refreshTexts calls a rebuild only when not editing.
        refreshTexts();
        return;
    }
    const auto box = [this](double value, const QString &title) {
        return priceBox(value,
                        {.backgroundColor = boxColor(),
                         .center = false,
                         .enabled = m_entry.enabled,
                         .minWidth = 90,
                         .title = title});
    };
    // A missing price is drawn as 0, the same as in the fields.
    m_privateBox = box(m_entry.repairPrice.value_or(0.0), u"B2C:"_s);
    m_businessBox = box(m_entry.repairPriceB2B.value_or(0.0), u"B2B:"_s);
    m_prices->addWidget(m_privateBox, 1);
    m_prices->addWidget(m_businessBox, 1);
}

void ErrorPriceCard::refreshTexts()
{
    if (!m_editing) {
        rebuildPrices();
        return;
    }
    const auto show = [](CustomTextField *field, const std::optional<double> &price) {
        if (field->lineEdit()->hasFocus())
            return;
        const QString text = formatPriceText(price.value_or(0.0));
        if (field->text() != text)
            field->setText(text);
    };
    show(m_privateField, m_entry.repairPrice);
    show(m_businessField, m_entry.repairPriceB2B);
}

void ErrorPriceCard::commit(CustomTextField *field)
{
    // Accepts just the two current fields; a null or replaced one is ignored.
    if (!field || (field != m_privateField && field != m_businessField))
        return;
    const std::optional<double> value = parsePriceText(field->text());
    // Text that does not parse changes neither the entry nor the field.
    if (!value)
        return;
    // Written back before the comparison, so an unchanged price gets the common format as well.
    field->setText(formatPriceText(*value));
    ErrorPrice changed = m_entry;
    // Refers into the local copy, so m_entry stays as it was until the new price is set. With a
    // stored 50, typing 60 replaces this one price and carries the other price and the flag over;
    // typing 0 stores a real 0, not a missing price.
    std::optional<double> &target = field == m_privateField ? changed.repairPrice : changed.repairPriceB2B;
    // The field shows a missing price as 0: leaving it untouched keeps the price missing.
    if (*value == target.value_or(0.0))
        return;
    target = *value;
    m_entry = changed;
    if (m_onChanged)
        m_onChanged(changed);
}

// The card is created without a parent, so the caller has to place it in a widget or delete it.
ErrorPriceCard *errorPriceCard(std::function<void(ErrorPrice)> onChanged, Error fault, ErrorPrice entry, bool editing)
{
    return new ErrorPriceCard(std::move(fault), std::move(entry), editing, std::move(onChanged));
}

} // namespace corvalind
