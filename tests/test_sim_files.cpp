// Files confined to the sandbox root, and the digests.
#include <unistd.h>

#include "sim_fixture.h"

namespace zolk::test {
namespace {

using SimFiles = Sim;

// Lua calls run through eval, which returns their results as text joined by ", ", and each case
// compares that text with what is expected. The file cases also look at the real directory under
// root_ through read_file and exists, or prepare it with write_file and symlink. Steps inside a
// case build on the files left by the steps before them, so their order matters. The digest case
// needs no files and walks a table of inputs with known answers.
TEST_F(SimFiles, ReadsWritesCopiesAndDeletesBeneathTheRoot) {
  EXPECT_EQ(eval("ZOLKGLUE.WriteTextFile('save/slot1.txt', 'one')"), "true");
  EXPECT_EQ(read_file("save/slot1.txt"), "one");
  // Four backslashes in C++ become two in the Lua source and one in the string, so this names the
  // same file with the other separator. The third argument true appends: "one" plus " two".
  EXPECT_EQ(eval("ZOLKGLUE.WriteTextFile('save\\\\slot1.txt', ' two', true)"), "true");
  EXPECT_EQ(eval("ZOLKGLUE.ReadTextFile('./save/slot1.txt')"), "one two");
  // "one two" is 7 bytes; a missing file has size -1.
  EXPECT_EQ(eval("ZOLKGLUE.GetFileSize('save/slot1.txt'), ZOLKGLUE.GetDownloadingSize('nope.txt')"), "7, -1");
  // With true as third argument the copy fails when the target exists, hence true, then false;
  // with false it overwrites. The backup folder does not exist before the first copy.
  EXPECT_EQ(eval("ZOLKGLUE.CopyFile('save/slot1.txt', 'backup/slot1.txt', true)"), "true");
  EXPECT_EQ(eval("ZOLKGLUE.CopyFile('save/slot1.txt', 'backup/slot1.txt', true)"), "false");
  EXPECT_EQ(eval("ZOLKGLUE.CopyFile('save/slot1.txt', 'backup/slot1.txt', false)"), "true");
  EXPECT_EQ(eval("ZOLKGLUE.DeleteFile('save/slot1.txt'), ZOLKGLUE.DeleteFile('save/slot1.txt')"), "true, false");
  EXPECT_EQ(eval("ZOLKGLUE.ReadTextFile('save/slot1.txt')"), "");
  EXPECT_EQ(eval("ZOLKGLUE.RemoveFolder('backup'), ZOLKGLUE.RemoveFolder('backup')"), "true, false");
  EXPECT_FALSE(exists("backup"));
  // '.' is the root itself, which must survive; the save folder, left without files by the
  // deletion above, is still there.
  EXPECT_EQ(eval("ZOLKGLUE.RemoveFolder(''), ZOLKGLUE.RemoveFolder('.')"), "false, false");
  EXPECT_TRUE(exists("save"));
}

TEST_F(SimFiles, ListsFoldersSortedBytewiseWithWildcards) {
  for (const char* f : {"pics/b.png", "pics/a.png", "pics/B.jpg", "pics/a10.png", "pics/sub/x.png"}) write_file(f, "x");
  // Byte order puts 'B' (0x42) before 'a' (0x61), and "a.png" before "a10.png" because '.' (0x2E)
  // is below '1' (0x31). A subfolder appears by name, without its contents.
  EXPECT_EQ(eval("ZOLKGLUE.GetFiles('pics', 0)"), "B.jpg, a.png, a10.png, b.png, sub");
  EXPECT_EQ(eval("ZOLKGLUE.GetFiles('pics/*.png')"), "a.png, a10.png, b.png");
  // Each ? takes exactly one character, so a10.png matches and a.png does not.
  EXPECT_EQ(eval("ZOLKGLUE.GetFiles('pics/a??.png')"), "a10.png");
  // select('#', ...) counts results, so 0 means nothing came back, not even a nil.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetFiles('pics/*.gif'))"), "0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetFiles('missing'))"), "0");
}

TEST_F(SimFiles, RefusesPathsThatLeaveTheRoot) {
  write_file("inside.txt", "in");
  ASSERT_EQ(symlink("/etc", (root_ + "/etc").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hostname", (root_ + "/host").c_str()), 0);
  // The link target is relative to the root, so up/etc/passwd starts two levels above it.
  ASSERT_EQ(symlink("../..", (root_ + "/up").c_str()), 0);
  ASSERT_EQ(symlink("inside.txt", (root_ + "/alias.txt").c_str()), 0);
  const char* refused[] = {"../x.txt",      "a/../../x.txt", "/etc/passwd", "\\etc\\passwd", "C:\\boot.ini",
                           "c:x.txt",       "etc/passwd",    "host",        "up/etc/passwd", "..\\x.txt",
                           "a/..\\..\\x"};
  for (const char* p : refused) {
    // Long brackets keep backslashes literal; in a quoted Lua string the \x of "..\x.txt" would be
    // read as an escape.
    for (const std::string& c : {std::string("ZOLKGLUE.ReadTextFile([[") + p + "]])",
                                 std::string("ZOLKGLUE.WriteTextFile([[") + p + "]], 'x')",
                                 std::string("ZOLKGLUE.GetFileSize([[") + p + "]])"}) {
      std::string got = eval(c);
      EXPECT_TRUE(got == "" || got == "false" || got == "-1") << c << " -> " << got;
      // A path that merely does not exist could give the same answers, so the traced status is
      // what proves the refusal.
      EXPECT_NE(engine().trace().back().find("\"status\":\"sandbox\""), std::string::npos) << c;
    }
  }
  EXPECT_EQ(eval("ZOLKGLUE.ReadTextFile('alias.txt')"), "in");  // a link that stays inside is fine
  // Lua turns \0 into a NUL byte, at which a C path would end after "a".
  EXPECT_EQ(eval("select('#', ZOLKGLUE.ReadTextFile('a\\0b'))"), "0");
  auto lines = log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[SIM] ReadTextFile refused the path \"../x.txt\": it leaves the sandbox");
}

TEST_F(SimFiles, NamesPathsRelativeToTheRoot) {
  EXPECT_EQ(eval("ZOLKGLUE.GetLocalPath('a\\\\b/./c.txt')"), "a/b/c.txt");
  EXPECT_EQ(eval("ZOLKGLUE.GetUserDataPath('prefs.lua')"), "userdata/prefs.lua");
  EXPECT_EQ(eval("ZOLKGLUE.GetSpecificFolder(3, 'cache')"), "folders/3/cache");
  EXPECT_TRUE(exists("folders/3"));
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetSpecificFolder('../x', 'a'))"), "0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetUserDataPath('../../x'))"), "0");
}

TEST_F(SimFiles, DigestsMatchTheStandardVectors) {
  struct Case {
    // Lua source pasted into the call, quotes included, which lets string.rep build the long
    // inputs.
    const char* input;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"''", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"'a'", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"'abc'", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"'message digest'", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"'abcdefghijklmnopqrstuvwxyz'", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
      {"'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'", "d174ab98d277d9f5a5611c2c9f419d9f",
       "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
      {"string.rep('1234567890', 8)", "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {"'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq'", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"string.rep('a', 1000000)", "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("ZOLKGLUE.MD5Encode(") + c.input + ")"), c.md5) << c.input;
    // A second argument of 1 selects SHA-1 instead of MD5.
    EXPECT_EQ(eval(std::string("ZOLKGLUE.MD5Encode(") + c.input + ", 1)"), c.sha1) << c.input;
  }
  // A number is hashed as its text; a table gives no result.
  EXPECT_EQ(eval("ZOLKGLUE.MD5Encode(12)"), eval("ZOLKGLUE.MD5Encode('12')"));
  EXPECT_EQ(eval("select('#', ZOLKGLUE.MD5Encode({}))"), "0");
}

}  // namespace
}  // namespace zolk::test
