/*
 * Creates the demo shop's basic records from the fixed tables below. Most steps follow one
 * pattern: list what is stored, look up each table row by its name or part number, and save what
 * is missing, which makes a repeated run harmless to finished rows. The shop data, checklist and
 * letter paper live on the Store itself and are compared or checked there instead. Products need
 * the 19 % tax rate to be stored already, and finishFirstRun belongs after all the others because
 * it clears the flag that lets the seeding run.
 */
#include "app/demo_seed/demo_setup.h"

#include "app/demo_seed/demo_letter_paper.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"

#include "core/utils/clock.h"
#include "core/utils/starting_statuses.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvalind::demo_setup {

namespace {

// Returns a pointer into the list, or null when nothing matches; with duplicates the first one
// wins. The list must outlive the pointer and stay unchanged, so callers keep it in a local
// variable and never pass a temporary.
template <class Record, class Key>
const Record *firstWhere(const QList<Record> &records, Key key)
{
    const auto found = std::find_if(records.begin(), records.end(), key);
    return found == records.end() ? nullptr : &*found;
}

// Copies the id out of the list, so the result does not depend on the list's lifetime. A model the
// shop does not know gives nullopt, and the record is then made without a device.
std::optional<QString> deviceIdOf(const QList<Device> &devices, const QString &modell)
{
    const Device *device = firstWhere(devices, [&](const Device &d) { return d.modell == modell; });
    return device ? std::optional(device->id) : std::nullopt;
}

// Overwrites the fields the starting list defines and keeps the rest of the status passed in. For
// a stored status that includes its identity, so the result can be saved as an update; for a new
// one the caller passes an empty Status.
Status statusOf(const StartingStatus &starting, qint64 index, Status status)
{
    status.name = QString::fromUtf16(starting.name);
    status.index = index;
    status.type = statusTypeFromNumber(starting.type);
    // fromRgba keeps the alpha part of the number, which the QColor constructor taking a QRgb
    // would ignore.
    status.color = QColor::fromRgba(starting.color);
    status.clearStorage = starting.clearStorage;
    return status;
}

struct DemoPlace
{
    const char16_t *name;
    bool tabletsOnly;
};

// The position in this table becomes the place's index, counted from 1, so new rows belong at the
// end if stored places are to keep matching it.
const DemoPlace kPlaces[] = {{u"Fach A1", false}, {u"Fach A2", false}, {u"Fach A3", false}, {u"Fach A4", false},
                             {u"Fach A5", false}, {u"Fach A6", false}, {u"Fach T1", true},  {u"Fach T2", true}};

struct DemoLoaner
{
    const char16_t *name, *manufacturer, *modell, *imei;
};

const DemoLoaner kLoaners[] = {{u"Leihgerät 1", u"Apple", u"iPhone 11", u"353987101234561"},
                               {u"Leihgerät 2", u"Samsung", u"Galaxy A54", u"352765119876543"}};

// The rows of kProducts fill these fields by position. useSerial and service are both bool, so
// swapping them here would still compile and silently change the products.
struct DemoProduct
{
    const char16_t *partNumber, *name, *fits, *storage;
    double priceBrutto;
    qint64 warnAt;
    bool useSerial, service;
    qint64 count;
};

// Spare parts for the demo's devices, two accessories counted by number, and a service.
const DemoProduct kProducts[] = {
    {u"DSP-IP13", u"Display iPhone 13 (OLED)", u"iPhone 13", u"Regal B, Kiste 1", 169.00, 1, true, false, 3},
    {u"AKK-S23", u"Akku Galaxy S23", u"Galaxy S23", u"Regal B, Kiste 2", 49.90, 1, true, false, 4},
    {u"LB-PX8", u"Ladebuchse Pixel 8", u"Pixel 8", u"Regal B, Kiste 3", 34.90, 2, true, false, 2},
    {u"PZG-UNI", u"Panzerglas-Schutzfolie (universal)", u"", u"Verkaufsraum", 14.90, 5, false, false, 20},
    {u"KBL-USBC", u"USB-C-Ladekabel 1 m", u"", u"Verkaufsraum", 9.90, 3, false, false, 10},
    {u"SRV-DIAG", u"Fehlerdiagnose", u"", u"", 29.95, 0, false, true, 1},
};

// Builds the part as a first run would save it, without any stock: the pieces come from the
// delivery in products.
Part productOf(const DemoProduct &demo, const QList<Device> &devices, const Tax &tax)
{
    Part part;
    part.partNumber = QString::fromUtf16(demo.partNumber);
    part.name = QString::fromUtf16(demo.name);
    part.storage = QString::fromUtf16(demo.storage);
    if (const std::optional<QString> fits = deviceIdOf(devices, QString::fromUtf16(demo.fits)))
        part.devices = {*fits};
    part.priceBruttoB2C = demo.priceBrutto;
    // The table holds gross prices; the net price is taken from them at the part's own tax rate
    // and rounded to cents. For 169.00 at 19 % that is 169.00 / 1.19 = 142.017, saved as 142.02.
    part.priceNettoB2B = std::round(demo.priceBrutto / (1.0 + tax.tax / 100.0) * 100.0) / 100.0;
    part.tax = tax;
    part.warnAt = demo.warnAt;
    part.useSerial = demo.useSerial;
    part.service = demo.service;
    return part;
}

const char16_t *const kChecklist[] = {u"Display und Touchscreen", u"Tasten und Schalter",
                                      u"Kameras vorn und hinten", u"Lautsprecher und Mikrofon",
                                      u"Laden und Akku",          u"WLAN, Bluetooth und Mobilfunk",
                                      u"Face ID / Touch ID",      u"Gehäuse und Rahmen"};

} // namespace

