/*
 * Makes the jobs and the query strings for benchmarks of the job list. A job depends only on the
 * collection's attributes and on its index, so stores seeded alike hold the same values. The query
 * string joins paging, order and the open-jobs condition with the filter of the page, and the
 * filters ask for values that the jobs are made to hold.
 */
#include "job_documents.h"

#include <optional>
#include <vector>

namespace corvalind::bench {

// A job with every key of the collection filled the way a busy shop fills them: about 1.6 KB of JSON.
Json fullJob(const server::Collection &collection, int i)
{
    // The remainders taken below (7, 8 and 3) are the lengths of these arrays; shortening an array
    // without its remainder would read past its end.
    static const char *models[] = {"iPhone 12",     "Galaxy S21", "Pixel 7", "iPhone SE",
                                   "Redmi Note 11", "Moto G",     "iPad Air"};
    static const char *names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    static const char *statuses[] = {"Angenommen", "In Reparatur", "Abholbereit"};
    Json data = Json::object();
    for (const auto &attribute : collection.attributes) {
        const std::string filler = attribute.key + " " + std::to_string(i % 977);
        Json value;
        switch (attribute.type) {
        case server::AttributeType::String:
            value = filler;
            break;
        case server::AttributeType::Integer:
            value = i % 9999;
            break;
        case server::AttributeType::Double:
            value = double(i % 500) / 4;
            break;
        case server::AttributeType::Boolean:
            value = i % 4 == 0;
            break;
        case server::AttributeType::Datetime:
            value = "2024-10-17T08:00:00.000+00:00";
            break;
        case server::AttributeType::Map:
            value = Json{{"key", filler}};
            break;
        }
        data[attribute.key] = attribute.array ? Json::array({value, value}) : value;
    }
    const Json customer{{"firstName", "Kim"}, {"lastName", names[i % 8]}, {"$id", "c" + std::to_string(i % 5000)}};
    // These six keys replace the loop's fillers, so they have to come after it. Job 10 gets the
    // number 120010, model 3 (10 / 3 = 3, iPhone SE), status 1 (In Reparatur) and the customer
    // Schneider, kept as JSON text rather than as a nested object.
    data["number"] = std::to_string(120000 + i);
    data["modell"] = models[(i / 3) % 7];
    data["storage"] = "Fach " + std::to_string(i % 40);
    data["customer"] = dumpJson(customer).toStdString();
    data["status"] = statuses[i % 3];
    data["imei"] = std::to_string(350000000000000LL + i * 7919LL);
    return data;
}

Json jobListJob(const server::Collection &collection, int i)
{
    // statusID runs independently of the status text, which follows i % 3: job 7 gets s2, the one
    // the OneStatus page asks for.
    Json job = fullJob(collection, i);
    job["statusID"] = "s" + std::to_string(i % kJobListStatuses);
    return job;
}

namespace {

// The filter a page adds to the open jobs; none for the open jobs alone.
std::optional<Json> pageFilter(JobListPage page)
{
    if (page == JobListPage::OneStatus)
        return Json{{"method", "equal"}, {"attribute", "statusID"}, {"values", {"s2"}}};
    if (page == JobListPage::SearchDevice)
        return Json{{"method", "search"}, {"attribute", "modell"}, {"values", {"Pixel"}}};
    if (!isSearch(page))
        return std::nullopt;
    // One contains query per search key, joined by or: a single key holding the word is enough, so
    // 1234 can also find a job through its imei.
    Json alternatives = Json::array();
    for (const char *key : kJobListSearchKeys)
        alternatives.push_back(Json{{"method", "contains"}, {"attribute", key}, {"values", {jobListWord(page)}}});
    return Json{{"method", "or"}, {"values", alternatives}};
}

} // namespace

QByteArray jobListQuery(JobListPage page)
{
    // A job with no value for archived counts as open, the same as one with false.
    std::vector<Json> queries{Json{{"method", "limit"}, {"values", {25}}}, Json{{"method", "offset"}, {"values", {0}}},
                              Json{{"method", "orderDesc"}, {"attribute", "number"}},
                              Json{{"method", "or"},
                                   {"values",
                                    {Json{{"method", "equal"}, {"attribute", "archived"}, {"values", {false}}},
                                     Json{{"method", "isNull"}, {"attribute", "archived"}}}}}};
    if (const std::optional<Json> filter = pageFilter(page))
        queries.push_back(*filter);
    QByteArray text;
    // The brackets around the index and the JSON of each query are percent-encoded here, so the
    // text goes into a URL as it stands; encoding it again would turn each % into %25.
    for (std::size_t i = 0; i < queries.size(); ++i)
        text += (i == 0 ? "?" : "&") + QByteArray("queries%5B") + QByteArray::number(qulonglong(i)) +
            "%5D=" + dumpJson(queries[i]).toPercentEncoding();
    return text;
}

} // namespace corvalind::bench
