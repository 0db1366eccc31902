"""Holds a JSON value to a schema written in the small part of JSON Schema that
judge/routine_check/report.schema.json uses: type, enum, properties, required,
additionalProperties, items and minimum ($comment is ignored). A schema that
uses any other keyword is an error of its own, so that a schema cannot grow
past what this module checks without saying so.

    errors(schema, value) -> list of the faults found, empty when it holds

It needs nothing but the standard library and imports nothing of the
project's, so that any tool (the judge's tests, the class grader) can use it
as it is.
"""
from __future__ import annotations

import math
from typing import Any

KNOWN = frozenset({"$comment", "type", "enum", "properties", "required",
                   "additionalProperties", "items", "minimum"})

TYPES = ("object", "array", "string", "integer", "number", "boolean", "null")


def _is(kind: str, value: object) -> bool:
    """Whether VALUE, as json.loads gives it, is of JSON Schema type KIND.
    true and false are booleans only; 2.0 is an integer, as JSON Schema has
    it; NaN and the infinities, which JSON cannot hold, are no number."""
    if kind == "null":
        return value is None
    if kind == "boolean":
        return isinstance(value, bool)
    if isinstance(value, bool):
        return False
    if kind == "integer":
        return isinstance(value, int) or (isinstance(value, float) and value.is_integer())
    if kind == "number":
        return isinstance(value, int) or (isinstance(value, float) and math.isfinite(value))
    if kind == "string":
        return isinstance(value, str)
    if kind == "array":
        return isinstance(value, list)
    return isinstance(value, dict)


def _where(path: str) -> str:
    """PATH as a fault names it: the whole value when empty."""
    return path or "the value"


def _json_type(value: object) -> str:
    """The JSON Schema type of VALUE, for a fault's words."""
    return next((k for k in TYPES if k != "integer" and _is(k, value)), type(value).__name__)


def _type_errors(schema: dict[str, Any], value: object, path: str) -> list[str]:
    """The fault of VALUE at PATH against SCHEMA's type (one name or a list of
    them), if it is of none of them."""
    kinds = schema["type"]
    kinds = [kinds] if isinstance(kinds, str) else list(kinds)
    if any(_is(k, value) for k in kinds):
        return []
    return [f"{_where(path)}: {_json_type(value)} where {' or '.join(kinds)} is wanted"]


def _object_errors(schema: dict[str, Any], value: dict[str, Any], path: str) -> list[str]:
    """The faults of the object VALUE at PATH against SCHEMA's required,
    properties and additionalProperties (absent: anything goes)."""
    out: list[str] = []
    props: dict[str, Any] = schema.get("properties", {})
    for name in schema.get("required", []):
        if name not in value:
            out.append(f"{_where(path)}: lacks {name!r}")
    extra = schema.get("additionalProperties", True)
    for name, item in value.items():
        where = f"{path}.{name}" if path else name
        if name in props:
            out += _value_faults(props[name], item, where)
        elif extra is False:
            out.append(f"{_where(path)}: {name!r} is not one of its properties")
        elif isinstance(extra, dict):
            out += _value_faults(extra, item, where)
    return out


def errors(schema: dict[str, Any], value: object) -> list[str]:
    """The faults of VALUE (as json.loads gives it) against SCHEMA, each as one
    line that names where it is ("criteria[2].status"); empty when VALUE holds
    to SCHEMA. A keyword outside the subset anywhere in SCHEMA, or a type that
    JSON Schema does not have, is a fault of the schema, reported alone."""
    return _schema_faults(schema, "") or _value_faults(schema, value, "")


def _schema_faults(schema: object, path: str) -> list[str]:
    """What in SCHEMA (found at PATH) is outside the subset."""
    where = f"schema at {_where(path)}"
    if not isinstance(schema, dict):
        return [f"{where}: not an object"]
    unknown = sorted(set(schema) - KNOWN)
    if unknown:
        return [f"{where}: keyword {unknown[0]!r} is not checked here"]
    kinds = schema.get("type", [])
    kinds = [kinds] if isinstance(kinds, str) else kinds
    out = [f"{where}: unknown type {k!r}" for k in kinds if k not in TYPES]
    for name, sub in schema.get("properties", {}).items():
        out += _schema_faults(sub, f"{path}.{name}" if path else name)
    if "items" in schema:
        out += _schema_faults(schema["items"], f"{path}[]")
    if isinstance(schema.get("additionalProperties"), dict):
        out += _schema_faults(schema["additionalProperties"], f"{path}.*")
    return out


def _value_faults(schema: dict[str, Any], value: object, path: str) -> list[str]:
    """The faults of VALUE at PATH against SCHEMA, which is known to be within
    the subset. A value of the wrong type, or outside the enum, has that one
    fault only: the other keywords would say nothing more of use."""
    if "type" in schema:
        out = _type_errors(schema, value, path)
        if out:
            return out
    if "enum" in schema and not any(_same(value, v) for v in schema["enum"]):
        return [f"{_where(path)}: {value!r} is not one of {schema['enum']!r}"]
    out = []
    if isinstance(value, dict):
        out += _object_errors(schema, value, path)
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            out += _value_faults(schema["items"], item, f"{path}[{i}]")
    if "minimum" in schema and _is("number", value) and value < schema["minimum"]:
        out.append(f"{_where(path)}: {value!r} is below {schema['minimum']!r}")
    return out


def _same(a: object, b: object) -> bool:
    """JSON equality: 1 == 1.0, but true is not 1."""
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    return a == b
