#!/usr/bin/env python3
"""Draws the built-in images and bitmap fonts of the default theme and writes them as one C++
header: each image as the bytes of an 8-bit RGBA PNG file, each font as its atlas (a PNG too)
and its glyph records of eight integers (code; x, y, width, height in the atlas; vertical
offset; horizontal offset; advance).

The images are drawn here from plain shapes in one palette; the glyphs are rasterised by
FreeType from a font file of the system. Nothing in the output depends on the time or the
machine beyond that font file and zlib, so two runs give identical bytes.

Usage: make_default_theme.py FONT_FILE OUTPUT_HEADER"""
import struct
import sys
import zlib

# ---- PNG writing ----


def png_bytes(width, height, pixels, level):
    """pixels: a flat list of (r, g, b, a) tuples of ints 0..255, row by row; level: zlib's
    compression level, 0 for stored blocks."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter: small images compress as well without one
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), level)) + chunk(b"IEND", b""))


# ---- Drawing ----

# One palette for every image, matched to the theme's own colours: dark grey-violet
# surfaces, light grey text and marks (0.88), a blue accent (the bookmark colour).
CLEAR = (0, 0, 0, 0)
SHADOW = (16, 15, 20, 255)
BORDER = (26, 25, 31, 255)
FIELD = (34, 33, 41, 255)
PANEL = (44, 43, 52, 255)
BUTTON = (60, 58, 70, 255)
HOVER = (74, 72, 86, 255)
PRESSED = (38, 37, 45, 255)
RAISED = (92, 90, 104, 255)
MARK = (224, 224, 224, 255)
DIM = (160, 160, 166, 255)
ACCENT = (20, 125, 250, 255)
ACCENT_DARK = (16, 84, 168, 255)
TITLE = (200, 200, 206, 255)
TOOLTIP = (236, 236, 226, 255)
SELECT = (125, 125, 125, 255)


def faded(color, alpha):
    return (color[0], color[1], color[2], int(round(color[3] * alpha)))


class Canvas:
    SUB = 4  # samples per axis for the coverage of shape edges

    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, color, coverage):
        if coverage <= 0.0:
            return
        p = self.px[y * self.w + x]
        sa = color[3] / 255.0 * coverage
        da = p[3]
        out = sa + da * (1.0 - sa)
        for i in range(3):
            c = color[i] / 255.0
            p[i] = (c * sa + p[i] * da * (1.0 - sa)) / out if out > 0 else 0.0
        p[3] = out

    def shape(self, inside, color, box=None):
        """Fills the points where inside(x, y) holds, weighting each pixel by the share of
        its samples inside; box (x0, y0, x1, y1) bounds the pixels looked at."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(x1) + 1), min(self.h, int(y1) + 1)
        n = self.SUB
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                            hits += 1
                self.blend(x, y, color, hits / (n * n))

    def rect(self, x0, y0, x1, y1, color):
        """A whole-pixel rectangle, x1 and y1 excluded."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, color, 1.0)

    def rrect(self, x0, y0, x1, y1, r, color):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

        self.shape(inside, color, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, r, border, fill):
        """A rounded box with a 1-pixel border."""
        self.rrect(x0, y0, x1, y1, r, border)
        if fill:
            self.rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0.0, r - 1), fill)

    def ring(self, cx, cy, r, width, color):
        inner = (r - width) ** 2
        self.shape(lambda x, y: inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, (cx - r, cy - r, cx + r, cy + r))

    def disc(self, cx, cy, r, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, (cx - r, cy - r, cx + r, cy + r))

    def polygon(self, points, color):
        def inside(x, y):
            odd = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    odd = not odd
                j = i
            return odd

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.shape(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, ax, ay, bx, by, width, color):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        half2 = (width / 2.0) ** 2

        def inside(x, y):
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half2

        m = width
        self.shape(inside, color, (min(ax, bx) - m, min(ay, by) - m, max(ax, bx) + m, max(ay, by) + m))

    def pixels(self):
        out = []
        for p in self.px:
            a = p[3]
            out.append((int(round(p[0] * 255)), int(round(p[1] * 255)), int(round(p[2] * 255)), int(round(a * 255))))
        return out


# ---- The marks drawn on icons ----


def arrow(c, direction, color, cx=None, cy=None, size=None):
    """A filled triangle pointing right, left, up or down."""
    cx = c.w / 2.0 if cx is None else cx
    cy = c.h / 2.0 if cy is None else cy
    s = min(c.w, c.h) * 0.28 if size is None else size
    shapes = {
        "right": [(cx - s * 0.6, cy - s), (cx + s * 0.8, cy), (cx - s * 0.6, cy + s)],
        "left": [(cx + s * 0.6, cy - s), (cx - s * 0.8, cy), (cx + s * 0.6, cy + s)],
        "down": [(cx - s, cy - s * 0.6), (cx + s, cy - s * 0.6), (cx, cy + s * 0.8)],
        "up": [(cx - s, cy + s * 0.6), (cx + s, cy + s * 0.6), (cx, cy - s * 0.8)],
    }
    c.polygon(shapes[direction], color)


def cross(c, color, inset=4.0, width=2.0):
    c.line(inset, inset, c.w - inset, c.h - inset, width, color)
    c.line(c.w - inset, inset, inset, c.h - inset, width, color)


def check(c, color):
    c.line(4.0, 8.5, 7.0, 11.5, 2.0, color)
    c.line(7.0, 11.5, 12.0, 4.5, 2.0, color)


def plus(c, color, inset=3.5, width=2.0):
    c.line(inset, c.h / 2.0, c.w - inset, c.h / 2.0, width, color)
    c.line(c.w / 2.0, inset, c.w / 2.0, c.h - inset, width, color)


def grip(c, color, vertical):
    """Three dots across the middle: the handle of a split container."""
    for i in (-1, 0, 1):
        if vertical:
            c.disc(c.w / 2.0, c.h / 2.0 + i * 4.0, 1.2, color)
        else:
            c.disc(c.w / 2.0 + i * 4.0, c.h / 2.0, 1.2, color)


def hsv_to_rgb(h, s, v):
    i = int(h * 6.0) % 6
    f = h * 6.0 - int(h * 6.0)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


# ---- The images, in the order of the table below ----


def panel_box(fill, border=BORDER, r=2.0):
    def draw(c):
        c.frame(0, 0, c.w, c.h, r, border, fill)
    return draw


def field_box(fill, border):
    def draw(c):
        c.frame(0, 0, c.w, c.h, 2.0, border, fill)
    return draw


def button_box(fill, top, alpha=1.0):
    def draw(c):
        c.frame(0, 0, c.w, c.h, 3.0, faded(SHADOW, alpha), faded(fill, alpha))
        c.rect(2, 1, c.w - 2, 2, faded(top, alpha * 0.5))
    return draw


def focus_box(c):
    c.rrect(0, 0, c.w, c.h, 3.0, faded(MARK, 0.75))
    # The inside stays clear: the box is drawn over the control's own background.
    for i in range(len(c.px)):
        x, y = i % c.w, i // c.w
        if 1 <= x < c.w - 1 and 1 <= y < c.h - 1:
            c.px[i] = [0.0, 0.0, 0.0, 0.0]


def check_box(checked, alpha):
    def draw(c):
        c.frame(2, 2, 14, 14, 2.0, faded(SHADOW, alpha), faded(ACCENT if checked else FIELD, alpha))
        if checked:
            check(c, faded(MARK, alpha))
    return draw


def radio_box(checked, alpha):
    def draw(c):
        c.disc(8, 8, 6.0, faded(SHADOW, alpha))
        c.disc(8, 8, 5.0, faded(ACCENT if checked else FIELD, alpha))
        if checked:
            c.disc(8, 8, 2.5, faded(MARK, alpha))
    return draw


def icon(mark, *args):
    def draw(c):
        mark(c, *args)
    return draw


def slider_track(vertical):
    def draw(c):
        if vertical:
            c.frame(5, 0, 11, c.h, 2.0, BORDER, FIELD)
        else:
            c.frame(0, 5, c.w, 11, 2.0, BORDER, FIELD)
    return draw


def knob(fill):
    def draw(c):
        c.disc(8, 8, 6.5, SHADOW)
        c.disc(8, 8, 5.5, fill)
    return draw


def tick(c):
    if c.w < c.h:
        c.rect(1, 0, c.w - 1, c.h, faded(MARK, 0.5))
    else:
        c.rect(0, 1, c.w, c.h - 1, faded(MARK, 0.5))


def updown(c):
    arrow(c, "up", MARK, c.w / 2.0, c.h * 0.3, c.w * 0.3)
    arrow(c, "down", MARK, c.w / 2.0, c.h * 0.7, c.w * 0.3)


def close_mark(color):
    def draw(c):
        inset = c.w * 0.28
        cross(c, color, inset, 2.0 if c.w > 12 else 1.6)
    return draw


def parent_folder(c):
    c.line(8, 13, 8, 4, 2.0, MARK)
    arrow(c, "up", MARK, 8, 5.5, 4.0)


def reload(c):
    c.ring(8, 8, 5.5, 1.8, MARK)
    for i in range(len(c.px)):
        x, y = i % c.w, i // c.w
        if x >= 9 and y < 8:
            c.px[i] = [0.0, 0.0, 0.0, 0.0]
    c.polygon([(9.5, 0.5), (14.5, 3.5), (9.5, 6.5)], MARK)


def eye(c):
    c.shape(lambda x, y: ((x - 8) / 7.0) ** 2 + ((y - 8) / 4.5) ** 2 <= 1.0, MARK)
    c.disc(8, 8, 2.8, FIELD)
    c.disc(8, 8, 1.3, MARK)


def folder(c):
    c.polygon([(1, 3), (6, 3), (7.5, 5), (15, 5), (15, 13), (1, 13)], DIM)
    c.rect(1, 6, 15, 13, MARK)


def file_page(c):
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], MARK)
    c.polygon([(10, 1), (13, 4), (10, 4)], DIM)


def resizer(c):
    for k in (5.0, 9.0, 13.0):
        c.line(c.w - 1.5, c.h - k, c.w - k, c.h - 1.5, 1.2, MARK)


def tab(fill, alpha=1.0):
    def draw(c):
        # Rounded at the top only: the bottom row meets the panel below.
        c.rrect(0, 0, c.w, c.h + 4, 3.0, faded(BORDER, alpha))
        c.rrect(1, 1, c.w - 1, c.h + 4, 2.0, faded(fill, alpha))
    return draw


def menu_mark(color):
    def draw(c):
        for y in (4.5, 8.0, 11.5):
            c.line(3.5, y, 12.5, y, 1.6, color)
    return draw


def screen_picker(c):
    c.line(3, 13, 10, 6, 2.0, MARK)
    c.disc(11.5, 4.5, 3.0, MARK)


def checkers(c, size=4, light=(190, 190, 190, 255), dark=(120, 120, 120, 255)):
    for y in range(c.h):
        for x in range(c.w):
            c.blend(x, y, light if ((x // size) + (y // size)) % 2 == 0 else dark, 1.0)


def overbright(c):
    c.polygon([(0, 0), (9, 0), (0, 9)], MARK)
    c.polygon([(0.5, 0.5), (6.5, 0.5), (0.5, 6.5)], ACCENT)


def minus_mark(c):
    c.line(3.5, 8, 12.5, 8, 2.0, MARK)


def reset_mark(c):
    c.frame(3, 3, 13, 13, 1.0, MARK, None)
    for i in range(len(c.px)):
        x, y = i % c.w, i // c.w
        if 5 <= x < 11 and 5 <= y < 11:
            c.px[i] = [0.0, 0.0, 0.0, 0.0]


def snap_mark(c):
    for y in (4, 8, 12):
        for x in (4, 8, 12):
            c.disc(x, y, 1.2, MARK)


def minimap_mark(c):
    c.frame(1.5, 2.5, 14.5, 13.5, 1.0, MARK, FIELD)
    c.rect(4, 5, 9, 9, DIM)


def fallback(c):
    # A plain grey box with a cross: what a control shows for an item no theme has.
    c.frame(0, 0, c.w, c.h, 2.0, BORDER, BUTTON)
    cross(c, DIM, 4.5, 1.5)


def option_box(fill, top, alpha=1.0):
    base = button_box(fill, top, alpha)

    def draw(c):
        base(c)
        c.rect(c.w - 19, 4, c.w - 18, c.h - 4, faded(SHADOW, alpha * 0.8))
    return draw


def switch(on, alpha):
    def draw(c):
        track = ACCENT if on else FIELD
        c.rrect(8, 8, 56, 24, 8.0, faded(SHADOW, alpha))
        c.rrect(9, 9, 55, 23, 7.0, faded(track, alpha))
        kx = 47.0 if on else 17.0
        c.disc(kx, 16, 7.5, faded(SHADOW, alpha))
        c.disc(kx, 16, 6.5, faded(MARK, alpha))
    return draw


def graph_frame(title, body, border=BORDER):
    def draw(c):
        c.frame(0, 0, c.w, c.h, 4.0, border, body)
        c.rrect(1, 1, c.w - 1, 24, 3.0, title)
        c.rect(1, 20, c.w - 1, 24, title)
    return draw


def window_panel(c):
    c.frame(0, 0, c.w, c.h, 4.0, BORDER, PANEL)
    c.rrect(1, 1, c.w - 1, 26, 3.0, TITLE)
    c.rect(1, 20, c.w - 1, 26, TITLE)


def hue_strip(c):
    for y in range(c.h):
        r, g, b = hsv_to_rgb(y / float(c.h), 1.0, 1.0)
        for x in range(c.w):
            c.blend(x, y, (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)), 255), 1.0)


def sample_strip(c):
    checkers(c, 5)


def split_bg(c):
    c.rect(0, 0, c.w, c.h, faded(SHADOW, 0.25))


def separator_line(vertical):
    def draw(c):
        if vertical:
            c.rect(3, 0, 5, c.h, faded(MARK, 0.15))
        else:
            c.rect(0, 3, c.w, 5, faded(MARK, 0.15))
    return draw


def dot(c):
    c.disc(c.w / 2.0, c.h / 2.0, 1.0, faded(MARK, 0.3))


def tab_arrow(c):
    arrow(c, "right", faded(MARK, 0.3), size=2.5)


def port(c):
    c.disc(5, 5, 4.5, MARK)


def grabber_bar(fill):
    def draw(c):
        c.frame(1, 1, c.w - 1, c.h - 1, 3.0, SHADOW, fill)
    return draw


def progress(fill):
    def draw(c):
        c.frame(0, 0, c.w, c.h, 3.0, BORDER, fill)
    return draw


# Identifier, width, height, drawing. The identifier names the image after the first item
# that uses it (button_normal is behind Button's normal style box).
IMAGES = [
    ("panel_panel", 8, 8, panel_box(PANEL)),
    ("text_edit_tab", 8, 8, tab_arrow),
    ("text_edit_space", 8, 8, dot),
    ("popup_menu_separator", 8, 8, separator_line(False)),
    ("popup_menu_submenu", 8, 8, icon(arrow, "right", MARK)),
    ("tree_select_arrow", 8, 8, icon(arrow, "down", MARK)),
    ("v_separator_separator", 8, 8, separator_line(True)),
    ("v_split_container_bg", 8, 8, split_bg),
    ("h_split_container_bg", 8, 8, split_bg),
    ("line_edit_normal", 10, 10, field_box(FIELD, BORDER)),
    ("line_edit_read_only", 10, 10, field_box(faded(FIELD, 0.5), faded(BORDER, 0.5))),
    ("text_edit_normal", 10, 10, field_box(FIELD, BORDER)),
    ("text_edit_read_only", 10, 10, field_box(faded(FIELD, 0.5), faded(BORDER, 0.5))),
    ("graph_node_port", 10, 10, port),
    ("link_button_focus", 12, 12, focus_box),
    ("option_button_arrow", 12, 12, icon(arrow, "down", MARK)),
    ("text_edit_folded", 12, 12, icon(arrow, "right", DIM)),
    ("text_edit_fold", 12, 12, icon(arrow, "down", DIM)),
    ("h_scroll_bar_scroll", 12, 12, progress(FIELD)),
    ("h_scroll_bar_grabber", 12, 12, grabber_bar(BUTTON)),
    ("h_scroll_bar_grabber_highlight", 12, 12, grabber_bar(RAISED)),
    ("h_scroll_bar_grabber_pressed", 12, 12, grabber_bar(MARK)),
    ("graph_node_close", 12, 12, close_mark(SHADOW)),
    ("button_normal", 16, 16, button_box(BUTTON, RAISED)),
    ("button_pressed", 16, 16, button_box(PRESSED, SHADOW)),
    ("button_hover", 16, 16, button_box(HOVER, MARK)),
    ("button_disabled", 16, 16, button_box(BUTTON, RAISED, 0.4)),
    ("button_focus", 16, 16, focus_box),
    ("check_box_checked", 16, 16, check_box(True, 1.0)),
    ("check_box_checked_disabled", 16, 16, check_box(True, 0.4)),
    ("check_box_unchecked", 16, 16, check_box(False, 1.0)),
    ("check_box_unchecked_disabled", 16, 16, check_box(False, 0.4)),
    ("check_box_radio_checked", 16, 16, radio_box(True, 1.0)),
    ("check_box_radio_checked_disabled", 16, 16, radio_box(True, 0.4)),
    ("check_box_radio_unchecked", 16, 16, radio_box(False, 1.0)),
    ("check_box_radio_unchecked_disabled", 16, 16, radio_box(False, 0.4)),
    ("line_edit_clear", 16, 16, close_mark(MARK)),
    ("progress_bar_bg", 16, 16, progress(FIELD)),
    ("progress_bar_fg", 16, 16, progress(ACCENT)),
    ("h_slider_slider", 16, 16, slider_track(False)),
    ("h_slider_grabber", 16, 16, knob(MARK)),
    ("h_slider_grabber_highlight", 16, 16, knob(TOOLTIP)),
    ("h_slider_grabber_disabled", 16, 16, knob(DIM)),
    ("v_slider_slider", 16, 16, slider_track(True)),
    ("v_slider_grabber", 16, 16, knob(MARK)),
    ("v_slider_grabber_highlight", 16, 16, knob(TOOLTIP)),
    ("v_slider_grabber_disabled", 16, 16, knob(DIM)),
    ("spin_box_updown", 16, 16, updown),
    ("window_dialog_close", 16, 16, close_mark(SHADOW)),
    ("window_dialog_close_highlight", 16, 16, close_mark(ACCENT_DARK)),
    ("file_dialog_parent_folder", 16, 16, parent_folder),
    ("file_dialog_reload", 16, 16, reload),
    ("file_dialog_toggle_hidden", 16, 16, eye),
    ("file_dialog_folder", 16, 16, folder),
    ("file_dialog_file", 16, 16, file_page),
    ("popup_panel_panel", 16, 16, panel_box(PANEL, SHADOW, 3.0)),
    ("popup_menu_panel_disabled", 16, 16, panel_box(faded(PANEL, 0.6), faded(SHADOW, 0.6), 3.0)),
    ("popup_menu_hover", 16, 16, panel_box(ACCENT_DARK, ACCENT, 3.0)),
    ("graph_node_defaultframe", 16, 16, panel_box(faded(PANEL, 0.9), SHADOW, 3.0)),
    ("graph_node_defaultfocus", 16, 16, panel_box(faded(PANEL, 0.9), MARK, 3.0)),
    ("graph_node_resizer", 16, 16, resizer),
    ("tree_selected", 16, 16, panel_box(SELECT, SELECT, 2.0)),
    ("tree_title_button_normal", 16, 16, button_box(BUTTON, RAISED)),
    ("tree_title_button_pressed", 16, 16, button_box(PRESSED, SHADOW)),
    ("tab_container_tab_fg", 16, 16, tab(PANEL)),
    ("tab_container_tab_bg", 16, 16, tab(FIELD)),
    ("tab_container_tab_disabled", 16, 16, tab(FIELD, 0.4)),
    ("tab_container_panel", 16, 16, panel_box(PANEL, BORDER, 3.0)),
    ("tab_container_increment", 16, 16, icon(arrow, "right", DIM)),
    ("tab_container_increment_highlight", 16, 16, icon(arrow, "right", MARK)),
    ("tab_container_decrement", 16, 16, icon(arrow, "left", DIM)),
    ("tab_container_decrement_highlight", 16, 16, icon(arrow, "left", MARK)),
    ("tab_container_menu", 16, 16, menu_mark(DIM)),
    ("tab_container_menu_highlight", 16, 16, menu_mark(MARK)),
    ("tabs_close", 16, 16, close_mark(DIM)),
    ("icons_close", 16, 16, close_mark(MARK)),
    ("color_picker_screen_picker", 16, 16, screen_picker),
    ("color_picker_add_preset", 16, 16, icon(plus, MARK)),
    ("color_picker_preset_bg", 16, 16, checkers),
    ("color_picker_overbright_indicator", 16, 16, overbright),
    ("tooltip_panel_panel", 16, 16, panel_box(TOOLTIP, SHADOW, 2.0)),
    ("graph_edit_minus", 16, 16, minus_mark),
    ("graph_edit_reset", 16, 16, reset_mark),
    ("graph_edit_more", 16, 16, icon(plus, MARK)),
    ("graph_edit_snap", 16, 16, snap_mark),
    ("graph_edit_minimap", 16, 16, minimap_mark),
    ("fallback", 16, 16, fallback),
    ("option_button_normal", 32, 16, option_box(BUTTON, RAISED)),
    ("option_button_pressed", 32, 16, option_box(PRESSED, SHADOW)),
    ("option_button_hover", 32, 16, option_box(HOVER, MARK)),
    ("option_button_disabled", 32, 16, option_box(BUTTON, RAISED, 0.4)),
    ("check_button_on", 64, 32, switch(True, 1.0)),
    ("check_button_on_disabled", 64, 32, switch(True, 0.4)),
    ("check_button_off", 64, 32, switch(False, 1.0)),
    ("check_button_off_disabled", 64, 32, switch(False, 0.4)),
    ("graph_node_frame", 16, 64, graph_frame(TITLE, faded(PANEL, 0.95))),
    ("graph_node_selectedframe", 16, 64, graph_frame(MARK, faded(PANEL, 0.95), ACCENT)),
    ("graph_node_comment", 16, 64, graph_frame(DIM, faded(PANEL, 0.5))),
    ("graph_node_commentfocus", 16, 64, graph_frame(MARK, faded(PANEL, 0.5), ACCENT)),
    ("graph_node_breakpoint", 16, 64, graph_frame((230, 110, 100, 255), faded(PANEL, 0.95), (200, 60, 50, 255))),
    ("graph_node_position", 16, 64, graph_frame((120, 200, 120, 255), faded(PANEL, 0.95), (60, 160, 60, 255))),
    ("h_slider_tick", 4, 16, tick),
    ("v_slider_tick", 16, 4, tick),
    ("tree_updown", 8, 16, updown),
    ("window_dialog_panel", 42, 70, window_panel),
    ("color_picker_color_hue", 1, 256, hue_strip),
    ("color_picker_color_sample", 256, 20, sample_strip),
    ("v_split_container_grabber", 64, 8, icon(grip, DIM, False)),
    ("h_split_container_grabber", 8, 64, icon(grip, DIM, True)),
]

# ---- Fonts ----

CODES = list(range(32, 127)) + list(range(160, 256))

# Name, pixel size of the outline, atlas width and height, line height and ascent.
FONTS = [
    ("normal", 11, 128, 256, 14, 11),
    ("hidpi", 20, 256, 512, 25, 19),
]


def render_font(path, size, atlas_w, atlas_h):
    import freetype  # Debian's python3-freetype, over libfreetype

    face = freetype.Face(path)
    face.set_pixel_sizes(0, size)
    glyphs = []
    for code in CODES:
        face.load_char(chr(code), freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
        slot = face.glyph
        bm = slot.bitmap
        rows = []
        for y in range(bm.rows):
            rows.append(bytes(bm.buffer[y * bm.pitch:y * bm.pitch + bm.width]))
        glyphs.append({
            "code": code, "w": bm.width, "h": bm.rows, "rows": rows,
            "left": slot.bitmap_left, "top": slot.bitmap_top,
            "advance": (slot.advance.x + 32) >> 6,
        })

    # Shelves, tallest glyphs first, one clear pixel between glyphs so that filtering
    # never bleeds a neighbour in.
    order = sorted(glyphs, key=lambda g: (-g["h"], -g["w"], g["code"]))
    pixels = [(255, 255, 255, 0)] * (atlas_w * atlas_h)
    x, y, shelf = 1, 1, 0
    for g in order:
        if g["w"] == 0 or g["h"] == 0:
            g["x"], g["y"] = 0, 0
            continue
        if x + g["w"] + 1 > atlas_w:
            x, y, shelf = 1, y + shelf + 1, 0
        if y + g["h"] + 1 > atlas_h:
            sys.exit("the glyphs do not fit the atlas")
        g["x"], g["y"] = x, y
        for gy, row in enumerate(g["rows"]):
            for gx, value in enumerate(row):
                pixels[(y + gy) * atlas_w + x + gx] = (255, 255, 255, value)
        x += g["w"] + 1
        shelf = max(shelf, g["h"])
    return order, pixels


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append("\t" + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font_path, out_path = sys.argv[1], sys.argv[2]
    out = ["// Generated by make_default_theme.py; do not edit.", "#include <cstdint>", ""]
    entries = []
    for name, w, h, draw in IMAGES:
        canvas = Canvas(w, h)
        draw(canvas)
        # Every start decodes these images: their data is stored, not deflated, so that
        # decoding them is a copy (about 300 KB more in the program).
        data = png_bytes(w, h, canvas.pixels(), 0)
        out.append("static const uint8_t %s_png[] = {\n%s\n};" % (name, c_bytes(data)))
        out.append('static const DefaultThemeImage img_%s = { "%s", %s_png, int(sizeof(%s_png)), %d, %d };' % (name, name, name, name, w, h))
        entries.append((name, w, h))
    if len(entries) != 109:
        sys.exit("expected 109 images, have %d" % len(entries))
    out.append("")
    out.append("static const DefaultThemeImage *const default_theme_images[] = {")
    for name, w, h in entries:
        out.append("\t&img_%s," % name)
    out.append("};")
    out.append("")
    for fname, size, aw, ah, height, ascent in FONTS:
        order, pixels = render_font(font_path, size, aw, ah)
        # The normal atlas is decoded at every start and is stored like the images; the
        # high-density one (512 KB of pixels) is read only on hidpi screens and stays deflated.
        data = png_bytes(aw, ah, pixels, 0 if fname == "normal" else 9)
        out.append("static const uint8_t font_%s_png[] = {\n%s\n};" % (fname, c_bytes(data)))
        out.append("static const int32_t font_%s_glyphs[][8] = {" % fname)
        for g in order:
            v_ofs = ascent - g["top"] if g["h"] else 0
            h_ofs = g["left"] if g["w"] else 0
            out.append("\t{ %d, %d, %d, %d, %d, %d, %d, %d }," % (g["code"], g["x"], g["y"], g["w"], g["h"], v_ofs, h_ofs, g["advance"]))
        out.append("};")
        out.append("static const DefaultThemeFont font_%s = { %d, %d, { \"font_%s\", font_%s_png, int(sizeof(font_%s_png)), %d, %d }, font_%s_glyphs, %d };" % (
            fname, height, ascent, fname, fname, fname, aw, ah, fname, len(order)))
        out.append("")
    with open(out_path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
