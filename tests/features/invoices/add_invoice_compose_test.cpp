// Composing a new invoice in the editor's state holder: customer and dates, position numbers, sums, and
// pieces sold once.

#include "invoice_state_fixture.h"

#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::InvoiceStateTest;
using Status = AddInvoiceStatus;

// Each test drives an editor bloc by events alone, without a window, and reads its state after
// settle(). The helpers give an empty new invoice, the position numbers in list order and a simple
// position to add.
class AddInvoiceComposeTest : public InvoiceStateTest
{
protected:
    // Sends the rates' load first and then a load without an id, which starts a new invoice.
    // Returns once both have ended, so a test's own edits begin from a loaded state.
    std::shared_ptr<AddInvoiceBloc> empty(bool b2b = false)
    {
        auto bloc = editor(b2b);
        bloc->add(add_invoice::LoadTaxes{});
        bloc->add(add_invoice::LoadInvoiceById{});
        settle(bloc);
        return bloc;
    }
    // Keeps the order of the list, so one comparison checks both the numbers and the sorting.
    static QList<qint64> numbers(const AddInvoiceState &state)
    {
        QList<qint64> result;
        for (const InvoicePosition &p : state.positions)
            result.append(p.number);
        return result;
    }
    // The name is made from the number it starts with, "Teil 10" for 10. After a renumbering the
    // name still tells which position it was.
    static InvoicePosition line(qint64 number, const QStringList &pieces = {})
    {
        InvoicePosition p = position(number, u"Teil %1"_s.arg(number), 1, 10.0, 11.9);
        p.partId = pieces;
        return p;
    }
};

TEST_F(AddInvoiceComposeTest, OpeningWithNothingGivesAnEmptyLoadedInvoice)
{
    auto bloc = empty();
    EXPECT_EQ(bloc->state().status, Status::loaded);
    EXPECT_FALSE(bloc->state().invoice);
    EXPECT_FALSE(bloc->state().customer);
    EXPECT_TRUE(bloc->state().positions.isEmpty());
    EXPECT_EQ(bloc->state().taxes.size(), 2);
    // Numbers go in steps of ten, so an empty invoice starts at 10.
    EXPECT_EQ(bloc->state().nextPositionNumber(), 10);
}

TEST_F(AddInvoiceComposeTest, ANewInvoiceCountsAsChangedOnlyAfterTheLoad)
{
    struct Case
    {
        const char *name;
        std::function<void(const std::shared_ptr<AddInvoiceBloc> &)> edit;
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](const auto &) {}, false},
        {"the introduction typed", [](const auto &bloc) { bloc->add(add_invoice::ChangeTexts{.header = u"Hallo"_s}); },
         true},
        {"typed and typed back",
         [](const auto &bloc) {
             // Typing and then emptying the text ends where the invoice began. The bloc must
             // therefore compare contents and not just note that an edit came in.
             bloc->add(add_invoice::ChangeTexts{.freeText = u"x"_s});
             bloc->add(add_invoice::ChangeTexts{.freeText = QString()});
         },
         false},
        {"a position added", [](const auto &bloc) { bloc->add(add_invoice::EditPosition{.position = line(10)}); },
         true},
        {"the delivery date switched on",
         [](const auto &bloc) { bloc->add(add_invoice::ChangeData{.enableDeliveryDate = true}); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = empty();
        // Checked before the edit as well: loading the rates and the empty invoice must not count
        // as a change.
        EXPECT_FALSE(bloc->hasUnsavedChanges());
        c.edit(bloc);
        settle(bloc);
        EXPECT_EQ(bloc->hasUnsavedChanges(), c.changed);
    }

    // The positions a job proposes are what the editor opened with, not a change.
    auto fromJob = editor();
    fromJob->add(add_invoice::LoadTaxes{});
    fromJob->add(add_invoice::LoadInvoiceById{.invoicePositions = QList{line(10), line(20)}});
    settle(fromJob);
    ASSERT_EQ(fromJob->state().positions.size(), 2);
    EXPECT_FALSE(fromJob->hasUnsavedChanges());
    // Taking away a proposed position differs from what the editor opened with, so this does
    // count.
    fromJob->add(add_invoice::RemovePosition{.index = 0});
    settle(fromJob);
    EXPECT_TRUE(fromJob->hasUnsavedChanges());
}

