/*
 * Tests the string operations of Font, the character and kerning storage of BitmapFont, and the
 * reading of .fnt descriptions. FontEnvironment registers the classes before the tests run;
 * FontTest then builds for each test a server on the dummy rasterizer with one canvas item, a
 * project rooted in a temporary directory, and two resource loaders. Measuring and clipping use a
 * font of fixed advances that logs its draws, while BitmapFont draws into the canvas item and
 * rects() reads the commands back. File tests write with put(), load, and look at pages->loaded to
 * see which page images were found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/font.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// rects() casts canvas commands to this type without looking at their kind, so it suits items that
// hold nothing but rectangles.
typedef RasterizerCanvas::Item::CommandRect CommandRect;

// Any existing ".png" loads as an 8 by 8 image texture: the page images of the fixtures
// only need to exist.
class FontTestPageLoader : public ResourceFormatLoader {
	ZARVO_CLASS(FontTestPageLoader, ResourceFormatLoader);

public:
	// Paths in load order, added after the existence check, so a refused or missing page leaves no
	// entry. Tests compare it to learn which files a description reached.
	std::vector<std::string> loaded;

	Ref<Resource> load(const String &p_path, const String &, Error *r_error) override {
		if (!FileAccess::exists(p_path)) {
			// r_error is optional, so both exits test it before writing.
			if (r_error) {
				*r_error = ERR_FILE_NOT_FOUND;
			}
			return Ref<Resource>();
		}
		loaded.push_back(p_path.utf8().get_data());
		Ref<Image> img;
		img.create_new();
		img->create(8, 8, false, Image::FORMAT_RGBA8);
		Ref<ImageTexture> tex;
		tex.create_new();
		tex->create_from_image(img);
		if (r_error) {
			*r_error = OK;
		}
		return tex;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("png"); }
	// Answers to the base type "Texture" as well, so a request for either type reaches this
	// loader.
	bool handles_type(const String &p_type) const override { return p_type == "Texture" || p_type == "ImageTexture"; }
	String get_resource_type(const String &p_path) const override { return p_path.get_extension() == "png" ? "ImageTexture" : ""; }
};

// A font of fixed advances that records what it draws, for the string operations.
class FontTestFixed : public Font {
	ZARVO_CLASS(FontTestFixed, Font);

public:
	float advance = 4.0f;
	float line_height = 10.0f;
	bool outline = false;
	// Mutable because draw_char() is const and still has to record. Positions are cut to whole
	// pixels to keep the expected strings short.
	mutable std::vector<std::string> drawn; // "o:c@x" for outline layers, "c@x" for bodies

	float get_height() const override { return line_height; }
	float get_ascent() const override { return 8; }
	float get_descent() const override { return 2; }
	Size2 get_char_size(CharType p_char, CharType p_next) const override {
		// "A" before "V" is kerned by 1.
		return Size2(p_char == 'A' && p_next == 'V' ? advance - 1 : advance, line_height);
	}
	bool is_distance_field_hint() const override { return false; }
	bool has_outline() const override { return outline; }
	float draw_char(RID, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &, bool p_outline) const override {
		// Nothing is sent to the canvas; the call is only noted. The cast to char is enough for
		// the ASCII texts used here.
		drawn.push_back(std::string(p_outline ? "o:" : "") + char(p_char) + "@" + std::to_string(int(p_pos.x)));
		// Returns the same width that get_char_size() reports, kerning included, so measured and
		// drawn positions agree.
		return get_char_size(p_char, p_next).width;
	}
};

struct FontChangeCounter : public Object {
	ZARVO_CLASS(FontChangeCounter, Object);

public:
	int count = 0;
	void on_changed() { count++; }

protected:
	// connect() names its target by string, so on_changed must be registered before a signal can
	// call it.
	static void register_methods() { ClassDB::bind_method("on_changed", &FontChangeCounter::on_changed); }
};

class FontEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// Base classes are registered before the classes derived from them. Font is entered as
		// virtual and BitmapFont as creatable, which a test below checks through can_instance().
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<BitmapFont>();
		FontTestPageLoader::register_class_entry();
		FontTestFixed::register_class_entry();
		FontChangeCounter::register_class_entry();
	}
};

// Initialising this constant adds the environment before main() runs the tests. Google Test takes
// ownership of the pointer, so nothing here deletes it.
const ::testing::Environment *const font_environment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

class FontTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	RID item;
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<FontTestPageLoader> pages;
	Ref<ResourceFormatLoaderBMFont> fnt_loader;

	void SetUp() override {
		// The dummy rasterizer is made current before the server is created and initialised, so
		// drawing needs no graphics device.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		item = vs->canvas_item_create();
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		pages.create_new();
		ResourceLoader::add_resource_format_loader(pages);
		fnt_loader.create_new();
		ResourceLoader::add_resource_format_loader(fnt_loader, true);
	}

	void TearDown() override {
		// Undoes SetUp() in dependency order: the loaders leave the global list before their Refs
		// are dropped, and the canvas item is freed while its server still runs. dir is a member,
		// so its files last until after this.
		ResourceLoader::remove_resource_format_loader(fnt_loader);
		ResourceLoader::remove_resource_format_loader(pages);
		fnt_loader.unref();
		pages.unref();
		free_object(settings);
		vs->free(item);
		vs->finish();
		free_object(vs);
	}

	// Returns the rectangles in drawing order. The pointers belong to the canvas item and die with
	// its commands. Nothing clears the item between draws, so the count grows over a test, and an
	// unchanged count means a call drew nothing.
	std::vector<const CommandRect *> rects() {
		std::vector<const CommandRect *> out;
		VisualServerCanvas::Item *rec = VSG::canvas->canvas_item_owner.getornull(item);
		for (uint32_t i = 0; i < rec->commands.size(); i++) {
			out.push_back(static_cast<const CommandRect *>(rec->commands[i]));
		}
		return out;
	}

	// Writes a file under the project, making its directories.
	void put(const std::string &p_name, const std::string &p_bytes) {
		// Stops at each slash to make one more level: "outside/sub/f.fnt" makes "outside", then
		// "outside/sub". The result of mkdir() is ignored because a second file in the same
		// directory finds it already there.
		for (size_t slash = p_name.find('/'); slash != std::string::npos; slash = p_name.find('/', slash + 1)) {
			mkdir((dir / p_name.substr(0, slash)).c_str(), 0700);
		}
		dir.write(p_name, p_bytes);
	}

	static Ref<ImageTexture> page() {
		Ref<Image> img;
		img.create_new();
		img->create(16, 16, false, Image::FORMAT_RGBA8);
		Ref<ImageTexture> tex;
		tex.create_new();
		tex->create_from_image(img);
		return tex;
	}
};

// Copies into a std::vector, which Google Test can compare and print; pool() goes the other way.
std::vector<int> ints(const PoolIntArray &p_array) {
	std::vector<int> out;
	for (int i = 0; i < p_array.size(); i++) {
		out.push_back(p_array[i]);
	}
	return out;
}

PoolIntArray pool(const std::vector<int> &p_values) {
	PoolIntArray out;
	for (int v : p_values) {
		out.push_back(v);
	}
	return out;
}

// ---- Font ----

TEST_F(FontTest, StringSizeAppliesKerningBetweenNeighbours) {
	Ref<FontTestFixed> f;
	f.create_new();
	// Empty text still has the height of one line. "AV" is 3 + 4 = 7 because the kerning shortens
	// the first advance, while "VA" has no such pair and stays at 8.
	EXPECT_EQ(f->get_string_size(""), Size2(0, 10));
	EXPECT_EQ(f->get_string_size("AV"), Size2(7, 10));
	EXPECT_EQ(f->get_string_size("VA"), Size2(8, 10));
}

TEST_F(FontTest, DrawClipsOnTheTruncatedLoneAdvance) {
	struct Case {
		const char *name;
		float advance;
		int clip;
		const char *text;
		std::vector<std::string> drawn;
	};
	// A character is drawn if its start plus its own advance, cut to an int, stays within the
	// clip; a clip of -1 turns the test off. With advance 4 and clip 10, b ends at 8 and c would
	// end at 12. With advance 0.9 and clip 0, a counts as 0 + 0 and fits, but b starts at 0.9 and
	// does not.
	const Case cases[] = {
		{ "two of advance 4 fit in 10", 4.0f, 10, "abcd", { "a@0", "b@4" } },
		{ "no clipping", 4.0f, -1, "abcd", { "a@0", "b@4", "c@8", "d@12" } },
		{ "0.9 counts as 0 in the test", 0.9f, 0, "ab", { "a@0" } },
		{ "empty text", 4.0f, 10, "", {} },
		// Saturated, not wrapped round to a negative width that would fit.
		{ "an advance past the int range", 3e9f, 100, "ab", {} },
	};
	for (const Case &c : cases) {
		Ref<FontTestFixed> f;
		f.create_new();
		f->advance = c.advance;
		f->draw(item, Point2(), c.text, Color(1, 1, 1, 1), c.clip);
		EXPECT_EQ(f->drawn, c.drawn) << c.name;
	}
}

TEST_F(FontTest, OutlinedDrawPutsAllOutlinesFirstAndStopsBothPassesTogether) {
	Ref<FontTestFixed> f;
	f.create_new();
	f->outline = true;
	f->draw(item, Point2(), "abcd", Color(1, 1, 1, 1), 10);
	// The outlines of the whole text come before the first body, so a neighbour's outline cannot
	// cover a finished letter. Both passes stop before c, so no outline is left without its body.
	EXPECT_EQ(f->drawn, (std::vector<std::string>{ "o:a@0", "o:b@4", "a@0", "b@4" }));
}

TEST_F(FontTest, CenteredDrawMovesByHalfTheFreeWidthAndClipsAtTheWidth) {
	Ref<FontTestFixed> f;
	f.create_new();
	f->draw_centered(item, Point2(), "ab", Color(1, 1, 1, 1), Color(1, 1, 1, 1), 13);
	EXPECT_EQ(f->drawn, (std::vector<std::string>{ "a@2", "b@6" })); // floor((13 - 8) / 2)
	f->drawn.clear();
	// The text is 16 wide and the space 10.7, so there is no free width to halve: drawing starts
	// at 0 rather than at a negative position, and c, which would end at 12, is cut.
	f->draw_centered(item, Point2(), "abcd", Color(1, 1, 1, 1), Color(1, 1, 1, 1), 10.7f);
	EXPECT_EQ(f->drawn, (std::vector<std::string>{ "a@0", "b@4" }));
}

TEST_F(FontTest, WordWrapTable) {
	struct Case {
		const char *text;
		float width;
		float height;
	};
	// Advances of 4, lines of 10.
	const Case cases[] = {
		{ "", 50, 10 },
		{ "a b", 12, 10 }, // 4 + 4 + 4
		{ "abcd", 8, 20 }, // an overlong first word counts its own line and the wrap
		{ "ab cd", 9, 20 },
		{ "x\n", 50, 20 },
		{ "\n", 50, 20 },
		{ "a  b", 16, 10 }, // the empty word between two spaces adds one more space
		{ "a  b", 15, 20 },
	};
	Ref<FontTestFixed> f;
	f.create_new();
	for (const Case &c : cases) {
		// The width in the result is the one passed in, not the width of the longest line, so the
		// height carries the outcome of the wrap.
		EXPECT_EQ(f->get_wordwrap_string_size(c.text, c.width), Size2(c.width, c.height)) << c.text << " " << c.width;
	}
	// Declared after the table so that it counts reports from the zero-width call alone. That call
	// still returns the height of one line.
	ReportCapture capture;
	EXPECT_EQ(f->get_wordwrap_string_size("a", 0), Size2(0, 10));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_width <= 0\" is true. Returned: Vector2(0, get_height())");
}

TEST_F(FontTest, FontIsNotCreatableAndUpdateChangesEmits) {
	EXPECT_FALSE(ClassDB::can_instance("Font"));
	EXPECT_TRUE(ClassDB::can_instance("BitmapFont"));
	Ref<BitmapFont> f;
	f.create_new();
	FontChangeCounter counter;
	f->connect("changed", &counter, "on_changed");
	f->update_changes();
	// The count is 1 after both calls, so set_height() does not emit by itself; the code that
	// changes metrics has to call update_changes(). set_distance_field_hint() does emit.
	f->set_height(3);
	EXPECT_EQ(counter.count, 1);
	f->set_distance_field_hint(true);
	EXPECT_EQ(counter.count, 2);
	// counter is declared after f and is destroyed first, so the connection is cut while both
	// objects still exist.
	f->disconnect("changed", &counter, "on_changed");
}

// ---- BitmapFont ----

TEST_F(FontTest, BitmapFontDefaultsAndCharacters) {
	Ref<BitmapFont> f;
	f.create_new();
	EXPECT_EQ(f->get_height(), 1.0f);
	EXPECT_EQ(f->get_ascent(), 0.0f);
	// The descent is the height less the ascent, here 1 - 0; the fixture file below gives 32 - 26
	// = 6.
	EXPECT_EQ(f->get_descent(), 1.0f);
	EXPECT_EQ(f->get_texture_count(), 0);
	EXPECT_EQ(f->get_char_size('A'), Size2());
	EXPECT_EQ(f->draw_char(item, Point2(), 'A'), 0.0f);
	EXPECT_EQ(f->base_extension(), "font");

	// An advance of -1 means "use the width of the rectangle", so A advances by 7. The 0 given to
	// B is a real advance and is kept.
	f->add_char('A', 0, Rect2(0, 0, 7, 9), Size2(), -1);
	f->add_char('B', 0, Rect2(0, 0, 7, 9), Size2(), 0);
	EXPECT_EQ(f->get_char_size('A'), Size2(7, 9));
	EXPECT_EQ(f->get_char_size('B'), Size2(0, 9));

	f->add_char('V', 0, Rect2(0, 0, 5, 9), Size2(), 6);
	f->add_kerning_pair('A', 'V', 2);
	// The kerning value is subtracted from the first character's advance: 7 - 2 = 5. The advance
	// of V plays no part, and without a following character the result is 7 again.
	EXPECT_EQ(f->get_char_size('A', 'V').width, 5.0f);
	EXPECT_EQ(f->get_char_size('A', 0).width, 7.0f);
	EXPECT_EQ(f->get_kerning_pair('A', 'V'), 2);
	// Storing 0 cancels the pair, so the width goes back to 7.
	f->add_kerning_pair('A', 'V', 0);
	EXPECT_EQ(f->get_kerning_pair('A', 'V'), 0);
	EXPECT_EQ(f->get_char_size('A', 'V').width, 7.0f);
}

TEST_F(FontTest, BitmapFontDrawsRegionsFromTheBaseline) {
	Ref<BitmapFont> f;
	f.create_new();
	Ref<ImageTexture> tex = page();
	f->add_texture(tex);
	f->set_ascent(10);
	f->add_char('A', 0, Rect2(2, 3, 5, 6), Size2(1, 4), 8);
	// Page -1 marks a character without an image: it moves the pen by 3 and draws nothing.
	f->add_char(' ', -1, Rect2(0, 0, 3, 0), Size2(), 3);
	f->add_char('X', 1, Rect2(0, 0, 4, 4), Size2(), 4); // names a page that does not exist

	EXPECT_EQ(f->draw_char(item, Point2(20, 30), 'A', 0, Color(1, 0, 0, 1)), 8.0f);
	std::vector<const CommandRect *> r = rects();
	ASSERT_EQ(r.size(), 1u);
	// The position is the baseline, so x is 20 + 1 and y is 30 + 4 - 10, the offset added and the
	// ascent taken off.
	EXPECT_EQ(r[0]->rect, Rect2(21, 24, 5, 6));
	EXPECT_EQ(r[0]->source, Rect2(2, 3, 5, 6));
	EXPECT_EQ(r[0]->texture, tex->get_rid());
	EXPECT_EQ(r[0]->modulate, Color(1, 0, 0, 1));

	EXPECT_EQ(f->draw_char(item, Point2(), ' '), 3.0f);
	// This font has no outlines: an outline request draws nothing but returns the full advance, so
	// a caller's pen position stays right.
	EXPECT_EQ(f->draw_char(item, Point2(), 'A', 0, Color(1, 1, 1, 1), true), 8.0f);
	EXPECT_EQ(rects().size(), 1u);

	ReportCapture capture;
	// Page 1 does not exist, so drawing reports once and returns 0. Measuring does not look at the
	// page and still gives 4.
	EXPECT_EQ(f->draw_char(item, Point2(), 'X'), 0.0f);
	EXPECT_EQ(f->get_char_size('X').width, 4.0f);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition,
			"Condition \"c->texture_idx < -1 || c->texture_idx >= textures.size()\" is true. Returned: 0");
	EXPECT_EQ(rects().size(), 1u);
}

TEST_F(FontTest, BitmapFontStoredForms) {
	Ref<BitmapFont> f;
	f.create_new();
	f->add_kerning_pair(66, 65, 1);
	f->add_kerning_pair(65, 66, 2);
	f->add_kerning_pair(67, 65, 3);
	// Sorted by the second character and then the first: the two pairs ending in 65 come before
	// the one ending in 66, whatever the order they were added in.
	EXPECT_EQ(ints(f->_get_kernings()), (std::vector<int>{ 66, 65, 1, 67, 65, 3, 65, 66, 2 }));

	// Codes hash to themselves: a table of eight buckets lists 9 before 2.
	f->add_char(9, 0, Rect2(1.5f, 2, 3, 4), Size2(-1.7f, 2), 5.9f);
	f->add_char(2, -1, Rect2(0, 0, 1, 1), Size2(), 1);
	// Nine ints per character: code, page, rectangle x, y, width and height, offset x and y,
	// advance. Fractions are cut towards zero, so 1.5 becomes 1, -1.7 becomes -1 and 5.9 becomes
	// 5. Code 9 falls in bucket 1 of eight and code 2 in bucket 2.
	const std::vector<int> chars = ints(f->_get_chars());
	EXPECT_EQ(chars, (std::vector<int>{ 9, 0, 1, 2, 3, 4, -1, 2, 5, 2, -1, 0, 0, 1, 1, 0, 0, 1 }));

	Ref<BitmapFont> g;
	g.create_new();
	g->_set_chars(pool(chars));
	// Values that went through the stored form once are whole numbers, so a second pass has to
	// give them back unchanged.
	EXPECT_EQ(ints(g->_get_chars()), chars);

	ReportCapture capture;
	Ref<BitmapFont> h;
	h.create_new();
	// Ten values hold one full record and one stray. The array is refused as a whole rather than
	// read up to the last full record, and the kernings below follow the same rule with records of
	// three.
	h->_set_chars(pool(std::vector<int>(10, 1)));
	EXPECT_TRUE(h->_get_chars().empty());
	EXPECT_TRUE(capture.has_condition("Condition \"len % 9\" is true."));
	h->_set_kernings(pool({ 1, 2 }));
	EXPECT_TRUE(h->_get_kernings().empty());
	EXPECT_TRUE(capture.has_condition("Condition \"len % 3\" is true."));

	Array textures;
	textures.push_back(page());
	textures.push_back(Variant());
	textures.push_back(page());
	// The capture already holds the reports from above, so the check is for exactly one more. The
	// empty middle entry is skipped and the later texture moves up, giving two pages with the last
	// at index 1.
	const size_t reports_before = capture.count();
	h->_set_textures(textures);
	EXPECT_EQ(capture.count(), reports_before + 1);
	EXPECT_EQ(h->get_texture_count(), 2);
	EXPECT_TRUE(capture.has_condition("Condition \"!tex.is_valid()\" is true. Continuing."));
	EXPECT_EQ(h->_get_textures().size(), 2);
	EXPECT_TRUE(h->get_texture(2).is_null());
	h->add_texture(Ref<Texture>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_texture.is_null()\" is true."));
	EXPECT_EQ(h->get_texture_count(), 2);
}

TEST_F(FontTest, BitmapFontFallbackChainsAndRefusesCycles) {
	Ref<BitmapFont> a, b, c;
	a.create_new();
	b.create_new();
	c.create_new();
	c->add_texture(page());
	c->add_char('Z', 0, Rect2(0, 0, 6, 6), Size2(), 6);
	a->set_fallback(b);
	b->set_fallback(c);
	// a and b lack Z, so both the size and the drawing come from c at the end of the chain.
	EXPECT_EQ(a->get_char_size('Z'), Size2(6, 6));
	EXPECT_EQ(a->draw_char(item, Point2(), 'Z'), 6.0f);
	EXPECT_EQ(rects().size(), 1u);

	ReportCapture capture;
	// This would close the ring c, a, b, c, and a search for a character none of them has would
	// find no end. A font as its own fallback is the shortest ring. Both calls are refused and
	// leave the old links in place.
	c->set_fallback(a);
	a->set_fallback(a);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"fallback_child == this\" is true.");
	EXPECT_TRUE(c->get_fallback().is_null());
	EXPECT_EQ(a->get_fallback(), b);

	// clear() empties a font's contents but keeps its fallback link.
	a->clear();
	EXPECT_EQ(a->get_fallback(), b);
	b->set_fallback(Ref<BitmapFont>());
}

// ---- BMFont files ----

const char *const fixture_fnt =
		"info face=\"Test Sans Bold\" size=32 bold=1\n"
		"common lineHeight=32 base=26 scaleW=64 scaleH=64 pages=1\n"
		"page id=1 file=\"a b.png\"\n"
		"chars count=4\n"
		"char id=65 x=1 y=2 width=10 height=12 xoffset=1 yoffset=3 xadvance=11 page=0\n"
		"char id=66 x=3 y=4 width=9 height=12\n"
		"char id=67 x=3 y=\"4 width=9\n"
		"char id=68 x=1 x=5\n"
		"kerning first=65 second=66 amount=-2\n"
		"kerning first=66 second=65 amount=0"; // no final line feed

// Covers a quoted file name with a space, missing and repeated keys, an unterminated quote, and a
// last line without a line feed.
TEST_F(FontTest, FntFixtureReads) {
	put("fonts/test.fnt", fixture_fnt);
	put("fonts/a b.png", "x");
	Error err = FAILED;
	Ref<BitmapFont> f = ResourceLoader::load("res://fonts/test.fnt", "", true, &err);
	ASSERT_TRUE(f.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(f->get_name(), "Test Sans Bold");
	EXPECT_EQ(f->get_height(), 32.0f);
	EXPECT_EQ(f->get_ascent(), 26.0f);
	EXPECT_EQ(f->get_descent(), 6.0f);
	EXPECT_EQ(f->get_texture_count(), 1);
	EXPECT_EQ(pages->loaded, (std::vector<std::string>{ "res://fonts/a b.png" }));

	const BitmapFont::Character *a = f->get_character(65);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->source_rect, Rect2(1, 2, 10, 12));
	EXPECT_EQ(a->offset, Vector2(1, 3));
	EXPECT_EQ(a->advance, 11.0f);
	const BitmapFont::Character *b = f->get_character(66);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->advance, 9.0f); // no xadvance: the width
	// With no page key the character takes page 0, the first texture loaded, although the file
	// gives that page the id 1.
	EXPECT_EQ(b->texture_idx, 0);
	const BitmapFont::Character *c = f->get_character(67);
	ASSERT_NE(c, nullptr); // an unterminated quote keeps the pairs before it
	EXPECT_EQ(c->source_rect, Rect2(3, 0, 0, 0));
	// x appears twice on this line and the last value, 5, is kept.
	EXPECT_EQ(f->get_character(68)->source_rect.position.x, 5.0f);

	EXPECT_EQ(f->get_kerning_pair(65, 66), 2);
	EXPECT_EQ(f->get_char_size(65, 66).width, 9.0f); // the file's -2 tightens by 2
	// The pair with amount 0 leaves no entry, and the amount of the other is stored with its sign
	// turned.
	EXPECT_EQ(ints(f->_get_kernings()), (std::vector<int>{ 65, 66, 2 }));

	// A second file replaces the first one's contents.
	put("fonts/small.fnt", "common lineHeight=8\nchar id=70 width=2\n");
	// The new file names no base, page or kerning, so the ascent of 0 and the empty lists show
	// that the old contents were dropped before reading.
	EXPECT_EQ(f->create_from_fnt("res://fonts/small.fnt"), OK);
	EXPECT_EQ(f->get_height(), 8.0f);
	EXPECT_EQ(f->get_ascent(), 0.0f);
	EXPECT_EQ(f->get_texture_count(), 0);
	EXPECT_EQ(f->get_character(65), nullptr);
	EXPECT_NE(f->get_character(70), nullptr);
	EXPECT_TRUE(f->_get_kernings().empty());
}

TEST_F(FontTest, FntPagesCountOnlyThoseThatLoad) {
	put("p/one.png", "x");
	put("p/f.fnt",
			"page id=0 file=missing.png\n"
			"page id=1 file=one.png id=1\n"
			"page id=2 file=\"../../../etc/hostname.png\"\n");
	ReportCapture capture;
	Ref<BitmapFont> f;
	f.create_new();
	// A page that fails to load is reported but does not fail the description: the result is OK
	// with the one texture that was found.
	EXPECT_EQ(f->create_from_fnt("res://p/f.fnt"), OK);
	EXPECT_EQ(f->get_texture_count(), 1);
	// The climbing name stays inside the project, where no such file exists.
	EXPECT_EQ(pages->loaded, (std::vector<std::string>{ "res://p/one.png" }));
	int page_errors = 0;
	for (const ReportCapture::Report &r : capture.reports) {
		// The text is looked for in both fields of a report, since either may carry it. Two are
		// expected, for the missing file and for the climbing name.
		page_errors += r.condition == "Can't load font texture!" || r.message == "Can't load font texture!";
	}
	EXPECT_EQ(page_errors, 2);
}

TEST_F(FontTest, FntPagePathsStayBesideTheDescription) {
	// A description outside the project may not name pages above its own directory.
	put("outside/sub/f.fnt", "page file=../up.png\npage file=/etc/x.png\npage file=in.png\n");
	// This file exists, so its absence from pages->loaded comes from the refused path and not from
	// a failed lookup.
	put("outside/up.png", "x");
	put("outside/sub/in.png", "x");
	ReportCapture capture;
	Ref<BitmapFont> f;
	f.create_new();
	EXPECT_EQ(f->create_from_fnt(String::utf8((dir / "outside/sub/f.fnt").c_str())), OK);
	EXPECT_EQ(f->get_texture_count(), 1);
	ASSERT_EQ(pages->loaded.size(), 1u);
	// The front of the path depends on the temporary directory, so the check is for its end part.
	EXPECT_NE(pages->loaded[0].find("outside/sub/in.png"), std::string::npos);
}

TEST_F(FontTest, FntLoaderFacts) {
	// Used directly and not registered. It lives on the stack, so it must not be put in a Ref,
	// which would try to free it.
	ResourceFormatLoaderBMFont loader;
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(ext.front()->get(), "fnt");
	// The extension is matched without regard to case. The type match is narrower: BitmapFont is
	// accepted, while its base Font is not.
	EXPECT_EQ(loader.get_resource_type("res://a.FNT"), "BitmapFont");
	EXPECT_EQ(loader.get_resource_type("res://a.txt"), "");
	EXPECT_TRUE(loader.handles_type("BitmapFont"));
	EXPECT_FALSE(loader.handles_type("Font"));

	ReportCapture capture;
	// Starts at OK so that the error code seen afterwards must have been written by load().
	Error err = OK;
	EXPECT_TRUE(loader.load("res://none.fnt", "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	EXPECT_TRUE(capture.has_condition("Condition \"!f\" is true. Returned: ERR_FILE_NOT_FOUND"));

	put("empty.fnt", "nothing here\n");
	// err still holds ERR_FILE_NOT_FOUND from the call above, so OK here shows that success writes
	// it too. A file with no known line is no error and gives a font with its default height of 1.
	Ref<BitmapFont> f = loader.load("res://empty.fnt", "", &err);
	ASSERT_TRUE(f.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(f->get_height(), 1.0f);
}

} // namespace
