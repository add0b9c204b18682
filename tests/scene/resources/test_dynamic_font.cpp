#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/dynamic_font.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

// Hands FreeType-shaped bitmaps straight to an instance's packer.
struct DynamicFontAtSizeProbe {
	static DynamicFontAtSize::Character pack(const Ref<DynamicFontAtSize> &p_at, int p_mode, int p_width, int p_rows, int p_pitch,
			unsigned char *p_buffer) {
		FT_Bitmap b;
		memset(&b, 0, sizeof(b));
		b.width = unsigned(p_width);
		b.rows = unsigned(p_rows);
		b.pitch = p_pitch;
		b.buffer = p_buffer;
		b.pixel_mode = (unsigned char)p_mode;
		return p_at->_bitmap_to_character(b, 0, 0, 1.0f);
	}
	static Mutex &glyph_lock(const Ref<DynamicFontAtSize> &p_at) { return p_at->glyph_lock; }
};

namespace {

typedef RasterizerCanvas::Item::CommandRect CommandRect;

const char *const dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const emoji_path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

bool file_exists(const char *p_path) {
	struct stat st;
	return stat(p_path, &st) == 0;
}

struct DynamicFontChangeLog : public Object {
	ZARVO_CLASS(DynamicFontChangeLog, Object);

public:
	std::vector<std::string> order;
	void on_changed(const String &p_who) { order.push_back(p_who.utf8().get_data()); }

protected:
	static void register_methods() { ClassDB::bind_method("on_changed", &DynamicFontChangeLog::on_changed); }
};

class DynamicFontEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontChangeLog::register_class_entry();
		DynamicFontAtSize::register_class_entry();
		DynamicFont::initialize_live_fonts();
	}
	void TearDown() override { DynamicFont::finish_live_fonts(); }
};

const ::testing::Environment *const dynamic_font_environment = ::testing::AddGlobalTestEnvironment(new DynamicFontEnvironment);

class DynamicFontTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	RID item;

	void SetUp() override {
		if (!file_exists(dejavu_path)) {
			GTEST_SKIP() << "fonts-dejavu-core is not installed";
		}
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		item = vs->canvas_item_create();
		DynamicFontAtSize::global_oversampling = 1.0f;
	}

	void TearDown() override {
		if (!vs) {
			return;
		}
		DynamicFontAtSize::global_oversampling = 1.0f;
		vs->free(item);
		vs->finish();
		free_object(vs);
	}

	static Ref<DynamicFontData> data(const char *p_path = dejavu_path) {
		Ref<DynamicFontData> d;
		d.create_new();
		d->set_font_path(p_path);
		return d;
	}

	static Ref<DynamicFont> font(const Ref<DynamicFontData> &p_data, int p_size = 16) {
		Ref<DynamicFont> f;
		f.create_new();
		f->set_size(p_size);
		f->set_font_data(p_data);
		return f;
	}

	std::vector<const CommandRect *> rects() {
		std::vector<const CommandRect *> out;
		VisualServerCanvas::Item *rec = VSG::canvas->canvas_item_owner.getornull(item);
		for (uint32_t i = 0; i < rec->commands.size(); i++) {
			out.push_back(static_cast<const CommandRect *>(rec->commands[i]));
		}
		return out;
	}
};

