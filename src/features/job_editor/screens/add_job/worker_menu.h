#pragma once

#include "repositories/worker_repository/models/worker.h"

#include <QComboBox>
#include <QIcon>

namespace corvalind {

// The worker drop-down and its pictures, 35 by 35 and round.
inline constexpr int kWorkerAvatarSize = 35;

// The worker's picture from the cache's "profilePictures" under the worker's id; without one the initials
// (first character of the first and of the last name) in white bold on the primary colour.
QIcon workerAvatar(const Worker &worker);
// "Kein Mitarbeiter": a person on light grey.
QIcon noWorkerAvatar();

// The worker drop-down with the look of the form's text fields: the container colour, rounded, no frame, and a
// chevron of its own where the style's arrow was.
class WorkerMenuBox : public QComboBox
{
    Q_OBJECT
public:
    explicit WorkerMenuBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvalind
