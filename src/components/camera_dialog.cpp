/*
 * Lets the user take photos with a camera and hands them back as JPEG bytes. The camera system
 * comes from a module opened on demand; takePhotos then settles on a device, asking only when
 * there are several, starts it in a panel and waits for the dialog around it. In the panel, a
 * shutter press asks the session for a picture, which comes back through a callback, is encoded
 * after a short pause and joins the list the thumbnails are rebuilt from. Only the confirm button
 * makes that list the result.
 */
#include "components/camera_dialog.h"

#include "components/camera_system.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "core/logger.h"
#include "widgets/icons.h"
#include "widgets/image_viewer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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
    // The radius is half the 56 pixel side, which makes the square a circle.
    button->setStyleSheet(QStringLiteral("QToolButton { background: #757575; border-radius: 28px; }"));
    return button;
}

// Several cameras: the user picks one; closing the list picks none.
QCoro::Task<std::optional<QByteArray>> chooseCamera(QWidget *context, QList<CameraDevice> cameras)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 20);
    auto *dialog = new DialogWindow(context, new CustomDialog(list));
    // Shared by the coroutine and the click handlers; it stays empty unless an entry is clicked,
    // so closing the dialog yields no id.
    auto chosen = std::make_shared<std::optional<QByteArray>>();
    for (const CameraDevice &camera : cameras) {
        auto *entry = new QPushButton(makeIcon(IconKind::Camera),
                                      camera.description + QStringLiteral("\n") + QString::fromLatin1(camera.id), list);
        entry->setMinimumHeight(48);
        QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, chosen, id = camera.id] {
            *chosen = id;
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
    explicit CameraPanel(QWidget *parent)
        : QWidget(parent)
        , m_column(new QVBoxLayout(this))
        , m_strip(new QHBoxLayout)
    {
        m_column->setContentsMargins(20, 20, 20, 20);
        auto *title = new QLabel(QStringLiteral("Bilder hochladen / aufnehmen"), this);
        title->setFont(headingFont(font()));
        m_column->addWidget(title);
        auto *strip = new QWidget(this);
        strip->setLayout(m_strip);
        // This stretch stays the last item of the strip: thumbnails go in front of it, and
        // rebuildStrip relies on it being there.
        m_strip->addStretch();
        auto *scroll = new QScrollArea(this);
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(110);
        scroll->setFrameShape(QFrame::NoFrame);
        m_column->addWidget(scroll);
        auto *buttons = new QHBoxLayout;
        m_shutter = roundButton(IconKind::Camera, QStringLiteral("Foto aufnehmen"), this);
        auto *confirm = roundButton(IconKind::Check, QStringLiteral("Fotos übernehmen"), this);
        buttons->addStretch();
        buttons->addWidget(m_shutter);
        buttons->addWidget(confirm);
        buttons->addStretch();
        m_column->addLayout(buttons);

        connect(m_shutter, &QToolButton::clicked, this, [this] {
            // The shutter does nothing before the camera is ready.
            if (m_camera && m_camera->isReadyForCapture())
                m_camera->capture();
        });
        connect(confirm, &QToolButton::clicked, this, [this] {
            // Set before the dialog closes, since result() gives an empty list without it.
            m_confirmed = true;
            if (auto *window = qobject_cast<QDialog *>(this->window()))
                window->accept();
        });
    }

    // Starts the camera and shows its live picture above the photos; false when the camera is gone.
    bool start(CameraSystem &cameras, const QByteArray &id)
    {
        // The callback may hold the panel because the panel owns the session that calls it.
        CameraCallbacks callbacks{[this](const QImage &image) { takePhoto(image); },
                                  [](const QString &text) { logger().error(QStringLiteral("Kamerafehler: ") + text); }};
        m_camera = cameras.open(id, this, std::move(callbacks));
        if (!m_camera)
            return false;
        QWidget *picture = m_camera->livePicture();
        picture->setMinimumSize(480, 270);
        // Position 1 lies between the title at 0 and the thumbnail strip; the stretch factor gives
        // the picture the spare height.
        m_column->insertWidget(1, picture, 1);
        return true;
    }

    QList<QByteArray> result() const { return m_confirmed ? m_photos : QList<QByteArray>{}; }

private:
    void takePhoto(const QImage &image)
    {
        // Busy for a moment, so a second press does not catch the same frame.
        m_shutter->setEnabled(false);
        // The panel is the timer's context, so a panel destroyed within the 100 ms drops the
        // pending photo. A null image enables the shutter again but adds nothing.
        QTimer::singleShot(100, this, [this, image] {
            m_shutter->setEnabled(true);
            if (!image.isNull()) {
                m_photos.append(encoded(image));
                rebuildStrip();
            }
        });
    }
    // Throws away the thumbnails and makes new ones, because each handler keeps the index its
    // photo had when the strip was built. With photos A, B and C, removing B moves C from 2 to 1,
    // which its old handler would not know.
    void rebuildStrip()
    {
        while (m_strip->count() > 1) {
            // takeAt hands over the layout item, which does not own its widget, so the two are
            // released separately. The widget's deletion is deferred because this can run from a
            // click on the remove button, a child of the very thumbnail being dropped.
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
            // The value is copied out first, so that removeAll does not compare against an element
            // of the list it is changing.
            connect(remove, &QToolButton::clicked, this, [this, index] {
                // Every photo with the same picture goes.
                m_photos.removeAll(QByteArray(m_photos[index]));
                rebuildStrip();
            });
            m_strip->insertWidget(m_strip->count() - 1, thumb);
        }
    }

    // Destroyed before the widgets: the camera stops while its picture still exists.
    std::unique_ptr<CameraSession> m_camera;
    QVBoxLayout *m_column;
    QHBoxLayout *m_strip;
    QToolButton *m_shutter = nullptr;
    QList<QByteArray> m_photos;
    bool m_confirmed = false;
};

} // namespace

