#include "components/camera_dialog.h"

#include "components/custom_dialog.h"
#include "components/styles.h"
#include "core/logger.h"
#include "widgets/icons.h"
#include "widgets/image_viewer.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <optional>

namespace corvalind {
namespace {

QByteArray encoded(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    return bytes;
}

QToolButton *roundButton(IconKind icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, Qt::white));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(56, 56);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { background: #757575; border-radius: 28px; }"));
    return button;
}

// Several cameras: the user picks one; closing the list picks none.
QCoro::Task<std::optional<QCameraDevice>> chooseCamera(QWidget *context, QList<QCameraDevice> cameras)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 20);
    auto *dialog = new DialogWindow(context, new CustomDialog(list));
    auto chosen = std::make_shared<std::optional<QCameraDevice>>();
    for (const QCameraDevice &camera : cameras) {
        auto *entry = new QPushButton(makeIcon(IconKind::Camera),
                                      camera.description() + QStringLiteral("\n") + QString::fromLatin1(camera.id()),
                                      list);
        entry->setMinimumHeight(48);
        QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, chosen, camera] {
            *chosen = camera;
            dialog->accept();
        });
        column->addWidget(entry);
    }
    co_await runDialog(dialog);
    co_return *chosen;
}

// The live picture, the photos taken so far, the shutter and the confirmation.
class CameraPanel : public QWidget
{
public:
    CameraPanel(const QCameraDevice &device, QWidget *parent)
        : QWidget(parent)
        , m_camera(device)
        , m_preview(new QVideoWidget(this))
        , m_strip(new QHBoxLayout)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        auto *title = new QLabel(QStringLiteral("Bilder hochladen / aufnehmen"), this);
        title->setFont(headingFont(font()));
        column->addWidget(title);
        m_preview->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        m_preview->setMinimumSize(480, 270);
        column->addWidget(m_preview, 1);
        auto *strip = new QWidget(this);
        strip->setLayout(m_strip);
        m_strip->addStretch();
        auto *scroll = new QScrollArea(this);
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(110);
        scroll->setFrameShape(QFrame::NoFrame);
        column->addWidget(scroll);
        auto *buttons = new QHBoxLayout;
        m_shutter = roundButton(IconKind::Camera, QStringLiteral("Foto aufnehmen"), this);
        auto *confirm = roundButton(IconKind::Check, QStringLiteral("Fotos übernehmen"), this);
        buttons->addStretch();
        buttons->addWidget(m_shutter);
        buttons->addWidget(confirm);
        buttons->addStretch();
        column->addLayout(buttons);

        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
        m_session.setVideoOutput(m_preview);
        m_capture.setQuality(QImageCapture::VeryHighQuality);
        connect(&m_capture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage &image) { takePhoto(image); });
        connect(&m_capture, &QImageCapture::errorOccurred, this, [](int, QImageCapture::Error, const QString &text) {
            Logger::instance().error(QStringLiteral("Foto fehlgeschlagen: ") + text);
        });
        connect(m_shutter, &QToolButton::clicked, this, [this] {
            // The shutter does nothing before the camera is ready.
            if (m_capture.isReadyForCapture())
                m_capture.capture();
        });
        connect(confirm, &QToolButton::clicked, this, [this] {
            m_confirmed = true;
            if (auto *window = qobject_cast<QDialog *>(this->window()))
                window->accept();
        });
        m_camera.start();
    }
    ~CameraPanel() override { m_camera.stop(); }

    QList<QByteArray> result() const { return m_confirmed ? m_photos : QList<QByteArray>{}; }

private:
    void takePhoto(const QImage &image)
    {
        // Busy for a moment, so a second press does not catch the same frame.
        m_shutter->setEnabled(false);
        QTimer::singleShot(100, this, [this, image] {
            m_shutter->setEnabled(true);
            if (!image.isNull()) {
                m_photos.append(encoded(image));
                rebuildStrip();
            }
        });
    }
    void rebuildStrip()
    {
        while (m_strip->count() > 1) {
            QLayoutItem *item = m_strip->takeAt(0);
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        for (int index = 0; index < m_photos.size(); ++index) {
            auto *thumb = new QToolButton(this);
            thumb->setIcon(QIcon(QPixmap::fromImage(QImage::fromData(m_photos[index]))));
            thumb->setIconSize(QSize(120, 90));
            thumb->setToolTip(QStringLiteral("Anzeigen"));
            connect(thumb, &QToolButton::clicked, this, [this, index] { showImageViewer(this, m_photos, index); });
            auto *remove = new QToolButton(thumb);
            remove->setIcon(makeIcon(IconKind::Cancel, QColor(0xE5, 0x39, 0x35)));
            remove->setToolTip(QStringLiteral("Foto entfernen"));
            remove->move(100, 2);
            connect(remove, &QToolButton::clicked, this, [this, index] {
                // Every photo with the same picture goes.
                m_photos.removeAll(QByteArray(m_photos[index]));
                rebuildStrip();
            });
            m_strip->insertWidget(m_strip->count() - 1, thumb);
        }
    }

    QCamera m_camera;
    QMediaCaptureSession m_session;
    QImageCapture m_capture;
    QVideoWidget *m_preview;
    QHBoxLayout *m_strip;
    QToolButton *m_shutter = nullptr;
    QList<QByteArray> m_photos;
    bool m_confirmed = false;
};

} // namespace

QCoro::Task<QList<QByteArray>> takePhotosWithCamera(QWidget *context)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        co_return {};
    std::optional<QCameraDevice> device;
    if (cameras.size() == 1) {
        device = cameras.first();
    } else {
        device = co_await chooseCamera(context, cameras);
    }
    if (!device)
        co_return {};
    auto *panel = new CameraPanel(*device, nullptr);
    QPointer<CameraPanel> guard(panel);
    auto *dialog = new DialogWindow(context, new CustomDialog(panel), 640);
    co_await runDialog(dialog);
    // The camera is released with the panel, which the dialog deletes after this turn.
    co_return guard ? guard->result() : QList<QByteArray>{};
}

} // namespace corvalind
