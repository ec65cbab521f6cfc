// The two dialogs of the job list: the status filter over a shop's statuses, and the customer dialog.
#include "job_list_fixture.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "core/cache.h"
#include "core/preferences.h"
#include "features/jobs/dialogs/customer_dialog.h"
#include "features/jobs/dialogs/filter_status_dialog.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Null both when no modal widget is up and when the active one is of another class, so the tests
// also use it to check that a dialog has gone.
DialogWindow *openDialog() { return qobject_cast<DialogWindow *>(QApplication::activeModalWidget()); }

TEST(MailtoLink, OnlyAPlainAddressBecomesALink)
{
    // Each row pairs the raw text with the encoded link expected for it, or nullopt where no link
    // may come out. Outer spaces are trimmed and a plus sign stays as it is. Non-ASCII letters are
    // percent-encoded as UTF-8 on both sides of the @, so ü becomes %C3%BC. A question mark,
    // ampersand, comma, inner space or line break refuses the whole text instead of being cut off
    // or escaped.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"kunde@example.com"_s, u"mailto:kunde@example.com"_s},
        {u"  kim.muster+werkstatt@beispiel.de "_s, u"mailto:kim.muster+werkstatt@beispiel.de"_s},
        {u"müller@straße.de"_s, u"mailto:m%C3%BCller@stra%C3%9Fe.de"_s},
        {u"kunde@example.com?attach=/etc/passwd"_s, std::nullopt},
        {u"kunde@example.com&body=Hallo"_s, std::nullopt},
        {u"a@b.de,c@d.de"_s, std::nullopt},
        {u"kim muster@example.com"_s, std::nullopt},
        {u"kunde@example.com\nBcc: x@y.de"_s, std::nullopt},
        {u"keine-adresse"_s, std::nullopt},
        {u"kunde@localhost"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[address, link] : cases) {
        const std::optional<QUrl> url = mailtoUrl(address);
        // Asserted before the link is read: past this line both sides hold a value or neither
        // does, so *link below is never taken from an empty optional.
        ASSERT_EQ(url.has_value(), link.has_value()) << address.toStdString();
        if (url) {
            // The encoded form is compared because it shows the percent sequences themselves,
            // which a readable rendering of the URL could turn back into letters.
            EXPECT_EQ(QString::fromLatin1(url->toEncoded()), *link) << address.toStdString();
        }
    }
}

class JobDialogTest : public JobListTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since it sets up the scope, cache and repositories that the tests
        // build on. A failed assertion in here makes GoogleTest skip the test body.
        JobListTest::SetUp();
        m_host.resize(1000, 700);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    // Parent of every dialog opened through the show functions. Notification bars are looked up
    // among its children, so they can still be found after the dialog itself has closed.
    QWidget m_host;
};

Customer customerWith(std::optional<QString> email)
{
    Customer customer;
    customer.number = u"K-1042"_s;
    customer.firstName = u"Kim"_s;
    customer.lastName = u"Muster"_s;
    customer.email = std::move(email);
    customer.id = u"kunde-1042"_s;
    return customer;
}

TEST_F(JobDialogTest, TheCustomerDialogShowsWhoItIsAndOffersMailOnlyWithAnAddress)
{
    // No value, an empty text and blanks all count as having no address: "   " trims to nothing,
    // so emailButton() is null. Only the last entry gets the button.
    for (const std::optional<QString> &email : {std::optional<QString>(), std::optional(QString()),
                                                std::optional(u"   "_s), std::optional(u"kim@example.com"_s)}) {
        CustomerDialog dialog(customerWith(email));
        EXPECT_EQ(dialog.numberLabel()->text(), u"K-1042"_s);
        EXPECT_EQ(dialog.nameLabel()->text(), u"Kim Muster"_s);
        EXPECT_EQ(dialog.emailButton() != nullptr, email && !email->trimmed().isEmpty())
            << email.value_or(u"-"_s).toStdString();
        EXPECT_EQ(dialog.showButton()->shownText(), u"Anzeigen"_s);
        EXPECT_EQ(dialog.cancelButton()->shownText(), u"Abbrechen"_s);
    }
}

