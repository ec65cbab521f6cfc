// The editor form's rules that need no display: texts of the repair limit, the price chip, fault prices,
// the job built for saving and the secondary actions.

#include "features/job_editor/screens/add_job/add_job_form_rules.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::add_job_form;
using namespace Qt::StringLiterals;

namespace {

// Calls the form's rule functions directly with hand-built values and compares the results, so no
// window, server or event loop is involved. Several tests walk a table of cases, each row pairing
// an input with its expected outcome. The tests about saving start from existingJobCase(), which
// returns a stored job, the editor state over it and the form's texts. buildJobForSaving() merges
// state and texts into one job, and formTextsOf() goes the other way, from a state back to texts.
// A test that needs another situation alters its own freshly built case first.
TEST(AddJobFormRules, RepairLimitIsReadWithACommaAndWrittenWithTwoDecimals)
{
    struct Case
    {
        // The raw input, then its form with a decimal comma for display, then its form with a
        // decimal point for the job.
        QString typed;
        QString shown;
        QString stored;
    };
    // Two decimals are reached by rounding, so 0,999 becomes 1,00. Text that is no number counts
    // as a limit of 0, which differs from blank input, which is no limit at all.
    const QList<Case> cases = {
        {u"12,5"_s, u"12,50"_s, u"12.50"_s},
        {u"12.5"_s, u"12,50"_s, u"12.50"_s},
        {u"100"_s, u"100,00"_s, u"100.00"_s},
        {u"0,999"_s, u"1,00"_s, u"1.00"_s},
        {u"zwölf"_s, u"0,00"_s, u"0.00"_s},
        {u"0"_s, u"0,00"_s, u"0.00"_s},
        {u" 7,1 "_s, u"7,10"_s, u"7.10"_s},
        // No limit stays no limit: neither shown nor stored as 0.
        {QString(), QString(), QString()},
        {u"  "_s, QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(repairLimitText(c.typed), c.shown) << c.typed.toStdString();
        EXPECT_EQ(repairCostForSaving(c.typed), c.stored) << c.typed.toStdString();
        // A limit exists exactly when there is a text to store: "zwölf" yields one (0.00), blanks
        // yield none.
        EXPECT_EQ(approvalLimit(c.typed).has_value(), !c.stored.isEmpty()) << c.typed.toStdString();
    }
}

TEST(AddJobFormRules, PriceChipIsUncolouredAtZeroOrWithoutLimitRedAboveTheLimitGreenAtOrBelow)
{
    // The part of the tooltip shared by every row. Without a tone nothing follows it, so the
    // tooltip then still ends in the empty line.
    const QString base = u"Preis der Reparatur. (Klicken um zu bearbeiten)\nPreis wird auf dem Auftrag und online "
                         "angezeigt\n\n"_s;
    struct Case
    {
        double sum;
        QString limit;
        PriceTone tone;
        QString tooltipEnd;
        QString text;
    };
    // The rows cover the borders: 120 against "120,00" is still green, a limit of "0" turns 0,50
    // red, and unreadable text acts as a limit of 0. A sum of 0 stays uncoloured even though a
    // limit is given.
    const QList<Case> cases = {
        {0.0, u"100"_s, PriceTone::none, QString(), u"0,00 €"_s},
        {120.0, u"100"_s, PriceTone::red, u"Der aktuelle Preis ist höher als die Freigabe"_s, u"120,00 €"_s},
        {120.0, u"150"_s, PriceTone::green, u"Der aktuelle Preis ist unter der Freigabe"_s, u"120,00 €"_s},
        {120.0, u"120,00"_s, PriceTone::green, u"Der aktuelle Preis ist unter der Freigabe"_s, u"120,00 €"_s},
        {0.5, u"0"_s, PriceTone::red, u"Der aktuelle Preis ist höher als die Freigabe"_s, u"0,50 €"_s},
        // Without a limit there is nothing to be above or below.
        {248.99, QString(), PriceTone::none, QString(), u"248,99 €"_s},
        {99.99, u"kein Limit"_s, PriceTone::red, u"Der aktuelle Preis ist höher als die Freigabe"_s, u"99,99 €"_s},
    };
    for (const Case &c : cases) {
        const PriceChipLook look = priceChipLook(c.sum, c.limit);
        EXPECT_EQ(look.tone, c.tone) << c.sum << " " << c.limit.toStdString();
        // Compared in full, so a change to the shared text or to its line breaks fails every row.
        EXPECT_EQ(look.tooltip, base + c.tooltipEnd);
        EXPECT_EQ(look.text, c.text);
    }
}

// Each fault stands for one kind of price entry: both prices set, a private price of 0 beside a
// real business price, and an entry with no price at all.
Device pricedPhone()
{
    Device phone;
    phone.id = u"phone"_s;
    phone.errorPrices = QList<ErrorPrice>{
        {.error = u"display"_s, .repairPrice = 149.0, .repairPriceB2B = 119.0, .enabled = true},
        {.error = u"akku"_s, .repairPrice = 0.0, .repairPriceB2B = 49.0, .enabled = true},
        {.error = u"kamera"_s, .repairPrice = std::nullopt, .repairPriceB2B = std::nullopt, .enabled = true},
    };
    return phone;
}

// Id and name are the same text, so these tests do not tell which of the two a price entry is
// matched by.
Error fault(const QString &id)
{
    Error error;
    error.id = id;
    error.name = id;
    return error;
}

TEST(AddJobFormRules, FaultChipsShowTheBusinessOrPrivatePriceAndNothingForZero)
{
    struct Case
    {
        QString fault;
        bool business;
        // Empty means that the chip shows no price.
        std::optional<double> price;
    };
    // "akku" costs 0.0 for private customers, which counts as no price, but 49.0 for business
    // ones. "kamera" has an entry without prices and "wasser" has no entry; both end the same way.
    const QList<Case> cases = {
        {u"display"_s, false, 149.0}, {u"display"_s, true, 119.0},       {u"akku"_s, false, std::nullopt},
        {u"akku"_s, true, 49.0},      {u"kamera"_s, true, std::nullopt}, {u"wasser"_s, false, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(faultChipPrice(pricedPhone(), fault(c.fault), c.business), c.price)
            << c.fault.toStdString() << " business " << c.business;
    }
    // Without a device there is no price list to look in, which must give no price rather than
    // fail.
    EXPECT_EQ(faultChipPrice(std::nullopt, fault(u"display"_s), false), std::nullopt);
    EXPECT_EQ(faultDescription(true),
              u"Die angezeigten Preise gelten für Geschäftskunden, da ein entsprechender Kunde ausgewählt wurde."_s);
    EXPECT_EQ(faultDescription(false),
              u"Die angezeigten Preise gelten für Privatkunden, da ein entsprechender Kunde ausgewählt wurde."_s);
}

// One state is built up step by step, so each expectation depends on everything set before it.
TEST(AddJobFormRules, ShownSumFollowsTheHandSetPriceThenTheDevicePricesForTheCustomerKind)
{
    AddJobState state;
    state.errors = {fault(u"display"_s), fault(u"akku"_s)};
    EXPECT_EQ(shownJobSum(state), 0.0) << "no device, no price";
    state.device = pricedPhone();
    // Only "display" adds to the private sum: 149.0 plus the 0.0 of "akku".
    EXPECT_EQ(shownJobSum(state), 149.0);
    Customer firm = Customer::empty();
    // The code is all that sets this customer apart from an empty one, so it alone switches the
    // sum to business prices, 119 + 49 = 168.
    firm.code = u"B2B-7"_s;
    state.customer = firm;
    EXPECT_EQ(shownJobSum(state), 119.0 + 49.0);
    // From here on the device prices no longer count, though device, faults and customer are still
    // set.
    state.jobSum = 80.0;
    EXPECT_EQ(shownJobSum(state), 80.0);
    // An unset price and a price of 0 must stay distinct: the first falls back to the device's
    // 168, the second is shown as 0.
    state.jobSum = 0.0;
    EXPECT_EQ(shownJobSum(state), 0.0) << "a hand-set price of 0 is a price";
}

TEST(AddJobFormRules, SecondaryActionsFollowTheJobAndTheMaintenanceSwitch)
{
    using enum SecondaryTile;
    // Left as built, with maintenance off; the rows that use it expect no maintenance tile.
    Store store;
    Job open;
    open.id = u"j1"_s;
    Job archived = open;
    archived.archived = true;
    Store maintaining = store;
    maintaining.enableMaintenance = true;
    struct Case
    {
        std::optional<Job> job;
        Store store;
        QList<SecondaryTile> tiles;
    };
    // The lists are compared element by element, so the order of the tiles counts too. Without a
    // job only the checklist remains, even with maintenance switched on, and an archived job loses
    // the loaner and sending tiles.
    const QList<Case> cases = {
        {std::nullopt, maintaining, {checklist}},
        {open, store, {checklist, estimate, loaner, sendDevice, invoice, copy}},
        {archived, store, {checklist, estimate, invoice, copy}},
        {open, maintaining, {checklist, estimate, loaner, sendDevice, invoice, copy, maintenance}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(secondaryTiles(c.job, c.store), c.tiles);
    }

    // 900 gives two columns for seven tiles while 429 gives one. The result stays at least 1 even
    // for no space and no tiles.
    EXPECT_EQ(secondaryColumns(900, 7), 2);
    EXPECT_EQ(secondaryColumns(429, 7), 1);
    EXPECT_EQ(secondaryColumns(3000, 3), 3);
    EXPECT_EQ(secondaryColumns(0, 0), 1);
}

TEST(AddJobFormRules, TitleAndActingWorker)
{
    Job job;
    job.number = u"1042"_s;
    EXPECT_EQ(editorTitle(std::nullopt, false), u"Auftrag anlegen"_s);
    EXPECT_EQ(editorTitle(job, false), u"Auftrag 1042 bearbeiten"_s);
    // The flag drops the number from the title although the job has one.
    EXPECT_EQ(editorTitle(job, true), u"Auftrag bearbeiten"_s);

    MyUser user;
    user.id = u"u1"_s;
    user.lastName = u"Werker"_s;
    Worker own;
    own.id = u"u1"_s;
    own.lastName = u"Eigener Eintrag"_s;
    own.blockedStatuses = {3};
    Worker other;
    other.id = u"u2"_s;
    // The matching entry stands second in the list, so it has to be found by the user's id and not
    // by its position.
    EXPECT_EQ(actingWorker(user, QList<Worker>{other, own}, u"s"_s).lastName, u"Eigener Eintrag"_s);
    // When no entry has the user's id, the worker is made from the user's own data. A missing
    // list, as in the next check, leads to the same fallback.
    EXPECT_EQ(actingWorker(user, QList<Worker>{other}, u"s"_s).lastName, u"Werker"_s);
    EXPECT_EQ(actingWorker(user, std::nullopt, u"s"_s).id, u"u1"_s);
}

// A stored job with every field the form does not show set, and the state an editor holds over it.
struct SavingCase
{
    AddJobState state;
    // existingJobCase() copies this into state.job, so a later change here does not reach the
    // state.
    Job stored;
    Store store;
    JobFormTexts texts;
};

// Where job and state both hold a value, the two differ on purpose, as with "branch-of-job" and
// "branch-of-user" or "cust-job" and "cust-state". The result then shows which side a value was
// taken from.
SavingCase existingJobCase()
{
    SavingCase c;
    Job &stored = c.stored;
    stored.id = u"job-1"_s;
    stored.number = u"1042"_s;
    stored.kvaFrom = u"Kiosk"_s;
    stored.internalNotes = u"intern"_s;
    stored.storedParts = {u"p9"_s};
    stored.rabatt = 5.0;
    stored.externalKvaId = u"ext-1"_s;
    stored.branchID = u"branch-of-job"_s;
    stored.signedCreated = true;
    stored.signatureIDCreated = u"sig-1"_s;
    stored.trackingNumber = u"TN"_s;
    stored.deliveryService = u"DHL"_s;
    stored.customerId = u"cust-job"_s;
    stored.maintenanceID = u"wt-1"_s;
    stored.kvaData = QList<Kva>{Kva{}};
    stored.notes = u"alt"_s;

    AddJobState &state = c.state;
    // This is a copy, so it has to come after the stored job's fields are filled.
    state.job = stored;
    state.myUser.branch = Branch{.id = u"branch-of-user"_s};
    Status status;
    status.id = u"st"_s;
    status.name = u"In Reparatur"_s;
    state.statusElement = status;
    StoragePlace place;
    place.id = u"pl"_s;
    place.name = u"A1"_s;
    state.storagePlace = place;
    Device device;
    device.id = u"dev"_s;
    device.group = u"Smartphone"_s;
    device.manufacturer = u"Apple"_s;
    device.modell = u"iPhone 13"_s;
    state.device = device;
    Condition condition;
    condition.id = u"co"_s;
    condition.name = u"Kratzer"_s;
    state.condition = condition;
    Process process;
    process.id = u"pr"_s;
    state.process = process;
    Worker worker;
    worker.id = u"w1"_s;
    state.worker = worker;
    Loaner loaner;
    loaner.id = u"lo"_s;
    state.loaner = loaner;
    Customer customer = Customer::empty();
    customer.id = u"cust-state"_s;
    state.customer = customer;
    state.errors = {fault(u"display"_s)};
    state.individualParts = {u"p1"_s};
    state.pin = 123456;
    state.jobSum = 99.5;
    // A single estimate held by the state, separate from the list of estimates in the stored job.
    state.kvaData = Kva{};
    // The editor texts are held by shared pointer: a copy of the state points to the same text,
    // and setText() on one shows in both. Each call of existingJobCase() makes new ones.
    state.imeiController = std::make_shared<EditorText>(u"3569"_s);
    state.returnCardController = std::make_shared<EditorText>(QString());
    state.jobHistorie = {JobHistorie::empty()};

    // The notes differ from the stored job's "alt", which shows whether a result came from the
    // form or from the job. The limit is given as typed, with a comma.
    c.texts = {.notes = u"Zeile eins\nZeile zwei"_s,
               .reference = u"Ref"_s,
               .color = u"Blau"_s,
               .additions = u"Hülle"_s,
               .conditionNotes = u"Ecke"_s,
               .code = u"1234"_s,
               .errorNotes = u"flackert"_s,
               .repairLimit = u"12,5"_s};
    return c;
}

TEST(AddJobFormRules, TheJobForSavingTakesEveryFieldAndKeepsWhatTheFormDoesNotShow)
{
    const SavingCase c = existingJobCase();
    // A fixed time handed in from outside lets both time stamps be compared exactly.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    const Job job = buildJobForSaving(c.state, c.texts, c.store, {}, now);

    // kept from the stored job
    EXPECT_EQ(job.id, u"job-1"_s);
    EXPECT_EQ(job.number, u"1042"_s);
    EXPECT_EQ(job.kvaFrom, u"Kiosk"_s);
    EXPECT_EQ(job.internalNotes, u"intern"_s);
    EXPECT_EQ(job.storedParts, QStringList{u"p9"_s});
    EXPECT_EQ(job.rabatt, 5.0);
    EXPECT_EQ(job.externalKvaId, u"ext-1"_s);
    EXPECT_EQ(job.branchID, u"branch-of-job"_s) << "a stored job stays in its branch";
    EXPECT_TRUE(job.signedCreated);
    EXPECT_EQ(job.signatureIDCreated, u"sig-1"_s);
    EXPECT_EQ(job.trackingNumber, u"TN"_s);
    EXPECT_EQ(job.deliveryService, u"DHL"_s);
    // The stored job's customer wins over "cust-state", the customer the state holds.
    EXPECT_EQ(job.customerId, u"cust-job"_s);
    EXPECT_EQ(job.maintenanceID, u"wt-1"_s);
    ASSERT_TRUE(job.kvaData);
    // Still the one stored estimate; the one held by the state is not appended to the list.
    EXPECT_EQ(job.kvaData->size(), 1);
    // from the choices
    EXPECT_EQ(job.statusId, u"st"_s);
    EXPECT_EQ(job.statusName, u"In Reparatur"_s);
    // The chosen place is written twice, its name as the storage and its id as the place.
    EXPECT_EQ(job.storage, u"A1"_s);
    EXPECT_EQ(job.storagePlaceId, u"pl"_s);
    EXPECT_EQ(job.deviceID, u"dev"_s);
    EXPECT_EQ(job.group, u"Smartphone"_s);
    EXPECT_EQ(job.manufacturer, u"Apple"_s);
    EXPECT_EQ(job.modell, u"iPhone 13"_s);
    EXPECT_EQ(job.condition, u"Kratzer"_s);
    EXPECT_EQ(job.conditionID, u"co"_s);
    EXPECT_EQ(job.process, u"pr"_s);
    EXPECT_EQ(job.worker, u"w1"_s);
    EXPECT_EQ(job.loanerID, u"lo"_s);
    EXPECT_EQ(job.error.size(), 1);
    EXPECT_EQ(job.usedParts, QStringList{u"p1"_s});
    EXPECT_EQ(job.pin, 123456);
    EXPECT_EQ(job.jobSum, 99.5);
    // Set because the state holds an estimate.
    EXPECT_TRUE(job.kva);
    EXPECT_EQ(job.historie->size(), 1);
    // from the texts
    EXPECT_EQ(job.notes, u"Zeile eins\nZeile zwei"_s) << "line breaks stay";
    EXPECT_EQ(job.reference, u"Ref"_s);
    EXPECT_EQ(job.color, u"Blau"_s);
    EXPECT_EQ(job.additions, u"Hülle"_s);
    EXPECT_EQ(job.conditionNotes, u"Ecke"_s);
    EXPECT_EQ(job.code, u"1234"_s);
    EXPECT_EQ(job.errorNotes, u"flackert"_s);
    // The typed "12,5" passes through the same conversion as in the repair limit test.
    EXPECT_EQ(job.repairCost, u"12.50"_s);
    EXPECT_EQ(job.imei, u"3569"_s);
    EXPECT_EQ(job.returnCard, std::nullopt) << "an empty card is no card";
    EXPECT_FALSE(job.archived);
    EXPECT_FALSE(job.externalAccess);
    // existingJobCase() gives the stored job no creation time, so both stamps are the time handed
    // in.
    EXPECT_EQ(job.createdAt, now);
    EXPECT_EQ(job.updatedAt, now);
}

TEST(AddJobFormRules, ANewJobTakesTheUsersBranchAndTheCustomerAndNoStorageWithoutStoragePlaces)
{
    SavingCase c = existingJobCase();
    // Removing the job turns the case into a new one; the choices and texts stay as they were.
    c.state.job.reset();
    c.state.returnCardController->setText(u"K-77"_s);
    // The state still holds the chosen place "A1". The store's switch alone must keep it out of
    // the job.
    c.store.useStoragePlaces = false;
    const Job job = buildJobForSaving(c.state, c.texts, c.store, {}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(job.id, QString());
    EXPECT_EQ(job.number, QString());
    EXPECT_EQ(job.branchID, u"branch-of-user"_s);
    // With no stored job to keep a customer from, the state's customer is used; the branch follows
    // the same rule.
    EXPECT_EQ(job.customerId, u"cust-state"_s);
    EXPECT_EQ(job.storage, QString());
    EXPECT_EQ(job.storagePlaceId, std::nullopt);
    EXPECT_EQ(job.kvaFrom, QString());
    EXPECT_EQ(job.externalKvaId, std::nullopt);
    // The state's estimate is still set, yet it does not start a list of estimates on a new job.
    EXPECT_EQ(job.kvaData, std::nullopt);
    EXPECT_EQ(job.returnCard, u"K-77"_s);

    // A user without a branch gives an empty branch id instead of a failure.
    c.state.myUser.branch.reset();
    EXPECT_EQ(buildJobForSaving(c.state, c.texts, c.store, {}, QDateTime()).branchID, QString());
}

TEST(AddJobFormRules, QuickModeCustomerIsMadeOnlyInQuickMode)
{
    const QuickCustomerTexts texts{.firstName = u"Erika"_s,
                                   .lastName = u"Muster"_s,
                                   .street = u"Weg 1"_s,
                                   .plz = u"12345"_s,
                                   .city = u"Ort"_s,
                                   .telephone = u"0301"_s,
                                   .email = u"e@example.org"_s};
    // The flag decides by itself: even completely filled texts make no customer.
    EXPECT_EQ(quickModeCustomer(false, texts, QDateTime()), std::nullopt);
    const std::optional<Customer> customer = quickModeCustomer(true, texts, QDateTime());
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->lastName, u"Muster"_s);
    EXPECT_EQ(customer->firstName, u"Erika"_s);
    EXPECT_EQ(customer->street, u"Weg 1"_s);
    EXPECT_EQ(customer->plz, u"12345"_s);
    EXPECT_EQ(customer->city, u"Ort"_s);
    EXPECT_EQ(customer->telephone, u"0301"_s);
    EXPECT_EQ(customer->email, u"e@example.org"_s);
    // Not taken from the texts; it is the same fixed category whatever was typed.
    EXPECT_EQ(customer->category, u"Kunde"_s);
    // Id and number stay empty, as the form's texts supply neither.
    EXPECT_TRUE(customer->id.isEmpty());
    EXPECT_TRUE(customer->number.isEmpty());
}

TEST(AddJobFormRules, FormTextsOfAJobAndOfACopy)
{
    SavingCase c = existingJobCase();
    // Stored with a point and one decimal, to show that the text is brought into the form's own
    // notation, "12,50".
    c.state.job->repairCost = u"12.5"_s;
    c.state.job->reference = u"R"_s;
    JobFormTexts texts = formTextsOf(c.state);
    // Read from the job in the state; c.texts plays no part in this direction.
    EXPECT_EQ(texts.notes, u"alt"_s);
    EXPECT_EQ(texts.repairLimit, u"12,50"_s);
    EXPECT_EQ(texts.reference, u"R"_s);

    // The job has to be handed over before the reset below, or the copy would have nothing to
    // refer to.
    c.state.referencedJob = c.state.job;
    c.state.job.reset();
    c.state.status = AddJobStatus::copy;
    // A copy does not inherit the notes "alt"; it gets a line naming the original's number
    // instead. The limit is dropped too, although the referenced job holds 12.5.
    EXPECT_EQ(formTextsOf(c.state).notes, u"Auftragsreferenz: 1042"_s);
    EXPECT_EQ(formTextsOf(c.state).repairLimit, QString());
}

} // namespace
