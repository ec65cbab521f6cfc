#pragma once

#include "bloc/bloc.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/statistics_repository/statistics_repo.h"
#include "repositories/worker_repository/models/worker.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// A recalculation ends `saved`; the page starts `loaded` with nothing loaded.
using StatisticsStatus = SettingsPageStatus;

// The statistics page: this year's document and the two most used records, as last loaded.
struct StatisticsState
{
    StatisticsStatus status = StatisticsStatus::loaded;
    std::optional<StatisticDocument> statisticDocument{};
    std::optional<Error> mostUsedError{};
    std::optional<Manufacturer> mostUsedManufacturer{};
    std::optional<QString> message{};

    bool operator==(const StatisticsState &) const = default;
};

namespace statistics {
struct LoadStatistics
{ };
struct RecalculateCategory
{
    StatisticsCategory category = StatisticsCategory::openInvoices;
};
} // namespace statistics

using StatisticsEvent = std::variant<statistics::LoadStatistics, statistics::RecalculateCategory>;

// Shows the shop's figures of the year and rebuilds one category from the records on request.
class StatisticsBloc : public Bloc<StatisticsEvent, StatisticsState>
{
public:
    StatisticsBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<ErrorRepository> errors,
                   std::shared_ptr<StatisticsRepository> statistics);

private:
    QCoro::Task<> onLoad(statistics::LoadStatistics event);
    QCoro::Task<> onRecalculate(statistics::RecalculateCategory event);
    void emitStatus(StatisticsStatus status);

    std::shared_ptr<DeviceRepository> m_devices;
    std::shared_ptr<ErrorRepository> m_errors;
    std::shared_ptr<StatisticsRepository> m_statistics;
};

// The value line of a category's card, or none for a card without one (the store's counters, a most used
// record that is not known). For the worker statistics one line per worker of `workers` that has figures.
std::optional<QString> statisticsValueText(const StatisticsState &state, StatisticsCategory category,
                                           const QList<Worker> &workers);

namespace statistics_texts {
inline const QString kTitle = QStringLiteral("Statistiken");
inline const QString kSaved = QStringLiteral("die Statistiken wurden angepasst");
inline const QString kRecalculationFailed = QStringLiteral("Bei der Neuberechnung der Statistiken trat ein Fehler auf");
inline const QString kLoadFailed = QStringLiteral("Fehler beim Laden der Statistiken");
inline const QString kRecalculateFailed = QStringLiteral("Fehler beim Neuberechnen der Statistiken");
} // namespace statistics_texts

} // namespace corvalind
