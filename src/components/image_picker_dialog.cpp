/*
 * Collects pictures from files or a camera and hands back their raw bytes. showImageDialog puts an
 * ImagePickerDialog into a dialog window, waits until that closes and returns the picker's list.
 * That list, m_images, is the state everything hangs on: both sources append to it, a card's cross
 * removes from it, and rebuildGrid follows each change to make the cards anew. The sources are
 * coroutines, so the picker may be destroyed while one is pending and must check that it still
 * exists before touching its members again.
 */
#include "components/image_picker_dialog.h"

#include "components/camera_dialog.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/logger.h"
#include "widgets/dotted_border.h"
#include "widgets/icons.h"
#include "widgets/image_viewer.h"
#include "widgets/masonry_layout.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalind {
namespace {

constexpr int kCardWidth = 120;
constexpr int kCardHeight = 90;
constexpr qreal kThumbRadius = 20;
constexpr int kButtonHeight = 40;

// Nothing is awaited in here, so the task is already complete when the caller gets it. A cancelled
// dialog yields an empty list, which later appends nothing.
QCoro::Task<QStringList> chooseImageFiles(QWidget *context)
{
    // The static dialog runs its own event loop; the caller's coroutine simply waits for it.
    co_return QFileDialog::getOpenFileNames(context, QStringLiteral("Bilder wählen"), QString(),
                                            QStringLiteral("Bilder (*.jpg *.jpeg *.png)"));
}

QPushButton *pickerButton(IconKind icon, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(makeIcon(icon), text, parent);
    button->setMinimumHeight(kButtonHeight);
    return button;
}

} // namespace

ImageSources ImageSources::desktop() { return {chooseImageFiles, takePhotosWithCamera}; }

// A 1200 by 800 window gives width 600, 4 columns and height 720 - 465 = 255. A 600 by 500 window
// gives width 500, 500 / 150 = 3 columns, and 450 - 465 is raised to 0. At exactly 700 wide the
// second branch also arrives at 600 and 4, so the layout does not jump at the limit.
ImageGridGeometry imageGridGeometry(QSize window)
{
    ImageGridGeometry grid;
    if (window.width() > 700) {
        grid.width = 600;
        grid.columns = 4;
    } else {
        grid.width = std::max(0, window.width() - 100);
        grid.columns = std::max(1, grid.width / 150);
    }
    grid.height = std::max(0, int(window.height() * 0.9) - 465);
    return grid;
}

// Takes the list by value so that a caller can move its own in and assign the result back. The
// order of the paths is kept, and a path given twice is added twice.
QList<QByteArray> appendImageFiles(QList<QByteArray> list, const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The support log goes out with support requests: a customer's file names stay out of it.
            Logger::instance().debug(QStringLiteral("Gewähltes Bild nicht lesbar"));
            continue;
        }
        Logger::instance().debug(QStringLiteral("Bild gewählt"));
        list.append(file.readAll());
    }
    return list;
}

// Bytes that QImage cannot decode leave a null image. Such a card gets neither the cross nor the
// pointing cursor, and a click on it emits nothing.
ImageCard::ImageCard(const QByteArray &image, QWidget *parent)
    : QWidget(parent)
    , m_image(QImage::fromData(image))
{
    setFixedSize(kCardWidth, kCardHeight);
    if (hasContent()) {
        setCursor(Qt::PointingHandCursor);
        auto *remove = new QToolButton(this);
        remove->setIcon(makeIcon(IconKind::Cancel, QColor(0xE5, 0x39, 0x35)));
        remove->setIconSize(QSize(22, 22));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Bild entfernen"));
        remove->move(kCardWidth - 30, 4);
        connect(remove, &QToolButton::clicked, this, &ImageCard::removeRequested);
        m_remove = remove;
    }
}

void ImageCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame's pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke
    // inside the widget.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (hasContent()) {
        QPainterPath clip;
        clip.addRoundedRect(area, kThumbRadius, kThumbRadius);
        // The clip must end before the frame is drawn, or it would cut off the outer half of the
        // stroke.
        painter.save();
        painter.setClipPath(clip);
        // Scales the picture until it covers the 118 by 88 area, keeping its proportions. A square
        // picture becomes 118 by 118, and centring it lets the clip take 15 off the top and the
        // bottom.
        const QSizeF cover = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), cover);
        target.moveCenter(area.center());
        painter.drawImage(target, m_image);
        painter.restore();
    } else {
        makeIcon(IconKind::Camera).paint(&painter, QRect(rect().center() - QPoint(14, 14), QSize(28, 28)));
    }
    const QColor frame = hasContent() ? (currentScheme().dark ? Qt::white : Qt::black)
                                      : (currentScheme().dark ? QColor(0x61, 0x61, 0x61) : QColor(0xBD, 0xBD, 0xBD));
    QPen pen(frame, 2, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, kThumbRadius, kThumbRadius);
}

void ImageCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release goes to the widget that was pressed even when the pointer has left it, so a
    // press dragged off the card does not open the viewer. The cross is a child button and handles
    // its own clicks.
    if (hasContent() && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
}

// m_gridLayout is built on m_grid, and members are initialised in the order of their declaration,
// so m_grid has to stay declared before it.
ImagePickerDialog::ImagePickerDialog(ImageSources sources, QSize window, QWidget *parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
    , m_grid(new QWidget(this))
    , m_gridLayout(new MasonryLayout(m_grid))
    , m_files(pickerButton(IconKind::Folder, QStringLiteral("Bilder aus Dateien wählen"), this))
    , m_camera(pickerButton(IconKind::Camera, QStringLiteral("Bilder aufnehmen"), this))
{
    const ImageGridGeometry geometry = imageGridGeometry(window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Bilder hochladen / aufnehmen"), this);
    title->setFont(headingFont(font()));
    column->addWidget(title);
    column->addWidget(m_files);
    column->addWidget(m_camera);

    m_gridLayout->setColumnCount(geometry.columns);
    m_gridLayout->setSpacing(20);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("imageGrid"));
    scroll->setWidget(m_grid);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(geometry.width + 20);
    // A low window can bring the computed height down to 0; the lower bound of 100 still leaves
    // room for one row of cards.
    scroll->setMinimumHeight(std::max(geometry.height, kCardHeight + 10));
    column->addWidget(scroll, 1);

    auto *done = pickerButton(IconKind::Save, QStringLiteral("Bilder hinzufügen"), this);
    done->setDefault(true);
    column->addWidget(done);

    // A QCoro task starts running when it is called and goes on after its handle is dropped, so
    // the returned task need not be kept.
    connect(m_files, &QPushButton::clicked, this, [this] { addFromFiles(); });
    connect(m_camera, &QPushButton::clicked, this, [this] { addFromCamera(); });
    connect(done, &QPushButton::clicked, this, &ImagePickerDialog::finished);
}

QCoro::Task<> ImagePickerDialog::addFromFiles()
{
    // Calling an empty std::function throws, so a source that was not supplied makes the button do
    // nothing.
    if (!m_sources.chooseFiles)
        co_return;
    // The dialog may close and delete the picker while the source is still waiting. The guard
    // lives in the coroutine's own frame and can therefore be tested when `this` is no longer
    // valid.
    QPointer<ImagePickerDialog> self(this);
    const QStringList paths = co_await m_sources.chooseFiles(this);
    if (!self)
        co_return;
    m_images = appendImageFiles(std::move(m_images), paths);
    rebuildGrid();
}

QCoro::Task<> ImagePickerDialog::addFromCamera()
{
    if (!m_sources.takePhotos)
        co_return;
    QPointer<ImagePickerDialog> self(this);
    const QList<QByteArray> photos = co_await m_sources.takePhotos(this);
    if (!self)
        co_return;
    m_images.append(photos);
    rebuildGrid();
}

void ImagePickerDialog::removeImage(int index)
{
    if (index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    rebuildGrid();
}

void ImagePickerDialog::rebuildGrid()
{
    // takeAt hands over the item but not the widget, so both are disposed of here. The widget goes
    // through deleteLater because a click on a card's cross leads here while that card is still
    // emitting its signal.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    for (int index = 0; index < m_images.size(); ++index) {
        auto *card = new ImageCard(m_images[index], m_grid);
        card->setObjectName(QStringLiteral("imageCard%1").arg(index));
        // The captured index stays correct only because each change to m_images rebuilds all
        // cards; changing the list without rebuildGrid would make the crosses remove the wrong
        // pictures.
        connect(card, &ImageCard::removeRequested, this, [this, index] { removeImage(index); });
        connect(card, &ImageCard::opened, this, [this, index] { showImageViewer(this, m_images, index); });
        m_gridLayout->addWidget(card);
    }
}

QCoro::Task<QList<QByteArray>> showImageDialog(QWidget *context, ImageSources sources)
{
    const QSize window = context ? context->window()->size() : QSize(1200, 800);
    auto *content = new ImagePickerDialog(std::move(sources), window);
    auto *frame = new CustomDialog(content);
    auto *dialog = new DialogWindow(context, frame);
    // The picker may be gone together with its dialog once runDialog completes; the result is then
    // an empty list.
    QPointer<ImagePickerDialog> picker(content);
    QObject::connect(content, &ImagePickerDialog::finished, dialog, &QDialog::accept);
    co_await runDialog(dialog);
    // The barrier and Escape close the dialog too; what was collected is handed back either way.
    co_return picker ? picker->images() : QList<QByteArray>{};
}

} // namespace corvalind
