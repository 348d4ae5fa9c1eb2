#!/usr/bin/env python3
"""Generates textcore/code_texts.inc: the GBK texts of the print-control code
tables (group titles, the names and caret equivalents of the colour, size,
shadow, image and gradient codes, the colour palette and the name pieces of
the other codes), written as byte escapes so that the C++ sources stay UTF-8.

Run from the source root:  python3 tools/gen_code_texts.py > textcore/code_texts.inc

Texts are encoded with Python's "gbk" codec; every text here is also
checked to decode back to itself.
"""
import sys


def lit(text):
    """A C++ string literal holding the GBK bytes of `text`."""
    raw = text.encode("gbk")
    assert raw.decode("gbk") == text
    out = []
    for b in raw:
        if b >= 0x80 or b in (0x22, 0x5C, 0x3F):
            out.append("\\%03o" % b)
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def sv(name, text):
    return "inline constexpr std::string_view %s{%s, %d};  // %s" % (
        name, lit(text), len(text.encode("gbk")), text)


PALETTE = [
    ("黑色", 0, 0, 0), ("藏青", 0, 0, 128), ("墨绿", 0, 128, 0), ("深青", 0, 128, 128),
    ("红褐", 128, 0, 0), ("紫红", 128, 0, 128), ("褐绿", 128, 128, 0), ("银灰", 192, 192, 192),
    ("灰色", 128, 128, 128), ("蓝色", 0, 0, 255), ("绿色", 0, 255, 0), ("艳青", 0, 255, 255),
    ("红色", 255, 0, 0), ("品红", 255, 0, 255), ("金黄", 255, 255, 0), ("白色", 255, 255, 255),
    ("蓝灰", 128, 128, 255), ("藏蓝", 88, 48, 224), ("嫩绿", 128, 224, 0), ("青绿", 0, 224, 128),
    ("黄褐", 192, 96, 0), ("粉红", 255, 168, 255), ("嫩黄", 216, 216, 0), ("银白", 236, 236, 236),
    ("紫色", 144, 0, 255), ("天蓝", 0, 136, 255), ("灰绿", 128, 160, 128), ("青蓝", 0, 96, 192),
    ("橙黄", 255, 128, 0), ("桃红", 255, 80, 128), ("芙红", 255, 128, 192), ("深灰", 96, 96, 96),
]

GROUP_TITLES = [
    "01: 中文字体命令", "02: 等宽英文字体命令", "03: 英文字体命令", "04: 字型字号命令",
    "05: 行间距命令", "06: 字间距命令", "07: 字升高命令", "08: 字后退命令",
    "09: 字背景(花样/颜色/渐变/图像)命令", "10: 字前景颜色命令",
    "11: 修饰性字前景(花样/虚体/渐变/图像)命令", "12: 上下画线命令", "13: 字阴影命令",
    "14: 表格线颜色命令", "15: 图像嵌入命令", "16: 图像填充命令",
    "17: 矩形灰度/颜色/渐变填充命令", "18: 斜线命令", "19: 渐变边框命令",
    "20: 空心和增强空心命令", "21: 字转角命令", "22: 字上下齐命令", "23: 斜体字命令",
    "24: 上下标命令", "25: 开闭表格命令", "26: 表格自动过页命令", "27: 行居中右齐命令",
    "28: 字加框命令", "29: 笔画加重命令", "30: 段齐命令", "31: 硬换页命令", "32: 左页眉命令",
    "33: 右页眉命令", "34: 页眉命令", "35: 页脚命令", "36: 页号方式命令", "37: 计算体标志",
    "38: 自动计算的计算公式", "39: 造字命令", "40: 半行屏蔽命令", "41: 直接发送命令",
    "42: ASCII命令", "43: 行右齐命令", "44: 文本链接跳转命令", "45: 文本链接跳转地址",
    "46: 段落左界命令", "47: 对象跟随命令", "48: 打印与不打印",
]

