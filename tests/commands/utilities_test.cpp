// generate_password and write_text_file.
#include <map>

#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789!@#$%^&*";

class UtilitiesTest : public CommandTest {};

// 18 characters from the alphabet, and all 62 equally likely: a chi-square test over many draws.
TEST_F(UtilitiesTest, GeneratedPasswordsAreUniformOverTheAlphabet) {
  constexpr int kDraws = 12000;
  std::map<char, long> counts;
  for (int i = 0; i < kDraws; ++i) {
    std::string password = ok("generate_password").get<std::string>();
    ASSERT_EQ(password.size(), 18u);
    for (char c : password) {
      ASSERT_NE(kAlphabet.find(c), std::string_view::npos) << password;
      ++counts[c];
    }
  }
  const double expected = kDraws * 18.0 / 62.0;
  double chi2 = 0;
  for (char c : kAlphabet) chi2 += (counts[c] - expected) * (counts[c] - expected) / expected;
  // 61 degrees of freedom: 135 is exceeded by chance with probability about 1e-7. Taking bytes modulo 62
  // (the first eight characters a quarter likelier) would give a statistic near 1,400 at this size.
  EXPECT_LT(chi2, 135.0);
}

TEST_F(UtilitiesTest, WriteTextFileCreatesFoldersAndOverwrites) {
  fs::path target = root_ / "a" / "b" / "export.csv";
  EXPECT_EQ(ok("write_text_file", json{{"path", target.string()}, {"content", "名称,密码\r\nx,\"y\"\n"}}),
            json(nullptr));
  auto bytes = read_bytes(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "名称,密码\r\nx,\"y\"\n");
  EXPECT_EQ(mode_bits(target), 0600u);

  ok("write_text_file", json{{"path", target.string()}, {"content", ""}});
  EXPECT_EQ(fs::file_size(target), 0u);

  // An existing file keeps its permissions when overwritten.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ok("write_text_file", json{{"path", target.string()}, {"content", "z"}});
  EXPECT_EQ(mode_bits(target), 0640u);
  EXPECT_EQ(fs::file_size(target), 1u);
}

TEST_F(UtilitiesTest, WriteTextFileFailures) {
  write_bytes(root_ / "file", {1});
  std::string text = err("write_text_file", json{{"path", (root_ / "file" / "sub" / "x.csv").string()}, {"content", "x"}});
  EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
  EXPECT_EQ(err("write_text_file", json{{"path", root_.string()}, {"content", "x"}}), vault::system_error_text(EISDIR));
  EXPECT_EQ(err("write_text_file", json{{"path", ""}, {"content", "x"}}), vault::system_error_text(ENOENT));
  EXPECT_EQ(err("write_text_file", json{{"path", (root_ / "d" / "x/").string()}, {"content", "x"}}),
            vault::system_error_text(EISDIR));
  EXPECT_TRUE(fs::is_directory(root_ / "d"));
  EXPECT_FALSE(fs::exists(root_ / "d" / "x"));

  // A NUL byte must not cut the path short onto another file.
  write_bytes(root_ / "victim", {'o', 'k'});
  EXPECT_EQ(err("write_text_file", json{{"path", (root_ / "victim").string() + std::string(1, '\0') + ".csv"},
                                        {"content", "x"}}),
            vault::system_error_text(EINVAL));
  EXPECT_EQ(read_bytes(root_ / "victim"), (std::vector<std::uint8_t>{'o', 'k'}));
}

}  // namespace
}  // namespace cindrel::commands::testing
