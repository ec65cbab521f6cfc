#pragma once

#include "features/initial_sync/blocs/initial_sync_bloc.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;
class QLabel;

namespace corvalind {

// "Lexware Office Synchronisieren": the customers and the invoices of both sides next to each other, the
// values green where they agree and red where not, each row with its box; the buttons load, show or hide the
// equal rows and take the chosen rows over.
class InitialSyncScreen : public QWidget
{
public:
    explicit InitialSyncScreen(std::shared_ptr<InitialSyncBloc> bloc, QWidget *parent = nullptr);

private:
    void build(const InitialSyncState &state);
    void listen(const InitialSyncState &state);
    QWidget *customerSection(const InitialSyncState &state);
    QWidget *invoiceSection(const InitialSyncState &state);

    std::shared_ptr<InitialSyncBloc> m_bloc;
    QVBoxLayout *m_sections = nullptr;
    QLabel *m_overlay = nullptr;
};

} // namespace corvalind
