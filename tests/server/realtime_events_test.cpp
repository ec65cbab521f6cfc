/*
 * Exercises what a websocket client gets from the server when documents, executions and sessions
 * change: the event names and channels in each frame, who receives it, and when a connection is
 * refused or dropped. Most tests open their sockets first, cause the change over HTTP as the
 * shop's owner, and then read frames, because a subscription misses whatever happened before it
 * was opened. Delivery is checked with nextOfType, silence with drain, usually after another
 * socket has already received its event. The two tests of event names need no server, and the
 * rollback test calls the backend directly to control the transaction.
 */
#include "realtime_shop.h"

#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "server/functions/project_functions.h"
#include "server/realtime/event_names.h"
#include "server/server_app.h"
#include "server/storage/document_store.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// The channel, the HTTP path and the expected event names are all built from this one id, so they
// refer to the same collection.
constexpr const char *kConditionsCollection = backend_ids::collection::kConditions;

// The server, shop, HTTP client and owner session come from the base fixture. The createCondition
// declared here hides the base's version, which returns nothing, because tests in this file need
// the created document.
class RealtimeTest : public RealtimeShopTest
{
protected:
    // Same segments as documentsPath, joined by dots and without a leading one. For database D and
    // collection C it gives databases.D.collections.C.documents; appending a dot and a document id
    // gives the channel of that single document.
    QString collectionChannel() const
    {
        return QStringLiteral("databases.%1.collections.%2.documents")
            .arg(m_shop.databaseId, QLatin1String(kConditionsCollection));
    }
    QString documentsPath() const
    {
        return QStringLiteral("/databases/%1/collections/%2/documents")
            .arg(m_shop.databaseId, QLatin1String(kConditionsCollection));
    }

    // Connects and consumes the "connected" frame, so the first frame a test reads is a reaction
    // to something the test did. An empty session sends no header and leaves the connection a
    // guest's. Tests that examine the first frame itself must construct RealtimeSocket directly.
    std::unique_ptr<RealtimeSocket> open(const QStringList &channels, const QString &session)
    {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // The header's value is a JSON object with one entry, keyed by "a_session_" plus the
        // project id, holding the session.
        if (!session.isEmpty())
            headers.emplace_back(
                "X-Fallback-Cookies",
                dumpJson(Json{{"a_session_" + m_server.projectId().toStdString(), session.toStdString()}}));
        auto socket = std::make_unique<RealtimeSocket>(
            m_server.endpoint(), RealtimeSocket::channelsQuery(m_server.projectId(), channels), headers);
        const Json connected = socket->next();
        EXPECT_EQ(connected.value("type", std::string()), "connected") << connected.dump();
        return socket;
    }

    // Creates the document as the owner and returns the reply body, which tests compare with event
    // payloads or search for the new id. The failure check is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    Json createCondition(const std::string &name)
    {
        const RawReply reply = m_http.call(
            "POST", documentsPath(), m_owner,
            Json{{"documentId", "unique()"},
                 {"data", {{"index", 1}, {"name", name}, {"storeID", m_shop.storeId.toStdString()}}}});
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return reply.json();
    }
};

// JSON arrays compare element by element, so a check through this helper also fixes the order of
// the names, not just their presence.
Json namesJson(const QStringList &names) { return toJson(names); }

