#!/usr/bin/env python3
"""Schema errors stop the generator with the file, the line and the reason."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MSGGEN = os.path.join(HERE, "msggen.py")


def run(*schemas):
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, text in enumerate(schemas):
            path = os.path.join(tmp, f"s{i}.schema")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(tmp, "out")
        result = subprocess.run([sys.executable, MSGGEN, "--out", out] + paths,
                                capture_output=True, text=True)
        files = []
        for root, _, names in os.walk(out):
            files += [os.path.relpath(os.path.join(root, n), out) for n in names]
        return result.returncode, result.stderr, sorted(files)


GOOD = "space manet\nmessage 1 Heartbeat\n  time u64\n"


class SchemaErrors(unittest.TestCase):
    CASES = [
        ("unknown_type", "space manet\nmessage 1 A\n  x Foo\n", "s0.schema:3: unknown type 'Foo'"),
        ("no_space", "message 1 A\n  x u8\n", "s0.schema:1: the file must start with 'space <name>'"),
        ("bad_space", "space radio\n", "s0.schema:1: space must be one of"),
        ("id_range", "space manet\nmessage 256 A\n", "s0.schema:2: message id 256 out of range"),
        ("keyword_field", "space manet\nmessage 1 A\n  class u8\n", "s0.schema:3: field name 'class'"),
        ("macro_value", "space manet\nenum E\n  2 small\n", "s0.schema:3: 'small' cannot be a C++ identifier"),
        ("duplicate_value", "space manet\nenum E\n  1 a\n  1 b\n", "s0.schema:4: duplicate value 1"),
        ("bit_too_high", "space manet\nflags F u8\n  8 a\n", "s0.schema:3: bit 8 outside a 8-bit flag set"),
        ("flag_member_name", "space manet\nflags F u8\n  0 value\n", "s0.schema:3: bit name 'value'"),
        ("array_of_strings", "space manet\nmessage 1 A\n  x string[2]\n", "s0.schema:3: fixed arrays hold"),
        ("list_of_lists", "space manet\nmessage 1 A\n  x list<list<u8>>\n", "s0.schema:3: a list element"),
        ("zero_size_list", "space manet\nrecord R\nmessage 1 A\n  x list<R>\n",
         "s0.schema:4: list elements must take at least one byte"),
        ("self_nesting", "space manet\nrecord R\n  r R\n", "type 'R' contains itself"),
        ("cross_space", "space video\nmessage 1 A\n  x Lla\n", "unknown type 'Lla' in space video"),
        ("bad_option", "space manet\nmessage 1 A copies\n", "s0.schema:2: unknown option 'copies'"),
        ("stray_indent", "space manet\n  x u8\n", "s0.schema:2: indented line outside a type block"),
    ]

    def test_each_error_names_file_line_and_reason(self):
        for name, text, expected in self.CASES:
            with self.subTest(name):
                code, err, files = run(text)
                self.assertEqual(code, 1)
                self.assertIn("msggen: schema error: ", err)
                self.assertIn(expected, err)
                self.assertEqual(files, [])

    def test_ids_repeat_across_spaces_but_not_within_one(self):
        code, _, _ = run(GOOD, "space video\nmessage 1 Frame\n  x u8\n")
        self.assertEqual(code, 0)
        code, err, _ = run(GOOD, "space manet\nmessage 1 Other\n  x u8\n")
        self.assertEqual(code, 1)
        self.assertIn("id 1 already used by Heartbeat in space manet", err)

    def test_duplicate_type_names_are_rejected(self):
        code, err, _ = run(GOOD, "space manet\nmessage 2 Heartbeat\n")
        self.assertEqual(code, 1)
        self.assertIn("type 'Heartbeat' already defined at s0.schema:2", err)

    def test_good_schema_generates_type_and_id_table(self):
        code, err, files = run(GOOD)
        self.assertEqual(code, 0, err)
        self.assertIn("zelkora/types/manet/heartbeat_gen.h", files)
        self.assertIn("zelkora/types/manet/heartbeat_gen.cpp", files)
        self.assertIn("proto/zelkora/proto/manet/proto_gen.cpp", files)


if __name__ == "__main__":
    unittest.main()
