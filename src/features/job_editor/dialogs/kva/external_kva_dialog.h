#pragma once

#include "repositories/job_repository/models/external_kva.h"

#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QToolButton;

namespace corvalind {

struct ExternalKVADialogInputs
{
    ExternalKVA kva{};
    // Opens a mailto: or tel: link in the system's program; the desktop's own opener when empty.
    std::function<void(const QUrl &)> openUrl{};
};

// The estimate an outside workshop submitted for the job: its price, description and contact, and the
// decision on it.
class ExternalKVADialog : public QWidget
{
    Q_OBJECT
public:
    explicit ExternalKVADialog(ExternalKVADialogInputs inputs, QWidget *parent = nullptr);

    QToolButton *emailLink() const { return m_email; }
    QToolButton *phoneLink() const { return m_phone; }

Q_SIGNALS:
    // True: accepted, false: declined.
    void decided(bool accepted);
    void postponed();

private:
    QToolButton *contactLine(const QString &text, const std::optional<QUrl> &link, const QString &invalidHint);

    ExternalKVADialogInputs m_inputs;
    QToolButton *m_email = nullptr;
    QToolButton *m_phone = nullptr;
};

// The decision (true accepted, false declined), or none when it was put off ("Später entscheiden", the close
// icon, Escape): the estimate is offered again the next time the job opens. The editor records the decision
// and mails it to the workshop.
QCoro::Task<std::optional<bool>> showExternalKVADialog(QWidget *parent, ExternalKVADialogInputs inputs);

} // namespace corvalind