// The count follows from the wildcards: a collection contributes five names (document with action,
// document, any document with action, any document, the collection itself). Taken for C and for *
// that is ten, plus one for the database makes eleven, and repeating it with the database as *
// gives twenty-two.
TEST(RealtimeEventNames, DocumentChangeHasTheTwentyTwoNames)
{
    const QStringList names = server::documentEventNames(QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("X"),
                                                         QStringLiteral("create"));
    // Order is part of the expectation: the first entry is the fully specific name ending in the
    // action, which a later test relies on when it reads only events[0].
    const Json expected = Json::array({"databases.D.collections.C.documents.X.create",
                                       "databases.D.collections.C.documents.X",
                                       "databases.D.collections.C.documents.*.create",
                                       "databases.D.collections.C.documents.*",
                                       "databases.D.collections.C",
                                       "databases.D.collections.*.documents.X.create",
                                       "databases.D.collections.*.documents.X",
                                       "databases.D.collections.*.documents.*.create",
                                       "databases.D.collections.*.documents.*",
                                       "databases.D.collections.*",
                                       "databases.D",
                                       "databases.*.collections.C.documents.X.create",
                                       "databases.*.collections.C.documents.X",
                                       "databases.*.collections.C.documents.*.create",
                                       "databases.*.collections.C.documents.*",
                                       "databases.*.collections.C",
                                       "databases.*.collections.*.documents.X.create",
                                       "databases.*.collections.*.documents.X",
                                       "databases.*.collections.*.documents.*.create",
                                       "databases.*.collections.*.documents.*",
                                       "databases.*.collections.*",
                                       "databases.*"});
    EXPECT_EQ(toJson(names), expected);
}

