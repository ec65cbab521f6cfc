/*
 * Builds a small form with two text fields and a confirm button and hands what was entered to a
 * waiting coroutine. Both ways out, the close callback and the button, go through finish, which
 * stores the answer, signals closed and then accepts or rejects the dialog. The coroutine copies
 * the answer during that signal and returns the copy once the dialog has ended.
 */
#include "features/job_editor/dialogs/tracking/tracking_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/job_editor/dialogs/job_dialog_frame.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {
constexpr int kDialogWidth = 600;
}

TrackingDialog::TrackingDialog(job_dialogs::TrackingData current, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = job_dialogs::dialogColumn(
        this, u"Gerät versenden"_s,
        u"Vermerken Sie hier die Trackingnummer des Paketes und den Dienstleister über den das Gerät versendet "
        u"wird."_s,
        [this] { finish(std::nullopt); });
    // Reads m_confirm when Enter is pressed, not here, where the button does not exist yet; the
    // first field's handler relies on the same for m_deliveryService.
    const auto confirmOnEnter = [this] { m_confirm->click(); };
    m_trackingNumber = new CustomTextField(
        {.label = u"Trackingnummer"_s, .onSubmitted = [this] { m_deliveryService->input()->setFocus(); }}, this);
    m_trackingNumber->setObjectName(u"trackingNumberField"_s);
    m_trackingNumber->setText(current.trackingNumber);
    m_deliveryService = new CustomTextField({.label = u"Dienstleister"_s, .onSubmitted = confirmOnEnter}, this);
    m_deliveryService->setObjectName(u"deliveryServiceField"_s);
    m_deliveryService->setText(current.deliveryService);
    column->addWidget(m_trackingNumber);
    column->addWidget(m_deliveryService);
    column->addSpacing(40);

    m_confirm = new ContainerIconButton(
        {.label = u"Bestätigen"_s,
         .tooltip = u"Der Kunde wird über das\nStatusupdate und die\nTrackingdaten informiert"_s,
         .expand = false},
        this);
    m_confirm->setObjectName(u"confirmButton"_s);
    connect(m_confirm, &ContainerIconButton::activated, this, [this] {
        // Empty fields are passed on too, so an answer with two empty texts still counts as
        // confirmed.
        finish(job_dialogs::TrackingData{m_trackingNumber->text(), m_deliveryService->text()});
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_confirm);
    buttons->addStretch(1);
    column->addLayout(buttons);
    setTabOrder(m_trackingNumber->input(), m_deliveryService->input());
}

void TrackingDialog::finish(std::optional<job_dialogs::TrackingData> answer)
{
    // Must be set before closed is emitted, because the listener in showTrackingDialog reads
    // answer() during the signal.
    m_answer = std::move(answer);
    Q_EMIT closed();
    if (m_answer)
        job_dialogs::acceptDialog(this);
    else
        job_dialogs::rejectDialog(this);
}

QCoro::Task<std::optional<job_dialogs::TrackingData>> showTrackingDialog(QWidget *context,
                                                                         job_dialogs::TrackingData current)
{
    auto *dialog = new TrackingDialog(std::move(current));
    // Shared with the slot and empty at first, so the result is read without touching the dialog
    // after the wait, and an end without closed yields no data.
    auto answer = std::make_shared<std::optional<job_dialogs::TrackingData>>();
    QObject::connect(dialog, &TrackingDialog::closed, dialog, [dialog, answer] { *answer = dialog->answer(); });
    co_await job_dialogs::runJobDialog(context, dialog, kDialogWidth);
    co_return *answer;
}

} // namespace corvalind
