#!/usr/bin/env python3
"""Message catalogue generator.

Reads the catalogue schema files (contracts/schema/*.schema, format described in
contracts/schema/README.md) and writes, per type, a `<snake_name>_gen.h` and
`<snake_name>_gen.cpp` under zelkora/types/<space>/ of the output folder, plus the id
table of the aircraft messages in proto/zelkora/proto/manet/proto_gen.{h,cpp}.

  msggen.py --out DIR [--stamp FILE] SCHEMA...   generate (files rewritten only on change)
  msggen.py --list --out DIR SCHEMA...           print the output paths, ';'-separated

Any schema error stops with "file:line: reason" and exit status 1.
Plain Python 3, standard library only.
"""

import argparse
import os
import re
import sys

SPACES = {
    # space: (C++ namespace or None, folder, comment)
    "manet": (None, "zelkora/types/manet"),
    "video": ("video", "zelkora/types/video"),
    "mission": ("mission", "zelkora/types/mission"),
    "geofence": ("geofence", "zelkora/types/geofence"),
}

# schema scalar -> (C++ type, wire size or None, read call, write call, log type)
SCALARS = {
    "u8": ("uint8_t", 1, "readUint8", "writeUint8", "uint8_t"),
    "i8": ("int8_t", 1, "readInt8", "writeUint8", "int8_t"),
    "u16": ("uint16_t", 2, "readUint16", "writeUint16", "uint16_t"),
    "i16": ("int16_t", 2, "readInt16", "writeInt16", "int16_t"),
    "u32": ("uint32_t", 4, "readUint32", "writeUint32", "uint32_t"),
    "i32": ("int32_t", 4, "readInt32", "writeInt32", "int32_t"),
    # u64 keeps its 64 bits in a signed integer
    "u64": ("int64_t", 8, "readInt64", "writeUint64", "uint64_t"),
    "i64": ("int64_t", 8, "readInt64", "writeInt64", "int64_t"),
    # f32 is held widened to double
    "f32": ("double", 4, "readFloat32", "writeFloat32", "float"),
    "f64": ("double", 8, "readFloat64", "writeFloat64", "double"),
    "string": ("std::string", None, "readString", "writeString", None),
    "bytes": ("Bytes", None, "readBytes", "writeBytes", None),
}

FLAG_WIDTHS = {"u8": ("uint8_t", 8, "readUint8", "writeUint8", "uint8_t"),
               "u16": ("uint16_t", 16, "readUint16", "writeUint16", "uint16_t"),
               "u32": ("uint32_t", 32, "readUint32", "writeUint32", "uint32_t")}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else
enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())
# Identifiers that some platform headers define as macros.
MACRO_HAZARDS = {"small", "near", "far", "interface", "major", "minor", "unix", "linux",
                 "errno", "stdin", "stdout", "stderr", "assert", "min", "max"}
# Member names of the generated classes that a field or flag bit must not take.
MESSAGE_MEMBERS = {"messageId", "wireName", "hasFixedSize", "minimumSize", "serializedSize",
                   "serialize", "toString", "appendText", "deserialize", "readFrom",
                   "writeTo", "copyWith", "empty"}
FLAG_MEMBERS = {"value", "has", "set", "clear", "toString", "appendText", "copyWith",
                "width", "names"}

IDENT = re.compile(r"^[a-z][a-z0-9_]*$")
TYPE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class SchemaError(Exception):
    pass


def snake(name):
    s = re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name)
    s = re.sub(r"(?<=[A-Z])([A-Z][a-z])", r"_\1", s)
    return s.lower()


class FieldType:
    """kind: scalar | named | array | list; elem for array/list."""

    def __init__(self, kind, name=None, elem=None, count=None):
        self.kind, self.name, self.elem, self.count = kind, name, elem, count


class Field:
    def __init__(self, name, ftype, where):
        self.name, self.type, self.where = name, ftype, where


class Type:
    def __init__(self, kind, name, space, where, source):
        self.kind = kind            # message | record | enum | flags
        self.name = name
        self.space = space
        self.where = where
        self.source = source
        self.id = None
        self.options = set()
        self.fields = []            # messages and records
        self.values = []            # enums: (number, name, cppname); flags: (bit, name)
        self.width = None           # flags

    @property
    def snake(self):
        return snake(self.name)


