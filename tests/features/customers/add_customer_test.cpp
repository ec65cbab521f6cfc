// The customer editor's state holder against the local server, the accounting service's stand-in and the
// test SMTP server: the save sequence and its messages, deleting, the job history, business registration
// with the welcome mail, parent customers, the comparison with the accounting contact, and the statistics
// file.
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "core/utils/access_password_hash.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "features/customers/blocs/access_password.h"
#include "features/customers/blocs/add_customer_bloc.h"
#include "features/customers/blocs/customer_form.h"
#include "features/customers/blocs/customer_statistics_file.h"
#include "features/customers/blocs/customer_sync.h"
#include "features/customers/customer_fixture.h"
#include "features/customers/dialogs/customer_sync_dialog.h"
#include "features/customers/screens/add_customer_screen.h"
#include "mail/customer_mails.h"
#include "mail/smtp_test_server.h"
#include "repositories/accounting_fixture.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/lexoffice/contact_json.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "server/server_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The only account the test mail server knows. A test that sends another password therefore gets a
// failed mail.
const QString kSender = u"update@corvalind.test"_s;
const QString kSenderPassword = u"sender-geheim"_s;

// Joins the accounting fixture with a mail server that all tests of the suite share. Customers,
// cache entries and logs are fresh for each test. Editors made by editor() are kept in m_blocs and
// report each state change to m_statuses and m_times, which is where the tests read the order of
// the steps.
class AddCustomerTest : public AccountingTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, and GoogleTest calls only the one
        // it finds here, so the base has to be set up by hand. TearDownTestSuite does the same in
        // reverse order.
        AccountingTest::SetUpTestSuite();
        s_smtp = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kSender, kSenderPassword}});
    }
    static void TearDownTestSuite()
    {
        s_smtp.reset();
        AccountingTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        AccountingTest::SetUp();
        // The mail server outlives the single test, so mails of the test before must go: tests
        // count the received mails from zero.
        s_smtp->clear();
        // Saving a new customer leaves it in the cache under "createdCustomer". Clearing before
        // and after a test keeps one test from reading another's customer.
        cache().clearForTests();
        // Wraps the customer repository so that failNext can make a request of the editor fail.
        // Tests prepare and check records through real(), which goes past the wrapper.
        m_customers = std::make_shared<HeldCustomers>(scope());
    }
    void TearDown() override
    {
        // Blocs are closed first, while the repositories and the server they work with still
        // exist. Their subscribers also write into members of this fixture, so none may report
        // after it is gone.
        for (const auto &bloc : m_blocs)
            bloc->close();
        m_blocs.clear();
        m_customers.reset();
        cache().clearForTests();
        AccountingTest::TearDown();
    }

    // Reads port and CA file from the running server, so it can be called only between
    // SetUpTestSuite and TearDownTestSuite.
    static mail::MailSettings mailSettings()
    {
        mail::MailSettings settings;
        settings.builtInHost = SmtpTestServer::host();
        // On this port TLS starts with the first byte, without STARTTLS, so the client needs the
        // CA file below to check the server's certificate.
        settings.builtInPort = s_smtp->implicitTlsPort();
        settings.senderAddress = kSender;
        settings.senderPassword = kSenderPassword;
        settings.customerFrontendUrl = u"https://kunden.example.com/"_s;
        settings.caFile = s_smtp->caFile();
        settings.connectTimeout = std::chrono::milliseconds(5000);
        return settings;
    }

    // Everything but the customers works on the plain repositories of the test's scope. Without an
    // argument the customers come from m_customers, whose requests can be made to fail; a test
    // that needs the accounting contacts hands in a repository of its own.
    AddCustomerDependencies dependencies(std::shared_ptr<CustomerRepository> repository = {})
    {
        return {.customers = repository ? std::move(repository) : m_customers,
                .jobs = std::make_shared<AppwriteJobRepository>(scope()),
                .statuses = std::make_shared<AppwriteStatusRepository>(scope()),
                .errors = std::make_shared<AppwriteErrorRepository>(scope()),
                .devices = std::make_shared<AppwriteDeviceRepository>(scope()),
                .figures = std::make_shared<AppwriteJobInvoiceFigures>(scope()),
                .sendWelcomeMail = [settings = mailSettings()](Customer customer, Store store) {
                    // The settings were copied into the function when the dependencies were built,
                    // so a bloc keeps them even if a test changes its own copy later.
                    return mail::sendB2BEmail(settings, std::move(customer), std::move(store), std::nullopt);
                }};
    }

    // Without options the editor starts on a new customer; with a customer in them it edits that
    // one. A bloc built past this helper has to be added to m_blocs by the test and leaves no
    // trace in the logs.
    std::shared_ptr<AddCustomerBloc> editor(AddCustomerOptions options = {},
                                            std::shared_ptr<CustomerRepository> repository = {})
    {
        auto bloc = std::make_shared<AddCustomerBloc>(dependencies(std::move(repository)), std::move(options));
        m_blocs << bloc;
        // All editors of a test write into the same two lists. A test that looks at the steps of
        // one action clears m_statuses before it, otherwise earlier steps stand in front.
        bloc->subscribe(nullptr, [this](const AddCustomerState &, const AddCustomerState &next) {
            m_statuses << next.status;
            // Only the save test starts m_clock, so the times mean something there alone.
            m_times << m_clock.elapsed();
        });
        return bloc;
    }

    // Waits until the bloc has worked through what was added to it, for at most 20 seconds.
    // Several events can be added before one call. A failed ASSERT leaves only this helper: the
    // test goes on after a timeout and may then report further failures that merely follow from
    // it.
    void settle(const std::shared_ptr<AddCustomerBloc> &bloc)
    {
        ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 20000));
    }

    // Creates the customer past the wrapper and outside any bloc, so neither failNext nor the logs
    // are touched. The returned customer carries the id and number given by the server.
    Customer stored(const QString &firstName, const QString &lastName)
    {
        return await(m_customers->real().createCustomer(person(firstName, lastName)));
    }

    // Loads the full store record, which registering and creating jobs need; storeOf() gives only
    // the fixture's own shop data with the store id.
    Store shop() { return await(AppwriteStoreRepository(scope()).getStoreById(storeOf().storeId)); }
    // The function above hides the one of the same name in CatalogueTest, so the base class has to
    // be named here; a plain shop() would call the wrong one.
    const TestShop &storeOf() const { return CatalogueTest::shop(); }

    static inline std::unique_ptr<SmtpTestServer> s_smtp;
    std::shared_ptr<HeldCustomers> m_customers;
    QList<std::shared_ptr<AddCustomerBloc>> m_blocs;
    // The status of each state change since the last clear, in order, repeated ones included.
    QList<AddCustomerStatus> m_statuses;
    // One entry for each status, in milliseconds. The two lists match by index only if they are
    // cleared together.
    QList<qint64> m_times;
    QElapsedTimer m_clock;
    ScopedAppPaths m_paths;
};

