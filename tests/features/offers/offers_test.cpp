// The offers page and its editor against the local server.

#include "../../repositories/store_fixture.h"

#include "appwrite/storage.h"
#include "components/custom_text_field.h"
#include "components/offer_card.h"
#include "corvalind/backend_ids.h"
#include "features/offers/blocs/add_offer_bloc.h"
#include "features/offers/blocs/offer_bloc.h"
#include "features/offers/screens/add_offer_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "server/server_app.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

QString pictureBucket() { return QString::fromLatin1(kOfferPictureBucket); }

// Fixture for the offer tests. Editors made through editor() are kept in a list, so TearDown can
// close them even when a test stops early at a failed ASSERT.
class OffersTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the repository is built from its scope().
        StoreTest::SetUp();
        offers = std::make_shared<AppwriteOfferRepository>(scope());
    }
    void TearDown() override
    {
        // The editors work through the repository, so they are closed while the base fixture is
        // still up.
        for (const auto &bloc : m_blocs)
            bloc->close();
        StoreTest::TearDown();
    }

    // A picture file in the test's temporary folder.
    QString pictureFile(const QString &name, const QColor &colour)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when the local QFile is destroyed on return, so the caller gets
        // the path of a complete file.
        file.write(pngBytes(colour));
        return path;
    }

    // Without an offer the editor starts a new one. An offer passed without picture bytes stands
    // for one whose picture could not be loaded.
    std::shared_ptr<AddOfferBloc> editor(std::optional<Offer> offer = std::nullopt,
                                         std::optional<QByteArray> picture = std::nullopt)
    {
        auto bloc = std::make_shared<AddOfferBloc>(
            offers, AddOfferBloc::Opening{QColor(0xFF4042E2), QColor(0xFFE73A60), offer, picture});
        m_blocs.push_back(bloc);
        return bloc;
    }

    // Waiting for the status alone is not enough: it may be left over from an earlier event, as
    // when an editor that is already saved saves again. The bloc must be idle too.
    static bool reaches(const std::shared_ptr<AddOfferBloc> &bloc, AddOfferStatus status)
    {
        return waitUntil([&] { return bloc->isIdle() && bloc->state().status == status; }, 10000);
    }

    // Reads the offers afresh through the repository instead of trusting a bloc's state. It
    // searches only the list read at offset 0. A missing id records a failure and returns a
    // default Offer, so the test runs on.
    Offer stored(const QString &id)
    {
        for (const Offer &offer : await(offers->listOffers(0)).second)
            if (offer.id == id)
                return offer;
        ADD_FAILURE() << "no offer " << id.toStdString();
        return {};
    }

public:
    std::shared_ptr<AppwriteOfferRepository> offers;

private:
    QTemporaryDir m_folder;
    std::vector<std::shared_ptr<AddOfferBloc>> m_blocs;
};