CameraModule::CameraModule(QStringList folders)
    : m_module(std::move(folders), fileName(), QStringLiteral("Kamera-Modul"))
{ }

QStringList CameraModule::defaultFolders()
{
    return {QCoreApplication::applicationDirPath(), QStringLiteral(CORVALIND_CAMERA_MODULE_DIR)};
}

QString CameraModule::fileName() { return QStringLiteral(CORVALIND_CAMERA_MODULE_FILE); }

CameraModule &CameraModule::installed()
{
    // Created at the first call and kept for the rest of the process, so callers share one module.
    static CameraModule module(defaultFolders());
    return module;
}

CameraSystem *CameraModule::cameras() { return m_module.open<CameraSystem>(); }

QCoro::Task<QList<QByteArray>> takePhotosWithCamera(QWidget *context)
{
    return takePhotos(context, CameraModule::installed().cameras());
}

QCoro::Task<QList<QByteArray>> takePhotos(QWidget *context, CameraSystem *system)
{
    // A null system gives the same empty list as a computer without cameras, and both end here
    // without a dialog.
    const QList<CameraDevice> cameras = system ? system->cameras() : QList<CameraDevice>{};
    if (cameras.isEmpty())
        co_return {};
    std::optional<QByteArray> id;
    if (cameras.size() == 1) {
        id = cameras.first().id;
    } else {
        id = co_await chooseCamera(context, cameras);
    }
    if (!id)
        co_return {};
    // Without a parent at first: the dialog takes the panel over only after the camera has
    // started, so a failed start must delete it here.
    auto *panel = new CameraPanel(nullptr);
    if (!panel->start(*system, *id)) {
        delete panel;
        logger().error(QStringLiteral("Die Kamera ist nicht mehr verfügbar: ") + QString::fromLatin1(*id));
        co_return {};
    }
    // Turns null if the panel is destroyed while the dialog runs; the result is then an empty
    // list.
    QPointer<CameraPanel> guard(panel);
    auto *dialog = new DialogWindow(context, new CustomDialog(panel), 640);
    co_await runDialog(dialog);
    // The camera is released with the panel, which the dialog deletes after this turn.
    co_return guard ? guard->result() : QList<QByteArray>{};
}

} // namespace corvalind
