/*
 * Works out what a job row shows: its columns, row colour, branch chip, worker avatar and edit or
 * warning icons. Plain data helpers choose text and colours, and the icon functions paint through
 * cachedIcon, which keeps finished pictures in one process-wide hash. The key string alone
 * identifies a picture, so it has to include whatever changes its look, such as text, theme
 * colours or a hash of the photo. A replaced photo thus gets a new key, and older entries stay in
 * the hash.
 */
#include "features/jobs/screens/job_rows.h"

#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "widgets/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr QRgb kGreen = 0xFF4CAF50;
constexpr int kAvatarSize = 30;
constexpr QSize kChipSize{60, 30};
constexpr int kEditSize = 26;

// The pictures are the same for every page of a session; drawing them once keeps a page change cheap.
QHash<QString, QIcon> &iconCache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

// On a hit neither size nor draw is looked at, so two different pictures must not share a key. The
// hash has no lock and QPixmap belongs to the GUI thread, so calls must come from there.
template <typename Draw>
QIcon cachedIcon(const QString &key, QSize size, Draw draw)
{
    auto &icons = iconCache();
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QIcon icon(pixmap);
    icons.insert(key, icon);
    return icon;
}

QFont boldFont(int pixelSize)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The flags shift later positions: "Kunde" is at index 3 with neither extra column, 4 with one and
// 5 with both, so the cells of a row have to follow the same flags.
QList<DataColumn> jobColumns(bool hasBranches, bool useStoragePlaces)
{
    QList<DataColumn> columns;
    if (hasBranches)
        columns.append({u"#"_s, ColumnSize::Small, 70});
    columns.append({QString(), ColumnSize::Small, 70});
    columns.append({u"Nummer"_s, ColumnSize::Small});
    columns.append({u"Modell"_s, ColumnSize::Small});
    if (useStoragePlaces)
        columns.append({u"Lager"_s, ColumnSize::Small});
    columns.append({u"Kunde"_s, ColumnSize::Large});
    columns.append({u"Status"_s, ColumnSize::Medium});
    columns.append({QString(), ColumnSize::Small, 50});
    return columns;
}

// The first rule that applies wins: an overdue repeat, then the status's own colour, then a
// default for its type. Without a status there is no colour.
std::optional<QColor> jobRowColor(const Job &job, bool showRepeatTime, const QColor &repeatColor, const QDateTime &now)
{
    if (!job.status)
        return std::nullopt;
    const Status &status = *job.status;
    if (showRepeatTime && job.historie && !job.historie->isEmpty()) {
        // The first history entry is taken as the newest, so the list has to be sorted newest
        // first. Whole days count: with a repeatTime of 3, 259199 seconds give 2 and no mark,
        // 259200 give 3 and the repeat colour.
        const QDateTime newest = job.historie->first().datum;
        if (newest.isValid() && newest.secsTo(now) / (24 * 60 * 60) >= status.repeatTime)
            return repeatColor;
    }
    // An ARGB value of 0 counts as no colour and falls through to the type.
    if (status.color && status.color->rgba() != 0)
        return status.color;
    switch (status.type) {
    case StatusType::kvaAccepted:
        return QColor::fromRgba(kGreen);
    case StatusType::kvaDeclinedReturn:
        return QColor::fromRgba(kMaterialAmber);
    case StatusType::kvaDeclinedTrash:
        return QColor::fromRgba(kMaterialRed);
    default:
        return status.color;
    }
}

// A branch id missing from the list keeps the dash and its tooltip. ownBranch compares ids
// independently of that search, and a job without a branch id never counts as the user's own.
BranchChip branchChipFor(const Job &job, const QList<Branch> &branches, const std::optional<QString> &userBranchId)
{
    BranchChip chip{.text = u"-"_s,
                    .tooltip = u"Auftrag in keiner\nFiliale"_s,
                    .ownBranch = userBranchId && !job.branchID.isEmpty() && job.branchID == *userBranchId};
    for (const Branch &branch : branches) {
        if (branch.id == job.branchID) {
            chip.text = QString::number(branch.number);
            chip.tooltip = u"Auftrag in der\nFiliale: "_s + branch.name;
            break;
        }
    }
    return chip;
}

std::optional<Worker> workerOf(const Job &job, const QList<Worker> &workers)
{
    if (!job.worker)
        return std::nullopt;
    for (const Worker &worker : workers)
        if (worker.id == *job.worker)
            return worker;
    return std::nullopt;
}

