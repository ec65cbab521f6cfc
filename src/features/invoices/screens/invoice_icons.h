#pragma once

#include <QColor>
#include <QIcon>

namespace corvalind {

// The small line icons of the invoice pages.
enum class InvoiceIcon {
    Cancelled, // a cross
    Open, // a clock
    Paid, // a check mark
    Business, // a building
    Person,
    Edit, // a pencil
    Print,
};

QIcon invoiceIcon(InvoiceIcon kind, const QColor &color);

} // namespace corvalind
