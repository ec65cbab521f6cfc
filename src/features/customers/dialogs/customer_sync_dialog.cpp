/*
 * Lets the user load an accounting contact by its id, compare it with the shop's customer and take
 * its data over. The load button only sends an event; the contact arrives later in the bloc's
 * state, and the builder at the end redraws the comparison from that state. The take-over button
 * merges the two records and sends the result back as an ordinary edit of the customer.
 */
#include "features/customers/dialogs/customer_sync_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/customers/blocs/customer_sync.h"
#include "features/customers/dialogs/dialog_frame.h"
#include "widgets/icons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

QCoro::Task<> showCustomerSyncDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc)
{
    auto *content = new CustomerDialogContent(
        u"Synchronisationsfehler beheben /\nmit Lexware Office verbinden"_s,
        u"Wenn sich die Daten des Kunden in Lexware Office und Corvalind unterscheiden, und sich dieser Unterschied "
        u"nicht selbst ausgleicht, können Sie hier den Stand aus Lexware Office manuell synchronisieren"_s);
    content->setObjectName(u"customerSync"_s);
    // The button callbacks hold the bloc weakly, so the dialog's widgets do not keep it alive.
    std::weak_ptr<AddCustomerBloc> weak = bloc;
    auto *contactId = new CustomTextField(
        {.label = u"Kontakt-ID"_s,
         .description = u"Sie finden die ID eines Kontakts in der Url zu dem entsprechenden Kontakt.\nDie ID eines "
                        u"Kontakts sieht ähnlich wie die Folgende aus: 1db63d7c-33e7-481a-8bb3-663a4011eeef"_s});
    contactId->setObjectName(u"contactId"_s);
    // An already linked customer brings its contact id along; without a customer or a link the
    // field starts empty.
    const std::optional<Customer> customer = bloc->state().customer;
    contactId->setText(customer ? customer->lexContactId.value_or(QString()) : QString());
    content->body()->addWidget(contactId);
    auto *load = new ContainerIconButton(
        {.onPressed =
             [weak, contactId] {
                 if (const auto target = weak.lock())
                     target->add(add_customer::GetLexofficeCustomer{.contactId = contactId->text()});
             },
         .label = u"Unterschiede laden"_s,
         .icon = makeIcon(IconKind::ArrowForward, Qt::white)});
    load->setObjectName(u"load"_s);
    content->body()->addWidget(load);
    auto *busy = new QLabel(u"Wird geladen …"_s);
    busy->setAlignment(Qt::AlignCenter);
    content->body()->addWidget(busy);
    auto *comparison = new QWidget;
    comparison->setObjectName(u"comparison"_s);
    auto *grid = new QGridLayout(comparison);
    content->body()->addWidget(comparison);

    auto *window = customerDialogWindow(context, content, 720);
    QPointer<DialogWindow> guard(window);
    // Created before the builder below, which copies this pointer to show and hide the button
    // together with the comparison.
    auto *take = new ContainerIconButton(
        {.onPressed =
             [weak, guard] {
                 const auto target = weak.lock();
                 // The state is read at the click, not when the lines were drawn, so both records
                 // are checked again before they are dereferenced.
                 if (!target || !target->state().customer || !target->state().lexofficeCustomer)
                     return;
                 // The merged customer is a copy made before the window closes, so the edit needs
                 // nothing from the dialog. The locked pointer keeps the bloc alive until the
                 // event has been added.
                 const Customer taken = takeOverContact(*target->state().customer, *target->state().lexofficeCustomer);
                 if (guard)
                     guard->accept();
                 target->add(add_customer::EditCustomer{.customer = taken});
             },
         .label = u"Synchronisieren"_s,
         .tooltip = u"Die Lexware Office Daten\nwerden in Corvalind übernommen"_s,
         .icon = makeIcon(IconKind::Refresh, Qt::white)});
    take->setObjectName(u"take"_s);
    content->body()->addWidget(take);

    // Works from the state alone and rebuilds the whole grid on every run, so no label from an
    // earlier contact can remain.
    connectBuilder(comparison, bloc, [=](const AddCustomerState &state) {
        busy->setVisible(state.status == AddCustomerStatus::loading);
        // takeAt removes the entry from the layout but deletes neither the entry nor its label, so
        // both are deleted here. Taking index 0 each time works because the rest move up; the loop
        // ends when it returns null.
        while (QLayoutItem *item = grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Until both records are present there is nothing to compare, and the take-over button
        // stays hidden with the grid.
        const bool shown = state.lexofficeCustomer && state.customer;
        comparison->setVisible(shown);
        take->setVisible(shown);
        if (!shown)
            return;
        auto *left = new QLabel(u"Lexware Office"_s);
        auto *right = new QLabel(u"Corvalind"_s);
        left->setStyleSheet(u"font-weight: bold;"_s);
        right->setStyleSheet(u"font-weight: bold;"_s);
        grid->addWidget(left, 0, 0);
        grid->addWidget(right, 0, 1);
        // The contact goes first and fills the left column, matching the headings above; swapped
        // arguments would put the data under the wrong heading.
        const QList<ComparisonLine> lines = compareWithContact(*state.lexofficeCustomer, *state.customer);
        for (int i = 0; i < lines.size(); ++i) {
            // Green marks equal lines and red differing ones. The colour follows the flag, so two
            // lines that read the same can be red, as when one e-mail is missing and the other
            // empty.
            const QString colour = lines[i].equal ? u"#2E7D32"_s : u"#C62828"_s;
            auto *contactSide = new QLabel(lines[i].contact);
            auto *customerSide = new QLabel(lines[i].customer);
            contactSide->setObjectName(u"contactLine"_s);
            customerSide->setObjectName(u"customerLine"_s);
            for (QLabel *label : {contactSide, customerSide}) {
                label->setStyleSheet(u"color: %1;"_s.arg(colour));
                // Keeps the result on the label as a property too, so that it can be read without
                // interpreting the colour.
                label->setProperty("equal", lines[i].equal);
                label->setWordWrap(true);
            }
            grid->addWidget(contactSide, i + 1, 0);
            grid->addWidget(customerSide, i + 1, 1);
        }
    });
    // The coroutine waits here and holds its share of the bloc in the meantime, even though the
    // callbacks hold it weakly.
    co_await runDialog(window);
}

} // namespace corvalind
