#!/usr/bin/env python3
"""Pictures that look alike: recall, precision and time of sorvane-find --look-alike beside findimagedupes.

  bench/look_alike.py make  --scenes 300 --out /var/tmp/look-alike/q     # the tree of copies and near-scenes
  bench/look_alike.py score --tree /var/tmp/look-alike/q [--markdown]      # recall and precision per tolerance
  bench/look_alike.py make  --scenes 200 --plain --size 320x240 --out /var/tmp/look-alike/2000   # for speed
  bench/look_alike.py make  --scenes 2000 --plain --size 320x240 --out /var/tmp/look-alike/20000
  bench/look_alike.py time  --trees /var/tmp/look-alike/2000 /var/tmp/look-alike/20000 [--runs 3]

Every picture is drawn here with ImageMagick (plasma noise, blurred, with shapes on top from a seed):
nothing is downloaded. Each scene has its original and its copies: resized to 50 % and 25 %, recompressed
at quality 60, converted to PNG and WebP, rotated 90°, mirrored, cropped by 3 %, and an upright copy whose
pixels are stored turned with the EXIF orientation that shows them upright. Beside them come distinct
pictures of the same view (a shot a second later: the subject moved by a tenth to a fifth of the width,
the camera moved by up to 4 % each way, the light changed and the sensor's noise its own; another crop of
the view: a fifth of it cut away), which must not be found at the default tolerance. A pair is true when
both pictures are copies of one scene's original. With --plain a scene has its original and nine copies,
no near-scenes (the speed tree).
"""
import argparse
import concurrent.futures
import itertools
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import time

CONVERT = os.environ.get("CONVERT", "/usr/bin/convert")
HERE = os.path.dirname(os.path.abspath(__file__))
FIND = os.environ.get("SORVANE_FIND", os.path.join(HERE, "..", "build", "bin", "sorvane-find"))

COPIES = ["half", "quarter", "q60", "png", "webp", "rot90", "mirror", "crop3", "exif"]


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def exif_orientation_segment(orientation):
    # An APP1 segment holding one IFD with the Orientation tag, little-endian TIFF.
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    payload = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def set_orientation(path, orientation):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"\xff\xd8"
    with open(path, "wb") as f:
        f.write(data[:2] + exif_orientation_segment(orientation) + data[2:])


