#pragma once

#include "bloc/bloc.h"
#include "repositories/store_repository/models/numbers_error.h"
#include "repositories/store_repository/store_repo.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class NumbersStatus { initial, loading, saved, error };

// The next number of each range, as the page shows and takes them; `conflicts` lists the ranges whose requested
// number is not above the highest in use, after a save that found some.
struct NumbersState
{
    NumbersStatus status = NumbersStatus::initial;
    qint64 customerNumber = 23000;
    qint64 vendorNumber = 70000;
    qint64 jobNumber = 120001;
    qint64 invoiceNumber = 1200001;
    std::optional<QList<NumberError>> conflicts{};
    std::optional<QString> message{};

    bool operator==(const NumbersState &) const = default;
};

namespace numbers {

struct LoadNumbers
{ };
// A number not given keeps the state's; `skipCheck` writes them without comparing with the numbers in use.
struct EditNumbers
{
    std::optional<qint64> customerNumber{};
    std::optional<qint64> vendorNumber{};
    std::optional<qint64> jobNumber{};
    std::optional<qint64> invoiceNumber{};
    bool skipCheck = false;
};

} // namespace numbers

using NumbersEvent = std::variant<numbers::LoadNumbers, numbers::EditNumbers>;

class NumbersBloc : public Bloc<NumbersEvent, NumbersState>
{
public:
    explicit NumbersBloc(std::shared_ptr<StoreRepository> stores);

private:
    QCoro::Task<> onLoad(numbers::LoadNumbers event);
    QCoro::Task<> onEdit(numbers::EditNumbers event);
    void emitFailure(std::optional<QString> message, std::optional<QList<NumberError>> conflicts);

    std::shared_ptr<StoreRepository> m_stores;
};

// The save after a conflict, adjusted: each conflicting range takes its lowest allowed number, the others keep
// what was typed, and the numbers are checked again.
numbers::EditNumbers adjustedNumbers(const QList<NumberError> &conflicts);

} // namespace corvalind
