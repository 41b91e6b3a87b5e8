#!/usr/bin/env python3
"""End-to-end runs of the unchanged tundrel-launcher against the stand-in update service.

    run_e2e.py SCENARIO --launcher PROGRAM --core-full LIB --core-minimal LIB --out DIR
               [--second-launcher PROGRAM] [--crash-host NAME]

Each scenario gets a clean folder DIR/SCENARIO with a temporary HOME, the work folder
("--workDir"), "--tmpDir" and "--lockDir". The driver builds the served tree (make_releases.py),
then re-runs itself inside a private network namespace with a /tmp of its own (where the
program's instance lock lies; ../harness/netns_run.sh) in which the compiled-in download host
resolves to 127.0.0.1 and the harness CA is trusted; there it starts
test_server.py on port 443 and runs the program in a D-Bus session of its own and a private Xvfb.

Exit status: 0 passed, 1 failed (with the reason), 77 skipped (with the reason): no namespace can
be made here, or the program of this build has no update and launch road yet.
"""
import argparse
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_releases  # noqa: E402
from e2e_world import (BOOTSTRAP_VERSION, CRASH_ADDRESS, HARNESS, HOST, LOCK, RUN_TIMEOUT, SKIP,  # noqa: E402
                       Failed, HeldCrashService, Scenario, Skipped, check, kill_group, wait_until)

# The signed-in road (make_releases.py serves discovery and build information).
SAS = "sig=E2E-SAS-SECRET"
TOKEN = "Bearer E2E-TOKEN-SECRET"
ACCOUNT = "account-7"
CONTAINER_HOST = urllib.parse.urlsplit(make_releases.CONTAINER_ORIGIN).hostname
# A run with a stalled download: the usual bound of a run plus one attempt of the stall time (15 s;
# a stalled request is not retried). A failure bound, not a speed goal.
STALL_BOUND = RUN_TIMEOUT + 15


def sign_in(s):
    """The active account and its sign-in token, valid for two hours, in the run's keyring."""
    s.write(os.path.join(s.work, "launcher_accounts.json"), json.dumps({"activeAccountLocalId": ACCOUNT}))
    expiry = int(time.time()) + 7200
    s.stored_token = ("39AF83F5-273F-46CB-9203-E7B95F119BF7|" + ACCOUNT,
                      "8E184B2C-7E2D-4517-A905-623B1BE84B57" + "%08x%016x" % (1, expiry) + TOKEN)


# --- scenarios ---------------------------------------------------------------------------------

def scenario_service(s):
    """The stand-in service answers a real client (curl, system trust store) as specified."""
    built = s.releases(extra={"data/empty.txt": {"text": ""}, "liblauncher-link.so": {"link": "liblauncher.so"}})
    server = s.serve(built)

    def fetch(path):
        done = subprocess.run(["curl", "-sSf", "https://" + HOST + path], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        check(done.returncode == 0, "curl %s: %s" % (path, done.stderr.decode(errors="replace")))
        return done.stdout

    manifest = json.loads(fetch(built["manifest_path"]))
    check(set(manifest) == {"bootstrap", "core", "core6533"}, "manifest lists %r" % sorted(manifest))
    check(manifest["bootstrap"]["version"]["name"] == BOOTSTRAP_VERSION, "bootstrap version")
    for component in ("bootstrap", "core"):
        release = manifest[component]
        url = release["manifest"]["url"]
        check(url.startswith("https://" + HOST + "/"), "package address %s" % url)
        body = fetch(url[len("https://" + HOST):])
        check(hashlib.sha1(body).hexdigest() == release["manifest"]["sha1"], component + " package sha1")
        check(len(body) == release["manifest"]["size"], component + " package size")
        for name, entry in json.loads(body)["files"].items():
            if entry["type"] != "File":
                check(entry["type"] == "Link" and entry["target"] == "liblauncher.so", name + " link")
                continue
            raw = fetch(entry["downloads"]["raw"]["url"][len("https://" + HOST):])
            packed = fetch(entry["downloads"]["lzma"]["url"][len("https://" + HOST):])
            check(hashlib.sha1(raw).hexdigest() == entry["downloads"]["raw"]["sha1"], name + " raw sha1")
            check(len(raw) == entry["downloads"]["raw"]["size"], name + " raw size")
            check(hashlib.sha1(packed).hexdigest() == entry["downloads"]["lzma"]["sha1"], name + " lzma sha1")
            unpacked = subprocess.run(["xz", "-d", "--format=lzma", "-c"], input=packed, stdout=subprocess.PIPE,
                                      check=True).stdout
            check(unpacked == raw, name + " lzma body does not decompress to the raw body")
    check(server.count() == len(server.requests()), "the statistics and the record disagree")
    check(("GET", built["manifest_path"], HOST) == server.requests()[0], "first request %r" % (server.requests()[0],))

    # The faults: damaged bodies for the first two requests, then the good one; a missing package.
    faulty = s.releases(name="faulty", faults={"corrupt": {"liblauncher.so": 2}, "missing_package": ["core"]})
    s.serve(faulty)
    info = faulty["files"]["liblauncher.so"]
    hashes = [hashlib.sha1(fetch(info["lzma_path"])).hexdigest() for _ in range(3)]
    check(hashes[0] != info["lzma_sha1"] and hashes[1] != info["lzma_sha1"], "the first bodies were not damaged")
    check(hashes[2] == info["lzma_sha1"], "the third body was damaged")
    missing = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                              "https://" + HOST + faulty["packages"]["core"]], stdout=subprocess.PIPE)
    check(missing.stdout == b"404", "the missing package answered %r" % missing.stdout)


