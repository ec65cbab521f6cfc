/*
 * Lays out one past job as four text cells and a button. The texts are fixed at construction, and
 * a click on the button is passed on as openRequested, leaving the opening to the owner.
 */
#include "components/job_overview_row.h"

#include "components/custom_data_cell.h"
#include "components/theme.h"
#include "core/utils/number_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace corvalind {

JobOverviewRow::JobOverviewRow(JobOverviewRowEntry entry, QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 10, 0, 0);
    line->setSpacing(10);
    // This order defines the index for boxText: 0 date, 1 number, 2 modell, 3 imei. An invalid
    // date gives an empty cell, so the later indexes do not shift.
    const QStringList texts = {entry.createdAt.isValid() ? formatDate(entry.createdAt) : QString(), entry.number,
                               entry.modell, entry.imei};
    for (const QString &text : texts) {
        auto *label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        auto *box = new CustomDataCell(label, {.flex = 2}, this);
        line->addWidget(box, 2, Qt::AlignTop);
        // The label is stored, not the cell around it, because boxText reads the text from it.
        m_boxes << label;
    }
    m_show = new QPushButton(u"Anzeigen"_s, this);
    m_show->setMinimumHeight(40);
    m_show->setStyleSheet(
        u"QPushButton { background-color: %1; color: %2; border-radius: 10px; padding: 4px 10px; }"_s.arg(
            currentScheme().primary.name(), currentScheme().onPrimary.name()));
    connect(m_show, &QPushButton::clicked, this, &JobOverviewRow::openRequested);
    line->addWidget(m_show, 1, Qt::AlignTop);
}

QString JobOverviewRow::boxText(int index) const
{
    // value() returns null for an index out of range and qobject_cast passes null through, so such
    // an index gives an empty string.
    const auto *label = qobject_cast<const QLabel *>(m_boxes.value(index));
    return label ? label->text() : QString();
}

} // namespace corvalind
