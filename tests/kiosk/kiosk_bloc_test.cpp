/*
 * Checks the kiosk at two levels: free functions for tags, labels, summary cards and the
 * declaration run on hand-built data, while the KioskBlocTest cases drive a KioskBloc against a
 * KioskWorld server. Those cases add events to the bloc, write typed text straight into its texts,
 * and call settle() before reading the state, because results arrive later. walkToFaults() brings
 * a bloc to the fault selection, and fault() turns a stored document into the entry the bloc
 * offers. Tests may replace m_bloc midway, and the helpers then follow the new one.
 */
#include "appwrite/client.h"
#include "corvalind/backend_ids.h"
#include "features/kiosk/blocs/kiosk_bloc.h"
#include "features/kiosk/blocs/kiosk_declaration.h"
#include "features/kiosk/blocs/kiosk_steps.h"
#include "features/kiosk/blocs/kiosk_summary.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "kiosk/kiosk_world.h"
#include "repositories/common/store_scope.h"
#include "server/functions/back_office/visitor_limits.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace kiosk;
using namespace Qt::StringLiterals;

// Group and manufacturer are fixed, so the tag lists alone decide what the filters keep. The id
// equals the model name, and an empty list makes an untagged model.
Device tagged(const QString &model, const QStringList &tags)
{
    Device device;
    device.group = QStringLiteral("Smartphone");
    device.manufacturer = QStringLiteral("Apple");
    device.modell = model;
    device.tags = tags;
    device.id = model;
    return device;
}

// Models of one group and manufacturer with the tag lists (A, X), (B) and none.
const QList<Device> kTagged = {tagged(QStringLiteral("eins"), {QStringLiteral("A"), QStringLiteral("X")}),
                               tagged(QStringLiteral("zwei"), {QStringLiteral("B")}),
                               tagged(QStringLiteral("drei"), {})};

