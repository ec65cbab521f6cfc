/*
 * Builds the title row and the grey explanatory text that the job dialogs put at their top.
 */
#include "features/job_editor/dialogs/parts/dialog_heading.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind::dialog_parts {

// The row comes back without a parent, so the caller has to add it to a layout of the owner. The
// labels and the button already belong to the owner.
QHBoxLayout *headingRow(QWidget *owner, const QString &title, std::function<void()> onClose)
{
    auto *row = new QHBoxLayout;
    auto *heading = new QLabel(title, owner);
    heading->setObjectName(u"heading"_s);
    heading->setFont(headingFont(owner->font()));
    heading->setWordWrap(true);
    row->addWidget(heading, 1);
    auto *close = new QToolButton(owner);
    close->setObjectName(u"closeButton"_s);
    close->setIcon(makeIcon(IconKind::Cancel, currentScheme().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(u"Schließen"_s);
    // Escape closes the dialog as well; the icon stays out of the Tab order of the form.
    close->setFocusPolicy(Qt::NoFocus);
    // With the owner as context, the connection ends when the owner is destroyed, so onClose may
    // capture it.
    QObject::connect(close, &QToolButton::clicked, owner, std::move(onClose));
    row->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

QLabel *greyText(QWidget *owner, const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text, owner);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

} // namespace corvalind::dialog_parts
