#!/usr/bin/env python3
"""Writes the reference lunar months the date library is checked against.

Two sources, neither of them the approximation the tables were first taken
from:
  - the month names (which month is a leap month) and a first month start
    for every day from 1900-12-22 to 2101-01-28, from Debian's Chinese
    calendar library lunar-date; every month start, and the day before it,
    confirmed with the `lunar` command (Debian package lunar, up to 2049);
  - the day each month starts, from the astronomical new moon in Beijing
    time (UTC+8) computed with PyEphem (Debian package python3-ephem). Where
    the new moon lies within two minutes of midnight, or before 1929 falls
    on different days in UTC+8 and in Beijing's local time, the computed
    time cannot decide the day, and the published day of lunar-date is kept.
Every month whose start the two sources place on different days, or whose
new moon is that close to midnight, is listed on standard error with the
new moon's time.

Made with (the packages are needed only to make this file):
  apt-get install -y lunar lunar-date gir1.2-lunardate-3.0 python3-ephem
  /usr/bin/python3 tools/lunar/dump_reference.py > tests/textcore/data/lunar_months.txt \
      2> tools/lunar/reference_disagreements.txt

One line a lunar month: Gregorian start date, lunar year, month 1..12,
1 for a leap month, length in days.
"""
import concurrent.futures
import datetime
import re
import subprocess
import sys

import ephem
import gi

gi.require_version("LunarDate", "3.0")
from gi.repository import LunarDate  # noqa: E402

FIRST = datetime.date(1900, 12, 22)  # first day of the eleventh month of 1900
LAST = datetime.date(2101, 1, 28)  # last day of lunar year 2100
LUNAR_CMD_LAST = datetime.date(2049, 12, 31)


def lunar_date_days():
    d = LunarDate.Date()
    day = FIRST
    while day <= LAST:
        d.set_solar_date(day.year, day.month, day.day, 0)
        year, month, mday = d.strftime("%(nian) %(yue) %(ri)").split()
        leap = month.startswith("*")
        yield day, int(year), int(month.lstrip("*")), leap, int(mday)
        day += datetime.timedelta(days=1)


def lunar_command(day):
    out = subprocess.run(["lunar", str(day.year), str(day.month), str(day.day)],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r"Lunar : (\d+)\.(\d+)(Leap)?\.(\d+)\.", out)
    if not m:
        raise SystemExit(f"lunar gave no date for {day}: {out!r}")
    return int(m.group(1)), int(m.group(2)), bool(m.group(3)), int(m.group(4))


def main():
    months = []  # [start, year, month, leap, length]
    for day, year, month, leap, mday in lunar_date_days():
        if mday == 1:
            months.append([day, year, month, int(leap), 0])
        elif not months or mday != months[-1][4] + 1:
            raise SystemExit(f"day {mday} of a month out of order on {day}")
        months[-1][4] = mday

    # Confirm each month start, and the last day before it, with `lunar`.
    checks = []
    for i, (start, year, month, leap, length) in enumerate(months):
        if start <= LUNAR_CMD_LAST:
            checks.append((start, (year, month, bool(leap), 1)))
        if i > 0 and start - datetime.timedelta(days=1) <= LUNAR_CMD_LAST:
            p = months[i - 1]
            checks.append((start - datetime.timedelta(days=1), (p[1], p[2], bool(p[3]), p[4])))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for (day, want), got in zip(checks, pool.map(lambda c: lunar_command(c[0]), checks)):
            if got != want:
                raise SystemExit(f"lunar disagrees on {day}: {got} vs {want}")

    # The day each month starts, from the new moon.
    notes = []
    for m in months:
        published = m[0]
        near = ephem.Date(datetime.datetime(published.year, published.month, published.day) -
                          datetime.timedelta(days=3, hours=8))
        # From 1929 on the calendar is reckoned in UTC+8. Before, Beijing's
        # local time (116 deg 25 min east, UTC+7:45:40) may have been used:
        # a new moon that falls on different days in the two cannot decide.
        offsets = [8 * 3600] if published.year >= 1929 else [8 * 3600, 7 * 3600 + 45 * 60 + 40]
        new_moon = ephem.next_new_moon(near)
        days = set()
        margin = datetime.timedelta(days=1)
        for offset in offsets:
            moon = ephem.Date(new_moon + offset * ephem.second).datetime()
            midnight = datetime.datetime.combine(moon.date(), datetime.time())
            margin = min(margin, moon - midnight, midnight + datetime.timedelta(days=1) - moon)
            days.add(moon.date())
        moon = ephem.Date(new_moon + 8 * ephem.hour).datetime()
        start = moon.date()
        if margin < datetime.timedelta(minutes=2) or len(days) > 1:
            margin = datetime.timedelta(0)
            start = published
        if start != published or margin == datetime.timedelta(0):
            kept = "undecided, published day kept" if start == published else "new moon day taken"
            notes.append(f"{m[1]} month {m[2]}{' leap' if m[3] else ''}: published {published}, "
                         f"new moon {moon:%Y-%m-%d %H:%M:%S} UTC+8: {kept}")
        if abs((start - published).days) > 1:
            raise SystemExit(f"new moon far from the published start: {notes[-1]}")
        m[0] = start
    for i, m in enumerate(months):
        end = months[i + 1][0] if i + 1 < len(months) else LAST + datetime.timedelta(days=1)
        m[4] = (end - m[0]).days
        if m[4] not in (29, 30):
            raise SystemExit(f"a month of {m[4]} days from {m[0]}")

    for start, year, month, leap, length in months:
        print(f"{start.isoformat()} {year} {month} {leap} {length}")
    print(f"{len(months)} months, {len(checks)} days confirmed by lunar; differences:", file=sys.stderr)
    for n in notes:
        print(n, file=sys.stderr)


if __name__ == "__main__":
    main()
