#pragma once

#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

// Asks for the parcel's tracking number and carrier when the device is shipped. Neither is required; the
// editor goes on with its save or its notification with what was entered.
class TrackingDialog : public QWidget
{
    Q_OBJECT
public:
    explicit TrackingDialog(job_dialogs::TrackingData current, QWidget *parent = nullptr);

    // The data entered once "Bestätigen" was pressed; none after the close icon.
    const std::optional<job_dialogs::TrackingData> &answer() const { return m_answer; }
    CustomTextField *trackingNumberField() const { return m_trackingNumber; }
    CustomTextField *deliveryServiceField() const { return m_deliveryService; }
    ContainerIconButton *confirmButton() const { return m_confirm; }

Q_SIGNALS:
    void closed();

private:
    void finish(std::optional<job_dialogs::TrackingData> answer);
    std::optional<job_dialogs::TrackingData> m_answer;
    CustomTextField *m_trackingNumber = nullptr;
    CustomTextField *m_deliveryService = nullptr;
    ContainerIconButton *m_confirm = nullptr;
};

// Starts from the given data (the editor job's); the entered data, or none when closed without confirming.
QCoro::Task<std::optional<job_dialogs::TrackingData>> showTrackingDialog(QWidget *context,
                                                                         job_dialogs::TrackingData current);

} // namespace corvalind
