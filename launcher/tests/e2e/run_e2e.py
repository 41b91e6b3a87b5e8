#!/usr/bin/env python3
"""End-to-end runs of the unchanged tundrel-launcher against the stand-in update service.

    run_e2e.py SCENARIO --launcher PROGRAM --core-full LIB --core-minimal LIB --out DIR
               [--second-launcher PROGRAM]

Each scenario gets a clean folder DIR/SCENARIO with a temporary HOME, the work folder
("--workDir"), "--tmpDir" and "--lockDir". The driver builds the served tree (make_releases.py),
then re-runs itself inside a private network namespace (../harness/netns_run.sh) in which the
compiled-in download host resolves to 127.0.0.1 and the harness CA is trusted; there it starts
test_server.py on port 443 and runs the program in a D-Bus session of its own and a private Xvfb.

Exit status: 0 passed, 1 failed (with the reason), 77 skipped (with the reason): no namespace can
be made here, or the program of this build has no update and launch road yet.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_releases  # noqa: E402
from e2e_world import (BOOTSTRAP_VERSION, HARNESS, HOST, RUN_TIMEOUT, SKIP, Failed, Scenario,  # noqa: E402
                       Skipped, check, kill_group, wait_until)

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
    lock = os.path.join(s.lock, "tundrellauncher.%d.pid.lock" % os.getuid())
    check(os.path.isfile(lock), "no lock file in the lock folder")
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


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items()
             if name.startswith("scenario_")}
OFFLINE = {"offline"}
SIGNED_IN = {"signed_in", "oversized_answer"}


def inner(args):
    s = Scenario(args)
    try:
        SCENARIOS[args.scenario](s)
    finally:
        s.stop_servers()
        for display in s.displays:
            display.stop()


def outer(args):
    root = os.path.join(args.out, args.scenario)
    if os.path.isdir(root):
        shutil.rmtree(root)
    Scenario(args).prepare()
    command = [os.path.join(HARNESS, "netns_run.sh"), "--host", HOST]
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
