#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// For the catch block of a handler, after the typed catches: logs `description` followed by the failure's
// detail and returns the German text of a UserMessage (or of a busy server's ServerBusy), or none for any other
// failure. Raw failure texts stay in the log; the state shows this text or the handler's own German one:
//
//     } catch (const EmptyAnswer &) {
//         logCaughtFailure(u"error loading workers "_s);
//         message = store_texts::kEmptyWorkerAnswer;
//     } catch (...) {
//         message = caughtUserMessage(u"error loading workers "_s).value_or(store_texts::kWorkersNotLoaded);
//     }
//
// Must be called inside a catch block.
std::optional<QString> caughtUserMessage(const QString &description);

// The same, with a German text for every failure that names its cause: the server out of reach, a record not
// found, else an unknown failure. Must be called inside a catch block.
QString caughtFailureCause(const QString &description);

} // namespace corvalind
