/*
 * Drives the device list from the screen down to the stored documents. The fixture stores three
 * devices through the repository and builds one bloc on it; a test adds events to that bloc or
 * uses the screen, waits, and then reads the bloc's state, the saved files or the recorded calls.
 * Events are handled asynchronously, so state is read only after a wait has succeeded. Each screen
 * is local to its test and is gone before TearDown releases the bloc.
 */
#include "support/catalogue_fixture.h"

#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "features/devices/blocs/device_image_bloc.h"
#include "features/devices/screens/devices_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "support/qt_printers.h"
#include "support/screen_probes.h"

#include <QDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace corvalind {
namespace {

using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;

class DeviceListTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because scope(), which the repository is built with, belongs to it.
        CatalogueTest::SetUp();
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        // The first tuple fixes the element type and the two braced lists convert to it. Fernwerk
        // occurs twice and Nordlicht once; the counts in the tests rest on this.
        for (const auto &[group, brand, model] :
             {std::tuple{"Handy", "Fernwerk", "F12"}, {"Handy", "Nordlicht", "N3"}, {"Tablet", "Fernwerk", "Tab 10"}}) {
            Device device;
            device.group = QString::fromUtf8(group);
            device.manufacturer = QString::fromUtf8(brand);
            device.modell = QString::fromUtf8(model);
            await(m_devices->createDevice(device));
        }
        m_bloc = std::make_shared<DeviceBloc>(m_devices);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the bloc, the repository it was built on, then the base.
        m_bloc.reset();
        m_devices.reset();
        CatalogueTest::TearDown();
    }

    bool loaded()
    {
        // Both conditions are needed. After a first load the status is loaded already, so a second
        // load could pass at once with the old result; being idle alone would also accept a load
        // that ended in another status.
        return waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == DeviceStatus::loaded; });
    }

    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<DeviceBloc> m_bloc;
};

TEST_F(DeviceListTest, ListsSearchesAndExportsBothPriceTables)
{
    DevicesScreen list(m_bloc, {.logos = std::make_shared<LogoCache>(QString())});
    list.resize(1200, 800);
    list.show();
    m_bloc->add(device_list::LoadDevice{});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 3);

    // Matches F12 and Tab 10 by their manufacturer, 2 of the 3 devices.
    m_bloc->add(device_list::LoadDevice{.query = u"Fernwerk"_s});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 2);

    m_bloc->add(device_list::ExportCsvDevice{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == DeviceStatus::csvSuccess; }));
    // Stops the test here when there is no data, since the next lines dereference it.
    ASSERT_TRUE(m_bloc->state().csvData);
    // The search for Fernwerk is still in force with 2 hits, yet the export holds 1 header row and
    // all 3 devices, 4 rows. The business table is held to the same count.
    EXPECT_EQ(m_bloc->state().csvData->size(), 4) << "header and three devices, whatever the search";
    EXPECT_EQ(m_bloc->businessExport().size(), 4);
    EXPECT_EQ(m_bloc->state().csvData->front().front().toString(), u"gerät-Gruppe"_s);
}

TEST_F(DeviceListTest, TheExportButtonSavesBothPriceTablesAndTheHeaderOffersTheLogos)
{
    DevicesScreen list(m_bloc,
                       {.environment = {.isAdmin = [] { return true; }},
                        .logos = std::make_shared<LogoCache>(QString()),
                        .mobile = [] { return false; }});
    list.resize(1200, 800);
    list.show();
    m_bloc->add(device_list::LoadDevice{});
    ASSERT_TRUE(loaded());

    // findChildren also looks into nested widgets, so the count covers each tool button within the
    // row; it must hold before extra[0] is read.
    const QList<QToolButton *> extra = list.table()->extraButtonRow()->findChildren<QToolButton *>();
    ASSERT_EQ(extra.size(), 1);
    EXPECT_EQ(extra[0]->accessibleName(), u"Marken Logos"_s);

    // Both price tables are saved; an earlier export in the test's own Downloads folder is cleared first.
    const auto saved = [](const QString &pattern) {
        // Reads the folder anew on each call, which lets the wait below see a file appear. The
        // star stands for the part of the name that differs between exports.
        return QDir(AppPaths::downloads()).entryList({pattern}, QDir::Files);
    };
    const QStringList tables{u"Geräte_b2c_*.csv"_s, u"Geräte_b2b_*.csv"_s};
    // A leftover file would let the wait end before the click had saved anything, or bring the
    // count to 2, which never equals 1.
    for (const QString &table : tables)
        for (const QString &earlier : saved(table))
            QDir(AppPaths::downloads()).remove(earlier);
    QTest::mouseClick(list.table()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saved(tables[0]).size() == 1; }));
    EXPECT_EQ(saved(tables[1]).size(), 1) << "the business prices beside the private ones";
}

