#pragma once

#include "features/initial_sync/blocs/initial_sync_bloc.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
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
    // A tick of one row's box changes nothing but that box: only the boxes are set, the rows stay (rebuilding
    // thousands of rows per tick took seconds).
    bool updateSelectionOnly(const InitialSyncState &state);
    void listen(const InitialSyncState &state);
    QWidget *customerSection(const InitialSyncState &state);
    QWidget *invoiceSection(const InitialSyncState &state);

    std::shared_ptr<InitialSyncBloc> m_bloc;
    QVBoxLayout *m_sections = nullptr;
    QLabel *m_overlay = nullptr;
    std::optional<InitialSyncState> m_built; // what the rows on the page show
    QHash<int, QCheckBox *> m_customerBoxes; // by row index
    QHash<int, QCheckBox *> m_invoiceBoxes;
};

} // namespace corvalind