// Reference values: python3-freetype's Face("DejaVuSans.ttf") after set_pixel_sizes(0, 16),
// load_char(c, FT_LOAD_RENDER): advance.x / 64, bitmap width and rows, bitmap_left and
// bitmap_top, and the sum of the bitmap's bytes.
TEST_F(DynamicFontTest, DejaVuAt16MatchesFreeTypesMetricsAndBitmaps) {
	Ref<DynamicFont> f = font(data());
	EXPECT_EQ(f->get_ascent(), 15.0f);
	EXPECT_EQ(f->get_descent(), 4.0f);
	EXPECT_EQ(f->get_height(), 19.0f);

	struct Glyph {
		CharType c;
		float advance;
		int width, rows, left, top, sum;
	};
	const Glyph glyphs[] = {
		{ 'A', 11, 11, 12, 0, 12, 10824 },
		{ 'V', 11, 11, 12, 0, 12, 9586 },
		{ 'a', 10, 9, 9, 0, 9, 8259 },
		{ ' ', 5, 0, 0, 0, 0, 0 },
		{ 'W', 16, 16, 12, 0, 12, 16992 },
		{ '.', 5, 3, 2, 1, 2, 838 },
		{ 'g', 10, 9, 12, 0, 9, 10587 },
	};
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	for (const Glyph &g : glyphs) {
		EXPECT_EQ(f->get_char_size(g.c), Size2(g.advance, 19)) << char(g.c);
		const DynamicFontAtSize::Character *ch = at->get_character(g.c);
		ASSERT_NE(ch, nullptr);
		EXPECT_TRUE(ch->found);
		EXPECT_EQ(ch->source_rect.size, Size2(float(g.width), float(g.rows))) << char(g.c);
		EXPECT_EQ(ch->x_offset, float(g.left));
		EXPECT_EQ(ch->y_offset, 15.0f - float(g.top));
		// The page holds the bitmap as alpha under white luminance.
		const DynamicFontAtSize::GlyphPage &page = at->get_page(ch->texture_idx);
		PoolVector<uint8_t>::Read r = page.pixels.read();
		int sum = 0;
		for (int y = 0; y < g.rows; y++) {
			for (int x = 0; x < g.width; x++) {
				const int ofs = ((int(ch->source_rect.position.y) + y) * page.page_size + int(ch->source_rect.position.x) + x) * 2;
				EXPECT_EQ(r[ofs], 255);
				sum += r[ofs + 1];
			}
		}
		EXPECT_EQ(sum, g.sum) << char(g.c);
	}
	// All on one 256-pixel LA8 page, uploaded with the video-surface flag.
	ASSERT_EQ(at->get_page_count(), 1);
	EXPECT_EQ(at->get_page(0).page_size, 256);
	ASSERT_TRUE(at->get_page(0).texture.is_valid());
	EXPECT_EQ(at->get_page(0).texture->get_format(), Image::FORMAT_LA8);
	EXPECT_EQ(at->get_page(0).texture->get_flags(), uint32_t(Texture::FLAG_VIDEO_SURFACE));
	// The first glyph packs at the margin; the second right of it.
	EXPECT_EQ(at->get_character('A')->source_rect.position, Vector2(1, 1));
	EXPECT_EQ(at->get_character('V')->source_rect.position, Vector2(14, 1));
	EXPECT_EQ(f->get_string_size("AV"), Size2(22, 19));
}

// Reference: python3-fonttools' TTFont("DejaVuSans.ttf").getBestCmap() keys without 0:
// 5918 codes from 32 to 128579, summing to 130203720.
TEST_F(DynamicFontTest, AvailableCharsAreTheCharacterMap) {
	Ref<DynamicFont> f = font(data());
	const String chars = f->get_available_chars();
	ASSERT_EQ(chars.length(), 5918);
	int64_t sum = 0;
	for (int i = 0; i < chars.length(); i++) {
		sum += chars[i];
		if (i > 0) {
			ASSERT_LT(chars[i - 1], chars[i]);
		}
	}
	EXPECT_EQ(chars[0], 32);
	EXPECT_EQ(chars[chars.length() - 1], 128579);
	EXPECT_EQ(sum, 130203720);

	Ref<DynamicFont> none;
	none.create_new();
	EXPECT_EQ(none->get_available_chars(), "");
	EXPECT_EQ(none->get_char_size('A'), Size2(1, 1));
	EXPECT_EQ(none->draw_char(item, Point2(), 'A'), 0.0f);
	EXPECT_EQ(none->get_height(), 1.0f);
}

TEST_F(DynamicFontTest, InstancesAreSharedPerKeyAndLeaveTheMap) {
	Ref<DynamicFontData> d = data();
	Ref<DynamicFont> a = font(d);
	Ref<DynamicFont> b = font(d);
	EXPECT_EQ(a->get_size_instance(), b->get_size_instance());
	EXPECT_EQ(d->get_size_instance_count(), 1);
	b->set_size(20);
	EXPECT_NE(a->get_size_instance(), b->get_size_instance());
	EXPECT_EQ(d->get_size_instance_count(), 2);
	b.unref();
	EXPECT_EQ(d->get_size_instance_count(), 1);
	a->set_outline_size(2);
	EXPECT_EQ(d->get_size_instance_count(), 2);
	EXPECT_EQ(a->get_outline_instance()->get_key().key, uint32_t(16 | (2 << 16)));
	a.unref();
	EXPECT_EQ(d->get_size_instance_count(), 0);

	DynamicFontData::SizeKey k;
	k.set_size(12);
	k.set_outline_size(3);
	k.set_mipmaps(true);
	k.set_filter(true);
	EXPECT_EQ(k.key, uint32_t(12 | (3 << 16) | (1 << 24) | (1 << 25)));
}

