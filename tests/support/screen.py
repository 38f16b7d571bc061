"""The console lines, fixture ROMs and a decoder that reads the emulated 40x25 screen back out of a picture.

The fixture character ROM has 256 glyphs that all differ (row 0 is the code itself), so every
cell of a picture decodes to exactly one character code, or to nothing when its pixels are not
one glyph in FG on BG.
"""
import os
import subprocess

COLUMNS, ROWS = 40, 25
WIDTH, HEIGHT = 320, 200
# The console lines of a start with both ROM files, and with neither, on every platform.
LINES_WITH_ROMS = [
    "Waiting for C:\\ drive...",
    "C:\\ is ready.",
    "Loading font file...",
    "Font loaded successfully!",
    "Waiting for drive...",
    "Drive is ready.",
    "Loading monitor ROM file...",
    "Monitor ROM loaded successfully!",
]
LINES_WITHOUT_ROMS = LINES_WITH_ROMS[:2] + ["Font file not found."] + LINES_WITH_ROMS[4:6] + [
    "Monitor ROM file not found at C:\\mon_rom"]

FG = (255, 255, 255)  # 0xFFFFFFFF
BG = (0, 0, 255)      # 0xFF0000FF


def fixture_font():
    """2,048 bytes: glyph c is row 0 = c, row 1 = its complement, then a pattern of c."""
    rom = bytearray()
    for c in range(256):
        rows = [c, c ^ 0xFF]
        rows += [((c * (2 * r + 3)) ^ (r * 0x2D)) & 0xFF for r in range(2, 8)]
        rom += bytes(rows)
    return bytes(rom)


def fixture_monitor():
    """4,096 bytes that differ from address to address."""
    return bytes((k * 7 + (k >> 8)) & 0xFF for k in range(4096))


def write_sd_dir(path, font=True, monitor=True):
    os.makedirs(path, exist_ok=True)
    if font:
        with open(os.path.join(path, "cg_rom"), "wb") as f:
            f.write(fixture_font())
    if monitor:
        with open(os.path.join(path, "mon_rom"), "wb") as f:
            f.write(fixture_monitor())


def read_picture(path):
    """(width, height, rgb bytes) of a PPM (P6) or, through ImageMagick, any other picture."""
    if path.endswith(".ppm"):
        data = open(path, "rb").read()
    else:
        data = subprocess.run(["convert", path, "ppm:-"], check=True,
                              capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit P6 picture")
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    return width, height, data[pos:pos + width * height * 3]


def decode_cells(width, height, rgb, font=None):
    """Decodes every cell. Returns (codes, problems): codes[i] is the code of cell i or None."""
    if width % WIDTH or height % HEIGHT or width // WIDTH != height // HEIGHT:
        raise ValueError(f"picture of {width}x{height} is not a whole multiple of 320x200")
    scale = width // WIDTH
    glyphs = {}
    for c, start in enumerate(range(0, 2048, 8)):
        glyphs.setdefault(bytes((font or fixture_font())[start:start + 8]), c)
    codes, problems = [], []
    for cell in range(COLUMNS * ROWS):
        cx, cy = (cell % COLUMNS) * 8, (cell // COLUMNS) * 8
        rows, bad = bytearray(), None
        for r in range(8):
            byte = 0
            for k in range(8):
                colours = set()
                for dy in range(scale):
                    y = (cy + r) * scale + dy
                    for dx in range(scale):
                        o = (y * width + (cx + k) * scale + dx) * 3
                        colours.add(tuple(rgb[o:o + 3]))
                if colours == {FG}:
                    byte |= 0x80 >> k
                elif colours != {BG}:
                    bad = f"pixel ({cx + k},{cy + r}) has colours {sorted(colours)}"
            rows.append(byte)
        code = glyphs.get(bytes(rows)) if bad is None else None
        if code is None and bad is None:
            bad = f"rows {bytes(rows).hex()} are no glyph of the font"
        codes.append(code)
        if bad:
            problems.append(f"cell {cell}: {bad}")
    return codes, problems


def all_background(width, height, rgb):
    """True when every pixel is BG."""
    return rgb == bytes(BG) * (width * height)
