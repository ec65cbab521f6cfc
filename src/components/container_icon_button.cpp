/*
 * Draws a rounded button with a shadow and reports its presses. The options are kept whole, and
 * colours, font, size and painting are worked out from them when asked for. Being disabled is a
 * flag in those options, not Qt's own state, so clicks still arrive and are dropped in the
 * handler. Measuring and painting count the same icon size, gap and padding, so they must change
 * together.
 */
#include "components/container_icon_button.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"

#include <QPainter>

namespace corvalind {
namespace {
constexpr int kIconSize = 20;
constexpr int kIconGap = 15;
const QColor kDisabledGrey(0x9E, 0x9E, 0x9E);
} // namespace

ContainerIconButton::ContainerIconButton(ContainerIconButtonOptions options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
{
    setText(m_options.saveSuffix ? m_options.label + QStringLiteral(" speichern") : m_options.label);
    if (!m_options.tooltip.isEmpty())
        setToolTip(m_options.tooltip);
    // Without a label the button is only its icon; the tooltip's words name it.
    if (m_options.label.isEmpty())
        nameAfterTooltip(this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // `clicked` still goes out while the button is disabled; code that must respect the flag
    // listens to `activated`, which follows `onPressed`.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_options.enabled)
            return;
        if (m_options.onPressed)
            m_options.onPressed();
        Q_EMIT activated();
    });
}

void ContainerIconButton::setActive(bool enabled)
{
    if (enabled == m_options.enabled)
        return;
    // The flag changes only the colour, never the size, so a repaint is enough.
    m_options.enabled = enabled;
    update();
}

bool ContainerIconButton::hasLeadingIcon() const { return !m_options.icon.isNull() || m_options.showSaveIcon; }

QColor ContainerIconButton::backgroundColor() const
{
    if (!m_options.enabled)
        return kDisabledGrey;
    return m_options.color.value_or(currentScheme().primary);
}

QColor ContainerIconButton::foregroundColor() const { return m_options.textColor.value_or(currentScheme().onPrimary); }

QFont ContainerIconButton::labelFont() const { return m_options.lightText ? font() : scaledFont(font(), 1.2, true); }

int ContainerIconButton::contentWidth() const
{
    // A little slack: advances are rounded, and a label must never be cut at its natural width.
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(labelFont()).horizontalAdvance(text()) + 2;
    int width = textWidth;
    // An icon beside a text 100 wide gives 20 + 15 + 100 = 135; an icon alone gives 20, without
    // the gap.
    if (hasLeadingIcon())
        width += kIconSize + (text().isEmpty() ? 0 : kIconGap);
    return width;
}

QSize ContainerIconButton::sizeHint() const
{
    // The font's height counts even without a label, so an icon button is as high as a labelled
    // one of the same font and padding.
    const int height = std::max(kIconSize, QFontMetrics(labelFont()).height()) + 2 * m_options.verticalPadding;
    return {contentWidth() + 2 * m_options.horizontalPadding, height};
}

void ContainerIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra pixel at the bottom leaves room for the shadow: at height 40 the body ends at 38
    // and the shadow at 39.5.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    // Elevation 2: a soft shadow below the rounded body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, isDown() ? 20 : 45));
    painter.drawRoundedRect(box.translated(0, 1.5), kButtonRadius, kButtonRadius);
    QColor body = backgroundColor();
    if (isDown())
        body = body.darker(112);
    else if (underMouse())
        body = body.lighter(108);
    painter.setBrush(body);
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);

    const QColor ink = foregroundColor();
    qreal x = m_options.horizontalPadding;
    const qreal centerY = box.center().y();
    if (hasLeadingIcon()) {
        // Only the built-in save icon takes the text colour; a given icon keeps its own.
        const QIcon icon = m_options.icon.isNull() ? makeIcon(IconKind::Save, ink) : m_options.icon;
        icon.paint(&painter, QRect(int(x), int(centerY - kIconSize / 2.0), kIconSize, kIconSize));
        x += kIconSize + (text().isEmpty() ? 0 : kIconGap);
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(labelFont());
        // At width 200 with padding 30 and an icon, the text starts at 65 and has 200 - 65 - 30 =
        // 105 before it is elided.
        const qreal available = width() - x - m_options.horizontalPadding;
        const QRectF textRect(x, 0, std::max<qreal>(0, available), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
}

} // namespace corvalind
