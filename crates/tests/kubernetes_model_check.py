#!/usr/bin/env python3
"""Checks the emitted Kubernetes objects against the Kubernetes API's own object model.

The CustomResourceDefinitions of both resources and a bouncer's Service and Deployment (with and
without listeners, TLS and a custom image) must use only keys that the python3-kubernetes model
classes know (their attribute_map), with values of the types their openapi_types name, all the
way down; schema nodes are checked as V1JSONSchemaProps, items and additionalProperties too.
Each object is also deserialised by the client itself, which refuses missing required fields,
and checked against the API server's own validation rules that need no cluster: names (DNS-1035
for a Service, DNS-1123 for a Deployment and namespaces), owner references (name and uid given),
Service ports (present for a ClusterIP Service, unique names and port/protocol pairs) and
container ports (IANA service names, unique). A bouncer whose objects the API server would refuse
must be refused by the tool instead (exit 1, the reason on stderr).

usage: kubernetes_model_check.py CRATES_TOOL
"""
import json
import re
import subprocess
import sys

try:
    import kubernetes.client as k8s
except ImportError:
    sys.exit("python3-kubernetes is not installed (scripts/install-deps.sh installs it)")

PRIMITIVES = {
    "str": lambda v: isinstance(v, str),
    "int": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "float": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "bool": lambda v: isinstance(v, bool),
    "datetime": lambda v: isinstance(v, str),
    "date": lambda v: isinstance(v, str),
    "object": lambda v: True,
}
# Fields the model types as 'object' that hold a nested schema.
SCHEMA_VALUED = {("V1JSONSchemaProps", "items"), ("V1JSONSchemaProps", "additional_properties")}


def check(value, type_name, where, problems):
    if type_name in PRIMITIVES:
        if not PRIMITIVES[type_name](value):
            problems.append(f"{where}: {value!r} is not {type_name}")
        return
    m = re.fullmatch(r"list\[(.+)\]", type_name)
    if m:
        if not isinstance(value, list):
            problems.append(f"{where}: not a list")
            return
        for i, item in enumerate(value):
            check(item, m.group(1), f"{where}[{i}]", problems)
        return
    m = re.fullmatch(r"dict\(str, (.+)\)", type_name)
    if m:
        if not isinstance(value, dict):
            problems.append(f"{where}: not a map")
            return
        for key, item in value.items():
            check(item, m.group(1), f"{where}{{{key}}}", problems)
        return
    model = getattr(k8s, type_name)
    if not isinstance(value, dict):
        problems.append(f"{where}: {type_name} must be an object")
        return
    attribute_of = {json_key: attr for attr, json_key in model.attribute_map.items()}
    for key, item in value.items():
        attr = attribute_of.get(key)
        if attr is None:
            problems.append(f"{where}.{key}: not a field of {type_name}")
            continue
        field_type = model.openapi_types[attr]
        if (type_name, attr) in SCHEMA_VALUED and isinstance(item, dict):
            field_type = "V1JSONSchemaProps"
        check(item, field_type, f"{where}.{key}", problems)


class Response:
    def __init__(self, obj):
        self.data = json.dumps(obj)


def deserialise(obj, type_name, problems, where):
    try:
        k8s.ApiClient().deserialize(Response(obj), type_name)
    except (ValueError, TypeError) as e:
        problems.append(f"{where}: the client refuses it: {e}")