TEST_F(JobDialogTest, MailOpensTheLinkAndShowOpensTheEditorAfterTheDialogClosed)
{
    QList<QUrl> opened;
    QList<CustomerRouteArguments> routed;
    bool editorOpenWhileDialogShown = false;
    // Notes at the moment of the call whether a dialog is still up, which could not be told
    // afterwards. It has no co_await, so it finishes within the call.
    auto route = [&](QWidget *, CustomerRouteArguments arguments) -> QCoro::Task<> {
        editorOpenWhileDialogShown = openDialog() != nullptr;
        routed << arguments;
        co_return;
    };
    // All three openings below share these inputs and the two lists, so the counts at the end also
    // show that no later click opened a link or routed again.
    const CustomerDialogInputs inputs{.customer = customerWith(u"kim@example.com"_s),
                                      .routeToCustomer = route,
                                      .openUrl = [&](const QUrl &url) { opened << url; }};

    // A QCoro task starts running when it is called, so the dialog is already up here. The click
    // has to come before waitFor, which would otherwise wait for an answer nobody gives.
    auto mail = showCustomerDialog(&m_host, inputs);
    ASSERT_NE(openDialog(), nullptr);
    QTest::mouseClick(openDialog()->findChild<CustomerDialog *>()->emailButton(), Qt::LeftButton);
    EXPECT_FALSE(QCoro::waitFor(mail));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"mailto:kim@example.com"_s)});
    EXPECT_TRUE(routed.isEmpty());

    auto show = showCustomerDialog(&m_host, inputs);
    QTest::mouseClick(openDialog()->findChild<CustomerDialog *>()->showButton(), Qt::LeftButton);
    EXPECT_FALSE(QCoro::waitFor(show));
    ASSERT_EQ(routed.size(), 1);
    EXPECT_EQ(routed.front().customer->id, u"kunde-1042"_s);
    // This says something only because routed holds one entry: the flag starts as false and would
    // stay so if the route had never run.
    EXPECT_FALSE(editorOpenWhileDialogShown);
    EXPECT_EQ(openDialog(), nullptr);

    auto cancel = showCustomerDialog(&m_host, inputs);
    QTest::mouseClick(openDialog()->findChild<CustomerDialog *>()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(QCoro::waitFor(cancel));
    EXPECT_EQ(routed.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(JobDialogTest, AnAddressThatIsNoPlainAddressOpensNothingAndSaysSo)
{
    QList<QUrl> opened;
    // The text is not blank, so the mail button is there and the refusal comes at the click.
    // routeToCustomer is left unset for the second half of the test.
    const CustomerDialogInputs inputs{.customer = customerWith(u"kim@example.com?attach=/home/kim/.ssh/id_rsa"_s),
                                      .openUrl = [&](const QUrl &url) { opened << url; }};
    auto task = showCustomerDialog(&m_host, inputs);
    QTest::mouseClick(openDialog()->findChild<CustomerDialog *>()->emailButton(), Qt::LeftButton);
    QCoro::waitFor(task);
    EXPECT_TRUE(opened.isEmpty());
    auto *bar = m_host.findChild<NotificationBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), u"Fehler"_s);
    EXPECT_TRUE(bar->message().contains(u"keine gültige Adresse"_s)) << bar->message().toStdString();

    // Without the customer editor the dialog says so instead of pretending.
    auto show = showCustomerDialog(&m_host, inputs);
    QTest::mouseClick(openDialog()->findChild<CustomerDialog *>()->showButton(), Qt::LeftButton);
    QCoro::waitFor(show);
    bool told = false;
    // The bar of the failed mail may still hang on the host, so all bars are searched instead of
    // the first one found.
    for (NotificationBar *notice : m_host.findChildren<NotificationBar *>())
        told = told || notice->message().contains(u"Kundeneditor"_s);
    EXPECT_TRUE(told);
}

