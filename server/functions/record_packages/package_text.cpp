#include "server/functions/record_packages/package_text.h"

#include "server/http/json_input.h"

#include <QThread>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvalind::server {

struct PackageSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The package's shape found without reading its values: each member's key and value, and for a list the span of
// each record. It only finds where things are; the parser still reads, and checks, every character.
class PackageOutline
{
public:
    struct Member
    {
        PackageSpan key;
        PackageSpan value;
        std::vector<PackageSpan> records; // when the value is a list
    };

    explicit PackageOutline(QByteArrayView text)
        : m_text(text)
    { }

    // False when the text is not shaped as an object of members.
    bool read()
    {
        qsizetype at = space(0);
        if (!is(at, '{'))
            return false;
        at = space(at + 1);
        if (is(at, '}'))
            return space(at + 1) == m_text.size();
        for (;;) {
            Member member;
            member.key = {at, stringEnd(at)};
            if (member.key.end < 0)
                return false;
            at = space(member.key.end);
            if (!is(at, ':'))
                return false;
            at = space(at + 1);
            member.value.begin = at;
            at = is(at, '[') ? list(at, member) : valueEnd(at);
            if (at < 0)
                return false;
            member.value.end = at;
            m_members.push_back(std::move(member));
            at = space(at);
            if (is(at, '}'))
                return space(at + 1) == m_text.size();
            if (!is(at, ','))
                return false;
            at = space(at + 1);
        }
    }

    const std::vector<Member> &members() const { return m_members; }

private:
    bool is(qsizetype at, char c) const { return at >= 0 && at < m_text.size() && m_text[at] == c; }

    qsizetype space(qsizetype at) const
    {
        while (at < m_text.size() &&
               (m_text[at] == ' ' || m_text[at] == '\n' || m_text[at] == '\r' || m_text[at] == '\t'))
            ++at;
        return at;
    }

    // The end of the string starting at `at`, -1 when there is none.
    qsizetype stringEnd(qsizetype at) const
    {
        if (!is(at, '"'))
            return -1;
        for (++at; at < m_text.size(); ++at) {
            if (m_text[at] == '\\')
                ++at;
            else if (m_text[at] == '"')
                return at + 1;
        }
        return -1;
    }

    // The end of the value starting at `at`, -1 when its brackets or strings do not close.
    qsizetype valueEnd(qsizetype at) const
    {
        if (is(at, '"'))
            return stringEnd(at);
        if (!is(at, '{') && !is(at, '[')) {
            while (at < m_text.size() && std::string_view(",]} \n\r\t").find(m_text[at]) == std::string_view::npos)
                ++at;
            return at;
        }
        int depth = 0;
        for (; at < m_text.size(); ++at) {
            const char c = m_text[at];
            if (c == '"') {
                at = stringEnd(at);
                if (at < 0)
                    return -1;
                --at;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return at + 1;
            }
        }
        return -1;
    }

    qsizetype list(qsizetype at, Member &member) const
    {
        at = space(at + 1);
        if (is(at, ']'))
            return at + 1;
        for (;;) {
            const qsizetype end = valueEnd(at);
            if (end < 0)
                return -1;
            member.records.push_back({at, end});
            at = space(end);
            if (is(at, ']'))
                return at + 1;
            if (!is(at, ','))
                return -1;
            at = space(at + 1);
        }
    }

    QByteArrayView m_text;
    std::vector<Member> m_members;
};

namespace {

// Below this many records a list is read in one go: threads cost more than they save.
constexpr std::size_t kRecordsPerSlice = 1000;
constexpr int kMostSlices = 4;

// Uploaded text: read with the depth bound of every outside input. Discarded when it is not JSON.
Json parseBounded(QByteArrayView text)
{
    std::optional<Json> value = parseUntrustedJson(text);
    return value ? *std::move(value) : Json(Json::value_t::discarded);
}

Json parseSpan(QByteArrayView text, PackageSpan span)
{
    return parseBounded(text.sliced(span.begin, span.end - span.begin));
}

// The text of the records from `first` to `last` as one list.
std::string recordsListText(QByteArrayView text, PackageSpan first, PackageSpan last)
{
    std::string slice;
    slice.reserve(std::size_t(last.end - first.begin + 2));
    slice += '[';
    slice.append(text.data() + first.begin, std::size_t(last.end - first.begin));
    slice += ']';
    return slice;
}

Json parseListText(const std::string &list)
{
    return parseBounded(QByteArrayView(list.data(), qsizetype(list.size())));
}

// Builds a list of records without the backend's own keys of each record ("$…" but "$id" and the times), which every
// write drops: a record exported by the server carries its permissions and collection, a good part of its text. Their
// values are still read and checked to the same depth bound, only never built.
class RecordsBuilder : public DepthLimitedBuilder
{
    using Base = DepthLimitedBuilder;

public:
    using Base::Base;