using S = AddCustomerStatus;

TEST(CustomerForm, CategoryNumberAndWhatTheStoredCustomerKeeps)
{
    struct Case
    {
        QString chosen;
        QString firm;
        QString category;
    };
    // "Kunde" is split by the firm: empty gives "Person", filled gives "Company". "Lieferant"
    // stays as it is in both cases.
    const Case cases[] = {{u"Kunde"_s, u""_s, u"Person"_s},
                          {u"Kunde"_s, u"Kranich GmbH"_s, u"Company"_s},
                          {u"Lieferant"_s, u""_s, u"Lieferant"_s},
                          {u"Lieferant"_s, u"Teile AG"_s, u"Lieferant"_s}};
    for (const Case &c : cases) {
        AddCustomerState state;
        state.category = c.chosen;
        CustomerFormFields fields;
        fields.firm = c.firm;
        EXPECT_EQ(customerFromForm(fields, state).category, c.category) << c.chosen.toStdString();
    }

    // An edited customer keeps its number when the field is empty, and its link, password and id; the
    // parents are the ones chosen in the editor; texts go as typed.
    Customer storedCustomer = Customer::empty();
    storedCustomer.number = u"1007"_s;
    // An empty id is not the same as none: the customer counts as linked, and building it from the
    // form must not turn the one into the other.
    storedCustomer.lexContactId = u""_s;
    storedCustomer.version = 3;
    storedCustomer.code = u"geheim"_s;
    storedCustomer.id = u"k-7"_s;
    Customer parent = Customer::empty();
    parent.id = u"p-1"_s;
    AddCustomerState state;
    // A customer in the state makes this an edit. Number, link, version, password and id have no
    // value in the fields, so the result can have them only from here.
    state.customer = storedCustomer;
    state.parents = {parent};
    CustomerFormFields fields;
    // The blanks around the name show that the form trims nothing.
    fields.lastName = u" Meier "_s;
    const Customer built = customerFromForm(fields, state);
    EXPECT_EQ(built.number, u"1007"_s);
    EXPECT_EQ(built.lexContactId, u""_s);
    EXPECT_EQ(built.version, 3);
    EXPECT_EQ(built.code, u"geheim"_s);
    EXPECT_EQ(built.id, u"k-7"_s);
    EXPECT_EQ(built.parentCustomers, QStringList{u"p-1"_s});
    EXPECT_EQ(built.lastName, u" Meier "_s);
    // Counterpart to the check above: a typed number wins over the stored 1007, which fills in
    // only for an empty field.
    fields.number = u"2000"_s;
    EXPECT_EQ(customerFromForm(fields, state).number, u"2000"_s);
}

// Runs one editor through three saves: creating, an edit that fails, and the same edit again. The
// state carries over between them, so each part relies on the one before.
TEST_F(AddCustomerTest, SavingANewThenAnExistingCustomerAndAFailureBetween)
{
    m_clock.start();
    auto bloc = editor();
    bloc->add(add_customer::InitializeCustomer{});
    settle(bloc);
    EXPECT_TRUE(m_statuses.isEmpty()) << "a new customer has no parents to load";
    EXPECT_EQ(bloc->state().category, u"Kunde"_s);

    Customer typed = person(u"Erika"_s, u"Muster"_s);
    typed.number = u"999999"_s; // the shop numbers it, whatever the form said
    bloc->add(add_customer::AddCustomer{.customer = typed, .withJob = false});
    settle(bloc);
    // Without a job the save ends in saved. The third save below sets withJob and ends in
    // savedCreate.
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::saved}));
    ASSERT_TRUE(bloc->state().customer);
    const Customer created = *bloc->state().customer;
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_NE(created.number, u"999999"_s);
    // The new customer is left in the cache as well. If nothing is there, an empty customer takes
    // its place and the comparison fails instead of the test crashing.
    EXPECT_EQ(cache().get<Customer>(u"createdCustomer"_s).value_or(Customer()).id, created.id);

    // A failed write: the form's customer stays, the message goes inside the save-failure sentence.
    m_statuses.clear();
    // The failure is set in the server's database for this collection, not in the wrapper, so the
    // error takes the whole way back through the repository.
    server().backend().databases().failNextWrite(backend_ids::collection::kCustomersAndSuppliers);
    bloc->add(add_customer::EditCustomer{.customer = created.copyWith({.lastName = u"Schulz"_s}), .withJob = false});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    // Without the override the view puts the message into its own save sentence; with it, the
    // message stands alone.
    EXPECT_FALSE(bloc->state().messageOverride);
    EXPECT_EQ(bloc->state().customer->lastName, u"Muster"_s);

    // Saving again works: loading, the stored customer for the form, and 100 ms later the report.
    m_statuses.clear();
    m_times.clear();
    bloc->add(add_customer::EditCustomer{.customer = created.copyWith({.lastName = u"Schulz"_s}), .withJob = true});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::initial, S::savedCreate}));
    // The pause lies between the second and third entry. A timer 5 % early fires after 95 ms, and
    // 90 leaves room for rounding both readings.
    ASSERT_EQ(m_times.size(), 3);
    // Qt's default timers may fire up to 5 % early, and the clock reads whole milliseconds.
    EXPECT_GE(m_times[2] - m_times[1], 90);
    EXPECT_EQ(bloc->state().customer->lastName, u"Schulz"_s);
    EXPECT_FALSE(bloc->state().messageOverride);
    // Asks the server, since the state alone would not prove that the write arrived.
    EXPECT_EQ(await(m_customers->real().getCustomerById(created.id)).lastName, u"Schulz"_s);
}

