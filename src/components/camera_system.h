#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class QWidget;

namespace corvalind {

// The cameras of the computer, as the module that speaks to them (src/components/camera/) hands them out. The
// module is opened only when a camera is first asked for, so the media libraries behind it cost nothing at
// start. This header is the whole contract between the two sides: plain abstract classes and Qt types, nothing
// of our libraries, whose state would otherwise exist twice.

struct CameraDevice
{
    QString description;
    QByteArray id;
};

// What a running camera reports; both are called on the GUI thread.
struct CameraCallbacks
{
    std::function<void(const QImage &)> captured;
    std::function<void(const QString &)> failed;
};

// One running camera with its live picture. Destroying it stops the camera.
class CameraSession
{
public:
    virtual ~CameraSession() = default;
    // The live picture, a child of the parent given to CameraSystem::open.
    virtual QWidget *livePicture() const = 0;
    virtual bool isReadyForCapture() const = 0;
    // Takes a photo; the picture arrives through CameraCallbacks::captured, a failure through failed.
    virtual void capture() = 0;
};

class CameraSystem
{
public:
    virtual ~CameraSystem() = default;
    virtual QList<CameraDevice> cameras() const = 0;
    // Starts the camera with `id`; nothing when there is no such camera.
    virtual std::unique_ptr<CameraSession> open(const QByteArray &id, QWidget *parent, CameraCallbacks callbacks) = 0;
};

} // namespace corvalind

#define CORVALIND_CAMERA_SYSTEM_IID "de.corvalind.CameraSystem/1.0"
Q_DECLARE_INTERFACE(corvalind::CameraSystem, CORVALIND_CAMERA_SYSTEM_IID)
