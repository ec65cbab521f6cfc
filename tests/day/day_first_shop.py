"""The first day of a shop that is not the demo: made by the server's create-shop command, its owner signs in for
the first time and goes through the first-run wizard by mouse, then does the day at the counter with what the
wizard made (its process, tax rates, catalogues and number ranges), and the first invoice names the shop's tax
number and the service date."""

import collections
import os
import re
import subprocess

from day_harness import NEW_SHOP, StepFailure, log, shop_today, wait_until
from day_steps import STEPS as DAY_STEPS, close_release_notes, job_of, log_in, set_status
from day_ui import enabled, name as name_of, text_of

# Typed in ASCII: xdotool types any other character through a keycode it remaps for it, and a loaded X server
# may take the key before the new mapping (an "ß" went missing so).
SHOP_DATA = collections.OrderedDict([
    ("Shop-Name", NEW_SHOP["name"]), ("Straße und Hausnummer", "Hafenweg 12"), ("Postleitzahl", "20457"),
    ("Ort", "Hamburg"), ("Telefonnummer", "040 5551234"), ("E-Mail", "info@handywerk-nord.example"),
    ("Website", "www.handywerk-nord.example"), ("Steuernummer oder USt-IdNr.", "22/815/04711"),
])
# The store's attribute of each field of the wizard's shop data.
SHOP_KEYS = {"Shop-Name": "storeName", "Straße und Hausnummer": "street", "Postleitzahl": "plz", "Ort": "city",
             "Telefonnummer": "telephoneNumber", "E-Mail": "email", "Website": "url",
             "Steuernummer oder USt-IdNr.": "taxNumber"}
# The next numbers, as a shop that leaves its old software continues them.
NUMBERS = collections.OrderedDict([
    ("Kundennummer (nächster Kunde)", "40001"), ("Auftragsnummer (nächster Auftrag)", "500001"),
    ("Rechnungsnummer (nächste Rechnung)", "900001"),
])
DEVICES, FAULTS = "Smartphones", "Smartphone-Fehler"
# A device of the chosen catalogue, for the job of the day.
DEVICE = "iPhone 15"
# The statuses create-shop gives a shop for the end of a job: the device waits, then the customer has it.
READY, PICKED_UP = "Abholbereit", "Abgeholt"
# The print dialog's printer that writes a PDF file (Qt's own, in German).
PDF_PRINTER = "In PDF-Datei drucken"

FIRST_SHOP_STEPS = collections.OrderedDict()


def first_shop_step(function):
    FIRST_SHOP_STEPS[function.__name__] = function
    return function


@first_shop_step
def first_sign_in(walk):
    account = log_in(walk)
    walk.ui.wait_for("the first-run wizard", roles=("label",), named="Willkommen bei Corvalind", timeout=120)
    return "session of %s; the wizard greets" % account


def wizard_page(walk, heading, shot):
    """Waits for the wizard's step under its heading and keeps a picture of it."""
    walk.ui.wait_for("the wizard's step \"%s\"" % heading, roles=("label",), named=heading, timeout=120)
    walk.ui.wait_gone("the busy wizard", named="Bitte warten", timeout=60)
    walk.stage.screenshot("first_shop-wizard-%s" % shot)


def choose_card(walk, card_name):
    """A catalogue's card, chosen by a click on it."""
    ui = walk.ui
    card = wait_until("the card \"%s\"" % card_name,
                      lambda: next((acc for acc in ui.find_all(named=card_name) if name_of(acc) == card_name and
                                    acc.childCount > 0), None), 60)
    ui.click(card, card_name)


