// Paths and character replacement: separator conversion, file name and
// extension, folder part, and their warnings.
#include "text_fixture.h"

namespace zolk::test {
namespace {

using Paths = TextState;

TEST_F(Paths, ConvertSeparators) {
  // Backslashes are unescaped twice, by C++ and then by Lua: four in an expression make one in the
  // path, so the first case is a, two backslashes, b, one backslash, c. Expected texts pass
  // through C++ only, so two there make one. select('#', ...) counts return values: "0" means that
  // nothing came back, which differs from one nil or an empty text. The conversions turn a run of
  // the replaced characters into one separator and drop runs at either end, so a path made only of
  // them leaves nothing.
  const Case cases[] = {
      {"ZOLK.AdjustPath('a\\\\\\\\b\\\\c')", "a/b/c"},
      {"ZOLK.AdjustPath('\\\\\\\\a\\\\b')", "a/b"},
      {"ZOLK.AdjustPath('a\\\\b\\\\')", "a/b"},
      {"ZOLK.AdjustPath('/a//b')", "/a//b"},  // forward slashes pass unchanged
      {"ZOLK.AdjustPath('a\\\\/b')", "a//b"},
      {"ZOLK.AdjustPath('C:\\\\d\\\\e.txt')", "C:/d/e.txt"},
      {"select('#', ZOLK.AdjustPath(''))", "0"},
      {"select('#', ZOLK.AdjustPath('\\\\\\\\'))", "0"},
      {"ZOLK.ReadjustPath('a//b/c/')", "a\\b\\c"},
      {"ZOLK.ReadjustPath('/a')", "a"},
      {"ZOLK.ReadjustPath('a\\\\b')", "a\\b"},
      {"select('#', ZOLK.ReadjustPath('///'))", "0"},
      {"ZOLK.ReplaceCharacter('a--b-', '-', '+')", "a+b"},
      {"ZOLK.ReplaceCharacter('a-b_c', '-_', '')", "abc"},
      {"ZOLK.ReplaceCharacter('a b', ' ', ' and ')", "a and b"},
      {"ZOLK.ReplaceCharacter('abc', '', '+')", "abc"},
      {"select('#', ZOLK.ReplaceCharacter('--', '-', '+'))", "0"},
      {"select('#', ZOLK.ReplaceCharacter('', '-', '+'))", "0"},
      // The characters of `from` stand for themselves, set syntax included.
      {"ZOLK.ReplaceCharacter('a%b.c^d]e[f', '%.^][', '/')", "a/b/c/d/e/f"},
      {"ZOLK.ReplaceCharacter('bad', 'a-c', '_')", "b_d"},
      {"ZOLK.ReplaceCharacter('12321', 2, 'x')", "1x3x1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  // Cases that return nothing are silent too: an empty text is valid input, unlike an absent one.
  EXPECT_TRUE(log().empty());
}

TEST_F(Paths, FileNamesAndExtensions) {
  // The name without extension ends at the last dot of the last path part: 'archive.tar.gz' gives
  // "archive.tar". Without such a dot the result is an empty text and not the whole name, so
  // 'readme' gives "", and the dot in 'x.y/z' does not count because it belongs to the folder. A
  // leading dot does count, which makes 'profile' the extension of '.profile' and leaves its name
  // empty.
  const Case cases[] = {
      {"ZOLK.GetFileName('dir/sub/')", "sub"},
      {"ZOLK.GetFileName('C:\\\\d\\\\e.txt')", "e.txt"},
      {"ZOLK.GetFileName('a\\\\b/c')", "c"},
      {"ZOLK.GetFileName('name')", "name"},
      {"select('#', ZOLK.GetFileName(''))", "0"},
      {"select('#', ZOLK.GetFileName('/'))", "0"},
      {"ZOLK.GetLastFolderName('a/b/c/')", "c"},
      {"ZOLK.GetLastFolderName('a\\\\b\\\\c')", "a\\b\\c"},  // no backslash conversion
      {"select('#', ZOLK.GetLastFolderName('//'))", "0"},
      {"ZOLK.GetFileNameOnly('x/archive.tar.gz')", "archive.tar"},
      {"ZOLK.GetFileNameOnly('readme')", ""},
      {"ZOLK.GetFileNameOnly('.profile')", ""},
      {"ZOLK.GetFileNameOnly('a.')", "a"},
      {"ZOLK.GetFileNameOnly('x.y/z')", ""},
      {"ZOLK.GetFileNameOnly('')", ""},
      {"ZOLK.GetFileNameOnly('dir\\\\Scene.lua')", "Scene"},
      {"ZOLK.GetClassNameFromScriptPath('scripts/MyButton.lua')", "MyButton"},
      {"ZOLK.GetFileExtension('readme')", ""},
      {"ZOLK.GetFileExtension('a.')", ""},
      {"ZOLK.GetFileExtension('A.PNG')", "PNG"},
      {"ZOLK.GetFileExtension('x/archive.tar.gz')", "gz"},
      {"ZOLK.GetFileExtension('.profile')", "profile"},
      {"ZOLK.GetFileExtension('x.y/z')", ""},
      {"select('#', ZOLK.GetFileExtension(''))", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(Paths, FolderPart) {
  // The path is put into slash form first and then cut at its last slash. Only that one slash
  // goes, so 'a//b' keeps "a/", while a slash at the very start is kept as the root "/".
  const Case cases[] = {
      {"ZOLK.GetPath('c.txt')", ""},
      {"ZOLK.GetPath('/c.txt')", "/"},
      {"ZOLK.GetPath('/a/b/c.txt')", "/a/b"},
      {"ZOLK.GetPath('C:\\\\d\\\\e.txt')", "C:/d"},
      {"ZOLK.GetPath('a/b/')", "a/b"},
      {"ZOLK.GetPath('a//b')", "a/"},
      {"ZOLK.GetPath('\\\\c.txt')", ""},  // the leading backslash vanishes in the slash form
      {"ZOLK.GetPath('')", ""},
      {"ZOLK.GetPath('\\\\\\\\')", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(Paths, AbsentPathsWarnWithoutTheCallStack) {
  const char* ops[] = {"GetFileName", "GetFileNameOnly", "GetFileExtension", "GetPath"};
  for (const char* op : ops) {
    EXPECT_EQ(eval(std::string("select('#', ZOLK.") + op + "())"), "0") << op;
    // The whole line is compared, so a call stack after the message would fail here. The read also
    // empties the log for the next name.
    EXPECT_EQ(log(), (std::vector<std::string>{std::string("[warning] ZOLK.") + op + " - path is nil."}));
  }
  EXPECT_EQ(eval("select('#', ZOLK.GetClassNameFromScriptPath(nil))"), "0");
  // The warning names GetFileNameOnly although GetClassNameFromScriptPath was called, so a search
  // of the log for the latter finds nothing.
  EXPECT_EQ(log(), (std::vector<std::string>{"[warning] ZOLK.GetFileNameOnly - path is nil."}));
}

TEST_F(Paths, AbsentPathsWarnWithTheCallStack) {
  const Case cases[] = {
      {"ZOLK.AdjustPath()", "[warning] ZOLK.AdjustPath - path is nil. "},
      {"ZOLK.ReadjustPath(nil)", "[warning] ZOLK.ReadjustPath - path is nil. "},
      {"ZOLK.GetLastFolderName()", "[warning] ZOLK.GetLastFolderName - path is nil. "},
      {"ZOLK.ReplaceCharacter('a', nil, 'b')", "[warning] ZOLK.ReplaceCharacter - (text or from or to) is nil. "},
      {"ZOLK.ReplaceCharacter(nil, 'a', 'b')", "[warning] ZOLK.ReplaceCharacter - (text or from or to) is nil. "},
      {"ZOLK.ReplaceCharacter('a', 'b')", "[warning] ZOLK.ReplaceCharacter - (text or from or to) is nil. "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("select('#', ") + c.expr + ")"), "0") << c.expr;
    auto lines = log();
    // ASSERT and not EXPECT, because lines[0] is read next and an empty log would make that
    // undefined.
    ASSERT_EQ(lines.size(), 1u) << c.expr;
    // The trace has to begin at the calling chunk, with no frame for the ZOLK function before it.
    // Comparing a prefix leaves the deeper frames open.
    std::string expected = std::string(c.expected) + "stack traceback:\n\ttest:1: in main chunk";
    EXPECT_EQ(lines[0].substr(0, expected.size()), expected) << lines[0];
  }
}

TEST_F(Paths, ValuesOfOtherKinds) {
  // Here the first field is a bare function name, not an expression; the loop adds the call and
  // the argument.
  const Case values[] = {
      {"AdjustPath", "[error] ZOLK.AdjustPath - path is not a string. stack traceback:"},
      {"ReadjustPath", "[error] ZOLK.ReadjustPath - path is not a string. stack traceback:"},
      {"GetLastFolderName", "[error] ZOLK.GetLastFolderName - path is not a string. stack traceback:"},
      {"GetFileName", "[error] ZOLK.GetFileName - path is not a string."},
      {"GetFileNameOnly", "[error] ZOLK.GetFileNameOnly - path is not a string."},
      {"GetClassNameFromScriptPath", "[error] ZOLK.GetFileNameOnly - path is not a string."},
      {"GetFileExtension", "[error] ZOLK.GetFileExtension - path is not a string."},
      {"GetPath", "[error] ZOLK.GetPath - path is not a string."},
  };
  // false is an error like the other kinds and not an absent path. The last table raises when it
  // is indexed or turned into text, so a message built from the value would break the call.
  const char* kinds[] = {"{}", "true", "false", "print", "setmetatable({}, { __index = error, __tostring = error })"};
  for (const Case& c : values) {
    for (const char* kind : kinds) {
      EXPECT_EQ(eval(std::string("select('#', ZOLK.") + c.expr + "(" + kind + "))"), "0") << c.expr << kind;
      auto lines = log();
      ASSERT_EQ(lines.size(), 1u) << c.expr;
      EXPECT_EQ(lines[0].substr(0, std::string(c.expected).size()), c.expected);
    }
  }
  // Numbers read as their text.
  EXPECT_EQ(eval("ZOLK.GetFileName(12), ZOLK.GetFileExtension(1.5), ZOLK.AdjustPath(7)"), "12, 5, 7");
  EXPECT_EQ(eval("select('#', ZOLK.ReplaceCharacter('a', {}, 'b'))"), "0");
  auto lines = log();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("[error] ZOLK.ReplaceCharacter - (text or from or to) is not a string. ", 0), 0u);
}

TEST_F(Paths, NulBytesAndHugeTexts) {
  // The comparison is made inside Lua, where a NUL is an ordinary byte, because a C string literal
  // as the expected text would end at it. Code that relied on C string length would cut 'a\0\b' to
  // 'a'.
  EXPECT_EQ(eval("ZOLK.AdjustPath('a\\0\\\\b') == 'a\\0/b', ZOLK.GetFileName('d/x\\0y.t\\0z')  == 'x\\0y.t\\0z'"),
            "true, true");
  EXPECT_EQ(eval("ZOLK.GetFileExtension('d/x\\0y.t\\0z') == 't\\0z', ZOLK.GetFileNameOnly('x\\0.y') == 'x\\0'"),
            "true, true");
  // The deep path is 100000 * 4 + 8 = 400008 bytes. Its folder part drops "/file.txt", nine bytes,
  // which leaves 99999 * 4 + 3 = 399999. The second text is 4194304 bytes without a separator or
  // dot, so it must come back unchanged and has no name before an extension.
  ok(R"(
    local deep = string.rep("dir\\", 100000) .. "file.txt"
    local adjusted = ZOLK.AdjustPath(deep)
    assert(#adjusted == #deep and adjusted:sub(1, 8) == "dir/dir/")
    assert(ZOLK.GetFileName(deep) == "file.txt" and ZOLK.GetFileExtension(deep) == "txt")
    assert(ZOLK.GetPath(deep) == string.rep("dir/", 99999) .. "dir")
    local plain = string.rep("x", 1 << 22)
    assert(ZOLK.AdjustPath(plain) == plain and ZOLK.GetFileNameOnly(plain) == "")
  )");
}

}  // namespace
}  // namespace zolk::test