    bool key(std::string &name)
    {
        if (m_skipping)
            return true;
        if (depth() == kInRecord && name.starts_with('$') && name != "$id" && name != "$createdAt" &&
            name != "$updatedAt") {
            m_skipping = true;
            return true;
        }
        return Base::key(name);
    }
    bool null() { return m_skipping ? skipScalar() : Base::null(); }
    bool boolean(bool value) { return m_skipping ? skipScalar() : Base::boolean(value); }
    bool number_integer(Json::number_integer_t value)
    {
        return m_skipping ? skipScalar() : Base::number_integer(value);
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return m_skipping ? skipScalar() : Base::number_unsigned(value);
    }
    bool number_float(Json::number_float_t value, const std::string &text)
    {
        return m_skipping ? skipScalar() : Base::number_float(value, text);
    }
    bool string(std::string &value) { return m_skipping ? skipScalar() : Base::string(value); }
    bool binary(Json::binary_t &value) { return m_skipping ? skipScalar() : Base::binary(value); }
    bool start_object(std::size_t size) { return m_skipping ? skipEnter() : Base::start_object(size); }
    bool end_object() { return m_skipping ? skipLeave() : Base::end_object(); }
    bool start_array(std::size_t size) { return m_skipping ? skipEnter() : Base::start_array(size); }
    bool end_array() { return m_skipping ? skipLeave() : Base::end_array(); }

private:
    // Inside the list and one of its records.
    static constexpr int kInRecord = 2;

    // The skipped value ends with a scalar of its own or with the container it opened.
    bool skipScalar()
    {
        m_skipping = m_opened > 0;
        return true;
    }
    bool skipEnter() { return depth() + ++m_opened <= maxDepth(); }
    bool skipLeave()
    {
        m_skipping = --m_opened > 0;
        return true;
    }

    bool m_skipping = false;
    int m_opened = 0; // containers open inside the skipped value
};

// The records from `first` to `last` as one list.
Json parseRecords(QByteArrayView text, PackageSpan first, PackageSpan last)
{
    return parseListText(recordsListText(text, first, last));
}

std::optional<Json> parseList(QByteArrayView text, const std::vector<PackageSpan> &records)
{
    const std::size_t slices = std::clamp<std::size_t>(records.size() / kRecordsPerSlice, 1,
                                                       std::size_t(std::min(QThread::idealThreadCount(), kMostSlices)));
    const std::size_t perSlice = (records.size() + slices - 1) / slices;
    std::vector<std::future<Json>> later;
    for (std::size_t from = perSlice; from < records.size(); from += perSlice) {
        const std::size_t to = std::min(from + perSlice, records.size()) - 1;
        later.push_back(std::async(std::launch::async, parseRecords, text, records[from], records[to]));
    }
    Json list = parseRecords(text, records.front(), records[std::min(perSlice, records.size()) - 1]);
    bool whole = !list.is_discarded();
    if (whole)
        list.get_ref<Json::array_t &>().reserve(records.size());
    for (std::future<Json> &slice : later) {
        Json part = slice.get();
        whole = whole && !part.is_discarded();
        if (!whole)
            continue;
        for (Json &record : part)
            list.push_back(std::move(record));
    }
    return whole ? std::optional<Json>(std::move(list)) : std::nullopt;
}

} // namespace

std::optional<Json> parsePackageText(QByteArrayView text)
{
    PackageOutline outline(text);
    if (!outline.read()) {
        std::optional<Json> whole = parseUntrustedJson(text);
        return whole && whole->is_object() ? whole : std::nullopt;
    }
    Json package = Json::object();
    for (const PackageOutline::Member &member : outline.members()) {
        Json key = parseSpan(text, member.key);
        std::optional<Json> value = member.records.size() >= 2 * kRecordsPerSlice
            ? parseList(text, member.records)
            : std::optional<Json>(parseSpan(text, member.value));
        if (key.is_discarded() || !value || value->is_discarded())
            return std::nullopt;
        package[key.get<std::string>()] = *std::move(value);
    }
    return package;
}

PackageReader::PackageReader(QByteArrayView text)
    : m_text(text)
    , m_outline(std::make_unique<PackageOutline>(text))
{ }

PackageReader::~PackageReader() = default;

bool PackageReader::read()
{
    if (!m_outline->read())
        return false;
    for (const PackageOutline::Member &member : m_outline->members()) {
        const Json key = parseSpan(m_text, member.key);
        if (!key.is_string())
            return false;
        const bool list = m_text[member.value.begin] == '[';
        m_members.push_back({key.get<std::string>(), list, list ? member.records.size() : 0});
    }
    return true;
}

Json PackageReader::value(std::size_t member) const
{
    Json value = parseSpan(m_text, m_outline->members().at(member).value);
    if (value.is_discarded())
        throw std::invalid_argument("no JSON value");
    return value;
}

Json PackageReader::records(std::size_t member, std::size_t from, std::size_t count) const
{
    return parseRecords(recordsText(member, from, count));
}

std::string PackageReader::recordsText(std::size_t member, std::size_t from, std::size_t count) const
{
    const std::vector<PackageSpan> &records = m_outline->members().at(member).records;
    const std::size_t to = std::min(records.size(), from + count);
    if (from >= to)
        return "[]";
    return recordsListText(m_text, records[from], records[to - 1]);
}

Json PackageReader::parseRecords(const std::string &text)
{
    Json slice;
    RecordsBuilder builder(slice, kMaxJsonDepth);
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                          true, false);
    if (!complete || builder.is_errored())
        throw std::invalid_argument("no JSON value");
    return slice;
}

bool PackageReader::namesIds() const
{
    // "$id" followed by a colon is a key: inside a string its quotes would be escaped.
    const std::string_view text(m_text.data(), std::size_t(m_text.size()));
    constexpr std::string_view kIdKey = "\"$id\"";
    for (std::size_t at = text.find(kIdKey); at != std::string_view::npos; at = text.find(kIdKey, at + 1)) {
        std::size_t after = at + kIdKey.size();
        while (after < text.size() && std::string_view(" \n\r\t").find(text[after]) != std::string_view::npos)
            ++after;
        if (after < text.size() && text[after] == ':')
            return true;
    }
    return false;
}

} // namespace corvalind::server
