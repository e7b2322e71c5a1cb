// The platform calls as the program relies on them, on each system the tests run on (Linux, and
// Windows under wine): files that replace nothing, what a name holds, and the clock's conversions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PlatformFiles : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("platform-" + std::to_string(platform_process_id()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(folder_);
  }
  static void write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  static void fd_truncate_to(const char* name, std::int64_t size) {
    write(name, "");
    const int fd = platform_open_append(name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform_truncate(fd, size), 0);
    close(fd);
  }
  fs::path home_, folder_;
};

TEST_F(PlatformFiles, ANewFileReplacesNothingAndTakesBytesAsWritten) {
  write("TAN1.exp", "earlier");
  errno = 0;
  EXPECT_EQ(platform_create_new("TAN1.exp"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_all("TAN1.exp"), "earlier");
  int fd = platform_create_new("TAN2.exp");
  ASSERT_GE(fd, 0);
  std::FILE* file = fdopen(fd, "wb");
  std::fputs("H:x\r\nE:y\r\n", file);
  std::fflush(file);
  EXPECT_TRUE(platform_sync(fileno(file)));
  EXPECT_FALSE(platform_was_removed(fileno(file)));
  std::fclose(file);
  EXPECT_EQ(read_all("TAN2.exp"), "H:x\r\nE:y\r\n") << "no line end translated";
}

TEST_F(PlatformFiles, RenamingWithoutReplacingKeepsBothFiles) {
  write("TAN1.exp", "new");
  write("TAN1.exp.~1~", "kept");
  errno = 0;
  ASSERT_EQ(platform_rename_no_replace("TAN1.exp", "TAN1.exp.~1~"), -1);
  if (errno == ENOSYS) GTEST_SKIP() << "no atomic rename without replacing here: the caller links instead";
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_all("TAN1.exp.~1~"), "kept");
  EXPECT_EQ(platform_rename_no_replace("TAN1.exp", "TAN1.exp.~2~"), 0);
  EXPECT_EQ(read_all("TAN1.exp.~2~"), "new");
  EXPECT_FALSE(fs::exists("TAN1.exp"));
  errno = 0;
  EXPECT_EQ(platform_rename_no_replace("TAN1.exp", "TAN1.exp.~3~"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformFiles, ReplacingAndLinkingAsTheBackupsNeedThem) {
  write("out.csv", "old");
  write("staged", "new");
  EXPECT_EQ(platform_replace("staged", "out.csv"), 0);
  EXPECT_EQ(read_all("out.csv"), "new");
  ASSERT_EQ(platform_link("out.csv", "second"), 0);
  platform_entry first{}, second{};
  ASSERT_TRUE(platform_look_at("out.csv", &first));
  ASSERT_TRUE(platform_look_at("second", &second));
  EXPECT_TRUE(first.file_or_link);
  EXPECT_EQ(first.links, 2u);
  EXPECT_TRUE(first.id[0] == second.id[0] && first.id[1] == second.id[1]) << "two names of one file";
  platform_entry other{};
  write("other", "x");
  ASSERT_TRUE(platform_look_at("other", &other));
  EXPECT_FALSE(first.id[0] == other.id[0] && first.id[1] == other.id[1]);
  fs::create_directory("TAN1.exp");
  platform_entry folder{};
  ASSERT_TRUE(platform_look_at("TAN1.exp", &folder));
  EXPECT_FALSE(folder.file_or_link);
  errno = 0;
  EXPECT_FALSE(platform_look_at("missing", &folder));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformFiles, ReadingAppendingAndFolders) {
  int fd = platform_open_append("digisum.log");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform_ends_in_line_end(fd)) << "an empty log";
  ASSERT_EQ(platform_write(fd, "one\n", 4), 4);
  close(fd);
  fd = platform_open_append("digisum.log");
  EXPECT_TRUE(platform_ends_in_line_end(fd));
  ASSERT_EQ(platform_write(fd, "two", 3), 3);
  EXPECT_FALSE(platform_ends_in_line_end(fd)) << "a log cut inside a line";
  close(fd);
  EXPECT_EQ(read_all("digisum.log"), "one\ntwo");
  fd = platform_open_own("digisum.log", 7);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(platform_absolute_path("digisum.log"), (fs::current_path() / "digisum.log").string());
}

// What the program opens for its own use is a regular file of its kind's size, or refused at once:
// nothing there can make an open or a read wait.
TEST_F(PlatformFiles, OwnFilesAreRegularFilesOfTheirSizeOrRefusedAtOnce) {
  write("small", "12345");
  fs::create_directory("folder");
  // A sparse file far larger than any data file, made in no time.
  fd_truncate_to("sparse", std::int64_t{3} << 30);
  struct own_case {
    const char* path;
    std::int64_t largest;
    int error;  // 0: opens
  };
  std::vector<own_case> cases = {{"small", 5, 0},
                                 {"small", -1, 0},
                                 {"small", 4, platform_too_large},
                                 {"sparse", std::int64_t{1} << 20, platform_too_large},
                                 {"folder", 100, EISDIR},
                                 {"missing", 100, ENOENT}};
#ifndef _WIN32
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  cases.push_back({"fifo", 100, platform_not_regular});  // no writer: a blocking open would wait for one
  cases.push_back({"/dev/zero", -1, platform_not_regular});
  cases.push_back({"/dev/null", -1, platform_not_regular});
  ASSERT_EQ(symlink("small", "link"), 0);
  cases.push_back({"link", 100, 0});  // read through a link
#else
  cases.push_back({"NUL", -1, platform_not_regular});
  cases.push_back({"con.exp", -1, platform_not_regular});
#endif
  for (const own_case& c : cases) {
    errno = 0;
    const int fd = platform_open_own(c.path, c.largest);
    if (c.error == 0) {
      EXPECT_GE(fd, 0) << c.path << ": " << platform_error_text(errno);
      if (fd >= 0) close(fd);
    } else {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_EQ(errno, c.error) << c.path << ": " << platform_error_text(errno);
    }
  }
  EXPECT_STRNE(platform_error_text(platform_not_regular), platform_error_text(platform_too_large));
}

#ifndef _WIN32
// The log is appended to only as the regular file of that name: never through a link (a dangling one
// would create its target), never into a FIFO or a device, and without blocking on either.
TEST_F(PlatformFiles, TheLogIsNeverAppendedThroughALinkOrIntoSomethingElse) {
  write("victim.txt", "notes\n");
  ASSERT_EQ(symlink("victim.txt", "to_file"), 0);
  ASSERT_EQ(symlink("created.txt", "dangling"), 0);
  ASSERT_EQ(symlink("/dev/null", "to_device"), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_directory("folder");
  const struct {
    const char* path;
    int error;
  } cases[] = {{"to_file", platform_a_link},
               {"dangling", platform_a_link},
               {"to_device", platform_a_link},
               {"fifo", platform_not_regular},
               {"folder", EISDIR}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(platform_open_append(c.path), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path << ": " << platform_error_text(errno);
  }
  EXPECT_EQ(read_all("victim.txt"), "notes\n");
  EXPECT_FALSE(fs::exists("created.txt"));
}

// The names of open descriptors, which sumchart writes straight into.
TEST(PlatformNames, DescriptorNamesAreKnownByName) {
  const struct {
    const char* path;
    int fd;
  } cases[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/7", 7}, {"/proc/self/fd/12", 12},
               {"/dev/fd/", -1},   {"/dev/fd/1x", -1}, {"stdout", -1},   {"/dev/null", -1}};
  for (const auto& c : cases) EXPECT_EQ(platform_descriptor_named(c.path), c.fd) << c.path;
}
#endif

// A record whose write failed (here: a pipe without a reader) is dropped from the stream, so that
// nothing of it comes out later, when the descriptor writes again (here: into a file).
TEST_F(PlatformFiles, AFailedWriteLeavesNothingBufferedForLater) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
#else
  std::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(pipe(ends), 0);
#endif
  close(ends[0]);
  std::FILE* stream = fdopen(ends[1], "wb");
  ASSERT_NE(stream, nullptr);
  std::fputs("E: 1 166 205\r\n", stream);
  ASSERT_NE(std::fflush(stream), 0) << "a pipe without a reader takes nothing";
  platform_discard_buffered(stream);
  int file = platform_create_new("later.exp");
  ASSERT_GE(file, 0);
  ASSERT_NE(dup2(file, ends[1]), -1);
  close(file);
  std::clearerr(stream);
  std::fclose(stream);
  EXPECT_EQ(read_all("later.exp"), "") << "the failed record came out later";
}

#ifdef _WIN32
TEST_F(PlatformFiles, DeviceNamesAreNoFilesWhateverTheirEnding) {
  for (const char* name : {"NUL.exp", "con.exp", "COM1.exp", "LPT9.exp", "AUX", "prn.txt"}) {
    platform_entry entry{};
    ASSERT_TRUE(platform_look_at(name, &entry)) << name;
    EXPECT_FALSE(entry.file_or_link) << name;
  }
  platform_entry entry{};
  EXPECT_FALSE(platform_look_at("CON1.exp", &entry)) << "CON1 is an ordinary name";
  EXPECT_FALSE(platform_look_at("COMA.exp", &entry)) << "COMA is an ordinary name";
}
#endif

TEST(PlatformNames, TheFolderAndDriveSeparatorsAreRefusedEverywhere) {
  for (char c : {'/', '\\', ':'}) EXPECT_NE(std::strchr(platform_name_stops(), c), nullptr) << c;
}

TEST(PlatformTime, ConversionsAgreeWithEachOther) {
  for (std::time_t when : {std::time_t{0}, std::time_t{631789623}, std::time_t{1797778800}, std::time_t{4102444799}}) {
    std::tm utc = platform_utc_time(when);
    EXPECT_EQ(platform_from_utc(utc), when);
    std::tm local = platform_local_time(when);
    EXPECT_EQ(platform_from_utc(local) - when, platform_utc_offset(when)) << "the local time is UTC plus the offset";
  }
  std::tm day = platform_utc_time(631789623);  // the registration test's clock: 1990-01-08 09:07:03
  EXPECT_EQ(day.tm_year, 90);
  EXPECT_EQ(day.tm_mon, 0);
  EXPECT_EQ(day.tm_mday, 8);
  EXPECT_EQ(day.tm_wday, 1);
  EXPECT_EQ(day.tm_hour * 3600 + day.tm_min * 60 + day.tm_sec, 9 * 3600 + 7 * 60 + 3);
  std::int64_t now = platform_wall_ms();
  EXPECT_LE(std::abs(now / 1000 - static_cast<std::int64_t>(std::time(nullptr))), 2);
}
}  // namespace
