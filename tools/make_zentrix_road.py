#!/usr/bin/env python3
"""Writes the distribution program's results for a made-up road, as the
drawing scripts of Zentrix read them, into a job folder:

  LJTSFBSJ.DAT   station table (chainage and label of every station)
  DP<km>.OUT     per-kilometre quantity tables (station and value lines,
                 page ends at lines 72, 149, 226 and 303)
  DPGC.OUT       distribution process table (one line a haul)
  YYJJFZL.DAT    long hauls, wastes and borrows
  sjzl.dat, SJCSZL.DAT
  expected.txt   what the drawings must show, worked out here from the
                 values written: per page the subtotals of the 20 summed
                 columns, per kilometre its totals, page numbers

Texts are written in GBK (code page 936) by Python's codec.

usage: make_zentrix_road.py FOLDER [FIRST_KM] [KILOMETRES] [SPACING_M]
The test road is: make_zentrix_road.py tests/zentrix/scripts/data/road 12 2 20

A package earthwork file to import instead (纬地: 32 items a station, 路线大师:
49; one record line a station, stations every 10 m from K0+000):
usage: make_zentrix_road.py --tsf weidi|luxian FILE STATIONS
The 300,000-station road of the memory figure (about 58 MB):
       make_zentrix_road.py --tsf weidi /tmp/road300k.TSF 300000
"""
import os
import random
import sys

SUMMED = [3, 4, 6, 8, 10, 12, 14, 16] + list(range(17, 29))
WIDTHS = [6, 6, 8, 8, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 8, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6]
PROCESS_WIDTHS = [12, 12, 8, 12, 12, 12, 8, 8, 12, 12, 12, 12, 12]
PAGE_LINES = {72, 149, 226, 303}
FIRST_HEADER = 18      # lines before the first station: 26 pairs and a station end at line 71
NEXT_HEADER = 23       # lines after a page end: 26 records and the page end make a page


def write(folder, name, lines):
    with open(os.path.join(folder, name), "wb") as f:
        for line in lines:
            f.write(line.encode("gbk") + b"\r\n")


