// The walk's judgement of the program's boxes: failures of the program's
// own work are faults, refusals of what the walk gave are not, and a stop
// box the table does not know is reported.
#include "tools/command_walk/error_boxes.h"

#include <gtest/gtest.h>

#include "platform/prompter.h"

namespace walk {
namespace {

TEST(JudgeBoxTest, FailuresAreFaultsRefusalsAreNot) {
  struct Case {
    const char* text;
    unsigned style;
    bool fault;
  };
  const Case cases[] = {
      {"写数据库记录时出错,当前记录没有保存!", platform::MB_OK | platform::MB_ICONSTOP, true},
      {"/w/a.vtd 存盘出错,文件没有保存!\r\r原因: 没有空间", platform::MB_OK | platform::MB_ICONSTOP, true},
      {"内存不足, 打印已停止.", platform::MB_OK | platform::MB_ICONEXCLAMATION, true},
      {"Undo 数据错!", platform::MB_OK, true},
      {"本操作引起行长超界,丢失文字了,请撤销操作!", platform::MB_OK | platform::MB_ICONEXCLAMATION, false},
      {"密码不正确,您不能如愿进行!", platform::MB_OK | platform::MB_ICONSTOP, false},
      {"指定跳转文件或跳转地址不存在.", platform::MB_OK | platform::MB_ICONSTOP, false},
      {"逻辑纸张宽度必须在20到2800毫米之间.", platform::MB_OK | platform::MB_ICONSTOP, false},
      {"起始页号必须大于等于1.", platform::MB_OK | platform::MB_ICONSTOP, false},
      {"阴影的宽度设置错误!", platform::MB_OK | platform::MB_ICONSTOP, false},
      {"数据库数据库没有写权限", platform::MB_OK, true},
      // Unknown: a stop box is reported, a question or a note is not.
      {"某个新的错误.", platform::MB_OK | platform::MB_ICONSTOP, true},
      {"当前记录已被修改,需要保存吗?", platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, false},
  };
  for (const Case& c : cases) {
    const BoxVerdict v = JudgeBox(c.text, c.style);
    EXPECT_EQ(v.fault, c.fault) << c.text;
    if (c.fault) {
      EXPECT_FALSE(v.why.empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace walk
