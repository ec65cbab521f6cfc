"""The steps of the day at the counter, in order. Each works the window with real input and then checks what the
server holds; what a later step needs goes into walk.facts."""

import collections
import json
import os
import re
import subprocess

from day_ui import name as name_of, role as role_of, text_of
from day_harness import Rest, StepFailure, log, wait_until

STEPS = collections.OrderedDict()

CUSTOMER = {
    "Anrede": "Frau", "Vorname": "Lena", "Nachname": "Hartmann", "Straße und Hausnummer": "Gartenweg 3",
    "Postleitzahl": "10115", "Stadt": "Berlin", "E-Mail-Adresse": "lena.hartmann@example.org",
    "Mobilnummer": "0171 5550123",
}



PRICE_CHIP = re.compile(r"^Preis der Reparatur: -?[0-9.]+,[0-9]{2} €$")


def price_chip(ui):
    """The job's price chip: the button named "Preis der Reparatur" with its amount (the price dialog's title is a
    label of that name alone, and the faults' own prices are amounts without it)."""
    for acc in ui.find_all(("push button",), contains="Preis der Reparatur: "):
        if PRICE_CHIP.match(name_of(acc)):
            return acc
    return None

def step(function):
    STEPS[function.__name__] = function
    return function


def close_release_notes(ui):
    """The release notes greet every new installation once; Escape closes them as a clerk would."""
    if ui.find(("label",), named="Was ist neu?"):
        ui.key("Escape")
        ui.wait_gone("the release notes", roles=("label",), named="Was ist neu?", timeout=30)


def log_in(walk):
    """Signs in with the shop owner's login and checks on the server that the credential the application keeps
    is a session of that owner; the owner's e-mail."""
    ui = walk.ui
    ui.wait_for("the sign-in screen", roles=("push button",), named="Einloggen", timeout=120)
    ui.fill("E-Mail", walk.stage.login["email"])
    ui.fill("Passwort", walk.stage.login["password"])
    ui.click_named("Einloggen")
    session_file = os.path.join(walk.stage.root, "config", "data", "session")

    def kept():
        with open(session_file) as source:
            return source.read().strip()
    credential = wait_until("the session the application keeps", kept, 120)
    account = Rest.with_session(walk.stage.endpoint, credential).call("GET", "/account")
    if account.get("email") != walk.stage.login["email"]:
        raise StepFailure("the application's session belongs to %r" % account.get("email"))
    return account["email"]


@step
def sign_in(walk):
    account = log_in(walk)
    walk.ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=120)
    close_release_notes(walk.ui)
    return "session of %s" % account


@step
def new_customer(walk):
    ui = walk.ui
    ui.click_named("Kunden", roles=("check box", "page tab", "push button"))
    ui.click_named("Kunde anlegen")
    ui.wait_for("the customer editor", roles=("push button",), named="Kunde speichern")
    for label, value in CUSTOMER.items():
        ui.fill(label, value)
    ui.click_named("Kunde speichern")

    def stored():
        for customer in walk.rest.all_documents("customers and suppliers"):
            if customer.get("lastName") == CUSTOMER["Nachname"]:
                return customer
        return None
    customer = wait_until("the customer on the server", stored, 60)
    for key, label in (("firstName", "Vorname"), ("email", "E-Mail-Adresse"), ("city", "Stadt"), ("plz", "Postleitzahl")):
        if customer.get(key) != CUSTOMER[label]:
            raise StepFailure("the stored customer has %s=%r, typed %r" % (key, customer.get(key), CUSTOMER[label]))
    if customer.get("category") == "Lieferant":
        raise StepFailure("the new customer was stored as a supplier")
    # Back to the home screen once the editor says it saved: the saved editor closes without a question.
    ui.wait_notice("the notice of the saved customer")
    ui.key("Escape")
    ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=60)
    walk.facts["customer"] = customer["$id"]
    walk.facts["customerNumber"] = customer.get("number")
    walk.facts["customerName"] = customer.get("lastName")
    walk.facts["customerEmail"] = customer.get("email")
    return "customer %s stored" % walk.facts["customerNumber"]


JOB_SUM = 199.0
IMEI = "356938035643809"  # a valid check digit


def job_of(walk):
    jobs = [job for job in walk.rest.all_documents("jobs") if job.get("customerID") == walk.facts.get("customer")]
    return jobs[0] if jobs else None


def names_of(documents, key="name"):
    return [document.get(key) for document in sorted(documents, key=lambda d: d.get("index", 0))]


def pick(ui, label, typed, entry):
    """Types into a field with suggestions, clicks the entry with the mouse and checks the field took it."""
    field = ui.pick_suggestion(label, typed, entry)
    return field


