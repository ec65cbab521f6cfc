#pragma once

#include "core/utils/json.h"
#include "server/functions/record_packages/restored_numbers.h"
#include "server/services/documents_service.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvalind::server {

class PackageReader;

// The words a refusal of one record of a family begins with; `row` counts from 1.
std::string recordRowText(const std::string &family, qint64 row);

// What the writer of a package takes next: a slice of one family's records, already made into the documents
// they write (the backend's own keys dropped, the caller's store set), or the member of a package that is no
// list of records.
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
};

// The parts of a package, opened one at a time: the text of one stays valid until it is closed.
struct PackageTexts
{
    std::size_t count = 0;
    std::function<QByteArrayView(std::size_t part)> open;
    std::function<void(std::size_t part)> close;
};

// A package's parts read on a thread of their own, a few slices ahead of the writer: the writer's thread binds
// and steps while the next records are parsed. At most kWaiting slices wait for the writer, so a package of a
// million records never lies in memory as documents. A package the reader refuses reaches the writer as that
// refusal, where its slice would have come: what was written before it is the writer's to take back.
// The feed itself is used from the writer's thread alone.
class PackageFeed
{
public:
    static constexpr std::size_t kWaiting = 2;

    // Reads the first part's outline at once, so a text that is no package is refused before the run begins.
    PackageFeed(PackageTexts texts, QString storeId, bool restore);
    ~PackageFeed();
    PackageFeed(const PackageFeed &) = delete;
    PackageFeed &operator=(const PackageFeed &) = delete;

    // Whether any record of the first part names its own id.
    bool namesIds() const;
    // Starts reading, `recordsPerSlice` records to a slice.
    void start(std::size_t recordsPerSlice);
    // The next slice in the package's order; none after the last. Throws the reader's refusal.
    std::optional<PackageSlice> next();
    // The highest numbers of a restore's records; complete once next() answered none.
    const RestoredNumbers &numbers() const { return m_numbers; }

private:
    class Queue;
    void read(std::size_t recordsPerSlice);
    void readPart(std::size_t part);
    void readMembers(std::size_t part, std::size_t recordsPerSlice);
    bool put(PackageSlice slice);

    PackageTexts m_texts;
    QString m_storeId;
    bool m_restore = false;
    std::unique_ptr<PackageReader> m_reader;
    std::unique_ptr<Queue> m_queue;
    RestoredNumbers m_numbers; // the reading thread's until it ends
    std::map<std::string, qint64> m_read; // records read per family
    std::optional<std::size_t> m_open; // the part whose text is open
    std::thread m_thread;
};

} // namespace corvalind::server
