/*
 * Shows the pictures of one history entry across the page, with a caption strip along the bottom
 * and, when archived is set, a red notice at the top left. All steps work from m_images:
 * showImages hands its bytes to the ImageViewer, and the viewer's index leads back to the key of
 * the picture shown. A deletion is announced through imagesTrashed, then the list and its keys are
 * brought in line and the viewer is refilled. closeRequested, whether from the viewer or after the
 * last deletion, takes the page off its PageStack.
 */
#include "features/job_editor/screens/history_images/historie_image_viewer.h"

#include "components/history_entry_row.h"
#include "components/theme.h"
#include "features/job_editor/blocs/add_job/history_image_keys.h"
#include "widgets/icons.h"
#include "widgets/image_viewer.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {

const QColor kRed(0xE5, 0x39, 0x35);

// The strip behind the caption: black fading to transparent upwards.
class FadedStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs from the bottom edge (stop 0) to the top edge (stop 1). The alpha of
        // 204 is 80 % black in the dark scheme, 77 about 30 % in the light one.
        QLinearGradient fade(0, height(), 0, 0);
        fade.setColorAt(0, QColor(0, 0, 0, currentScheme().dark ? 204 : 77));
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), fade);
    }
};

} // namespace

bool isUnsavedImageKey(const QString &key) { return key.contains(QLatin1String("unsaved")); }

// The header declares m_caption before m_captionText and m_delete, and members are initialised in
// that order, so the strip exists when it becomes their parent. m_entry is also set before the
// body calls captionText().
HistorieImageViewer::HistorieImageViewer(QList<HistoryImage> images, JobHistorie entry, int historyIndex, bool archived,
                                         QWidget *parent)
    : QWidget(parent)
    , m_images(std::move(images))
    , m_entry(std::move(entry))
    , m_historyIndex(historyIndex)
    , m_viewer(new ImageViewer(this))
    , m_caption(new FadedStrip(this))
    , m_captionText(new QLabel(m_caption))
    , m_delete(new QPushButton(makeIcon(IconKind::Delete, Qt::white), QStringLiteral("Bild löschen"), m_caption))
{
    auto *column = new QVBoxLayout(m_caption);
    column->setContentsMargins(24, 40, 24, 20);
    auto *title = new QLabel(QStringLiteral("Historieneintrag:"), m_caption);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    column->addWidget(title);
    m_captionText->setText(captionText());
    m_captionText->setStyleSheet(QStringLiteral("color: white;"));
    m_captionText->setWordWrap(true);
    column->addWidget(m_captionText);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                           "padding: 8px 14px; }")
                                .arg(kRed.name()));
    column->addWidget(m_delete, 0, Qt::AlignLeft);

    if (archived) {
        auto *notice = new QWidget(this);
        notice->setObjectName(QStringLiteral("deletionNotice"));
        // Makes the widget paint the style sheet's background. The selector by object name keeps
        // the red box and its rounded corners off the labels inside.
        notice->setAttribute(Qt::WA_StyledBackground);
        notice->setStyleSheet(QStringLiteral("#deletionNotice { background: %1; border-radius: 8px; }"
                                             "QLabel { color: white; }")
                                  .arg(kRed.name()));
        auto *row = new QHBoxLayout(notice);
        auto *icon = new QLabel(notice);
        icon->setPixmap(makeIcon(IconKind::Delete, Qt::white).pixmap(24, 24));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QLabel(QStringLiteral("Bilder werden heute\num 0:00 Uhr gelöscht"), notice));
        auto *hint = new QLabel(QStringLiteral("Sichern Sie die Bilder bei Bedarf"), notice);
        hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180); font-size: 11px;"));
        texts->addWidget(hint);
        row->addLayout(texts);
        // No layout of the page manages the notice, so it takes its size from its content here;
        // placeOverlays later just moves it.
        notice->adjustSize();
        m_notice = notice;
    }

    connect(m_delete, &QPushButton::clicked, this, &HistorieImageViewer::deleteCurrent);
    connect(m_viewer, &ImageViewer::closeRequested, this, &HistorieImageViewer::closeRequested);
    // The page reacts to its own signal, so both ways of closing end here. Outside a PageStack
    // nothing is popped and the signal is left to other listeners.
    connect(this, &HistorieImageViewer::closeRequested, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->popPage(this);
    });
    showImages(0);
    setFocusProxy(m_viewer);
}

QString HistorieImageViewer::captionText() const
{
    return historyDateText(m_entry.datum, m_entry.external) + QStringLiteral(" - ") + m_entry.worker +
        QLatin1Char('\n') + m_entry.message;
}

void HistorieImageViewer::showImages(int current)
{
    QList<QByteArray> bytes;
    bytes.reserve(m_images.size());
    for (const HistoryImage &image : std::as_const(m_images))
        bytes.append(image.second);
    m_viewer->setImages(bytes, current);
}

void HistorieImageViewer::deleteCurrent()
{
    if (!m_images.isEmpty()) {
        const int current = m_viewer->currentIndex();
        // A copy, not a reference: the key is still needed after removeAt has taken its entry out
        // of the list.
        const QString key = m_images[current].first;
        QStringList stored;
        QStringList unsaved;
        (isUnsavedImageKey(key) ? unsaved : stored).append(key);
        // Sent before the remaining keys shift, with the key under which the picture was known
        // until now. One of the two lists holds that key, the other is empty.
        Q_EMIT imagesTrashed(m_historyIndex, stored, unsaved);
        m_images.removeAt(current);
        followShiftedKeys(key);
        // The picture after the deleted one takes its place; past the end the one before it is shown.
        showImages(std::min(current, int(m_images.size()) - 1));
    }
    if (m_images.isEmpty())
        Q_EMIT closeRequested();
}

// The editor moves the new pictures after a deleted one up by one position: their keys here follow, or the next
// "Bild löschen" would name the picture after the one shown.
void HistorieImageViewer::followShiftedKeys(const QString &deletedKey)
{
    // Without a position for the deleted key there is no gap to close, and the other keys stay as
    // they are.
    const std::optional<qsizetype> deleted = unsavedImagePosition(deletedKey);
    if (!deleted)
        return;
    for (HistoryImage &image : m_images) {
        const std::optional<qsizetype> position = unsavedImagePosition(image.first);
        // After position 1 is deleted, position 2 becomes 1 and 3 becomes 2, while 0 keeps its
        // key.
        if (position && *position > *deleted)
            image.first = unsavedImageKey(*position - 1);
    }
}

void HistorieImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void HistorieImageViewer::placeOverlays()
{
    m_viewer->setGeometry(rect());
    // The strip is as tall as its content asks for: on a page 600 high with a hint of 150 it
    // starts at y = 450. Raising it keeps it above the viewer, which fills the whole page.
    const int captionHeight = m_caption->sizeHint().height();
    m_caption->setGeometry(0, height() - captionHeight, width(), captionHeight);
    m_caption->raise();
    if (m_notice) {
        m_notice->move(16, 16);
        m_notice->raise();
    }
}

} // namespace corvalind
