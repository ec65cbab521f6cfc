/*
 * Asks whether the job's status should be adjusted so that the customer hears of the estimate, and
 * returns the answer as a bool. The widget keeps no state: its buttons and close icon only emit
 * one of two signals, which the awaiting function ties to accepting or rejecting the window. No
 * status is changed here; acting on the answer is left to the caller.
 */
#include "features/job_editor/dialogs/kva/kva_status_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {
// The standard dialog width less 100.
constexpr int kWidth = 700;
} // namespace

KVAStatusDialog::KVAStatusDialog(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    QToolButton *close = kva_ui::addTitleRow(column, this, QStringLiteral("Status automatisch anpassen?"));
    connect(close, &QToolButton::clicked, this, &KVAStatusDialog::keep);
    kva_ui::addGreyText(column, this,
                        QStringLiteral("Damit der Kunde über den Kostenvoranschlag benachrichtigt wird und im "
                                       "Kundenfrontend\neine Entscheidung treffen kann, muss der Status auf "
                                       "\"Kostenvoranschlag generiert\" gesetzt werden"));
    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    auto *adjustButton = new ContainerIconButton({.label = QStringLiteral("Anpassen"), .expand = false}, this);
    adjustButton->setObjectName(QStringLiteral("adjustButton"));
    connect(adjustButton, &ContainerIconButton::activated, this, &KVAStatusDialog::adjust);
    auto *keepButton = new ContainerIconButton({.label = QStringLiteral("Nicht anpassen"),
                                                .color = QColor::fromRgba(kMaterialRed),
                                                .textColor = QColor(Qt::white),
                                                .expand = false},
                                               this);
    keepButton->setObjectName(QStringLiteral("keepButton"));
    connect(keepButton, &ContainerIconButton::activated, this, &KVAStatusDialog::keep);
    buttons->addWidget(adjustButton);
    buttons->addWidget(keepButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Requested last, once both buttons exist, so that the keyboard starts on the button that
    // adjusts the status.
    adjustButton->setFocus();
}

// Compares the dialog code with Accepted, so any other ending counts as no and needs no case of
// its own.
QCoro::Task<bool> showKVAStatusDialog(QWidget *parent)
{
    auto *content = new KVAStatusDialog;
    auto *window = new DialogWindow(parent, new CustomDialog(content), kWidth);
    // The question opens under the pointer that pressed "Speichern": the second press of a double click lands
    // beside it and must not answer it for the user.
    window->setBarrierDismissible(false);
    // The signals must be connected before runDialog waits, because they are what lets the buttons
    // end the window. The content needs no knowledge of the window around it.
    QObject::connect(content, &KVAStatusDialog::adjust, window, &QDialog::accept);
    QObject::connect(content, &KVAStatusDialog::keep, window, &QDialog::reject);
    co_return co_await runDialog(window) == QDialog::Accepted;
}

} // namespace corvalind
