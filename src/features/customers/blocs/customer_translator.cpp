/*
 * Looks up the customer form's texts in a fixed in-memory table that holds one row of four
 * translations for a lower-case German key. A lookup lowers the key, finds the row and picks the
 * column by the numeric value of the language.
 */
#include "features/customers/blocs/customer_translator.h"

#include <QHash>

#include <array>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

using Texts = std::array<QString, 4>; // german, english, spanish, turkish

// The columns follow the order of the Language enum, because its value is used as the index;
// reordering one without the other would mix up the languages. The keys must be written in lower
// case, or the lowered search key never meets them.
const QHash<QString, Texts> &table()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. A row with fewer than four texts would still compile and give empty strings for
    // the languages left out.
    static const QHash<QString, Texts> texts = {
        {u"anrede"_s, {u"Anrede"_s, u"Salutation"_s, u"Tratamiento"_s, u"Hitap"_s}},
        {u"titel"_s, {u"Titel"_s, u"Title"_s, u"Título"_s, u"Unvan"_s}},
        {u"vorname"_s, {u"Vorname"_s, u"First name"_s, u"Nombre"_s, u"Ad"_s}},
        {u"nachname"_s, {u"Nachname"_s, u"Last name"_s, u"Apellido"_s, u"Soyad"_s}},
        {u"firma"_s, {u"Firma"_s, u"Company"_s, u"Empresa"_s, u"Şirket"_s}},
        {u"straße und hausnummer"_s,
         {u"Straße und Hausnummer"_s, u"Street and house number"_s, u"Calle y número"_s, u"Sokak ve bina numarası"_s}},
        {u"postleitzahl"_s, {u"Postleitzahl"_s, u"Postcode"_s, u"Código postal"_s, u"Posta kodu"_s}},
        {u"stadt"_s, {u"Stadt"_s, u"City"_s, u"Ciudad"_s, u"Şehir"_s}},
        {u"email adresse"_s, {u"Email Adresse"_s, u"Email address"_s, u"Correo electrónico"_s, u"E-posta adresi"_s}},
        {u"mobilnummer"_s, {u"Mobilnummer"_s, u"Mobile number"_s, u"Número de móvil"_s, u"Cep telefonu"_s}},
        {u"telefonnummer"_s,
         {u"Telefonnummer"_s, u"Telephone number"_s, u"Número de teléfono"_s, u"Telefon numarası"_s}},
        {u"kunde speichern"_s, {u"Kunde speichern"_s, u"Save"_s, u"Guardar"_s, u"Kaydet"_s}},
        {u"fehler"_s, {u"Fehler"_s, u"Error"_s, u"Error"_s, u"Hata"_s}},
        {u"gespeichert"_s, {u"Gespeichert"_s, u"Saved"_s, u"Guardado"_s, u"Kaydedildi"_s}},
        {u"kann nicht leer sein"_s,
         {u"kann nicht leer sein"_s, u"cannot be empty"_s, u"no puede estar vacío"_s, u"boş bırakılamaz"_s}},
        {u"bitte gültige email eingeben"_s,
         {u"Bitte gültige Email eingeben"_s, u"Please enter a valid email"_s,
          u"Introduzca un correo electrónico válido"_s, u"Lütfen geçerli bir e-posta girin"_s}},
        {u"bitte eine gültige telefonnummer eingeben"_s,
         {u"Bitte eine gültige Telefonnummer eingeben"_s, u"Please enter a valid phone number"_s,
          u"Introduzca un número de teléfono válido"_s, u"Lütfen geçerli bir telefon numarası girin"_s}},
    };
    return texts;
}

} // namespace

QString customerTranslation(const QString &key, Language language)
{
    // "Nachname" is looked up as "nachname"; with Language::spanish, index 2, the result is
    // "Apellido".
    const auto found = table().constFind(key.toLower());
    if (found == table().constEnd())
        return key;
    // The index is not range-checked, so a new language needs a fifth text in the rows and a
    // larger array first.
    return (*found)[std::size_t(language)];
}

} // namespace corvalind
