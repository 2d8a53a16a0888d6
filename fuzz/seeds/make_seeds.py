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

def ics(sizes, fmt, sign, bits, data, compression="uncompressed", history=(), more=()):
    lines = ["", "ics_version\t2.0", "filename\tseed",
             "layout\tparameters\t%d" % (len(sizes) + 1),
             "layout\torder\tbits\t" + "\t".join("xyztpwTc"[:len(sizes)]),
             "layout\tsizes\t%d\t" % bits + "\t".join(str(s) for s in sizes),
             "layout\tsignificant_bits\t%d" % bits,
             "representation\tformat\t" + fmt,
             "representation\tsign\t" + sign,
             "representation\tcompression\t" + compression,
             "representation\tbyte_order\t" + "\t".join(str(b + 1) for b in range(bits // 8))]
    lines += list(more)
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


# ----- image-object library: BMP and TIFF by ImageMagick, AIPD and RLE4 by hand

def aipd(pixel_type, width, height, data):
    return (b"AIPD" + struct.pack("<5I2i2fiI", 1, pixel_type, width, height, 0, 3, -2, 0.5, 2.0, 1, 0)
            + data)


def rle4_bmp(width, height, codes):
    palette = b"".join(bytes((i * 17, i * 17, i * 17, 0)) for i in range(16))
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(codes), 2835, 2835, 16, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(codes), 0, 0, offset) + info + palette + codes


def vision_files_seeds():
    src = ["convert", "-size", "16x8", "gradient:red-blue"]
    grey = src + ["-colorspace", "gray"]
    tiles = ["-define", "tiff:tile-geometry=16x16"]
    for name, args in [
            ("mono.bmp", grey + ["-monochrome"]),
            ("pal4.bmp", src + ["-colors", "16", "-compress", "none"]),
            ("rle8.bmp", src + ["-colors", "40", "-compress", "rle"]),
            ("rgb24.bmp", src + ["-type", "truecolor"]),
            ("early.bmp", src + ["-colors", "30", "-compress", "none", "BMP2:OUT"]),
            ("grey8.tif", grey + ["-depth", "8", "-orient", "bottom-left"]),
            ("grey16-zip-tiles.tif", grey + ["-depth", "16", "-compress", "zip"] + tiles),
            ("float-zip.tif", grey + ["-define", "quantum:format=floating-point", "-depth", "32", "-compress", "zip"]),
            ("palette-lzw-tiles.tif", src + ["-type", "palette", "-compress", "lzw"] + tiles),
            ("mono-g4.tif", grey + ["-monochrome", "-compress", "group4"]),
            ("mono-tiles.tif", grey + ["-monochrome", "-depth", "1"] + tiles),
            ("rgb-jpeg-tiles.tif", src + ["-compress", "jpeg"] + tiles),
            ("rgb-packbits.tif", src + ["-compress", "rle", "-orient", "right-top"])]:
        made_by("vision_files", name, *args, *([] if args[-1].endswith("OUT") else ["OUT"]))
    write("vision_files", "rle4.bmp", rle4_bmp(4, 2, bytes([4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 0, 0, 1])))
    write("vision_files", "float.aipd", aipd(2, 3, 2, struct.pack("<6f", 0, 1.5, -2, 1e30, 7, 0.25)))
    write("vision_files", "rgb.aipd", aipd(4, 2, 1, bytes([1, 2, 3, 0, 250, 128, 0, 0])))
    write("vision_files", "complex.aipd", aipd(3, 1, 1, struct.pack("<2f", 1, -1)))


# ----- AVI and JPEG stacks, AVI import, scales files, ECW ----------------------

def avi_kinds(reader):
    """Tiny movies of each depth the stack reader and the importer take."""
    src = ["ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=8x4:rate=5"]
    for fmt in ("pal8", "rgb555le", "bgr24", "bgra"):
        made_by(reader, fmt + ".avi", *src, "-frames:v", "2", "-c:v", "rawvideo", "-pix_fmt", fmt, "OUT")
    made_by(reader, "mjpeg.avi", *src, "-frames:v", "3", "-c:v", "mjpeg", "-q:v", "20", "OUT")


def jpeg_stack_seeds():
    made_by("jpeg_stack", "colour.jpg", "convert", "-size", "8x6", "gradient:red-blue", "-quality", "50", "OUT")
    made_by("jpeg_stack", "grey.jpg", "convert", "-size", "7x5", "gradient:", "-colorspace", "Gray", "OUT")
    made_by("jpeg_stack", "cmyk.jpg", "convert", "-size", "4x4", "gradient:", "-colorspace", "CMYK", "OUT")


def scales_seeds():
    own = "Image Scales for Kalmio Multi-dimensional data\n"
    write("scales", "own.txt", (own + "3\n" + "".join(
        "%f, %f, %f, %f\n" % (-1.5 * k, 10.25 * k, 2.0 * k, 300.5 + k) for k in range(1, 4))).encode())
    write("scales", "pairs.txt", (own + "2\r\n0 100\r\n5 6\r\n-1e3 +2.5e4\r\n7,8\r\n").encode())
    write("scales", "temporix.txt", b"Image Scales for Temporix\n2\n1.5, 2.5\n3.5, 4.5\n")
    write("scales", "large-count.txt", (own + "20000\n1 2 3 4\n").encode())


def ecw_file(width, height, bands, pixels=None):
    """A file of the tests' stand-in SDK: magic, sizes, bands, pattern flag, pixels."""
    head = b"TSDKECW1" + struct.pack("<4I", width, height, bands, 0 if pixels else 1)
    return head + (bytes(pixels) if pixels else b"")


def ecw_seeds():
    write("ecw", "grey.ecw", ecw_file(5, 3, 1, [i * 17 for i in range(15)]))
    write("ecw", "rgb.ecw", ecw_file(4, 2, 3, [i * 10 for i in range(24)]))
    write("ecw", "rgba.ecw", ecw_file(3, 2, 4, [i * 9 for i in range(24)]))
    write("ecw", "pattern-wide.ecw", ecw_file(1000, 70, 3))
    write("ecw", "two-bands.ecw", ecw_file(2, 2, 2, [1] * 8))


# ----- Bio-Rad PIC: stack, info and import readers share the seeds -----------

def pic(nx, ny, npic, wide=False, file_id=12345, notes=1, cut=None):
    b = bytearray(76)
    put(b, 0, nx, 2); put(b, 2, ny, 2); put(b, 4, npic, 2)
    put(b, 10, notes, 4)
    put(b, 14, 0 if wide else 1, 2)
    b[18:27] = b"seed.pic\0"
    put(b, 54, file_id, 2)
    put(b, 66, 0x3F800000, 4)   # mag_factor 1.0
    n = nx * ny * npic
    b += struct.pack("<%dH" % n, *[(i * 997) % 65536 for i in range(n)]) if wide else \
        bytes((i * 7) % 256 for i in range(n))
    for k in range(notes):
        note = bytearray(96)
        put(note, 2, 0 if k == notes - 1 else 1, 4)
        note[16:26] = b"AXIS_2 001"
        b += note
    return bytes(b[:cut] if cut is not None else b)


def pic_seeds():
    seeds = {
        "u8-3d.pic": pic(4, 3, 2, notes=2),
        "u16-3d.pic": pic(3, 2, 3, wide=True),
        "u8-2d-no-notes.pic": pic(5, 4, 1, notes=0),
        "bad-id.pic": pic(2, 2, 2, file_id=999),
        "cut.pic": pic(4, 4, 4, cut=76 + 40),
    }
    for reader in ("pic_stack", "pic_info", "pic_import"):
        for name, data in seeds.items():
            write(reader, name, data)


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


# ----- compressed data behind an ICS header -------------------------------------

def compress(data, bits):
    """What the compress program (Debian package ncompress) makes of data,
    checked to read back with compress -d."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "data")
        with open(path, "wb") as f:
            f.write(data)
        out = subprocess.run(["compress", "-b", str(bits), "-c", path], check=True,
                             stdout=subprocess.PIPE).stdout
    back = subprocess.run(["compress", "-d", "-c"], input=out, check=True,
                          stdout=subprocess.PIPE).stdout
    assert back == data, bits
    return out


def ics_compress_seeds():
    # The first byte picks the element (u8, i16, u16, f32), the byte order
    # (bit 2: reversed), the planes (1 + bits 3 to 5) and gzip in place of
    # compress (bit 6); see fuzz_ics_compress.cpp. Planes of 32 x 16.
    element_bytes = [1, 2, 2, 4]
    for bits in range(9, 17):
        kind = bits % 4
        planes = 1 if bits == 9 else 1 + bits % 8
        reversed_order = bits % 3 == 0
        count = 32 * 16 * planes * element_bytes[kind]
        if bits == 9:
            data = bytes((i // 7) % 5 for i in range(count))  # few entries: 9-bit codes only
        else:
            data = bytes((i * 3 + (i >> 9) * 17) % 251 for i in range(count))
        choice = kind | (4 if reversed_order else 0) | ((planes - 1) << 3)
        write("ics_compress", "b%d.bin" % bits, bytes([choice]) + compress(data, bits))
    # gzip data (bit 6), at three levels.
    for level in (1, 6, 9):
        kind, planes = level % 4, 1 + level % 8
        count = 32 * 16 * planes * element_bytes[kind]
        data = bytes((i * 5 + (i >> 8) * 3) % 253 for i in range(count))
        choice = kind | ((planes - 1) << 3) | 64
        write("ics_compress", "gzip-%d.bin" % level,
              bytes([choice]) + gzip.compress(data, compresslevel=level, mtime=0))


# ----- ICS headers as libics reads them --------------------------------------

def ics_guard_seeds():
    write("ics_guard", "u8-2d.ics", ics([4, 3], "integer", "unsigned", 8, bytes(range(12)),
                                        history=[("labels", "x y")]))
    write("ics_guard", "v1.ics",
          ics([4, 2], "integer", "unsigned", 8, b"").replace(b"2.0", b"1.0", 1))
    # Sensor lines at libics's limits: 32 channels and detectors, their last
    # index, values and states of each kind.
    sensor = ["sensor\ttype\tconfocal\twidefield",
              "sensor\tmodel\tseed",
              "sensor\ts_params\tChannels\t32",
              "sensor\ts_params\tDetectors\t32",
              "sensor\ts_params\tLambdaEx\t488\t561",
              "sensor\ts_states\tLambdaEx\treported\tdefault",
              "sensor\ts_params\tDetectorOffset[31][Z]\t1\t2",
              "sensor\ts_params\tDetectorSensitivity[0]\t0.5",
              "sensor\ts_params\tDetectorRadius[31]\t3",
              "sensor\ts_params\tSpimPlanePropDir[X]\t1",
              "sensor\ts_params\tDetectorMirror\tnone"]
    write("ics_guard", "sensor.ics", ics([2, 2], "integer", "unsigned", 8, bytes(4), more=sensor))
    # Big-endian 16-bit data, which libics reorders as it reads them.
    write("ics_guard", "u16-bigendian.ics",
          ics([3, 2], "integer", "unsigned", 16, struct.pack(">6H", *range(6)),
              more=["representation\tbyte_order\t2\t1"]))
    write("ics_guard", "layout-11.ics", ics([1] * 10, "integer", "unsigned", 8, bytes(1),
                                            more=["parameter\tunits\t" + "\tum" * 11,
                                                  "parameter\tlabels\t" + "\tx" * 11,
                                                  "source\toffset\t0"]))


if __name__ == "__main__":
    ics_seeds()
    sdt_seeds()
    avi_seeds()
    jpeg_seeds()
    vision_files_seeds()
    avi_kinds("avi_stack")
    avi_kinds("avi_import")
    jpeg_stack_seeds()
    scales_seeds()
    ecw_seeds()
    pic_seeds()
    ics_stack_seeds()
    ics_guard_seeds()
    ics_compress_seeds()
