/*
 * Holds the release notes as a fixed, hand-ordered list and answers lookups on it by version
 * number. Small builder functions turn texts into VersionInfo and Version values, buildHistory
 * strings them together from oldest to newest, and versionInfos keeps the single result for the
 * rest of the run. findVersion and the two neighbour lookups search that same list from the front
 * by exact text. Version numbers are not parsed or compared by size, so the position in the list
 * alone decides what counts as older, newer or newest.
 */
#include "features/home/screens/version_history.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
// Builds the warning about the data adaptation from a fixed body and a closing line chosen by the
// caller. The body names version 2.0.0 whatever release it is attached to, and it ends in a line
// break, so lastLine starts a line of its own.
QString migrationWarning(const QString &lastLine)
{
    return u"Die Version 2.0.0 ist ein großer Schritt für das Benutzererlebnis in Corvalind. Die Stabilität wurde erheblich verbessert und bisher eventuell verwirrende Texte / Funktionen wurden angepasst.\nDiese Änderungen erforderten jedoch eine grundlegende Überarbeitung vieler Funktionen.\nUm den Umstieg so einfach wie möglich zu gestalten, bieten wir eine eingebaute Funktion zur Anpassung Ihrer Daten.\nEntscheiden Sie sich dafür diese durchzuführen, kann es in älteren Versionen von Corvalind zu Problemen kommen.\n"_s +
        lastLine;
}

// Both texts are plain QStrings, so swapping title and description would compile and only show up
// on screen.
VersionInfo note(const QString &title, const QString &description, NoteSymbol symbol, QRgb color,
                 bool highlighted = false)
{
    // fromRgba reads the top byte as opacity, so colours here need the leading 0xFF: 0xFF00BCD4
    // becomes opaque red 0, green 188, blue 212, while 0x00BCD4 would come out fully transparent.
    // The braces fill VersionInfo in the order its fields are declared, so reordering the struct
    // means reordering this line.
    return VersionInfo{title, description, symbol, QColor::fromRgba(color), highlighted};
}

// A version with its notes and, where the version changes the stored data, the warning shown with them.
Version release(const QString &number, QList<VersionInfo> notes, std::optional<QString> warning = std::nullopt)
{
    // Notes and warning arrive by value and are moved on, which saves a second copy. An unset
    // warning and an empty one differ: the overlay tests whether the optional holds a value, so
    // passing an empty string would still draw a warning row.
    return Version{number, std::move(notes), std::move(warning)};
}

// The note of a mended fault.
VersionInfo fixNote(const QString &description)
{
    return note(u"Bugfix:"_s, description, NoteSymbol::bugReport, 0xFF00BCD4);
}

// A version that mends one fault.
Version bugfix(const QString &number, const QString &description, std::optional<QString> warning = std::nullopt)
{
    // The braces make a list with exactly one note. A release that mixes a fix with other news
    // goes through release and puts fixNote among its notes, as 1.0.0 and 1.2.2 do.
    return release(number, {fixNote(description)}, std::move(warning));
}

