#pragma once

#include "features/jobs/blocs/job_bloc.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

// The status filter of the job list: every status of the shop as a check box bound to the list's whitelist.
// Each click toggles one status there, and the choice is kept at once, across restarts too.
class FilterStatusDialog : public QWidget
{
    Q_OBJECT
public:
    explicit FilterStatusDialog(std::shared_ptr<JobBloc> bloc, QWidget *parent = nullptr);

    // One per status of the shop, in the shop's order; none while the statuses are not loaded.
    QList<QCheckBox *> checkBoxes() const { return m_boxes; }
    QWidget *progressIndicator() const { return m_progress; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

private:
    void render(const JobState &state);

    std::weak_ptr<JobBloc> m_bloc;
    QWidget *m_progress = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QToolButton *m_close = nullptr;
    QList<QCheckBox *> m_boxes;
    std::optional<QList<Status>> m_shown;
};

// Shows the status filter over `context`; completes with false when it is closed (it has no other answer).
QCoro::Task<bool> showFilterStatusDialog(QWidget *context, std::shared_ptr<JobBloc> bloc);

} // namespace corvalind
