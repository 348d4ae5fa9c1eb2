// Qt spreads large conversions and fills over the threads of its pool and
// waits for them: once the program has kept its threads, drawing makes no
// new one (a thread the system cannot make while memory is short would be
// waited for without end).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <filesystem>

#include "platform/qt/qt_platform.h"
#include "support/qt_app.h"

namespace {

std::size_t ThreadsOfThisProcess() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(WorkerThreads, DrawingMakesNoThreadOnceTheyAreKept) {
  efadtest::EnsureQtApp();
  const int kept = platform::ReserveQtWorkerThreads();
  EXPECT_GE(kept, 1);
  EXPECT_EQ(QThreadPool::globalInstance()->expiryTimeout(), -1) << "the threads stay";
  const std::size_t before = ThreadsOfThisProcess();
  // A page-sized picture: its conversion and its patterned fill run in
  // pieces on the pool.
  QImage page(2480, 3508, QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    painter.fillRect(page.rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::gray);
    painter.drawEllipse(page.rect());
  }
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(grey.isNull());
  const QImage smaller = page.scaled(page.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(smaller.isNull());
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

}  // namespace
