#pragma once

#include "features/shell/blocs/record_list/catalogue_list_bloc.h"
#include "repositories/error_repository/error_repo.h"

#include <memory>
#include <variant>

namespace corvalind {

using ErrorState = RecordListState<Error>;
using ErrorStatus = RecordListStatus;

namespace error_list {
using ErrorSubscribe = catalogue_list::Subscribe;
using LoadError = catalogue_list::Load;
using ExportCsvError = catalogue_list::ExportCsv;
} // namespace error_list

// The list of the shop's repair faults ("Fehler"), ordered by their index.
class ErrorBloc : public CatalogueListBloc<Error, ErrorRepository>
{
public:
    explicit ErrorBloc(std::shared_ptr<ErrorRepository> errors);
};

} // namespace corvalind
