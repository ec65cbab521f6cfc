#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/error_repository/error_repo.h"

#include <memory>
#include <variant>

namespace corvalind {

using ErrorState = RecordListState<Error>;
using ErrorStatus = RecordListStatus;

namespace error_list {
struct ErrorSubscribe
{ };
// A page: absent offset is the first page, absent query keeps the page's search.
struct LoadError
{
    std::optional<int> offset{};
    std::optional<QString> query{};
};
struct ExportCsvError
{ };
} // namespace error_list

using ErrorEvent = std::variant<error_list::ErrorSubscribe, error_list::LoadError, error_list::ExportCsvError>;

// The list of the shop's repair faults ("Fehler"), ordered by their index.
class ErrorBloc : public RecordListBloc<ErrorEvent, Error>
{
public:
    explicit ErrorBloc(std::shared_ptr<ErrorRepository> errors);

    const std::shared_ptr<ErrorRepository> &repository() const { return m_errors; }

private:
    void onSubscribe(const error_list::ErrorSubscribe &event);
    QCoro::Task<> onLoad(error_list::LoadError event);
    QCoro::Task<> onExport(error_list::ExportCsvError event);

    std::shared_ptr<ErrorRepository> m_errors;
};

} // namespace corvalind
