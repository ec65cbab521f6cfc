#pragma once

#include "features/csv_import/blocs/csv_import_bloc.h"
#include "features/shell/blocs/home_page_context.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvalind {

// The CSV import wizard for one family, as the hook a list page's import button calls; completes when the
// wizard's page has closed.
std::function<QCoro::Task<>(QWidget *context)> csvImportRoute(HomePageContext context, CsvImportRequest request);

// The same for a family the caller names by its record type's data key and nouns.
CsvImportRequest csvImportRequest(const char *category, const char *collectionId, const char *singular,
                                  const char *plural, QList<CsvImportAttribute> attributes);

} // namespace corvalind
