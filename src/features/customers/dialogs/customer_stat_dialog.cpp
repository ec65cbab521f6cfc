/*
 * Collects the settings for a customer's evaluation and sends them to the customer bloc as one
 * event. The search fields get their suggestions from coroutines that ask a repository and pack
 * the records into variants; a pick is unpacked again and written to a shared Choice. The create
 * button reads that Choice and the two date fields, and sends the event once a status, a fault and
 * a manufacturer are present. The evaluation itself is left to the bloc.
 */
#include "features/customers/dialogs/customer_stat_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "core/utils/clock.h"
#include "features/customers/dialogs/dialog_frame.h"
#include "widgets/icons.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// What the user has chosen so far.
struct Choice
{
    // Holds the picks in the order they were made, without duplicates, since picking a status
    // again removes it.
    QList<Status> statuses;
    // Empty until the user picks one; the create button relies on this to tell that a choice is
    // missing.
    std::optional<Error> fault;
    std::optional<Manufacturer> manufacturer;
};

// The repository and the text are taken by value, so they live in the coroutine's frame across the
// wait. The total is the repository's own count and may exceed the number of items on the page.
QCoro::Task<SuggestionResult> findStatuses(std::shared_ptr<AppwriteStatusRepository> statuses, QString text)
{
    const auto page = co_await statuses->queryStatus(text);
    SuggestionResult result{.total = int(page.first)};
    for (const Status &status : page.second)
        result.items << QVariant::fromValue(status);
    co_return result;
}

QCoro::Task<SuggestionResult> findFaults(std::shared_ptr<ErrorRepository> errors, QString text)
{
    const auto page = co_await errors->queryErrors(text);
    SuggestionResult result{.total = int(page.first)};
    for (const Error &fault : page.second)
        result.items << QVariant::fromValue(fault);
    co_return result;
}

// Unlike the other two searches this one loads the complete list and filters it here, ignoring
// case, by a match anywhere in the name: "sun" finds "Samsung". An empty text matches every
// manufacturer, and the total is the number of matches.
QCoro::Task<SuggestionResult> findManufacturers(std::shared_ptr<DeviceRepository> devices, QString text)
{
    const QList<Manufacturer> all = co_await devices->listAllManufacturers();
    SuggestionResult result;
    for (const Manufacturer &manufacturer : all)
        if (manufacturer.manufacturer.contains(text, Qt::CaseInsensitive))
            result.items << QVariant::fromValue(manufacturer);
    result.total = int(result.items.size());
    co_return result;
}

// The limits are set after the date, and Qt then moves a date outside them to the nearest limit:
// on 10 January 2023 a start 30 days back, 11 December 2022, would become 1 January 2023.
QDateEdit *dateEdit(const QDate &date)
{
    auto *edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"dd.MM.yyyy"_s);
    edit->setMinimumDate(QDate(2023, 1, 1));
    edit->setMaximumDate(QDate(2100, 1, 1));
    return edit;
}

// Wraps the whole status rather than its name, because the chipLabel callback unpacks a Status
// from the variant.
QVariantList statusChips(const QList<Status> &statuses)
{
    QVariantList chips;
    for (const Status &status : statuses)
        chips << QVariant::fromValue(status);
    return chips;
}

} // namespace

