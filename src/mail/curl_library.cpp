/*
 * Loads libcurl at run time and keeps one table of function pointers for each library name. curl()
 * looks up the current name under a mutex; on a miss it opens the library, resolves the symbols,
 * runs curl's global initialisation and stores the table. A failure leaves as a MailError with
 * nothing stored, so the next call starts over. setCurlLibraryName() only changes which name the
 * next lookup uses.
 */
#include "mail/curl_library.h"

#include "core/logger.h"
#include "mail/mail_error.h"

#include <QLibrary>

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace corvalind::mail {

namespace {

constexpr int kCurlVersion = 4;

struct LoadedCurl
{
    std::mutex mutex;
    QString name = u"curl"_s;
    // Each library opened so far by its name, initialised once. Never erased: the references handed out stay
    // valid while transfers run.
    std::map<QString, CurlFunctions> opened;
};

LoadedCurl &loadedCurl()
{
    // A function-local static is initialised exactly once, even when several threads arrive here
    // first together.
    static LoadedCurl loaded;
    return loaded;
}

[[noreturn]] void failToOpen(const QString &detail)
{
    throw MailError(MailFailure::mailLibrary, mailFailureText(MailFailure::mailLibrary), detail);
}

template <typename Function>
void resolve(QLibrary &library, Function &function, const char *symbol)
{
    // The pointer type is deduced from the field, so the compiler cannot notice a symbol name
    // paired with the wrong field; keep the pairs in openCurl() matched.
    function = reinterpret_cast<Function>(library.resolve(symbol));
    if (!function)
        failToOpen(u"%1 fehlt in %2"_s.arg(QLatin1StringView(symbol), library.fileName()));
}

CurlFunctions openAndInitialise(const QString &name)
{
    CurlFunctions functions = openCurl(name, kCurlVersion);
    // Has to succeed before the table is used for transfers. It runs while curl() holds its lock,
    // so two threads cannot initialise at the same time.
    const CURLcode code = functions.globalInit(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        failToOpen(u"curl_global_init: "_s + QString::fromUtf8(functions.easyStrerror(code)));
    return functions;
}

} // namespace

CurlFunctions openCurl(const QString &name, int version)
{
    // The object may go; the library stays loaded (QLibrary unloads only when asked), as curl's global state and
    // its TLS library must outlive every transfer.
    QLibrary library(name, version);
    if (!library.load())
        failToOpen(library.errorString());
    CurlFunctions f;
    resolve(library, f.globalInit, "curl_global_init");
    resolve(library, f.easyInit, "curl_easy_init");
    resolve(library, f.easySetopt, "curl_easy_setopt");
    resolve(library, f.easyPerform, "curl_easy_perform");
    resolve(library, f.easyGetinfo, "curl_easy_getinfo");
    resolve(library, f.easyStrerror, "curl_easy_strerror");
    resolve(library, f.easyCleanup, "curl_easy_cleanup");
    resolve(library, f.slistAppend, "curl_slist_append");
    resolve(library, f.slistFreeAll, "curl_slist_free_all");
    resolve(library, f.mimeInit, "curl_mime_init");
    resolve(library, f.mimeFree, "curl_mime_free");
    resolve(library, f.mimeAddpart, "curl_mime_addpart");
    resolve(library, f.mimeData, "curl_mime_data");
    resolve(library, f.mimeType, "curl_mime_type");
    resolve(library, f.mimeEncoder, "curl_mime_encoder");
    resolve(library, f.mimeFilename, "curl_mime_filename");
    resolve(library, f.mimeHeaders, "curl_mime_headers");
    resolve(library, f.mimeSubparts, "curl_mime_subparts");
    return f;
}

const CurlFunctions &curl()
{
    LoadedCurl &loaded = loadedCurl();
    // Held during the whole opening: a second thread waits and then finds the finished entry
    // instead of loading again.
    const std::lock_guard lock(loaded.mutex);
    auto found = loaded.opened.find(loaded.name);
    if (found == loaded.opened.end()) {
        try {
            // The argument is evaluated before emplace() inserts, so an exception leaves the map
            // unchanged.
            found = loaded.opened.emplace(loaded.name, openAndInitialise(loaded.name)).first;
        } catch (const MailError &error) {
            logger().error(u"Die Mail-Bibliothek konnte nicht geladen werden: "_s + error.detail());
            throw;
        }
    }
    // Inserting into a std::map does not move its existing entries, so the reference stays usable
    // after the lock is released.
    return found->second;
}

void setCurlLibraryName(const QString &name)
{
    // The name is not tried here; a library that cannot be opened shows up at the next curl()
    // call.
    LoadedCurl &loaded = loadedCurl();
    const std::lock_guard lock(loaded.mutex);
    loaded.name = name;
}

} // namespace corvalind::mail