// These paths have one level fewer than documents: five names for the concrete parent and five
// with the parent as *, hence ten.
TEST(RealtimeEventNames, ExecutionAndSessionChangesHaveTheirTenNames)
{
    struct Case
    {
        const char *name;
        QStringList actual;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"execution",
         server::executionEventNames(QStringLiteral("F"), QStringLiteral("E"), QStringLiteral("update")),
         {"functions.F.executions.E.update", "functions.F.executions.E", "functions.F.executions.*.update",
          "functions.F.executions.*", "functions.F", "functions.*.executions.E.update", "functions.*.executions.E",
          "functions.*.executions.*.update", "functions.*.executions.*", "functions.*"}},
        {"session",
         server::sessionEventNames(QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("create")),
         {"users.U.sessions.S.create", "users.U.sessions.S", "users.U.sessions.*.create", "users.U.sessions.*",
          "users.U", "users.*.sessions.S.create", "users.*.sessions.S", "users.*.sessions.*.create",
          "users.*.sessions.*", "users.*"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toJson(c.actual), Json(c.expected)) << c.name;
}

// A session may arrive as a normal cookie or inside the JSON of X-Fallback-Cookies, and both must
// resolve to the same user. The sockets are built directly here because open would swallow the
// frame under test.
TEST_F(RealtimeTest, ConnectedFrameNamesChannelsAndUserForEachCarrier)
{
    const QStringList channels{collectionChannel(), QStringLiteral("account")};
    const QByteArray cookieName = "a_session_" + m_server.projectId().toUtf8();
    // Both entries carry the same cookie name and the same owner session; only the header and its
    // encoding differ.
    const std::vector<std::pair<QByteArray, QByteArray>> carriers[] = {
        {{"Cookie", cookieName + "=" + m_owner.toUtf8()}},
        {{"X-Fallback-Cookies", "{\"" + cookieName + "\":\"" + m_owner.toUtf8() + "\"}"}},
    };
    for (const auto &carrier : carriers) {
        SCOPED_TRACE(carrier.front().first.toStdString());
        RealtimeSocket socket(m_server.endpoint(), RealtimeSocket::channelsQuery(m_server.projectId(), channels),
                              carrier);
        const Json connected = socket.next();
        EXPECT_EQ(connected["type"], "connected");
        EXPECT_EQ(connected["data"]["channels"], namesJson(channels));
        EXPECT_EQ(connected["data"]["user"]["$id"], m_shop.ownerUserId.toStdString());
    }
    // Without a carrier the connection is a guest's until it authenticates.
    auto socket = open(channels, {});
    // A rejected session must not close the connection, since the next message authenticates on
    // this same socket.
    socket->send(Json{{"type", "authentication"}, {"data", {{"session", "bm9uc2Vuc2U="}}}});
    EXPECT_EQ(socket->next(),
              Json::parse(R"({"type":"error","data":{"code":1003,"message":"Session is not valid."}})"));
    socket->send(Json{{"type", "authentication"}, {"data", {{"session", m_owner.toStdString()}}}});
    const Json response = socket->next();
    EXPECT_EQ(response["type"], "response");
    EXPECT_EQ(response["data"]["to"], "authentication");
    EXPECT_EQ(response["data"]["success"], true);
    EXPECT_EQ(response["data"]["user"]["$id"], m_shop.ownerUserId.toStdString());
    // The channels were subscribed while the connection was still a guest's. Receiving this event
    // shows that a later authentication applies to the existing subscription, without
    // reconnecting.
    createCondition("Kratzer");
    EXPECT_EQ(socket->nextOfType("event")["data"]["payload"]["name"], "Kratzer");
}

// A refused client gets one error frame that explains the reason and is then closed. The code
// appears twice: 1008 in the frame's data and the same policy violation as the websocket close
// code.
TEST_F(RealtimeTest, RefusedConnectionsGetPolicyViolation)
{
    // Each query leaves one requirement unmet: a valid project without channels, channels with an
    // unknown project, and channels with no project at all. The last two share one message.
    struct Case
    {
        const char *name;
        QString query;
        const char *message;
    } cases[] = {
        {"no channels", QStringLiteral("?project=") + m_server.projectId(), "Missing channels"},
        {"unknown project", RealtimeSocket::channelsQuery(QStringLiteral("unbekannt"), {QStringLiteral("documents")}),
         "Missing or unknown project ID"},
        {"no project", QStringLiteral("?channels%5B%5D=documents"), "Missing or unknown project ID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeSocket socket(m_server.endpoint(), c.query);
        EXPECT_EQ(socket.next(), Json({{"type", "error"}, {"data", {{"code", 1008}, {"message", c.message}}}}));
        // The close code is meaningful only once the connection has closed, so the wait comes
        // before it is read.
        EXPECT_TRUE(socket.waitClosed());
        EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
}

TEST_F(RealtimeTest, CreateUpdateDeleteArriveWithTheirNamesAndDocument)
{
    // Opened before the document exists, so this socket sees all three changes.
    auto collection = open({collectionChannel()}, m_owner);
    const Json created = createCondition("Display gebrochen");
    const QString id = QString::fromStdString(created["$id"].get<std::string>());
    // This channel contains the document's id, so it can be opened only after the create and
    // therefore sees just the update and the delete.
    auto single = open({collectionChannel() + u'.' + id}, m_owner);

    // The request sends only the changed name, while the reply holds the resulting document, which
    // is what the update event is expected to carry.
    const RawReply updated = m_http.call("PATCH", documentsPath() + u'/' + id, m_owner,
                                         Json{{"data", {{"name", "Display zersplittert"}}}});
    ASSERT_EQ(updated.status, 200);
    ASSERT_EQ(m_http.call("DELETE", documentsPath() + u'/' + id, m_owner).status, 204);

    struct Expected
    {
        const char *action;
        Json payload;
    };
    // A delete answers 204, so its expected payload is the last known state of the document: the
    // reply to the update.
    const Expected expected[] = {{"create", created}, {"update", updated.json()}, {"delete", updated.json()}};
    // The channel list depends on the document, not on the subscription: the same list is expected
    // for all three actions.
    const QStringList channels = server::documentChannels(m_shop.databaseId, QLatin1String(kConditionsCollection), id);
    for (const auto &e : expected) {
        SCOPED_TRACE(e.action);
        // Frames are read in the order of the changes, so a missing or swapped event shows up as a
        // mismatch in the names.
        const Json event = collection->nextOfType("event");
        EXPECT_EQ(event["data"]["events"],
                  namesJson(server::documentEventNames(m_shop.databaseId, QLatin1String(kConditionsCollection), id,
                                                       QLatin1String(e.action))));
        EXPECT_EQ(event["data"]["channels"], namesJson(channels));
        EXPECT_EQ(event["data"]["payload"], e.payload);
        // The time itself varies from run to run, so it only has to parse as an ISO date.
        EXPECT_TRUE(parseIsoDate(QString::fromStdString(event["data"]["timestamp"].get<std::string>())).has_value());
    }
    // The document's own channel saw its update and delete, not the create that happened before it was opened.
    std::vector<std::string> seen;
    // The first name is the most specific one and ends in the action, so one string per frame is
    // enough to tell which change it was.
    for (const Json &frame : single->drain())
        seen.push_back(frame["data"]["events"][0].get<std::string>());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"databases." + m_shop.databaseId.toStdString() + ".collections." +
                                            kConditionsCollection + ".documents." + id.toStdString() + ".update",
                                        "databases." + m_shop.databaseId.toStdString() + ".collections." +
                                            kConditionsCollection + ".documents." + id.toStdString() + ".delete"}));
}

