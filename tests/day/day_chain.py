"""The day at the counter against a chain: a throwaway PostgreSQL cluster, two servers on it sharing one folder of
files, and nginx with server/deploy/nginx-chain.conf in front of them under a certificate of a throwaway authority.
The application and the walk's checks reach the shop through the proxy's https endpoint only; the demo shop is
made and seeded through one server."""

import collections
import os
import pwd
import random
import shutil
import signal
import socket
import ssl
import subprocess

from day_harness import Rest, StepFailure, free_port, local_endpoint, log, wait_until
from day_steps import STEPS
from day_ui import extents, name as name_of

POSTGRES = "/usr/lib/postgresql/15/bin"
SUPERUSER = "corvalind"
DATABASE = "shop"
# As server/README.md starts each server of a chain behind the proxy: every client comes from the proxy's address.
BEHIND_PROXY = ["--behind-tls-proxy", "--max-connections-per-address", "4096",
                "--max-realtime-connections-per-address", "1024"]
# The server that makes and seeds the demo shop (its login lands in its data folder), and the other one.
FIRST, SECOND = "server", "server-b"


def nginx_program():
    return shutil.which("nginx", path="/usr/sbin:/usr/bin")


def unavailable():
    """Why no chain can run here, or None."""
    for name in ("initdb", "postgres", "pg_isready", "createdb"):
        if not os.access(os.path.join(POSTGRES, name), os.X_OK):
            return "PostgreSQL 15 is not installed (no %s/%s); scripts/install-deps installs it" % (POSTGRES, name)
    if not nginx_program():
        return "nginx is not installed; scripts/install-deps installs it"
    if os.geteuid() == 0 and not cluster_user():
        return "the walk runs as root, and there is no user postgres to run the cluster as"
    return None


def cluster_user():
    """Whom the cluster's programs run as: initdb refuses root, so as root the `postgres` user the package made
    (Popen's arguments for that), else this process's own user ({})."""
    if os.geteuid() != 0:
        return {}
    try:
        account = pwd.getpwnam("postgres")
    except KeyError:
        return None
    return {"user": account.pw_uid, "group": account.pw_gid, "extra_groups": []}