TEST_F(AddCustomerTest, DeletingReportsTheOutcomeAndALinkedCustomerSaysWhy)
{
    const Customer plain = stored(u"Erika"_s, u"Muster"_s);
    auto bloc = editor({.customer = plain});

    // Makes one request fail, namely the deletion added next; the second attempt below goes
    // through without resetting anything.
    m_customers->failNext = true;
    bloc->add(add_customer::DeleteCustomer{.customer = plain});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    EXPECT_TRUE(bloc->state().messageOverride);
    // Only the beginning is compared, as the brackets hold the text of the underlying error.
    EXPECT_TRUE(bloc->state().message->startsWith(u"Der Kunde konnte nicht gelöscht werden ("_s));
    EXPECT_EQ(await(m_customers->real().getCustomerById(plain.id)).id, plain.id) << "still there";

    m_statuses.clear();
    bloc->add(add_customer::DeleteCustomer{.customer = plain});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::deleted}));
    // The test has stored one customer so far, so an empty list proves that this one is gone.
    EXPECT_EQ(await(m_customers->real().listCustomers(0, false)).second.size(), 0);

    // A customer linked to the accounting service, even with an empty contact id, is not deleted here.
    Customer linked = stored(u"Hans"_s, u"Kranich"_s);
    // The link is set on the local copy only. The editor decides by the customer it is given, so
    // the stored record need not change.
    linked.lexContactId = u""_s;
    auto other = editor({.customer = linked});
    m_statuses.clear();
    other->add(add_customer::DeleteCustomer{.customer = linked});
    settle(other);
    // No loading comes before the error: the refusal happens before any request is made.
    EXPECT_EQ(m_statuses, (QList<S>{S::error}));
    EXPECT_EQ(other->state().message, add_customer::kLinkedNotDeleted);
    EXPECT_EQ(await(m_customers->real().getCustomerById(linked.id)).id, linked.id);
}

// A linked customer's contact cannot be opened while the shop is not connected to the accounting service: the
// editor says so instead of failing silently.
TEST_F(AddCustomerTest, OpeningTheContactOfAShopNotConnectedSaysSo)
{
    Customer linked = stored(u"Hans"_s, u"Kranich"_s);
    linked.lexContactId = u"kontakt-1"_s;
    // The editor works on the fixture's default repository, and this test never calls connect(),
    // so there is no connection through which the contact could be opened.
    auto bloc = editor({.customer = linked});
    m_statuses.clear();
    bloc->add(add_customer::OpenCustomerInLexoffice{});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::error}));
    EXPECT_EQ(bloc->state().message, add_customer::kNotConnected);
}

TEST_F(AddCustomerTest, HistoryLoadsOnceAndFollowsTheOffsetRule)
{
    const Customer customer = stored(u"Erika"_s, u"Muster"_s);
    AppwriteJobRepository jobs(scope());
    const Store store = shop();
    Job job;
    job.manufacturer = u"Apple"_s;
    job.modell = u"iPhone 13"_s;
    // Three jobs fill less than one page, so the length of the loaded list and the total count
    // must agree.
    for (int i = 0; i < 3; ++i)
        await(jobs.createJob(job, customer, std::nullopt, u"Lena"_s, store));

    auto bloc = editor({.customer = customer});
    bloc->add(add_customer::ToggleCustomerJobHistorie{});
    settle(bloc);
    // The first toggle reports loaded for opening the list, then loading and loaded for fetching
    // the first page. Later toggles report only the one loaded.
    EXPECT_EQ(m_statuses, (QList<S>{S::loaded, S::loading, S::loaded}));
    ASSERT_TRUE(bloc->state().customerJobHistorie);
    EXPECT_EQ(bloc->state().customerJobHistorie->size(), 3);
    EXPECT_EQ(bloc->state().documentCount, 3);

    // Closing and opening again shows the page loaded before, without a request.
    m_statuses.clear();
    bloc->add(add_customer::ToggleCustomerJobHistorie{});
    bloc->add(add_customer::ToggleCustomerJobHistorie{});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loaded, S::loaded})) << "no loading: nothing was asked";
    EXPECT_TRUE(bloc->state().showHistory);

    // A negative offset goes back to 0, and so does 25 with only three jobs. The offset is not
    // simply capped at the number of jobs, though: 10 also lies beyond the third job and is kept.
    for (const auto &[requested, loaded] : {std::pair{-25, 0}, std::pair{25, 0}, std::pair{10, 10}}) {
        bloc->add(add_customer::LoadCustomerJobHistorie{.offset = requested});
        settle(bloc);
        EXPECT_EQ(bloc->state().offset, loaded) << requested;
    }
}

TEST_F(AddCustomerTest, AFailureLoadingTheParentsIsShownAsItStands)
{
    const Customer parentA = stored(u"Anna"_s, u"Alpha"_s);
    const Customer parentB = stored(u"Bernd"_s, u"Beta"_s);
    Customer child = person(u"Carl"_s, u"Kind"_s);
    // The unknown id stands between two real ones, so the test also shows that the parents after a
    // gap are still loaded and keep their order.
    child.parentCustomers = {parentA.id, u"gibt-es-nicht"_s, parentB.id};
    // The result replaces the local child because the editor needs the id the server gave it.
    child = await(m_customers->real().createCustomer(child));

    auto bloc = editor({.customer = child});
    bloc->add(add_customer::InitializeCustomer{});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, S::initial);
    ASSERT_EQ(bloc->state().parents.size(), 2) << "a parent that is gone is left out";
    EXPECT_EQ(bloc->state().parents[1].id, parentB.id);

    // Toggling one parent twice leaves the list as it was; a save stores the ids.
    bloc->add(add_customer::ToggleParentCustomer{.customer = parentA});
    bloc->add(add_customer::ToggleParentCustomer{.customer = parentA});
    settle(bloc);
    EXPECT_EQ(bloc->state().parents.size(), 2);
    // Starting from Anna, Bernd, the first toggle leaves Bernd and the second appends Anna, which
    // gives Bernd, Anna.
    EXPECT_EQ(bloc->state().parents[0].id, parentB.id) << "toggled back in at the end";
    // Takes Bernd out again, so Anna alone is left for the save.
    bloc->add(add_customer::ToggleParentCustomer{.customer = parentB});
    settle(bloc);
    CustomerFormFields fields{.number = child.number, .firstName = child.firstName, .lastName = child.lastName};
    // The form has no field for parents; customerFromForm takes their ids from the state, so the
    // toggles reach the server only by this way.
    bloc->add(add_customer::EditCustomer{.customer = customerFromForm(fields, bloc->state())});
    settle(bloc);
    EXPECT_EQ(await(m_customers->real().getCustomerById(child.id)).parentCustomers, QStringList{parentA.id});

    // A second editor gets the child as it was before the save, still with three parent ids, so it
    // has something to load when the failure strikes.
    auto failing = editor({.customer = child});
    m_customers->failNext = true;
    failing->add(add_customer::InitializeCustomer{});
    settle(failing);
    // A missing parent is skipped, but a failed request ends the whole load with an error.
    // Otherwise a save could drop parents that merely could not be read.
    EXPECT_EQ(failing->state().status, S::error);
    EXPECT_TRUE(failing->state().messageOverride);
    EXPECT_TRUE(failing->state().message->startsWith(u"Fehler beim Laden der Übergeordneten Kunden ("_s));
    EXPECT_TRUE(failing->state().message->endsWith(u")"_s));
}

// Goes through three steps on one customer: the first registration, a changed password, and a
// resend. The number of received mails tells after each step whether one was sent.
TEST_F(AddCustomerTest, BusinessRegistrationMailsTheAccessDataOnceAndResendsOnRequest)
{
    Customer customer = stored(u"Erika"_s, u"Muster"_s);
    const Store store = shop();
    auto bloc = editor({.customer = customer});

    const QString password = generateAccessPassword();
    bloc->add(add_customer::RegisterB2BCustomer{.store = store, .email = u"erika@example.org"_s, .code = password});
    settle(bloc);
    // The registration is stored before the mail goes out, hence two rounds of loading. If the
    // mail fails, the access data are already valid.
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::saved, S::loading, S::sentEmail}));
    const Customer registered = await(m_customers->real().getCustomerById(customer.id));
    EXPECT_EQ(registered.email, u"erika@example.org"_s) << "the address of the field, also when not saved yet";
    ASSERT_TRUE(registered.code.has_value());
    EXPECT_NE(*registered.code, password) << "only the hash is stored";
    // The hash is salted, so hashing the password again would give another text; only
    // verifyAccessPassword can compare the two.
    EXPECT_TRUE(verifyAccessPassword(password, *registered.code));
    // Waiting with ASSERT makes sure that first() below finds a mail in the list.
    ASSERT_TRUE(waitUntil([&] { return s_smtp->received().size() == 1; }));
    const ReceivedMail welcome = s_smtp->received().first();
    EXPECT_EQ(welcome.rcptTos, QStringList{u"erika@example.org"_s});
    EXPECT_EQ(welcome.header(u"Subject"_s), u"Registrierung als Geschäftskunde"_s);
    EXPECT_TRUE(welcome.htmlBody().contains(password));

    // A new password for a registered customer is stored without a mail; the resend button mails it.
    m_statuses.clear();
    // The customer has a password by now, which is what tells this change from a first
    // registration.
    const QString changed = generateAccessPassword();
    bloc->add(add_customer::RegisterB2BCustomer{.store = store, .email = u"erika@example.org"_s, .code = changed});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::saved}));
    EXPECT_TRUE(verifyAccessPassword(changed, *await(m_customers->real().getCustomerById(customer.id)).code));
    // Still the one mail from the first registration.
    EXPECT_EQ(s_smtp->received().size(), 1);
    // Sending again: only the hash of the password is known, so the customer gets a new one, stored first.
    bloc->add(add_customer::SendWelcomeEmail{.store = store});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, S::sentEmail);
    ASSERT_TRUE(waitUntil([&] { return s_smtp->received().size() == 2; }));
    const QString mailed = s_smtp->received().last().htmlBody();
    EXPECT_FALSE(mailed.contains(changed));
    // From here on this name hides the fixture's function stored() within the test.
    const QString stored = *await(m_customers->real().getCustomerById(customer.id)).code;
    EXPECT_FALSE(verifyAccessPassword(changed, stored));
    // Reads the new password out of the mail, the only place where the test can find it. The
    // pattern takes letters and digits, which covers all that generateAccessPassword produces.
    const QRegularExpressionMatch line = QRegularExpression(u"Passwort: ([A-Za-z0-9]+)"_s).match(mailed);
    ASSERT_TRUE(line.hasMatch()) << mailed.toStdString();
    EXPECT_TRUE(verifyAccessPassword(line.captured(1), stored));
}

