/*
 * Builds the round pictures for the worker drop-down and styles the drop-down itself. Both avatar
 * functions hand a fill callback to roundAvatar(), which supplies the canvas and the circular clip
 * and returns the finished icon. An icon is a snapshot: the cached picture and the theme's primary
 * colour are read when it is made, so a later change of either needs a new icon. WorkerMenuBox
 * takes its colours from the palette instead and draws its own chevron over the styled box.
 */
#include "features/job_editor/screens/add_job/worker_menu.h"

#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "widgets/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace corvalind {
namespace {

// Drawn at twice the size, so the circle stays smooth on a high-density screen.
QIcon roundAvatar(const std::function<void(QPainter &, const QRectF &)> &fill)
{
    constexpr int kScale = 2;
    QPixmap canvas(kWorkerAvatarSize * kScale, kWorkerAvatarSize * kScale);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, canvas.width(), canvas.height());
    QPainterPath circle;
    circle.addEllipse(area);
    // Set before the callback runs, so whatever it paints is cut to the circle and the corners
    // stay transparent.
    painter.setClipPath(circle);
    fill(painter, area);
    painter.end();
    // Set only after painting: the callbacks work in the canvas's 70 by 70 pixels, while the icon
    // then counts as 35 by 35. Set earlier, it would make the painter scale up and the area run
    // past the canvas.
    canvas.setDevicePixelRatio(kScale);
    return QIcon(canvas);
}

// Returns a null pixmap when the cache has no pictures, none for this id, or bytes that do not
// decode; workerAvatar() then falls back to the initials.
QPixmap storedPicture(const QString &workerId)
{
    const auto pictures = cache().get<QHash<QString, QByteArray>>(cache_keys::profilePictures);
    QPixmap picture;
    if (pictures && pictures->contains(workerId))
        picture.loadFromData(pictures->value(workerId));
    return picture;
}

// An empty name adds nothing, so the result can be one character or none.
QString initialsOf(const Worker &worker) { return worker.firstName.left(1) + worker.lastName.left(1); }

} // namespace

QIcon workerAvatar(const Worker &worker)
{
    const QPixmap picture = storedPicture(worker.id);
    const QColor primary = currentScheme().primary;
    const QString initials = initialsOf(worker);
    // Capturing by reference works because roundAvatar() calls the callback before it returns.
    return roundAvatar([&](QPainter &painter, const QRectF &area) {
        if (!picture.isNull()) {
            painter.drawPixmap(
                area.toRect(),
                picture.scaled(area.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            return;
        }
        painter.fillRect(area, primary);
        QFont font = painter.font();
        // 40 percent of the 70 pixel canvas is 28, which shows as 14 on the finished icon.
        font.setPixelSize(int(area.height() * 0.4));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, initials);
    });
}

QIcon noWorkerAvatar()
{
    return roundAvatar([](QPainter &painter, const QRectF &area) {
        painter.fillRect(area, QColor(0xE0, 0xE0, 0xE0));
        // 14 pixels on each side leave the person a 42 pixel square.
        const qreal inset = area.width() * 0.2;
        makeIcon(IconKind::Person, Qt::black).paint(&painter, area.adjusted(inset, inset, -inset, -inset).toRect());
    });
}

WorkerMenuBox::WorkerMenuBox(QWidget *parent)
    : QComboBox(parent)
{
    setIconSize(QSize(kWorkerAvatarSize, kWorkerAvatarSize));
    setFont(scaledFont(font(), 0.9));
    // Palette roles, so the look follows a change of theme.
    setStyleSheet(QStringLiteral(
        "QComboBox { background-color: palette(alternate-base); color: palette(text); border: none; "
        "border-radius: 12px; padding: 4px 36px 4px 12px; min-height: 42px; }"
        "QComboBox::drop-down { border: none; width: 32px; }"
        "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
        "QComboBox QAbstractItemView { background-color: palette(window); color: palette(text); "
        "selection-background-color: palette(alternate-base); selection-color: palette(text); border: none; "
        "padding: 4px; outline: none; }"));
}

void WorkerMenuBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first, as its background would otherwise cover the chevron.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Text), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron spans about width - 25 to width - 15, inside the 36 pixels of right padding that
    // the style sheet keeps clear of text.
    const QPointF centre(width() - 20, height() / 2.0);
    const QPointF chevron[] = {centre + QPointF(-5, -2.5), centre + QPointF(0, 2.5), centre + QPointF(5, -2.5)};
    painter.drawPolyline(chevron, 3);
}

} // namespace corvalind