TEST_F(DeviceListTest, TheImportAsksForThePriceTableAndCancellingStartsNothing)
{
    QList<PriceTable> imports;
    // This callback takes the place of the real import and only records the price table it was
    // given. imports is declared before the screen, so it outlives the reference held here.
    DevicesScreen list(m_bloc, {.csvImport = [&imports](QWidget *, PriceTable prices) -> QCoro::Task<> {
                           imports << prices;
                           co_return;
                       }});
    list.resize(1200, 800);
    list.show();

    list.importPrices();
    DialogWindow *dialog = testing::openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // Lets work queued by the closing dialog run first, so an empty list means that no import was
    // started, not that it is still to come.
    QApplication::processEvents();
    EXPECT_TRUE(imports.isEmpty());

    list.importPrices();
    dialog = testing::openDialog();
    ASSERT_NE(dialog, nullptr);
    // The choice is found by its object name, so renaming that widget breaks this step.
    QTest::mouseClick(dialog->findChild<QWidget *>(u"businessPrices"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !imports.isEmpty(); }));
    EXPECT_EQ(imports, QList<PriceTable>{PriceTable::business});
}

TEST_F(DeviceListTest, ImportedDevicesAreListedAndTheirManufacturersGetLogoFields)
{
    AppwriteFileHandlingRepository files(scope(), AppwriteFileHandlingRepository::Polling{20ms, 500});
    const QStringList header = {u"Gruppe"_s, u"Hersteller"_s, u"Modell"_s, u"Untergruppen"_s, u"ID"_s};
    // " NORDLICHT " is written with blanks and capitals on purpose: it has to end up with the
    // manufacturer already stored as Nordlicht, while Südwind is new.
    await(files.uploadCsvFile(u"devices"_s, QString::fromLatin1(backend_ids::collection::kDevices),
                              withColumnsWithin(Device::csvFields(), header.size()), header,
                              {{u"Handy"_s, u" NORDLICHT "_s, u"N4"_s, QString(), QString()},
                               {u"Handy"_s, u"Südwind"_s, u"S1"_s, QString(), QString()}},
                              false, QString()));

    m_bloc->add(device_list::LoadDevice{.query = u"Nordlicht"_s});
    ASSERT_TRUE(loaded());
    // N3 from SetUp and the imported N4.
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 2);
    m_bloc->add(device_list::LoadDevice{.query = u"Südwind"_s});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 1);

    const auto logos = std::make_shared<DeviceImageBloc>(m_devices);
    logos->add(device_image::LoadManufacturers{});
    ASSERT_TRUE(waitUntil([&] { return logos->isIdle() && logos->state().status == DeviceImageStatus::loaded; }));
    QStringList names;
    for (const Manufacturer &manufacturer : logos->state().manufacturers)
        names << manufacturer.manufacturer;
    // Three names for five devices: the differently spelled Nordlicht made no fourth entry. The
    // lists are compared in order, so the alphabetical order is checked too.
    EXPECT_EQ(names, (QStringList{u"Fernwerk"_s, u"Nordlicht"_s, u"Südwind"_s}));
}

} // namespace
} // namespace corvalind
