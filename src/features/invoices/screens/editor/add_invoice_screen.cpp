/*
 * Shows one invoice as an editable page and turns input into events for the bloc. Data runs in a
 * circle: a widget adds an event, the bloc emits a state, and render() writes that state back into
 * the widgets, while react() shows notices for errors, saving and sending. render() also derives
 * m_actions, the set of permitted actions, which decides what is visible and which many handlers
 * check again before acting. Dialogs are awaited in coroutines that hold a QPointer to the page
 * and do nothing more once it is gone.
 */
#include "features/invoices/screens/editor/add_invoice_screen.h"

#include "bloc/bloc_connections.h"
#include "components/choice_field.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/editor_parts.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/open_through.h"
#include "components/price_box.h"
#include "components/scroll_lock.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "core/utils/text_utils.h"
#include "features/invoices/blocs/position/position_form.h"
#include "features/invoices/dialogs/date/invoice_date_picker.h"
#include "features/invoices/dialogs/payment/invoice_payment_dialog.h"
#include "features/invoices/dialogs/position/invoice_position_dialog.h"
#include "features/invoices/dialogs/questions/invoice_question_dialogs.h"
#include "features/invoices/screens/editor/center_badge.h"
#include "features/invoices/screens/editor/invoice_positions_view.h"
#include "features/invoices/screens/invoice_icons.h"
#include "features/shell/blocs/created_customer.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;
using invoice_position::decimalText;

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QString kNoCustomerEditor = u"Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s;
const QString kDraftPrintRefused = u"finalisieren Sie die Rechnung zuerst in Lexware Office"_s;

// One page of customers whose summary matches the typed text; a failed search is logged and offers none.
QCoro::Task<SuggestionResult> queryCustomers(std::shared_ptr<CustomerRepository> customers, QString text)
{
    // Without a repository the customer field stays usable and simply offers no suggestions. Both
    // parameters are taken by value, so they live in the coroutine while the search is suspended.
    if (!customers)
        co_return SuggestionResult{};
    CustomerQueryOptions options;
    options.searchBySummary = true;
    co_return co_await suggestionsOrNone(customers->queryCustomers(text, options), u"Fehler bei der Kundensuche "_s);
}

// The shop's day: a stored date reads back in UTC.
QString dayText(const QDateTime &date) { return date.isValid() ? formatDate(date) : QString(); }

QToolButton *actionButton(const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    nameAfterTooltip(button);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}

} // namespace