TEST_F(DynamicFontTest, LoadFailuresLeaveAnInvalidRegisteredInstance) {
	struct Case {
		const char *name;
		std::string bytes; // written to a file; "-" for no path, "missing" for a path to nothing
		const char *report;
	};
	TempDir dir;
	const Case cases[] = {
		{ "no bytes, no path", "-", "Method failed. Returning: ERR_UNCONFIGURED" },
		{ "missing file", "missing", "Method failed. Returning: ERR_CANT_OPEN" },
		{ "not a font", "this is no font at all", "Method failed. Returning: ERR_FILE_CANT_OPEN" },
		{ "empty file", "", "Method failed. Returning: ERR_UNCONFIGURED" },
	};
	for (const Case &c : cases) {
		Ref<DynamicFontData> d;
		d.create_new();
		if (c.bytes == "missing") {
			d->set_font_path(String::utf8((dir / "none.ttf").c_str()));
		} else if (c.bytes != "-") {
			dir.write("f.ttf", c.bytes);
			d->set_font_path(String::utf8((dir / "f.ttf").c_str()));
		}
		ReportCapture capture;
		Ref<DynamicFont> f = font(d);
		ASSERT_TRUE(f->get_size_instance().is_valid()) << c.name;
		EXPECT_FALSE(f->get_size_instance()->is_valid()) << c.name;
		EXPECT_EQ(d->get_size_instance_count(), 1) << c.name;
		EXPECT_TRUE(capture.has_condition(c.report)) << c.name;
		EXPECT_EQ(f->get_char_size('A'), Size2(1, 1)) << c.name;
		EXPECT_EQ(f->draw_char(item, Point2(), 'A'), 0.0f) << c.name;
		EXPECT_EQ(f->get_available_chars(), "") << c.name;
	}
}

TEST_F(DynamicFontTest, LoaderRecordsThePathOnly) {
	ResourceFormatLoaderDynamicFont loader;
	Error err = FAILED;
	Ref<DynamicFontData> d = loader.load("res://no/such.ttf", "", &err);
	ASSERT_TRUE(d.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(d->get_font_path(), "res://no/such.ttf");
	EXPECT_TRUE(d->is_antialiased());
	EXPECT_EQ(d->get_hinting(), DynamicFontData::HINTING_NORMAL);
	List<String> ext;
	loader.get_recognized_extensions(&ext);
	ASSERT_EQ(ext.size(), 2);
	EXPECT_EQ(ext.front()->get(), "ttf");
	EXPECT_EQ(ext.back()->get(), "otf");
	EXPECT_EQ(loader.get_resource_type("a.OTF"), "DynamicFontData");
	EXPECT_EQ(loader.get_resource_type("a.fnt"), "");
	EXPECT_FALSE(loader.handles_type("DynamicFont"));
	EXPECT_TRUE(loader.handles_type("DynamicFontData"));
}

TEST_F(DynamicFontTest, SizesOutsideTheRangeAreRefusedBeforeStoring) {
	Ref<DynamicFont> f = font(data());
	const Ref<DynamicFontAtSize> before = f->get_size_instance();
	ReportCapture capture;
	f->set_size(0);
	f->set_size(5000);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(f->get_size(), 16);
	EXPECT_EQ(f->get_size_instance(), before);
	f->set_outline_size(300);
	EXPECT_EQ(capture.last().condition, "Condition \"p_size < 0 || p_size > (255)\" is true.");
	EXPECT_EQ(f->get_outline_size(), 0);
}

TEST_F(DynamicFontTest, SpacingsAddToMeasuresAndDraws) {
	Ref<DynamicFont> f = font(data());
	f->set_spacing(DynamicFont::SPACING_TOP, 2);
	f->set_spacing(DynamicFont::SPACING_BOTTOM, 3);
	f->set_spacing(DynamicFont::SPACING_CHAR, 2);
	f->set_spacing(DynamicFont::SPACING_SPACE, 4);
	f->set_spacing(7, 9);
	EXPECT_EQ(f->get_spacing(7), 0);
	EXPECT_EQ(f->get_height(), 24.0f);
	EXPECT_EQ(f->get_ascent(), 17.0f);
	EXPECT_EQ(f->get_char_size('a', 'b').width, 12.0f);
	EXPECT_EQ(f->get_char_size('a', 0).width, 10.0f);
	EXPECT_EQ(f->get_char_size(' ', 0).width, 11.0f);
	EXPECT_EQ(f->draw_char(item, Point2(), 'a', 0), 12.0f);
	EXPECT_EQ(f->draw_char(item, Point2(), ' ', 0), 11.0f);
	// The outline pass of a font without outline draws nothing and still advances.
	const size_t drawn = rects().size();
	EXPECT_EQ(f->draw_char(item, Point2(), 'a', 0, Color(1, 1, 1, 1), true), 12.0f);
	EXPECT_EQ(rects().size(), drawn);
}

TEST_F(DynamicFontTest, DrawPlacesGlyphsFromTheBaseline) {
	Ref<DynamicFont> f = font(data());
	EXPECT_EQ(f->draw_char(item, Point2(10, 20), 'A', 0, Color(0.5f, 0.2f, 0.1f, 0.8f)), 11.0f);
	std::vector<const CommandRect *> r = rects();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0]->rect, Rect2(10, 20 - 12, 11, 12));
	EXPECT_EQ(r[0]->modulate, Color(0.5f, 0.2f, 0.1f, 0.8f));
	EXPECT_EQ(r[0]->texture, f->get_size_instance()->get_page(0).texture->get_rid());
}

