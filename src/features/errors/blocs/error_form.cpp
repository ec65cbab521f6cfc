#include "features/errors/blocs/error_form.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace corvalind::error_form {

std::optional<QString> indexProblem(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt; // the field's own check says it must not be empty
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return u"Der Index darf nur aus Ziffern bestehen"_s;
    }
    bool whole = false;
    text.toLongLong(&whole);
    if (!whole)
        return u"Der Index darf höchstens %1 sein"_s.arg(std::numeric_limits<qint64>::max());
    return std::nullopt;
}

std::optional<QString> nameProblem(const QString &text)
{
    if (!text.isEmpty() && text.trimmed().isEmpty())
        return u"Bezeichnung kann nicht leer sein"_s;
    return std::nullopt;
}

Error errorFromForm(const QString &indexText, const QString &nameText, const std::optional<Error> &stored,
                    const QDateTime &now)
{
    Error error;
    error.index = indexText.toLongLong();
    error.name = nameText;
    error.timesUsed = stored ? stored->timesUsed : 0;
    error.id = stored ? stored->id : QString();
    error.updatedAt = now;
    error.createdAt = now;
    return error;
}

} // namespace corvalind::error_form