QCoro::Task<> showCustomerStatDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc)
{
    auto *content = new CustomerDialogContent(
        u"Auswertung erstellen"_s, u"Erstellen Sie eine Auswertung für den Kunden und seine untergeordneten."_s);
    content->setObjectName(u"customerStatistics"_s);
    const AddCustomerDependencies &deps = bloc->dependencies();
    // The field callbacks and the create button outlive the statement that makes them and must see
    // the same picks, so they share ownership of one Choice.
    auto choice = std::make_shared<Choice>();
    const QDate today = Clock::today();
    // The period starts out as the last 30 days up to today: opened on 31 March, it runs from 1
    // March to 31 March.
    auto *start = dateEdit(today.addDays(-30));
    auto *end = dateEdit(today);
    start->setObjectName(u"start"_s);
    end->setObjectName(u"end"_s);
    auto *dates = new QFormLayout;
    dates->addRow(u"Bereich Start"_s, start);
    dates->addRow(u"Bereich Ende"_s, end);
    content->body()->addLayout(dates);

    // onSelected has to write to the very field it is being passed to, which does not exist yet.
    // The holder is filled after construction and reads null before that and after the field is
    // destroyed.
    auto statusField = std::make_shared<QPointer<CustomTextField>>();
    // Several statuses may be chosen, so a pick does not stay in the text but becomes a chip. The
    // suggestion callback keeps its own share of the repository instead of a reference into the
    // bloc's dependencies.
    auto *statuses = new CustomTextField(
        {.label = u"Eingangsstatus"_s,
         .required = true,
         .fillOnSelect = false,
         .description = u"Wählen Sie den Status aus, den Sie in der Auswertung als Eingangsbestätigung verwenden "
                        u"möchten."_s,
         .suggestions = [repo = deps.statuses](QString text) { return findStatuses(repo, std::move(text)); },
         .onSelected =
             [choice, statusField](std::optional<QVariant> item) {
                 if (!item)
                     return;
                 const Status status = item->value<Status>();
                 // A pick toggles: choosing A, then B, then A again leaves only B.
                 if (choice->statuses.contains(status))
                     choice->statuses.removeAll(status);
                 else
                     choice->statuses << status;
                 // The text is cleared for the next search, and the chips are rebuilt from the
                 // Choice, which remains the one source of what is selected.
                 if (*statusField) {
                     (*statusField)->setText(QString());
                     (*statusField)->setChips(statusChips(choice->statuses));
                 }
             },
         .chips = QVariantList(),
         .multiSelect = true,
         .chipLabel = [](const QVariant &item) { return item.value<Status>().name; },
         .itemText = [](const QVariant &item) { return item.value<Status>().name; }});
    *statusField = statuses;
    statuses->setObjectName(u"statuses"_s);
    // A single choice, so a new pick replaces the former one; the fields for fault and
    // manufacturer need no holder because their callbacks touch nothing but the Choice.
    auto *fault = new CustomTextField(
        {.label = u"Fehler"_s,
         .required = true,
         .description = u"Wählen Sie den Fehler aus, den Sie in der Auswertung als \"Austausch\" verwenden möchten."_s,
         .suggestions = [repo = deps.errors](QString text) { return findFaults(repo, std::move(text)); },
         .onSelected =
             [choice](std::optional<QVariant> item) {
                 // An absent item leaves the earlier pick in place.
                 if (item)
                     choice->fault = item->value<Error>();
             },
         .itemText = [](const QVariant &item) { return item.value<Error>().name; }});
    fault->setObjectName(u"fault"_s);
    auto *manufacturer = new CustomTextField(
        {.label = u"Hersteller"_s,
         .required = true,
         .description = u"Wählen Sie den Hersteller aus, der in der Auswertung gesondert dargestellt wird."_s,
         .suggestions = [repo = deps.devices](QString text) { return findManufacturers(repo, std::move(text)); },
         .onSelected =
             [choice](std::optional<QVariant> item) {
                 if (item)
                     choice->manufacturer = item->value<Manufacturer>();
             },
         .itemText = [](const QVariant &item) { return item.value<Manufacturer>().manufacturer; }});
    manufacturer->setObjectName(u"manufacturer"_s);
    content->body()->addWidget(statuses);
    content->body()->addWidget(fault);
    content->body()->addWidget(manufacturer);

    auto *window = customerDialogWindow(context, content);
    QPointer<DialogWindow> guard(window);
    std::weak_ptr<AddCustomerBloc> weak = bloc;
    // The lambda copies the guard, the weak bloc, the shared Choice and the plain widget pointers.
    // Those widgets sit in the same dialog as the button, so they are there when it is clicked.
    auto *create = new ContainerIconButton(
        {.onPressed =
             [=] {
                 // The first missing choice takes the focus; nothing else is said.
                 if (choice->statuses.isEmpty()) {
                     statuses->lineEdit()->setFocus();
                     return;
                 }
                 if (!choice->fault) {
                     fault->lineEdit()->setFocus();
                     return;
                 }
                 if (!choice->manufacturer) {
                     manufacturer->lineEdit()->setFocus();
                     return;
                 }
                 // Both dates go out as the beginning of their day, so the event's end is the
                 // start of the last day, not its close. The optionals can be dereferenced because
                 // the checks above have already returned if one was empty.
                 if (const auto target = weak.lock())
                     target->add(add_customer::GenerateStatistics{.start = Clock::startOfDay(start->date()),
                                                                  .end = Clock::startOfDay(end->date()),
                                                                  .statuses = choice->statuses,
                                                                  .error = *choice->fault,
                                                                  .manufacturer = *choice->manufacturer});
                 if (guard)
                     guard->accept();
             },
         .label = u"Auswertung erstellen"_s,
         .icon = makeIcon(IconKind::Dashboard, Qt::white)});
    create->setObjectName(u"create"_s);
    content->body()->addWidget(create);
    co_await runDialog(window);
}

} // namespace corvalind
