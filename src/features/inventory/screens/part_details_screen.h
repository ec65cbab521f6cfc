#pragma once

#include "features/inventory/blocs/part_details_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QTableWidget;
class QToolButton;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class LoadingOverlay;
class Launcher;

struct PartDetailsScreenHooks
{
    RouteToJob routeToJob{};
    RouteToInvoice routeToInvoice{};
    RouteToDevice routeToDevice{};
    // The pieces of one delivery, by its note number.
    std::function<QCoro::Task<>(QWidget *context, QString deliveryNoteNumber)> openDelivery{};
    std::shared_ptr<Launcher> launcher{};
    bool reducedColor = false;
};

// One product with its pieces (available or used, with search and paging), or the pieces of one delivery with
// its data and its stored note. Each piece: its code (copied with a tap), its delivery or product, where it was
// used, its label and its deletion.
class PartDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    PartDetailsScreen(std::shared_ptr<PartDetailsBloc> bloc, PartDetailsScreenHooks hooks, QWidget *parent = nullptr);
    ~PartDetailsScreen() override;

    QTableWidget *table() const { return m_table; }
    QWidget *tiles() const { return m_tiles; }
    CustomTextField *searchField() const { return m_search; }
    QLabel *pageLabel() const { return m_page; }

    // The product editor over a copy of the product and its loaded devices.
    QCoro::Task<> editPart();
    QCoro::Task<> deletePart();

private:
    void build();
    void render(const PartDetailsState &state);
    void listen(const PartDetailsState &state);
    void renderTiles(const PartDetailsState &state);
    void renderTable(const PartDetailsState &state);
    void fitColumns();
    int widestCode(int column) const;
    QStringList columns(const PartDetailsState &state) const;
    void tapCell(int row, int column);
    QCoro::Task<> deletePiece(IndividualPart piece);
    QCoro::Task<> openUse(IndividualPart piece);
    QCoro::Task<> openDelivery(QString number);
    void resizeEvent(QResizeEvent *event) override;

    std::shared_ptr<PartDetailsBloc> m_bloc;
    PartDetailsScreenHooks m_hooks;
    CustomAppBar *m_appBar = nullptr;
    QWidget *m_tiles = nullptr;
    QGridLayout *m_tileGrid = nullptr;
    QWidget *m_pieces = nullptr;
    ContainerIconButton *m_archive = nullptr;
    CustomTextField *m_search = nullptr;
    QLabel *m_listTitle = nullptr;
    QLabel *m_page = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    int m_columns = 0;
};

} // namespace corvalind