def label(c):
    return "K%d+%03d" % (c // 1000, c % 1000)


def station_line(lab):
    return "│" + lab.ljust(14) + "│  " + "  │" * 4


def value_line(values):
    out = "┠───────┤"
    for v, w in zip(values, WIDTHS):
        out += v.rjust(w) + "│"
    return out


def number(rnd, big):
    if rnd.random() < 0.15:
        return ""
    if big:
        return "%.1f" % (rnd.randint(0, 40000) / 10.0)
    return str(rnd.randint(0, 999))


def values_for(rnd):
    vals = []
    for i in range(1, 29):
        vals.append(number(rnd, WIDTHS[i - 1] >= 8))
    vals[0] = "20"   # length of the interval
    return vals


def num(text):
    try:
        return float(text)
    except ValueError:
        return 0.0


def main():
    folder = sys.argv[1]
    first = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    spacing = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(20260612 + first * 7 + count)
    last = first + count - 1
    road_end = (last + 1) * 1000

    # Station table: every station of the road, the last one at road_end.
    stations = list(range(first * 1000, road_end + 1, spacing))
    write(folder, "LJTSFBSJ.DAT",
          ['%d,"%s",1,2,,,,0,,0,,0,,0,,0,,0,' % (c, label(c)) for c in stations])

    expected = []
    page = 0
    pages_total = 0
    km_blocks = []
    for km in range(first, last + 1):
        lines = ["│ 路基土石方数量计算表  第%d公里" % km] + ["│ 说明 %d" % i for i in range(FIRST_HEADER - 1)]
        records = []   # (label, values or None)
        kst = [c for c in stations if km * 1000 <= c < (km + 1) * 1000]
        i = 0
        while i < len(kst):
            c = kst[i]
            p = len(lines) + 1
            if p + 2 in PAGE_LINES:
                lines.append("│ 续")
                continue
            if p + 1 in PAGE_LINES:
                lines.append(station_line(label(c)))
                lines.append("│ 第 %d 页" % (len(records) + 1))
                records.append((label(c), None))
                lines += ["│ 续表 %d" % j for j in range(NEXT_HEADER)]
                continue   # the same station again at the top of the next page
            vals = values_for(rnd)
            lines.append(station_line(label(c)))
            lines.append(value_line(vals))
            records.append((label(c), vals))
            i += 1
        closing = (km + 1) * 1000
        lines.append(station_line(label(closing)))
        records.append((label(closing), None))
        write(folder, "DP%d.OUT" % km, lines)
        km_blocks.append((km, records))
        pages_total += sum(1 for _, v in records if v is None)

    for km, records in km_blocks:
        expected.append("km %d records %d" % (km, len(records)))
        sums = [0.0] * 20
        totals = [0.0] * 20
        for n, (lab, vals) in enumerate(records, 1):
            if vals is None:
                page += 1
                expected.append("page %d record %d sums %s" % (page, n, " ".join(repr(s) for s in sums)))
                totals = [t + s for t, s in zip(totals, sums)]
                sums = [0.0] * 20
            else:
                sums = [s + num(vals[v - 1]) for s, v in zip(sums, SUMMED)]
        totals = [t + s for t, s in zip(totals, sums)]
        expected.append("totals %d %s" % (km, " ".join(repr(t) for t in totals)))
    expected.append("pagecount %d" % pages_total)
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")

    # Process table: hauls inside each kilometre, one line each.
    def cols(values, start):
        out = ""
        for v, w in zip(values, PROCESS_WIDTHS):
            out += v.rjust(w) + "│"
        return out

    def process_line(station, machine, values):
        head = "│" + station.ljust(19) + "│"
        if machine in ("推土机", "铲运机"):
            head += machine + "│"
        elif machine == "汽  车":
            head += machine + "│"
        else:
            head += "│      │"
        return head + cols(values + [""] * (13 - len(values)), 0)

    dpgc = ["│ 土石方调配过程表", "│" + "￣" * 60]
    for km in range(first, last + 1):
        base = km * 1000
        hauls = [
            ("推土机", base + 110, base + 180, ["96(120)", "", "3600", "", "", "", ""]),
            ("推土机", base + 230, base + 205, ["40(50)", "8(10)", "1500", "", "", "", ""]),
            ("铲运机", base + 585, base + 395, ["", "30(33)", "990", "", "", "", ""]),
            ("汽  车", base + 100, base + 700, ["200", "", "", "50", "", "", "1200"]),
            ("汽  车", base + 950, base + 990, ["10", "", "", "", "", "5", "40"]),
        ]
        for machine, a, b, vals in hauls:
            dpgc.append(process_line("%s～%s" % (label(a), label(b)), machine, vals))
        dpgc.append(process_line(label(base + 640), "", ["7", "", "", "", "", "", ""]))
        dpgc.append("│" + "￣" * 60)
    write(folder, "DPGC.OUT", dpgc)

    # Long hauls, wastes and borrows.
    yy = []
    for km in range(first, last + 1):
        base = km * 1000
        yy.append('1,%d,%d,"推土机",350,0,0,0,0' % (base + 480, base + 620))
        if km < last:
            yy.append('1,%d,%d,"汽车",120,0,30,0,0' % (base + 850, base + 1250))  # across the boundary
        yy.append('1,%d,%d,"铲运机",-100,-20,0,0,0' % (base + 300, base + 900))   # waste
        yy.append('2,%d,%d,"汽车",40,0,0,0,10' % (road_end + 500, base + 500))     # borrow
    write(folder, "YYJJFZL.DAT", yy)
    write(folder, "sjzl.dat", ["1.16,1.09,1.26,1.3,1.31", "20,100,1000"])
    write(folder, "SJCSZL.DAT", ['"某某高速公路路基土石方数量调配表",1,2,3,4,5,6,7,8'])


def tsf_main():
    package, path, stations = sys.argv[2], sys.argv[3], int(sys.argv[4])
    items = {"weidi": 32, "luxian": 49}[package]
    rnd = random.Random(20261212 + stations)
    with open(path, "wb") as f:
        for n in range(stations):
            c = n * 10
            values = ["%.1f" % (rnd.random() * 600) for _ in range(items - 1)]
            f.write(('"K%d+%03d.000",' % (c // 1000, c % 1000) + ",".join(values) + "\r\n").encode("gbk"))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--tsf":
        tsf_main()
    else:
        main()
