#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace corvalind {

// One number range whose requested start collides with numbers in use.
struct NumberError
{
    QString rangeName; // "Kundennummer", "Lieferantennummer", "Auftragsnummer" or "Rechnungsnummer"
    qint64 expectedNumber = 0; // highest number in use + 1
    qint64 requestedNumber = 0;

    bool operator==(const NumberError &) const = default;
};

// Thrown when new start numbers would reuse numbers already in use; entries in the order customer,
// supplier, job, invoice.
class NumbersError : public std::runtime_error
{
public:
    explicit NumbersError(QList<NumberError> errors);

    const QList<NumberError> &errors() const { return m_errors; }
    QString text() const;

private:
    QList<NumberError> m_errors;
};

} // namespace corvalind
