#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A branch of the shop with its address, its workers and optionally its own letter paper.
struct Branch
{
    qint64 number = 0;
    QString name{};
    QString street{};
    QString plz{};
    QString city{};
    QString email{};
    QString telephoneNumber{};
    std::optional<QStringList> connectedWorkers{}; // user ids
    std::optional<QString> branchLetter{}; // file id; none or "" when the branch has none
    QString id{};
    QDateTime updatedAt{};
    QDateTime createdAt{};

    bool hasLetterPaper() const { return branchLetter && !branchLetter->isEmpty(); }

    struct Changes
    {
        std::optional<QString> branchLetter{};
    };
    Branch copyWith(const Changes &changes) const
    {
        Branch copy = *this;
        if (changes.branchLetter)
            copy.branchLetter = changes.branchLetter;
        return copy;
    }

    // The label of the branch choosers.
    QString toString() const { return QString::number(number) + QStringLiteral("   ") + name; }

    bool operator==(const Branch &) const = default;
};

} // namespace corvalind
