/*
 * Checks that the customer-facing wording can be looked up in four languages however the German
 * wording is capitalised. A table of texts feeds one parameterised test, so a row added to it is
 * run in each language and each spelling without further code. A separate test pins down what
 * happens when a wording is not in the table at all.
 */
#include "core/languages/customer_translator.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

struct Row
{
    // The German text is both the key of a lookup and the expected answer for German, so a row
    // must carry the exact capitals and umlauts the customer sees.
    const char *german, *english, *spanish, *turkish;
};

// The customer sees exactly these texts.
const Row kRows[] = {
    {"Anrede", "Form of address", "saludo", "Selamlama"},
    {"Anrede auswählen", "Select form of address", "Seleccionar saludo", "Selamlamayi seçin"},
    {"Titel", "Titel", "título", "derecesi"},
    {"Vorname", "Firstname", "el nombre", "İlk adi"},
    {"Nachname", "Lastname", "apellido", "soy adi"},
    {"Firma", "Company", "compañía", "şirket"},
    {"Straße und Hausnummer", "Street and housenumber", "Calle y número de casa", "Sokak ve ev numarasi"},
    {"Postleitzahl", "Postal code", "Código Postal", "Posta Kodu"},
    {"Stadt", "City", "Ciudad", "Şehir"},
    {"E-Mail-Adresse", "Email adress", "dirección de correo electrónico", "e-posta adresi"},
    {"Mobilnummer", "Mobile number", "Número de teléfono móvil", "cep telefonu numarasi"},
    {"Telefonnummer", "Telephone number", "Número de teléfono", "telefon numarasi"},
    {"Kunde speichern", "Save customer", "guardar cliente", "müşteriyi kaydet"},
    {"Persönliche Daten", "Personal Data", "Información personal", "Kişisel veri"},
    {"Alle benötigten Felder ausfüllen", "Fill all required Fields", "Complete todos los campos requeridos",
     "Gerekli tüm alanlari doldurun"},
    {"Fehler", "Error", "error", "hata"},
    {"Gespeichert", "Saved", "guardado", "Kaydedildi"},
};

// Capitals letter by letter: "ß" keeps its shape, as a typed capital text would.
QString capitals(const QString &text)
{
    // QString::toUpper() would turn "Straße" into "STRASSE", a different sequence of letters.
    // Converting each QChar by itself gives "STRAßE", because a single character cannot grow into
    // two.
    QString out;
    for (const QChar c : text)
        out.append(c.toUpper());
    return out;
}

class TranslatorTest : public ::testing::TestWithParam<Row>
{ };

TEST_P(TranslatorTest, EveryKeyInEveryLanguageAnyCapitals)
{
    const Row &r = GetParam();
    const QString german = QString::fromUtf8(r.german);
    // Three spellings per row: as stored, all capitals and all small. Asking for German as well
    // shows that the answer is the stored spelling, not the one asked with: "VORNAME" gives
    // "Vorname".
    for (const QString &asked : {german, capitals(german), german.toLower()}) {
        EXPECT_EQ(CustomerTranslator::getTranslation(asked, Language::german), german);
        EXPECT_EQ(CustomerTranslator::getTranslation(asked, Language::english), QString::fromUtf8(r.english));
        EXPECT_EQ(CustomerTranslator::getTranslation(asked, Language::spanish), QString::fromUtf8(r.spanish));
        EXPECT_EQ(CustomerTranslator::getTranslation(asked, Language::turkish), QString::fromUtf8(r.turkish));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TranslatorTest, ::testing::ValuesIn(kRows));

TEST(Translator, UnknownWordingIsTheCallersMistake)
{
    // "Hausnummer" occurs inside the known key "Straße und Hausnummer", so this also shows that a
    // part of a key does not match. The lookup throws and does not hand back the wording
    // untranslated.
    EXPECT_THROW(CustomerTranslator::getTranslation(QStringLiteral("Hausnummer"), Language::english),
                 std::out_of_range);
}

} // namespace
