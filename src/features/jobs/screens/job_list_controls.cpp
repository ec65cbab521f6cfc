/*
 * Builds the job list's icon buttons and revenue card on demand and refreshes the same widgets
 * from later states. JobListControls keeps them in QPointers, which turn null when the owner
 * deletes a widget, and that null is what triggers making a new one. State flows in through
 * filterButtons; clicks flow out through the callbacks in JobListActions. The callbacks are copied
 * into the buttons, not moved, since the buttons may have to be made again. Icons are painted by
 * jobControlIcon with the colour fixed in the pixmap, so a colour change needs a new icon.
 */
#include "features/jobs/screens/job_list_controls.h"

#include "components/predicted_revenue.h"
#include "components/theme.h"
#include "widgets/accessible_name.h"
#include "widgets/data_icons.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace corvalind {

QIcon jobControlIcon(JobControlIcon kind, const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are given on a 24 by 24 grid and doubled onto the 48 pixel pixmap: x = 21 lands on
    // pixel 42, and the 2 unit pen becomes 4 pixels wide.
    painter.scale(2, 2);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    switch (kind) {
    case JobControlIcon::status: // a funnel
        path.moveTo(3, 5);
        path.lineTo(21, 5);
        path.lineTo(14, 13);
        path.lineTo(14, 20);
        path.lineTo(10, 18);
        path.lineTo(10, 13);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    case JobControlIcon::sortDate: // a clock
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 12), QPointF(12, 6.5));
        painter.drawLine(QPointF(12, 12), QPointF(16, 14));
        break;
    case JobControlIcon::archived: // a box with a lid
        painter.drawRect(QRectF(3, 4, 18, 5));
        painter.drawRect(QRectF(5, 9, 14, 11));
        painter.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    case JobControlIcon::branches: // a shop front
        path.moveTo(3, 9);
        path.lineTo(5, 4);
        path.lineTo(19, 4);
        path.lineTo(21, 9);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawRect(QRectF(5, 9, 14, 11));
        painter.drawRect(QRectF(10, 14, 4, 6));
        break;
    case JobControlIcon::mine: // a person
        painter.drawEllipse(QPointF(12, 8), 4, 4);
        path.moveTo(4, 21);
        // The shoulder curve peaks halfway along at y = 15.75, which leaves a gap below the head
        // circle ending at y = 12.
        path.cubicTo(4, 14, 20, 14, 20, 21);
        painter.drawPath(path);
        break;
    case JobControlIcon::invoiceFromJobs: // a receipt
    case JobControlIcon::invoiceFromEstimates:
        path.moveTo(5, 3);
        path.lineTo(19, 3);
        path.lineTo(19, 21);
        path.lineTo(16, 19);
        path.lineTo(13, 21);
        path.lineTo(10, 19);
        path.lineTo(7, 21);
        path.lineTo(5, 19);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(8, 8), QPointF(16, 8));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        if (kind == JobControlIcon::invoiceFromEstimates)
            painter.drawText(QRectF(5, 12, 14, 8), Qt::AlignCenter, u"K"_s);
        break;
    case JobControlIcon::speed: // a lightning bolt
        path.moveTo(13, 2);
        path.lineTo(5, 13);
        path.lineTo(11, 13);
        path.lineTo(10, 22);
        path.lineTo(19, 10);
        path.lineTo(13, 10);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    // The painter has to finish before the pixmap is copied into the icon, as a pixmap should not
    // be shared while it is being painted on.
    painter.end();
    return QIcon(pixmap);
}

FilterToggle::FilterToggle(JobControlIcon kind, const QString &tooltip, std::function<void()> onPressed,
                           QWidget *parent)
    : QToolButton(parent)
    , m_kind(kind)
{
    setIcon(jobControlIcon(kind, QColor(Qt::gray)));
    setIconSize({24, 24});
    setAutoRaise(true);
    setToolTip(tooltip);
    nameAfterTooltip(this);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this, onPressed = std::move(onPressed)] {
        // A checkable button flips itself before clicked is emitted. Undoing that here matters
        // when the state ends up unchanged, because setHighlighted then returns early and would
        // leave the wrong check mark.
        setChecked(m_highlighted); // the state decides, not the click
        if (onPressed)
            onPressed();
    });
}

void FilterToggle::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setIcon(jobControlIcon(m_kind, highlighted ? currentScheme().primary : QColor(Qt::gray)));
    setChecked(highlighted);
}

// The colours are read once, when the button is made. It has no parent, so the caller has to hand
// it to an owner.
QToolButton *primaryToolButton(JobControlIcon kind, const QString &tooltip, std::function<void()> onPressed)
{
    const ColorScheme &scheme = currentScheme();
    auto *button = new QToolButton;
    button->setIcon(jobControlIcon(kind, scheme.onPrimary));
    button->setIconSize({22, 22});
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    nameAfterTooltip(button);
    button->setCursor(Qt::PointingHandCursor);
    // Each arg call fills the lowest numbered marker still left, so the order has to be
    // background, radius, hover colour. lighter(115) is 15 percent brighter.
    button->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                          "QToolButton:hover { background: %3; }"_s.arg(scheme.primary.name())
                              .arg(kButtonRadius)
                              .arg(scheme.primary.lighter(115).name()));
    QObject::connect(button, &QToolButton::clicked, button, std::move(onPressed));
    return button;
}

