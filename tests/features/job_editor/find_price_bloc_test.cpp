/*
 * Drives the state holder that finds a repair price from a chosen device and a chosen fault, using
 * real repositories on the store fixture. Each test first stores faults, then devices whose price
 * entries refer to the fault ids, and picks the device through the catalogue search as the dialog
 * does. Choices are sent as events, and the tests wait for the state holder to become idle before
 * they read its state. Recorders and subscribers watch the states in between, which shows loading
 * steps and late answers that the final state would hide.
 */
#include "bloc/testing/bloc_recorder.h"
#include "features/job_editor/blocs/find_price/find_price_bloc.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/store_fixture.h"

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::StoreTest;

// Names the fields so that the private and the business price cannot be swapped unnoticed; both
// have the same type.
ErrorPrice entry(const QString &errorId, std::optional<double> price, std::optional<double> business, bool enabled)
{
    return ErrorPrice{.error = errorId, .repairPrice = price, .repairPriceB2B = business, .enabled = enabled};
}

class FindPriceTest : public StoreTest
{
protected:
    // The base class goes first because both repositories are built from its scope().
    void SetUp() override
    {
        StoreTest::SetUp();
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        m_errors = std::make_shared<AppwriteErrorRepository>(scope());
        m_bloc = std::make_shared<FindPriceBloc>(m_devices, m_errors);
    }
    void TearDown() override
    {
        // Closes the state holder before its repositories are released, and all of them before the
        // base class tears down the store they work on.
        m_bloc->close();
        m_bloc.reset();
        m_errors.reset();
        m_devices.reset();
        StoreTest::TearDown();
    }

    // Goes through the repository because a price entry needs the id that storing gives the fault.
    Error fault(const QString &name, qint64 index)
    {
        return await(m_errors->createError({.index = index, .name = name}));
    }
    Device device(const QString &modell, QList<ErrorPrice> prices)
    {
        Device phone;
        phone.group = u"Smartphone"_s;
        phone.manufacturer = u"Fernwerk"_s;
        phone.modell = modell;
        phone.errorPrices = std::move(prices);
        return await(m_devices->createDevice(phone));
    }
    // The device as the dialog's device field offers it: found by the catalogue search.
    Device found(const QString &modell)
    {
        const DeviceRepository::Page page = await(m_devices->queryDevices(modell));
        // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value.
        // value(0) then yields an empty device when nothing was found, instead of reading past the
        // list.
        EXPECT_EQ(page.second.size(), 1) << modell.toStdString();
        return page.second.value(0);
    }
    void choose(const Device &chosen)
    {
        m_bloc->add(find_price::SelectDevice{chosen});
        ASSERT_TRUE(waitForIdle(m_bloc));
    }
    // Chooses the fault and waits for the price it leads to.
    FindPriceState priceFor(const Error &chosen)
    {
        m_bloc->add(find_price::SelectError{chosen});
        // One condition is not enough: gotPrice may still stem from the previous look-up, so the
        // fault must match too, and idle makes sure that no handler is still about to change the
        // state.
        EXPECT_TRUE(runEventsUntil([this, &chosen] {
            return m_bloc->state().status == FindPriceStatus::gotPrice && m_bloc->state().error == chosen &&
                m_bloc->isIdle();
        }));
        return m_bloc->stateSnapshot();
    }

    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<AppwriteErrorRepository> m_errors;
    std::shared_ptr<FindPriceBloc> m_bloc;
};

TEST_F(FindPriceTest, PriceOfEachKindOfEntry)
{
    struct Case
    {
        const char *what;
        QString fault;
        double price;
    };
    const Error display = fault(u"Display"_s, 1);
    const Error akku = fault(u"Akku"_s, 2);
    const Error kamera = fault(u"Kamera"_s, 3);
    const Error buchse = fault(u"Ladebuchse"_s, 4);
    const Error deckel = fault(u"Rückdeckel"_s, 5);
    const Error wasser = fault(u"Wasserschaden"_s, 6);
    // Rückdeckel has two entries: the first one decides, and it is switched off.
    device(u"F12"_s,
           {entry(display.id, 189.0, 150.0, true), entry(akku.id, 49.0, 40.0, false),
            entry(kamera.id, std::nullopt, 60.0, true), entry(deckel.id, 30.0, std::nullopt, false),
            entry(deckel.id, 45.0, std::nullopt, true), entry(wasser.id, 0.0, std::nullopt, true)});
    const Case cases[] = {
        {"enabled with a price: the private price, never the business one", display.name, 189.0},
        {"switched off although it stores a price", akku.name, 0.0},
        {"only a business price", kamera.name, 0.0},
        {"no entry on the device", buchse.name, 0.0},
        {"the first of two entries is switched off", deckel.name, 0.0},
        {"enabled with a price of 0", wasser.name, 0.0},
    };
    const QList<Error> faults = {display, akku, kamera, buchse, deckel, wasser};
    choose(found(u"F12"_s));

    BlocRecorder recorder(m_bloc);
    for (const Case &c : cases) {
        // Every case takes its name from one of the six faults in the list, so the search finds an
        // entry and the result can be dereferenced.
        const auto chosen = std::find_if(faults.cbegin(), faults.cend(),
                                         [&c](const Error &e) { return e.name == c.fault; });
        // Drops the states of the previous case, so the count and the position below refer to this
        // look-up alone.
        recorder.clear();
        const FindPriceState state = priceFor(*chosen);
        ASSERT_TRUE(state.price.has_value()) << c.what;
        EXPECT_DOUBLE_EQ(*state.price, c.price) << c.what;
        EXPECT_TRUE(state.showsPrice()) << c.what;
        // The look-up shows that it is working before the price arrives.
        ASSERT_GE(recorder.count(), 2u) << c.what;
        // The last state carries the price, so the one before it must be the loading state; this
        // is why at least two states are required above.
        EXPECT_EQ(recorder.states()[recorder.count() - 2].status, FindPriceStatus::loading) << c.what;
    }
    // Without a device the price is 0 as well, not a missing value.
    EXPECT_DOUBLE_EQ(repairPriceOf(std::nullopt, display.id), 0.0);
}

TEST_F(FindPriceTest, AnotherDeviceDropsTheFaultAndClearingTheFaultKeepsThePrice)
{
    const Error display = fault(u"Display"_s, 1);
    device(u"F12"_s, {entry(display.id, 189.0, std::nullopt, true)});
    device(u"G7"_s, {entry(display.id, 99.0, std::nullopt, true)});
    choose(found(u"F12"_s));
    // The starting point for the rest: 189 on F12. The same fault costs 99 on G7, so a price left
    // over from the first device would be noticed.
    EXPECT_DOUBLE_EQ(*priceFor(display).price, 189.0);

    // Another device: the fault goes, the old price stays in the state but is not shown.
    const Device other = found(u"G7"_s);
    choose(other);
    EXPECT_EQ(m_bloc->state().device, other);
    EXPECT_EQ(m_bloc->state().error, std::nullopt);
    EXPECT_EQ(m_bloc->state().status, FindPriceStatus::gotPrice);
    EXPECT_EQ(m_bloc->state().price, 189.0);
    EXPECT_FALSE(m_bloc->state().showsPrice());
    EXPECT_DOUBLE_EQ(*priceFor(display).price, 99.0);

    // Clearing the fault looks nothing up: status and price stay, the dialog shows no price.
    BlocRecorder recorder(m_bloc);
    m_bloc->add(find_price::SelectError{std::nullopt});
    ASSERT_TRUE(waitForIdle(m_bloc));
    // Exactly one state means that no loading step took place: a look-up would have emitted more.
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().status, FindPriceStatus::gotPrice);
    EXPECT_EQ(recorder.last().price, 99.0);
    EXPECT_FALSE(recorder.last().showsPrice());

    // Dropping the device (typing into its field) leaves nothing chosen.
    m_bloc->add(find_price::SelectDevice{std::nullopt});
    ASSERT_TRUE(waitForIdle(m_bloc));
    EXPECT_EQ(m_bloc->state().device, std::nullopt);
    EXPECT_EQ(m_bloc->state().error, std::nullopt);
}

