#!/usr/bin/env python3
"""Generates the GBK fixtures of the line and table commands' tests
(tests/editing/data/): each is written here as UTF-8 text and converted to
GBK by Python's gbk codec, lines ended by CR LF as the document saves them.

  ruled_table.gbk          a ruled table between two lines of text
  ruled_table_edited.gbk   the same after the line commands of
                           LineCommandsOnRuledTable (tests/editing)
  make_table_*.gbk         the tables the table-editing walk-through builds

Run from the source root:  python3 tools/gen_lines_fixtures.py
"""
import os

OUT = "tests/editing/data/"

FIXTURES = {
    "ruled_table.gbk": [
        "标题行：工程量表",
        "┏━━━━┳━━━━━━┓",
        "┃桩号    ┃土方量      ┃",
        "┠────╂──────┨",
        "┃K1+000  ┃1234.5      ┃",
        "┃K1+020  ┃987         ┃",
        "┗━━━━┻━━━━━━┛",
        "说明：以上为示例数据。",
    ],
    "ruled_table_edited.gbk": [
        "┏━━━━┳━━━━━━┓",
        "┃桩      ┃土方量      ┃",
        "┃K1+000  ┃234.5       ┃",
        "┃K1+020  ┃98          ┃",
        "┗━━━━┻━━━━━━┛",
        "说明：以上为示例数据。",
    ],
    # Make-table with 2 rows of 1 text line and columns 2 and 3 characters
    # wide, below the line "表格：".
    "make_table_built.gbk": [
        "表格：",
        "┏━━┯━━━┓",
        "┃    │      ┃",
        "┠──┼───┨",
        "┃    │      ┃",
        "┗━━┷━━━┛",
        "end",
    ],
    # The same table after TableEditingWalkThrough: widened, narrowed, a
    # vertical rule dealt four times, the thin rule dealt three times (the
    # table split), a row inserted and a number aligned three times.
    "make_table_final.gbk": [
        "表格：",
        "┏━━┯━┓┏━━┓",
        "┃工程│  ┃┃    ┃",
        "┗━━┷━┻┻━━┛",
        "┏━━┯━┓┏━━┓",
        "┃    │  ┃┃    ┃",
        "┃    │  ┃┃12  ┃",
        "┗━━┷━┛┗━━┛",
        "end",
    ],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, lines in FIXTURES.items():
        data = "".join(line + "\r\n" for line in lines).encode("gbk")
        with open(OUT + name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
