// The outside workshop's estimate: its price note, the contact links built only from plain addresses and
// numbers, and the decision.
#include "features/job_editor/blocs/kva/external_kva_contact.h"
#include "features/job_editor/dialogs/kva/external_kva_dialog.h"
#include "kva_dialog_fixture.h"
#include "support/await_task.h"

#include <QClipboard>
#include <QLabel>
#include <QToolButton>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::DialogHost;
using testing::press;
using testing::shownNotices;
using testing::topContent;

// Link building is checked first as plain functions from a text to a QUrl or nothing, then the
// dialog is driven by button presses and mouse clicks. The screen tests start from
// workshopEstimate and hand the dialog a callback that collects URLs in m_opened, so a click can
// be judged by what was added there. Showing the dialog gives a task; a press on one of its
// closing buttons finishes it, and awaiting it yields the decision.
TEST(ExternalKvaContact, LinksOnlyFromPlainAddressesAndNumbers)
{
    struct Case
    {
        QString text;
        std::optional<QString> link;
    };
    // Outer blanks are trimmed, while dots and a plus in the name stay. A question mark, ampersand
    // or comma could add mail headers or a second recipient, so such a text gives no link at all
    // instead of a shortened one. A host without a dot is refused too.
    const Case mails[] = {
        {u"werkstatt@beispiel.de"_s, u"mailto:werkstatt@beispiel.de"_s},
        {u"  a.b+c@sub.beispiel.de "_s, u"mailto:a.b+c@sub.beispiel.de"_s},
        {u"werkstatt@beispiel.de?attach=/etc/passwd"_s, std::nullopt},
        {u"werkstatt@beispiel.de&cc=x@y.de"_s, std::nullopt},
        {u"a@b.de,c@d.de"_s, std::nullopt},
        {u"werkstatt beispiel.de"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"werkstatt@localhost"_s, std::nullopt},
    };
    for (const Case &c : mails) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QUrl> link = mailtoLink(c.text);
        // Has to stop the case on a mismatch: *c.link below may be read only when both sides hold
        // a value.
        ASSERT_EQ(link.has_value(), c.link.has_value());
        if (link) {
            EXPECT_EQ(link->toString(), *c.link);
            EXPECT_TRUE(link->query().isEmpty());
        }
    }
    // Blanks, slashes, hyphens and brackets drop out and a leading plus stays: "+49 30 / 123-45
    // 67" becomes tel:+49301234567. A semicolon or question mark refuses the whole text, and two
    // digits are too few.
    const Case phones[] = {
        {u"+49 30 / 123-45 67"_s, u"tel:+49301234567"_s},
        {u"(030) 1234567"_s, u"tel:0301234567"_s},
        {u"030 1234567;ext=9"_s, std::nullopt},
        {u"12"_s, std::nullopt},
        {u"030?body=x"_s, std::nullopt},
    };
    for (const Case &c : phones) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QUrl> link = telephoneLink(c.text);
        ASSERT_EQ(link.has_value(), c.link.has_value());
        if (link) {
            EXPECT_EQ(link->toString(), *c.link);
        }
    }
}

ExternalKVA workshopEstimate()
{
    ExternalKVA kva;
    kva.price = 149.0;
    kva.netto = false;
    kva.description = u"Platine defekt, Tausch nötig"_s;
    kva.email = u"werkstatt@beispiel.de"_s;
    kva.phonenNumber = u"030 1234567"_s;
    kva.jobID = u"job-1"_s;
    kva.id = u"ext-1"_s;
    return kva;
}

class ExternalKvaScreen : public DialogHost
{
protected:
    // The callback captures the fixture, so m_opened must outlive every dialog opened with these
    // inputs.
    ExternalKVADialogInputs inputs(ExternalKVA kva)
    {
        return {std::move(kva), [this](const QUrl &url) { m_opened << url; }};
    }
    QList<QUrl> m_opened;
};

TEST_F(ExternalKvaScreen, AcceptDeclineOrDecideLater)
{
    struct Case
    {
        const char *button;
        std::optional<bool> decision;
    };
    // Closing the dialog counts as deciding later: both give no value, which callers must keep
    // apart from the false of a decline.
    const Case cases[] = {
        {"acceptButton", true},
        {"declineButton", false},
        {"laterButton", std::nullopt},
        {"closeButton", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto task = showExternalKVADialog(&m_host, inputs(workshopEstimate()));
        auto *dialog = topContent<ExternalKVADialog>();
        ASSERT_NE(dialog, nullptr);
        press(dialog, QString::fromLatin1(c.button));
        EXPECT_EQ(testing::await(std::move(task)), c.decision);
    }
}

TEST_F(ExternalKvaScreen, ShowsThePriceKindAndOpensOnlyValidatedLinks)
{
    ExternalKVA kva = workshopEstimate();
    auto task = showExternalKVADialog(&m_host, inputs(kva));
    auto *dialog = topContent<ExternalKVADialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"priceNote"_s)->text(), u"(Der Preis ist als Bruttopreis zu verstehen)"_s);
    QTest::mouseClick(dialog->emailLink(), Qt::LeftButton);
    ASSERT_NE(dialog->phoneLink(), nullptr);
    QTest::mouseClick(dialog->phoneLink(), Qt::LeftButton);
    // The list compares order as well: the mail link was clicked first, then the telephone link.
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(u"mailto:werkstatt@beispiel.de"_s), QUrl(u"tel:0301234567"_s)}));
    press(dialog, u"copyDescription"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kva.description);
    EXPECT_TRUE(shownNotices().contains(u"Kopiert: Die Beschreibung wurde in die Zwischenablage kopiert"_s));
    press(dialog, u"laterButton"_s);
    testing::await(std::move(task));

    // A crafted address and no telephone number: the address is shown, nothing is opened, no telephone line.
    m_opened.clear();
    // A missing number and an empty one must behave alike, so neither creates a telephone link.
    for (const std::optional<QString> &phone : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        kva.email = u"werkstatt@beispiel.de?attach=/home/shop/.ssh/id_rsa"_s;
        kva.phonenNumber = phone;
        kva.netto = true;
        task = showExternalKVADialog(&m_host, inputs(kva));
        dialog = topContent<ExternalKVADialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"priceNote"_s)->text(),
                  u"(Der Preis ist als Nettopreis zu verstehen)"_s);
        EXPECT_EQ(dialog->phoneLink(), nullptr);
        // The refused address stays readable in full; only the opening is withheld.
        EXPECT_TRUE(dialog->emailLink()->text().endsWith(u"id_rsa"_s));
        QTest::mouseClick(dialog->emailLink(), Qt::LeftButton);
        EXPECT_TRUE(m_opened.isEmpty());
        press(dialog, u"closeButton"_s);
        testing::await(std::move(task));
    }
}

} // namespace
} // namespace corvalind
