// Label: the token layout (words, spaces, newline and wrap markers), the minimum size, the
// visible characters and their percent, and the drawing read back as glyphs of the 8 x 16
// bitmap font (advance 8, baseline 12, line spacing 0 unless a case sets it).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/translation.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/label.h"
#include "scene/resources/dynamic_font.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

std::string tokens_of(const Label *p_label) {
	std::string out;
	for (const Label::LayoutToken *t = p_label->get_layout(); t; t = t->next) {
		out += out.empty() ? "" : " ";
		if (t->start == Label::LayoutToken::LINE_BREAK_NEWLINE) {
			out += "NL";
		} else if (t->start == Label::LayoutToken::LINE_BREAK_WRAP) {
			out += "WRAP";
		} else {
			out += std::to_string(t->start) + "," + std::to_string(t->length) + "," + std::to_string(t->width) + "," +
					std::to_string(t->spaces);
		}
	}
	return out;
}

class LabelTest : public WidgetFixture {
protected:
	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		// The live font list is the executable's, set up with the dynamic font tests.
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
	}
	Label *label(const char *p_text, const Rect2 &p_rect = Rect2(0, 0, 100, 50)) {
		Label *l = add<Label>(p_rect, "label");
		l->set_text(String::utf8(p_text));
		return l;
	}
	std::vector<Vector2> pens() const {
		std::vector<Vector2> out;
		for (const DrawnGlyph &g : log->glyphs) {
			out.push_back(g.pen);
		}
		return out;
	}
};

} // namespace

TEST_F(LabelTest, TokenTable) {
	const struct {
		const char *text;
		bool autowrap;
		float width;
		const char *tokens;
		int lines;
		int characters;
	} cases[] = {
		{ "", false, 100, "", 1, 0 },
		{ "a b", false, 100, "0,1,8,0 2,1,8,1", 1, 2 },
		{ "a\nb", false, 100, "0,1,8,0 NL 2,1,8,0", 2, 2 },
		// Trailing spaces before a newline become a spaces-only token.
		{ "a  \n", false, 100, "0,1,8,0 0,0,0,2 NL", 2, 1 },
		// A tab ends a word and counts as a character.
		{ "a\tb", false, 100, "0,1,8,0 2,1,8,0", 1, 3 },
		// "aa bb" is exactly 40 wide: bb moves to the next line, without its space.
		{ "aa bb", true, 40, "0,2,16,0 WRAP 3,2,16,0", 2, 4 },
		// A single word of exactly the width closes with a wrap and an empty last line.
		{ "aaaaa", true, 40, "0,5,40,0 WRAP", 2, 5 },
		// A word wider than the line is cut where it becomes wider.
		{ "abcdefg", true, 24, "0,3,24,0 WRAP 3,3,24,0 WRAP 6,1,8,0", 3, 7 },
		// Spaces opening a wrapped line are dropped.
		{ "aaa   b", true, 24, "0,3,24,0 WRAP 6,1,8,0", 2, 4 },
		// Ideographs break between any two characters.
		{ "\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x82\xe4\xb8\x83", true, 20, "0,2,16,0 WRAP 2,2,16,0", 2, 4 },
	};
	for (const auto &c : cases) {
		Label *l = label(c.text, Rect2(0, 0, c.width, 50));
		l->set_autowrap(c.autowrap);
		EXPECT_EQ(l->get_line_count(), c.lines) << c.text;
		EXPECT_EQ(tokens_of(l), c.tokens) << c.text;
		EXPECT_EQ(l->get_total_character_count(), c.characters) << c.text;
		root->remove_child(l);
		free_object(l);
	}
}

TEST_F(LabelTest, EmptyTextIsOneLineOfFontHeightAndDrawsOnlyTheStyleBox) {
	Label *l = label("");
	EXPECT_EQ(l->get_minimum_size(), Size2(0, 16));
	EXPECT_EQ(l->get_layout(), nullptr);
	draw();
	EXPECT_TRUE(log->glyphs.empty());
	EXPECT_EQ(log->with("distance_field"), std::vector<std::string>{ "distance_field false" });
}

