/*
 * Shows the positions of an estimate as check boxes, lets the user mark what the customer chose
 * and hands the selection back to an awaiting caller. The dialog works on its own copy of the
 * selection, and the boxes only mirror it: a click goes into the selection's toggle, then the
 * boxes are redrawn from the result. Saving is refused with a notice until the required groups are
 * complete. A confirmed selection travels by signal into a shared optional, which stays empty when
 * the window is rejected.
 */
#include "features/job_editor/dialogs/kva/kva_select_option_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {
constexpr int kDialogWidth = 700;
} // namespace

KvaSelectOptionDialog::KvaSelectOptionDialog(KvaOptionSelection selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    QToolButton *close = kva_ui::addTitleRow(column, this, QStringLiteral("Optionen auswählen"));
    connect(close, &QToolButton::clicked, this, &KvaSelectOptionDialog::cancelled);
    kva_ui::addGreyText(column, this, QStringLiteral("Wählen Sie die vom Kunden gewünschten KVA Optionen aus."));
    kva_ui::addHeading(column, this, QStringLiteral("Notwendige Reparaturen:"));
    addGroups(column, true);
    column->addSpacing(20);
    kva_ui::addHeading(column, this, QStringLiteral("Zusätzliche Optionen:"));
    addGroups(column, false);
    column->addSpacing(40);
    auto *buttons = new QHBoxLayout;
    auto *save = new ContainerIconButton({.label = QStringLiteral("Speichern"), .expand = false}, this);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(save, &ContainerIconButton::activated, this, &KvaSelectOptionDialog::confirm);
    auto *cancel = new ContainerIconButton({.label = QStringLiteral("Abbrechen"),
                                            .color = QColor::fromRgba(kMaterialRed),
                                            .textColor = QColor(Qt::white),
                                            .expand = false},
                                           this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &ContainerIconButton::activated, this, &KvaSelectOptionDialog::cancelled);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Builds one row per position and stores its box under the same group and position index as in the
// selection; showSelection and checkBox depend on that match. An empty group still appends an
// empty list, so the groups after it keep their index. Each call appends, so it runs once per
// kind.
void KvaSelectOptionDialog::addGroups(QVBoxLayout *column, bool required)
{
    const QList<KvaGroup> &groups = required ? m_selection.required : m_selection.optional;
    QList<QList<QCheckBox *>> &boxes = required ? m_required : m_optional;
    for (int g = 0; g < groups.size(); ++g) {
        column->addSpacing(10);
        QList<QCheckBox *> groupBoxes;
        for (int p = 0; p < groups[g].size(); ++p) {
            const KvaPosition &position = groups[g][p];
            auto *row = new QHBoxLayout;
            auto *box = new QCheckBox(position.d, this);
            box->setChecked(position.s);
            // The group decides what is ticked: a click asks for the toggle, the boxes then show the group.
            connect(box, &QCheckBox::clicked, this, [this, required, g, p] {
                m_selection.toggle(required, g, p);
                showSelection();
            });
            row->addWidget(box, 1);
            row->addSpacing(20);
            row->addWidget(priceBox(position.p, {}, this));
            column->addLayout(row);
            groupBoxes.append(box);
        }
        boxes.append(groupBoxes);
    }
}

// Redraws the boxes of both kinds, because one toggle can change more than the clicked position.
// Calling it from a click handler does not loop: setChecked emits no clicked signal, and only
// clicked leads to a toggle.
void KvaSelectOptionDialog::showSelection()
{
    for (const bool required : {true, false}) {
        const QList<KvaGroup> &groups = required ? m_selection.required : m_selection.optional;
        const QList<QList<QCheckBox *>> &boxes = required ? m_required : m_optional;
        for (int g = 0; g < boxes.size(); ++g)
            for (int p = 0; p < boxes[g].size(); ++p)
                boxes[g][p]->setChecked(groups[g][p].s);
    }
}

QCheckBox *KvaSelectOptionDialog::checkBox(bool required, int group, int position) const
{
    const QList<QList<QCheckBox *>> &boxes = required ? m_required : m_optional;
    // The group is checked before boxes[group] is read, since QList does not tolerate an index out
    // of range. With two groups, group 2 or -1 gives null.
    if (group < 0 || group >= boxes.size() || position < 0 || position >= boxes[group].size())
        return nullptr;
    return boxes[group][position];
}

void KvaSelectOptionDialog::confirm()
{
    if (!m_selection.requiredComplete()) {
        showErrorNotice(this, kKvaSelectionIncomplete);
        return;
    }
    Q_EMIT confirmed(m_selection);
}

QCoro::Task<std::optional<KvaOptionSelection>> showKvaSelectOptionDialog(QWidget *parent, KvaOptionSelection selection)
{
    auto *content = new KvaSelectOptionDialog(std::move(selection));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    // Shared by this coroutine and the slot below, so the choice can be read after the wait
    // without touching the content widget.
    auto chosen = std::make_shared<std::optional<KvaOptionSelection>>();
    QObject::connect(content, &KvaSelectOptionDialog::confirmed, window, [window, chosen](const KvaOptionSelection &s) {
        *chosen = s;
        // Accepting comes after the choice is stored, because it ends the wait in runDialog and
        // the stored value is what gets returned.
        window->accept();
    });
    QObject::connect(content, &KvaSelectOptionDialog::cancelled, window, &QDialog::reject);
    co_await runDialog(window);
    co_return *chosen;
}

} // namespace corvalind
