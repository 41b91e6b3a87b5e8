#!/usr/bin/env python3
"""Differential check of the generated CRD schemas against the readers.

For every document of a corpus (valid documents and systematic single mutations of them), the
reader's verdict (crates-tool read) must equal a JSON-schema validator's verdict on the
generated openAPIV3Schema, with Kubernetes' "nullable" turned into a type union.

Object documents only. Left out, because JSON schema cannot express them: the array form of a
record (the schema says object), repeated keys (a parsed document has none), and mutations
inside "metadata" (the API server validates its own ObjectMeta; a CRD schema may not describe it).

usage: schema_differential.py CRATES_TOOL
"""
import copy
import json
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("python3-jsonschema is not installed (scripts/install-deps.sh installs it)")

INT64_MAX = 2**63 - 1
REPLACEMENTS = [None, True, False, 0, -1, 7, INT64_MAX, -INT64_MAX - 1, INT64_MAX + 1, -INT64_MAX - 2,
                1.0, 1.5, -0.5, "", "text", [], ["text"], [1], {}, {"unknown": 1}]

BOUNCER_DOCS = [
    {"metadata": {"name": "b"}, "spec": {"hostname": "irc.example"}},
    {"apiVersion": "irc.tundrel.example/v1alpha1", "kind": "SojuBouncer",
     "metadata": {"name": "b", "namespace": "chat", "uid": "1", "labels": {"a": "b"}},
     "spec": {"hostname": "irc.example", "hostname_cloak": "cloak", "title": "Title",
              "listeners": [{"address": "ircs://:6697", "tls": True, "websocket": False},
                            {"address": ":6667"}],
              "tls": {"issuer_ref": {"name": "le", "kind": "ClusterIssuer"}, "dns_names": ["irc.example"]},
              "route": {"host": "chat.example"},
              "resources": {"requests": {"memory": "64Mi", "cpu": "100m"}, "limits": {"memory": "1Gi"}},
              "auth": {"oauth2_url": "https://auth.example", "secret_ref": "s"}},
     "status": {"conditions": [{"type": "Ready", "status": "True", "reason": "Up", "message": "ok",
                                "last_transition_time": "2024-01-01T00:00:00Z"}],
                "observed_generation": 3}},
    {"metadata": {}, "spec": {"hostname": "h", "listeners": []},
     "status": {"conditions": [], "observed_generation": None}},
    {"metadata": {}, "spec": {"hostname": "h", "tls": None, "route": None, "resources": {}, "auth": None},
     "status": None},
    # TLS with an issuer lacking "kind": refused by both.
    {"metadata": {}, "spec": {"hostname": "h", "tls": {"issuer_ref": {"name": "le"}, "dns_names": []}}},
]

MINIO_DOCS = [
    {"metadata": {"name": "m"}, "spec": {"credentials_secret": "creds"}},
    {"apiVersion": "infra.tundrel.example/v1alpha1", "kind": "MinioInstance", "metadata": {"name": "m"},
     "spec": {"storage_size": "1Ti", "storage_class_name": "fast", "credentials_secret": "creds",
              "resources": {"requests": {"cpu": "1"}, "limits": {"memory": "2Gi", "cpu": None}}},
     "status": {"conditions": [{"type": "Ready", "status": "False", "reason": "r", "message": "m",
                                "last_transition_time": "t"}], "observed_generation": 0}},
    {"metadata": {}, "spec": {"storage_size": "", "credentials_secret": ""}, "status": {}},
]


def nullable_to_union(node):
    """A JSON-schema copy of a Kubernetes structural schema: nullable -> ["type", "null"]."""
    if isinstance(node, list):
        return [nullable_to_union(n) for n in node]
    if not isinstance(node, dict):
        return node
    out = {}
    for key, value in node.items():
        if key == "nullable":
            continue
        if key in ("default", "example", "enum"):
            out[key] = value
        elif key == "properties":
            out[key] = {k: nullable_to_union(v) for k, v in value.items()}
        else:
            out[key] = nullable_to_union(value)
    if node.get("nullable"):
        out["type"] = [node["type"], "null"]
    return out


