#!/usr/bin/env python3
"""Builds the served tree of a stand-in update service, and the test_server.py script for it.

From input files it writes, below --out:
  tree/<channel>/v2/products/launcher/<id>/linux.json   the components releases manifest
  tree/<channel>/packages/<component>/<version>/package.json   one release package per release
  tree/files/<sha1>, tree/files/<sha1>.lzma              each file's content, raw and LZMA
                                                         (made by `xz --format=lzma`)
  script.json                                            test_server.py answers for every path
  plain_script.json                                      the same without the redirects below, for
                                                         a plain HTTP server on port 80
  releases.json                                          what was built (paths, hashes, sizes)

<id> is the SHA-1 of "launcher_linux_<channel>". Every address starts with --origin, the
compiled-in download endpoint, or the container address a build-information answer names; the
server answers by path (the query, such as an access query, is ignored), whatever the host.

Used as a module by the end-to-end driver (build(out, release_tree)) or from the command line:
  make_releases.py --out DIR --bootstrap FILE [--bootstrap-version 2.1.3]
                   --core FILE [--core-version 3.0.0] [--core-names core,core6533]
                   [--extra NAME=FILE]... [--empty NAME]... [--symlink NAME=TARGET]...
                   [--corrupt NAME=N]... [--missing-package COMPONENT]... [--delay NAME=SECONDS]...
                   [--redirect-http NAME]... [--stall-body NAME=BYTES]...
                   [--traversal] [--origin URL] [--channel NAME]

Faults (also "bad_lzma" {NAME: "longer"|"other"|"sha1"} in a release tree, see Tree.content): --corrupt answers the first N requests of each body of NAME with a damaged copy (same
size, one byte flipped; one byte more for an empty file); --missing-package leaves a component's
release package unserved (404); --delay holds each answer for NAME that long; --traversal adds
the entry "../outside.txt" to the core release; --redirect-http answers
NAME ("manifest", a component's release package, or a file entry) with a 302 to the same path
over plain http://; --stall-body sends the headers and the first BYTES of each body of NAME, then
holds the connection without a byte more; "discovery_padding" (a fault of build() only) pads the discovery
answer by that many bytes; --signed-in also serves service discovery and a
build-information answer that name the container CONTAINER_ORIGIN + "/" + channel and the access
query (the releases then lie in that container).
"""
import argparse
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
import urllib.parse

DEFAULT_ORIGIN = "https://download.tundrel.invalid"
# The signed-in road: service discovery names the build-information ("auth") service, whose answer
# names the update container and its access query.
DISCOVERY_HOST = "discovery.cardell.invalid"
DISCOVERY_PATH = "/api/v1.0/discovery/TundrelLite/builds/1.18.12"
AUTH_HOST = "auth.cardell.invalid"
BUILD_INFORMATION_PATH = "/api/v1/build/launcher"
CONTAINER_ORIGIN = "https://cdn.tundrel.invalid/c"
SERVICE_NAMES = ("voting", "auth", "dorrim_thessen", "dorrim_kesh", "dorrimpayments", "entitlements")
RELEASED = "2026-01-01T00:00:00Z"
# Bodies from this size on are kept in the TUNDREL_LZMA_CACHE folder.
CACHED_SIZE = 1 << 20


def sha1_of(data):
    return hashlib.sha1(data).hexdigest()


def manifest_id(product, platform, channel):
    return sha1_of("_".join((product, platform, channel)).encode())


def lzma_of(data):
    """The bytes of `xz --format=lzma` over data (the fastest preset: the programs are large).

    With TUNDREL_LZMA_CACHE naming a folder, large results are kept there by content: the
    scenarios of one build pack the same programs, each once, however many run at once."""
    cache = os.environ.get("TUNDREL_LZMA_CACHE")
    if not cache or len(data) < CACHED_SIZE:
        return xz_lzma(data)
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, sha1_of(data) + ".lzma")
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # one packs, the others wait for its result
        if not os.path.exists(path):
            with open(path + ".part", "wb") as target:
                target.write(xz_lzma(data))
            os.replace(path + ".part", path)
            forget_unused(cache)
        os.utime(path)
        with open(path, "rb") as source:
            return source.read()


def forget_unused(cache, days=2):
    """Removes the packed bodies no run has used for that many days (programs of older builds)."""
    oldest = time.time() - days * 86400
    for name in os.listdir(cache):
        if name.endswith(".lzma") and os.path.getmtime(os.path.join(cache, name)) < oldest:
            for stale in (name, name + ".lock"):
                try:
                    os.remove(os.path.join(cache, stale))
                except FileNotFoundError:
                    pass


def xz_lzma(data):
    done = subprocess.run(["xz", "--format=lzma", "-0", "-c"], input=data, stdout=subprocess.PIPE, check=True)
    return done.stdout


def damaged(data):
    if not data:
        return b"\0"
    middle = len(data) // 2
    return data[:middle] + bytes([data[middle] ^ 0xFF]) + data[middle + 1:]


