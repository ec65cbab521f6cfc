#pragma once

#include <QDate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The dates an invoice or payment may carry.
inline const QDate kEarliestInvoiceDate{2023, 1, 1};
inline const QDate kLatestInvoiceDate{2100, 1, 1};

// A German calendar over the page with `initial` chosen; the picked day, or none when it was cancelled.
QCoro::Task<std::optional<QDate>> showInvoiceDatePicker(QWidget *parent, QDate initial);

} // namespace corvalind
