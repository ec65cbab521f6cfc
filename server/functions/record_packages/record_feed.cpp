#include "server/functions/record_packages/record_feed.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/record_packages/package_text.h"
#include "server/functions/record_packages/record_packages.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <variant>

namespace corvalind::server {

using back_office::Refusal;

namespace {

constexpr std::string_view kSettingsMember = "settings";

template <typename Parse>
Json parsedMember(const std::string &family, Parse parse)
{
    try {
        return parse();
    } catch (const std::invalid_argument &) {
        throw Refusal("Die Datenart " + family + " ist kein gültiges JSON.");
    }
}

// Whether the family's documents carry the caller's store; false for a family no package may hold.
bool carriesStore(const std::string &family)
{
    const char *collection = recordPackageCollection(family);
    const Collection *schema = collection
        ? ProjectSchema::bundled().collection(backend_ids::database::kStoreTemplate, collection)
        : nullptr;
    return schema && schema->attribute("storeID");
}

// The document a record writes: its own keys without the backend's, in the caller's store.
DocumentsService::Written documentOfRecord(Json record, bool withStore, const std::string &storeId)
{
    const QString id = jsonString(record, "$id");
    if (!id.isEmpty() && !DocumentStore::isValidId(id))
        throw Refusal("Ungültige ID \"" + id.toStdString() + "\".");
    std::vector<std::string> ownKeys;
    for (const auto &[key, value] : record.items()) {
        if (key.starts_with('$'))
            ownKeys.push_back(key);
    }
    for (const std::string &key : ownKeys)
        record.erase(key);
    if (withStore)
        record["storeID"] = storeId;
    return {id, std::move(record)};
}

} // namespace

std::string recordRowText(const std::string &family, qint64 row)
{
    return "Datensatz " + std::to_string(row) + " von " + family + ": ";
}

// Slices or a failure, in the order they were read, and the end; bounded, so the reader waits for the writer.
class PackageFeed::Queue
{
public:
    // False once the writer stopped taking slices.
    bool put(std::variant<PackageSlice, std::exception_ptr, std::monostate> item)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_closed || m_items.size() < kWaiting; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_filled.notify_one();
        return true;
    }

    std::variant<PackageSlice, std::exception_ptr, std::monostate> take()
    {
        std::unique_lock lock(m_mutex);
        m_filled.wait(lock, [&] { return !m_items.empty(); });
        auto item = std::move(m_items.front());
        m_items.pop_front();
        m_room.notify_one();
        return item;
    }

    // The writer takes no more: the reader stops at its next slice.
    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            m_items.clear();
        }
        m_room.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_filled;
    std::deque<std::variant<PackageSlice, std::exception_ptr, std::monostate>> m_items;
    bool m_closed = false;
};

PackageFeed::PackageFeed(PackageTexts texts, QString storeId, bool restore)
    : m_texts(std::move(texts))
    , m_storeId(std::move(storeId))
    , m_restore(restore)
    , m_queue(std::make_unique<Queue>())
{
    readPart(0);
}

PackageFeed::~PackageFeed()
{
    m_queue->close();
    if (m_thread.joinable())
        m_thread.join();
    m_reader.reset();
    if (m_open)
        m_texts.close(*m_open);
}

bool PackageFeed::namesIds() const { return m_reader->namesIds(); }

void PackageFeed::start(std::size_t recordsPerSlice)
{
    m_thread = std::thread([this, recordsPerSlice] { read(recordsPerSlice); });
}

std::optional<PackageSlice> PackageFeed::next()
{
    auto item = m_queue->take();
    if (auto *slice = std::get_if<PackageSlice>(&item))
        return std::move(*slice);
    if (auto *failure = std::get_if<std::exception_ptr>(&item))
        std::rethrow_exception(*failure);
    return std::nullopt;
}

void PackageFeed::read(std::size_t recordsPerSlice)
{
    try {
        for (std::size_t part = 0; part < m_texts.count; ++part) {
            if (part > 0)
                readPart(part);
            readMembers(part, recordsPerSlice);
        }
        m_queue->put(std::monostate());
    } catch (...) {
        m_queue->put(std::current_exception());
    }
}

// The part's outline, the part before it let go.
void PackageFeed::readPart(std::size_t part)
{
    m_reader.reset();
    if (m_open)
        m_texts.close(*std::exchange(m_open, std::nullopt));
    const QByteArrayView text = m_texts.open(part);
    m_open = part;
    m_reader = std::make_unique<PackageReader>(text);
    if (!m_reader->read())
        throw Refusal("Das Datenpaket ist kein gültiges JSON-Objekt.");
}

void PackageFeed::readMembers(std::size_t part, std::size_t recordsPerSlice)
{
    const std::string storeId = m_storeId.toStdString();
    for (std::size_t member = 0; member < m_reader->members().size(); ++member) {
        const PackageReader::Member &family = m_reader->members()[member];
        PackageSlice head{part, member, family.key, family.isList, m_read[family.key], {}, std::nullopt};
        if (family.key == kSettingsMember) {
            head.settings = parsedMember(family.key, [&] { return m_reader->value(member); });
            if (!put(std::move(head)))
                return;
            continue;
        }
        // A family no package holds, or one that is no list, is the writer's to refuse; an empty one is still
        // named in its answer.
        if (!family.isList || !recordPackageCollection(family.key) || family.records == 0) {
            if (!put(std::move(head)))
                return;
            continue;
        }
        const bool withStore = carriesStore(family.key);
        for (std::size_t from = 0; from < family.records; from += recordsPerSlice) {
            Json records = parsedMember(family.key, [&] { return m_reader->records(member, from, recordsPerSlice); });
            if (m_restore)
                m_numbers.see(family.key, records);
            PackageSlice slice = head;
            slice.before = head.before + qint64(from);
            slice.documents.reserve(records.size());
            for (Json &record : records) {
                if (!record.is_object())
                    throw Refusal(recordRowText(family.key, slice.before + qint64(slice.documents.size()) + 1) +
                                  "ist kein Objekt.");
                slice.documents.push_back(documentOfRecord(std::move(record), withStore, storeId));
            }
            if (!put(std::move(slice)))
                return;
        }
        m_read[family.key] += qint64(family.records);
    }
}

bool PackageFeed::put(PackageSlice slice) { return m_queue->put(std::move(slice)); }

} // namespace corvalind::server
