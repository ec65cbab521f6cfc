#pragma once

#include "features/settings/blocs/numbers/numbers_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

namespace corvalind {

// "Nummernkreise": the next customer, supplier, job and invoice number. A number not above the highest in use opens
// the conflict dialog instead of being written.
class NumbersScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit NumbersScreen(std::shared_ptr<NumbersBloc> bloc, QWidget *parent = nullptr);

private:
    void render(const NumbersState &state);
    void listen(const NumbersState &state);
    QCoro::Task<> resolveConflicts(QList<NumberError> conflicts);

    std::shared_ptr<NumbersBloc> m_bloc;
    CustomTextField *m_customer = nullptr;
    CustomTextField *m_vendor = nullptr;
    CustomTextField *m_job = nullptr;
    CustomTextField *m_invoice = nullptr;
};

} // namespace corvalind
