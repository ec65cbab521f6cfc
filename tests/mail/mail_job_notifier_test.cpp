// The job repositories' m_notifier at a real SMTP server: which server sends, what is attached, whether it says
// a mail left, and what a job save on the local server records when the server refuses.

#include "app/mail/job_mail.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"
#include "mail/mail_job_notifier.h"
#include "mail/shop_relay_stand_in.h"
#include "mail/store_smtp_fixture.h"
#include "pdf_api/layout/paged_document.h"
#include "repositories/common/user_message.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"

#include <QRegularExpression>

using namespace corvalind;
using namespace corvalind::mail;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// Mails are sent over SMTP to a test server and checked by what it received. The first fixture
// calls the notifier's three send methods directly, with placeholder PDFs whose names carry data
// from the records. The second lets the job repository save a status change through the notifier
// and then reads the job back, to compare its history with what was delivered; it also mails
// really laid out documents. Where mails are counted after earlier sends, the server is cleared
// first. A send has three outcomes: true when the mail left, false when there was no address, and
// an exception when the server refused.
MailAttachment document(const QString &name)
{
    MailAttachment pdf;
    // The name goes into the content as well, so two documents with different names also differ in
    // their bytes.
    pdf.data = QByteArray("%PDF-1.4\n") + name.toUtf8() + QByteArray(512, 'x') + "\n%%EOF\n";
    pdf.fileName = name;
    pdf.contentType = u"application/pdf"_s;
    return pdf;
}

// The documents as the application would lay them out, named after what they were produced from, so a test
// sees that the m_notifier handed the right records through.
JobMailDocuments namedDocuments()
{
    JobMailDocuments documents;
    // The records come in by value and nothing is captured: a coroutine keeps its parameters in
    // its own frame, while captures would live in the lambda object and could be gone when it
    // resumes.
    documents.jobSheet = [](Job job, Customer, std::optional<Device> device,
                            Store) -> QCoro::Task<std::optional<MailAttachment>> {
        // Job 2024-117 with an iPhone 12 gives "Auftrag_2024-117_iPhone 12.pdf"; without a device
        // the last part is "ohne".
        co_return document(u"Auftrag_"_s + job.number + u"_"_s + (device ? device->modell : u"ohne"_s) + u".pdf"_s);
    };
    documents.kvaDocument = [](Kva kva, Job job, Customer, Store) -> QCoro::Task<std::optional<MailAttachment>> {
        // The price is part of the name, so a price of 149 ends it in "_149.pdf" and shows that
        // the estimate itself arrived.
        co_return document(u"Kostenvoranschlag_"_s + job.number + u"_"_s + QString::number(kva.kvaPrice) + u".pdf"_s);
    };
    return documents;
}

class MailJobNotifierTest : public MailTest
{
protected:
    // Built anew for each test, as gtest creates a fixture object per test. The settings come
    // through a function, which lets another test pass one with a different password.
    MailJobNotifier m_notifier{[] { return settings(); }, namedDocuments()};

    // Without a value the built-in sender is used, with one the shop's own server. The placeholder
    // in both texts is filled from the job, so the job mail reads "Auftrag 2024-117 ist angelegt."
    static Store shopWith(std::optional<CustomSMTP> smtp)
    {
        Store shop = store();
        shop.customSMTP = std::move(smtp);
        shop.jobEmail = u"Auftrag {auftragsnummer} ist angelegt."_s;
        shop.kvaEmail = u"Ihr Kostenvoranschlag zu {auftragsnummer}."_s;
        return shop;
    }

    static Device device()
    {
        Device phone;
        phone.modell = u"iPhone 12"_s;
        return phone;
    }

    // The name is enough here: it ends up in the subject of the status mail.
    static Status shipped()
    {
        Status status;
        status.name = u"Versendet"_s;
        return status;
    }
};

