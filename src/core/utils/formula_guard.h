#pragma once

#include <QStringView>

namespace corvalind {

// A spreadsheet runs a cell that starts with "=", "+", "-" or "@" as a formula, and some skip a leading tab or
// carriage return before they look. The exports lead such a text with an apostrophe, which keeps it text; the
// CSV import takes the apostrophe off again.
inline bool startsLikeFormula(QStringView text)
{
    constexpr QStringView kFormulaLeads = u"=+-@\t\r";
    return !text.isEmpty() && kFormulaLeads.contains(text.front());
}

} // namespace corvalind
