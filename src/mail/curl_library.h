#pragma once

#include <QString>

#include <curl/curl.h>

namespace corvalind::mail {

// The curl functions the SMTP transport calls, resolved from libcurl at run time. Only the declarations come
// from <curl/curl.h>: nothing links libcurl, so a start that sends no mail never loads it and the twenty-odd
// libraries it pulls in.
struct CurlFunctions
{
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_mime_init) mimeInit = nullptr;
    decltype(&::curl_mime_free) mimeFree = nullptr;
    decltype(&::curl_mime_addpart) mimeAddpart = nullptr;
    decltype(&::curl_mime_data) mimeData = nullptr;
    decltype(&::curl_mime_type) mimeType = nullptr;
    decltype(&::curl_mime_encoder) mimeEncoder = nullptr;
    decltype(&::curl_mime_filename) mimeFilename = nullptr;
    decltype(&::curl_mime_headers) mimeHeaders = nullptr;
    decltype(&::curl_mime_subparts) mimeSubparts = nullptr;
};

// Opens the library `name` (a base name the loader searches for, such as "curl", or a path) in major version
// `version` and resolves every function above. The library stays loaded for the life of the process. Throws
// MailError(MailFailure::mailLibrary) with the loader's reason as its detail when the library or a function is
// missing.
CurlFunctions openCurl(const QString &name, int version);

// The transport's libcurl: opened and globally initialised by the first caller, whichever thread that is; every
// later call answers the same functions at once. A failed opening throws as openCurl() does (and is logged);
// the next send tries again.
const CurlFunctions &curl();

// Makes the following sends use another library (opened, when new, as the system's is); for tests.
void setCurlLibraryName(const QString &name);

} // namespace corvalind::mail
