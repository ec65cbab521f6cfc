#pragma once

#include "features/invoices/screens/invoices_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

struct PartnerState;
struct StoreState;

// What the invoice list shows of the store state and the accounting connections.
InvoicesScreenInputs invoicesInputs(const StoreState &store, const PartnerState *partner);

// The invoices page of the home screen: a list state holder of its own over new repositories, loaded and
// following changes at once, closed with the page. Its rows open the invoice editor through the route hook.
InvoicesScreen *createInvoicesPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