// Subscribing to a channel does not grant access: the stranger and the guest are accepted on the
// same channel as the member, yet must not receive the document.
TEST_F(RealtimeTest, OnlyReadersOfTheDocumentReceiveIt)
{
    const TestShop other = m_server.createShop(QStringLiteral("Andere"), QStringLiteral("andere@example.com"),
                                               QStringLiteral("geheim-456"));
    auto member = open({collectionChannel()}, m_owner);
    auto stranger = open({collectionChannel(), QStringLiteral("documents")},
                         m_http.signIn(other.ownerEmail, other.ownerPassword));
    auto guest = open({collectionChannel(), QStringLiteral("documents")}, {});
    // The reverse case: this session may read the new document, but its subscription names the
    // other shop's database, so the channel does not match.
    auto otherChannel = open({QStringLiteral("databases.%1.collections.%2.documents")
                                  .arg(other.databaseId, QLatin1String(kConditionsCollection))},
                             m_owner);
    createCondition("Wasserschaden");
    // Waiting for the member's event first shows that the change has been sent out, which gives
    // the empty drains below their meaning.
    EXPECT_EQ(member->nextOfType("event")["data"]["payload"]["name"], "Wasserschaden");
    EXPECT_EQ(stranger->drain(), std::vector<Json>{});
    EXPECT_EQ(guest->drain(), std::vector<Json>{});
    EXPECT_EQ(otherChannel->drain(), std::vector<Json>{});
}

TEST_F(RealtimeTest, PingPongAndBadMessagesKeepTheSocketOpen)
{
    auto socket = open({collectionChannel()}, m_owner);
    socket->send(Json{{"type", "ping"}});
    EXPECT_EQ(socket->next(), Json({{"type", "pong"}}));
    // Three ways to be malformed: not an object, an object without a type, and a type the server
    // does not know. Each gets the error code 1003.
    for (const Json &bad : {Json("kein Objekt"), Json{{"data", 1}}, Json{{"type", "unbekannt"}}}) {
        socket->send(bad);
        const Json error = socket->next();
        EXPECT_EQ(error["type"], "error") << bad.dump();
        EXPECT_EQ(error["data"]["code"], 1003);
    }
    // Nothing may be left over, so each message above was answered by exactly one frame.
    EXPECT_EQ(socket->drain(), std::vector<Json>{});
    EXPECT_TRUE(socket->isOpen());
}

TEST_F(RealtimeTest, SocketOfAnEndedSessionIsDropped)
{
    // A second session of the same user. Ending it must not affect the socket opened with the
    // first one, so the drop is tied to the session and not to the account.
    const QString second = m_http.signIn(m_shop.ownerEmail, m_shop.ownerPassword);
    auto ending = open({collectionChannel()}, second);
    auto staying = open({collectionChannel()}, m_owner);
    ASSERT_EQ(m_http.call("DELETE", QStringLiteral("/account/sessions/current"), second).status, 204);
    // This change comes after the sign-out; the remaining socket must get it and the ended one
    // must not.
    createCondition("Akku schwach");
    EXPECT_EQ(staying->nextOfType("event")["data"]["payload"]["name"], "Akku schwach");
    EXPECT_TRUE(ending->waitClosed());
    // An empty Json means no event frame was found, so the socket was dropped without receiving
    // the document.
    EXPECT_EQ(ending->nextOfType("event", 200), Json());
}

