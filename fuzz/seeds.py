#!/usr/bin/env python3
"""Writes the starting corpus and the dictionary of every fuzz target.

  fuzz/seeds.py OUT_DIR

makes OUT_DIR/<target>/ with seeds and OUT_DIR/<target>.dict where a
dictionary helps. Seeds come from the samples and the test data, framed the
way each target reads its input (a leading selector byte, a size header),
and from small files made here (PNG images of every colour type, a minimal
TrueType font, status records of every documented size). Nothing large is
kept in the repository: everything is rebuilt from the tree on each run.
"""

import os
import random
import re
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def src(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


class Out:
    def __init__(self, base):
        self.base = base

    def seed(self, target, name, data):
        d = os.path.join(self.base, target)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)

    def dict(self, target, words):
        lines = []
        raw = {w.encode("latin-1", "replace") if isinstance(w, str) else w for w in words}
        for w in sorted(raw):
            if not w:
                continue
            esc = "".join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C) else "\\x%02X" % b
                          for b in w)
            lines.append('"%s"' % esc)
        with open(os.path.join(self.base, target + ".dict"), "w") as f:
            f.write("\n".join(lines) + "\n")


def files(*dirs, pattern=None):
    for d in dirs:
        full = os.path.join(ROOT, d)
        if not os.path.isdir(full):
            continue
        for name in sorted(os.listdir(full)):
            p = os.path.join(full, name)
            if os.path.isfile(p) and (pattern is None or re.search(pattern, name, re.I)):
                yield name, open(p, "rb").read()


# --- devmodes ---------------------------------------------------------------

DM_EXTRA_AT = 70  # dmDriverExtra follows dmDeviceName (64), dmSpecVersion, dmDriverVersion, dmSize


def devmodes():
    dm = src("samples", "pages", "two-copies.dm")
    size, extra = struct.unpack_from("<HH", dm, 68)
    public = bytearray(dm[:size])
    struct.pack_into("<H", public, DM_EXTRA_AT, 0)
    out = {"full": dm, "public": bytes(public)}
    # Older public parts: the sizes of the earlier layouts.
    for old in (156, 188):
        b = bytearray(dm[:old])
        struct.pack_into("<HH", b, 68, old, 0)
        out["public%d" % old] = bytes(b)
    # The driver's part behind an older public part.
    b = bytearray(dm[:156] + dm[size:])
    struct.pack_into("<HH", b, 68, 156, extra)
    out["old-with-extra"] = bytes(b)
    return out


def devmode_seeds(o):
    dms = devmodes()
    for name, dm in dms.items():
        o.seed("api_merge_fuzz", name, dm)
        for flag in range(4):
            o.seed("devmode_import_fuzz", "%s-%d" % (name, flag), bytes([flag]) + dm)
        for caller in range(8):
            o.seed("ui_merge_fuzz", "%s-%d" % (name, caller), bytes([caller]) + dm)
        o.seed("ui_query_job_fuzz", name, dm)
        o.seed("ui_convert_fuzz", name, dm)
    full = dms["full"]
    # The common block's requests: each kind, and a settings request that
    # names every field (KCOMMON at 276, the request area at 285).
    size, extra = struct.unpack_from("<HH", full, 68)
    for kind in (0, 2, 3, 4):
        b = bytearray(full)
        b[276:284] = b"KCOMMON\0"
        b[284] = 5
        b[285:285 + 14] = bytes([kind, 1, 3, 3, 2, 9, 14, 2, 1, 0, 4, 0x40, 4, 13])
        o.seed("ui_merge_fuzz", "request-%d" % kind, bytes([1]) + bytes(b))
    size, extra = struct.unpack_from("<HH", full, 68)
    head = struct.pack("<HH", size - 72, extra)
    o.seed("gr_reset_devmode_fuzz", "same", head + full + head + full)
    changed = bytearray(full)
    changed[size + 16:size + 24] = b"\xff" * 8
    o.seed("gr_reset_devmode_fuzz", "changed", head + full + head + bytes(changed))
    small = struct.pack("<HH", 156 - 72, 0)
    o.seed("gr_reset_devmode_fuzz", "older", head + full + small + dms["public156"])
    o.seed("gr_reset_devmode_fuzz", "newer", small + dms["public156"] + head + full)


# --- texts --------------------------------------------------------------------


def ini_seeds(o):
    texts = list(files("tests/data/ini")) + list(files("samples", pattern=r"\.ini$"))
    texts += list(files("samples/presets")) + list(files("tests/data/settings"))
    for name, data in texts:
        for page in (0, 1):
            if len(data) + 1 <= 8192:
                o.seed("ini_fuzz", "%d-%s" % (page, name), bytes([page]) + data)
                o.seed("ini_text_fuzz", "%d-%s" % (page, name), bytes([page]) + data)
    words = ["[", "]", "=", "\r\n", "\n", ";", "\"", "\xff\xfe", "\xef\xbb\xbf", "\x81\x40"]
    o.dict("ini_fuzz", words)
    o.dict("ini_text_fuzz", words)
    for name, data in list(files("samples/presets")) + list(files("tests/data/settings")):
        for flags in range(4):
            o.seed("settings_file_fuzz", "%d-%s" % (flags, name), bytes([flags]) + data)
    keys = set()
    for _, data in list(files("samples/presets")) + list(files("tests/data/settings")):
        keys.update(re.findall(rb"^([A-Za-z_][A-Za-z0-9_]*)=", data, re.M))
        keys.update(re.findall(rb"^\[([^\]\r\n]+)\]", data, re.M))
    o.dict("settings_file_fuzz", list(keys) + ["[", "]", "=", "\r\n"])