// Works on a copy and sets seven fields, leaving the others, firstTime among them, as they were.
// shopData compares the same seven, so a field added here must be added there too, or a shop
// differing only in it is not saved.
Store withDemoShopData(Store store)
{
    store.street = QStringLiteral("Hauptstraße 12");
    store.plz = QStringLiteral("10115");
    store.city = QStringLiteral("Berlin");
    store.telephoneNumber = QStringLiteral("030 1234567");
    store.url = QStringLiteral("https://demo-werkstatt.example");
    store.taxNumber = QStringLiteral("30/123/45678");
    store.showPrices = true;
    return store;
}

QCoro::Task<int> shopData(std::shared_ptr<StoreScope> scope, Store store)
{
    const Store wanted = withDemoShopData(store);
    if (wanted.street == store.street && wanted.plz == store.plz && wanted.city == store.city &&
        wanted.telephoneNumber == store.telephoneNumber && wanted.url == store.url &&
        wanted.taxNumber == store.taxNumber && wanted.showPrices == store.showPrices)
        co_return 0;
    AppwriteStoreRepository stores(scope);
    // The shop data and the kiosk's settings are saved by separate calls, both from the same
    // wanted store.
    co_await stores.updateStoreData(wanted);
    co_await stores.updateKioskMode(wanted);
    co_return 1;
}

QCoro::Task<int> statuses(std::shared_ptr<StoreScope> scope)
{
    AppwriteStatusRepository repository(scope);
    const QList<Status> stored = co_await repository.listAllStatus();
    int made = 0;
    qint64 index = 0;
    for (const StartingStatus &starting : startingStatuses()) {
        const QString name = QString::fromUtf16(starting.name);
        const Status *existing = firstWhere(stored, [&](const Status &s) { return s.name == name; });
        // The index advances for stored statuses as well, so each gets its place in the starting
        // list, beginning at 0. Starting from the stored record keeps its other fields.
        const Status wanted = statusOf(starting, index++, existing ? *existing : Status{});
        if (!existing) {
            co_await repository.createStatus(wanted);
            ++made;
        } else if (wanted != *existing) {
            // Written only when a field differs, and not counted, since the result tells how many
            // statuses were made.
            co_await repository.updateStatus(wanted);
        }
    }
    co_return made;
}

QCoro::Task<int> storagePlaces(std::shared_ptr<StoreScope> scope)
{
    AppwriteStoragePlaceRepository repository(scope);
    const QList<StoragePlace> stored = co_await repository.listAllStoragePlaces();
    int made = 0;
    qint64 index = 0;
    for (const DemoPlace &demo : kPlaces) {
        const QString name = QString::fromUtf16(demo.name);
        // Raised before the check, so a skipped place still uses up its number: "Fach T1" gets 7
        // whether or not the six before it were already stored.
        ++index;
        if (firstWhere(stored, [&](const StoragePlace &p) { return p.name == name; }))
            continue;
        StoragePlace place;
        place.index = index;
        place.name = name;
        if (demo.tabletsOnly)
            place.allowedGroups = {QStringLiteral("Tablet")};
        co_await repository.createStoragePlace(place);
        ++made;
    }
    co_return made;
}

QCoro::Task<int> loaners(std::shared_ptr<StoreScope> scope, QList<Device> devices)
{
    AppwriteLoanerRepository repository(scope);
    const QList<Loaner> stored = co_await repository.listAllLoaners();
    int made = 0;
    for (const DemoLoaner &demo : kLoaners) {
        const QString name = QString::fromUtf16(demo.name);
        // The name decides alone: a stored loaner with this name is left as it is, even if its
        // other fields differ from the table.
        if (firstWhere(stored, [&](const Loaner &l) { return l.name == name; }))
            continue;
        Loaner loaner;
        loaner.name = name;
        loaner.group = QStringLiteral("Smartphone");
        loaner.manufacturer = QString::fromUtf16(demo.manufacturer);
        loaner.modell = QString::fromUtf16(demo.modell);
        loaner.deviceId = deviceIdOf(devices, loaner.modell);
        loaner.imei = QString::fromUtf16(demo.imei);
        co_await repository.createLoaner(loaner);
        ++made;
    }
    co_return made;
}