// validateTags answers the tags of the next level and validateDevicesByTags the models whose tag
// path starts with the chosen one. With nothing chosen, the three models offer A, B and kNoTag;
// choosing A leaves "eins" and offers X; choosing X after it offers nothing more and still leaves
// "eins". Choosing kNoTag keeps "drei" alone, the model without tags.
TEST(KioskTagsTest, TheTagPathNarrowsTheModelsLevelByLevel)
{
    struct Case
    {
        QStringList chosen;
        // Compared as a list, so the order of the offered tags counts as well as their content.
        QStringList offered;
        QStringList models;
    };
    const std::vector<Case> cases = {
        {{}, {QStringLiteral("A"), QStringLiteral("B"), kNoTag}, {u"eins"_s, u"zwei"_s, u"drei"_s}},
        {{QStringLiteral("A")}, {QStringLiteral("X")}, {u"eins"_s}},
        {{QStringLiteral("A"), QStringLiteral("X")}, {}, {u"eins"_s}},
        {{QStringLiteral("B")}, {}, {u"zwei"_s}},
        {{kNoTag}, {}, {u"drei"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validateTags(kTagged, QStringLiteral("Smartphone"), QStringLiteral("Apple"), c.chosen), c.offered)
            << c.chosen.join(u',').toStdString();
        QStringList models;
        for (const Device &device :
             validateDevicesByTags(kTagged, QStringLiteral("Smartphone"), QStringLiteral("Apple"), c.chosen))
            models << device.modell;
        EXPECT_EQ(models, c.models) << c.chosen.join(u',').toStdString();
    }
    // Lower case sorts after upper case; "*" after everything.
    const QList<Device> mixed = {tagged(QStringLiteral("a"), {QStringLiteral("b")}), tagged(QStringLiteral("b"), {}),
                                 tagged(QStringLiteral("c"), {QStringLiteral("Z")})};
    // By character code "*" would come before both letters, so its place at the end has to be made
    // by the function and does not follow from a plain sort.
    EXPECT_EQ(validateTags(mixed, QStringLiteral("Smartphone"), QStringLiteral("Apple"), {}),
              (QStringList{QStringLiteral("Z"), QStringLiteral("b"), kNoTag}));
}

// The summary's cards say "-" for what is missing and that no price is known for a release amount that cannot be
// read; the device's code is named as given, never shown; the salutation stands before the name only when one was
// typed; a business customer's data leads nowhere.
// The serial number's field takes the shop's own name for it whatever the IMEI switch says; without one the
// switch chooses the default.
TEST(KioskSerialLabelTest, TheShopsNameComesBeforeTheDefault)
{
    struct Case
    {
        std::optional<CustomNames> names;
        bool showIMEI;
        QString label;
    };
    // Each pair holds a default word and the shop's own word for it, so Seriennummer becomes
    // Rahmennummer whether showIMEI is on or off.
    const CustomNames own{{u"Gerät"_s, u"Fahrrad"_s}, {u"Seriennummer"_s, u"Rahmennummer"_s}};
    // A shop that renamed something else only: the lookup finds no entry for the serial number and
    // must fall back to the default, as if no names were set.
    const CustomNames other{{u"Gerät"_s, u"Fahrrad"_s}};
    const Case cases[] = {{std::nullopt, true, u"IMEI / Seriennummer"_s},
                          {std::nullopt, false, u"Seriennummer"_s},
                          {other, true, u"IMEI / Seriennummer"_s},
                          {own, true, u"Rahmennummer"_s},
                          {own, false, u"Rahmennummer"_s}};
    for (const Case &c : cases) {
        Store shop;
        shop.showIMEI = c.showIMEI;
        shop.customNames = c.names;
        EXPECT_EQ(kioskSerialLabel(shop), c.label) << c.label.toStdString();
    }
}

TEST(KioskSummaryTest, TheCardsShowWhatWasChosenAndLeadBack)
{
    KioskState empty;
    // A release amount that is text and not a number, which must read like a missing price and not
    // like zero euros.
    empty.texts->repairCost = u"viel"_s;
    const QList<KioskSummaryCard> blank = kioskSummaryCards(empty);
    // An ASSERT, because the checks below index up to blank[2]; with fewer cards the test has to
    // stop here.
    ASSERT_EQ(blank.size(), 3);
    EXPECT_EQ(blank[0].lines, (QStringList{u"Gruppe: -"_s, u"Marke: -"_s, u"Modell: -"_s}));
    EXPECT_EQ(blank[1].lines.first(), u"Fehler: -"_s);
    EXPECT_TRUE(blank[1].lines.contains(u"Freigabe bis: noch kein Preis bekannt"_s));
    EXPECT_TRUE(blank[1].lines.contains(u"Passwort: -"_s));
    // Two spaces: one belongs to the label, the other stands between the empty first and last
    // name. The missing salutation adds none of its own.
    EXPECT_EQ(blank[2].lines.first(), u"Name:  "_s);

    KioskState chosen;
    chosen.group = u"Smartphone"_s;
    chosen.manufacturer = u"Apple"_s;
    chosen.device = tagged(u"iPhone 12"_s, {});
    Error display;
    display.name = u"Display defekt"_s;
    Error battery;
    battery.name = u"Akku schwach"_s;
    chosen.selectedErrors = {display, battery};
    chosen.password = u"2580"_s;
    chosen.texts->repairCost = u" 30,5 "_s;
    chosen.texts->anrede = u"Frau"_s;
    chosen.texts->firstName = u"Erika"_s;
    chosen.texts->lastName = u"Muster"_s;
    const QList<KioskSummaryCard> cards = kioskSummaryCards(chosen);
    EXPECT_EQ(cards[0].lines, (QStringList{u"Gruppe: Smartphone"_s, u"Marke: Apple"_s, u"Modell: iPhone 12"_s}));
    EXPECT_EQ(cards[1].lines[0], u"Fehler: Display defekt, Akku schwach"_s);
    EXPECT_EQ(cards[1].lines[2], u"Freigabe bis: 30,50 €"_s);
    EXPECT_EQ(cards[1].lines[3], u"Passwort: angegeben"_s);
    // Looks through the lines of each card, so the code may not slip into another card either.
    for (const KioskSummaryCard &card : cards)
        EXPECT_FALSE(card.lines.join(u'\n').contains(u"2580"_s)) << card.name.toStdString();
    EXPECT_EQ(cards[2].lines[0], u"Name: Frau Erika Muster"_s);

    // The last pair is a name that belongs to no card, which must give no target instead of some
    // default step.
    const std::pair<const char *, std::optional<KioskStatus>> privateTargets[] = {
        {"device", KioskStatus::selectGroup},
        {"order", KioskStatus::selectErrors},
        {"contact", KioskStatus::enterCustomerData},
        {"unbekannt", std::nullopt}};
    for (const auto &[name, target] : privateTargets)
        EXPECT_EQ(kioskSummaryTarget(QLatin1String(name), chosen), target) << name;
    // The code alone marks the business customer here; no customer record is set. It closes only
    // the way to the contact data, the device card still leads to the group selection.
    chosen.b2bCode = u"Firma-2026!"_s;
    EXPECT_EQ(kioskSummaryTarget(u"contact"_s, chosen), std::nullopt);
    EXPECT_EQ(kioskSummaryTarget(u"device"_s, chosen), KioskStatus::selectGroup);
}

// The customer releases the repair up to a price only when one is known; otherwise the card and the declaration
// say so in words.
TEST(KioskSummaryTest, AReleaseWithoutAPriceSaysSo)
{
    struct Case
    {
        QString typed;
        QString card;
        QString declared;
    };
    const QString unknown = u"- Freigabe der Reparatur: Ein Preis ist noch nicht bekannt"_s;
    // An empty field, a zero amount and unreadable text all count as no price. " 30,5 " is trimmed
    // and filled up to 30,50; in "1.234,5" the point groups thousands and the comma starts the
    // decimals, which gives 1234,50, written without grouping.
    const Case cases[] = {
        {QString(), u"Freigabe bis: noch kein Preis bekannt"_s, unknown},
        {u"0,00"_s, u"Freigabe bis: noch kein Preis bekannt"_s, unknown},
        {u"viel"_s, u"Freigabe bis: noch kein Preis bekannt"_s, unknown},
        {u" 30,5 "_s, u"Freigabe bis: 30,50 €"_s, u"- Freigabe der Reparatur bis zu einem Preis von 30,50 €"_s},
        {u"1.234,5"_s, u"Freigabe bis: 1234,50 €"_s, u"- Freigabe der Reparatur bis zu einem Preis von 1234,50 €"_s},
    };
    for (const Case &c : cases) {
        KioskState state;
        state.texts->repairCost = c.typed;
        // contains() on a string list compares whole entries, so the card's line must match
        // completely, not just hold the amount.
        EXPECT_TRUE(kioskSummaryCards(state)[1].lines.contains(c.card)) << c.typed.toStdString();
        EXPECT_TRUE(kioskDeclaration(state, {}).items.contains(c.declared)) << c.typed.toStdString();
    }
}

// The kiosk as the web program runs it, with its key, against the local server.
class KioskBlocTest : public ::testing::Test
{
protected:
    // Must stay declared before m_bloc: members are initialised in this order, and makeBloc()
    // reads the server settings, the key and shop A from it. Destruction runs the other way round,
    // so the fixture lets go of the bloc before the server ends.
    KioskWorld m_world;
    std::shared_ptr<KioskBloc> m_bloc = makeBloc();

    // Without arguments this is a private customer's kiosk with no named visitor. A code and
    // e-mail stand for the web link of a business customer; the visitor is handed to the
    // repositories, not to the bloc itself.
    std::shared_ptr<KioskBloc> makeBloc(std::optional<QString> code = std::nullopt,
                                        std::optional<QString> email = std::nullopt, const QString &visitor = {})
    {
        appwrite::ClientSettings settings = m_world.server.clientSettings();
        // Set on the local copy of the settings, so only this client carries the kiosk's key.
        settings.apiKey = m_world.key;
        auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings),
                                                  m_world.shopA.databaseId, m_world.shopA.storeId);
        return std::make_shared<KioskBloc>(KioskRepositories::of(scope, visitor), true, std::move(code),
                                           std::move(email), m_world.shopA.storeId);
    }

    // Goes through m_bloc at each call, so it shows the new bloc's state once a test has replaced
    // the old one.
    const KioskState &state() const { return m_bloc->state(); }

    // Waits until the bloc has stopped loading and the condition holds, and returns false when
    // that does not happen in time. Choose a condition that was not yet true before the event was
    // added; otherwise the wait can end on the old state.
    bool settle(const std::function<bool(const KioskState &)> &reached)
    {
        return waitUntil([&] { return !state().loading && reached(state()); });
    }

    // Leaves the bloc with a group, manufacturer and model chosen and the model's faults loaded.
    // It returns void because ASSERT_TRUE leaves its function with a bare return; a failure here
    // therefore ends this helper, not the test that called it.
    void walkToFaults()
    {
        m_bloc->add(LoadDevices{});
        ASSERT_TRUE(settle([](const KioskState &s) { return !s.devices.isEmpty(); }));
        m_bloc->add(ChangeGroup{QStringLiteral("Smartphone")});
        m_bloc->add(ChangeManufacturer{QStringLiteral("Apple")});
        ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectModell; }));
        // front() needs a non-empty list, which is why the wait for the model step comes first.
        m_bloc->add(ChangeDevice{state().validDevices.front()});
        // Waits for the faults themselves and not for the step, since fault() searches this list.
        ASSERT_TRUE(settle([](const KioskState &s) { return !s.validErrors.isEmpty(); }));
    }

    // Finds the bloc's own entry for a stored document by its $id, so that SelectError carries
    // what the customer would have tapped. Call it only after validErrors is loaded.
    Error fault(const Json &document) const
    {
        for (const Error &error : state().validErrors)
            if (error.id == jsonString(document, "$id"))
                return error;
        // An id that is not offered gives an empty Error and no failure here; it shows up later,
        // for example in a wrong repair price.
        return {};
    }
};

