#pragma once

#include "core/utils/on_demand_module.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

class CameraSystem;

// The module that speaks to the cameras (components/camera_system.h), opened at its first use: the media
// libraries behind it are not loaded while nobody takes a photo.
class CameraModule
{
public:
    // Looks for the module in each folder in turn.
    explicit CameraModule(QStringList folders);

    // Next to the executable, then where the build put it.
    static QStringList defaultFolders();
    // The module's file name in each folder.
    static QString fileName();
    // The application's module, looked up in the default folders.
    static CameraModule &installed();

    // The cameras; nothing, with the cause in the log, when no folder holds a module that opens. A module that
    // opened stays open for the rest of the process.
    CameraSystem *cameras();

private:
    OnDemandModule m_module;
};

// Photos from a camera attached to the computer: with none nothing; with one it is used; with several the
// user picks one first. The live picture, the photos taken so far and a shutter and a confirm button; only the
// confirmation hands the photos back. Without the camera module it is as without a camera.
QCoro::Task<QList<QByteArray>> takePhotosWithCamera(QWidget *context);
// The same with the given cameras; none is as no camera.
QCoro::Task<QList<QByteArray>> takePhotos(QWidget *context, CameraSystem *cameras);

} // namespace corvalind
