// The device editor's state holder against the local server: reading the fault catalogue page by page,
// the price operations, and creating, changing and deleting a device with failed writes between.
#include "features/devices/blocs/device_form.h"
#include "features/devices/device_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

using S = AddDeviceStatus;

// Builds an entry for the fault with the given id. An empty optional means no price was entered,
// which the tests keep apart from 0.0, and entries are enabled unless a case says otherwise.
ErrorPrice price(const QString &fault, std::optional<double> b2c, std::optional<double> b2b, bool enabled = true)
{
    return ErrorPrice{.error = fault, .repairPrice = b2c, .repairPriceB2B = b2b, .enabled = enabled};
}

// Drops the fault half of each pair and keeps the order, so one comparison of the result checks
// length, order and every entry at once.
QList<ErrorPrice> pricesOf(const QList<FaultPrice> &entries)
{
    QList<ErrorPrice> prices;
    for (const FaultPrice &entry : entries)
        prices << entry.price;
    return prices;
}

TEST(DeviceForm, PriceTextsReadWithACommaAndShowTwoDecimals)
{
    // Comma and point both separate decimals, and spaces around the number are ignored. Reading
    // does not round: "0,999" stays 0.999. Texts that are no number, the empty one included, give
    // no value rather than 0.
    const std::pair<QString, std::optional<double>> cases[] = {
        {u"12,5"_s, 12.5},     {u"12.5"_s, 12.5},           {u" 7 "_s, 7.0},        {u"0,999"_s, 0.999},
        {u""_s, std::nullopt}, {u"12,3,4"_s, std::nullopt}, {u","_s, std::nullopt}, {u"1e3"_s, 1000.0}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parsePriceText(text), expected) << text.toStdString();
    EXPECT_EQ(formatPriceText(12.5), u"12,50"_s);
    // 83.9916 is 99.99 * 0.84, the business price the fill step further down produces; rounding
    // happens only in the text.
    EXPECT_EQ(formatPriceText(83.9916), u"83,99"_s);
    EXPECT_EQ(formatPriceText(0), u"0,00"_s);
}

// deviceFromForm joins three sources: the id from the state's device, the texts from the form, and
// the prices from the state's entries once a catalogue is loaded.
TEST(DeviceForm, TheSavedDeviceTakesTheFormAndTheLoadedPrices)
{
    Error display;
    display.id = u"f-display"_s;
    Error battery;
    battery.id = u"f-akku"_s;
    Device stored;
    stored.id = u"d-1"_s;
    // These prices differ from the loaded ones below (199 against 210 for the display), so the
    // result shows which list was taken. "f-alt" has no fault in the loaded catalogue.
    stored.errorPrices = QList<ErrorPrice>{price(u"f-display"_s, 199.0, 160.0), price(u"f-alt"_s, 10.0, 8.0)};

    AddDeviceState loaded;
    loaded.device = stored;
    loaded.errors = QList<Error>{display, battery};
    loaded.errorPrices = {{display, price(u"f-display"_s, 210.0, 170.0)}, {battery, price(u"f-akku"_s, {}, {})}};
    const Device built = deviceFromForm(
        {.group = u"Smartphone"_s, .manufacturer = u"Fairphone"_s, .modell = u"5"_s, .tags = u"S-Serie, Plus,"_s},
        loaded);
    EXPECT_EQ(built.id, u"d-1"_s);
    EXPECT_EQ(built.modell, u"5"_s);
    // The text is split at commas and each part trimmed, so the trailing comma leaves an empty
    // third entry. Saving drops it: the created device in the save test below has two tags.
    EXPECT_EQ(built.tags, (QStringList{u"S-Serie"_s, u"Plus"_s, u""_s}));
    // The entries of the catalogue as the page holds them; the stale fault's entry is gone.
    EXPECT_EQ(built.errorPrices, pricesOf(loaded.errorPrices));

    // Without a loaded catalogue the page showed no prices: the stored ones stay.
    AddDeviceState unloaded;
    unloaded.device = stored;
    EXPECT_EQ(deviceFromForm({.modell = u"5"_s}, unloaded).errorPrices, stored.errorPrices);
    // With no device in the state the built one has an empty id; it gets one when it is created.
    EXPECT_EQ(deviceFromForm({.modell = u"5"_s}, AddDeviceState{}).id, QString());
}

