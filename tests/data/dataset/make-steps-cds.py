#!/usr/bin/python3
"""Writes steps.cds: a small upgrade-step dataset in the client dataset's binary form, saved with
one edit still in its change log (step 102's script replaced, its number "not changed").
Run it from this folder; the tests compile the result in as the data resource STEPS."""
import struct


def field(name, size, type_word, subtype=None):
    out = bytes([len(name)]) + name + struct.pack('<HHH', size, type_word, 0)
    if subtype is None:
        return out + struct.pack('<H', 0)
    value = subtype + b'\0'
    return out + struct.pack('<H', 1) + b'\x07SUBTYPE' + struct.pack('<HHH', 2, 0x49, len(value)) + value


def wide(text):
    data = text.encode('utf-16-le')
    return struct.pack('<I', len(data)) + data


def row(status, codes, values):
    code_byte = 0
    for i, code in enumerate(codes):
        code_byte |= code << (2 * i)
    return bytes([status, code_byte]) + b''.join(values)


fields = field(b'nr', 4, 0x01) + field(b'SqlText', 4, 0x4B, b'WideText')
log = [4, 2, 8]
properties = struct.pack('<H', 1) + b'\x0ACHANGE_LOG' + struct.pack('<HHI', 4, 0x82, len(log)) \
    + b''.join(struct.pack('<I', n) for n in log)
rows = [
    row(0x00, [0, 0], [struct.pack('<i', 101), wide('CREATE TABLE T1 (a int)\r\nGO\r\nINSERT INTO T1 VALUES (1)')]),
    row(0x01, [0, 0], [struct.pack('<i', 102), wide('UPDATE T1 SET a = 1')]),
    row(0x00, [0, 1], [struct.pack('<i', 103)]),
    row(0x08, [2, 0], [wide('UPDATE T1 SET a = 2 -- åäö €')]),
]
metadata = fields + properties
header = bytes.fromhex('9619e0bd') + struct.pack('<HHIHIIH', 1, 0, 24, 2, len(rows), 3, 24 + len(metadata))
with open('steps.cds', 'wb') as out:
    out.write(header + metadata + b''.join(rows))
