"""The stage of the day-at-the-counter test: a private X display with a window manager, a private D-Bus session
with the accessibility bus, the local server with the demo shop (or a new one made by create-shop), a local SMTP
server, and the application, each in temporary folders; plus the hands (xdotool), the eyes (AT-SPI, screenshots) and the server's data (REST).

Everything here waits on conditions with generous limits: the suite runs on a loaded machine.
"""

import copy
import datetime
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zoneinfo

PROJECT_ID = "92c4f22ef12009688257"

SYSTEM_CERTIFICATES = "/etc/ssl/certs"

# The shop's login at its own mail server, the local one.
SMTP_ACCOUNT = ("werkstatt@demo-werkstatt.example", "Postfach-123")

# A shop that is not the demo: made by the server's create-shop command, it meets the first-run wizard.
NEW_SHOP = {"name": "Handywerk Nord", "email": "inhaber@handywerk-nord.example", "password": "Werkbank-2026!"}


# The application keeps a shop's days in the shop's zone, whatever the machine's clock says.
SHOP_ZONE = zoneinfo.ZoneInfo("Europe/Berlin")


def shop_today():
    """Today as the shop's documents print it."""
    return datetime.datetime.now(SHOP_ZONE).strftime("%d.%m.%Y")


class StepFailure(Exception):
    """A step of the walk could not be done or its check failed; the message says what was seen."""


def log(text):
    print("[day %6.1fs] %s" % (time.monotonic() - _START, text), flush=True)


_START = time.monotonic()

# What runs while a wait sleeps between two looks: a listener on the accessibility bus dispatches the events
# that arrived meanwhile (see day_screen_reader).
WHILE_WAITING = []


def pause(seconds):
    deadline = time.monotonic() + seconds
    for hook in WHILE_WAITING:
        hook()
    remaining = deadline - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)


def wait_until(what, condition, timeout=60.0, interval=0.2):
    """Polls condition() until it returns something truthy and returns that; StepFailure after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except StepFailure:
            raise
        except Exception as error:  # the application may be between two screens: look again
            last_error = error
        if time.monotonic() > deadline:
            detail = " (last error: %r)" % (last_error,) if last_error else ""
            raise StepFailure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        pause(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Processes:
    """The programs this test started, ended in reverse order by their own process groups."""

    def __init__(self):
        self.started = []

    def start(self, name, args, env, **kwargs):
        log("start %s: %s" % (name, " ".join(args)))
        process = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
        self.started.append((name, process))
        return process

    def stop(self, process, grace=10.0):
        if process.poll() is not None:
            return
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(grace)

    def stop_all(self):
        for name, process in reversed(self.started):
            self.stop(process)
        self.started.clear()


def read_line_from(fd, timeout, what):
    """One line written by a child to the pipe end fd (Xvfb's -displayfd, dbus-daemon's --print-address)."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise StepFailure("timed out waiting for %s" % what)
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        chunk = os.read(fd, 4096)
        if not chunk:
            raise StepFailure("%s ended before answering" % what)
        data += chunk
    return data.split(b"\n", 1)[0].decode().strip()