@first_shop_step
def wizard(walk):
    ui = walk.ui
    wizard_page(walk, "Willkommen bei Corvalind", "1-welcome")
    ui.click_named("Jetzt starten")
    wizard_page(walk, "Ein Layout für die ganze App", "2-layout")
    ui.click_named("Ihr Unternehmen konfigurieren")
    wizard_page(walk, "Personalisieren Sie Corvalind", "3-shop")
    for label, value in SHOP_DATA.items():
        ui.fill(label, value)
    walk.stage.screenshot("first_shop-wizard-3-shop-filled")
    ui.click_named("Mehr Einstellungen")
    wizard_page(walk, "Nummernkreise festlegen", "4-numbers")
    for label, value in NUMBERS.items():
        wait_until("the field \"%s\" open for typing" % label, lambda: enabled(ui.field(label)), 60)
        ui.fill(label, value)
    walk.stage.screenshot("first_shop-wizard-4-numbers-filled")
    ui.click_named("Weiter")
    wizard_page(walk, "Funktionen und Einstellungen", "5-settings")
    ui.click_named("Geräte auswählen")
    wizard_page(walk, "Wählen Sie Geräte aus", "6-devices")
    choose_card(walk, DEVICES)
    walk.stage.screenshot("first_shop-wizard-6-devices-chosen")
    ui.click_named("Fehler auswählen")
    wizard_page(walk, "Wählen Sie Fehlerbilder aus", "7-faults")
    choose_card(walk, FAULTS)
    walk.stage.screenshot("first_shop-wizard-7-faults-chosen")
    ui.click_named("Hochladen")
    wizard_page(walk, "Das war's", "8-end")
    # Nothing is written before "Fertig": the store is still in its first run.
    if not walk.rest.find_store().get("FirstTime"):
        raise StepFailure("the store left its first run before \"Fertig\"")
    ui.click_named("Fertig")
    ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=120)
    ui.wait_gone("the wizard", roles=("label",), named="Das war's", timeout=60)
    walk.stage.screenshot("first_shop-wizard-9-home")
    close_release_notes(ui)
    return check_wizard_result(walk)


def check_wizard_result(walk):
    """What the wizard wrote on the server: the shop data, the number ranges, the shop's basics and the chosen
    catalogues."""
    store = wait_until("the store out of its first run",
                       lambda: (lambda s: s if not s.get("FirstTime") else None)(walk.rest.find_store()), 60)
    walk.rest.store = store
    problems = ["%s=%r (typed %r)" % (SHOP_KEYS[label], store.get(SHOP_KEYS[label]), value)
                for label, value in SHOP_DATA.items() if store.get(SHOP_KEYS[label]) != value]
    # The store's counters hold the last number given; the next one is the typed one.
    for key, label in (("customerNumber", "Kundennummer (nächster Kunde)"),
                       ("jobNumber", "Auftragsnummer (nächster Auftrag)"),
                       ("invoiceNumber", "Rechnungsnummer (nächste Rechnung)")):
        if store.get(key) != int(NUMBERS[label]) - 1:
            problems.append("%s counter %r for the next number %s" % (key, store.get(key), NUMBERS[label]))
    rest = walk.rest
    processes = [p.get("name") for p in rest.all_documents("processes")]
    taxes = sorted(float(t.get("tax", -1)) for t in rest.all_documents("tax rates"))
    devices = [d.get("modell") for d in rest.all_documents("devices")]
    faults = [f.get("name") for f in rest.all_documents("faults")]
    if not processes:
        problems.append("no job process")
    if 19.0 not in taxes or 7.0 not in taxes:
        problems.append("tax rates %r" % taxes)
    if DEVICE not in devices:
        problems.append("devices %r" % devices)
    if "Display defekt" not in faults:
        problems.append("faults %r" % faults)
    if problems:
        raise StepFailure("the wizard's shop differs from what was typed: " + "; ".join(problems))
    walk.facts["device"] = DEVICE
    walk.facts["numbers"] = dict(NUMBERS)
    return "shop %s, processes %s, taxes %s, %d devices, %d faults" % (store.get("storeName"), processes, taxes,
                                                                       len(devices), len(faults))