HEIGHTS = [14, 16, 18, 20, 23, 26, 30, 35, 40, 46, 53, 62, 71, 80, 90, 100]
WIDTHS = {
    0x80: ("长", [11, 13, 14, 16, 18, 21, 24, 28, 32, 37, 42, 50, 57, 64, 72, 80]),
    0xA0: ("扁", [18, 20, 23, 25, 29, 33, 38, 44, 50, 58, 66, 78, 89, 100, 113, 125]),
    0xC0: ("加长", [9, 11, 12, 13, 15, 17, 20, 23, 27, 31, 35, 41, 47, 53, 60, 67]),
    0xE0: ("加宽", [21, 24, 27, 30, 35, 39, 45, 53, 60, 69, 80, 93, 107, 120, 135, 150]),
}

GRADIENTS = {
    0xC0: ("金字招牌", "FCC(1,(232,232,0),(255,255,160),(192,192,0))"),
    0xC1: ("日出江山", "FCC(1,(255,180,0),(255,0,0),(0,0,128))"),
    0xC2: ("彩云追月", "FCC(1,(0,255,255),(0,0,255),(255,0,255),(255,0,0),(255,255,0),(0,255,0))"),
    0xC3: ("透视日出", "FCC(2,(0,0,0),(255,96,0),(0,0,0))"),
    0xC4: ("五彩缤纷", "FCC(3,(0,255,0),(0,0,255),(0,255,255),(255,255,0),(255,0,0),(255,0,255))"),
    0xC5: ("五颜六色", "FCC(2,(0,255,255),(0,0,255),(255,0,255),(255,0,0),(255,255,0),(0,255,0))"),
    0xC6: ("瑶池仙渡", "FCC(4,(0,255,0),(0,0,255),(0,255,255))"),
    0xC7: ("海蓝玉色", "FCC(4,(0,255,255),(0,0,255))"),
    0xC8: ("青春典雅", "FCC(1,(0,255,255),(0,128,255),(0,255,0))"),
    0xC9: ("青春年少", "FCC(1,(0,255,0),(0,0,255))"),
    0xCA: ("浪漫之旅", "FCC(1,(0,0,255),(0,255,0))"),
    0xCB: ("憧憬黎明", "FCC(1,(0,255,255),(0,0,0))"),
    0xCC: ("电光横通", "FCC(1,(0,0,0),(255,255,255),(0,0,0))"),
    0xCD: ("银光斜刺", "FCC(3,(0,0,0),(255,255,255),(0,0,0))"),
    0xCE: ("灯光辉照", "FCC(2,(0,0,0),(255,255,255),(0,0,0))"),
    0xCF: ("聚焦中部", "FCC(2,(255,255,255),(0,0,0),(255,255,255))"),
    0xD0: ("雾光东照", "FCC(-4,(0,0,0),(128,128,128),(255,255,255))"),
    0xD1: ("春色融融", "FCC(1,(0,255,255),(128,255,0))"),
    0xD2: ("桃花丛中", "FCC(1,(255,224,255),(255,136,255),(0,255,0))"),
    0xDF: ("取消前景渐变", "-fcc()"),
    0xE0: ("如意黄金", "BCC(1,(168,168,0),(255,255,0),(116,116,0))"),
    0xE1: ("黄金海岸", "BCC(1,(0,255,255),(0,128,255),(255,255,0))"),
    0xE2: ("海天一色", "BCC(1,(0,255,255),(0,0,255))"),
    0xE3: ("草地情歌", "BCC(1,(0,0,255),(0,255,0))"),
    0xE4: ("草原无际", "BCC(1,(0,255,255),(0,128,255),(0,255,0))"),
    0xE5: ("大地晨光", "BCC(1,(0,255,255),(0,0,0))"),
    0xE6: ("晚霞西照", "BCC(1,(255,180,0),(255,0,0),(0,0,128))"),
    0xE7: ("不锈钢管", "BCC(1,(128,128,128),(255,255,255),(128,128,128),(0,0,0))"),
    0xE8: ("金属圆柱", "BCC(2,(128,128,128),(255,255,255),(128,128,128),(0,0,0))"),
    0xE9: ("希望之光", "BCC(2,(0,0,0),(255,255,255),(0,0,0))"),
    0xEA: ("雾里桥横", "BCC(2,(255,255,255),(0,0,0),(255,255,255))"),
    0xEB: ("阳光色谱", "BCC(2,(255,0,0),(255,255,0),(0,255,0),(0,255,255),(0,0,255),(255,0,255))"),
    0xEC: ("七色彩带", "BCC(1,(255,128,128),(255,255,0),(0,255,0),(0,255,255),(128,128,255),(255,128,255))"),
    0xED: ("东方彩虹", "BCC(4,(255,128,128),(255,255,0),(0,255,0),(0,255,255),(128,128,255),(255,128,255),(0,228,255))"),
    0xEE: ("西天彩虹", "BCC(3,(255,128,128),(255,255,0),(0,255,0),(0,255,255),(128,128,255),(255,128,255),(0,228,255))"),
    0xEF: ("如日中天", "BCC(1,(255,255,0),(0,255,255))"),
    0xF0: ("春回大地", "BCC(1,(0,255,255),(0,255,0))"),
    0xF1: ("遍地黄花", "BCC(1,(0,255,255),(255,255,0),(0,255,0))"),
    0xFF: ("取消背景渐变", "-bcc()"),
}