QList<Version> buildHistory()
{
    // The two warnings differ in one word of the last line, "die Version" against "eine Version".
    // 2.0.0 gets the first and 2.0.1 to 2.0.5 the second; from 2.0.6 on no entry carries a
    // warning. Building them once lets the five fixes share one text, as copies of a QString share
    // their data.
    const QString toVersion2 = migrationWarning(u"Updaten Sie also am besten all Ihre Geräte auf die Version 2.x.x"_s);
    const QString toAnyVersion2 = migrationWarning(
        u"Updaten Sie also am besten all Ihre Geräte auf eine Version 2.x.x"_s);
    // The written order is the order users page through, and no step sorts it. Sorting by text
    // would break it, as 2.0.10 would land between 2.0.1 and 2.0.2 instead of after 2.0.9. The
    // last entry, 2.9.2 here, is what the overlay takes for the newest. Each number should appear
    // once, because the lookups stop at the first match and a second entry with the same number
    // could not be reached by them. Notes within an entry appear in the order given.
    return {
        release(
            u"1.0.0"_s,
            {note(
                 u"Dieser Dialog:"_s,
                 u"Werden Sie immer informiert, wenn Sie eine neue Version haben und  erfahren Sie, was genau neu ist. (Auch über die Versionsnummer in den Einstellungen aufrufbar)"_s,
                 NoteSymbol::newspaper, 0xFFFFC107),
             fixNote(u"Auf iPads waren die Icons in manchen Buttons nicht zentriert. Dieser Fehler wurde behoben."_s),
             note(u"Schnellere Suche:"_s,
                  u"Die Suche in den Auftrags- und Kundenlisten liefert ihre Ergebnisse jetzt deutlich schneller."_s,
                  NoteSymbol::speed, 0xFF4CAF50)}),
        release(
            u"1.1.0"_s,
            {note(
                u"Lagerplätze:"_s,
                u"Geräte können jetzt einem Lagerplatz zugeordnet werden, damit sie in der Werkstatt schneller gefunden werden."_s,
                NoteSymbol::inventory, 0xFF795548)}),
        bugfix(
            u"1.1.1"_s,
            u"Beim Speichern eines Auftrags ohne Gerät wurde manchmal eine falsche Meldung angezeigt. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.1.2"_s,
               u"Die Postleitzahl wurde im Kundenformular nicht immer übernommen. Dieser Fehler wurde behoben."_s),
        release(u"1.2.0"_s,
                {note(u"Etiketten:"_s, u"Für jeden Auftrag kann jetzt ein Etikett mit QR-Code gedruckt werden."_s,
                      NoteSymbol::print, 0xFF3F51B5)}),
        bugfix(u"1.2.1"_s, u"Das Etikett wurde auf manchen Druckern abgeschnitten. Dieser Fehler wurde behoben."_s),
        release(
            u"1.2.2"_s,
            {note(
                 u"Eigene Checkliste:"_s,
                 u"Wenn Ihnen die bereits vorhandenen Kriterien in der Checklist nicht ausreichen oder Sie andere besser fänden, können Sie Ihre Checkliste jetzt ganz einfach in den Shop-Einstellungen bearbeiten."_s,
                 NoteSymbol::checklist, 0xFF03A9F4, true),
             note(
                 u"Eigene Mailtexte:"_s,
                 u"Die Texte für die Mails zur Auftragsbestätigung und zue Benachrichtigung über einen ausstehenden KVA können jetzt bearbeitet werden."_s,
                 NoteSymbol::mail, 0xFF2196F3, true),
             fixNote(
                 u"Lange Fehlerbeschreibungen wurden im Auftragsblatt nicht umgebrochen. Dieser Fehler wurde behoben."_s)}),
        bugfix(u"1.2.3"_s,
               u"Die Sortierung der Statusliste ging nach dem Bearbeiten verloren. Dieser Fehler wurde behoben."_s),
        release(u"1.3.0"_s,
                {note(u"Rechnungen:"_s, u"Aus einem Auftrag kann jetzt direkt eine Rechnung erstellt werden."_s,
                      NoteSymbol::receipt, 0xFF4CAF50)}),
        release(u"1.4.0"_s,
                {note(u"Mitarbeiter:"_s,
                      u"Mitarbeiter können jetzt eigene Zugänge erhalten und werden an ihren Aufträgen angezeigt."_s,
                      NoteSymbol::people, 0xFF9C27B0)}),
        bugfix(u"1.4.1"_s,
               u"Neue Mitarbeiter erschienen erst nach einem Neustart in der Auswahl. Dieser Fehler wurde behoben."_s),
        release(u"1.5.0"_s,
                {note(u"Geräteverwaltung:"_s,
                      u"Geräte mit ihren Reparaturpreisen können jetzt in einer eigenen Übersicht gepflegt werden."_s,
                      NoteSymbol::devices, 0xFF009688)}),
        release(u"1.6.0"_s,
                {note(u"Kiosk-Modus:"_s, u"Kunden können ihre Daten jetzt selbst an einem Tablet eingeben."_s,
                      NoteSymbol::store, 0xFFFF9800)}),
        bugfix(u"1.6.1"_s,
               u"Im Kiosk-Modus ließ sich die Tastatur nicht immer schließen. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.6.2"_s,
               u"Umlaute in E-Mail-Betreffzeilen wurden falsch dargestellt. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.6.3"_s, u"Der Kiosk-Modus konnte ohne PIN verlassen werden. Dieser Fehler wurde behoben."_s),
        release(
            u"1.7.0"_s,
            {note(u"Unterschriftenpad:"_s, u"Kunden können Aufträge jetzt auf einem zweiten Gerät unterschreiben."_s,
                  NoteSymbol::lock, 0xFF673AB7)}),
        bugfix(u"1.7.1"_s,
               u"Unterschriften wurden auf dem Auftragsblatt zu klein gedruckt. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.7.2"_s,
               u"Das Unterschriftenpad verlor nach längerer Zeit die Verbindung. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.7.3"_s,
               u"Beim Kopieren eines Auftrags wurde die Historie mitkopiert. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.7.4"_s,
               u"Die Suche fand keine Aufträge mit Bindestrich in der Seriennummer. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.7.5"_s,
               u"Rechnungsnummern wurden in seltenen Fällen doppelt vergeben. Dieser Fehler wurde behoben."_s),
        release(u"1.8.0"_s,
                {note(u"Statistiken:"_s, u"Das Dashboard zeigt jetzt neue Kunden und Aufträge pro Monat."_s,
                      NoteSymbol::chart, 0xFFFF5722)}),
        bugfix(u"1.8.1"_s, u"Die Monatsstatistik zählte stornierte Aufträge mit. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.8.2"_s, u"Das Dashboard lud nach dem Jahreswechsel keine Daten. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.8.3"_s,
               u"Kostenvoranschläge ohne Positionen konnten nicht gedruckt werden. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.8.4"_s,
               u"Die Filialauswahl wurde beim Abmelden nicht zurückgesetzt. Dieser Fehler wurde behoben."_s),
        bugfix(u"1.8.5"_s, u"Der Export von Kunden als CSV brach bei Sonderzeichen ab. Dieser Fehler wurde behoben."_s),
        release(
            u"2.0.0"_s,
            {note(
                 u"Modus für reduzierte Farben:"_s,
                 u"Sollten Ihnen die bunten Buttons nicht gefallen, können Sie diese unter Einstellungen > Allgemeine Einstellungen > Anzeige / Darstellung grau einfärben."_s,
                 NoteSymbol::palette, 0xFFE91E63),
             note(u"Neues Design:"_s,
                  u"Alle Seiten wurden überarbeitet und sind jetzt übersichtlicher und schneller."_s,
                  NoteSymbol::settings, 0xFF607D8B),
             note(u"Datenanpassung:"_s,
                  u"Ihre Daten können mit einer eingebauten Funktion an die neue Version angepasst werden."_s,
                  NoteSymbol::sync, 0xFF4CAF50)},
            toVersion2),
        bugfix(u"2.0.1"_s,
               u"Die Datenanpassung brach bei sehr großen Datenbeständen ab. Dieser Fehler wurde behoben."_s,
               toAnyVersion2),
        bugfix(u"2.0.2"_s,
               u"Nach der Datenanpassung fehlten manchen Aufträgen die Fehlerbilder. Dieser Fehler wurde behoben."_s,
               toAnyVersion2),
        bugfix(u"2.0.3"_s,
               u"Die Seitenleiste ließ sich auf kleinen Bildschirmen nicht einklappen. Dieser Fehler wurde behoben."_s,
               toAnyVersion2),
        bugfix(u"2.0.4"_s,
               u"Der dunkle Modus wurde nach einem Neustart nicht übernommen. Dieser Fehler wurde behoben."_s,
               toAnyVersion2),
        bugfix(u"2.0.5"_s, u"Einige Texte waren im dunklen Modus schlecht lesbar. Dieser Fehler wurde behoben."_s,
               toAnyVersion2),
        release(u"2.0.6"_s,
                {note(u"Wartungen:"_s,
                      u"Wiederkehrende Wartungen können jetzt geplant und per Etikett gekennzeichnet werden."_s,
                      NoteSymbol::calendar, 0xFF009688)}),
        bugfix(u"2.0.7"_s, u"Das Datum der nächsten Wartung wurde falsch berechnet. Dieser Fehler wurde behoben."_s),
        release(u"2.0.8"_s,
                {note(u"Leihgeräte:"_s, u"Leihgeräte können jetzt verwaltet und an Aufträge vergeben werden."_s,
                      NoteSymbol::devices, 0xFF3F51B5)}),
        bugfix(u"2.0.9"_s,
               u"Zurückgegebene Leihgeräte blieben als ausgegeben markiert. Dieser Fehler wurde behoben."_s),
        release(
            u"2.0.10"_s,
            {note(u"QR-Codes scannen:"_s,
                  u"Aufträge, Rechnungen und Wartungen lassen sich über den QR-Code direkt öffnen (Strg + Shift)."_s,
                  NoteSymbol::print, 0xFF673AB7)}),
        bugfix(
            u"2.0.11"_s,
            u"Gescannte Rückgabekarten öffneten manchmal einen archivierten Auftrag. Dieser Fehler wurde behoben."_s),
        bugfix(u"2.0.12"_s,
               u"Die Rechnungsliste zeigte offene Beträge mit Rundungsfehlern. Dieser Fehler wurde behoben."_s),
        release(
            u"2.1.0"_s,
            {note(u"Warenwirtschaft:"_s, u"Teile und einzelne Produkte mit Bestand, Etiketten und Lieferscheinen."_s,
                  NoteSymbol::inventory, 0xFFFFC107)}),
        release(
            u"2.2.0"_s,
            {note(u"Lexware Office:"_s, u"Kunden und Rechnungen können jetzt mit Lexware Office abgeglichen werden."_s,
                  NoteSymbol::sync, 0xFF2196F3)}),
        release(
            u"2.3.0"_s,
            {note(u"Filialen:"_s, u"Aufträge, Lagerplätze und Mitarbeiter können jetzt Filialen zugeordnet werden."_s,
                  NoteSymbol::store, 0xFF795548)}),
        release(u"2.4.0"_s,
                {note(u"Angebote:"_s, u"Eigene Angebote können im TV-Modus angezeigt werden."_s, NoteSymbol::newspaper,
                      0xFFFF9800)}),
        bugfix(u"2.4.1"_s, u"Der TV-Modus blieb nach einem neuen Auftrag stehen. Dieser Fehler wurde behoben."_s),
        release(
            u"2.5.0"_s,
            {note(u"Externe Reparatur:"_s,
                  u"Geräte können an Partnerwerkstätten gesendet werden, die ihren Kostenvoranschlag online abgeben."_s,
                  NoteSymbol::people, 0xFF4CAF50)}),
        bugfix(
            u"2.5.1"_s,
            u"Der Lieferschein zeigte die Adresse der Partnerwerkstatt unvollständig. Dieser Fehler wurde behoben."_s),
        bugfix(u"2.5.2"_s, u"Kostenvoranschläge von Partnern wurden doppelt angezeigt. Dieser Fehler wurde behoben."_s),
        bugfix(u"2.5.3"_s,
               u"Die Sendungsverfolgung wurde nicht in der Historie vermerkt. Dieser Fehler wurde behoben."_s),
        release(u"2.6.0"_s,
                {note(u"Erweiterte Kostenvoranschläge:"_s,
                      u"Kostenvoranschläge können jetzt Pflicht- und Zusatzoptionen mit Alternativen enthalten."_s,
                      NoteSymbol::receipt, 0xFFFF5722)}),
        release(u"2.7.0"_s,
                {note(u"Eigene Felder:"_s,
                      u"Aufträge können um eigene Felder wie Auswahl, Schalter oder Freitext erweitert werden."_s,
                      NoteSymbol::checklist, 0xFF9C27B0)}),
        release(u"2.8.0"_s,
                {note(u"Backups:"_s, u"Alle Daten können jetzt gesichert und wiederhergestellt werden."_s,
                      NoteSymbol::upload, 0xFF607D8B)}),
        release(
            u"2.9.0"_s,
            {note(u"Rechnungen als CSV:"_s,
                  u"Rechnungen können jetzt für einen beliebigen Zeitraum als CSV Exportiert werden."_s,
                  NoteSymbol::receipt, 0xFF4CAF50),
             note(
                 u"Kunden Statistik erweitert:"_s,
                 u"Die Kunden Statistik zeigt jetzt noch weiter aufgeschlüsselte Daten für eine bessere Auswertung an."_s,
                 NoteSymbol::chart, 0xFF673AB7)}),
        release(
            u"2.9.1"_s,
            {note(
                u"Überweisung als Zahlungsmethode:"_s,
                u"Bei der Bezahlung von Rechnungen kann jetzt auch \"Überweisung\" als Zahlungsmethode gewählt werden."_s,
                NoteSymbol::upload, 0xFF3F51B5)}),
        release(
            u"2.9.2"_s,
            {note(
                u"Fehler bei CSV Upload:"_s,
                u"Ein Fehler, durch den CSV Dateien manchmal nicht korrekt hochgeladen werden konnten, wurde behoben."_s,
                NoteSymbol::upload, 0xFF3F51B5)}),
    };
}

} // namespace

