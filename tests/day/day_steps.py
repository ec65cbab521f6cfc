"""The steps of the day at the counter, in order. Each works the window with real input and then checks what the
server holds; what a later step needs goes into walk.facts."""

import base64
import collections
import json
import os

from day_harness import Rest, StepFailure, log, wait_until

STEPS = collections.OrderedDict()

CUSTOMER = {
    "Anrede": "Frau", "Vorname": "Lena", "Nachname": "Hartmann", "Straße und Hausnummer": "Gartenweg 3",
    "Postleitzahl": "10115", "Stadt": "Berlin", "Email Adresse": "lena.hartmann@example.org",
    "Mobilnummer": "0171 5550123",
}


def step(function):
    STEPS[function.__name__] = function
    return function


def close_release_notes(ui):
    """The release notes greet every new installation once; Escape closes them as a clerk would."""
    if ui.find(("label",), named="Was ist neu?"):
        ui.key("Escape")
        ui.wait_gone("the release notes", roles=("label",), named="Was ist neu?", timeout=30)


@step
def sign_in(walk):
    ui = walk.ui
    ui.wait_for("the sign-in screen", roles=("push button",), named="Einloggen", timeout=120)
    ui.fill("Email", walk.stage.login["email"])
    ui.fill("Passwort", walk.stage.login["password"])
    ui.click_named("Einloggen")
    ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=120)
    # On the server: the credential the application keeps is a session of the demo shop's owner.
    session_file = os.path.join(walk.stage.root, "config", "data", "session")
    credential = json.loads(base64.b64decode(open(session_file, "rb").read()))
    account = Rest.with_session(walk.stage.endpoint, credential["secret"]).call("GET", "/account")
    if account.get("email") != walk.stage.login["email"]:
        raise StepFailure("the application's session belongs to %r" % account.get("email"))
    close_release_notes(ui)
    return "session of %s" % account["email"]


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
    for key, label in (("firstName", "Vorname"), ("email", "Email Adresse"), ("city", "Stadt"), ("plz", "Postleitzahl")):
        if customer.get(key) != CUSTOMER[label]:
            raise StepFailure("the stored customer has %s=%r, typed %r" % (key, customer.get(key), CUSTOMER[label]))
    if customer.get("category") == "Lieferant":
        raise StepFailure("the new customer was stored as a supplier")
    walk.facts["customer"] = customer["$id"]
    walk.facts["customerNumber"] = customer.get("number")
    return "customer %s stored" % walk.facts["customerNumber"]
