#include "features/errors/blocs/error_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

ErrorBloc::ErrorBloc(std::shared_ptr<ErrorRepository> errors)
    : RecordListBloc({.plural = u"Fehler"_s,
                      .loadLog = u"Fehler beim Laden der Fehler "_s,
                      .exportLog = u"Fehler beim Exportieren der Fehler "_s})
    , m_errors(std::move(errors))
{
    on(&ErrorBloc::onSubscribe);
    on(&ErrorBloc::onLoad);
    on(&ErrorBloc::onExport);
}

void ErrorBloc::onSubscribe(const error_list::ErrorSubscribe &)
{
    follow(
        m_errors->error(), [errors = m_errors] { errors->cancelSubscription(); },
        [this] { add(error_list::LoadError{.offset = state().offset, .query = state().query}); });
}

QCoro::Task<> ErrorBloc::onLoad(error_list::LoadError event)
{
    Fetch fetch = [errors = m_errors](int offset, QString query, NoListFilter) {
        if (query.isEmpty())
            return errors->listErrors(kPageSize, offset);
        return errors->queryErrors(std::move(query), std::nullopt, offset);
    };
    // A named request: a braced temporary inside the awaited call is destroyed twice by our compiler.
    LoadRequest request{.offset = event.offset, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> ErrorBloc::onExport(error_list::ExportCsvError)
{
    ExportRows rows = [errors = m_errors] { return errors->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
