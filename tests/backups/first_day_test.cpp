// A shop made with create-shop, on its first day: through the first-run wizard to its first job and invoice, with
// the number ranges it chose there, the same name rules as its shop data page, no migration banner, and the kiosk
// PIN asked before the kiosk first opens.

#include "../app/shell_fixture.h"

#include "app/mail/job_mail.h"
#include "app/pages/customer_modes_pages.h"
#include "app/routes/first_run_routes.h"
#include "app/routes/job_documents.h"
#include "app/routes/outside_estimates.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/document_opener.h"
#include "features/home/screens/home_screen.h"
#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "features/kiosk/dialogs/exit_pin_dialog.h"
#include "features/kiosk/screens/kiosk_screen.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "features/settings/blocs/shop_data/shop_data_bloc.h"
#include "features/settings/screens/shop_data/shop_data_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/shop_basics.h"
#include "support/job_samples.h"
#include "support/screen_probes.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class FirstDayTest : public ShellTest
{
protected:
    // A shop as create-shop makes it, still in its first run, with its owner's scope.
    void makeNewShop(const QString &name)
    {
        static int shops = 0;
        ++shops;
        m_shop = server().createShop(name, u"erster-tag%1@first-day.example"_s.arg(shops), u"geheim-123"_s);
        m_scope = server().ownerScope(m_shop);
        m_stores = std::make_shared<AppwriteStoreRepository>(m_scope);
    }

    Store storedShop() { return await(m_stores->getStoreById(m_scope->storeId())); }

    std::unique_ptr<OnboardingPage> wizardOf(const Store &store)
    {
        auto files = std::make_shared<AppwriteFileHandlingRepository>(
            m_scope, AppwriteFileHandlingRepository::Polling{.interval = 50ms, .rounds = 600, .firstPause = 10ms});
        auto page = std::make_unique<OnboardingPage>(
            std::make_shared<OnboardingBloc>(files, m_stores, ShopBasicsRepositories::over(m_scope), store),
            [this] { m_closed = true; });
        page->resize(1100, 900);
        page->show();
        return page;
    }

    static void type(OnboardingPage &page, const QString &label, const QString &text)
    {
        CustomTextField *field = page.field(label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        // insert() is an edit as typing is, and takes umlauts, which QTest's key table refuses.
        field->lineEdit()->insert(text);
    }

    // Presses forward and waits for the step, until its own forward button is shown: a step's widgets are shown
    // by the event loop after it is drawn, and a click on a button not yet shown reaches nothing.
    static bool forwardTo(OnboardingPage &page, OnboardingStatus target)
    {
        QTest::mouseClick(page.forwardButton(), Qt::LeftButton);
        return waitUntil(
            [&] {
                return page.bloc()->state().status == target && !page.bloc()->state().loading &&
                    (!page.forwardButton() || page.forwardButton()->isVisible());
            },
            20000);
    }

    TestShop m_shop;
    std::shared_ptr<StoreScope> m_scope;
    std::shared_ptr<AppwriteStoreRepository> m_stores;
    bool m_closed = false;
};

TEST_F(FirstDayTest, AfterTheWizardTheShopSavesItsFirstJobAndInvoiceWithTheNumbersItChose)
{
    makeNewShop(u"Reparatur Sued"_s);
    const std::unique_ptr<OnboardingPage> wizard = wizardOf(storedShop());
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::generalLayout));
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::store));
    type(*wizard, u"Straße und Hausnummer"_s, u"Hauptstraße 5"_s);
    type(*wizard, u"Postleitzahl"_s, u"80331"_s);
    type(*wizard, u"Ort"_s, u"München"_s);
    type(*wizard, u"Telefonnummer"_s, u"089 123456"_s);
    // Typed with blanks around, as pasted from a letter of the tax office.
    type(*wizard, u"Steuernummer oder USt-IdNr."_s, u" 143/123/45678 "_s);
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::numbers));
    // The shop's counters as create-shop left them, offered as the next numbers.
    EXPECT_EQ(wizard->field(u"Auftragsnummer (nächster Auftrag)"_s)->text(), u"120001"_s);
    type(*wizard, u"Kundennummer (nächster Kunde)"_s, u"40001"_s);
    type(*wizard, u"Auftragsnummer (nächster Auftrag)"_s, u"500001"_s);
    type(*wizard, u"Rechnungsnummer (nächste Rechnung)"_s, u""_s);
    QTest::mouseClick(wizard->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->field(u"Rechnungsnummer (nächste Rechnung)"_s)->errorText(),
              u"Rechnungsnummer (nächste Rechnung) kann nicht leer sein"_s);
    EXPECT_EQ(wizard->bloc()->state().status, OnboardingStatus::numbers);
    type(*wizard, u"Rechnungsnummer (nächste Rechnung)"_s, u"900001"_s);
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::moreSettings));
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::selectDevicesToLoad));
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::selectErrorsToLoad));
    ASSERT_TRUE(forwardTo(*wizard, OnboardingStatus::finished));
    // Nothing of the wizard is written before "Fertig".
    EXPECT_EQ(await(m_stores->getNumbers()).value(u"jobNumber"_s), 120001);
    QTest::mouseClick(wizard->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_closed; }, 20000));
    ASSERT_TRUE(wizard->bloc()->state().storeWritten);
    const Store store = storedShop();
    EXPECT_FALSE(store.firstTime);
    // Every invoice of the shop names its tax number: the first one as well.
    EXPECT_EQ(store.taxNumber, u"143/123/45678"_s);
    const StoreNumbers numbers = await(m_stores->getNumbers());
    EXPECT_EQ(numbers.value(u"customerNumber"_s), 40001);
    EXPECT_EQ(numbers.value(u"vendorNumber"_s), 70000) << "the supplier range, not asked, was changed";

    // The job editor takes the shop's standard process and saves the first job under the chosen number.
    MyUser owner;
    owner.id = m_shop.ownerUserId;
    owner.email = m_shop.ownerEmail;
    auto opener = std::make_shared<DocumentOpener>();
    auto editor = std::make_shared<AddJobBloc>(AddJobBloc::Opening{.myUser = owner, .store = store},
                                               appwriteJobEditorRepositories(m_scope),
                                               AddJobServices{.notifier = createJobNotifier(m_scope),
                                                              .documents = std::make_shared<AppJobDocuments>(opener),
                                                              .outsideEstimates = createOutsideEstimates(m_scope)});
    editor->add(add_job::LoadData{});
    ASSERT_TRUE(waitUntil([&] { return editor->state().status == AddJobStatus::loaded; }, 15000))
        << editor->state().message.value_or(QString()).toStdString();
    ASSERT_TRUE(editor->state().process);
    EXPECT_EQ(editor->state().process->name, u"Auftragsabwicklung"_s);
    ASSERT_TRUE(editor->state().statusElement);
    const CounterIntake intake = storedIntake(m_scope, 89.0);
    const Customer &customer = intake.customer;
    // The clerk chooses the customer and the device in the form before saving.
    editor->add(add_job::ChangeData{.customer = customer, .device = intake.phone});
    Job job = intake.job;
    job.status = *editor->state().statusElement;
    job.statusId = editor->state().statusElement->id;
    editor->add(add_job::AddJob{.job = job, .customer = customer, .store = store, .worker = owner.toWorker(store.id)});
    ASSERT_TRUE(waitUntil([&] { return editor->state().job && !editor->state().job->id.isEmpty(); }, 15000))
        << editor->state().message.value_or(QString()).toStdString();
    const Job saved = *editor->state().job;
    EXPECT_EQ(saved.number, u"500001"_s);
    await(AddJobBloc::closeEditor(editor));

    // The invoice of that job is priced with the shop's tax rate and takes the chosen invoice number.
    AddInvoiceServices services{.customers = std::make_shared<AppwriteCustomerRepository>(m_scope),
                                .invoices = std::make_shared<AppwriteInvoiceRepository>(m_scope),
                                .jobs = std::make_shared<AppwriteJobRepository>(m_scope),
                                .parts = std::make_shared<AppwritePartRepository>(m_scope),
                                .store = m_stores,
                                .documents = nullptr}; // saved, never printed here
    auto invoice = std::make_shared<AddInvoiceBloc>(false, services, store);
    invoice->add(add_invoice::LoadTaxes{});
    ASSERT_TRUE(waitUntil([&] { return invoice->state().taxes.size() == 3; }, 15000))
        << invoice->state().message.value_or(QString()).toStdString();
    QList<double> rates;
    for (const Tax &tax : invoice->state().taxes)
        rates << tax.tax;
    std::sort(rates.begin(), rates.end());
    EXPECT_EQ(rates, (QList<double>{0.0, 7.0, 19.0}));
    InvoicePosition repair;
    repair.number = 1;
    repair.name = u"Displaytausch"_s;
    repair.count = 1;
    repair.b2c = 89.0;
    repair.b2b = 74.79;
    repair.tax = 19.0;
    invoice->add(add_invoice::LoadInvoiceById{
        .job = QList<Job>{saved}, .customer = customer, .invoicePositions = QList<InvoicePosition>{repair}});
    ASSERT_TRUE(waitUntil([&] { return invoice->state().status == AddInvoiceStatus::loaded; }, 15000))
        << invoice->state().message.value_or(QString()).toStdString();
    ASSERT_FALSE(invoice->state().positions.isEmpty());
    invoice->add(add_invoice::AddInvoice{.store = store});
    ASSERT_TRUE(waitUntil([&] { return invoice->state().invoice && invoice->state().invoice->id.size() > 0; }, 15000))
        << invoice->state().message.value_or(QString()).toStdString();
    EXPECT_EQ(invoice->state().invoice->invoiceNumber, u"900001"_s);
    invoice->close();
}

