/*
 * Edits the shop's e-mail texts: the BCC address, the signature and a block of fields for each
 * kind of e-mail. The fields are filled once, from the state the bloc holds at construction; after
 * that, states only decide which fields of a block are visible. A kind's switch goes to the bloc
 * at once and comes back through render, whereas the texts stay in the fields until the save
 * gathers them into one event. The check before a save follows the same switch state as the
 * visibility, so the user is held up only by fields that can be seen.
 */
#include "features/settings/screens/email_texts/email_text_screen.h"

#include "components/custom_text_field.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_icons.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kBccHint = u"Alle ausgehende E-Mails werden an die hier angegebene E-Mail Adresse als Blindkopie "
                         u"weitergeleitet.\nDies ist hilfreich, wenn Sie bspw. Rechnungen unabhängig von Corvalind "
                         u"revisionssicher speichern möchten.\nUnter Umständen kann ein Neustart von Corvalind "
                         u"erforderlich sein, damit die Änderung wirksam wird."_s;
const QString kSignatureHint = u"Die E-Mail-Signatur wird entweder automatisch in die E-Mail-Vorlagen oder bei "
                               u"erweiterten E-Mails in den Platzhalter {signatur} eingefügt."_s;

// The wording for one kind's block. The noun is spliced into labels, so "Auftrags" becomes
// "Auftrags E-Mail Betreff". The first placeholder list is shown with all fields of the block, the
// further one only with the extended content. shortText tells whether the kind also has a standard
// text that can be edited.
struct KindTexts
{
    QString heading;
    QString noun;
    QString placeholders;
    QString furtherPlaceholders;
    bool shortText;
};

// The lists are put together from shared pieces, so a change to person or standard reaches several
// kinds. For maintenance, person plus its own part gives {anrede}, {vorname}, {nachname}, {imei},
// {gerät}, {wartungsdatum}.
KindTexts kindTexts(EmailCategory kind)
{
    const QString person = u"{anrede}, {vorname}, {nachname}"_s;
    const QString device = u"{auftragsnummer}, "_s + person + u", {imei}, {gerät}"_s;
    const QString standard = u"{signatur}, {frontend}, {logoSrc}"_s;
    switch (kind) {
    case EmailCategory::job:
        return {u"Aufträge"_s, u"Auftrags"_s, device, standard, true};
    case EmailCategory::kva:
        return {u"Kostenvoranschläge"_s, u"KVA"_s, device, standard, true};
    case EmailCategory::invoice:
        return {u"Rechnungen"_s, u"Rechnungs"_s, u"{rechnungsnummer}, "_s + person, u"{signatur}, {logoSrc}"_s, true};
    case EmailCategory::status:
        return {u"Status"_s, u"Status"_s, device + u", {status}"_s, u"{tracking}, {statusText}, "_s + standard, false};
    case EmailCategory::maintenance:
        return {u"Wartungen"_s, u"Wartungs"_s, person + u", {imei}, {gerät}, {wartungsdatum}"_s, standard, false};
    case EmailCategory::b2bWelcome:
        return {u"B2B"_s, u"B2B"_s, u"{kundennummer}, "_s + person, u"{email}, {pin}, "_s + standard, false};
    case EmailCategory::thirdPartyKva:
        return {u"Fremdwerkstatt"_s, u"Fremdwerkstatt"_s, u"{auftragsnummer}, {firma}"_s,
                u"{entscheidung}, {signatur}, {logoSrc}"_s, false};
    }
    // Reached only by a value that is no listed category; it gives empty texts and no short text.
    // As the switch has no default, compilers can warn when a new category lacks a case.
    return {};
}

// Meaningful only for the kinds whose shortText flag is set: job, kva and invoice. Any other kind
// would get the invoice text, so check the flag before calling.
QString shortTextOf(const Store &store, EmailCategory kind)
{
    if (kind == EmailCategory::job)
        return store.jobEmail;
    if (kind == EmailCategory::kva)
        return store.kvaEmail;
    return store.invoiceEmail;
}

} // namespace

