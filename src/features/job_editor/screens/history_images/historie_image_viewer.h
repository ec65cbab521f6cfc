#pragma once

#include "repositories/job_repository/models/job_historie.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;
class QPushButton;

namespace corvalind {

class ImageViewer;

// A picture of a history entry as the editor holds it: stored pictures by their file id, pictures not yet
// uploaded under a key that contains "unsaved".
using HistoryImage = std::pair<QString, QByteArray>;

// Keys of pictures that wait for their upload contain this text.
bool isUnsavedImageKey(const QString &key);

// The pictures of one history entry over the whole page, with the entry's date, worker and message and
// "Bild löschen", which marks the shown picture for deletion (done by the editor when the job is saved).
class HistorieImageViewer : public QWidget
{
    Q_OBJECT
public:
    HistorieImageViewer(QList<HistoryImage> images, JobHistorie entry, int historyIndex, bool archived,
                        QWidget *parent = nullptr);

    ImageViewer *viewer() const { return m_viewer; }
    const QList<HistoryImage> &images() const { return m_images; }
    QPushButton *deleteButton() const { return m_delete; }
    QString captionText() const;
    bool showsDeletionNotice() const { return m_notice != nullptr; }

    // Marks the shown picture for deletion and shows the next one; closes the page after the last.
    void deleteCurrent();

Q_SIGNALS:
    // The editor's trash: stored pictures by id in the first list, waiting ones in the second.
    void imagesTrashed(int historyIndex, const QStringList &storedIds, const QStringList &unsavedKeys);
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImages(int current);
    void followShiftedKeys(const QString &deletedKey);
    void placeOverlays();

    QList<HistoryImage> m_images;
    JobHistorie m_entry;
    int m_historyIndex;
    ImageViewer *m_viewer;
    QWidget *m_caption;
    QLabel *m_captionText;
    QPushButton *m_delete;
    QWidget *m_notice = nullptr;
};

} // namespace corvalind
