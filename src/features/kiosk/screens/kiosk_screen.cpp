#include "features/kiosk/screens/kiosk_screen.h"

#include "bloc/bloc_connections.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalind {

using namespace kiosk;

namespace {

constexpr int kChoiceColumns = 3;

QString euro(double value) { return QString::number(value, 'f', 2).replace(u'.', u',') + QStringLiteral(" €"); }

// The fault's price as the customer would pay it, when the shop shows prices and the device has one.
std::optional<QString> priceLabel(const KioskState &state, const Error &fault)
{
    if (!state.device || !state.device->errorPrices)
        return std::nullopt;
    const auto &prices = *state.device->errorPrices;
    const auto entry = std::find_if(prices.begin(), prices.end(),
                                    [&](const ErrorPrice &price) { return price.error == fault.id; });
    if (entry == prices.end() || !entry->repairPrice || *entry->repairPrice <= 0)
        return std::nullopt;
    if (state.isBusiness())
        return euro(entry->repairPriceB2B.value_or(0.0)) + QStringLiteral(" zzgl. MwSt");
    return euro(*entry->repairPrice);
}

// The release amount as typed, "," read as "."; nothing readable is 0.
double releaseAmount(const QString &typed)
{
    bool ok = false;
    const double value = QString(typed).replace(u',', u'.').toDouble(&ok);
    return ok ? value : 0.0;
}

QString declaration(const KioskState &state, const KioskTexts &texts)
{
    QStringList names;
    for (const Error &fault : state.selectedErrors)
        names << fault.name;
    const QString device = state.device ? state.device->manufacturer + u' ' + state.device->modell : QString();
    const QString faults = (names.size() == 1 ? QStringLiteral("des Fehlers ") : QStringLiteral("der Fehler ")) +
        names.join(QStringLiteral(", "));
    return QStringLiteral("Hiermit beauftrage ich die Reparatur meines Geräts %1 wegen %2 und gebe sie bis zu einem "
                          "Betrag von %3 frei.")
        .arg(device, faults, euro(releaseAmount(texts.repairCost)));
}

} // namespace

QString kioskStepTitle(KioskStatus status)
{
    switch (status) {
    case KioskStatus::selectGroup:
        return QStringLiteral("Was möchten Sie reparieren lassen?");
    case KioskStatus::selectManufacturer:
        return QStringLiteral("Hersteller wählen");
    case KioskStatus::selectTag:
        return QStringLiteral("Genauer bitte");
    case KioskStatus::selectModell:
        return QStringLiteral("Modell wählen");
    case KioskStatus::selectErrors:
        return QStringLiteral("Was ist defekt?");
    case KioskStatus::enterDetails:
        return QStringLiteral("Angaben zum Auftrag");
    case KioskStatus::enterCustomerData:
        return QStringLiteral("Ihre Kontaktdaten");
    case KioskStatus::summary:
        return QStringLiteral("Zusammenfassung");
    case KioskStatus::submitted:
        return QStringLiteral("Vielen Dank!");
    case KioskStatus::error:
    case KioskStatus::route:
        return QString();
    }
    return QString();
}

KioskScreen::KioskScreen(std::shared_ptr<KioskBloc> bloc, KioskSettings settings, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_settings(std::move(settings))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    auto *exit = new QPushButton(QStringLiteral("Beenden"), this);
    exit->setObjectName(QStringLiteral("exit"));
    exit->setFlat(true);
    connect(exit, &QPushButton::clicked, this, &KioskScreen::askToLeave);
    top->addWidget(m_title, 1);
    top->addWidget(exit);
    layout->addLayout(top);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(m_notice);
    m_step = new QVBoxLayout;
    layout->addLayout(m_step, 1);
    auto *arrows = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("← Zurück"), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_next = new QPushButton(QStringLiteral("Weiter →"), this);
    m_next->setObjectName(QStringLiteral("next"));
    arrows->addWidget(m_back);
    arrows->addStretch(1);
    arrows->addWidget(m_next);
    layout->addLayout(arrows);
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_bloc->add(m_bloc->state().status == KioskStatus::selectGroup ? KioskEvent(ResetKiosk{})
                                                                       : KioskEvent(LastStep{}));
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (canContinue(m_bloc->state())) {
            m_bloc->add(NextStep{});
        } else if (m_bloc->state().status == KioskStatus::enterDetails) {
            m_notice->setText(QStringLiteral("Passwort leer"));
        } else if (m_bloc->state().status == KioskStatus::enterCustomerData) {
            m_notice->setText(QStringLiteral("Bitte füllen Sie alle Pflichtfelder aus."));
        }
    });
    connectBuilder(this, m_bloc, [this](const KioskState &state) { render(state); });
}