@first_shop_step
def numbers_taken(walk):
    """The first customer and job of the shop carry the numbers chosen in the wizard."""
    expected = {"customerNumber": NUMBERS["Kundennummer (nächster Kunde)"],
                "jobNumber": NUMBERS["Auftragsnummer (nächster Auftrag)"]}
    seen = {key: str(walk.facts.get(key)) for key in expected}
    if seen != expected:
        raise StepFailure("the first customer and job have the numbers %r, the wizard chose %r" % (seen, expected))
    return "customer %(customerNumber)s, job %(jobNumber)s" % seen


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path.replace("file://", ""), "-"], capture_output=True,
                          text=True, timeout=60).stdout


@first_shop_step
def invoice_document(walk):
    """The saved invoice printed: its document names the shop's tax number, the service date and the number the
    wizard chose, as the server holds them."""
    ui = walk.ui
    invoice = next(i for i in walk.rest.all_documents("invoices") if i["$id"] == walk.facts["invoice"])
    if str(invoice.get("number")) != NUMBERS["Rechnungsnummer (nächste Rechnung)"]:
        raise StepFailure("the first invoice has the number %r, the wizard chose %s"
                          % (invoice.get("number"), NUMBERS["Rechnungsnummer (nächste Rechnung)"]))
    before = len(walk.stage.opened())
    # Around the shop's midnight the print may carry the day before or after the click: either is today's.
    days = [shop_today()]
    ui.click_named("Rechnung drucken", roles=("push button", "menu item"))
    path = wait_until("the invoice handed to the desktop's opener",
                      lambda: next((p for p in walk.stage.opened()[before:] if p.endswith(".pdf")), None), 60)
    text = pdf_text(path)
    days.append(shop_today())
    today = next((day for day in days if day in text), days[0])
    tax_number = walk.rest.find_store().get("taxNumber")
    wanted = {"the tax number": "Steuernummer:", "the shop's tax number": tax_number, "the service date":
              "Leistungsdatum:", "today's date": today, "the invoice number": str(invoice.get("number"))}
    missing = [what for what, value in wanted.items() if not value or value not in text]
    if missing:
        raise StepFailure("the invoice %s lacks %s:\n%s" % (path, ", ".join(missing), text[:1500]))
    service = next((line for line in text.splitlines() if "Leistungsdatum:" in line), "")
    if today not in service:
        raise StepFailure("the invoice's service date reads %r, the job was done today (%s)" % (service.strip(),
                                                                                               today))
    log("invoice document: %s" % " | ".join(line.strip() for line in text.splitlines() if line.strip())[:600])
    return "%s names Steuernummer %s and Leistungsdatum %s" % (path.rsplit("/", 1)[-1], tax_number, today)


@first_shop_step
def job_sheet(walk):
    """The job sheet of a shop without letter paper carries the shop's own head: its name, address and telephone
    as the wizard stored them."""
    note = DAY_STEPS["job_sheet"](walk)
    text = pdf_text(walk.facts["jobSheet"])
    store = walk.rest.find_store()
    head = {"the shop's name": store.get("storeName"), "its street": store.get("street"),
            "its postcode and town": "%s %s" % (store.get("plz"), store.get("city")),
            "its telephone": store.get("telephoneNumber")}
    missing = [what for what, value in head.items() if not value or value not in text]
    if missing:
        raise StepFailure("the job sheet %s lacks %s:\n%s" % (walk.facts["jobSheet"], ", ".join(missing),
                                                             text[:1500]))
    return "%s; its head names %s" % (note, ", ".join(value for value in head.values()))