TEST_F(LabelTest, MinimumSizeFollowsWrapClipAndTheStyleBox) {
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 2);
	style->set_default_margin(MARGIN_RIGHT, 3);
	style->set_default_margin(MARGIN_TOP, 4);
	style->set_default_margin(MARGIN_BOTTOM, 5);
	Label *l = label("ab\nabc", Rect2(0, 0, 100, 50));
	l->add_stylebox_override("normal", style);
	l->add_constant_override("line_spacing", 3);
	// Two lines: 16 + 3 + 16.
	const struct {
		bool autowrap;
		bool clip;
		Size2 minimum;
	} cases[] = {
		{ false, false, Size2(24 + 5, 35 + 9) },
		{ false, true, Size2(1 + 5, 35 + 9) },
		{ true, false, Size2(1 + 5, 35 + 9) },
		{ true, true, Size2(1 + 5, 1 + 9) },
	};
	for (const auto &c : cases) {
		l->set_autowrap(c.autowrap);
		l->set_clip_text(c.clip);
		EXPECT_EQ(l->get_minimum_size(), c.minimum) << c.autowrap << c.clip;
	}
	// A line cap shortens the text height.
	l->set_autowrap(false);
	l->set_clip_text(false);
	l->set_max_lines_visible(1);
	l->set_uppercase(true); // Marks the layout dirty.
	EXPECT_EQ(l->get_minimum_size(), Size2(24 + 5, 16 + 9));
}

TEST_F(LabelTest, LineCountsInAndOutOfTheTree) {
	Label *outside = make_node<Label>("outside");
	outside->set_text("a\nb\nc");
	EXPECT_EQ(outside->get_line_count(), 1);
	free_object(outside);

	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_TOP, 4);
	style->set_default_margin(MARGIN_BOTTOM, 5);
	Label *l = label("a\nb\nc", Rect2(0, 0, 100, 40));
	// Wrapped and clipped, the label keeps a height below its text's.
	l->set_autowrap(true);
	l->set_clip_text(true);
	l->add_stylebox_override("normal", style);
	EXPECT_EQ(l->get_line_count(), 3);
	EXPECT_EQ(l->get_size(), Size2(100, 40));
	// The count subtracts the style box: (40 - 9) / 16; drawing does not: 40 / 16.
	EXPECT_EQ(l->get_visible_line_count(), 1);
	draw();
	EXPECT_EQ(log->glyph_text(), "ab");
	l->set_max_lines_visible(0);
	EXPECT_EQ(l->get_visible_line_count(), 0);
	// With no line visible one line is still drawn.
	draw();
	EXPECT_EQ(log->glyph_text(), "a");
}

TEST_F(LabelTest, VisibleCharactersAndPercentDeriveEachOther) {
	Label *l = label("abcdefghij");
	l->set_visible_characters(3);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 0.3f);
	draw();
	EXPECT_EQ(log->glyph_text(), "abc");

	for (float percent : { 1.0f, -0.5f }) {
		l->set_percent_visible(percent);
		EXPECT_EQ(l->get_visible_characters(), -1) << percent;
		EXPECT_EQ(l->get_percent_visible(), 1.0f) << percent;
	}
	draw();
	EXPECT_EQ(log->glyph_text(), "abcdefghij");

	l->set_percent_visible(0.5f);
	EXPECT_EQ(l->get_visible_characters(), 5);
	l->set_text("1234567");
	EXPECT_EQ(l->get_visible_characters(), 3);
	draw();
	EXPECT_EQ(log->glyph_text(), "123");
}

TEST_F(LabelTest, SkippedLinesCountNoCharacters) {
	Label *l = label("abc\ndef");
	l->set_lines_skipped(1);
	l->set_visible_characters(2);
	draw();
	EXPECT_EQ(log->glyph_text(), "de");
	EXPECT_EQ(pens(), (std::vector<Vector2>{ Vector2(0, 12), Vector2(8, 12) }));
}

TEST_F(LabelTest, FillStretchesOnlyWrappedLinesOncePerGap) {
	// Width 48: "aa bb" ends by wrapping, "cc" by a newline, "d  e" is the last line.
	Label *l = label("aa bb cc\nd  e", Rect2(0, 0, 48, 50));
	l->set_autowrap(true);
	l->set_align(Label::ALIGN_FILL);
	draw();
	ASSERT_EQ(log->glyph_text(), "aabbccde");
	// The one gap of the first line gets the free width (48 - 40) once.
	EXPECT_EQ(pens(), (std::vector<Vector2>{ Vector2(0, 12), Vector2(8, 12), Vector2(32, 12), Vector2(40, 12), Vector2(0, 28),
							   Vector2(8, 28), Vector2(0, 44), Vector2(24, 44) }));
	l->set_align(Label::ALIGN_LEFT);
	draw();
	EXPECT_EQ(pens()[2], Vector2(24, 12));
}

