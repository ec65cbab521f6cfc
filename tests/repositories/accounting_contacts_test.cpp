#include "accounting_fixture.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"

#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/lexoffice/contact_json.h"
#include "repositories/lexoffice/lex_customer_handler.h"
#include "support/qt_printers.h"

#include <QTimeZone>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lexoffice::LexCustomerHandler;
using testing::AccountingStandIn;
using testing::AccountingTest;
using testing::await;
using testing::messageOf;

// A private person with no firm, landline or version set, so a test changes just the field it is
// about. The case table below compares these literals, such as zip 24103 and the mobile number.
Customer sampleCustomer()
{
    Customer customer = Customer::empty();
    customer.anrede = u"Frau"_s;
    customer.firstName = u"Jördis"_s;
    customer.lastName = u"Kranich"_s;
    customer.street = u"Mühlenweg 4"_s;
    customer.plz = u"24103"_s;
    customer.city = u"Kiel"_s;
    customer.email = u"joerdis@kranich.example"_s;
    customer.mobile = u"0171 555"_s;
    customer.category = u"Kunde"_s;
    return customer;
}

// The contact sent for a customer, case by case: company or person, roles, and the null rules.
TEST(AccountingContactJson, SendsTheShapeTheServiceExpects)
{
    // Each row edits a fresh sample, builds the contact and looks up one JSON path. A null
    // expectation means the key must be present and hold null: at() with a JSON pointer throws on
    // a missing key, so leaving the key out fails the row too.
    struct Case
    {
        const char *name;
        // Left empty where the sample already fits; calling an empty std::function throws, hence
        // the check in the loop.
        std::function<void(Customer &)> change;
        // Passed separately from the customer, so a row has to keep it in step with firm: true
        // exactly where a firm is set.
        bool company;
        const char *path; // a JSON pointer into the sent contact
        Json expected;
    } cases[] = {
        {"person", {}, false, "/person/lastName", "Kranich"},
        {"person has no company", {}, false, "/company", nullptr},
        {"company carries the person", [](Customer &c) { c.firm = u"Kranich GmbH"_s; }, true,
         "/company/contactPersons/0/phoneNumber", "0171 555"},
        {"company e-mail", [](Customer &c) { c.firm = u"Kranich GmbH"_s; }, true,
         "/company/contactPersons/0/emailAddress", "joerdis@kranich.example"},
        {"company has no person", [](Customer &c) { c.firm = u"Kranich GmbH"_s; }, true, "/person", nullptr},
        {"company without last name has no contact person",
         [](Customer &c) {
             c.firm = u"Kranich GmbH"_s;
             // Without a last name the whole contactPersons value becomes null, rather than a list
             // holding a nameless entry.
             c.lastName.clear();
         },
         true, "/company/contactPersons", nullptr},
        {"customer role", {}, false, "/roles/customer", Json::object()},
        {"no vendor role", {}, false, "/roles/vendor", nullptr},
        {"supplier is vendor", [](Customer &c) { c.category = u"Lieferant"_s; }, false, "/roles/vendor",
         Json::object()},
        {"supplier is no customer", [](Customer &c) { c.category = u"Lieferant"_s; }, false, "/roles/customer",
         nullptr},
        {"no e-mail", [](Customer &c) { c.email = u""_s; }, false, "/emailAddresses", nullptr},
        {"landline only: no mobile",
         [](Customer &c) {
             // The sample has a mobile number, so it must go before the landline stands alone.
             // phoneNumbers then stays an object with a null mobile entry, whereas having neither
             // number makes phoneNumbers itself null.
             c.mobile.reset();
             c.telephone = u"0431 12"_s;
         },
         false, "/phoneNumbers/mobile", nullptr},
        {"landline only: private",
         [](Customer &c) {
             c.mobile.reset();
             c.telephone = u"0431 12"_s;
         },
         false, "/phoneNumbers/private/0", "0431 12"},
        {"no phones", [](Customer &c) { c.mobile.reset(); }, false, "/phoneNumbers", nullptr},
        {"no version sends 0", {}, false, "/version", 0},
        {"version kept", [](Customer &c) { c.version = 7; }, false, "/version", 7},
        {"address in both lists", {}, false, "/addresses/shipping/0/zip", "24103"},
        {"country", {}, false, "/addresses/billing/0/countryCode", "DE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Customer customer = sampleCustomer();
        if (c.change)
            c.change(customer);
        const Json sent = lexoffice::contactJson(customer, c.company);
        EXPECT_EQ(sent.at(Json::json_pointer(c.path)), c.expected) << sent.dump();
        // The service assigns the number, so no row may send one at the top level.
        EXPECT_FALSE(sent.contains("number"));
    }
}

TEST(AccountingContactJson, ReadsContactsOfEveryShape)
{
    // Holds both roles to show which one wins: the vendor role does, giving number 70001 instead
    // of 10007 and the category Lieferant. The names carry an ü whose two UTF-8 bytes were each
    // taken for a character, and reading has to turn Ã¼ back into ü.
    const Json both = parseJson(QByteArray(R"({
        "id":"6f1e2b8a-1c2d-4e5f-8a9b-0c1d2e3f4a5b","version":3,
        "roles":{"customer":{"number":10007},"vendor":{"number":70001}},
        "company":{"name":"MÃ¼ller KG","contactPersons":[{"firstName":"Uwe","lastName":"MÃ¼ller"}]},
        "addresses":{"billing":[{"street":"Ring 1","zip":"20095","city":"Hamburg"}]},
        "emailAddresses":{"private":[],"office":["buero@mueller.example"]},
        "phoneNumbers":{"business":["040 1"],"mobile":["0160 2"]}})"));
    const Customer supplier = lexoffice::customerFromContact(both);
    EXPECT_EQ(supplier.number, u"70001"_s);
    EXPECT_EQ(supplier.category, u"Lieferant"_s);
    EXPECT_EQ(supplier.firm, u"Müller KG"_s);
    EXPECT_EQ(supplier.lastName, u"Müller"_s);
    // The private list is present but empty, so the address must come from the office list.
    EXPECT_EQ(supplier.email, u"buero@mueller.example"_s);
    EXPECT_EQ(supplier.telephone, u"040 1"_s);
    EXPECT_EQ(supplier.mobile, u"0160 2"_s);
    EXPECT_EQ(supplier.lexContactId, u"6f1e2b8a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"_s);
    EXPECT_EQ(supplier.version, 3);
    // The service's UUID goes to lexContactId; our own document id stays empty, as the contact
    // says nothing about it.
    EXPECT_TRUE(supplier.id.isEmpty());

    // A sparse contact: missing texts read as empty strings, while a missing version stays nullopt
    // and so differs from the real version 0 of a new contact. The integer 9 becomes text, and the
    // short id is accepted, since the mapping does not demand a UUID.
    const Json person = parseJson(QByteArray(R"({"id":"x","roles":{"customer":{"number":9}},
        "person":{"salutation":"Herr","firstName":"Jan"}})"));
    const Customer reader = lexoffice::customerFromContact(person);
    EXPECT_EQ(reader.number, u"9"_s);
    EXPECT_EQ(reader.category, u"Person"_s);
    EXPECT_EQ(reader.lastName, u""_s);
    EXPECT_EQ(reader.street, u""_s);
    EXPECT_EQ(reader.email, u""_s);
    EXPECT_EQ(reader.version, std::nullopt);
    EXPECT_EQ(reader.updatedAt, QDateTime(QDate(2023, 7, 16), QTime(10, 30), QTimeZone::utc()));

    // Neither contact has an id; the first also lacks roles, the second the number inside its
    // role. Both must end in DocumentError instead of a half-filled customer.
    for (const char *broken : {R"({"person":{}})", R"({"roles":{"customer":{}}})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(lexoffice::customerFromContact(parseJson(QByteArray(broken))), DocumentError);
    }
}

class AccountingContactsTest : public AccountingTest
{ };

TEST_F(AccountingContactsTest, CreateReadsBackNumberIdAndVersion)
{
    const PartnerConnection connection = liveConnection();
    Customer customer = sampleCustomer();
    customer.firm = u"Kranich GmbH"_s;
    const Customer created = await(LexCustomerHandler::createLexofficeCustomer(connection, customer));
    ASSERT_TRUE(created.lexContactId.has_value());
    EXPECT_EQ(created.number, u"10001"_s);
    // A new contact starts at version 0, the value its first update has to send.
    EXPECT_EQ(created.version, 0);
    EXPECT_EQ(created.firstName, customer.firstName);
    const Json stored = service().contact(*created.lexContactId);
    EXPECT_EQ(stored["company"]["name"], "Kranich GmbH");

    const Customer read = await(LexCustomerHandler::getLexofficeCustomer(connection, *created.lexContactId));
    EXPECT_EQ(read.firm, u"Kranich GmbH"_s);
    // The sample's category Kunde does not survive the round trip: a contact with the customer
    // role and a company reads as Company, just as the person in the mapping test reads as Person.
    EXPECT_EQ(read.category, u"Company"_s);
    const QList<AccountingStandIn::Received> posts = service().receivedOn(u"/v1/contacts"_s);
    ASSERT_FALSE(posts.isEmpty());
    // The create was the first request to this path, so first() is the POST whatever follows it in
    // the log.
    EXPECT_EQ(posts.first().authorization, "Bearer " + connection.accessToken.toUtf8());
    EXPECT_EQ(posts.first().accept, "application/json");
}

// A connected shop's customer repository takes numbers from the contacts and writes each change to the
// contact first; an unconnected one refuses the contact operations in German.
TEST_F(AccountingContactsTest, ConnectedCustomerRepositoryGoesThroughTheContacts)
{
    // Shared because connect() signs in through it here and the contacts object below uses it as
    // well.
    auto partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
    const PartnerConnection connection = connect(*partners);
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(
        partners, connection, [this](const QUrl &url) { m_opened.append(url); });
    AppwriteCustomerRepository repository(scope(), contacts);

    const Customer created = await(repository.createCustomer(sampleCustomer()));
    ASSERT_TRUE(created.lexContactId.has_value());
    EXPECT_EQ(created.number, u"10001"_s);
    // Reads by our own document id, which shows that the service's number was stored with the
    // customer and not merely returned.
    EXPECT_EQ(await(repository.getCustomerById(created.id)).number, u"10001"_s);

    // The copy keeps the contact id and version 0, so the existing contact is overwritten and
    // moves on to version 1.
    const Customer changed = await(repository.updateCustomer(created.copyWith({.lastName = u"Schulz"_s})));
    EXPECT_EQ(changed.version, 1);
    EXPECT_EQ(service().contact(*created.lexContactId)["person"]["lastName"], "Schulz");
    EXPECT_EQ(await(repository.getLexofficeCustomer(*created.lexContactId)).lastName, u"Schulz"_s);

    service().addContact(lexoffice::contactJson(sampleCustomer(), false));
    const QList<Customer> all = await(repository.listAllLexofficeCustomers());
    ASSERT_EQ(all.size(), 2);
    EXPECT_GE(all[0].number, all[1].number) << "the highest number first";

    const qsizetype opened = m_opened.size(); // the sign-in opened the service's page already
    repository.openCustomerInLexoffice(*created.lexContactId);
    ASSERT_EQ(m_opened.size(), opened + 1);
    EXPECT_TRUE(m_opened.last().toString().endsWith(u"/contacts/"_s + *created.lexContactId));

    // Leaving out the contacts argument is what makes a shop unconnected. The id itself is valid
    // and exists, so the refusal can't be about the id.
    AppwriteCustomerRepository unconnected(scope());
    EXPECT_EQ(messageOf([&] { await(unconnected.getLexofficeCustomer(*created.lexContactId)); }),
              u"Verbindung zu Lexware Office nicht eingerichtet"_s);
}

TEST_F(AccountingContactsTest, FailuresCarryTheServiceStatus)
{
    const PartnerConnection connection = liveConnection();
    const QString id = service().addContact(lexoffice::contactJson(sampleCustomer(), false));
    service().script("POST", u"/v1/contacts"_s, 500, Json::object());
    service().script("GET", u"/v1/contacts/"_s + id, 503, Json::object());
    service().script("GET", u"/v1/contacts?"_s, 404, Json::object());
    service().script("GET", u"/v1/contacts"_s, 404, Json::object());
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::createLexofficeCustomer(connection, sampleCustomer())); }),
              u"Fehlercode 500"_s);
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::getLexofficeCustomer(connection, id)); }),
              u"Fehlercode: 503"_s);
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::listLexofficeCustomers(connection)); }),
              u"Kontaktliste konnte nicht gefunden werden"_s);
    EXPECT_EQ(messageOf([&] {
                  // This id must be a well-formed UUID, or the id check would refuse it with
                  // another message before any request.
                  await(
                      LexCustomerHandler::getLexofficeCustomer(connection, u"00000000-0000-4000-8000-000000000000"_s));
              }),
              u"Kontakt konnte nicht gefunden werden"_s);
    PartnerConnection expired = connection;
    expired.accessToken = u"abgelaufen"_s;
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::getLexofficeCustomer(expired, id)); }), u"Fehlercode: 401"_s);
}

