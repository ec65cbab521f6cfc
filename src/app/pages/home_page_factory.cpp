#include "app/pages/home_page_factory.h"

#include "app/pages/dashboard_page.h"
#include "app/pages/invoices_page.h"

namespace corvalind {

QWidget *createHomePage(HomeStatus status, const HomePageContext &context, QWidget *parent)
{
    // Every page gets its screen here once its feature is part of the application.
    if (status == HomeStatus::dashboard)
        return createDashboardPage(context, parent);
    if (status == HomeStatus::invoices)
        return createInvoicesPage(context, parent);
    return new PlaceholderPage(status, parent);
}

HomePageFactory homePageFactory(HomePageContext context)
{
    return [context = std::move(context)](HomeStatus status, QWidget *parent) {
        return createHomePage(status, context, parent);
    };
}

} // namespace corvalind
