#pragma once

#include "repositories/worker_repository/models/worker.h"

#include <QWidget>

class QLabel;

namespace corvalind {

// One worker's repairs of this month with the worker's place in the ranking, shown to administrators on
// the dashboard.
class WorkerStatsCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 135;
    static constexpr int kPictureRadius = 30;

    WorkerStatsCard(Worker worker, int rank, qint64 repairs, QWidget *parent = nullptr);

    const Worker &worker() const { return m_worker; }
    int rank() const { return m_rank; }
    QString repairsText() const;
    // The stored picture of the worker (cache "profilePictures"), or the initials on the primary colour.
    bool showsPicture() const { return m_hasPicture; }
    QString initials() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Worker m_worker;
    int m_rank;
    qint64 m_repairs;
    QPixmap m_picture;
    bool m_hasPicture = false;
};

} // namespace corvalind
