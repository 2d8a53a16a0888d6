#!/usr/bin/env python3
"""Makes the small seed files of the fuzzing corpus (corpus/<reader>/seed-*).

ICS and SDT files are built byte by byte here; AVI and JPEG files are made by
the ffmpeg and ImageMagick command-line programs (Debian packages ffmpeg and
imagemagick). Run from anywhere; the
seeds are written (over the old ones) into the corpus folders beside this
script. Reproducers in the corpus are kept as they are.
"""
import gzip
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "corpus")


def write(reader, name, data):
    with open(os.path.join(CORPUS, reader, "seed-" + name), "wb") as f:
        f.write(data)


# ----- ICS ------------------------------------------------------------------

def ics(sizes, fmt, sign, bits, data, compression="uncompressed", history=()):
    lines = ["", "ics_version\t2.0", "filename\tseed",
             "layout\tparameters\t%d" % (len(sizes) + 1),
             "layout\torder\tbits\t" + "\t".join("xyztpwTc"[:len(sizes)]),
             "layout\tsizes\t%d\t" % bits + "\t".join(str(s) for s in sizes),
             "layout\tsignificant_bits\t%d" % bits,
             "representation\tformat\t" + fmt,
             "representation\tsign\t" + sign,
             "representation\tcompression\t" + compression,
             "representation\tbyte_order\t1"]
    lines += ["history\t%s\t%s" % kv for kv in history]
    lines.append("end\t")
    # ICS headers start with the field and line separators.
    text = "\t\n" + "\n".join(lines[1:]) + "\n"
    body = gzip.compress(data) if compression == "gzip" else data
    return text.encode() + body


def ics_seeds():
    write("ics", "u8-2d.ics", ics([4, 3], "integer", "unsigned", 8, bytes(range(12)),
                                  history=[("labels", "x y"), ("author", "seed")]))
    write("ics", "i16-3d-gzip.ics", ics([3, 2, 2], "integer", "signed", 16,
                                        struct.pack("<12h", *range(-6, 6)), "gzip",
                                        history=[("labels", "x y z")]))
    write("ics", "f32-4d.ics", ics([2, 2, 1, 2], "real", "signed", 32,
                                   struct.pack("<8f", *[0.5 * i for i in range(8)]),
                                   history=[("labels", "x y z t"), ("extents", "1 2 3 4")]))
    write("ics", "f64-1d.ics", ics([5], "real", "signed", 64, struct.pack("<5d", 1, -2, 3, 1e300, 0)))


# ----- SDT ------------------------------------------------------------------

def put(b, at, value, n):
    if len(b) < at + n:
        b.extend(bytes(at + n - len(b)))
    b[at:at + n] = value.to_bytes(n, "little", signed=False)


def zip_member(raw):
    c = zlib.compressobj(6, zlib.DEFLATED, -zlib.MAX_WBITS)
    packed = c.compress(raw) + c.flush()
    b = bytearray(30)
    put(b, 0, 0x04034B50, 4)
    put(b, 4, 20, 2)
    put(b, 8, 8, 2)
    put(b, 14, zlib.crc32(raw), 4)
    put(b, 18, len(packed), 4)
    put(b, 22, len(raw), 4)
    put(b, 26, 10, 2)
    return bytes(b) + b"data_block" + packed


def sdt(blocks, scan_y, scan_x, adc_re, incr=1):
    """blocks: list of (type, payload)."""
    info = b"*IDENTIFICATION\r\n  Title     : Seed\r\n*END\r\n"
    setup = b"*SETUP\r\n  SP_MODE = 1\r\n*END\r\n"
    md = bytearray(512)
    put(md, 64, 0x3F800000, 4)   # tac range 1.0
    put(md, 68, 1, 2)            # tac gain
    put(md, 82, adc_re, 2)
    put(md, 113, incr, 2)
    put(md, 173, scan_x, 4)
    put(md, 177, scan_y, 4)
    b = bytearray(42)
    put(b, 0, 0x28F, 2)
    at = 42
    put(b, 2, at, 4); put(b, 6, len(info), 2); b += info; at += len(info)
    put(b, 8, at, 4); put(b, 12, len(setup), 2); b += setup; at += len(setup)
    put(b, 24, at, 4); put(b, 28, 1, 2); put(b, 30, len(md), 2); put(b, 32, 0x5555, 2)
    b += md
    first = len(b)
    offsets = []
    at = first
    for _, payload in blocks:
        offsets.append(at)
        at += 22 + len(payload)
    for k, (kind, payload) in enumerate(blocks):
        h = bytearray(22)
        put(h, 2, offsets[k] + 22, 4)
        put(h, 6, offsets[k + 1] if k + 1 < len(blocks) else at, 4)
        put(h, 10, kind, 2)
        put(h, 18, len(payload), 4)
        b += h + payload
    put(b, 14, first, 4)
    put(b, 18, len(blocks), 2)
    put(b, 20, len(blocks[0][1]), 4)
    return bytes(b)