def parse_type(text, where):
    m = re.match(r"^list<(.+)>$", text)
    if m:
        elem = parse_type(m.group(1), where)
        if elem.kind in ("list", "array"):
            raise SchemaError(f"{where}: a list element must be a scalar or a named type, not '{m.group(1)}'")
        return FieldType("list", elem=elem)
    m = re.match(r"^([A-Za-z0-9_]+)\[([0-9]+)\]$", text)
    if m:
        elem = parse_type(m.group(1), where)
        count = int(m.group(2))
        if count < 1 or count > 4096:
            raise SchemaError(f"{where}: fixed array size {count} out of range 1..4096")
        if elem.kind == "scalar" and elem.name in ("string", "bytes"):
            raise SchemaError(f"{where}: fixed arrays hold fixed-size elements only")
        return FieldType("array", elem=elem, count=count)
    if text in SCALARS:
        return FieldType("scalar", name=text)
    if TYPE_NAME.match(text):
        return FieldType("named", name=text)
    raise SchemaError(f"{where}: unknown type '{text}'")


def parse_file(path, display):
    types = []
    space = None
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = f"{display}:{number}"
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        indented = line[0] in " \t"
        words = line.split()
        if not indented:
            current = None
            head = words[0]
            if head == "space":
                if space is not None or types:
                    raise SchemaError(f"{where}: 'space' must be the first statement, once")
                if len(words) != 2 or words[1] not in SPACES:
                    raise SchemaError(f"{where}: space must be one of {', '.join(SPACES)}")
                space = words[1]
                continue
            if space is None:
                raise SchemaError(f"{where}: the file must start with 'space <name>'")
            if head == "message":
                if len(words) < 3 or not words[1].isdigit():
                    raise SchemaError(f"{where}: expected 'message <id> <TypeName> [options]'")
                current = Type("message", words[2], space, where, display)
                current.id = int(words[1])
                if not 0 <= current.id <= 255:
                    raise SchemaError(f"{where}: message id {current.id} out of range 0..255")
                options = words[3:]
            elif head == "record":
                if len(words) < 2:
                    raise SchemaError(f"{where}: expected 'record <TypeName> [options]'")
                current = Type("record", words[1], space, where, display)
                options = words[2:]
            elif head == "enum":
                if len(words) < 2:
                    raise SchemaError(f"{where}: expected 'enum <TypeName> [copy]'")
                current = Type("enum", words[1], space, where, display)
                options = words[2:]
            elif head == "flags":
                if len(words) < 3 or words[2] not in FLAG_WIDTHS:
                    raise SchemaError(f"{where}: expected 'flags <TypeName> <u8|u16|u32> [copy]'")
                current = Type("flags", words[1], space, where, display)
                current.width = words[2]
                options = words[3:]
            else:
                raise SchemaError(f"{where}: unknown statement '{head}'")
            if not TYPE_NAME.match(current.name):
                raise SchemaError(f"{where}: type name '{current.name}' must be UpperCamelCase")
            allowed = {"copy", "empty"} if current.kind in ("message", "record") else {"copy"}
            for option in options:
                if option not in allowed:
                    raise SchemaError(f"{where}: unknown option '{option}' for {current.kind}")
                current.options.add(option)
            types.append(current)
            continue
        if current is None:
            raise SchemaError(f"{where}: indented line outside a type block")
        if current.kind in ("message", "record"):
            if len(words) != 2:
                raise SchemaError(f"{where}: expected '<field_name> <type>'")
            name = words[0]
            if not IDENT.match(name):
                raise SchemaError(f"{where}: field name '{name}' must be snake_case")
            if name in CPP_KEYWORDS or name in MACRO_HAZARDS or name in MESSAGE_MEMBERS:
                raise SchemaError(f"{where}: field name '{name}' cannot be a C++ member name")
            if any(f.name == name for f in current.fields):
                raise SchemaError(f"{where}: duplicate field '{name}'")
            current.fields.append(Field(name, parse_type(words[1], where), where))
        elif current.kind == "enum":
            if len(words) not in (2, 4) or not words[0].isdigit() or (len(words) == 4 and words[2] != "as"):
                raise SchemaError(f"{where}: expected '<value> <name> [as <cpp_name>]'")
            value, name = int(words[0]), words[1]
            cpp = words[3] if len(words) == 4 else name
            if not 0 <= value <= 255:
                raise SchemaError(f"{where}: enumeration value {value} out of range 0..255")
            if not IDENT.match(name) or not re.match(r"^[a-z][A-Za-z0-9_]*$", cpp):
                raise SchemaError(f"{where}: value name '{name}' must be snake_case")
            if cpp in CPP_KEYWORDS or cpp in MACRO_HAZARDS:
                raise SchemaError(f"{where}: '{cpp}' cannot be a C++ identifier; add 'as <cpp_name>'")
            if any(v[0] == value for v in current.values):
                raise SchemaError(f"{where}: duplicate value {value}")
            if any(v[1] == name or v[2] == cpp for v in current.values):
                raise SchemaError(f"{where}: duplicate name '{name}'")
            current.values.append((value, name, cpp))
        else:
            if len(words) != 2 or not words[0].isdigit():
                raise SchemaError(f"{where}: expected '<bit> <name>'")
            bit, name = int(words[0]), words[1]
            width = FLAG_WIDTHS[current.width][1]
            if bit >= width:
                raise SchemaError(f"{where}: bit {bit} outside a {width}-bit flag set")
            if not IDENT.match(name):
                raise SchemaError(f"{where}: bit name '{name}' must be snake_case")
            if name in CPP_KEYWORDS or name in MACRO_HAZARDS or name in FLAG_MEMBERS:
                raise SchemaError(f"{where}: bit name '{name}' cannot be a C++ member name")
            if any(v[0] == bit or v[1] == name for v in current.values):
                raise SchemaError(f"{where}: duplicate bit {bit} or name '{name}'")
            current.values.append((bit, name))
    if space is None:
        raise SchemaError(f"{display}: empty schema (no 'space' statement)")
    return types


