#pragma once

#include "features/migration/blocs/migration_bloc.h"

#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;

namespace corvalind {

class ContainerIconButton;

struct MigrationDialogInputs
{
    std::shared_ptr<MigrationRepository> migration;
    std::shared_ptr<StatisticsRepository> statistics;
};

// The content of the migration dialog, drawn from its state holder.
class MigrationDialog : public QWidget
{
    Q_OBJECT
public:
    explicit MigrationDialog(std::shared_ptr<MigrationBloc> bloc, QWidget *parent = nullptr);
    ~MigrationDialog() override;

    ContainerIconButton *startButton() const { return m_start; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *progressText() const { return m_progress; }
    QLabel *failureText() const { return m_failure; }
    QWidget *doneRow() const { return m_done; }
    QWidget *runningRow() const { return m_running; }

Q_SIGNALS:
    void closeRequested();

private:
    void build(const MigrationState &state);

    std::shared_ptr<MigrationBloc> m_bloc;
    ContainerIconButton *m_start = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_running = nullptr;
    QLabel *m_progress = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_done = nullptr;
};

// Opens the migration dialog over `context`; a click beside it does not close it. Completes with false when
// the dialog has closed, however it was closed. A run still going when it closes stops before its next step.
QCoro::Task<bool> showMigrationDialog(QWidget *context, MigrationDialogInputs inputs);

} // namespace corvalind