def counts16(values):
    return struct.pack("<%dH" % len(values), *values)


def sdt_seeds():
    write("sdt", "decay.sdt", sdt([(0, counts16(range(64)))], 0, 0, 64))
    write("sdt", "image.sdt", sdt([(0, counts16([(7 * i) % 300 for i in range(4 * 3 * 8)]))], 4, 3, 8))
    write("sdt", "per-pixel.sdt", sdt([(0, counts16([k * 10 + t for t in range(8)])) for k in range(4)], 2, 2, 8))
    write("sdt", "zip.sdt", sdt([(0x1000, zip_member(counts16([i % 50 for i in range(2 * 2 * 16)])))], 2, 2, 16))
    write("sdt", "u32-incr.sdt", sdt([(0x100, struct.pack("<32I", *range(0, 3200, 100)))], 2, 2, 8, incr=2))


# ----- AVI and JPEG: made by ffmpeg and ImageMagick ----------------------------

def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def made_by(reader, name, *args):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, name)
        run(*[a.replace("OUT", out) for a in args])
        with open(out, "rb") as f:
            write(reader, name, f.read())


def avi_seeds():
    src = ["ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=32x16:rate=5:duration=1"]
    made_by("avi", "mjpeg.avi", *src, "-frames:v", "3", "-c:v", "mjpeg", "-q:v", "20", "OUT")
    made_by("avi", "mpeg4-bframes.avi", *src, "-frames:v", "5", "-c:v", "mpeg4", "-bf", "2", "-q:v", "20", "OUT")
    made_by("avi", "bgr24.avi", "ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=8x4:rate=5",
            "-frames:v", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "OUT")
    made_by("avi", "pal8.avi", "ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=8x4:rate=5",
            "-frames:v", "2", "-c:v", "rawvideo", "-pix_fmt", "pal8", "OUT")


def jpeg_seeds():
    made_by("jpeg", "colour.jpg", "convert", "-size", "16x8", "gradient:red-blue", "-quality", "50", "OUT")
    made_by("jpeg", "grey.jpg", "convert", "-size", "9x7", "gradient:", "-colorspace", "Gray", "OUT")
    made_by("jpeg", "progressive.jpg", "convert", "-size", "16x16", "plasma:fractal", "-seed", "1",
            "-interlace", "Plane", "-quality", "40", "OUT")


if __name__ == "__main__":
    ics_seeds()
    sdt_seeds()
    avi_seeds()
    jpeg_seeds()


# ----- ICS stacks ---------------------------------------------------------

def ics_stack_seeds():
    write("ics_stack", "u8-3-planes.ics", ics([4, 3, 3], "integer", "unsigned", 8,
                                             bytes(range(36)), history=[("labels", "x y z")]))
    write("ics_stack", "i16-4d-gzip.ics", ics([2, 2, 2, 2], "integer", "signed", 16,
                                              struct.pack("<16h", *range(-8, 8)), "gzip"))
    write("ics_stack", "f32-2-planes.ics", ics([3, 2, 2], "real", "signed", 32,
                                              struct.pack("<12f", *[0.25 * i for i in range(12)])))
    # A version 1 header: the harness gives it its own bytes as the .ids file.
    v1 = ics([4, 2, 2], "integer", "unsigned", 8, b"").replace(b"2.0", b"1.0", 1)
    write("ics_stack", "u8-v1.ics", v1)


if __name__ == "__main__":
    ics_stack_seeds()