TEST_F(FindPriceTest, PriceChangedInTheCatalogueAfterTheDeviceWasFound)
{
    const Error display = fault(u"Display"_s, 1);
    const Device stored = device(u"F12"_s, {entry(display.id, 189.0, std::nullopt, true)});
    // Fetched before the price changes, so this copy still carries 189. Getting 209 at the end
    // proves that the look-up reads the device again instead of using the copy.
    const Device offered = found(u"F12"_s);
    choose(offered);

    Device repriced = stored;
    repriced.errorPrices = QList<ErrorPrice>{entry(display.id, 209.0, std::nullopt, true)};
    await(m_devices->updateDevice(repriced, stored));

    EXPECT_DOUBLE_EQ(*priceFor(display).price, 209.0);
}

TEST_F(FindPriceTest, ADeviceThatCannotBeReadAnswersWithThePricesItWasFoundWith)
{
    const Error display = fault(u"Display"_s, 1);
    const Device stored = device(u"F12"_s, {entry(display.id, 189.0, std::nullopt, true)});
    const Device offered = found(u"F12"_s);
    // Deleted after the search but before the choice: the state holder has a device in hand that
    // the store can no longer deliver, and falls back to the 189 in that copy.
    await(m_devices->deleteDevice(stored));
    choose(offered);

    const FindPriceState state = priceFor(display);
    EXPECT_DOUBLE_EQ(*state.price, 189.0);
}

TEST_F(FindPriceTest, AChoiceWhileThePriceIsReadDropsTheStaleAnswer)
{
    const Error display = fault(u"Display"_s, 1);
    device(u"F12"_s, {entry(display.id, 189.0, std::nullopt, true)});
    device(u"G7"_s, {entry(display.id, 99.0, std::nullopt, true)});
    // Fetched in advance, so the subscriber below can pass it on at once without waiting for the
    // store in the middle of a state change.
    const Device other = found(u"G7"_s);
    choose(found(u"F12"_s));

    // The moment the look-up starts, the user picks another device.
    BlocRecorder recorder(m_bloc);
    // Limits the switch to the first loading state. The subscription lasts through the second half
    // of the test, where another switch would disturb the order of events.
    bool switched = false;
    m_bloc->subscribe(nullptr, [this, &other, &switched](const FindPriceState &, const FindPriceState &next) {
        if (next.status == FindPriceStatus::loading && !switched) {
            switched = true;
            m_bloc->add(find_price::SelectDevice{other});
        }
    });
    m_bloc->add(find_price::SelectError{display});
    // Idle means no handler runs any more: the price look-up's handler has had its late answer.
    ASSERT_TRUE(runEventsUntil([this, &switched] { return switched && m_bloc->isIdle(); }));

    EXPECT_EQ(m_bloc->state().device, other);
    EXPECT_EQ(m_bloc->state().error, std::nullopt);
    EXPECT_EQ(m_bloc->state().status, FindPriceStatus::selectingDevice); // no spinner left behind
    EXPECT_FALSE(m_bloc->state().showsPrice());
    // The final state could look right even if the price of F12 had appeared for a moment, so
    // every recorded state is checked.
    for (const FindPriceState &state : recorder.states())
        EXPECT_NE(state.status, FindPriceStatus::gotPrice) << "the price of the first device arrived";

    // A fault chosen and another device picked in one go: the look-up finds no fault and does nothing.
    const Device first = found(u"F12"_s);
    recorder.clear();
    // Both events are added before the event loop runs again, so the new device has already
    // removed the fault by the time a look-up could use it. The state must not remain at loading.
    m_bloc->add(find_price::SelectError{display});
    m_bloc->add(find_price::SelectDevice{first});
    ASSERT_TRUE(waitForIdle(m_bloc)) << "every handler, a look-up's too, has ended";
    EXPECT_EQ(m_bloc->state().error, std::nullopt);
    EXPECT_NE(m_bloc->state().status, FindPriceStatus::loading);
}

} // namespace
} // namespace corvalind