def scenario_fresh_install(s):
    extra = {"data/notes.txt": {"text": "extra file\n"}, "liblauncher-link.so": {"link": "liblauncher.so"}}
    built = s.releases(extra=extra)
    s.serve(built)
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_update_requests(built, list(built["files"]))
    s.expect_installed(built)
    check(os.readlink(os.path.join(s.launcher_dir, "liblauncher-link.so")) == "liblauncher.so", "link target")
    check(s.read(".version") == "3.0.0", ".version holds %r" % s.read(".version"))
    check(s.read("bootstrap.version") == BOOTSTRAP_VERSION, "bootstrap.version holds %r" % s.read("bootstrap.version"))
    check(s.log("bootstrap_log.txt") and s.log("launcher_log.txt"), "logs: %r" % s.logs())
    check(os.path.isfile(LOCK), "no lock file under /tmp")
    check(not os.listdir(s.lock), "the lock folder of --lockDir was used: %r" % os.listdir(s.lock))
    s.expect_core_ran()
    check(s.event("RunLauncherReturns") == [["RunLauncherReturns", "0"]], "RunLauncher result")


def scenario_up_to_date(s):
    built = s.releases()
    s.serve(built)
    s.install()
    before = s.snapshot()
    status = s.run(window=False)
    check(status == 0, "exit status %d (started without any display)" % status)
    check(s.server.paths() == [built["manifest_path"]], "requests: %r" % s.server.paths())
    check(s.snapshot() == before, "files of the work folder changed")
    s.expect_core_ran()


def scenario_core_update(s):
    built = s.releases(core=s.args.core_minimal, core_version="3.1.0")
    s.serve(built)
    s.install(core_version="3.0.0")
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_update_requests(built, ["liblauncher.so"])
    s.expect_installed(built)
    check(s.read(".version") == "3.1.0", ".version holds %r" % s.read(".version"))
    check(len([name for name in s.logs() if name.startswith("launcher_log")]) >= 2,
          "no re-executed copy opened its log again: %r" % s.logs())
    s.expect_core_ran("minimal")


def scenario_bootstrap_update(s):
    second = s.args.second_launcher
    if not second or not os.path.isfile(second):
        raise Skipped("no second build of the program (version 2.1.4) is configured")
    built = s.releases(bootstrap=second, bootstrap_version="2.1.4")
    s.serve(built)
    s.install()
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_update_requests(built, ["tundrel-launcher"])
    s.expect_installed(built)
    check(s.read("bootstrap.version") == "2.1.4", "bootstrap.version holds %r" % s.read("bootstrap.version"))
    s.expect_core_ran(version="2.1.4")


def scenario_repair(s):
    built = s.releases()
    s.serve(built)
    s.install()
    s.write(os.path.join(s.launcher_dir, "liblauncher.so"), "not a shared library\n")
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_update_requests(built, ["liblauncher.so"], then_manifest=False)
    s.expect_installed(built)
    check(s.read(".version") == "3.0.0", ".version holds %r" % s.read(".version"))
    check("Failed to start launcher on first attempt. Attempting repair..." in s.log("launcher_log.txt"),
          "the repair was not logged")
    s.expect_core_ran()


