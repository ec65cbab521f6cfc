// The maintenance editor's page offscreen over the local server: its look for a new and a stored
// maintenance, the form's checks, the keyboard, a save through the page, the actions' columns, and the
// pictures for the review.
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/job_overview_row.h"
#include "components/loading_overlay.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "features/conditions/screens/conditions_screen.h"
#include "features/customers/screens/processes_screen.h"
#include "features/maintenance/maintenance_fixture.h"
#include "features/maintenance/screens/add_maintenance_screen.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "support/at_rest.h"
#include "widgets/masonry_layout.h"
#include "widgets/notification_bar.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace am = add_maintenance;

// Opens the editor's page outside a page stack. The close callback just counts, so a page stays
// alive after asking to be closed and can still be examined.
class MaintenanceScreenTest : public MaintenanceTest
{
protected:
    // Shows the page without loading its data. The exposure check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<AddMaintenanceScreen> page(std::shared_ptr<AddMaintenanceBloc> bloc, int width = 1600)
    {
        // The routes to the other editors stay unset here, a state one of the tests below relies
        // on.
        AddMaintenanceScreenInputs inputs{.store = [] { return std::optional<Store>(Store{}); },
                                          .close = [this] { ++m_closed; }};
        auto screen = std::make_unique<AddMaintenanceScreen>(std::move(bloc), std::move(inputs));
        screen->resize(width, 1000);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        return screen;
    }
    std::unique_ptr<AddMaintenanceScreen> openedPage(std::optional<Maintenance> maintenance = std::nullopt,
                                                     am::LoadMaintenanceInfo load = {}, int width = 1600)
    {
        auto bloc = editor(std::move(maintenance));
        // The page exists before the load event is sent, so it receives the loading states like
        // any page in use. Settling then means the caller gets a page whose data has been handled.
        auto screen = page(bloc, width);
        bloc->add(load);
        settle(bloc);
        return screen;
    }
    static QStringList notices(const QWidget *screen)
    {
        QStringList found;
        // The search starts at the window, which also finds bars that are not children of the page
        // itself. Each notice becomes "title: message", the form the tests compare.
        for (const NotificationBar *bar : screen->window()->findChildren<NotificationBar *>())
            found << bar->title() + u": "_s + bar->message();
        return found;
    }

    int m_closed = 0;
};

TEST_F(MaintenanceScreenTest, ANewMaintenanceShowsTheFormOnly)
{
    // A pinned clock gives fixed dates: the last maintenance defaults to today, 10 March 2026, and
    // the default cycle of 365 days leads to 10 March 2027.
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 0), QTimeZone::utc()));
    auto screen = openedPage();
    EXPECT_EQ(screen->appBar()->title(), u"Wartung anlegen"_s);
    EXPECT_TRUE(screen->labelAction()->isHidden());
    EXPECT_TRUE(screen->deleteAction()->isHidden());
    EXPECT_TRUE(screen->actionsPanel()->isHidden());
    EXPECT_TRUE(screen->historyPanel()->isHidden());
    EXPECT_TRUE(screen->editCustomerButton()->isHidden());
    EXPECT_EQ(screen->cycleField()->text(), u"365"_s);
    EXPECT_EQ(screen->lastDateText()->text(), u"10.03.2026"_s);
    EXPECT_EQ(screen->nextDateText()->text(), u"10.03.2027"_s);
    EXPECT_FALSE(screen->reminderSwitch()->isChecked());
    EXPECT_EQ(screen->imeiField()->options().label, u"IMEI / Seriennummer"_s);
    EXPECT_EQ(screen->saveButton()->shownText(), u"Wartung speichern"_s);
}

