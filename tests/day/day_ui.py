"""Eyes and hands on the application's window: its widgets are found on the accessibility bus by role and
accessible name, and worked with real X input events (xdotool) at their screen extents, as a clerk would."""

import re
import subprocess
import time

from day_harness import StepFailure, log, wait_until

pyatspi = None  # imported once the private session bus is set (the import connects to it)


def connect():
    global pyatspi
    import pyatspi as module
    pyatspi = module


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def name(acc):
    try:
        return acc.name or ""
    except Exception:
        return ""


def states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def showing(acc):
    state = states(acc)
    return state is not None and state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def focused(acc):
    state = states(acc)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def enabled(acc):
    state = states(acc)
    return state is not None and state.contains(pyatspi.STATE_ENABLED)


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def text_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def plain(label):
    """A label as a clerk reads it: without the required mark, the colon and line breaks."""
    text = " ".join((label or "").split())
    text = re.sub(r":?\s*\(\d+ / \d+\)$", "", text)  # the length counter of a limited field
    text = re.sub(r", Pflichtfeld$", "", text)  # the spoken required mark
    text = text.rstrip("* ").rstrip(":").strip()
    return text


def length_of(acc):
    try:
        return acc.queryText().characterCount
    except Exception:
        return -1


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    found = []
    for index in range(min(count, 400)):  # long lists: the rows beyond the window are not worked with
        try:
            child = acc.getChildAtIndex(index)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