// A position without rate cannot be priced while the shop has no rate at all: the editor says so, and keeps the
// customer and the positions it was handed.
TEST_F(AddInvoiceComposeTest, PreparedPositionsWithoutRateNeedTheShopsRatesAndStayShown)
{
    AppwritePartRepository parts(scope());
    // Every stored rate goes into the last list, the one for removal, which leaves the shop
    // without any.
    await(parts.updateTaxRates({}, {}, await(parts.listTaxRates()).second));
    auto bloc = editor();
    const Customer customer = customerWithMail();
    // The rates' load is not sent here; opening the invoice has to find out by itself that the
    // position, which has no rate, cannot be given one.
    bloc->add(add_invoice::LoadInvoiceById{.customer = customer,
                                           .invoicePositions = QList{position(10, u"Arbeit"_s, 1, 10, 11.9, {})}});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, Status::error);
    EXPECT_EQ(bloc->state().message, u"Fehler beim Laden der Rechnung Es ist kein Steuersatz angelegt"_s);
    ASSERT_EQ(bloc->state().positions.size(), 1);
    // The failed load must not invent a rate for the position it keeps.
    EXPECT_EQ(bloc->state().positions.first().tax, std::nullopt);
    EXPECT_EQ(bloc->state().customer, customer);
    EXPECT_EQ(bloc->state().customerText, customer.toString());
}

TEST_F(AddInvoiceComposeTest, ChangeDataKeepsWhatIsNotGiven)
{
    Customer business = customerWithMail();
    // This code is what makes the customer a business one: the case below expects the flag to turn
    // on without being given.
    business.code = u"B2B-1"_s;
    const QDateTime may = QDateTime(QDate(2026, 5, 4), QTime(10, 0));
    const QDateTime june = QDateTime(QDate(2026, 6, 1), QTime(9, 0));
    struct Case
    {
        const char *name;
        // A field left out keeps its value, while one given as an empty optional clears it. So
        // {.date = may} leaves the customer alone, and an empty customer removes it.
        add_invoice::ChangeData change;
        bool b2b;
        bool hasCustomer;
        std::optional<QDateTime> deliveryDate;
    };
    // Each case starts from: a private customer, b2b false, delivery on `june`.
    const Case cases[] = {
        {"only a date", {.date = may}, false, true, june},
        {"business customer", {.customer = business}, true, true, june},
        {"customer cleared, flag given", {.customer = std::optional<Customer>(), .b2b = true}, true, false, june},
        {"customer cleared, flag kept", {.customer = std::optional<Customer>()}, false, false, june},
        {"delivery switched off clears the date",
         {.enableDeliveryDate = false, .deliveryDate = may},
         false,
         true,
         std::nullopt},
        {"delivery on keeps the date", {.enableDeliveryDate = true}, false, true, june},
        {"delivery date cleared", {.deliveryDate = std::optional<QDateTime>()}, false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = empty();
        // Sets the common start on a fresh editor, so no case sees the changes of another.
        bloc->add(
            add_invoice::ChangeData{.customer = customerWithMail(), .enableDeliveryDate = true, .deliveryDate = june});
        bloc->add(c.change);
        settle(bloc);
        EXPECT_EQ(bloc->state().status, Status::loaded);
        EXPECT_EQ(bloc->state().b2b, c.b2b);
        EXPECT_EQ(bloc->state().customer.has_value(), c.hasCustomer);
        EXPECT_EQ(bloc->state().deliveryDate, c.deliveryDate);
        // Only the case that gives a date can be compared with it; a new invoice's own date is not
        // fixed here.
        if (c.change.date) {
            EXPECT_EQ(bloc->state().date, *c.change.date);
        }
    }
}

// The customer edited elsewhere comes back whole; the business flag and the field's text stay as they were.
TEST_F(AddInvoiceComposeTest, AReloadedCustomerReplacesOnlyTheCustomer)
{
    Customer stored = customerWithMail();
    stored.id.clear();
    // The stored customer replaces the local one, so the id used for the later reload is the one
    // the repository returned.
    stored = await(AppwriteCustomerRepository(scope()).createCustomer(stored));
    auto bloc = empty();
    bloc->add(add_invoice::ChangeData{.customer = stored});
    // Typed after choosing the customer, so the text differs from the customer's own and a reload
    // that overwrote it would show.
    bloc->add(add_invoice::ChangeTexts{.customerText = u"Erika"_s});
    settle(bloc);
    Customer edited = stored;
    // Chosen through ChangeData, a customer with such a code would switch the invoice to business.
    // The reload must leave the flag off although the code has changed.
    edited.code = u"B2B-9"_s;
    edited.city = u"Potsdam"_s;
    await(AppwriteCustomerRepository(scope()).updateCustomer(edited));

    bloc->add(add_invoice::ReloadCustomer{.customerId = stored.id});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, Status::loaded);
    ASSERT_TRUE(bloc->state().customer);
    EXPECT_EQ(bloc->state().customer->city, u"Potsdam"_s);
    EXPECT_FALSE(bloc->state().b2b);
    EXPECT_EQ(bloc->state().customerText, u"Erika"_s);
}

