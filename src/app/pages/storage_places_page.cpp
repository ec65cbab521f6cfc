/*
 * Builds the storage place page, with branch search, device access, the job route and CSV import
 * handed over as inputs. The user's branch is looked up through one closure that serves twice: the
 * screen gets a copy, and it is called once here to filter the first load.
 */
#include "app/pages/storage_places_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/csv_import_route.h"
#include "app/routes/editor_routes.h"
#include "corvalind/backend_ids.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"

namespace corvalind {

namespace {

QCoro::Task<QList<Branch>> queryBranches(std::shared_ptr<AppwriteBranchRepository> branches, QString text)
{
    // Trimming only decides between the two calls: blank input lists branches, other text is sent
    // to the query as typed. `.second` takes the branches out of the returned pair.
    if (text.trimmed().isEmpty())
        co_return (co_await branches->listBranchs()).second;
    co_return (co_await branches->queryBranchs(std::move(text))).second;
}

} // namespace

StoragePlacesScreen *createStoragePlacesPage(const HomePageContext &context, QWidget *parent)
{
    auto places = std::make_shared<AppwriteStoragePlaceRepository>(context.scope);
    auto branches = std::make_shared<AppwriteBranchRepository>(context.scope);
    auto bloc = std::make_shared<StoragePlaceBloc>(places);
    std::weak_ptr<MyUserBloc> myUser = context.myUser;
    const auto userBranchId = [myUser]() -> std::optional<QString> {
        const auto user = myUser.lock();
        if (!user || !user->state().user || !user->state().user->branch)
            return std::nullopt;
        return user->state().user->branch->id;
    };
    // The `branches` closure shares ownership of the repository and hands `queryBranches` a
    // pointer of its own, so a search under way keeps the repository alive.
    StoragePlacesScreenInputs inputs{
        .environment = dataTableEnvironment(context),
        .branches = [branches](QString text) { return queryBranches(branches, std::move(text)); },
        .userBranchId = userBranchId,
        .devices = std::make_shared<AppwriteDeviceRepository>(context.scope),
        .routeToJob = jobRoute(context),
        .csvImport = csvImportRoute(context,
                                    csvImportRequest("storagePlaces", backend_ids::collection::kStoragePlaces,
                                                     "Lagerplatz", "Lagerplätze", StoragePlace::csvFields()))};
    auto *page = new StoragePlacesScreen(bloc, std::move(inputs), parent);
    // A user on branch b1 starts with `branchId` b1; with no user or no branch the filter carries
    // `nullopt`.
    bloc->add(storage_place_list::LoadStoragePlace{.filter = StoragePlaceListFilter{.branchId = userBranchId()}});
    bloc->add(storage_place_list::StoragePlaceSubscribe{});
    return page;
}

} // namespace corvalind
