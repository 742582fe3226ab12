#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_parse_vector_text: the grammar's cases in every shape.
Each seed is one shape byte (count, element size, real or integer) and then the text."""
import hashlib, os, sys

TEXTS = [b"{1, 2, 3}", b"1 2 3", b"(1,2 3)", b"1, 2, 3", b"[1e5,-.5]", b"1e,2", b"+1", b"{1 2 3]",
         b"255,0,7,300", b"-1", b"inf,-inf,nan", b"1.00000000,2.50000000,-3.00000000",
         b"1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1", b"1e-45 3.4028235e38", b". -.", b"99999999999",
         b"<0.1\t0.2\r\n0.3 0.4>", b"0." + b"1" * 600]

def shape(count_index, size_index, real):
    return bytes([(count_index << 2) | size_index | (real << 5)])

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "fuzz_parse_vector_text")
os.makedirs(out, exist_ok=True)
for text in TEXTS:
    for count_index, size_index, real in ((2, 2, 1), (3, 3, 1), (4, 2, 1), (3, 0, 0), (3, 2, 0)):
        seed = shape(count_index, size_index, real) + text
        with open(os.path.join(out, hashlib.sha1(seed).hexdigest()[:16]), "wb") as f:
            f.write(seed)
