#include "whole_file/write_all.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace whole_file {
namespace {

using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedTempDir;

// `count` pieces of 0 to `most` bytes, each byte telling its piece and
// place, as the database's writer hands them over: runs of records of any
// size, empty ones among them.
std::vector<std::string> MakePieces(std::size_t count, std::size_t most) {
  std::vector<std::string> pieces(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = (i * 7919) % (most + 1);
    for (std::size_t j = 0; j < size; ++j) {
      pieces[i].push_back(static_cast<char>('a' + (i + j) % 26));
    }
  }
  return pieces;
}

std::vector<std::string_view> Views(const std::vector<std::string>& pieces) {
  return {pieces.begin(), pieces.end()};
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

TEST(WriteAllTest, PiecesAreWrittenWholeAndInOrder) {
  std::vector<std::string> large_among_small = MakePieces(20, 30);
  large_among_small[7] = std::string(3 << 20, 'x');
  const struct {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"none", {}},
      {"only empty ones", {"", "", ""}},
      {"one", {"abc"}},
      {"more than one call takes", MakePieces(3000, 40)},
      {"empty ones where a call ends", MakePieces(2049, 1)},
      {"a large one among small ones", large_among_small},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    const int fd = ::open(temp.Join("out").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<std::string_view> views = Views(c.pieces);
    EXPECT_EQ(WriteAll(fd, views), 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_EQ(ReadFileText(temp.Join("out")), Joined(c.pieces));
  }
}

TEST(WriteAllTest, AFailingWriteTellsTheSystemsError) {
  ScopedTempDir temp;
  const std::vector<std::string> pieces = {"abc", "def"};
  const int fd = ::open(temp.Join("out").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, Views(pieces)), EBADF);
  ::close(fd);
}

void Interrupted(int) {}

// A signal that arrives while a write waits for a slow reader cuts the
// write short, after some of its pieces or within one: the rest follows
// from where it stopped.
TEST(WriteAllTest, WritesCutShortBySignalsGoOnWhereTheyStopped) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A handler that does nothing, without SA_RESTART: a write interrupted
  // after it wrote some bytes returns how many.
  struct sigaction action = {};
  action.sa_handler = Interrupted;
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
  // The signals are for the writing thread alone: the reader starts with
  // them held back.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
  std::string read;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
      if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
  });
  EXPECT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
  const itimerval every = {{0, 300}, {0, 300}};
  EXPECT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
  const std::vector<std::string> pieces = MakePieces(5000, 400);
  const SystemError error = WriteAll(ends[1], Views(pieces));
  const itimerval stop = {};
  ::setitimer(ITIMER_REAL, &stop, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(read, Joined(pieces));
}

}  // namespace
}  // namespace whole_file