TEST_F(MaintenanceScreenTest, AStoredMaintenanceShowsItsActionsAndTheFoldedHistory)
{
    const Maintenance stored = storedMaintenance(90);
    storeJobsOf(stored.id, 3);
    auto screen = openedPage(stored);
    EXPECT_EQ(screen->appBar()->title(), u"Wartung bearbeiten"_s);
    EXPECT_EQ(screen->customerField()->text(), m_customer.toString());
    EXPECT_EQ(screen->deviceField()->text(), m_device.toString());
    EXPECT_EQ(screen->imeiField()->text(), stored.imei);
    EXPECT_EQ(screen->cycleField()->text(), u"90"_s);
    EXPECT_TRUE(screen->reminderSwitch()->isChecked());
    EXPECT_FALSE(screen->labelAction()->isHidden());
    EXPECT_FALSE(screen->deleteAction()->isHidden());
    EXPECT_FALSE(screen->editCustomerButton()->isHidden());
    EXPECT_FALSE(screen->notifyButton()->isHidden());
    EXPECT_FALSE(screen->executeButton()->isHidden());
    EXPECT_EQ(screen->historyHeader()->text(), u"Historie: ▴"_s);
    // Three jobs are stored, but a folded history shows no rows.
    EXPECT_EQ(screen->historyRowCount(), 0);

    QTest::mouseClick(screen->historyHeader(), Qt::LeftButton);
    settle(screen->bloc());
    // The rows are awaited on the page itself, as a settled editor does not prove that the widgets
    // have caught up.
    EXPECT_TRUE(waitUntil([&] { return screen->historyRowCount() == 3; }));
    EXPECT_EQ(screen->historyHeader()->text(), u"Historie: ▾"_s);
    EXPECT_EQ(screen->historyRowCount(), 3);
    EXPECT_EQ(screen->pageIndicator()->shownText(), u"1 / 1"_s);
}

// Names chosen by the shop take precedence over the defaults. The IMEI setting decides between the
// two default serial labels and has no say once an own name is given, as the last case shows with
// the setting switched on.
TEST_F(MaintenanceScreenTest, TheShopNamesTheDeviceAndSerialFields)
{
    struct Case
    {
        const char *name;
        bool showImei;
        CustomNames names;
        QString device;
        QString serial;
    };
    const Case cases[] = {
        {"default", true, {}, u"Gerät"_s, u"IMEI / Seriennummer"_s},
        {"without IMEI", false, {}, u"Gerät"_s, u"Seriennummer"_s},
        {"own names win",
         true,
         {{u"Seriennummer"_s, u"Rahmennummer"_s}, {u"Gerät"_s, u"Fahrrad"_s}},
         u"Fahrrad"_s,
         u"Rahmennummer"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store shop;
        shop.showIMEI = c.showImei;
        shop.customNames = c.names;
        // No load event is sent, so the names must be in place once the constructor is done. The
        // shop is captured by value, which gives every page the settings of its own case.
        AddMaintenanceScreen screen(editor(), {.store = [shop] { return std::optional<Store>(shop); }});
        EXPECT_EQ(screen.deviceField()->options().label, c.device);
        EXPECT_EQ(screen.imeiField()->options().label, c.serial);
        EXPECT_EQ(screen.findChild<QLabel *>(u"deviceChosen"_s)->toolTip(),
                  u"Es ist ein\n"_s + c.device + u" ausgewählt"_s);
        EXPECT_EQ(screen.deviceField()->validate(), u"Es muss ein "_s + c.device + u" ausgewählt werden"_s);
    }
}

TEST_F(MaintenanceScreenTest, TheFormRefusesASaveWithoutItsRequiredParts)
{
    auto screen = openedPage();
    // The shortcut is pressed inside a text field to show that it works while typing. All three
    // missing parts are reported at once and not one after the other.
    QTest::keyClick(screen->imeiField()->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    settle(screen->bloc());
    EXPECT_EQ(screen->customerField()->errorText(), u"Es muss ein Kunde ausgewählt werden"_s);
    EXPECT_EQ(screen->deviceField()->errorText(), u"Es muss ein Gerät ausgewählt werden"_s);
    EXPECT_EQ(screen->imeiField()->errorText(), u"IMEI / Seriennummer kann nicht leer sein"_s);
    EXPECT_TRUE(storedMaintenances().isEmpty());
}

TEST_F(MaintenanceScreenTest, TypingIntoTheCustomerFieldDropsTheChoice)
{
    auto screen = openedPage(std::nullopt, {.customer = m_customer, .device = m_device, .imei = u"4711"_s});
    ASSERT_TRUE(screen->bloc()->state().customer.has_value());
    // One more key makes the text differ from the chosen customer, so the choice is dropped and
    // the typed text kept. Otherwise a save could go to a customer whose name no longer stands in
    // the field.
    QTest::keyClick(screen->customerField()->lineEdit(), Qt::Key_X);
    settle(screen->bloc());
    EXPECT_FALSE(screen->bloc()->state().customer.has_value());
    EXPECT_EQ(screen->bloc()->state().customerText, m_customer.toString() + u"x"_s);
    EXPECT_TRUE(screen->editCustomerButton()->isHidden());
    EXPECT_FALSE(screen->saveMaintenance());
    EXPECT_EQ(screen->customerField()->errorText(), u"Es muss ein Kunde ausgewählt werden"_s);
}

TEST_F(MaintenanceScreenTest, LeavingTheCustomerFieldTakesTheHighlightOnlyAfterTyping)
{
    // Together with the customer from the set-up there are now two suggestions, and the typed name
    // later fits just one.
    storedCustomer(u"Zora"_s, u"Zeisig"_s, std::nullopt);
    auto screen = openedPage();
    CustomTextField *field = screen->customerField();
    // Leaving the field before the suggestions have arrived would prove nothing, as there would be
    // no highlight to take.
    ASSERT_TRUE(waitUntil([&] { return field->lineEdit()->hasFocus() && field->cachedResult().has_value(); }));
    ASSERT_GE(field->cachedResult()->items.size(), 2);
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    settle(screen->bloc());
    EXPECT_FALSE(screen->bloc()->state().customer.has_value()) << "passing through chooses nobody";

    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), u"Zeisig"_s);
    // The list must have narrowed to the single match before Enter is pressed, or the highlight
    // could still belong to the unfiltered list.
    ASSERT_TRUE(waitUntil(
        [&] { return field->cachedResult() && field->cachedResult()->items.size() == 1 && !field->text().isEmpty(); }));
    // Enter takes the suggestion and sends no save.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle(screen->bloc());
    // A save attempt would have marked the empty device field, so the missing error shows that
    // Enter did nothing but take the suggestion.
    EXPECT_TRUE(screen->deviceField()->errorText().isEmpty());
    ASSERT_TRUE(screen->bloc()->state().customer.has_value());
    EXPECT_EQ(screen->bloc()->state().customer->lastName, u"Zeisig"_s);
    EXPECT_EQ(field->text(), screen->bloc()->state().customer->toString());
    EXPECT_FALSE(screen->editCustomerButton()->isHidden());
}

