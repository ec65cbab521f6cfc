#pragma once

#include "core/utils/json.h"
#include "server/functions/record_packages/restored_numbers.h"
#include "server/services/documents_service.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalind::server {

class BulkHelpers;
class PackageReader;

// The words a refusal of one record of a family begins with; `row` counts from 1.
std::string recordRowText(const std::string &family, qint64 row);

// What the writer of a package takes next: a slice of one family's records, already made into the documents
// they write (the backend's own keys dropped, the caller's store set, each new document's row made), or the member
// of a package that is no list of records.
struct PackageSlice
{
    std::size_t part = 0;
    std::size_t member = 0; // its position in the part
    std::string family;
    bool isList = false;
    // The family's records before this slice (in earlier slices and parts), which a refusal counts in when it
    // names the row.
    qint64 before = 0;
    std::vector<DocumentsService::Written> documents;
    std::optional<Json> settings; // the "settings" member's value, parsed for it alone
    RestoredNumbers numbers; // of a restore's records
};

// The parts of a package, opened one at a time: the text of one stays valid until it is closed.
struct PackageTexts
{
    std::size_t count = 0;
    std::function<QByteArrayView(std::size_t part)> open;
    std::function<void(std::size_t part)> close;
};

// A package's parts read off the writer's thread while the writer writes the slices before: one of the bulk
// writer's helpers walks the parts and their members, parses each slice and makes it into documents and rows, at most
// kWaiting ahead of the writer, and frees the slices the writer is done with. The writer takes them in the
// package's order, and its thread binds and steps. A package of a million records never lies in memory as
// documents: only the slices ahead, the one being written and the one being made or freed do. A slice the reader
// refuses reaches the writer as that refusal, where the slice would have come; what was written before it is the
// writer's to take back. The feed itself is used from the writer's thread alone.
class PackageFeed
{
public:
    static constexpr std::size_t kWaiting = 2;

    // Opens the first part, to tell whether it names ids; its outline is read with the rest. The feed takes one of
    // the helpers while it reads.
    PackageFeed(PackageTexts texts, QString storeId, bool restore, BulkHelpers &helpers);
    ~PackageFeed();
    PackageFeed(const PackageFeed &) = delete;
    PackageFeed &operator=(const PackageFeed &) = delete;

    // Whether any record of the first part names its own id.
    bool namesIds() const;
    // Starts reading, `recordsPerSlice` records to a slice.
    void start(std::size_t recordsPerSlice);
    // The next slice in the package's order; none after the last. Throws the reader's refusal.
    std::optional<PackageSlice> next();
    // Hands a slice the writer is done with back, to be freed off its thread.
    void dispose(PackageSlice slice);
    // The highest numbers of the records taken so far: of all of a restore's once next() answered none.
    const RestoredNumbers &numbers() const { return m_numbers; }

private:
    class Queue;
    void read(std::size_t recordsPerSlice);
    void readPart(std::size_t part);
    // False once the writer stopped taking slices.
    bool readMembers(std::size_t part, std::size_t recordsPerSlice);

    PackageTexts m_texts;
    std::string m_storeId;
    bool m_restore = false;
    std::unique_ptr<PackageReader> m_reader;
    BulkHelpers &m_helpers;
    std::unique_ptr<Queue> m_queue;
    std::map<std::string, qint64> m_read; // records read per family, by the reading thread
    std::optional<std::size_t> m_open; // the part whose text is open
    std::future<void> m_walking;
    RestoredNumbers m_numbers;
};

} // namespace corvalind::server
