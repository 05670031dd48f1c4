#!/usr/bin/env python3
"""Checks a JSON document against a JSON Schema, for the keywords the
project's schemas use: type (one or a list), properties, required,
additionalProperties false, items, enum, minimum, minItems and local $ref.
Any other keyword in the schema is an error, so that a schema never claims a
check that is not made.

Usage: check_json_schema.py SCHEMA DOCUMENT   (exit 0: valid; 1: not)"""
import json
import sys

KNOWN = {"$schema", "title", "description", "type", "properties", "required",
         "additionalProperties", "items", "enum", "minimum", "minItems", "$ref", "$defs"}
TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def resolve(root, ref):
    if not ref.startswith("#/"):
        raise ValueError("only local references: " + ref)
    node = root
    for part in ref[2:].split("/"):
        node = node[part]
    return node


def check(root, schema, value, where, errors):
    unknown = set(schema) - KNOWN
    if unknown:
        raise ValueError("unsupported schema keywords at %s: %s" % (where, sorted(unknown)))
    if "$ref" in schema:
        check(root, resolve(root, schema["$ref"]), value, where, errors)
    if "type" in schema:
        types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[t](value) for t in types):
            errors.append("%s: %r is not of type %s" % (where, value, types))
            return
    if "enum" in schema and value not in schema["enum"]:
        errors.append("%s: %r is not one of %s" % (where, value, schema["enum"]))
    if "minimum" in schema and isinstance(value, int) and value < schema["minimum"]:
        errors.append("%s: %r is below %s" % (where, value, schema["minimum"]))
    if isinstance(value, dict):
        props = schema.get("properties", {})
        for key in schema.get("required", []):
            if key not in value:
                errors.append("%s: %r is missing" % (where, key))
        for key, item in value.items():
            if key in props:
                check(root, props[key], item, where + "." + key, errors)
            elif schema.get("additionalProperties", True) is False:
                errors.append("%s: %r is not allowed" % (where, key))
    if isinstance(value, list):
        if "minItems" in schema and len(value) < schema["minItems"]:
            errors.append("%s: fewer than %d items" % (where, schema["minItems"]))
        if "items" in schema:
            for i, item in enumerate(value):
                check(root, schema["items"], item, "%s[%d]" % (where, i), errors)


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    document = json.load(open(sys.argv[2], encoding="utf-8"))
    errors = []
    check(schema, schema, document, "$", errors)
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
