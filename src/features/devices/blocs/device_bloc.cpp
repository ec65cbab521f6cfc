/*
 * Connects the device repository to the general record list: the base class runs loads and
 * exports, and this class hands it the functions that fetch devices. A signal from the
 * repository's subscription turns into a load event for the page shown, with the search still in
 * the state.
 */
#include "features/devices/blocs/device_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

DeviceBloc::DeviceBloc(std::shared_ptr<DeviceRepository> devices)
    : RecordListBloc({.plural = u"Geräte"_s,
                      .loadLog = u"Fehler beim Laden der Geräte "_s,
                      .exportLog = u"Fehler beim Exportieren der Geräte "_s})
    , m_devices(std::move(devices))
{
    on(&DeviceBloc::onSubscribe);
    on(&DeviceBloc::onLoad);
    on(&DeviceBloc::onExport);
}

void DeviceBloc::onSubscribe(const device_list::DeviceSubscribe &)
{
    follow(
        m_devices->device(), [devices = m_devices] { devices->cancelSubscription(); },
        [this] { add(device_list::LoadDevice{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> DeviceBloc::onLoad(device_list::LoadDevice event)
{
    // Captures the repository and not the bloc, so the function itself keeps the repository alive.
    // An empty search takes the plain listing instead of the query.
    Fetch fetch = [devices = m_devices](PageStart start, QString query, NoListFilter) {
        if (query.isEmpty())
            return devices->listDevices(std::move(start));
        return devices->queryDevices(std::move(query), std::move(start));
    };
    // A named request: a braced temporary inside the awaited call is destroyed twice by our compiler.
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> DeviceBloc::onExport(device_list::ExportCsvDevice)
{
    ExportRows rows = [this]() -> QCoro::Task<CsvRows> {
        auto [consumer, business] = co_await m_devices->generateCsvRows();
        // Stored before the private rows are returned, so the business table is in place by the
        // time the base class can announce the export.
        m_businessExport = std::move(business);
        co_return consumer;
    };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
