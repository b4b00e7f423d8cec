#!/usr/bin/env python3
# Writes the search fuzzer's seed inputs beside this script (see fuzz_search.cpp for the format).
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
NULL, UTF16, UTF8, FOLDER = 0, 1, 2, 3


def field(kind, value=None):
    if kind == NULL:
        return bytes([0])
    data = value.encode('utf-16-le', 'surrogatepass') if kind == UTF16 else value.encode('utf-8', 'surrogatepass') if isinstance(value, str) else value
    length = len(data) // 2 if kind == UTF16 else len(data)
    return bytes([kind | (length >> 8) << 2, length & 0xFF]) + data


def seed(name, loader, pattern, rows, chunk=0):
    out = bytes([loader | chunk << 2]) + pattern
    for n, p in rows:
        out += n + p
    with open(os.path.join(here, name), 'wb') as f:
        f.write(out)


nul_rows = [
    (field(UTF8, 'SOS\0\0\0\0'), field(UTF8, '\0' * 12)),
    (field(UTF8, '\0\0'), field(FOLDER, 'Blue')),
    (field(UTF8, 'Waterloo.mp3'), field(FOLDER, 'ABBA')),
    (field(UTF8, 'Waterloo.mp3'), field(FOLDER, 'Blue\\Album X')),
    (field(NULL), field(UTF8, 'x\\nameless.mp3')),
]
case_rows = [
    (field(UTF16, '\u023AbC.mp3'), field(FOLDER, 'X')),
    (field(UTF16, '\u023ABc.mp3'), field(FOLDER, 'X')),
    (field(UTF16, 'Stra\u00DFe.MP3'), field(FOLDER, 'De')),
    (field(UTF16, '\u0130stanbul.mp3'), field(FOLDER, 'Tr')),
    (field(UTF16, '\U0001D11E Clef.mp3'), field(FOLDER, 'Sym')),
    (field(UTF16, '\uD800 lone.mp3'), field(FOLDER, 'Odd')),
    (field(UTF16, 'other.mp3'), field(UTF16, 'Mixed\\OTHER.mp3')),
    (field(UTF16, 'no folder.mp3'), field(UTF16, 'no folder.mp3')),
    (field(UTF16, '\u212A Kelvin.mp3'), field(FOLDER, 'K')),
]
for loader in range(4):
    seed(f'nul-names-{loader}', loader, field(UTF8, 'waterloo'), nul_rows)
    seed(f'nul-pattern-{loader}', loader, field(UTF8, '\0\0'), nul_rows, chunk=2)
    seed(f'case-lengths-{loader}', loader, field(UTF16, '\u2C65bc'), case_rows)
    seed(f'wildcards-{loader}', loader, field(UTF8, '%_e'), case_rows + nul_rows, chunk=3)
seed('null-path', 0, field(UTF8, 'song'),
     [(field(UTF8, 'Song.mp3'), field(FOLDER, 'A')), (field(UTF8, 'Song 2.mp3'), field(NULL))])
seed('long-name', 1, field(UTF8, 'zz'), [(field(UTF8, '\u00C5' * 3000 + 'ZZ'), field(FOLDER, 'Long'))])
