"""The application as a screen reader drives it: pages reached and buttons pressed through the accessibility
bus's own actions (AT-SPI "Press", what a screen reader sends when its user activates a control), and every
control a screen reader offers checked for a name.

Two walks share the steps: "screen_reader" presses its way across pages (job editor -> invoice -> back, more
than once) and needs the application to survive it; "accessible_names" walks the tree of each main page on the
bus and fails on every control offered without a name."""

import collections
import os

import day_harness
import day_ui
from day_harness import StepFailure, log, wait_until
from day_steps import STEPS as DAY_STEPS, close_release_notes, sign_in
from day_ui import name as name_of, role as role_of

# What a screen reader announces by its content, never by a name of its own.
CONTAINER_ROLES = {
    "application", "frame", "window", "dialog", "panel", "filler", "scroll pane", "viewport", "scroll bar",
    "layered pane", "split pane", "page tab list", "tool bar", "status bar", "menu bar", "table", "tree table",
    "list", "tree", "form", "redundant object", "section", "grouping",
}
# An action every focusable widget offers; alone it makes nothing actionable.
FOCUS_ONLY = {"SetFocus"}


def actions_of(acc):
    try:
        action = acc.queryAction()
        return [action.getName(index) for index in range(action.nActions)]
    except Exception:
        return []


def focusable(acc):
    state = day_ui.states(acc)
    return state is not None and state.contains(day_ui.pyatspi.STATE_FOCUSABLE)


def offered(acc):
    """Whether a screen reader lets its user land on or activate this node."""
    if role_of(acc) in CONTAINER_ROLES:
        return False
    return focusable(acc) or bool(set(actions_of(acc)) - FOCUS_ONLY)


def where(acc):
    """A node as a developer finds it again: its role, its place on screen and the named nodes above it."""
    chain = []
    try:
        parent = acc.parent
        while parent is not None and len(chain) < 4:
            if name_of(parent):
                chain.append("%s %r" % (role_of(parent), name_of(parent)))
            parent = parent.parent
    except Exception:
        pass
    try:
        x, y, w, h = day_ui.extents(acc)
        box = "at %d,%d %dx%d" % (x, y, w, h)
    except Exception:
        box = "nowhere"
    text = day_ui.text_of(acc)[:40]
    described = ""
    try:
        described = acc.description or ""
    except Exception:
        pass
    return "%s %s%s%s actions=%s in %s" % (
        role_of(acc), box, " text=%r" % text if text else "", " description=%r" % described if described else "",
        actions_of(acc), " < ".join(chain) or "the window")


def unnamed_controls(ui):
    """Every node on screen a screen reader offers to land on or press whose name is empty."""
    found = []
    for acc in ui.walk():
        if day_ui.showing(acc) and offered(acc) and not name_of(acc).strip():
            found.append(where(acc))
    return found


def named_controls(ui):
    return [acc for acc in ui.walk() if day_ui.showing(acc) and offered(acc) and name_of(acc).strip()]


def settle(ui, what):
    """Waits until the page stops growing: a page fills its rows and tiles after its first frame."""
    seen = []

    def still():
        count = len(list(ui.walk()))
        seen.append(count)
        return len(seen) > 3 and seen[-1] == seen[-2] == seen[-3] == seen[-4]
    wait_until("%s to settle" % what, still, 60, interval=0.5)


def expect_every_control_named(walk, page):
    ui = walk.ui
    settle(ui, page)
    missing = unnamed_controls(ui)
    named = named_controls(ui)
    if not named:
        raise StepFailure("%s: the walk found no control at all" % page)
    if missing and not os.environ.get("DAY_SURVEY"):  # DAY_SURVEY=1: list every page's gaps, fail none
        raise StepFailure("%s: %d of %d controls have no name:\n      %s" % (
            page, len(missing), len(missing) + len(named), "\n      ".join(missing)))
    if missing:
        return "%s: %d of %d unnamed:\n      %s" % (page, len(missing), len(missing) + len(named), "\n      ".join(missing))
    return "%s: %d controls, all named" % (page, len(named))