// copiedPrices goes through the current entries and looks up each fault in the source. A match
// replaces the whole entry; without one the private price becomes 0, the business price stays and
// the entry is enabled.
TEST(DeviceForm, ACopySourceGivesItsEntriesAndZeroElsewhere)
{
    Error display;
    display.id = u"f-display"_s;
    Error battery;
    battery.id = u"f-akku"_s;
    const QList<FaultPrice> current = {{display, price(u"f-display"_s, 5.0, 4.0, false)},
                                       {battery, price(u"f-akku"_s, 3.0, 2.5, false)}};
    Device source;
    source.errorPrices = QList<ErrorPrice>{price(u"f-display"_s, 199.0, std::nullopt), price(u"f-display"_s, 1.0, 1.0)};
    const QList<FaultPrice> copied = copiedPrices(current, source);
    ASSERT_EQ(copied.size(), 2);
    // The entry is taken whole, not merged: the source's missing business price replaces the
    // current 4.0, and its enabled flag replaces the disabled one.
    EXPECT_EQ(copied[0].price, price(u"f-display"_s, 199.0, std::nullopt)) << "the source's first entry";
    EXPECT_EQ(copied[1].price, price(u"f-akku"_s, 0.0, 2.5, true)) << "private 0, business kept, enabled";
    Device bare;
    // A source whose prices were never set behaves like one that lacks the fault: private 0,
    // business 4.0 kept, enabled.
    EXPECT_EQ(copiedPrices(current, bare)[0].price, price(u"f-display"_s, 0.0, 4.0, true));
}

// Adds nothing to the base fixture but a suite name. Each test adds events to the bloc and calls
// settle before it reads the state, since the result is only there once the event has been
// handled.
class AddDeviceBlocTest : public DeviceEditorTest
{ };

TEST_F(AddDeviceBlocTest, TheCatalogueIsReadInPagesOfAHundred)
{
    struct Case
    {
        int faults;
        // The offsets the reads must ask for. An empty catalogue still takes one read, and 200
        // faults take exactly two: the full second page does not lead to a third, empty one, so
        // page length alone cannot be what ends the reading.
        QList<int> offsets;
    };
    // The shop grows from case to case.
    const Case cases[] = {{0, {0}}, {3, {0}}, {200, {0, 100}}, {250, {0, 100, 200}}};
    // Counts across the cases, so each adds only what is missing: the step from 3 to 200 makes 197
    // faults, and the indexes run from 1 without gaps.
    int made = 0;
    for (const Case &c : cases) {
        for (; made < c.faults; ++made)
            fault(made + 1, u"Fehler %1"_s.arg(made + 1));
        // The recorders collect over the whole test; without clearing, a case would also see the
        // reads and statuses of those before it.
        m_errors->pageOffsets.clear();
        m_errors->pageCounts.clear();
        m_statuses.clear();
        auto bloc = editor();
        bloc->add(add_device::LoadErrors{});
        settle(bloc);
        EXPECT_EQ(m_errors->pageOffsets, c.offsets) << c.faults;
        // Each read asks for a full hundred, even where only 50 are left. The parentheses matter:
        // they make a list of that many hundreds, while braces would make a list of two numbers.
        EXPECT_EQ(m_errors->pageCounts, QList<int>(c.offsets.size(), 100)) << c.faults;
        // One loading and one loaded, however many pages were read; 250 faults take three reads
        // but give no status in between.
        EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::loaded})) << c.faults;
        const AddDeviceState state = bloc->stateSnapshot();
        ASSERT_TRUE(state.errors) << c.faults;
        ASSERT_EQ(state.errors->size(), c.faults);
        ASSERT_EQ(state.errorPrices.size(), c.faults);
        for (int i = 0; i < c.faults; ++i) {
            // Index order, and a fresh entry for every fault of a new device.
            EXPECT_EQ(state.errorPrices[i].error.index, i + 1);
            EXPECT_EQ(state.errorPrices[i].price, price(state.errorPrices[i].error.id, {}, {}));
        }
    }
}

