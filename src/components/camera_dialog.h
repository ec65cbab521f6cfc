#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Photos from a camera attached to the computer: with none nothing; with one it is used; with several the
// user picks one first. The live picture, the photos taken so far and a shutter and a confirm button; only the
// confirmation hands the photos back.
QCoro::Task<QList<QByteArray>> takePhotosWithCamera(QWidget *context);

} // namespace corvalind