// The wizard refuses every name the shop data page refuses, and takes every name it takes.
TEST_F(FirstDayTest, TheWizardTakesTheShopNamesTheShopDataPageTakes)
{
    makeNewShop(u"Namensprobe"_s);
    const Store store = storedShop();
    const std::unique_ptr<OnboardingPage> wizard = wizardOf(store);
    wizard->bloc()->add(onboarding::MoveToScreen{OnboardingStatus::store});
    ASSERT_TRUE(waitUntil([&] { return wizard->field(u"Shop-Name"_s) != nullptr; }));
    ShopDataScreen shopData(makeShopDataBloc(m_stores, store));
    auto *pageName = shopData.findChild<CustomTextField *>(u"Shop-Name"_s);
    ASSERT_NE(pageName, nullptr);
    const QString refusal = u"Der Name enthält ungültige Zeichen. Gültige Zeichen sind: a-z A-Z 0-9 - _ @ und "
                            u"Leerzeichen"_s;
    const std::pair<QString, std::optional<QString>> cases[] = {{u"Reparatur Süd"_s, refusal},
                                                                {u"Handy.Doktor"_s, refusal},
                                                                {u"Müller, Meier"_s, refusal},
                                                                {u"Reparatur Sued"_s, std::nullopt},
                                                                {u"Werkstatt_1 @Nord-Ost"_s, std::nullopt}};
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        wizard->field(u"Shop-Name"_s)->setText(name);
        pageName->setText(name);
        EXPECT_EQ(wizard->field(u"Shop-Name"_s)->validate(), expected);
        EXPECT_EQ(pageName->validate(), expected);
    }
    // A refused name keeps the wizard on its step.
    type(*wizard, u"Shop-Name"_s, u"Reparatur Süd"_s);
    QTest::mouseClick(wizard->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->field(u"Shop-Name"_s)->errorText(), refusal);
    EXPECT_EQ(wizard->bloc()->state().status, OnboardingStatus::store);
}

