#pragma once

#include "components/job_overview_row.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace corvalind {

class ClickableLabel;
class ContainerIconButton;

// One past job in the history: what its row shows and the job to open.
struct JobHistoryEntry
{
    JobOverviewRowEntry row;
    QString jobId;
};

// The past jobs at the foot of an editor: a header that folds the list open and shut, a pager of 25 jobs a page
// (shown only while open) and a row per job. It only shows; the owner's bloc holds the list and the page.
class JobHistoryPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;

    struct Actions
    {
        std::function<void()> toggle;
        // Back (negative) or forward by this many jobs from the current offset.
        std::function<void(int delta)> turn;
        std::function<void()> firstPage;
        std::function<void(const QString &jobId)> open;
    };

    explicit JobHistoryPanel(Actions actions, QWidget *parent = nullptr);

    // `offset` and `documentCount` give the page indicator; rows stand only while the list is open.
    void render(bool open, int offset, int documentCount, const QList<JobHistoryEntry> &entries);

    QLabel *header() const;
    ContainerIconButton *pageIndicator() const { return m_pageIndicator; }
    int rowCount() const;

private:
    Actions m_actions;
    ClickableLabel *m_header;
    QWidget *m_pager;
    ContainerIconButton *m_pageIndicator;
    QVBoxLayout *m_rows;
};

} // namespace corvalind