// The whole road of a private customer: the catalogue, the model, two faults priced 10.5 and 20, the lock code,
// the contact data and the signature; the stored job carries what the customer accepted.
TEST_F(KioskBlocTest, APrivateCustomerTakesInAJob)
{
    walkToFaults();
    EXPECT_EQ(state().groups, QStringList{QStringLiteral("Smartphone")});
    m_bloc->add(SelectError{fault(m_world.displayFault)});
    m_bloc->add(SelectError{fault(m_world.batteryFault)});
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::enterDetails; }));
    // The sum of the chosen faults, 10.5 + 20 = 30.5, is filled into the price field in German
    // form. The stored job further down has the same amount with a point.
    EXPECT_EQ(m_bloc->texts().repairCost, QStringLiteral("30,50"));
    m_bloc->add(EnteredCode{QStringLiteral("2580")});
    // A later code dialog left empty does not take the accepted code away.
    m_bloc->texts().code.clear();
    // Typed text reaches the bloc through texts() without an event, so it has to be in place
    // before the NextStep that follows.
    m_bloc->texts().firstName = QStringLiteral("Max");
    m_bloc->texts().lastName = QStringLiteral("Neu");
    m_bloc->texts().street = QStringLiteral("Weg 1");
    m_bloc->texts().plz = QStringLiteral("11111");
    m_bloc->texts().city = QStringLiteral("Ort");
    // Two steps, because a private customer passes enterCustomerData between the details and the
    // summary.
    m_bloc->add(NextStep{});
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::summary; }));
    EXPECT_FALSE(state().customer.has_value());

    // Empty bytes stand for a missing signature. The attempt must fail but keep the customer on
    // the summary, so that the second one with a real stroke can succeed from there.
    m_bloc->add(CreateKioskJob{std::nullopt, QByteArray()});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.error; }));
    EXPECT_EQ(state().status, KioskStatus::summary);
    EXPECT_EQ(state().message, kSubmitFailed + kNoSignature + u')');
    m_bloc->add(CreateKioskJob{std::nullopt, KioskWorld::strokePng()});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::submitted; }))
        << state().message.value_or(QString()).toStdString();
    ASSERT_TRUE(state().job.has_value());
    // Looked up by number and creation time, because the web kiosk's confirmation carries no job
    // id.
    const Json stored = m_world.storedJob(m_world.shopA, state().job->number, state().job->createdAt);
    EXPECT_EQ(jsonString(stored, "code"), QStringLiteral("2580"));
    EXPECT_EQ(jsonString(stored, "repairCost"), QStringLiteral("30.50")) << "not the counter's form";
    EXPECT_EQ(stored.at("error").size(), 2u);
    EXPECT_FALSE(jsonString(stored, "number").isEmpty());

    // A reset removes what the customer typed and chose but keeps the loaded devices and errors,
    // so the next customer can start without another LoadDevices.
    m_bloc->add(ResetKiosk{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectGroup; }));
    EXPECT_EQ(m_bloc->texts(), KioskTexts{});
    EXPECT_TRUE(state().password.isEmpty());
    EXPECT_FALSE(state().devices.isEmpty());
    EXPECT_FALSE(state().errors.isEmpty());
}

