"""Looks at the virtual screen that Xvfb keeps as a file (XWD, 24 bits in 32).

  pixels.py SCREEN png OUT                      the screen as a PNG file
  pixels.py SCREEN hlines X Y W H GREY          rows (from Y) where a line of that grey spans most of X..X+W
  pixels.py SCREEN boxes X Y W H                centres "x y" of the check boxes (light squares in a dark
                                                outline) inside the rectangle, top to bottom
  pixels.py SCREEN find X Y W H R G B            first pixel "x y" of that colour in the rectangle, row by row
  pixels.py SCREEN run X Y W GREY [MIN]         start of the longest run of that grey on row Y in X..X+W, or of
                                                the first one at least MIN long (-1: none)
"""
import struct
import sys
import zlib


def read_screen(path):
    data = open(path, 'rb').read()
    h = struct.unpack('>25I', data[:100])
    header_size, width, height, bytes_per_line, ncolors = h[0], h[4], h[5], h[12], h[19]
    return data, header_size + ncolors * 12, width, height, bytes_per_line


def pixel(screen, x, y):
    data, offset, _, _, bpl = screen
    i = offset + y * bpl + x * 4
    return data[i + 2], data[i + 1], data[i]  # stored as B, G, R, pad


def write_png(screen, out):
    data, offset, width, height, bpl = screen
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = data[offset + y * bpl: offset + y * bpl + width * 4]
        for i in range(0, len(line), 4):
            rows += bytes((line[i + 2], line[i + 1], line[i]))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    with open(out, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b''))


def hlines(screen, x, y, w, h, grey):
    found = []
    for row in range(y, y + h):
        hits = sum(1 for col in range(x, x + w) if pixel(screen, col, row) == (grey, grey, grey))
        if hits >= 0.8 * w:
            found.append(row - y)
    return found


def grey(screen, x, y):
    return pixel(screen, x, y)[1]


def boxes(screen, x0, y0, w, h):
    _, _, width, height, _ = screen
    x1, y1 = min(x0 + w, width - 1), min(y0 + h, height - 1)
    found = []
    for x in range(x0, x1 - 20):
        y = y0 + 1
        while y < y1 - 20:
            run = 0
            while y + run < y1 and grey(screen, x, y + run) < 200 and grey(screen, x + 1, y + run) > 200:
                run += 1
            if 10 <= run <= 20 and grey(screen, x + 6, y - 1) < 200 and grey(screen, x + 6, y + run) < 200 \
                    and grey(screen, x + run // 2, y + run // 2) > 200:
                centre = (x + 1 + run // 2, y + run // 2)
                if not any(abs(cx - centre[0]) < 8 and abs(cy - centre[1]) < 8 for cx, cy in found):
                    found.append(centre)
            y += max(run, 1)
    return sorted(found, key=lambda c: (c[1], c[0]))


def longest_run(screen, x0, y, w, level, least=0):
    best, start, run = (0, -1), 0, 0
    for x in range(x0, x0 + w):
        if pixel(screen, x, y) == (level, level, level):
            if run == 0:
                start = x
            run += 1
            if least and run >= least:
                return start
            best = max(best, (run, start))
        else:
            run = 0
    return -1 if least else best[1]


def find(screen, x0, y0, w, h, r, g, b):
    _, _, width, height, _ = screen
    for y in range(y0, min(y0 + h, height)):
        for x in range(x0, min(x0 + w, width)):
            if pixel(screen, x, y) == (r, g, b):
                return x, y
    return None


def main():
    screen = read_screen(sys.argv[1])
    command = sys.argv[2]
    if command == 'png':
        write_png(screen, sys.argv[3])
    elif command == 'hlines':
        x, y, w, h, grey = map(int, sys.argv[3:8])
        print(' '.join(map(str, hlines(screen, x, y, w, h, grey))))
    elif command == 'boxes':
        for cx, cy in boxes(screen, *map(int, sys.argv[3:7])):
            print(cx, cy)
    elif command == 'find':
        hit = find(screen, *map(int, sys.argv[3:10]))
        if hit is None:
            sys.exit(1)
        print(*hit)
    elif command == 'run':
        print(longest_run(screen, *map(int, sys.argv[3:])))
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main()
