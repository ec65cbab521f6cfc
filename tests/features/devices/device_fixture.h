/*
 * Runs the device editor's state holder against real repositories on the local server and lets a
 * test make single steps fail. The fixture builds the repositories on the scope of its base, and
 * editor() creates state holders over them, which it keeps and closes after the test. Reads of the
 * fault catalogue pass through a wrapper that records them and can refuse one; a failing device
 * write is arranged on the server itself. Work in a state holder ends some time after an event is
 * added, so a test calls settle() before it reads the state.
 */
#pragma once

#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "features/devices/blocs/add_device_bloc.h"
#include "repositories/common/failures.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "server/server_app.h"
#include "support/catalogue_fixture.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace corvalind {

// Readable entries in the failure messages.
inline void PrintTo(const ErrorPrice &price, std::ostream *out)
{
    // A missing price prints as none and a price of zero as 0.000000, so a failed comparison shows
    // which of the two it was.
    const auto number = [](const std::optional<double> &value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    *out << "{" << price.error.toStdString() << ", " << number(price.repairPrice) << ", "
         << number(price.repairPriceB2B) << ", " << (price.enabled ? "on" : "off") << "}";
}

} // namespace corvalind

namespace corvalind::testing {

// The shop's real fault repository that remembers the offsets of the catalogue pages asked for, and can
// be told to fail the next page read as an unreachable backend would (the local server has no way to fail
// a read). Everything else goes to the server unchanged.
class WatchedErrors : public ErrorRepository
{
public:
    explicit WatchedErrors(ScopePtr scope)
        : m_real(std::make_shared<AppwriteErrorRepository>(std::move(scope)))
    { }

    // Good for one read: listErrors() clears it as it fails, and the next read reaches the server
    // again.
    bool failNextPage = false;
    // Grows by one per call of listErrors(), in step with pageCounts, so the same index in both
    // lists describes the same read.
    QList<int> pageOffsets;
    QList<int> pageCounts;
    AppwriteErrorRepository &real() { return *m_real; }

    QCoro::Task<Error> getErrorById(QString id) override { return m_real->getErrorById(std::move(id)); }
    QCoro::Task<QList<Error>> listErrorsById(QStringList ids) override
    {
        return m_real->listErrorsById(std::move(ids));
    }
    QCoro::Task<Page> listErrors(int count = kPageSize, PageStart start = {}) override
    {
        // Recorded before the failure is thrown, so a refused read is in the lists too, and before
        // start is moved on to the real repository.
        pageOffsets << start.offset;
        pageCounts << count;
        // This method is no coroutine, so the exception leaves the call itself and not the awaited
        // task. A caller that awaits the call inside a try block catches it either way.
        if (std::exchange(failNextPage, false))
            throw Unreachable(QStringLiteral("connection refused"));
        return m_real->listErrors(count, std::move(start));
    }
    QCoro::Task<Page> queryErrors(QString text, std::optional<QList<ErrorPrice>> errorPrices = std::nullopt,
                                  PageStart start = {}) override
    {
        return m_real->queryErrors(std::move(text), std::move(errorPrices), std::move(start));
    }
    QCoro::Task<QList<Error>> listAllErrorsLocal() override { return m_real->listAllErrorsLocal(); }
    QCoro::Task<KioskCatalogue> listAllErrors(std::optional<QString> deviceId, bool loadCatalogue) override
    {
        return m_real->listAllErrors(std::move(deviceId), loadCatalogue);
    }
    QCoro::Task<std::optional<Error>> getMostUsedError() override { return m_real->getMostUsedError(); }
    QCoro::Task<void> incrementErrorCount(QString id, qint64 step = 1) override
    {
        return m_real->incrementErrorCount(std::move(id), step);
    }
    QCoro::Task<CsvRows> generateCsvRows() override { return m_real->generateCsvRows(); }
    QCoro::Task<Error> createError(Error error) override { return m_real->createError(std::move(error)); }
    QCoro::Task<Error> updateError(Error error) override { return m_real->updateError(std::move(error)); }
    QCoro::Task<void> deleteError(Error error) override { return m_real->deleteError(std::move(error)); }
    ErrorStream *error() override { return m_real->error(); }
    void cancelSubscription() override { m_real->cancelSubscription(); }

private:
    std::shared_ptr<AppwriteErrorRepository> m_real;
};

// A shop with a fault catalogue and device repository, and editors' state holders that are closed after
// each test.
class DeviceEditorTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The cache is shared by the whole process; without this a test could find what an earlier
        // one had left in it.
        cache().clearForTests();
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        m_errors = std::make_shared<WatchedErrors>(scope());
    }
    void TearDown() override
    {
        // The state holders are closed while the repositories they work with are still there. The
        // base comes last, because the repositories were built on its scope.
        for (const auto &bloc : m_blocs)
            bloc->close();
        m_blocs.clear();
        m_devices.reset();
        m_errors.reset();
        cache().clearForTests();
        CatalogueTest::TearDown();
    }

    std::shared_ptr<AddDeviceBloc> editor(std::optional<Device> device = std::nullopt)
    {
        auto bloc = std::make_shared<AddDeviceBloc>(std::move(device), m_devices, m_errors);
        m_blocs << bloc;
        // The callback writes into the fixture, which is why the state holders must be closed
        // before the fixture goes. All those of one test add to the same list, in the order of
        // their state changes.
        bloc->subscribe(nullptr,
                        [this](const AddDeviceState &, const AddDeviceState &next) { m_statuses << next.status; });
        return bloc;
    }

    // The next write of a device document (create, change or delete) fails on the server.
    static void failNextDeviceWrite()
    {
        // Only the collection of devices is named, so writes to other collections, such as new
        // faults, still succeed.
        server().backend().databases().failNextWrite(backend_ids::collection::kDevices);
    }

    static void settle(const std::shared_ptr<AddDeviceBloc> &bloc)
    {
        // A failed ASSERT ends only this helper. The failure is recorded, but the calling test
        // goes on with its next line.
        ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 30000));
    }

    Error fault(qint64 index, const QString &name)
    {
        Error made;
        made.index = index;
        made.name = name;
        // Created through the real repository; the returned fault carries the id that the price
        // entries refer to.
        return await(m_errors->real().createError(made));
    }

    Device device(const QString &manufacturer, const QString &modell, QList<ErrorPrice> prices = {},
                  const QString &group = QStringLiteral("Smartphone"))
    {
        Device made;
        made.group = group;
        made.manufacturer = manufacturer;
        made.modell = modell;
        // With no prices given the device still gets a list, an empty one, and not an unset value.
        made.errorPrices = std::move(prices);
        return await(m_devices->createDevice(made));
    }

    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<WatchedErrors> m_errors;
    QList<std::shared_ptr<AddDeviceBloc>> m_blocs;
    QList<AddDeviceStatus> m_statuses;
};

} // namespace corvalind::testing
