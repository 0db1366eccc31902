# Holding a JSON value to a JSON Schema of the small kind the judge's report
# schema is written in: type, enum, properties, required,
# additionalProperties (false), items, minimum. A keyword outside that set is
# an error of the schema, said as such, so that a schema that asks for more
# than this checks is never taken for one that passed.
from __future__ import annotations

from typing import Any

KNOWN = {"$comment", "$schema", "type", "enum", "properties", "required", "additionalProperties",
         "items", "minimum"}

_TYPES: dict[str, Any] = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def errors(schema: dict, value: object) -> list[str]:
    """Contract: every way VALUE breaks SCHEMA, each as 'WHERE: what', WHERE a
    JSON path from '$'; [] when it holds."""
    out: list[str] = []
    _check(schema, value, "$", out)
    return out


def _check(schema: Any, value: Any, where: str, out: list[str]) -> None:
    """Contract: appends to OUT what VALUE (at WHERE) breaks of SCHEMA."""
    if not isinstance(schema, dict):
        out.append(f"{where}: the schema here is not an object")
        return
    unknown = sorted(set(schema) - KNOWN)
    if unknown:
        out.append(f"{where}: the schema uses {', '.join(unknown)}, which this check does not know")
        return
    if not _type_ok(schema, value, where, out):
        return
    if "enum" in schema and value not in schema["enum"]:
        out.append(f"{where}: {_short(value)} is not one of {schema['enum']}")
    _minimum(schema, value, where, out)
    if isinstance(value, dict):
        _object(schema, value, where, out)
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            _check(schema["items"], item, f"{where}[{i}]", out)


def _type_ok(schema: dict, value: Any, where: str, out: list[str]) -> bool:
    """Contract: whether VALUE is of one of SCHEMA's types (any when none is
    named); appends the breach to OUT when not."""
    if "type" not in schema:
        return True
    names = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
    if any(_TYPES.get(n, lambda v: False)(value) for n in names):
        return True
    out.append(f"{where}: {_short(value)} is not of type {' or '.join(map(str, names))}")
    return False


def _minimum(schema: dict, value: Any, where: str, out: list[str]) -> None:
    """Contract: appends to OUT when VALUE is a number below SCHEMA's minimum."""
    if "minimum" in schema and _TYPES["number"](value) and value < schema["minimum"]:
        out.append(f"{where}: {value} is below the minimum {schema['minimum']}")


def _object(schema: dict, value: dict, where: str, out: list[str]) -> None:
    """Contract: appends to OUT the missing, unexpected and broken members of VALUE."""
    props = schema.get("properties", {})
    for name in schema.get("required", []):
        if name not in value:
            out.append(f"{where}: '{name}' is missing")
    for name, member in value.items():
        if name in props:
            _check(props[name], member, f"{where}.{name}", out)
        elif schema.get("additionalProperties", True) is False:
            out.append(f"{where}: {_short(name)} is not expected")


def _short(value: Any) -> str:
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."
