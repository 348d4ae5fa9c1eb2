// Writes the seeds of the fuzz targets whose files our own writers make:
// password table files, border files, embedded items' private clipboard
// forms and instruction files saved as documents (own and coded form).
// Built with the fuzz targets (build/<preset>/fuzz/make_reader_seeds):
//   build/fuzz/fuzz/make_reader_seeds fuzz/corpus
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "document/files/passwords.h"
#include "pageobjects/border_file.h"
#include "pageobjects/embedded_item.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/border.h"
#include "textcore/data_manager.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

void Save(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The super password the password table target reads with.
constexpr const char* kSuperPassword = "FUZZTABLE";

void PasswordTables(const fs::path& folder) {
  struct Entry {
    std::string password;
    std::uint8_t flags;
    std::string purpose;
  };
  const std::vector<std::vector<Entry>> tables = {
      {},
      {{"ONE", 0x21, platform::Utf8ToGbk("银行")}, {"TWO", 0x22, "mail"}},
      {{std::string(32, 'P'), 0x23, std::string(98, 'p')}, {"@", 0x20, ""}, {"THREE", 0x20, "x"}},
  };
  int n = 0;
  for (const auto& entries : tables) {
    document::PasswordTable table;
    table.Add(kSuperPassword);
    table.Add("C:\\EFAD\\MINE.PWD");
    for (const Entry& e : entries) {
      table.Add(e.password);
      table.Add(std::string(1, static_cast<char>(e.flags)) + e.purpose);
    }
    const fs::path path = folder / "password_table" / ("table" + std::to_string(n++) + ".pwd");
    fs::create_directories(path.parent_path());
    if (document::WritePasswordTableFile(table, path) != document::PasswordFileResult::kDone)
      std::cerr << "cannot write " << path << "\n";
  }
}

// Glyph program bytes: an opcode and its points (16-bit little-endian).
Bytes Glyph(std::initializer_list<std::pair<std::uint8_t, std::vector<int>>> ops) {
  Bytes bytes;
  for (const auto& [code, values] : ops) {
    bytes.push_back(code);
    for (int v : values) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

void BorderFiles(const fs::path& folder) {
  const Bytes star = Glyph({{3, {4095, 0}}, {4, {8191, 8191}}, {4, {0, 8191}}, {4, {4095, 0}}});
  const Bytes curve = Glyph({{3, {0, 4095}}, {5, {2000, 0, 6000, 8191, 8191, 4095}}, {6, {}}});
  const Bytes shapes = Glyph({{7, {0, 0, 4095, 4095}}, {8, {4095, 4095, 8191, 8191}}, {9, {1000, 6000, 3000, 8000}}});
  struct Made {
    const char* name;
    int cornerTurning;
    Bytes edge, corner;
  };
  for (const Made& m : {Made{"plain.bd", 1, {}, {}}, Made{"star.bd", 1, star, shapes},
                        Made{"pinwheel.bd", 0, curve, {}}, Made{"shapes.bd", 1, shapes, curve}}) {
    textcore::CBorder border;
    border.m_cornerTurning = m.cornerTurning;
    if (!m.edge.empty()) textcore::theDataManager.Append(border.m_edgeGlyph, m.edge);
    if (!m.corner.empty()) textcore::theDataManager.Append(border.m_cornerGlyph, m.corner);
    const fs::path path = folder / "border_file" / m.name;
    fs::create_directories(path.parent_path());
    if (!pageview::WriteBorderFile(path, border)) std::cerr << "cannot write " << path << "\n";
  }
}

void EmbeddedItems(const fs::path& folder) {
  for (int version : {0x5500, 0x5501, 0x5502, 0x5503}) {
    pageview::StoredOleItem item;
    const std::uint8_t header[] = {0xFF, 0xFF, 0, 0, 9, 0};
    item.m_storedBytes.assign(std::begin(header), std::end(header));
    for (char c : std::string("CRectItem")) item.m_storedBytes.push_back(static_cast<std::uint8_t>(c));
    // The embedded object's own data.
    for (int i = 0; i < 24; ++i) item.m_storedBytes.push_back(static_cast<std::uint8_t>(i * 37));
    Bytes record(pageview::RectItemStreamSize(version), 0);
    record[0] = static_cast<std::uint8_t>(version & 0xFF);
    record[1] = static_cast<std::uint8_t>(version >> 8);
    item.m_storedBytes.insert(item.m_storedBytes.end(), record.begin(), record.end());
    item.m_page = 2;
    item.m_left = 300;
    item.m_top = 450;
    item.m_extentX = 800;
    item.m_extentY = 600;
    item.m_layer = 1;
    item.m_flags = 0x200;
    item.m_itemNumber = 5;
    Save(folder / "embedded_item" / ("version_" + std::to_string(version - 0x5500)),
         pageview::EmbeddedItemPrivateForm(item));
  }
}

void InstructionDocuments(const fs::path& folder) {
  struct Made {
    const char* name;
    std::uint32_t coding;
  };
  for (const Made& m : {Made{"own.vtd", 0}, Made{"coded.vtd", 8}}) {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    doc.m_lines.Add("\n##!! 7");
    doc.m_lines.Add("\n!0");
    doc.m_lines.Add("\n" + platform::Utf8ToGbk("安装说明"));
    doc.m_lines.Add("\n!9");
    doc.m_fileCoding = m.coding;
    doc.m_password = {};
    doc.m_password[0] = '@';
    const fs::path path = folder / "instruction_file" / m.name;
    fs::create_directories(path.parent_path());
    if (!doc.OnSaveDocument(path.string())) std::cerr << "cannot write " << path << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_reader_seeds CORPUS_FOLDER\n";
    return 2;
  }
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scoped(prompter);
  const fs::path folder = argv[1];
  PasswordTables(folder);
  BorderFiles(folder);
  EmbeddedItems(folder);
  InstructionDocuments(folder);
  return 0;
}
