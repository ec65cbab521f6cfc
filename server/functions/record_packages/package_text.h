#pragma once

#include "core/utils/json.h"

#include <QByteArrayView>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalind::server {

// A record package's JSON text as a JSON value, none when it is no JSON object. Long lists of records are read
// in slices on several threads; the answer is the one a single parse of the whole text gives.
std::optional<Json> parsePackageText(QByteArrayView text);

class PackageOutline;

// A record package's JSON text read a slice of records at a time, so that a package of a million records never
// lies in memory as documents all at once. The text must outlive the reader.
class PackageReader
{
public:
    struct Member
    {
        std::string key;
        bool isList = false;
        std::size_t records = 0; // of a list
    };

    explicit PackageReader(QByteArrayView text);
    ~PackageReader();
    PackageReader(const PackageReader &) = delete;
    PackageReader &operator=(const PackageReader &) = delete;

    // Finds the members; false when the text is no JSON object.
    bool read();
    const std::vector<Member> &members() const { return m_members; }
    // A member's whole value, or `count` records of a list from `from` on, as a list, each record without the
    // backend's own keys ("$…" but "$id", "$createdAt" and "$updatedAt"), which every write drops. Throw
    // std::invalid_argument for text that is no JSON.
    Json value(std::size_t member) const;
    Json records(std::size_t member, std::size_t from, std::size_t count) const;
    // The text of those records as a list of its own, to parse apart from the package (parseRecords()).
    std::string recordsText(std::size_t member, std::size_t from, std::size_t count) const;
    static Json parseRecords(const std::string &text);
    // Whether any record names its own id ("$id").
    bool namesIds() const;

private:
    QByteArrayView m_text;
    std::unique_ptr<PackageOutline> m_outline;
    std::vector<Member> m_members;
};

} // namespace corvalind::server
