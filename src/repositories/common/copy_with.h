#pragma once

#include <optional>

namespace corvalind {

// The copyWith rules shared by the records: a change that is not given keeps the field ...
template <typename T>
void takeChange(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

template <typename T>
void takeChange(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// ... except for a clearable field, where a change given as none clears it.
template <typename T>
void takeClearableChange(std::optional<T> &field, const std::optional<std::optional<T>> &change)
{
    if (change)
        field = *change;
}

} // namespace corvalind
