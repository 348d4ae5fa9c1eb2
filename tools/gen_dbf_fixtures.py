#!/usr/bin/python3
"""Writes the dBASE fixtures of tests/database/data with python3-dbf (Debian
package python3-dbf): a dBASE III table with a DBT memo file and a Visual
FoxPro table with an FPT memo file and the extended field types, both in
code page 936. Run with Debian's own interpreter:

    /usr/bin/python3 tools/gen_dbf_fixtures.py tests/database/data
"""
import datetime
import sys

import dbf

out = sys.argv[1]

plain = dbf.Table(out + '/plain.dbf',
                  'NAME C(12); QTY N(6,0); PRICE N(8,2); DAY D; OK L; NOTE M',
                  dbf_type='db3', codepage='cp936')
plain.open(dbf.READ_WRITE)
plain.append(('水泥', 12, 3.5, datetime.date(1999, 2, 3), True, '第一行\r\n第二行\r\nthird line'))
plain.append(('steel', 7, 12.25, datetime.date(2000, 1, 5), False, 'only one line'))
plain.append(('砂石料', -3, 0, None, None, ''))
plain.close()

vfp = dbf.Table(out + '/vfp.dbf',
                'NAME C(10); COUNT I; COST Y; STAMP T; RATE B; MEMO M',
                dbf_type='vfp', codepage='cp936')
vfp.open(dbf.READ_WRITE)
vfp.append(('路基', 1234, 12.3456, datetime.datetime(2001, 3, 4, 5, 6, 7), 2.5, '挖方\r\n填方'))
vfp.append(('桥梁', -5, -1.5, datetime.datetime(1999, 12, 31, 23, 59, 59), -0.125, 'memo two'))
vfp.close()

# A memo longer than 65,535 bytes: its length needs all 32 bits of the
# block's length field.
big = dbf.Table(out + '/vfp_big.dbf', 'NAME C(10); MEMO M', dbf_type='vfp', codepage='cp936')
big.open(dbf.READ_WRITE)
big.append(('长备注', '\r\n'.join('第%05d行 abcdefghijklmnopqrstuvwxyz' % n for n in range(1, 2301))))
big.append(('short', 'after'))
big.close()

# A dBASE III table whose descriptors hold memory addresses where later
# tables keep the values' offsets (bytes 12 to 15), in reverse order.
table = dbf.Table(out + '/addresses.dbf', 'CODE C(4); NAME C(6); QTY N(5,0)', dbf_type='db3', codepage='cp936')
table.open(dbf.READ_WRITE)
table.append(('A1', '水泥', 12))
table.append(('B22', 'steel', -7))
table.close()
with open(out + '/addresses.dbf', 'r+b') as f:
    for n, address in enumerate((0x3A2F1020, 0x3A2F1010, 0x3A2F1000)):
        f.seek(32 + 32 * n + 12)
        f.write(address.to_bytes(4, 'little'))

# The table of a report: four records of GBK names, one short code field and
# one number field (a report shows each record on a line of its own).
report = dbf.Table(out + '/report4.dbf', 'CODE C(3); NAME C(10); QTY N(5,0)', dbf_type='db3', codepage='cp936')
report.open(dbf.READ_WRITE)
report.append(('K1', '路基挖方', 120))
report.append(('K2', '路基填方', -45))
report.append(('K3', 'culvert', 7))
report.append(('K4', '桥梁墩台', 3))
report.close()