const QList<Version> &versionInfos()
{
    // Built on the first call, not at program start, and the language guarantees that threads
    // arriving together still build it once. The list is const and does not change afterwards,
    // which is what keeps the pointers from findVersion valid.
    static const QList<Version> history = buildHistory();
    return history;
}

// Returns a pointer into the shared list, not a copy, so the caller must not delete it and must
// handle nullptr for a number that is not listed.
const Version *findVersion(const QString &versionNumber)
{
    // The loop runs over a const list, so it does not detach a private copy, and version refers to
    // the stored element itself; iterating by value would return the address of a copy that is
    // already gone.
    for (const Version &version : versionInfos()) {
        // The whole text must match, including each part of the number: "2.1" does not find
        // "2.1.0", nor does a number with a prefix or a blank.
        if (version.versionNumber == versionNumber)
            return &version;
    }
    return nullptr;
}

namespace {
// Finds the entry with the given number and returns the number step places further on, where a
// negative step leads towards older releases. With "2.0.10" a step of -1 gives "2.0.9" and +1
// gives "2.0.11".
std::optional<QString> neighbour(const QString &versionNumber, int step)
{
    const QList<Version> &history = versionInfos();
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history.at(i).versionNumber != versionNumber)
            continue;
        // qsizetype is signed, so stepping back from the first entry gives -1 and the check below
        // can catch it; an unsigned index would wrap round to a huge number.
        const qsizetype next = i + step;
        // Keeps the access below inside the list: "1.0.0" with -1 gives -1, and "2.9.2" with +1
        // gives the size of the list, one past its last index. The at call requires a valid index.
        if (next < 0 || next >= history.size())
            return std::nullopt;
        return history.at(next).versionNumber;
    }
    // Reached when no entry has the number. The result is the same as at an end of the list, so a
    // caller that has to tell the two apart needs findVersion.
    return std::nullopt;
}
} // namespace

// Minus one means older only because the list runs from oldest to newest; turning the order round
// would swap this function and newerVersion.
std::optional<QString> olderVersion(const QString &versionNumber) { return neighbour(versionNumber, -1); }
std::optional<QString> newerVersion(const QString &versionNumber) { return neighbour(versionNumber, +1); }

} // namespace corvalind
