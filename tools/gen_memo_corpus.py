#!/usr/bin/python3
"""Seed inputs for fuzz/fuzz_dbf_memo: dBASE III tables with their DBT memo
files and Visual FoxPro tables with their FPT memo files, written by
python3-dbf (Debian package python3-dbf) in code page 936; each seed is the
table, a line "@@" and the memo file. Run with Debian's own interpreter:

    /usr/bin/python3 tools/gen_memo_corpus.py fuzz/corpus/dbf_memo
"""
import datetime
import os
import sys
import tempfile

import dbf

MEMOS = ['第一行\r\n第二行\r\nthird line', 'only one line', '',
         '\r\n'.join('第%03d行 abcdefghij' % n for n in range(1, 40)), 'tab\there\x1aafter the end mark']


def seeds(work):
    for kind, ext, fields in (('db3', 'dbt', 'NAME C(12); QTY N(6,0); NOTE M; MORE M'),
                              ('vfp', 'fpt', 'NAME C(10); COUNT I; NOTE M; MORE M')):
        name = os.path.join(work, kind)
        table = dbf.Table(name + '.dbf', fields, dbf_type=kind, codepage='cp936')
        table.open(dbf.READ_WRITE)
        for n, memo in enumerate(MEMOS):
            table.append(('行%d' % n, n, memo, MEMOS[-1 - n]))
        table.close()
        with open(name + '.dbf', 'rb') as f:
            head = f.read()
        with open(name + '.' + ext, 'rb') as f:
            memo = f.read()
        yield kind, head + b'\n@@\n' + memo


def main(out):
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, data in seeds(work):
            with open(os.path.join(out, name), 'wb') as f:
                f.write(data)
    # The fixtures of the database tests, joined the same way.
    data = os.path.join(os.path.dirname(__file__), '..', 'tests', 'database', 'data')
    for table, memo in (('plain.dbf', 'plain.dbt'), ('vfp.dbf', 'vfp.fpt')):
        with open(os.path.join(data, table), 'rb') as t, open(os.path.join(data, memo), 'rb') as m:
            joined = t.read() + b'\n@@\n' + m.read()
        with open(os.path.join(out, 'fixture_' + table), 'wb') as f:
            f.write(joined)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/dbf_memo')
