#!/usr/bin/env python3
"""Random table formulas with nested and signed brackets, and their values.

The values come from an evaluator of its own below, written apart from the
program's formula code: a recursive-descent parser over exact fractions with
the precedence table formulas have ("^" first and from the left, then "/",
then "*", then "-", then "+"; a sign binds less tightly than "^").

  python3 tools/formula/gen_random_formulas.py > tests/textcore/data/random_formulas.txt

One line a formula: the formula, its exact value (17 significant digits) and
the largest magnitude met on the way (the scale the result's rounding is
measured against), separated by tabs.
"""
import math
import random
import re
from fractions import Fraction

COUNT = 400
SEED = 1103


class Evaluator:
    """Evaluates a formula text; raises ValueError when it is no formula."""

    def __init__(self, text):
        self.tokens = re.findall(r"\d+\.?\d*|\.\d+|SQRT\(|FABS\(|[-+*/^()]", text)
        if "".join(self.tokens) != text:
            raise ValueError("unknown characters")
        self.pos = 0
        self.scale = Fraction(0)

    def note(self, v):
        self.scale = max(self.scale, abs(v))
        return v

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self, want=None):
        t = self.peek()
        if t is None or (want is not None and t != want):
            raise ValueError(f"expected {want} at {self.pos}")
        self.pos += 1
        return t

    def run(self):
        v = self.sum()
        if self.peek() is not None:
            raise ValueError("text after the formula")
        return v

    def sum(self):  # lowest: "+"
        v = self.difference()
        while self.peek() == "+":
            self.take()
            v = self.note(v + self.difference())
        return v

    def difference(self):
        v = self.product()
        while self.peek() == "-":
            self.take()
            v = self.note(v - self.product())
        return v

    def product(self):
        v = self.quotient()
        while self.peek() == "*":
            self.take()
            v = self.note(v * self.quotient())
        return v

    def quotient(self):
        v = self.signed()
        while self.peek() == "/":
            self.take()
            d = self.signed()
            if d == 0:
                raise ZeroDivisionError
            v = self.note(v / d)
        return v

    def signed(self):
        if self.peek() in ("-", "+"):
            sign = -1 if self.take() == "-" else 1
            return sign * self.signed()
        return self.power()

    def power(self):
        v = self.primary()
        while self.peek() == "^":
            self.take()
            e = self.primary()
            if e.denominator != 1:
                raise ValueError("only whole exponents")
            v = self.note(v ** int(e))
        return v

    def primary(self):
        t = self.take()
        if t == "(":
            v = self.sum()
            self.take(")")
            return v
        if t == "SQRT(":
            v = self.sum()
            self.take(")")
            if v < 0:
                raise ValueError("root of a negative")
            return self.note(Fraction(math.sqrt(v)))
        if t == "FABS(":
            v = self.sum()
            self.take(")")
            return abs(v)
        if t[0].isdigit() or t[0] == ".":
            return self.note(Fraction(t))
        raise ValueError(f"unexpected {t}")


def number(rng):
    if rng.random() < 0.7:
        return str(rng.randint(0, 99))
    return f"{rng.randint(0, 99)}.{rng.randint(1, 9)}"


def formula(rng, depth):
    r = rng.random()
    if depth <= 0 or r < 0.25:
        return number(rng)
    if r < 0.40:  # a bracket holding a bracket or a number, maybe signed
        inner = formula(rng, depth - 1)
        for _ in range(rng.randint(1, 3)):
            inner = rng.choice(["", "", "-", "+"]) + "(" + inner + ")"
        return inner
    if r < 0.48:
        opening, closing = rng.choice([("SQRT(FABS(", "))"), ("FABS(", ")")])
        return opening + formula(rng, depth - 1) + closing
    if r < 0.55:  # a small whole power of a number or a bracket
        base = rng.choice([number(rng), "(" + formula(rng, depth - 1) + ")"])
        return base + "^" + str(rng.randint(0, 3))
    op = rng.choice("+-*/")
    left = formula(rng, depth - 1)
    right = formula(rng, depth - 1)
    if rng.random() < 0.3:
        right = rng.choice(["-", "+"]) + "(" + right + ")"
    return left + op + right


def main():
    rng = random.Random(SEED)
    seen = set()
    rows = []
    while len(rows) < COUNT:
        f = formula(rng, rng.randint(2, 5))
        if f in seen or "(" not in f:
            continue
        try:
            ev = Evaluator(f)
            v = ev.run()
        except (ValueError, ZeroDivisionError):
            continue
        # Each step is written back with 15 significant digits: keep to
        # magnitudes where that leaves the result's first 10 digits alone.
        if ev.scale > 10**12 or (v != 0 and abs(v) < Fraction(1, 10**6)):
            continue
        seen.add(f)
        rows.append(f"{f}\t{float(v):.17g}\t{float(ev.scale):.17g}")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