JobListControls::JobListControls(JobListActions actions)
    : m_actions(std::move(actions))
{ }

void JobListControls::makeFilterButtons()
{
    m_status = new FilterToggle(JobControlIcon::status, u"Nach Status\nfiltern"_s, m_actions.filterStatus);
    m_sortDate = new FilterToggle(JobControlIcon::sortDate, u"Nach Änderungsdatum\nsortieren"_s,
                                  m_actions.toggleSortDate);
    m_archived = new FilterToggle(JobControlIcon::archived, u"Abgeschlossene\nanzeigen"_s, m_actions.toggleArchived);
    m_branches = new FilterToggle(JobControlIcon::branches, u"Alle Filialen\nanzeigen"_s, m_actions.toggleAllBranches);
    m_mine = new FilterToggle(JobControlIcon::mine, u"Nur meine\nAufträge anzeigen"_s, m_actions.toggleOnlyMine);
    // The wrapper fixes the flag for one of the two buttons and ignores the click if no invoice
    // action was set; calling an empty std::function would throw.
    const auto invoice = [this](bool fromJobs) {
        return [invoice = m_actions.invoice, fromJobs] {
            if (invoice)
                invoice(fromJobs);
        };
    };
    m_invoiceFromJobs = primaryToolButton(JobControlIcon::invoiceFromJobs, QString(), invoice(true));
    m_invoiceFromJobs->setAccessibleName(u"Rechnung aus den gewählten Aufträgen erstellen"_s);
    m_invoiceFromEstimates = primaryToolButton(JobControlIcon::invoiceFromEstimates, QString(), invoice(false));
    m_invoiceFromEstimates->setAccessibleName(
        u"Rechnung aus den Kostenvoranschlägen der gewählten Aufträge erstellen"_s);
}

QList<QWidget *> JobListControls::filterButtons(const JobState &state)
{
    const QList<QWidget *> kept{
        m_status, m_sortDate, m_archived, m_branches, m_mine, m_invoiceFromJobs, m_invoiceFromEstimates};
    // One missing button is enough to make all seven anew, so the accesses below do not meet a
    // null pointer.
    if (kept.contains(nullptr))
        makeFilterButtons();
    m_status->setHighlighted(!state.selectedStatus.isEmpty());
    m_sortDate->setHighlighted(state.sortDate);
    m_archived->setHighlighted(state.showArchived);
    m_branches->setHighlighted(state.showAllBranches);
    m_mine->setHighlighted(state.showOnlyMyJobs);
    const bool selecting = !state.selectedJobs.isEmpty();
    if (selecting) {
        // With three jobs selected the first tooltip reads "Rechnung aus 3" and, on its next line,
        // "Aufträgen erstellen". The accessible names are refreshed afterwards because the count
        // in the text has changed.
        const QString count = QString::number(state.selectedJobs.size());
        m_invoiceFromJobs->setToolTip(u"Rechnung aus "_s + count + u"\nAufträgen erstellen"_s);
        m_invoiceFromEstimates->setToolTip(u"Rechnung aus "_s + count + u"\nKostenvoranschlägen erstellen"_s);
        nameAfterTooltip(m_invoiceFromJobs);
        nameAfterTooltip(m_invoiceFromEstimates);
    }
    m_invoiceFromJobs->setVisible(selecting);
    m_invoiceFromEstimates->setVisible(selecting);
    // A fresh list is returned because kept was filled before makeFilterButtons ran and may still
    // hold null pointers.
    return {m_status, m_sortDate, m_archived, m_branches, m_mine, m_invoiceFromJobs, m_invoiceFromEstimates};
}

QList<QWidget *> JobListControls::extraAddButtons(bool mobile)
{
    if (mobile)
        return {};
    if (!m_findPrice || !m_quickMode) {
        m_findPrice = primaryToolButton(JobControlIcon::speed, u"Preis finden"_s, m_actions.findPrice);
        // JobControlIcon has no euro sign, so the icon given at construction is replaced at once.
        m_findPrice->setIcon(makeDataIcon(DataIcon::Euro, currentScheme().onPrimary));
        m_quickMode = primaryToolButton(JobControlIcon::speed, u"Schnellerfassung"_s, m_actions.quickMode);
        // The bubble keeps the mode's name; a screen reader says what the button does.
        m_quickMode->setAccessibleName(u"Auftrag im Schnellmodus anlegen"_s);
    }
    return {m_findPrice, m_quickMode};
}

// Without a figure, or with the card switched off, the list is empty, but a card made earlier
// stays remembered and is reused if the same figure returns while the card still exists.
QList<QWidget *> JobListControls::statistics(std::optional<double> projectedSales)
{
    if (!projectedSales || !showPredictedRevenue())
        return {};
    // The card shows one figure; a new figure (rare: an estimate was made or accepted) gets a new card.
    if (!m_revenue || m_revenueShown != *projectedSales) {
        const QList<QWidget *> cards = predictedRevenueStatistics(*projectedSales);
        // value(0) gives null for an empty list, so nothing is shown and the next call tries
        // again. A first figure of 0 equals the initial m_revenueShown, but the null card still
        // forces the making.
        m_revenue = cards.value(0);
        m_revenueShown = *projectedSales;
    }
    return m_revenue ? QList<QWidget *>{m_revenue} : QList<QWidget *>{};
}

} // namespace corvalind