def scenario_core_crash(s):
    built = s.releases()
    s.serve(built)
    status = s.run({"TUNDREL_CORE_MODE": "crash"})
    check(status == 1, "exit status %d" % status)
    check("Freshly updated launcher crashed." in s.log("bootstrap_log.txt"), "the crash was not logged")
    check(s.event("RunLauncher"), "RunLauncher was not called")


def scenario_second_instance(s):
    if os.environ.get("TUNDREL_E2E_SANITIZER") == "thread":
        # ThreadSanitizer holds an asynchronous signal back until the interrupted thread reaches an
        # instrumented point; the top-level process blocked in waitpid never forwards SIGUSR1.
        raise Skipped("ThreadSanitizer defers the forwarded SIGUSR1 past the wait for the child")
    built = s.releases()
    s.serve(built)
    s.install()
    first = s.start({"TUNDREL_CORE_MODE": "wait-sigusr1", "TUNDREL_CORE_WAIT_SECONDS": "60"})
    try:
        wait_until(lambda: s.event("WaitingForSIGUSR1") or first.poll() is not None, RUN_TIMEOUT,
                   "the first instance's core component")
        s.require_road()
        check(first.poll() is None, "the first instance ended early with %r" % first.poll())
        requests = s.server.count()
        status = s.run()
        check(status == 0, "the second instance ended with %d" % status)
        wait_until(lambda: s.event("GotSIGUSR1") or first.poll() is not None, 30, "SIGUSR1 in the first instance")
        check(s.event("GotSIGUSR1"), "the first instance did not receive SIGUSR1")
        check(first.wait(30) == 0, "the first instance ended with %r" % first.returncode)
        check(s.server.count() == requests, "the second instance made requests")
    finally:
        kill_group(first)


def scenario_corrupt_retried(s):
    built = s.releases(faults={"corrupt": {"liblauncher.so": 2}})
    s.serve(built)
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_installed(built)
    info = built["files"]["liblauncher.so"]
    fetched = [path for path in s.server.paths() if path in (info["raw_path"], info["lzma_path"])]
    check(len(fetched) == 3, "liblauncher.so was fetched %d times, not 2 damaged + 1 good" % len(fetched))
    s.expect_core_ran()


def scenario_package_404(s):
    built = s.releases(core=s.args.core_minimal, core_version="3.1.0", faults={"missing_package": ["core"]})
    s.serve(built)
    s.install(core_version="3.0.0")
    before = s.snapshot(s.launcher_dir)
    status = s.run()
    check(status == 0, "exit status %d" % status)
    check(built["packages"]["core"] in s.server.paths(), "the core package was not asked for")
    check(s.snapshot(s.launcher_dir) == before, "the installed component folder changed")
    s.expect_core_ran("full")


def scenario_empty_file(s):
    built = s.releases(extra={"data/empty.txt": {"text": ""}})
    s.serve(built)
    status = s.run()
    check(status == 0, "exit status %d" % status)
    s.expect_installed(built)
    check(os.path.getsize(os.path.join(s.launcher_dir, "data", "empty.txt")) == 0, "empty.txt is not empty")
    s.expect_core_ran()


def scenario_traversal(s):
    built = s.releases(extra={"../outside.txt": {"text": "outside\n"}})
    s.serve(built)
    s.run()
    written = [os.path.join(folder, name) for folder, _, names in os.walk(s.root) for name in names
               if name == "outside.txt" and not folder.startswith(os.path.join(s.root, "served"))]
    check(not written, "written outside the component folder: %r" % written)
    info = built["files"]["../outside.txt"]
    check(not {info["raw_path"], info["lzma_path"]} & set(s.server.paths()), "the traversal entry was fetched")


def scenario_unstandable_package(s):
    """Core releases whose entries cannot all stand in the folder (a link below a link that climbs
    out from where it really stands; a file that is also a folder): each is refused before any file
    is fetched, and the installed release stays and starts."""
    unstandable = [
        ({"a": {"directory": True}, "a/b": {"link": ".."}, "a/b/c": {"link": ".."}},
         "Error parsing manifest: parseManifestPart.files[a/b/c]: Entry lies inside the link a/b"),
        ({"data": {"text": "a file\n"}, "data/notes.txt": {"text": "below a file\n"}},
         "Error parsing manifest: parseManifestPart.files[data/notes.txt]: Entry lies inside the file data"),
    ]
    s.install(core_version="3.0.0")
    before = s.snapshot(s.launcher_dir)
    for number, (extra, refusal) in enumerate(unstandable):
        built = s.releases(name="unstandable%d" % number, core=s.args.core_minimal, core_version="3.1.0", extra=extra)
        s.serve(built)
        if os.path.exists(s.core_record):
            os.remove(s.core_record)  # each round's core component is its own
        status = s.run()
        check(status == 0, "exit status %d" % status)
        paths = s.server.paths()
        check(built["packages"]["core"] in paths, "the core package was not asked for")
        bodies = {path for info in built["files"].values() for path in (info["raw_path"], info["lzma_path"])}
        check(not bodies & set(paths), "files were fetched: %r" % sorted(bodies & set(paths)))
        check(refusal in s.log("bootstrap_log.txt") + s.log("launcher_log.txt"), "not logged: %s" % refusal)
        check(s.snapshot(s.launcher_dir) == before, "the installed component folder changed")
        s.expect_core_ran("full")