TEST_F(FirstDayTest, ANewShopShowsNoMigrationBanner)
{
    const TestShop shop = createShop();
    startApplication();
    signInWithForm(shop.ownerEmail, shop.ownerPassword);
    HomeScreen *home = waitForPage<HomeScreen>(15000);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->state().store.has_value(); }));
    EXPECT_TRUE(storeBloc()->state().store->dataMigrated) << "a new shop has nothing to migrate";
    EXPECT_TRUE(home->migrationBanner()->isHidden());
}

class FirstKioskTest : public ShopPagesTest
{
protected:
    void SetUp() override
    {
        ShopPagesTest::SetUp();
        m_stack.setRoot(new QWidget);
        m_stack.resize(1200, 800);
        m_stack.show();
    }

    PageStack m_stack;
};

// A shop that never set its exit PIN sets it before the kiosk first opens, and leaves the kiosk with it.
TEST_F(FirstKioskTest, TheKioskAsksForTheShopsPinBeforeItFirstOpens)
{
    ASSERT_TRUE(m_store->state().store->addCustomerPin.isEmpty()) << "a new shop came with a PIN nobody chose";
    QCoro::Task<> open = openKiosk(m_stack.root(), context());
    ExitPinDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = openDialog() ? openDialog()->findChild<ExitPinDialog *>() : nullptr;
        return question != nullptr;
    })) << "the kiosk opened without a PIN to leave it by";
    QTest::keyClicks(question->pinField()->lineEdit(), u"2468"_s);
    QTest::keyClicks(question->repeatField()->lineEdit(), u"2486"_s);
    Q_EMIT question->saveRequested();
    EXPECT_EQ(question->repeatField()->errorText(), u"Die beiden Pins stimmen nicht überein"_s);
    if (const QString shots = qEnvironmentVariable("CORVALIND_KIOSK_SHOTS"); !shots.isEmpty()) {
        waitUntil([] { return false; }, 100); // the dialog fits itself to the message in a later turn
        openDialog()->grab().save(shots + u"/kiosk-pin-question.png"_s); // pictures only when asked for
    }
    EXPECT_EQ(qobject_cast<KioskScreen *>(m_stack.top()), nullptr);
    question->repeatField()->setText(u"2468"_s);
    Q_EMIT question->saveRequested();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KioskScreen *>(m_stack.top()) != nullptr; }, 15000));
    EXPECT_EQ(await(AppwriteStoreRepository(scope()).getStoreById(m_shop.storeId)).addCustomerPin, u"2468"_s);
    auto *kiosk = qobject_cast<KioskScreen *>(m_stack.top());
    EXPECT_FALSE(kiosk->leaveWith(u"1357"_s));
    EXPECT_TRUE(kiosk->leaveWith(u"2468"_s));
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
}

} // namespace
