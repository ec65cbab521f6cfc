/*
 * Paints a round avatar at double resolution, either from picture bytes or, when these give no
 * image, from two initials on a coloured disc. The lookup by user id reads the shared cache and
 * passes what it finds to the same painter, so a missing entry ends in initials too.
 */
#include "components/avatar.h"

#include "core/cache.h"

#include "components/theme.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace corvalind {

namespace {

QString firstChar(const QString &text) { return text.isEmpty() ? QString() : text.left(1); }

} // namespace

QPixmap avatarPixmap(const std::optional<QByteArray> &picture, const QString &firstName, const QString &lastName,
                     int size)
{
    const qreal ratio = 2.0;
    // The pixmap holds twice the pixels but is painted in logical units: a size of 40 gives 80 by
    // 80 pixels, drawn as 0 to 40.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    QImage image;
    if (picture)
        image.loadFromData(*picture);
    if (!image.isNull()) {
        painter.setClipPath(circle);
        painter.drawImage(QRectF(0, 0, size, size), image);
        return pixmap;
    }
    painter.fillPath(circle, currentScheme().primary);
    painter.setPen(QPen(Qt::white, 1.5));
    // The pen is centred on its path, so the inset of half its width keeps the ring inside: at
    // size 40 the path runs from 0.75 to 39.25 and the stroke reaches 0 and 40.
    painter.drawEllipse(QRectF(0.75, 0.75, size - 1.5, size - 1.5));
    QFont font;
    font.setBold(true);
    font.setPixelSize(size * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, firstChar(firstName) + firstChar(lastName));
    return pixmap;
}

QPixmap userAvatarPixmap(const QString &userId, const QString &firstName, const QString &lastName, int size)
{
    using Pictures = QHash<QString, QByteArray>;
    const std::optional<Pictures> pictures = cache().get<Pictures>(cache_keys::profilePictures);
    std::optional<QByteArray> picture;
    if (pictures && pictures->contains(userId))
        picture = pictures->value(userId);
    return avatarPixmap(picture, firstName, lastName, size);
}

} // namespace corvalind
