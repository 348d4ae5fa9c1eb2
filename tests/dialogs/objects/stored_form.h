// The stored form of a page object: the bytes its Serialize writes, which
// the object dialog tests compare before and after a change.
#pragma once

#include <cstdint>
#include <vector>

#include "pageobjects/base_com.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

namespace dialogtest {

inline std::vector<std::uint8_t> StoredForm(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

}  // namespace dialogtest
