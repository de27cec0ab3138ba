#!/usr/bin/python3
"""Independent writer of descriptor schema identifiers, for the golden table of
descriptor_schema_test.cpp: builds the canonical text from its definition and hashes it with
FNV-1a 64. Run it to print the table rows."""

KINDS = ["bool", "int", "float", "string", "float_vector", "int_vector", "float_matrix",
         "int_matrix", "counted_string_keys", "counted_integer_keys", "counted_float_keys",
         "dense_binary_fingerprint", "sparse_binary_fingerprint", "dense_count_fingerprint",
         "sparse_count_fingerprint"]


def counted(text):
    data = text.encode("utf-8")
    return str(len(data)).encode() + b":" + data


def line(name, kind, group="", source_name="", source_type="", source_version="",
         parameters="", units="", description="", canonical_id="", prerequisites=0, shape=None):
    parts = [counted(name), KINDS[kind].encode()]
    parts += [counted(t) for t in (group, source_name, source_type, source_version, parameters,
                                   units, description, canonical_id)]
    parts.append(str(prerequisites).encode())
    shape_text = b"-" if shape is None else b":".join(str(d).encode() for d in [len(shape)] + shape)
    return b"|".join(parts) + b"|" + shape_text + b"\n"


def schema_id(lines):
    h = 0xcbf29ce484222325
    for byte in b"qvfp-descriptor-schema-v1\n" + b"".join(lines):
        h = ((h ^ byte) * 0x100000001b3) % 2**64
    return "%016x" % h


if __name__ == "__main__":
    print("empty", schema_id([]))
    mw = line("MW", 2, group="g", prerequisites=1)
    m = line("M", 6, shape=[2, 3])
    print("MW", schema_id([mw]), "M", schema_id([m]), "both", schema_id([mw, m]))
    for kind in range(15):
        print("kind", kind, schema_id([line("c", kind)]))
    for shape in ([3], [2, 3], [1, 1, 1], [2**32, 2**32 - 1]):
        print("shape", shape, schema_id([line("c", 6, shape=shape)]))
    full = line("logP", 2, group="crippen", source_name="RDKit", source_type="RDKit",
                source_version="RDKit-2026.03.3", parameters="a=1;b=2", units="log units",
                description="Wildman|Crippen\nlogP", canonical_id="quantity:logp",
                prerequisites=4294967295)
    print("full", schema_id([full]))
    print("utf8", schema_id([line("\u00e9", 0)]))