def schema_at(schema, path):
    """The schema node that describes the value at `path`, or None outside the schema."""
    node = schema
    for step in path:
        if node is None:
            return None
        if isinstance(step, int):
            node = node.get("items")
        else:
            node = node.get("properties", {}).get(step)
    return node


def places(value, path=()):
    """Every place in a document, with its value."""
    yield path, value
    if isinstance(value, dict):
        for key, child in value.items():
            yield from places(child, path + (key,))
    elif isinstance(value, list):
        for i, child in enumerate(value):
            yield from places(child, path + (i,))


def replaced(doc, path, value):
    out = copy.deepcopy(doc)
    node = out
    for step in path[:-1]:
        node = node[step]
    node[path[-1]] = value
    return out


def removed(doc, path):
    out = copy.deepcopy(doc)
    node = out
    for step in path[:-1]:
        node = node[step]
    del node[path[-1]]
    return out


def mutations(doc, schema):
    yield doc
    for path, value in places(doc):
        if not path or path[0] == "metadata" and len(path) > 1:
            continue
        node = schema_at(schema, path)
        is_record = node is not None and "properties" in node
        if isinstance(path[-1], str):
            yield removed(doc, path)
        for replacement in REPLACEMENTS:
            if is_record and isinstance(replacement, list):
                continue  # the array form of a record
            yield replaced(doc, path, replacement)
        if is_record and isinstance(value, dict):
            yield replaced(doc, path, dict(value, extraKey={"any": [1, None]}))
            for key, sub in node["properties"].items():
                if key not in value and "default" in sub:
                    yield replaced(doc, path, dict(value, **{key: sub["default"]}))


def crd_schema(tool, which):
    crd = json.loads(subprocess.run([tool, "crd", which], check=True, capture_output=True, text=True).stdout)
    return crd["spec"]["versions"][0]["schema"]["openAPIV3Schema"]


def read_verdicts(tool, which, docs):
    lines = "".join(json.dumps(d) + "\n" for d in docs)
    out = subprocess.run([tool, "read", which], input=lines, check=True, capture_output=True, text=True).stdout
    verdicts = out.splitlines()
    if len(verdicts) != len(docs):
        sys.exit(f"crates-tool answered {len(verdicts)} lines for {len(docs)} documents")
    return verdicts


def check_defaults(schema, validator_class, where):
    """Each announced default validates against its own property schema (the API server demands it)."""
    failures = 0
    for path, node in places(schema):
        if isinstance(node, dict) and "default" in node and "type" in node:
            prop = nullable_to_union(node)
            if not validator_class(prop).is_valid(node["default"]):
                print(f"{where}: default {node['default']!r} at {path} does not validate")
                failures += 1
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    validator_class = jsonschema.Draft4Validator  # OpenAPI v3 schemas: integers exclude 1.0
    failures = 0
    for which, bases in (("bouncer", BOUNCER_DOCS), ("minio", MINIO_DOCS)):
        schema = crd_schema(tool, which)
        validator = validator_class(nullable_to_union(schema))
        validator_class.check_schema(nullable_to_union(schema))
        failures += check_defaults(schema, validator_class, which)

        corpus, seen = [], set()
        for base in bases:
            for doc in mutations(base, schema):
                key = json.dumps(doc, sort_keys=True)
                if key not in seen:
                    seen.add(key)
                    corpus.append(doc)
        verdicts = read_verdicts(tool, which, corpus)
        accepted = 0
        for doc, verdict in zip(corpus, verdicts):
            reader_ok = verdict == "ok"
            schema_ok = validator.is_valid(doc)
            accepted += reader_ok
            if reader_ok != schema_ok:
                failures += 1
                print(f"{which}: reader {'accepts' if reader_ok else 'refuses'} ({verdict}), "
                      f"schema {'accepts' if schema_ok else 'refuses'}: {json.dumps(doc)}")
        print(f"{which}: {len(corpus)} documents, {accepted} accepted by both, the rest refused by both"
              if not failures else f"{which}: {len(corpus)} documents checked")
        if accepted == 0 or accepted == len(corpus):
            print(f"{which}: the corpus must hold accepted and refused documents")
            failures += 1
    if failures:
        sys.exit(f"{failures} disagreement(s)")


if __name__ == "__main__":
    main()