bool KioskScreen::canContinue(const KioskState &state) const
{
    const KioskTexts &typed = *state.texts;
    switch (state.status) {
    case KioskStatus::selectGroup:
        return state.group.has_value();
    case KioskStatus::selectManufacturer:
        return state.manufacturer.has_value();
    case KioskStatus::selectModell:
        return state.device.has_value();
    case KioskStatus::selectErrors:
        return !state.selectedErrors.isEmpty();
    case KioskStatus::enterDetails:
        return !m_settings.forcePin || !state.password.isEmpty();
    case KioskStatus::enterCustomerData: {
        const QStringList required = {typed.firstName, typed.lastName, typed.street, typed.plz, typed.city};
        return std::none_of(required.begin(), required.end(),
                            [](const QString &text) { return text.trimmed().isEmpty(); });
    }
    default:
        return false;
    }
}

void KioskScreen::clearStep()
{
    while (QLayoutItem *item = m_step->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *inner = item->layout())
            inner->deleteLater();
        delete item;
    }
}

QWidget *KioskScreen::choiceGrid(const QStringList &choices, const std::function<void(const QString &)> &choose)
{
    auto *grid = new QWidget(this);
    auto *layout = new QGridLayout(grid);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QString shown = choices[i] == kNoTag ? QStringLiteral("Sonstige") : choices[i];
        auto *button = new QPushButton(shown, grid);
        button->setObjectName(QStringLiteral("choice:") + shown);
        button->setMinimumHeight(72);
        connect(button, &QPushButton::clicked, this, [choose, choice = choices[i]] { choose(choice); });
        layout->addWidget(button, int(i / kChoiceColumns), int(i % kChoiceColumns));
    }
    return grid;
}

void KioskScreen::render(const KioskState &state)
{
    if (state.error && state.message)
        m_notice->setText(QStringLiteral("Es ist ein Fehler aufgetreten ") + *state.message);
    else if (state.status != m_rendered)
        m_notice->clear();
    m_title->setText(kioskStepTitle(state.status));
    m_back->setVisible(state.status != KioskStatus::submitted);
    m_next->setVisible(state.status < KioskStatus::summary);
    m_next->setEnabled(!state.loading);
    const bool sameSummary = state.status == KioskStatus::summary && m_rendered == KioskStatus::summary;
    m_rendered = state.status;
    // A failed submission leaves the drawn signature where it was.
    if (sameSummary)
        return;
    clearStep();
    switch (state.status) {
    case KioskStatus::selectGroup:
        m_step->addWidget(choiceGrid(state.groups, [this](const QString &group) { m_bloc->add(ChangeGroup{group}); }));
        renderReturning(state);
        break;
    case KioskStatus::selectManufacturer: {
        QStringList names;
        for (const Manufacturer &manufacturer : state.validManufacturers)
            names << manufacturer.manufacturer;
        m_step->addWidget(choiceGrid(names, [this](const QString &name) { m_bloc->add(ChangeManufacturer{name}); }));
        break;
    }
    case KioskStatus::selectTag:
        m_step->addWidget(choiceGrid(state.validTags, [this](const QString &tag) { m_bloc->add(ChangeTag{tag}); }));
        break;
    case KioskStatus::selectModell: {
        QStringList models;
        for (const Device &device : state.validDevices)
            models << device.modell;
        m_step->addWidget(choiceGrid(models, [this](const QString &model) {
            for (const Device &device : m_bloc->state().validDevices)
                if (device.modell == model) {
                    m_bloc->add(ChangeDevice{device});
                    return;
                }
        }));
        break;
    }
    case KioskStatus::selectErrors:
        renderFaults(state);
        break;
    case KioskStatus::enterDetails:
        renderDetails(state);
        break;
    case KioskStatus::enterCustomerData:
        renderContact();
        break;
    case KioskStatus::summary:
        renderSummary(state);
        break;
    case KioskStatus::submitted:
        renderSubmitted(state);
        break;
    case KioskStatus::error: {
        auto *retry = new QPushButton(QStringLiteral("Erneut laden"), this);
        retry->setObjectName(QStringLiteral("retry"));
        connect(retry, &QPushButton::clicked, this, [this] { m_bloc->add(LoadDevices{}); });
        m_step->addWidget(new QLabel(state.message.value_or(QString()), this));
        m_step->addWidget(retry);
        break;
    }
    case KioskStatus::route:
        break;
    }
    m_step->addStretch(1);
}