class Catalogue:
    def __init__(self, types):
        self.types = types
        self.by_space = {}
        for t in types:
            names = self.by_space.setdefault(t.space, {})
            if t.name in names:
                raise SchemaError(f"{t.where}: type '{t.name}' already defined at {names[t.name].where}")
            names[t.name] = t
        snakes = {}
        for t in types:
            key = (t.space, t.snake)
            if key in snakes:
                raise SchemaError(f"{t.where}: file name '{t.snake}_gen' clashes with {snakes[key].where}")
            snakes[key] = t
        for space in self.by_space:
            ids = {}
            for t in types:
                if t.space == space and t.kind == "message":
                    if t.id in ids:
                        raise SchemaError(f"{t.where}: id {t.id} already used by {ids[t.id].name} in space {space}")
                    ids[t.id] = t
        for t in types:
            for f in t.fields:
                self.resolve(t, f.type, f.where)
        for t in types:
            self.check_cycles(t, [])
            if "copy" in t.options or "empty" in t.options:
                pass
        for t in types:
            for f in t.fields:
                if f.type.kind == "list" and self.min_size(f.type.elem) == 0:
                    raise SchemaError(f"{f.where}: list elements must take at least one byte on the wire")

    def resolve(self, owner, ftype, where):
        if ftype.kind in ("list", "array"):
            self.resolve(owner, ftype.elem, where)
            if ftype.kind == "array" and not self.is_fixed(ftype.elem):
                raise SchemaError(f"{where}: fixed arrays hold fixed-size elements only")
            return
        if ftype.kind == "named":
            target = self.by_space.get(owner.space, {}).get(ftype.name)
            if target is None:
                raise SchemaError(f"{where}: unknown type '{ftype.name}' in space {owner.space}")
            ftype.target = target

    def check_cycles(self, t, stack):
        if t in stack:
            raise SchemaError(f"{t.where}: type '{t.name}' contains itself")
        for f in t.fields:
            ft = f.type.elem if f.type.kind in ("list", "array") else f.type
            if ft.kind == "named" and ft.target.kind in ("message", "record"):
                self.check_cycles(ft.target, stack + [t])

    def is_fixed(self, ftype):
        return self.fixed_size(ftype) is not None

    def fixed_size(self, ftype):
        if ftype.kind == "scalar":
            return SCALARS[ftype.name][1]
        if ftype.kind == "array":
            e = self.fixed_size(ftype.elem)
            return None if e is None else e * ftype.count
        if ftype.kind == "list":
            return None
        t = ftype.target
        if t.kind == "enum":
            return 1
        if t.kind == "flags":
            return FLAG_WIDTHS[t.width][1] // 8
        return self.type_fixed_size(t)

    def type_fixed_size(self, t):
        total = 0
        for f in t.fields:
            s = self.fixed_size(f.type)
            if s is None:
                return None
            total += s
        return total

    def min_size(self, ftype):
        if ftype.kind == "scalar":
            return SCALARS[ftype.name][1] or 4
        if ftype.kind == "array":
            return self.min_size(ftype.elem) * ftype.count
        if ftype.kind == "list":
            return 4
        t = ftype.target
        if t.kind in ("enum", "flags"):
            return self.fixed_size(ftype)
        return self.type_min_size(t)

    def type_min_size(self, t):
        return sum(self.min_size(f.type) for f in t.fields)


# ---------------------------------------------------------------- C++ emission

