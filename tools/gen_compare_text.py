#!/usr/bin/env python3
"""Writes the long Chinese text that the side-by-side printing comparison
(bench/compare_pdf.sh) prints with both programs.

The text is the GBK sample of the document tests (a Simplified Chinese
message catalogue, tests/document/data/zh_cn_coreutils.gbk, made by
tools/make_gbk_sample.sh) cut into lines of at most --width bytes on
character and word boundaries and repeated up to --lines lines, with CR LF
line ends: about 3 MB for 100,000 lines. With --catalogue the text is
instead the message lines of the text fixtures' Chinese sample
(tests/textcore/data/zh_CN_sample.gbk, made by tools/gen_gbk_fixtures.py)
as they stand, repeated up to --lines lines. It is written twice: in GBK
for EFAD2000 and in UTF-8 for LibreOffice. With --check the script instead
compares a PDF's text (pdftotext's output, UTF-8) with the UTF-8 text: every
Latin word of the text must come out whole and every Chinese character as
often as in the text.
"""
import argparse
import collections
import re
import sys
from pathlib import Path

SAMPLE = Path(__file__).resolve().parent.parent / "tests" / "document" / "data" / "zh_cn_coreutils.gbk"
CATALOGUE = Path(__file__).resolve().parent.parent / "tests" / "textcore" / "data" / "zh_CN_sample.gbk"
LATIN_WORD = re.compile(r"[A-Za-z0-9]+")
HAN = re.compile(r"[\u4e00-\u9fff]")


def sample_lines(width):
    """The sample's lines cut into pieces of at most `width` GBK bytes,
    never inside a character or a Latin word (a longer word stands alone)."""
    text = SAMPLE.read_bytes().decode("gbk", errors="ignore")
    for raw in text.replace("\r", "").split("\n"):
        raw = raw.strip()
        if not raw:
            continue
        piece = ""
        for token in re.findall(r"[A-Za-z0-9]+|\s+|.", raw):
            if len((piece + token).encode("gbk")) > width and piece:
                yield piece.rstrip()
                piece = token.lstrip()
            else:
                piece += token
        if piece.strip():
            yield piece.rstrip()


def catalogue_lines():
    """The message lines of the fixtures' sample, as they stand."""
    text = CATALOGUE.read_bytes().decode("gbk", errors="ignore")
    return [line.rstrip() for line in text.replace("\r", "").split("\n") if line.strip()]


def write_text(lines, width, gbk_path, utf8_path, catalogue=False):
    pieces = catalogue_lines() if catalogue else [p for p in sample_lines(width) if p]
    out = [pieces[i % len(pieces)] for i in range(lines)]
    body = "\r\n".join(out) + "\r\n"
    Path(gbk_path).write_bytes(body.encode("gbk"))
    Path(utf8_path).write_bytes(body.encode("utf-8"))


def expected_words(source):
    """The Latin words of the text, and the pairs of words that a line ends
    with a hyphen between: a PDF text extractor (pdftotext) joins those into
    one word ("high-" and "order" become "highorder") when the two lines
    stand on one page, whatever program made the PDF."""
    words = collections.Counter()
    pairs = collections.Counter()
    lines = source.splitlines()
    carried = None
    for i, line in enumerate(lines):
        found = LATIN_WORD.findall(line)
        if carried and found and re.match(r"\s*[A-Za-z0-9]", line):
            pairs[(carried, found.pop(0))] += 1
        elif carried:
            words[carried] += 1
        carried = None
        stripped = line.rstrip()
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if (found and stripped.endswith("-") and len(stripped) > 1 and stripped[-2].isalnum()
                and re.match(r"\s*[A-Za-z0-9]", following)):
            carried = found.pop()
        words.update(found)
    if carried:
        words[carried] += 1
    return words, pairs


def check(utf8_path, pdf_text_path, label):
    source = Path(utf8_path).read_text(encoding="utf-8")
    printed = Path(pdf_text_path).read_text(encoding="utf-8", errors="replace")
    words, pairs = expected_words(source)
    found = collections.Counter(LATIN_WORD.findall(printed))
    broken = collections.Counter({w: n - found[w] for w, n in words.items() if found[w] < n})
    left = found - words
    for (a, b), n in pairs.items():
        for _ in range(n):
            if left[a + b] > 0:
                left[a + b] -= 1
            elif left[a] > 0 and left[b] > 0:
                left[a] -= 1
                left[b] -= 1
            else:
                broken[a + "-" + b] += 1
    words.update({a + "-" + b: n for (a, b), n in pairs.items()})
    han = collections.Counter(HAN.findall(source))
    han_found = collections.Counter(HAN.findall(printed))
    missing = {c: n - han_found[c] for c, n in han.items() if han_found[c] < n}
    ok = not broken and not missing
    print(f"text layer{label}: {sum(words.values())} Latin words, {len(broken)} of them not whole "
          f"({sum(broken.values())} times); {sum(han.values())} Chinese characters, "
          f"{sum(missing.values())} missing")
    if broken:
        print("  e.g. words not whole: " + ", ".join(list(broken)[:8]))
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--width", type=int, default=48, help="bytes a line at most (GBK)")
    parser.add_argument("--catalogue", action="store_true",
                        help="the fixtures' message lines as they stand instead of the cut sample")
    parser.add_argument("--gbk", help="the GBK text to write")
    parser.add_argument("--utf8", help="the UTF-8 text to write (or to check against)")
    parser.add_argument("--check", metavar="PDFTEXT", help="pdftotext's output to check against --utf8")
    parser.add_argument("--label", default="", help="what the checked text is, for the report")
    args = parser.parse_args()
    if args.check:
        return check(args.utf8, args.check, args.label)
    if not args.gbk or not args.utf8:
        parser.error("--gbk and --utf8 name the files to write")
    write_text(args.lines, args.width, args.gbk, args.utf8, args.catalogue)
    return 0


if __name__ == "__main__":
    sys.exit(main())
