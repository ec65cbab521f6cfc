#pragma once

#include "repositories/invoice_repository/models/invoice_position.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;

// What the positions part of the invoice editor shows.
struct InvoicePositionsData
{
    QList<InvoicePosition> positions{};
    bool b2b = false; // unit prices are net
    bool editable = false; // a new invoice: the icons and the add button work
    bool mobileMode = false; // cards instead of the table
    double sumNetto = 0;
    double sumBrutto = 0;
    QString taxText{};

    bool operator==(const InvoicePositionsData &) const = default;
};

// The invoice's positions as a table (or as cards in the narrow layout), the add button and the sums box.
class InvoicePositionsView : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePositionsView(QWidget *parent = nullptr);

    void setData(const InvoicePositionsData &data);
    const InvoicePositionsData &data() const { return m_data; }
    ContainerIconButton *addButton() const { return m_add; }
    // The texts of row `index`'s cells, left to right (the product cell with its lines).
    QStringList rowTexts(int index) const;
    QString sumsText() const;

Q_SIGNALS:
    void editRequested(int index);
    void removeRequested(int index);
    void addRequested();

private:
    void rebuild();
    QWidget *tableRow(int index);
    QWidget *card(int index);
    QWidget *icons(int index);
    QWidget *sumsBox();

    InvoicePositionsData m_data;
    QVBoxLayout *m_rows;
    ContainerIconButton *m_add = nullptr;
    bool m_built = false;
};

// The unit price the invoice shows: net on a business invoice, gross otherwise.
double shownUnitPrice(const InvoicePosition &position, bool b2b);

} // namespace corvalind