TEST_F(AddDeviceBlocTest, AStoredDeviceKeepsItsEntriesForTheFaultsOfTheCatalogue)
{
    const Error display = fault(1, u"Display"_s);
    const Error battery = fault(2, u"Akku"_s);
    const Error camera = fault(3, u"Kamera"_s);
    const Error gone = fault(4, u"Ladebuchse"_s);
    const Device stored = device(u"Fairphone"_s, u"5"_s,
                                 {price(gone.id, 30.0, 25.0), price(display.id, 199.0, 160.0),
                                  price(battery.id, std::nullopt, std::nullopt, false)});
    // Deleted after the device was stored, so the device still carries an entry for a fault the
    // catalogue no longer lists.
    await(m_errors->real().deleteError(gone));

    auto bloc = editor(stored);
    bloc->add(add_device::LoadErrors{});
    settle(bloc);
    const AddDeviceState state = bloc->stateSnapshot();
    ASSERT_EQ(state.errorPrices.size(), 3);
    // The order is the catalogue's, not the device's: the display came second in the stored list,
    // behind the deleted fault.
    EXPECT_EQ(state.errorPrices[0].error.id, display.id);
    EXPECT_EQ(state.errorPrices[0].price, price(display.id, 199.0, 160.0));
    // An entry without prices still counts as stored, and its disabled flag survives. The camera
    // below has no entry and gets a fresh, enabled one.
    EXPECT_EQ(state.errorPrices[1].price, price(battery.id, std::nullopt, std::nullopt, false));
    EXPECT_EQ(state.errorPrices[2].price, price(camera.id, std::nullopt, std::nullopt));
    EXPECT_EQ(state.priceOf(gone.id), std::nullopt);
}

TEST_F(AddDeviceBlocTest, AFailedCatalogueReadIsShownAndASaveKeepsTheStoredPrices)
{
    const Error display = fault(1, u"Display"_s);
    const Device stored = device(u"Fairphone"_s, u"5"_s, {price(display.id, 199.0, 160.0)});
    auto bloc = editor(stored);
    m_errors->failNextPage = true;
    bloc->add(add_device::LoadErrors{});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_EQ(bloc->state().message, u"Die Fehlerliste konnte nicht geladen werden"_s)
        << "the raw failure stays in the log";
    // Unset, not an empty list. In this state deviceFromForm falls back to the stored device's
    // prices, which the save below depends on.
    EXPECT_FALSE(bloc->state().errors);

    // The user renames the model and saves: the prices the page could not show are not wiped.
    bloc->add(add_device::EditDevice{
        .device = deviceFromForm({.group = u"Smartphone"_s, .manufacturer = u"Fairphone"_s, .modell = u"5 Pro"_s},
                                 bloc->stateSnapshot())});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, S::saved);
    // Read back through the repository, so the checks cover what was stored and not just what the
    // bloc holds.
    const Device reread = await(m_devices->getDeviceById(stored.id));
    EXPECT_EQ(reread.modell, u"5 Pro"_s);
    EXPECT_EQ(reread.errorPrices, (QList<ErrorPrice>{price(display.id, 199.0, 160.0)}));
}

