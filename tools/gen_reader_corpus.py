#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets of text-like readers into
fuzz/corpus (or the folder given):

  report_template/  database report templates: a pay slip, a two-dimensional
                    and a card report with their option lines and sections,
                    in GBK, UTF-16 and UTF-8
  text_file_lines/  texts read as lines: GBK with CR LF, UTF-16 with its
                    mark, UTF-8, a long line
  instruction_file/ packing instructions: a plain note and installer scripts
  zentrix_job/      sjzl.dat, SJCSZL.DAT and LJTSFBSJ.DAT of a made-up road
                    (tools/make_zentrix_road.py), joined at lines "@@"
  text_converter/   the text converter's output for a text file and a
                    worksheet, written by the office suite (soffice), when
                    it is installed

Texts are encoded by Python's codecs.

usage: gen_reader_corpus.py [CORPUS_FOLDER]
"""
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def gbk(text):
    return text.replace("\n", "\r\n").encode("gbk")


PAY_SLIP = """工资.dbf
/TP=1 /PL=40 /B=1 /E=0 /ST=1 /Y=2000 /M=1 /D=5 /LM=2 /PM=-1
          职工工资条  *^                &TITLE
*#                                     &HEAD
┌──────┬──────┬──────┐ &INTER
│*1          │*2          │*3          │ &FIELD
└──────┴──────┴──────┘ &BOTTOM
&END
&--------
*1 姓名
*2 基本工资
*3 实发
&--------
"""

TWO_DIMENSIONAL = """/TP=2 /PL=60 /TT=1 /GY=1 /TZ=0 /WK=3
    工资表 *^   &title
*#  &HEAD &inter
│*1 │*2  │ &field
&spaceline
合计 *A  &bottom
&end
"""

CARD = """客户.dbf
/TP=3 /PR=2 /TD=1 /YM=1 /PL=2147483647
名片 &TITLE
姓名: *1   电话: *2 &FIELD
地址: *3 &FIELD
*0 &_END
&END
"""

put("report_template", "pay_slip.txt", gbk(PAY_SLIP))
put("report_template", "two_dimensional.txt", gbk(TWO_DIMENSIONAL))
put("report_template", "card_utf16.txt", b"\xff\xfe" + CARD.replace("\n", "\r\n").encode("utf-16-le"))
put("report_template", "card_utf8.txt", CARD.encode("utf-8"))

NOTES = "土方调配说明\n第一行\t制表\n\n" + "长" * 300 + "\nlast line"
put("text_file_lines", "gbk_crlf.txt", gbk(NOTES))
put("text_file_lines", "utf16.txt", b"\xff\xfe" + NOTES.replace("\n", "\r\n").encode("utf-16-le"))
put("text_file_lines", "utf8.txt", NOTES.encode("utf-8"))
put("text_file_lines", "profile.ini", gbk("[EFAD]\nFont=宋体\nSize=12\n[Zentrix]\nJob=C:\\JOB\n"))
put("text_file_lines", "soft_returns.txt", gbk("一\r二\r\n三\n").replace(b"\r\r\n", b"\r\n"))

put("instruction_file", "note.txt", gbk("本软件包含土方调配程序。\n请解包到空目录。\n"))
INSTALLER = """##!! 7
!0
安装土方调配
!1
C:\\ZENTRIX
!8
ZENTRIX.EXE
!9
"""
put("instruction_file", "installer.txt", gbk(INSTALLER))
put("instruction_file", "installer_utf16.txt",
    b"\xff\xfe" + INSTALLER.replace("\n", "\r\n").encode("utf-16-le"))
put("instruction_file", "out_of_order.txt", gbk("##!! 3\n!5\nx\n!2\ny\n!9\n"))

with tempfile.TemporaryDirectory() as job:
    subprocess.run([sys.executable, os.path.join(root, "tools", "make_zentrix_road.py"), job, "12", "1", "100"],
                   check=True, stdout=subprocess.DEVNULL)
    parts = []
    for name in ("sjzl.dat", "SJCSZL.DAT", "LJTSFBSJ.DAT"):
        with open(os.path.join(job, name), "rb") as f:
            parts.append(f.read())
    put("zentrix_job", "road", b"\n@@\n".join(parts))
    # The station table cut inside a row; coefficients with a zero.
    put("zentrix_job", "cut_row", b"\n@@\n".join([b"1.16,0,1.26,1.3,1.31\r\n20,100,1000\r\n", parts[1],
                                                 parts[2][: len(parts[2]) // 2 + 7]]))

soffice = shutil.which("soffice")
if soffice:
    with tempfile.TemporaryDirectory() as work:
        text = os.path.join(work, "notes.txt")
        with open(text, "w", encoding="utf-8") as f:
            f.write("土方调配说明\n{大括号} \\反斜杠\n\tTab\n")
        table = os.path.join(work, "table.csv")
        with open(table, "w", encoding="utf-8") as f:
            f.write('桩号,挖方,填方\nK12+000,10.5,"3,2"\n"多行\n单元",1,2\n')
        env = dict(os.environ, HOME=work)
        profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
        subprocess.run([soffice, profile, "--headless", "--convert-to", "rtf", "--outdir", work, text],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        subprocess.run([soffice, profile, "--headless", "--infilter=CSV:44,34,76", "--convert-to", "xlsx", "--outdir", work,
                        table],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        os.rename(table, os.path.join(work, "original.csv"))
        subprocess.run([soffice, profile, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):9,34,76",
                        "--outdir", work, os.path.join(work, "table.xlsx")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        # The target's first byte: even for an RTF file, odd for a worksheet's text.
        with open(os.path.join(work, "notes.rtf"), "rb") as f:
            put("text_converter", "document.rtf", b"\x00" + f.read())
        with open(os.path.join(work, "table.csv"), "rb") as f:
            put("text_converter", "worksheet.csv", b"\x01" + f.read())
else:
    print("soffice not found: no text_converter seeds", file=sys.stderr)