def run(tool, *args, stdin=None):
    """The tool's JSON output, or None when it refuses to build the object (exit 1)."""
    done = subprocess.run([tool, *args], input=stdin, capture_output=True, text=True)
    if done.returncode == 1 and done.stderr.strip():
        return None
    if done.returncode != 0:
        raise RuntimeError(f"{tool} {' '.join(args)}: exit {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def bouncer(listeners, tls, metadata=None):
    spec = {"hostname": "irc.example", "listeners": listeners}
    if tls:
        spec["tls"] = {"issuer_ref": {"name": "le", "kind": "ClusterIssuer"}, "dns_names": ["irc.example"]}
        spec["resources"] = {"requests": {"memory": "64Mi"}, "limits": {"cpu": "1", "memory": "128Mi"}}
    if metadata is None:
        metadata = {"name": "test-bouncer", "namespace": "chat", "uid": "9c1f"}
    return json.dumps({"metadata": metadata, "spec": spec})


DNS1123_LABEL = re.compile(r"[a-z0-9]([-a-z0-9]*[a-z0-9])?")
DNS1035_LABEL = re.compile(r"[a-z]([-a-z0-9]*[a-z0-9])?")
DNS1123_SUBDOMAIN = re.compile(r"[a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*")


def label(pattern, text):
    return isinstance(text, str) and len(text) <= 63 and pattern.fullmatch(text) is not None


def iana_service_name(text):
    return (len(text) <= 15 and re.fullmatch(r"[-a-z0-9]+", text) is not None and re.search(r"[a-z]", text)
            is not None and not text.startswith("-") and not text.endswith("-") and "--" not in text)


def check_metadata(meta, name_ok, problems, where):
    if not name_ok(meta.get("name")):
        problems.append(f"{where}: metadata.name {meta.get('name')!r} is invalid")
    if "namespace" in meta and not label(DNS1123_LABEL, meta["namespace"]):
        problems.append(f"{where}: metadata.namespace {meta['namespace']!r} is not a DNS-1123 label")
    for i, ref in enumerate(meta.get("ownerReferences", [])):
        for key in ("apiVersion", "kind", "name", "uid"):
            if not ref.get(key):
                problems.append(f"{where}: metadata.ownerReferences[{i}].{key}: Required value")


def check_service(service, problems, where):
    check_metadata(service["metadata"], lambda n: label(DNS1035_LABEL, n), problems, where)
    spec = service["spec"]
    ports = spec.get("ports", [])
    if spec.get("type", "ClusterIP") != "ExternalName" and not ports:
        problems.append(f"{where}: spec.ports: Required value")
    names = [p.get("name", "") for p in ports]
    if len(ports) > 1 and not all(names):
        problems.append(f"{where}: spec.ports[].name: Required value with more than one port")
    if len(set(names)) != len(names) or not all(label(DNS1123_LABEL, n) for n in names if n):
        problems.append(f"{where}: port names must be unique DNS-1123 labels: {names}")
    pairs = [(p["port"], p.get("protocol", "TCP")) for p in ports]
    if len(set(pairs)) != len(pairs):
        problems.append(f"{where}: spec.ports: Duplicate value: {pairs}")
    for p in ports:
        if not 1 <= p["port"] <= 65535:
            problems.append(f"{where}: port {p['port']} out of range")


def check_deployment(deployment, problems, where):
    check_metadata(deployment["metadata"],
                   lambda n: isinstance(n, str) and len(n) <= 253 and DNS1123_SUBDOMAIN.fullmatch(n), problems, where)
    spec = deployment["spec"]
    labels = spec["template"]["metadata"]["labels"]
    if any(labels.get(k) != v for k, v in spec["selector"]["matchLabels"].items()):
        problems.append(f"{where}: the selector does not select the pod template")
    pod = spec["template"]["spec"]
    volumes = {v["name"] for v in pod["volumes"]}
    for container in pod["containers"]:
        names = [p["name"] for p in container.get("ports", []) if "name" in p]
        if len(set(names)) != len(names) or not all(iana_service_name(n) for n in names):
            problems.append(f"{where}: container port names must be unique IANA service names: {names}")
        for mount in container.get("volumeMounts", []):
            if mount["name"] not in volumes:
                problems.append(f"{where}: mount {mount['name']} has no volume")


def check_built(tool, args, doc, type_name, check_rules, expect_built, problems, where):
    """Builds one object of a bouncer and checks it; 1 when it was built, 0 when refused."""
    obj = run(tool, *args, stdin=doc)
    if (obj is not None) != expect_built:
        problems.append(f"{where}: {'refused' if obj is None else 'built'}")
    if obj is None:
        return 0
    check(obj, type_name, where, problems)
    deserialise(obj, type_name, problems, where)
    check_rules(obj, problems, where)
    return 1


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    problems = []
    checked = 0
    for which in ("bouncer", "minio"):
        crd = run(tool, "crd", which)
        check(crd, "V1CustomResourceDefinition", f"crd {which}", problems)
        deserialise(crd, "V1CustomResourceDefinition", problems, f"crd {which}")
        checked += 1

    two = [{"address": "ircs://0.0.0.0:6697", "tls": True}, {"address": ":6667"}]
    one_port = [{"address": "ircs://0.0.0.0:6697", "tls": True}, {"address": "ircs://[::]:6697", "tls": True}]
    # (where, listeners, metadata, the service is built, the deployment is built)
    cases = [("two listeners", two, None, True, True),
             ("two listeners on one port", one_port, None, True, True),
             ("no listeners", [], None, False, True),
             ("owner without uid", two, {"name": "test-bouncer", "namespace": "chat"}, False, False),
             ("owner without name", two, {"namespace": "chat", "uid": "9c1f"}, False, False),
             ("owner named irc.example", two, {"name": "irc.example", "uid": "9c1f"}, False, False)]
    for case, listeners, metadata, service_built, deployment_built in cases:
        for tls in (False, True):
            doc = bouncer(listeners, tls, metadata)
            where = f"{case}, tls {tls}"
            checked += check_built(tool, ("service",), doc, "V1Service", check_service, service_built,
                                   problems, f"service ({where})")
            for image in ((), ("registry.example/soju:2",)):
                checked += check_built(tool, ("deployment", *image), doc, "V1Deployment", check_deployment,
                                       deployment_built, problems, f"deployment ({where})")
    for p in problems:
        print(p)
    if problems:
        sys.exit(f"{len(problems)} problem(s)")
    print(f"{checked} objects match the Kubernetes object model")


if __name__ == "__main__":
    main()