def scenario_signed_in(s):
    """A stored sign-in token: discovery, the build-information request with the token, and every
    update download from the container it names, with its access query."""
    built = s.releases(access_query=SAS)
    sign_in(s)
    s.serve(built)
    status = s.run()
    check(status == 0, "exit status %d" % status)
    requests = s.server.requests()
    check(requests[0][1] == make_releases.DISCOVERY_PATH and requests[0][2] == make_releases.DISCOVERY_HOST,
          "the first request was %r, not discovery" % (requests[0],))
    check(requests[1] == ("POST", make_releases.BUILD_INFORMATION_PATH, make_releases.AUTH_HOST),
          "the second request was %r, not the build information" % (requests[1],))
    check(s.server.header(1, "Authorization") == TOKEN, "the build-information request lacks the stored token")
    updates = [(method, target, host) for method, target, host in requests if host == CONTAINER_HOST]
    check(updates and updates[0][1].split("?")[0] == built["manifest_path"], "no manifest from the container")
    for _, target, _ in updates:
        check(target.endswith("?" + SAS), "%s lacks the access query" % target)
    check(not [r for r in requests if r[2] == HOST], "the fallback endpoint was asked")
    s.expect_installed(built)
    s.expect_core_ran()
    s.expect_no_secret_logged(SAS, "E2E-TOKEN-SECRET")


def scenario_oversized_answer(s):
    """A stored sign-in token, and a discovery answer one byte past 16 MiB: refused, so the
    build-information service is never asked; the fallback endpoint is, and the installed
    version starts."""
    built = s.releases(access_query=SAS, faults={"discovery_padding": 16 << 20})
    sign_in(s)
    s.serve(built)
    s.install()
    status = s.run()
    check(status == 0, "exit status %d" % status)
    requests = s.server.requests()
    check(requests and requests[0][1] == make_releases.DISCOVERY_PATH, "discovery was not asked first: %r" % requests)
    check(not [r for r in requests if r[2] == make_releases.AUTH_HOST], "the build-information service was asked")
    check([r for r in requests if r[2] == HOST], "the fallback endpoint was not asked")
    check("Answer exceeds 16777216 bytes; transfer stopped: " in s.all_logs(), "the refused answer was not logged")
    s.expect_core_ran()


def scenario_offline(s):
    s.install()
    status = s.run(window=False)
    check(status == 0, "exit status %d" % status)
    s.expect_core_ran()


def scenario_kill_during_update(s):
    slow = s.releases(name="slow", faults={"delay": {"liblauncher.so": 60}})
    s.serve(slow)
    process = s.start()
    try:
        # The manifest, both packages and both files asked for: the update is under way.
        wait_until(lambda: s.server.count() >= 5 or process.poll() is not None, RUN_TIMEOUT, "the file requests")
        s.require_road()
        check(process.poll() is None, "the program ended before it was killed: %r" % process.poll())
    finally:
        kill_group(process)
    built = s.releases()
    s.serve(built)
    status = s.run()
    check(status == 0, "exit status after the restart %d" % status)
    s.expect_installed(built)
    check(s.read(".version") == "3.0.0", ".version holds %r" % s.read(".version"))
    s.expect_core_ran()


def scenario_redirect_to_http(s):
    """A 302 to the same path over plain http:// for the releases manifest, the core release package
    or the new core file: refused, the plain server on port 80 asked nothing, the installed version
    unchanged and started."""
    for target in ("manifest", "core", "liblauncher.so"):
        built = s.releases(name="served-" + target, core=s.args.core_minimal, core_version="3.1.0",
                           faults={"redirect_http": [target]})
        s.serve(built, plain=True)
        s.install(core_version="3.0.0")
        before = s.snapshot(s.launcher_dir)
        status = s.run()
        check(status == 0, "%s: exit status %d" % (target, status))
        check(s.plain_server.count() == 0, "%s: the plain server was asked: %r" % (target, s.plain_server.paths()))
        check(s.server.count() > 0, "%s: nothing was asked of the service" % target)
        check(s.snapshot(s.launcher_dir) == before, "%s: the installed component folder changed" % target)
        check("NetQueue: Refused a redirect to an address that is not https: " in s.all_logs(),
              "%s: the refused redirect was not logged" % target)
        s.expect_core_ran("full")


