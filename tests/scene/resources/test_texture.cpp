/*
 * Checks the texture classes against a real visual server running on a dummy rasterizer. Most
 * drawing tests issue a draw on one canvas item and then inspect the command recorded there, while
 * the others query sizes, flags, properties, signals and error reports. Stream textures are loaded
 * from stored fixtures and from files assembled byte by byte, and animated textures run on a clock
 * that the test moves. Classes are registered once by a global environment, but the server and the
 * canvas item are new for every test. Within a test, command counts and texture state carry over
 * from step to step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/webp/image_loader_webp.h"
#include "scene/resources/texture.h"
#include "servers/audio/audio_stream.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

typedef RasterizerCanvas::Item::CommandRect CommandRect;
typedef RasterizerCanvas::Item::CommandMesh CommandMesh;


// A mesh with a server handle of its own, as concrete meshes have.
class TextureTestMesh : public ArrayMesh {
	ZARVO_CLASS(TextureTestMesh, ArrayMesh);

public:
	RID rid;
	// Hands out whatever handle the test stored. The mesh does not create or free it, so the test
	// must do both.
	RID get_rid() const override { return rid; }
};

// The playback clock of an animated texture, moved by the test.
class TextureTestAnimated : public AnimatedTexture {
	ZARVO_CLASS(TextureTestAnimated, AnimatedTexture);

public:
	// In microseconds, so adding 300000 moves playback by 0.3 s.
	uint64_t now = 1000000;

protected:
	// Replaces the real clock, which makes the frame steps depend on the test alone.
	uint64_t _get_ticks_usec() const override { return now; }
};

// Gives each test its own server and one canvas item to draw on. Textures held in a test's local
// variables are released when its body ends, before TearDown, while the server is still running.
class TextureTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	RID item;

	// The dummy rasterizer is made current before the server is built and initialised, and the
	// item comes last because it needs a working server.
	void SetUp() override {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		item = vs->canvas_item_create();
	}

	// Undoes SetUp in reverse: the item goes while the server can still free it, and the server's
	// memory goes after finish().
	void TearDown() override {
		vs->free(item);
		vs->finish();
		free_object(vs);
	}

	// The lookup is dereferenced unchecked, which holds because the item lives from SetUp to
	// TearDown.
	int command_count() { return int(VSG::canvas->canvas_item_owner.getornull(item)->commands.size()); }

	// Returns the newest command, or null if there is none. The cast is not checked, so the caller
	// must name the type that the last draw really added. The pointer refers into the item's
	// command list; fetch it again after another draw.
	template <class T>
	const T *last() {
		VisualServerCanvas::Item *rec = VSG::canvas->canvas_item_owner.getornull(item);
		return rec->commands.empty() ? nullptr : static_cast<const T *>(rec->commands[rec->commands.size() - 1]);
	}

	// Makes an image without mipmaps. The default format has alpha, which the has_alpha() checks
	// on textures built from it rely on.
	static Ref<Image> image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8) {
		Ref<Image> img;
		img.create_new();
		img->create(p_width, p_height, false, p_format);
		return img;
	}

	static Ref<ImageTexture> image_texture(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8) {
		Ref<ImageTexture> t;
		t.create_new();
		t->create_from_image(image(p_width, p_height, p_format));
		return t;
	}
};

// Receives the "changed" signal. Signals reach their target by method name, so on_changed has to
// be bound in register_methods().
struct TextureChangeCounter : public Object {
	ZARVO_CLASS(TextureChangeCounter, Object);

public:
	int count = 0;
	void on_changed() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("on_changed", &TextureChangeCounter::on_changed); }
};

// Registers base classes ahead of the classes derived from them, and does so before any test
// creates a texture or looks up a property by name.
class TextureEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_class<BitMap>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<StreamTexture>();
		ClassDB::register_class<AtlasTexture>();
		ClassDB::register_class<MeshTexture>();
		ClassDB::register_class<LargeTexture>();
		ClassDB::register_class<ProxyTexture>();
		ClassDB::register_class<AnimatedTexture>();
		ClassDB::register_virtual_class<Mesh>();
		// The PNG and WebP decoders are needed by the stream texture tests, whose fixtures hold
		// packed pictures.
		register_png_unpacker();
		register_webp_types();
		TextureChangeCounter::register_class_entry();
		TextureTestMesh::register_class_entry();
		TextureTestAnimated::register_class_entry();
	}
};

const ::testing::Environment *const texture_environment = ::testing::AddGlobalTestEnvironment(new TextureEnvironment);

// Returns how many times p_resource emits "changed" while p_action runs. The counter lives on the
// stack, so it must be disconnected before the return; otherwise the resource would keep a
// connection to a dead object. The caller keeps the resource alive.
int count_changes(Resource *p_resource, const std::function<void()> &p_action) {
	TextureChangeCounter counter;
	p_resource->connect("changed", &counter, "on_changed");
	p_action();
	p_resource->disconnect("changed", &counter, "on_changed");
	return counter.count;
}

// ---- Texture and ImageTexture ----

TEST_F(TextureTest, ScriptDrawsUseTheDefaults) {
	Ref<ImageTexture> t = image_texture(3, 5);
	EXPECT_EQ(t->get_size(), Size2(3, 5));
	// Going through call() leaves the omitted arguments to the bound defaults, which a direct C++
	// call would not test.
	t->call("draw", item, Vector2(1, 2));
	const CommandRect *r = last<CommandRect>();
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->rect, Rect2(1, 2, 3, 5));
	EXPECT_EQ(r->modulate, Color(1, 1, 1, 1));
	EXPECT_EQ(r->texture, t->get_rid());
	EXPECT_EQ(int(r->flags), 0);
	t->call("draw_rect_region", item, Rect2(0, 0, 4, 4), Rect2(1, 1, 2, 2));
	// UV clipping is on by default for region draws, so its flag appears although no such argument
	// was passed.
	EXPECT_EQ(int(last<CommandRect>()->flags), CommandRect::FLAG_REGION | CommandRect::FLAG_CLIP_UV);
	EXPECT_EQ(command_count(), 2);

	EXPECT_EQ(ClassDB::get_integer_constant("Texture", "FLAG_VIDEO_SURFACE"), 2048);
	EXPECT_EQ(ClassDB::get_integer_constant("Texture", "FLAGS_DEFAULT"), 7);
}

TEST_F(TextureTest, ImageTextureCreateSetDataAndFlags) {
	Ref<ImageTexture> t;
	t.create_new();
	// Creating by size and format allocates a texture without pixels, which is why get_data() is
	// null below.
	t->call("create", 64, 32, int(Image::FORMAT_RGBA8));
	EXPECT_EQ(t->get_width(), 64);
	EXPECT_EQ(t->get_height(), 32);
	EXPECT_EQ(t->get_flags(), 7u);
	EXPECT_EQ(t->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(t->get_data().is_null());

	// Setting the flags to the value they already have is silent; going from 7 to 3 signals once.
	EXPECT_EQ(count_changes(t.ptr(), [&] { t->set_flags(7); }), 0);
	EXPECT_EQ(count_changes(t.ptr(), [&] { t->set_flags(3); }), 1);

	// set_data() swaps the pixels but not the reported size: the texture stays 64 x 32 while its
	// image is 16 x 16.
	t->set_data(image(16, 16));
	EXPECT_EQ(t->get_width(), 64);
	EXPECT_EQ(t->get_height(), 32);
	ASSERT_TRUE(t->get_data().is_valid());
	EXPECT_EQ(t->get_data()->get_width(), 16);

	// A zero component means "keep the current one" here, so (0, 50) on 64 x 32 gives (64, 50).
	t->set_size_override(Size2(0, 50));
	EXPECT_EQ(t->get_size(), Size2(64, 50));
	// The property takes both components as they are, zero included, unlike set_size_override().
	t->set("size", Vector2(0, 50));
	EXPECT_EQ(t->get_size(), Size2(0, 50));

	// Without a size the flags are only stored.
	Ref<ImageTexture> empty;
	empty.create_new();
	EXPECT_EQ(count_changes(empty.ptr(), [&] { empty->set_flags(1); }), 0);
	EXPECT_EQ(empty->get_flags(), 1u);
	empty->set("flags", 2);
	EXPECT_EQ(empty->get_flags(), 2u);
}

TEST_F(TextureTest, ImageTextureAlphaOnlyForLuminanceAlphaAndRgba) {
	for (int f = 0; f < Image::FORMAT_MAX; f++) {
		Ref<ImageTexture> t;
		t.create_new();
		// No pixels are supplied, so has_alpha() can go by the format alone.
		t->create(4, 4, Image::Format(f));
		EXPECT_EQ(t->has_alpha(), f == Image::FORMAT_LA8 || f == Image::FORMAT_RGBA8) << f;
	}
}

TEST_F(TextureTest, ImageTexturePropertiesAndStoredForm) {
	Ref<ImageTexture> t;
	t.create_new();
	List<PropertyInfo> list;
	t->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		// Names are collected in listing order with repeats kept, so the comparison below checks
		// order as well as presence.
		if (p.name == "flags" || p.name == "image" || p.name == "size" || p.name == "storage" || p.name == "lossy_quality") {
			names.push_back(std::string(p.name.utf8().get_data()));
		}
		if (p.name == "image") {
			EXPECT_EQ(p.usage, 7u | 16777216u);
		}
	}
	// "flags" is listed twice, and its second entry stands directly before "image". Code that
	// restores properties in this order therefore has the flags in place when the image arrives.
	EXPECT_EQ(names, std::vector<std::string>({ "flags", "storage", "lossy_quality", "flags", "image", "size" }));

	// Flags come back before the image is uploaded with them.
	t->set("flags", 5);
	t->set("image", image(8, 4));
	EXPECT_EQ(t->get_flags(), 5u);
	EXPECT_EQ(t->get_size(), Size2(8, 4));

	{
		ReportCapture capture;
		Ref<ImageTexture> other;
		other.create_new();
		bool valid = false;
		// The value is a texture, not an image, so it converts to a null reference and is refused.
		// valid is still true because it tells whether the property was recognised, not whether
		// the value was accepted.
		other->set("image", Variant(t), &valid);
		EXPECT_TRUE(valid);
		EXPECT_TRUE(capture.has_condition("Condition \"p_image.is_null() || p_image->is_empty()\" is true."));
		EXPECT_EQ(other->get_width(), 0);
	}

	Ref<ImageTexture> restored;
	restored.create_new();
	// The image is inserted before the flags and the size on purpose: the result must not depend
	// on the dictionary's order.
	Dictionary d;
	d["image"] = image(6, 2);
	d["flags"] = 1;
	d["storage"] = 2;
	d["lossy_quality"] = 0.25f;
	d["size"] = Vector2(0, 9);
	restored->set("_data", d);
	// The zero width in the stored size keeps the image's 6, as set_size_override() does, so (0,
	// 9) on a 6 x 2 image gives (6, 9).
	EXPECT_EQ(restored->get_size(), Size2(6, 9));
	EXPECT_EQ(restored->get_flags(), 1u);
	EXPECT_EQ(restored->get_storage(), 2);
	EXPECT_EQ(restored->get_lossy_storage_quality(), 0.25f);
}

TEST_F(TextureTest, ImageTextureLoadWarnsOnceAndZeroSizesDrawNothing) {
	Ref<ImageTexture> t;
	t.create_new();
	{
		ReportCapture capture;
		// Other reports about the missing file may be captured too, so the loop counts just the
		// deprecation text.
		t->load("res://missing.png");
		t->load("res://missing.png");
		int warnings = 0;
		for (const auto &r : capture.reports) {
			warnings += r.condition == "This method has been deprecated and will be removed in the future.";
		}
		EXPECT_EQ(warnings, 1);
	}
	// With both sides zero, all three ways of drawing return without adding a command.
	t->draw(item, Vector2());
	t->draw_rect(item, Rect2(0, 0, 4, 4), false);
	t->draw_rect_region(item, Rect2(0, 0, 4, 4), Rect2(0, 0, 1, 1));
	EXPECT_EQ(command_count(), 0);
	// One nonzero side is enough for a draw to be recorded, even though the rectangle has no area.
	t->set("size", Vector2(0, 5));
	t->draw(item, Vector2());
	EXPECT_EQ(command_count(), 1);
}

// Builds an image whose left half is opaque and whose right half is transparent. The split is
// p_width / 2 rounded down, so with an odd width the middle column is transparent.
Ref<Image> alpha_pattern(int p_width, int p_height) {
	Ref<Image> img;
	img.create_new();
	img->create(p_width, p_height, false, Image::FORMAT_RGBA8);
	// Pixel access needs the image locked, and it is unlocked again before being handed out.
	img->lock();
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			img->set_pixel(x, y, Color(1, 1, 1, x < p_width / 2 ? 1 : 0));
		}
	}
	img->unlock();
	return img;
}

TEST_F(TextureTest, OpacityTestScalesClampsAndFollowsNewPixels) {
	Ref<ImageTexture> t;
	t.create_new();
	t->create_from_image(alpha_pattern(4, 2));
	// Outside the texture: the nearest edge pixel.
	const struct {
		// In the 4 x 2 pattern columns 0 and 1 are opaque. x = -5 clamps to column 0 and x = 100
		// to column 3, while clamping y never changes the answer because all rows are alike.
		int x, y;
		bool opaque;
	} cases[] = { { 0, 0, true }, { 1, 1, true }, { 2, 0, false }, { -5, 0, true }, { 100, 1, false }, { 0, -3, true }, { 3, 99, false } };
	for (const auto &c : cases) {
		EXPECT_EQ(t->is_pixel_opaque(c.x, c.y), c.opaque) << c.x << "," << c.y;
	}
	// A reported size twice the image's looks pixels up at half the coordinates.
	t->set_size_override(Size2(8, 4));
	// The image is 4 wide and the texture reports 8, so x = 3 reads column 3 * 4 / 8 = 1, which is
	// opaque, and x = 4 reads column 2, which is not.
	EXPECT_TRUE(t->is_pixel_opaque(3, 0));
	EXPECT_FALSE(t->is_pixel_opaque(4, 0));

	// New pixels: the mask follows them.
	Ref<Image> clear = alpha_pattern(4, 2);
	clear->fill(Color(0, 0, 0, 0));
	// The queries above have already used the old pixels, so a mask kept from them would still
	// answer "opaque" for (0, 0).
	t->create_from_image(clear);
	EXPECT_FALSE(t->is_pixel_opaque(0, 0));

	// No size reported: answered without dividing by it.
	t->set("size", Vector2(0, 0));
	EXPECT_TRUE(t->is_pixel_opaque(1, 1));

	Ref<ImageTexture> no_image;
	no_image.create_new();
	// Without an image there are no pixels to consult, and the answer falls back to opaque.
	EXPECT_TRUE(no_image->is_pixel_opaque(0, 0));
}

// ---- StreamTexture ----

std::string fixture(const std::string &p_name) {
	// Builds the path from the source directory fixed at compile time, so the tests do not depend
	// on the working directory.
	return std::string(ZARVO_SOURCE_DIR) + "/tests/scene/resources/texture_fixtures/" + p_name;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> read_bytes(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// data stays in a local variable so that the bytes outlive the read access while they are copied.
std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

class StreamTextureTest : public TextureTest {
protected:
	TempDir dir;

	// The stream is closed when the function returns, so the file is complete before a caller
	// loads it. Writing to a name again replaces the old file, which the malformed cases rely on.
	std::string write(const std::string &p_name, const std::vector<uint8_t> &p_bytes) {
		const std::string path = dir.path() + "/" + p_name;
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char *>(p_bytes.data()), std::streamsize(p_bytes.size()));
		return path;
	}

	// Low byte first: 16385, or 0x4001, becomes 0x01 0x40.
	static void put16(std::vector<uint8_t> &r_bytes, uint16_t p_value) {
		r_bytes.push_back(uint8_t(p_value));
		r_bytes.push_back(uint8_t(p_value >> 8));
	}
	static void put32(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
		for (int i = 0; i < 4; i++) {
			r_bytes.push_back(uint8_t(p_value >> (8 * i)));
		}
	}
	// Builds the 20-byte header: tag at 0, width at 4, custom width at 6, height at 8, custom
	// height at 10, flags at 12 and format at 16. Each custom side follows its own real side in
	// the file, although the parameters are ordered differently. A custom side of 0 means that the
	// real one is reported. Tests patch files by these offsets, so they must change together.
	static std::vector<uint8_t> header(uint16_t p_width, uint16_t p_height, uint32_t p_flags, uint32_t p_format, uint16_t p_custom_width = 0,
			uint16_t p_custom_height = 0) {
		std::vector<uint8_t> b = { 'Z', 'V', 'S', 'T' };
		put16(b, p_width);
		put16(b, p_custom_width);
		put16(b, p_height);
		put16(b, p_custom_height);
		put32(b, p_flags);
		put32(b, p_format);
		return b;
	}
};

TEST_F(StreamTextureTest, PackedLevelsDecodeAsPillowDoes) {
	// The last two columns are the size stored in the header. For rgba_png the picture is 5 x 3
	// but the texture reports 10 x 6; for the WebP rows both sizes agree. The palette picture
	// comes out expanded to RGBA8.
	const struct {
		const char *file;
		int width, height;
		Image::Format format;
		int header_width, header_height;
	} cases[] = {
		{ "rgba_png", 5, 3, Image::FORMAT_RGBA8, 10, 6 },
		{ "rgb_png", 3, 2, Image::FORMAT_RGB8, 6, 4 },
		{ "gray_png", 4, 2, Image::FORMAT_L8, 8, 4 },
		{ "la_png", 3, 3, Image::FORMAT_LA8, 6, 6 },
		{ "palette_png", 4, 1, Image::FORMAT_RGBA8, 4, 1 },
		{ "rgba_webp", 5, 3, Image::FORMAT_RGBA8, 5, 3 },
		{ "rgb_webp", 3, 2, Image::FORMAT_RGB8, 3, 2 },
	};
	for (const auto &c : cases) {
		Ref<StreamTexture> t;
		t.create_new();
		ASSERT_EQ(t->load(String::utf8(fixture(std::string(c.file) + ".stex").c_str())), OK) << c.file;
		// The texture reports the header's size, the pixels keep the picture's own.
		EXPECT_EQ(t->get_width(), c.header_width) << c.file;
		EXPECT_EQ(t->get_height(), c.header_height) << c.file;
		EXPECT_EQ(t->get_format(), c.format) << c.file;
		Ref<Image> data = t->get_data();
		ASSERT_TRUE(data.is_valid());
		EXPECT_EQ(data->get_width(), c.width) << c.file;
		EXPECT_EQ(data->get_height(), c.height) << c.file;
		// Compares every decoded byte with the stored pixels, so a swapped channel or a shifted
		// row fails even when size and format are right.
		EXPECT_EQ(bytes_of(data), read_bytes(fixture(std::string(c.file) + ".pixels"))) << c.file;
	}
}

TEST_F(StreamTextureTest, SeveralLevelsJoinInTheFirstLevelsFormat) {
	Ref<StreamTexture> t;
	t.create_new();
	ASSERT_EQ(t->load(String::utf8(fixture("mip3_png.stex").c_str())), OK);
	// The file's flags replace the default, and the same value must reach the server's texture
	// below.
	EXPECT_EQ(t->get_flags(), 1u);
	EXPECT_EQ(t->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(t->get_size(), Size2(4, 4));
	EXPECT_EQ(vs->texture_get_flags(t->get_rid()), 1u);
	EXPECT_EQ(t->get_load_path(), String::utf8(fixture("mip3_png.stex").c_str()));
}

TEST_F(StreamTextureTest, RawLayoutsAndSizeOverride) {
	// A 2 x 2 RGBA8 picture takes 2 * 2 * 4 = 16 bytes, which the loop supplies.
	std::vector<uint8_t> raw = header(2, 2, 4, Image::FORMAT_RGBA8);
	for (int i = 0; i < 16; i++) {
		raw.push_back(uint8_t(i * 9));
	}
	Ref<StreamTexture> t;
	t.create_new();
	ASSERT_EQ(t->load(String::utf8(write("raw.stex", raw).c_str())), OK);
	EXPECT_EQ(t->get_size(), Size2(2, 2));
	// The last byte was written as 15 * 9 = 135, so reading it back shows that the data starts
	// directly after the header and is complete.
	EXPECT_EQ(t->get_data()->get_data()[15], 135);
	EXPECT_TRUE(t->has_alpha());

	// The full chain of a 4 × 2 L8 picture: 8 + 2 + 1 bytes.
	std::vector<uint8_t> mip = header(4, 2, 0, Image::FORMAT_L8 | StreamTexture::FORMAT_BIT_HAS_MIPMAPS, 100, 0);
	mip.resize(mip.size() + 11, 7);
	ASSERT_EQ(t->load(String::utf8(write("mip.stex", mip).c_str())), OK);
	// Each side is overridden on its own: the custom width 100 is reported, while the custom
	// height 0 leaves the picture's 2.
	EXPECT_EQ(t->get_width(), 100);
	EXPECT_EQ(t->get_height(), 2);
	// The same object held an RGBA8 picture with flags 4 before, so these checks also show that a
	// second load replaces the format and the flags.
	EXPECT_FALSE(t->has_alpha());
	EXPECT_EQ(t->get_flags(), 0u);
}

TEST_F(StreamTextureTest, MalformedFilesAreCorruptAndChangeNothing) {
	const std::vector<uint8_t> good = read_bytes(fixture("rgba_png.stex"));
	// Returns a copy of the good file with some bytes overwritten, so each case differs from a
	// loadable file in one place. The patch must lie inside the file, because the index is not
	// checked.
	auto with = [&](size_t p_offset, std::vector<uint8_t> p_bytes) {
		std::vector<uint8_t> b = good;
		for (size_t i = 0; i < p_bytes.size(); i++) {
			b[p_offset + i] = p_bytes[i];
		}
		return b;
	};
	// Keeps the first p_length bytes, which must not exceed the good file's length.
	auto cut = [&](size_t p_length) { return std::vector<uint8_t>(good.begin(), good.begin() + long(p_length)); };
	// Three levels that do not make the chain of an 8 x 4 picture.
	std::vector<uint8_t> wrong_chain = read_bytes(fixture("mip3_png.stex"));
	// Changes the low byte of the width from 4 to 8, while the three stored levels still belong to
	// a 4 x 4 picture.
	wrong_chain[4] = 8;
	std::vector<uint8_t> short_raw = header(4, 4, 0, Image::FORMAT_RGBA8);
	// 4 x 4 RGBA8 needs 64 bytes, so 63 is one short.
	short_raw.resize(short_raw.size() + 63);
	// For a packed file the 20-byte header is followed by the level count at 20, the first block's
	// size at 24 and the block itself at 28, beginning with its four-byte tag. Values are stored
	// low byte first: { 0x01, 0x40 } is a width of 16385, one above the limit, and { 0, 0, 0, 0x80
	// } is a size of 2^31. cut(20) ends exactly where the level count should begin.
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ "bad magic", with(0, { 'Z', 'V', 'S', 'X' }) },
		{ "empty file", {} },
		{ "cut in the header", cut(12) },
		{ "cut before the level count", cut(20) },
		{ "zero width", with(4, { 0, 0 }) },
		{ "width past 16384", with(4, { 0x01, 0x40 }) },
		{ "no levels", with(20, { 0, 0, 0, 0 }) },
		{ "33 levels", with(20, { 33, 0, 0, 0 }) },
		{ "block past the end", with(24, { 0xFF, 0, 0, 0 }) },
		{ "block of 2^31 bytes", with(24, { 0, 0, 0, 0x80 }) },
		{ "cut in the block", cut(good.size() - 5) },
		{ "wrong tag", with(28, { 'P', 'N', 'G', 'X' }) },
		{ "broken PNG", with(40, { 0xDE, 0xAD, 0xBE, 0xEF }) },
		{ "short raw data", short_raw },
		{ "levels that are not the chain", wrong_chain },
		{ "raw format past the formats", header(2, 2, 0, 37) },
		{ "missing WebP decoder data", with(16, { 0, 0, 0x20, 0 }) },
	};
	Ref<StreamTexture> t;
	t.create_new();
	// Starts from a good load so there is something to lose: after each bad file the size, format
	// and path must still be those of la_png.
	ASSERT_EQ(t->load(String::utf8(fixture("la_png.stex").c_str())), OK);
	for (const auto &c : cases) {
		// A capture per case ties the report count to that case's own load.
		ReportCapture capture;
		EXPECT_EQ(t->load(String::utf8(write("bad.stex", c.bytes).c_str())), ERR_FILE_CORRUPT) << c.name;
		EXPECT_GT(capture.count(), 0u) << c.name;
		EXPECT_EQ(t->get_size(), Size2(6, 6)) << c.name;
		EXPECT_EQ(t->get_format(), Image::FORMAT_LA8) << c.name;
		EXPECT_EQ(t->get_load_path(), String::utf8(fixture("la_png.stex").c_str())) << c.name;
	}
	ReportCapture capture;
	// A file that cannot be opened has its own error, separate from one that opens but holds bad
	// data.
	EXPECT_EQ(t->load(String::utf8((dir.path() + "/none.stex").c_str())), ERR_CANT_OPEN);
	EXPECT_TRUE(capture.has_condition("Condition \"!f\" is true. Returned: ERR_CANT_OPEN"));
	EXPECT_EQ(t->load(String::utf8(write("bad.stex", with(0, { 'Z', 'V', 'S', 'X' })).c_str())), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition(
			"Condition \"header[0] != 'Z' || header[1] != 'V' || header[2] != 'S' || header[3] != 'T'\" is true. Returned: ERR_FILE_CORRUPT"));
	// A wrong block tag gives two reports: the unpacker complains and returns an empty image, and
	// the loader then refuses that image.
	EXPECT_EQ(t->load(String::utf8(write("bad.stex", with(28, { 'P', 'N', 'G', 'X' })).c_str())), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' '\" is true. Returned: Ref<Image>()"));
	EXPECT_TRUE(capture.has_condition("Condition \"img.is_null() || img->is_empty()\" is true. Returned: ERR_FILE_CORRUPT"));
}

TEST_F(StreamTextureTest, FlagsPropertiesAndLoader) {
	Ref<StreamTexture> t;
	t.create_new();
	// FORMAT_MAX stands for "no format" until a file has been loaded.
	EXPECT_EQ(t->get_format(), Image::FORMAT_MAX);
	EXPECT_TRUE(t->get_data().is_null());
	t->draw(item, Vector2());
	EXPECT_EQ(command_count(), 0);

	ASSERT_EQ(t->load(String::utf8(fixture("rgba_png.stex").c_str())), OK);
	// Stream textures signal on each set_flags() call, even when the value is unchanged, whereas
	// ImageTexture stays silent in that case.
	EXPECT_EQ(count_changes(t.ptr(), [&] { t->set_flags(7); }), 1);
	EXPECT_EQ(count_changes(t.ptr(), [&] { t->set_flags(7); }), 1);
	t->draw(item, Vector2(1, 1));
	// Drawing uses the reported 10 x 6 from the header, not the 5 x 3 of the stored picture.
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(1, 1, 10, 6));

	List<PropertyInfo> list;
	t->get_property_list(&list);
	int flags_at = -1;
	int load_path_at = -1;
	int i = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.name == "flags") {
			flags_at = i;
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
		}
		if (p.name == "load_path") {
			load_path_at = i;
			EXPECT_EQ(p.hint_string, "*.stex");
		}
		i++;
	}
	// Compares positions, not exact indices, so properties of the base classes may be added
	// without breaking the check.
	EXPECT_LT(flags_at, load_path_at);

	ResourceFormatLoaderStreamTexture loader;
	// The extension is matched without regard to case.
	EXPECT_EQ(loader.get_resource_type("res://a.STEX"), "StreamTexture");
	EXPECT_EQ(loader.get_resource_type("res://a.png"), "");
	EXPECT_TRUE(loader.handles_type("StreamTexture"));
	// The loader answers for the exact class name and does not accept the base class.
	EXPECT_FALSE(loader.handles_type("Texture"));
	// Starts as a failure, so reading OK afterwards proves that the loader wrote to it.
	Error err = FAILED;
	Ref<Resource> loaded = loader.load(String::utf8(fixture("gray_png.stex").c_str()), String(), &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_class(), "StreamTexture");
	ReportCapture capture;
	loaded = loader.load(String::utf8((dir.path() + "/none.stex").c_str()), String(), &err);
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_TRUE(loaded.is_null());
}

// ---- AtlasTexture ----

TEST_F(TextureTest, AtlasSizesAndOpacity) {
	Ref<AtlasTexture> a;
	a.create_new();
	// Without an atlas the size is 1 x 1, the handle is invalid and pixels count as opaque, so
	// callers need no null check.
	EXPECT_EQ(a->get_size(), Size2(1, 1));
	EXPECT_EQ(a->get_rid(), RID());
	EXPECT_FALSE(a->has_alpha());
	EXPECT_EQ(a->get_flags(), 0u);
	EXPECT_TRUE(a->is_pixel_opaque(0, 0));
	Rect2 r, s;
	EXPECT_FALSE(a->map_rect_region(Rect2(0, 0, 1, 1), Rect2(), r, s));

	a->set_atlas(image_texture(64, 32));
	a->set_margin(Rect2(2, 2, 4, 4));
	// The margin has no effect while the region is empty: the size is the atlas's own 64 x 32.
	EXPECT_EQ(a->get_size(), Size2(64, 32));
	a->set_region(Rect2(8, 8, 16, 16));
	a->set_margin(Rect2(2, 3, 4, 6));
	// With a region the size is region plus margin: 16 + 4 = 20 and 16 + 6 = 22. The margin's
	// position (2, 3) does not count towards it.
	EXPECT_EQ(a->get_size(), Size2(20, 22));
	a->set_margin(Rect2());
	a->set_region(Rect2(0, 0, 10.7f, 5));
	// The fraction of 10.7 is cut off, not rounded.
	EXPECT_EQ(a->get_width(), 10);

	Ref<ImageTexture> atlas;
	atlas.create_new();
	atlas->create_from_image(alpha_pattern(64, 64));
	a->set_atlas(atlas);
	a->set_region(Rect2(8, 8, 16, 16));
	a->set_margin(Rect2(2, 2, 4, 4));
	// A coordinate maps to the atlas as x + region.x - margin.x, here 0 + 8 - 2 = 6. The atlas is
	// opaque below column 32, and a position outside it counts as transparent instead of being
	// clamped.
	EXPECT_TRUE(a->is_pixel_opaque(0, 0)); // atlas (6, 6)
	EXPECT_FALSE(a->is_pixel_opaque(-7, 0)); // atlas x -1
	EXPECT_FALSE(a->is_pixel_opaque(30, 0)); // atlas (36, 6), transparent half

	// Flags are forwarded to the atlas, so they change for every other user of that texture too.
	a->set_flags(3);
	EXPECT_EQ(atlas->get_flags(), 3u);
	EXPECT_EQ(count_changes(a.ptr(), [&] {
		a->set_region(Rect2(1, 1, 1, 1));
		a->set_region(Rect2(1, 1, 1, 1));
		a->set_filter_clip(false);
	}),
			2);
}

TEST_F(TextureTest, AtlasMapsRegions) {
	Ref<AtlasTexture> a;
	a.create_new();
	a->set_atlas(image_texture(64, 64));
	a->set_region(Rect2(10, 20, 30, 40));
	// An empty source means the whole region, scaled to fill the destination. In the second row
	// the scale is 60 / 10 = 6 across; the source begins 5 pixels left of the region, so clipping
	// leaves 5 of its 10 columns, and the destination starts 5 * 6 = 30 later at 130 and is 30
	// wide. In the third row the scale is 60 / 30 = 2, mirrored; the margin shifts the source by
	// 2, clipping leaves 28 columns, and the width becomes -56. The fourth source lies wholly
	// outside the region.
	const struct {
		Rect2 margin, dest, src;
		bool ok;
		Rect2 out_dest, out_src;
	} cases[] = {
		{ Rect2(), Rect2(100, 100, 60, 80), Rect2(), true, Rect2(100, 100, 60, 80), Rect2(10, 20, 30, 40) },
		{ Rect2(), Rect2(100, 100, 60, 80), Rect2(-5, 0, 10, 10), true, Rect2(130, 100, 30, 80), Rect2(10, 20, 5, 10) },
		{ Rect2(2, 0, 6, 0), Rect2(100, 100, -60, 80), Rect2(), true, Rect2(108, 100, -56, 80), Rect2(10, 20, 28, 40) },
		{ Rect2(), Rect2(0, 0, 10, 10), Rect2(100, 100, 5, 5), false, Rect2(), Rect2() },
		// A source without area maps to nothing.
		{ Rect2(), Rect2(0, 0, 10, 10), Rect2(0, 0, 0, 5), false, Rect2(), Rect2() },
	};
	for (const auto &c : cases) {
		a->set_margin(c.margin);
		Rect2 d, s;
		EXPECT_EQ(a->map_rect_region(c.dest, c.src, d, s), c.ok);
		if (c.ok) {
			EXPECT_EQ(d, c.out_dest);
			EXPECT_EQ(s, c.out_src);
		}
	}
}

TEST_F(TextureTest, AtlasDrawsFromTheAtlas) {
	Ref<ImageTexture> atlas = image_texture(64, 32);
	Ref<AtlasTexture> a;
	a.create_new();
	a->set_atlas(atlas);
	a->set_region(Rect2(10, 20, 30, 40));
	a->set_margin(Rect2(2, 3, 4, 6));
	a->draw(item, Vector2(5, 5));
	const CommandRect *r = last<CommandRect>();
	// The margin's position moves the picture: 5 + 2 = 7 and 5 + 3 = 8. The region keeps its own
	// 30 x 40 size.
	EXPECT_EQ(r->rect, Rect2(7, 8, 30, 40));
	EXPECT_EQ(r->source, Rect2(10, 20, 30, 40));
	EXPECT_EQ(r->texture, atlas->get_rid());
	EXPECT_EQ(int(r->flags), CommandRect::FLAG_REGION);

	// The margin makes the texture 30 + 10 = 40 wide, so drawing it 40 wide is scale 1, and the
	// picture covers 30 with the margin left empty.
	a->set_margin(Rect2(0, 0, 10, 0));
	a->draw_rect(item, Rect2(0, 0, 40, 40), true);
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(0, 0, 30, 40));

	// filter_clip replaces the caller's clip; a failed mapping still adds its command.
	a->set_filter_clip(true);
	// The last argument asks for no UV clipping, yet the flag is set below because filter_clip
	// wins.
	a->draw_rect_region(item, Rect2(0, 0, 8, 8), Rect2(500, 500, 4, 4), Color(1, 1, 1, 1), false, Ref<Texture>(), false);
	EXPECT_EQ(last<CommandRect>()->rect, Rect2());
	EXPECT_EQ(last<CommandRect>()->source, Rect2());
	EXPECT_EQ(int(last<CommandRect>()->flags), CommandRect::FLAG_REGION | CommandRect::FLAG_CLIP_UV);
	EXPECT_EQ(command_count(), 3);

	// An empty region stands for the whole atlas, so draw() uses 64 x 32 for both rectangles.
	a->set_region(Rect2());
	a->set_margin(Rect2());
	a->draw(item, Vector2(1, 1));
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(1, 1, 64, 32));
	EXPECT_EQ(last<CommandRect>()->source, Rect2(0, 0, 64, 32));
	// Nothing to scale by.
	a->draw_rect(item, Rect2(0, 0, 10, 10), false);
	// Still four commands: draw_rect() divides by the region's size and adds nothing when that is
	// empty, although draw() above did.
	EXPECT_EQ(command_count(), 4);
}

// A texture that shows itself would recurse without end on every query.
TEST_F(TextureTest, CyclesAreRefused) {
	Ref<AtlasTexture> a, b;
	a.create_new();
	b.create_new();
	Ref<ProxyTexture> p;
	p.create_new();
	Ref<LargeTexture> l;
	l.create_new();
	Ref<AnimatedTexture> anim;
	anim.create_new();
	ReportCapture capture;
	// Direct self-reference has its own check and message; longer loops are found by following the
	// links.
	a->set_atlas(a);
	EXPECT_TRUE(capture.has_condition("Condition \"p_atlas == this\" is true."));
	// Builds the chain a, b, p, l, anim, each showing the next. Giving anim the texture a would
	// close the loop, and the search must pass through all four kinds of container to notice.
	a->set_atlas(b);
	b->set_atlas(p);
	p->set_base(l);
	l->add_piece(Vector2(), anim);
	anim->set_frame_texture(3, a);
	EXPECT_TRUE(capture.has_condition("Condition \"_would_show_itself(p_texture)\" is true."));
	EXPECT_TRUE(anim->get_frame_texture(3).is_null());
	// b already shows p, and the refusal has to leave that link in place, as the check below
	// confirms.
	b->set_atlas(a);
	EXPECT_TRUE(capture.has_condition("Condition \"_would_show_itself(p_atlas)\" is true."));
	EXPECT_EQ(b->get_atlas(), Ref<Texture>(p));
	EXPECT_EQ(l->add_piece(Vector2(), a), -1);
	p->set_base(a);
	EXPECT_EQ(p->get_base(), Ref<Texture>(l));
	// Answers come through the whole chain: the large texture has no size yet.
	EXPECT_EQ(a->get_width(), 0);
	// The chain stays usable; breaking it lets the links be made the other way.
	a->set_atlas(Ref<Texture>());
	// Accepted now that a shows nothing. The chain then ends in a, so no reference loop is left to
	// keep these objects alive.
	anim->set_frame_texture(3, a);
	EXPECT_EQ(anim->get_frame_texture(3), Ref<Texture>(a));
}

// ---- MeshTexture ----

TEST_F(TextureTest, MeshTextureDrawsTheMeshScaled) {
	Ref<MeshTexture> m;
	m.create_new();
	EXPECT_EQ(m->get_size(), Size2(0, 0));
	EXPECT_EQ(m->get_rid(), RID());
	m->draw(item, Vector2());
	EXPECT_EQ(command_count(), 0);

	m->set_image_size(Size2(10.9f, -3.7f));
	// Fractions are cut towards zero, so -3.7 becomes -3, and negative sizes are stored.
	EXPECT_EQ(m->get_image_size(), Size2(10, -3));

	Ref<TextureTestMesh> mesh;
	mesh.create_new();
	mesh->rid = vs->mesh_create();
	Ref<ImageTexture> base = image_texture(4, 4);
	m->set_mesh(mesh);
	m->set_base_texture(base);
	m->set_image_size(Size2(32, 32));

	// The scale is the rectangle's size over the image's 32 x 32, so 64 x 32 gives 2 across and 1
	// down. Transposing swaps these two factors. A negative width mirrors the x axis, and the
	// origin moves right by 32, from 10 to 42.
	const struct {
		Rect2 rect;
		bool transpose;
		Vector2 x, y, origin;
	} cases[] = {
		{ Rect2(10, 20, 64, 32), false, Vector2(2, 0), Vector2(0, 1), Vector2(10, 20) },
		{ Rect2(10, 20, 64, 32), true, Vector2(1, 0), Vector2(0, 2), Vector2(10, 20) },
		{ Rect2(10, 20, -64, 32), false, Vector2(-2, 0), Vector2(0, 1), Vector2(42, 20) },
	};
	for (const auto &c : cases) {
		m->draw_rect(item, c.rect, false, Color(1, 1, 1, 1), c.transpose);
		const CommandMesh *cm = last<CommandMesh>();
		EXPECT_EQ(cm->transform.elements[0], c.x);
		EXPECT_EQ(cm->transform.elements[1], c.y);
		EXPECT_EQ(cm->transform.elements[2], c.origin);
		EXPECT_EQ(cm->mesh, mesh->rid);
		EXPECT_EQ(cm->texture, base->get_rid());
		// The source rectangle is ignored: a mesh has no region to cut, so the transform equals
		// that of draw_rect().
		m->draw_rect_region(item, c.rect, Rect2(3, 3, 1, 1), Color(1, 1, 1, 1), c.transpose);
		EXPECT_EQ(last<CommandMesh>()->transform.elements[0], c.x);
	}
	m->draw(item, Vector2(5, 6), Color(1, 1, 1, 1), true);
	// draw() takes a position and no size, so the scale stays 1 and transposing has nothing to
	// swap.
	EXPECT_EQ(last<CommandMesh>()->transform.elements[0], Vector2(1, 0));
	EXPECT_EQ(last<CommandMesh>()->transform.elements[2], Vector2(5, 6));

	// No image size: nothing to scale from.
	const int before = command_count();
	// One zero side is enough to refuse the draw, because the scale would divide by it.
	m->set_image_size(Size2(0, 32));
	m->draw_rect(item, Rect2(0, 0, 5, 5), false);
	EXPECT_EQ(command_count(), before);
	// Unlike the textures in CyclesAreRefused, a mesh texture accepts itself as its base. The link
	// is cleared below because a reference to itself would keep the object alive after the test.
	m->set_base_texture(m);
	EXPECT_EQ(m->get_base_texture(), Ref<Texture>(m));
	m->set_base_texture(Ref<Texture>());
	// The mesh does not own its handle, so it is freed here, before TearDown shuts the server
	// down.
	vs->free(mesh->rid);
}

// ---- LargeTexture ----

TEST_F(TextureTest, LargeTexturePiecesDrawAndStore) {
	Ref<LargeTexture> l;
	l.create_new();
	EXPECT_EQ(l->get_size(), Size2());
	// With no pieces to ask, the answer is opaque.
	EXPECT_TRUE(l->is_pixel_opaque(0, 0));
	Ref<ImageTexture> ta = image_texture(64, 64);
	Ref<ImageTexture> tb = image_texture(64, 64, Image::FORMAT_RGB8);
	{
		ReportCapture capture;
		EXPECT_EQ(l->add_piece(Vector2(), Ref<Texture>()), -1);
		EXPECT_TRUE(capture.has_condition("Condition \"p_texture.is_null()\" is true. Returned: -1"));
	}
	// add_piece() returns the index of the new piece, or -1 if it refuses.
	EXPECT_EQ(l->add_piece(Vector2(0, 0), ta), 0);
	EXPECT_EQ(l->add_piece(Vector2(64, 0), tb), 1);
	// The size is not worked out from the pieces; it stays 0 until set_size() is called, which
	// cuts off fractions.
	EXPECT_EQ(l->get_width(), 0);
	l->set_size(Size2(128.9f, 64.2f));
	EXPECT_EQ(l->get_size(), Size2(128, 64));
	// One piece with alpha is enough: ta is RGBA8 and tb is RGB8.
	EXPECT_TRUE(l->has_alpha());

	l->draw(item, Vector2(10, 10));
	// Pieces are drawn in index order, so the last command is the second piece, at 64 + 10 = 74.
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(74, 10, 64, 64));
	// 256 x 128 over 128 x 64 scales by 2, and this applies to offsets and sizes alike: the second
	// piece moves from 64 to 128 and grows to 128 x 128. Tiling is requested but does not reach
	// the pieces' commands.
	l->draw_rect(item, Rect2(0, 0, 256, 128), true);
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(128, 0, 128, 128));
	EXPECT_EQ(int(last<CommandRect>()->flags), 0);
	// The source covers x 32 to 96, so it takes 32 columns from each piece. The second piece
	// contributes its own columns 0 to 32, placed after the 32 columns of the first.
	l->draw_rect_region(item, Rect2(0, 0, 64, 64), Rect2(32, 0, 64, 64));
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(32, 0, 32, 64));
	EXPECT_EQ(last<CommandRect>()->source, Rect2(0, 0, 32, 64));
	EXPECT_EQ(int(last<CommandRect>()->flags), CommandRect::FLAG_REGION);
	EXPECT_EQ(command_count(), 6);
	// Three draws of two pieces made six commands. A source without width adds none.
	l->draw_rect_region(item, Rect2(0, 0, 64, 64), Rect2(32, 0, 0, 64));
	EXPECT_EQ(command_count(), 6);

	// Flags are passed on to the pieces and read back from them.
	l->set_flags(1);
	EXPECT_EQ(tb->get_flags(), 1u);
	EXPECT_EQ(l->get_flags(), 1u);

	List<PropertyInfo> list;
	l->get_property_list(&list);
	bool listed = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "_data") {
			listed = true;
			EXPECT_EQ(e->get().usage, 1048581u);
		}
	}
	EXPECT_TRUE(listed);

	// The stored form is an offset and a texture for each piece, then the total size: 2 * 2 + 1 =
	// 5 entries. Index 2 is the second offset and index 4 the size.
	const Array data = l->_get_data();
	ASSERT_EQ(data.size(), 5);
	EXPECT_EQ(Vector2(data[2]), Vector2(64, 0));
	EXPECT_EQ(Vector2(data[4]), Vector2(128, 64));
	Ref<LargeTexture> copy;
	copy.create_new();
	copy->_set_data(data);
	EXPECT_EQ(copy->get_piece_count(), 2);
	// The copy refers to the same texture object; pieces are shared, not duplicated.
	EXPECT_EQ(copy->get_piece_texture(1), Ref<Texture>(tb));
	EXPECT_EQ(copy->get_size(), Size2(128, 64));

	ReportCapture capture;
	Array even;
	even.push_back(Vector2());
	even.push_back(ta);
	// A valid array has an odd length because of the trailing size. An even one is refused before
	// anything is cleared, so both pieces remain.
	copy->_set_data(even);
	EXPECT_EQ(copy->get_piece_count(), 2);
	Array odd;
	odd.push_back(Vector2());
	odd.push_back(5);
	odd.push_back(Vector2(32, 32));
	// The length is right but 5 is not a texture. The old pieces are dropped, the bad one is not
	// added, and the size is still applied.
	copy->_set_data(odd);
	EXPECT_EQ(copy->get_piece_count(), 0);
	EXPECT_EQ(copy->get_size(), Size2(32, 32));
	l->set_piece_texture(5, ta);
	EXPECT_TRUE(capture.has_condition("Index p_idx = 5 is out of bounds (pieces.size() = 2)."));
	// A bad index returns a zero offset instead of reading outside the list.
	EXPECT_EQ(l->get_piece_offset(-1), Vector2());
}

// ---- ProxyTexture and AnimatedTexture ----

TEST_F(TextureTest, ProxyAnswersFromItsBase) {
	Ref<ProxyTexture> p;
	p.create_new();
	EXPECT_EQ(p->get_size(), Size2(1, 1));
	EXPECT_FALSE(p->has_alpha());
	// The proxy has a handle of its own, valid even before it has a base.
	EXPECT_TRUE(p->get_rid().is_valid());
	p->set_base(image_texture(7, 3));
	EXPECT_EQ(p->get_size(), Size2(7, 3));
	EXPECT_TRUE(p->has_alpha());
	p->draw(item, Vector2());
	// The command names the proxy's handle, not the base's, while the rectangle takes the base's
	// size.
	EXPECT_EQ(last<CommandRect>()->texture, p->get_rid());
	EXPECT_EQ(last<CommandRect>()->rect, Rect2(0, 0, 7, 3));
}

TEST_F(TextureTest, AnimatedFramesAdvanceByElapsedTime) {
	Ref<TextureTestAnimated> anim;
	anim.create_new();
	EXPECT_EQ(anim->get_frames(), 1);
	EXPECT_EQ(anim->get_fps(), 4.0f);
	EXPECT_EQ(anim->get_size(), Size2(1, 1));
	Ref<ImageTexture> t[3] = { image_texture(1, 1), image_texture(2, 2), image_texture(3, 3) };
	anim->set_frames(3);
	for (int i = 0; i < 3; i++) {
		anim->set_frame_texture(i, t[i]);
	}
	std::vector<int> shown;
	// The first step has no earlier clock reading to measure from, so it does not advance the
	// frame.
	anim->_update_proxy(); // records the clock
	for (int i = 0; i < 4; i++) {
		anim->now += 300000;
		anim->_update_proxy();
		shown.push_back(anim->get_current_frame());
	}
	// At 4 fps a frame lasts 0.25 s. Each step adds 0.3 s and carries the rest over: 0.05, 0.10,
	// 0.15, then 0.20. Every step therefore advances once, and frame 2 wraps to 0.
	EXPECT_EQ(shown, std::vector<int>({ 1, 2, 0, 1 }));
	// The size follows the shown frame, which is frame 1 with its 2 x 2 texture.
	EXPECT_EQ(anim->get_size(), Size2(2, 2));

	// Oneshot pins the last frame.
	anim->set_oneshot(true);
	// Five steps would be enough to wrap around, but playback stops at frame 2.
	for (int i = 0; i < 5; i++) {
		anim->now += 300000;
		anim->_update_proxy();
	}
	EXPECT_EQ(anim->get_current_frame(), 2);

	// Time runs while paused; a step after it advances at most the frame count.
	anim->set_oneshot(false);
	anim->set_current_frame(0);
	anim->set_pause(true);
	// Two seconds is eight frame lengths, collected while paused and still due when playback
	// resumes.
	anim->now += 2000000;
	anim->_update_proxy();
	EXPECT_EQ(anim->get_current_frame(), 0);
	anim->set_pause(false);
	anim->_update_proxy();
	// The capped step moves three frames, 1, 2 and 0, and so ends where it began. The clock did
	// not move between the two calls, so the advance comes from the paused time alone.
	EXPECT_EQ(anim->get_current_frame(), 0);

	// A frame's delay adds to its time.
	Ref<TextureTestAnimated> slow;
	slow.create_new();
	slow->set_frames(2);
	// Frame 0 now lasts 0.25 + 1.0 = 1.25 s. After 1.2 s it is still shown, and at 1.3 s it gives
	// way with 0.05 s carried over.
	slow->set_frame_delay(0, 1.0f);
	slow->_update_proxy();
	slow->now += 1200000;
	slow->_update_proxy();
	EXPECT_EQ(slow->get_current_frame(), 0);
	slow->now += 100000;
	slow->_update_proxy();
	EXPECT_EQ(slow->get_current_frame(), 1);
	// fps 0: only the delays count.
	slow->set_fps(0);
	// Frame 1 lasts just its 0.5 s delay, and 0.05 + 0.6 = 0.65 s exceeds that. The 0.15 s left is
	// below frame 0's delay of 1 s, so playback stops there.
	slow->set_frame_delay(1, 0.5f);
	slow->now += 600000;
	slow->_update_proxy();
	EXPECT_EQ(slow->get_current_frame(), 0);
}

TEST_F(TextureTest, AnimatedRefusalsAndFrameProperties) {
	Ref<AnimatedTexture> anim;
	anim.create_new();
	ReportCapture capture;
	// The accepted range is 1 to 256. Both refused calls leave the count at 1.
	anim->set_frames(0);
	anim->set_frames(257);
	EXPECT_EQ(anim->get_frames(), 1);
	anim->set_frames(256);
	EXPECT_EQ(anim->get_frames(), 256);
	anim->set_fps(999.9f);
	EXPECT_EQ(anim->get_fps(), 999.9f);
	anim->set_fps(1000);
	anim->set_fps(-0.1f);
	// The upper bound is exclusive and negative values are refused; both leave the last accepted
	// rate.
	EXPECT_EQ(anim->get_fps(), 999.9f);
	EXPECT_TRUE(capture.has_condition("Condition \"p_fps < 0 || p_fps >= 1000\" is true."));
	EXPECT_EQ(anim->get_frame_delay(-1), 0.0f);
	EXPECT_TRUE(capture.has_condition("Index p_frame = -1 is out of bounds (MAX_FRAMES = 256)."));

	anim->set_frames(1);
	List<PropertyInfo> list;
	anim->get_property_list(&list);
	int shown = 0, hidden = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		// The underscore keeps the "frames" property out of this count.
		if (String(p.name).begins_with("frame_")) {
			if (p.usage == 1048583u) {
				shown++;
				EXPECT_TRUE(String(p.name).begins_with("frame_0/"));
			} else {
				EXPECT_EQ(p.usage, 0u);
				hidden++;
			}
		}
		if (p.name == "frames") {
			EXPECT_EQ(p.usage, 65543u);
			EXPECT_EQ(p.hint_string, "1,256");
		}
	}
	// With one frame in use, its texture and delay are shown. The other 255 frames stay listed
	// with usage 0, giving 255 * 2 = 510 entries.
	EXPECT_EQ(shown, 2);
	EXPECT_EQ(hidden, 510);

	Ref<ImageTexture> t = image_texture(5, 5);
	bool valid = false;
	// Frame 200 can be set while the frame count is 1, because slots exist for all 256 frames
	// whatever the count. Properties may therefore be restored before the count is.
	anim->set("frame_200/texture", t, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(anim->get_frame_texture(200), Ref<Texture>(t));
}

// The class's own listing: five properties, then texture and delay for every frame in
// frame order, each reaching its frame through the indexed accessors.
TEST_F(TextureTest, AnimatedClassListsEveryFrameInOrder) {
	List<PropertyInfo> list;
	// The last argument leaves out inherited properties, so the positions below are those of the
	// class itself.
	ClassDB::get_property_list("AnimatedTexture", &list, true);
	std::vector<PropertyInfo> props;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		props.push_back(e->get());
	}
	// Stops the test on a wrong count, since the loops below index up to 6 + 2 * 255 = 516 without
	// checking.
	ASSERT_EQ(props.size(), 5u + 2u * 256u);
	const char *first[5] = { "frames", "current_frame", "pause", "oneshot", "fps" };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(props[i].name, first[i]);
	}
	for (int f = 0; f < 256; f++) {
		const PropertyInfo &tex = props[5 + 2 * f];
		const PropertyInfo &delay = props[6 + 2 * f];
		const String prefix = "frame_" + String::from_integer_base(f, 10);
		ASSERT_EQ(tex.name, prefix + "/texture") << f;
		EXPECT_EQ(tex.type, Variant::OBJECT);
		EXPECT_EQ(tex.hint, PROPERTY_HINT_RESOURCE_TYPE);
		EXPECT_EQ(tex.hint_string, "Texture");
		EXPECT_EQ(tex.class_name, StringName("Texture"));
		EXPECT_EQ(tex.usage, 1048583u);
		ASSERT_EQ(delay.name, prefix + "/delay_sec") << f;
		EXPECT_EQ(delay.type, Variant::REAL);
		EXPECT_EQ(delay.hint, PROPERTY_HINT_RANGE);
		EXPECT_EQ(delay.hint_string, "0.0,16.0,0.01");
		EXPECT_EQ(delay.class_name, StringName());
		EXPECT_EQ(delay.usage, 1048583u);
		// All frames share one getter for each kind of property, so the frame number must travel
		// as the property's index and not in the method name.
		EXPECT_EQ(ClassDB::get_property_getter("AnimatedTexture", tex.name), StringName("get_frame_texture"));
		EXPECT_EQ(ClassDB::get_property_getter("AnimatedTexture", delay.name), StringName("get_frame_delay"));
	}

	Ref<AnimatedTexture> anim;
	anim.create_new();
	bool valid = false;
	anim->set("frame_137/delay_sec", 2.5f, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(anim->get_frame_delay(137), 2.5f);
	// The neighbouring frame is checked to catch an index that is off by one.
	EXPECT_EQ(anim->get_frame_delay(136), 0.0f);
	EXPECT_EQ(float(anim->get("frame_137/delay_sec")), 2.5f);
}

// The visual server's draw runs a playback step of every animated texture.
TEST_F(TextureTest, AnimatedTexturesStepOnEachDraw) {
	Ref<TextureTestAnimated> anim;
	anim.create_new();
	anim->set_frames(2);
	// Records the clock. The second draw then sees 0.3 s pass, more than the 0.25 s of a frame at
	// the default rate. The test does not call _update_proxy() itself.
	vs->draw(false, 0.0);
	anim->now += 300000;
	vs->draw(false, 0.0);
	EXPECT_EQ(anim->get_current_frame(), 1);
}

} // namespace

// Savers record a resource's family, not its own class, where a file refers to it: one
// kind of texture, shader or stream can then replace another without breaking the file.
TEST_F(TextureTest, ResourceFamiliesAreSavedUnderTheirBaseName) {
	// All seven texture classes are saved as "Texture" and ShaderMaterial as "Material", while the
	// last two rows and Shader keep their own names. A new texture class belongs in this table.
	const struct {
		const char *cls;
		const char *saved;
	} cases[] = {
		{ "ImageTexture", "Texture" },
		{ "StreamTexture", "Texture" },
		{ "AtlasTexture", "Texture" },
		{ "MeshTexture", "Texture" },
		{ "LargeTexture", "Texture" },
		{ "ProxyTexture", "Texture" },
		{ "AnimatedTexture", "Texture" },
		{ "Shader", "Shader" },
		{ "ShaderMaterial", "Material" },
		{ "BitMap", "BitMap" },
		{ "Environment", "Environment" },
	};
	for (const auto &c : cases) {
		// instance() returns a raw pointer, and the Ref below takes charge of its lifetime. An
		// object that is not a resource would cast to null and fail the is_valid() check.
		Object *o = ClassDB::instance(c.cls);
		ASSERT_NE(o, nullptr) << c.cls;
		Ref<Resource> r(Object::cast_to<Resource>(o));
		ASSERT_TRUE(r.is_valid()) << c.cls;
		// The class an object reports is unchanged; the family name appears just in
		// get_saved_class().
		EXPECT_EQ(std::string(r->get_class().utf8().get_data()), c.cls);
		EXPECT_EQ(std::string(r->get_saved_class().utf8().get_data()), c.saved) << c.cls;
	}
	// The server's stream classes are registered with the servers, not the scene.
	const Ref<Resource> streams[] = { Ref<Resource>(new_object<AudioStreamRandomPitch>()), Ref<Resource>(new_object<AudioStreamMicrophone>()) };
	for (const Ref<Resource> &r : streams) {
		// Both stream kinds share one saved name, and the object's own class is printed on failure
		// to tell them apart.
		EXPECT_EQ(std::string(r->get_saved_class().utf8().get_data()), "AudioStream") << r->get_class().utf8().get_data();
	}
}
