/*
 * Opens the CSV import wizard as a page on the caller's page stack, from a hook that can be called
 * repeatedly, and builds the request it works on. A caller outside a page stack gets a task that
 * ends at once.
 */
#include "app/routes/csv_import_route.h"

#include "features/csv_import/screens/csv_import_screen.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "widgets/page_stack.h"

namespace corvalind {

namespace {

QCoro::Task<> openCsvImport(HomePageContext context, QWidget *caller, CsvImportRequest request)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack)
        co_return;
    auto bloc = std::make_shared<CsvImportBloc>(std::move(request),
                                                std::make_shared<AppwriteFileHandlingRepository>(context.scope));
    co_await stack->push(new CsvImportScreen(bloc, {}));
}

} // namespace

std::function<QCoro::Task<>(QWidget *context)> csvImportRoute(HomePageContext context, CsvImportRequest request)
{
    // Each call copies `request`, since `openCsvImport` moves its own copy into the bloc; the
    // captured one stays whole for the next import.
    return [context, request](QWidget *caller) { return openCsvImport(context, caller, request); };
}

CsvImportRequest csvImportRequest(const char *category, const char *collectionId, const char *singular,
                                  const char *plural, QList<CsvImportAttribute> attributes)
{
    // The narrow strings are read as UTF-8, so the 12 bytes of "Lagerplätze" become 11 characters.
    return {QString::fromUtf8(category), QString::fromUtf8(collectionId), QString::fromUtf8(singular),
            QString::fromUtf8(plural), std::move(attributes)};
}

} // namespace corvalind