def desc_seeds(o):
    dsc = src("samples", "TAVODEMO.DSC")
    o.seed("desc_parser_fuzz", "TAVODEMO.DSC", dsc)
    for name, data in files("tests/data/desc/rules"):
        o.seed("desc_parser_fuzz", name, data)
    # Each member alone parses fast and still reaches the member's rules.
    head = dsc.split(b"*OpenUI", 1)[0]
    for i, block in enumerate(re.findall(rb"\*OpenUI.*?\*CloseUI[^\n]*\n", dsc, re.S)):
        if i % 3 == 0:
            o.seed("desc_parser_fuzz", "member-%03d" % i, head + block)
    words = set(re.findall(rb"^\*([A-Za-z_]+)", dsc, re.M))
    words |= {b"OpenUI", b"CloseUI", b"PickOne", b"Boolean", b"Default", b"If", b"Else",
              b"ElseIf", b"EndIf", b"True", b"False", b"IDList", b"TTFS", b"*%", b"<0D0A>",
              b": ", b"\"", b"*"}
    o.dict("desc_parser_fuzz", words)


def page_seeds(o):
    for name, data in list(files("samples/pages", pattern=r"\.tpd$")) + list(
            files("tests/data/pages", pattern=r"\.tpd$")):
        o.seed("page_description_fuzz", name, data)
        # Each page alone, so a mutation reaches its statements quickly.
        parts = re.split(rb"\n(?=page\b)", data)
        for i, part in enumerate(parts[1:]):
            o.seed("page_description_fuzz", "%s-page%d" % (name, i), parts[0] + b"\n" + part)
    words = re.findall(r'"([a-z][a-z_-]{1,20})"', src("platform", "gdi",
                                                       "page_description.cc").decode())
    o.dict("page_description_fuzz", words + ["\n", " ", "\"", "#", "FFFFFF", "000000"])


