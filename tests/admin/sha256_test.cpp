// SHA-256 against the test vectors of FIPS 180-4's examples, across block boundaries, and of a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "admin/sha256.h"

namespace {
// Compares the digests of fixed messages with published values, then the digest of a file with
// that of the same bytes in memory. The second test therefore relies on the first.
TEST(Sha256, StandardVectors) {
  // The lengths matter: 56 bytes plus 9 of padding and length need a second block, 112 plus 9 fit
  // into two, and 1000000 is exactly 15625 blocks of 64, so the padding fills a block alone.
  struct Case {
    std::string message, digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 448 bits: the padding takes a block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, FileAsItsBytesAndAMissingOne) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("sha256_test_" + std::to_string(getpid()));
  std::string bytes(70000, '\0');
  // 31 is odd, so every byte value occurs, including zero, line ends and 1Ah; stopping at or
  // converting one of them would change the digest.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::string hex;
  EXPECT_TRUE(sha256_file_hex(path.string().c_str(), 1 << 20, &hex));
  EXPECT_EQ(hex, sha256_hex(bytes)) << "read in pieces, the same as whole";
  std::filesystem::remove(path);
  EXPECT_FALSE(sha256_file_hex(path.string().c_str(), 1 << 20, &hex));
}
}  // namespace