TEST_F(AddCustomerTest, AFailedWelcomeMailKeepsTheRegistrationAndSaysWhy)
{
    const Customer customer = stored(u"Erika"_s, u"Muster"_s);
    // Built by hand because editor() offers no way to swap the mail function. The bloc therefore
    // has to be put into m_blocs here, and since nobody subscribes to it, the test looks at its
    // state instead of the log.
    AddCustomerDependencies deps = dependencies();
    mail::MailSettings wrong = mailSettings();
    // The mail server knows another password for this sender, so signing in fails and no mail is
    // accepted.
    wrong.senderPassword = u"falsch"_s;
    deps.sendWelcomeMail = [wrong](Customer c, Store s) {
        return mail::sendB2BEmail(wrong, std::move(c), std::move(s), std::nullopt);
    };
    auto bloc = std::make_shared<AddCustomerBloc>(deps, AddCustomerOptions{.customer = customer});
    m_blocs << bloc;
    const QString password = generateAccessPassword();
    bloc->add(add_customer::RegisterB2BCustomer{.store = shop(), .email = u"erika@example.org"_s, .code = password});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, S::error);
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_TRUE(bloc->state().message->startsWith(u"Fehler beim Versenden der Willkommens-E-Mail ("_s));
    // The failed mail does not undo the registration: the hash on the server already fits the new
    // password.
    EXPECT_TRUE(verifyAccessPassword(password, *await(m_customers->real().getCustomerById(customer.id)).code));
    EXPECT_EQ(bloc->state().unsentPassword, password) << "the clerk is the customer's only way to it now";

    // Sending again makes a new password; when that mail fails too, the clerk gets the new one, which is stored.
    bloc->add(add_customer::SendWelcomeEmail{.store = shop()});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, S::error);
    ASSERT_TRUE(bloc->state().unsentPassword.has_value());
    EXPECT_NE(*bloc->state().unsentPassword, password);
    // Copied out of the state, because the next registration attempt clears unsentPassword.
    const QString resent = *bloc->state().unsentPassword;
    EXPECT_TRUE(verifyAccessPassword(resent, *await(m_customers->real().getCustomerById(customer.id)).code));

    // A password shorter than ten characters is refused before anything is stored.
    bloc->add(
        add_customer::RegisterB2BCustomer{.store = shop(), .email = u"erika@example.org"_s, .code = u"123456789"_s});
    settle(bloc);
    // The password has nine characters, one short of the limit, so this checks the very edge.
    EXPECT_EQ(bloc->state().status, S::error);
    EXPECT_EQ(bloc->state().message, u"Das Passwort muss mindestens 10 Zeichen lang sein"_s);
    EXPECT_FALSE(bloc->state().unsentPassword) << "shown once, and nothing new was stored";
    // The refused attempt must leave the hash alone: the password from the resend still has to
    // work.
    EXPECT_TRUE(verifyAccessPassword(resent, *await(m_customers->real().getCustomerById(customer.id)).code));
}

// A kiosk signs a business customer in through the back-office function: the password is checked on the
// server, never sent back, and guessing is stopped after five failures for one address.
TEST_F(AddCustomerTest, TheServerChecksTheBusinessPasswordAndStopsGuessing)
{
    const Customer customer = stored(u"Erika"_s, u"Muster"_s);
    auto bloc = editor({.customer = customer});
    const QString password = generateAccessPassword();
    bloc->add(add_customer::RegisterB2BCustomer{.store = shop(), .email = u"erika@example.org"_s, .code = password});
    settle(bloc);

    // Sends the request as a kiosk would and gives back the answer. A wrong password comes back as
    // an answer whose customer is null; being locked out arrives as a UserMessage exception
    // instead.
    const auto check = [&](const QString &email, const QString &given) {
        Json body = Json::object();
        body["storeID"] = storeOf().storeId.toStdString();
        body["action"] = "matchB2BCustomer";
        body["email"] = email.toStdString();
        body["password"] = given.toStdString();
        return await(runBackOffice(scope(), body));
    };
    const Json signedIn = check(u"erika@example.org"_s, password);
    ASSERT_TRUE(signedIn["customer"].is_object());
    EXPECT_EQ(signedIn["customer"]["$id"], customer.id.toStdString());
    EXPECT_FALSE(signedIn["customer"].contains("code")) << "the password never leaves the server";

    // Near misses and an empty password: one character less, one more, and all letters in
    // capitals, which shows that case counts.
    for (const QString &wrong : {password.left(password.size() - 1), password + u"x"_s, u""_s, password.toUpper()}) {
        // A random password without small letters is equal to its capital form, and would then be
        // the right one.
        if (wrong == password)
            continue;
        EXPECT_TRUE(check(u"erika@example.org"_s, wrong)["customer"].is_null()) << wrong.toStdString();
    }
    EXPECT_TRUE(check(u"niemand@example.org"_s, password)["customer"].is_null());

    // Five failures for the address: even the right password is refused for now.
    for (int i = 0; i < 5; ++i) {
        // The wrong passwords tried above were for the same address, so the lock may already close
        // within these rounds. The exception is swallowed for that reason.
        try {
            check(u"erika@example.org"_s, u"geraten-%1"_s.arg(i));
        } catch (const UserMessage &) { }
    }
    // Stays empty if the call does not throw, so the comparison below also fails when the right
    // password is let in.
    QString refusal;
    try {
        check(u"erika@example.org"_s, password);
    } catch (const UserMessage &message) {
        refusal = message.message();
    }
    EXPECT_EQ(refusal, u"Zu viele Anmeldeversuche. Bitte versuchen Sie es später erneut."_s);
}