class View:
    """What a camera points at: a plasma background, six shapes and the subject (the largest of seven),
    on a canvas a tenth wider and higher than the picture, so that a shot can be framed anywhere in it."""

    def __init__(self, seed, width, height):
        self.seed, self.width, self.height = seed, width, height
        self.margin_x, self.margin_y = width // 20, height // 20
        rnd = random.Random(seed)
        shapes = []
        for i in range(7):
            x, y = rnd.randrange(0, width), rnd.randrange(0, height)
            w, h = rnd.randrange(width * 6 // 80, width * 26 // 80), rnd.randrange(height // 10, height // 3)
            colour = "#%02x%02x%02x" % (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
            shapes.append(("rectangle" if i % 2 else "ellipse", x, y, w, h, colour))
        shapes.sort(key=lambda shape: shape[3] * shape[4])
        self.background = shapes[:-1]
        # The subject is in the picture: its centre in the middle four fifths of the frame.
        kind, x, y, w, h, colour = shapes[-1]
        cx, cy = self.centre(kind, x, y, w, h)
        cx, cy = min(max(cx, width // 10), width * 9 // 10), min(max(cy, height // 10), height * 9 // 10)
        self.subject = (kind,) + self.corner(kind, cx, cy, w, h) + (w, h, colour)

    @staticmethod
    def centre(kind, x, y, w, h):
        return (x + w // 2, y + h // 2) if kind == "rectangle" else (x, y)

    @staticmethod
    def corner(kind, cx, cy, w, h):
        return (cx - w // 2, cy - h // 2) if kind == "rectangle" else (cx, cy)

    def keeps_subject_in(self, dx, dy):
        kind, x, y, w, h, _ = self.subject
        cx, cy = self.centre(kind, x + dx, y + dy, w, h)
        return self.width // 10 <= cx <= self.width * 9 // 10 and self.height // 10 <= cy <= self.height * 9 // 10

    def draws(self, subject_dx=0, subject_dy=0):
        draws = []
        for kind, x, y, w, h, colour in self.background + [self.subject]:
            if (kind, x, y, w, h, colour) == self.subject:
                x, y = x + subject_dx, y + subject_dy
            x, y = x + self.margin_x, y + self.margin_y
            if kind == "rectangle":
                draws += ["-fill", colour, "-draw", "rectangle %d,%d %d,%d" % (x, y, x + w, y + h)]
            else:
                draws += ["-fill", colour, "-draw", "ellipse %d,%d %d,%d 0,360" % (x, y, w // 2, h // 2)]
        return draws

    def shoot(self, path, noise_seed, subject_dx=0, subject_dy=0, pan_x=0, pan_y=0, light=100):
        """A shot of the view: framed with the camera panned by (pan_x, pan_y) pixels from the centre,
        the subject moved, the light changed, and the sensor's own noise."""
        canvas = "%dx%d" % (self.width + 2 * self.margin_x, self.height + 2 * self.margin_y)
        frame = "%dx%d+%d+%d" % (self.width, self.height, self.margin_x + pan_x, self.margin_y + pan_y)
        run([CONVERT, "-size", canvas, "-seed", str(self.seed), "plasma:fractal", "-blur", "0x3"]
            + self.draws(subject_dx, subject_dy)
            + ["-crop", frame, "+repage", "-seed", str(noise_seed), "-attenuate", "0.4", "+noise", "Gaussian",
               "-modulate", str(light), "-quality", "92", path])


def shoot_second_later(view, path, seed):
    """Another shot a second later: the subject has moved by a tenth to a fifth of the picture's width in
    some direction and is still in the picture, the hand holding the camera has moved it by up to 4 % each
    way, and the light has changed by up to 10 %."""
    rnd = random.Random(seed)
    distance = rnd.uniform(0.10, 0.20) * view.width
    for _ in range(100):
        angle = rnd.uniform(0, 2 * math.pi)
        dx, dy = int(distance * math.cos(angle)), int(distance * math.sin(angle))
        if view.keeps_subject_in(dx, dy):
            break
    pan = lambda side: int(round(rnd.uniform(-0.04, 0.04) * side))
    view.shoot(path, noise_seed=seed, subject_dx=dx, subject_dy=dy, pan_x=pan(view.width), pan_y=pan(view.height),
               light=rnd.choice([90, 93, 96, 104, 107, 110]))


def make_copy(original, kind, path):
    if kind == "half":
        run([CONVERT, original, "-resize", "50%", path])
    elif kind == "quarter":
        run([CONVERT, original, "-resize", "25%", path])
    elif kind == "q60":
        run([CONVERT, original, "-quality", "60", path])
    elif kind == "png":
        run([CONVERT, original, path])
    elif kind == "webp":
        run([CONVERT, original, "-quality", "80", path])
    elif kind == "rot90":
        run([CONVERT, original, "-rotate", "90", path])
    elif kind == "mirror":
        run([CONVERT, original, "-flop", path])
    elif kind == "crop3":
        run([CONVERT, original, "-gravity", "center", "-crop", "97%x97%+0+0", "+repage", path])
    elif kind == "exif":
        # Stored turned a quarter left; orientation 6 shows it turned a quarter right: upright.
        run([CONVERT, original, "-rotate", "-90", path])
        set_orientation(path, 6)


def extension(kind):
    return {"png": ".png", "webp": ".webp"}.get(kind, ".jpg")


def make_scene(out, s, plain, size, seed_base):
    folder = os.path.join(out, "s%04d" % s)
    os.makedirs(folder, exist_ok=True)
    original = os.path.join(folder, "original.jpg")
    width, height = size
    view = View(seed_base + s, width, height)
    view.shoot(original, noise_seed=1)
    for kind in COPIES:
        make_copy(original, kind, os.path.join(folder, kind + extension(kind)))
    if plain:
        return
    # Distinct pictures of the same view: each is its own scene for the truth.
    near = os.path.join(out, "n%04d" % s)
    os.makedirs(near, exist_ok=True)
    shoot_second_later(view, os.path.join(near, "second-later.jpg"), seed=49000 + seed_base + s)
    run([CONVERT, original, "-gravity", "northwest", "-crop", "80%x80%+0+0", "+repage", "-resize", "%dx%d!" % size,
         os.path.join(near, "other-crop.jpg")])


def make(args):
    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    size = tuple(int(side) for side in args.size.split("x"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(lambda s: make_scene(args.out, s, args.plain, size, args.seed_base), range(args.scenes)))
    count = sum(len(files) for _, _, files in os.walk(args.out))
    print("%d pictures in %s" % (count, args.out))


def truth_of(path):
    # A scene's copies share the label of their folder; a near-scene picture is a label of its own.
    folder, name = os.path.split(path)
    base = os.path.basename(folder)
    return base if base.startswith("s") else base + "/" + name


def pictures(tree):
    return sorted(os.path.join(d, f) for d, _, files in os.walk(tree) for f in files)


def pairs_of_groups(groups):
    found = set()
    for group in groups:
        for a, b in itertools.combinations(sorted(group), 2):
            found.add((a, b))
    return found


def true_pairs(tree):
    by_label = {}
    for p in pictures(tree):
        by_label.setdefault(truth_of(p), []).append(p)
    return pairs_of_groups(by_label.values())


def sorvane_groups(tree, tolerance, cache=False):
    # Without the cache every picture is decoded, as on a first search.
    started = time.monotonic()
    done = subprocess.run([FIND, "--quiet", "--look-alike=" + tolerance] + ([] if cache else ["--no-cache"]) + [tree],
                          capture_output=True, text=True)
    elapsed = time.monotonic() - started
    if done.returncode not in (0, 1):
        sys.exit("sorvane-find failed: " + done.stderr)
    groups, current = [], []
    for line in done.stdout.splitlines() + [""]:
        if line.strip():
            current.append(os.path.realpath(line.strip()))
        elif current:
            groups.append(current)
            current = []
    return groups, elapsed, done.stderr.strip()


def findimagedupes_groups(tree, threshold):
    started = time.monotonic()
    done = subprocess.run(["findimagedupes", "-q", "-t", threshold, "-R", tree], capture_output=True, text=True)
    elapsed = time.monotonic() - started
    groups = []
    for line in done.stdout.splitlines():
        # One group a line, its files by their paths separated by spaces (the bench's paths hold none).
        files = [os.path.realpath(p) for p in line.split()]
        if len(files) > 1:
            groups.append(files)
    return groups, elapsed


def score_line(label, found, truth, elapsed):
    right = len(found & truth)
    wrong = len(found - truth)
    recall = 100.0 * right / len(truth) if truth else 0.0
    wrong_share = 100.0 * wrong / len(found) if found else 0.0
    return "| %s | %d | %d | %.1f %% | %d | %.2f %% | %.1f s |" % (label, len(found), right, recall, wrong, wrong_share, elapsed)


def score(args):
    tree = os.path.realpath(args.tree)
    truth = true_pairs(tree)
    print("%d pictures, %d look-alike pairs\n" % (len(pictures(tree)), len(truth)))
    print("| tool | pairs found | right | recall | wrong | wrong share | time |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for tolerance in ("exact", "close", "loose"):
        groups, elapsed, notes = sorvane_groups(tree, tolerance)
        print(score_line("sorvane-find --look-alike=" + tolerance, pairs_of_groups(groups), truth, elapsed))
        if notes:
            print("<!-- %s -->" % notes)
    for threshold in (args.fid_thresholds.split(",") if args.fid_thresholds else []):
        groups, elapsed = findimagedupes_groups(tree, threshold)
        print(score_line("findimagedupes -t " + threshold, pairs_of_groups(groups), truth, elapsed))
    by_kind = {}
    groups, _, _ = sorvane_groups(tree, "close")
    found = pairs_of_groups(groups)
    for a, b in truth:
        for p in (a, b):
            kind = os.path.splitext(os.path.basename(p))[0]
            if kind != "original":
                continue
            other = b if p == a else a
            k = os.path.splitext(os.path.basename(other))[0]
            hit = (a, b) in found
            seen, total = by_kind.get(k, (0, 0))
            by_kind[k] = (seen + hit, total + 1)
    print("\nAt the default tolerance (close), each copy found with its original:\n")
    print("| copy | found |")
    print("|---|---:|")
    for k in sorted(by_kind):
        seen, total = by_kind[k]
        print("| %s | %d of %d |" % (k, seen, total))


def timing(args):
    """Each tree in turn in one run: sorvane-find without the cache, then (warmed once) with it; then
    findimagedupes on the first tree."""
    print("| pictures | tool | time |")
    print("|---:|---|---:|")
    times = []
    for tree in args.trees:
        tree = os.path.realpath(tree)
        count = len(pictures(tree))
        best = min(sorvane_groups(tree, "close")[1] for _ in range(args.runs))
        times.append((count, best))
        print("| %d | sorvane-find --look-alike | %.2f s |" % (count, best))
        sorvane_groups(tree, "close", cache=True)
        cached = min(sorvane_groups(tree, "close", cache=True)[1] for _ in range(args.runs))
        print("| %d | sorvane-find --look-alike, fingerprints kept from the search before | %.2f s |" % (count, cached))
    if not args.no_findimagedupes:
        tree = os.path.realpath(args.trees[0])
        best_fid = min(findimagedupes_groups(tree, "90%")[1] for _ in range(args.runs))
        print("| %d | findimagedupes -t 90%% | %.2f s |" % (len(pictures(tree)), best_fid))
        print("\nsorvane-find takes %.3f of findimagedupes's time on %d pictures" % (times[0][1] / best_fid, times[0][0]))
    for count, elapsed in times[1:]:
        print("%d pictures take %.2f times as long as %d" % (count, elapsed / times[0][1], times[0][0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("--scenes", type=int, default=300)
    m.add_argument("--out", required=True)
    m.add_argument("--plain", action="store_true")
    m.add_argument("--size", default="800x600", help="the pictures' pixel size, WIDTHxHEIGHT")
    m.add_argument("--jobs", type=int, default=os.cpu_count())
    m.add_argument("--seed-base", type=int, default=1000, help="the first scene's seed: another gives other scenes")
    s = sub.add_parser("score")
    s.add_argument("--tree", required=True)
    s.add_argument("--fid-thresholds", default="90%,95%")
    t = sub.add_parser("time")
    t.add_argument("--trees", nargs="+", required=True, help="the first is also given to findimagedupes")
    t.add_argument("--runs", type=int, default=3)
    t.add_argument("--no-findimagedupes", action="store_true")
    args = parser.parse_args()
    {"make": make, "score": score, "time": timing}[args.command](args)


if __name__ == "__main__":
    main()
