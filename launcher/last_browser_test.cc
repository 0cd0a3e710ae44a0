/*
 * Pins down where the launcher looks for the "Last Browser" file and how its bytes become a path.
 * The location test works on path text alone, and the decoder test on bytes in memory. The
 * fixture's tests write a real file first, so they also cover the size limit and failed reads.
 * Test inputs pass through one encoder that writes the low byte first, while a few cases add or
 * supply raw bytes to reach what whole units cannot express.
 */
#include "launcher/last_browser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "base/files/file_path.h"
#include "base/files/temporary_folder_for_test.h"
#include "base/text/trim.h"
#include "gtest/gtest.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(LastBrowserFilePathTest, LooksThreeLevelsUpAndStopsAtTheRoot) {
  struct Case {
    std::u16string_view launcher_directory;
    std::u16string_view expected;
  } const cases[] = {
      {u"C:\\A\\B\\C\\D", u"C:\\A\\Last Browser"},
      {u"C:\\A\\B\\C", u"C:\\Last Browser"},
      {u"C:\\A\\B", u"C:\\Last Browser"},
      {u"C:\\", u"C:\\Last Browser"},
      {u"C:/A/B/C/D", u"C:/A\\Last Browser"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastBrowserFilePath(base::FilePath(c.launcher_directory)).value(),
              c.expected)
        << base::FilePath(c.launcher_directory).AsUtf8();
  }
}

// Returns the UTF-16LE bytes of `text`.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  // Low byte first: U+3A43 becomes 43 3A, the bytes of the text "C:".
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

class ReadLastBrowserTest : public testing::Test {
 protected:
  base::FilePath WriteFile(const std::string& bytes) {
    const fs::path path = folder_.path() / "Last Browser";
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Opening it truncates, which lets a loop of cases reuse one file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    return base::FilePath(path.u16string());
  }

  const base::TemporaryFolder folder_{"last_browser_test_"};
};

// Trimming comes before the cut at NUL: in "ab " followed by NUL, the NUL is the last unit and
// shields the blank, so the blank survives. The size limit counts raw bytes before an odd one is
// dropped, so 260 units plus one byte, 521, give nothing rather than 260 units.
TEST_F(ReadLastBrowserTest, DecodesTrimsAndCuts) {
  const std::u16string path = u"C:\\B\\orvex.exe";
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  } const cases[] = {
      {"line feed", Utf16LeBytes(path + u"\n"), path},
      {"blanks and line feeds around",
       Utf16LeBytes(u" \n " + path + u"  \n\n "), path},
      {"carriage return kept", Utf16LeBytes(path + u"\r\n"), path + u"\r"},
      {"tab kept", Utf16LeBytes(u"\t" + path), u"\t" + path},
      {"byte-order mark kept", "\xFF\xFE" + Utf16LeBytes(path),
       u"\uFEFF" + path},
      {"inner blanks kept", Utf16LeBytes(u"C:\\My Apps\\b.exe"),
       u"C:\\My Apps\\b.exe"},
      {"exactly 520 bytes", Utf16LeBytes(std::u16string(260, u'x')),
       std::u16string(260, u'x')},
      {"odd last byte dropped", Utf16LeBytes(u"abc") + "d", u"abc"},
      {"NUL ends the path",
       Utf16LeBytes(path + std::u16string(1, u'\0') + u"x"), path},
      {"NUL after trimmed blanks",
       Utf16LeBytes(u"ab " + std::u16string(1, u'\0')), u"ab "},
      {"single-byte text", "C:\\x", u"\u3A43\u785C"},
      {"surrogates unchecked", Utf16LeBytes(u"a\xD800"), u"a\xD800"},
      {"521 bytes", Utf16LeBytes(std::u16string(260, u'x')) + "x", u""},
      {"empty", "", u""},
      {"only blanks and line feeds", Utf16LeBytes(u" \n \n  "), u""},
      {"one byte", "x", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLastBrowser(WriteFile(c.bytes)).value(), c.expected)
        << c.name;
  }
}

// Of the wide white-space set, only blanks and line feeds are trimmed from
// the file's text, at either end; every other member stays where it is, so
// that the path names the file with it. The decoder sees only its bytes.
TEST(DecodeLastBrowserTest, EveryWhiteSpaceUnitAtEitherEnd) {
  const std::u16string path = u"C:\\B\\orvex.exe";
  for (const char16_t w : base::kWideWhitespace) {
    // Traced as a number, since white space would not show in a failure message.
    SCOPED_TRACE(static_cast<int>(w));
    const std::u16string b(1, w);
    const bool trimmed = w == u' ' || w == u'\n';
    EXPECT_EQ(DecodeLastBrowser(Utf16LeBytes(b + path)).value(),
              trimmed ? path : b + path);
    EXPECT_EQ(DecodeLastBrowser(Utf16LeBytes(path + b)).value(),
              trimmed ? path : path + b);
    // With nothing but the unit itself, both trims meet in the middle and must stop at an empty
    // text.
    EXPECT_EQ(DecodeLastBrowser(Utf16LeBytes(b + b)).value(),
              trimmed ? u"" : b + b);
  }
  // A view cut from longer bytes, and an exact-size block.
  const std::string bytes = Utf16LeBytes(u"ab \n");
  // Three bytes hold one whole unit and half of the next; a decoder that read past the view would
  // return "ab".
  EXPECT_EQ(DecodeLastBrowser(std::string_view(bytes).substr(0, 3)).value(),
            u"a");
  const std::string blanks = Utf16LeBytes(u"  ");
  // The heap block ends right after the last blank with no terminator, so a memory checker can
  // notice any read beyond it.
  auto exact = std::make_unique_for_overwrite<char[]>(blanks.size());
  std::copy(blanks.begin(), blanks.end(), exact.get());
  EXPECT_EQ(DecodeLastBrowser(std::string_view(exact.get(), blanks.size())),
            base::FilePath());
}

TEST_F(ReadLastBrowserTest, UnreadableFilesGiveAnEmptyPath) {
  const base::FilePath file = WriteFile(Utf16LeBytes(u"C:\\B\\orvex.exe"));
  const base::FilePath directory(folder_.path().u16string());
  EXPECT_TRUE(ReadLastBrowser(directory.Append(u"missing")).empty());
  EXPECT_TRUE(ReadLastBrowser(directory).empty());
  // The same file reached through a parent reference is refused.
  const base::FilePath through_parent =
      directory.Append(u"sub").Append(u"..").Append(u"Last Browser");
  // The folder has to exist, or the path could fail for being missing instead of for its parent
  // reference.
  fs::create_directories(folder_.path() / "sub");
  // The control: the file itself reads well, so the empty result below comes from the way it is
  // reached.
  EXPECT_FALSE(ReadLastBrowser(file).empty());
  EXPECT_TRUE(ReadLastBrowser(through_parent).empty());
}

}  // namespace
}  // namespace launcher