TEST_F(DynamicFontTest, RunsDrawWhatACallPerCharacterDraws) {
	// Spacings, a space, a character from a fallback, one no face has, one drawn for the
	// first time in the middle of the run and a fraction of a pixel in the pen: the run's
	// rectangles, textures, colours and pens are the per-character calls'.
	Ref<DynamicFont> f = font(data(), 13);
	f->set_spacing(DynamicFont::SPACING_CHAR, 1);
	f->set_spacing(DynamicFont::SPACING_SPACE, 3);
	f->add_fallback(data("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
	const CharType text[] = { 'W', 'a', ' ', 'y', 0x2603, 0xE000, 'j' };
	const int count = int(sizeof(text) / sizeof(text[0]));
	const Color modulate(0.5f, 0.25f, 0.75f, 0.8f);
	struct Drawn {
		Rect2 rect;
		Rect2 source;
		RID texture;
		Color modulate;
		bool operator==(const Drawn &p_other) const {
			return rect == p_other.rect && source == p_other.source && texture == p_other.texture && modulate == p_other.modulate;
		}
	};
	auto taken = [this]() {
		std::vector<Drawn> out;
		for (const CommandRect *r : rects()) {
			out.push_back(Drawn{ r->rect, r->source, r->texture, r->modulate });
		}
		vs->canvas_item_clear(item);
		return out;
	};
	const Point2 origin(3.25f, 20.5f);

	// The whole-pixel run goes first, so that 'j' is rasterised in its middle.
	int pen = 7;
	const int run_pen = f->draw_chars_whole_pixels(item, origin, 7, text, count, 0, modulate);
	const std::vector<Drawn> run_whole = taken();
	for (int i = 0; i < count; i++) {
		pen += int(f->draw_char(item, Point2(origin.x + float(pen), origin.y), text[i], 0, modulate));
	}
	EXPECT_EQ(run_pen, pen);
	EXPECT_TRUE(taken() == run_whole);

	float x = origin.x;
	for (int i = 0; i < count; i++) {
		x += f->draw_char(item, Point2(x, origin.y), text[i], i + 1 < count ? text[i + 1] : 0, modulate);
	}
	const std::vector<Drawn> one_by_one = taken();
	ASSERT_FALSE(one_by_one.empty());
	EXPECT_EQ(f->draw_chars(item, origin.x, origin.y, text, count, 0, modulate), x);
	EXPECT_TRUE(taken() == one_by_one);

	// Inside a glyph run too, and no table stays locked after it.
	{
		FontGlyphRun run(f.ptr());
		EXPECT_EQ(f->draw_chars_whole_pixels(item, origin, 7, text, count, 0, modulate), pen);
	}
	EXPECT_TRUE(taken() == run_whole);
	f->draw_chars_whole_pixels(item, origin, 7, text, count, 0, modulate);
	taken();
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	bool free_after = false;
	std::thread probe([&] {
		free_after = DynamicFontAtSizeProbe::glyph_lock(at).try_lock();
		if (free_after) {
			DynamicFontAtSizeProbe::glyph_lock(at).unlock();
		}
	});
	probe.join();
	EXPECT_TRUE(free_after) << "a run left its table locked";

	// Without font data nothing is drawn and the pen stays.
	Ref<DynamicFont> empty;
	empty.create_new();
	EXPECT_EQ(empty->draw_chars(item, 2.5f, 0, text, count, 0, Color(1, 1, 1, 1)), 2.5f);
	EXPECT_EQ(empty->draw_chars_whole_pixels(item, origin, 4, text, count, 0, Color(1, 1, 1, 1)), 4);
	EXPECT_TRUE(taken().empty());
}

TEST_F(DynamicFontTest, FallbacksAndTheirDynamicProperties) {
	Ref<DynamicFontData> main = data();
	Ref<DynamicFont> f = font(main);
	f->set_outline_size(1);
	bool valid = false;
	f->set("fallback/0", data("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), &valid);
	EXPECT_TRUE(valid);
	f->set("fallback/1", data("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), &valid);
	EXPECT_EQ(f->get_fallback_count(), 2);
	EXPECT_EQ(f->get_fallback_outline_instance_count(), 2);
	f->set("fallback/5", data(), &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(f->get("fallback/2", &valid).get_type(), Variant::NIL);
	EXPECT_TRUE(valid);
	f->get("fallback/3", &valid);
	EXPECT_FALSE(valid);
	// A name whose index is empty or no number is not a fallback's: read as 0 it would
	// replace the first fallback, or with a null value remove it.
	for (const char *name : { "fallback/", "fallback//", "fallback/x", "fallback/0x", "fallback/ 0", "fallback/-0" }) {
		f->set(name, data(), &valid);
		EXPECT_FALSE(valid) << name;
		f->set(name, Variant(), &valid);
		EXPECT_FALSE(valid) << name;
		f->get(name, &valid);
		EXPECT_FALSE(valid) << name;
	}
	ASSERT_EQ(f->get_fallback_count(), 2);
	EXPECT_TRUE(f->get_fallback(0)->get_font_path().ends_with("DejaVuSerif.ttf"));

	f->remove_fallback(0);
	EXPECT_EQ(f->get_fallback_count(), 1);
	EXPECT_EQ(f->get_fallback_outline_instance_count(), 1);
	EXPECT_TRUE(f->get_fallback(0)->get_font_path().ends_with("DejaVuSansMono.ttf"));
	f->set("fallback/0", Variant(), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(f->get_fallback_count(), 0);

	f->set_outline_size(0);
	EXPECT_FALSE(f->get_outline_instance().is_valid());
	f->add_fallback(data());
	f->set_font_data(Ref<DynamicFontData>());
	EXPECT_EQ(f->get_fallback_count(), 0);

	ReportCapture capture;
	f->add_fallback(Ref<DynamicFontData>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_data.is_null()\" is true."));
	EXPECT_TRUE(f->get_fallback(0).is_null());
}

TEST_F(DynamicFontTest, MissingCharactersFallBackThenUseTheReplacement) {
	// DejaVu Sans has U+FFFD; a character no DejaVu face has is measured as U+FFFD.
	Ref<DynamicFont> f = font(data());
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	const float replacement = f->get_char_size(0xFFFD).width;
	EXPECT_GT(replacement, 0.0f);
	EXPECT_EQ(f->get_char_size(0xE000).width, replacement);
	EXPECT_FALSE(at->get_character(0xE000)->found);
}

TEST_F(DynamicFontTest, OversamplingRefreshReloadsSharedInstancesOnceNewestFirst) {
	Ref<DynamicFontData> d = data();
	Ref<DynamicFont> older = font(d);
	Ref<DynamicFont> newer = font(d);
	older->set_name("older");
	newer->set_name("newer");
	older->get_char_size('A');
	ASSERT_EQ(older->get_size_instance()->get_page_count(), 1);

	DynamicFontChangeLog log;
	Vector<Variant> bind_older;
	bind_older.push_back(String("older"));
	Vector<Variant> bind_newer;
	bind_newer.push_back(String("newer"));
	older->connect("changed", &log, "on_changed", bind_older);
	newer->connect("changed", &log, "on_changed", bind_newer);

	DynamicFontAtSize::global_oversampling = 2.0f;
	DynamicFont::refresh_oversampling();
	EXPECT_EQ(log.order, (std::vector<std::string>{ "newer", "older" }));
	Ref<DynamicFontAtSize> at = older->get_size_instance();
	EXPECT_EQ(at->get_oversampling(), 2.0f);
	EXPECT_EQ(at->get_page_count(), 0); // reloaded: pages dropped
	// Nominal metrics are kept; glyphs gain resolution (the values of the 32-pixel size
	// halved, from python3-freetype).
	EXPECT_EQ(older->get_ascent(), 15.0f);
	EXPECT_EQ(older->get_descent(), 4.0f);
	EXPECT_EQ(older->get_char_size('A').width, 11.0f);
	EXPECT_EQ(at->get_character('A')->source_rect.size.y, 23.0f);

	older->disconnect("changed", &log, "on_changed");
	newer->disconnect("changed", &log, "on_changed");
}

TEST_F(DynamicFontTest, PackerReadsPitchSignsAndRefusesUnknownModes) {
	Ref<DynamicFont> f = font(data());
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	auto alpha = [&](const DynamicFontAtSize::Character &p_ch, int p_x, int p_y) {
		const DynamicFontAtSize::GlyphPage &page = at->get_page(p_ch.texture_idx);
		PoolVector<uint8_t>::Read r = page.pixels.read();
		return int(r[((int(p_ch.source_rect.position.y) + p_y) * page.page_size + int(p_ch.source_rect.position.x) + p_x) * 2 + 1]);
	};
	// Two gray rows stored bottom up (negative pitch): the first row in memory is the last.
	unsigned char gray[] = { 10, 11, 0, 20, 21, 0 };
	const DynamicFontAtSize::Character g = DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_GRAY, 2, 2, -3, gray);
	ASSERT_TRUE(g.found);
	EXPECT_EQ(g.source_rect, Rect2(1, 1, 2, 2));
	EXPECT_EQ(alpha(g, 0, 0), 20);
	EXPECT_EQ(alpha(g, 1, 0), 21);
	EXPECT_EQ(alpha(g, 0, 1), 10);
	// Mono, most significant bit first.
	unsigned char mono[] = { 0xA0 };
	const DynamicFontAtSize::Character m = DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_MONO, 8, 1, 1, mono);
	ASSERT_TRUE(m.found);
	EXPECT_EQ(m.source_rect.position, Vector2(5, 1)); // right of the first glyph's padded area
	const int expected[] = { 255, 0, 255, 0, 0, 0, 0, 0 };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(alpha(m, i, 0), expected[i]) << i;
	}
	EXPECT_EQ(at->get_page(0).column_heights[3], 4);
	EXPECT_EQ(at->get_page(0).column_heights[4], 3);

	ReportCapture capture;
	// Rows wider than their pitch would be read past the bitmap.
	EXPECT_FALSE(DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_GRAY, 4, 2, 3, gray).found);
	unsigned char lcd[12] = {};
	EXPECT_FALSE(DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_LCD, 1, 1, 12, lcd).found);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: Character::not_found()"));
	EXPECT_FALSE(DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_GRAY, 5000, 1, 5000, nullptr).found);
	EXPECT_TRUE(capture.has_condition("Condition \"mw > 4096\" is true. Returned: Character::not_found()"));
	EXPECT_EQ(at->get_page_count(), 1);
	// A BGRA glyph opens its own RGBA page although the LA8 page has room, swapping to RGBA.
	unsigned char bgra[] = { 1, 2, 3, 4 };
	const DynamicFontAtSize::Character c = DynamicFontAtSizeProbe::pack(at, FT_PIXEL_MODE_BGRA, 1, 1, 4, bgra);
	ASSERT_TRUE(c.found);
	EXPECT_EQ(c.texture_idx, 1);
	EXPECT_EQ(at->get_page(1).texture->get_format(), Image::FORMAT_RGBA8);
	PoolVector<uint8_t>::Read r = at->get_page(1).pixels.read();
	const int ofs = (1 * at->get_page(1).page_size + 1) * 4;
	EXPECT_EQ((std::vector<int>{ r[ofs], r[ofs + 1], r[ofs + 2], r[ofs + 3] }), (std::vector<int>{ 3, 2, 1, 4 }));
}

TEST_F(DynamicFontTest, ColourFaceTakesTheNearestStrike) {
	if (!file_exists(emoji_path)) {
		GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
	}
	Ref<DynamicFont> f = font(data(emoji_path));
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	ASSERT_TRUE(at->is_valid());
	// Debian's face has one strike, 136 wide (109 pixels per em); the scale goes by width.
	EXPECT_EQ(at->get_color_scale(), 16.0f / 136.0f);
	const DynamicFontAtSize::Character *ch = at->get_character(0x1F600);
	ASSERT_NE(ch, nullptr);
	ASSERT_TRUE(ch->found);
	EXPECT_EQ(at->get_page(ch->texture_idx).texture->get_format(), Image::FORMAT_RGBA8);
	// python3-freetype at that strike: advance 136, bitmap 136 by 128.
	EXPECT_EQ(ch->advance, 136.0f * (16.0f / 136.0f));
	EXPECT_EQ(ch->source_rect.size, Size2(136, 128));
	f->draw_char(item, Point2(), 0x1F600, 0, Color(0.5f, 0.2f, 0.1f, 0.8f));
	ASSERT_FALSE(rects().empty());
	EXPECT_EQ(rects().back()->modulate, Color(1, 1, 1, 0.8f));
	// A run draws them unmodulated too, whether the record is in the blocks (a star, drawn
	// once before) or not.
	const CharType run[] = { 0x2B50, 0x1F600 };
	f->draw_char(item, Point2(), 0x2B50, 0);
	vs->canvas_item_clear(item);
	f->draw_chars_whole_pixels(item, Point2(), 0, run, 2, 0, Color(0.5f, 0.2f, 0.1f, 0.8f));
	ASSERT_EQ(rects().size(), 2u);
	EXPECT_EQ(rects()[0]->modulate, Color(1, 1, 1, 0.8f));
	EXPECT_EQ(rects()[1]->modulate, Color(1, 1, 1, 0.8f));
}

} // namespace

