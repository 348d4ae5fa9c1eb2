/*
 * Holds the command vocabulary as a compile-time array with UTF-8 texts and builds from it, on
 * first use, a run-time table with the texts in GBK. Look-ups by code scan the rows in their
 * written order; look-ups by function word do a binary search over a separate index sorted without
 * regard to case. Both searches give indexes in the written order, so inserting or moving a row
 * changes the indexes of others. The finished table is constant, and the views and pointers handed
 * out refer to storage that lasts until static objects are destroyed at exit.
 */
#include "app/profile/command_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"

namespace app {
namespace {

// Short names keep each row below on one line. The flags are separate bits: T|P is 0x03 and T|P|C
// is 0x07. Their OR has type int, which the braces of a row accept as a byte only because it is a
// constant that fits.
constexpr std::uint8_t T = kAppliesInTextWindow;
constexpr std::uint8_t P = kAppliesInPageWindow;
constexpr std::uint8_t C = kIsSwitch;

// The rows as written in the sources (texts in UTF-8); the table proper
// holds them in GBK.
struct SourceRow {
  // The table's constructor reads the first two characters without checking a length, so each code
  // needs at least two. "GB" becomes 0x4742.
  const char* code;
  // The finished rows view this literal directly instead of a copy, which works because literals
  // live as long as the program.
  const char* functionWord;
  const char* menuText;
  std::uint8_t flags;
  // nullptr where the command has no help; the finished row then has an empty text.
  const char* helpText;
};

// clang-format off
constexpr SourceRow kSourceRows[] = {
    {"01", "Dn", "↓", T|P, nullptr},
    {"02", "Up", "↑", T|P, nullptr},
    {"03", "Lt", "←", T|P, nullptr},
    {"04", "Rt", "→", T|P, nullptr},
    {"05", "PgUp", "上翻一屏", T|P, nullptr},
    {"06", "PgDn", "下翻一屏", T|P, nullptr},
    {"07", "Line-Bgn", "行首", T|P, "光标移到当前行的行首"},
    {"08", "Line-End", "行尾", T|P, "光标移到当前行的行尾"},
    {"09", "Lt-Up", "左上角", T|P, "光标移到窗口的左上角"},
    {"10", "Lt-Dn", "左下角", T|P, "光标移到窗口的左下角"},
    {"12", "PgLt", "左摇半窗", T|P, "窗口向左摇动半个窗口宽"},
    {"11", "PgRt", "右摇半窗", T|P, "窗口向右摇动半个窗口宽"},
    {"13", "File-top", "文首", T|P, "光标移到文件的第一行"},
    {"14", "File-bot", "文尾", T|P, "光标移到文件的最后一行"},
    {"15", "Jamp-Rt", "右一表列", T|P, "光标跳到右边一个表格列"},
    {"16", "Jamp-Lt", "左一表列", T|P, "光标跳到左边一个表格列"},
    {"17", "Code-tog", "显示控制码", T|P|C, "^8是否在文本编辑窗口中显示打印控制码"},
    {"29", "Splitter", "分割窗口", T, "把当前文档窗口分割为几个窗格"},
    {"30", "Load", "打开文件", T|P, "打开一个已有的文件"},
    {"31", "Def-blk", "定义/撤销", T, "定义EFAD文字块的块首或块尾或撤消其定义"},
    {"32", "Chg-blk", "改变块类型", T, "依次改变当前块的类型(字符块、矩形块、行块)"},
    {"33", "Blk-Def-Dn", "向下定义块", T|P, "从光标处向下定义块"},
    {"34", "Blk-Def-Up", "向上定义块", T|P, "从光标处向上定义块"},
    {"35", "Blk-Def-Lt", "向左定义块", T|P, "从光标处向左定义块"},
    {"36", "Blk-Def-Rt", "向右定义块", T|P, "从光标处向右定义块"},
    {"37", "Blk-Def-PgUp", "上翻页定义块", T|P, "向上翻一屏并定义块"},
    {"38", "Blk-Def-PgDn", "下翻页定义块", T|P, "向下翻一屏并定义块"},
    {"39", "Blk-Def-Home", "块定义到行首", T|P, "从光标处定义块到行首"},
    {"40", "Blk-Def-End", "块定义到行尾", T|P, "从光标处定义块到行尾"},
    {"41", "Deal--", "插入变换横线", T|P, "改变表格中一条横线粗细(复按可拆分),或插入一条或逐行插入(若定义了范围)表格横线"},
    {"42", "En-wide", "扩充列宽", T|P, "把光标所在的表格列扩宽一格"},
    {"43", "Un-wide", "压缩列宽", T|P, "把光标所在的表格列压窄一格"},
    {"44", "Ins-line", "上插空(表)行", T|P, "在光标行的上方插入一个空行或空表行"},
    {"45", "Make-table", "自动生成表格", T|P, "按当前行的文字自动生成表格"},
    {"46", "Deal-|", "插删变换竖线", T|P, "插入、删除或变换光标处的表格竖线"},
    {"47", "Data-set", "数据对齐", T|P, "把表格列中的数据按小数点对齐"},
    {"48", "Draw-tog", "光标键画线状态", T|C, "^8设置或取消文本编辑窗口使用光标键画线的状态"},
    {"49", "Jamp-file", "跳文件", T|P, "切换到下一个打开的文件窗口"},
    {"50", "Reform", "段重组", T|P, "把光标所在的段落重新组排"},
    {"51", "Enter", "换行", T|P, nullptr},
    {"52", "Ins-tog", "插入开关", T|P|C, "^8切换字符插入与改写状态"},
    {"53", "FxL-tog", "锁定保护表格线", T|P|C, "^8设置或取消表格线的保护状态"},
    {"54", "Autp-tog", "排版状态及左右界", T|P|C, "^8设置或取消是否允许段重组的状态,改变段重组的左右界"},
    {"55", "Del", "删除", T|P, "删除光标处的字符"},
    {"56", "Del-back", "退格删", T|P, "删除光标前面的字符"},
    {"57", "Kill-line", "删整行", T|P, "删除光标所在的整行"},
    {"58", "Del-empty", "删除空(表)行", T|P, "删除光标处的空行或空表行"},
    {"59", "Del--", "删除横线", T|P, "删除光标处的表格横线"},
    {"60", "Del-Rt", "删后半行", T|P, "删除从光标到行尾的文字"},
    {"61", "Del-Lt", "删前半行", T|P, "删除从行首到光标前的文字"},
    {"62", "Erase-Lt", "抹前半行", T|P, "把从行首到光标前的文字抹成空格"},
    {"63", "Copy-char", "从上行复制字", T|P, "从上一行复制光标处的字符到本行"},
    {"64", "Copy-half-line", "复制上半行", T|P, "从上一行复制光标处起的半行文字"},
    {"65", "Tab-Pos", "设定制表位", T, "把光标所在列设为制表位或取消该制表位"},
    {"66", "UnDo", "撤消修改", T|P, "撤消上一次修改"},
    {"67", "ReDo", "恢复修改", T|P, "恢复被撤消的修改"},
    {"68", "Blk-Reform", "段重组块", T|P, "把块中的段落重新组排"},
    {"69", "Kill-C-blk", "删除字符块", T|P, "删除定义的字符块"},
    {"70", "Copy-To-Clip", "复制到剪贴板", T|P, "把块中的内容复制到剪贴板"},
    {"71", "Cut-To-Clip", "剪切到剪贴板", T|P, "把块中的内容剪切到剪贴板"},
    {"72", "Ins-Clip", "插入剪贴板数据", T|P, "在光标处插入剪贴板中的数据"},
    {"73", "Copy-B-blk", "复制矩形块", T|P, "把矩形块复制到光标处"},
    {"74", "Copy-L-blk", "复制行块", T|P, "把行块复制到光标行之前"},
    {"75", "Copy-C-blk", "复制字符块", T|P, "把字符块复制到光标处"},
    {"76", "Overlay", "覆盖式复制块", T|P, "把块以覆盖方式复制到光标处"},
    {"77", "Move-L-blk", "移动行块", T|P, "把行块移动到光标行之前"},
    {"78", "Move-B-blk", "移动矩形块", T|P, "把矩形块移动到光标处"},
    {"79", "Move-C-blk", "移动字符块", T|P, "把字符块移动到光标处"},
    {"90", "MOver-B-blk", "覆盖式移动块", T|P, "把块以覆盖方式移动到光标处"},
    {"91", "Clear-B-blk", "清除矩形块", T|P, "把矩形块中的文字清为空格"},
    {"92", "Kill-B-blk", "删除矩形块", T|P, "删除矩形块并左移其右边的文字"},
    {"93", "Kill-L-blk", "删除行块", T|P, "删除行块中的所有行"},
    {"94", "Blk-Erase-Line", "清除块中表线", T|P, "清除块中的表格线"},
    {"95", "Copy-blk", "插入式复制块", T|P, "把块以插入方式复制到光标处"},
    {"96", "Move-blk", "移动块", T|P, "把块移动到光标处"},
    {"97", "Kill-blk", "删除块", T|P, "删除定义的块"},
    {"98", "Over-With-Clip", "用剪贴板覆盖", T|P, "用剪贴板中的数据覆盖光标处的文字"},
    {"99", "Chg-View", "文本/页面编辑方式", T|P, "在文本编辑方式和页面编辑方式之间切换"},
    {"A0", "ReformAll", "全文段重组", T|P, "把全文的段落重新组排"},
    {"A1", "Last-Pos", "上次位置", T|P, "光标回到上次修改的位置"},
    {"A2", "Blk-Bgn", "块首", T|P, "光标移到块首"},
    {"A3", "Blk-end", "块尾", T|P, "光标移到块尾"},
    {"A4", "Caculate", "计算或取表列文字", T|P, "计算光标行的算式,或取出表列中的文字"},
    {"A5", "Sum", "列求和", T|P, "对光标所在的表格列求和"},
    {"A6", "Cacu-All", "计算所有自动公式", T|P, "重新计算文件中所有的自动公式"},
    {"A7", "Sort", "排序", T|P, "按矩形块中的关键字对行或表格行排序"},
    {"A8", "Center-Space", "汉字匀空", T|P, "使块中的汉字均匀地分布空格"},
    {"A9", "Short--", "增/消短横线", T|P, "在表格中增加或消除短横线"},
    {"AA", "Short-|", "增/消短竖线", T|P, "在表格中增加或消除短竖线"},
    {"AB", "Blk-Draw", "以块画线", T, "沿块的边缘画表格线"},
    {"AC", "Lower", "变为小写", T|P, "把块中的西文字母变为小写"},
    {"AD", "Upper", "变为大写", T|P, "把块中的西文字母变为大写"},
    {"AE", "Val-Up", "字符升变", T|P, "把光标处的字符变为其后一个字符"},
    {"AF", "Val-Down", "字符降变", T|P, "把光标处的字符变为其前一个字符"},
    {"B0", "To-Two", "变为全角", T|P, "把块中的半角字符变为全角字符"},
    {"B1", "To-One", "变为半角", T|P, "把块中的全角字符变为半角字符"},
    {"B2", "To-Code", "变为控制码", T|P, "把块中的控制码文字变为打印控制码"},
    {"B3", "Un-Code", "反变控制码", T|P, "把块中的打印控制码变为可以编辑的文字"},
    {"B4", "Resu-line", "恢复删除的整行", T|P, "恢复最近删除的整行"},
    {"B5", "Back-char", "恢复删除的文字", T|P, "恢复最近删除的文字"},
    {"B6", "Ctl-code", "选择打印控制", T|P, "选择一个打印控制码插入到光标处"},
    {"B7", "Chg-ret", "改变软硬回车", T|P, "在软回车和硬回车之间改变光标行的换行类型"},
    {"B8", "Next-SL", "下一同值行", T|P, "光标移到下一个与光标行数据相同的表格行"},
    {"B9", "Next-DL", "下一不同行", T|P, "光标移到下一个与光标行数据不同的表格行"},
    {"BA", "Same-Data", "提取同类数据", T|P, "提取表格中与光标处数据同类的数据"},
    {"BB", "Label", "列标签", T|P, "列出文件中所有带标签的行"},
    {"BC", "Switch-F-Size", "切换字符尺寸", T, "切换文本窗口的字符尺寸"},
    {"BD", "Add-F-Size", "增加字符尺寸", T|P, "增大块中文字的字号"},
    {"BE", "Sub-F-Size", "减小字符尺寸", T|P, "减小块中文字的字号"},
    {"BF", "Make-Total", "小计与合计", T|P, "在表格中插入小计行与合计行"},
    {"C0", "Sort-Total", "分类求和", T|P, "按类别对表格数据分类求和"},
    {"C1", "Line-Record", "格式录入表格数据", T|P, "用对话框按格式录入或修改表格数据"},
    {"C2", "Set-Color", "设置背景颜色", T, "设置文本窗口的背景颜色"},
    {"C3", "Add-Color", "加变背景颜色", T, "把文本窗口的背景颜色加变一级"},
    {"C4", "Sub-Color", "减变背景颜色", T, "把文本窗口的背景颜色减变一级"},
    {"C5", "File-Info", "文件信息", T|P, "显示当前文件的统计信息"},
    {"C6", "Dbf-File", "数据库操作", T|P, "打开数据库文件并进行数据库操作"},
    {"C7", "Read-Text", "阅读文本", T, "自动滚动阅读文本"},
    {"CA", "Date", "取日期", T|P, "在光标处插入当天的日期"},
    {"C8", "Time", "取时间", T|P, "在光标处插入当前的时间"},
    {"C9", "Menu", "呼菜单", T|P, nullptr},
    {"CB", "Select-All", "选择所有文本", T|P, "把全文定义为块"},
    {"CC", "Blk-Def-Bottom", "定块至文件尾", T|P, "从光标处定义块到文件尾"},
    {"CD", "Blk-Def-Top", "定块至文件首", T|P, "从光标处定义块到文件首"},
    {"CE", "Next-Word", "下一词首", T|P, "光标移到下一个词的词首"},
    {"D0", "Pre-Word", "前一词首", T|P, "光标移到前一个词的词首"},
    {"D1", "Blk-Def-Next", "块至下一词首", T|P, "从光标处定义块到下一个词首"},
    {"D2", "Blk-Def-Pre", "块至前一词首", T|P, "从光标处定义块到前一个词首"},
    {"D3", "Blk-Word", "定义表格/词句", T|P, "把光标所在的表格区域或词句定义为块"},
    {"D4", "Search", "搜索替换", T, "搜索或替换文字"},
    {"D5", "Go-Search", "继续搜索", T, "按上次的条件继续搜索"},
    {"D6", "EFADGZ", "生成稿纸文件", T|P, "生成一个稿纸格式的文件"},
    {"D7", "Correct-BG", "纠正乱表格", T|P, "纠正排列混乱的表格"},
    {"DF", "To-dbf", "表格转成数据库", T|P, "把表格转换成数据库文件"},
    {"D8", "Quit", "关闭文件", T|P, "^6退出当前编辑的文件,如未存盘,将有提示"},
    {"D9", "Print", "打印", T|P, "打印当前文件"},
    {"DA", "Pre-View", "打印预览", T|P, "在屏幕上预览打印效果"},
    {"DB", "Save", "保存文件", T|P, "把当前文件存盘"},
    {"DC", "Rename", "另存为...", T|P, "把当前文件以新的文件名存盘"},
    {"DD", "New-File", "新建文件", T|P, "新建一个文件"},
    {"DE", "Save-All", "保存所有文件", T|P, "把所有打开的文件存盘"},
    {"E0", "Page-Setup", "页面设置", T|P, "设置当前文件的纸张和页边距"},
    {"E1", "Printer-Setup", "打印设置", T|P, "选择打印机并设置其选项"},
    {"E2", "Template-Manger", "文件模板管理", T|P, "管理新建文件时使用的文件模板"},
    {"E3", "Send-Mail", "发送邮件", T|P, "把当前文件作为邮件附件发送"},
    {"E4", "MRU-File", "最近文件", T|P, "打开最近编辑过的文件"},
    {"E5", "Exit-Sys", "退出EFAD2000系统", T|P, "^6退出EFAD2000系统,提示保存未存盘的文件"},
    {"E6", "Paste-Special", "选择性粘贴", P, "以选择的格式粘贴剪贴板中的数据"},
    {"E7", "OLE-Links", "链接", P, "编辑文件中的链接对象"},
    {"E8", "OLE-Vert", "OLE对象动作", P, nullptr},
    {"E9", "Chg-View-Way", "组合窗口及其排列", T|P, "组合文本窗口与页面窗口并改变其排列方式"},
    {"EA", "Text-View", "文本方式", T|P|C, "^8将当前文件的编辑方式切换到文本方式"},
    {"EB", "All-View", "组合方式", T|P|C, "^8将当前文件的编辑方式切换到组合方式"},
    {"EC", "Page-View", "页面方式", T|P|C, "^8将当前文件的编辑方式切换到页面方式"},
    {"ED", "Text-View-Font", "文本窗口字体大小", T, "设置文本编辑窗口的字体大小"},
    {"EE", "Flat-PageView", "普通页面", P|C, "^8设置当前文件的页面编辑窗口位普通页面方式"},
    {"EF", "Paper-PageView", "纸张页面", P|C, "^8设置当前文件的页面编辑窗口位纸张页面方式"},
    {"F0", "Tool-Bar", "工具条", T|P|C, "^8显示或隐藏按钮工具条"},
    {"F1", "Status-Line", "状态行", T|P|C, "^8显示或隐藏主窗口下面的状态行"},
    {"F2", "Ruler-Bar", "标尺", T|P|C, "^8显示或隐藏当前编辑窗口中标尺"},
    {"F3", "Scroll-Bar", "滚动条", T|P|C, "^8显示或隐藏当前编辑窗口中滚动条"},
    {"F4", "View-Grid", "网格", T|C, "^8显示或隐藏当前文本编辑窗口中的背景网格"},
    {"F5", "Status-Col", "状态列", T|C, "^8显示或隐藏当前文本编辑窗口右边的换行类型状态列"},
    {"F6", "Zoom-Bar", "缩放条", P|C, "^8显示或隐藏当前页面编辑窗口的缩放比例控制条"},
    {"GB", "Cancel", "撤消块定义", T, nullptr},
    {"F7", "Ins-TextBox", "文本框", P, "在页面中插入文本框"},
    {"F8", "Ins-PicBox", "图片框", P, "在页面中插入图片框"},
    {"F9", "Ins-PCXBox", "DOS版EFAD的PCX图像", P, "在页面中插入DOS版EFAD的PCX图像"},
    {"FA", "Ins-OLE-Obj", "OLE对象", P, "在页面中插入OLE对象"},
    {"FB", "Ins-RichGrh", "图形对象", P, "在页面中插入图形对象"},
    {"FF", "Draw-Table", "鼠标拖动法表格", P, "在页面中用鼠标拖动的方法画表格"},
    {"G0", "Draw-ThinLine", "画细线", P|C, "^8在页面窗口中设置能用鼠标画细表格线的状态"},
    {"G1", "Draw-ThickLine", "画粗线", P|C, "^8在页面窗口中设置能用鼠标画粗表格线的状态"},
    {"G2", "Erase-Line", "抹线", P|C, "^8在页面窗口中设置能用鼠标抹除表格线的状态"},
    {"G3", "Cascade-Windows", "层叠", T|P, "把所有文档窗口层叠排列"},
    {"G4", "Tile-Windows", "平铺", T|P, "把所有文档窗口平铺排列"},
    {"G5", "Arrange-Icons", "排列图标", T|P, "把最小化的窗口图标排列整齐"},
    {"G7", "Help-Finder", "搜寻帮助", T|P, "按关键字搜寻帮助主题"},
    {"G8", "Help-Using", "使用帮助", T|P, "查看如何使用帮助"},
    {"G9", "About", "关于EFAD2000...", T|P, "^1显示关于EFAD2000软件的版权信息"},
    {"GA", "User-Info", "敬告用户", T|P, "^1查看用户须知信息"},
    {"GC", "Help", "帮助", T|P, "^1查看EFAD2000编辑系统的帮助目录"},
    {"GD", "Goto-Line", "跳到指定行", T|P, "光标跳到指定的行"},
    {"GE", "Auto-EW-tog", "自动撑宽表格", T|P|C, "^8设定录入数据时是否自动撑宽表格"},
    {"GF", "Auto-Deci", "自动计算/小数位", T|P|C, "^8设定是否自动计算以及自动小数位位数"},
    {"H1", "Insert-Symbol", "插入符号", T|P, "从符号表中选择符号插入到光标处"},
    {"I5", "Last-QSymbol", "插入上次符号", T|P, "在光标处插入上次选用的符号"},
    {"I9", "String", "插入字串:", T|P, "在光标处插入一个字串"},
    {"IB", "Text-Link", "设置文本链接", T|P, "把块中的文字设置为文本链接"},
    {"IC", "Del-Text-Link", "取消文本链接", T|P, "取消光标处的文本链接"},
    {"IA", "Ins-Jmp-Adr", "插入文本链接跳转地址", T|P, "在光标行插入文本链接的跳转地址"},
    {"ID", "Del-Jmp-Adr", "删除文本链接跳转地址", T|P, "删除光标行的文本链接跳转地址"},
    {"IE", "Jmp-Prev", "向前跳转", T|P, "沿文本链接的跳转记录向前跳转"},
    {"IF", "Jmp-Next", "向后跳转", T|P, "沿文本链接的跳转记录向后跳转"},
    {"IG", "Jmp-Home", "跳到最前", T|P, "跳到跳转记录中最前的位置"},
    {"IH", "Jmp-End", "跳到最后", T|P, "跳到跳转记录中最后的位置"},
    {"II", "Fmt-Bar", "格式条", T|P|C, "^8显示或隐藏格式条"},
    {"JA", "CW-Type", "中文字体", T|P, "设置块中文字的中文字体"},
    {"JB", "EW-Type", "西文字体", T|P, "设置块中文字的西文字体"},
    {"JC", "STD-Word-Size", "标准字号", T|P, "设置块中文字的标准字号"},
    {"JD", "Word-Style", "字体修饰", T|P, "设置块中文字的字体修饰"},
    {"JE", "Word-FB", "字前景", T|P, "设置块中文字的前景"},
    {"JF", "Word-BB", "字背景", T|P, "设置块中文字的背景"},
    {"JG", "Word-Line", "字划线", T|P, "给块中文字加上划线或下划线"},
    {"JH", "Word-Shadow", "字阴影", T|P, "给块中文字加上阴影"},
    {"JI", "Word-Color", "字前景色", T|P, "设置块中文字的前景颜色"},
    {"JJ", "Grid-Color", "表格前景色", T|P, "设置表格线的前景颜色"},
    {"JK", "Col-Extra-Spc", "字间距", T|P, "设置块中文字的字间距"},
    {"JL", "Row-Extra-Spc", "行间距", T|P, "设置块中各行的行间距"},
    {"JM", "Word-Up", "字上升", T|P, "使块中文字向上升起"},
    {"JN", "Word-Back", "字回退", T|P, "使块中文字向左回退"},
    {"JP", "Remove-All-MRU", "删除所有历史文件", T|P, "从最近文件列表中删除所有历史文件"},
    {"JQ", "Zoom-Out-Font", "放大字号", T|P, "把块中文字的字号放大一级"},
    {"JR", "Zoom-In-Font", "缩小字号", T|P, "把块中文字的字号缩小一级"},
    {"JS", "Show-Word-Info", "显示打印修饰信息", T|P, "显示光标处文字的打印修饰信息"},
    {"JT", "Hayer-Bar", "文本链接条", T|P, "^8显示或隐藏文本链接条"},
    {"JV", "PgUpTop", "到上页首", T|P, nullptr},
    {"JW", "PgDnTop", "到下页首", T|P, nullptr},
    {"JX", "InsOnlyText", "粘贴纯文本", T|P, "只把剪贴板中的纯文本粘贴到光标处"},
    {"JY", "CopyTextAttr", "复制文本属性", T|P, "复制光标处文字的打印属性"},
    {"JZ", "PageOrNot", "纸张/普通页面", P, "在纸张页面与普通页面之间切换"},
    {"KA", "Obj-Property", "对象属性", P, "设置选中对象的属性"},
    {"LA", "ToFT", "简体变繁体", T|P, "把块中的简体字变为繁体字"},
    {"LB", "ToJT", "繁体变简体", T|P, "把块中的繁体字变为简体字"},
    {"LD", "BigToGB", "BIG5变国标", T|P, "把块中的BIG5码文字变为国标码"},
    {"FC", "Pick-Obj", "选择对象", P|C, "^8进入点拖鼠标的对象选择方式"},
    {"LC", "Set-Sys", "系统设置", T|P, "设置自动存盘、备份、配置文件等系统选项"},
    {"LF", "Paste-Big5", "粘贴BIG5", T|P, "把剪贴板中的BIG5码文字变为国标码后粘贴"},
    {"LG", "Free-Follow", "取消对象跟随", P, "取消对象跟随文字移动"},
    {"LH", "Design-Border", "设计花边", T|P, "设计页面的花边"},
    {"LI", "KeyFunc-List", "操作命令列表", T|P, "将EFAD2000的键盘操作命令列表到一临时文件"},
    {"LJ", "Sum-Of-Tables", "表格数据叠加", T|P, "把其它文件中表格的数据叠加到当前表格"},
    {"LM", "Packing", "文件打包加密", T|P, "把文件打包并加密"},
    {"LK", "Pic-Process", "BMP图象效果处理", T|P, "对BMP图象进行效果处理"},
    {"LL", "Output-Bmp", "输出页面到BMP", T|P, "把页面输出为BMP图象文件"},
    {"LN", "Passwd-Table", "个人密码表管理", T|P, "管理个人密码表"},
};
// clang-format on

struct Table {
  // Two strings for each row: row r has its menu text at 2r and its help text at 2r + 1. The views
  // in rows point into these strings, so they must not change once the rows exist. A copied Table
  // would still view the strings of the one it was copied from.
  std::vector<std::string> texts;
  // In the order of kSourceRows; the look-ups return indexes into this vector.
  std::vector<CommandRow> rows;
  // The rows in the order of their function words without regard to case,
  // for the profile's hundreds of look-ups a start.
  std::vector<int> byWord;

