#include "corvalind/backend_ids.h"
#include "kiosk/kiosk_world.h"
#include "server/functions/back_office/visitor_limits.h"
#include "web/visits.h"
#include "web/web_world.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvalind::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char *kBusyText = "Diese Seiten sind gerade voll ausgelastet.";
constexpr const char *kTooManyIntakes = "in der letzten Stunde schon zu viele Aufträge angelegt";

// The kiosk's shop and catalogue beside the web program.
struct KioskWebWorld
    : KioskWorld
    , WebFront
{
    explicit KioskWebWorld(web::WebSettings tuning = {})
        : WebFront(static_cast<const RepairerWorld &>(*this), std::move(tuning))
    { }

    QString kioskPath() const { return QStringLiteral("/frontend/kiosk/store/") + shopA.storeId; }
    QString jobPath(const QString &number) const
    {
        return QStringLiteral("/frontend/worker/store/%1/%2/%3").arg(shopA.storeNumber, number, QLatin1String(kPin));
    }
};

using Form = QMap<QString, QString>;

Form action(const char *name, const QString &value = {})
{
    Form form{{QStringLiteral("action"), QLatin1String(name)}};
    if (!value.isNull())
        form.insert(QStringLiteral("value"), value);
    return form;
}

Form withFields(Form form, const Form &fields)
{
    form.insert(fields);
    return form;
}

// The contact step with every required field filled in.
Form contactOf(const QString &lastName)
{
    return withFields(action("contact"),
                      {{QStringLiteral("firstName"), QStringLiteral("Max")},
                       {QStringLiteral("lastName"), lastName},
                       {QStringLiteral("street"), QStringLiteral("Weg 1")},
                       {QStringLiteral("plz"), QStringLiteral("11111")},
                       {QStringLiteral("city"), QStringLiteral("Ort")}});
}

// One customer at the web kiosk: a cookie of its own once the first form is sent, and the visitor's address as a
// proxy would name it.
class KioskCustomer
{
public:
    KioskCustomer(KioskWebWorld &world, QByteArray forwardedFor = {})
        : m_world(world)
    {
        if (!forwardedFor.isEmpty())
            m_headers.emplace_back("X-Forwarded-For", std::move(forwardedFor));
    }

    void send(const Form &form)
    {
        const WebReplyRead reply = m_world.post(m_world.kioskPath(), form, m_cookie, m_headers);
        ASSERT_EQ(reply.status, 303) << form.value(QStringLiteral("action")).toStdString()
                                     << reply.text().toStdString();
        if (const QByteArray cookie = WebFront::visitCookie(reply); !cookie.isEmpty())
            m_cookie = cookie;
    }
    QString page() { return m_world.get(m_world.kioskPath(), m_cookie, m_headers).text(); }
    // Opens the kiosk's address with a query, as a link does, in this browser.
    void openLink(const QString &query)
    {
        const WebReplyRead reply = m_world.get(m_world.kioskPath() + query, m_cookie, m_headers);
        ASSERT_EQ(reply.status, 303) << reply.text().toStdString();
    }

    // From the start page to the details step, with the details typed.
    void typeDetails(const QString &errorNotes, bool fromStart = true)
    {
        if (fromStart)
            send(action("start"));
        send(action("group", QStringLiteral("Smartphone")));
        send(action("manufacturer", QStringLiteral("Apple")));
        send(action("model", QString::fromStdString(m_world.device.at("$id"))));
        send(withFields(action("faults"),
                        {{QStringLiteral("faults"), QString::fromStdString(m_world.displayFault.at("$id"))}}));
        send(action("code", QStringLiteral("1234")));
        send(withFields(action("details"), {{QStringLiteral("errorNotes"), errorNotes}}));
    }

    // A whole intake up to its signature; answers the page that follows.
    QString takeIn(const QString &lastName)
    {
        typeDetails(QStringLiteral("Kratzer"));
        send(contactOf(lastName));
        send(withFields(
            action("submit"),
            {{QStringLiteral("signature"),
              QStringLiteral("data:image/png;base64,") + QString::fromLatin1(KioskWorld::strokePng().toBase64())}}));
        const QString after = page();
        send(action("reset"));
        return after;
    }

private:
    KioskWebWorld &m_world;
    QByteArray m_cookie;
    Headers m_headers;
};

