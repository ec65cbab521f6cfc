#!/usr/bin/env python3
"""The day at the counter, end to end: the real application against the real local server with the demo shop (or,
for the walk first_shop, a new shop that first goes through the first-run wizard), on a private X display with a
window manager, worked with real mouse and keyboard events, each step checked on the server's data.

  day_walk.py --build <build dir> --source <source dir> [--walk <walk>] [--chain] [--keep] [--hold]

--chain (the walk day only) runs the day against two servers on a throwaway PostgreSQL cluster behind nginx with the
deployed chain configuration, over https, and takes one server down in the middle (see day_chain); without
PostgreSQL or nginx it is skipped (exit code 77).

--keep leaves the temporary folder (screenshots, logs, the server's data) behind; DAY_SHOTS=<dir> copies the
screenshots there. --hold starts the stage and signs in (the walk's first step), writes <temp>/stage.json and
waits (to develop a step against a running application with --attach <stage.json> --steps a,b).
"""

import argparse
import json
import os
import signal
import ssl
import sys
import time
import traceback

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import day_ui  # noqa: E402
import day_chain  # noqa: E402
from day_harness import Rest, Stage, StepFailure, log  # noqa: E402
from day_screen_reader import NAME_STEPS, SCREEN_READER_STEPS  # noqa: E402
from day_first_shop import FIRST_SHOP_WALK  # noqa: E402
from day_steps import STEPS, SUGGESTION_STEPS  # noqa: E402

WALKS = {"day": STEPS, "suggestions": SUGGESTION_STEPS, "screen_reader": SCREEN_READER_STEPS,
         "accessible_names": NAME_STEPS, "first_shop": FIRST_SHOP_WALK}
# The walks on a shop that create-shop made, which meets the first-run wizard; the others have the demo shop.
NEW_SHOP_WALKS = {"first_shop"}
# What ctest counts as skipped (SKIP_RETURN_CODE).
SKIPPED = 77


class Walk:
    def __init__(self, stage, steps, prefix="day"):
        self.prefix = prefix
        self.steps = steps
        self.stage = stage
        self.ui = day_ui.Ui(stage)
        self.rest = stage.rest
        self.facts = {}  # what one step leaves for the next: the customer's and the job's ids, the job number
        self.results = []

    def run(self, names):
        for step_name in names:
            step = self.steps[step_name]
            started = time.monotonic()
            log("=== %s" % step_name)
            try:
                if not self.stage.app_running():
                    raise StepFailure("the application is no longer running (exit code %s)" % self.stage.app.poll())
                note = step(self) or ""
                shot = self.stage.screenshot("%s-%02d-%s" % (self.prefix, len(self.results) + 1, step_name))
                self.results.append((step_name, "ok", note, time.monotonic() - started, shot))
                log("--- %s ok %s" % (step_name, note))
            except Exception as error:
                shot = self.stage.screenshot("%s-%02d-%s-FAILED" % (self.prefix, len(self.results) + 1, step_name))
                detail = str(error) if isinstance(error, StepFailure) else traceback.format_exc()
                if not self.stage.app_running():
                    code = self.stage.app.poll()
                    how = ("was killed by %s" % signal.Signals(-code).name) if isinstance(code, int) and code < 0 \
                        else "ended with exit code %s" % code
                    detail += " (the application %s; see app.log)" % how
                try:
                    self.ui.dump(self.stage.path("tree-%s.txt" % step_name))
                    seen = "; ".join(self.ui.texts()[:60])
                except Exception:
                    seen = "(the accessibility tree could not be read)"
                self.results.append((step_name, "FAILED", detail + "\n    on screen: " + seen,
                                     time.monotonic() - started, shot))
                log("--- %s FAILED: %s" % (step_name, detail))
                break
        return all(result[1] == "ok" for result in self.results) and len(self.results) == len(names)

    def report(self, names):
        print("\nThe day at the counter:")
        done = {result[0] for result in self.results}
        for step_name, outcome, note, seconds, shot in self.results:
            print("  %-16s %-6s %5.1fs  %s  [%s]" % (step_name, outcome, seconds, note, os.path.basename(shot)))
        for step_name in names:
            if step_name not in done:
                print("  %-16s not reached" % step_name)