// Follows one maintenance through its first save, a refused second save and the correction
// afterwards, all on the same page.
TEST_F(MaintenanceScreenTest, SavingThroughThePageSwitchesToEditing)
{
    auto screen = openedPage(std::nullopt, {.customer = m_customer, .device = m_device, .imei = u"4711"_s});
    // Selecting first makes the typed 30 replace the default; otherwise the digits would be added
    // to 365.
    screen->cycleField()->lineEdit()->selectAll();
    QTest::keyClicks(screen->cycleField()->lineEdit(), u"30"_s);
    settle(screen->bloc());
    const QDateTime last = screen->bloc()->state().lastMaintenance;
    // The next date is the last one plus 30 times 86400 seconds, that is whole days of 24 hours.
    EXPECT_EQ(screen->bloc()->state().nextMaintenance, last.addSecs(30LL * 86400));
    QTest::mouseClick(screen->reminderSwitch(), Qt::LeftButton);
    // The page is busy while the save is under way.
    bool busyShown = false;
    // The overlay is looked at from inside the subscription, because by the time the editor has
    // settled it is hidden again.
    screen->bloc()->subscribe(screen.get(), [&](const AddMaintenanceState &, const AddMaintenanceState &next) {
        if (next.status == AddMaintenanceStatus::loading)
            busyShown = screen->overlay()->isVisible();
    });
    QTest::keyClick(screen->cycleField()->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(screen->saveMaintenance()) << "a second press before the answer sends nothing";
    settle(screen->bloc());
    const QString saved = u"Gespeichert: die Wartung wurde erfolgreich gespeichert"_s;
    EXPECT_TRUE(waitUntil([&] { return notices(screen.get()).contains(saved); }));
    ASSERT_EQ(screen->bloc()->state().status, AddMaintenanceStatus::saved);
    EXPECT_TRUE(busyShown);
    EXPECT_FALSE(screen->overlay()->isVisible());
    EXPECT_EQ(screen->appBar()->title(), u"Wartung bearbeiten"_s);
    EXPECT_FALSE(screen->actionsPanel()->isHidden());
    EXPECT_FALSE(screen->historyPanel()->isHidden());
    EXPECT_TRUE(notices(screen.get()).contains(saved));
    const QList<Maintenance> all = storedMaintenances();
    // Exactly one record also confirms that the second press did not store a copy.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].repeatTime, 30);
    EXPECT_TRUE(all[0].notifyCustomer);
    EXPECT_EQ(all[0].imei, u"4711"_s);

    // A failure names the maintenance in the save sentence.
    screen->cycleField()->lineEdit()->selectAll();
    QTest::keyClicks(screen->cycleField()->lineEdit(), u"0"_s);
    // The form lets a cycle of 0 through and the save is sent, hence the true. The refusal comes
    // back from the editor as a notice with its reason in brackets.
    EXPECT_TRUE(screen->saveMaintenance());
    settle(screen->bloc());
    const QString expected = u"Fehler: beim Speichern der Wartung ist ein Fehler aufgetreten ("_s +
        maintenanceIntervalProblem(0) + u")"_s;
    EXPECT_TRUE(waitUntil([&] { return notices(screen.get()).contains(expected); }))
        << notices(screen.get()).join(u" | "_s).toStdString();
    EXPECT_EQ(screen->cycleField()->text(), u"0"_s) << "what was typed stays";
    // Mending the form does not bring the notice back with every key.
    const qsizetype shown = notices(screen.get()).size();
    QTest::keyClicks(screen->imeiField()->lineEdit(), u"12"_s);
    // Once the editor holds both keys, a notice they brought would already stand: the page shows each state as it
    // is delivered.
    EXPECT_TRUE(waitUntil([&] { return screen->bloc()->state().imeiText == u"471112"_s; }));
    settle(screen->bloc());
    EXPECT_EQ(notices(screen.get()).size(), shown);
    EXPECT_EQ(screen->bloc()->state().imeiText, u"471112"_s);
}

TEST_F(MaintenanceScreenTest, EscapeAndTheBackArrowClose)
{
    auto screen = openedPage();
    QTest::keyClick(screen->imeiField()->lineEdit(), Qt::Key_Escape);
    // The callback counts and destroys nothing, so the first page still exists when the second is
    // opened and the count goes on to 2.
    EXPECT_EQ(m_closed, 1);
    auto other = openedPage();
    QTest::mouseClick(other->appBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(m_closed, 2);
}

TEST_F(MaintenanceScreenTest, ActionsStandInOneColumnBelow860)
{
    const Maintenance stored = storedMaintenance();
    // The pairs sit on both sides of the limit: 859 pixels still give one column, 860 give two.
    const struct
    {
        int width;
        int columns;
    } cases[] = {{429, 1}, {700, 1}, {859, 1}, {860, 2}, {1600, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Each width gets a page of its own, so the column count comes from opening at that width
        // and not from resizing.
        auto screen = openedPage(stored, {}, c.width);
        EXPECT_EQ(screen->actionGrid()->columnCount(), c.columns);
    }
}

TEST_F(MaintenanceScreenTest, EmptyRoutesSayTheEditorIsMissing)
{
    const Maintenance stored = storedMaintenance();
    auto screen = openedPage(stored);
    // No route was passed for either button, so each click has to end in a notice and must not
    // call an empty function.
    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    QTest::mouseClick(screen->editCustomerButton(), Qt::LeftButton);
    const QString job = u"Fehler: Der Auftrags-Editor ist in dieser Version noch nicht verfügbar."_s;
    const QString customer = u"Fehler: Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s;
    EXPECT_TRUE(
        waitUntil([&] { return notices(screen.get()).contains(job) && notices(screen.get()).contains(customer); }));
    const QStringList shown = notices(screen.get());
    EXPECT_TRUE(shown.contains(job)) << shown.join(u" | "_s).toStdString();
    EXPECT_TRUE(shown.contains(customer));
}

TEST_F(MaintenanceScreenTest, TheDateButtonsPickMidnightOfTheChosenDay)
{
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(14, 0), QTimeZone::utc()));
    auto screen = openedPage();
    // Opens the picker behind a button and confirms the given day, or cancels when there is none.
    // It settles the editor before returning, so the caller can look at the state straight away.
    const auto pick = [&](QToolButton *button, std::optional<QDate> day) {
        QTest::mouseClick(button, Qt::LeftButton);
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())); }));
        // The expectation above records the failure but runs on, so this return keeps the missing
        // dialog from being dereferenced.
        if (!dialog)
            return;
        auto *calendar = dialog->findChild<QCalendarWidget *>();
        EXPECT_EQ(calendar->minimumDate(), QDate(2023, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        if (day) {
            calendar->setSelectedDate(*day);
            QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"confirmButton"_s), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"cancelButton"_s), Qt::LeftButton);
        }
        // The choice reaches the editor once the picker is gone.
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        settle(screen->bloc());
    };
    pick(screen->lastDateButton(), QDate(2026, 5, 4));
    // The expected time is midnight UTC, although the pinned clock stands at 14:00: a picked day
    // carries no time of day. Adding the untouched cycle of 365 days leads to 4 May 2027.
    const QDateTime last(QDate(2026, 5, 4), QTime(0, 0), QTimeZone::utc());
    EXPECT_TRUE(waitUntil([&] { return screen->nextDateText()->text() == u"04.05.2027"_s; }));
    EXPECT_EQ(screen->bloc()->state().lastMaintenance, last);
    EXPECT_EQ(screen->bloc()->state().nextMaintenance, last.addDays(365));
    EXPECT_EQ(screen->nextDateText()->text(), u"04.05.2027"_s);

    // Picking the next date works the other way round and changes the cycle: from 4 May to 3 June
    // 2026 are 30 days.
    pick(screen->nextDateButton(), QDate(2026, 6, 3));
    EXPECT_TRUE(waitUntil([&] { return screen->nextDateText()->text() == u"03.06.2026"_s; }));
    EXPECT_EQ(screen->cycleField()->text(), u"30"_s);
    EXPECT_EQ(screen->nextDateText()->text(), u"03.06.2026"_s);

    pick(screen->lastDateButton(), std::nullopt);
    EXPECT_EQ(screen->bloc()->state().lastMaintenance, last) << "a dismissed picker changes nothing";
}

