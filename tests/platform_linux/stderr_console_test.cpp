/*
 * Eight threads write to one console over a temporary file. Once all are joined, the file is read
 * back line by line to check that no line is torn or lost and that the lines of one writer keep
 * their order.
 */
#include "tolvex/linux/stderr_console.h"

#include <fcntl.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_files.h"
#include "tolvex/common/unique_fd.h"

namespace tolvex::linux_host {
namespace {

TEST(LinuxStderrConsole, ConcurrentLinesStayWhole) {
  const testing::TempDir dir;
  const auto path = dir.path() / "console.log";
  const common::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.valid());
  StderrConsole console(fd.get());
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&console, t] {
      for (int i = 0; i < kLines; ++i) {
        console.write(fmt::format("writer {} line {} {}", t, i, std::string(200, static_cast<char>('a' + t))));
      }
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  std::istringstream log(testing::readFile(path));
  std::map<int, int> nextLine;
  int total = 0;
  for (std::string line; std::getline(log, line); ++total) {
    int writer = -1;
    int number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &writer, &number), 2) << line;
    // The tail is 200 times the writer's own letter, 'c' for writer 2, so bytes mixed in from
    // another thread show up.
    ASSERT_EQ(line, fmt::format("writer {} line {} {}", writer, number, std::string(200, static_cast<char>('a' + writer))));
    // Each writer's count starts at 0 in the map; the order between writers is left open.
    EXPECT_EQ(number, nextLine[writer]++);
  }
  EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
}  // namespace tolvex::linux_host
