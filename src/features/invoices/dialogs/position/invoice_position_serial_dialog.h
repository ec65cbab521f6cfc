#pragma once

#include "repositories/part_repository/models/part.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class PartRepository;

struct InvoicePositionSerialInputs
{
    std::shared_ptr<PartRepository> parts{};
    Part part{}; // the product being sold
    int runningNumber = 1; // which of its units, from 1
    std::optional<QString> initialReference{};
    // The pieces already on the invoice (its other positions and the earlier units of this one).
    QStringList taken{};
};

// Asks for the piece of one unit sold: its id or label code, accepted only for a piece of this product that is
// in stock and not yet on the invoice.
class InvoicePositionSerialDialog : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePositionSerialDialog(InvoicePositionSerialInputs inputs, QWidget *parent = nullptr);

    CustomTextField *referenceField() const { return m_field; }
    ContainerIconButton *addButton() const { return m_add; }
    // The red line under the field; hidden until a check failed.
    QLabel *failureLine() const { return m_failure; }

Q_SIGNALS:
    void chosen(const QString &reference);
    void closeRequested();

private:
    QCoro::Task<> check();

    InvoicePositionSerialInputs m_inputs;
    CustomTextField *m_field;
    QLabel *m_failure;
    ContainerIconButton *m_add;
    bool m_checking = false;
};

// The piece of one unit, or none when the dialog was closed without one.
QCoro::Task<std::optional<QString>> showInvoicePositionSerialDialog(QWidget *parent,
                                                                    InvoicePositionSerialInputs inputs);

} // namespace corvalind
