#pragma once

#include "core/utils/json.h"
#include "server/schema/project_schema.h"

#include <QByteArray>

#include <array>

namespace corvalind::bench {

// The jobs collection and the project of the server's schema.
inline constexpr const char *kJobsCollection = "649f2f6c29dfd528f502";
inline constexpr const char *kProject = "92c4f22ef12009688257";

// A job with every key of the collection filled the way a busy shop fills them: about 1.6 KB of JSON.
Json fullJob(const server::Collection &collection, int i);

// The job list's pages: the open jobs, those of one status (a fifth of them), those found by one word typed into
// its search: a customer's name an eighth of the jobs hold, or a piece of a job's number that few hold; and those
// whose device the search method finds by a word of its name (a seventh of them).
enum class JobListPage { Open, OneStatus, SearchName, SearchNumber, SearchDevice };
inline constexpr int kJobListStatuses = 5;
// The keys the job list looks for a word in.
inline constexpr std::array<const char *, 6> kJobListSearchKeys{"number",   "modell", "storage",
                                                                "customer", "status", "imei"};
inline bool isSearch(JobListPage page) { return page == JobListPage::SearchName || page == JobListPage::SearchNumber; }
// The word a search page looks for.
inline const char *jobListWord(JobListPage page) { return page == JobListPage::SearchName ? "schmidt" : "1234"; }
// A full job of one of kJobListStatuses statuses ("s0" …), as the pages' jobs are.
Json jobListJob(const server::Collection &collection, int i);
// The query string of the page's first 25 jobs, as the application asks for it.
QByteArray jobListQuery(JobListPage page);

} // namespace corvalind::bench