// Back and forth through the steps: the way back undoes a tag level, a jump goes only backwards.
TEST_F(KioskBlocTest, TheWayBackFollowsTheSteps)
{
    walkToFaults();
    m_bloc->add(LastStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectModell; }));
    m_bloc->add(LastStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectManufacturer; }));
    // A jump goes back only: neither ahead to the summary nor to the step the customer is on.
    auto seen = std::make_shared<QList<KioskStatus>>();
    // Subscribed only after the bloc has settled, so the list holds nothing but the effects of the
    // jumps. The lambda shares ownership of the list because the bloc is a fixture member and
    // outlives the test body.
    m_bloc->subscribe(nullptr, [seen](const KioskState &, const KioskState &next) { *seen << next.status; });
    m_bloc->add(JumpStep{KioskStatus::summary});
    m_bloc->add(JumpStep{KioskStatus::selectManufacturer});
    m_bloc->add(JumpStep{KioskStatus::selectGroup});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectGroup; }));
    // One entry for three jumps: the two refused ones did not even emit an unchanged state.
    EXPECT_EQ(*seen, QList<KioskStatus>{KioskStatus::selectGroup});
    // A step back on the first page must not disturb the order: the NextStep after it still leads
    // from the group to the manufacturer.
    m_bloc->add(LastStep{});
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectManufacturer; }));
}

