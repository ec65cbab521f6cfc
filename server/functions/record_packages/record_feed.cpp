#include "server/functions/record_packages/record_feed.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/record_packages/package_text.h"
#include "server/functions/record_packages/record_packages.h"
#include "server/schema/project_schema.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/document_store.h"

#include <QDateTime>
#include <QTimeZone>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

namespace corvalind::server {

using back_office::Refusal;

std::string recordRowText(const std::string &family, qint64 row)
{
    return "Datensatz " + std::to_string(row) + " von " + family + ": ";
}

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

// The collection a family is written to, as a shop's database has it.
const Collection *familySchema(const std::string &family)
{
    const char *collection = recordPackageCollection(family);
    return collection ? ProjectSchema::bundled().collection(backend_ids::database::kStoreTemplate, collection)
                      : nullptr;
}

// A record's place in its package, for the words of its refusal.
struct RecordPlace
{
    const std::string &family;
    qint64 row; // from 1
};

// The number the `count` digits from `at` on write; none where one of them is no digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    int number = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// The instant of a time as a backup holds it, "2024-10-17T08:00:00.000+00:00": a date and a time of day with
// seconds, up to nine digits of fraction (read to the millisecond, as parseIsoDate() reads it) and its zone ("Z"
// or an offset). Read by hand: a restore reads two of them for each of a million records.
std::optional<qint64> instantOf(std::string_view text)
{
    const auto at = [&](std::size_t i, char expected) { return i < text.size() && text[i] == expected; };
    const std::optional<int> year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2),
                             hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2),
                             second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !at(4, '-') || !at(7, '-') || !at(10, 'T') ||
        !at(13, ':') || !at(16, ':'))
        return std::nullopt;
    std::size_t zone = 19;
    int millis = 0;
    if (at(zone, '.')) {
        std::size_t digits = 0;
        while (digitsAt(text, zone + 1 + digits, 1) && digits < 10)
            ++digits;
        if (digits == 0 || digits > 9)
            return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            millis = millis * 10 + (i < digits ? text[zone + 1 + i] - '0' : 0);
        zone += 1 + digits;
    }
    int offsetMinutes = 0;
    if (!(at(zone, 'Z') && text.size() == zone + 1)) {
        const std::optional<int> hours = digitsAt(text, zone + 1, 2), minutes = digitsAt(text, zone + 4, 2);
        if (!(at(zone, '+') || at(zone, '-')) || !hours || !at(zone + 3, ':') || !minutes || text.size() != zone + 6 ||
            *hours > 23 || *minutes > 59)
            return std::nullopt;
        offsetMinutes = (at(zone, '-') ? -1 : 1) * (*hours * 60 + *minutes);
    }
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - qint64(offsetMinutes) * 60'000;
}

// The time a record brings under `key` ("$createdAt", "$updatedAt"), kept as the very text it came as. None where
// the record has none (or null), or a time without a zone: the application's own packages carry its local time so,
// and a record writing them gets the time of writing as it always did. Anything else is refused, as a time read
// wrongly would date the record wrongly everywhere it is shown.
std::optional<StoredTime> broughtTime(const Json &record, const char *key, const RecordPlace &place)
{
    const auto found = record.find(key);
    if (found == record.end() || found->is_null())
        return std::nullopt;
    std::string text = found->is_string() ? found->get<std::string>() : found->dump();
    const std::optional<qint64> ms = found->is_string() ? instantOf(text) : std::nullopt;
    if (!ms && found->is_string() && instantOf(text + 'Z'))
        return std::nullopt;
    if (!ms)
        throw Refusal(recordRowText(place.family, place.row) + key + " \"" + text +
                      "\" ist kein gültiger Zeitpunkt (ISO 8601 mit Datum, Uhrzeit und Zeitzone).");
    return StoredTime{std::move(text), *ms};
}

// The document a record writes: its own keys without the backend's, in the caller's store, with the times it
// brings; with the row it writes when it is new, made here rather than on the writer's thread.
DocumentsService::Written documentOfRecord(Json record, const Collection &schema, const std::string &storeId,
                                           const RecordPlace &place)
{
    const QString id = jsonString(record, "$id");
    if (!id.isEmpty() && !DocumentStore::isValidId(id))
        throw Refusal("Ungültige ID \"" + id.toStdString() + "\".");
    DocumentTimes times{broughtTime(record, "$createdAt", place), broughtTime(record, "$updatedAt", place)};
    std::vector<std::string> ownKeys;
    for (const auto &[key, value] : record.items()) {
        if (key.starts_with('$'))
            ownKeys.push_back(key);
    }
    for (const std::string &key : ownKeys)
        record.erase(key);
    if (schema.attribute("storeID"))
        record["storeID"] = storeId;
    PreparedRow row = DocumentStore::prepareRow(schema, record);
    return {id, std::move(record), std::move(row), std::move(times)};
}

// A slice of records made ready on a thread of its own: parsed, its numbers seen, made into documents.
PackageSlice madeSlice(PackageSlice slice, const std::string &text, const Collection &schema,
                       const std::string &storeId, bool restore)
{
    Json records = parsedMember(slice.family, [&] { return PackageReader::parseRecords(text); });
    if (restore)
        slice.numbers.see(slice.family, records);
    slice.documents.reserve(records.size());
    for (Json &record : records) {
        const RecordPlace place{slice.family, slice.before + qint64(slice.documents.size()) + 1};
        if (!record.is_object())
            throw Refusal(recordRowText(place.family, place.row) + "ist kein Objekt.");
        slice.documents.push_back(documentOfRecord(std::move(record), schema, storeId, place));
    }
    return slice;
}

} // namespace

