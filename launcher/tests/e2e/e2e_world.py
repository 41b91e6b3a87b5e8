"""What one end-to-end scenario of run_e2e.py works with: its folder (a temporary HOME, the work
folder, "--tmpDir" and "--lockDir"), the served releases (make_releases.py), the test server on
port 443, private X displays, the runs of the program and the checks common to the scenarios.
Used inside the namespace that run_e2e.py makes (../harness/netns_run.sh).
"""
import hashlib
import json
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(os.path.dirname(HERE), "harness")
sys.path.insert(0, HERE)
import make_releases  # noqa: E402

HOST = "download.tundrel.invalid"
# The instance lock: always under /tmp, which is the scenario's own (netns_run.sh --private-tmp).
LOCK = "/tmp/tundrellauncher.%d.pid.lock" % os.getuid()
# The crash-report service stands in on another loopback address, port 443 being the update
# service's on 127.0.0.1.
CRASH_ADDRESS = "127.0.0.2"
BOOTSTRAP_VERSION = "2.1.3"
NO_ROAD = "No launch road is available in this build."
RUN_TIMEOUT = 120
SKIP = 77


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def sha1_file(path):
    with open(path, "rb") as source:
        return hashlib.sha1(source.read()).hexdigest()


def wait_until(ready, timeout, what):
    """Waits for an observable state (a file, a count) with a deadline."""
    deadline = time.monotonic() + timeout
    while not ready():
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(0.02)


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def kill_group(process):
    """SIGKILL to the run's whole process group; returns once every member is gone and reaped, so
    that no later start finds one of them still holding an id."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    wait_until(lambda: not group_alive(process.pid), 30, "the killed processes to be reaped")


class Server:
    """test_server.py on 127.0.0.1:443 with the harness CA's certificate, or (plain) on port 80
    without TLS."""

    def __init__(self, folder, script, plain=False):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.record = os.path.join(folder, "requests.txt")
        self.stats = os.path.join(folder, "stats.json")
        port_file = os.path.join(folder, "port")
        for path in (self.record, self.stats, port_file):
            if os.path.exists(path):
                os.remove(path)
        ca = os.environ["TUNDREL_HARNESS_CA_DIR"]
        tls = [] if plain else ["--cert", os.path.join(ca, "server.pem"), "--key", os.path.join(ca, "server.key")]
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HARNESS, "test_server.py"), "--port", "80" if plain else "443",
             "--port-file", port_file, "--script", script, "--record", self.record, "--stats-file", self.stats,
             "--lifetime", "600"] + tls)
        wait_until(lambda: os.path.exists(port_file) or self.process.poll() is not None, 60, "the test server")
        check(self.process.poll() is None, "the test server did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def count(self):
        try:
            with open(self.stats) as source:
                return json.load(source)["requests"]
        except (OSError, ValueError):
            return 0

    def raw_requests(self):
        """The lines of every request as received, in arrival order."""
        if not os.path.exists(self.record):
            return []
        with open(self.record, "rb") as source:
            data = source.read()
        return [raw.decode("latin-1").split("\r\n") for raw in data.split(b"\n=====END=====\n") if raw.strip()]

    @staticmethod
    def header_of(lines, name):
        for line in lines[1:]:
            if line.lower().startswith(name.lower() + ":"):
                return line.split(":", 1)[1].strip()
        return None

    def requests(self):
        """(method, target, host) of every request, in arrival order."""
        return [tuple(lines[0].split(" ")[:2]) + (self.header_of(lines, "Host") or "",)
                for lines in self.raw_requests()]

    def header(self, index, name):
        """A header of the request at index, as received; None when it has none."""
        return self.header_of(self.raw_requests()[index], name)

    def paths(self):
        return [path for _, path, _ in self.requests()]


class HeldCrashService:
    """A crash-report service that takes every connection on CRASH_ADDRESS:443 and never answers:
    each event stays in its TLS handshake until the program ends."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((CRASH_ADDRESS, 443))
        self.listener.listen(64)
        self.held = []
        self.lock = threading.Lock()
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.held.append(connection)

    def count(self):
        with self.lock:
            return len(self.held)

    def stop(self):
        self.listener.close()
        with self.lock:
            for connection in self.held:
                connection.close()


