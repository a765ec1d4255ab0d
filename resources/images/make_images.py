#!/usr/bin/env python3
"""Draws the installer's images: the logo (PNG 140, 256 x 256) and the
failure badge (PNG 141, 84 x 75), both with alpha, and the application icon
(48 x 48). Run from anywhere; writes next to this file.

Shapes are drawn as signed distances and sampled 4 x 4 per pixel, so edges
are smooth without any imaging library.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def render(width, height, shade, samples=4):
    """shade(x, y) -> (r, g, b, a) floats in 0..1 for a point; averaged."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(255 * min(1.0, c / acc[3]))) for c in acc[:3]) +
                           (int(round(255 * alpha)),))
        rows.append(row)
    return rows


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def logo_shade(size):
    c = size / 2.0
    radius = size * 0.47
    stroke = size * 0.085
    # The "Z" as three strokes, with a small arc of "orbit" around it.
    top = (c - size * 0.17, c - size * 0.16, c + size * 0.17, c - size * 0.16)
    diagonal = (c + size * 0.17, c - size * 0.16, c - size * 0.17, c + size * 0.16)
    bottom = (c - size * 0.17, c + size * 0.16, c + size * 0.17, c + size * 0.16)
    deep, light = (0.05, 0.22, 0.55), (0.0, 0.68, 0.78)

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > radius:
            return (0, 0, 0, 0)
        # Diagonal gradient, lighter toward the top left, with a soft rim.
        t = max(0.0, min(1.0, ((x + y) / (2 * size))))
        color = mix(light, deep, t)
        rim = max(0.0, (d - radius * 0.9) / (radius * 0.1))
        color = mix(color, (0.03, 0.12, 0.35), rim * 0.6)
        mark = min(segment_distance(x, y, *top), segment_distance(x, y, *diagonal),
                   segment_distance(x, y, *bottom))
        if mark < stroke / 2:
            color = (1.0, 1.0, 1.0)
        else:
            # A thin orbit ring passing behind the mark.
            ring = abs(math.hypot((x - c) / 1.0, (y - c) / 0.42) - size * 0.36)
            angle = math.atan2(y - c, x - c)
            if ring < size * 0.012 and (angle < -0.35 or angle > 0.35) and math.sin(angle) < 0.3:
                color = mix(color, (1.0, 0.82, 0.3), 0.9)
        return color + (1.0,)

    return shade


def badge_shade(width, height):
    # A rounded warning triangle with a white exclamation mark.
    margin = 4.0
    apex = (width / 2.0, margin)
    left = (margin, height - margin)
    right = (width - margin, height - margin)
    rounding = 6.0

    def inside_triangle(x, y):
        def side(ax, ay, bx, by):
            return (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        s1 = side(*apex, *right)
        s2 = side(*right, *left)
        s3 = side(*left, *apex)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)

    def shade(x, y):
        edge = min(segment_distance(x, y, *apex, *right), segment_distance(x, y, *right, *left),
                   segment_distance(x, y, *left, *apex))
        if not inside_triangle(x, y) and edge > rounding / 2:
            return (0, 0, 0, 0)
        t = y / height
        color = mix((0.93, 0.28, 0.22), (0.72, 0.10, 0.10), t)
        cx = width / 2.0
        bar = segment_distance(x, y, cx, height * 0.34, cx, height * 0.62)
        dot = math.hypot(x - cx, y - height * 0.77)
        if bar < 4.2 or dot < 4.6:
            color = (1.0, 1.0, 1.0)
        return color + (1.0,)

    return shade


def main():
    write_png(os.path.join(HERE, "logo.png"), 256, 256, render(256, 256, logo_shade(256)))
    # For screens at twice the scale: drawn, not stretched.
    write_png(os.path.join(HERE, "logo@2x.png"), 512, 512, render(512, 512, logo_shade(512)))
    write_png(os.path.join(HERE, "failure_badge.png"), 84, 75, render(84, 75, badge_shade(84, 75)))
    write_png(os.path.join(HERE, "app_icon.png"), 48, 48, render(48, 48, logo_shade(48)))


if __name__ == "__main__":
    main()
