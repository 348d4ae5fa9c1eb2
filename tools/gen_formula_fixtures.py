#!/usr/bin/env python3
"""Generates the GBK fixtures of the table formula, column sum and table data
tool tests (tests/editing/data/): each is written here as UTF-8 text and
converted to GBK by Python's gbk codec, lines ended by CR LF as the document
saves them.

  formula_table.gbk   a quantity table (number, quantity, unit price,
                      amount) with three data rows, then free lines
  totals_table.gbk    a table of kinds and amounts for subtotals, totals,
                      same rows and sums by category

Run from the source root:  python3 tools/gen_formula_fixtures.py
"""
import os

OUT = "tests/editing/data/"


def width(text):
    return len(text.encode("gbk"))


def row(cells, widths, left="│", middle="│", right="│"):
    out = left
    for i, (text, w) in enumerate(zip(cells, widths)):
        out += text + " " * (w - width(text))
        out += right if i == len(widths) - 1 else middle
    return out


def rule(widths, left, middle, right, fill="─"):
    return left + middle.join(fill * (w // 2) for w in widths) + right


QUANTITY = [4, 6, 6, 8]
KINDS = [6, 6, 8]

FIXTURES = {
    "formula_table.gbk": [
        "工程量计算表",                                          # 1
        rule(QUANTITY, "┌", "┬", "┐"),                          # 2
        row(["序号", "数量", "单价", "金额"], QUANTITY),          # 3
        rule(QUANTITY, "├", "┼", "┤"),                          # 4
        row(["1", "12", "3.5", ""], QUANTITY),                  # 5
        row(["2", "7", "2", ""], QUANTITY),                     # 6
        row(["3", "120", "8.8", ""], QUANTITY),                 # 7
        rule(QUANTITY, "└", "┴", "┘"),                          # 8
        "",                                                     # 9
    ],
    "totals_table.gbk": [
        "材料表",                                                # 1
        rule(KINDS, "┌", "┬", "┐"),                             # 2
        row(["类别", "名称", "金额"], KINDS),                     # 3
        rule(KINDS, "├", "┼", "┤"),                             # 4
        row(["钢材", "甲", "100"], KINDS),                       # 5
        row(["木材", "乙", "20.5"], KINDS),                      # 6
        row(["钢 材", "丙", "30"], KINDS),                       # 7
        row(["水泥", "丁", "7"], KINDS),                         # 8
        rule(KINDS, "└", "┴", "┘"),                             # 9
        "说明",                                                  # 10
    ],
}

for name, lines in FIXTURES.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("gbk"))