TEST_F(LabelTest, AlignmentsPlaceTheLines) {
	Label *l = label("ab", Rect2(0, 0, 40, 40));
	const struct {
		Label::Align align;
		Label::VAlign valign;
		Vector2 first;
	} cases[] = {
		{ Label::ALIGN_LEFT, Label::VALIGN_TOP, Vector2(0, 12) },
		{ Label::ALIGN_CENTER, Label::VALIGN_CENTER, Vector2(12, 24) },
		{ Label::ALIGN_RIGHT, Label::VALIGN_BOTTOM, Vector2(24, 36) },
	};
	for (const auto &c : cases) {
		l->set_align(c.align);
		l->set_valign(c.valign);
		draw();
		ASSERT_EQ(log->glyphs.size(), 2u);
		EXPECT_EQ(log->glyphs[0].pen, c.first) << int(c.align);
	}
	// Fill spreads the lines: (40 - 32) over one step.
	l->set_text("a\nb");
	l->set_align(Label::ALIGN_LEFT);
	l->set_valign(Label::VALIGN_FILL);
	draw();
	EXPECT_EQ(pens(), (std::vector<Vector2>{ Vector2(0, 12), Vector2(0, 36) }));
}

TEST_F(LabelTest, ShadowPassPrecedesTheFillAndUppercaseShows) {
	Label *l = label("ab");
	l->set_uppercase(true);
	l->add_color_override("font_color_shadow", Color(0, 0, 0, 0.5f));
	draw();
	EXPECT_EQ(log->glyph_text(), "ABAB");
	EXPECT_EQ(pens(), (std::vector<Vector2>{ Vector2(1, 13), Vector2(9, 13), Vector2(0, 12), Vector2(8, 12) }));
	EXPECT_EQ(log->glyphs[0].color, Color(0, 0, 0, 0.5f));
	EXPECT_EQ(log->glyphs[2].color, Color(1, 1, 1, 1));

	// As an outline, the shadow is drawn four times around the pen.
	l->add_constant_override("shadow_as_outline", 1);
	draw();
	EXPECT_EQ(log->glyph_text(), "AAAABBBBAB");
	EXPECT_EQ(pens()[1], Vector2(-1, 13));
	EXPECT_EQ(pens()[2], Vector2(1, 11));
	EXPECT_EQ(pens()[3], Vector2(-1, 11));
}