@step
def job_intake(walk):
    ui = walk.ui
    rest = walk.rest
    statuses = names_of(rest.all_documents("statuses"))
    processes = names_of(rest.all_documents("processes"))
    log("the shop's statuses: %s; processes: %s" % (statuses, processes))
    if not statuses:
        raise StepFailure("the demo shop has no statuses: a job cannot be given one")
    walk.facts["statuses"] = statuses
    if not ui.find(("push button",), named="Auftrag speichern"):
        ui.click_named("Aufträge", roles=("check box", "page tab", "push button"))
        ui.click_named("Auftrag anlegen")
    ui.wait_for("the job editor", roles=("push button",), named="Auftrag speichern")
    customer_row = "%s Lena Hartmann" % walk.facts["customerNumber"]
    field = ui.fill("Kunde", "Hartmann")
    ui.click(ui.wait_for_suggestion(field, customer_row, contains=True), customer_row)
    # A chosen customer can be edited from the form; a typed name alone cannot.
    wait_until("the chosen customer", lambda: ui.find(("push button",), named="Kunde bearbeiten") or
               ui.find(("push button",), named="Bearbeiten"), 30)
    # Status and device by mouse from their suggestion lists; the fault as well.
    status = statuses[0]
    pick(ui, "Status", status[:3], status)
    # The demo shop's catalogue has the iPhone 13; a new shop has the devices of the catalogue it imported.
    device = walk.facts.get("device", "iPhone 13")
    pick(ui, "Gerät", device, device)
    ui.fill("IMEI / Seriennummer", IMEI)
    pick(ui, "Fehler", "Display", "Display defekt")
    if not processes:
        raise StepFailure("the demo shop has no job process (\"Auftragsabwicklung\"): the full form cannot be saved")
    pick(ui, "Auftragsabwicklung", processes[0][:3], processes[0])
    # The price agreed with the customer, set on the price chip ("Preis der Reparatur").
    ui.click(wait_until("the price chip", lambda: price_chip(ui), 60), "price chip")
    ui.wait_for("the price dialog", roles=("label",), named="Preis der Reparatur")
    ui.fill("Reparaturpreis", "199,00")
    ui.key("Return")
    ui.wait_gone("the price dialog", roles=("label",), named="Preis der Reparatur")
    ui.wait_for("the agreed price on the chip", roles=("label", "push button"), contains="199,00", timeout=30)
    ui.click_named("Auftrag speichern")
    job = past_signature_pad(walk, "the job", lambda: job_of(walk))
    problems = []
    if job.get("modell") != device:
        problems.append("device %r" % job.get("modell"))
    if "Display defekt" not in json.dumps(job.get("error"), ensure_ascii=False):
        problems.append("faults %r" % job.get("error"))
    if job.get("status") != status:
        problems.append("status %r" % job.get("status"))
    if job.get("imei") != IMEI:
        problems.append("IMEI %r" % job.get("imei"))
    if job.get("jobSum") is None or abs(float(job["jobSum"]) - JOB_SUM) > 0.001:
        problems.append("jobSum %r" % job.get("jobSum"))
    if problems:
        raise StepFailure("the stored job differs from the intake: " + ", ".join(problems))
    walk.facts["job"] = job["$id"]
    walk.facts["jobNumber"] = str(job.get("number"))
    # The editor turns into the saved job's page (its number in the title, rows only a stored job has).
    ui.wait_for("the saved job's page", roles=("label",), contains="Auftrag %s" % job.get("number"), timeout=60)
    # Its notice slides in over the bottom of the window, where the job's tiles are; the clerk lets it pass.
    ui.wait_for("the notice of the new job", roles=("label",), named="Erstellt", timeout=30)
    ui.wait_gone("the notice of the new job", roles=("label",), named="Erstellt", timeout=30)
    return "job %s stored (status %s, jobSum %.2f)" % (job.get("number"), status, JOB_SUM)


