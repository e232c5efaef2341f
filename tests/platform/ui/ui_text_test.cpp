// Texts: UTF-8 read into code points, and lines of glyphs from the shipped font laid out in a
// rectangle by alignment and wrapping.
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_font.h"
#include "platform/ui/ui_widgets.h"
#include "support/engine_fixture.h"

using engine::PlacedGlyph;
using engine::Text;
using engine::UiFont;
using engine::UiRect;

namespace {

// Malformed input never stops the decoding. Each byte that cannot be part of a valid sequence
// becomes one U+FFFD and reading goes on with the next byte, so a sequence cut after two bytes
// gives two marks and a four-byte one past the range gives four.
TEST(Utf8Test, DecodesCodePointsAndReplacesWhatIsNotText) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string expected;
  };
  // Some literals are split in two because a hex escape takes every hex digit after it: "\x80b"
  // would be read as one escape, not as a byte and a letter.
  const Case cases[] = {
      {"plain", "Level 12", U"Level 12"},
      {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC" "5", U"\u20AC5"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"cut short at the end", "ok\xE2\x82", U"ok\uFFFD\uFFFD"},
      {"a continuation byte alone", "a\x80" "b", U"a\uFFFDb"},
      {"an overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::DecodeUtf8(c.bytes), c.expected) << c.what;
}

// Holds the font and one text component. Alignment, wrapping and font size stay on the component
// from one LayOut to the next, so a test sets them before the call they matter for.
class UiTextTest : public EngineFixture {
 protected:
  // The font is loaded here and not in a constructor so that the skip works: it returns at once
  // and the test's body does not run, which keeps the null font and text from being used.
  void SetUp() override {
    const std::filesystem::path file = engine::FindUiFont(std::filesystem::path(CUPMATCH_SOURCE_DIR) / "content");
    std::string error;
    font = UiFont::Load(file, error);
    if (font == nullptr) GTEST_SKIP() << "no font to lay out with (fonts-dejavu-core): " << error;
    text = Make("text").AddComponent<Text>();
    text->SetFontSize(48.0f);
  }

  // Changes the string alone and lays it out with the component's current settings. The glyphs
  // come back in the rectangle's own coordinates.
  std::vector<PlacedGlyph> LayOut(const std::string& s, const UiRect& rect) {
    text->SetText(s);
    return engine::LayOutText(*font, *text, rect);
  }

  // The smallest rectangle around all the glyph quads. An empty list leaves the starting values,
  // which gives a size of about -2e9 on both axes.
  static UiRect Bounds(const std::vector<PlacedGlyph>& glyphs) {
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const PlacedGlyph& g : glyphs) {
      lo = glm::min(lo, g.min);
      hi = glm::max(hi, g.max);
    }
    return {lo, hi - lo};
  }

  std::unique_ptr<UiFont> font;
  Text* text = nullptr;
};

TEST_F(UiTextTest, AlignmentPlacesTheTextInItsRectangle) {
  // Centred on the origin, so centred text is expected around 0 on both axes.
  const UiRect rect{{-300, -100}, {600, 200}};
  using A = Text::Align;
  // The distance field's margin (a few pixels) surrounds every glyph, so bounds are loose.
  const float margin = 12.0f;
  for (A h : {A::Start, A::Center, A::End})
    for (A v : {A::Start, A::Center, A::End}) {
      text->SetAlignment(h, v);
      const UiRect ink = Bounds(LayOut("Level 7", rect));
      const std::string at = "alignment " + std::to_string(int(h)) + "," + std::to_string(int(v));
      if (h == A::Start) {
        EXPECT_NEAR(ink.min.x, rect.min.x, margin) << at;
      }
      if (h == A::End) {
        EXPECT_NEAR(ink.Max().x, rect.Max().x, margin) << at;
      }
      if (h == A::Center) {
        EXPECT_NEAR(ink.min.x + ink.size.x / 2, 0.0f, margin) << at;
      }
      // Vertical Start is the edge with the smaller y, the bottom one, since y grows upwards.
      if (v == A::Start) {
        EXPECT_NEAR(ink.min.y, rect.min.y, margin + 12.0f) << at;
      }  // the descent's room
      if (v == A::End) {
        EXPECT_NEAR(ink.Max().y, rect.Max().y, margin + 10.0f) << at;
      }
      if (v == A::Center) {
        EXPECT_NEAR(ink.min.y + ink.size.y / 2, 0.0f, margin) << at;
      }
      // Also catches a layout with no glyphs: its bounds run from 1e9 to -1e9, whose middle is 0,
      // so the centre checks alone would pass.
      EXPECT_GT(ink.size.x, 100.0f) << at;
    }
}

TEST_F(UiTextTest, WrappingBreaksBetweenWordsToKeepWithinTheWidth) {
  const UiRect narrow{{0, 0}, {300, 600}};
  const std::string sentence = "Bat the balls away from your body and into the cups";
  text->SetWrap(false);
  const std::vector<PlacedGlyph> oneLine = LayOut(sentence, narrow);
  EXPECT_GT(Bounds(oneLine).size.x, 600.0f) << "without wrapping it runs past the rectangle";

  text->SetWrap(true);
  const std::vector<PlacedGlyph> wrapped = LayOut(sentence, narrow);
  // Spaces yield no glyph, so it makes no difference to the count which of them a line break
  // swallows. A lost or doubled letter would show.
  EXPECT_EQ(wrapped.size(), oneLine.size()) << "every glyph but the spaces, on whichever line";
  const UiRect ink = Bounds(wrapped);
  // The slack of 12 is for the margin around the glyphs, not for words running over.
  EXPECT_LE(ink.size.x, narrow.size.x + 12.0f);
  EXPECT_GT(ink.size.y, 3 * 48.0f) << "several lines";

  // A word longer than the line stands alone on it; a line feed always breaks.
  const std::vector<PlacedGlyph> longWord = LayOut("a Supercalifragilistic b", {{0, 0}, {100, 600}});
  // Counts lines by the glyphs' lower edges. A jump of more than 20 starts a new row, which is
  // less than a line at size 48 but more than letters on one line differ by. "a", the long word
  // and "b" make three.
  std::vector<float> rows;
  for (const PlacedGlyph& g : longWord)
    if (rows.empty() || std::abs(rows.back() - g.min.y) > 20.0f) rows.push_back(g.min.y);
  EXPECT_EQ(rows.size(), 3u);
  // With wrapping off, the line feed is the one thing left that can break the text.
  text->SetWrap(false);
  const UiRect twoLines = Bounds(LayOut("one\ntwo", narrow));
  const UiRect oneLineInk = Bounds(LayOut("one", narrow));
  EXPECT_GT(twoLines.size.y, oneLineInk.size.y + 40.0f);
}

// The atlas version rises when a glyph is added, so an unchanged version shows that a second
// layout reused what was there.
TEST_F(UiTextTest, GlyphsAreBakedOnceIntoTheSharedAtlas) {
  const UiRect rect{{0, 0}, {800, 200}};
  const std::vector<PlacedGlyph> first = LayOut("Settings \u00D7", rect);
  // Taken after the first layout, which may bake glyphs, and before the second, which must not.
  const auto version = font->Atlas().version;
  const std::vector<PlacedGlyph> again = LayOut("Settings \u00D7", rect);
  EXPECT_EQ(font->Atlas().version, version) << "nothing new to bake";
  ASSERT_EQ(first.size(), again.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].uvMin, again[i].uvMin);
  // The same letter twice in one text uses one place in the atlas.
  EXPECT_EQ(first[2].codepoint, U't');
  // Indexes 2 and 3 are the two letters t of "Settings", after S and e.
  EXPECT_EQ(first[3].codepoint, U't');
  EXPECT_EQ(first[2].uvMin, first[3].uvMin);
  EXPECT_EQ(first.back().codepoint, U'\u00D7') << "a character past ASCII is drawn";
  // This letter is in none of the strings above, so it has to be baked now and the version has to
  // move.
  LayOut("\u00E9", rect);
  EXPECT_GT(font->Atlas().version, version);
  // Twice the size, twice the width.
  const float width = Bounds(LayOut("Settings", rect)).size.x;
  // The size is read at the next layout, so the width at 48 had to be measured before this line.
  text->SetFontSize(96.0f);
  EXPECT_NEAR(Bounds(LayOut("Settings", rect)).size.x, 2 * width, 0.1f * width);
}

// Both ways of loading report failure by returning null and filling in the error, without
// throwing.
TEST(UiFontTest, AFileThatIsNoFontIsReportedWithItsName) {
  std::string error;
  EXPECT_EQ(UiFont::Load("/nonexistent/font.ttf", error), nullptr);
  EXPECT_THAT(error, ::testing::HasSubstr("/nonexistent/font.ttf"));
  // Emptied so that the second check cannot be met by text left from the first failure.
  error.clear();
  // Thirteen bytes, one more than the twelve of a TrueType header, so the data is refused for what
  // it says and not just for being too short.
  EXPECT_EQ(UiFont::FromBytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!', '!'}, error), nullptr);
  EXPECT_THAT(error, ::testing::HasSubstr("not a TrueType font"));
}

}  // namespace
