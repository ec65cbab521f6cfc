/*
 * Loads the statistics figures, has single categories recalculated and turns a category's figure
 * into the text for the page. Loading gathers the statistics document, the most used fault and the
 * most used manufacturer, and publishes them together. A recalculation does not touch the figures
 * itself but queues a load when it has succeeded. statisticsValueText works on the resulting state
 * alone and picks the format by category.
 */
#include "features/settings/blocs/statistics/statistics_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Two decimals with a decimal comma and no thousands separators: 1234.5 gives "1234,50".
QString decimal(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

// Anything that is not a number counts as zero, which keeps each entry of a list at its place:
// [12.5, null, 3] gives "12,50   0,00   3,00".
QString realValues(const Json &value)
{
    if (!value.is_array())
        return decimal(value.is_number() ? value.get<double>() : 0.0);
    QStringList parts;
    for (const Json &entry : value)
        parts << decimal(entry.is_number() ? entry.get<double>() : 0.0);
    return parts.join(u"   "_s);
}

QString plainValues(const Json &value)
{
    // Strings are taken out directly because dump() would put them in quotes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (!value.is_array())
        return QString::fromStdString(value.dump());
    // A list of counts such as [3, 0, 12] becomes "3   0   12", without brackets and commas.
    QStringList parts;
    for (const Json &entry : value)
        parts << QString::fromStdString(entry.dump());
    return parts.join(u"   "_s);
}

QString workerLines(const WorkerStatistics &figures, const QList<Worker> &workers)
{
    QString lines;
    for (auto entry = figures.cbegin(); entry != figures.cend(); ++entry) {
        // The figures are keyed by worker id, so the name has to be looked up in the list.
        const auto worker = std::find_if(workers.cbegin(), workers.cend(),
                                         [&entry](const Worker &candidate) { return candidate.id == entry.key(); });
        // Figures of a worker who is not in the list are left out, since there is no name to show.
        if (worker == workers.cend())
            continue;
        QStringList counts;
        for (qint64 count : entry.value())
            counts << QString::number(count);
        // One line for each worker, the counts in their stored order, for example "First Last: 3,
        // 5" followed by a space and a line break.
        lines += worker->firstName + u' ' + worker->lastName + u": "_s + counts.join(u", "_s) + u" \n"_s;
    }
    return lines;
}

} // namespace

std::optional<QString> statisticsValueText(const StatisticsState &state, StatisticsCategory category,
                                           const QList<Worker> &workers)
{
    // None means there is nothing to show: no document has been loaded yet, or the category is one
    // that storedInStore reports.
    if (!state.statisticDocument || storedInStore(category))
        return std::nullopt;
    const QString prefix = u"Wert:  "_s;
    switch (category) {
    case StatisticsCategory::mostCommonError:
        // A fault nobody has used yet is not the most common one.
        if (!state.mostUsedError || state.mostUsedError->timesUsed <= 0)
            return std::nullopt;
        return u"Wert: "_s + state.mostUsedError->name;
    case StatisticsCategory::mostCommonManufacturer:
        if (!state.mostUsedManufacturer || state.mostUsedManufacturer->timesUsed <= 0)
            return std::nullopt;
        return u"Wert: "_s + state.mostUsedManufacturer->manufacturer;
    case StatisticsCategory::workerStatistics:
        // Comes without the "Wert" prefix, and is an empty text rather than none when no worker
        // matches.
        return workerLines(state.statisticDocument->workerStatistics, workers);
    default:
        break;
    }
    const Json value = state.statisticDocument->value(category);
    const StatisticsValueKind kind = statisticsValueKind(category);
    // Single and monthly real figures share one formatter, as realValues takes both a number and a
    // list; all other kinds are printed as they stand in the document.
    if (kind == StatisticsValueKind::real || kind == StatisticsValueKind::realPerMonth)
        return prefix + realValues(value);
    return prefix + plainValues(value);
}

StatisticsBloc::StatisticsBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<ErrorRepository> errors,
                               std::shared_ptr<StatisticsRepository> statistics)
    : Bloc(StatisticsState{})
    , m_devices(std::move(devices))
    , m_errors(std::move(errors))
    , m_statistics(std::move(statistics))
{
    on(&StatisticsBloc::onLoad);
    on(&StatisticsBloc::onRecalculate);
}

// Changes the status alone, so figures already loaded stay in the state during a reload.
void StatisticsBloc::emitStatus(StatisticsStatus status)
{
    StatisticsState next = state();
    next.status = status;
    emitState(std::move(next));
}

QCoro::Task<> StatisticsBloc::onLoad(statistics::LoadStatistics)
{
    emitStatus(StatisticsStatus::loading);
    try {
        // The three reads run one after the other and land in locals; if one fails, none of the
        // new figures reach the state and the earlier ones remain.
        StatisticDocument document = co_await m_statistics->loadStatisticDocument();
        std::optional<Error> error = co_await m_errors->getMostUsedError();
        std::optional<Manufacturer> manufacturer = co_await m_devices->getMostUsedManufacturer();
        // Fetched only after the last wait, so that changes made to the state in the meantime are
        // not overwritten with an older copy.
        StatisticsState loaded = state();
        loaded.status = StatisticsStatus::loaded;
        loaded.statisticDocument = std::move(document);
        loaded.mostUsedError = std::move(error);
        loaded.mostUsedManufacturer = std::move(manufacturer);
        emitState(std::move(loaded));
    } catch (...) {
        // Called inside the handler, while the exception is still the current one; its result is
        // added to the fixed sentence below.
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden des Statistik Dokuments "_s);
        StatisticsState failed = state();
        failed.status = StatisticsStatus::error;
        failed.message = withFailureDetail(statistics_texts::kLoadFailed, detail);
        emitState(std::move(failed));
    }
}

QCoro::Task<> StatisticsBloc::onRecalculate(statistics::RecalculateCategory event)
{
    emitStatus(StatisticsStatus::loading);
    try {
        co_await m_statistics->recalculateStatistics(event.category);
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Neuberechnen der Kategorie "_s +
                                                                statisticsCategoryKey(event.category) + u' ');
        StatisticsState failed = state();
        failed.status = StatisticsStatus::error;
        failed.message = withFailureDetail(statistics_texts::kRecalculateFailed, detail);
        emitState(std::move(failed));
        // Leaves before the saved status and the reload, so a failed recalculation keeps its error
        // on the page.
        co_return;
    }
    emitStatus(StatisticsStatus::saved);
    // Queued rather than awaited: the new figures arrive through onLoad, which moves the status
    // from saved to loading and then to loaded or error.
    add(statistics::LoadStatistics{});
}

} // namespace corvalind
