/*
 * Checks 3D textures, texture arrays and cube maps by recording what they ask of the server's
 * storage. The fixture starts a server on the dummy rasterizer, then swaps a logging storage into
 * the global VSG::storage, so calls on a texture end up as strings in one event list. Tests drain
 * that list with take_events() and compare it in order, so each comparison covers the calls made
 * since the previous drain. Loader tests first have a Python script write small binary files into
 * a temp folder, then read them back through the loader or the texture. Refused input is checked
 * twice over: by the captured error report and by an event list that stays empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// A dummy storage that writes down the texture calls and keeps one image a layer, so
// layers can be read back apart.
class LayeredTestStorage : public RasterizerStorageDummy {
public:
	std::vector<std::string> events;
	// Images by texture key and layer index. A layer that was never set, or was dropped by a new
	// allocation, has no entry.
	std::map<std::pair<uint64_t, int>, Ref<Image>> layers;

	// The address behind the RID identifies the texture, which is enough to tell live textures
	// apart within one test.
	static uint64_t key(RID p_rid) { return uint64_t(uintptr_t(p_rid.get_data())); }

	void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, VS::TextureType p_type,
			uint32_t p_flags) override {
		events.push_back("allocate " + std::to_string(p_width) + "x" + std::to_string(p_height) + " depth=" + std::to_string(p_depth) +
				" format=" + std::to_string(int(p_format)) + " type=" + std::to_string(int(p_type)) + " flags=" + std::to_string(p_flags));
		// Allocating again discards this texture's images, so a read-back can't return a layer
		// from before the allocation. erase() hands back the next iterator, which keeps the loop
		// valid while entries go away.
		for (auto it = layers.begin(); it != layers.end();) {
			it = it->first.first == key(p_texture) ? layers.erase(it) : std::next(it);
		}
		RasterizerStorageDummy::texture_allocate(p_texture, p_width, p_height, p_depth, p_format, p_type, p_flags);
	}
	void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) override {
		events.push_back("set_data layer=" + std::to_string(p_layer));
		layers[{ key(p_texture), p_layer }] = p_image;
	}
	// Logged without touching the stored images, so a partial update can be checked through its
	// event but not by reading the layer back.
	void texture_set_data_partial(RID, const Ref<Image> &, int p_src_x, int p_src_y, int p_src_w, int p_src_h, int p_dst_x, int p_dst_y,
			int p_dst_mip, int p_layer) override {
		events.push_back("partial src=" + std::to_string(p_src_x) + "," + std::to_string(p_src_y) + "," + std::to_string(p_src_w) + "," +
				std::to_string(p_src_h) + " dst=" + std::to_string(p_dst_x) + "," + std::to_string(p_dst_y) + " mip=" + std::to_string(p_dst_mip) +
				" layer=" + std::to_string(p_layer));
	}
	Ref<Image> texture_get_data(RID p_texture, int p_layer) const override {
		auto it = layers.find({ key(p_texture), p_layer });
		// A null Ref stands for a layer that was never set; the stored-dictionary test relies on
		// this to see that a refused layer was skipped.
		return it == layers.end() ? Ref<Image>() : it->second;
	}
	void texture_set_flags(RID p_texture, uint32_t p_flags) override {
		events.push_back("flags " + std::to_string(p_flags));
		RasterizerStorageDummy::texture_set_flags(p_texture, p_flags);
	}
};

class TextureLayeredTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	LayeredTestStorage *storage = nullptr;
	// The storage that was current once the server had started, kept so that TearDown can put it
	// back before the server finishes.
	RasterizerStorage *saved_storage = nullptr;
	TempDir dir;

	static void SetUpTestSuite() {
		// Class registration lasts for the whole process, so it is skipped when another suite has
		// already done it.
		if (!ClassDB::class_exists("TextureLayered")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
			ClassDB::register_class<Image>();
			ClassDB::register_virtual_class<TextureLayered>();
			ClassDB::register_class<Texture3D>();
			ClassDB::register_class<TextureArray>();
			ClassDB::register_class<CubeMap>();
		}
		register_png_unpacker();
	}

	void SetUp() override {
		// The dummy rasterizer has to be current before the server is created and started. The
		// storage is swapped after init(), so the pointer saved is the one the server started
		// with.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		saved_storage = VSG::storage;
		storage = new_object<LayeredTestStorage>();
		VSG::storage = storage;
	}

	void TearDown() override {
		// Reverse order of SetUp: the original storage goes back first, so nothing reaches the
		// logging storage through VSG::storage once it is freed, and the server shuts down with
		// the storage it started with.
		VSG::storage = saved_storage;
		free_object(storage);
		vs->finish();
		free_object(vs);
	}

	// Builds an image without mipmaps whose bytes count up from p_fill and wrap at 256. The first
	// byte is therefore p_fill itself, which lets a test recognize an image by get_data()[0].
	static Ref<Image> image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8, uint8_t p_fill = 0) {
		Ref<Image> img;
		img.create_new();
		PoolVector<uint8_t> data;
		data.resize(int(Image::level_data_size_64(p_width, p_height, p_format)));
		PoolVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++) {
			w[i] = uint8_t(p_fill + i);
		}
		// Assigning an empty Write gives up the write access before the buffer is handed to the
		// image.
		w = PoolVector<uint8_t>::Write();
		img->create(p_width, p_height, false, p_format, data);
		return img;
	}

	// Writes the layered fixtures with python's struct and PIL into the temp dir.
	void write_fixtures() {
		// A file is a four-byte magic, ZV3T or ZVAT, then six little-endian 32-bit values: width,
		// height, depth, flags, format and compression. With compression 1 the layers follow as
		// plain bytes: a 4x2 RGBA8 layer takes 32, and a 4x4 L8 layer with mipmaps takes 16 + 4 +
		// 1 = 21. With compression 0 each layer is a level count followed by that many blocks,
		// each a 32-bit length and then data starting with "PNG ". The damaged files break one of
		// these rules at a time.
		const std::string script = R"(
import io, struct, sys
from PIL import Image
out = sys.stdin.read().strip()
def header(magic, w, h, d, flags, fmt, comp):
    return magic + struct.pack('<6I', w, h, d, flags, fmt, comp)
def png(w, h, mode, seed):
    im = Image.new(mode, (w, h))
    n = len(mode)
    im.putdata([tuple((seed + i * n + c) % 256 for c in range(n)) if n > 1 else (seed + i) % 256 for i in range(w * h)])
    b = io.BytesIO(); im.save(b, 'PNG')
    return b'PNG ' + b.getvalue()
def block(data):
    return struct.pack('<I', len(data)) + data
def write(name, data):
    open(out + '/' + name, 'wb').write(data)
raw = bytes(range(32))
write('raw.tex3d', header(b'ZV3T', 4, 2, 2, 4, 5, 1) + raw + bytes(reversed(raw)))
write('rawmip.texarr', header(b'ZVAT', 4, 4, 2, 5, 0, 1) + bytes(range(21)) + bytes(range(100, 121)))
layers = b''.join(struct.pack('<I', 1) + block(png(4, 2, 'RGBA', 10 * k)) for k in range(3))
write('png.texarr', header(b'ZVAT', 4, 2, 3, 4, 5, 0) + layers)
# One block of another size than the header's: taken as it is.
write('odd.texarr', header(b'ZVAT', 4, 2, 1, 4, 5, 0) + struct.pack('<I', 1) + block(png(8, 8, 'RGBA', 1)))
chain = struct.pack('<I', 3) + block(png(4, 4, 'L', 0)) + block(png(2, 2, 'L', 50)) + block(png(1, 1, 'L', 99))
write('pngmip.texarr', header(b'ZVAT', 4, 4, 1, 5, 0, 0) + chain)
write('depth0.tex3d', header(b'ZV3T', 8, 8, 0, 4, 5, 1))
write('array3d.texarr', header(b'ZV3T', 4, 2, 2, 4, 5, 1) + raw + raw)
write('short.tex3d', b'ZV')
write('truncated.tex3d', header(b'ZV3T', 4, 2, 2, 4, 5, 1) + raw + raw[:10])
write('noprefix.texarr', header(b'ZVAT', 4, 2, 1, 4, 5, 0) + struct.pack('<I', 1) + block(png(4, 2, 'RGBA', 0)[4:] + b'xxxx'))
bad = b''.join(struct.pack('<I', 1) + block(png(4, 2, 'RGBA', k)) for k in range(2)) + struct.pack('<I', 1) + block(b'PNG junk')
write('layer2bad.texarr', header(b'ZVAT', 4, 2, 4, 4, 5, 0) + bad + struct.pack('<I', 1) + block(png(4, 2, 'RGBA', 3)))
write('zerowidth.tex3d', header(b'ZV3T', 0, 2, 1, 4, 5, 1) + raw)
write('huge.tex3d', header(b'ZV3T', 20000, 2, 1, 4, 5, 1) + raw)
write('deep.tex3d', header(b'ZV3T', 4, 2, 0xFFFFFFF0, 4, 5, 1) + raw)
write('bigblock.texarr', header(b'ZVAT', 4, 2, 1, 4, 5, 0) + struct.pack('<II', 1, 0xFFFFFFF0) + b'PNG ')
write('manylevels.texarr', header(b'ZVAT', 4, 2, 1, 4, 5, 0) + struct.pack('<I', 0x7FFFFFFF) + block(png(4, 2, 'RGBA', 0)))
wrong = struct.pack('<I', 2) + block(png(4, 4, 'L', 0)) + block(png(4, 4, 'L', 0))
write('wronglevel.texarr', header(b'ZVAT', 4, 4, 1, 5, 0, 0) + wrong)
write('badformat.tex3d', header(b'ZV3T', 4, 2, 1, 4, 999, 1) + raw)
print('ok')
)";
		std::string out;
		// The script reads its target folder from standard input and prints ok after the last
		// write, so a Python failure shows up here and not later as a missing file.
		ASSERT_TRUE(run_python(script, dir.path(), out));
		ASSERT_EQ(out, "ok\n");
	}

	String path(const char *p_name) const { return String::utf8((dir / p_name).c_str()); }

	// Returns the log and empties it. Call it and drop the result to discard events from setup
	// steps.
	std::vector<std::string> take_events() {
		std::vector<std::string> e = storage->events;
		storage->events.clear();
		return e;
	}
};

} // namespace

TEST_F(TextureLayeredTest, NewTexturesAndCreate) {
	Ref<Texture3D> t3;
	t3.create_new();
	Ref<TextureArray> ta;
	ta.create_new();
	EXPECT_EQ(t3->get_width(), 0);
	EXPECT_EQ(t3->get_depth(), 0);
	// 37 is what a texture without a format reports; later tests use it to tell that a failed load
	// changed nothing.
	EXPECT_EQ(int(t3->get_format()), 37);
	EXPECT_EQ(t3->get_flags(), 4u);
	const Dictionary empty = t3->_get_data();
	EXPECT_EQ(int(empty.get("depth")), 0);
	EXPECT_EQ(Array(empty.get("layers")).size(), 0);

	t3->create(8, 4, 3, Image::FORMAT_RGBA8);
	ta->create(8, 4, 2, Image::FORMAT_L8, 7);
	// The two classes differ in the type they pass, 4 for 3D and 3 for arrays. Flags left out of
	// create() come through as 4.
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "allocate 8x4 depth=3 format=5 type=4 flags=4", "allocate 8x4 depth=2 format=0 type=3 flags=7" }));

	ta->set_data_partial(image(2, 2, Image::FORMAT_L8), 4, 8, 2);
	// The whole 2x2 image becomes the source rectangle and the mip level defaults to 0. The
	// arguments after the image are x, y and layer.
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "partial src=0,0,2,2 dst=4,8 mip=0 layer=2" }));

	Ref<Texture3D> fresh;
	fresh.create_new();
	// Flags reach the storage even before create(), unlike on a cube map, which holds them back
	// until it has been allocated.
	fresh->set_flags(1);
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "flags 1" }));
	ReportCapture capture;
	fresh->set_layer_data(Ref<Image>(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_image.is_valid()\" is true.");
}

TEST_F(TextureLayeredTest, StoredDictionary) {
	Ref<TextureArray> t;
	t.create_new();
	// Builds a stored form for 4x2 RGBA8 layers with flags 5, so each case varies just the depth
	// and the layers.
	auto data = [](int p_depth, const Array &p_layers) {
		Dictionary d;
		d["width"] = 4;
		d["height"] = 2;
		d["depth"] = p_depth;
		d["format"] = int(Image::FORMAT_RGBA8);
		d["flags"] = 5;
		d["layers"] = p_layers;
		return d;
	};
	{
		ReportCapture capture;
		Dictionary no_flags = data(1, Array());
		// Both keys are missing, and the report names flags.
		no_flags.erase("flags");
		no_flags.erase("layers");
		t->_set_data(no_flags);
		EXPECT_EQ(capture.last().condition, "Condition \"!p_data.has(\"flags\")\" is true.");
		Array three;
		// Three null entries against a depth of 2: the count mismatch is enough for a refusal.
		three.resize(3);
		t->_set_data(data(2, three));
		EXPECT_EQ(capture.last().condition, "Condition \"layers.size() != d\" is true.");
	}
	EXPECT_TRUE(take_events().empty());
	EXPECT_EQ(t->get_width(), 0);

	Array layers;
	layers.push_back(image(4, 2, Image::FORMAT_RGBA8, 1));
	// One row too tall for the 4x2 description. This layer is reported and skipped while its
	// neighbours are still set, so the log shows layers 0 and 2.
	layers.push_back(image(4, 3, Image::FORMAT_RGBA8, 2));
	layers.push_back(image(4, 2, Image::FORMAT_RGBA8, 3));
	{
		ReportCapture capture;
		t->_set_data(data(3, layers));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"img->get_height() != h\" is true. Continuing.");
	}
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "allocate 4x2 depth=3 format=5 type=3 flags=5", "set_data layer=0", "set_data layer=2" }));
	const Dictionary got = t->_get_data();
	Array keys = got.keys();
	ASSERT_EQ(keys.size(), 6);
	// The order in which _get_data() inserts its keys, with flags before format, whatever order
	// the incoming dictionary had.
	const char *order[] = { "width", "height", "depth", "flags", "format", "layers" };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(String(keys[i]), String(order[i]));
	}
	const Array back = got.get("layers");
	ASSERT_EQ(back.size(), 3);
	EXPECT_TRUE(Ref<Image>::from_variant(back[1]).is_null());
	// The third image was filled from 3, so its first byte shows that layer 2 kept its place after
	// the skipped one.
	EXPECT_EQ(Ref<Image>::from_variant(back[2])->get_data()[0], 3);
}

TEST_F(TextureLayeredTest, LoadsFilesThroughTheLoader) {
	write_fixtures();
	Ref<ResourceFormatLoaderTextureLayered> loader;
	loader.create_new();
	List<String> exts;
	loader->get_recognized_extensions(&exts);
	ASSERT_EQ(exts.size(), 2);
	EXPECT_EQ(exts.front()->get(), "tex3d");
	EXPECT_EQ(exts.back()->get(), "texarr");
	EXPECT_FALSE(loader->handles_type("TextureLayered"));
	EXPECT_TRUE(loader->handles_type("Texture3D"));
	// The extension is matched without regard to case, but it needs its dot, as the next line
	// shows.
	EXPECT_EQ(loader->get_resource_type("res://a.TEX3D"), "Texture3D");
	EXPECT_EQ(loader->get_resource_type("res://atex3d"), "");

	Error err = OK;
	Ref<Texture3D> raw = loader->load(path("raw.tex3d"), String(), &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(raw.is_valid());
	EXPECT_EQ(raw->get_depth(), 2);
	// The second layer holds bytes 0 to 31 reversed, so it starts with 31. Reading the first layer
	// twice would give 0.
	EXPECT_EQ(raw->get_layer_data(1)->get_data()[0], 31);

	Ref<TextureArray> mip = loader->load(path("rawmip.texarr"), String(), &err);
	ASSERT_EQ(err, OK);
	EXPECT_TRUE(mip->get_layer_data(0)->has_mipmaps());
	EXPECT_EQ(mip->get_layer_data(1)->get_data().size(), 21);

	Ref<TextureArray> png = loader->load(path("png.texarr"), String(), &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(png->get_layer_data(2).is_valid());
	// Layer k is seeded with 10 * k, so layer 2 starts at 20.
	EXPECT_EQ(png->get_layer_data(2)->get_data()[0], 20);

	Ref<TextureArray> odd = loader->load(path("odd.texarr"), String(), &err);
	ASSERT_EQ(err, OK);
	// The header says 4x2 but the block holds an 8x8 image, and the layer keeps the block's size.
	EXPECT_EQ(odd->get_layer_data(0)->get_width(), 8);

	Ref<TextureArray> chain = loader->load(path("pngmip.texarr"), String(), &err);
	ASSERT_EQ(err, OK);
	Ref<Image> level = chain->get_layer_data(0);
	ASSERT_TRUE(level.is_valid());
	EXPECT_TRUE(level->has_mipmaps());
	// The three PNG levels are joined into one buffer: 16 bytes for 4x4, 4 for 2x2 and 1 for 1x1.
	// The second level therefore starts at offset 16 with its seed 50, and the third is the single
	// byte 99 at offset 20.
	EXPECT_EQ(level->get_data()[16], 50);
	EXPECT_EQ(level->get_data()[20], 99);

	take_events();
	Ref<Texture3D> empty = loader->load(path("depth0.tex3d"), String(), &err);
	ASSERT_EQ(err, OK);
	// A depth of 0 is a valid file that ends after its header: the texture is allocated and no
	// layer is set.
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "allocate 8x8 depth=0 format=5 type=4 flags=4" }));

	ReportCapture capture;
	EXPECT_TRUE(loader->load(path("raw.png"), String(), &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: RES()");
	// The contents are well formed, but the 3D magic doesn't match the array extension. The next
	// file is too short to hold a magic at all.
	EXPECT_TRUE(loader->load(path("array3d.texarr"), String(), &err).is_null());
	EXPECT_EQ(err, ERR_INVALID_DATA);
	EXPECT_TRUE(loader->load(path("short.tex3d"), String(), &err).is_null());
	EXPECT_EQ(err, ERR_INVALID_DATA);
}

TEST_F(TextureLayeredTest, CorruptFilesLeaveTheTextureAsItWas) {
	write_fixtures();
	// In order: the second layer has 10 of its 32 bytes, a width of 0, a width of 20000, a depth
	// of 0xFFFFFFF0, and a format number of 999.
	const char *corrupt[] = { "truncated.tex3d", "zerowidth.tex3d", "huge.tex3d", "deep.tex3d", "badformat.tex3d" };
	for (const char *name : corrupt) {
		Ref<Texture3D> t;
		t.create_new();
		// The texture starts with a known description and image, so a failed load that altered
		// either would show.
		t->create(2, 2, 1, Image::FORMAT_L8, 1);
		t->set_layer_data(image(2, 2, Image::FORMAT_L8, 7), 0);
		take_events();
		ReportCapture capture;
		EXPECT_EQ(t->load(path(name)), ERR_FILE_CORRUPT) << name;
		// No event at all means that a bad second layer is found before anything is allocated, so
		// a load either applies fully or leaves the texture alone.
		EXPECT_TRUE(take_events().empty()) << name;
		EXPECT_EQ(t->get_width(), 2) << name;
		EXPECT_EQ(t->get_layer_data(0)->get_data()[0], 7) << name;
	}
	// In order: a block without its "PNG " prefix, a bad third layer out of four, a block length
	// far beyond the file's end, a level count of 0x7FFFFFFF, and a second level of 4x4 where 2x2
	// is due.
	const char *corrupt_arrays[] = { "noprefix.texarr", "layer2bad.texarr", "bigblock.texarr", "manylevels.texarr", "wronglevel.texarr" };
	for (const char *name : corrupt_arrays) {
		Ref<TextureArray> t;
		t.create_new();
		take_events();
		ReportCapture capture;
		EXPECT_EQ(t->load(path(name)), ERR_FILE_CORRUPT) << name;
		EXPECT_TRUE(take_events().empty()) << name;
		EXPECT_EQ(int(t->get_format()), 37) << name;
	}
	ReportCapture capture;
	Ref<TextureArray> t;
	t.create_new();
	EXPECT_NE(t->load(path("missing.texarr")), OK);
	EXPECT_EQ(capture.last().condition, "Condition \"error\" is true. Returned: error");
}

// ---- CubeMap ----

TEST_F(TextureLayeredTest, DescriptionsWhoseDataCannotExistAreRefused) {
	// Each description is refused with a report on both kinds of layered texture, before
	// the server allocates anything: the texture keeps its 8x4x3 RGBA8 description.
	struct Case {
		const char *name;
		uint32_t width;
		uint32_t height;
		uint32_t depth;
		int format;
	};
	// The limits are tested one at a time. A 16384x16384 RGBA8 layer takes 2^30 bytes, so one is
	// fine and nine together are refused, while two are accepted further down. The 0x0 case has no
	// pixel data, which leaves its layer count as the reason to refuse. 16385 is one past the
	// widest accepted size. Negative values arrive as large unsigned ones, so -1 is UINT32_MAX.
	const Case cases[] = {
		{ "2^31 - 1 layers", 1, 1, uint32_t(INT32_MAX), Image::FORMAT_RGBA8 },
		{ "a depth of -1", 1, 1, UINT32_MAX, Image::FORMAT_L8 },
		{ "layers that fit one by one but not together", 16384, 16384, 9, Image::FORMAT_RGBA8 },
		{ "more layers than an array of images holds", 0, 0, 1u << 28, Image::FORMAT_L8 },
		{ "a layer too wide", 16385, 1, 1, Image::FORMAT_L8 },
		{ "a height of -1", 1, UINT32_MAX, 1, Image::FORMAT_L8 },
		{ "layers with no format", 1, 1, 1, Image::FORMAT_MAX },
		{ "a negative format", 1, 1, 1, -1 },
	};
	Ref<Texture3D> t3;
	t3.create_new();
	Ref<TextureArray> ta;
	ta.create_new();
	for (TextureLayered *t : { static_cast<TextureLayered *>(t3.ptr()), static_cast<TextureLayered *>(ta.ptr()) }) {
		t->create(8, 4, 3, Image::FORMAT_RGBA8, 5);
		take_events();
		for (const Case &c : cases) {
			// A new capture for each case makes the count of 1 mean exactly one report for that
			// description.
			ReportCapture capture;
			t->create(c.width, c.height, c.depth, c.format);
			EXPECT_EQ(capture.count(), 1u) << c.name;
			EXPECT_TRUE(take_events().empty()) << c.name;
			EXPECT_EQ(t->get_width(), 8) << c.name;
			EXPECT_EQ(t->get_height(), 4) << c.name;
			EXPECT_EQ(t->get_depth(), 3) << c.name;
			EXPECT_EQ(t->get_format(), Image::FORMAT_RGBA8) << c.name;
			EXPECT_EQ(t->get_flags(), 5u) << c.name;
		}
		// The stored form goes through the same check and sets no layer after it.
		Dictionary d;
		d["width"] = -1;
		d["height"] = 1;
		d["depth"] = 1;
		d["format"] = int(Image::FORMAT_L8);
		d["flags"] = 0;
		Array layers;
		layers.push_back(image(1, 1, Image::FORMAT_L8));
		d["layers"] = layers;
		ReportCapture capture;
		t->_set_data(d);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_TRUE(take_events().empty());
		EXPECT_EQ(t->get_width(), 8);
		// Largest and smallest descriptions that exist are still taken, and so is the
		// stored form of a new texture, which has no format.
		t->create(16384, 16384, 2, Image::FORMAT_RGBA8);
		t->create(1, 1, 1, Image::FORMAT_L8);
		EXPECT_EQ(take_events().size(), 2u);
		// Still the one report from the refused dictionary, so neither accepted create() added
		// another.
		EXPECT_EQ(capture.count(), 1u);
		Ref<Texture3D> fresh;
		fresh.create_new();
		// Format 37 passes here because the depth is 0; with one layer it is refused, as in the
		// case without a format. The source is a 3D texture both times, so the type in the event
		// comes from the receiving texture.
		t->_set_data(fresh->_get_data());
		EXPECT_EQ(take_events(), (std::vector<std::string>{ "allocate 0x0 depth=0 format=37 type=" + std::string(t->is_class("Texture3D") ? "4" : "3") + " flags=4" }));
	}
}

TEST_F(TextureLayeredTest, CubeMapSides) {
	Ref<CubeMap> c;
	c.create_new();
	EXPECT_EQ(c->get_width(), 0);
	EXPECT_EQ(c->get_flags(), 7u);
	EXPECT_EQ(c->get_storage(), 0);
	EXPECT_FLOAT_EQ(c->get_lossy_storage_quality(), 0.7f);
	EXPECT_EQ(c->base_extension(), "cubemap");
	{
		// Reading a valid side that was never set gives null without a report, unlike an index out
		// of range.
		ReportCapture capture;
		EXPECT_TRUE(c->get_side(CubeMap::SIDE_TOP).is_null());
		EXPECT_EQ(capture.count(), 0u);
	}
	// Nothing is allocated yet, so the flags are just remembered; they show up as flags=0 in the
	// first allocation.
	c->set_flags(0);
	EXPECT_TRUE(take_events().empty());
	// The first side set fixes the size and format of the whole cube map and triggers the
	// allocation. Its index doubles as the layer number, 3 for the top.
	c->set_side(CubeMap::SIDE_TOP, image(256, 256));
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "allocate 256x256 depth=0 format=5 type=2 flags=0", "set_data layer=3" }));
	// A later side of another size and format is passed on without a new allocation, and the
	// reported width stays 256.
	c->set_side(CubeMap::SIDE_LEFT, image(16, 16, Image::FORMAT_L8));
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "set_data layer=0" }));
	EXPECT_EQ(c->get_width(), 256);
	c->set_flags(7);
	EXPECT_EQ(take_events(), (std::vector<std::string>{ "flags 7" }));
	{
		ReportCapture capture;
		// Valid sides run from 0 to 5. Two refused sets and one refused get make the three
		// reports.
		c->set_side(6, image(2, 2));
		c->set_side(-1, image(2, 2));
		EXPECT_TRUE(c->get_side(6).is_null());
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_NE(capture.last().condition.find("p_side"), std::string::npos);
		// A value that isn't an image turns into a null Ref on the way to the setter, so the
		// property path ends in the same null check.
		c->set("side/front", 5);
		EXPECT_EQ(capture.last().condition, "Condition \"p_image.is_null()\" is true.");
		// Not null, but without any data, which is a separate refusal.
		Ref<Image> blank;
		blank.create_new();
		c->set_side(1, blank);
		EXPECT_EQ(capture.last().condition, "Condition \"p_image->empty()\" is true.");
	}
	EXPECT_TRUE(take_events().empty());
	EXPECT_TRUE(c->get_side(CubeMap::SIDE_FRONT).is_null());
	EXPECT_TRUE(Ref<Image>::from_variant(c->get("side/top")).is_valid());

	// The short names are accepted as well as the listed ones: a value set through either shows up
	// under the listed name.
	c->set("storage", 2);
	EXPECT_EQ(int(c->get("storage_mode")), 2);
	c->set("lossy_quality", 0.25f);
	EXPECT_FLOAT_EQ(float(c->get("lossy_storage_quality")), 0.25f);

	List<PropertyInfo> props;
	c->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		names.push_back(e->get().name.utf8().get_data());
	}
	// The class's own entries, after the resource chain's.
	auto first = std::find(names.begin(), names.end(), "flags");
	// Guards the range below, which would run past the end of the vector if fewer than nine names
	// followed.
	ASSERT_LE(9, names.end() - first);
	const std::vector<std::string> tail(first, first + 9);
	// The sides are listed in index order, so side/top is fourth, matching layer 3 above. The
	// short names storage and lossy_quality don't appear in this run of entries.
	EXPECT_EQ(tail, (std::vector<std::string>{ "flags", "storage_mode", "lossy_storage_quality", "side/left", "side/right", "side/bottom",
							"side/top", "side/front", "side/back" }));
}
