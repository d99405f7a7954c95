#!/usr/bin/env python3
"""The shading down the left edge of a result window's list, read from the window's picture.

Reads the picture of an X window (libX11 through ctypes: no image tools needed) and prints the runs of
the list's shades down its left edge: "R" a rule, "D" a band of a dark group, "L" a light band, each with
its height in pixels, e.g. "R1 D38 R1 L38 R1 D38 R1 L400". Exits 1 when no list is seen.
"""
import ctypes
import ctypes.util
import sys

DARK, RULE, LIGHT = 0xdb, 0xc7, 0xf5


def grey_rows(window):
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("rest", ctypes.c_char * 256)]

    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
    x.XGetImage.restype = ctypes.POINTER(Image)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = x.XOpenDisplay(None)
    attributes = Attributes()
    x.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    image = x.XGetImage(display, window, 0, 0, attributes.width, attributes.height, 0xFFFFFFFF, 2).contents
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    # The grey level (green channel) of each pixel, row by row.
    return [raw[y * image.bytes_per_line + 1: y * image.bytes_per_line + image.width * 4: 4]
            for y in range(image.height)]


def bands(rows):
    # The list: the longest stretch of the dark shade on one row of pixels.
    best = (0, 0, 0)
    for y, row in enumerate(rows):
        run = 0
        for x, value in enumerate(row):
            run = run + 1 if value == DARK else 0
            if run > best[0]:
                best = (run, x - run + 1, y)
    run, left, top = best
    if run < 200:
        return None
    column = [row[left + 2] for row in rows]
    while top > 0 and column[top - 1] in (DARK, RULE):
        top -= 1
    runs = []
    for value in column[top:]:
        if value not in (DARK, RULE, LIGHT):
            break
        if runs and runs[-1][0] == value:
            runs[-1][1] += 1
        else:
            runs.append([value, 1])
    return " ".join("%s%d" % ({DARK: "D", RULE: "R", LIGHT: "L"}[v], n) for v, n in runs)


if __name__ == "__main__":
    seen = bands(grey_rows(int(sys.argv[1])))
    if seen is None:
        sys.exit(1)
    print(seen)