def scenario_stalled_body(s):
    """The new core file's body stops after 1000 bytes: its one attempt fails after the stall time
    (15 s) and is not retried, and the installed version starts well within the bound."""
    built = s.releases(core=s.args.core_minimal, core_version="3.1.0", faults={"stall_body": {"liblauncher.so": 1000}})
    s.serve(built)
    s.install(core_version="3.0.0")
    before = s.snapshot(s.launcher_dir)
    status = s.run(timeout=STALL_BOUND)
    check(status == 0, "exit status %d" % status)
    info = built["files"]["liblauncher.so"]
    fetched = [path for path in s.server.paths() if path in (info["raw_path"], info["lzma_path"])]
    check(len(fetched) == 1, "liblauncher.so was asked for %d times, not in 1 attempt" % len(fetched))
    check(s.snapshot(s.launcher_dir) == before, "the installed component folder changed")
    check("NetQueue: Action stalled, no byte moved for 15 s: " in s.all_logs(), "the stall was not logged")
    s.expect_core_ran("full")


def scenario_wrong_lzma(s):
    """A packed body whose SHA-1 matches the package but which is not the listed content, in its
    three forms: the run ends before anything changes and the installed core starts."""
    s.install(core_version="3.0.0")
    before = s.snapshot(s.launcher_dir)
    for form in ("longer", "other", "sha1"):
        built = s.releases(name="wrong_" + form, core=s.args.core_minimal, core_version="3.1.0",
                           faults={"bad_lzma": {"liblauncher.so": form}})
        s.serve(built)
        status = s.run()
        check(status == 0, "%s: exit status %d" % (form, status))
        check(built["files"]["liblauncher.so"]["lzma_path"] in s.server.paths(), form + ": the body was not fetched")
        check(s.snapshot(s.launcher_dir) == before, form + ": the installed component folder changed")
        s.expect_core_ran("full")


def scenario_x_and_x_tmp(s):
    """A release listing "x" (changed, fetched raw) and "x.tmp" (unchanged): both stand after it."""
    noise = os.path.join(s.root, "noise.bin")
    with open(noise, "wb") as out:
        out.write(os.urandom(50000))  # packs worse than it is: fetched raw
    built = s.releases(core=s.args.core_minimal, core_version="3.1.0",
                       extra={"x": {"file": noise}, "x.tmp": {"text": "listed beside x\n"}})
    s.serve(built)
    s.install(core_version="3.0.0")
    s.write(os.path.join(s.launcher_dir, "x"), "the installed x\n")
    s.write(os.path.join(s.launcher_dir, "x.tmp"), "listed beside x\n")
    status = s.run()
    check(status == 0, "exit status %d" % status)
    check(built["files"]["x"]["raw_path"] in s.server.paths(), "x was not fetched raw")
    s.expect_installed(built)
    check(s.read("x.tmp") == "listed beside x\n", "x.tmp holds %r" % s.read("x.tmp"))
    check(s.read(".version") == "3.1.0", ".version holds %r" % s.read(".version"))
    s.expect_core_ran("minimal")


def scenario_disk_full(s):
    """The component folder's file system fills while the new files are put beside it: the
    previous version stays, and starts, at this and every later start."""
    s.install(core_version="3.0.0")
    used = sum(os.path.getsize(os.path.join(s.launcher_dir, name)) for name in os.listdir(s.launcher_dir))
    big = os.path.join(s.root, "big.bin")
    with open(big, "wb") as out:
        out.write(os.urandom(4 << 20))
    snapshot = s.snapshot(s.launcher_dir)
    # A file system of its own, with room for the installation and 1 MiB more.
    saved = os.path.join(s.root, "installed-copy")
    shutil.copytree(s.launcher_dir, saved, symlinks=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % ((used >> 10) + 1024), "tundrel-e2e", s.launcher_dir],
                   check=True)
    try:
        for name in os.listdir(saved):
            shutil.copy2(os.path.join(saved, name), os.path.join(s.launcher_dir, name))
        check(s.snapshot(s.launcher_dir) == snapshot, "the copy on the small file system differs")
        built = s.releases(core=s.args.core_minimal, core_version="3.1.0", extra={"big.bin": {"file": big}})
        s.serve(built)
        for attempt in range(2):
            status = s.run()
            check(status == 0, "start %d: exit status %d" % (attempt, status))
            check(s.snapshot(s.launcher_dir) == snapshot, "start %d: the installed component folder changed" % attempt)
            s.expect_core_ran("full")
        check("No space left on device" in s.log("launcher_log.txt") + s.log("bootstrap_log.txt"),
              "the full disk was not logged")
    finally:
        subprocess.run(["umount", "-l", s.launcher_dir])