TEST_F(MaintenanceScreenTest, TheOtherEditorsOpenThroughTheHooks)
{
    const Maintenance stored = storedMaintenance();
    storeJobsOf(stored.id, 1);
    QList<JobRouteArguments> jobs;
    QList<CustomerRouteArguments> customers;
    const Customer created = storedCustomer(u"Neu"_s, u"Angelegt"_s, std::nullopt);
    // The two routes note their arguments and finish without suspending, so the calls can be
    // checked right after a click. They write into lists on the test's stack, which are declared
    // before the page and so outlive it.
    AddMaintenanceScreenInputs inputs{
        .store = [] { return std::optional<Store>(Store{}); },
        .routeToCustomer = [&customers, created](QWidget *, CustomerRouteArguments arguments) -> QCoro::Task<> {
            customers << arguments;
            // The customer editor leaves a customer it created in the cache.
            if (!arguments.customer)
                cache().put(cache_keys::createdCustomer, created);
            co_return;
        },
        .routeToJob = [&jobs](QWidget *, JobRouteArguments arguments) -> QCoro::Task<> {
            jobs << arguments;
            co_return;
        },
        .close = [this] { ++m_closed; }};
    auto bloc = editor(stored);
    auto screen = std::make_unique<AddMaintenanceScreen>(bloc, std::move(inputs));
    screen->resize(1600, 1000);
    screen->show();
    bloc->add(am::LoadMaintenanceInfo{});
    // The history has to be unfolded to get a job row that can be clicked.
    bloc->add(am::ToggleMaintenanceJobHistorie{});
    settle(bloc);
    ASSERT_TRUE(waitUntil([&] { return screen->historyPanel()->findChild<JobOverviewRow *>() != nullptr; }));

    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    ASSERT_EQ(jobs.size(), 1);
    // Carrying out the maintenance passes it on without a job id, so the job editor starts a new
    // job. A row of the history passes the id of its existing job instead.
    EXPECT_EQ(jobs[0].maintenance, stored);
    EXPECT_FALSE(jobs[0].jobId.has_value());

    auto *row = screen->historyPanel()->findChild<JobOverviewRow *>();
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->showButton(), Qt::LeftButton);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_TRUE(jobs[1].jobId.has_value());

    QTest::mouseClick(screen->editCustomerButton(), Qt::LeftButton);
    settle(bloc);
    ASSERT_EQ(customers.size(), 1);
    // Editing hands over the chosen customer and asks the other editor to close after saving.
    // Nothing new is left in the cache, so the choice stays as it was.
    EXPECT_EQ(customers[0].customer->id, m_customer.id);
    EXPECT_TRUE(customers[0].closeOnSave);
    EXPECT_EQ(bloc->state().customer->id, m_customer.id);

    CustomTextField *field = screen->customerField();
    field->lineEdit()->setFocus();
    // More than two rows must be there before the index is worked out, as it counts from the end
    // of the list and would shift while suggestions are still coming in.
    ASSERT_TRUE(waitUntil([&] { return field->suggestionsShown() && field->rowCount() > 2; }));
    // The entry for creating a customer is the last row but one: with four rows, its index is 2.
    field->activateRow(field->rowCount() - 2); // "Kunde erstellen"
    EXPECT_TRUE(waitUntil([&] { return bloc->state().customer && bloc->state().customer->id == created.id; }));
    settle(bloc);
    ASSERT_EQ(customers.size(), 2);
    EXPECT_FALSE(customers[1].customer.has_value());
    EXPECT_EQ(bloc->state().customer->id, created.id);
    // Once taken over, the created customer must leave the cache, or a later return from the
    // customer editor could pick it up again.
    EXPECT_FALSE(cache().get<Customer>(cache_keys::createdCustomer).has_value()) << "the entry is taken";
}

