#pragma once

#include "features/jobs/blocs/job_bloc.h"

#include <QIcon>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <optional>

namespace corvalind {

enum class JobControlIcon { status, sortDate, archived, branches, mine, invoiceFromJobs, invoiceFromEstimates, speed };

// The line icons of the job list's filter and extra buttons, drawn like the shared icon set.
QIcon jobControlIcon(JobControlIcon kind, const QColor &color);

// An icon button that shows whether its filter is on: the primary colour while on, grey while off. A click
// asks for the change; the list's state decides, so the button keeps its look until the state says otherwise.
class FilterToggle : public QToolButton
{
    Q_OBJECT
public:
    FilterToggle(JobControlIcon kind, const QString &tooltip, std::function<void()> onPressed,
                 QWidget *parent = nullptr);

    // Draws the icon again only when the highlight changes.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

private:
    JobControlIcon m_kind;
    bool m_highlighted = false;
};

// A square icon button in the primary colour (the invoice buttons and the extra add buttons).
QToolButton *primaryToolButton(JobControlIcon kind, const QString &tooltip, std::function<void()> onPressed);

// What the job list's controls do; the screen fills them.
struct JobListActions
{
    std::function<void()> filterStatus{};
    std::function<void()> toggleSortDate{};
    std::function<void()> toggleArchived{};
    std::function<void()> toggleAllBranches{};
    std::function<void()> toggleOnlyMine{};
    std::function<void(bool fromJobs)> invoice{};
    std::function<void()> findPrice{};
    std::function<void()> quickMode{};
};

// The controls the job list hands its table: the filter buttons with the two invoice buttons, the two extra
// add buttons and the projected-revenue card. They are made once and updated in place from each state, so a
// keystroke in the search field neither moves nor repaints them. The table owns them once handed over; a
// control it deleted is made anew when next asked for.
class JobListControls
{
public:
    explicit JobListControls(JobListActions actions);

    // The five filter buttons, highlighted as the state says, then the two invoice buttons, shown with the
    // count of selected jobs while jobs are selected.
    QList<QWidget *> filterButtons(const JobState &state);
    // "Preis finden" and "Schnellerfassung"; none in the mobile form.
    QList<QWidget *> extraAddButtons(bool mobile);
    // The projected-revenue card while the shop's figure is known and this device shows it.
    QList<QWidget *> statistics(std::optional<double> projectedSales);

private:
    void makeFilterButtons();

    JobListActions m_actions;
    QPointer<FilterToggle> m_status;
    QPointer<FilterToggle> m_sortDate;
    QPointer<FilterToggle> m_archived;
    QPointer<FilterToggle> m_branches;
    QPointer<FilterToggle> m_mine;
    QPointer<QToolButton> m_invoiceFromJobs;
    QPointer<QToolButton> m_invoiceFromEstimates;
    QPointer<QToolButton> m_findPrice;
    QPointer<QToolButton> m_quickMode;
    QPointer<QWidget> m_revenue;
    double m_revenueShown = 0;
};

} // namespace corvalind