class Stage:
    """The temporary world one run of the walk happens in."""

    def __init__(self, build_dir, source_dir, keep=False):
        self.build_dir = os.path.abspath(build_dir)
        self.source_dir = os.path.abspath(source_dir)
        self.root = tempfile.mkdtemp(prefix="corvalind-day-")
        self.keep = keep
        self.processes = Processes()
        self.env = None
        self.display = None
        self.app = None
        self.server_port = None
        self.chain = None  # the chain behind the proxy, for a walk against one (day_chain)
        self.smtp_port = None
        # The test authorities the application trusts besides the system's (see trust_store).
        self.authorities = []
        # The logs a failed run shows the end of.
        self.logs = ["app.log", "server.log", "smtp.log"]
        self.smtp_out = os.path.join(self.root, "smtp")
        self.opened_log = os.path.join(self.root, "opened.txt")
        self.shots = os.path.join(self.root, "shots")
        os.makedirs(self.shots)
        os.makedirs(self.smtp_out)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def program(self, relative):
        path = os.path.join(self.build_dir, relative)
        if not os.access(path, os.X_OK):
            raise StepFailure("%s is not built" % path)
        return path

    # --- the private desktop -------------------------------------------------------------------------------

    def base_env(self):
        home = self.path("home")
        env = {
            "PATH": self.path("bin") + os.pathsep + "/usr/local/bin:/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": os.environ.get("TZ", "Europe/Berlin"),
        }
        # A run at a chosen hour (scripts/test-under-load --at) fakes the clock with a preloaded library: every
        # program of the walk keeps it, or certificates made on one clock are not yet valid on another.
        env.update({key: value for key, value in os.environ.items() if key == "LD_PRELOAD" or key.startswith("FAKETIME")})
        for folder in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"],
                       env["XDG_STATE_HOME"], os.path.join(home, "Downloads"), self.path("bin")):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env

    def write_opener(self):
        """xdg-open as the desktop's opener: it records what the application asked to open, and opens nothing."""
        script = self.path("bin", "xdg-open")
        with open(script, "w") as out:
            out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_log)
        os.chmod(script, 0o755)

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as source:
            return [line.strip() for line in source if line.strip()]

    def start_display(self):
        env = self.base_env()
        self.write_opener()
        read_end, write_end = os.pipe()
        self.processes.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                                      "-nolisten", "tcp", "-noreset"],
                             env, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = read_line_from(read_end, 60, "Xvfb's display number")
        os.close(read_end)
        self.display = ":" + number
        env["DISPLAY"] = self.display
        # A private session bus; the accessibility bus is started from it on demand (org.a11y.Bus).
        read_end, write_end = os.pipe()
        self.processes.start("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                             "--print-address=%d" % write_end],
                             env, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_line_from(read_end, 60, "the session bus address")
        os.close(read_end)
        ready = self.path("openbox-ready")
        self.processes.start("openbox", ["openbox", "--sm-disable", "--startup", "touch " + ready],
                             env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("the window manager", lambda: os.path.exists(ready), 60)
        self.env = env
        # This process reads the accessibility bus of that session as well.
        os.environ["DISPLAY"] = env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        log("display %s, window manager ready" % self.display)

    # --- the shop --------------------------------------------------------------------------------------------

    def start_server(self, demo=True):
        """The local server with the demo shop (its seed and login), or without it, with a new shop made by the
        server's own create-shop command as a shop's operator would make it."""
        data = self.path("server")
        os.makedirs(data, exist_ok=True)
        if not demo:
            self.login = self.create_shop(self.program("server/corvalind-server"), data)
        self.server_port = self.launch_server("server", data, ["--demo"] if demo else [])[1]
        self.endpoint = local_endpoint(self.server_port)
        self.open_shop(data, demo, self.endpoint)

    def launch_server(self, name, data, options):
        """One corvalind-server on a free port of 127.0.0.1 with its data folder, logging into <name>.log, up once
        its health route answers: (process, port)."""
        server = self.program("server/corvalind-server")
        for attempt in range(5):
            port = free_port()
            # The server sends the shop's mail through the shop's own server: it trusts that server's certificate.
            process = self.processes.start(name, [server] + options +
                                           ["--data", data, "--port", str(port), "--smtp-ca-file", self.ca_bundle],
                                           self.env, stdout=open(self.path(name + ".log"), "a"),
                                           stderr=subprocess.STDOUT)

            def healthy():
                if process.poll() is not None:
                    return "ended"
                try:
                    request = urllib.request.Request(local_endpoint(port) + "/health",
                                                     headers={"X-Appwrite-Project": PROJECT_ID})
                    with urllib.request.urlopen(request, timeout=5) as answer:
                        return "up" if answer.status == 200 else None
                except OSError:
                    return None

            if wait_until("the health route of %s" % name, healthy, 120) == "up":
                return process, port
            log("%s did not start on port %d (taken meanwhile?), another one" % (name, port))
        raise StepFailure("%s did not start; see %s.log" % (name, name))

    def open_shop(self, data, demo, seed_endpoint):
        """The demo shop seeded through seed_endpoint (its login written into data), the owner's REST session on the
        stage's endpoint, and the shop's mail settings."""
        if demo:
            self.seed_demo(data, seed_endpoint)
        self.rest = Rest(self.endpoint, self.login["email"], self.login["password"])
        # The shop sends its mail through its own server, the local one (STARTTLS, with a login), as its owner
        # would have set it in the settings before the day begins.
        self.rest.update_store({"customSMTP": json.dumps({
            "userName": SMTP_ACCOUNT[0], "password": SMTP_ACCOUNT[1], "host": "localhost",
            "port": self.smtp_port, "ssl": False})})

    def create_shop(self, server, data):
        made = subprocess.run([server, "--data", data, "create-shop", "--name", NEW_SHOP["name"],
                               "--email", NEW_SHOP["email"]], input=NEW_SHOP["password"] + "\n",
                              env=self.env, capture_output=True, text=True, timeout=300)
        log("create-shop: %s%s" % (made.stdout.strip(), made.stderr.strip()))
        if made.returncode != 0:
            raise StepFailure("create-shop failed: " + made.stderr.strip())
        return {"email": NEW_SHOP["email"], "password": NEW_SHOP["password"]}

    def seed_demo(self, data, endpoint):
        seed = subprocess.run([self.program("src/app/demo_seed/corvalind-demo-seed"), "--endpoint", endpoint,
                               "--data", data], env=self.env, capture_output=True, text=True, timeout=600)
        log("demo seed: %s%s" % (seed.stdout.strip(), seed.stderr.strip()))
        if seed.returncode != 0:
            raise StepFailure("the demo seed failed: " + seed.stderr.strip())
        self.login = read_demo_login(os.path.join(data, "demo-login.txt"))

    def start_smtp(self):
        """The shop's own mail server: aiosmtpd on loopback with STARTTLS and a login, under a certificate of a
        test authority the application trusts through its CA bundle (bound over the system's in its own mount
        namespace, see start_app)."""
        tls = self.path("tls")
        os.makedirs(tls)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", os.path.join(tls, "key.pem"), "-out", os.path.join(tls, "cert.pem"),
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=120)
        with open(os.path.join(tls, "bundle.pem"), "w") as bundle:
            with open("/etc/ssl/certs/ca-certificates.crt") as system:
                bundle.write(system.read())
            with open(os.path.join(tls, "cert.pem")) as own:
                bundle.write("\n" + own.read())
        script = os.path.join(self.source_dir, "tests", "mail", "smtp_server.py")
        process = self.processes.start("smtp", ["/usr/bin/python3", script, "--cert", os.path.join(tls, "cert.pem"),
                                                "--key", os.path.join(tls, "key.pem"), "--out", self.smtp_out,
                                                "--account", "=".join(SMTP_ACCOUNT)],
                                       self.env, stdout=subprocess.PIPE, stderr=open(self.path("smtp.log"), "a"))
        line = read_line_from(process.stdout.fileno(), 120, "the SMTP server")
        if not line.startswith("READY"):
            raise StepFailure("the SMTP server said " + line)
        self.smtp_port = int(line.split()[2])  # the STARTTLS port
        self.ca_bundle = os.path.join(tls, "bundle.pem")
        self.authorities.append(os.path.join(tls, "cert.pem"))
        log("SMTP server on 127.0.0.1:%d (STARTTLS)" % self.smtp_port)

    def mails(self):
        found = []
        for name in sorted(os.listdir(self.smtp_out)):
            if name.endswith(".json"):
                with open(os.path.join(self.smtp_out, name)) as source:
                    found.append(json.load(source))
        return found

    # --- the application -------------------------------------------------------------------------------------

    def write_installation(self):
        """The config folder as ./run lays it: installation.conf written by ./run's own line, so the walk's
        application has every key the shipped installation has and none it lacks."""
        config = self.path("config")
        os.makedirs(os.path.join(config, "environment"), mode=0o700)
        os.chmod(config, 0o700)
        # ./run names the web program it starts beside the server; this stage starts none, so the address is a
        # free port, which no step visits (the documents only print it).
        port = urllib.parse.urlsplit(self.endpoint).port
        subprocess.run(["bash", "-c", run_script_installation_line(self.source_dir)], check=True, timeout=60,
                       env=dict(self.env, PORT=str(port), WEB_PORT=str(free_port()), PROJECT_ID=PROJECT_ID,
                                CONFIG_DIR=config))
        settings = os.path.join(config, "installation.conf")
        if self.endpoint != local_endpoint(port):
            # The deployed chain is reached over https through its proxy, not at a local server as ./run's.
            with open(settings) as source:
                lines = [line for line in source.read().splitlines() if not line.startswith("ENDPOINT=")]
            with open(settings, "w") as out:
                out.write("\n".join(["ENDPOINT=%s" % self.endpoint] + lines) + "\n")
        os.chmod(settings, 0o600)
        for name, key in (("update_corvalind", "UPDATE_CORVALIND_PASSWORD"),
                          ("error_corvalind", "ERROR_CORVALIND_PASSWORD")):
            path = os.path.join(config, "environment", name + ".env")
            with open(path, "w") as out:
                out.write("%s=\n" % key)
            os.chmod(path, 0o600)
        return config

    def start_app(self):
        config = self.write_installation()
        env = dict(self.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                    "QT_SCALE_FACTOR": "1", "QT_AUTO_SCREEN_SCALE_FACTOR": "0"})
        command = [self.program("src/app/corvalind"), "--config", config]
        if os.environ.get("DAY_GDB"):
            # To find a crash: the application under gdb, whose backtraces go to app.log.
            command = ["gdb", "-q", "-batch", "-ex", "run", "-ex", "thread apply all bt 30", "--args"] + command
        # The application trusts the system's certificate store only; in a mount namespace of its own it finds
        # the test authorities there as well, and nothing outside this run sees them.
        wrapped = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc/ssl/certs && exec "$@"', self.trust_store()] + command
        if os.geteuid() != 0:
            wrapped[1:1] = ["--map-root-user"]
        # In the home folder: what a dialog offers to save beside the working folder lands in this run's folder.
        self.app = self.processes.start("corvalind", wrapped, env, stdout=open(self.path("app.log"), "a"),
                                        stderr=subprocess.STDOUT, cwd=env["HOME"])
        return self.app

    def trust_store(self):
        """/etc/ssl/certs with the test authorities added: in the bundle, and each as a certificate of its own under
        its subject's hash, where Qt's TLS backend looks a peer's issuer up (it reads neither SSL_CERT_FILE nor
        SSL_CERT_DIR, and not the bundle)."""
        store = self.path("trust")
        shutil.copytree(SYSTEM_CERTIFICATES, store, symlinks=True)
        with open(os.path.join(store, "ca-certificates.crt"), "w") as bundle:
            for source in [os.path.join(SYSTEM_CERTIFICATES, "ca-certificates.crt")] + self.authorities:
                with open(source) as certificate:
                    bundle.write(certificate.read().rstrip("\n") + "\n")
        for number, authority in enumerate(self.authorities):
            name = "corvalind-day-test-%d.pem" % number
            shutil.copy(authority, os.path.join(store, name))
            subject = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", authority], check=True,
                                     capture_output=True, text=True, timeout=60).stdout.strip()
            # <hash>.0, or the next number where another certificate's subject has the same hash
            taken = 0
            while os.path.lexists(os.path.join(store, "%s.%d" % (subject, taken))):
                taken += 1
            os.symlink(name, os.path.join(store, "%s.%d" % (subject, taken)))
        return store

    def app_running(self):
        return self.app is not None and self.app.poll() is None

    def screenshot(self, name):
        target = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", target],
                       env=self.env, capture_output=True, timeout=60)
        copy_to = os.environ.get("DAY_SHOTS")
        if copy_to and os.path.exists(target):
            os.makedirs(copy_to, exist_ok=True)
            shutil.copy(target, os.path.join(copy_to, name + ".png"))
        return target

    def close(self):
        self.processes.stop_all()
        if self.keep:
            log("kept %s" % self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def run_script_installation_line(source_dir):
    """The printf of ./run that writes installation.conf, its continued lines joined: what it writes depends on the
    variables PORT, WEB_PORT, PROJECT_ID and CONFIG_DIR only."""
    with open(os.path.join(source_dir, "run")) as script:
        text = script.read().replace("\\\n", " ")
    for line in text.splitlines():
        if line.startswith("printf ") and '/installation.conf"' in line:
            return line
    raise StepFailure("./run has no printf that writes installation.conf")


def local_endpoint(port):
    return "http://127.0.0.1:%d/v1" % port


def read_demo_login(path):
    values = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            key, _, value = line.partition(":")
            values[key.strip()] = value.strip()
    return {"email": values["E-Mail"], "password": values["Passwort"]}


class Rest:
    """The server's data, read and written as the shop's owner over the same REST API the application uses."""

    # What an https endpoint's certificate is checked against (None: the system's authorities).
    tls = None

    @classmethod
    def with_session(cls, endpoint, secret):
        rest = cls.__new__(cls)
        rest.endpoint = endpoint
        rest.session = secret
        return rest

    def __init__(self, endpoint, email, password):
        self.endpoint = endpoint
        self.session = None
        answer = self.call("POST", "/account/sessions/email", {"email": email, "password": password}, raw=True)
        body = json.loads(answer.read())
        cookie = answer.headers.get_all("Set-Cookie") or []
        secret = body.get("secret") or ""
        for item in cookie:
            name, _, rest = item.partition("=")
            if name.strip() == "a_session_" + PROJECT_ID:
                secret = urllib.parse.unquote(rest.split(";")[0])
        if not secret:
            raise StepFailure("the server gave no session for the shop's owner")
        self.session = secret
        self.load_shop()

    def at(self, endpoint):
        """The same session on the same shop through another endpoint."""
        other = copy.copy(self)
        other.endpoint = endpoint
        return other

    def load_shop(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "server", "schema", "appwrite.json")) as schema:
            self.schema = json.load(schema)
        self.store = self.find_store()

    def call(self, method, path, body=None, raw=False):
        headers = {"X-Appwrite-Project": PROJECT_ID, "Content-Type": "application/json"}
        if self.session:
            headers["X-Appwrite-Session"] = self.session
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.endpoint + path, data=data, method=method, headers=headers)
        try:
            answer = urllib.request.urlopen(request, timeout=30, context=self.tls)
        except urllib.error.HTTPError as error:
            raise StepFailure("%s %s answered %d: %s" % (method, path, error.code, error.read()[:400]))
        if raw:
            return answer
        with answer:
            return json.loads(answer.read() or b"{}")

    def collection(self, database, name):
        for entry in self.schema["collections"]:
            if entry["databaseId"] == database and entry["name"] == name:
                return entry["$id"]
        raise StepFailure("no collection %s in %s" % (name, database))

    def main_database(self):
        return next(d["$id"] for d in self.schema["databases"] if d["name"] == "main")

    def find_store(self):
        main = self.main_database()
        stores = self.call("GET", "/databases/%s/collections/%s/documents" % (main, self.collection(main, "stores")))
        if not stores.get("documents"):
            raise StepFailure("the shop's owner sees no shop")
        return stores["documents"][0]

    def store_database(self):
        for key in ("storeSpecificDatabase",):
            if self.store.get(key):
                return self.store[key]
        return self.store["$id"]

    def documents(self, name, queries=()):
        path = self.document_path(name)
        if queries:
            path += "?" + "&".join("queries[]=" + urllib.parse.quote(json.dumps(q)) for q in queries)
        return self.call("GET", path)["documents"]

    def all_documents(self, name):
        limit = {"method": "limit", "values": [100]}
        return self.documents(name, [limit])

    def document_path(self, name):
        return "/databases/%s/collections/%s/documents" % (self.store_database(),
                                                           self.collection("storeTemplate", name))

    def update_document(self, name, document, data):
        return self.call("PATCH", "%s/%s" % (self.document_path(name), document), {"data": data})

    def update_store(self, data):
        main = self.main_database()
        path = "/databases/%s/collections/%s/documents/%s" % (main, self.collection(main, "stores"), self.store["$id"])
        self.store = self.call("PATCH", path, {"data": data})
        return self.store

