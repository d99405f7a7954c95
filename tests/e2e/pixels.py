"""Looks at the virtual screen that Xvfb keeps as a file (XWD, 24 bits in 32).

  pixels.py SCREEN png OUT                      the screen as a PNG file
  pixels.py SCREEN hlines X Y W H GREY          rows (from Y) where a line of that grey spans most of X..X+W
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


def main():
    screen = read_screen(sys.argv[1])
    command = sys.argv[2]
    if command == 'png':
        write_png(screen, sys.argv[3])
    elif command == 'hlines':
        x, y, w, h, grey = map(int, sys.argv[3:8])
        print(' '.join(map(str, hlines(screen, x, y, w, h, grey))))
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main()