@step
def estimate(walk):
    ui = walk.ui
    before = len(walk.rest.all_documents("cost estimates"))
    ui.click_named("Kostenvoranschlag")
    # A job with estimates lists them first; the first estimate opens its form at once.
    opened = wait_until("the estimate form or the list of estimates",
                        lambda: ui.find(("push button",), named="Neuen Kostenvoranschlag erstellen")
                        or ui.find(("label",), contains="Kostenvoranschlag Preis"), 60)
    if role_of(opened) == "push button":
        ui.click(opened, "Neuen Kostenvoranschlag erstellen")
    ui.fill("Kostenvoranschlag Preis (in €)", "199,00")
    ui.fill("Kostenvoranschlag Beschreibung", "Display tauschen")
    ui.click_named("Speichern", roles=("push button",))

    def estimates_of_job():
        return [e for e in walk.rest.all_documents("cost estimates") if walk.facts["job"] in json.dumps(e)]
    # The estimate may ask to set the status that lets the customer answer; the status is the next step's.
    answer = wait_until("the estimate on the server or the status question",
                        lambda: ui.find(("push button",), named="Nicht anpassen") or
                        (estimates_of_job() if len(walk.rest.all_documents("cost estimates")) > before else None), 60)
    if not isinstance(answer, list):
        ui.click(answer, "Nicht anpassen")
    estimates = wait_until("the estimate on the server",
                           lambda: estimates_of_job() if len(walk.rest.all_documents("cost estimates")) > before
                           else None, 60)
    # The estimate is saved with the job: the clerk waits for its notice before going on with the form.
    ui.wait_notice("the notice of the saved job", timeout=30)
    ui.wait_gone("the notice of the saved job", roles=("label",), named="Gespeichert", timeout=30)
    wait_until("the estimate dialog to close",
               lambda: not ui.find(("label",), contains="Kostenvoranschlag Preis") or ui.key("Escape"), 30)
    return "%d estimate(s) of the job on the server" % len(estimates)


def past_signature_pad(walk, what, stored):
    """A save that asks for the customer's signature (taking a job in, handing it back) goes on without one, as
    at a counter without a signature pad: what stored() finds on the server once it is saved."""
    ui = walk.ui
    skip = wait_until("%s on the server or the signature pad" % what,
                      lambda: ui.find(("push button",), named="Keine Unterschrift") or stored(), 120)
    if not isinstance(skip, dict):
        ui.click(skip, "Keine Unterschrift")
    return wait_until("%s on the server" % what, stored, 60)


def set_status(walk, target):
    """The job's status picked from its list and saved: the job as the server then holds it."""
    ui = walk.ui
    pick(ui, "Status", target[:3], target)
    ui.click_named("Speichern", roles=("push button",))
    job = past_signature_pad(walk, "the status %s" % target,
                             lambda: (lambda j: j if j and j.get("status") == target else None)(job_of(walk)))
    walk.facts["status"] = target
    return job


@step
def status_change(walk):
    statuses = walk.facts["statuses"]
    job = set_status(walk, statuses[1] if len(statuses) > 1 else statuses[0])
    return "status now %s" % job["status"]


@step
def invoice(walk):
    ui = walk.ui
    ui.click_named("Rechnung anlegen")
    ui.wait_for("the invoice editor", roles=("push button",), named="Rechnung speichern", timeout=60)
    wait_until("the job's customer on the invoice",
               lambda: walk.facts["customerName"] in text_of(ui.field("Kunde")), 60)
    ui.wait_for("the position at the agreed price", roles=("label", "table cell", "text"), contains="199,00",
                timeout=60)
    ui.wait_for("the invoice's sum at the agreed price", roles=("label",), contains="Summe", timeout=10)
    total_label = ui.find(("label",), contains="Summe")
    if "199,00" not in (total_label.name if total_label else ""):
        raise StepFailure("the invoice shows %r, the job's agreed price is 199,00 €" % total_label.name)
    ui.click_named("Rechnung speichern")

    def stored():
        for invoice in walk.rest.all_documents("invoices"):
            if walk.facts["customer"] in json.dumps(invoice) or walk.facts["jobNumber"] in json.dumps(invoice):
                return invoice
        return None
    invoice = wait_until("the invoice on the server", stored, 60)
    total = invoice_total(invoice)
    if total is None or abs(total - JOB_SUM) > 0.001:
        raise StepFailure("the invoice totals %r, the job's agreed price is %.2f" % (total, JOB_SUM))
    walk.facts["invoice"] = invoice["$id"]
    return "invoice %s over %.2f" % (invoice.get("number") or invoice["$id"], total)


def invoice_total(invoice):
    for key in ("sumBrutto", "total"):
        if isinstance(invoice.get(key), (int, float)):
            return float(invoice[key])
    total = 0.0
    positions = invoice.get("positions") or []
    for position in positions:
        if isinstance(position, str):
            position = json.loads(position)
        price = position.get("b2b") if invoice.get("b2b") else position.get("b2c")
        total += float(price or 0) * float(position.get("count") or 1)
    return total if positions else None


@step
def payment(walk):
    ui = walk.ui
    ui.click_named("Rechnung bezahlen")
    ui.wait_for("the payment dialog", roles=("label",), contains="Zahlung hinzufügen")
    ui.fill("Gezahlter Betrag (€)", "199,00")
    ui.click_named("Speichern", roles=("push button",))
    payments = wait_until("the payment on the server",
                          lambda: [p for p in walk.rest.all_documents("payments")
                                   if walk.facts["invoice"] in json.dumps(p)], 60)
    return "%d payment(s) on the invoice" % len(payments)