TEST_F(AddDeviceBlocTest, PriceOperationsChangeTheEntriesButNotTheStatus)
{
    const Error a = fault(1, u"Display"_s);
    const Error b = fault(2, u"Akku"_s);
    const Error c = fault(3, u"Kamera"_s);
    auto bloc = editor();
    bloc->add(add_device::LoadErrors{});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, S::loaded);

    // The steps run in order on one bloc, and each expected list builds on the one before; a step
    // added or moved changes the expectations of those after it.
    struct Step
    {
        const char *what;
        DeviceEvent event;
        bool editing;
        QList<ErrorPrice> prices;
    };
    // Built by hand instead of with fault(), so the loaded catalogue does not contain it.
    const Error added = [] {
        Error made;
        made.id = u"f-neu"_s;
        made.index = 9;
        return made;
    }();
    // EditMode carries no value and toggles. SyncPrices sets business to 84 % of private,
    // overwriting 50.0 with 84.0, but leaves the 12.0 of the entry without a private price.
    // DeactivateAllOptions sets private to 0 even where none was entered, keeps business and
    // disables. A price for an unlisted fault is appended at the end.
    const Step steps[] = {
        {"edit mode on", add_device::EditMode{}, true, {price(a.id, {}, {}), price(b.id, {}, {}), price(c.id, {}, {})}},
        {"one price",
         add_device::ChangeErrorPrice{.error = a, .price = price(a.id, 100.0, 50.0)},
         true,
         {price(a.id, 100.0, 50.0), price(b.id, {}, {}), price(c.id, {}, {})}},
        {"another",
         add_device::ChangeErrorPrice{.error = b, .price = price(b.id, 99.99, {})},
         true,
         {price(a.id, 100.0, 50.0), price(b.id, 99.99, {}), price(c.id, {}, {})}},
        {"business only",
         add_device::ChangeErrorPrice{.error = c, .price = price(c.id, {}, 12.0)},
         true,
         {price(a.id, 100.0, 50.0), price(b.id, 99.99, {}), price(c.id, {}, 12.0)}},
        {"fill business",
         add_device::SyncPrices{},
         true,
         {price(a.id, 100.0, 84.0), price(b.id, 99.99, 99.99 * 0.84), price(c.id, {}, 12.0)}},
        {"edit mode off",
         add_device::EditMode{},
         false,
         {price(a.id, 100.0, 84.0), price(b.id, 99.99, 99.99 * 0.84), price(c.id, {}, 12.0)}},
        {"disable all",
         add_device::DeactivateAllOptions{},
         false,
         {price(a.id, 0.0, 84.0, false), price(b.id, 0.0, 99.99 * 0.84, false), price(c.id, 0.0, 12.0, false)}},
        {"a fault not listed",
         add_device::ChangeErrorPrice{.error = added, .price = price(added.id, 5.0, 4.0)},
         false,
         {price(a.id, 0.0, 84.0, false), price(b.id, 0.0, 99.99 * 0.84, false), price(c.id, 0.0, 12.0, false),
          price(added.id, 5.0, 4.0)}},
    };
    for (const Step &step : steps) {
        bloc->add(step.event);
        settle(bloc);
        EXPECT_EQ(bloc->state().status, S::loaded) << step.what;
        EXPECT_EQ(bloc->state().editing, step.editing) << step.what;
        EXPECT_EQ(pricesOf(bloc->state().errorPrices), step.prices) << step.what;
    }
    // The tolerance is far below the 0.0016 that rounding to 83.99 would cost.
    EXPECT_NEAR(*bloc->state().errorPrices[1].price.repairPriceB2B, 83.9916, 1e-9) << "not rounded";
}