AddInvoiceScreen::AddInvoiceScreen(std::shared_ptr<AddInvoiceBloc> bloc, AddInvoiceScreenInputs inputs,
                                   AddInvoiceScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_hooks(std::move(hooks))
{
    // buildBarActions() runs while this argument list is evaluated, so it cannot use the app bar,
    // the scroll area or any other widget assigned below.
    const EditorPageFrame frame = buildEditorPage(this,
                                                  {.title = u"Rechnung anlegen"_s,
                                                   .actions = buildBarActions(),
                                                   .back = [this] { leavePage(this, {}); },
                                                   .column = {.margins = QMargins(20, 20, 20, 20), .spacing = 14},
                                                   .flushBar = true,
                                                   .fillBackground = false,
                                                   .horizontalScroll = false,
                                                   .scrollLock = true});
    m_appBar = frame.appBar;
    m_scroll = frame.scroll;
    m_scrollLock = frame.scrollLock;
    m_loading = frame.overlay;
    QWidget *body = frame.body;
    body->setObjectName(u"invoiceForm"_s);
    QVBoxLayout *form = frame.column;
    // The build methods called below find the form's body through this label's parent, so it has
    // to be created before them.
    m_jobs = new QLabel(body);
    m_jobs->setObjectName(u"jobs"_s);
    m_jobs->setWordWrap(true);
    form->addWidget(m_jobs);
    m_taxNumberWarning = new QLabel(kTaxNumberWarning, body);
    m_taxNumberWarning->setObjectName(u"taxNumberWarning"_s);
    m_taxNumberWarning->setWordWrap(true);
    // The selector matches the object name set above; renaming one without the other loses the
    // colours. The sheet applies to this label alone.
    m_taxNumberWarning->setStyleSheet(
        u"#taxNumberWarning { background: %1; color: black; border-radius: 6px; padding: 8px; }"_s.arg(
            QColor::fromRgba(kMaterialAmber).name()));
    m_taxNumberWarning->hide();
    form->addWidget(m_taxNumberWarning);
    buildCustomerRow(form);

    m_b2c = new QRadioButton(customerKindName(false), body);
    m_b2b = new QRadioButton(customerKindName(true), body);
    for (QRadioButton *radio : {m_b2c, m_b2b}) {
        form->addWidget(radio);
        // clicked is used because setChecked() in render() does not emit it. With toggled, drawing
        // a state would send a new ChangeData event back to the bloc.
        connect(radio, &QRadioButton::clicked, this, [this, radio] {
            // Qt has already moved the mark when this runs. If the invoice is locked, drawing the
            // current state again puts the mark back.
            if (m_actions.editable)
                m_bloc->add(add_invoice::ChangeData{.b2b = radio == m_b2b});
            else
                render(m_bloc->state());
        });
    }

    m_taxId = new CustomTextField(
        {.label = u"Steuer-ID"_s,
         .onChanged = [this] { m_bloc->add(add_invoice::ChangeTexts{.taxId = m_taxId->text()}); }},
        body);
    form->addWidget(m_taxId);
    buildDateRows(form);
    m_header = new CustomTextField(
        {.label = u"Einleitung"_s,
         .keyboardType = CustomKeyboardType::multiline,
         .onChanged = [this] { m_bloc->add(add_invoice::ChangeTexts{.header = m_header->text()}); },
         .description = u"wird über den Positionen angezeigt"_s},
        body);
    form->addWidget(m_header);
    m_freeText = new CustomTextField(
        {.label = u"Freitext"_s,
         .keyboardType = CustomKeyboardType::multiline,
         .onChanged = [this] { m_bloc->add(add_invoice::ChangeTexts{.freeText = m_freeText->text()}); },
         .description = u"bei einem leeren Feld wird die lexoffice Einstellung übernommen"_s},
        body);
    form->addWidget(m_freeText);

    m_positions = new InvoicePositionsView(body);
    // The view only reports what was asked for. Editing and adding share editPosition(), where an
    // empty index means a new position; removing goes straight to the bloc without a dialog.
    connect(m_positions, &InvoicePositionsView::editRequested, this, [this](int index) { editPosition(index); });
    connect(m_positions, &InvoicePositionsView::addRequested, this, [this] { editPosition(std::nullopt); });
    connect(m_positions, &InvoicePositionsView::removeRequested, this,
            [this](int index) { m_bloc->add(add_invoice::RemovePosition{.index = index}); });
    form->addWidget(m_positions);
    buildActionButtons(form);
    // The page scrolls instead of squeezing its parts below their natural height.
    for (int i = 0; i < form->count(); ++i) {
        // The customer row and the date rows are layouts, for which widget() returns null, so they
        // are skipped here.
        if (QWidget *part = form->itemAt(i)->widget()) {
            QSizePolicy policy = part->sizePolicy();
            policy.setVerticalPolicy(QSizePolicy::Minimum);
            part->setSizePolicy(policy);
        }
    }
    // The stretch takes the spare height on tall windows, which keeps the parts together at the
    // top.
    form->addStretch(1);

    // The badge is a child of the page and not of the scrolled body, so it stays in place while
    // the form scrolls. placeOverlays() gives it its position.
    m_badge = new CenterBadge(this);
    m_badge->hide();

    installEditorKeys(this,
                      {.leave = [this] { leavePage(this, {}); },
                       .unsaved = [this] { return m_bloc->hasUnsavedChanges(); },
                       .save =
                           [this] {
                               // The key does not pass through the button, so it has to respect
                               // the button's visibility and active state by itself.
                               if (m_actions.save && m_actions.saveEnabled)
                                   save();
                           }});

    // Both connections are made last: render() uses the widgets created above, so no state may
    // reach it before they exist.
    connectBuilder(this, m_bloc, [this](const AddInvoiceState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddInvoiceState &state) { react(state); });
}

QList<QWidget *> AddInvoiceScreen::buildBarActions()
{
    m_mailAction = actionButton(u"Rechnung per\nMail versenden"_s, u"mailAction"_s, this);
    // The mail icon is set once here. The two print icons get theirs in render(), because their
    // colour depends on whether printing is greyed out.
    m_mailAction->setIcon(makeIcon(IconKind::ArrowForward, currentScheme().onPrimary));
    // The event needs the store's data, so without a store the click has no effect.
    connect(m_mailAction, &QToolButton::clicked, this, [this] {
        if (m_inputs.store)
            m_bloc->add(add_invoice::SendInvoiceEmail{.store = *m_inputs.store, .useLexofficePdf = false});
    });
    m_printAction = actionButton(u"Rechnung drucken"_s, u"printAction"_s, this);
    connect(m_printAction, &QToolButton::clicked, this, [this] { print(false); });
    m_letterAction = actionButton(u"Rechnung auf\nBriefpapier drucken"_s, u"letterPaperAction"_s, this);
    connect(m_letterAction, &QToolButton::clicked, this, [this] { print(true); });
    return {m_mailAction, m_printAction, m_letterAction};
}

void AddInvoiceScreen::buildCustomerRow(QVBoxLayout *form)
{
    const ChoiceMarks marks = choiceMarks(u"customerNotice"_s, u"customerKind"_s);
    m_noticeIcon = marks.notice;
    m_personIcon = marks.kind;

    // The search callback captures the repository itself and not the page, so a running search
    // does not depend on the page's members.
    const auto customers = m_bloc->customerRepository();
    // The callbacks reach m_customer through this when they run. Capturing the pointer itself
    // would copy it before the assignment has taken place.
    m_customer = makeChoiceField(
        {.label = u"Kunde"_s,
         .required = true,
         .suffix = marks.holder,
         .showNone = true,
         .suggestions = [customers](QString text) { return queryCustomers(customers, std::move(text)); },
         .onCreate = [this] { createCustomer(); },
         .onSuggestionHover = m_scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Customer>().toString(); }},
        {.typed =
             [this] {
                 // A customer counts as chosen only once a suggestion was taken.
                 m_bloc->add(add_invoice::ChangeTexts{.customerText = m_customer->text()});
                 // Changing a single letter after a choice is enough to drop the customer. The
                 // empty optional is sent explicitly to clear the choice, while the typed text
                 // stays in the state.
                 m_bloc->add(add_invoice::ChangeData{.customer = std::optional<Customer>()});
             },
         .chosen = [this] { return m_bloc->state().customer.has_value(); },
         .choose = [this](std::optional<QVariant> item) { chooseCustomer(recordOf<Customer>(item)); },
         .next = [this] { focusNextChild(); },
         .editable = [this] { return m_actions.editable; },
         .nextAfterNobody = false},
        m_jobs->parentWidget());
    // Narrow windows show the pencil alone.
    ContainerIconButton *edit = editChoiceButton(u"Bearbeiten Sie den\nausgewählten Kunde"_s, u"Kunde bearbeiten"_s);
    edit->setObjectName(u"editCustomer"_s);
    connect(edit, &ContainerIconButton::activated, this, [this] { editCustomer(); });
    // renderCustomer() casts this pointer back to ContainerIconButton, so nothing of another type
    // may be stored here.
    m_editCustomer = edit;
    form->addLayout(choiceRow(m_customer, edit));
}