// Who gets a visit when the table is full: a newcomer takes the place of the idlest visit that keeps nothing (its
// own client's, once that client holds its share), and is refused when every candidate keeps something.
TEST(WebVisitRoomTest, ANewcomerNeverEndsAVisitThatKeepsInput)
{
    struct Case
    {
        const char *what;
        std::size_t maxVisits;
        std::size_t perClient;
        // The visits opened before, by client, and whether each keeps input.
        std::vector<std::pair<QString, bool>> before;
        QString newcomer;
        bool admitted;
        std::vector<bool> survivors; // of `before`, in order
    };
    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("192.0.2.2");
    const Case cases[] = {
        {"full: the idlest that keeps nothing gives way",
         3,
         10,
         {{a, true}, {b, false}, {b, false}},
         a,
         true,
         {true, false, true}},
        {"full of kept visits: the newcomer is refused", 2, 10, {{a, true}, {b, true}}, b, false, {true, true}},
        {"a client at its share takes from its own",
         10,
         2,
         {{b, false}, {a, false}, {a, false}},
         a,
         true,
         {true, false, true}},
        {"a client whose share keeps input is refused, others still come in",
         10,
         2,
         {{a, true}, {a, true}},
         a,
         false,
         {true, true}},
        {"the same share leaves room for another client", 10, 2, {{a, true}, {a, true}}, b, true, {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qint64 now = 1'000'000;
        web::Visits visits(
            c.maxVisits, 30min, [&now] { return now; }, c.perClient);
        std::vector<std::shared_ptr<web::Visit>> opened;
        for (const auto &[client, keeps] : c.before) {
            opened.push_back(visits.open(client));
            ASSERT_TRUE(opened.back());
            opened.back()->setKeeps(QStringLiteral("page"), keeps);
            now += 1000;
        }
        EXPECT_EQ(visits.open(c.newcomer) != nullptr, c.admitted);
        for (std::size_t i = 0; i < opened.size(); ++i)
            EXPECT_EQ(visits.find(opened[i]->id) != nullptr, c.survivors[i]) << "visit " << i;
        EXPECT_LE(visits.size(), c.maxVisits);
    }
}

class WebExposureTest : public ::testing::Test
{
protected:
    static web::WebSettings tuning()
    {
        web::WebSettings settings;
        settings.maxVisits = 20;
        settings.trustForwardedFor = true; // visitors told apart as a proxy names them
        settings.limits.headerTimeout = 1500ms;
        settings.limits.bodyTimeout = 1500ms;
        settings.limits.idleTimeout = 1500ms;
        settings.limits.maxConnectionsPerAddress = 8;
        return settings;
    }

    KioskWebWorld m_world{tuning()};
};

// Two thousand requests without a cookie, the kiosk's start page and its first form as strangers send them,
// leave a customer's intake and a repairer's unsaved entry where they were; the table stays at its bound and the
// strangers beyond it are told in German to come back.
TEST_F(WebExposureTest, CookielessFloodLeavesStartedWorkInPlace)
{
    KioskCustomer customer(m_world);
    customer.typeDetails(QStringLiteral("Kratzer am Rand"));
    m_world.addJob(m_world.shopA, QStringLiteral("4711"));
    const WebReplyRead job = m_world.get(m_world.jobPath(QStringLiteral("4711")));
    const QByteArray repairer = WebFront::visitCookie(job);
    m_world.post(m_world.jobPath(QStringLiteral("4711")),
                 {{QStringLiteral("action"), QStringLiteral("addEntry")},
                  {QStringLiteral("worker"), QStringLiteral("Max")},
                  {QStringLiteral("message"), QStringLiteral("Akku bestellt")}},
                 repairer);

    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        const WebReplyRead reply = i % 10 == 0 ? m_world.post(m_world.kioskPath(), action("start"))
                                               : m_world.get(m_world.kioskPath());
        ASSERT_TRUE(reply.status == 200 || reply.status == 303 || reply.status == 503) << reply.status;
        if (reply.status == 503) {
            EXPECT_TRUE(reply.text().contains(QLatin1String(kBusyText)));
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LE(m_world.app->visits().size(), 20u);
    customer.send(action("back")); // from the contact step to the details
    const QString page = customer.page();
    EXPECT_TRUE(page.contains(QStringLiteral("value=\"Kratzer am Rand\""))) << page.toStdString();
    EXPECT_TRUE(m_world.get(m_world.jobPath(QStringLiteral("4711")), repairer)
                    .text()
                    .contains(QStringLiteral("Akku bestellt")));
}

// The server takes in so many jobs an hour from one visitor, named by the address the web program saw: the next
// intake is refused in German on the kiosk page with what was typed still there, and another visitor goes on.
TEST_F(WebExposureTest, AnIntakeBeyondTheVisitorsLimitIsRefusedInGerman)
{
    KioskCustomer flooder(m_world, "203.0.113.5");
    for (int i = 0; i < server::back_office::VisitorLimits::kIntakesPerHour; ++i)
        ASSERT_TRUE(flooder.takeIn(QStringLiteral("Kunde%1").arg(i)).contains(QStringLiteral("erfolgreich angelegt")))
            << i;
    const QString refused = flooder.takeIn(QStringLiteral("Zuviel"));
    EXPECT_TRUE(refused.contains(QString::fromUtf8(kTooManyIntakes))) << refused.toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("erfolgreich angelegt")));
    KioskCustomer other(m_world, "203.0.113.6");
    EXPECT_TRUE(other.takeIn(QStringLiteral("Anders")).contains(QStringLiteral("erfolgreich angelegt")));
}

// Reads what the web program answers on a connection until it closes it, sending `pieces` one by one while it is
// open; answers what came back and whether it closed within the bound.
struct SlowExchange
{
    QByteArray answer;
    bool closed = false;
};

SlowExchange trickle(quint16 port, const QList<QByteArray> &pieces, std::chrono::milliseconds gap)
{
    QTcpSocket socket;
    SlowExchange result;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(5000));
    QElapsedTimer clock;
    clock.start();
    qsizetype next = 0;
    qint64 sentAt = -gap.count();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 30'000) {
        if (next < pieces.size() && clock.elapsed() - sentAt >= gap.count()) {
            socket.write(pieces[next++]);
            sentAt = clock.elapsed();
        }
        socket.waitForReadyRead(20);
        QCoreApplication::processEvents();
    }
    result.closed = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

