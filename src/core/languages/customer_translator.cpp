/*
 * Translates the customer form's German wordings through a fixed table held in memory.
 * getTranslation() lowercases the wording, finds its row and picks the column by the numeric value
 * of the Language. Two things must stay matched when the table or the enumeration changes: the
 * columns of a row with the order of the enumerators, and each key with the lowercase form of the
 * wording the form passes in.
 */
#include "core/languages/customer_translator.h"

#include <QHash>

#include <array>
#include <stdexcept>

namespace corvalind {

namespace {
using Row = std::array<QString, 4>; // german, english, spanish, turkish

// Keys are lowercase throughout, because the lookup lowercases what it is given and a key with a
// capital in it could never be found. The German text stands in the row again with its proper
// capitals, so asking for German also tidies the wording: "VORNAME" gives "Vorname".
const QHash<QString, Row> &table()
{
    // Built on the first call and kept for the life of the process; later lookups only read it.
    static const QHash<QString, Row> rows = {
        {QStringLiteral(u"anrede"),
         {QStringLiteral(u"Anrede"), QStringLiteral(u"Form of address"), QStringLiteral(u"saludo"),
          QStringLiteral(u"Selamlama")}},
        {QStringLiteral(u"anrede auswählen"),
         {QStringLiteral(u"Anrede auswählen"), QStringLiteral(u"Select form of address"),
          QStringLiteral(u"Seleccionar saludo"), QStringLiteral(u"Selamlamayi seçin")}},
        {QStringLiteral(u"titel"),
         {QStringLiteral(u"Titel"), QStringLiteral(u"Titel"), QStringLiteral(u"título"), QStringLiteral(u"derecesi")}},
        {QStringLiteral(u"vorname"),
         {QStringLiteral(u"Vorname"), QStringLiteral(u"Firstname"), QStringLiteral(u"el nombre"),
          QStringLiteral(u"İlk adi")}},
        {QStringLiteral(u"nachname"),
         {QStringLiteral(u"Nachname"), QStringLiteral(u"Lastname"), QStringLiteral(u"apellido"),
          QStringLiteral(u"soy adi")}},
        {QStringLiteral(u"firma"),
         {QStringLiteral(u"Firma"), QStringLiteral(u"Company"), QStringLiteral(u"compañía"),
          QStringLiteral(u"şirket")}},
        {QStringLiteral(u"straße und hausnummer"),
         {QStringLiteral(u"Straße und Hausnummer"), QStringLiteral(u"Street and housenumber"),
          QStringLiteral(u"Calle y número de casa"), QStringLiteral(u"Sokak ve ev numarasi")}},
        {QStringLiteral(u"postleitzahl"),
         {QStringLiteral(u"Postleitzahl"), QStringLiteral(u"Postal code"), QStringLiteral(u"Código Postal"),
          QStringLiteral(u"Posta Kodu")}},
        {QStringLiteral(u"stadt"),
         {QStringLiteral(u"Stadt"), QStringLiteral(u"City"), QStringLiteral(u"Ciudad"), QStringLiteral(u"Şehir")}},
        {QStringLiteral(u"e-mail-adresse"),
         {QStringLiteral(u"E-Mail-Adresse"), QStringLiteral(u"Email adress"),
          QStringLiteral(u"dirección de correo electrónico"), QStringLiteral(u"e-posta adresi")}},
        {QStringLiteral(u"mobilnummer"),
         {QStringLiteral(u"Mobilnummer"), QStringLiteral(u"Mobile number"), QStringLiteral(u"Número de teléfono móvil"),
          QStringLiteral(u"cep telefonu numarasi")}},
        {QStringLiteral(u"telefonnummer"),
         {QStringLiteral(u"Telefonnummer"), QStringLiteral(u"Telephone number"), QStringLiteral(u"Número de teléfono"),
          QStringLiteral(u"telefon numarasi")}},
        {QStringLiteral(u"kunde speichern"),
         {QStringLiteral(u"Kunde speichern"), QStringLiteral(u"Save customer"), QStringLiteral(u"guardar cliente"),
          QStringLiteral(u"müşteriyi kaydet")}},
        {QStringLiteral(u"persönliche daten"),
         {QStringLiteral(u"Persönliche Daten"), QStringLiteral(u"Personal Data"),
          QStringLiteral(u"Información personal"), QStringLiteral(u"Kişisel veri")}},
        {QStringLiteral(u"alle benötigten felder ausfüllen"),
         {QStringLiteral(u"Alle benötigten Felder ausfüllen"), QStringLiteral(u"Fill all required Fields"),
          QStringLiteral(u"Complete todos los campos requeridos"), QStringLiteral(u"Gerekli tüm alanlari doldurun")}},
        {QStringLiteral(u"fehler"),
         {QStringLiteral(u"Fehler"), QStringLiteral(u"Error"), QStringLiteral(u"error"), QStringLiteral(u"hata")}},
        {QStringLiteral(u"gespeichert"),
         {QStringLiteral(u"Gespeichert"), QStringLiteral(u"Saved"), QStringLiteral(u"guardado"),
          QStringLiteral(u"Kaydedildi")}},
    };
    return rows;
}
} // namespace

QString CustomerTranslator::getTranslation(const QString &germanText, Language language)
{
    // Both calls to table() refer to the same hash, which is what allows the iterator to be
    // compared with cend().
    const auto row = table().constFind(germanText.toLower());
    // Apart from capitals the wording must match exactly. "Titel" followed by a blank throws, and
    // so does "STRASSE UND HAUSNUMMER", since lowercasing does not turn "ss" into "ß".
    if (row == table().cend())
        throw std::out_of_range("no translation for \"" + germanText.toStdString() + "\"");
    // Language::spanish has the value 2, so "Stadt" gives "Ciudad". A value beyond the four
    // columns makes at() throw std::out_of_range as well.
    return row->at(static_cast<std::size_t>(language));
}

} // namespace corvalind