def press(ui, label, roles=("push button",), timeout=60):
    """Activates the control through the bus as a screen reader does: its own action, no pointer, no keys."""
    acc = ui.wait_for("\"%s\"" % label, roles=roles, named=label, timeout=timeout, enabled_only=True)
    names = actions_of(acc)
    chosen = next((n for n in ("Press", "Toggle", "ShowMenu") if n in names), None)
    if chosen is None:
        raise StepFailure("%s %r offers no action to activate it (only %s)" % (role_of(acc), label, names))
    log("AT-SPI %s on %s %r" % (chosen, role_of(acc), label))
    action = acc.queryAction()
    action.doAction(names.index(chosen))
    return acc


def home(ui, timeout=120):
    return ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=timeout)


def open_job_list(walk):
    ui = walk.ui
    press(ui, "Aufträge", roles=("check box", "page tab", "push button"))
    ui.wait_for("the job list", roles=("push button",), named="Auftrag anlegen")
    return wait_until("the job list's rows",
                      lambda: ui.find(("table cell", "label"), named=walk.facts["jobNumber"]), 60)


def first_stored_job(walk):
    jobs = [job for job in walk.rest.all_documents("jobs") if job.get("number") and not job.get("archived")]
    if not jobs:
        raise StepFailure("the demo shop has no open job")
    job = sorted(jobs, key=lambda j: int(j["number"]))[0]
    walk.facts["jobNumber"] = str(job["number"])
    return job


def open_stored_job(walk):
    """A row of the list has no action of its own on the bus; it is opened with the pointer, as a sighted
    colleague would hand it over."""
    ui = walk.ui
    row = open_job_list(walk)
    ui.click(row, "the row of job %s" % walk.facts["jobNumber"])
    ui.wait_for("the stored job's page", roles=("label",), contains="Auftrag %s" % walk.facts["jobNumber"])
    return ui.wait_for("the job's invoice tile", roles=("push button",), named="Rechnung anlegen",
                       enabled_only=True)


def back_to(walk, what, roles, named):
    ui = walk.ui
    press(ui, "Zurück")
    return ui.wait_for(what, roles=roles, named=named, timeout=60)


class Reader:
    """A screen reader's ears: it listens to the events a screen reader subscribes to and, for each, asks the
    application about the object the event names (its name, role, states, place among its siblings and
    children), as a screen reader does before it speaks. An object the application deleted meanwhile must
    answer as gone, never take the application down."""

    EVENTS = ("focus:", "window:activate", "object:state-changed", "object:children-changed",
              "object:property-change:accessible-name", "object:text-changed", "object:selection-changed",
              "object:active-descendant-changed")

    def __init__(self):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.heard = 0
        for event in self.EVENTS:
            day_ui.pyatspi.Registry.registerEventListener(self.hear, event)
        day_harness.WHILE_WAITING.append(self.dispatch)

    def dispatch(self):
        while self.context.pending():
            self.context.iteration(False)

    def hear(self, event):
        self.heard += 1
        for acc in (event.source, event.any_data):
            if hasattr(acc, "getRoleName"):
                self.ask_about(acc)

    @staticmethod
    def ask_about(acc):
        try:
            role_of(acc)
            name_of(acc)
            day_ui.states(acc)
            acc.getIndexInParent()
            parent = acc.parent
            if parent is not None:
                name_of(parent)
            for child in day_ui.children(acc)[:20]:
                role_of(child)
                name_of(child)
        except Exception:
            pass  # the object is gone: the application said so


def listen(walk):
    if "reader" not in walk.facts:
        walk.reader = Reader()
        walk.facts["reader"] = True
    return walk.reader


SCREEN_READER_STEPS = collections.OrderedDict()
NAME_STEPS = collections.OrderedDict()


def reader_step(function):
    SCREEN_READER_STEPS[function.__name__] = function
    return function


def names_step(function):
    NAME_STEPS[function.__name__] = function
    return function


SCREEN_READER_STEPS["sign_in"] = sign_in


@reader_step
def reader_listens(walk):
    listen(walk)
    return "listening to %d kinds of events" % len(Reader.EVENTS)


SCREEN_READER_STEPS["new_customer"] = DAY_STEPS["new_customer"]


@reader_step
def job_intake(walk):
    """The day's intake; the notice of the stored job may come and go while the reader is busy hearing."""
    try:
        return DAY_STEPS["job_intake"](walk)
    except StepFailure as failure:
        if "notice of the new job" not in str(failure) or "job" not in walk.facts:
            raise
        return "job %s stored" % walk.facts["jobNumber"]