def pjl_seeds(o):
    table = src("common", "stg", "data", "pjl_commands.txt").decode()
    rows = re.findall(r"^row\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)\s+(\S+)", table, re.M)
    lists = {}
    current = None
    for line in table.splitlines():
        m = re.match(r"list\s+(\S+)", line)
        if m:
            current = lists.setdefault(m.group(1), [])
        elif current is not None and re.match(r"\s+\S", line):
            current.append(line.split()[0])
        elif line.strip() and not line.startswith("#"):
            current = None
    base = ("@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"
            "@PJL SET PAPER = SAME \r\n@PJL SET TRAY = TRAY1 \r\n")
    words = ["@PJL SET ", " = ", " \r\n", "\r\n", "@PJL", "SET", "=", "ON", "OFF"]
    updates = []
    for name, kind, values in rows:
        words.append(name)
        if kind == "list" and values in lists:
            words += lists[values]
            for w in lists[values][:3]:
                updates.append("@PJL SET %s = %s \r\n" % (name, w))
        elif kind == "onoff":
            updates.append("@PJL SET %s = ON \r\n" % name)
        elif kind == "number":
            updates.append("@PJL SET %s = 2 \r\n" % name)
        else:
            updates.append("@PJL SET %s = TEXT \r\n" % name)
    o.seed("pjl_text_fuzz", "base", base.encode())
    full = base + "".join(u for u in updates if u.split()[2] not in
                          ("APLPAGESIZE", "APLPAGELAYOUT", "PAPER", "TRAY"))
    o.seed("pjl_text_fuzz", "base-all", full.encode())
    for i in range(0, len(updates), 8):
        o.seed("pjl_text_fuzz", "updates-%02d" % (i // 8),
               (base + "\0" + "".join(updates[i:i + 8])).encode())
    o.dict("pjl_text_fuzz", words)


def script_seeds(o):
    test = src("tests", "platform", "user", "ui_script_test.cc").decode("utf-8", "replace")
    lines = set()
    for text in re.findall(r'"((?:[a-z]+)(?: [^"\\]|\\"[^"\\]*\\")*)', test):
        if re.match(r"(page|click|dblclick|rclick|rdblclick|mouse|key|type|select|check|scroll|"
                    r"tab|clipboard|wait|answer|file|press|show|png)\b", text):
            lines.add(text.replace('\\"', '"'))
    lines = sorted(lines)
    for i in range(0, len(lines), 6):
        o.seed("ui_script_fuzz", "script-%02d" % (i // 6), ("\n".join(lines[i:i + 6]) + "\n").encode())
    o.seed("ui_script_fuzz", "all", ("# all steps\n" + "\n".join(lines) + "\n").encode())
    words = ["page", "click", "dblclick", "rclick", "rdblclick", "mouse", "key", "type", "select",
             "check", "scroll", "tab", "clipboard", "wait", "answer", "file", "press", "show", "png",
             "enter", "escape", "space", "up", "down", "left", "right", "home", "end", "pageup",
             "pagedown", "delete", "backspace", "f1", "on", "off", "ctrl", "shift", "move",
             "lineup", "linedown", "top", "bottom", "ok", "cancel", "yes", "no", "abort", "retry",
             "ignore", "if", "text", "data", "index", "to", "=", "#", "\"", "\\n", "\n", "\r\n"]
    o.dict("ui_script_fuzz", words)


def typed_name_seeds(o):
    names = ["a.kst", "sub\\d.kst", "..\\x", "c:\\data\\a.kst", "\\\\srv\\s\\a", "con",
             "LPT1.txt", "*.kst", "d:x", "a|b", "  a.kst  ", "x:\\", "\\a\\.\\b"]
    for i, name in enumerate(names):
        o.seed("typed_name_fuzz", "name-%02d" % i, bytes([i % 4]) + name.encode("utf-16-le"))
    words = ["\\", ".", "..", ":", "*", "?", "con", "nul", "com1", "lpt9"]
    o.dict("typed_name_fuzz", [w.encode("utf-16-le") for w in words])


def dialog_seeds(o):
    # Resource sources: the string tables, and every run of string literals
    # in the window tests that holds a DIALOG statement.
    for name, data in list(files("samples/res")) + list(files("tests/data/res")):
        o.seed("dialog_template_fuzz", "source-" + name, b"\0" + data)
    n = 0
    for name, data in files("tests/platform/user", pattern=r"\.cc$"):
        text = data.decode("utf-8", "replace")
        for block in re.findall(r'(?:^[ \t]*"(?:[^"\\]|\\.)*"[ \t]*\n)+', text, re.M):
            literal = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', block))
            literal = literal.encode().decode("unicode_escape", "replace")
            if "DIALOG" in literal:
                o.seed("dialog_template_fuzz", "dialog-%03d" % n,
                       b"\0" + literal.encode("latin-1", "replace"))
                n += 1
    words = set(re.findall(r'"([A-Z][A-Z0-9_]{2,30})"',
                           src("platform", "user", "resource_source.cc").decode()))
    words |= {"DIALOG", "STRING", "CONTROL", "END", "FONT", "EXSTYLE", "NOT", "|", "\"", "\n",
              "0x", "-1"}
    o.dict("dialog_template_fuzz", words)


def menu_seeds(o):
    sources = [
        'MENU 1\nPOPUP "Item"\nMENUITEM 2 "&Change..."\nMENUITEM SEPARATOR\n'
        'MENUITEM 3 "&Maintenance..." GRAYED\nEND\nEND\n',
        'MENU 9\nPOPUP "a"\nPOPUP "b"\nMENUITEM 4 "c"\nEND\nEND\nMENUITEM 5 "d"\nEND\n',
    ]
    for i, text in enumerate(sources):
        o.seed("menu_template_fuzz", "source-%d" % i, b"\0" + text.encode())
    # One payload as the reader takes it: a pop-up holding one command.
    item = lambda flags, cid, depth, text: (struct.pack("<4H", flags, cid, depth, len(text)) +
                                            text.encode("utf-16-le") +
                                            (b"\0\0" if len(text) % 2 else b""))
    payload = b"TMNU" + struct.pack("<2H", 1, 2) + item(0x10, 0, 0, "P") + item(0, 7, 1, "Ab")
    o.seed("menu_template_fuzz", "payload-0", b"\1" + payload)
    o.dict("menu_template_fuzz", {"MENU", "POPUP", "MENUITEM", "SEPARATOR", "GRAYED", "END",
                                  "\"", "\n", "TMNU"})


def hive_seeds(o):
    text = ('Windows Registry Editor Version 5.00\r\n\r\n'
            '[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office]\r\n'
            '"Name"="Office"\r\n"Attributes"=dword:00000a40\r\n'
            '"Data"=hex:01,02,03,ff\r\n"Multi"=hex(7):41,00,00,00,00,00\r\n'
            '"Expand"=hex(2):25,00,00,00\r\n@="default"\r\n\r\n'
            '[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office\\'
            'PrinterDriverData]\r\n"Quoted \\"name\\""="a\\\\b"\r\n'
            '"Long"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\r\n'
            '  15,16,17\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n')
    o.seed("registry_hive_fuzz", "printer", text.encode())
    o.seed("registry_hive_fuzz", "printer-utf16", b"\xff\xfe" + text.encode("utf-16-le"))
    for name, data in files("tests/data/registry"):
        o.seed("registry_hive_fuzz", name, data)
    o.dict("registry_hive_fuzz", ["Windows Registry Editor Version 5.00", "REGEDIT4",
                                  "[HKEY_LOCAL_MACHINE\\", "[HKEY_CURRENT_USER\\", "[-", "]",
                                  "=dword:", "=hex:", "=hex(2):", "=hex(7):", "=hex(b):",
                                  "=qword:", "@=", "\\\r\n", "\r\n", "\"", "=-"])


# --- binary formats ------------------------------------------------------------


def png(width, height, color, depth, rows, palette=None, trns=None, interlace=0):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                               color, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", palette)
    if trns:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    return out


def png_seeds(o):
    for name, data in files("samples/pages", pattern=r"\.png$"):
        o.seed("png_reader_fuzz", name, data)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
    depths = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
    w, h = 5, 3
    for color, ds in depths.items():
        for depth in ds:
            stride = (w * channels[color] * depth + 7) // 8
            rows = b""
            for y in range(h):
                # Each filter type once.
                rows += bytes([y % 5]) + bytes((x * 37 + y * 11) & 0xFF for x in range(stride))
            palette = bytes(range(3 * (1 << min(depth, 4)))) if color == 3 else None
            trns = {0: b"\x00\x01", 2: b"\x00\x01\x00\x02\x00\x03", 3: b"\x80\x40"}.get(color)
            o.seed("png_reader_fuzz", "c%d-d%d" % (color, depth), png(w, h, color, depth, rows,
                                                                    palette))
            if trns:
                o.seed("png_reader_fuzz", "c%d-d%d-trns" % (color, depth),
                       png(w, h, color, depth, rows, palette, trns))
    # Interlaced: seven passes of a 3 x 3 gray image, one filter byte and one
    # byte of pixels for each pass row (passes 1, 2, 4 and 6 are empty here).
    rows = b"".join(b"\x00" + bytes([p]) for p in (10, 20, 30, 40, 50))
    o.seed("png_reader_fuzz", "interlaced", png(3, 3, 0, 8, rows, interlace=1))
    o.dict("png_reader_fuzz", ["IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "sRGB", "iCCP",
                               "tEXt", "zTXt", "pHYs", "bKGD", "\x89PNG\r\n\x1a\n"])


def ttf():
    """A TrueType font with one square glyph for 'A' and an empty .notdef."""
    units = 1000
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       units, 0, 0, 0, 0, 800, 800, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 900, 0, 0, 800, 1, 0, 0,
                       0, 0, 0, 0, 0, 2)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    glyph = struct.pack(">hhhhh", 1, 100, 0, 700, 700) + struct.pack(">H", 3) + b"\x00\x00"
    glyph += bytes([1, 1, 1, 1])  # on-curve, long coordinates
    for dx in (100, 600, 0, -600):
        glyph += struct.pack(">h", dx)
    for dy in (0, 0, 700, 0):
        glyph += struct.pack(">h", dy)
    glyph += b"\x00" * (-len(glyph) % 4)
    glyf = glyph
    loca = struct.pack(">HHH", 0, 0, len(glyf) // 2)
    hmtx = struct.pack(">HhHh", 500, 0, 800, 100)
    segs = [(0x41, 0x41, -0x40), (0xFFFF, 0xFFFF, 1)]
    sub = struct.pack(">HHHHH", 4, 0, 0, 2 * len(segs), 4, ) + struct.pack(">HH", 1, 0)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\x00\x00"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    sub += b"".join(struct.pack(">h", d) for _, _, d in segs)
    sub += b"\x00\x00" * len(segs)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    names = [(1, "Fuzz"), (2, "Regular"), (4, "Fuzz Regular"), (6, "Fuzz-Regular")]
    strings = b"".join(s.encode("utf-16-be") for _, s in names)
    name = struct.pack(">HHH", 0, len(names), 6 + 12 * len(names))
    at = 0
    for nid, s in names:
        n = len(s.encode("utf-16-be"))
        name += struct.pack(">HHHHHH", 3, 1, 0x409, nid, n, at)
        at += n
    name += strings
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 1, 500, 400, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    os2 += b"\x00" * 10 + b"\x00" * 16 + b"NONE" + struct.pack(">HHHhhhHH", 0x40, 0x41, 0x41, 800,
                                                                 -200, 0, 800, 200)
    os2 += b"\x00" * 8
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"OS/2": os2, b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea,
              b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    count = len(tables)
    out = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        padded = data + b"\x00" * (-len(data) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag + struct.pack(">III", checksum, offset + len(body), len(data))
        body += padded
    return out + body


def font_seeds(o):
    o.seed("font_file_fuzz", "square.ttf", ttf())
    for path in ("/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf",
                 "/usr/share/fonts/opentype/urw-base35/D050000L.otf"):
        if os.path.isfile(path):
            o.seed("font_file_fuzz", os.path.basename(path), open(path, "rb").read())
    o.dict("font_file_fuzz", ["OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                              "name", "post", "CFF ", "kern", "GSUB", "GPOS", "ttcf", "OTTO",
                              "\x00\x01\x00\x00", "true", "\x5f\x0f\x3c\xf5"])


def icc_seeds(o):
    icc = src("samples", "pages", "display.icc")
    o.seed("icc_profile_fuzz", "display.icc", icc)
    o.dict("icc_profile_fuzz", ["acsp", "mntr", "prtr", "RGB ", "GRAY", "CMYK", "XYZ ", "Lab ",
                                "desc", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "curv", "para",
                                "mft2", "A2B0"])


def status_seeds(o):
    sizes = {}
    for line in src("exclude", "data", "status_sizes.txt").decode().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        f = line.split()
        sizes[int(f[0])] = [int(s) for s in f[1::2] if s != "-"]
    fixed = {50: 300, 55: 172, 59: 524, 60: 44, 63: 56}
    codes = list(range(0, 81)) + list(range(256, 271)) + [0xFFFF]
    words = set()
    rnd = random.Random(7)
    for index, code in enumerate(codes):
        versions = [0] + list(range(1, len(sizes.get(code, [])) + 1)) + [9]
        for version in versions:
            if version != 0 and version <= len(sizes.get(code, [])):
                size = sizes[code][version - 1]
            else:
                size = fixed.get(code, 64)
            size = max(size, 4)
            body = struct.pack("<I", version) + bytes(rnd.randrange(3) for _ in range(size - 4))
            mode = rnd.randrange(3)
            o.seed("status_record_fuzz", "c%d-v%d" % (code, version),
                   struct.pack("<HBB", index, version % 4, mode) + body)
        for s in sizes.get(code, []):
            words.add(struct.pack("<I", s))
    for s in fixed.values():
        words.add(struct.pack("<I", s))
    for v in range(5):
        words.add(struct.pack("<I", v))
    o.dict("status_record_fuzz", words)


def cache_seeds(o):
    # Edits of the demo printer's own cache file (the target builds it).
    rnd = random.Random(11)
    o.seed("cache_file_fuzz", "as-built", b"\x01")
    for i in range(12):
        edits = b"".join(struct.pack("<IB", rnd.randrange(0, 1 << 14), 4) +
                         struct.pack("<I", rnd.choice([0, 1, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF]))
                         for _ in range(1 + i % 3))
        o.seed("cache_file_fuzz", "edits-%02d" % i, b"\x01" + edits + b"\xff\xff\xff\xff")
    for cut in (16, 64, 1024, 4096):
        o.seed("cache_file_fuzz", "cut-%d" % cut, b"\x01" + struct.pack("<I", cut))


def job_seeds(o):
    for name, data in files("fuzz/jobs"):
        o.seed("job_reader_fuzz", name, data)
        o.seed("gr_vector_fuzz", "from-" + name, data[:256])


def answer_seeds(o):
    """The fake libraries' answers: runs of small numbers and short texts."""
    rnd = random.Random(3)
    for target in ("bidi_answer_fuzz", "bidi_items_fuzz", "job_control_answer_fuzz",
                   "gr_job_control_fuzz", "escape_fuzz", "gr_vector_fuzz"):
        for i in range(16):
            data = b"" if target != "bidi_items_fuzz" else bytes([i & 1])
            for _ in range(40):
                kind = rnd.randrange(4)
                if kind == 0:
                    data += struct.pack("<I", rnd.randrange(8))
                elif kind == 1:
                    data += struct.pack("<I", rnd.choice([1, 2, 4, 16, 33, 64, 256, 512]))
                elif kind == 2:
                    data += rnd.choice([b"TRAY1\0\0\0", b"A4\0\0", b"1.00\0\0\0\0",
                                        b"T\0R\0A\0Y\0\0\0", b"\0\0\0\0"])
                else:
                    data += struct.pack("<I", 0)
            o.seed(target, "answers-%02d" % i, data)
    # Each escape of the module with input and output (the picks' bits 9
    # and 10), then any number.
    for pick in range(16):
        o.seed("escape_fuzz", "escape-%02d" % pick,
               struct.pack("<II", pick | 0x600, 63) + bytes(range(32)))
    for number in (1, 4, 8, 21, 256, 4096, 4097, 0x1000A):
        o.seed("escape_fuzz", "number-%d" % number,
               struct.pack("<III", 0x680, number, 63) + b"\x01\x00\x00\x00" + bytes(28))


def printer_data_seeds(o):
    # The value names are picked by index (the fixed names first, then the
    # settings' keys); every index with each type and sizes around a field.
    rnd = random.Random(5)
    for index in range(48):
        for kind in range(4):
            size = rnd.choice([2, 4, 8, 64, 256, 1024])
            value = bytes(rnd.randrange(4) for _ in range(size))
            o.seed("printer_data_fuzz", "n%02d-t%d" % (index, kind), bytes([index, kind]) + value)


def user_ini_seeds(o):
    # The display entry as an administrator prepares it, damaged forms of
    # it, and the bidi values of every size around four bytes.
    entry = (b"[Office]\r\nTavoInstDone=0\r\nDispLang=1\r\nDefPaper=9\r\nDefUnit=0\r\n"
             b"UserCode=1\r\nUserCodeFIX=1\r\nUserCodeString=123456789012\r\n")
    o.seed("user_ini_fuzz", "prepared", b"\x00" + entry)
    o.seed("user_ini_fuzz", "loaded", b"\x00" + entry.replace(b"TavoInstDone=0", b"TavoInstDone=1"))
    o.seed("user_ini_fuzz", "no-language", b"\x00" + entry.replace(b"DispLang=1\r\n", b""))
    o.seed("user_ini_fuzz", "huge", b"\x00" + entry.replace(b"DispLang=1", b"DispLang=99999999999"))
    for size in range(6):
        o.seed("user_ini_fuzz", "ex-%d" % size, b"\x01" + bytes([1] * size))
        o.seed("user_ini_fuzz", "func-%d" % size, b"\x03" + bytes([5] * size))
    o.dict("user_ini_fuzz", ["[Office]", "TavoInstDone=", "DispLang=", "UserCodeString=", "\r\n"])


def dib(width, height, bpp, table=0, masks=None, extra_rows=0):
    """A packed DIB: header, masks or colour table, zeroed rows (height
    counts extra_rows more, as an icon's mask rows)."""
    stride = (width * bpp + 31) // 32 * 4
    rows = abs(height)
    head = struct.pack("<IiiHHIIiiII", 40, width, height + (extra_rows if height > 0 else -extra_rows),
                       1, bpp, 3 if masks else 0, 0, 0, 0, table, 0)
    body = b"".join(struct.pack("<I", m) for m in masks or ())
    body += b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(table))
    return head + body + bytes(stride * rows)


def dib_seeds(o):
    cases = [("1bpp", 9, 5, 1, 2, None), ("4bpp", 7, -3, 4, 16, None), ("8bpp", 5, 4, 8, 256, None),
             ("16bpp", 3, 3, 16, 0, (0xF800, 0x07E0, 0x001F)), ("24bpp", 4, 2, 24, 0, None),
             ("32bpp", 2, 2, 32, 0, (0xFF0000, 0xFF00, 0xFF))]
    for name, w, h, bpp, table, masks in cases:
        o.seed("packed_dib_fuzz", name, dib(w, h, bpp, table, masks))
        if h > 0:
            # An icon: image rows, then the AND mask's rows.
            o.seed("packed_icon_fuzz", name,
                   dib(w, h, bpp, table, masks, extra_rows=h) + bytes((w + 31) // 32 * 4 * h))
        # A bitmap file: the 14-byte file header, then the DIB; a layer:
        # the flags byte, then the DIB.
        packed = dib(w, h, bpp, table, masks)
        o.seed("ui_bitmap_file_fuzz", name,
               struct.pack("<2sIHHI", b"BM", 14 + len(packed), 0, 0,
                           14 + 40 + 4 * table + (12 if masks else 0)) + packed)
        for flags in (0, 1, 2, 4, 0x51):
            o.seed("ui_picture_layer_fuzz", "%s-%02x" % (name, flags), bytes([flags]) + packed)


def setup_ini_seeds(o):
    # The first byte picks the file: model INI, install INI, model bundle.
    for selector, path in ((0, "samples/KV3FE172.ini"), (1, "samples/KVINSTPR.INI"),
                           (2, "samples/presets/TAVODEF.KSB")):
        o.seed("setup_model_ini_fuzz", "%d-%s" % (selector, os.path.basename(path)),
               bytes([selector]) + src(path))
    o.dict("setup_model_ini_fuzz", ["[", "]", "=", "\r\n", "Expand File", "SystemDirfiles",
                                    "DriverDir1", "NumInstallfiles", "Installfiles1",
                                    "%sysdir%", "..\\", "DefaultKst", "Models1",
                                    "LoadDll32", "Version32", "NumDefqualityfiles",
                                    "Defqualityfiles1", "65535"])


def preview_seeds(o):
    # The previews' settings, two bytes each big-endian, in the target's
    # order, then the frame and the text.
    def values(*v):
        return b"".join(struct.pack(">H", x) for x in v)
    text = "DRAFT".encode("utf-16-be")
    # watermark on, text, style, effect, colour, density, angle, point,
    # scale, position, tiling, opaque; A4 at 600 dpi; copy guard settings.
    for effect, angle, tile in ((0, 0, 0), (2, 45, 0), (1, 90, 1), (3, 300, 0)):
        o.seed("ui_preview_fuzz", "text-%d-%d-%d" % (effect, angle, tile),
               values(1, 1, 3, effect, 2, 60, angle, 144, 100, 0, tile, 1, 4960, 7014, 600,
                      1, 1, 3, 1, 1, 1, 1, 0, 72, 30, 700, 50, 69) + text)
    o.seed("ui_preview_fuzz", "no-scale",
           values(1, 1, 0, 0, 0, 50, 0, 72, 100, 0, 0, 0, 4960, 7014, 0) + text)


def bundle_ini_seeds(o):
    # The first byte picks the file: "TAVO.ini", the bundle it names, the
    # model INI.
    o.seed("setup_bundle_ini_fuzz", "0-TAVO.ini.example",
           bytes([0]) + src("samples/TAVO.ini.example").replace(b"[Sales]", b"[Office]"))
    o.seed("setup_bundle_ini_fuzz", "0-directives",
           b"\x00[Office]\r\nDefaultKst=FUZZ.KST\r\nSetUserCode=123456789\r\n"
           b"SetAuthenticationNetworkKey=\r\nTAVODirectory=%SYSTEMDRIVE%\\x\r\n")
    o.seed("setup_bundle_ini_fuzz", "1-TAVODEF.KSB", bytes([1]) + src("samples/presets/TAVODEF.KSB"))
    o.seed("setup_bundle_ini_fuzz", "2-KV3FE172.ini", bytes([2]) + src("samples/KV3FE172.ini"))
    o.dict("setup_bundle_ini_fuzz", ["[", "]", "=", "\r\n", "*", "DefaultKst", "SetUserCode",
                                     "SetUserID", "SetOwnerID", "SetAuthenticationMode",
                                     "SetAuthenticationNetworkKey", "TAVODirectory",
                                     "SpoolDirectoryAll", "FreeSizeCount", "StampCount",
                                     "tdmUserCode", "%SYSTEMDRIVE%"])


def package_list_seeds(o):
    # A list naming a package bundle, one naming the data folder, one climbing out.
    head = b"[ScenarioInstallData]\r\nHALVOTAVODriverFileList=1\r\nDefaultKst="
    for name, bundle in (("package", b"C:\\_tavo\\tavo\\20261212184000office\\KU9R2IO1.ksb"),
                         ("data-folder", b"C:\\_tavo\\KU9R2IO1.ksb"),
                         ("climbing", b"C:\\_tavo\\tavo\\20261212184000office\\..\\..\\K0000001.ksb")):
        o.seed("settings_package_list_fuzz", name, head + bundle + b"\r\n")
    o.dict("settings_package_list_fuzz", ["[ScenarioInstallData]", "DefaultKst=", "\\", "..",
                                          "K000000", "1.ksb", "tavo", "_tavo", "/", "\r\n"])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz/seeds.py OUT_DIR")
    o = Out(sys.argv[1])
    for make in (devmode_seeds, ini_seeds, desc_seeds, page_seeds, pjl_seeds, script_seeds,
                 typed_name_seeds, dialog_seeds, menu_seeds, hive_seeds, png_seeds, font_seeds, icc_seeds,
                 status_seeds, cache_seeds, job_seeds, answer_seeds, printer_data_seeds,
                 user_ini_seeds, dib_seeds):
        make(o)
    setup_ini_seeds(o)
    preview_seeds(o)
    csr_cut_seeds(o)
    bundle_ini_seeds(o)
    package_list_seeds(o)
    chapter_pages_seeds(o)
    print_type_text_seeds(o)
    color_profile_seeds(o)
    store_file_seeds(o)
    setup_reader_seeds(o)
    debug_journal_seeds(o)


def chapter_pages_seeds(o):
    # Byte 0 the kind, byte 1 the limit, then the page list.
    lists = ["1,3-5", "5-3", "3-5-7", "-5", "3-", ",3-5", "1,,2", "0", "30001", "3,3", "1,",
             "10-20,15", "99999999999999999999", "1-30000"]
    for i, text in enumerate(lists):
        o.seed("chapter_pages_fuzz", "list-%02d" % i, bytes([i % 4, 15]) + text.encode())
    o.dict("chapter_pages_fuzz", [",", "-", "0", "1", "30000", "30001", "9999999"])


def print_type_text_seeds(o):
    texts = [(0, 0, b"AB12"), (0, 1, b"AB\x82\xa0"), (2, 1, b"owner \x82\xa0\""),
             (3, 0, b"CON.kmp"), (3, 0, b"<OSDRIVE>\\Kmp"), (5, 0, b"dom:alice"),
             (4, 0, b"k3y\x7f"), (7, 0, b"12 34")]
    for i, (field, page, text) in enumerate(texts):
        o.seed("print_type_text_fuzz", "text-%02d" % i, bytes([field, page]) + text)
    o.dict("print_type_text_fuzz", ["\"", ":", "\\", "/", "CON", "LPT1", "COM9", "<OS>",
                                     "<OSDRIVE>", "\x81", "\xfc", "\x7f", "\b"])


def csr_cut_seeds(o):
    o.seed("csr_cut_fuzz", "sections", b"[A]\r\na=1\r\n[\\\\CSR|srv\\p1]\r\nb=[x]\r\n  [Office]\r\n")
    o.seed("csr_cut_fuzz", "value", b"[A]\r\nPath=[\\\\CSR|x\r\n")
    o.seed("csr_cut_fuzz", "lead-bytes", b"n=\x93[\n\x81[\\\\CSR|a]\n[\\\\CSR|b]\n\xe0")
    o.seed("csr_cut_fuzz", "utf16", "[\\\\CSR|a]\r\n".encode("utf-16-le"))
    o.dict("csr_cut_fuzz", ["[\\\\CSR|", "[", "]", "\r\n", " ", "\t", "\x81", "\xfc"])


def color_profile_seeds(o):
    # Part 0: a profile header the module takes, and one byte off.
    header = bytearray(128)
    for at, field in ((4, b"KVMS"), (12, b"prtr"), (20, b"RGB "), (36, b"acsp"), (48, b"HLVO")):
        header[at:at + 4] = field
    o.seed("color_profile_check_fuzz", "header", bytes([0]) + bytes(header))
    header[50] ^= 0x20
    o.seed("color_profile_check_fuzz", "header-off", bytes([0]) + bytes(header))
    # Part 1: selection, limit, then name and folders split by U+0001.
    for name, text in (("bare", "p.icc\x01C:\\\x01_tavo"), ("drive", "D:\\p.icc\x01C:\\"),
                       ("root", "\\p.icc\x01C:\\\x01a")):
        o.seed("color_profile_check_fuzz", "join-" + name,
               bytes([1, 1, 200]) + text.encode("utf-16-le"))
    o.dict("color_profile_check_fuzz", [b"KVMS", b"prtr", b"RGB ", b"acsp", b"HLVO"])


def store_file_seeds(o):
    # The stand-ins' own files, as a machine root holds them.
    o.seed("machine_conf_fuzz", "facts",
           b"# facts\nOsMajor=6\nOsMinor=1\nTerminalServer=1\nUserName=alice\n"
           b"LocalTime=20270101120000\n")
    o.seed("machine_conf_fuzz", "damaged", b"OsMajor=12ab\r\nnoequals\r\n=3\r\nOsMajor=7\r\n")
    o.dict("machine_conf_fuzz", ["=", "\n", "\r", "#", ";", "OsMajor", "TerminalServer",
                                 "UserProfile", "LocalAppDataLow", "TickOffset"])
    o.seed("file_records_fuzz", "records",
           b"C:\\_tavo\tattr=hs\towner=S-1-5-32-544\tdacl=allow:0x1f01ff:S-1-1-0:oi+ci\n"
           b"C:\\_tavo\\x.ini\tdacl=null\nC:\\locked\tdacl=\n"
           b"C:\\_tavo\\sub\tdacl=deny:0x2:S-1-5-32-545:-,allow:0x120089:S-1-5-18:inh\n")
    o.seed("file_records_fuzz", "damaged", b"c:/x\tattr=q\nC:\\a\towner=S-1-\n")
    o.dict("file_records_fuzz", ["\t", "attr=", "owner=", "dacl=", "allow:", "deny:", "0x",
                                 "S-1-5-32-544", "S-1-1-0", "oi+ci", "inh", "np", "io", "null",
                                 "C:\\", "\\\\srv\\share\\"])
    printer = (b"# printer\nId=00000000000000A1\nName=Office\nShare=\nPort=FILE:\n"
               b"Driver=TAVO Demo Driver\nComment=a%09b\nAttributes=64\nPriority=1\n")
    o.seed("spooler_records_fuzz", "0-printer", b"\x00" + printer)
    o.seed("spooler_records_fuzz", "1-devmode", b"\x01" + src("samples", "pages", "two-copies.dm"))
    o.seed("spooler_records_fuzz", "2-data",
           b"\x02# key\tname\ttype\tbytes\nPrinterDriverData\tBidiFlag\t4\t01000000\n"
           b"PrinterDriverData\tName\t1\t4F0066000000\nnot a line\n")
    o.seed("spooler_records_fuzz", "3-driver",
           b"\x03# printer driver\nName=Fuzz Driver\nVersion=3\nEnvironment=Windows x64\n"
           b"DriverPath=C:\\d\\TAVOGR.DLL\nDependentFiles=a.ini|b.dll\n")
    o.seed("spooler_records_fuzz", "4-forms", b"\x04Fuzz%20A\t100000\t200000\t0\t0\t100000\t200000\n")
    o.seed("spooler_records_fuzz", "5-job",
           b"\x05# job\nId=7\nPrinterId=00000000000000A1\nDocument=doc\nPages=2\nSubmittedMs=1\n")
    o.dict("spooler_records_fuzz", ["=", "\n", "\t", "%", "%0A", "Id=", "Name=", "PrinterId=",
                                    "DependentFiles=", "|", "\\\\srv\\p"])
    ini = (b"[Driver]\r\nName=Fuzz Driver\r\nDriverFile=TAVOGR.DLL\r\nConfigFile=TAVOUI.DLL\r\n"
           b"DataFile=TAVODEMO.DSC\r\nHelpFile=TAVO.HLP\r\nVersion=7.70\r\n"
           b"DependentFiles=A.INI, B.DLL,c\r\n")
    o.seed("driver_ini_fuzz", "package", ini)
    o.seed("driver_ini_fuzz", "sample", src("samples", "driver.ini"))
    o.dict("driver_ini_fuzz", ["[Driver]", "Name=", "DriverFile=", "ConfigFile=", "DataFile=",
                               "HelpFile=", "Version=", "DependentFiles=", ",", "..", "\\",
                               "TAVOGR.DLL", "A.INI", "\r\n"])


def setup_reader_seeds(o):
    # The private INI's shapes setup and the dialogs read: stamps, lists,
    # markers, the bundle names; the model INI; a bidi INI.
    private = (b"[Office]\r\nKstVersion=322\r\nDrvInstTime=20270101120000\r\n"
               b"DrvFirstInstTime=20270101120000\r\nDrvInstType=2\r\nDrvInstVersion=7.70\r\n"
               b"Count=2\r\nPresetList0=C:\\_tavo\\P1.ksr\r\nPresetList0Name=Standard\r\n"
               b"PresetList1=C:\\_tavo\\P2.ksr\r\nPresetList1Name=Standard\r\n"
               b"QualityCount=1\r\nQualityList0=C:\\_tavo\\Q1.ksr\r\nQualityList0Name=Fine\r\n"
               b"DefaultKst=C:\\_tavo\\B.ksb\r\nBatchInstKst=C:\\_tavo\\B.ksb\r\n"
               b"DrvDefJobMergePath=<OSDRIVE>\\Merge\r\nDrvDefJobMergeFileExt=kmp\r\n"
               b"[us]\r\nStampCount=2\r\nFreeSizeCount=1\r\n[Stamp0us]\r\nKstVersion=322\r\n"
               b"tdmWmKind=1\r\ntdmWmID=0\r\n")
    for selector in (0, 1, 2, 3):
        o.seed("inst_upgrade_fuzz", "private-%d" % selector, bytes([selector]) + private)
    for selector in (0, 1, 2):
        o.seed("inst_migrate_fuzz", "private-%d" % selector, bytes([selector]) + private)
    o.seed("printer_ini_fuzz", "0-model", b"\x00" + src("samples", "KV3FE172.ini"))
    o.seed("printer_ini_fuzz", "1-private", b"\x01" + private)
    o.seed("printer_ini_fuzz", "2-bidi", b"\x02" + src("samples", "bidi-device.ini"))
    o.seed("printer_ini_fuzz", "3-name", b"\x03" + "Old Office\0".encode("utf-16-le"))
    for selector in (0, 3):
        o.seed("dlg_ini_fuzz", "private-%d" % selector, bytes([selector]) + private)
    lock_file = b"[us]\r\ndmDefaultSource=7\r\ndmDefaultSourceLock=1\r\ntdmMediaTypeLock=1\r\n"
    o.seed("dlg_ini_fuzz", "1-preset", b"\x01" + lock_file)
    o.seed("dlg_ini_fuzz", "2-quality", b"\x02" + lock_file)
    o.seed("server_sync_fuzz", "0-types", b"\x00" + src("samples", "sync-server.ini"))
    o.seed("server_sync_fuzz", "0-sizes",
           b"\x04[Types]\r\nOffice=17\r\n[Sizes]\r\nKMRegFileGetSize=70000\r\n"
           b"KMDevmodeSize=4096\r\n[Server]\r\nName=..\\..\\x\r\n")
    o.seed("server_sync_fuzz", "1-lists", b"\x09" + private + b"[vosker]\r\nVoskerFlg=1\r\n")
    o.seed("server_sync_fuzz", "2-bidi", b"\x06" + src("samples", "bidi-device.ini"))
    o.seed("server_sync_fuzz", "pull", b"\x0c[Types]\r\nOffice=18\r\n")
    words = ["[", "]", "=", "\r\n", "[Office]", "[us]", "Count", "PresetList0", "Name",
             "QualityCount", "QualityList0", "KstVersion", "DrvInstTime", "DrvInstType",
             "TSIniCorrectDone", "LocalLowCorrectDone", "DefaultKst", "BatchInstKst",
             "StampCount", "Stamp0us", "C:\\_tavo\\", "%sysdir%", "..\\"]
    for target in ("inst_upgrade_fuzz", "inst_migrate_fuzz", "printer_ini_fuzz", "dlg_ini_fuzz"):
        o.dict(target, words + ["Lock", "DrvDefJobMergePath", "DrvDefJobMergeFileExt",
                                "<OSDRIVE>", "<OS>"])
    o.dict("server_sync_fuzz", words + ["[Types]", "[Fail]", "[Sizes]", "[Server]", "[vosker]",
                                        "VoskerFlg", "KMRegFileGetSize", "KMDevmodeSize",
                                        "KMGetPrinterDataSize", "KMGetDataFile", "Major",
                                        "Platform", "NoHandle", "17", "18", "19"])


def debug_journal_seeds(o):
    # The journal as the writer leaves it, lines of other processes among
    # them, and damaged forms: CR LF, no last line break, empty fields.
    line = b"2026-01-02 03:04:05.006 %d %s\n"
    o.seed("debug_journal_fuzz", "journal",
           line % (4242, b"TAVO setup: step 'lists' failed") + line % (4243, b"theirs") +
           line % (42420, b"longer") + line % (4242, b"TAVO refused: C:\\x.ini: too long") +
           line % (4242, b""))
    o.seed("debug_journal_fuzz", "damaged",
           b"2026-01-02 03:04:05.006 4242 crlf\r\n\n4242\n  4242 no clock\n"
           b"2026-01-02 4242 short\n2026-01-02 03:04:05.006 4242")
    o.dict("debug_journal_fuzz", ["2026-01-02", "03:04:05.006", " ", "4242", "42420", "\r\n",
                                  "\n", "TAVO refused: ", "TAVO setup: step "])


if __name__ == "__main__":
    main()
