#include "app/pages/inventory_page.h"

#include "app/pages/list_page_environment.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"

namespace corvalind {

PartsScreen *createInventoryPage(const HomePageContext &context, QWidget *parent)
{
    auto bloc = std::make_shared<PartBloc>(std::make_shared<AppwriteDeviceRepository>(context.scope),
                                           std::make_shared<AppwritePartRepository>(context.scope));
    auto *page = new PartsScreen(bloc, context.home, dataTableEnvironment(context), PartsScreenHooks{}, parent);
    bloc->add(part_list::LoadTaxes{});
    bloc->add(part_list::PartSubscribe{});
    return page;
}

} // namespace corvalind