def killed_run(s, syscall, when):
    """The program under strace, killed at the `when`-th `syscall` of any one of its threads; true
    when a process of it was killed so."""
    trace = os.path.join(s.root, "strace.txt")
    command = s.command(inner=["strace", "-f", "-o", trace, "-e", "trace=" + syscall,
                               "-e", "inject=%s:signal=KILL:when=%d" % (syscall, when)])
    process = subprocess.Popen(command, env=s.environment(), stdout=open(os.path.join(s.root, "stdout.txt"), "ab"),
                               stderr=open(os.path.join(s.root, "stderr.txt"), "ab"), start_new_session=True)
    try:
        process.wait(RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        # What is left of a killed run (a session bus waiting for a killed child, say) is ended
        # here; the starts that follow check the folder all the same.
        print("position %s #%d: the killed run did not end by itself" % (syscall, when))
    finally:
        kill_group(process)
    with open(trace, errors="replace") as source:
        return "killed by SIGKILL" in source.read()


def scenario_kill_during_apply(s):
    """SIGKILL at a rename of the apply stage, then a start with the service unreachable: the
    folder is exactly the old release or the new one, and the core of that release runs."""
    old = s.releases(name="old")
    new = s.releases(name="new", core=s.args.core_minimal, core_version="3.1.0",
                     extra={"data/a.txt": {"text": "a\n"}, "data/b.txt": {"text": "b\n"}})
    for when in (1, 3, 6):
        shutil.rmtree(s.launcher_dir, ignore_errors=True)
        shutil.rmtree(s.tmp, ignore_errors=True)
        os.makedirs(s.tmp)
        s.install(core_version="3.0.0")
        installed = s.snapshot(s.launcher_dir)
        s.serve(new)
        killed_run(s, "renameat2", when)
        s.server.stop()
        s.server = None
        os.remove(s.core_record) if os.path.exists(s.core_record) else None
        status = s.run(window=False)
        check(status == 0, "kill %d: the offline start ended with %d" % (when, status))
        now = s.snapshot(s.launcher_dir)
        if now == installed:
            s.expect_core_ran("full")
        else:
            s.expect_installed(new)
            check(s.read(".version") == "3.1.0", "kill %d: a new tree with .version %r" % (when, s.read(".version")))
            extra = set(now) - set(new["files"]) - {".version", "bootstrap.version"}
            check(not extra, "kill %d: names of neither release: %r" % (when, sorted(extra)))
            s.expect_core_ran("minimal")
    del old


# Where scenario_kill_restart kills the program: the n-th call of a system call in any one thread
# (strace counts per thread). Renames and writes of the downloads and the decompression, the
# folders made for the staging, and every rename of the apply stage (renameat2).
KILL_POSITIONS = ([("renameat2", n) for n in range(1, 41)] + [("rename", n) for n in range(1, 31)] +
                  [("write", n) for n in (1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597,
                                         2584, 4181, 6765, 10946)] +
                  [("mkdir", n) for n in range(1, 6)] + [("unlink", n) for n in range(1, 11)])


def scenario_kill_restart(s):
    """The program killed at each of KILL_POSITIONS during an update, then started once with the
    service unreachable and once online: every start ends in exactly the old or the new release,
    and the core component that starts belongs to it. Positions run side by side, each in a
    folder of its own, against one server."""
    import concurrent.futures
    import copy
    new = s.releases(name="new", core=s.args.core_minimal, core_version="3.1.0",
                     extra={"data/%02d.txt" % i: {"text": "file %d\n" % i} for i in range(12)})
    s.serve(new)

    def position(index, syscall, when):
        args = copy.copy(s.args)
        args.scenario = os.path.join(s.args.scenario, "%03d-%s-%d" % (index, syscall, when))
        p = Scenario(args)
        # Each position's starts have a /tmp of their own: the instance lock lies at a fixed name there.
        p.wrapper = [os.path.join(HARNESS, "netns_run.sh"), "--mount-only", "--"]
        p.prepare()
        p.install(core_version="3.0.0")
        old = p.snapshot(p.launcher_dir)
        where = "%s #%d" % (syscall, when)
        killed = killed_run(p, syscall, when)

        def ended_in_one_release(what, status):
            check(status == 0, "%s, %s start: exit status %d" % (where, what, status))
            now = p.snapshot(p.launcher_dir)
            if now == old:
                p.expect_core_ran("full")
                return "old"
            p.expect_installed(new)
            check(p.read(".version") == "3.1.0", "%s, %s start: .version %r" % (where, what, p.read(".version")))
            extra = set(now) - set(new["files"]) - {".version", "bootstrap.version"}
            check(not extra, "%s, %s start: names of neither release: %r" % (where, what, sorted(extra)))
            p.expect_core_ran("minimal")
            return "new"

        offline = subprocess.Popen(p.command(inner=["unshare", "-n", "--"]), env=p.environment(window=False),
                                   stdout=open(os.path.join(p.root, "stdout.txt"), "ab"),
                                   stderr=open(os.path.join(p.root, "stderr.txt"), "ab"), start_new_session=True)
        try:
            status = offline.wait(RUN_TIMEOUT)
        finally:
            kill_group(offline)
        first = ended_in_one_release("offline", status)
        second = ended_in_one_release("online", p.run())
        check(second == "new", "%s: the online start did not end in the new release" % where)
        for display in p.displays:
            display.stop()
        shutil.rmtree(p.root, ignore_errors=True)
        return where, killed, first

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        results = list(pool.map(lambda item: position(item[0], *item[1]), enumerate(KILL_POSITIONS)))
    with open(os.path.join(s.root, "positions.txt"), "w") as out:
        for where, killed, first in results:
            out.write("%s\t%s\t%s\n" % (where, "killed" if killed else "not killed", first))
    kills = [first for _, killed, first in results if killed]
    check(len(kills) >= 100, "only %d positions killed the program (see positions.txt)" % len(kills))
    check("old" in kills and "new" in kills, "the kills never left the %s release" % ("new" if "old" in kills else "old"))


def scenario_relative_work_dir(s):
    """A relative --workDir names the same folder for the launcher-directory copy: one core start,
    no nested work/launcher/work folder, nothing installed again."""
    built = s.releases()
    s.serve(built)
    s.install()
    before = s.snapshot()
    relative = os.path.relpath(s.work, os.path.dirname(s.installed))
    status = s.run(window=False, work=relative)
    check(status == 0, "exit status %d" % status)
    check(len(s.event("RunLauncher")) == 1, "RunLauncher ran %d times" % len(s.event("RunLauncher")))
    check(s.snapshot() == before, "files of the work folder changed (a nested folder?)")
    check(s.server.paths() == [built["manifest_path"]], "requests: %r" % s.server.paths())
    s.expect_core_ran()


def scenario_sigint_top_level(s):
    """Ctrl-C at the top level in the first seconds of the core's run: the copy dies of the
    forwarded SIGINT, which is the user's ending: one core start, no update, and the top level
    ends by SIGINT itself."""
    if os.environ.get("TUNDREL_E2E_SANITIZER") == "thread":
        raise Skipped("ThreadSanitizer defers the SIGINT to the top level past its wait for the child")
    built = s.releases()
    s.serve(built)
    s.install()
    process = s.start({"TUNDREL_CORE_MODE": "wait-sigusr1", "TUNDREL_CORE_WAIT_SECONDS": "60"}, window=False,
                      bus=False)
    try:
        wait_until(lambda: s.event("WaitingForSIGUSR1") or process.poll() is not None, RUN_TIMEOUT,
                   "the core component")
        s.require_road()
        check(process.poll() is None, "the program ended early with %r" % process.poll())
        process.send_signal(signal.SIGINT)
        status = process.wait(RUN_TIMEOUT)
    finally:
        kill_group(process)
    check(status == -signal.SIGINT, "the top level ended with %r, not by SIGINT" % status)
    check(len(s.event("RunLauncher")) == 1, "RunLauncher ran %d times" % len(s.event("RunLauncher")))
    check(s.server.paths() == [built["manifest_path"]], "requests (an update?): %r" % s.server.paths())
    log = s.log("bootstrap_log.txt")
    check("Launcher ended by the forwarded signal %d, ending the same way." % signal.SIGINT in log,
          "the user's ending was not logged")
    check("Launcher crashed while executing" not in log, "the top level took the end for a crash")


def scenario_hard_link_lock(s):
    """A hard link at the lock path is refused with a clear line; the linked file stays as it was
    and the start goes on without a lock."""
    built = s.releases()
    s.serve(built)
    s.install()
    linked = "/tmp/linked-by-someone.txt"  # the same file system as the lock
    s.write(linked, "not a lock\n")
    os.link(linked, LOCK)
    status = s.run(window=False)
    check(status == 0, "exit status %d" % status)
    with open(linked) as source:
        check(source.read() == "not a lock\n", "the linked file changed")
    check("Lock file has 2 links, going on without a lock: " + LOCK in s.log("bootstrap_log.txt"),
          "the refusal was not logged")
    s.expect_core_ran()


def scenario_crash_report_held(s):
    """Crash-report events still in their TLS handshake when the program ends (the core package
    answers 404, so the copy reports it, and the crash service never answers): every run ends with
    0, the top level never sees a crash, the core runs once per run."""
    built = s.releases(core=s.args.core_minimal, core_version="3.1.0", faults={"missing_package": ["core"]})
    s.serve(built)
    s.install(core_version="3.0.0")
    s.crash_service = HeldCrashService()
    runs = 5
    for run in range(runs):
        status = s.run()
        check(status == 0, "run %d: exit status %d" % (run, status))
        check("Launcher crashed while executing" not in s.log("bootstrap_log.txt"),
              "run %d: the top level saw a crash" % run)
        check(len(s.event("RunLauncher")) == run + 1, "run %d: RunLauncher ran %d times in all"
              % (run, len(s.event("RunLauncher"))))
    check(s.crash_service.count() >= runs, "the crash service took %d connections" % s.crash_service.count())
    check("Crash reports not answered in time are dropped" in s.log("launcher_log.txt"),
          "no held event was dropped at the end")


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items()
             if name.startswith("scenario_")}
