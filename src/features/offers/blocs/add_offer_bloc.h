#pragma once

#include "bloc/bloc.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddOfferStatus { initial, loading, loaded, saved, error };

// The offer editor: the card as the user has it in front of them.
struct AddOfferState
{
    AddOfferStatus status = AddOfferStatus::initial;
    std::optional<Offer> offer{}; // none for a new offer until it is first saved
    QColor firstColor{};
    QColor secondColor{};
    QColor textColor{Qt::black};
    bool available = true;
    QString line1{};
    QString line2{};
    QString line3{};
    std::optional<QByteArray> image{};
    // The user pressed "Bild löschen": only then does a save take the stored picture away.
    bool imageRemoved = false;
    bool messageOverride = false;
    std::optional<QString> message{};

    bool operator==(const AddOfferState &) const = default;
};

namespace add_offer {

struct ChangeData
{
    std::optional<QColor> firstColor{};
    std::optional<QColor> secondColor{};
    std::optional<QColor> textColor{};
    std::optional<bool> available{};
    std::optional<QString> line1{};
    std::optional<QString> line2{};
    std::optional<QString> line3{};
};
struct InitializedOffers
{ };
struct UploadImage
{
    QString path;
};
struct RemoveImage
{ };
struct EditOffer
{
    Offer offer;
};
struct AddOffer
{
    Offer offer;
};
struct DeleteOffer
{
    Offer offer;
};

} // namespace add_offer

using AddOfferEvent =
    std::variant<add_offer::ChangeData, add_offer::InitializedOffers, add_offer::UploadImage, add_offer::RemoveImage,
                 add_offer::EditOffer, add_offer::AddOffer, add_offer::DeleteOffer>;

class AddOfferBloc : public Bloc<AddOfferEvent, AddOfferState>
{
public:
    struct Opening
    {
        QColor primary;
        QColor secondary;
        std::optional<Offer> offer{};
        std::optional<QByteArray> picture{}; // the offer's picture as the list loaded it
    };

    AddOfferBloc(std::shared_ptr<AppwriteOfferRepository> offers, Opening opening);

private:
    void onChange(const add_offer::ChangeData &event);
    void onInitialized(const add_offer::InitializedOffers &);
    void onUpload(const add_offer::UploadImage &event);
    void onRemove(const add_offer::RemoveImage &);
    QCoro::Task<> onEdit(add_offer::EditOffer event);
    QCoro::Task<> onAdd(add_offer::AddOffer event);
    QCoro::Task<> onDelete(add_offer::DeleteOffer event);
    void emitStatus(AddOfferStatus status);
    void saved(const Offer &offer);
    void fail(const QString &description, const QString &fallback, const QString &framing = {});

    std::shared_ptr<AppwriteOfferRepository> m_offers;
    // The picture the stored offer has now; a save uploads only another one.
    std::optional<QByteArray> m_storedPicture;
};

} // namespace corvalind