TEST_F(AddDeviceBlocTest, SavingCreatesOnceThenChangesAndAFailedWriteKeepsWhatWasTyped)
{
    const Error display = fault(1, u"Display"_s);
    const Error battery = fault(2, u"Akku"_s);
    auto bloc = editor();
    bloc->add(add_device::LoadErrors{});
    settle(bloc);
    bloc->add(add_device::ChangeErrorPrice{.error = display, .price = price(display.id, 149.0, 125.0)});
    // Zero prices on a disabled entry are real input and must come back from the save as zeros,
    // not as missing prices.
    bloc->add(add_device::ChangeErrorPrice{.error = battery, .price = price(battery.id, 0.0, 0.0, false)});
    settle(bloc);
    // A copy, compared after both failed writes further down.
    const QList<FaultPrice> typed = bloc->state().errorPrices;
    const DeviceFormFields form{
        .group = u"Smartphone"_s, .manufacturer = u"Fairphone"_s, .modell = u"5"_s, .tags = u"S-Serie, Plus,"_s};

    // The create fails: nothing is stored, the state keeps the catalogue and the entries.
    m_statuses.clear();
    failNextDeviceWrite();
    // The device is built from the state at this moment, so the price events must have settled
    // before; otherwise the typed prices would be missing from it.
    bloc->add(add_device::AddDevice{.device = deviceFromForm(form, bloc->stateSnapshot())});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    // Still without a device, so the form built for the retry has an empty id again and the retry
    // is a create.
    EXPECT_FALSE(bloc->state().device);
    EXPECT_FALSE(bloc->state().messageOverride);
    EXPECT_EQ(bloc->state().errorPrices, typed);
    ASSERT_TRUE(bloc->state().errors);
    EXPECT_EQ(bloc->state().errors->size(), 2);
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 0);
    EXPECT_FALSE(cache().get<Device>(cache_keys::createdDevice));

    // Saved again: created once, in the cache, sub-groups trimmed and empty ones gone.
    m_statuses.clear();
    bloc->add(add_device::AddDevice{.device = deviceFromForm(form, bloc->stateSnapshot())});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::saved}));
    ASSERT_TRUE(bloc->state().device);
    const Device created = *bloc->state().device;
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.tags, (QStringList{u"S-Serie"_s, u"Plus"_s}));
    EXPECT_EQ(created.errorPrices,
              (QList<ErrorPrice>{price(display.id, 149.0, 125.0), price(battery.id, 0.0, 0.0, false)}));
    // The fallback device has an empty id, so a missing cache entry fails the comparison instead
    // of dereferencing nothing.
    EXPECT_EQ(cache().get<Device>(cache_keys::createdDevice).value_or(Device()).id, created.id);
    EXPECT_EQ(bloc->state().errors->size(), 2);

    // The next save changes that device, moving it to another manufacturer; a failed write keeps the
    // state's device as it was stored.
    const DeviceFormFields renamed{.group = u"Smartphone"_s, .manufacturer = u"Shiftphone"_s, .modell = u"8"_s};
    m_statuses.clear();
    failNextDeviceWrite();
    // The id comes from the device the create left in the state; that is what makes this a change
    // of the same device.
    bloc->add(add_device::EditDevice{.device = deviceFromForm(renamed, bloc->stateSnapshot())});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    EXPECT_EQ(bloc->state().device, created);
    EXPECT_EQ(bloc->state().errorPrices, typed);

    m_statuses.clear();
    bloc->add(add_device::EditDevice{.device = deviceFromForm(renamed, bloc->stateSnapshot())});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::saved}));
    EXPECT_EQ(bloc->state().device->id, created.id);
    EXPECT_EQ(bloc->state().device->manufacturer, u"Shiftphone"_s);
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 1) << "created once";
    QStringList makers;
    for (const Manufacturer &maker : await(m_devices->listAllManufacturers()))
        makers << maker.manufacturer;
    EXPECT_EQ(makers, QStringList{u"Shiftphone"_s}) << "the old manufacturer had no other device";
}

TEST_F(AddDeviceBlocTest, DeletingReportsAFailureAndOnlyThenSucceeds)
{
    const Device stored = device(u"Fairphone"_s, u"5"_s);
    auto bloc = editor(stored);
    failNextDeviceWrite();
    bloc->add(add_device::DeleteDevice{.device = stored});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::error}));
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_EQ(bloc->state().message, u"Das Gerät konnte nicht gelöscht werden"_s);
    // The device stays in the state after the failure, and the same event can simply be sent
    // again.
    EXPECT_EQ(bloc->state().device, stored);
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 1);

    m_statuses.clear();
    bloc->add(add_device::DeleteDevice{.device = stored});
    settle(bloc);
    EXPECT_EQ(m_statuses, (QList<S>{S::loading, S::deleted}));
    EXPECT_EQ(await(m_devices->listDevices(0)).first, 0);
}

} // namespace