namespace {

// Reads a real file but may lie about it: a length past what the bytes count holds (its
// reads then claim every byte asked for), or reads that come back one byte short.
class LyingFontFile : public FileAccessUnix {
public:
	static uint64_t extra_len;
	static bool short_reads;
	uint64_t get_len() const override { return FileAccessUnix::get_len() + extra_len; }
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		const uint64_t real = FileAccessUnix::get_len() - get_position();
		const uint64_t got = FileAccessUnix::get_buffer(p_dst, p_length < real ? p_length : real);
		if (short_reads) {
			return got ? got - 1 : 0;
		}
		return extra_len ? p_length : got;
	}
};
uint64_t LyingFontFile::extra_len = 0;
bool LyingFontFile::short_reads = false;

} // namespace

TEST_F(DynamicFontTest, FilesOfTwoGibibytesOrMoreAndShortReadsFailToOpen) {
	const struct {
		const char *name;
		uint64_t extra;
		bool short_reads;
		bool loads;
	} cases[] = {
		{ "the true length", 0, false, true },
		{ "2^31 bytes more", uint64_t(1) << 31, false, false },
		// Its low 32 bits are the true length: a narrowed count would read the real font.
		{ "2^32 bytes more", uint64_t(1) << 32, false, false },
		{ "a short read", 0, true, false },
	};
	const FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::make_default<LyingFontFile>(FileAccess::ACCESS_FILESYSTEM);
	for (const auto &c : cases) {
		LyingFontFile::extra_len = c.extra;
		LyingFontFile::short_reads = c.short_reads;
		Ref<DynamicFontData> d = data();
		ReportCapture capture;
		Ref<DynamicFont> f = font(d);
		ASSERT_TRUE(f->get_size_instance().is_valid()) << c.name;
		EXPECT_EQ(f->get_size_instance()->is_valid(), c.loads) << c.name;
		EXPECT_EQ(capture.has_condition("Method failed. Returning: ERR_CANT_OPEN"), !c.loads) << c.name;
	}
	LyingFontFile::extra_len = 0;
	LyingFontFile::short_reads = false;
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved);
}

