/*
 * Shows a foldable, paged list of past jobs and reports clicks through the callbacks in Actions.
 * The panel keeps neither the open state nor the offset: a click only calls the owner, and the
 * display changes when the owner calls render with new values. Each render replaces all rows.
 */
#include "components/job_history_panel.h"

#include "components/container_icon_button.h"
#include "components/styles.h"
#include "widgets/clickable_label.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalind {

// The callbacks are called without a check, so the owner must set all four. Widgets made without a
// parent get theirs when their layout is attached to the panel or the pager.
JobHistoryPanel::JobHistoryPanel(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_header(new ClickableLabel)
    , m_pager(new QWidget)
{
    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 10, 0, 0);
    auto *header = new QHBoxLayout;
    m_header->setObjectName(u"historyHeader"_s);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFont(headingFont(font()));
    m_header->onClick = [this] { m_actions.toggle(); };
    header->addWidget(m_header);
    header->addStretch(1);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    // The step is passed on unchecked, even on the first page, so keeping the offset in range is
    // up to the owner.
    auto *back = new ContainerIconButton({.onPressed = [this] { m_actions.turn(-kPageSize); },
                                          .icon = makeIcon(IconKind::ChevronLeft, Qt::white),
                                          .horizontalPadding = 10,
                                          .expand = false});
    back->setObjectName(u"historyBack"_s);
    m_pageIndicator = new ContainerIconButton({.onPressed = [this] { m_actions.firstPage(); },
                                               .label = u"1 / 1"_s,
                                               .horizontalPadding = 12,
                                               .expand = false});
    auto *forward = new ContainerIconButton({.onPressed = [this] { m_actions.turn(kPageSize); },
                                             .icon = makeIcon(IconKind::ChevronRight, Qt::white),
                                             .horizontalPadding = 10,
                                             .expand = false});
    forward->setObjectName(u"historyForward"_s);
    pager->addWidget(back);
    pager->addWidget(m_pageIndicator);
    pager->addWidget(forward);
    header->addWidget(m_pager);
    panel->addLayout(header);
    m_rows = new QVBoxLayout;
    panel->addLayout(m_rows);
}

QLabel *JobHistoryPanel::header() const { return m_header; }

// Only job rows are put into this layout, so its count is 0 while the list is shut.
int JobHistoryPanel::rowCount() const { return m_rows->count(); }

void JobHistoryPanel::render(bool open, int offset, int documentCount, const QList<JobHistoryEntry> &entries)
{
    m_header->setText(open ? u"Historie: ▾"_s : u"Historie: ▴"_s);
    m_pager->setVisible(open);
    // Offset 50 of 60 jobs gives 50 / 25 + 1 = 3 and 60 / 25 = 2.4, rounded up to 3, hence "3 /
    // 3". Dividing as double matters: integer division would lose the last, partly filled page.
    const int page = int(std::ceil(offset / double(kPageSize))) + 1;
    const int pages = int(std::ceil(documentCount / double(kPageSize)));
    m_pageIndicator->setText(u"%1 / %2"_s.arg(page).arg(pages));
    // Rows are deleted at once, not deferred, so render must not run from inside a row's own
    // openRequested.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!open)
        return;
    for (const JobHistoryEntry &entry : entries) {
        auto *row = new JobOverviewRow(entry.row);
        // The id is copied because `entry` refers into the caller's list, which may be gone by the
        // time of the click.
        connect(row, &JobOverviewRow::openRequested, this, [this, id = entry.jobId] { m_actions.open(id); });
        m_rows->addWidget(row);
    }
}

} // namespace corvalind