QCoro::Task<int> products(std::shared_ptr<StoreScope> scope, QList<Device> devices)
{
    AppwritePartRepository repository(scope);
    const QList<Tax> taxes = (co_await repository.listTaxRates()).second;
    // 19 is exactly representable as a double, so comparing with == is reliable here. The pointer
    // leads into taxes, which lives until the coroutine ends.
    const Tax *full = firstWhere(taxes, [](const Tax &t) { return t.tax == 19.0; });
    if (!full)
        throw std::runtime_error("Der Steuersatz 19 % fehlt");
    const QList<Part> stored = co_await repository.listAllParts();
    Delivery delivery{.supplier = QStringLiteral("Teilegroßhandel Nord GmbH"),
                      .deliveryNoteNumber = QStringLiteral("LS-48213"),
                      .orderedOn = Clock::now().addDays(-9),
                      .deliveredOn = Clock::now().addDays(-7)};
    int made = 0;
    for (const DemoProduct &demo : kProducts) {
        const Part wanted = productOf(demo, devices, *full);
        const Part *existing = firstWhere(stored, [&](const Part &p) { return p.partNumber == wanted.partNumber; });
        // A run that stopped within the delivery left some pieces: only the rest are delivered now.
        qint64 pieces = 0;
        if (existing) {
            // Just the total is needed, so the query asks for a single piece and not the whole
            // stock.
            const IndividualPartQueryOptions onePiece{.count = 1};
            pieces = (co_await repository.listIndividualParts(existing->id, onePiece)).totalBothStates;
        }
        // A part's record may exist while its pieces are incomplete. With 3 displays wanted and 1
        // stored, 2 are still missing; a service counts as one piece whatever its table row says.
        const qint64 missing = (demo.service ? 1 : demo.count) - pieces;
        if (missing > 0) {
            // parts and counts run in parallel, so both must grow together. A stored part is
            // passed as it is, so that the delivery refers to that record and not to a second one
            // with the same number.
            delivery.parts << (existing ? *existing : wanted);
            delivery.counts << missing;
            made += int(missing);
        } else if (existing && existing->availableCount != pieces) {
            // Every piece was made but the count was not written.
            const EditPartOptions quiet{.returnNewPart = false};
            co_await repository.editPart(*existing, quiet);
        }
    }
    // One delivery carries all the missing pieces, and none is made when nothing is missing. On an
    // empty shop the result is 3 + 4 + 2 + 20 + 10 + 1 = 40 pieces.
    if (!delivery.parts.isEmpty())
        co_await repository.createDelivery(delivery);
    co_return made;
}

QCoro::Task<int> checklist(std::shared_ptr<StoreScope> scope, Store store)
{
    // Any checklist with entries counts as done, so one the owner has changed is not replaced.
    if (store.checklist && !store.checklist->isEmpty())
        co_return 0;
    QList<ChecklistItem> items;
    // Left open (2) until the clerk checks the device at intake and at hand-back.
    for (const char16_t *name : kChecklist)
        items << ChecklistItem{.startValue = 2, .endValue = 2, .name = QString::fromUtf16(name), .notes = {}};
    store.checklist = items;
    AppwriteStoreRepository stores(scope);
    co_await stores.updateChecklist(store);
    co_return 1;
}

QCoro::Task<int> letterPaper(std::shared_ptr<StoreScope> scope, Store store, QString owner)
{
    if (store.pdfLetter && !store.pdfLetter->isEmpty())
        co_return 0;
    // Without an owner's name the label is dropped too, so the letter paper never gets "Inhaberin:
    // " with nothing behind it. The store passed in should already hold the demo address, because
    // the paper is made from it.
    const LetterPaperExtras extras{.owner = owner.isEmpty() ? QString() : QStringLiteral("Inhaberin: ") + owner,
                                   .openingHours = {QStringLiteral("Mo–Fr 10–19 Uhr"), QStringLiteral("Sa 10–15 Uhr")}};
    AppwriteStoreRepository stores(scope);
    co_await stores.updateLetterAndLogo(store, demoLetterPaper(store, extras), std::nullopt, false, false);
    co_return 1;
}

// Sets the flag on the given store and saves that, so the caller should pass a fresh reading. Once
// this is saved, seedDemoShop returns at its first check.
QCoro::Task<void> finishFirstRun(std::shared_ptr<StoreScope> scope, Store store)
{
    store.firstTime = false;
    AppwriteStoreRepository stores(scope);
    co_await stores.updateStoreData(store);
}

} // namespace corvalind::demo_setup