void AddInvoiceScreen::buildDateRows(QVBoxLayout *form)
{
    QWidget *body = m_jobs->parentWidget();
    // The lambda fills the button and label members through references and returns the row
    // unfinished, so that the delivery row can take its switch before the closing stretch.
    const auto dateRow = [&](const QString &label, QToolButton *&button, QLabel *&value, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        button = new QToolButton(body);
        button->setObjectName(name);
        button->setToolTip(label + u" wählen"_s);
        nameAfterTooltip(button);
        button->setIconSize(QSize(26, 26));
        button->setAutoRaise(true);
        row->addWidget(button);
        row->addWidget(boldLabel(label, body));
        value = new QLabel(body);
        row->addWidget(value);
        form->addLayout(row);
        return row;
    };
    dateRow(u"Rechnungsdatum"_s, m_dateButton, m_date, u"dateButton"_s)->addStretch(1);
    QHBoxLayout *delivery = dateRow(u"Lieferdatum"_s, m_deliveryButton, m_deliveryDate, u"deliveryDateButton"_s);
    m_deliverySwitch = new ToggleSwitch(body);
    m_deliverySwitch->setObjectName(u"deliverySwitch"_s);
    m_deliverySwitch->setToolTip(u"Lieferdatum angeben"_s);
    nameAfterTooltip(m_deliverySwitch);
    delivery->addWidget(m_deliverySwitch);
    delivery->addStretch(1);
    connect(m_dateButton, &QToolButton::clicked, this, [this] { pickDate(false); });
    connect(m_deliveryButton, &QToolButton::clicked, this, [this] { pickDate(true); });
    // As with the radio buttons, a click on a locked invoice is undone by drawing the current
    // state again.
    connect(m_deliverySwitch, &ToggleSwitch::clicked, this, [this](bool on) {
        if (m_actions.editable)
            m_bloc->add(add_invoice::ChangeData{.enableDeliveryDate = on});
        else
            render(m_bloc->state());
    });
}