TEST_F(LabelTest, RefusedSettingsReportAndKeepTheOldValue) {
	Label *l = label("ab");
	l->set_lines_skipped(2);
	l->set_align(Label::ALIGN_RIGHT);
	ReportCapture capture;
	l->set_lines_skipped(-1);
	l->set_align(Label::Align(4));
	l->set_valign(Label::VAlign(-1));
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_lines < 0\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Index (int)p_align = 4 is out of bounds (4 = 4).");
	EXPECT_EQ(capture.reports[2].condition, "Index (int)p_align = -1 is out of bounds (4 = 4).");
	EXPECT_EQ(l->get_lines_skipped(), 2);
	EXPECT_EQ(l->get_align(), Label::ALIGN_RIGHT);
	EXPECT_EQ(l->get_valign(), Label::VALIGN_TOP);

	// The defaults a new label has.
	Label fresh;
	EXPECT_EQ(fresh.get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
	EXPECT_EQ(fresh.get_v_size_flags(), int(Control::SIZE_SHRINK_CENTER));
	EXPECT_EQ(fresh.get_visible_characters(), -1);
}

TEST_F(LabelTest, ALineHeightOfZeroCountsAsOne) {
	Label *l = label("a\nb", Rect2(0, 0, 100, 40));
	l->add_constant_override("line_spacing", -16);
	EXPECT_EQ(l->get_line_count(), 2);
	EXPECT_EQ(l->get_visible_line_count(), 2);
	draw();
	EXPECT_EQ(log->glyph_text(), "ab");
	EXPECT_EQ(pens(), (std::vector<Vector2>{ Vector2(0, 12), Vector2(0, 13) }));
}

TEST_F(LabelTest, HugeAndNonFiniteSizesLayOutWithoutOverflow) {
	Label *l = label("aa bb cc");
	l->set_autowrap(true);
	for (float width : { 1e30f, -1e30f, std::nanf("") }) {
		l->set_custom_minimum_size(Size2(0, 0));
		l->set_size(Size2(width, width));
		l->set_uppercase(false);
		EXPECT_GE(l->get_line_count(), 1) << width;
		draw();
	}
	// A fill step saturated by a huge height, and a spacing whose sum over the lines
	// passes the int range, keep the lines in order and the minimum size positive.
	Label *fill = label("a\nb\nc", Rect2(0, 0, 100, 1e30f));
	fill->set_valign(Label::VALIGN_FILL);
	draw();
	ASSERT_EQ(log->glyph_text(), "abc");
	EXPECT_LT(pens()[0].y, pens()[1].y);
	EXPECT_LT(pens()[1].y, pens()[2].y);
	fill->add_constant_override("line_spacing", 1 << 30);
	EXPECT_GT(fill->get_minimum_size().height, 2e9f);
}

namespace {

// Records what the drawer asks of the font.
class RecordingFont : public Font {
	ZARVO_CLASS(RecordingFont, Font);

public:
	bool outline = false;
	mutable std::vector<std::string> draws;

	float get_height() const override { return 10; }
	float get_ascent() const override { return 8; }
	float get_descent() const override { return 2; }
	Size2 get_char_size(CharType, CharType) const override { return Size2(5, 10); }
	bool is_distance_field_hint() const override { return false; }
	bool has_outline() const override { return outline; }
	float draw_char(RID, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate, bool p_outline) const override {
		draws.push_back(std::string(1, char(p_char)) + std::string(1, char(p_next ? p_next : '0')) + " " +
				std::to_string(int(p_pos.x)) + (p_outline ? " outline " : " fill ") + std::to_string(int(p_modulate.r * 10)));
		return p_outline ? 7 : 5;
	}
};

class GlyphBatchDrawerTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { RecordingFont::register_class_entry(); }
};

} // namespace

TEST_F(GlyphBatchDrawerTest, OutlinesAtOnceFillsAtTheEndInOrder) {
	for (bool outline : { false, true }) {
		Ref<RecordingFont> font;
		font.create_new();
		font->outline = outline;
		const Ref<Font> as_font = font;
		{
			GlyphBatchDrawer drawer(as_font, Color(0.3f, 0, 0, 1));
			EXPECT_EQ(drawer.draw_char(RID(), Point2(1, 0), 'a', 'b', Color(0.5f, 0, 0, 1)), outline ? 7.0f : 5.0f);
			drawer.draw_char(RID(), Point2(2, 0), 'b', 0, Color(0.9f, 0, 0, 1));
			EXPECT_EQ(font->draws.size(), 2u);
		}
		const std::vector<std::string> expected = outline
				? std::vector<std::string>{ "ab 1 outline 3", "b0 2 outline 3", "ab 1 fill 5", "b0 2 fill 9" }
				: std::vector<std::string>{ "ab 1 fill 5", "b0 2 fill 9" };
		EXPECT_EQ(font->draws, expected) << outline;
	}
}

TEST_F(LabelTest, AnOutlinedFontDrawsEveryOutlineBeforeEveryFill) {
	const char *const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	if (!FileAccess::exists(dejavu)) {
		GTEST_SKIP() << "fonts-dejavu-core is not installed";
	}
	{
		Ref<DynamicFontData> data;
		data.create_new();
		data->set_font_path(dejavu);
		Ref<DynamicFont> outlined;
		outlined.create_new();
		outlined->set_size(14);
		outlined->set_font_data(data);
		outlined->set_outline_size(1);
		Label *l = label("ab cd\nef");
		l->add_font_override("font", outlined);
		l->add_color_override("font_outline_modulate", Color(1, 0, 0, 1));
		draw();
		std::string kinds;
		for (const std::string &c : log->with("texture_rect_region")) {
			kinds += c.find("(1 0 0 1)") != std::string::npos ? "o" : "f";
		}
		// Six characters: six outlines, then six fills.
		std::string outlines_then_fills;
		for (size_t i = 0; i < kinds.size(); i++) {
			outlines_then_fills += i < kinds.size() / 2 ? "o" : "f";
		}
		EXPECT_EQ(kinds.size(), 12u);
		EXPECT_EQ(kinds, outlines_then_fills);
		root->remove_child(l);
		free_object(l);
	}
}

