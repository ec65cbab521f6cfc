/*
 * Opens the part details screen in its two forms: one product with its pieces, or the pieces of
 * one delivery. The public routes fill a setup record and pass it to one shared function, which
 * builds the bloc, queues the matching load event and pushes the page. A details page can open a
 * delivery in turn, which goes back through the same path and lands as a further page on the
 * caller's stack.
 */
#include "app/routes/inventory_routes.h"

#include "app/routes/editor_routes.h"
#include "features/inventory/screens/part_details_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "pdf_api/pdf_api.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

PartDetailsScreenHooks detailsHooks(const HomePageContext &context)
{
    PartDetailsScreenHooks hooks{.routeToJob = jobRoute(context),
                                 .routeToInvoice = invoiceRoute(context),
                                 .routeToDevice = deviceRoute(context)};
    // The hook may run long after this function has returned, hence the captured copy of the
    // context. No repository is passed along, so the delivery page gets a new one.
    hooks.openDelivery = [context](QWidget *caller, QString number) {
        return routeToDeliveryNote(context, caller, {.deliveryNoteNumber = std::move(number)});
    };
    // Read once while the page is built; without a loaded shop the hook's default stays.
    if (context.store && context.store->state().store)
        hooks.reducedColor = context.store->state().store->reducedColor;
    return hooks;
}

QCoro::Task<> pushDetails(HomePageContext context, QWidget *caller, std::shared_ptr<PartRepository> parts,
                          PartDetailsSetup setup)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    // Read before `setup` is moved into the bloc, since the flag is needed again below to choose
    // the load event.
    const bool delivery = setup.delivery;
    auto bloc = std::make_shared<PartDetailsBloc>(std::make_shared<AppwriteDeviceRepository>(context.scope),
                                                  std::move(parts), std::move(setup),
                                                  pdf::PDFApi::generatePartLabelPdf);
    auto *page = new PartDetailsScreen(bloc, detailsHooks(context));
    // One of the two events is queued, and before the push, because the code after that line waits
    // for the page to go.
    if (delivery)
        bloc->add(part_details::InitializedDeliveryNote{});
    else
        bloc->add(part_details::LoadIndividualParts{});
    co_await stack->push(page);
}

} // namespace

QCoro::Task<> routeToDeliveryNote(HomePageContext context, QWidget *caller, DeliveryNoteTarget target)
{
    // A repository given by the caller is shared with the page; otherwise the page gets its own,
    // bound to the same scope.
    std::shared_ptr<PartRepository> parts = target.parts;
    if (!parts)
        parts = std::make_shared<AppwritePartRepository>(context.scope);
    PartDetailsSetup setup{.taxes = std::move(target.taxes),
                           .delivery = true,
                           .deliveryNoteNumber = std::move(target.deliveryNoteNumber),
                           .individualPartId = std::move(target.individualPartId)};
    co_await pushDetails(std::move(context), caller, std::move(parts), std::move(setup));
}

QCoro::Task<> routeToPartDetails(HomePageContext context, QWidget *caller, std::shared_ptr<PartRepository> parts,
                                 Part part, QList<Tax> taxes)
{
    // `delivery` is left at its default here; pushDetails picks the load event by that flag.
    PartDetailsSetup setup{.taxes = std::move(taxes), .part = std::move(part)};
    co_await pushDetails(std::move(context), caller, std::move(parts), std::move(setup));
}

std::function<QCoro::Task<>(QWidget *, QString)> pieceDeliveryRoute(HomePageContext context)
{
    return [context](QWidget *caller, QString pieceId) {
        // The note number stays empty, so the delivery is looked up by the piece.
        return routeToDeliveryNote(context, caller, {.individualPartId = std::move(pieceId)});
    };
}

} // namespace corvalind