// Each mail of a job save, through the built-in sender and through the shop's own server.
TEST_F(MailJobNotifierTest, EachMailLeavesThroughTheRightServerWithItsDocument)
{
    struct Case
    {
        const char *name;
        // The shop is passed by value, so each run gets its own copy and may move it on.
        std::function<QCoro::Task<bool>(MailJobNotifier &, Store)> send;
        QString subject;
        QString bodyPart;
        QString attachment; // empty: none
    };
    Kva kva;
    kva.kvaPrice = 149;
    const QList<Case> cases = {
        {"job mail",
         [](MailJobNotifier &n, Store s) { return n.sendJobEmail(job(), customer(), device(), std::move(s)); },
         u"Auftragsbestätigung zu 2024-117"_s, u"Auftrag 2024-117 ist angelegt."_s,
         u"Auftrag_2024-117_iPhone 12.pdf"_s},
        {"estimate mail",
         [kva](MailJobNotifier &n, Store s) { return n.sendKVAEmail(kva, job(), customer(), std::move(s)); },
         u"Kostenvoranschlag zu 2024-117"_s, u"Ihr Kostenvoranschlag zu 2024-117."_s,
         u"Kostenvoranschlag_2024-117_149.pdf"_s},
        {"status mail",
         [](MailJobNotifier &n, Store s) {
             // Carrier and tracking number are neighbouring text arguments, so swapping them would
             // still compile. The expected "Trackingnummer:" line catches that.
             return n.sendStatusNotificationEmail(job(), customer(), shipped(), std::move(s), u"DHL"_s,
                                                  u"00340434161094042557"_s);
         },
         u"Statusupdate zur Reparatur 2024-117: Versendet"_s, u"Trackingnummer: 00340434161094042557"_s, QString()},
    };
    for (const Case &c : cases) {
        // Subject, text and attachment must be the same on both ways; only the login differs.
        for (const bool ownServer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ownServer ? " via the shop's server" : " via the built-in sender"));
            // All six runs share one server, so without this the mail of the run before would
            // still be there.
            s_server->clear();
            const std::optional<CustomSMTP> smtp = ownServer ? std::optional(shopSmtp()) : std::nullopt;
            EXPECT_TRUE(await(c.send(m_notifier, shopWith(smtp))));
            const ReceivedMail mail = onlyMail();
            // Both ways end at the same test server, so the account that logged in is what tells
            // them apart.
            EXPECT_EQ(mail.login, ownServer ? kShopUser : kSenderAddress);
            EXPECT_EQ(mail.rcptTos, QStringList{u"erika@example.org"_s});
            EXPECT_EQ(mail.header(u"Subject"_s), c.subject);
            EXPECT_TRUE(mail.htmlBody().contains(c.bodyPart)) << mail.htmlBody().toStdString();
            const QList<Json> attachments = mail.attachments();
            if (c.attachment.isEmpty()) {
                EXPECT_TRUE(attachments.isEmpty());
            } else {
                // Stops the test here on a wrong count, because first() must not be called on an
                // empty list.
                ASSERT_EQ(attachments.size(), 1);
                EXPECT_EQ(jsonString(attachments.first(), "fileName"), c.attachment);
            }
        }
    }
}