def run(command, what, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    if done.returncode != 0:
        raise StepFailure("%s failed: %s%s" % (what, done.stdout.strip(), done.stderr.strip()))
    return done.stdout


class Chain:
    """The cluster, the two servers and the proxy of one run, started into the stage's processes."""

    def __init__(self, stage):
        self.stage = stage
        self.root = stage.path("chain")
        self.servers = {}  # name: (process, port)
        self.proxy_port = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self):
        stage = self.stage
        os.makedirs(self.root)
        # The cluster's user and nginx's workers (nobody, under root) pass through to folders of their own.
        for folder in (stage.root, self.root):
            os.chmod(folder, 0o711)
        stage.logs += [SECOND + ".log", "chain/postgres.log", "chain/nginx/error.log"]
        files = self.path("files")
        os.makedirs(files)
        options = ["--database", self.start_postgres(), "--files", files] + BEHIND_PROXY
        for name in (FIRST, SECOND):
            data = stage.path(name)
            os.makedirs(data)
            # One server makes the demo shop: another with --demo would give it a new password (server/README.md).
            self.servers[name] = stage.launch_server(name, data, options + (["--demo"] if name == FIRST else []))
        self.start_proxy()
        stage.endpoint = "https://127.0.0.1:%d/v1" % self.proxy_port
        stage.open_shop(stage.path(FIRST), True, self.server_endpoint(FIRST))

    def server_endpoint(self, name):
        return local_endpoint(self.servers[name][1])

    def kill(self, name):
        """kill -9 of one server, as a machine that goes down takes it."""
        process = self.servers[name][0]
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(30)
        log("killed %s (pid %d)" % (name, process.pid))

    # --- PostgreSQL ------------------------------------------------------------------------------------------

    def start_postgres(self):
        """The cluster, made with initdb and listening on a free port of 127.0.0.1 and a socket of its own, without
        fsync; the shop's database in it: its postgresql:// address."""
        folder, user = self.path("postgres"), cluster_user()
        data, sockets = os.path.join(folder, "data"), os.path.join(folder, "socket")
        os.makedirs(sockets)
        for path in (folder, sockets):
            if user:
                os.chown(path, user["user"], user["group"])
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        run([os.path.join(POSTGRES, "initdb"), "-D", data, "-U", SUPERUSER, "-A", "trust", "-E", "UTF8",
             "--locale=C", "--no-sync", "--no-instructions"], "initdb", env=env, **user)
        for attempt in range(5):
            port = free_port()
            process = self.stage.processes.start(
                "postgres", [os.path.join(POSTGRES, "postgres"), "-D", data, "-p", str(port), "-k", sockets,
                             "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off",
                             "-c", "full_page_writes=off", "-c", "shared_buffers=32MB", "-c", "max_connections=50",
                             # in the cluster's folder, not in /dev/shm, where a killed cluster leaves them
                             "-c", "dynamic_shared_memory_type=mmap"],
                env, stdout=open(self.path("postgres.log"), "a"), stderr=subprocess.STDOUT, **user)

            def ready():
                if process.poll() is not None:
                    return "ended"
                probe = subprocess.run([os.path.join(POSTGRES, "pg_isready"), "-h", "127.0.0.1", "-p", str(port),
                                        "-U", SUPERUSER, "-d", "postgres", "-t", "5"], capture_output=True, env=env)
                return "up" if probe.returncode == 0 else None

            if wait_until("PostgreSQL on port %d" % port, ready, 60) == "up":
                break
            log("PostgreSQL did not start on port %d (taken meanwhile?), another one" % port)
        else:
            raise StepFailure("PostgreSQL did not start; see chain/postgres.log")
        run([os.path.join(POSTGRES, "createdb"), "-h", "127.0.0.1", "-p", str(port), "-U", SUPERUSER, DATABASE],
            "createdb", env=env)
        log("PostgreSQL on 127.0.0.1:%d" % port)
        return "postgresql://%s@127.0.0.1:%d/%s" % (SUPERUSER, port, DATABASE)

    # --- the proxy -------------------------------------------------------------------------------------------

    def make_certificates(self, folder):
        """A throwaway authority and the proxy's certificate for 127.0.0.1 signed by it; the authority's file."""
        authority, key = os.path.join(folder, "authority.crt"), os.path.join(folder, "authority.key")
        curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run(["openssl", "req", "-x509"] + curve + ["-days", "2", "-subj", "/CN=Corvalind day test authority",
                                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                                   "-addext", "keyUsage=critical,keyCertSign",
                                                   "-keyout", key, "-out", authority], "the test authority")
        request = os.path.join(folder, "chain.csr")
        run(["openssl", "req"] + curve + ["-subj", "/CN=127.0.0.1", "-keyout", os.path.join(folder, "chain.key"),
                                          "-out", request], "the proxy's key")
        extensions = os.path.join(folder, "chain.ext")
        with open(extensions, "w") as out:
            out.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", request, "-CA", authority, "-CAkey", key, "-days", "2",
             "-set_serial", str(random.getrandbits(63)), "-extfile", extensions,
             "-out", os.path.join(folder, "chain.crt")], "the proxy's certificate")
        return authority

    def write_configuration(self, folder):
        """The deployed file with this run's places; every example it replaces must be there once, so that a change
        of the file cannot leave the walk running something else."""
        source = os.path.join(self.stage.source_dir, "server", "deploy", "nginx-chain.conf")
        with open(source) as deployed:
            chain = deployed.read()
        places = [("server 127.0.0.1:8081 ", "server 127.0.0.1:%d " % self.servers[FIRST][1]),
                  ("server 127.0.0.1:8082 ", "server 127.0.0.1:%d " % self.servers[SECOND][1]),
                  ("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % self.proxy_port),
                  ("/etc/corvalind/tls/chain.crt", os.path.join(folder, "chain.crt")),
                  ("/etc/corvalind/tls/chain.key", os.path.join(folder, "chain.key"))]
        for example, place in places:
            if chain.count(example) != 1:
                raise StepFailure("nginx-chain.conf no longer has %r once" % example)
            chain = chain.replace(example, place)
        with open(os.path.join(folder, "chain.conf"), "w") as out:
            out.write(chain)
        main = ["pid %s;" % os.path.join(folder, "nginx.pid"), "events { worker_connections 256; }", "http {",
                "    access_log off;"]
        main += ["    %s_temp_path %s;" % (kind, os.path.join(folder, kind))
                 for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")]
        main += ["    include %s;" % os.path.join(folder, "chain.conf"), "}", ""]
        with open(os.path.join(folder, "nginx.conf"), "w") as out:
            out.write("\n".join(main))

    def start_proxy(self):
        folder = self.path("nginx")
        os.makedirs(folder)
        os.chmod(folder, 0o711)
        authority = self.make_certificates(folder)
        for attempt in range(5):
            self.proxy_port = free_port()
            self.write_configuration(folder)
            process = self.stage.processes.start(
                "nginx", [nginx_program(), "-p", folder, "-e", os.path.join(folder, "error.log"),
                          "-c", os.path.join(folder, "nginx.conf"), "-g", "daemon off;"],
                self.stage.env, stdout=open(os.path.join(folder, "nginx.log"), "a"), stderr=subprocess.STDOUT)

            def listening():
                if process.poll() is not None:
                    return "ended"
                with socket.socket() as probe:
                    return "up" if probe.connect_ex(("127.0.0.1", self.proxy_port)) == 0 else None

            if wait_until("nginx on port %d" % self.proxy_port, listening, 60) == "up":
                break
            log("nginx did not start on port %d (taken meanwhile?), another one" % self.proxy_port)
        else:
            raise StepFailure("nginx did not start; see chain/nginx/error.log")
        # The application trusts the authority through the stage's certificate store, the checks here as well.
        self.stage.authorities.append(authority)
        Rest.tls = ssl.create_default_context(cafile=authority)
        log("nginx on https://127.0.0.1:%d in front of %s" %
            (self.proxy_port, ", ".join("%s :%d" % (name, port) for name, (_, port) in self.servers.items())))


# The day's steps through the proxy. The jobs list follows changes written through either server, before one server
# goes down for good in the middle of the day and after, when the rest of the day runs through the other.
CHAIN_STEPS = collections.OrderedDict()


def jobs_list(walk):
    ui = walk.ui
    ui.click_named("Aufträge", roles=("check box", "page tab", "push button"))
    ui.wait_for("the jobs list", roles=("push button",), named="Auftrag anlegen", timeout=60)


def row_of(ui, number):
    """The cells of the list's row of the job with that number, left to right."""
    found = ui.find(("table cell",), named=str(number))
    if not found:
        return []
    row = extents(found)[1]
    return sorted((cell for cell in ui.find_all(("table cell",)) if extents(cell)[1] == row),
                  key=lambda cell: extents(cell)[0])


def list_follows(walk, job, server, model):
    """Writes the job's device through one server directly and waits for the job's row on screen to show it: the
    application hears of it only through its realtime socket at the proxy, on either server."""
    ui = walk.ui
    if model in [name_of(cell) for cell in row_of(ui, job["number"])]:
        raise StepFailure("job %s's row shows %r before it was written" % (job["number"], model))
    walk.rest.at(walk.stage.chain.server_endpoint(server)).update_document("jobs", job["$id"], {"modell": model})
    wait_until("job %s's device %r, written through %s, in its row" % (job["number"], model, server),
               lambda: model in [name_of(cell) for cell in row_of(ui, job["number"])], 30)


def list_updates(walk):
    """While both servers run: a job on the first page of the list changed through each server in turn."""
    jobs_list(walk)
    job = wait_until("a job of the list on screen",
                     lambda: next((job for job in walk.rest.all_documents("jobs")
                                   if job.get("number") and row_of(walk.ui, job["number"])), None), 60)
    for server, model in ((FIRST, "Kettengerät A"), (SECOND, "Kettengerät B")):
        list_follows(walk, job, server, model)
    return "job %s's device changed through %s and %s, shown by the list each time" % (job["number"], FIRST,
                                                                                         SECOND)


def server_lost(walk):
    """kill -9 of the server that made and seeded the demo shop; the shop goes on answering through the proxy."""
    walk.stage.chain.kill(FIRST)
    for turn in range(4):  # the proxy takes turns between the servers
        if walk.rest.call("GET", "/account").get("email") != walk.stage.login["email"]:
            raise StepFailure("the proxy answered with another account after the loss")
    return "%s killed; the proxy answers from %s" % (FIRST, SECOND)


def list_after_loss(walk):
    """From the saved job to the list, where the day's job changed through the server left shows the change and
    then its device again; back to the job by its row, for the rest of the day."""
    ui = walk.ui
    ui.click_named("Zurück")
    ui.wait_for("the home screen", roles=("check box",), named="Aufträge", timeout=60)
    jobs_list(walk)
    job = walk.rest.call("GET", "%s/%s" % (walk.rest.document_path("jobs"), walk.facts["job"]))
    wait_until("the day's job %s in the list" % job["number"], lambda: row_of(ui, job["number"]), 60)
    device = job["modell"]
    list_follows(walk, job, SECOND, "Kettengerät C")
    list_follows(walk, job, SECOND, device)
    edit = next((cell for cell in row_of(ui, job["number"]) if name_of(cell) == "Auftrag bearbeiten"), None)
    if edit is None:
        raise StepFailure("job %s's row offers no \"Auftrag bearbeiten\"" % job["number"])
    ui.click(edit, "Auftrag bearbeiten")
    ui.wait_for("the job's page", roles=("label",), contains="Auftrag %s" % job["number"], timeout=60)
    ui.wait_for("the job's page ready", roles=("push button",), named="Rechnung anlegen", timeout=60)
    return "job %s's device changed through %s and back, shown by the list" % (job["number"], SECOND)


CHAIN_STEPS["sign_in"] = STEPS["sign_in"]
CHAIN_STEPS["list_updates"] = list_updates
for step_name, step_function in STEPS.items():
    CHAIN_STEPS[step_name] = step_function
    if step_name == "status_change":
        CHAIN_STEPS["server_lost"] = server_lost
        CHAIN_STEPS["list_after_loss"] = list_after_loss