  // The order of the three steps matters: first all texts, then the rows that view them, then the
  // index, whose comparison reads the rows.
  Table() {
    texts.reserve(std::size(kSourceRows) * 2);
    rows.reserve(std::size(kSourceRows));
    for (const SourceRow& s : kSourceRows) {
      texts.push_back(platform::Utf8ToGbk(s.menuText));
      // A missing help text still takes its place as an empty string; without it the fixed step of
      // two below would pair later rows with the wrong texts.
      texts.push_back(s.helpText ? platform::Utf8ToGbk(s.helpText) : std::string());
    }
    // The rows get a pass of their own because they view the strings. Had views been taken while
    // texts was still being filled, a reallocation could move the strings, and a short string kept
    // inside its object would leave its view dangling.
    std::size_t i = 0;
    for (const SourceRow& s : kSourceRows) {
      rows.push_back(
          CommandRow{MakeCommandCode(s.code[0], s.code[1]), s.flags, s.functionWord, texts[i], texts[i + 1]});
      i += 2;
    }
    byWord.resize(rows.size());
    // Starts as 0, 1, 2 and so on, the written order, which the stable sort keeps among words that
    // compare equal.
    for (std::size_t r = 0; r < rows.size(); ++r) byWord[r] = static_cast<int>(r);
    // The first row of a word is the one found.
    std::stable_sort(byWord.begin(), byWord.end(), [this](int a, int b) {
      // a and b are row indexes, the values stored in byWord and not places in it.
      // FindFunctionWord must search with this same comparison, or its binary search would look in
      // the wrong half.
      return CompareNoCase(rows[static_cast<std::size_t>(a)].functionWord,
                           rows[static_cast<std::size_t>(b)].functionWord) < 0;
    });
  }