class Ui:
    def __init__(self, stage):
        self.stage = stage
        self.env = stage.env

    # --- finding ----------------------------------------------------------------------------------------------

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(index)
            except Exception:
                continue
            if app is not None and name(app) == "corvalind":
                return app
        return None

    def walk(self, root=None, visible_only=True):
        """Every accessible under root (the application's windows by default), depth first, skipping hidden
        subtrees (the pages behind the current one)."""
        if root is None:
            root = self.application()
            if root is None:
                return
        stack = [root]
        while stack:
            acc = stack.pop()
            yield acc
            for child in reversed(children(acc)):
                if not visible_only or showing(child) or role(child) in ("frame", "dialog", "window"):
                    stack.append(child)

    def find_all(self, roles=None, named=None, contains=None, root=None):
        found = []
        for acc in self.walk(root):
            if roles and role(acc) not in roles:
                continue
            label = name(acc)
            if named is not None and label != named:
                continue
            if contains is not None and contains not in label:
                continue
            if not showing(acc):
                continue
            found.append(acc)
        return found

    def find(self, roles=None, named=None, contains=None, root=None):
        found = self.find_all(roles, named, contains, root)
        return found[0] if found else None

    def wait_for(self, what, roles=None, named=None, contains=None, timeout=60, root=None, enabled_only=False):
        """The last match in the tree's order: a dialog or overlay comes after the page it covers."""
        def look():
            for acc in reversed(self.find_all(roles, named, contains, root)):
                if not enabled_only or enabled(acc):
                    return acc
            return None
        return wait_until(what, look, timeout)

    def wait_notice(self, what, title="Gespeichert", timeout=60):
        """Waits for a save's notice, as a clerk waits for it before leaving the page. A notice goes after a few
        seconds: one that came and went between two looks is no failure, the caller's next check decides."""
        try:
            self.wait_for(what, roles=("label",), named=title, timeout=timeout)
            return True
        except StepFailure:
            log("no %s seen (it may have come and gone)" % what)
            return False

    def wait_gone(self, what, roles=None, named=None, contains=None, timeout=60):
        wait_until(what + " to go", lambda: not self.find_all(roles, named, contains), timeout)

    def texts(self):
        """Every visible label and text on screen, for the failure report."""
        seen = []
        for acc in self.walk():
            label = name(acc)
            if role(acc) in ("label", "push button", "text", "page tab", "list item", "heading") and label:
                seen.append("%s:%s" % (role(acc), label.replace("\n", " ")))
        return seen

    def dump(self, path):
        with open(path, "w") as out:
            def visit(acc, depth):
                try:
                    x, y, w, h = extents(acc)
                except Exception:
                    x = y = w = h = -1
                out.write("%s%s %r text=%r (%d,%d %dx%d)%s\n" % (
                    "  " * depth, role(acc), name(acc), text_of(acc)[:60], x, y, w, h,
                    " FOCUSED" if focused(acc) else ""))
                for child in children(acc):
                    if showing(child) or role(child) in ("frame", "dialog", "window"):
                        visit(child, depth + 1)
            app = self.application()
            if app is not None:
                visit(app, 0)

    # --- field by its label ----------------------------------------------------------------------------------

    EDITABLE = ("text", "password text", "combo box", "spin button", "entry", "editbar")

    def field(self, label, roles=EDITABLE, timeout=60, root=None):
        """The input a clerk finds under or beside its label: by accessible name when it has one, else the
        nearest input below or right of the label with that text."""
        def look():
            inputs, captions = [], []
            for acc in self.walk(root):
                kind = role(acc)
                if kind in roles:
                    if plain(name(acc)) == label:
                        return acc
                    inputs.append(acc)
                elif kind == "label" and plain(name(acc)) == label:
                    captions.append(acc)
            for caption in captions:
                cx, cy, cw, ch = extents(caption)
                best, best_distance = None, None
                for acc in inputs:
                    x, y, w, h = extents(acc)
                    below = 0 <= y - cy <= 80 and abs(x - cx) <= 60
                    beside = abs(y - cy) <= 30 and 0 <= x - (cx + cw) <= 200
                    if below or beside:
                        distance = abs(y - cy) + abs(x - cx)
                        if best is None or distance < best_distance:
                            best, best_distance = acc, distance
                if best is not None:
                    return best
            return None
        return wait_until("the field \"%s\"" % label, look, timeout)

    # --- hands -------------------------------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True, timeout=60,
                       capture_output=True)

    def mouse_to(self, x, y):
        """Moves the pointer and waits until the X server has it there (--sync never returns when the pointer
        is already at the spot)."""
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, capture_output=True,
                               text=True, timeout=60).stdout
        values = dict(line.split("=", 1) for line in where.split() if "=" in line)
        if values.get("X") == str(int(x)) and values.get("Y") == str(int(y)):
            return
        self.xdotool("mousemove", "--sync", int(x), int(y))

    def click_at(self, x, y, button=1):
        self.mouse_to(x, y)
        self.xdotool("click", button)

    def window(self):
        app = self.application()
        for child in children(app) if app is not None else []:
            if showing(child) and extents(child)[2] > 0:
                return child
        return None

    def bring_into_view(self, acc):
        """Scrolls the page under the pointer (beside the field, never over a field: a wheel over a closed combo
        box must not be needed) until the widget lies inside the window."""
        frame = self.window()
        if frame is None:
            return
        wx, wy, ww, wh = extents(frame)
        before = None
        for _ in range(60):
            x, y, w, h = extents(acc)
            if y >= wy + 40 and y + h <= wy + wh - 10:
                return
            if (x, y, w, h) == before and y >= wy:
                return  # it does not scroll: a bar of the window (the app bar), not a row of the page
            before = (x, y, w, h)
            self.click_at(max(wx + 5, x - 12), wy + wh // 2, 5 if y + h > wy + wh - 10 else 4)
            time.sleep(0.05)
        raise StepFailure("%s %r stays outside the window" % (role(acc), name(acc)))

    def settled_extents(self, acc, what=None):
        """Where the widget is once the page stops moving: a saved job grows rows above its buttons, so a place
        read during the relayout is another widget's a moment later."""
        seen = []

        def still():
            now = extents(acc)
            seen.append(now)
            if now[2] > 0 and len(seen) > 1 and seen[-2] == now:
                return now
            time.sleep(0.25)
            return None
        return wait_until("the extents of %s to settle" % (what or name(acc) or role(acc)), still, 30)

    def covering(self, px, py, target):
        """What lies over the point and is not the target's own: the notice that floats over the bottom of the
        window after a save, or the busy overlay of a page that waits for the backend, takes a click there for
        itself, as it does a clerk's. Only what comes after the target in the tree can lie over it (overlays,
        notices and dialogs follow the page); the widgets of a layout beside it never overlap it."""
        after = False
        for acc in self.walk():
            if acc == target:
                after = True
                continue
            # Labels (a notice's texts) and the busy overlay ("Bitte warten"); the frames a field draws around
            # its input are no cover.
            if not after or not showing(acc) or not (role(acc) == "label" or name(acc) == "Bitte warten"):
                continue
            try:
                x, y, w, h = extents(acc)
            except Exception:
                continue  # no place on screen (a menu's action, a table's header object)
            if w <= 0 or h <= 0 or not (x <= px < x + w and y <= py < y + h):
                continue
            if not self.inside(acc, target):
                return acc
        return None

    @staticmethod
    def inside(acc, target):
        try:
            while acc is not None:
                if acc == target:
                    return True
                acc = acc.parent
        except Exception:
            pass
        return False

    def wait_uncovered(self, px, py, target, what=None):
        seen = []

        def uncovered():
            cover = self.covering(px, py, target)
            if cover is not None and not seen:
                seen.append(cover)
                log("%s lies over %r; waiting" % (role(cover), what or name(target)))
            return cover is None
        wait_until("%s to be uncovered" % (what or name(target) or role(target)), uncovered, 60)

    def click(self, acc, what=None):
        self.bring_into_view(acc)
        x, y, w, h = self.settled_extents(acc, what)
        self.wait_uncovered(x + w // 2, y + h // 2, acc, what)
        log("click %s %r at %d,%d" % (role(acc), what or name(acc), x + w // 2, y + h // 2))
        self.click_at(x + w // 2, y + h // 2)

    def click_named(self, label, roles=("push button",), timeout=60, contains=False):
        acc = self.wait_for("\"%s\"" % label, roles=roles, named=None if contains else label,
                            contains=label if contains else None, timeout=timeout, enabled_only=True)
        self.click(acc, label)
        return acc

    def key(self, *keys):
        log("keys %s" % " ".join(keys))
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        log("type %r" % text)
        self.xdotool("type", "--delay", 40, "--clearmodifiers", text)

    def focus_field(self, acc, what):
        """Clicks into the field until it has the focus. A page may still move under the pointer while the
        focus comes back from a dialog that just closed (the page follows the focus to the button that opened
        it), and the click then lands beside the field: as a clerk would, it clicks once more."""
        for attempt in range(3):
            self.click(acc, what)
            try:
                wait_until("focus in %s" % what, lambda: focused(acc) or self.focused_within(acc),
                           20 if attempt == 2 else 5)
                return
            except StepFailure:
                if attempt == 2:
                    raise
                log("no focus in %s yet; clicking again" % what)

    def focused_within(self, acc):
        for child in self.walk(acc):
            if focused(child):
                return True
        return False

    def fill(self, label, value, root=None):
        acc = self.field(label, root=root)
        self.focus_field(acc, label)
        self.key("ctrl+a")
        self.type(value)
        if role(acc) == "password text":  # its text is not told, only its length
            wait_until("\"%s\" to hold the password" % label, lambda: length_of(acc) == len(value), 20)
        else:
            wait_until("\"%s\" to hold %r" % (label, value), lambda: value in text_of(acc), 20)
        return acc

    def pick_suggestion(self, field_label, typed, entry, root=None):
        """Types into a field with a suggestion list and clicks the entry with the mouse."""
        acc = self.fill(field_label, typed, root=root)
        row = self.wait_for_suggestion(acc, entry, contains=True)
        self.click(row, entry)
        wait_until("\"%s\" to take %r" % (field_label, entry),
                   lambda: entry in text_of(acc) or self.chip_near(acc, entry), 20)
        return acc

    def chip_near(self, field, entry):
        """A chosen entry shown as a chip or label in the field's box instead of its text."""
        fx, fy, fw, fh = extents(field)
        for acc in self.find_all(("label",), named=entry):
            x, y, w, h = extents(acc)
            if abs(y - fy) < 60 and fx - 40 <= x <= fx + fw:
                return True
        return False

    def wait_for_suggestion(self, field, entry, timeout=30, contains=False):
        """The entry of the list that opened under the field (not a chip or label of the same text elsewhere)."""
        fx, fy, fw, fh = extents(field)

        def look():
            best, best_distance = None, None
            for acc in self.find_all(("list item", "table cell", "menu item", "label", "push button"),
                                     named=None if contains else entry, contains=entry if contains else None):
                x, y, w, h = extents(acc)
                if y < fy + fh - 5 or x + w < fx or x > fx + fw:
                    continue
                if best is None or y - fy < best_distance:
                    best, best_distance = acc, y - fy
            return best
        return wait_until("the suggestion \"%s\" under the field" % entry, look, timeout)