TEST(AccessPassword, StoredOnlyAsASaltedHash)
{
    const QString password = u"Kranich-2024"_s;
    const QString first = hashAccessPassword(password);
    const QString second = hashAccessPassword(password);
    EXPECT_NE(first, second) << "a salt of its own each time";
    EXPECT_FALSE(first.contains(password));
    EXPECT_TRUE(isHashedAccessPassword(first));
    struct Case
    {
        QString given;
        QString stored;
        bool accepted;
    };
    // A stored text that is no hash is compared as plain text, so old records go on working, but
    // an empty one never matches, whatever is typed. The last two entries have the prefix of a
    // hash with 0 or a letter in the second field, and must be refused without an error.
    const Case cases[] = {
        {password, first, true},
        {password, second, true},
        {u"kranich-2024"_s, first, false},
        {password + u" "_s, first, false},
        {u""_s, first, false},
        {password, u""_s, false},
        {u"alt-gespeichert"_s, u"alt-gespeichert"_s, true}, // a record from before hashing
        {u"alt-gespeichert"_s, u"alt-gespeichert2"_s, false},
        {password, u"pbkdf2-sha256$0$AAAA$AAAA"_s, false},
        {password, u"pbkdf2-sha256$x$AAAA$AAAA"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyAccessPassword(c.given, c.stored), c.accepted)
            << c.given.toStdString() << " / " << c.stored.toStdString();
}

// Draws 200 passwords and checks each for length and alphabet, then all of them for repeats.
TEST(AccessPassword, LongRandomAndReadable)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString password = generateAccessPassword();
        EXPECT_GE(password.size(), 10);
        // The pattern leaves out the digits 0 and 1; the next line excludes the letters O and l,
        // which are easily taken for them.
        EXPECT_TRUE(QRegularExpression(u"^[A-Za-z2-9]+$"_s).match(password).hasMatch()) << password.toStdString();
        EXPECT_FALSE(password.contains(u'0') || password.contains(u'O') || password.contains(u'l'));
        seen.insert(password);
    }
    // A set keeps equal entries once, so 200 entries mean that no password came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(AddCustomerTest, TheAccountingContactIsComparedAndTakenOver)
{
    // The order matters: the connection is made on the partner repository, the contacts need both,
    // and the customer repository needs the contacts. Only an editor given this last repository
    // can reach the accounting service.
    auto partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
    const PartnerConnection connection = connect(*partners);
    // The function given here receives the address to open, so the test can look at it in m_opened
    // and no browser starts.
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(
        partners, connection, [this](const QUrl &url) { m_opened.append(url); });
    auto connected = std::make_shared<AppwriteCustomerRepository>(scope(), contacts);

    // The shop's customer was never linked; the contact at the service differs in the salutation.
    Customer customer = stored(u"Erika"_s, u"Muster"_s);
    customer.anrede = u"Frau"_s;
    customer.firm = u"Muster GmbH"_s;
    customer.code = u"geheim-123"_s;
    customer = await(m_customers->real().updateCustomer(customer));
    // The contact begins as a copy of the customer and then differs in two chosen fields. Every
    // other difference in the comparison comes from the service itself.
    Customer contactSide = customer;
    contactSide.anrede = std::nullopt;
    contactSide.street = u"Neuer Weg 5"_s;
    const QString contactId = service().addContact(lexoffice::contactJson(contactSide, false));

    auto bloc = editor({.customer = customer}, connected);
    // An id the service does not know. The error must leave the editor usable, as the next event
    // on the same bloc loads the real contact.
    bloc->add(add_customer::GetLexofficeCustomer{.contactId = u"1db63d7c-33e7-481a-8bb3-663a4011eeef"_s});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, S::error);
    EXPECT_EQ(bloc->state().message,
              u"Fehler beim Laden des Lexware Office Kontakts (Kontakt konnte nicht gefunden werden)"_s);

    bloc->add(add_customer::GetLexofficeCustomer{.contactId = contactId});
    settle(bloc);
    ASSERT_TRUE(bloc->state().lexofficeCustomer);
    const Customer contact = *bloc->state().lexofficeCustomer;
    const QList<ComparisonLine> lines = compareWithContact(contact, customer);
    // The checks below use fixed positions: 0 is the number, 1 the person, 2 the street.
    ASSERT_EQ(lines.size(), 7);
    QList<bool> equal;
    for (const ComparisonLine &line : lines)
        equal << line.equal;
    EXPECT_EQ(equal, (QList<bool>{false, false, false, true, true, true, true}))
        << "number (the service numbers its own), person (salutation), street differ";
    // The missing salutation leaves no gap in the contact's line: the name follows directly after
    // the label.
    EXPECT_EQ(lines[1].customer, u"Person: Frau Erika Muster"_s);
    EXPECT_EQ(lines[1].contact, u"Person: Erika Muster"_s);

    // Taking over links the customer and keeps firm, category, notice and business password.
    bloc->add(add_customer::EditCustomer{.customer = takeOverContact(*bloc->state().customer, contact)});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, S::saved);
    EXPECT_FALSE(bloc->state().lexofficeCustomer) << "a save clears the comparison";
    const Customer linked = await(m_customers->real().getCustomerById(customer.id));
    EXPECT_EQ(linked.lexContactId, contactId);
    EXPECT_EQ(linked.street, u"Neuer Weg 5"_s);
    EXPECT_EQ(linked.firm, u"Muster GmbH"_s);
    EXPECT_EQ(linked.code, u"geheim-123"_s);
    // The number comes from the contact as well, so afterwards both sides carry the one the
    // service gave out.
    EXPECT_EQ(linked.number, contact.number);

    bloc->add(add_customer::OpenCustomerInLexoffice{});
    settle(bloc);
    ASSERT_FALSE(m_opened.isEmpty());
    // The customer is linked only since the save above, so the address proves that the editor uses
    // the stored link and not the one it was opened with.
    EXPECT_TRUE(m_opened.last().toString().endsWith(u"/contacts/"_s + contactId));
}

