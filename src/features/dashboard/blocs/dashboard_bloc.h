#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/models/manufacturer.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/error_repository/models/error.h"

#include <QString>

#include <functional>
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

struct LoadStatisticsData
{};

using DashboardEvent = std::variant<LoadStatisticsData>;

// Loads the fault and the manufacturer repaired most often (the highest usage count of each catalogue).
class DashboardBloc : public Bloc<DashboardEvent, DashboardState>
{
public:
    // Where the two records come from: the fault catalogue and the device catalogue.
    struct Sources
    {
        std::function<QCoro::Task<std::optional<Error>>()> mostUsedError;
        std::function<QCoro::Task<std::optional<Manufacturer>>()> mostUsedManufacturer;
    };

    explicit DashboardBloc(Sources sources);

    // The bloc over the two catalogue repositories, which it keeps for its whole life.
    template <typename DeviceRepository>
    static std::shared_ptr<DashboardBloc> create(std::shared_ptr<AppwriteErrorRepository> errors,
                                                 std::shared_ptr<DeviceRepository> devices)
    {
        return std::make_shared<DashboardBloc>(
            Sources{[errors] { return errors->getMostUsedError(); },
                    [devices] { return devices->getMostUsedManufacturer(); }});
    }

private:
    QCoro::Task<> onLoad(const LoadStatisticsData &);

    Sources m_sources;
};

} // namespace corvalind
