#pragma once

#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"
#include "features/invoices/blocs/editor/invoice_editor_actions.h"
#include "features/shell/blocs/route_hooks.h"
#include "repositories/store_repository/models/store.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class ScrollLock;

class CenterBadge;
class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class InvoicePositionsView;
class LoadingOverlay;
class ToggleSwitch;

// What the editor page reads beside its state holder, worked out afresh whenever the shop's state or its
// accounting connections change.
struct AddInvoiceScreenInputs
{
    std::optional<Store> store{}; // the signed-in shop
    bool connected = false; // the shop is connected to the accounting service
    bool mobileMode = false; // the narrow layout of this device
};

// The editor pages this page opens: the customer editor.
struct AddInvoiceScreenHooks
{
    RouteToCustomer routeToCustomer{};
};

// The invoice editor page: a new invoice is composed and saved here; a stored one is shown read-only with its
// actions (mail, print, payments, cancellation). Every value comes from the state holder's state, every change
// goes to it as an event.
class AddInvoiceScreen : public QWidget
{
    Q_OBJECT
public:
    AddInvoiceScreen(std::shared_ptr<AddInvoiceBloc> bloc, AddInvoiceScreenInputs inputs, AddInvoiceScreenHooks hooks,
                     QWidget *parent = nullptr);

    void setInputs(AddInvoiceScreenInputs inputs);
    const std::shared_ptr<AddInvoiceBloc> &bloc() const { return m_bloc; }

    // Inspection, for the tests and the screenshots.
    const InvoiceEditorActions &actions() const { return m_actions; }
    CustomAppBar *appBar() const { return m_appBar; }
    CustomTextField *customerField() const { return m_customer; }
    CustomTextField *taxIdField() const { return m_taxId; }
    CustomTextField *headerField() const { return m_header; }
    CustomTextField *freeTextField() const { return m_freeText; }
    QRadioButton *b2cButton() const { return m_b2c; }
    QRadioButton *b2bButton() const { return m_b2b; }
    QToolButton *dateButton() const { return m_dateButton; }
    QToolButton *deliveryDateButton() const { return m_deliveryButton; }
    ToggleSwitch *deliverySwitch() const { return m_deliverySwitch; }
    QString dateText() const;
    QString deliveryDateText() const;
    InvoicePositionsView *positionsView() const { return m_positions; }
    ContainerIconButton *saveButton() const { return m_save; }
    ContainerIconButton *payButton() const { return m_pay; }
    ContainerIconButton *cancelButton() const { return m_cancel; }
    ContainerIconButton *openInAccountingButton() const { return m_openInAccounting; }
    QToolButton *mailAction() const { return m_mailAction; }
    QToolButton *printAction() const { return m_printAction; }
    QToolButton *letterPaperAction() const { return m_letterAction; }
    QWidget *editCustomerButton() const { return m_editCustomer; }
    QWidget *paymentsBlock() const { return m_payments; }
    QStringList paymentRows() const;
    CenterBadge *badge() const { return m_badge; }
    QLabel *taxNumberWarning() const { return m_taxNumberWarning; }
    LoadingOverlay *loadingOverlay() const { return m_loading; }

    // The page's actions, as their controls start them.
    QCoro::Task<> save();
    QCoro::Task<> editPosition(std::optional<int> index);
    QCoro::Task<> pay();
    QCoro::Task<> cancelInvoice();
    void print(bool onLetterPaper);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> buildBarActions();
    void buildCustomerRow(QVBoxLayout *form);
    void buildDateRows(QVBoxLayout *form);
    void buildActionButtons(QVBoxLayout *form);
    void render(const AddInvoiceState &state);
    void renderCustomer(const AddInvoiceState &state);
    void renderPayments(const AddInvoiceState &state);
    void react(const AddInvoiceState &state);
    void chooseCustomer(std::optional<Customer> customer);
    QCoro::Task<> createCustomer();
    QCoro::Task<> editCustomer();
    QCoro::Task<> pickDate(bool delivery);
    void placeOverlays();

    std::shared_ptr<AddInvoiceBloc> m_bloc;
    AddInvoiceScreenInputs m_inputs;
    AddInvoiceScreenHooks m_hooks;
    InvoiceEditorActions m_actions;

    CustomAppBar *m_appBar = nullptr;
    QToolButton *m_mailAction = nullptr;
    QToolButton *m_printAction = nullptr;
    QToolButton *m_letterAction = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_jobs = nullptr;
    QLabel *m_taxNumberWarning = nullptr;
    CustomTextField *m_customer = nullptr;
    QLabel *m_noticeIcon = nullptr;
    QLabel *m_personIcon = nullptr;
    QWidget *m_editCustomer = nullptr;
    QRadioButton *m_b2c = nullptr;
    QRadioButton *m_b2b = nullptr;
    CustomTextField *m_taxId = nullptr;
    QToolButton *m_dateButton = nullptr;
    QLabel *m_date = nullptr;
    QToolButton *m_deliveryButton = nullptr;
    QLabel *m_deliveryDate = nullptr;
    ToggleSwitch *m_deliverySwitch = nullptr;
    CustomTextField *m_header = nullptr;
    CustomTextField *m_freeText = nullptr;
    InvoicePositionsView *m_positions = nullptr;
    ContainerIconButton *m_save = nullptr;
    ContainerIconButton *m_openInAccounting = nullptr;
    QWidget *m_payCancelRow = nullptr;
    ContainerIconButton *m_pay = nullptr;
    ContainerIconButton *m_cancel = nullptr;
    QWidget *m_payments = nullptr;
    CenterBadge *m_badge = nullptr;
    LoadingOverlay *m_loading = nullptr;
    ScrollLock *m_scrollLock = nullptr;
    std::optional<QList<InvoicePayment>> m_paymentsShown; // the payments the block was last drawn with
};

} // namespace corvalind
