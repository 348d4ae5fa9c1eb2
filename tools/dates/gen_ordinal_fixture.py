#!/usr/bin/env python3
"""Writes the day-number fixture of the date tests from Python's calendar.

Run: python3 tools/dates/gen_ordinal_fixture.py > tests/textcore/data/ordinals.txt

One line a sampled year: year, then date.toordinal() of 1 January, 1 March
and 31 December, then the weekday of 1 January (date.weekday(), Monday 0).
Years 1..40, every seventh year, the century turns and the last years.
"""
import datetime

years = set(range(1, 41)) | set(range(1, 10000, 7)) | set(range(9990, 10000))
for c in range(100, 10000, 100):
    years |= {c - 1, c, c + 1}
years = sorted(y for y in years if 1 <= y <= 9999)
for y in years:
    jan1 = datetime.date(y, 1, 1)
    print(y, jan1.toordinal(), datetime.date(y, 3, 1).toordinal(),
          datetime.date(y, 12, 31).toordinal(), jan1.weekday())
