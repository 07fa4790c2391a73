#!/usr/bin/env python3
"""Renders the icon set from kova-mark.svg: 32x32.png, 128x128.png, 128x128@2x.png and icon.icns.

Needs rsvg-convert (Debian: librsvg2-bin) and Python 3; nothing else. Run it from anywhere after changing
the SVG, then commit the rendered files: the build reads them, it never renders them.

The PNGs keep only their critical chunks, so the files depend on the drawing alone and not on the
renderer's background or metadata chunks. icon.icns is written here rather than by png2icns because that
tool stores old uncompressed bitmap entries; macOS (10.7 and later) takes PNG data in every entry below.
"""

import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "kova-mark.svg"

# (file name, pixel size) of the PNGs that the manifest's bundle icon list names.
PNG_OUTPUTS = [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)]

# ICNS element types that hold PNG data, with their pixel size ("@2x" types are the Retina variants).
ICNS_ENTRIES = [
    (b"icp4", 16), (b"ic11", 32), (b"icp5", 32), (b"ic12", 64), (b"icp6", 64), (b"ic07", 128),
    (b"ic13", 256), (b"ic08", 256), (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024),
]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The margin, in pixels of the 32 x 32 picture, that must stay fully transparent.
MARGIN = 4


def render(size: int) -> bytes:
    """The SVG rendered at size x size, as PNG bytes with only the critical chunks."""
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out.png"
        # An argument vector, no shell: the paths reach rsvg-convert exactly as given.
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
                        "--output", str(out), str(SOURCE)], check=True)
        return strip_ancillary(out.read_bytes())


def chunks(png: bytes):
    if not png.startswith(PNG_SIGNATURE):
        raise ValueError("not a PNG file")
    pos = len(PNG_SIGNATURE)
    while pos < len(png):
        (length,) = struct.unpack(">I", png[pos:pos + 4])
        kind = png[pos + 4:pos + 8]
        yield kind, png[pos + 8:pos + 8 + length], png[pos:pos + 12 + length]
        pos += 12 + length


def strip_ancillary(png: bytes) -> bytes:
    # A chunk type whose first letter is upper case is critical (IHDR, PLTE, IDAT, IEND).
    return PNG_SIGNATURE + b"".join(raw for kind, _, raw in chunks(png) if kind[0:1].isupper())


def decode_rgba(png: bytes):
    """Rows of RGBA bytes of an 8-bit, non-interlaced RGBA PNG (what rsvg-convert writes)."""
    header = next(data for kind, data, _ in chunks(png) if kind == b"IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError(f"unexpected PNG layout: depth {depth}, colour type {colour}, interlace {interlace}")
    raw = zlib.decompress(b"".join(data for kind, data, _ in chunks(png) if kind == b"IDAT"))
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        # Undo the per-row filter (PNG filter method 0: None, Sub, Up, Average, Paeth), 4 bytes per pixel.
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                row[x] = (row[x] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def check_small_icon(png: bytes) -> None:
    """The 32 x 32 picture: margin all zero bytes, and the shape reaching rows and columns 4 and 27."""
    width, height, rows = decode_rgba(png)
    if (width, height) != (32, 32):
        raise SystemExit(f"32x32.png is {width} x {height}")
    inside = range(MARGIN, 32 - MARGIN)
    for y, row in enumerate(rows):
        for x in range(32):
            if (y not in inside or x not in inside) and row[x * 4:x * 4 + 4] != b"\0\0\0\0":
                raise SystemExit(f"32x32.png: margin pixel at row {y}, column {x} is not fully transparent")
    alpha = [[rows[y][x * 4 + 3] for x in range(32)] for y in range(32)]
    for edge in (MARGIN, 31 - MARGIN):
        if not any(alpha[edge][x] for x in range(32)) or not any(alpha[y][edge] for y in range(32)):
            raise SystemExit(f"32x32.png: the shape does not reach row/column {edge}")


def icns(entries) -> bytes:
    """An ICNS container: 'icns' + total length, a table of contents, then one PNG per element type."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    toc_data = b"".join(kind + struct.pack(">I", 8 + len(data)) for kind, data in entries)
    toc = b"TOC " + struct.pack(">I", 8 + len(toc_data)) + toc_data
    return b"icns" + struct.pack(">I", 8 + len(toc) + len(body)) + toc + body


def main() -> int:
    rendered = {}
    for size in sorted({size for _, size in PNG_OUTPUTS} | {size for _, size in ICNS_ENTRIES}):
        rendered[size] = render(size)
    check_small_icon(rendered[32])
    for name, size in PNG_OUTPUTS:
        (HERE / name).write_bytes(rendered[size])
    (HERE / "icon.icns").write_bytes(icns([(kind, rendered[size]) for kind, size in ICNS_ENTRIES]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
