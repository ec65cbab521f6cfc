/*
 * Shows an amount as a coloured chip, either as a widget or as a table cell. Both forms take their
 * colours from the same helpers, which depend only on the amount and the options, so a list and a
 * form show the same price alike. The widget applies text and colours once in its constructor and
 * has no setter for the amount.
 */
#include "components/price_box.h"

#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvalind {
namespace {
const QColor kActiveGreen(0x4C, 0xAF, 0x50);
constexpr qreal kChipRadius = 4;

// The comparison is exact: 0.001 and -5 count as a price, 0 and -0.0 don't.
bool chipActive(double value, const PriceBoxOptions &options) { return options.enabled && value != 0.0; }

QColor chipColorOf(double value, const PriceBoxOptions &options)
{
    if (chipActive(value, options))
        return options.activeColor.value_or(kActiveGreen);
    return options.backgroundColor.value_or(darkenColor(containerColor(), 0.95));
}

// Active text is white whatever activeColor says, so a caller's own colour must be dark enough to
// read it on.
QColor chipTextColorOf(double value, const PriceBoxOptions &options)
{
    return chipActive(value, options) ? QColor(Qt::white) : currentScheme().onSurface;
}

} // namespace

// The options are moved into the member, so the body must read m_options and not the emptied
// parameter.
PriceBox::PriceBox(double value, PriceBoxOptions options, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    if (!m_options.title.isEmpty())
        column->addWidget(new QLabel(m_options.title, this));

    auto *chip = new RoundedPanel(kChipRadius, this);
    chip->setFillColor(chipColor());
    chip->setMinimumWidth(m_options.minWidth);
    // Fixed in both directions, so a wide layout doesn't stretch the chip; minWidth still holds
    // for short amounts.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_chip = chip;
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(m_options.horizontalPadding, m_options.verticalPadding, m_options.horizontalPadding,
                            m_options.verticalPadding);
    row->setSpacing(0);
    m_text = new QLabel(priceText(m_value, m_options.euro), chip);
    m_text->setObjectName(QStringLiteral("priceText"));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, textColor());
    m_text->setPalette(pal);
    if (m_options.center) {
        row->addWidget(m_text, 1, Qt::AlignCenter);
    } else {
        row->addSpacing(10);
        row->addWidget(m_text, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    chip->adjustSize();
    column->addWidget(chip, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PriceBox::text() const { return m_text->text(); }

bool PriceBox::isActive() const { return chipActive(m_value, m_options); }

QColor PriceBox::chipColor() const { return chipColorOf(m_value, m_options); }

QColor PriceBox::textColor() const { return chipTextColorOf(m_value, m_options); }

DataCell priceChipCell(double value, const PriceBoxOptions &options)
{
    // Title, minimum width, padding and `center` have no effect here; the cell is centred in any
    // case.
    return {.text = priceText(value, options.euro),
            .color = chipTextColorOf(value, options),
            .alignment = Qt::AlignCenter,
            .chip = chipColorOf(value, options)};
}

PriceBox *priceBox(double value, PriceBoxOptions options, QWidget *parent)
{
    return new PriceBox(value, std::move(options), parent);
}

} // namespace corvalind
