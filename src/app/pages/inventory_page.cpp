/*
 * Connects the product list with the pages it opens. One part repository is shared by the list,
 * the entry of parts, the part details and the delivery note, while device repositories are
 * created where they are needed. The hooks hold the context and that repository by value, so they
 * stay usable after the page has been built.
 */
#include "app/pages/inventory_page.h"

#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "app/routes/inventory_routes.h"
#include "features/inventory/screens/add_part_screen.h"
#include "pdf_api/pdf_api.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

// The delivery entry (or the entry of new products) over the list's part repository, pushed onto the stack.
QCoro::Task<> openEntry(HomePageContext context, std::shared_ptr<PartRepository> parts, QWidget *caller, bool delivery,
                        QList<Tax> taxes)
{
    // Looked up from the widget that asked, before anything is created; outside a page stack the
    // call ends without effect.
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    // Takes the list's own part repository but a new device repository. The flag tells a delivery
    // from the entry of new products, and the label printing is passed in as a function.
    auto bloc = std::make_shared<AddPartBloc>(delivery, std::make_shared<AppwriteDeviceRepository>(context.scope),
                                              std::move(parts), std::move(taxes), pdf::PDFApi::generatePartLabelPdf);
    auto *page = new AddPartScreen(bloc, {.routeToDevice = deviceRoute(context)});
    // The arguments were taken by value, so they outlive the caller's variables while the task
    // waits here.
    co_await stack->push(page);
}

} // namespace

PartsScreen *createInventoryPage(const HomePageContext &context, QWidget *parent)
{
    // Named separately because the bloc and all three hooks below share this one object.
    auto parts = std::make_shared<AppwritePartRepository>(context.scope);
    auto bloc = std::make_shared<PartBloc>(std::make_shared<AppwriteDeviceRepository>(context.scope), parts);
    PartsScreenHooks hooks{.openEntry =
                               [context, parts](QWidget *caller, bool delivery, QList<Tax> taxes) {
                                   // Returns the task to the screen, which can wait for the entry
                                   // to finish.
                                   return openEntry(context, parts, caller, delivery, std::move(taxes));
                               },
                           .openDetails =
                               [context, parts](QWidget *caller, Part part, QList<Tax> taxes) {
                                   return routeToPartDetails(context, caller, parts, std::move(part), std::move(taxes));
                               },
                           .openDelivery =
                               [context, parts](QWidget *caller, QString number) {
                                   return routeToDeliveryNote(
                                       context, caller, {.deliveryNoteNumber = std::move(number), .parts = parts});
                               }};
    auto *page = new PartsScreen(bloc, context.home, dataTableEnvironment(context), std::move(hooks), parent);
    // The tax rates are requested first; no separate event for the first page is added here, since
    // it follows from this one.
    bloc->add(part_list::LoadTaxes{});
    bloc->add(part_list::PartSubscribe{});
    return page;
}

} // namespace corvalind