// New positions go after the highest number, whatever was removed before; a changed number re-sorts.
TEST_F(AddInvoiceComposeTest, PositionNumbersStayUnique)
{
    auto bloc = empty();
    for (int i = 0; i < 3; ++i)
        bloc->add(add_invoice::EditPosition{.position = line(bloc->state().nextPositionNumber())});
    settle(bloc);
    // All three were sent asking for 10 (read before any was handled): a taken number becomes the next free one.
    EXPECT_EQ(numbers(bloc->state()), (QList<qint64>{10, 20, 30}));

    bloc->add(add_invoice::RemovePosition{.index = 1});
    settle(bloc);
    // The highest number is 30, so the next is 40; the gap left at 20 is not filled.
    EXPECT_EQ(bloc->state().nextPositionNumber(), 40);
    bloc->add(add_invoice::EditPosition{.position = line(bloc->state().nextPositionNumber())});
    settle(bloc);
    EXPECT_EQ(numbers(bloc->state()), (QList<qint64>{10, 30, 40}));

    // The first position renumbered to 35 moves between 30 and 40, keeping its content.
    InvoicePosition moved = bloc->state().positions.first();
    // The index in the event names the position to replace, and the new number decides where it
    // goes: 35 lands between 30 and 40.
    moved.number = 35;
    bloc->add(add_invoice::EditPosition{.position = moved, .index = 0});
    settle(bloc);
    EXPECT_EQ(numbers(bloc->state()), (QList<qint64>{30, 35, 40}));
    EXPECT_EQ(bloc->state().positions[1].name, u"Teil 10"_s);

    bloc->add(add_invoice::RemovePosition{.index = 7}); // no such position: nothing happens
    settle(bloc);
    EXPECT_EQ(bloc->state().positions.size(), 3);
}

