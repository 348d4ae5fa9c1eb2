// The typeset re-flow measures the page's width with the line engine, which
// needs the Qt application for its fonts: every process of this test program
// has one, whichever share of the cases it runs.
#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { efadtest::EnsureQtApp(); }
};

const auto* const theQtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
