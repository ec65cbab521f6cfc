#pragma once

#include "features/invoices/blocs/invoice_list/invoice_bloc.h"

#include <QDateTime>
#include <QWidget>

#include <memory>

class QDateEdit;

namespace corvalind {

class ContainerIconButton;
class ToggleSwitch;

// The period print: a start and an end day, whether cancelled invoices and the letter paper are printed, and
// "Drucken" or "CSV Export", which hand the period to the invoice list's state holder and close the dialog.
class PrintMultipleInvoices : public QWidget
{
    Q_OBJECT
public:
    // `now` is the moment the dialog opens: the period starts on the first of its month.
    PrintMultipleInvoices(std::shared_ptr<InvoiceBloc> bloc, QDateTime now, QWidget *parent = nullptr);

    invoices::PrintInvoices request(bool csv) const;

    QDateEdit *startField() const { return m_start; }
    QDateEdit *endField() const { return m_end; }
    ToggleSwitch *stornoSwitch() const { return m_storno; }
    ToggleSwitch *letterPaperSwitch() const { return m_letterPaper; }
    ContainerIconButton *printButton() const { return m_print; }
    ContainerIconButton *csvButton() const { return m_csv; }
    ContainerIconButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void done();

private:
    void send(bool csv);

    std::weak_ptr<InvoiceBloc> m_bloc;
    QDateTime m_opened;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    ToggleSwitch *m_storno = nullptr;
    ToggleSwitch *m_letterPaper = nullptr;
    ContainerIconButton *m_print = nullptr;
    ContainerIconButton *m_csv = nullptr;
    ContainerIconButton *m_cancel = nullptr;
};

// Shows the period print over `context` and completes when it is closed.
QCoro::Task<> showPrintMultipleInvoicesDialog(QWidget *context, std::shared_ptr<InvoiceBloc> bloc);

} // namespace corvalind
