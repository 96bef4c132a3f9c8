"""Screenshots and drawings as Pillow images, and what the tests look for in
them: a text's ink, the reminder's yellow, the strip's green digits."""

import io

from PIL import Image as PillowImage  # python3-pil
from PIL import ImageChops, ImageStat

from .constants import YELLOW
from .core import E2EError


def load_picture(path):
    """A picture file (the PPM e2e_clockface draws, a PNG) as an RGB image."""
    with PillowImage.open(path) as picture:
        return picture.convert("RGB")


def picture_of(blob):
    return PillowImage.open(io.BytesIO(blob)).convert("RGB")


class Ink:
    """How strongly each pixel is covered by the ink of one colour, 0..255,
    whatever grey lies under it, cropped to where there is any ink."""

    def __init__(self, image, channel=0, threshold=24):
        # Over a grey background, channel minus the strongest other channel
        # is the ink's coverage of a pure colour (255 for solid ink).
        bands = image.split()
        others = [bands[c] for c in range(3) if c != channel]
        cover = ImageChops.subtract(bands[channel], ImageChops.lighter(*others))
        found = cover.point(lambda v: 255 if v >= threshold else 0).getbbox()
        if not found:
            self.box, self.cover = None, None
            return
        x0, y0, x1, y1 = found
        self.box = (x0, y0, x1 - x0, y1 - y0)
        self.cover = cover.crop(found)

    def distance(self, other):
        """0 for the same ink, 1 for nothing in common; size must match."""
        if self.box is None or other.box is None or self.box[2:] != other.box[2:]:
            return 1.0
        diff = ImageStat.Stat(ImageChops.difference(self.cover, other.cover)).sum[0]
        total = ImageStat.Stat(self.cover).sum[0] + ImageStat.Stat(other.cover).sum[0]
        return diff / max(1, total)


def _ink_of_any_colour(image):
    # Each pixel's distance from the most common colour, whatever the ink's.
    background = max(image.getcolors(image.width * image.height))[1]
    apart = ImageChops.difference(image, PillowImage.new("RGB", image.size, background)).split()
    return ImageChops.lighter(ImageChops.lighter(apart[0], apart[1]), apart[2])


def qt_default_font(session):
    """The font Qt gives widgets that name none, as e2e_clockface takes it:
    "Sans Serif" 9 pt on X11 without a desktop, by the family fontconfig
    resolves that to, in black."""
    family = session.run(["fc-match", "-f", "%{family[0]}", "Sans Serif"]).decode().strip()
    return [family, "9", "normal", "#000000"]


def find_drawing(picture, drawing, slack=64, solid=64, margin=(6, 2)):
    """Where the ink of `drawing` (text drawn on a plain background, as
    e2e_clockface draws it) shows in `picture` over the same background:
    (x, y) of the ink's top-left corner, or None. Ink of any colour. Every
    pixel of the ink, and of `margin` (x, y) bare pixels around it, must be
    within `slack` of the drawing's, so a clipped, different or longer text
    is not found."""
    ink = _ink_of_any_colour(drawing)
    box = ink.getbbox()
    if box is None:
        raise E2EError("the drawing has no ink")
    mx, my = margin
    # Cropping past the drawing's edge adds bare (zero) pixels.
    shape = ink.crop((box[0] - mx, box[1] - my, box[2] + mx, box[3] + my))
    width, rows = shape.width, shape.tobytes()
    rows = [rows[r * width:(r + 1) * width] for r in range(shape.height)]
    # Only places where the drawing's first solid pixel meets solid ink.
    ay, ax = next((r, x) for r, row in enumerate(rows) for x, v in enumerate(row) if v >= solid)
    seen, pw, ph = _ink_of_any_colour(picture).tobytes(), picture.width, picture.height
    best = None
    for i, v in enumerate(seen):
        x, y = i % pw - ax, i // pw - ay
        if v < solid or x < 0 or y < 0 or x + width > pw or y + len(rows) > ph:
            continue
        diff = 0
        for r, row in enumerate(rows):
            start = (y + r) * pw + x
            apart = [abs(a - b) for a, b in zip(seen[start:start + width], row)]
            if max(apart) > slack:
                break
            diff += sum(apart)
        else:
            if best is None or diff < best[0]:
                best = (diff, (x + mx, y + my))
    return best and best[1]


def overlap(a, b):
    """The area two rectangles (x, y, width, height) have in common."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


def yellow_share(picture, rect=None):
    """The share of the picture's pixels (or of those in rect, (x, y,
    width, height)) that are the reminder's yellow."""
    if rect:
        x, y, w, h = rect
        picture = picture.crop((x, y, x + w, y + h))
    size = picture.width * picture.height
    return sum(count for count, colour in picture.getcolors(size) if colour == YELLOW) / size


def yellow_box(picture):
    """The bounding box (x, y, width, height) of the yellow pixels on the
    screen, and how many there are."""
    red, green, blue = (band.point(lambda v, full=full: 255 if v == full else 0)
                        for band, full in zip(picture.split(), (255, 255, 0)))
    yellow = ImageChops.multiply(ImageChops.multiply(red, green), blue)
    box = yellow.getbbox()
    count = yellow.histogram()[255]
    if not box:
        return None, 0
    return (box[0], box[1], box[2] - box[0], box[3] - box[1]), count


def green_digits(picture, rect=None):
    """How many pixels (of those in rect) are the strip's green."""
    area = picture.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])) if rect else picture
    return sum(count for count, colour in area.getcolors(area.size[0] * area.size[1])
               if colour[1] > 160 and colour[0] < 96 and colour[2] < 96)
