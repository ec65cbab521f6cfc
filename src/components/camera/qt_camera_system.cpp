/*
 * Runs one camera through Qt Multimedia: open looks up a device by id, and the session it returns
 * joins camera, still capture and preview widget, then turns Qt's signals into the caller's
 * callbacks. The session owns the camera, while the preview belongs to the parent widget, so
 * either may go first.
 */
#include "components/camera/qt_camera_system.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoWidget>

namespace corvalind {
namespace {

class QtCameraSession : public CameraSession
{
public:
    QtCameraSession(const QCameraDevice &device, QWidget *parent, CameraCallbacks callbacks)
        : m_camera(device)
        , m_preview(new QVideoWidget(parent))
    {
        m_preview->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
        m_session.setVideoOutput(m_preview);
        m_capture.setQuality(QImageCapture::VeryHighQuality);
        // The sender is also the context, so the connection ends with the capture object. The
        // lambda keeps its own copy of the callback.
        QObject::connect(&m_capture, &QImageCapture::imageCaptured, &m_capture,
                         [captured = callbacks.captured](int, const QImage &image) { captured(image); });
        QObject::connect(&m_capture, &QImageCapture::errorOccurred, &m_capture,
                         [failed = callbacks.failed](int, QImageCapture::Error, const QString &text) { failed(text); });
        QObject::connect(&m_camera, &QCamera::errorOccurred, &m_camera,
                         [failed = callbacks.failed](QCamera::Error, const QString &text) { failed(text); });
        // Started last, once the outputs and the error handlers are in place, so a failure on
        // starting is reported too.
        m_camera.start();
    }
    ~QtCameraSession() override
    {
        m_camera.stop();
        // The picture may outlive the session inside its parent; it shows nothing once the session is gone.
        if (m_preview)
            m_session.setVideoOutput(nullptr);
    }

    QWidget *livePicture() const override { return m_preview; }
    bool isReadyForCapture() const override { return m_capture.isReadyForCapture(); }
    void capture() override { m_capture.capture(); }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QImageCapture m_capture;
    // The parent may delete the preview first; the pointer then turns null and the destructor
    // skips it.
    QPointer<QVideoWidget> m_preview;
};

} // namespace

QList<CameraDevice> QtCameraSystem::cameras() const
{
    QList<CameraDevice> devices;
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        devices.append({camera.description(), camera.id()});
    return devices;
}

std::unique_ptr<CameraSession> QtCameraSystem::open(const QByteArray &id, QWidget *parent, CameraCallbacks callbacks)
{
    // The devices are listed anew, so a camera unplugged since cameras() was called is not found
    // and the result is null.
    for (const QCameraDevice &camera : QMediaDevices::videoInputs()) {
        if (camera.id() == id)
            return std::make_unique<QtCameraSession>(camera, parent, std::move(callbacks));
    }
    return nullptr;
}

} // namespace corvalind