// Runs of a function reach the connections of the user who started them, on "executions", the
// execution's own channel and the function's channel; a colleague of the same m_shop hears nothing.
TEST_F(RealtimeTest, ExecutionEventsReachOnlyTheUserWhoRanIt)
{
    const QString function = QLatin1String(server::functions::kBackOfficeId);
    // Registers a small action that returns an empty list, so a run can complete without any
    // devices. Its name must match the "action" in the request body below.
    m_server.backend().functions().addAction(function, QStringLiteral("loadDevices"),
                                             [](const server::FunctionRequest &, const Json &) {
                                                 return Json{{"devices", Json::array()}};
                                             });
    // The colleague belongs to the same shop, so silence on that socket comes from the rule about
    // who started the run, not from a separation between shops.
    m_server.createStaff(m_shop, QStringLiteral("kollege@example.com"), QStringLiteral("kollege-123"),
                         QStringLiteral("Kai Kollege"), false);
    auto colleague = open({QStringLiteral("executions"), QStringLiteral("functions.") + function},
                          m_http.signIn(QStringLiteral("kollege@example.com"), QStringLiteral("kollege-123")));
    auto executions = open({QStringLiteral("executions")}, m_owner);
    auto byFunction = open({QStringLiteral("functions.") + function}, m_owner);

    // The steps are the event frames expected for one run, in order.
    struct Run
    {
        bool async;
        std::vector<std::pair<const char *, const char *>> steps; // action, status
    };
    // An asynchronous run is announced when queued, when started and when finished. An awaited run
    // yields a single create that already has the status "completed".
    const Run runs[] = {{true, {{"create", "waiting"}, {"update", "processing"}, {"update", "completed"}}},
                        {false, {{"create", "completed"}}}};
    for (const Run &run : runs) {
        SCOPED_TRACE(run.async ? "asynchronous" : "awaited");
        // The body field is a string that contains JSON, not a nested object.
        const RawReply started = m_http.call("POST", QStringLiteral("/functions/%1/executions").arg(function), m_owner,
                                             Json{{"body", R"({"action":"loadDevices"})"}, {"async", run.async}});
        ASSERT_LT(started.status, 300) << started.body.toStdString();
        const QString id = toQString(started.json()["$id"].get<std::string>());
        // Each socket is read to the end of a run before the next run starts, so the frames of the
        // two runs cannot be confused.
        for (auto *socket : {executions.get(), byFunction.get()}) {
            for (const auto &[action, status] : run.steps) {
                const Json event = socket->nextOfType("event");
                EXPECT_EQ(event["data"]["events"],
                          namesJson(server::executionEventNames(function, id, QLatin1String(action))))
                    << action;
                EXPECT_EQ(event["data"]["channels"], namesJson(server::executionChannels(function, id)));
                EXPECT_EQ(event["data"]["payload"]["$id"], id.toStdString());
                EXPECT_EQ(event["data"]["payload"]["status"], status) << action;
            }
        }
    }
    // Checked after both runs have been seen by the owner's sockets, so it covers the asynchronous
    // and the awaited case together.
    EXPECT_EQ(colleague->drain(), std::vector<Json>{});
}