TEST_F(MaintenanceScreenTest, TheReminderButtonMailsTheCustomer)
{
    const Maintenance stored = storedMaintenance();
    auto screen = openedPage(stored);
    QTest::mouseClick(screen->notifyButton(), Qt::LeftButton);
    settle(screen->bloc());
    const QString sent = u"Versendet: der Kunde wurde erfolgreich benachrichtigt"_s;
    EXPECT_TRUE(waitUntil([&] { return notices(screen.get()).contains(sent); }));
    ASSERT_EQ(screen->bloc()->state().status, AddMaintenanceStatus::sendEmail);
    EXPECT_TRUE(notices(screen.get()).contains(sent));
    // The mail is awaited at the server as well, which shows that the reminder really went out
    // over SMTP and that the notice does not stand alone.
    ASSERT_TRUE(waitUntil([] { return s_smtp->received().size() == 1; }, 10000));
    EXPECT_EQ(s_smtp->received().first().rcptTos, QStringList{*m_customer.email});
}

// An editor page on a stored record whose deletion the server refuses: how it is opened, how its deletion is asked
// for, and how many of its records are stored.
struct RefusedDeletion
{
    const char *name;
    const char *collection;
    // Stores a new record and opens its page, so calling it writes to the collection.
    std::function<std::unique_ptr<QWidget>()> open;
    // Casts the page back to its own type, so it must be given the page opened by the same case.
    std::function<QCoro::Task<>(QWidget *)> remove;
    std::function<qsizetype()> stored;
    // Compared with the beginning of a notice, which leaves room for a reason behind it.
    QString notice;
};

