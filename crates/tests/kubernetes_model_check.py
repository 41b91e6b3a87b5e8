#!/usr/bin/env python3
"""Checks the emitted Kubernetes objects against the Kubernetes API's own object model.

The CustomResourceDefinitions of both resources and a bouncer's Service and Deployment (with and
without listeners, TLS and a custom image) must use only keys that the python3-kubernetes model
classes know (their attribute_map), with values of the types their openapi_types name, all the
way down; schema nodes are checked as V1JSONSchemaProps, items and additionalProperties too.
Each object is also deserialised by the client itself, which refuses missing required fields.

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
    return json.loads(subprocess.run([tool, *args], input=stdin, check=True, capture_output=True, text=True).stdout)


def bouncer(listeners, tls):
    spec = {"hostname": "irc.example", "listeners": listeners}
    if tls:
        spec["tls"] = {"issuer_ref": {"name": "le", "kind": "ClusterIssuer"}, "dns_names": ["irc.example"]}
        spec["resources"] = {"requests": {"memory": "64Mi"}, "limits": {"cpu": "1", "memory": "128Mi"}}
    return json.dumps({"metadata": {"name": "test-bouncer", "namespace": "chat", "uid": "9c1f"}, "spec": spec})


def check_service(service, problems, where):
    ports = service["spec"].get("ports", [])
    names = [p["name"] for p in ports]
    if len(set(names)) != len(names) or not all(re.fullmatch(r"[a-z0-9]([-a-z0-9]*[a-z0-9])?", n) and len(n) <= 15
                                                 for n in names):
        problems.append(f"{where}: port names must be unique IANA service names: {names}")
    for p in ports:
        if not 1 <= p["port"] <= 65535:
            problems.append(f"{where}: port {p['port']} out of range")


def check_deployment(deployment, problems, where):
    spec = deployment["spec"]
    labels = spec["template"]["metadata"]["labels"]
    if any(labels.get(k) != v for k, v in spec["selector"]["matchLabels"].items()):
        problems.append(f"{where}: the selector does not select the pod template")
    pod = spec["template"]["spec"]
    volumes = {v["name"] for v in pod["volumes"]}
    for container in pod["containers"]:
        for mount in container.get("volumeMounts", []):
            if mount["name"] not in volumes:
                problems.append(f"{where}: mount {mount['name']} has no volume")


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

    listener_sets = [[{"address": "ircs://0.0.0.0:6697", "tls": True}, {"address": ":6667"}], []]
    for listeners in listener_sets:
        for tls in (False, True):
            doc = bouncer(listeners, tls)
            where = f"{len(listeners)} listeners, tls {tls}"
            service = run(tool, "service", stdin=doc)
            check(service, "V1Service", f"service ({where})", problems)
            deserialise(service, "V1Service", problems, f"service ({where})")
            check_service(service, problems, f"service ({where})")
            for image in ((), ("registry.example/soju:2",)):
                deployment = run(tool, "deployment", *image, stdin=doc)
                check(deployment, "V1Deployment", f"deployment ({where})", problems)
                deserialise(deployment, "V1Deployment", problems, f"deployment ({where})")
                check_deployment(deployment, problems, f"deployment ({where})")
                checked += 2
    for p in problems:
        print(p)
    if problems:
        sys.exit(f"{len(problems)} problem(s)")
    print(f"{checked} objects match the Kubernetes object model")


if __name__ == "__main__":
    main()