void AddInvoiceScreen::buildActionButtons(QVBoxLayout *form)
{
    QWidget *body = m_jobs->parentWidget();
    m_save = new ContainerIconButton({.label = u"Rechnung"_s, .saveSuffix = true, .showSaveIcon = true}, body);
    m_save->setObjectName(u"saveButton"_s);
    connect(m_save, &ContainerIconButton::activated, this, [this] { save(); });
    form->addWidget(m_save);

    m_openInAccounting = new ContainerIconButton(
        {.label = u"mit Lexware Office öffnen"_s, .color = containerColor(), .textColor = currentScheme().onSurface},
        body);
    m_openInAccounting->setObjectName(u"openInAccounting"_s);
    connect(m_openInAccounting, &ContainerIconButton::activated, this,
            [this] { m_bloc->add(add_invoice::OpenInvoiceInLexoffice{}); });
    form->addWidget(m_openInAccounting);

    // The two buttons share a container so that the whole row, including its place in the form,
    // disappears when neither action is permitted.
    m_payCancelRow = new QWidget(body);
    auto *row = new QHBoxLayout(m_payCancelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    m_pay = new ContainerIconButton({.label = u"Rechnung bezahlen"_s,
                                     .icon = invoiceIcon(InvoiceIcon::Paid, Qt::white),
                                     .color = kGreen,
                                     .textColor = QColor(Qt::white)},
                                    m_payCancelRow);
    m_pay->setObjectName(u"payButton"_s);
    connect(m_pay, &ContainerIconButton::activated, this, [this] { pay(); });
    m_cancel = new ContainerIconButton({.label = u"Rechnung stornieren"_s,
                                        .icon = makeIcon(IconKind::Cancel, Qt::white),
                                        .color = QColor::fromRgba(kMaterialRed),
                                        .textColor = QColor(Qt::white)},
                                       m_payCancelRow);
    m_cancel->setObjectName(u"cancelButton"_s);
    connect(m_cancel, &ContainerIconButton::activated, this, [this] { cancelInvoice(); });
    row->addWidget(m_pay, 1);
    row->addWidget(m_cancel, 1);
    form->addWidget(m_payCancelRow);

    m_payments = new QWidget(body);
    m_payments->setObjectName(u"payments"_s);
    // Passing the widget as parent installs the layout on it. renderPayments() fetches it again
    // through layout() and casts it to QVBoxLayout, so the type has to match.
    new QVBoxLayout(m_payments);
    form->addWidget(m_payments);
}

void AddInvoiceScreen::setInputs(AddInvoiceScreenInputs inputs)
{
    m_inputs = std::move(inputs);
    // The inputs decide on titles, actions and warnings as well as the state does. Changing them
    // emits no state, so the page is redrawn here.
    render(m_bloc->state());
}

QString AddInvoiceScreen::dateText() const { return m_date->text(); }

QString AddInvoiceScreen::deliveryDateText() const { return m_deliveryDate->text(); }

void AddInvoiceScreen::render(const AddInvoiceState &state)
{
    // Without a store both flags are false, so a store not yet known does not count as one with a
    // missing tax number. A number made up of spaces does count as missing.
    const bool letterPaper = m_inputs.store && !m_inputs.store->pdfLetter.value_or(QString()).isEmpty();
    const bool taxNumberMissing = m_inputs.store && m_inputs.store->taxNumber.trimmed().isEmpty();
    // This comes before the drawing because the rest of render(), renderCustomer() and
    // renderPayments() read m_actions. The handlers rely on it too until the next state arrives.
    m_actions = invoiceEditorActions(state,
                                     {.connected = m_inputs.connected,
                                      .mobileMode = m_inputs.mobileMode,
                                      .hasLetterPaper = letterPaper,
                                      .taxNumberMissing = taxNumberMissing});
    const bool editable = m_actions.editable;

    m_appBar->setTitle(invoiceEditorTitle(state, m_inputs.mobileMode));
    const QColor actionColor = m_actions.printsGreyed ? kGrey : currentScheme().onPrimary;
    m_mailAction->setVisible(m_actions.mail);
    m_printAction->setVisible(m_actions.print);
    m_printAction->setIcon(makeIcon(IconKind::Copy, actionColor));
    m_letterAction->setVisible(m_actions.printOnLetterPaper);
    m_letterAction->setIcon(invoiceIcon(InvoiceIcon::Print, actionColor));

    QStringList jobs;
    // The jobs are named only while no invoice exists in the state. Jobs 12 and 15 give two lines,
    // one for each number.
    if (!state.invoice) {
        for (const Job &job : state.job.value_or(QList<Job>{}))
            jobs << u"Die Rechnung bezieht sich auf den Auftrag mit der Nummer "_s + job.number;
    }
    m_jobs->setText(jobs.join(u'\n'));
    m_jobs->setVisible(!jobs.isEmpty());
    m_taxNumberWarning->setVisible(m_actions.taxNumberWarning);

    renderCustomer(state);
    // The radio buttons exclude each other, and Qt ignores unchecking the one that is checked.
    // Going from b2c to b2b, the first call therefore does nothing and the second moves the mark;
    // both are needed to cover both directions.
    m_b2c->setChecked(!state.b2b);
    m_b2b->setChecked(state.b2b);
    const QString radioColour = editable ? currentScheme().primary.name() : kGrey.name();
    const QString radioSheet = u"QRadioButton::indicator:checked { background: %1; border-radius: 7px; }"_s.arg(
        radioColour);
    for (QRadioButton *radio : {m_b2c, m_b2b}) {
        // Every keystroke redraws the page; a style sheet is only set again when it changes.
        if (radio->styleSheet() != radioSheet)
            radio->setStyleSheet(radioSheet);
        radio->setEnabled(editable);
    }

    const auto showText = [editable](CustomTextField *field, const QString &text) {
        // The text comes back from the bloc after each keystroke. Writing it only when it differs
        // keeps the cursor where the user is typing.
        if (field->text() != text)
            field->setText(text);
        field->setFieldEnabled(editable);
    };
    showText(m_taxId, state.taxId);
    showText(m_header, state.header);
    showText(m_freeText, state.freeText);
    m_header->setVisible(m_actions.header);

    // On a dark background, meaning a lightness below 0.5, the primary colour is made 60 percent
    // brighter so that the calendar icons stand out.
    const QColor active = currentScheme().background.lightnessF() < 0.5 ? currentScheme().primary.lighter(160)
                                                                        : currentScheme().primary;
    m_dateButton->setIcon(calendarIcon(editable ? active : kGrey));
    m_deliveryButton->setIcon(calendarIcon(editable && state.enableDeliveryDate ? active : kGrey));
    m_dateButton->setEnabled(editable);
    m_date->setText(dayText(state.date));
    // Choosing a delivery date needs both an editable invoice and the switch turned on; the icon
    // above turns grey under the same condition.
    m_deliveryButton->setEnabled(editable && state.enableDeliveryDate);
    // Without a delivery date the row shows the invoice date, which is also the day pickDate()
    // opens with.
    m_deliveryDate->setText(dayText(state.deliveryDate.value_or(state.date)));
    m_deliverySwitch->setChecked(state.enableDeliveryDate);
    m_deliverySwitch->setEnabled(editable);

    m_positions->setData({.positions = state.positions,
                          .b2b = state.b2b,
                          .editable = editable,
                          .mobileMode = m_inputs.mobileMode,
                          .sumNetto = state.sumNetto(),
                          .sumBrutto = state.sumBrutto(),
                          .taxText = state.taxText()});

    m_save->setVisible(m_actions.save);
    // save() switches the button off by itself, and this line sets it again from the next state.
    m_save->setActive(m_actions.saveEnabled);
    m_openInAccounting->setVisible(m_actions.openInAccounting);
    m_payCancelRow->setVisible(m_actions.pay || m_actions.cancel);
    m_pay->setVisible(m_actions.pay);
    m_cancel->setVisible(m_actions.cancel);
    renderPayments(state);

    // The badge gets its invoice before it is shown. Without an invoice its old content stays.
    if (m_actions.badge && state.invoice)
        m_badge->setInvoice(*state.invoice);
    m_badge->setVisible(m_actions.badge);
    m_loading->setVisible(state.status == AddInvoiceStatus::loading);
    placeOverlays();
}

void AddInvoiceScreen::renderCustomer(const AddInvoiceState &state)
{
    // Typed text returns here through the bloc, so it is written only when it differs, as in
    // render().
    if (m_customer->text() != state.customerText)
        m_customer->setText(state.customerText);
    m_customer->setFieldEnabled(m_actions.editable);
    m_customer->setSelected(itemOf(state.customer));
    const bool chosen = state.customer.has_value();
    const QString notice = chosen ? state.customer->notice.value_or(QString()) : QString();
    m_noticeIcon->setVisible(!notice.isEmpty());
    m_noticeIcon->setToolTip(notice);
    // A customer with a non-empty code is marked as a business. With nobody chosen the person icon
    // is prepared as well but stays hidden.
    const bool business = chosen && !state.customer->code.value_or(QString()).isEmpty();
    m_personIcon->setVisible(chosen);
    m_personIcon->setPixmap(
        invoiceIcon(business ? InvoiceIcon::Business : InvoiceIcon::Person, currentScheme().onSurface).pixmap(22, 22));
    m_personIcon->setToolTip(chosenCustomerNote(business));
    m_editCustomer->setVisible(chosen);
    auto *edit = static_cast<ContainerIconButton *>(m_editCustomer);
    edit->setActive(m_actions.editable);
    // The narrow layout shows the pencil alone.
    edit->setText(m_inputs.mobileMode ? QString() : u"Bearbeiten"_s);
    // The button's natural width changes with its text, so the layout is told to measure it again.
    edit->updateGeometry();
}

void AddInvoiceScreen::renderPayments(const AddInvoiceState &state)
{
    // Payments that may not be shown, a missing invoice and an invoice without a payment list all
    // end up as an empty list below.
    const std::optional<QList<InvoicePayment>> payments = m_actions.payments && state.invoice ? state.invoice->payments
                                                                                              : std::nullopt;
    // render() runs on each keystroke, so the rows are rebuilt only when the payments or their
    // visibility changed. An unset m_paymentsShown means nothing was built yet, which differs from
    // an empty list. isVisibleTo() asks about the widget's own setting; isVisible() would be false
    // as long as the page itself is not on screen.
    if (m_paymentsShown && *m_paymentsShown == payments.value_or(QList<InvoicePayment>{}) &&
        m_payments->isVisibleTo(this) == m_actions.payments)
        return;
    m_paymentsShown = payments.value_or(QList<InvoicePayment>{});
    QLayout *layout = m_payments->layout();
    // takeAt() passes the item to the caller, and deleting an item does not delete its widget, so
    // both have to be deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The sum row is a nested layout whose widgets belong to m_payments. They are deleted one
        // by one, because deleting the layout alone would leave them on the page.
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    m_payments->setVisible(m_actions.payments);
    if (!m_actions.payments || !state.invoice)
        return;
    // The total is added up from the listed payments, so it matches the rows beneath it.
    double total = 0;
    for (const InvoicePayment &payment : *m_paymentsShown)
        total += payment.sum;
    auto *sumRow = new QHBoxLayout;
    sumRow->addWidget(boldLabel(u"Zahlungen: "_s, m_payments));
    sumRow->addWidget(priceBox(total, {}, m_payments));
    sumRow->addStretch(1);
    static_cast<QVBoxLayout *>(layout)->addLayout(sumRow);
    // Each row is a widget of its own, named so that paymentRows() can find it. Equal stretch
    // gives the cells of a row equal shares of the width, which lines up the columns.
    const auto addRow = [this, layout](const QStringList &cells, bool bold) {
        auto *row = new QWidget(m_payments);
        row->setObjectName(u"paymentRow"_s);
        auto *cellsLayout = new QHBoxLayout(row);
        cellsLayout->setContentsMargins(0, 0, 0, 0);
        for (const QString &cell : cells)
            cellsLayout->addWidget(bold ? boldLabel(cell, row) : new QLabel(cell, row), 1);
        layout->addWidget(row);
    };
    addRow({u"Datum"_s, u"Zahlungsmittel"_s, u"Betrag"_s}, true);
    for (const InvoicePayment &payment : *m_paymentsShown)
        addRow({dayText(payment.date), payment.paymentType.value_or(u"-"_s), decimalText(payment.sum) + u" €"_s},
               false);
}

// Reads the rows back from the labels on the page and not from the state. The first entry is the
// heading, "Datum | Zahlungsmittel | Betrag", and the payments follow in the order they were
// added. While payments are hidden the list is empty.
QStringList AddInvoiceScreen::paymentRows() const
{
    QStringList rows;
    for (const QWidget *row : m_payments->findChildren<QWidget *>(u"paymentRow"_s)) {
        QStringList cells;
        for (const QLabel *label : row->findChildren<QLabel *>())
            cells << label->text();
        rows << cells.join(u" | "_s);
    }
    return rows;
}

void AddInvoiceScreen::react(const AddInvoiceState &state)
{
    // Only results that call for a notice are handled here. The loading status falls to the
    // default branch, as render() shows the overlay for it.
    switch (state.status) {
    case AddInvoiceStatus::error:
        showErrorNotice(this, generateErrorMessage(u"Rechnung"_s, state.message, state.messageOverride, u"der"_s));
        break;
    case AddInvoiceStatus::saved:
        showNotice(this, u"Gespeichert"_s, u"die Rechnung wurde erfolgreich gespeichert"_s);
        break;
    case AddInvoiceStatus::send:
        showNotice(this, u"Versendet"_s, u"die Rechnung wurde erfolgreich versendet"_s);
        break;
    default:
        break;
    }
}

void AddInvoiceScreen::chooseCustomer(std::optional<Customer> customer)
{
    // The text is worked out first because the customer is moved into the last event. No customer
    // gives an empty text.
    const QString text = customer ? customer->toString() : QString();
    // The field is set at once and the same text goes to the bloc, so render() finds them equal
    // and leaves the field alone.
    m_customer->setText(text);
    m_bloc->add(add_invoice::ChangeTexts{.customerText = text});
    m_bloc->add(add_invoice::ChangeData{.customer = std::move(customer)});
}

QCoro::Task<> AddInvoiceScreen::createCustomer()
{
    if (!m_hooks.routeToCustomer) {
        showErrorNotice(this, kNoCustomerEditor);
        co_return;
    }
    // The page can be closed while the customer editor is open. The pointer then reads as null,
    // and no member may be used any more.
    QPointer<AddInvoiceScreen> self(this);
    const std::optional<Customer> created = co_await createCustomerThrough(m_hooks.routeToCustomer, this);
    if (!self)
        co_return;
    // Leaving the editor without a new customer keeps the current choice. The focus returns to the
    // field in both cases.
    if (created)
        chooseCustomer(*created);
    m_customer->input()->setFocus();
}

QCoro::Task<> AddInvoiceScreen::editCustomer()
{
    // This is a copy and not a reference, since its id is needed after the await, when the bloc
    // may hold another state.
    const std::optional<Customer> customer = m_bloc->state().customer;
    if (!customer || !m_actions.editable)
        co_return;
    CustomerRouteArguments arguments{.customer = customer, .closeOnSave = true};
    // No QPointer is held here: the result of openThrough() decides whether m_bloc may still be
    // used. The customer is then reloaded by id, because the state still holds the data from
    // before the edit.
    const bool stayed = co_await openThrough(this, m_hooks.routeToCustomer, std::move(arguments), kNoCustomerEditor);
    if (stayed)
        m_bloc->add(add_invoice::ReloadCustomer{.customerId = customer->id});
}

QCoro::Task<> AddInvoiceScreen::pickDate(bool delivery)
{
    if (!m_actions.editable)
        co_return;
    QPointer<AddInvoiceScreen> self(this);
    // The snapshot keeps the dates as they were when the picker opened, whatever states arrive
    // while it waits.
    const AddInvoiceState state = m_bloc->stateSnapshot();
    const QDateTime current = delivery ? state.deliveryDate.value_or(state.date) : state.date;
    // The picker works with days only, so the time is left out here and added again below. If
    // 03.05. 14:30 was stored and 10.05. is picked, the result is 10.05. 14:30.
    const std::optional<QDate> picked = co_await showInvoiceDatePicker(this, Clock::dateOf(current));
    if (!self)
        co_return;
    // The time of day stays, so the day does not move when the date is written in another time zone.
    const std::optional<QDateTime> chosen = picked ? std::optional(Clock::onDay(current, *picked))
                                                   : std::optional<QDateTime>();
    // The two dates treat an empty answer differently, so the invoice date returns before the
    // shared path is reached.
    if (!delivery) {
        // Cancelling the invoice date keeps it.
        if (chosen)
            m_bloc->add(add_invoice::ChangeData{.date = *chosen});
        co_return;
    }
    // Cancelling the delivery date clears it.
    m_bloc->add(add_invoice::ChangeData{.deliveryDate = chosen});
}

QCoro::Task<> AddInvoiceScreen::save()
{
    // The button and the key both end here, so the conditions are checked again. The store is
    // required because the event below dereferences it.
    if (!m_actions.save || !m_actions.saveEnabled || !m_inputs.store)
        co_return;
    // A result that tests as true means the field is invalid, and saving stops before any question
    // is asked.
    if (m_customer->validate())
        co_return;
    QPointer<AddInvoiceScreen> self(this);
    // Without a connection no question is asked and the invoice is sent as final. With one, the
    // answer replaces this value, and an empty answer ends the save.
    std::optional<bool> draft = false;
    if (m_inputs.connected) {
        draft = co_await showDraftDialog(this);
        // A final invoice at the accounting service cannot be taken back: no answer, no invoice.
        if (!self || !draft)
            co_return;
    }
    // The button is switched off before the event is added, so it does not wait for the bloc's
    // next state to stop a second press.
    m_save->setActive(false);
    m_bloc->add(add_invoice::AddInvoice{.store = *m_inputs.store,
                                        .draft = draft,
                                        .useLexofficePdf = m_inputs.connected,
                                        .vatFree = m_inputs.store->vatFree});
}

QCoro::Task<> AddInvoiceScreen::editPosition(std::optional<int> index)
{
    if (!m_actions.editable)
        co_return;
    QPointer<AddInvoiceScreen> self(this);
    const AddInvoiceState state = m_bloc->stateSnapshot();
    // The dialog gets all positions as well as the one to edit, as copies from the snapshot.
    // value() returns a default position for an index outside the list, so a stale index does not
    // read past its end.
    InvoicePositionInputs inputs{.parts = m_bloc->partRepository(),
                                 .taxes = state.taxes,
                                 .positions = state.positions,
                                 .position = index ? std::optional(state.positions.value(*index)) : std::nullopt,
                                 .index = index};
    const std::optional<InvoicePositionResult> result = co_await showInvoicePositionDialog(this, std::move(inputs));
    // The index comes back with the result and goes on to the bloc; closing the dialog without a
    // result changes nothing.
    if (self && result)
        m_bloc->add(add_invoice::EditPosition{.position = result->position, .index = result->index});
}

QCoro::Task<> AddInvoiceScreen::pay()
{
    // The invoice is tested and copied from one snapshot, so a state arriving in between cannot
    // take it away.
    const AddInvoiceState state = m_bloc->stateSnapshot();
    if (!m_actions.pay || !state.invoice)
        co_return;
    QPointer<AddInvoiceScreen> self(this);
    InvoicePaymentInputs inputs{.invoice = *state.invoice};
    const std::optional<InvoicePaymentResult> result = co_await showInvoicePaymentDialog(this, std::move(inputs));
    if (self && result)
        m_bloc->add(add_invoice::AddInvoicePayment{.payment = result->payment, .close = result->close});
}

QCoro::Task<> AddInvoiceScreen::cancelInvoice()
{
    if (!m_actions.cancel)
        co_return;
    QPointer<AddInvoiceScreen> self(this);
    // The money received is named in the question: the cancellation takes back the claim, never the payments.
    const AddInvoiceState &state = m_bloc->state();
    // The state is held by reference here, which works because it is read only before the await.
    // The question takes its own copies of what the dialog shows.
    StornoQuestion question{.paid = state.paidAmount()};
    if (state.invoice)
        for (const InvoicePayment &payment : state.invoice->payments.value_or(QList<InvoicePayment>()))
            question.means << payment.paymentType.value_or(u"-"_s) + u' ' + formatEuro(payment.sum);
    const bool confirmed = co_await showStornoDialog(this, std::move(question));
    // Only the confirmed answer sends the event; a dismissed question leaves the invoice as it is.
    if (self && confirmed)
        m_bloc->add(add_invoice::StornoInvoice{});
}

void AddInvoiceScreen::print(bool onLetterPaper)
{
    // Plain paper and letter paper are permitted separately, so each is checked against its own
    // flag.
    if (!(onLetterPaper ? m_actions.printOnLetterPaper : m_actions.print))
        return;
    // Greyed print buttons can still be clicked, and the click explains why printing is refused
    // instead of sending an event.
    if (m_actions.printsGreyed) {
        showErrorNotice(this, kDraftPrintRefused);
        return;
    }
    m_bloc->add(add_invoice::GenerateInvoicePdf{.onLetterPaper = onLetterPaper, .useLexofficePdf = m_inputs.connected});
}

void AddInvoiceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlays are not part of a layout, so they have to be fitted to the new size by hand.
    placeOverlays();
}

void AddInvoiceScreen::placeOverlays()
{
    // The badge covers the area below the app bar: a page of 1000 by 800 with a bar 56 high gives
    // a rectangle from y 56 with a height of 744.
    const QRect area(0, m_appBar->height(), width(), height() - m_appBar->height());
    m_badge->setGeometry(area);
    m_badge->raise();
    // The loading overlay covers the whole page including the bar. It is raised last, so it lies
    // above the badge while the bloc is busy.
    m_loading->setGeometry(rect());
    m_loading->raise();
}

} // namespace corvalind
