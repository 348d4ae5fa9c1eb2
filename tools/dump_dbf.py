#!/usr/bin/python3
"""Prints the records of a dBASE table as python3-dbf (Debian package
python3-dbf) reads them: one line a record, its values joined by "|",
character values without their trailing blanks, dates as yyyy-mm-dd, empty
values empty. The tests use it to read back the tables the program writes
with a reader of another make. Run with Debian's own interpreter:

    /usr/bin/python3 tools/dump_dbf.py TABLE.dbf
"""
import sys
import warnings

warnings.simplefilter('ignore')
import dbf  # noqa: E402

table = dbf.Table(sys.argv[1], codepage='cp936')
table.open(dbf.READ_ONLY)
for record in table:
    values = []
    for value in record:
        if value is None:
            values.append('')
        elif isinstance(value, str):
            values.append(value.rstrip())
        elif isinstance(value, bool):
            values.append('T' if value else 'F')
        elif hasattr(value, 'isoformat'):
            values.append(value.isoformat())
        else:
            values.append(str(value))
    print('|'.join(values))
table.close()