  // Compares ASCII words as if written in small letters.
  static int CompareNoCase(std::string_view a, std::string_view b) {
    // Only the common length is compared letter by letter; a difference there decides before the
    // lengths count.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const int x = LowerAscii(a[i]), y = LowerAscii(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    // When one word begins the other, the shorter comes first: "Del" stands before "Del-back".
    // Only words of equal length can give 0, so a mere beginning of a word never counts as a
    // match.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  // Changes A to Z alone and does not depend on the locale, so the order is the same on every
  // system: 'D' is 68 - 65 + 97 = 100, which is 'd'. The bar in "Deal-|" and the hyphen stay as
  // they are.
  static int LowerAscii(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and sort before the letters; as
    // unsigned values they come after them.
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
  }
};

const Table& TheTable() {
  // A local static is built once, at the first call, even if several threads arrive together.
  // Building it on demand also lets initializers of other source files use the table without
  // depending on the order in which files are initialized.
  static const Table table;
  return table;
}

}  // namespace

// The span refers to the static table and copies nothing; its first use by any caller may be the
// one that pays for the conversion and the sort.
std::span<const CommandRow> CommandTable() { return TheTable().rows; }

// Scans from the top because the rows are not in code order: "12" stands before "11", so 0x3132
// gives index 10 and 0x3131 gives 11. Should two rows carry one code, the earlier is found.
int FindCommandRow(CommandCode code) {
  // 0 stands for no command, and no row has it, so the answer needs neither the scan nor the
  // table.
  if (code == 0) return -1;
  const auto rows = CommandTable();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].code == code) return static_cast<int>(i);
  return -1;
}