namespace {

// Runs the oversampling refresh from its destructor, when its count has reached zero
// but the font is still in the live list.
class DyingDynamicFont : public DynamicFont {
public:
	static bool refreshed;
	~DyingDynamicFont() override {
		DynamicFont::refresh_oversampling();
		refreshed = true;
	}
};
bool DyingDynamicFont::refreshed = false;

} // namespace

TEST_F(DynamicFontTest, TheRefreshSkipsAFontWhoseLastReferenceIsGoing) {
	Ref<DynamicFontData> d = data();
	Ref<DynamicFont> live = font(d);
	DynamicFontChangeLog log;
	Vector<Variant> bind_live;
	bind_live.push_back(String("live"));
	live->connect("changed", &log, "on_changed", bind_live);
	Ref<DyingDynamicFont> dying;
	dying.create_new();
	dying->set_size(16);
	dying->set_font_data(d);
	ASSERT_TRUE(dying->get_size_instance().is_valid());

	DyingDynamicFont::refreshed = false;
	DynamicFontAtSize::global_oversampling = 3.0f;
	dying.unref();
	EXPECT_TRUE(DyingDynamicFont::refreshed);
	// The live font was refreshed and told; the dying one was passed over.
	EXPECT_EQ(log.order, (std::vector<std::string>{ "live" }));
	EXPECT_EQ(live->get_size_instance()->get_oversampling(), 3.0f);
	live->disconnect("changed", &log, "on_changed");
}

