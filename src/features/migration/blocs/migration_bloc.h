#pragma once

#include "bloc/bloc.h"
#include "repositories/migration_repository/migration_repo.h"
#include "repositories/statistics_repository/statistics_repo.h"

#include <QStringList>

#include <memory>
#include <variant>

namespace corvalind {

struct MigrationState
{
    bool isRunning = false;
    bool hasError = false;
    bool isDone = false;
    // The progress during a run, the failure after a failed one.
    QString statusText{};

    bool operator==(const MigrationState &) const = default;
};

namespace migration {
struct StartMigration
{ };
} // namespace migration

using MigrationEvent = std::variant<migration::StartMigration>;

namespace migration_texts {
// The data categories in the order they are migrated; each word is shown and sent to the server.
inline const QStringList kCategories = {
    QStringLiteral("Aufträgen"),    QStringLiteral("Fußzeilen"),  QStringLiteral("Teilen"),
    QStringLiteral("Geräten"),      QStringLiteral("Rechnungen"), QStringLiteral("Partneranbindungen"),
    QStringLiteral("Lagerfächern"), QStringLiteral("Wartungen"),  QStringLiteral("Kunden")};
inline const QString kStatistics = QStringLiteral("Berechnung von Statistiken...");
inline const QString kUnknownFailure = QStringLiteral("Unbekannter Fehler");
} // namespace migration_texts

// Brings the shop's data to the present layout: the server migrates one category after another, then every
// statistic is recomputed and the store is marked as migrated. A run after a failed one starts from the
// first category again; a finished run cannot be started again by the same holder.
class MigrationBloc : public Bloc<MigrationEvent, MigrationState>
{
public:
    MigrationBloc(std::shared_ptr<MigrationRepository> migration, std::shared_ptr<StatisticsRepository> statistics);

private:
    QCoro::Task<> onStart(migration::StartMigration event);
    // Migrates one category; false when it failed (the failure is then in the state).
    QCoro::Task<bool> migrateCategory(QString category);
    QCoro::Task<bool> recalculateStatistics();
    void fail(const QString &statusText);
    void progress(const QString &statusText);

    std::shared_ptr<MigrationRepository> m_migration;
    std::shared_ptr<StatisticsRepository> m_statistics;
};

} // namespace corvalind
