#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// The question after an estimate was saved: put the job into the status that tells the customer about it?
class KVAStatusDialog : public QWidget
{
    Q_OBJECT
public:
    explicit KVAStatusDialog(QWidget *parent = nullptr);

Q_SIGNALS:
    void adjust();
    void keep();
};

// True when the user chose "Anpassen": the editor then sets its chosen status to the shop's status for an
// asked estimate. "Nicht anpassen", the close icon and Escape leave the status as it is; a press beside the
// question answers nothing.
QCoro::Task<bool> showKVAStatusDialog(QWidget *parent);

} // namespace corvalind