// A returning customer found by name and serial lands on the faults of the model repaired before; a business
// customer from the web link is routed once and goes from the details straight to the summary and back.
TEST_F(KioskBlocTest, RegularAndBusinessCustomersAreFound)
{
    m_bloc->add(LoadDevices{});
    ASSERT_TRUE(settle([](const KioskState &s) { return !s.devices.isEmpty(); }));
    // The first value may be a customer number or a name; here it is the number of the customer
    // Muster.
    m_bloc->add(MatchRegularCustomer{QStringLiteral("23051"), QLatin1String(KioskWorld::kSerial)});
    // Also waits for the device, because the next line dereferences it.
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectErrors && s.device; }));
    EXPECT_EQ(state().device->id, jsonString(m_world.device, "$id"));
    EXPECT_EQ(m_bloc->texts().lastName, QStringLiteral("Muster"));
    EXPECT_EQ(m_bloc->texts().imei, QLatin1String(KioskWorld::kSerial));
    EXPECT_TRUE(m_bloc->texts().email.isEmpty()) << "the web kiosk was told the e-mail address";

    // From here on state() and settle() read this second bloc, which starts without anything the
    // first one loaded.
    m_bloc = makeBloc(QLatin1String(KioskWorld::kBusinessCode), QStringLiteral("einkauf@bau.example"));
    m_bloc->add(Init{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::route; }));
    EXPECT_EQ(state().customer->firm, QStringLiteral("Bau GmbH"));
    EXPECT_EQ(m_bloc->texts().email, QStringLiteral("einkauf@bau.example"));
    // Leaving the route step for the details must work, although a jump ahead among the ordinary
    // steps is ignored.
    m_bloc->add(JumpStep{KioskStatus::enterDetails});
    // A single NextStep is enough here, where a private customer needs two: the contact data of a
    // business customer are already known.
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::summary; }));
    m_bloc->add(LastStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::enterDetails; }));
    m_bloc->add(Init{});
    // Nothing signals that a second Init did not route, so a passing run waits here until settle()
    // gives up.
    EXPECT_FALSE(settle([](const KioskState &s) { return s.status == KioskStatus::route; }) &&
                 state().status == KioskStatus::route);
}

