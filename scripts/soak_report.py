# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
"""The soak's samples: read from /proc and altora-sim, made into its table, its verdict on
growth and its picture.

Used by scripts/soak; kept apart so that the arithmetic can be read, and checked, alone.
"""

import html
import os

# Growth after the first five minutes that fails the run, as the slope of a least-squares
# line through the samples from minute 5 on. 64 KiB a minute is 90 MiB a day; one descriptor
# or thread more every ten minutes is a leak that a day of faults would make plain.
SETTLE_MINUTES = 5.0
LIMITS = {
    "rss_kib": (64.0, "KiB/min"),
    "fds": (0.1, "/min"),
    "threads": (0.1, "/min"),
}
# At least this many samples after the settling time before a slope means anything.
MIN_SAMPLES_FOR_SLOPE = 3

def process_alive(pid):
    try:
        with open("/proc/{}/stat".format(pid)) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def measure(pid):
    """Resident memory (KiB), descriptors, threads and CPU seconds of a process."""
    with open("/proc/{}/status".format(pid)) as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    with open("/proc/{}/stat".format(pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return {"rss_kib": int(status["VmRSS"].split()[0]),
            "fds": len(os.listdir("/proc/{}/fd".format(pid))),
            "threads": int(status["Threads"]),
            "cpu_s": (int(fields[11]) + int(fields[12])) / ticks}


def parse_stats(line):
    """altora-sim's stats line: counters, KIND=struck/recovered/longest-ms per kind."""
    stats = {"kinds": {}}
    for word in line.split():
        name, _, value = word.partition("=")
        if "/" in value:
            stats["kinds"][name] = [int(v) for v in value.split("/")]
        elif value.isdigit():
            stats[name] = int(value)
    return stats


COLUMNS = [
    ("minute", "min", "{:.1f}"),
    ("program", "program", "{}"),
    ("rss_kib", "RSS KiB", "{}"),
    ("fds", "fds", "{}"),
    ("threads", "thr", "{}"),
    ("cpu_s", "CPU s", "{:.1f}"),
    ("cycles", "cycles", "{}"),
    ("faults", "faults", "{}"),
    ("recovered", "recov", "{}"),
    ("keys_sent", "keys>", "{}"),
    ("keys_received", "keys<", "{}"),
]


def slope(points):
    """Least-squares slope of (x, y) points; None when fewer than two distinct x."""
    n = len(points)
    if n < 2:
        return None
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return None
    return sum((x - mx) * (y - my) for x, y in points) / sxx


def growth(samples, programs):
    """Per program and measure: (slope, limit, unit, failed) over the samples after settling."""
    verdicts = {}
    for program in programs:
        rows = [s for s in samples if s["program"] == program and s["minute"] >= SETTLE_MINUTES]
        for key, (limit, unit) in LIMITS.items():
            points = [(s["minute"], float(s[key])) for s in rows if s.get(key) is not None]
            value = slope(points) if len(points) >= MIN_SAMPLES_FOR_SLOPE else None
            failed = value is not None and value > limit
            verdicts[(program, key)] = (value, limit, unit, failed)
    return verdicts


def cell(fmt, value):
    if value is None or value == "":
        return "-"
    return fmt.format(value)


def table(samples):
    """The samples as a fixed-width text table, one line per program and minute."""
    widths = [max(len(title), 7) for _, title, _ in COLUMNS]
    widths[1] = max(widths[1], max((len(s["program"]) for s in samples), default=0))
    lines = ["  ".join(title.rjust(w) if i != 1 else title.ljust(w)
                       for i, ((_, title, _), w) in enumerate(zip(COLUMNS, widths)))]
    for s in samples:
        cells = []
        for i, ((key, _, fmt), w) in enumerate(zip(COLUMNS, widths)):
            text = cell(fmt, s.get(key))
            cells.append(text.ljust(w) if i == 1 else text.rjust(w))
        lines.append("  ".join(cells))
    return "\n".join(lines)


def growth_table(verdicts, programs):
    lines = ["growth after minute {:g} (least-squares slope; fails above the limit):".format(
        SETTLE_MINUTES)]
    for program in programs:
        parts = []
        for key, (limit, unit) in LIMITS.items():
            value, limit, unit, failed = verdicts[(program, key)]
            shown = "n/a" if value is None else "{:+.3f}".format(value)
            parts.append("{} {} {} (limit {:g}){}".format(
                key, shown, unit, limit, "  FAIL" if failed else ""))
        lines.append("  {:<12} {}".format(program, ";  ".join(parts)))
    return "\n".join(lines)


PALETTE = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"]


def _panel(samples, programs, key, title, top, width, height, scale=1.0):
    """One chart: `key` of each program over the minutes, as SVG elements."""
    left, right, bottom = 70, 160, 40
    plot_w, plot_h = width - left - right, height - bottom - 30
    xs = [s["minute"] for s in samples] or [0.0]
    x_max = max(max(xs), 1.0)
    ys = [float(s[key]) * scale for s in samples if s.get(key) is not None] or [0.0]
    y_min, y_max = min(0.0, min(ys)), max(ys) * 1.1 or 1.0
    out = ['<text x="{}" y="{}" font-size="14" font-weight="bold">{}</text>'.format(
        left, top + 18, html.escape(title))]
    y0 = top + 30

    def px(x):
        return left + plot_w * x / x_max

    def py(y):
        return y0 + plot_h - plot_h * (y - y_min) / (y_max - y_min or 1.0)

    out.append('<rect x="{}" y="{}" width="{}" height="{}" fill="none" stroke="#999"/>'.format(
        left, y0, plot_w, plot_h))
    for i in range(5):
        y = y_min + (y_max - y_min) * i / 4
        out.append('<text x="{}" y="{:.1f}" font-size="11" text-anchor="end">{:.1f}</text>'.format(
            left - 6, py(y) + 4, y))
        out.append('<line x1="{}" x2="{}" y1="{:.1f}" y2="{:.1f}" stroke="#eee"/>'.format(
            left, left + plot_w, py(y), py(y)))
    step = max(1, int(x_max // 10))
    for m in range(0, int(x_max) + 1, step):
        out.append('<text x="{:.1f}" y="{}" font-size="11" text-anchor="middle">{}</text>'.format(
            px(m), y0 + plot_h + 16, m))
    out.append('<text x="{}" y="{}" font-size="11" text-anchor="middle">minutes</text>'.format(
        left + plot_w / 2, y0 + plot_h + 32))
    settle = px(SETTLE_MINUTES)
    if SETTLE_MINUTES < x_max:
        out.append('<line x1="{0:.1f}" x2="{0:.1f}" y1="{1}" y2="{2}" stroke="#bbb" '
                   'stroke-dasharray="4 4"/>'.format(settle, y0, y0 + plot_h))
    for i, program in enumerate(programs):
        colour = PALETTE[i % len(PALETTE)]
        pts = [(px(s["minute"]), py(float(s[key]) * scale)) for s in samples
               if s["program"] == program and s.get(key) is not None]
        if pts:
            out.append('<polyline fill="none" stroke="{}" stroke-width="2" points="{}"/>'.format(
                colour, " ".join("{:.1f},{:.1f}".format(x, y) for x, y in pts)))
        out.append('<text x="{}" y="{}" font-size="12" fill="{}">{}</text>'.format(
            left + plot_w + 10, y0 + 16 + 16 * i, colour, html.escape(program)))
    return out


def svg(samples, programs, title):
    """Resident memory and open descriptors of each program over the run."""
    width, panel = 900, 300
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" '
             'font-family="sans-serif">'.format(width, 2 * panel + 30),
             '<rect width="100%" height="100%" fill="white"/>',
             '<text x="10" y="20" font-size="13">{}</text>'.format(html.escape(title))]
    parts += _panel(samples, programs, "rss_kib", "Resident memory (MiB)", 25, width, panel,
                    scale=1.0 / 1024)
    parts += _panel(samples, programs, "fds", "Open descriptors", 25 + panel, width, panel)
    parts.append("</svg>")
    return "\n".join(parts) + "\n"