// Sign-in and sign-out announce the session on "account" and "account.<id>" to the account's other
// connections only; the payload never carries the session secret.
TEST_F(RealtimeTest, SessionEventsReachOnlyTheAccountsOwnConnections)
{
    const TestShop other = m_server.createShop(QStringLiteral("Andere"), QStringLiteral("andere@example.com"),
                                               QStringLiteral("geheim-456"));
    // Every account subscribes under the same plain name "account", so the server has to separate
    // users by their session. This socket checks that separation.
    auto stranger = open({QStringLiteral("account")}, m_http.signIn(other.ownerEmail, other.ownerPassword));
    auto account = open({QStringLiteral("account")}, m_owner);
    auto own = open({QStringLiteral("account.") + m_shop.ownerUserId}, m_owner);

    // The call is made directly rather than through signIn because the test needs the session's id
    // from the body as well as the session value from the header.
    const RawReply signIn = m_http.call(
        "POST", QStringLiteral("/account/sessions/email"), {},
        Json{{"email", m_shop.ownerEmail.toStdString()}, {"password", m_shop.ownerPassword.toStdString()}});
    ASSERT_EQ(signIn.status, 201);
    const QString sessionId = toQString(signIn.json()["$id"].get<std::string>());
    // The reply header uses the same layout that open sends: a JSON object keyed by "a_session_"
    // plus the project id.
    const QString second = toQString(
        parseJson(signIn.header("X-Fallback-Cookies"))["a_session_" + m_server.projectId().toStdString()]
            .get<std::string>());
    // Opened with the very session that is deleted next, and after its create event has passed.
    auto ending = open({QStringLiteral("account")}, second);
    ASSERT_EQ(m_http.call("DELETE", QStringLiteral("/account/sessions/current"), second).status, 204);

    // Both forms of the channel must deliver the same two events in the same order, with the same
    // channel list.
    for (auto *socket : {account.get(), own.get()}) {
        for (const char *action : {"create", "delete"}) {
            const Json event = socket->nextOfType("event");
            EXPECT_EQ(event["data"]["events"],
                      namesJson(server::sessionEventNames(m_shop.ownerUserId, sessionId, QLatin1String(action))))
                << action;
            EXPECT_EQ(event["data"]["channels"], namesJson(server::accountChannels(m_shop.ownerUserId)));
            EXPECT_EQ(event["data"]["payload"]["$id"], sessionId.toStdString());
            EXPECT_EQ(event["data"]["payload"]["userId"], m_shop.ownerUserId.toStdString());
            // The field is present but empty.
            EXPECT_EQ(event["data"]["payload"]["secret"], "");
        }
    }
    EXPECT_TRUE(ending->waitClosed());
    // The connection that belonged to the deleted session is closed without being sent the delete
    // event.
    EXPECT_EQ(ending->nextOfType("event", 200), Json());
    EXPECT_EQ(stranger->drain(), std::vector<Json>{});
}

// An event published inside a transaction may leave the server only if that transaction commits;
// otherwise clients would learn of a document that does not exist.
TEST_F(RealtimeTest, RolledBackChangeIsNeverAnnounced)
{
    auto socket = open({QStringLiteral("documents")}, m_owner);
    server::CorvalindServer &backend = m_server.backend();
    const server::DatabaseInfo database = *backend.documents().database(m_shop.databaseId.toStdString());
    const server::Collection &collection = *backend.documents().collection(database, kConditionsCollection);
    // Stores a document and publishes its create event together, as one unit of work. Both calls
    // below run it inside a transaction, and the name tells the two events apart.
    const auto publish = [&](const char *name) {
        const QString id = server::DocumentStore::uniqueId();
        const Json document = backend.documents().create(
            database, collection, id, Json{{"index", 2}, {"name", name}, {"storeID", "s"}}, Json::array());
        backend.changes().publish({server::ChangeEvent::Kind::Create,
                                   database.id,
                                   collection.id,
                                   id.toStdString(),
                                   document,
                                   {m_shop.teamId}});
    };
    // The exception is thrown after the event was published, so the event must be held back and
    // discarded with the rollback. The transaction also has to pass the exception on to its
    // caller.
    EXPECT_THROW(backend.database().transaction([&] {
        publish("verworfen");
        throw std::runtime_error("abgebrochen");
    }),
                 std::runtime_error);
    backend.database().transaction([&] { publish("bestätigt"); });
    const std::vector<Json> frames = socket->drain();
    // Exactly one frame is allowed: two would mean the discarded change was announced, none that
    // the committed one was lost. The ASSERT also protects the access to frames[0].
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["data"]["payload"]["name"], "bestätigt");
}

} // namespace
} // namespace corvalind::testing