// The web program names its visitor, and a visitor who has taken in its jobs of the hour is told so in German on
// the summary, where nothing is lost: the same visitor's intake by another visit counts as well.
TEST_F(KioskBlocTest, AVisitorBeyondItsIntakesIsToldSo)
{
    const QString visitor = QStringLiteral("198.51.100.30");
    const Json job{{"group", "Smartphone"}, {"manufacturer", "Apple"}, {"modell", "iPhone 12"}};
    const Json customer{{"firstName", "Max"}, {"lastName", "Neu"}};
    // Uses up the visitor's allowance by posting to the back office directly, so the job sent by
    // the bloc below is the first one beyond it.
    for (int i = 0; i < server::back_office::VisitorLimits::kIntakesPerHour; ++i) {
        // A new intake is built in each round. Sending the same one again would be answered as a
        // retry and not count as another job.
        const Json body = withField(m_world.intake(m_world.shopA, job, customer), "clientAddress",
                                    visitor.toStdString());
        ASSERT_TRUE(m_world.backOffice(body).contains("newJob")) << i;
    }
    // Carries the same visitor as the intakes above; with another one the job would be accepted.
    m_bloc = makeBloc(std::nullopt, std::nullopt, visitor);
    m_bloc->add(LoadDevices{});
    ASSERT_TRUE(settle([](const KioskState &s) { return !s.devices.isEmpty(); }));
    // Matching a known customer fills in the name, so the steps to the summary need no typing.
    m_bloc->add(MatchRegularCustomer{QStringLiteral("23051"), QLatin1String(KioskWorld::kSerial)});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::selectErrors && s.device; }));
    m_bloc->add(SelectError{fault(m_world.displayFault)});
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::enterDetails; }));
    m_bloc->add(NextStep{});
    m_bloc->add(NextStep{});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.status == KioskStatus::summary; }));
    m_bloc->add(CreateKioskJob{std::nullopt, KioskWorld::strokePng()});
    ASSERT_TRUE(settle([](const KioskState &s) { return s.error; }));
    EXPECT_EQ(state().status, KioskStatus::summary);
    // The server's own sentence is shown inside the bloc's general failure text, whose bracket
    // closes at the end. A change to the server's wording has to be made here too.
    EXPECT_EQ(state().message,
              kSubmitFailed +
                  u"Von diesem Anschluss wurden in der letzten Stunde schon zu viele Aufträge angelegt. Bitte "
                  u"versuchen Sie es später erneut oder wenden Sie sich direkt an den Laden.)"_s);
    EXPECT_EQ(m_bloc->texts().lastName, QStringLiteral("Muster")) << "what was typed stays";
}

} // namespace
} // namespace corvalind::testing