// An id that is not the service's UUID never reaches a path; one that is still goes percent-encoded.
TEST_F(AccountingContactsTest, ContactIdsAreCheckedBeforeAnyRequest)
{
    const PartnerConnection connection = liveConnection();
    // In turn: a value that climbs out of the path, one that adds a query, an empty one, and a
    // UUID missing its last group.
    for (const QString &hostile : {u"../invoices/abc"_s, u"x?finalize=true"_s, u""_s, u"6f1e2b8a-1c2d-4e5f-8a9b"_s})
        expectContactIdRefused(connection, hostile, sampleCustomer());
    EXPECT_EQ(lexoffice::pathSegment(u"a/b?c=d e#f"_s), u"a%2Fb%3Fc%3Dd%20e%23f"_s);
}

// Someone else changed the contact twice meanwhile: the update re-reads it and lands on its current version.
TEST_F(AccountingContactsTest, UpdateAfterConflictsUsesTheCurrentVersion)
{
    const PartnerConnection connection = liveConnection();
    Customer customer = await(LexCustomerHandler::createLexofficeCustomer(connection, sampleCustomer()));
    const QString path = u"/v1/contacts/"_s + *customer.lexContactId;
    // Each round sends the version the contact has at that moment, 0 to 3, so all four updates
    // pass without a conflict and raise it to 4.
    for (int change = 0; change < 4; ++change) {
        Customer other = customer;
        other.version = change;
        other.city = u"Lübeck"_s;
        await(LexCustomerHandler::updateLexofficeCustomer(connection, other));
    }
    // The service now holds version 4; ours still knows 0.
    customer.city = u"Flensburg"_s;
    service().clearReceived();
    const Customer updated = await(LexCustomerHandler::updateLexofficeCustomer(connection, customer));
    // The update sends 0 and is refused, reads version 4, sends 4 and gets 5. Our city wins over
    // Lübeck: the re-read supplies the version, not the field values.
    EXPECT_EQ(updated.version, 5);
    EXPECT_EQ(service().contact(*customer.lexContactId)["addresses"]["billing"][0]["city"], "Flensburg");
    QList<QByteArray> methods;
    for (const AccountingStandIn::Received &one : service().receivedOn(path))
        methods << one.method;
    EXPECT_EQ(methods, (QList<QByteArray>{"PUT", "GET", "PUT"}));
}