TEST_F(MaintenanceScreenTest, ARefusedDeletionKeepsThePageAndSaysItWasTheDeletion)
{
    auto conditions = std::make_shared<AppwriteConditionRepository>(scope());
    auto processes = std::make_shared<AppwriteProcessRepository>(scope());
    // Hands out a fresh callback for each page, all of them counting into the same member.
    const auto closeCounted = [this] { return [this] { ++m_closed; }; };
    const RefusedDeletion cases[] = {
        {"condition", ConditionRecords::collectionId,
         [&]() -> std::unique_ptr<QWidget> {
             Condition condition;
             condition.index = 1;
             condition.name = u"Kratzer"_s;
             // The stored record replaces the local one, so the page works on what the server
             // returned.
             condition = await(conditions->createCondition(condition));
             return std::make_unique<AddConditionScreen>(std::make_shared<AddConditionBloc>(condition, conditions),
                                                         closeCounted());
         },
         [](QWidget *page) { return static_cast<AddConditionScreen *>(page)->deleteCondition(); },
         [&] { return await(conditions->listAllConditions()).size(); },
         u"Fehler: beim Löschen des Zustands ist ein Fehler aufgetreten"_s},
        {"process", ProcessRecords::collectionId,
         [&]() -> std::unique_ptr<QWidget> {
             Process process;
             process.index = 1;
             process.name = u"Express"_s;
             process = await(processes->createProcess(process));
             return std::make_unique<AddProcessScreen>(std::make_shared<AddProcessBloc>(processes, process),
                                                       closeCounted());
         },
         [](QWidget *page) { return static_cast<AddProcessScreen *>(page)->deleteProcess(); },
         [&] { return await(processes->listAllProcesses()).size(); },
         u"Fehler: beim Löschen der Auftragsabwicklung ist ein Fehler aufgetreten"_s},
        {"maintenance", MaintenanceRecords::collectionId,
         [this]() -> std::unique_ptr<QWidget> { return openedPage(storedMaintenance()); },
         [](QWidget *page) { return static_cast<AddMaintenanceScreen *>(page)->deleteMaintenance(); },
         [this] { return storedMaintenances().size(); }, u"Fehler: Die Wartung konnte nicht gelöscht werden"_s},
    };
    for (const RefusedDeletion &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is reset for each case, so a page that closed wrongly does not spoil the
        // cases after it.
        m_closed = 0;
        std::unique_ptr<QWidget> page = c.open();
        page->resize(1200, 900);
        page->show();
        // Counted after opening, because opening is what stores the record.
        const qsizetype before = c.stored();
        // The failure is armed after the page is open; any earlier, storing the record would use
        // it up and the deletion would go through.
        failNextWrite(c.collection);
        // The task is kept and not awaited here, since it cannot finish until the question it
        // opens has been answered below.
        auto asked = c.remove(page.get());
        QDialog *question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = qobject_cast<QDialog *>(QApplication::activeModalWidget())); }));
        QTest::mouseClick(question->findChild<QWidget *>(u"deleteButton"_s), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            const QStringList shown = notices(page.get());
            return std::any_of(shown.cbegin(), shown.cend(),
                               [&](const QString &text) { return text.startsWith(c.notice); });
        })) << notices(page.get()).join(u" | "_s).toStdString();
        EXPECT_EQ(m_closed, 0) << "the page stays with what it shows";
        EXPECT_EQ(c.stored(), before);
        // The page is destroyed at the end of this round, so the deletion that was started on it
        // has to be finished first.
        ASSERT_TRUE(waitUntil([&] { return asked.isReady(); }));
    }
}

