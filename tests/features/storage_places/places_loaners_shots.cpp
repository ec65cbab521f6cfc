// Pictures of the storage places, the loaners and the maintenances for review, by hand:
// `places_loaners_shots <folder>` writes the three lists and the two editors in the light and the dark theme,
// over a small shop on the local server.
#include "components/theme.h"
#include "core/utils/clock.h"
#include "features/loaners/screens/add_loaner_screen.h"
#include "features/loaners/screens/loaners_screen.h"
#include "features/maintenance/screens/maintenances_screen.h"
#include "features/storage_places/screens/add_storage_place_screen.h"
#include "features/storage_places/screens/storage_places_screen.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"

#include <QApplication>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Fills a shop with sample records through the repositories, then photographs five pages once per
// theme. The catalogue carries the repositories and the few stored records the pages need from the
// filling step to the picture loop, where each page gets a fresh bloc on top of them. A picture is
// taken only after the bloc has come to rest, since loading is asynchronous.
struct Catalogue
{
    std::shared_ptr<AppwriteStoragePlaceRepository> places;
    std::shared_ptr<AppwriteBranchRepository> branches;
    std::shared_ptr<AppwriteDeviceRepository> devices;
    std::shared_ptr<AppwriteLoanerRepository> loaners;
    std::shared_ptr<AppwriteMaintenanceRepository> maintenances;
    QList<Branch> branchList;
    StoragePlace reserved;
    Loaner handedOut;
};

// Builds the records in the order in which they depend on each other: places need the ids of
// stored branches, loaners those of stored devices, and the booking needs a stored place and
// loaner.
Catalogue fill(const ShotShop &stage)
{
    // The values are matched to the fields by position, so a field added or moved in the struct
    // has to be added or moved here as well.
    Catalogue c{std::make_shared<AppwriteStoragePlaceRepository>(stage.scope),
                std::make_shared<AppwriteBranchRepository>(stage.scope),
                std::make_shared<AppwriteDeviceRepository>(stage.scope),
                std::make_shared<AppwriteLoanerRepository>(stage.scope),
                std::make_shared<AppwriteMaintenanceRepository>(stage.scope),
                {},
                {},
                {}};
    for (const auto &[number, name] : QList<std::pair<int, QString>>{{1, u"Innenstadt"_s}, {2, u"Nordstadt"_s}}) {
        Branch branch;
        branch.number = number;
        branch.name = name;
        // Keeps the branch as returned by the repository, because its id is needed for the places
        // below.
        c.branchList << await(c.branches->createBranch(branch));
    }
    QList<Device> devices;
    for (const auto &[group, model] : QList<std::pair<QString, QString>>{{u"Smartphone"_s, u"Galaxy S21"_s},
                                                                         {u"Smartphone"_s, u"iPhone 13"_s},
                                                                         {u"Tablet"_s, u"iPad Air"_s},
                                                                         {u"Laptop"_s, u"ThinkPad T14"_s},
                                                                         {u"Konsole"_s, u"Switch"_s}}) {
        Device device;
        device.group = group;
        device.manufacturer = model.startsWith(u"i"_s) ? u"Apple"_s : u"Samsung"_s;
        device.modell = model;
        devices << await(c.devices->createDevice(device));
    }
    const QStringList names = {u"Regal A oben"_s,         u"Regal A unten"_s,    u"Regal B"_s,
                               u"Schublade Kleinteile"_s, u"Großgeräte Boden"_s, u"Tresor"_s,
                               u"Werkbank links"_s,       u"Werkbank rechts"_s};
    QStringList booked;
    for (int i = 0; i < names.size(); ++i) {
        StoragePlace place;
        place.index = i + 1;
        place.name = names[i];
        // Every third place belongs to no branch (i = 2 and 5); the others go by even and odd, so
        // i = 3 lands in the second branch and i = 4 in the first.
        place.branchID = i % 3 == 2 ? QString() : c.branchList[i % 2].id;
        if (i == 1)
            place.allowedGroups = {u"Smartphone"_s, u"Uhr"_s};
        if (i == 4)
            place.allowedGroups = {u"Laptop"_s, u"Konsole"_s};
        const StoragePlace stored = await(c.places->createStoragePlace(place));
        // Remembered for the editor picture: this place has both a branch and restricted device
        // groups, so those fields are filled in.
        if (i == 1)
            c.reserved = stored;
        if (i == 0 || i == 3)
            booked << stored.id;
    }
    const QList<std::pair<QString, int>> loaners = {
        {u"Leihhandy 1"_s, 0}, {u"Leihhandy 2"_s, 1}, {u"Leih-Tablet"_s, 2}, {u"Leih-Laptop"_s, 3}};
    // The number is a position in the device list above, from which the loaner copies group,
    // manufacturer, model and id. It must stay below the number of devices.
    for (const auto &[name, deviceIndex] : loaners) {
        const Device &device = devices[deviceIndex];
        Loaner loaner;
        loaner.name = name;
        loaner.group = device.group;
        loaner.manufacturer = device.manufacturer;
        loaner.modell = device.modell;
        loaner.deviceId = device.id;
        // Eleven fixed digits plus four make the 15 of an IMEI, and the device index keeps them
        // distinct: index 1 ends in 3801.
        loaner.imei = u"35693803564%1"_s.arg(3800 + deviceIndex);
        JobHistorie note = JobHistorie::empty().copyWith(
            {.message = u"Displayschutzfolie erneuert"_s, .worker = u"Schulz"_s});
        // Dated relative to now, so the note looks equally old whenever the pictures are taken.
        note.datum = Clock::now().addDays(-20);
        loaner.historie = QList<JobHistorie>{note};
        const Loaner stored = await(c.loaners->createLoaner(loaner));
        if (deviceIndex == 1)
            c.handedOut = stored;
    }
    // Books for a job that exists only as id and number in this request; no job record is created
    // for it here.
    JobBookingRequest request{.jobId = u"auftrag-2417"_s, .jobNumber = u"2417"_s, .worker = u"Müller"_s};
    request.placesToTake = {booked.first()};
    request.loanersToTake = {c.handedOut.id};
    await(bookForJob(stage.scope, request));
    // Read again because the copy kept above dates from before the booking and would show the
    // loaner as not handed out.
    c.handedOut = await(c.loaners->getLoanerById(c.handedOut.id));
    const QList<std::tuple<QString, QString, int>> maintenances = {
        {u"Bäckerei Müller, Hauptstr. 3"_s, u"Kaffeemaschine Siebträger"_s, -4},
        {u"Praxis Dr. Schulz"_s, u"Drucker Laser A3"_s, 3},
        {u"Kanzlei Meier & Partner"_s, u"Server Rack"_s, 9},
        {u"Hotel am See"_s, u"Spülmaschine"_s, 25},
        {u"Stadtwerke"_s, u"Tablet Außendienst"_s, 60}};
    // The days count from today: -4 gives an overdue entry, while the others spread from 3 to 60
    // days ahead.
    for (const auto &[customer, device, days] : maintenances) {
        Maintenance maintenance;
        maintenance.customerID = u"k"_s;
        maintenance.deviceID = u"g"_s;
        // No customer or device record is created for these entries, so their readable texts are
        // supplied as summaries.
        maintenance.customerSummary = customer;
        maintenance.deviceSummary = device;
        maintenance.imei = u"SN"_s;
        maintenance.nextMaintenance = Clock::now().addDays(days);
        maintenance.repeatTime = days > 20 ? 180 : 90;
        // Counted back from the next date by one interval. For 25 days ahead the interval is 180,
        // so the last maintenance was 155 days ago; for -4 it is 90, which gives 94 days ago.
        maintenance.lastMaintenance = maintenance.nextMaintenance.addDays(-maintenance.repeatTime);
        maintenance.start = maintenance.lastMaintenance;
        await(c.maintenances->createMaintenance(maintenance));
    }
    return c;
}