class Tree:
    def __init__(self, out, origin, faults):
        self.out = os.path.abspath(out)
        self.origin = origin.rstrip("/")
        # A container address may carry a path ("https://cdn.example/c"): served paths begin with it.
        self.prefix = urllib.parse.urlsplit(self.origin).path
        self.faults = faults
        self.script = {}
        self.plain_script = {}
        self.files = {}

    def write(self, relative, data):
        path = os.path.join(self.out, "tree", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as target:
            target.write(data)
        return path

    def route(self, relative, path, data, entry_name=None, key=None):
        """Serves `path` (holding data) at the prefix + "/" + relative; returns its address. `key`
        (the entry name by default) names the answer for --redirect-http and --stall-body."""
        key = key or entry_name
        served = self.prefix + "/" + relative
        answer = {"file": path}
        delay = self.faults.get("delay", {}).get(entry_name)
        if delay:
            answer["delay"] = delay
        stall = self.faults.get("stall_body", {}).get(key)
        if stall is not None:
            answer["stall_after"] = int(stall)
        corrupt = int(self.faults.get("corrupt", {}).get(entry_name, 0))
        if corrupt > 0:
            bad = dict(answer, file=self.write("faults/" + relative.replace("/", "_") + ".damaged", damaged(data)))
            self.script[served] = [bad] * corrupt + [answer]
        else:
            self.script[served] = answer
        self.plain_script[served] = self.script[served]
        if key in self.faults.get("redirect_http", []):
            location = "http://" + urllib.parse.urlsplit(self.origin).hostname + served
            self.script[served] = {"status": 302, "headers": [["Location", location]]}
        return self.origin + "/" + relative

    def content(self, data, entry_name):
        """The "downloads" object of a file entry: raw and lzma, both served."""
        raw_sha1 = sha1_of(data)
        packed = lzma_of(data)
        # A body whose own SHA-1 the package lists, but which is not the listed content: it expands
        # past the raw size, decodes to other bytes, or the listed raw SHA-1 is wrong.
        form = self.faults.get("bad_lzma", {}).get(entry_name)
        if form == "longer":
            packed = lzma_of(data + b"more than the raw size\n")
        elif form == "other":
            packed = lzma_of(damaged(data))
        elif form == "sha1":
            raw_sha1 = sha1_of(data + b"not this content")
        packed_sha1 = sha1_of(packed)
        raw_relative = "files/" + raw_sha1
        lzma_relative = "files/" + packed_sha1 + ".lzma"
        raw_url = self.route(raw_relative, self.write(raw_relative, data), data, entry_name)
        lzma_url = self.route(lzma_relative, self.write(lzma_relative, packed), packed, entry_name)
        self.files[entry_name] = {"sha1": raw_sha1, "size": len(data), "lzma_sha1": packed_sha1,
                                  "lzma_size": len(packed), "raw_path": self.prefix + "/" + raw_relative,
                                  "lzma_path": self.prefix + "/" + lzma_relative}
        return {"lzma": {"sha1": packed_sha1, "size": len(packed), "url": lzma_url},
                "raw": {"sha1": raw_sha1, "size": len(data), "url": raw_url}}


def package_entry(tree, name, entry):
    """One PackageEntry of the release package document."""
    if entry.get("directory"):
        return {"downloads": {}, "target": None, "executable": False, "type": "Directory"}
    if "link" in entry:
        return {"downloads": {}, "target": entry["link"], "executable": False, "type": "Link"}
    if "file" in entry:
        with open(entry["file"], "rb") as source:
            data = source.read()
    else:
        data = entry.get("text", "").encode()
    return {"downloads": tree.content(data, name), "target": None,
            "executable": bool(entry.get("executable", False)), "type": "File"}


def serve_build_information(tree, channel, access_query, padding=0):
    """Discovery and build-information answers that send a signed-in client to this tree; the
    discovery answer padded by that many bytes (a member "padding")."""
    json_headers = [["Content-Type", "application/json"]]
    services = {name: {"prod": {"serviceUri": "https://" + AUTH_HOST}, "stage": {"serviceUri": "https://" + AUTH_HOST}}
                for name in SERVICE_NAMES}
    discovery = {"result": {"serviceEnvironments": services}}
    if padding:
        discovery["padding"] = "x" * padding
    tree.script[DISCOVERY_PATH] = {"headers": json_headers, "body": json.dumps(discovery)}
    answer = {"buildName": channel, "downloadUrl": tree.origin + "/" + channel, "sas": access_query}
    tree.script[BUILD_INFORMATION_PATH] = {"headers": json_headers, "body": json.dumps({"result": answer})}


def build(out, release_tree):
    """Writes the served tree for release_tree (see the module text) and returns what was built."""
    channel = release_tree.get("channel", "release")
    faults = release_tree.get("faults", {})
    tree = Tree(out, release_tree.get("origin", DEFAULT_ORIGIN), faults)
    if os.path.isdir(os.path.join(tree.out, "tree")):
        shutil.rmtree(os.path.join(tree.out, "tree"))
    missing = set(faults.get("missing_package", []))
    releases = {}
    packages = {}
    for component, release in release_tree["releases"].items():
        document = {"files": {name: package_entry(tree, name, entry)
                              for name, entry in sorted(release["entries"].items())}}
        text = json.dumps(document, indent=2, sort_keys=True).encode()
        relative = "%s/packages/%s/%s/package.json" % (channel, component, release["version"])
        path = tree.write(relative, text)
        if component in missing:
            address = tree.origin + "/" + relative
        else:
            address = tree.route(relative, path, text, key=component)
        packages[component] = tree.prefix + "/" + relative
        record = {"availability": {"group": 0, "progress": 0},
                  "manifest": {"sha1": sha1_of(text), "size": len(text), "url": address},
                  "version": {"name": release["version"], "released": RELEASED}}
        for name in release.get("names", [component]):
            releases[name] = record
    manifest = json.dumps(releases, indent=2, sort_keys=True).encode()
    manifest_relative = "%s/v2/products/launcher/%s/linux.json" % (channel, manifest_id("launcher", "linux", channel))
    tree.route(manifest_relative, tree.write(manifest_relative, manifest), manifest, key="manifest")
    if release_tree.get("access_query"):
        serve_build_information(tree, channel, release_tree["access_query"], int(faults.get("discovery_padding", 0)))
    script_path = os.path.join(tree.out, "script.json")
    with open(script_path, "w") as target:
        json.dump(tree.script, target, indent=2, sort_keys=True)
    plain_script_path = os.path.join(tree.out, "plain_script.json")
    with open(plain_script_path, "w") as target:
        json.dump(tree.plain_script, target, indent=2, sort_keys=True)
    built = {"script": script_path, "plain_script": plain_script_path, "manifest_path": tree.prefix + "/" + manifest_relative, "packages": packages,
             "files": tree.files, "origin": tree.origin, "channel": channel}
    with open(os.path.join(tree.out, "releases.json"), "w") as target:
        json.dump(built, target, indent=2, sort_keys=True)
    return built


def standard_release_tree(bootstrap, bootstrap_version, core, core_version, core_names=("core", "core6533")):
    """The two components: "tundrel-launcher" (executable) and "liblauncher.so"."""
    return {"releases": {
        "bootstrap": {"version": bootstrap_version,
                      "entries": {"tundrel-launcher": {"file": bootstrap, "executable": True}}},
        "core": {"version": core_version, "names": list(core_names),
                 "entries": {"liblauncher.so": {"file": core}}}}}


def pairs(values, convert=str):
    out = {}
    for value in values:
        name, _, rest = value.partition("=")
        out[name] = convert(rest)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--origin", default=DEFAULT_ORIGIN)
    parser.add_argument("--channel", default="release")
    parser.add_argument("--bootstrap", required=True)
    parser.add_argument("--bootstrap-version", default="2.1.3")
    parser.add_argument("--core", required=True)
    parser.add_argument("--core-version", default="3.0.0")
    parser.add_argument("--core-names", default="core,core6533")
    parser.add_argument("--extra", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--empty", action="append", default=[], metavar="NAME")
    parser.add_argument("--symlink", action="append", default=[], metavar="NAME=TARGET")
    parser.add_argument("--corrupt", action="append", default=[], metavar="NAME=N")
    parser.add_argument("--missing-package", action="append", default=[], metavar="COMPONENT")
    parser.add_argument("--delay", action="append", default=[], metavar="NAME=SECONDS")
    parser.add_argument("--redirect-http", action="append", default=[], metavar="NAME")
    parser.add_argument("--stall-body", action="append", default=[], metavar="NAME=BYTES")
    parser.add_argument("--traversal", action="store_true")
    parser.add_argument("--signed-in", metavar="ACCESS_QUERY",
                        help="serve discovery and build information naming the container " + CONTAINER_ORIGIN +
                             " with this access query (overrides --origin)")
    args = parser.parse_args()

    release_tree = standard_release_tree(args.bootstrap, args.bootstrap_version, args.core, args.core_version,
                                         args.core_names.split(","))
    release_tree["origin"] = CONTAINER_ORIGIN if args.signed_in else args.origin
    release_tree["access_query"] = args.signed_in
    release_tree["channel"] = args.channel
    core = release_tree["releases"]["core"]["entries"]
    core.update({name: {"file": source} for name, source in pairs(args.extra).items()})
    core.update({name: {"text": ""} for name in args.empty})
    core.update({name: {"link": target} for name, target in pairs(args.symlink).items()})
    if args.traversal:
        core["../outside.txt"] = {"text": "outside\n"}
    release_tree["faults"] = {"corrupt": pairs(args.corrupt, int), "missing_package": args.missing_package,
                      "delay": pairs(args.delay, float), "redirect_http": args.redirect_http,
                      "stall_body": pairs(args.stall_body, int)}
    built = build(args.out, release_tree)
    print(json.dumps(built, indent=2, sort_keys=True))


if __name__ == "__main__":
    sys.exit(main())