QWidget *KioskScreen::signInPanel(const QString &name, const QString &title, const QStringList &labels,
                                  const std::function<void(const QStringList &)> &send)
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    auto *open = new QPushButton(title, panel);
    open->setObjectName(name);
    open->setFlat(true);
    auto *form = new QWidget(panel);
    form->setVisible(false);
    auto *fields = new QHBoxLayout(form);
    QList<QLineEdit *> edits;
    for (const QString &label : labels) {
        auto *edit = new QLineEdit(form);
        edit->setObjectName(name + u':' + QString::number(edits.size()));
        edit->setPlaceholderText(label);
        fields->addWidget(edit, 1);
        edits << edit;
    }
    auto *go = new QPushButton(QStringLiteral("Weiter"), form);
    go->setObjectName(name + QStringLiteral(":send"));
    fields->addWidget(go);
    layout->addWidget(open);
    layout->addWidget(form);
    connect(open, &QPushButton::clicked, form, [form] { form->setVisible(!form->isVisible()); });
    connect(go, &QPushButton::clicked, this, [edits, send] {
        QStringList values;
        for (QLineEdit *edit : edits)
            values << edit->text().trimmed();
        send(values);
    });
    return panel;
}

// A returning customer finds their record by number or name and a device's serial number; a business customer
// signs in with the e-mail address and the code the shop gave.
void KioskScreen::renderReturning(const KioskState &state)
{
    if (state.customer) {
        auto *greeting = new QLabel(
            QStringLiteral("Angemeldet: ") + state.customer->firstName + u' ' + state.customer->lastName, this);
        greeting->setObjectName(QStringLiteral("greeting"));
        m_step->addWidget(greeting);
    }
    m_step->addWidget(signInPanel(QStringLiteral("regular"), QStringLiteral("Ich war schon Kunde"),
                                  {QStringLiteral("Kundennummer oder Name"), QStringLiteral("Seriennummer")},
                                  [this](const QStringList &values) {
                                      m_bloc->add(ResetB2B{});
                                      m_bloc->add(MatchRegularCustomer{values[0], values[1]});
                                  }));
    auto *business = signInPanel(QStringLiteral("business"), QStringLiteral("Geschäftskunde"),
                                 {QStringLiteral("E-Mail"), QStringLiteral("Code")}, [this](const QStringList &values) {
                                     m_bloc->add(MatchB2BCustomer{values[0], values[1], false});
                                 });
    business->findChild<QLineEdit *>(QStringLiteral("business:1"))->setEchoMode(QLineEdit::Password);
    m_step->addWidget(business);
}

