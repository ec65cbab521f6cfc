#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// What a code dialog ended with: the code confirmed, the wish for another kind of code, or nothing (closed).
struct CodeAnswer
{
    enum class Kind { confirmed, otherKind, closed };
    Kind kind = Kind::closed;
    QString code{};
};

// The PIN (digits only) or password dialog of the pad.
QCoro::Task<CodeAnswer> showPasswordDialog(QWidget *context, bool numbersOnly);
// The swipe-pattern dialog of the pad; "Bestätigen" without a pattern gives the empty code.
QCoro::Task<CodeAnswer> showGestureDialog(QWidget *context);

} // namespace corvalind
