/*
 * Draws one worker's card from two layers: the names and the repair count are child labels in a
 * layout, while the surface, the faded rank and the round picture are painted beneath them in
 * paintEvent. The picture is read from the cache once, in the constructor, so a later change in
 * the cache does not reach a card that already exists. If no picture could be decoded, the
 * initials are painted in its place.
 */
#include "features/dashboard/screens/worker_stats_card.h"

#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kInset = 16;

// A missing cache entry, an unknown worker and bytes that do not decode all end in a null pixmap,
// which the constructor turns into m_hasPicture being false.
QPixmap storedPicture(const QString &workerId)
{
    const auto pictures = cache().get<QHash<QString, QByteArray>>(cache_keys::profilePictures);
    QPixmap picture;
    if (pictures && pictures->contains(workerId))
        picture.loadFromData(pictures->value(workerId));
    return picture;
}

QString firstCharacter(const QString &text) { return text.isEmpty() ? QString() : text.left(1); }

} // namespace

// The picture is looked up with m_worker.id and not the parameter, which has been moved from by
// then. This relies on m_worker being declared before m_picture.
WorkerStatsCard::WorkerStatsCard(Worker worker, int rank, qint64 repairs, QWidget *parent)
    : QWidget(parent)
    , m_worker(std::move(worker))
    , m_rank(rank)
    , m_repairs(repairs)
    , m_picture(storedPicture(m_worker.id))
    , m_hasPicture(!m_picture.isNull())
{
    setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    // The left margin keeps the labels clear of the painted circle: 16 + 2 * 30 + 14 = 90 pixels.
    column->setContentsMargins(kInset + 2 * kPictureRadius + 14, kInset, kInset, kInset);
    column->setSpacing(2);
    const QFont nameFont = scaledFont(font(), 1.4, true);
    for (const QString &name : {m_worker.firstName, m_worker.lastName}) {
        auto *label = new QLabel(name, this);
        label->setFont(nameFont);
        column->addWidget(label);
    }
    auto *repairsLabel = new QLabel(repairsText(), this);
    repairsLabel->setObjectName(u"repairs"_s);
    column->addWidget(repairsLabel);
    column->addStretch(1);
}

QString WorkerStatsCard::repairsText() const { return u"Reparaturen diesen Monat: %1"_s.arg(m_repairs); }

QString WorkerStatsCard::initials() const
{
    return firstCharacter(m_worker.firstName) + firstCharacter(m_worker.lastName);
}

void WorkerStatsCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -3);
    paintCard(painter, card, cardColor(scheme.onPrimaryContainer));

    // The rank, large and faded, in the lower right corner.
    painter.save();
    // The rank's box reaches 12 pixels below the card, so the clip cuts off what would be drawn
    // outside it.
    painter.setClipRect(card);
    painter.setFont(scaledFont(font(), 4.5, true));
    painter.setPen(QColor(158, 158, 158, 90));
    painter.drawText(card.adjusted(0, 0, -10, 12), Qt::AlignRight | Qt::AlignBottom, u"#%1"_s.arg(m_rank));
    painter.restore();

    const QRectF circle(kInset, kInset, 2 * kPictureRadius, 2 * kPictureRadius);
    if (m_hasPicture) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(circle.toRect(), m_picture);
        painter.restore();
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.primary);
        painter.drawEllipse(circle);
        painter.setPen(scheme.onPrimary);
        painter.setFont(scaledFont(font(), 1.3, true));
        painter.drawText(circle, Qt::AlignCenter, initials());
    }
}

} // namespace corvalind