def cpp_type(ftype):
    if ftype.kind == "scalar":
        return SCALARS[ftype.name][0]
    if ftype.kind == "array":
        return f"std::array<{cpp_type(ftype.elem)}, {ftype.count}>"
    if ftype.kind == "list":
        return f"std::vector<{cpp_type(ftype.elem)}>"
    return ftype.target.name


def default_init(ftype):
    if ftype.kind == "scalar" and ftype.name not in ("string", "bytes"):
        return " = 0"
    if ftype.kind == "array" or (ftype.kind == "named" and ftype.target.kind == "enum"):
        return "{}"
    return ""


def header_path(t):
    return f"{SPACES[t.space][1]}/{t.snake}_gen.h"


def banner(t_or_source):
    return (f"// Generated by tools/msggen/msggen.py from contracts/schema/{t_or_source}.\n"
            "// Edit the schema, not this file.\n")


NAMESPACE_NOTE = ("// Aircraft messages live in the global namespace. The video stream, the mission items\n"
                  "// and the geo-fence rules number their messages in id spaces of their own (ids repeat\n"
                  "// across spaces) and live in the namespaces video, mission and geofence.\n")


def open_ns(t):
    ns = SPACES[t.space][0]
    return f"namespace {ns} {{\n\n" if ns else ""


def close_ns(t):
    ns = SPACES[t.space][0]
    return f"\n}}  // namespace {ns}\n" if ns else ""


def referenced(t):
    out = []
    for f in t.fields:
        ft = f.type.elem if f.type.kind in ("list", "array") else f.type
        if ft.kind == "named" and ft.target not in out:
            out.append(ft.target)
    return out


def emit_enum(t):
    h = ["#pragma once", banner(t.source) + NAMESPACE_NOTE, "#include <cstdint>", "#include <string>", ""]
    h.append(open_ns(t) + f"// One byte on the wire; numbers without a name decode and are kept unchanged.")
    h.append(f"enum class {t.name} : uint8_t {{")
    for value, name, cpp in t.values:
        h.append(f"  {cpp} = {value},")
    h.append("};")
    h.append("")
    h.append(f"// The value's name, or \"unknown(<number>)\" for a number without one.")
    h.append(f"std::string toString({t.name} value);")
    h.append(f"// The value's name, or nullptr for a number without one.")
    h.append(f"const char* enumValueName({t.name} value);")
    h.append(close_ns(t))
    c = [banner(t.source), f'#include "{header_path(t)}"', ""]
    c.append(open_ns(t) + f"const char* enumValueName({t.name} value) {{")
    if t.values:
        c.append("  switch (value) {")
        for value, name, cpp in t.values:
            c.append(f'    case {t.name}::{cpp}: return "{name}";')
        c.append("  }")
    else:
        c.append("  (void)value;")
    c.append("  return nullptr;")
    c.append("}")
    c.append("")
    c.append(f"std::string toString({t.name} value) {{")
    c.append("  if (const char* name = enumValueName(value)) return name;")
    c.append('  return "unknown(" + std::to_string(unsigned(value)) + ")";')
    c.append("}")
    c.append(close_ns(t))
    return "\n".join(h), "\n".join(c)


def emit_flags(t):
    ctype, width, _, _, _ = FLAG_WIDTHS[t.width]
    h = ["#pragma once", banner(t.source) + NAMESPACE_NOTE, "#include <cstdint>", "#include <string>", ""]
    h.append(open_ns(t) + f"// A {width}-bit flag set; the bit constants name the bits that have a meaning.")
    h.append(f"class {t.name} {{")
    h.append(" public:")
    h.append(f"  static constexpr int width = {width};")
    for bit, name in t.values:
        h.append(f"  static constexpr int {name} = {bit};")
    h.append("")
    h.append(f"  {ctype} value = 0;")
    h.append("")
    h.append(f"  constexpr {t.name}() = default;")
    h.append(f"  constexpr explicit {t.name}({ctype} value) : value(value) {{}}")
    h.append("")
    h.append("  // False for every bit outside the set, 64 and above included.")
    h.append("  constexpr bool has(int bit) const {")
    h.append("    return bit >= 0 && bit < width && ((uint64_t(value) >> bit) & 1u) != 0;")
    h.append("  }")
    h.append("  // Set or clear one bit in place (bits outside the set are ignored); chainable.")
    h.append(f"  constexpr {t.name}& set(int bit) {{")
    h.append(f"    if (bit >= 0 && bit < width) value = {ctype}(uint64_t(value) | (uint64_t(1) << bit));")
    h.append("    return *this;")
    h.append("  }")
    h.append(f"  constexpr {t.name}& clear(int bit) {{")
    h.append(f"    if (bit >= 0 && bit < width) value = {ctype}(uint64_t(value) & ~(uint64_t(1) << bit));")
    h.append("    return *this;")
    h.append("  }")
    h.append(f"  constexpr {t.name} copyWith() const {{ return *this; }}")
    h.append("")
    h.append("  // \"{name | name}\" for the named bits that are set, in bit order; \"{}\" when none.")
    h.append("  std::string toString() const;")
    h.append("  void appendText(std::string& out) const;")
    h.append("")
    h.append(f"  friend constexpr bool operator==({t.name} a, {t.name} b) {{ return a.value == b.value; }}")
    h.append("};")
    h.append(close_ns(t))
    c = [banner(t.source), f'#include "{header_path(t)}"', ""]
    c.append(open_ns(t) + f"void {t.name}::appendText(std::string& out) const {{")
    c.append("  out += '{';")
    if t.values:
        c.append("  bool first = true;")
        c.append("  auto add = [&](const char* name) {")
        c.append("    if (!first) out += \" | \";")
        c.append("    out += name;")
        c.append("    first = false;")
        c.append("  };")
        for bit, name in sorted(t.values):
            c.append(f'  if (has({bit})) add("{name}");')
    c.append("  out += '}';")
    c.append("}")
    c.append("")
    c.append(f"std::string {t.name}::toString() const {{")
    c.append("  std::string out;")
    c.append("  appendText(out);")
    c.append("  return out;")
    c.append("}")
    c.append(close_ns(t))
    return "\n".join(h), "\n".join(c)