QList<QByteArray> bytesOf(const QByteArray &text)
{
    QList<QByteArray> pieces;
    for (char c : text)
        pieces.append(QByteArray(1, c));
    return pieces;
}

// A head sent a byte at a time, a body below the minimum rate and a connection that sends nothing after its answer
// are closed by their deadlines; the first two are told 408.
TEST_F(WebExposureTest, SlowRequestsAreCutOff)
{
    const QByteArray head = "GET /404 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(200, 'p') + "\r\n\r\n";
    const QByteArray postHead = "POST /404 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000\r\n\r\n";
    struct Case
    {
        const char *what;
        QList<QByteArray> pieces;
        std::chrono::milliseconds gap;
        QByteArray answerStart;
    };
    const Case cases[] = {
        {"a head a byte every 100 ms", bytesOf(head), 100ms, "HTTP/1.1 408"},
        {"a body at 10 bytes a second", QList<QByteArray>{postHead} + bytesOf(QByteArray(4000, 'x')), 100ms,
         "HTTP/1.1 408"},
        {"an idle connection after its answer", {head}, 100ms, "HTTP/1.1 404"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SlowExchange exchange = trickle(m_world.port, c.pieces, c.gap);
        EXPECT_TRUE(exchange.closed);
        EXPECT_TRUE(exchange.answer.startsWith(c.answerStart)) << exchange.answer.left(60).toStdString();
    }
}

// One address holds only its share of connections: twenty kept-alive connections, each answered, leave eight
// open; each newcomer took the place of the address's idlest one.
TEST(WebConnectionShareTest, ConnectionsOfOneAddressAreBounded)
{
    web::WebSettings tuning;
    tuning.limits.maxConnectionsPerAddress = 8;
    WebWorld world(tuning);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, world.port);
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write("GET /404 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QElapsedTimer clock;
        clock.start();
        while (socket->bytesAvailable() == 0 && clock.elapsed() < 10'000) {
            socket->waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(socket->readAll().startsWith("HTTP/1.1 404")) << i;
        sockets.push_back(std::move(socket));
    }
    const auto open = [&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto &socket) {
            socket->waitForReadyRead(0); // notices a close
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };
    QElapsedTimer clock;
    clock.start();
    while (open() > 8 && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(open(), 8);
    EXPECT_EQ(sockets.back()->state(), QAbstractSocket::ConnectedState) << "the newest stays";
}

// A link's "errorMessage" puts nothing into the shop's error bar; the reason of a failed opening still shows, kept
// in the visit.
TEST_F(WebExposureTest, AForeignErrorMessageIsNotShown)
{
    const QString foreign = QStringLiteral("Ihr Zugang ist gesperrt, rufen Sie 0900 123456 an");
    const QString login = QStringLiteral("/frontend/worker/store/") + m_world.shopA.storeNumber;
    const WebReplyRead page = m_world.get(login + QStringLiteral("?errorMessage=") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(foreign)));
    EXPECT_EQ(page.status, 200);
    EXPECT_FALSE(page.text().contains(QStringLiteral("0900")));
    EXPECT_FALSE(page.text().contains(QStringLiteral("role=\"alert\"")));

    const WebReplyRead wrong = m_world.get(m_world.jobPath(QStringLiteral("4711")));
    ASSERT_EQ(wrong.status, 303);
    EXPECT_EQ(wrong.header("Location"), login.toUtf8());
    const QString shown = m_world.get(login, WebFront::visitCookie(wrong)).text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Auftrag konnte nicht gefunden werden"))) << shown.toStdString();
    EXPECT_FALSE(m_world.get(login, WebFront::visitCookie(wrong)).text().contains(QStringLiteral("role=\"alert\"")))
        << "shown once";
}

// A refused submission without a signature marks its notice for the page's script, which takes it away once the
// customer signs; another refusal's notice stays.
TEST_F(WebExposureTest, OnlyTheMissingSignaturesNoticeIsMarkedForThePagesScript)
{
    KioskCustomer customer(m_world);
    customer.typeDetails(QStringLiteral("Kratzer"));
    customer.send(action("contact"));
    const QString incomplete = customer.page();
    EXPECT_TRUE(incomplete.contains(QStringLiteral("Pflichtfelder"))) << incomplete.toStdString();
    EXPECT_FALSE(incomplete.contains(QStringLiteral("data-signature")));

    customer.send(contactOf(QStringLiteral("Muster")));
    customer.send(withFields(action("submit"), {{QStringLiteral("signature"), QString()}}));
    const QString refused = customer.page();
    EXPECT_TRUE(refused.contains(QStringLiteral("notice-error\" data-signature role=\"alert\"")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("Bitte unterschreiben Sie im Feld")));
}

// The kiosk's store, device and fault names are text on its pages, never markup.
TEST_F(WebExposureTest, KioskNamesComeOutAsText)
{
    const std::string attack = "<img src=x onerror=alert(1)>\"'";
    const QString escaped = QStringLiteral("&lt;img src=x onerror=alert(1)&gt;&quot;&apos;");
    const auto patch = [&](const QString &path, const Json &data) {
        const RawReply reply = m_world.http.call("PATCH", path, m_world.ownerA, Json{{"data", data}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    };
    const auto documentPath = [](const QString &database, const char *collection, const Json &document) {
        return QStringLiteral("/databases/%1/collections/%2/documents/%3")
            .arg(database, QLatin1String(collection), QString::fromStdString(document.at("$id")));
    };
    patch(documentPath(QLatin1String(backend_ids::database::kMain), backend_ids::collection::kStores,
                       Json{{"$id", m_world.shopA.storeId.toStdString()}}),
          Json{{"storeName", "Laden " + attack}});
    patch(documentPath(m_world.shopA.databaseId, backend_ids::collection::kFaults, m_world.displayFault),
          Json{{"name", "Display " + attack}});
    patch(documentPath(m_world.shopA.databaseId, backend_ids::collection::kDevices, m_world.device),
          Json{{"modell", "iPhone " + attack}});
    KioskCustomer customer(m_world);
    EXPECT_TRUE(customer.page().contains(QStringLiteral("Laden ") + escaped)) << "start page";
    customer.send(action("start"));
    customer.send(action("group", QStringLiteral("Smartphone")));
    customer.send(action("manufacturer", QStringLiteral("Apple")));
    const QString models = customer.page();
    customer.send(action("model", QString::fromStdString(m_world.device.at("$id"))));
    const QString faults = customer.page();
    for (const auto &[what, page, name] : {std::tuple{"models", models, QStringLiteral("iPhone ")},
                                           std::tuple{"faults", faults, QStringLiteral("Display ")},
                                           std::tuple{"faults' summary", faults, QStringLiteral("iPhone ")},
                                           std::tuple{"store", faults, QStringLiteral("Laden ")}}) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(page.contains(name + escaped)) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    }
}

// What the web customer signs: the accessories left with the shop, the release amount, the data, and the shop's
// notices that apply, each as text (a notice holding markup included); the hand-over line is the tablet's only.
TEST_F(WebExposureTest, TheDeclarationNamesAccessoriesAmountAndTheShopsNotices)
{
    const auto notice = [](const char *message, const char *groups, bool errorBased) {
        return dumpJsonString(Json{{"groups", groups}, {"message", message}, {"errorBased", errorBased}}).toStdString();
    };
    const RawReply patched = m_world.http.call(
        "PATCH",
        QStringLiteral("/databases/%1/collections/%2/documents/%3")
            .arg(QLatin1String(backend_ids::database::kMain), QLatin1String(backend_ids::collection::kStores),
                 m_world.shopA.storeId),
        m_world.ownerA,
        Json{{"data",
              Json{{"storeNotices",
                    Json::array({notice("Abholung binnen 30 Tagen <b>", "", false),
                                 notice("Trocknung dauert", "Wasserschaden", true)})}}}});
    ASSERT_EQ(patched.status, 200) << patched.body.toStdString();
    KioskCustomer customer(m_world);
    customer.typeDetails(QStringLiteral("Kratzer"));
    customer.send(withFields(action("details"),
                             {{QStringLiteral("errorNotes"), QStringLiteral("Kratzer")},
                              {QStringLiteral("additions"), QStringLiteral("Ladekabel")},
                              {QStringLiteral("repairCost"), QStringLiteral("12,5")}}));
    customer.send(contactOf(QStringLiteral("Neu")));
    const QString summary = customer.page();
    for (const QString &line :
         {QStringLiteral("Sie (Max Neu) unterschreiben für:"),
          QStringLiteral(
              "- Für den Zeitraum der Reparatur in der Werkstatt verbleibendes Zubehör: &quot;Ladekabel&quot;"),
          QStringLiteral("- Freigabe der Reparatur bis zu einem Preis von 12,50 €"),
          QStringLiteral("- Verarbeitung Ihrer persönlichen Daten nach der DSGVO"),
          QStringLiteral("Abholung binnen 30 Tagen &lt;b&gt;")})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << "\n" << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("Trocknung dauert"))) << "a notice for a fault not chosen";
    EXPECT_FALSE(summary.contains(QStringLiteral("Übergabe des Gerätes")));
}

