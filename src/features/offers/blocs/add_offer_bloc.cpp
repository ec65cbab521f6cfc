/*
 * Keeps the offer being edited as one state and carries out its saving, its deletion and the
 * reading of a new picture. Handlers copy the current state, change some fields and emit the copy,
 * so untouched fields survive. The repository calls run between a loading status and either saved
 * or fail. Beside the state, m_storedPicture remembers which picture the store holds, so that
 * onEdit can tell a changed picture from an untouched one.
 */
#include "features/offers/blocs/add_offer_bloc.h"

#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <QFile>
#include <QImage>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace add_offer;

namespace {

// Reports each problem by throwing UserMessage, which onUpload catches and shows. An empty path
// counts as no picture chosen.
QByteArray readPicture(const QString &path)
{
    if (path.isEmpty())
        throw UserMessage(u"Es wurde kein Bild ausgewählt"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserMessage(u"Die Datei kann nicht gelesen werden: "_s + file.errorString());
    const QByteArray bytes = file.readAll();
    // Decoding serves only as a test; the file's bytes are returned as they were read, not
    // converted.
    if (QImage::fromData(bytes).isNull())
        throw UserMessage(u"Die Datei ist kein Bild"_s);
    return bytes;
}

} // namespace

// With an offer, the state starts from its values; without one, from the two given colours, black
// text, empty lines and available set to true. The opening picture goes into both the state and
// m_storedPicture, so an offer saved without touching its picture compares as unchanged.
AddOfferBloc::AddOfferBloc(std::shared_ptr<AppwriteOfferRepository> offers, Opening opening)
    : Bloc(AddOfferState{
          .offer = opening.offer,
          .firstColor = opening.offer ? opening.offer->color1 : opening.primary,
          .secondColor = opening.offer ? opening.offer->color2 : opening.secondary,
          .textColor = opening.offer ? opening.offer->textColor : QColor(Qt::black),
          .available = opening.offer ? opening.offer->available : true,
          .line1 = opening.offer ? opening.offer->line1 : QString(),
          .line2 = opening.offer ? opening.offer->line2 : QString(),
          .line3 = opening.offer ? opening.offer->line3 : QString(),
          .image = opening.picture,
      })
    , m_offers(std::move(offers))
    , m_storedPicture(opening.picture)
{
    on(&AddOfferBloc::onChange);
    on(&AddOfferBloc::onInitialized);
    on(&AddOfferBloc::onUpload);
    on(&AddOfferBloc::onRemove);
    on(&AddOfferBloc::onEdit);
    on(&AddOfferBloc::onAdd);
    on(&AddOfferBloc::onDelete);
}

// Clears messageOverride but leaves message alone, so an old text can stay in the state; it counts
// only while the status is error.
void AddOfferBloc::emitStatus(AddOfferStatus status)
{
    AddOfferState next = state();
    next.status = status;
    next.messageOverride = false;
    emitState(next);
}

// Must be called from inside a catch block, because the exception is not passed in and
// caughtUserMessage has to find it itself. With the framing "A" and the failure "B" the message
// becomes "A (B)"; without framing it is just "B".
void AddOfferBloc::fail(const QString &description, const QString &fallback, const QString &framing)
{
    const QString failure = caughtUserMessage(description).value_or(fallback);
    AddOfferState next = state();
    next.status = AddOfferStatus::error;
    // A framed failure is the whole message; a plain one goes into the screen's save-failure sentence.
    next.messageOverride = !framing.isEmpty();
    next.message = framing.isEmpty() ? failure : framing + u" ("_s + failure + u")"_s;
    emitState(next);
}

// Only fields that hold a value are applied. A line1 holding an empty text clears the line, while
// a line1 without a value leaves it as it is.
void AddOfferBloc::onChange(const ChangeData &event)
{
    AddOfferState next = state();
    next.status = AddOfferStatus::loaded;
    next.messageOverride = false;
    next.firstColor = event.firstColor.value_or(next.firstColor);
    next.secondColor = event.secondColor.value_or(next.secondColor);
    next.textColor = event.textColor.value_or(next.textColor);
    next.available = event.available.value_or(next.available);
    next.line1 = event.line1.value_or(next.line1);
    next.line2 = event.line2.value_or(next.line2);
    next.line3 = event.line3.value_or(next.line3);
    emitState(next);
}

void AddOfferBloc::onInitialized(const InitializedOffers &) { emitStatus(AddOfferStatus::loaded); }

void AddOfferBloc::onUpload(const UploadImage &event)
{
    emitStatus(AddOfferStatus::loading);
    try {
        const QByteArray bytes = readPicture(event.path);
        // Reached only when the file proved readable, so a failed choice keeps the earlier
        // picture. Resetting imageRemoved cancels an earlier removal, since the new picture
        // replaces the stored one.
        AddOfferState next = state();
        next.status = AddOfferStatus::loaded;
        next.image = bytes;
        next.imageRemoved = false;
        emitState(next);
    } catch (...) {
        fail(u"Fehler beim Lesen eines Angebotsbildes "_s, u"Die Datei kann nicht gelesen werden"_s,
             u"Ausgewähltes Bild kann nicht verwendet werden"_s);
    }
}

// Changes only the state; the stored picture is untouched until the next EditOffer.
void AddOfferBloc::onRemove(const RemoveImage &)
{
    AddOfferState next = state();
    next.status = AddOfferStatus::loaded;
    next.messageOverride = false;
    next.image.reset();
    next.imageRemoved = true;
    emitState(next);
}

void AddOfferBloc::saved(const Offer &offer)
{
    // The picture just saved becomes the new basis for comparison, so saving again without a
    // change uploads nothing.
    m_storedPicture = state().image;
    AddOfferState next = state();
    next.status = AddOfferStatus::saved;
    next.messageOverride = false;
    // Once the state holds the stored offer, the screen's next save is an edit instead of a second
    // new offer.
    next.offer = offer;
    next.imageRemoved = false;
    emitState(next);
}

QCoro::Task<> AddOfferBloc::onAdd(AddOffer event)
{
    emitStatus(AddOfferStatus::loading);
    try {
        const std::optional<QByteArray> picture = state().image;
        const Offer created = co_await m_offers->createOffer(event.offer, picture);
        saved(created);
    } catch (...) {
        fail(u"Fehler beim Anlegen eines Angebots "_s, u"Das Angebot konnte nicht angelegt werden."_s);
    }
}

QCoro::Task<> AddOfferBloc::onEdit(EditOffer event)
{
    emitStatus(AddOfferStatus::loading);
    try {
        // A picture that could not be loaded is no removal: the stored one goes only after "Bild löschen".
        const std::optional<QByteArray> image = state().image;
        // Suppose picture A is stored. With A still in the state nothing is uploaded, and with B
        // in the state B is uploaded. After a removal the image is empty, so newPicture is empty
        // too and removePicture decides, provided the offer has a picture.
        const std::optional<QByteArray> newPicture = image != m_storedPicture ? image : std::nullopt;
        const bool removePicture = !image && state().imageRemoved && event.offer.hasPicture();
        const Offer stored = co_await m_offers->updateOffer(event.offer, removePicture, newPicture);
        saved(stored);
    } catch (...) {
        fail(u"Fehler beim Speichern eines Angebots "_s, u"Das Angebot konnte nicht gespeichert werden."_s);
    }
}

QCoro::Task<> AddOfferBloc::onDelete(DeleteOffer event)
{
    emitStatus(AddOfferStatus::loading);
    try {
        co_await m_offers->deleteOffer(event.offer);
    } catch (...) {
        // The framing makes this a complete message, because the screen's usual sentence speaks of
        // a failed save.
        fail(u"Fehler beim Löschen eines Angebots "_s, u"Das Angebot konnte nicht gelöscht werden"_s,
             u"Beim Löschen des Angebots ist ein Fehler aufgetreten"_s);
    }
}

} // namespace corvalind