SHADOWS_IMAGES = {
    0x80: ("左上阴影", "FS(1,3)"), 0x81: ("右上阴影", "FS(3,3)"),
    0x82: ("左下阴影", "FS(2,3)"), 0x83: ("右下阴影", "FS(4,3)"),
    0x9F: ("取消阴影", "-fs()"),
    0xA0: ("水波荡漾", "FP(10,005)"), 0xA1: ("花团锦簇", "FP(10,006)"),
    0xA2: ("朝天红椒", "FP(10,007)"), 0xA3: ("茵茵绿草", "FP(10,008)"),
    0xA4: ("碧叶连天", "FP(10,009)"), 0xBF: ("取消前景图像", "-fp()"),
    0xC0: ("大理石", "BP(10,000)"), 0xC1: ("木纹纸", "BP(10,001)"),
    0xC2: ("泡沫纸", "BP(10,002)"), 0xC3: ("砖墙", "BP(10,003)"),
    0xC4: ("浅黄玫瑰", "BP(10,004)"), 0xC5: ("水波荡漾", "BP(10,005)"),
    0xC6: ("茵茵绿草", "BP(10,008)"), 0xC7: ("碧叶连天", "BP(10,009)"),
    0xDF: ("取消背景图像", "-bp()"),
}


def colour(i):
    _, r, g, b = PALETTE[i]
    return "(%d,%d,%d)" % (r, g, b)


def code_name_rows():
    rows = [("", "")] * 448

    def put(cls, par, name, caret):
        rows[(cls - 0x81) * 128 + (par - 0x80)] = (name, caret)

    for i in range(32):
        put(0x81, 0x80 + i, PALETTE[i][0] + "字", "fc(" + colour(i) + ")")
    for i in range(31):
        put(0x81, 0xA0 + i, PALETTE[i][0] + "底", "bc(" + colour(i) + ")")
        put(0x84, 0x80 + i, PALETTE[i][0] + "空心", "fo(" + colour(i) + ")")
        put(0x84, 0xA0 + i, PALETTE[i][0] + "表格", "tc(" + colour(i) + ")")
    put(0x81, 0xBF, "取消字底色", "-bc()")
    put(0x84, 0x9F, "取消增强空心", "-fo()")
    put(0x84, 0xBF, "不打印表格线", "tc((108,72,222))")
    for par, (name, caret) in GRADIENTS.items():
        put(0x81, par, name, caret)
    for par, (name, caret) in SHADOWS_IMAGES.items():
        put(0x82, par, name, caret)
    for j, h in enumerate(HEIGHTS):
        put(0x82, 0xE0 + j, "标%dmm" % h, "fts(%d)" % h)
        for base, (word, widths) in WIDTHS.items():
            put(0x83, base + j, "%s%dmm" % (word, h), "fts(%d,%d)" % (widths[j], h))
    return rows


