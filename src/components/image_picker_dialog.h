#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;

namespace corvalind {

class MasonryLayout;

// Where the picker's pictures come from. The desktop's: the system's file dialog and a camera that Qt
// Multimedia finds; tests hand in their own.
struct ImageSources
{
    // Paths of the chosen files, in the dialog's order; empty when cancelled.
    std::function<QCoro::Task<QStringList>(QWidget *context)> chooseFiles;
    // The photos the user confirmed; empty without a camera or without confirmation.
    std::function<QCoro::Task<QList<QByteArray>>(QWidget *context)> takePhotos;

    static ImageSources desktop();
};

// The thumbnail grid's size for a window: 600 wide with 4 columns beyond 700; otherwise 100 narrower than the
// window with one column per 150 of that width (at least one). Its height is 90 % of the window's minus 465.
struct ImageGridGeometry
{
    int width = 0;
    int columns = 1;
    int height = 0;
    bool operator==(const ImageGridGeometry &) const = default;
};
ImageGridGeometry imageGridGeometry(QSize window);

// The bytes of every readable file appended to `list`, each read in one piece; unreadable files are skipped.
QList<QByteArray> appendImageFiles(QList<QByteArray> list, const QStringList &paths);

// The picker's content: buttons for files and camera, the collection as thumbnails (a click shows it full
// size, the red cross removes it) and "Bilder hinzufügen", which ends the dialog.
class ImagePickerDialog : public QWidget
{
    Q_OBJECT
public:
    ImagePickerDialog(ImageSources sources, QSize window, QWidget *parent = nullptr);

    const QList<QByteArray> &images() const { return m_images; }
    QCoro::Task<> addFromFiles();
    QCoro::Task<> addFromCamera();
    void removeImage(int index);

Q_SIGNALS:
    void finished();

private:
    void rebuildGrid();

    ImageSources m_sources;
    QList<QByteArray> m_images;
    QWidget *m_grid;
    MasonryLayout *m_gridLayout;
    QPushButton *m_files;
    QPushButton *m_camera;
};

// A 120 by 90 thumbnail with a dotted frame, the picture cut to fill it; an empty picture shows a camera.
class ImageCard : public QWidget
{
    Q_OBJECT
public:
    explicit ImageCard(const QByteArray &image, QWidget *parent = nullptr);
    bool hasContent() const { return !m_image.isNull(); }

Q_SIGNALS:
    void removeRequested();
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QWidget *m_remove = nullptr;
};

// Collects pictures for a history entry; completes with every picture collected, in order, however the
// dialog was closed (an empty list when none).
QCoro::Task<QList<QByteArray>> showImageDialog(QWidget *context, ImageSources sources = ImageSources::desktop());

} // namespace corvalind
