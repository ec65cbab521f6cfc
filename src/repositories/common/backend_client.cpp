/*
 * Hands out the installed client or else its own; the choice is made again on each call, so
 * references taken before setBackendClient() still point to the earlier client.
 */
#include "repositories/common/backend_client.h"

#include "appwrite/client.h"

#include <memory>

namespace corvalind {

namespace {
appwrite::Client *&installed()
{
    static appwrite::Client *client = nullptr;
    return client;
}
} // namespace

appwrite::Client &backendClient()
{
    if (appwrite::Client *client = installed())
        return *client;
    static const std::unique_ptr<appwrite::Client> ownClient = std::make_unique<appwrite::Client>();
    return *ownClient;
}

void setBackendClient(appwrite::Client *client) { installed() = client; }

} // namespace corvalind
