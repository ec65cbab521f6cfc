#pragma once

#include "components/data_table_types.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvalind {

struct PriceBoxOptions
{
    std::optional<QColor> activeColor{}; // green when absent
    std::optional<QColor> backgroundColor{}; // inactive background; the darkened container colour when absent
    bool center = true;
    bool enabled = true;
    bool euro = true;
    int horizontalPadding = 0;
    int minWidth = 100;
    QString title{};
    int verticalPadding = 5;
};

// The price chip: a small rounded box with the amount, green and white when it carries a price, muted when
// it is disabled or the amount is exactly 0; optionally with a title above it.
class PriceBox : public QWidget
{
    Q_OBJECT
public:
    explicit PriceBox(double value, PriceBoxOptions options = {}, QWidget *parent = nullptr);

    QString text() const;
    bool isActive() const;
    QColor chipColor() const;
    QColor textColor() const;
    QWidget *chip() const { return m_chip; }

private:
    double m_value;
    PriceBoxOptions m_options;
    QWidget *m_chip;
    QLabel *m_text;
};

// Builds the price chip; the free-function form the screens use.
PriceBox *priceBox(double value, PriceBoxOptions options = {}, QWidget *parent = nullptr);

// The same chip as a list cell the table draws itself, with no widget behind it.
DataCell priceChipCell(double value, const PriceBoxOptions &options = {});

} // namespace corvalind