// Slices (or a refusal where the next would come) in the package's order, and the end; bounded, so the reading
// thread waits for the writer. The slices the writer is done with come back, for the reading thread to free
// while it waits or before it makes the next.
class PackageFeed::Queue
{
public:
    using Item = std::variant<PackageSlice, std::exception_ptr, std::monostate>;

    // False once the writer stopped taking slices.
    bool put(Item item)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_closed)
                return false;
            if (!m_spent.empty()) {
                freeOne(lock);
                continue;
            }
            if (m_items.size() < kWaiting)
                break;
            m_room.wait(lock);
        }
        m_items.push_back(std::move(item));
        m_filled.notify_one();
        return true;
    }

    Item take()
    {
        std::unique_lock lock(m_mutex);
        m_filled.wait(lock, [&] { return !m_items.empty(); });
        Item item = std::move(m_items.front());
        m_items.pop_front();
        m_room.notify_one();
        return item;
    }

    void giveBack(PackageSlice slice)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_spent.push_back(std::move(slice));
        }
        m_room.notify_one();
    }

    // Frees what came back.
    void freeSpent()
    {
        std::unique_lock lock(m_mutex);
        while (!m_spent.empty())
            freeOne(lock);
    }

    // The writer takes no more: the reader stops at its next slice.
    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_room.notify_all();
    }

private:
    void freeOne(std::unique_lock<std::mutex> &lock)
    {
        PackageSlice spent = std::move(m_spent.front());
        m_spent.pop_front();
        lock.unlock();
        spent = PackageSlice();
        lock.lock();
    }

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_filled;
    std::deque<Item> m_items;
    std::deque<PackageSlice> m_spent;
    bool m_closed = false;
};

PackageFeed::PackageFeed(PackageTexts texts, QString storeId, bool restore, BulkHelpers &helpers)
    : m_texts(std::move(texts))
    , m_storeId(storeId.toStdString())
    , m_restore(restore)
    , m_helpers(helpers)
    , m_queue(std::make_unique<Queue>())
{
    m_reader = std::make_unique<PackageReader>(m_texts.open(0));
    m_open = 0;
}

PackageFeed::~PackageFeed()
{
    m_queue->close();
    if (m_walking.valid())
        m_walking.wait();
    m_helpers.waitForIdle();
    m_reader.reset();
    if (m_open)
        m_texts.close(*m_open);
}

bool PackageFeed::namesIds() const { return m_reader->namesIds(); }

void PackageFeed::start(std::size_t recordsPerSlice)
{
    auto walk = std::make_shared<std::packaged_task<void()>>([this, recordsPerSlice] { read(recordsPerSlice); });
    m_walking = walk->get_future();
    m_helpers.run([walk] { (*walk)(); });
}

std::optional<PackageSlice> PackageFeed::next()
{
    Queue::Item item = m_queue->take();
    if (auto *failure = std::get_if<std::exception_ptr>(&item))
        std::rethrow_exception(*failure);
    auto *slice = std::get_if<PackageSlice>(&item);
    if (!slice)
        return std::nullopt;
    m_numbers.add(slice->numbers);
    return std::move(*slice);
}

void PackageFeed::dispose(PackageSlice slice) { m_queue->giveBack(std::move(slice)); }

void PackageFeed::read(std::size_t recordsPerSlice)
{
    try {
        for (std::size_t part = 0; part < m_texts.count; ++part) {
            readPart(part);
            if (!readMembers(part, recordsPerSlice))
                return;
        }
        m_queue->put(std::monostate());
    } catch (...) {
        m_queue->put(std::current_exception());
    }
}

// The part's outline, the part before it let go.
void PackageFeed::readPart(std::size_t part)
{
    if (m_open != part) {
        m_reader.reset();
        if (m_open)
            m_texts.close(*std::exchange(m_open, std::nullopt));
        m_reader = std::make_unique<PackageReader>(m_texts.open(part));
        m_open = part;
    }
    if (!m_reader->read())
        throw Refusal("Das Datenpaket ist kein gültiges JSON-Objekt.");
}

bool PackageFeed::readMembers(std::size_t part, std::size_t recordsPerSlice)
{
    for (std::size_t member = 0; member < m_reader->members().size(); ++member) {
        const PackageReader::Member &family = m_reader->members()[member];
        PackageSlice head{part, member, family.key, family.isList, m_read[family.key], {}, std::nullopt, {}};
        const Collection *schema = familySchema(family.key);
        if (family.key == kSettingsMember) {
            head.settings = parsedMember(family.key, [&] { return m_reader->value(member); });
        } else if (family.isList && schema && family.records > 0) {
            for (std::size_t from = 0; from < family.records; from += recordsPerSlice) {
                PackageSlice slice{part, member,       family.key, family.isList, head.before + qint64(from),
                                   {},   std::nullopt, {}};
                m_queue->freeSpent();
                if (!m_queue->put(madeSlice(std::move(slice), m_reader->recordsText(member, from, recordsPerSlice),
                                            *schema, m_storeId, m_restore)))
                    return false;
            }
            m_read[family.key] += qint64(family.records);
            continue;
        }
        // A family no package holds, or one that is no list, is the writer's to refuse; an empty one is still
        // named in its answer.
        if (!m_queue->put(std::move(head)))
            return false;
    }
    return true;
}

} // namespace corvalind::server