// The lookup of a glyph already made, by measuring or drawing, waits for the instance's
// glyph lock, which a thread rasterising another glyph holds.
TEST_F(DynamicFontTest, LookingUpACachedGlyphTakesTheGlyphLock) {
	Ref<DynamicFont> f = font(data());
	ASSERT_EQ(f->get_char_size('A').width, 11.0f);
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	const struct {
		const char *what;
		std::function<void()> run;
	} cases[] = {
		{ "get_char_size", [&] { f->get_char_size('A'); } },
		{ "draw_char", [&] { f->draw_char(item, Point2(), 'A'); } },
	};
	for (const auto &c : cases) {
		std::atomic<bool> done{ false };
		DynamicFontAtSizeProbe::glyph_lock(at).lock();
		std::thread t([&] {
			c.run();
			done = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(40));
		EXPECT_FALSE(done) << c.what << " looked the glyph up without the lock";
		DynamicFontAtSizeProbe::glyph_lock(at).unlock();
		t.join();
		EXPECT_TRUE(done) << c.what;
	}
}

// A run holds the tables from its start to its end: another thread's lookup of a glyph
// already made waits for the run, as it waits for rasterising.
TEST_F(DynamicFontTest, AGlyphRunHoldsTheTablesUntilItEnds) {
	Ref<DynamicFont> f = font(data());
	f->add_fallback(data());
	ASSERT_EQ(f->get_char_size('A').width, 11.0f);
	std::atomic<bool> done{ false };
	std::thread t;
	{
		FontGlyphRun run(f.ptr());
		EXPECT_EQ(f->draw_char(item, Point2(), 'A'), 11.0f);
		t = std::thread([&] {
			f->get_char_size('A');
			done = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(40));
		EXPECT_FALSE(done) << "a lookup went past a run of another thread";
	}
	t.join();
	EXPECT_TRUE(done);
	// Nothing stays held once the run is over.
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	std::thread probe([&] {
		EXPECT_TRUE(DynamicFontAtSizeProbe::glyph_lock(at).try_lock());
		DynamicFontAtSizeProbe::glyph_lock(at).unlock();
	});
	probe.join();
}

// A run that needs a table another thread holds lets go of its own before it waits, so
// two threads each in a run over the other's font cannot wait on each other.
TEST_F(DynamicFontTest, AGlyphRunLetsGoOfItsTablesBeforeItWaits) {
	Ref<DynamicFont> mine = font(data(), 16);
	Ref<DynamicFont> theirs = font(data(), 20);
	ASSERT_EQ(mine->get_char_size('A').width, 11.0f);
	theirs->get_char_size('A');
	Ref<DynamicFontAtSize> mine_at = mine->get_size_instance();
	Ref<DynamicFontAtSize> theirs_at = theirs->get_size_instance();
	ASSERT_NE(mine_at.ptr(), theirs_at.ptr());

	std::atomic<bool> started{ false };
	std::atomic<bool> done{ false };
	DynamicFontAtSizeProbe::glyph_lock(theirs_at).lock(); // as another thread's run would
	std::thread t([&] {
		FontGlyphRun run(mine.ptr());
		mine->get_char_size('A');
		started = true;
		theirs->get_char_size('A'); // waits for the table held above
		mine->get_char_size('A'); // the run goes on, a lock per call
		done = true;
	});
	while (!started) {
		std::this_thread::yield();
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(40));
	EXPECT_FALSE(done);
	// The waiting run no longer holds its own table.
	const bool free_now = DynamicFontAtSizeProbe::glyph_lock(mine_at).try_lock();
	EXPECT_TRUE(free_now) << "the run waited while holding its own table";
	if (free_now) {
		DynamicFontAtSizeProbe::glyph_lock(mine_at).unlock();
	}
	DynamicFontAtSizeProbe::glyph_lock(theirs_at).unlock();
	t.join();
	EXPECT_TRUE(done);
}

// An instance that its font lets go of in the middle of a run (a size change) leaves the
// run: nothing is unlocked twice or after it is gone, and the run measures with the new
// instance.
TEST_F(DynamicFontTest, AnInstanceLetGoOfDuringARunLeavesIt) {
	Ref<DynamicFontData> d = data();
	Ref<DynamicFont> f = font(d, 16);
	ASSERT_EQ(f->get_char_size('A').width, 11.0f);
	{
		FontGlyphRun run(f.ptr());
		EXPECT_EQ(f->get_char_size('A').width, 11.0f);
		f->set_size(32);
		EXPECT_EQ(d->get_size_instance_count(), 1); // the 16-pixel instance is gone
		EXPECT_EQ(f->get_char_size('A').width, 22.0f);
	}
	Ref<DynamicFontAtSize> at = f->get_size_instance();
	std::thread probe([&] {
		EXPECT_TRUE(DynamicFontAtSizeProbe::glyph_lock(at).try_lock());
		DynamicFontAtSizeProbe::glyph_lock(at).unlock();
	});
	probe.join();
}
