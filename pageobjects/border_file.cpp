/*
 * Loads and saves one border through its Serialize method, run over an in-memory file, so archive
 * exceptions end here as a return of false.
 */
#include "pageobjects/border_file.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "platform/files.h"
#include "textcore/archive.h"

namespace pageview {

bool ReadBorderFile(const std::filesystem::path& path, textcore::CBorder& border) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return false;
  platform::CMemFile file(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  // A separate object takes the load, so an exception halfway leaves the caller's border
  // untouched.
  textcore::CBorder loaded;
  try {
    textcore::Archive ar(file, textcore::Archive::load);
    loaded.Serialize(ar);
  } catch (const std::exception&) {
    return false;
  }
  border = loaded;
  return true;
}

bool WriteBorderFile(const std::filesystem::path& path, const textcore::CBorder& border) {
  platform::CMemFile file;
  try {
    // Serialize serves both directions and is not const, so it runs on a copy of the argument.
    textcore::CBorder copy(border);
    textcore::Archive ar(file, textcore::Archive::store);
    copy.Serialize(ar);
    ar.Close();
  } catch (const std::exception&) {
    return false;
  }
  const std::vector<std::uint8_t>& data = file.Data();
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return !platform::WriteFileSafely(path, bytes);
}

}  // namespace pageview