// The synchronisation dialog on screen: the comparison in two coloured columns, and the take-over.
TEST_F(AddCustomerTest, SyncDialogShowsTheComparisonAndTakesTheContactOver)
{
    auto partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
    const PartnerConnection connection = connect(*partners);
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(partners, connection);
    auto connected = std::make_shared<AppwriteCustomerRepository>(scope(), contacts);
    const Customer customer = stored(u"Erika"_s, u"Muster"_s);
    Customer contactSide = customer;
    contactSide.city = u"Potsdam"_s;
    const QString contactId = service().addContact(lexoffice::contactJson(contactSide, false));

    auto bloc = editor({.customer = customer}, connected);
    AddCustomerScreen screen(bloc, {.accountingConnected = true});
    screen.resize(1100, 900);
    screen.show();
    // isHidden() asks for the widget's own flag, unlike isVisible(), which also depends on its
    // parents being shown.
    EXPECT_FALSE(screen.syncButton()->isHidden());
    EXPECT_TRUE(screen.openAccountingButton()->isHidden()) << "not linked yet";
    QTest::mouseClick(screen.syncButton(), Qt::LeftButton);
    DialogWindow *dialog = nullptr;
    // The dialog is a window of its own and not a child of the screen, so it has to be looked up
    // among the application's top-level widgets. Waiting gives it time to appear.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<DialogWindow *>(widget); window && window->isVisible())
                dialog = window;
        return dialog != nullptr;
    }));
    // The parts of the dialog are found by object name; renaming one there gives a null pointer
    // here.
    auto *id = dialog->findChild<CustomTextField *>(u"contactId"_s);
    // An unlinked customer has no contact id to fill in, so the test types it.
    EXPECT_TRUE(id->text().isEmpty());
    id->setText(contactId);
    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"load"_s), Qt::LeftButton);
    // Being idle is not enough: the bloc is idle before the click has any effect too. Only the
    // loaded contact shows that the work is done.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().lexofficeCustomer.has_value(); }));
    const QList<QLabel *> contactLines = dialog->findChildren<QLabel *>(u"contactLine"_s);
    const QList<QLabel *> customerLines = dialog->findChildren<QLabel *>(u"customerLine"_s);
    // ASSERT and not EXPECT, because the lines below read fixed positions of both lists.
    ASSERT_EQ(contactLines.size(), 7);
    ASSERT_EQ(customerLines.size(), 7);
    EXPECT_EQ(contactLines[3]->text(), u"Ort: 10115 Potsdam"_s);
    // The colour itself is not examined; the property "equal" stands for it and has to agree in
    // both columns.
    EXPECT_FALSE(contactLines[3]->property("equal").toBool());
    EXPECT_FALSE(customerLines[3]->property("equal").toBool()) << "red on both sides alike";
    EXPECT_TRUE(contactLines[2]->property("equal").toBool());

    QTest::mouseClick(dialog->findChild<ContainerIconButton *>(u"take"_s), Qt::LeftButton);
    // The status tells the finished save from the idle moment before it.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == S::saved; }));
    const Customer linked = await(m_customers->real().getCustomerById(customer.id));
    EXPECT_EQ(linked.city, u"Potsdam"_s);
    EXPECT_EQ(linked.lexContactId, contactId);
    // The button was hidden at the start; it has to appear on the open screen as soon as the link
    // is saved, without reopening.
    EXPECT_FALSE(screen.openAccountingButton()->isHidden());
    EXPECT_TRUE(screen.deleteAction()->isHidden()) << "a linked customer of a connected shop is deleted there";
}