// Private invoices start from gross prices, business invoices from net prices; rates 19 and 7 side by side.
TEST_F(AddInvoiceComposeTest, NetAndGrossSums)
{
    // The last line has no rate of its own and is reckoned at 19 %: half of 59.5 is 29.75 gross,
    // of which 4.75 is tax.
    const QList<InvoicePosition> lines = {position(10, u"Display"_s, 2, 100.0, 119.0, 19.0),
                                          position(20, u"Buch"_s, 1, 20.0, 21.4, 7.0),
                                          position(30, u"Arbeit"_s, 0.5, 50.0, 59.5, std::nullopt)};
    struct Case
    {
        bool b2b;
        double netto;
        double brutto;
    };
    // Private: gross 238 + 21.4 + 29.75 = 289.15, net = 289.15 - 38 - 1.4 - 4.75.
    // Business: net 200 + 20 + 25 = 245, gross = 245 + 42.75 + 1.4.
    const Case cases[] = {{false, 245.0, 289.15}, {true, 245.0, 289.15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.b2b);
        auto bloc = empty(c.b2b);
        for (const InvoicePosition &l : lines)
            bloc->add(add_invoice::EditPosition{.position = l});
        settle(bloc);
        // Half a cent of tolerance takes up floating point error but no wrong cent.
        EXPECT_NEAR(bloc->state().sumNetto(), c.netto, 0.005);
        EXPECT_NEAR(bloc->state().sumBrutto(), c.brutto, 0.005);
        EXPECT_TRUE(bloc->state().taxText().contains(u"7"_s));
    }
    // The business flag switched on the same positions prices them net.
    auto bloc = empty(false);
    // Net and gross are both 100 on purpose. Priced from gross the total would be 100, priced from
    // net it is 100 + 19 = 119, so the sum shows which price the flag selects. In the cases above
    // both ways give the same sums.
    bloc->add(add_invoice::EditPosition{.position = position(10, u"Display"_s, 1, 100.0, 100.0, 19.0)});
    bloc->add(add_invoice::ChangeData{.b2b = true});
    settle(bloc);
    EXPECT_NEAR(bloc->state().sumBrutto(), 119.0, 0.005);
    EXPECT_NEAR(bloc->state().sumNetto(), 100.0, 0.005);
}

// A piece is sold once per invoice: neither twice on one position nor on two positions.
TEST_F(AddInvoiceComposeTest, APieceReferenceIsUsedOncePerInvoice)
{
    auto bloc = empty();
    bloc->add(add_invoice::EditPosition{.position = line(10, {u"A1"_s, u"B2"_s})});
    settle(bloc);
    ASSERT_EQ(bloc->state().positions.size(), 1);
    EXPECT_EQ(bloc->state().positionUsingPiece(u"B2"_s), std::optional(0));
    // The second argument leaves one position out of the search, so a position being edited does
    // not collide with its own pieces.
    EXPECT_EQ(bloc->state().positionUsingPiece(u"B2"_s, 0), std::nullopt);

    struct Case
    {
        const char *name;
        add_invoice::EditPosition edit;
        bool accepted;
    };
    // The cases run in this order on one invoice, each building on what the ones before it left.
    // B2 is taken from the start, and only the last case adds a position.
    const Case cases[] = {
        {"another position with a piece of the first", {.position = line(20, {u"C3"_s, u"B2"_s})}, false},
        {"one piece twice on a new position", {.position = line(20, {u"C3"_s, u"C3"_s})}, false},
        {"the first position edited, keeping its pieces", {.position = line(10, {u"A1"_s, u"B2"_s}), .index = 0}, true},
        {"the first position naming a piece twice", {.position = line(10, {u"A1"_s, u"A1"_s}), .index = 0}, false},
        {"another position with new pieces", {.position = line(20, {u"C3"_s})}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<InvoicePosition> before = bloc->state().positions;
        bloc->add(c.edit);
        settle(bloc);
        if (c.accepted) {
            // An accepted edit also clears the error that a refused one before it left in the
            // status.
            EXPECT_EQ(bloc->state().status, Status::loaded);
        } else {
            EXPECT_EQ(bloc->state().status, Status::error);
            EXPECT_TRUE(bloc->state().messageOverride);
            ASSERT_TRUE(bloc->state().message);
            // In each refused case the repeated piece stands last in the list, so the message must
            // name that one: B2, C3 and A1.
            EXPECT_TRUE(bloc->state().message->contains(c.edit.position.partId.last()));
            // A refused edit is dropped whole: the position's new pieces are not taken over in
            // part.
            EXPECT_EQ(bloc->state().positions, before);
        }
    }
    // The accepted edit at index 0 replaced a position and the last case added one, which makes
    // two.
    EXPECT_EQ(bloc->state().positions.size(), 2);
}

} // namespace
} // namespace corvalind
