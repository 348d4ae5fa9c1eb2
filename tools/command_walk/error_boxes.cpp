/*
 * Judges the text and icon of a message box against a fixed table of known phrases. The text is
 * tried first, row by row in table order, and the first row whose phrase occurs in it supplies the
 * whole verdict. Only a box that no row matches is judged by its icon, where the stop icon alone
 * makes it a fault. Nothing is kept between calls, so a verdict depends only on the two arguments
 * and the table. That makes the order of the rows part of the behaviour: moving a row can change
 * the verdict on a box.
 */
#include "tools/command_walk/error_boxes.h"

#include <iterator>

#include "platform/prompter.h"

namespace walk {
namespace {

// One phrase and the verdict it brings. The rows hold bare pointers to string literals, which live
// as long as the program, so the table can be constexpr and owns nothing. Both pointers must be
// set in every row, since the search and the copy into the verdict read them without a null check.
struct BoxRow {
  // Must not be empty: an empty phrase is found at position 0 of every text, so its row would hide
  // all the rows after it. A short phrase catches every box that contains it, so a longer phrase
  // needing its own verdict has to stand above it.
  const char* text;  // UTF-8, found anywhere in the box's text
  // Copied as it is into the verdict, whatever icon the box had: a row with false keeps even a
  // stop box from counting as a fault.
  bool fault;
  // Copied into the verdict's own string, so the caller's verdict does not point into the table.
  const char* why;
};

// clang-format off
constexpr BoxRow kBoxes[] = {
    // --- the program failed at its own work: a fault of the step ---------------------------------
    {"写数据库记录时出错", true, "the record entry dialog could not write a record of a table the walk may write"},
    {"存盘出错", true, "a save into the walk's own folder failed"},
    {"打印已停止", true, "a print job stopped (the walk's printers have the memory and the paper)"},
    {"Undo 数据错", true, "the undo journal does not read back what it wrote"},
    {"内存不够", true, "the program ran short of memory"},
    {"不能开始打印", true, "the walk's printer did not start a job"},
    {"命令失败", true, "the print preview could not be built"},
    {"不能进入文本框编辑环境", true, "a text box's editing window could not be made"},
    {"文件数据错", true, "a file the program wrote does not read back"},
    {"读取出错", true, "a file of the walk's own making does not read"},
    {"花边文件保存失败", true, "a border file could not be written into the walk's folder"},
    {"修改模板文件失败", true, "a template file could not be written"},
    {"密码表文件不能建立或写入", true, "the password table could not be written into the walk's home"},
    {"数据库数据库没有写权限", true, "a table in the walk's folder could not be opened for writing"},
    {"创建文件时出错", true, "a table could not be made in the walk's folder"},
    {"写数据库头时出错", true, "a new table's header could not be written"},

    // --- refusals of what the walk gave: a step may raise them --------------------------------------
    {"本操作引起行长超界", false, "a step made a line longer than a line may be: the text past the limit is cut, the cut undoable"},
    {"所选打印控制码太长", false, "a code chosen for a line near the byte limit"},
    {"密码", false, "the walk's answers give wrong, short or long passwords"},
    {"打开失败", false, "the walk's file dialogs name files of another kind"},
    {"不能打开指定的文档", false, "the walk's file dialogs name files of another kind"},
    {"图像文件坏或图像格式错误", false, "the walk's file dialogs name files that are no pictures"},
    {"指定PCX文件已损坏", false, "the walk's file dialogs name files that are no PCX pictures"},
    {"文档格式转换失败", false, "the walk's file dialogs name files the converter does not take"},
    {"指定跳转文件或跳转地址不存在", false, "the walk's links name targets that are not there"},
    {"文本链接", false, "link commands where no link or block is"},
    {"当前所定义块", false, "link commands over blocks that cannot carry one"},
    {"链接名或提示文本中的括号", false, "the walk's texts hold unpaired brackets"},
    {"剪贴板中无内容", false, "a paste with nothing on the clipboard"},
    {"拷贝到剪辑板出错", false, "nothing here holds the clipboard form of an embedded item"},
    {"从剪辑板拷贝出错", false, "the clipboard held no embedded item"},
    {"建立对象失败", false, "no program of embedded items is registered here"},
    {"本系统没有OLE", false, "a key or command that opens the current embedded item, which is kept as it is and never opened"},
    {"该对象同时跟随文字", false, "grouping an object anchored in the text is refused"},
    {"不能取得当前光标位置处的打印修饰信息", false, "the caret stood where no text is"},
    {"当前光标位置附近无法加入页眉页脚或页号控制命令", false, "a page value code where none may go"},
    {"错误的缩放比例设置", false, "the walk's values are out of range"},
    {"错误的宽度或高度值", false, "the walk's values are out of range"},
    {"无效的纸张尺寸", false, "the walk's values are out of range"},
    {"字号必须大于零", false, "the walk's values are out of range"},
    {"线条的宽度必须大于0", false, "the walk's values are out of range"},
    {"松方系数不能为0", false, "a Zentrix quantity step before the walk set the distribution parameters"},
    {"不能创建.EXE压缩包", false, "self-extracting packages cannot be written here: the data file carries no self-extractor program"},
    {"字体设置错误", false, "the walk's values are out of range"},
    {"对象的位置设置错误", false, "the walk's values in the object properties dialog are out of range"},
    {"对象的宽度设置错误", false, "the walk's values in the object properties dialog are out of range"},
    {"对象的高度设置错误", false, "the walk's values in the object properties dialog are out of range"},
    {"阴影的宽度设置错误", false, "the walk's values in the object properties dialog are out of range"},
    {"旋转角度必须", false, "the walk's values in the object properties dialog are out of range"},
    {"字体尺寸必须在12到48之间", false, "the walk's values are out of range"},
    {"排版左界应在", false, "the walk's values are out of range"},
    {"排版左右界差值", false, "the walk's values are out of range"},
    {"每页行数", false, "the walk's values are out of range"},
    {"每行字数", false, "the walk's values are out of range"},
    {"必须在", false, "the walk's values are out of range (a size, margin, date or step between bounds)"},
    {"切割尺寸应在", false, "the walk's values are out of range"},
    {"起始记录必须", false, "the report dialog's fields as the walk typed them: record and page numbers out of range"},
    {"终止记录必须", false, "the report dialog's fields as the walk typed them: record and page numbers out of range"},
    {"起始页号必须", false, "the report dialog's fields as the walk typed them: record and page numbers out of range"},
    {"当前定义的页范围", false, "the walk's page ranges name pages the document does not have"},
    {"花边轮廓尚未设计完毕", false, "the border designer closed on an unfinished outline"},
    {"未选择模板", false, "the template dialogs answered without a choice"},
    {"模板类目录", false, "the template dialogs answered with folders that cannot be made or removed"},
    {"未输入搜寻", false, "the file search answered without a folder or a file"},
    {"指定搜寻目录不存在", false, "the file search answered with a folder that is not there"},
    {"没有超级密码", false, "the password table dialog answered without the master password"},
    {"表格太宽", false, "the walk's table sizes are wider than a line"},
    {"行数必须大于零", false, "the walk's table sizes are out of range (no rows, no lines between rules)"},
    {"未定义有效表格列", false, "the walk's table sizes are out of range (no columns)"},
    {"数据库头读错", false, "the walk's file dialogs name files that are no tables"},
    {"数据库文件无法打开", false, "the walk's file dialogs name files that are no tables"},
    {"数据库与表格的字段", false, "a text table appended to a table of other fields"},
    {"所定义的范围或全文范围内没有找到表格数据行", false, "a text table command over text without one"},
    {"当前文件中没有表格", false, "a table command over a document without a table"},
    {"本文档为只读文档", false, "a save of a document opened read-only is refused"},
    // Zentrix: its buttons are clicked in any order, before the data they
    // need is there.
    {"您还没有生成调配信息", false, "Zentrix's buttons clicked before the distribution was made"},
    {"请先点击“调配”键", false, "Zentrix's tables asked for before the distribution was made"},
    {"请运行213生成公里土石方数据", false, "Zentrix's tables asked for before the quantities were made"},
    {"土石方数据文件格式有错", false, "Zentrix's import given the walk's files of other forms"},
    {"内容不全，请检查", false, "Zentrix's parameter files as the walk's answers left them"},
    {"表头名称中不能有双引号", false, "the walk's texts hold double quotes"},
};
// clang-format on

}  // namespace

// The text must be UTF-8 like the table, because the search compares bytes. The same words in
// another encoding would match no row, and a stop box would then be reported as unknown. An empty
// text matches no row either and is left to the icon test.
BoxVerdict JudgeBox(std::string_view text, unsigned style) {
  // The first match returns at once, so order settles overlaps. A text with 密码表文件不能建立或写入 also
  // contains the shorter 密码, but the longer phrase stands higher and makes it a fault; with the
  // two swapped it would pass as a wrong password. Likewise 字体尺寸必须在12到48之间 is met before the
  // general 必须在.
  for (const BoxRow& row : kBoxes)
    if (text.find(row.text) != std::string_view::npos) return {row.fault, row.why};
  // A box of the stop icon the table does not know: the walk cannot tell a
  // refusal from a failure, and says so.
  if ((style & platform::MB_ICONMASK) == platform::MB_ICONSTOP)
    return {true, "an error box the walk's table does not know (add it, with why a step may raise it)"};
  // No row matched and the icon is not the stop icon, as with a plain question or notice: no fault
  // and an empty reason. The empty reason tells this apart from a known refusal, which is no fault
  // either but carries its row's reason.
  return {};
}

}  // namespace walk