// Makes pictures for looking at and compares them with nothing. Two themes, two widths and three
// views give twelve files.
TEST_F(MaintenanceScreenTest, Pictures)
{
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVALIND_SHOTS to a folder to make the pictures";
    QDir().mkpath(folder);
    Customer business = storedCustomer(u"Bea"_s, u"Business"_s, u"bea@example.org"_s);
    business.code = u"zugang"_s;
    business.notice = u"Nur nach Terminabsprache"_s;
    // The updated customer takes the place of the fixture's own, so the maintenance and the jobs
    // stored next belong to the one with a code and a notice.
    m_customer = await(m_customers->updateCustomer(business));
    const Maintenance stored = storedMaintenance(180);
    storeJobsOf(stored.id, 3);
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const int width : {1600, 700}) {
            auto fresh = openedPage(std::nullopt, {}, width);
            auto editing = openedPage(stored, {}, width);
            editing->bloc()->add(am::ToggleMaintenanceJobHistorie{});
            settle(editing->bloc());
            for (auto *screen : {fresh.get(), editing.get()}) {
                // A picture taken before the page has come to rest could catch it halfway through
                // a change.
                ASSERT_TRUE(atRest(*screen));
                const QString name = screen == fresh.get() ? u"new"_s : u"stored"_s;
                // The first call fills two places and the second the width, which gives names such
                // as maintenance_new_dark_700.png.
                ASSERT_TRUE(screen->grab().save(
                    QDir(folder).filePath(u"maintenance_%1_%2_%3.png"_s.arg(name, theme).arg(width))));
            }
            auto *scroll = editing->findChild<QScrollArea *>();
            // The page can be taller than its window, so a further picture is taken from the
            // bottom end.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ASSERT_TRUE(atRest(*editing));
            ASSERT_TRUE(editing->grab().save(
                QDir(folder).filePath(u"maintenance_stored_lower_%1_%2.png"_s.arg(theme).arg(width))));
        }
    }
    // The theme applies to the whole application, so the light one is put back for the tests that
    // follow.
    applyTheme(schemeFor({}, false));
}

} // namespace
