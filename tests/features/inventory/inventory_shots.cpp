// Pictures of the stock pages for review, by hand: `inventory_shots <folder>` writes the product list, the
// delivery entry with three entries and a product's details in the light and the dark theme, 700 pixels wide,
// over a small shop on the local server.
#include "components/theme.h"
#include "features/inventory/blocs/add_part_bloc.h"
#include "features/inventory/screens/add_part_screen.h"
#include "features/inventory/screens/part_details_screen.h"
#include "features/inventory/screens/parts_screen.h"
#include "pdf_api/pdf_api.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"

#include <QApplication>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The shelf is named after the last character of the number: "AKK-MUS-X200" lies in "Regal 0",
// "LAD-USBC" in "Regal C".
Part product(const QString &number, const QString &name, double net, double gross, qint64 warnAt = 2)
{
    Part part;
    part.partNumber = number;
    part.name = name;
    part.priceNettoB2B = net;
    part.priceBruttoB2C = gross;
    part.warnAt = warnAt;
    part.storage = u"Regal %1"_s.arg(number.right(1));
    return part;
}

} // namespace

// Fills the shop once, then photographs three screens per theme, six files in all. No screen saves
// anything, so the light and the dark pictures show the same stock.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "inventory_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    // Declared ahead of the repositories that use its scope, so it is destroyed after them.
    ShotShop stage;
    auto parts = std::make_shared<AppwritePartRepository>(stage.scope);
    auto devices = std::make_shared<AppwriteDeviceRepository>(stage.scope);
    await(parts->updateTaxRates({}, {{.tax = 19.0, .id = {}}, {.tax = 7.0, .id = {}}}, {}));
    // The rates were sent without ids; the battery and the later screens take the stored ones.
    const QList<Tax> taxes = await(parts->listTaxRates()).second;
    Device phone;
    phone.group = u"Smartphone"_s;
    phone.manufacturer = u"Muster"_s;
    phone.modell = u"X 200"_s;
    // The answer replaces the local value because the battery below refers to the device by its
    // stored id.
    phone = await(devices->createDevice(phone));

    Part battery = product(u"AKK-MUS-X200"_s, u"Akku Muster X 200 (3100 mAh)"_s, 18.5, 39.9);
    battery.devices = {phone.id};
    battery.color = u"Schwarz"_s;
    battery.quality = u"Premium"_s;
    battery.tax = taxes.first();
    // The counts are chosen against warnAt to show different stock levels: the battery has 6 with
    // a threshold of 2, the display 2 with 3, the camera 0 with 2 and the cable 1 with 2.
    const QList<std::pair<Part, qint64>> stock{
        {battery, 6},
        {product(u"DIS-MUS-X200"_s, u"Display Muster X 200 komplett mit Rahmen"_s, 64.0, 129.0, 3), 2},
        {product(u"KAM-MUS-X200"_s, u"Kamera hinten"_s, 22.0, 49.0), 0},
        {product(u"LAD-USBC"_s, u"Ladebuchse USB-C"_s, 4.2, 19.9), 12},
        {product(u"KAB-1M"_s, u"Kabel USB-C 1 m"_s, 1.5, 9.9), 1}};
    // Keeps the battery as the server returned it, since its id is needed to list its pieces and
    // the entry and details screens start from it.
    Part storedBattery;
    // Each product comes in its own delivery under the same note number. The camera's count of 0
    // stores the product without pieces.
    for (const auto &[part, count] : stock) {
        Delivery delivery{.parts = {part},
                          .counts = {count},
                          .supplier = u"Teilehandel Nord"_s,
                          .deliveryNoteNumber = u"LS-2026-118"_s};
        const DeliveryResult result = await(parts->createDelivery(delivery));
        if (part.partNumber == battery.partNumber)
            storedBattery = result.parts.first();
    }
    const QList<IndividualPart> pieces = await(parts->listIndividualParts(storedBattery.id)).pieces;
    // Books one battery piece on a job, so the details picture has a used piece beside the unused
    // ones. Taking the first is possible because six were delivered.
    await(parts->useParts({pieces.first().id}, {.jobTarget = true, .targetId = u"job-1"_s, .targetNumber = u"1042"_s}));

    for (const bool dark : {false, true}) {
        // The theme is set before the screens of this pass are built; each block below destroys
        // its screen before the next one starts.
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        {
            auto bloc = std::make_shared<PartBloc>(devices, parts);
            PartsScreen list(bloc, {}, {.isAdmin = [] { return true; }}, {});
            list.resize(700, 900);
            list.show();
            bloc->add(part_list::LoadTaxes{});
            // Waits for the loaded status as well as for an idle bloc, so the picture is taken
            // with the rows in place.
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == PartStatus::loaded; });
            saveShot(list, u"%1/inventory-list-%2-700.png"_s.arg(folder, theme));
        }
        {
            auto bloc = std::make_shared<AddPartBloc>(true, devices, parts, taxes, pdf::PDFApi::generatePartLabelPdf);
            AddPartScreen entry(bloc, {});
            entry.resize(700, 900);
            entry.show();
            // The three entries differ on purpose: a stored product with its device, a new one
            // without a number and a service. They stay entries, as no AddDelivery follows.
            bloc->add(add_part::PartChanged{.part = storedBattery, .count = 4, .devices = {phone}});
            Part glass = product(QString(), u"Schutzglas"_s, 1.0, 9.9);
            glass.quality = u"9H"_s;
            bloc->add(add_part::PartChanged{.part = glass, .count = 10});
            Part service = product(u"SRV-REINIGUNG"_s, u"Reinigung"_s, 10.0, 19.0);
            service.service = true;
            bloc->add(add_part::PartChanged{.part = service, .count = 1});
            waitUntil([&] { return bloc->isIdle(); });
            saveShot(entry, u"%1/inventory-delivery-%2-700.png"_s.arg(folder, theme));
        }
        {
            auto bloc = std::make_shared<PartDetailsBloc>(devices, parts,
                                                          PartDetailsSetup{.taxes = taxes, .part = storedBattery},
                                                          pdf::PDFApi::generatePartLabelPdf);
            PartDetailsScreen details(bloc, {});
            details.resize(700, 900);
            details.show();
            bloc->add(part_details::LoadIndividualParts{});
            // The devices arrive separately in the state, so the wait asks for them too before the
            // picture is taken.
            waitUntil([&] { return bloc->isIdle() && bloc->state().devices.has_value(); });
            saveShot(details, u"%1/inventory-details-%2-700.png"_s.arg(folder, theme));
        }
    }
    return 0;
}