// Two models of one name are two choices: each button takes its own device, with its own prices.
TEST_F(WebExposureTest, TwoModelsOfOneNameAreTwoChoices)
{
    const Json twin = m_world.twinDevice(77.0);
    KioskCustomer customer(m_world);
    customer.send(action("start"));
    customer.send(action("group", QStringLiteral("Smartphone")));
    customer.send(action("manufacturer", QStringLiteral("Apple")));
    const QString models = customer.page();
    EXPECT_EQ(models.count(QStringLiteral(">iPhone 12</button>")), 2) << models.toStdString();
    customer.send(action("model", QString::fromStdString(twin.at("$id"))));
    const QString faults = customer.page();
    EXPECT_TRUE(faults.contains(QStringLiteral("77,00"))) << "the chosen model's price";
    EXPECT_FALSE(faults.contains(QStringLiteral("10,50"))) << "the other model of that name was taken";
}

// A lock code is taken as typed: blanks before, in and after it belong to it.
TEST_F(WebExposureTest, TheLockCodeKeepsItsBlanks)
{
    KioskCustomer customer(m_world);
    customer.send(action("start"));
    customer.send(action("group", QStringLiteral("Smartphone")));
    customer.send(action("manufacturer", QStringLiteral("Apple")));
    customer.send(action("model", QString::fromStdString(m_world.device.at("$id"))));
    customer.send(withFields(action("faults"),
                             {{QStringLiteral("faults"), QString::fromStdString(m_world.displayFault.at("$id"))}}));
    customer.send(action("code", QStringLiteral(" 12 34 ")));
    EXPECT_TRUE(customer.page().contains(QStringLiteral("Gerätecode:  12 34 </p>")));
}

// A business customer's link opened in a browser that had begun another intake begins that customer's own.
TEST_F(WebExposureTest, ABusinessLinkBeginsItsOwnIntakeInABrowserWithAVisit)
{
    KioskCustomer customer(m_world);
    customer.send(action("start"));
    customer.send(action("group", QStringLiteral("Smartphone")));
    customer.openLink(QStringLiteral("?email=einkauf%40bau.example&code=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(KioskWorld::kBusinessCode))));
    customer.typeDetails(QStringLiteral("Kratzer"), false);
    const QString shown = customer.page();
    EXPECT_TRUE(shown.contains(QStringLiteral("Name: Bernd Bauer"))) << "the summary of the business customer";
}

} // namespace
} // namespace corvalind::testing
