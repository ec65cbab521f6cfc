#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/device_repository/models/manufacturer.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/error_repository/models/error.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class DashboardStatus { loading, loaded, error };

// The two catalogue figures of the dashboard; the shop's statistics document comes from the store state.
struct DashboardState
{
    DashboardStatus status = DashboardStatus::loaded;
    std::optional<Error> mostCommonError{};
    std::optional<Manufacturer> mostCommonManufacturer{};
    std::optional<QString> message{};

    // The status always; a field not given, or given as nothing, keeps its value.
    struct Changes
    {
        std::optional<Error> mostCommonError{};
        std::optional<Manufacturer> mostCommonManufacturer{};
        std::optional<QString> message{};
    };
    DashboardState copyWith(DashboardStatus next, const Changes &changes) const;
    DashboardState copyWith(DashboardStatus next) const;

    bool operator==(const DashboardState &) const = default;
};

// The events of the dashboard state holder; their own namespace, because other state holders use the same
// event names.
namespace dashboard {

struct LoadStatisticsData
{ };

} // namespace dashboard

using DashboardEvent = std::variant<dashboard::LoadStatisticsData>;

// Loads the fault and the manufacturer repaired most often (the highest usage count of each catalogue).
class DashboardBloc : public Bloc<DashboardEvent, DashboardState>
{
public:
    DashboardBloc(std::shared_ptr<ErrorRepository> errors, std::shared_ptr<DeviceRepository> devices);

private:
    QCoro::Task<> onLoad(const dashboard::LoadStatisticsData &);

    std::shared_ptr<ErrorRepository> m_errors;
    std::shared_ptr<DeviceRepository> m_devices;
};

} // namespace corvalind