def print_to_file(walk, target):
    """The system's print dialog, sent to a PDF file as a shop without a printer would: the file printer chosen,
    its file named, and "Drucken"."""
    ui = walk.ui
    dialog = ui.wait_for("the print dialog", roles=("dialog",), contains="Drucken", timeout=60)
    printer = ui.field("Name", roles=("combo box",), root=dialog)
    if PDF_PRINTER not in name_of(printer) + text_of(printer):
        ui.click(printer, "the printer list")
        ui.click(ui.wait_for("the file printer", roles=("list item", "menu item"), named=PDF_PRINTER), PDF_PRINTER)
    ui.fill("Ausgabedatei", target, root=dialog)
    ui.click_named("Drucken", roles=("push button",))
    ui.wait_gone("the print dialog", roles=("dialog",), contains="Drucken", timeout=60)
    return wait_until("the printed file", lambda: os.path.exists(target) and os.path.getsize(target) > 0 and
                      target, 60)


@first_shop_step
def labels(walk):
    """The job's labels with the pick-up ticket, printed to a file: three labels and the ticket, each naming
    the job."""
    walk.ui.click_named("Etiketten + Abholschein drucken", roles=("push button", "menu item"))
    target = walk.stage.path("home", "Etiketten-%s.pdf" % walk.facts["jobNumber"])
    print_to_file(walk, target)
    pages = wait_until("the printed labels complete", lambda: page_count(target), 60)
    text = pdf_text(target)
    problems = []
    if pages != 4:
        problems.append("%d pages" % pages)
    for what in ("Reparatur Abholschein", walk.facts["jobNumber"]):
        if what not in text:
            problems.append("no %r" % what)
    if problems:
        raise StepFailure("the labels %s: %s:\n%s" % (target, ", ".join(problems), text[:1500]))
    return "%d pages with the pick-up ticket of job %s" % (pages, walk.facts["jobNumber"])


def page_count(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=60)
    found = re.search(r"^Pages:\s+(\d+)", info.stdout, re.MULTILINE)
    return int(found.group(1)) if info.returncode == 0 and found else None


@first_shop_step
def ready_for_pick_up(walk):
    """The repaired device waits for its customer: the job is still open."""
    job = set_status(walk, READY)
    if job.get("archived"):
        raise StepFailure("the job was closed at %s; the customer has not come yet" % READY)
    ui = walk.ui
    ui.wait_notice("the notice of the saved job")
    return "status %s, job open" % job["status"]


@first_shop_step
def picked_up(walk):
    """The customer takes the device: the job, opened again from the list, is closed at the shop's last status
    and leaves the list of open jobs."""
    ui = walk.ui
    number = walk.facts["jobNumber"]
    ui.click_named("Aufträge", roles=("check box", "page tab", "push button"))
    ui.wait_for("the job list", roles=("push button",), named="Auftrag anlegen")
    row = ui.wait_for("job %s in the list" % number, roles=("table cell", "label"), named=number)
    ui.click(row, "the row of job %s" % number)
    ui.wait_for("the job's page", roles=("label",), contains="Auftrag %s" % number)
    job = set_status(walk, PICKED_UP)
    job = wait_until("the job closed on the server",
                     lambda: (lambda j: j if j and j.get("archived") else None)(job_of(walk)), 60)
    ui.click_named("Zurück")
    ui.wait_for("the job list", roles=("push button",), named="Auftrag anlegen")
    wait_until("job %s to leave the list of open jobs" % number,
               lambda: not ui.find(("table cell", "label"), named=number), 60)
    return "status %s, job closed" % job["status"]


def first_shop_walk():
    """The walk in its order: the first run, then the day's own steps where they fit the new shop, through the
    hand-back to the customer."""
    order = ["first_sign_in", "wizard", "new_customer", "job_intake", "numbers_taken", "estimate", "status_change",
             "invoice", "invoice_document", "payment", "job_sheet", "labels", "ready_for_pick_up", "notify",
             "picked_up"]
    steps = dict(DAY_STEPS, **FIRST_SHOP_STEPS)
    return collections.OrderedDict((name, steps[name]) for name in order)


FIRST_SHOP_WALK = first_shop_walk()
