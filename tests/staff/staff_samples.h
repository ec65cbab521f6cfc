#pragma once

#include "repositories/branch_repository/models/branch.h"

#include <QString>

namespace corvalind::testing {

// A branch with every field the editor requires, in `city`.
inline Branch sampleBranch(qint64 number, const QString &name, const QString &city = QStringLiteral("Berlin"))
{
    Branch branch;
    branch.number = number;
    branch.name = name;
    branch.street = QStringLiteral("Hauptstraße 1");
    branch.plz = QStringLiteral("10115");
    branch.city = city;
    branch.email = QStringLiteral("filiale@example.com");
    branch.telephoneNumber = QStringLiteral("030123456");
    return branch;
}

} // namespace corvalind::testing
