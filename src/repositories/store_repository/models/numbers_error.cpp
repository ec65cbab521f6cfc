/*
 * Words the refusal of new start numbers by how many ranges collide, the same for what() and
 * text().
 */
#include "repositories/store_repository/models/numbers_error.h"

namespace corvalind {

namespace {
QString describe(qsizetype count)
{
    return count <= 1 ? QStringLiteral("Eine Nummer ist zu klein") : QStringLiteral("Mehrere Nummern sind zu klein");
}
} // namespace

// The base is initialised before m_errors, so the size is read before the list is moved.
NumbersError::NumbersError(QList<NumberError> errors)
    : std::runtime_error(describe(errors.size()).toStdString())
    , m_errors(std::move(errors))
{ }

QString NumbersError::text() const { return describe(m_errors.size()); }

} // namespace corvalind
