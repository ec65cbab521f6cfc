#pragma once

#include "features/job_editor/blocs/job_dialogs/loaner_choice.h"
#include "repositories/loaner_repository/loaner_repo.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

struct LoanerDialogInputs
{
    std::optional<Loaner> loaner{}; // the loaner the editor holds now
    bool jobHoldsLoaner = false; // the stored job has a loaner out: it can be given back
    std::shared_ptr<LoanerRepository> loaners{};
};

// Assigns a free loaner to the job or gives the job's loaner back. Only the editor's value changes; the
// loaner is booked or freed when the job is saved.
class LoanerDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LoanerDialog(LoanerDialogInputs inputs, QWidget *parent = nullptr);

    // The answer once the dialog closed with one; none after the close icon.
    const std::optional<job_dialogs::LoanerChoice> &answer() const { return m_answer; }
    const std::optional<Loaner> &chosen() const { return m_chosen; }

    CustomTextField *loanerField() const { return m_field; }
    ContainerIconButton *saveButton() const { return m_save; }
    ContainerIconButton *returnButton() const { return m_return; } // null when the job holds no loaner
    QLabel *chosenMark() const { return m_chosenMark; }

Q_SIGNALS:
    void closed();

private:
    void choose(std::optional<Loaner> loaner);
    void finish(std::optional<job_dialogs::LoanerChoice> answer);

    LoanerDialogInputs m_inputs;
    std::optional<Loaner> m_chosen;
    std::optional<job_dialogs::LoanerChoice> m_answer;
    CustomTextField *m_field = nullptr;
    QLabel *m_chosenMark = nullptr;
    ContainerIconButton *m_save = nullptr;
    ContainerIconButton *m_return = nullptr;
};

// The question before a job with a loaner out is closed; closed without an answer it stays unasked.
class LoanerReturnedDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LoanerReturnedDialog(const Loaner &loaner, QWidget *parent = nullptr);
    job_dialogs::LoanerAnswer answer() const { return m_answer; }
    QString question() const;
    ContainerIconButton *returnedButton() const { return m_returned; }
    ContainerIconButton *notReturnedButton() const { return m_notReturned; }

Q_SIGNALS:
    void closed();

private:
    void finish(job_dialogs::LoanerAnswer answer);
    job_dialogs::LoanerAnswer m_answer = job_dialogs::LoanerAnswer::unasked;
    ContainerIconButton *m_returned = nullptr;
    ContainerIconButton *m_notReturned = nullptr;
};

// The loaner the job is to hold, or none after the close icon.
QCoro::Task<std::optional<job_dialogs::LoanerChoice>> showLoanerDialog(QWidget *context, LoanerDialogInputs inputs);
QCoro::Task<job_dialogs::LoanerAnswer> showLoanerNotReturnedDialog(QWidget *context, Loaner loaner);

} // namespace corvalind
