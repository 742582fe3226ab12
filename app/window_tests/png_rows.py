# The rows of an 8-bit RGBA PNG (as the window tests' screenshots are), as bytearrays.
import struct
import zlib


def png_rows(path):
    data = open(path, 'rb').read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, path + ': not 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + size
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def mean_rgb(path):
    """The mean red, green and blue of a screenshot: the start-up tests tell logos apart by it."""
    width, height, rows = png_rows(path)
    sums = [0, 0, 0]
    for line in rows:
        for i in range(0, width * 4, 4):
            for k in range(3):
                sums[k] += line[i + k]
    return [s / (width * height) for s in sums]