// The pointer refers into the static table, so the caller must not free it and can keep it.
// Callers have to test for nullptr, which is the answer for 0 and for a code without a row.
const CommandRow* FindCommand(CommandCode code) {
  int i = FindCommandRow(code);
  return i < 0 ? nullptr : &CommandTable()[static_cast<std::size_t>(i)];
}

// Finds the first word not less than name in the sorted index, then checks that it really is
// equal. "load" leads to the row "Load" and gives 18, its place in the written order.
int FindFunctionWord(std::string_view name) {
  // No row has an empty function word, so there is nothing to search for.
  if (name.empty()) return -1;
  const Table& table = TheTable();
  const auto it =
      std::lower_bound(table.byWord.begin(), table.byWord.end(), name, [&table](int row, std::string_view word) {
        // The stored row index comes first and the sought word second, the argument order
        // lower_bound requires when the two types differ.
        return Table::CompareNoCase(table.rows[static_cast<std::size_t>(row)].functionWord, word) < 0;
      });
  // The end test has to come first, as the end iterator must not be read: "zzz" sorts after the
  // last word and lands there. "Lo" lands on "Load", which is longer, so the second test turns it
  // away.
  if (it == table.byWord.end() ||
      Table::CompareNoCase(table.rows[static_cast<std::size_t>(*it)].functionWord, name) != 0)
    return -1;
  // The value stored at the place found is the row index; the place itself is a rank in the
  // alphabet and would mean nothing to CommandTable.
  return *it;
}

std::string CommandCodeText(CommandCode code) {
  // Undoes MakeCommandCode, high byte first: 0x3031 gives 0x30 and 0x31, which is "01". The braces
  // make a list of two characters, whereas parentheses would select the constructor that takes a
  // count and a character. The result has length 2 for any code, even 0, which gives two zero
  // characters.
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

}  // namespace app