TEST(CustomerStatisticsFile, RowsQuotingAndTheByteOrderMark)
{
    // Some amounts are written as 0 and others as 0.0; in the table both have to come out as
    // "0.0", while counts stay whole numbers.
    const Json statistics = Json::parse(R"({
        "released": {"manufacturer": 2, "others": 1}, "arrived": {"manufacturer": 1, "others": 0},
        "process": {"repaired": {"manufacturer": 1, "others": 0}, "exchanged": {"manufacturer": 0, "others": 0}},
        "income_repaired": {"manufacturer": {"gross": 149.99, "net": 126.04}, "others": {"gross": 12.5, "net": 0.0}},
        "income_exchanged": {"manufacturer": {"gross": 0.0, "net": 0.0}, "others": {"gross": 0, "net": 0}},
        "job_numbers_released": {"manufacturer": ["1001", "1002"], "others": ["1003"]},
        "job_numbers_arrived": {"manufacturer": ["1001"], "others": []}})");
    const CsvRows rows = customerStatisticsRows(statistics, u"Apfel; Birne"_s);
    // Four rows for the table, then four blocks of job numbers, each with a blank row, a title and
    // its numbers: 4 + 4 + 3 + 3 + 2 = 16 rows.
    ASSERT_EQ(rows.size(), 4 + (2 + 2) + (2 + 1) + (2 + 1) + 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i].size(), 16);
    const QString csv = toCsv(rows);
    const QStringList lines = csv.split(u"\r\n"_s);
    // The name contains the separator, so it is quoted wherever it stands; plain cells are not.
    EXPECT_EQ(lines[1],
              u"\"Apfel; Birne\";Andere;\"Apfel; Birne\";Andere;Repariert;;Ausgetauscht;;"
              u"\"Apfel; Birne\";;Andere;;\"Apfel; Birne\";;Andere;"_s);
    // Eight counts come first: released, arrived, repaired and exchanged, each for the
    // manufacturer and then the others. Eight amounts follow, gross before net: 149.99 and 126.04
    // for the manufacturer's repairs, then 12.5 and 0.0 for the others.
    EXPECT_EQ(lines[3], u"2;1;1;0;1;0;0;0;149.99;126.04;12.5;0.0;0.0;0.0;0.0;0.0"_s);
    EXPECT_EQ(lines.mid(4, 4), (QStringList{u""_s, u"\"Aufträge Apfel; Birne (Freigaben)\";"_s, u"1001"_s, u"1002"_s}));
    // The last block has its blank row at 14 and its title at 15. What follows is the empty rest
    // after the final line break.
    EXPECT_EQ(lines[15], u"Aufträge Andere (Eingänge);"_s);
    EXPECT_EQ(lines[16], u""_s) << "the last block has no numbers";

    // The byte order mark stands in front of the text as three bytes and marks it as UTF-8; the ä
    // of "Eingänge" then takes the two bytes checked below.
    const QByteArray bytes = customerStatisticsBytes(rows);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("Eing\xC3\xA4nge"));

    // Numbers are outside text: nothing leads out of the folder.
    const QDate day(2025, 3, 5);
    struct Case
    {
        QString number;
        QString name;
    };
    // Each dot and slash becomes an underscore: "../../" turns into six of them, and the slash
    // after "etc" into one more. An empty number is replaced by "Kunde", so the name never begins
    // with the bare suffix.
    const Case cases[] = {{u"1001"_s, u"1001_statistics_05_03_2025.csv"_s},
                          {u"../../etc/x"_s, u"______etc_x_statistics_05_03_2025.csv"_s},
                          {u"K/17"_s, u"K_17_statistics_05_03_2025.csv"_s},
                          {u""_s, u"Kunde_statistics_05_03_2025.csv"_s}};
    for (const Case &c : cases)
        EXPECT_EQ(customerStatisticsFileName(c.number, day), c.name);
}

TEST_F(AddCustomerTest, StatisticsCountEveryJobUpToTheEndOfThePickedDay)
{
    const Customer customer = stored(u"Erika"_s, u"Muster"_s);
    Customer child = person(u"Kai"_s, u"Kind"_s);
    // Makes the customer the parent of the child, whose job must then turn up in the parent's
    // statistics.
    child.parentCustomers = {customer.id};
    child = await(m_customers->real().createCustomer(child));
    AppwriteJobRepository jobs(scope());
    const Store store = shop();
    Job apple;
    apple.manufacturer = u"Apple"_s;
    Job other;
    other.manufacturer = u"Samsung"_s;
    // Two Apple jobs, one of them the child's, and one Samsung job: with Apple as the chosen
    // manufacturer this has to give 2 and 1.
    const Job first = await(jobs.createJob(apple, customer, std::nullopt, u"Lena"_s, store));
    await(jobs.createJob(other, customer, std::nullopt, u"Lena"_s, store));
    const Job childJob = await(jobs.createJob(apple, child, std::nullopt, u"Lena"_s, store));

    auto bloc = editor({.customer = customer});
    Manufacturer manufacturer;
    manufacturer.manufacturer = u"Apple"_s;
    // The period ends on today as the date picker gives it: at midnight. Today's jobs still count.
    const QDate today = Clock::today();
    // The period starts at yesterday's midnight. Empty statuses and errors narrow nothing down, so
    // all three jobs remain in the count.
    bloc->add(add_customer::GenerateStatistics{.start = Clock::startOfDay(today.addDays(-1)),
                                               .end = Clock::startOfDay(today),
                                               .statuses = {},
                                               .error = {},
                                               .manufacturer = manufacturer});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, S::createdStats) << bloc->state().message.value_or(QString()).toStdString();
    // The name is put together from the same number and day as in the bloc. A run across midnight
    // would look for another file.
    QFile file(QDir(AppPaths::downloads()).filePath(customerStatisticsFileName(customer.number, today)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the byte order mark, which would otherwise stick to the first cell.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    // Row 3 holds the figures: 2 for Apple and 1 for the others in front. Only the beginning is
    // compared, up to the first amount.
    EXPECT_TRUE(lines[3].startsWith(u"2;1;0;0;0;0;0;0;0.0;"_s)) << lines[3].toStdString();
    // Each job number has a line of its own in the blocks below the table, so the whole line can
    // be searched for.
    EXPECT_TRUE(lines.contains(first.number));
    EXPECT_TRUE(lines.contains(childJob.number)) << "the child customer's jobs count too";
}

} // namespace