void KioskScreen::renderFaults(const KioskState &state)
{
    for (const Error &fault : state.validErrors) {
        QString text = fault.name;
        if (m_settings.showPrices)
            if (const std::optional<QString> price = priceLabel(state, fault))
                text += QStringLiteral("   ") + *price;
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QStringLiteral("fault:") + fault.name);
        box->setChecked(state.selectedErrors.contains(fault));
        connect(box, &QCheckBox::clicked, this, [this, fault] { m_bloc->add(SelectError{fault}); });
        m_step->addWidget(box);
    }
}

QLineEdit *KioskScreen::field(const QString &name, const QString &label, QString KioskTexts::*text)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, row);
    caption->setMinimumWidth(220);
    auto *edit = new QLineEdit(m_bloc->texts().*text, row);
    edit->setObjectName(QStringLiteral("field:") + name);
    caption->setBuddy(edit);
    connect(edit, &QLineEdit::textEdited, this, [this, text](const QString &typed) { m_bloc->texts().*text = typed; });
    layout->addWidget(caption);
    layout->addWidget(edit, 1);
    m_step->addWidget(row);
    return edit;
}

QWidget *KioskScreen::codeChooser()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *accepted = new QLabel(panel);
    accepted->setObjectName(QStringLiteral("acceptedCode"));
    const QString password = m_bloc->state().password;
    accepted->setText(password.isEmpty() ? QStringLiteral("Kein Gerätecode angegeben")
                                         : QStringLiteral("Gerätecode: ") + password);
    auto *choices = new QHBoxLayout;
    auto *typed = new QLineEdit(panel);
    typed->setObjectName(QStringLiteral("field:code"));
    typed->setPlaceholderText(QStringLiteral("PIN oder Passwort"));
    auto *take = new QPushButton(QStringLiteral("Code übernehmen"), panel);
    take->setObjectName(QStringLiteral("takeCode"));
    connect(take, &QPushButton::clicked, this, [this, typed] {
        m_notice->clear();
        m_bloc->texts().code = typed->text();
        m_bloc->add(EnteredCode{typed->text()});
    });
    auto *pattern = new PatternInput(100, panel);
    pattern->setObjectName(QStringLiteral("pattern"));
    pattern->setFixedSize(300, 300);
    connect(pattern, &PatternInput::patternCompleted, this, [this](const QString &code) {
        m_notice->clear();
        m_bloc->texts().code = code;
        m_bloc->add(EnteredCode{code});
    });
    choices->addWidget(typed, 1);
    choices->addWidget(take);
    layout->addWidget(accepted);
    layout->addLayout(choices);
    layout->addWidget(new QLabel(QStringLiteral("… oder das Entsperrmuster zeichnen:"), panel));
    layout->addWidget(pattern);
    return panel;
}

void KioskScreen::renderDetails(const KioskState &)
{
    field(QStringLiteral("errorNotes"), QStringLiteral("Fehlerbeschreibung"), &KioskTexts::errorNotes);
    field(QStringLiteral("imei"), m_settings.showIMEI ? QStringLiteral("IMEI") : QStringLiteral("Seriennummer"),
          &KioskTexts::imei);
    field(QStringLiteral("repairCost"), QStringLiteral("Reparaturfreigabe bis (€)"), &KioskTexts::repairCost);
    field(QStringLiteral("additions"), QStringLiteral("Zubehör"), &KioskTexts::additions);
    field(QStringLiteral("reference"), QStringLiteral("Ihre Referenz"), &KioskTexts::reference);
    field(QStringLiteral("notes"), QStringLiteral("Sonstige Anmerkungen"), &KioskTexts::notes);
    m_step->addWidget(codeChooser());
}