TEST_F(JobDialogTest, TheStatusFilterTicksAndKeepsTheChoice)
{
    const QList<Status> statuses = await(AppwriteStatusRepository(scope()).listAllStatus());
    ASSERT_GE(statuses.size(), 2);
    const Status &open = statuses[0];
    const Status &repair = statuses[1];
    auto bloc = makeBloc();

    // Before the statuses arrive only the progress indicator shows.
    FilterStatusDialog early(bloc);
    EXPECT_TRUE(early.checkBoxes().isEmpty());
    // This dialog is never shown, so isVisible() would be false whatever its state. isHidden()
    // tells whether the indicator itself was hidden.
    EXPECT_FALSE(early.progressIndicator()->isHidden());

    bloc->add(jobs::LoadAvailableStatus{});
    auto task = showFilterStatusDialog(&m_host, bloc);
    DialogWindow *window = openDialog();
    ASSERT_NE(window, nullptr);
    auto *dialog = window->findChild<FilterStatusDialog *>();
    // The boxes may arrive after the dialog has opened. The indexed reads below rely on this wait.
    ASSERT_TRUE(waitUntil([&] { return dialog->checkBoxes().size() == statuses.size(); }));
    EXPECT_TRUE(dialog->progressIndicator()->isHidden());
    EXPECT_EQ(dialog->checkBoxes()[0]->text(), open.name);
    EXPECT_EQ(dialog->checkBoxes()[1]->text(), repair.name);
    EXPECT_FALSE(dialog->checkBoxes()[1]->isChecked());

    dialog->checkBoxes()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->checkBoxes()[1]->isChecked(); }));
    // The choice is kept by status id, not by the name on the box, in the state and in the
    // preferences alike.
    EXPECT_EQ(bloc->state().selectedStatus, QStringList{repair.id});
    EXPECT_EQ(Preferences::stringListValue(u"selectedStatus"_s), QStringList{repair.id});
    EXPECT_TRUE(early.checkBoxes()[1]->isChecked()) << "every open filter follows the list";

    // Closed by a tap beside it, the choice stays; the answer is false.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(QCoro::waitFor(task));
    EXPECT_EQ(Preferences::stringListValue(u"selectedStatus"_s), QStringList{repair.id});

    // Unticking every status empties the whitelist.
    auto again = showFilterStatusDialog(&m_host, bloc);
    dialog = openDialog()->findChild<FilterStatusDialog *>();
    // The statuses are already in the state, so the new dialog has its boxes without a wait. Box 1
    // comes up ticked from the kept choice, and this click unticks it.
    dialog->checkBoxes()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().selectedStatus.isEmpty(); }));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(QCoro::waitFor(again));
    // The second argument is deliberately not empty: a read that fell back to it would return
    // open.id and fail the check.
    EXPECT_TRUE(Preferences::stringListValue(u"selectedStatus"_s, {open.id}).isEmpty());
}

TEST_F(JobDialogTest, WhenTheStatusesCannotBeLoadedTheFilterKeepsWaiting)
{
    auto bloc = makeBloc();
    // The repositories share this scope, so the change reaches the state holder although it was
    // built before.
    scope()->setStore(u"missing-database"_s, shop().storeId);
    FilterStatusDialog dialog(bloc);
    bloc->add(jobs::LoadAvailableStatus{});
    ASSERT_TRUE(settle(bloc, JobStatus::error));
    EXPECT_EQ(bloc->state().message, job_texts::kStatusNotLoaded);
    EXPECT_FALSE(dialog.progressIndicator()->isHidden());
    EXPECT_TRUE(dialog.checkBoxes().isEmpty());

    // The next request tries again.
    scope()->setStore(shop().databaseId, shop().storeId);
    // Reads through the same scope, so it has to follow the return to the real database.
    const qsizetype statuses = await(AppwriteStatusRepository(scope()).listAllStatus()).size();
    bloc->add(jobs::LoadAvailableStatus{});
    ASSERT_TRUE(settle(bloc));
    // Keeps the comparison below from passing as zero boxes for zero statuses.
    EXPECT_GT(statuses, 0);
    EXPECT_EQ(dialog.checkBoxes().size(), statuses);
}

} // namespace