template <typename Bloc>
void settle(const std::shared_ptr<Bloc> &bloc)
{
    // The outcome of the wait is not passed on: if the bloc does not come to rest in time, the
    // picture shows whatever is there. Call it after adding the event, as a bloc without work is
    // already idle.
    waitUntil([&] { return bloc->isIdle(); });
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, because Qt chooses its platform plugin while
    // constructing it.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "places_loaners_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    const Catalogue c = fill(stage);
    const DataTableEnvironment environment{.isAdmin = [] { return true; }};
    // Answers from the branches already held in memory, whatever argument it is given, so pages
    // need no further server call for them.
    const BranchSource branches = [c](QString) -> QCoro::Task<QList<Branch>> { co_return c.branchList; };

    for (const bool dark : {false, true}) {
        // Set before the pages of this round are built, so that they are created in the right
        // colours.
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        // One fixed width and a default height keep the pictures comparable. Name and theme form
        // the file name, as in loaner-list-dark.png, so the second round does not overwrite the
        // first.
        const auto shot = [&](QWidget &page, const QString &name, int height = 700) {
            page.resize(1300, height);
            page.show();
            saveShot(page, u"%1/%2-%3.png"_s.arg(folder, name, theme));
            page.hide();
        };
        {
            auto bloc = std::make_shared<StoragePlaceBloc>(c.places);
            StoragePlacesScreen list(bloc,
                                     {.environment = environment,
                                      .branches = branches,
                                      .userBranchId = [c] { return std::optional(c.branchList.first().id); },
                                      .devices = c.devices});
            // Asks for the places of all branches; the user is assigned to the first one, and the
            // sample places are spread over both and none.
            bloc->add(storage_place_list::LoadStoragePlace{.filter = StoragePlaceListFilter{.showAllBranches = true}});
            settle(bloc);
            // The screen loads its branches apart from the bloc, so an idle bloc alone does not
            // mean that they are there.
            waitUntil([&] { return list.branchesLoaded(); });
            shot(list, u"storage-place-list"_s);
        }
        {
            // The place was stored in the second branch (i = 1), so the same branch is passed
            // along with it.
            auto bloc = std::make_shared<AddStoragePlaceBloc>(c.devices, c.places, c.reserved, c.branchList.at(1));
            bloc->add(add_storage_place::ListDeviceGroups{});
            settle(bloc);
            // Created after the device groups have arrived, so the editor starts from the finished
            // state.
            AddStoragePlaceScreen editor(bloc, {.branches = branches});
            shot(editor, u"storage-place-editor"_s);
        }
        {
            auto bloc = std::make_shared<LoanerBloc>(c.loaners);
            LoanersScreen list(bloc, {.environment = environment, .showIMEI = true, .devices = c.devices});
            bloc->add(loaner_list::LoadLoaner{});
            settle(bloc);
            shot(list, u"loaner-list"_s);
        }
        {
            // Opens the loaner that is out on a job, in the version read after the booking.
            auto bloc = std::make_shared<AddLoanerBloc>(c.handedOut, c.devices, c.loaners);
            bloc->add(add_loaner::LoadDevices{});
            settle(bloc);
            AddLoanerScreen editor(bloc, {.serialLabel = u"IMEI / Seriennummer"_s});
            shot(editor, u"loaner-editor"_s);
        }
        {
            auto bloc = std::make_shared<MaintenanceBloc>(c.maintenances);
            MaintenancesScreen list(bloc, {.environment = environment});
            bloc->add(maintenance_list::LoadMaintenance{});
            settle(bloc);
            shot(list, u"maintenance-list"_s);
        }
    }
    return 0;
}