def tail(path, lines=40):
    try:
        with open(path, errors="replace") as source:
            return "".join(source.readlines()[-lines:])
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--attach")
    parser.add_argument("--walk", default="day", choices=sorted(WALKS))
    parser.add_argument("--steps")
    parser.add_argument("--chain", action="store_true")
    args = parser.parse_args()
    steps = WALKS[args.walk]
    if args.chain:
        if args.walk != "day":
            parser.error("--chain runs the walk day only")
        missing = day_chain.unavailable()
        if missing:
            print("SKIPPED: the chain cannot run here: %s" % missing)
            return SKIPPED
        steps = day_chain.CHAIN_STEPS
    names = [n for n in (args.steps or ",".join(steps)).split(",") if n]

    if args.attach:
        return attach(args, names, steps)

    started = time.monotonic()
    stage = Stage(args.build, args.source, keep=args.keep or args.hold)
    ok = False
    walk = None
    try:
        stage.start_display()
        day_ui.connect()
        stage.start_smtp()
        if args.chain:
            stage.chain = day_chain.Chain(stage)
            stage.chain.start()
        else:
            stage.start_server(demo=args.walk not in NEW_SHOP_WALKS)
        stage.start_app()
        walk = Walk(stage, steps, args.walk)
        if args.hold:
            walk.run([names[0]])
            with open(stage.path("stage.json"), "w") as out:
                json.dump({"env": stage.env, "root": stage.root, "endpoint": stage.endpoint,
                           "login": stage.login, "smtp_port": stage.smtp_port, "display": stage.display,
                           "app_pid": stage.app.pid, "authorities": stage.authorities}, out)
            log("holding; attach with --attach %s" % stage.path("stage.json"))
            signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT, signal.SIGTERM])
            signal.sigwait([signal.SIGINT, signal.SIGTERM])
            return 0
        ok = walk.run(names)
        walk.report(names)
    except StepFailure as failure:
        print("The stage could not be set up: %s" % failure)
    finally:
        if not ok:
            for log_name in stage.logs:
                print("--- last lines of %s:\n%s" % (log_name, tail(stage.path(log_name))))
            stage.keep = stage.keep or bool(os.environ.get("DAY_KEEP_FAILED"))
        print("screenshots: %s%s" % (stage.shots, (" (copied to %s)" % os.environ["DAY_SHOTS"])
                                      if os.environ.get("DAY_SHOTS") else ""))
        stage.close()
        print("runtime: %.0f s" % (time.monotonic() - started))
    return 0 if ok else 1


def attach(args, names, steps):
    """Runs steps against a stage held by another run of this script (development only)."""
    with open(args.attach) as source:
        held = json.load(source)
    stage = Stage.__new__(Stage)
    stage.__dict__.update({"build_dir": os.path.abspath(args.build), "source_dir": os.path.abspath(args.source),
                           "root": held["root"], "env": held["env"], "display": held["display"],
                           "endpoint": held["endpoint"], "login": held["login"], "smtp_port": held["smtp_port"],
                           "shots": os.path.join(held["root"], "shots"),
                           "smtp_out": os.path.join(held["root"], "smtp"),
                           "opened_log": os.path.join(held["root"], "opened.txt"), "keep": True})

    class Held:
        pid = held["app_pid"]

        def poll(self):
            try:
                os.kill(self.pid, 0)
                return None
            except OSError:
                return "ended"
    stage.app = Held()
    if args.chain:
        Rest.tls = ssl.create_default_context(cafile=held["authorities"][-1])
    os.environ["DISPLAY"] = stage.env["DISPLAY"]
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = stage.env["DBUS_SESSION_BUS_ADDRESS"]
    day_ui.connect()
    session = os.path.join(held["root"], "rest-session")
    if os.path.exists(session):
        stage.rest = Rest.with_session(stage.endpoint, open(session).read())
        stage.rest.load_shop()
    else:
        stage.rest = Rest(stage.endpoint, stage.login["email"], stage.login["password"])
        with open(session, "w") as out:
            out.write(stage.rest.session)
    walk = Walk(stage, steps)
    facts = os.path.join(held["root"], "facts.json")
    if os.path.exists(facts):
        with open(facts) as source:
            walk.facts = json.load(source)
    ok = walk.run(names)
    with open(facts, "w") as out:
        json.dump(walk.facts, out)
    walk.report(names)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
