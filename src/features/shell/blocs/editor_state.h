#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// What the editors' state holders share about their status and failure texts. A state has `status`,
// `message` and `messageOverride` (the message is the whole notice, else it is the detail of the save
// failure's notice).

// "<text> (<detail>)", or the text alone without a detail.
inline QString withFailureDetail(QString text, const std::optional<QString> &detail)
{
    if (detail && !detail->isEmpty())
        text += QStringLiteral(" (") + *detail + QLatin1Char(')');
    return text;
}

// The state with a new status; a failure's override flag does not outlive it.
template <typename State, typename Status>
State withEditorStatus(State state, Status status)
{
    state.status = status;
    state.messageOverride = false;
    return state;
}

// The state of a failure with its German text.
template <typename State>
State withEditorFailure(State state, std::optional<QString> message, bool messageOverride)
{
    state.status = decltype(state.status)::error;
    state.message = std::move(message);
    state.messageOverride = messageOverride;
    return state;
}

} // namespace corvalind