namespace {

// Advances of 2.5 pixels: widths that truncate and a longest line that rounds up.
class FractionalFont : public Font {
	ZARVO_CLASS(FractionalFont, Font);

public:
	float get_height() const override { return 10; }
	float get_ascent() const override { return 8; }
	float get_descent() const override { return 2; }
	Size2 get_char_size(CharType, CharType) const override { return Size2(2.5f, 10); }
	bool is_distance_field_hint() const override { return true; }
	float draw_char(RID, const Point2 &, CharType, CharType, const Color &, bool) const override { return 2.5f; }
};

class LabelMeasureTest : public LabelTest {
protected:
	static void SetUpTestSuite() {
		LabelTest::SetUpTestSuite();
		FractionalFont::register_class_entry();
		ClassDB::register_class<Translation>();
	}
};

} // namespace

TEST_F(LabelMeasureTest, WidthsTruncateAndTheLongestLineRoundsUp) {
	Ref<FractionalFont> fractional;
	fractional.create_new();
	Label *l = label("abc d\nab");
	l->add_font_override("font", fractional);
	// 3 x 2.5 = 7.5 truncated; the longest line "abc d" is 12.5 wide, its ceiling 13.
	EXPECT_EQ(l->get_minimum_size(), Size2(13, 20));
	EXPECT_EQ(tokens_of(l), "0,3,7,0 4,1,2,1 NL 6,2,5,0");
	EXPECT_EQ(l->measure_longest_line(), 13);

	// The font's distance-field hint reaches the canvas item, and clipping is set by the label.
	l->set_clip_text(true);
	draw();
	EXPECT_EQ(log->with("distance_field"), std::vector<std::string>{ "distance_field true" });
	const std::vector<std::string> clips = log->with("canvas_item_set_clip");
	ASSERT_FALSE(clips.empty());
	EXPECT_NE(clips.back().find(" true"), std::string::npos);
}

TEST_F(LabelMeasureTest, ATranslationChangeLaysTheNewTextOutAtOnce) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> german;
	german.create_new();
	german->set_locale("de");
	german->add_message("Hello", "Hallo Welt");
	server->set_locale("de");
	server->add_translation(german);
	{
		Label *l = label("Hello");
		// The text is translated as it is set, and the untranslated text is kept.
		EXPECT_EQ(l->get_total_character_count(), 9);
		EXPECT_EQ(l->get_text(), "Hello");
		server->set_locale("en");
		l->notification(Node::NOTIFICATION_TRANSLATION_CHANGED);
		EXPECT_EQ(l->get_total_character_count(), 5);
		EXPECT_EQ(l->get_layout()->length, 5);
		draw();
		EXPECT_EQ(log->glyph_text(), "Hello");
		root->remove_child(l);
		free_object(l);
	}
	german.unref();
	free_object(server);
}

TEST_F(LabelMeasureTest, ClassFacts) {
	Label *l = label("x");
	for (const char *c : { "Label", "Control", "CanvasItem", "Node", "Object" }) {
		EXPECT_TRUE(l->is_class(c)) << c;
	}
	List<PropertyInfo> properties;
	l->get_property_list(&properties);
	std::string own;
	bool after_category = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.usage == PROPERTY_USAGE_CATEGORY && p.name == "Label") {
			after_category = true;
			continue;
		}
		if (after_category && !(p.usage & PROPERTY_USAGE_CATEGORY)) {
			own += (own.empty() ? "" : ",") + std::string(p.name.utf8().get_data());
		} else if (after_category) {
			break;
		}
	}
	EXPECT_EQ(own, "text,align,valign,autowrap,clip_text,uppercase,visible_characters,percent_visible,lines_skipped,"
				   "max_lines_visible,script"); // The object's script entry closes every list.
	Object *made = ClassDB::instance("Label");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(Object::cast_to<Label>(made)->get_text(), "");
	free_object(made);
}