TEST_F(AccountingContactsTest, UpdateGivesUpAfterThreeRetriesAndOnOther406)
{
    const PartnerConnection connection = liveConnection();
    const Customer customer = await(LexCustomerHandler::createLexofficeCustomer(connection, sampleCustomer()));
    const QString path = u"/v1/contacts/"_s + *customer.lexContactId;
    // The status alone does not mark a conflict; the issue's source has to be version.
    const Json conflict = parseJson(QByteArray(R"({"IssueList":[{"source":"version","type":"validation_failure"}]})"));

    // One attempt and three retries make four PUTs, so four conflicts use them all up. A fifth PUT
    // would succeed and the expected error would be missing.
    service().script("PUT", path, 406, conflict, 4);
    service().clearReceived();
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::updateLexofficeCustomer(connection, customer)); }),
              u"Fehlercode 406"_s);
    int puts = 0;
    // PUTs are counted apart because the path's log also holds the re-reads between them.
    for (const AccountingStandIn::Received &one : service().receivedOn(path))
        puts += one.method == "PUT" ? 1 : 0;
    EXPECT_EQ(puts, 4);

    // Three conflicts, then the service takes it.
    service().script("PUT", path, 406, conflict, 3);
    // The fourth and last permitted PUT succeeds. The refused ones changed nothing, so the version
    // goes from 0 to 1.
    EXPECT_EQ(await(LexCustomerHandler::updateLexofficeCustomer(connection, customer)).version, 1);

    // A 406 about anything else is no conflict and is not sent again.
    service().script("PUT", path, 406, parseJson(QByteArray(R"({"IssueList":[{"source":"company.name"}]})")));
    service().clearReceived();
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::updateLexofficeCustomer(connection, customer)); }),
              u"Fehlercode 406"_s);
    // A size of 1 rules out a re-read as well as a second PUT.
    EXPECT_EQ(service().receivedOn(path).size(), 1);
}