// left(1) of an empty name is empty, so a worker with just a first name gets one letter.
QString workerInitials(const Worker &worker) { return worker.firstName.left(1) + worker.lastName.left(1); }

QIcon branchChipIcon(const BranchChip &chip)
{
    const ColorScheme &scheme = currentScheme();
    const QColor background = chip.ownBranch ? scheme.primary : containerColor();
    const QColor text = chip.ownBranch ? scheme.onPrimary : scheme.onSurface;
    const QString key = u"chip:"_s + chip.text + u':' + background.name(QColor::HexArgb) + text.name();
    return cachedIcon(key, kChipSize, [&](QPainter &painter, const QRectF &rect) {
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, background);
        painter.setPen(text);
        painter.setFont(boldFont(14));
        painter.drawText(rect, Qt::AlignCenter, chip.text);
    });
}

QIcon workerAvatarIcon(const Worker &worker)
{
    const ColorScheme &scheme = currentScheme();
    const auto pictures = cache().get<QHash<QString, QByteArray>>(cache_keys::profilePictures);
    const QByteArray picture = pictures ? pictures->value(worker.id) : QByteArray();
    // The photo's hash makes a replaced picture a new entry, and the initials cover a renamed
    // worker.
    const QString key = u"avatar:"_s + worker.id + u':' + workerInitials(worker) + u':' + scheme.primary.name() + u':' +
        QString::number(qHash(picture));
    return cachedIcon(key, {kAvatarSize, kAvatarSize}, [&](QPainter &painter, const QRectF &rect) {
        QPainterPath circle;
        circle.addEllipse(rect);
        QPixmap photo;
        // No stored picture, or bytes that do not decode, lead to the initials on a filled circle
        // below.
        if (!picture.isEmpty() && photo.loadFromData(picture)) {
            painter.setClipPath(circle);
            painter.drawPixmap(
                rect.toRect(),
                photo.scaled(rect.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            return;
        }
        painter.fillPath(circle, scheme.primary);
        painter.setPen(scheme.onPrimary);
        painter.setFont(boldFont(12));
        painter.drawText(rect, Qt::AlignCenter, workerInitials(worker));
    });
}

// Pure blue has a luminance of 0.0722 and gets white ink; pure red, at 0.2126, is already above
// the limit and gets black. Alpha is not considered.
QColor inkOn(const QColor &background)
{
    // Relative luminance (sRGB); above the middle grey dark text reads better than white.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) +
        0.0722 * linear(background.blueF());
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

QIcon editIcon(bool externalEstimate, const QColor &color)
{
    const QString key = u"edit:"_s + color.name() + (externalEstimate ? u":badge"_s : QString());
    return cachedIcon(key, {kEditSize, kEditSize}, [&](QPainter &painter, const QRectF &rect) {
        painter.drawPixmap(QPointF(2, 4), makeIcon(IconKind::Edit, color).pixmap(20, 20));
        if (!externalEstimate)
            return;
        // The amber badge of an outside repairer's estimate waiting for an answer.
        const QRectF badge(rect.width() - 13, 0, 13, 13);
        // The badge spans 13 to 26 across and 0 to 13 down, which overlaps the top right of the
        // edit icon, so it is painted second.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kMaterialAmber));
        painter.drawEllipse(badge);
        painter.setPen(Qt::white);
        painter.setFont(boldFont(10));
        painter.drawText(badge, Qt::AlignCenter, u"!"_s);
    });
}

QIcon unknownStatusIcon()
{
    return cachedIcon(u"unknown-status"_s, {18, 18}, [](QPainter &painter, const QRectF &rect) {
        QPainterPath triangle;
        triangle.moveTo(rect.center().x(), 1);
        triangle.lineTo(rect.right() - 1, rect.bottom() - 1);
        triangle.lineTo(1, rect.bottom() - 1);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor::fromRgba(kMaterialAmber));
        painter.setPen(Qt::black);
        painter.setFont(boldFont(11));
        // Moving the top edge down by 3 lowers the text centre from 9 to 10.5, into the wider part
        // of the triangle.
        painter.drawText(rect.adjusted(0, 3, 0, 0), Qt::AlignCenter, u"!"_s);
    });
}

} // namespace corvalind
