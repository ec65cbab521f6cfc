#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace corvalind {

class CustomTextField;

// The manual repair price as the field shows it: two decimals with a decimal comma; empty without one.
QString jobSumText(std::optional<double> jobSum);
// The field's text as a price: commas read as points; none for an empty text or one that is no number.
std::optional<double> parseJobSum(const QString &text);

// What "Anpassen" decided: the manual price, or none to let the faults and device prices decide again.
struct JobSumChoice
{
    std::optional<double> jobSum;
    bool operator==(const JobSumChoice &) const = default;
};

// "Preis der Reparatur": the repair price set by hand.
class JobSumDialog : public QWidget
{
    Q_OBJECT
public:
    explicit JobSumDialog(std::optional<double> jobSum, QWidget *parent = nullptr);

    CustomTextField *priceField() const { return m_price; }
    QPushButton *applyButton() const { return m_apply; }

Q_SIGNALS:
    void applied(JobSumChoice choice);
    void cancelled();

private:
    CustomTextField *m_price;
    QPushButton *m_apply;
};

// Completes with the choice of "Anpassen", or none when the dialog was closed otherwise.
QCoro::Task<std::optional<JobSumChoice>> showJobSumDialog(QWidget *context, std::optional<double> jobSum);

} // namespace corvalind
