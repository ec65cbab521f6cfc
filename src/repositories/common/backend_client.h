#pragma once

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The one backend client of the run, made on first use with the installation's settings. Repositories
// are cheap objects built over it wherever they are needed.
appwrite::Client &backendClient();

// Hands the run a client made elsewhere (the start-up, a test); nullptr returns to the client made on
// first use. The caller keeps ownership and must keep the client alive while repositories use it.
void setBackendClient(appwrite::Client *client);

} // namespace corvalind
