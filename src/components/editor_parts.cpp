/*
 * Makes small building blocks for editor forms: a drawn icon, a bold label, and the marks, button
 * and row of a choice field. The functions keep no state and only build and return. Several
 * results start without a parent, so the caller has to place them in a layout or widget that takes
 * them over.
 */
#include "components/editor_parts.h"

#include "components/container_icon_button.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace corvalind {

namespace {

// Hidden from the start, so a mark takes no room in its row until the page shows it.
QLabel *markLabel(const QString &name, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(name);
    mark->setFocusPolicy(Qt::NoFocus);
    mark->hide();
    return mark;
}

} // namespace

QIcon calendarIcon(const QColor &color)
{
    // All coordinates refer to this 48 by 48 canvas. The sheet spans x 8 to 40 and y 12 to 40,
    // with a header line at y 20. The rings run from y 7 to 15 and so cross the top edge at 12.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRoundedRect(QRectF(8, 12, 32, 28), 4, 4);
    painter.drawLine(QPointF(8, 20), QPointF(40, 20));
    painter.drawLine(QPointF(17, 7), QPointF(17, 15));
    painter.drawLine(QPointF(31, 7), QPointF(31, 15));
    // A single point drawn with the round 3.5 pen becomes a dot. The three dots lie 8 apart,
    // around the sheet's middle at x 24.
    for (const qreal x : {16.0, 24.0, 32.0})
        painter.drawPoint(QPointF(x, 29));
    // Painting has to end before the pixmap is copied into the icon, as a pixmap should not be
    // shared while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(scaledFont(label->font(), 1.0, true));
    return label;
}

ChoiceMarks choiceMarks(const QString &noticeName, const QString &kindName)
{
    ChoiceMarks marks;
    marks.holder = new QWidget;
    auto *row = new QHBoxLayout(marks.holder);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);
    marks.notice = markLabel(noticeName, marks.holder);
    marks.notice->setPixmap(makeIcon(IconKind::Error, QColor::fromRgba(kMaterialAmber)).pixmap(22, 22));
    // Only the notice has a fixed picture; what the kind mark shows is left to the page.
    marks.kind = markLabel(kindName, marks.holder);
    row->addWidget(marks.notice);
    row->addWidget(marks.kind);
    return marks;
}

ContainerIconButton *editChoiceButton(const QString &tooltip, const QString &accessibleName)
{
    auto *button = new ContainerIconButton({.label = QStringLiteral("Bearbeiten"),
                                            .tooltip = tooltip,
                                            .icon = makeIcon(IconKind::Edit, currentScheme().onPrimary),
                                            .lightText = true,
                                            .horizontalPadding = 16,
                                            .expand = false});
    // Without a name the button keeps its default accessibility text instead of having it
    // overwritten by an empty one.
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
    return button;
}

QHBoxLayout *choiceRow(QWidget *field, QWidget *editButton)
{
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    // The field takes all the spare width. Aligning the button to the bottom keeps it level with
    // the input when the field is taller, for instance through a caption above it.
    row->addWidget(editButton, 0, Qt::AlignBottom);
    return row;
}

} // namespace corvalind