@step
def job_sheet(walk):
    ui = walk.ui
    # Back to the job (the invoice editor was opened from it) and print its sheet.
    if not ui.find(("push button",), named="Auftrag speichern"):
        ui.key("Escape")
        ui.wait_for("the job editor", roles=("push button",), named="Auftrag speichern", timeout=60)
    ui.click_named("Auftrag drucken", roles=("push button", "menu item"))
    path = wait_until("the sheet handed to the desktop's opener",
                      lambda: next((p for p in walk.stage.opened() if walk.facts["jobNumber"] in p), None), 60)
    path = path.replace("file://", "")
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, timeout=60).stdout
    missing = [what for what in (walk.facts["jobNumber"], walk.facts["customerName"]) if what not in text]
    if missing:
        raise StepFailure("the job sheet %s lacks %s" % (path, missing))
    walk.facts["jobSheet"] = path
    return "%s opened; shows job %s and the customer" % (os.path.basename(path), walk.facts["jobNumber"])


@step
def notify(walk):
    ui = walk.ui
    ui.click_named("Benachrichtigen")
    mail = wait_until("the mail at the SMTP server",
                      lambda: next((m for m in walk.stage.mails()
                                    if walk.facts["customerEmail"] in m["rcptTos"]), None), 120)
    # The editor answers after the server has the mail; the step ends with the page the clerk then sees.
    ui.wait_gone("the busy editor", named="Bitte warten", timeout=60)
    job = job_of(walk)
    if "benachrichtigt" not in json.dumps(job.get("historie"), ensure_ascii=False):
        raise StepFailure("the job's history does not say the customer was notified")
    # The mail's entry is stored with the job: the clerk leaves the page without a question about changes.
    ui.click_named("Zurück")

    def left():
        if ui.find(named="Änderungen verwerfen?"):
            raise StepFailure("leaving the notified job asks to discard changes nobody made")
        return ui.find(("check box",), named="Aufträge")
    wait_until("the home screen after the notified job", left, 60)
    return "mail to %s: %s" % (mail["rcptTos"][0], dict(mail["headers"]).get("Subject"))


# The suggestion lists on their own, in the whole application: a click picks the clicked entry (status, device),
# and Enter after a typed fault picks the matching fault and stays in the job.
SUGGESTION_STEPS = collections.OrderedDict()


@step
def suggestion_lists(walk):
    ui = walk.ui
    statuses = names_of(walk.rest.all_documents("statuses"))
    if len(statuses) < 2:
        raise StepFailure("the demo shop has %d statuses" % len(statuses))
    ui.click_named("Aufträge", roles=("check box", "page tab", "push button"))
    ui.click_named("Auftrag anlegen")
    ui.wait_for("the job editor", roles=("push button",), named="Auftrag speichern")
    # The customer field opens its list with the form; leaving it for the status must pick no customer.
    status = ui.field("Status")
    ui.focus_field(status, "Status")
    customer = text_of(ui.field("Kunde"))
    if customer.strip():
        raise StepFailure("leaving the open customer list picked %r" % customer)
    # Not the first entry: a list that commits its first row on losing focus must not pass.
    pick(ui, "Status", "", statuses[1])
    status = ui.field("Status")
    if text_of(status) != statuses[1]:
        raise StepFailure("the status field holds %r after clicking %r" % (text_of(status), statuses[1]))
    pick(ui, "Gerät", "Galaxy", "Galaxy A54")
    device = ui.field("Gerät")
    if "Galaxy A54" not in text_of(device):
        raise StepFailure("the device field holds %r after clicking Galaxy A54" % text_of(device))
    ui.fill("Fehler", "Display")
    ui.key("Return")
    wait_until("the fault chosen by Enter", lambda: ui.chip_near(ui.field("Fehler"), "Display defekt"), 20)
    if not ui.find(("push button",), named="Auftrag speichern"):
        raise StepFailure("Enter in the fault field left the job editor")
    # The list stays open for a next fault and still offers "Fehler erstellen"; only the fault editor opening
    # would mean Enter chose it.
    if ui.find(("push button",), named="Fehler speichern"):
        raise StepFailure("Enter in the fault field chose \"Fehler erstellen\"")
    return "status %s and Galaxy A54 by click, Display defekt by Enter" % statuses[1]


SUGGESTION_STEPS["sign_in"] = sign_in
SUGGESTION_STEPS["suggestion_lists"] = STEPS.pop("suggestion_lists")
