/*
 * Declares the Qt Multimedia implementation of the camera interface as a Qt plugin, so that a
 * loader can reach it through the interface alone.
 */
#pragma once

#include "components/camera_system.h"

#include <QObject>

namespace corvalind {

// The cameras as Qt Multimedia finds them.
class QtCameraSystem
    : public QObject
    , public CameraSystem
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVALIND_CAMERA_SYSTEM_IID)
    Q_INTERFACES(corvalind::CameraSystem)
public:
    QList<CameraDevice> cameras() const override;
    std::unique_ptr<CameraSession> open(const QByteArray &id, QWidget *parent, CameraCallbacks callbacks) override;
};

} // namespace corvalind
