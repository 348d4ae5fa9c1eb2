// The printer named on the command line (the print-to switch): it becomes
// the program's printer when this system has it.
#include "app/shell/efad_app.h"
#include "platform/cp936.h"
#include "platform/printer.h"
#include "platform/prompter.h"

namespace app {

std::vector<std::uint8_t> CEFADApp::MakePrinterDevNames(const CommandLineInfo& info) {
  const std::string& driver = info.m_strDriverName;
  const std::string& device = info.m_strPrinterName;
  const std::string& output = info.m_strPortName;
  if (driver.empty() || device.empty() || output.empty()) return {};
  // Three offsets, a flag word, then the three names each with a zero.
  std::vector<std::uint8_t> block(driver.size() + device.size() + output.size() + 11, 0);
  const std::size_t driverAt = 8;
  const std::size_t deviceAt = driverAt + driver.size() + 1;
  const std::size_t outputAt = deviceAt + device.size() + 1;
  auto put16 = [&block](std::size_t at, std::size_t value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  };
  put16(0, driverAt);
  put16(2, deviceAt);
  put16(4, outputAt);
  put16(6, 0);
  std::copy(driver.begin(), driver.end(), block.begin() + static_cast<std::ptrdiff_t>(driverAt));
  std::copy(device.begin(), device.end(), block.begin() + static_cast<std::ptrdiff_t>(deviceAt));
  std::copy(output.begin(), output.end(), block.begin() + static_cast<std::ptrdiff_t>(outputAt));
  return block;
}

bool CEFADApp::SelectCommandLinePrinter(const CommandLineInfo& info) {
  m_printerDevNames = MakePrinterDevNames(info);
  m_printerName.clear();
  // The printer is named by its name alone: an empty driver name ("") does
  // not make it the default printer.
  if (info.m_strPrinterName.empty()) return true;  // the system's default printer
  // One of the printers the print dialog lists, the program's own PDF
  // printer among them; it is looked up alone.
  if (!platform::CurrentPrinterAccess().DeviceLine(info.m_strPrinterName)) {
    m_printerDevNames.clear();
    platform::AfxMessageBox(
        platform::G("命令行所指定的打印机\"") + info.m_strPrinterName + platform::G("\"在本系统中不存在,打印已停止."),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  m_printerName = info.m_strPrinterName;
  return true;
}

}  // namespace app