// A missing address is an ordinary result and gives false. A refusal by the server has to throw,
// so that a caller can't take it for a mail that was merely not needed.
TEST_F(MailJobNotifierTest, NotSentWithoutAddressAndRaisedWhenTheServerRefuses)
{
    Customer noAddress = customer();
    noAddress.email = u""_s;
    EXPECT_FALSE(await(m_notifier.sendJobEmail(job(), noAddress, device(), shopWith(std::nullopt))));
    // The estimate is left out too; the missing address still leads to false and not to an
    // exception.
    EXPECT_FALSE(await(m_notifier.sendKVAEmail(std::nullopt, job(), noAddress, shopWith(std::nullopt))));
    EXPECT_FALSE(await(m_notifier.sendStatusNotificationEmail(job(), noAddress, shipped(), shopWith(std::nullopt),
                                                              std::nullopt, std::nullopt)));

    // A shop server that refuses the password, and a built-in sender whose password is wrong.
    const Store refusingShop = shopWith(shopSmtp(false, u"falsch"_s));
    // The built-in sender's password comes from the settings and not from the shop, so this case
    // needs a notifier of its own.
    MailJobNotifier wrongSender{[] {
                                    MailSettings s = settings();
                                    s.senderPassword = u"falsch"_s;
                                    return s;
                                },
                                namedDocuments()};
    try {
        await(m_notifier.sendStatusNotificationEmail(job(), customer(), shipped(), refusingShop, std::nullopt,
                                                     std::nullopt));
        ADD_FAILURE() << "a refused login must not count as sent";
    } catch (const MailError &failure) {
        EXPECT_EQ(failure.failure(), MailFailure::authentication);
    }
    EXPECT_THROW(await(wrongSender.sendJobEmail(job(), customer(), device(), shopWith(std::nullopt))), MailError);
    // Nothing was cleared in between, so this covers all five attempts above.
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

// A job save on the local server with the real m_notifier: the history records a mail only when it left.
class JobSaveMailTest : public StoreSmtpTest
{
protected:
    void SetUp() override
    {
        StoreSmtpTest::SetUp();
        writeStore(Json{{"jobNumber", 500}});
        AppwriteStatusRepository statuses(scope());
        // The intake status leaves the notification flag at its default, while the shipped one
        // turns it on. Moving a job from the first to the second is therefore what should trigger
        // the mail.
        m_intake = await(statuses.createStatus({.name = u"Angenommen"_s, .index = 0}));
        m_shipped = await(statuses.createStatus(
            {.name = u"Versendet"_s, .index = 1, .type = StatusType::deviceSend, .notification = true}));
    }

    // Static, so that it can be passed to the notifier as a plain function. The CA file is the
    // test server's own, which lets the client verify its certificate.
    static mail::MailSettings mailSettings()
    {
        mail::MailSettings s;
        s.customerFrontendUrl = u"https://kunden.example.com/"_s;
        s.caFile = s_smtp->caFile();
        s.connectTimeout = std::chrono::milliseconds(5000);
        return withShopRelayStandIn(s);
    }
    // The password alone decides the outcome: the server accepts kShopPassword and refuses the
    // login with another one. The port and the final false belong together and select STARTTLS.
    Store shopWithPassword(const QString &password) const
    {
        Store shop;
        shop.storeName = u"Werkstatt"_s;
        shop.customSMTP = CustomSMTP{kShopUser, password, SmtpTestServer::host(), s_smtp->starttlsPort(), false};
        return shop;
    }

    // Creates a job in the intake status, then saves it as shipped; the stored job and whether the save
    // reported the failed mail.
    std::pair<Job, bool> shipWith(const QString &password)
    {
        // No document producers are given, since the status mail checked here carries no
        // attachment.
        auto sender = std::make_shared<MailJobNotifier>(mailSettings, JobMailDocuments{});
        AppwriteJobRepository jobs(scope(), sender);
        const Store shop = shopWithPassword(password);
        Job job;
        job.manufacturer = u"Apple"_s;
        job.modell = u"iPhone 13"_s;
        job.historie = QList<JobHistorie>();
        job.status = m_intake;
        job.statusId = m_intake.id;
        const Job created = await(jobs.createJob(job, mailedCustomer(), std::nullopt, u"Lena"_s, shop));
        // Drops whatever creating the job may have sent, so that later counts cover the status
        // change alone.
        s_smtp->clear();
        Job changed = created;
        // The status and its id are separate fields and have to change together. The unchanged job
        // goes along as update.previous.
        changed.status = m_shipped;
        changed.statusId = m_shipped.id;
        JobUpdate update;
        update.worker = u"Lena"_s;
        update.previous = created;
        update.customer = mailedCustomer();
        update.store = shop;
        update.trackingNumber = u"JJD000390007"_s;
        update.carrier = u"DHL"_s;
        bool reported = false;
        try {
            // A failed mail is reported by an exception although the job has been saved. It is
            // caught here so that the stored job can still be read.
            await(jobs.updateJob(changed, update));
        } catch (const UserMessage &message) {
            EXPECT_EQ(message.message(), kNotificationFailed);
            reported = true;
        }
        // Read again from the server, so the tests see what was really stored and not the local
        // copy.
        return {await(jobs.getJobById(created.id)), reported};
    }

    // Looks through the whole history, so a notification entry counts wherever it stands. A job
    // without a history counts as having none.
    static bool mentionsNotification(const Job &job)
    {
        for (const JobHistorie &entry : job.historie.value_or(QList<JobHistorie>()))
            if (entry.message.contains(u"benachrichtigt"_s))
                return true;
        return false;
    }

    Status m_intake, m_shipped;
};

TEST_F(JobSaveMailTest, StatusMailLeavesAndIsRecorded)
{
    const auto [stored, reported] = shipWith(kShopPassword);
    EXPECT_FALSE(reported);
    EXPECT_EQ(stored.statusId, m_shipped.id);
    const QList<ReceivedMail> mails = s_smtp->received();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.first().rcptTos, QStringList{u"muster@example.org"_s});
    EXPECT_TRUE(mails.first().htmlBody().contains(u"Trackingnummer: JJD000390007"_s));
    ASSERT_FALSE(stored.historie->isEmpty());
    // The notification is expected at the front of the list. Its second and third lines come from
    // the tracking number and carrier in the JobUpdate.
    EXPECT_EQ(stored.historie->first().message,
              u"Der Kunde wurde über den Status \"Versendet\" benachrichtigt\nTrackingnummer: JJD000390007\n"
              u"Dienstleister: DHL"_s);
}

