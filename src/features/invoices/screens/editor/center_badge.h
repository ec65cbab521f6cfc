#pragma once

#include "repositories/invoice_repository/models/invoice.h"

#include <QWidget>

namespace corvalind {

// The mark over a cancelled invoice: "Storniert" and, for an invoice of the shop's own, the day of the
// cancellation, white on a translucent red band turned by 15 degrees. It lets every press through.
class CenterBadge : public QWidget
{
    Q_OBJECT
public:
    explicit CenterBadge(QWidget *parent = nullptr);

    void setInvoice(const Invoice &invoice);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace corvalind