class Display:
    """A private Xvfb: it picks a free display itself (-displayfd), so scenarios running at the
    same time never race for a number, and it accepts only clients with its random cookie."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.auth = os.path.join(folder, "Xauthority")
        cookie = os.urandom(16)

        def field(data):
            return struct.pack(">H", len(data)) + data

        # One entry of the wildcard family, no address and no number: it matches any display.
        with open(self.auth, "wb") as out:
            out.write(b"\xff\xff" + field(b"") + field(b"") + field(b"MIT-MAGIC-COOKIE-1") + field(cookie))
        # Xvfb can fail to start on a busy machine (its keymap compiler found no room in /tmp, say):
        # not what a scenario tests, so it gets three tries, each kept in Xvfb.log.
        for _ in range(3):
            read, write = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-auth", self.auth, "-nolisten", "tcp", "-screen", "0",
                 "800x600x24", "-noreset"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                stdout=open(os.path.join(folder, "Xvfb.log"), "ab"), stderr=subprocess.STDOUT)
            os.close(write)
            with os.fdopen(read) as source:
                number = source.readline().strip()
            if number:
                break
            self.process.wait()
        check(number, "Xvfb did not report a display in three tries (see %s)" % os.path.join(folder, "Xvfb.log"))
        self.name = ":" + number

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


class Scenario:
    def __init__(self, args):
        self.args = args
        self.root = os.path.join(args.out, args.scenario)
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.tmp = os.path.join(self.root, "tmp")
        self.lock = os.path.join(self.root, "lock")
        self.launcher_dir = os.path.join(self.work, "launcher")
        self.installed = os.path.join(self.root, "bin", "tundrel-launcher")
        self.core_record = os.path.join(self.root, "core-record.txt")
        self.server = None
        self.plain_server = None  # port 80, when a scenario serves plain HTTP too
        self.crash_service = None
        self.wrapper = []  # what every start of the program runs under (a /tmp of its own, say)
        self.displays = []
        self.stored_token = None  # (keyring key, stored text)

    # --- the served releases -------------------------------------------------------------------

    def releases(self, name="served", bootstrap=None, bootstrap_version=BOOTSTRAP_VERSION, core=None,
                 core_version="3.0.0", extra=None, faults=None, access_query=None):
        release_tree = make_releases.standard_release_tree(bootstrap or self.args.launcher, bootstrap_version,
                                                           core or self.args.core_full, core_version)
        release_tree["origin"] = make_releases.CONTAINER_ORIGIN if access_query else make_releases.DEFAULT_ORIGIN
        release_tree["access_query"] = access_query
        release_tree["releases"]["core"]["entries"].update(extra or {})
        release_tree["faults"] = faults or {}
        return make_releases.build(os.path.join(self.root, name), release_tree)

    def serve(self, built, plain=False):
        """The served releases on port 443; with plain, also their unredirected answers on port 80."""
        self.stop_servers()
        self.server = Server(os.path.join(self.root, "server"), built["script"])
        if plain:
            self.plain_server = Server(os.path.join(self.root, "plain-server"), built["plain_script"], plain=True)
        return self.server

    def stop_servers(self):
        for server in (self.server, self.plain_server):
            if server:
                server.stop()
        self.server = self.plain_server = None

    # --- the installation ----------------------------------------------------------------------

    def prepare(self):
        for folder in (self.home, self.work, self.tmp, self.lock, os.path.dirname(self.installed)):
            os.makedirs(folder, exist_ok=True)
        shutil.copy2(self.args.launcher, self.installed)

    def install(self, core=None, core_version="3.0.0", launcher=None):
        """An installation made by hand, as a finished update run would leave it."""
        os.makedirs(self.launcher_dir, exist_ok=True)
        shutil.copy2(launcher or self.args.launcher, os.path.join(self.launcher_dir, "tundrel-launcher"))
        shutil.copyfile(core or self.args.core_full, os.path.join(self.launcher_dir, "liblauncher.so"))
        self.write(os.path.join(self.launcher_dir, ".version"), core_version)
        self.write(os.path.join(self.launcher_dir, "bootstrap.version"), BOOTSTRAP_VERSION)

    @staticmethod
    def write(path, text):
        with open(path, "w") as target:
            target.write(text)

    def read(self, relative):
        with open(os.path.join(self.launcher_dir, relative)) as source:
            return source.read()

    def snapshot(self, top=None):
        """Every file and link below top: type, content hash, mode."""
        top = top or self.work
        out = {}
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                if stat.S_ISLNK(info.st_mode):
                    out[os.path.relpath(path, top)] = ("link", os.readlink(path))
                else:
                    out[os.path.relpath(path, top)] = ("file", sha1_file(path), stat.S_IMODE(info.st_mode))
        return out

    # --- runs of the program -------------------------------------------------------------------

    def command(self, program=None, work=None, bus=True, inner=()):
        """The program in a D-Bus session of its own: the keyring lookup then never autolaunches a
        bus that outlives the run. With a stored token, the session also runs an unlocked
        gnome-keyring that holds it (exit 77 when that keyring cannot be started). Without the bus
        the program itself is the started process (environment() then names no bus). `inner` runs
        inside the wrapper, around the rest (strace, unshare)."""
        return self.wrapper + list(inner) + self._session(program, work, bus)

    def _session(self, program, work, bus):
        program = [program or self.installed, "--workDir", work or self.work, "--tmpDir", self.tmp,
                   "--lockDir", self.lock]
        if not bus:
            return program
        if not self.stored_token:
            return ["dbus-run-session", "--"] + program
        key, secret = self.stored_token
        keyring = ("printf e2e-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77; "
                   "printf '%s' \"$1\" | timeout 20 secret-tool store --label=\"$2\" xdg:schema com.orvane.tokenstore "
                   "tokenkey \"$2\" || exit 77; shift 2; exec \"$@\"")
        return ["dbus-run-session", "--", "sh", "-c", keyring, "sh", secret, key] + program

    def environment(self, extra=None, window=True):
        """A virtual display when the program may show its window, none at all otherwise."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS")}
        runtime = os.path.join(self.root, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({"HOME": self.home, "TUNDREL_CORE_RECORD": self.core_record, "TMPDIR": self.tmp,
                    "XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config")})
        if window:
            display = Display(os.path.join(self.root, "display%d" % len(self.displays)))
            self.displays.append(display)
            env.update({"DISPLAY": display.name, "XAUTHORITY": display.auth})
        env.update(extra or {})
        return env

    def start(self, extra_env=None, window=True, work=None, bus=True):
        env = self.environment(extra_env, window)
        if not bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"
        return subprocess.Popen(self.command(work=work, bus=bus), env=env,
                                stdout=open(os.path.join(self.root, "stdout.txt"), "ab"),
                                stderr=open(os.path.join(self.root, "stderr.txt"), "ab"), start_new_session=True)

    def run(self, extra_env=None, window=True, timeout=RUN_TIMEOUT, work=None):
        process = self.start(extra_env, window, work)
        try:
            status = process.wait(timeout)
        except subprocess.TimeoutExpired:
            kill_group(process)
            raise Failed("the program did not end within %d s" % timeout)
        if status == SKIP and self.stored_token:
            raise Skipped("no unlocked gnome-keyring could be started in the private D-Bus session")
        self.require_road()
        return status

    def log(self, name):
        path = os.path.join(self.home, ".tundrel", name)
        if not os.path.exists(path):
            return ""
        with open(path, errors="replace") as source:
            return source.read()

    def all_logs(self):
        """The text of every log of the run's folder, one after another."""
        return "".join(self.log(name) for name in self.logs())

    def logs(self):
        folder = os.path.join(self.home, ".tundrel")
        return sorted(name for name in os.listdir(folder) if "_log" in name) if os.path.isdir(folder) else []

    def require_road(self):
        if NO_ROAD in self.log("bootstrap_log.txt") or NO_ROAD in self.log("launcher_log.txt"):
            raise Skipped("this build of the program has no update and launch road yet (\"%s\")" % NO_ROAD)

    def core_events(self):
        if not os.path.exists(self.core_record):
            return []
        with open(self.core_record) as source:
            return [line.rstrip("\n").split("\t") for line in source if line.strip()]

    def event(self, name):
        return [event for event in self.core_events() if event[0] == name]

    # --- common expectations -------------------------------------------------------------------

    def expect_installed(self, built):
        """The component folder holds exactly the served files of both releases."""
        for name, info in built["files"].items():
            path = os.path.join(self.launcher_dir, name)
            check(os.path.isfile(path), "%s was not installed" % name)
            check(sha1_file(path) == info["sha1"], "%s holds the wrong content" % name)
        check(os.access(os.path.join(self.launcher_dir, "tundrel-launcher"), os.X_OK),
              "the installed tundrel-launcher is not executable")

    def expect_core_ran(self, variant="full", version=BOOTSTRAP_VERSION):
        check([event[1] for event in self.event("Load")][-1:] == [variant],
              "the core component %s was not loaded (events %r)" % (variant, self.core_events()))
        check(self.event("RunLauncher"), "RunLauncher was not called")
        info = self.event("SetBootstrapVersionInfo")
        check(info and info[-1][1] == version, "SetBootstrapVersionInfo did not name %s: %r" % (version, info))

    def expect_files_fetched(self, paths, built, names):
        """Exactly one request per named file, raw or LZMA."""
        for name in names:
            info = built["files"][name]
            count = sum(path in (info["raw_path"], info["lzma_path"]) for path in paths)
            check(count == 1, "%s was fetched %d times" % (name, count))

    def expect_update_requests(self, built, names, then_manifest=True):
        """The releases manifest, both release packages, the named files, the manifest again."""
        paths = self.server.paths()
        expected = [built["manifest_path"], built["packages"]["bootstrap"], built["packages"]["core"]]
        check(paths[:3] == expected, "requests began %r, expected %r" % (paths[:3], expected))
        files = paths[3:-1] if then_manifest else paths[3:]
        self.expect_files_fetched(files, built, names)
        check(len(files) == len(names), "unexpected file requests: %r" % files)
        if then_manifest:
            check(paths[-1] == built["manifest_path"], "the last request was %r, not the manifest" % paths[-1])
        hosts = {host for _, _, host in self.server.requests()}
        check(hosts == {HOST}, "requests went to %r" % hosts)

    def expect_no_secret_logged(self, *secrets):
        folder = os.path.join(self.home, ".tundrel")
        for name in self.logs():
            with open(os.path.join(folder, name), errors="replace") as source:
                text = source.read()
            for secret in secrets:
                check(secret not in text, "%s carries a secret" % name)