// The job sheet and the estimate a customer gets by mail lie on the shop's letter paper, as printed ones do; a
// shop without letter paper mails plain sheets.
TEST_F(JobSaveMailTest, MailedDocumentsLieOnTheShopsLetterPaper)
{
    // The letter paper is a PDF made with the application's own layout code and uploaded; the shop
    // refers to it by the returned file id.
    pdf::PagedDocument paper;
    pdf::Section sheet;
    sheet.blocks = {pdf::text(u"Werkstatt Briefkopf"_s)};
    paper.addSection(sheet);
    const QString letterId = storeFile(store_ids::letterPaperBucket(), u"briefpapier.pdf"_s, paper.toPdf());
    // Unlike in shipWith(), the real document producers are used, with a store repository in the
    // same scope as the uploaded file.
    MailJobNotifier notifier(mailSettings, jobMailDocuments(std::make_shared<AppwriteStoreRepository>(scope())));
    Job job;
    // This job is never saved. The send methods get it directly, so its id and number are filled
    // in by hand.
    job.id = u"job-letter"_s;
    job.number = u"1001"_s;
    Kva estimate;
    estimate.kvaPrice = 89.5;
    for (const std::optional<QString> &letterPaper : {std::optional<QString>(letterId), std::optional<QString>()}) {
        SCOPED_TRACE(letterPaper ? "mit Briefpapier" : "ohne Briefpapier");
        s_smtp->clear();
        Store shop = shopWithPassword(kShopPassword);
        shop.pdfLetter = letterPaper;
        EXPECT_TRUE(await(notifier.sendJobEmail(job, mailedCustomer(), std::nullopt, shop)));
        EXPECT_TRUE(await(notifier.sendKVAEmail(estimate, job, mailedCustomer(), shop)));
        const QList<ReceivedMail> mails = s_smtp->received();
        // One mail with the job sheet and one with the estimate.
        ASSERT_EQ(mails.size(), 2);
        for (const ReceivedMail &mail : mails) {
            const QList<Json> files = mail.attachments();
            ASSERT_EQ(files.size(), 1);
            // Neither document carries a picture of its own here: the one image is the letter paper.
            const QString pdf = QString::fromLatin1(ReceivedMail::partBytes(files.first()));
            // fromLatin1() turns each byte into one character, so binary PDF content can be
            // searched as text.
            EXPECT_TRUE(pdf.startsWith(u"%PDF"_s));
            // White space between the two PDF names is optional, which the pattern allows for.
            EXPECT_EQ(pdf.count(QRegularExpression(u"/Subtype\\s*/Image"_s)), letterPaper ? 1 : 0)
                << mail.header(u"Subject"_s).toStdString();
        }
    }
}

// The save and the mail are judged separately: the new status stays, the caller learns of the
// failed mail, and the history must not claim that the customer was told.
TEST_F(JobSaveMailTest, RefusedMailKeepsTheSaveAndRecordsNoNotification)
{
    const auto [stored, reported] = shipWith(u"falsch"_s);
    EXPECT_TRUE(reported);
    EXPECT_EQ(stored.statusId, m_shipped.id);
    EXPECT_TRUE(s_smtp->received().isEmpty());
    EXPECT_FALSE(mentionsNotification(stored));
}

} // namespace
