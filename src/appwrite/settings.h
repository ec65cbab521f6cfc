#pragma once

#include <QString>

namespace corvalind::appwrite {

// Where the backend lives and which project to use. The defaults reach the local server of
// the installation; a shop on a hosted backend sets its own endpoint in its config folder.
struct ClientSettings
{
    static constexpr int kDefaultLocalPort = 8080;

    static QString defaultEndpoint();
    static QString defaultProjectId();

    QString endpoint = defaultEndpoint();
    QString projectId = defaultProjectId();
    // Where the session credential is kept between runs (owner-only file); empty keeps it in memory only.
    QString sessionFile;
    // A server program's key (sent as X-Appwrite-Key); empty for the application, which signs in instead.
    // Read from the program's own key file, never written anywhere.
    QString apiKey;
};

} // namespace corvalind::appwrite