EmailTextScreen::EmailTextScreen(std::shared_ptr<EmailTextBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = u"E-Mail-Einstellungen"_s,
                         .saveLabel = u"E-Mail-Einstellungen"_s,
                         .failureName = u"E-Mail-Textes"_s,
                         .failureArticle = u"der"_s,
                         .savedText = u"die E-Mail-Einstellungen wurden erfolgreich gespeichert"_s},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"emailTextScreen"_s);
    // The texts are read here and not again by render, so the bloc must already hold the loaded
    // store when the page is built. In return, a later state cannot overwrite what is being typed.
    const Store &store = m_bloc->state().store;
    m_bcc = addField(settingsField({.label = u"BCC E-Mail"_s,
                                    .text = store.bccEmail.value_or(QString()),
                                    .kind = CustomKeyboardType::email,
                                    .description = kBccHint,
                                    .maxLength = 100}));
    m_signature = addField(settingsField({.label = u"E-Mail Signatur"_s,
                                          .text = store.emailSignature,
                                          .kind = CustomKeyboardType::multiline,
                                          .required = true,
                                          .description = kSignatureHint,
                                          .maxLength = 700}));
    // The blocks must be made before the builder is connected: render looks up the fields of each
    // kind and uses the subject and content without a null test.
    for (const EmailCategory kind : emailKinds())
        form()->addWidget(kindBlock(kind));
    // The fields of the kinds go into the form inside their blocks and not through addField, so
    // they get a check of their own that leaves out the hidden ones.
    setExtraCheck([this] { return kindFieldsPass(); });
    setOnSave([this] { save(); });
    connectBuilder(this, m_bloc, [this](const EmailTextState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

QWidget *EmailTextScreen::kindBlock(EmailCategory kind)
{
    const KindTexts texts = kindTexts(kind);
    const EmailTextState &state = m_bloc->state();
    // The template is looked up by the category's index, so the state's list needs an entry for
    // every kind, also for one that is switched off.
    const EmailTemplate &stored = state.templates.at(emailCategoryIndex(kind));
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    auto *heading = settingsHeading(texts.heading + u":"_s);
    QFont larger = heading->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.2);
    heading->setFont(larger);
    column->addWidget(heading);
    const QString title = u"Erweiterte "_s + texts.noun + u" E-Mails"_s;
    column->addWidget(settingsSwitchTile(
        {.heading = title + u": "_s,
         .description = u"Mit den erweiterten "_s + texts.noun +
             u" E-Mails kann das E-Mail Template komplett angepasst werden. Dabei werden von Corvalind keine "
             u"Bausteine hinzugefügt."_s,
         .icon = makeSettingsIcon(SettingsIcon::Mail),
         .title = title,
         .on = state.usesTemplate(kind),
         .changed = [this, kind](bool on) {
             // Only the event is sent here. The fields change places when the new state reaches
             // render, which keeps the visibility and the check before a save on the same source.
             m_bloc->add(email_texts::SetCustomEmailEnable{on, kind});
         }}));
    KindFields fields;
    const QString available = u"Verfügbare Platzhalter: "_s + texts.placeholders;
    // Switched on, the kind's own subject and content replace the standard e-mail: an empty one would send an empty
    // e-mail, so both are required then.
    fields.subject = settingsField({.label = texts.noun + u" E-Mail Betreff"_s,
                                    .text = stored.subject,
                                    .kind = CustomKeyboardType::multiline,
                                    .required = true,
                                    .description = available,
                                    .maxLength = 100});
    fields.content = settingsField({.label = texts.noun + u" E-Mail (Erweitert)"_s,
                                    .text = stored.content,
                                    .kind = CustomKeyboardType::multiline,
                                    .required = true,
                                    .description = available + u", "_s + texts.furtherPlaceholders,
                                    .maxLength = 10000});
    // Up to 10000 characters fit in, so the height is capped to keep a long template from pushing
    // the other blocks far down the page.
    fields.content->setMaximumHeight(300);
    column->addWidget(fields.subject);
    column->addWidget(fields.content);
    // Kinds without a standard text get no such field; render and the check test the pointer for
    // that reason.
    if (texts.shortText) {
        fields.shortText = settingsField({.label = texts.noun + u" E-Mail"_s,
                                          .text = shortTextOf(state.store, kind),
                                          .kind = CustomKeyboardType::multiline,
                                          .required = true,
                                          .description = available,
                                          .maxLength = 1000});
        column->addWidget(fields.shortText);
    }
    // Stored under the same index that render, the check and the save use for their lookups.
    m_kinds.insert(emailCategoryIndex(kind), fields);
    return block;
}

void EmailTextScreen::render(const EmailTextState &state)
{
    for (const EmailCategory kind : emailKinds()) {
        const KindFields &fields = m_kinds.value(emailCategoryIndex(kind));
        const bool own = state.usesTemplate(kind);
        // Hiding a field leaves its text alone, so switching back and forth loses nothing. With
        // its own template on, job shows subject and content and hides the short text; status with
        // its template off shows none of the three.
        fields.subject->setVisible(own);
        fields.content->setVisible(own);
        if (fields.shortText)
            fields.shortText->setVisible(!own);
    }
}

// Collects just the fields that are in use. With job switched on and kva and status off, that
// means job's subject and content and kva's short text, and nothing for status. A hidden required
// field left empty would otherwise stop the save with an error nobody can see.
bool EmailTextScreen::kindFieldsPass()
{
    QList<CustomTextField *> shown;
    const EmailTextState &state = m_bloc->state();
    for (const EmailCategory kind : emailKinds()) {
        const KindFields &fields = m_kinds.value(emailCategoryIndex(kind));
        if (state.usesTemplate(kind))
            shown << fields.subject << fields.content;
        else if (fields.shortText)
            shown << fields.shortText;
    }
    return CustomTextField::validateAll(shown);
}

void EmailTextScreen::save()
{
    email_texts::EditEmailText edit;
    // Uses the pointer without a test, which holds for job, kva and invoice because kindTexts sets
    // their shortText flag. Clearing one of those flags means changing this function too.
    const auto shortText = [this](EmailCategory kind) {
        return m_kinds.value(emailCategoryIndex(kind)).shortText->text();
    };
    edit.jobEmail = shortText(EmailCategory::job);
    edit.kvaEmail = shortText(EmailCategory::kva);
    edit.invoiceEmail = shortText(EmailCategory::invoice);
    edit.signature = m_signature->text();
    // A missing address was shown as empty text, and an emptied field or one with only spaces is
    // sent as an empty string.
    edit.bccEmail = m_bcc->text().trimmed();
    // Hidden fields are sent as well, so a template that is switched off keeps its wording for
    // later. The switch positions are not set here, as they went to the bloc when they were
    // flipped.
    for (const EmailCategory kind : emailKinds()) {
        const KindFields &fields = m_kinds.value(emailCategoryIndex(kind));
        edit.templates << EmailTemplate{
            .category = kind, .subject = fields.subject->text(), .content = fields.content->text()};
    }
    m_bloc->add(edit);
}

} // namespace corvalind