class Emitter:
    def __init__(self, cat):
        self.cat = cat

    def read_into(self, ftype, target, indent):
        """Lines that read one value of ftype into the lvalue `target`."""
        p = " " * indent
        if ftype.kind == "scalar":
            read = SCALARS[ftype.name][2]
            move = "std::move(*v)" if ftype.name in ("string", "bytes") else "*v"
            return [f"{p}{{",
                    f"{p}  auto v = reader.{read}();",
                    f"{p}  if (!v) return v.error();",
                    f"{p}  {target} = {move};",
                    f"{p}}}"]
        if ftype.kind == "named":
            t = ftype.target
            if t.kind == "enum":
                return [f"{p}{{",
                        f"{p}  auto v = reader.readUint8();",
                        f"{p}  if (!v) return v.error();",
                        f"{p}  {target} = {t.name}(*v);",
                        f"{p}}}"]
            if t.kind == "flags":
                read = FLAG_WIDTHS[t.width][2]
                return [f"{p}{{",
                        f"{p}  auto v = reader.{read}();",
                        f"{p}  if (!v) return v.error();",
                        f"{p}  {target} = {t.name}(*v);",
                        f"{p}}}"]
            return [f"{p}if (Status s = {t.name}::readFrom(reader, {target}); !s) return s;"]
        if ftype.kind == "array":
            return ([f"{p}for (auto& element : {target}) {{"] +
                    self.read_into(ftype.elem, "element", indent + 2) + [f"{p}}}"])
        # list: a u32 count; memory is reserved only for what the remaining bytes can hold
        minimum = self.cat.min_size(ftype.elem)
        return ([f"{p}{{",
                 f"{p}  auto count = reader.readUint32();",
                 f"{p}  if (!count) return count.error();",
                 f"{p}  {target}.clear();",
                 f"{p}  {target}.reserve(std::min<size_t>(*count, reader.remaining() / {minimum}));",
                 f"{p}  for (uint32_t i = 0; i < *count; ++i) {{",
                 f"{p}    {target}.emplace_back();"] +
                self.read_into(ftype.elem, f"{target}.back()", indent + 4) +
                [f"{p}  }}", f"{p}}}"])

    def write_value(self, ftype, expr, indent):
        p = " " * indent
        if ftype.kind == "scalar":
            write = SCALARS[ftype.name][3]
            if ftype.name == "i8":
                arg = f"uint8_t({expr})"
            elif ftype.name == "u64":
                arg = f"uint64_t({expr})"
            elif ftype.name == "bytes":
                arg = f"ByteView({expr})"
            else:
                arg = expr
            return [f"{p}if (Status s = writer.{write}({arg}); !s) return s;"]
        if ftype.kind == "named":
            t = ftype.target
            if t.kind == "enum":
                return [f"{p}if (Status s = writer.writeUint8(uint8_t({expr})); !s) return s;"]
            if t.kind == "flags":
                write = FLAG_WIDTHS[t.width][3]
                return [f"{p}if (Status s = writer.{write}({expr}.value); !s) return s;"]
            return [f"{p}if (Status s = {expr}.writeTo(writer); !s) return s;"]
        if ftype.kind == "array":
            return ([f"{p}for (const auto& element : {expr}) {{"] +
                    self.write_value(ftype.elem, "element", indent + 2) + [f"{p}}}"])
        return ([f"{p}if (Status s = writer.writeUint32(uint64_t({expr}.size())); !s) return s;",
                 f"{p}for (const auto& element : {expr}) {{"] +
                self.write_value(ftype.elem, "element", indent + 2) + [f"{p}}}"])

    def size_expr(self, ftype, expr):
        fixed = self.cat.fixed_size(ftype)
        if fixed is not None:
            return str(fixed)
        if ftype.kind == "scalar":
            return f"(4 + {expr}.size())"
        if ftype.kind == "named":
            return f"{expr}.serializedSize()"
        if ftype.kind == "list":
            elem_fixed = self.cat.fixed_size(ftype.elem)
            if elem_fixed is not None:
                return f"(4 + {expr}.size() * {elem_fixed})"
            inner = self.size_expr(ftype.elem, "element")
            return (f"(4 + [&] {{ size_t n = 0; for (const auto& element : {expr}) n += {inner}; "
                    f"return n; }}())")
        raise SchemaError("arrays are fixed")

    def emit_message(self, t):
        cat = self.cat
        fixed = cat.type_fixed_size(t)
        h = ["#pragma once", banner(t.source) + NAMESPACE_NOTE,
             "#include <array>", "#include <cstdint>", "#include <string>", "#include <vector>", "",
             '#include "common/bytes/shared_bytes.h"', '#include "common/errors/result.h"', '#include "quelmo/src/buffer.h"',
             '#include "quelmo/src/interfaces.h"']
        for r in referenced(t):
            h.append(f'#include "{header_path(r)}"')
        h.append("")
        what = f"message {t.id} ({t.snake})" if t.kind == "message" else "record without an id"
        size = f"{fixed} bytes" if fixed is not None else f"{cat.type_min_size(t)} bytes plus its variable parts"
        h.append(open_ns(t) + f"// {t.name}: {what}, {size}. Fields in wire order.")
        h.append(f"class {t.name} : public Serializable {{")
        h.append(" public:")
        if t.kind == "message":
            h.append(f"  static constexpr uint8_t messageId = {t.id};")
            h.append(f'  static constexpr const char* wireName = "{t.snake}";')
        h.append(f"  static constexpr bool hasFixedSize = {'true' if fixed is not None else 'false'};")
        h.append(f"  // The encoded size with every string, byte array and list empty.")
        h.append(f"  static constexpr size_t minimumSize = {cat.type_min_size(t)};")
        h.append("")
        for f in t.fields:
            h.append(f"  {cpp_type(f.type)} {f.name}{default_init(f.type)};")
        if t.fields:
            h.append("")
        h.append(f"  {t.name}() = default;")
        if t.fields:
            params = ", ".join(f"{cpp_type(f.type)} {f.name}" for f in t.fields)
            explicit = "explicit " if len(t.fields) == 1 else ""
            h.append(f"  {explicit}{t.name}({params});")
        if "empty" in t.options:
            h.append(f"  // Every field zero.")
            h.append(f"  static {t.name} empty() {{ return {t.name}(); }}")
        if "copy" in t.options:
            h.append(f"  // A deep copy: lists, nested records, enumerations and flag sets are values.")
            h.append(f"  {t.name} copyWith() const {{ return *this; }}")
        h.append("")
        h.append("  size_t serializedSize() const override;")
        h.append("  Status serialize(std::span<uint8_t> target) const override;")
        h.append("  std::string toString() const override;")
        h.append("  void appendText(std::string& out) const;")
        h.append("")
        h.append("  // (message, bytes consumed, none) or (none, 0, the first read error); bytes after")
        h.append("  // the last field are left alone.")
        h.append(f"  static Decoded<{t.name}> deserialize(ByteView bytes);")
        h.append("  // Reads the fields from the reader's position into out; the first read error.")
        h.append(f"  static Status readFrom(BufferReader& reader, {t.name}& out);")
        h.append("  Status writeTo(BufferWriter& writer) const;")
        h.append("")
        h.append(f"  bool operator==(const {t.name}& other) const;")
        h.append(f"  bool operator!=(const {t.name}& other) const {{ return !(*this == other); }}")
        h.append("};")
        h.append(close_ns(t))

        c = [banner(t.source), f'#include "{header_path(t)}"', "", "#include <algorithm>", "#include <utility>",
             "", '#include "contracts/include/wire_text.h"', ""]
        c.append(open_ns(t).rstrip("\n") + ("\n" if open_ns(t) else ""))
        if t.fields:
            params = ", ".join(f"{cpp_type(f.type)} {f.name}_" for f in t.fields)
            inits = ", ".join(f"{f.name}(std::move({f.name}_))" for f in t.fields)
            c.append(f"{t.name}::{t.name}({params})")
            c.append(f"    : {inits} {{}}")
            c.append("")
        c.append(f"size_t {t.name}::serializedSize() const {{")
        if fixed is not None:
            c.append(f"  return {fixed};")
        else:
            parts = [self.size_expr(f.type, f.name) for f in t.fields]
            consts = sum(int(x) for x in parts if x.isdigit())
            dyn = [x for x in parts if not x.isdigit()]
            c.append(f"  return {' + '.join([str(consts)] + dyn)};")
        c.append("}")
        c.append("")
        c.append(f"Status {t.name}::writeTo(BufferWriter& writer) const {{")
        if not t.fields:
            c.append("  (void)writer;")
        for f in t.fields:
            c.extend(self.write_value(f.type, f.name, 2))
        c.append("  return {};")
        c.append("}")
        c.append("")
        c.append(f"Status {t.name}::serialize(std::span<uint8_t> target) const {{")
        c.append("  BufferWriter writer(target);")
        c.append("  return writeTo(writer);")
        c.append("}")
        c.append("")
        c.append(f"Status {t.name}::readFrom(BufferReader& reader, {t.name}& out) {{")
        if not t.fields:
            c.append("  (void)reader;")
            c.append("  (void)out;")
        for f in t.fields:
            c.extend(self.read_into(f.type, f"out.{f.name}", 2))
        c.append("  return {};")
        c.append("}")
        c.append("")
        c.append(f"Decoded<{t.name}> {t.name}::deserialize(ByteView bytes) {{")
        c.append("  BufferReader reader(bytes);")
        c.append(f"  Decoded<{t.name}> result;")
        c.append("  result.message.emplace();")
        c.append("  if (Status s = readFrom(reader, *result.message); !s) return Decoded<" + t.name + ">::failure(s.error());")
        c.append("  result.consumed = reader.position();")
        c.append("  return result;")
        c.append("}")
        c.append("")
        c.append(f"void {t.name}::appendText(std::string& out) const {{")
        if not t.fields:
            c.append(f'  out += "{t.name}()";')
        else:
            for i, f in enumerate(t.fields):
                lead = f"{t.name}(" if i == 0 else ", "
                c.append(f'  out += "{lead}{f.name}: ";')
                c.append(f"  appendValueText(out, {f.name});")
            c.append("  out += ')';")
        c.append("}")
        c.append("")
        c.append(f"std::string {t.name}::toString() const {{")
        c.append("  std::string out;")
        c.append("  appendText(out);")
        c.append("  return out;")
        c.append("}")
        c.append("")
        c.append(f"bool {t.name}::operator==(const {t.name}& other) const {{")
        if not t.fields:
            c.append("  (void)other;")
            c.append("  return true;")
        else:
            c.append("  return " + " &&\n         ".join(f"{f.name} == other.{f.name}" for f in t.fields) + ";")
        c.append("}")
        c.append(close_ns(t))
        return "\n".join(h), "\n".join(c)

    # ------------------------------------------------ flight-data log declarations
    def declarations(self, fields, prefix=""):
        out = []
        for f in fields:
            ft = f.type
            name = prefix + f.name
            if ft.kind == "scalar":
                log = SCALARS[ft.name][4]
                if log:
                    out.append(f"{log} {name};")
            elif ft.kind == "array":
                log = self.log_type(ft.elem)
                if log:
                    out.append(f"{log} {name}[{ft.count}];")
            elif ft.kind == "named":
                t = ft.target
                if t.kind in ("enum", "flags"):
                    out.append(f"{self.log_type(ft)} {name};")
                elif self.cat.type_fixed_size(t) is not None:
                    out.extend(self.declarations(t.fields, name + "_"))
            # lists are left out with everything inside them
        return out

    def log_type(self, ftype):
        if ftype.kind == "scalar":
            return SCALARS[ftype.name][4]
        if ftype.kind == "named":
            t = ftype.target
            if t.kind == "enum":
                return "uint8_t"
            if t.kind == "flags":
                return FLAG_WIDTHS[t.width][4]
        return None

    def emit_proto(self, messages, sources):
        h = ["#pragma once",
             f"// Generated by tools/msggen/msggen.py from contracts/schema/. Edit the schema, not this file.",
             "// The aircraft message set: every message type and the id table (ManetProtocol).",
             "",
             '#include "contracts/include/manet_protocol.h"']
        for t in sorted((x for x in self.cat.types if x.space == "manet"), key=lambda x: x.snake):
            h.append(f'#include "{header_path(t)}"')
        h.append("")
        h.append("// Ids of the aircraft messages, named by wire name.")
        h.append("struct ManetMessageId {")
        for t in messages:
            h.append(f"  static constexpr uint8_t {t.snake} = {t.id};")
        h.append("};")
        h.append("")
        c = ["// Generated by tools/msggen/msggen.py from contracts/schema/. Edit the schema, not this file.",
             '#include "proto/zelkora/proto/manet/proto_gen.h"', "", "#include <array>", "#include <utility>",
             "", "namespace {", "",
             "template <typename T>",
             "DecodedMessage decodeAs(ByteView payload) {",
             "  Decoded<T> decoded = T::deserialize(payload);",
             "  if (!decoded.ok()) return DecodedMessage::failure(std::move(decoded.error));",
             "  return DecodedMessage{std::make_shared<const T>(std::move(*decoded.message)), decoded.consumed, nullptr};",
             "}", "",
             "std::array<ManetDecoder, 256> decoderArray() {",
             "  std::array<ManetDecoder, 256> decoders{};"]
        for t in messages:
            c.append(f"  decoders[{t.id}] = &decodeAs<{t.name}>;")
        c += ["  return decoders;", "}", "", "}  // namespace", "",
              "const std::map<uint8_t, ManetDecoder>& ManetProtocol::messageIdToConstructor() {",
              "  static const std::map<uint8_t, ManetDecoder> table = {"]
        for t in messages:
            c.append(f"      {{{t.id}, &decodeAs<{t.name}>}},")
        c += ["  };", "  return table;", "}", "",
              "std::string ManetProtocol::messageName(int64_t id) {",
              "  switch (id) {"]
        for t in messages:
            c.append(f'    case {t.id}: return "{t.snake}";')
        c += ["    default: return \"unknown\";", "  }", "}", "",
              "const std::map<uint8_t, MessageFieldDeclarations>& ManetProtocol::messageIdToFields() {",
              "  static const std::map<uint8_t, MessageFieldDeclarations> table = {"]
        for t in messages:
            text = "".join(self.declarations(t.fields))
            c.append(f'      {{{t.id}, "{text}"}},')
        c += ["  };", "  return table;", "}", "",
              "DecodedMessage ManetProtocol::decode(uint8_t id, ByteView payload) {",
              "  static const std::array<ManetDecoder, 256> decoders = decoderArray();",
              "  if (ManetDecoder decoder = decoders[id]) return decoder(payload);",
              '  return DecodedMessage::failure(makeInternalError("Unknown message id " + std::to_string(id)));',
              "}", ""]
        return "\n".join(h), "\n".join(c)