TEST_F(AccountingContactsTest, ListReadsEveryPageAfterAPause)
{
    const PartnerConnection connection = liveConnection();
    // Overrides the 250 the client asks for, so five customers fill pages of 2, 2 and 1.
    service().pageSize = 2;
    for (const char *last : {"Ahrens", "Bode", "Claßen", "Dietz", "Ebert"}) {
        Customer customer = sampleCustomer();
        customer.lastName = QString::fromUtf8(last);
        service().addContact(lexoffice::contactJson(customer, false));
    }
    // Six contacts would also make three pages, so a supplier slipping in would show in the names,
    // not in the page count.
    Customer supplier = sampleCustomer();
    supplier.category = u"Lieferant"_s;
    service().addContact(lexoffice::contactJson(supplier, false));

    const QList<Customer> customers = await(LexCustomerHandler::listLexofficeCustomers(connection));
    QStringList names;
    for (const Customer &customer : customers)
        names << customer.lastName;
    EXPECT_EQ(names, (QStringList{u"Ahrens"_s, u"Bode"_s, u"Claßen"_s, u"Dietz"_s, u"Ebert"_s}));
    // One pause before each later page and none before the first.
    EXPECT_EQ(pauses(), (QList<std::chrono::milliseconds>{1s, 1s}));
    const QList<AccountingStandIn::Received> pages = service().receivedOn(u"/v1/contacts"_s);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].query.hasQueryItem(u"page"_s));
    // Pages count from zero and the first request leaves the parameter out, so the third asks for
    // page 2.
    EXPECT_EQ(pages[2].query.queryItemValue(u"page"_s), u"2"_s);
    EXPECT_EQ(pages[0].query.queryItemValue(u"size"_s), u"250"_s);
    EXPECT_EQ(pages[0].query.queryItemValue(u"customer"_s), u"true"_s);

    // A failing later page fails the whole list.
    service().script("GET", u"/v1/contacts"_s, 200, Json::object({{"content", Json::array()}, {"totalPages", 2}}));
    service().script("GET", u"/v1/contacts"_s, 500, Json::object());
    EXPECT_EQ(messageOf([&] { await(LexCustomerHandler::listLexofficeCustomers(connection)); }), u"Fehlercode: 500"_s);
}

} // namespace
} // namespace corvalind
