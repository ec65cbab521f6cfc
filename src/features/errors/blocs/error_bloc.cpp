/*
 * Sets up the generic catalogue list for faults, with a loader that lists pages when the query is
 * empty and searches otherwise.
 */
#include "features/errors/blocs/error_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

ErrorBloc::ErrorBloc(std::shared_ptr<ErrorRepository> errors)
    : CatalogueListBloc(
          u"Fehler"_s, std::move(errors), [](ErrorRepository &all) { return all.error(); },
          [](ErrorRepository &all, PageStart start, QString query) {
              if (query.isEmpty())
                  return all.listErrors(kPageSize, std::move(start));
              return all.queryErrors(std::move(query), std::nullopt, std::move(start));
          })
{ }

} // namespace corvalind