def outputs_for(types):
    files = []
    for t in types:
        base = f"{SPACES[t.space][1]}/{t.snake}_gen"
        files += [base + ".h", base + ".cpp"]
    files += ["proto/zelkora/proto/manet/proto_gen.h", "proto/zelkora/proto/manet/proto_gen.cpp"]
    return files


def load(paths):
    types = []
    for path in sorted(paths):
        types += parse_file(path, os.path.basename(path))
    return Catalogue(types)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--stamp")
    parser.add_argument("schemas", nargs="+")
    args = parser.parse_args()
    try:
        cat = load(args.schemas)
        if args.list:
            print(";".join(os.path.join(args.out, p) for p in outputs_for(cat.types)), end="")
            return 0
        emitter = Emitter(cat)
        generated = {}
        for t in cat.types:
            if t.kind == "enum":
                hdr, src = emit_enum(t)
            elif t.kind == "flags":
                hdr, src = emit_flags(t)
            else:
                hdr, src = emitter.emit_message(t)
            base = f"{SPACES[t.space][1]}/{t.snake}_gen"
            generated[base + ".h"] = hdr
            generated[base + ".cpp"] = src
        messages = sorted((t for t in cat.types if t.space == "manet" and t.kind == "message"), key=lambda t: t.id)
        hdr, src = emitter.emit_proto(messages, args.schemas)
        generated["proto/zelkora/proto/manet/proto_gen.h"] = hdr
        generated["proto/zelkora/proto/manet/proto_gen.cpp"] = src
        for rel, text in generated.items():
            write_if_changed(os.path.join(args.out, rel), text)
        if args.stamp:
            os.makedirs(os.path.dirname(args.stamp) or ".", exist_ok=True)
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("\n".join(sorted(generated)) + "\n")
        return 0
    except SchemaError as e:
        print(f"msggen: schema error: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"msggen: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
