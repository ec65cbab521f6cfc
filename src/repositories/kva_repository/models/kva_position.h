#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// One position of a cost estimate. The estimate screen keeps its editors beside the position and
// turns their texts back into a position with fromEditorTexts.
struct KvaPosition
{
    QString d; // description
    double p = 0.0; // price
    std::optional<double> r; // second price, printed crossed out
    bool s = false; // chosen by the customer

    struct Changes
    {
        std::optional<bool> selected{};
    };
    KvaPosition copyWith(const Changes &changes) const;

    // The editor texts of a position: "," is a decimal comma; a price that is no number gives 0, a
    // second price that is no number gives none. The selection starts cleared.
    static KvaPosition fromEditorTexts(const QString &description, const QString &price, const QString &secondPrice);
    // The text a price editor shows: two decimals with a decimal comma (12.5 → "12,50").
    static QString editorText(double price);

    bool operator==(const KvaPosition &) const = default;
};

using KvaGroup = QList<KvaPosition>;

} // namespace corvalind