OFFLINE = {"offline"}
SIGNED_IN = {"signed_in", "oversized_answer"}
CRASH_SERVICE = {"crash_report_held"}


def inner(args):
    s = Scenario(args)
    try:
        SCENARIOS[args.scenario](s)
    finally:
        s.stop_servers()


        if s.server:
            s.server.stop()
        if s.crash_service:
            s.crash_service.stop()
        for display in s.displays:
            display.stop()


def outer(args):
    root = os.path.join(args.out, args.scenario)
    if os.path.isdir(root):
        shutil.rmtree(root)
    Scenario(args).prepare()
    command = [os.path.join(HARNESS, "netns_run.sh"), "--private-tmp", "--host", HOST]
    if args.scenario in CRASH_SERVICE:
        command += ["--host", "%s=%s" % (args.crash_host, CRASH_ADDRESS)]
    if args.scenario in SIGNED_IN:
        for host in (make_releases.DISCOVERY_HOST, make_releases.AUTH_HOST, CONTAINER_HOST):
            command += ["--host", host]
    if args.scenario in OFFLINE:
        command.append("--no-veth")
    command += ["--", sys.executable, os.path.abspath(__file__), "--inner"] + sys.argv[1:]
    return subprocess.call(command)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--core-full", required=True)
    parser.add_argument("--core-minimal", required=True)
    parser.add_argument("--second-launcher")
    parser.add_argument("--crash-host", default="crash.tundrel.invalid", help="the compiled-in crash-report host")
    parser.add_argument("--out", required=True)
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if not args.inner:
        status = outer(args)
        if status == SKIP:
            print("SKIPPED: %s (see the skip reason above)" % args.scenario)
        return status
    try:
        inner(args)
    except Skipped as reason:
        print("SKIPPED: %s: %s" % (args.scenario, reason))
        return SKIP
    except Failed as reason:
        print("FAILED: %s: %s" % (args.scenario, reason))
        print("  scenario folder: " + os.path.join(args.out, args.scenario))
        return 1
    shed_large_files(os.path.join(args.out, args.scenario))
    print("PASSED: " + args.scenario)
    return 0


def shed_large_files(folder, limit=1 << 20):
    """After a pass, drops the copies of the program and the served contents (a sanitized build's
    program is over 100 MB, and every scenario holds several); logs and records stay."""
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            if not os.path.islink(path) and os.path.isfile(path) and os.path.getsize(path) > limit:
                os.remove(path)


if __name__ == "__main__":
    sys.exit(main())
