#pragma once

#include "components/custom_data_table.h"
#include "features/inventory/blocs/part_bloc.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class ContainerIconButton;
class HomeBloc;

// What the product list opens; each completes when the opened page has closed. An empty hook says in a notice
// that the page is not part of the application.
struct PartsScreenHooks
{
    // The entry of a delivery (true) or of new products only (false), with the shop's tax rates.
    std::function<QCoro::Task<>(QWidget *context, bool delivery, QList<Tax> taxes)> openEntry{};
    std::function<QCoro::Task<>(QWidget *context, Part part, QList<Tax> taxes)> openDetails{};
    // The pieces of one delivery, by its delivery-note number.
    std::function<QCoro::Task<>(QWidget *context, QString deliveryNoteNumber)> openDelivery{};
};

// The shop's products ("Warenwirtschaft"): availability, number, name, colour, both prices, stock and storage
// place, with the switches for sold-out and hidden products, the two exports, and the pages of a delivery, of
// new products and of one product's details.
class PartsScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes. `home` carries a scanned piece.
    PartsScreen(std::shared_ptr<PartBloc> bloc, std::weak_ptr<HomeBloc> home, DataTableEnvironment environment,
                PartsScreenHooks hooks, QWidget *parent = nullptr);
    ~PartsScreen() override;

    CustomDataTable *table() const { return m_table; }

    QCoro::Task<> openEntry(bool delivery);
    QCoro::Task<> openDetails(Part part);
    // Asks before hiding a product; shows a hidden one at once.
    QCoro::Task<> toggleVisibility(Part part);

private:
    void render(const PartState &state);
    void listen(const PartState &state);
    DataTableOptions tableOptions(const PartState &state);
    QList<DataCell> cells(const Part &part);
    QList<QWidget *> filterSwitches();
    QList<QWidget *> extraButtons();
    QCoro::Task<> openTarget(std::optional<Part> part, std::optional<QString> deliveryNoteNumber);
    void reload();

    std::shared_ptr<PartBloc> m_bloc;
    std::weak_ptr<HomeBloc> m_home;
    PartsScreenHooks m_hooks;
    CustomDataTable *m_table;
    QPointer<QToolButton> m_soldOutSwitch;
    QPointer<QToolButton> m_hiddenSwitch;
    QPointer<ContainerIconButton> m_sheetButton;
    QPointer<ContainerIconButton> m_productsButton;
    std::optional<bool> m_soldOutShown;
    std::optional<bool> m_hiddenShown;
};

} // namespace corvalind