void KioskScreen::renderContact()
{
    field(QStringLiteral("anrede"), QStringLiteral("Anrede"), &KioskTexts::anrede);
    field(QStringLiteral("firstName"), QStringLiteral("Vorname *"), &KioskTexts::firstName);
    field(QStringLiteral("lastName"), QStringLiteral("Nachname *"), &KioskTexts::lastName);
    field(QStringLiteral("street"), QStringLiteral("Straße und Hausnummer *"), &KioskTexts::street);
    field(QStringLiteral("plz"), QStringLiteral("Plz *"), &KioskTexts::plz);
    field(QStringLiteral("city"), QStringLiteral("Ort *"), &KioskTexts::city);
    field(QStringLiteral("telephone"), QStringLiteral("Telefon"), &KioskTexts::telephone);
    field(QStringLiteral("email"), QStringLiteral("E-Mail"), &KioskTexts::email);
}

void KioskScreen::renderSummary(const KioskState &state)
{
    const KioskTexts &typed = *state.texts;
    QStringList lines;
    if (state.device)
        lines << state.device->group + u' ' + state.device->manufacturer + u' ' + state.device->modell;
    QStringList faults;
    for (const Error &fault : state.selectedErrors)
        faults << fault.name;
    lines << QStringLiteral("Fehler: ") + faults.join(QStringLiteral(", "));
    lines << typed.firstName + u' ' + typed.lastName + QStringLiteral(", ") + typed.street + QStringLiteral(", ") +
            typed.plz + u' ' + typed.city;
    if (!state.password.isEmpty())
        lines << QStringLiteral("Gerätecode: ") + state.password;
    auto *overview = new QLabel(lines.join(u'\n'), this);
    overview->setObjectName(QStringLiteral("overview"));
    auto *text = new QLabel(declaration(state, typed), this);
    text->setObjectName(QStringLiteral("declaration"));
    text->setWordWrap(true);
    m_signature = new SignatureField(this);
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signature->setMinimumHeight(200);
    auto *send = new QPushButton(QStringLiteral("Auftrag abschicken"), this);
    send->setObjectName(QStringLiteral("send"));
    connect(send, &QPushButton::clicked, this, &KioskScreen::submit);
    m_step->addWidget(overview);
    m_step->addWidget(text);
    m_step->addWidget(m_signature, 1);
    m_step->addWidget(send);
}

void KioskScreen::submit()
{
    if (!m_signature || m_signature->isEmpty()) {
        m_notice->setText(QStringLiteral("Unterschrift: Bitte unterschreiben Sie im Feld."));
        return;
    }
    m_bloc->add(CreateKioskJob{std::nullopt, m_signature->toPng()});
}

void KioskScreen::renderSubmitted(const KioskState &state)
{
    const QString number = state.job ? state.job->number : QString();
    auto *thanks = new QLabel(QStringLiteral("Ihr Auftrag %1 ist eingegangen. Wir melden uns bei Ihnen.").arg(number),
                              this);
    thanks->setObjectName(QStringLiteral("thanks"));
    auto *again = new QPushButton(QStringLiteral("Neuer Auftrag"), this);
    again->setObjectName(QStringLiteral("again"));
    connect(again, &QPushButton::clicked, this, [this] { m_bloc->add(ResetKiosk{}); });
    m_step->addWidget(thanks);
    m_step->addWidget(again);
}

bool KioskScreen::leaveWith(const QString &pin)
{
    if (m_settings.exitPin.isEmpty() || pin != m_settings.exitPin)
        return false;
    Q_EMIT left();
    return true;
}

void KioskScreen::askToLeave()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("exitDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *pin = new QLineEdit(dialog);
    pin->setObjectName(QStringLiteral("exitPin"));
    pin->setEchoMode(QLineEdit::Password);
    auto *confirm = new QPushButton(QStringLiteral("Beenden"), dialog);
    confirm->setObjectName(QStringLiteral("confirmExit"));
    confirm->setDefault(true);
    layout->addWidget(new QLabel(QStringLiteral("PIN eingeben"), dialog));
    layout->addWidget(pin);
    layout->addWidget(confirm);
    // A wrong PIN closes the question without a word; the kiosk stays.
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, pin] {
        const QString typed = pin->text();
        dialog->close();
        leaveWith(typed);
    });
    dialog->open();
}

} // namespace corvalind