TEST_F(OffersTest, ThePageCreatesEditsAndDeletesOffersInTheirOrder)
{
    auto list = std::make_shared<OfferBloc>(offers);
    PageStack stack;
    const QString picture = pictureFile(u"herbst.png"_s, Qt::darkGreen);
    // The picker returns the prepared file at once, so no dialog opens during the test.
    auto *page = new OffersScreen(
        list, offers, {.back = {}, .pickImage = [picture](QWidget *) -> QCoro::Task<QString> { co_return picture; }});
    stack.setRoot(page);
    stack.resize(1100, 800);
    stack.show();
    list->add(offers::LoadOffers{});
    // The editors save through the repository and not through this bloc, so the list needs the
    // subscription to learn of new offers.
    list->add(offers::OfferSubscribe{});
    ASSERT_TRUE(waitUntil([&] { return list->isIdle() && list->state().status == OfferStatus::loaded; }));
    EXPECT_EQ(page->pageLabel(), u"0 / 0"_s);
    EXPECT_EQ(page->columns(), 2);

    // Three offers through the editor; the second with a picture.
    for (int i = 1; i <= 3; ++i) {
        page->openEditor(std::nullopt);
        // The editor does not have to be on top when openEditor returns, so its page is awaited
        // before it is used.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<AddOfferScreen *>(stack.top()) != nullptr; }));
        auto *editorPage = qobject_cast<AddOfferScreen *>(stack.top());
        EXPECT_EQ(editorPage->title(), u"Angebot anlegen"_s);
        EXPECT_FALSE(editorPage->save()); // no name
        editorPage->nameField()->setText(u"Angebot %1"_s.arg(i));
        // Key clicks reach the field as typing does, including the textEdited signal that setText
        // would not send. The 2 names line2, which is compared further down.
        QTest::keyClicks(editorPage->lineField(2)->lineEdit(), u"Aktion %1"_s.arg(i));
        if (i == 2) {
            editorPage->findChild<QAbstractButton *>(u"uploadImage"_s)->click();
            // The picture arrives after the click, so saving waits until the preview holds it.
            ASSERT_TRUE(waitUntil([&] { return !editorPage->preview()->content().picture.isEmpty(); }));
        }
        ASSERT_TRUE(editorPage->save());
        // The title changes from creating to editing once the offer is saved, which marks the
        // moment the page can be popped.
        ASSERT_TRUE(waitUntil([&] { return editorPage->title() == u"Angebot bearbeiten"_s; }, 10000));
        stack.pop();
    }
    // The list follows the saves over realtime, in the order they were made.
    ASSERT_TRUE(waitUntil([&] { return page->cards().size() == 3 && list->isIdle(); }, 10000));
    QStringList lines;
    for (OfferCard *card : page->cards())
        lines << card->content().line2;
    EXPECT_EQ(lines, (QStringList{u"Aktion 1"_s, u"Aktion 2"_s, u"Aktion 3"_s}));
    EXPECT_TRUE(page->cards()[1]->content().hasPicture);
    EXPECT_FALSE(page->cards()[1]->content().picture.isEmpty());
    EXPECT_EQ(page->pageLabel(), u"1 / 1"_s);

    // Editing the pictured offer's text keeps its picture file.
    const Offer pictured = list->state().data->at(1);
    page->openEditor(pictured);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AddOfferScreen *>(stack.top()) != nullptr; }));
    auto *editing = qobject_cast<AddOfferScreen *>(stack.top());
    EXPECT_EQ(editing->nameField()->text(), u"Angebot 2"_s);
    EXPECT_FALSE(editing->preview()->content().picture.isEmpty());
    // Typed keys are added to the text already there, so the field is emptied first.
    editing->lineField(1)->lineEdit()->clear();
    QTest::keyClicks(editing->lineField(1)->lineEdit(), u"Nur diese Woche"_s);
    ASSERT_TRUE(editing->save());
    ASSERT_TRUE(waitUntil([&] { return stored(pictured.id).line1 == u"Nur diese Woche"_s; }, 10000));
    EXPECT_EQ(stored(pictured.id).offerImageID, pictured.offerImageID);
    stack.pop();

    // A narrow window still shows one column.
    stack.resize(420, 800);
    EXPECT_TRUE(waitUntil([&] { return page->columns() == 1; }));

    // Deleting from the list removes the offer and its picture.
    list->add(offers::DeleteOfferOverview{.offer = stored(pictured.id)});
    ASSERT_TRUE(waitUntil([&] { return page->cards().size() == 2 && list->isIdle(); }, 10000));
    EXPECT_FALSE(fileExists(pictureBucket(), pictured.offerImageID));
    // This bloc was not made by editor(), so TearDown does not close it.
    list->close();
}

TEST_F(OffersTest, AStoredPictureGoesOnlyWhenTheUserRemovesIt)
{
    const Offer created = await(
        offers->createOffer(Offer{.offerName = u"Display"_s, .line2 = u"-20 %"_s}, pngBytes(Qt::blue)));
    ASSERT_TRUE(created.hasPicture());

    // The list could not load the picture: the editor opens without it, and a save keeps the stored file.
    auto unloaded = editor(created, std::nullopt);
    unloaded->add(add_offer::ChangeData{.line1 = u"Neu"_s});
    Offer edited = created;
    edited.line1 = u"Neu"_s;
    unloaded->add(add_offer::EditOffer{.offer = edited});
    ASSERT_TRUE(reaches(unloaded, AddOfferStatus::saved));
    EXPECT_EQ(stored(created.id).offerImageID, created.offerImageID);
    EXPECT_TRUE(fileExists(pictureBucket(), created.offerImageID));

    // "Bild löschen" and a save take it away.
    auto removing = editor(stored(created.id), pngBytes(Qt::blue));
    removing->add(add_offer::RemoveImage{});
    // The offer passed here still carries its picture id. Only the RemoveImage event before it
    // tells the editor to drop the file.
    removing->add(add_offer::EditOffer{.offer = stored(created.id)});
    ASSERT_TRUE(reaches(removing, AddOfferStatus::saved));
    EXPECT_EQ(stored(created.id).offerImageID, Offer::kNoPicture);
    EXPECT_FALSE(fileExists(pictureBucket(), created.offerImageID));
}