PIECES = [
    ("kFontChinese1", "宋仿楷黑标隶行魏"),
    ("kFontChinese2", "细园隶变大黑姚体美黑宋繁仿繁楷繁黑繁园繁综艺变繁大繁魏繁粗楷琥珀中园粗园"),
    ("kWordFont", "字体"), ("kSizeKinds", "标长扁"), ("kWordSmall", "小"), ("kWordSelf", "自"),
    ("kWordAdd", "加"), ("kWordLong", "长"), ("kWordWide", "宽"), ("kWordSpecial", "特"),
    ("kWordUniform", "统"), ("kBackground", "背景"), ("kForeground", "前景"), ("kShadow", "阴影"),
    ("kCancelShadow", "取消阴影"), ("kWesternVar", "变西体"), ("kWesternStd", "标准西体"),
    ("kWesternFixed", "定西体"), ("kWesternSymbol", "西体符号"), ("kPosition", "定位"),
    ("kBackSpace", "字退"), ("kRaise", "字升"), ("kLower", "字降"), ("kCharSpacing", "字距"),
    ("kLineSpacing", "行距"), ("kJustifyOn", "段齐"), ("kJustifyOff", "禁齐"),
    ("kBoldOn", "笔画加重"), ("kBoldOff", "取消加重"), ("kLeftMargin", "左界"),
    ("kUpperDigits", "零壹贰叁肆伍陆柒捌玖拾佰仟。"), ("kLowerDigits", "○一二三四五六七八九十百千．"),
    ("kHeavenlyStems", "甲乙丙丁戊己庚辛壬癸"), ("kEarthlyBranches", "子丑寅卯辰巳午未申酉戌亥"),
]

ATTR_NAMES = ["空心", "空结", "加框", "框结", "虚体", "虚结", "上标", "标结", "下标", "标结",
              "左转", "右转", "倒转", "不转", "左斜", "右斜", "不斜", "上划线", "上线结",
              "细下线", "粗下线", "点下线", "虚下线", "粗点下线", "波纹下线", "点划下线", "下线结",
              "上齐", "下齐", "居中", "右齐", "",
              "开线表格", "封闭表格", "自动表格过页", "取消表格过页", "不打印", "打印"]
BACK_PATTERNS = ["网点", "网格", "左斜线", "右斜线", "交叉线", "删除线", "反视", "取消"]
FORE_PATTERNS = ["网点", "竖线", "横线", "网格", "左斜线", "右斜线", "交叉线", "取消"]


def array(name, items):
    out = ["inline constexpr std::string_view %s[%d] = {" % (name, len(items))]
    for t in items:
        out.append("    {%s, %d},  // %s" % (lit(t), len(t.encode("gbk")), t))
    out.append("};")
    return "\n".join(out)


def main():
    w = sys.stdout.write
    w("// Generated by tools/gen_code_texts.py; do not edit.\n")
    w("// GBK texts of the print-control code tables.\n\n")
    w(array("kGroupTitles", GROUP_TITLES) + "\n\n")
    w(array("kPaletteNames", [p[0] for p in PALETTE]) + "\n\n")
    w("inline constexpr unsigned char kPaletteRgb[32][3] = {\n")
    for p in PALETTE:
        w("    {%d, %d, %d},\n" % p[1:])
    w("};\n\n")
    w(array("kAttributeNames", ATTR_NAMES) + "\n\n")
    w(array("kBackPatternNames", BACK_PATTERNS) + "\n\n")
    w(array("kForePatternNames", FORE_PATTERNS) + "\n\n")
    for name, text in PIECES:
        w(sv(name, text) + "\n")
    w("\n// Rows of the code name table: (class - 0x81) * 128 + (parameter - 0x80).\n")
    w("inline constexpr CodeNameEntry kCodeNameRows[448] = {\n")
    for i, (name, caret) in enumerate(code_name_rows()):
        if not name:
            w("    {{}, {}},\n")
        else:
            w("    {{%s, %d}, {%s, %d}},  // %02X %02X %s\n" % (
                lit(name), len(name.encode("gbk")), lit(caret), len(caret),
                0x81 + i // 128, 0x80 + i % 128, name))
    w("};\n")


if __name__ == "__main__":
    main()
