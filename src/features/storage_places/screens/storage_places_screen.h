#pragma once

#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/shell/blocs/route_hooks.h"
#include "features/storage_places/blocs/storage_place_bloc.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/device_repository/device_repo.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QToolButton;

namespace corvalind {

// The shop's branches matching a search text (the empty text: the first 25 by number).
using BranchSource = std::function<QCoro::Task<QList<Branch>>(QString text)>;

struct StoragePlacesScreenInputs
{
    DataTableEnvironment environment{};
    // The branches for the badges and the editor's branch field.
    BranchSource branches{};
    // The signed-in user's branch, read whenever the page needs it.
    std::function<std::optional<QString>()> userBranchId{};
    // The device catalogue: its groups for the filter and the editor.
    std::shared_ptr<DeviceRepository> devices{};
    // Opens the job a place holds; empty while the job editor is not part of the application.
    RouteToJob routeToJob{};
    CsvImportHook csvImport{};
};

// The shop's storage places: branch badge, index, name and the job stored there, filtered by branch, by free
// places and by device group, with search, paging, export and the editor.
class StoragePlacesScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    StoragePlacesScreen(std::shared_ptr<StoragePlaceBloc> bloc, StoragePlacesScreenInputs inputs,
                        QWidget *parent = nullptr);
    ~StoragePlacesScreen() override;

    CustomDataTable *table() const { return m_table; }
    QToolButton *branchSwitch() const { return m_branchSwitch; }
    QToolButton *freeSwitch() const { return m_freeSwitch; }
    QComboBox *groupFilter() const { return m_groupFilter; }
    const QList<Branch> &branches() const { return m_branches; }
    bool branchesLoaded() const { return m_branchesLoaded; }

    // Opens the editor for the place (a new one when none) and reloads the first page when it closes.
    QCoro::Task<> openStoragePlace(std::optional<StoragePlace> place);
    // The badge of a place: the number of its branch ("-" for none) and its tooltip.
    QString badgeText(const StoragePlace &place) const;
    QString badgeTooltip(const StoragePlace &place) const;

private:
    void render(const StoragePlaceState &state);
    void listen(const StoragePlaceState &state);
    DataTableOptions tableOptions();
    QList<DataCell> cells(const StoragePlace &place);
    QWidget *badge(const StoragePlace &place) const;
    void buildFilters();
    void changeFilter(const std::function<void(StoragePlaceListFilter &)> &change);
    QCoro::Task<> loadBranches();
    QCoro::Task<> loadGroups();
    std::optional<Branch> branchOf(const StoragePlace &place) const;

    std::shared_ptr<StoragePlaceBloc> m_bloc;
    StoragePlacesScreenInputs m_inputs;
    CustomDataTable *m_table;
    QList<Branch> m_branches;
    bool m_branchesLoaded = false;
    QToolButton *m_branchSwitch = nullptr;
    QToolButton *m_freeSwitch = nullptr;
    QComboBox *m_groupFilter = nullptr;
};

} // namespace corvalind