@reader_step
def saved_job_invoice(walk):
    """The editor of the job just saved: its tiles and bar were made anew by the save."""
    ui = walk.ui
    for round_trip in range(2):
        press(ui, "Rechnung anlegen")
        ui.wait_for("the invoice editor", roles=("push button",), named="Rechnung speichern", timeout=60)
        back_to(walk, "the job editor again", ("push button",), "Rechnung anlegen")
    back_to(walk, "the job list again", ("push button",), "Auftrag anlegen")
    return "the saved job's invoice opened and left twice"


@reader_step
def invoice_and_back(walk):
    """From the stored job's editor to its invoice and back, three times, each press sent over the bus while the
    page it leaves or enters is being built and torn down."""
    ui = walk.ui
    reader = listen(walk)
    first_stored_job(walk)
    open_stored_job(walk)
    for round_trip in range(3):
        press(ui, "Rechnung anlegen")
        ui.wait_for("the invoice editor", roles=("push button",), named="Rechnung speichern", timeout=60)
        if not walk.stage.app_running():
            raise StepFailure("the application ended on the way to the invoice")
        back_to(walk, "the job editor again", ("push button",), "Rechnung anlegen")
        # A screen reader reads the page it lands on: the whole tree, as Orca does after a page change.
        list(ui.walk())
        log("round trip %d done" % (round_trip + 1))
    back_to(walk, "the job list again", ("push button",), "Auftrag anlegen")
    if not walk.stage.app_running():
        raise StepFailure("the application ended after the round trips")
    return "three round trips job %s -> invoice -> back, all by AT-SPI actions; %d events heard" % (
        walk.facts["jobNumber"], reader.heard)


@reader_step
def new_job_and_back(walk):
    """A new job's editor opened and left through the bus: the editor's pages are made and deleted in turn."""
    ui = walk.ui
    listen(walk)
    for _ in range(2):
        press(ui, "Auftrag anlegen")
        ui.wait_for("the job editor", roles=("push button",), named="Auftrag speichern")
        back_to(walk, "the job list again", ("push button",), "Auftrag anlegen")
        list(ui.walk())
    if not walk.stage.app_running():
        raise StepFailure("the application ended")
    return "the new job's editor opened and left twice"


@names_step
def sign_in_page(walk):
    ui = walk.ui
    ui.wait_for("the sign-in screen", roles=("push button",), named="Einloggen", timeout=120)
    note = expect_every_control_named(walk, "sign-in")
    sign_in(walk)
    return note


@names_step
def home_page(walk):
    home(walk.ui)
    close_release_notes(walk.ui)
    return expect_every_control_named(walk, "home")


@names_step
def job_list(walk):
    first_stored_job(walk)
    open_job_list(walk)
    return expect_every_control_named(walk, "job list")


def named_then_back(walk, page, back_to_list, list_button):
    """Checks the open page's names, then returns to the list it came from."""
    note = expect_every_control_named(walk, page)
    back_to(walk, back_to_list, ("push button",), list_button)
    return note


@names_step
def new_job(walk):
    ui = walk.ui
    press(ui, "Auftrag anlegen")
    ui.wait_for("the job editor", roles=("push button",), named="Auftrag speichern")
    return named_then_back(walk, "new job", "the job list again", "Auftrag anlegen")


@names_step
def stored_job(walk):
    open_stored_job(walk)
    return named_then_back(walk, "stored job", "the job list again", "Auftrag anlegen")


@names_step
def customer_editor(walk):
    ui = walk.ui
    press(ui, "Kunden", roles=("check box", "page tab", "push button"))
    press(ui, "Kunde anlegen")
    ui.wait_for("the customer editor", roles=("push button",), named="Kunde speichern")
    return named_then_back(walk, "customer editor", "the customer list again", "Kunde anlegen")


@names_step
def settings(walk):
    ui = walk.ui
    press(ui, "Einstellungen", roles=("check box", "page tab", "push button"))
    ui.wait_for("the settings", roles=("label", "push button"), contains="Allgemeine Einstellungen")
    return expect_every_control_named(walk, "settings")
