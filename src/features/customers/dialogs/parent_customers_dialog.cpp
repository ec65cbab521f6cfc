/*
 * Lets the user search for customers and toggle them as parents of the customer in the editor. A
 * picked suggestion goes to the bloc as an event, and the chips are set again from the bloc's
 * state, so the dialog keeps no selection of its own. The save button only accepts the window;
 * saving is left to the caller, who gets true.
 */
#include "features/customers/dialogs/parent_customers_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/customers/dialogs/dialog_frame.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Both parameters are taken by value: they live in the coroutine's frame and stay valid while the
// query is awaited.
QCoro::Task<SuggestionResult> searchCustomers(std::shared_ptr<CustomerRepository> customers, QString text)
{
    const CustomerRepository::Page page = co_await customers->queryCustomers(text);
    SuggestionResult result{.total = int(page.first)};
    for (const Customer &customer : page.second)
        result.items << QVariant::fromValue(customer);
    co_return result;
}

QVariantList chipsOf(const QList<Customer> &parents)
{
    QVariantList chips;
    for (const Customer &parent : parents)
        chips << QVariant::fromValue(parent);
    return chips;
}

} // namespace

QString parentChipLabel(const Customer &customer)
{
    // An empty firm counts like a missing one: number "1001", firm "" and last name "Kranich" give
    // "1001 - Kranich".
    const QString firm = customer.firm.value_or(QString());
    return customer.number + u" - "_s + (firm.isEmpty() ? customer.lastName : firm);
}

QCoro::Task<bool> showParentCustomersDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc)
{
    auto *content = new CustomerDialogContent(
        u"Übergeordnete Kunden zuordnen"_s,
        u"Ordnen Sie diesem Kunden übergeordnete Kunden zu. Diese übergeordneten Kunden können dann im Kunden "
        u"Frontend auch alle Aufträge Ihrer untergeordneten Kunden einsehen."_s);
    content->setObjectName(u"parentCustomers"_s);
    std::weak_ptr<AddCustomerBloc> weak = bloc;
    // The callbacks are written before the field exists, so they share this box, which is filled
    // right after the construction. The QPointer in it turns null when the field is destroyed.
    auto holder = std::make_shared<QPointer<CustomTextField>>();
    const std::shared_ptr<CustomerRepository> customers = bloc->dependencies().customers;
    auto *search = new CustomTextField(
        {.label = u"Übergeornete Kunden"_s,
         .required = true,
         .fillOnSelect = false,
         .onFocusLost =
             [holder](std::optional<SuggestionResult>, int) {
                 if (*holder)
                     (*holder)->setText(QString());
             },
         .suggestions = [customers](QString text) { return searchCustomers(customers, std::move(text)); },
         .onSelected =
             [weak, holder](std::optional<QVariant> item) {
                 if (!item)
                     return;
                 if (const auto target = weak.lock())
                     target->add(add_customer::ToggleParentCustomer{.customer = item->value<Customer>()});
                 // The pick shows up as a chip, so the search text is emptied for the next search.
                 if (*holder)
                     (*holder)->setText(QString());
             },
         .chips = chipsOf(bloc->state().parents),
         .multiSelect = true,
         .chipLabel = [](const QVariant &item) { return parentChipLabel(item.value<Customer>()); },
         .itemText = [](const QVariant &item) { return item.value<Customer>().toString(); }});
    *holder = search;
    search->setObjectName(u"search"_s);
    content->body()->addWidget(search);
    // Closes the circle: a toggle changes the bloc's parents, and the new state comes back here as
    // chips.
    connectBuilder(search, bloc, [search](const AddCustomerState &state) { search->setChips(chipsOf(state.parents)); });

    auto *window = customerDialogWindow(context, content);
    QPointer<DialogWindow> guard(window);
    auto *save = new ContainerIconButton({.onPressed =
                                              [guard] {
                                                  if (guard)
                                                      guard->accept();
                                              },
                                          .label = u"Speichern"_s,
                                          .showSaveIcon = true});
    save->setObjectName(u"save"_s);
    content->body()->addWidget(save);
    // A dialog closed by its icon is rejected and gives false.
    co_return co_await runDialog(window) == QDialog::Accepted;
}

} // namespace corvalind