TEST_F(OffersTest, ANewPictureReplacesTheOldOneOnlyOnceItIsWritten)
{
    const Offer created = await(offers->createOffer(Offer{.offerName = u"Akku"_s}, pngBytes(Qt::blue)));
    auto replacing = editor(created, pngBytes(Qt::blue));
    replacing->add(add_offer::UploadImage{.path = pictureFile(u"neu.png"_s, Qt::yellow)});

    // The write fails: the offer keeps its picture.
    server().backend().databases().failNextWrite(backend_ids::collection::kOffers);
    replacing->add(add_offer::EditOffer{.offer = created});
    ASSERT_TRUE(reaches(replacing, AddOfferStatus::error));
    EXPECT_EQ(stored(created.id).offerImageID, created.offerImageID);
    EXPECT_TRUE(fileExists(pictureBucket(), created.offerImageID));

    // Saved again, the new picture is written, then the old one goes.
    replacing->add(add_offer::EditOffer{.offer = created});
    ASSERT_TRUE(reaches(replacing, AddOfferStatus::saved));
    const Offer now = stored(created.id);
    // The new picture gets an id of its own, so both files can exist until the offer points to the
    // new one.
    EXPECT_NE(now.offerImageID, created.offerImageID);
    EXPECT_TRUE(fileExists(pictureBucket(), now.offerImageID));
    EXPECT_FALSE(fileExists(pictureBucket(), created.offerImageID));
    // A further save without a new picture uploads nothing.
    replacing->add(add_offer::EditOffer{.offer = now});
    ASSERT_TRUE(reaches(replacing, AddOfferStatus::saved));
    EXPECT_EQ(stored(created.id).offerImageID, now.offerImageID);
}

TEST_F(OffersTest, APictureThatCannotBeUsedIsNamed)
{
    auto bloc = editor();
    const QString notAPicture = pictureFile(u"notiz.png"_s, Qt::red);
    // Ten bytes leave the eight-byte PNG signature and two more, so the file has the right name
    // and beginning but cannot be decoded.
    QFile(notAPicture).resize(10);
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), u"Es wurde kein Bild ausgewählt"_s},
        {notAPicture, u"Die Datei ist kein Bild"_s},
    };
    for (const auto &[path, reason] : cases) {
        bloc->add(add_offer::UploadImage{.path = path});
        ASSERT_TRUE(reaches(bloc, AddOfferStatus::error));
        EXPECT_EQ(bloc->state().message, u"Ausgewähltes Bild kann nicht verwendet werden ("_s + reason + u")"_s);
        EXPECT_TRUE(bloc->state().messageOverride);
        EXPECT_FALSE(bloc->state().image.has_value());
        bloc->add(add_offer::InitializedOffers{});
    }
}

TEST(OfferPages, TheOffsetALoadReads)
{
    // Each row holds the offset asked for, the total and the offset expected. Missing or negative
    // requests give 0, and an unknown total leaves 10 as it is. Past the end, the last page's
    // start is used: with pages of 25, 75 of 60 becomes 50 and 25 of 20 becomes 0.
    const std::vector<std::tuple<std::optional<int>, std::optional<qint64>, int>> cases = {
        {std::nullopt, 60, 0}, {-25, 60, 0}, {0, std::nullopt, 0}, {10, std::nullopt, 10},
        {25, 60, 25},          {50, 60, 50}, {75, 60, 50},         {25, 20, 0},
    };
    for (const auto &[asked, total, offset] : cases)
        EXPECT_EQ(offerPageOffset(asked, total), offset) << asked.value_or(-1) << " of " << total.value_or(-1);
}

} // namespace
} // namespace corvalind::testing
