// Feeds arbitrary bytes to the texture readers: the first byte picks what they are. As a
// ".stex" file they go through the stream texture loader (a loaded texture then answers
// its pixel and opacity queries); as a bit mask's stored form (two 16-bit sides or two
// float sides, then the bytes) they go to BitMap._set_data, and a mask that is taken is
// grown, shrunk and traced; or they go straight to the PNG or the WebP unpacker; as a
// ".tex3d" or ".texarr" file through the layered texture reader; or as the stored form
// of a Curve (typed elements) or of a Curve2D or Curve3D (floats), whose queries then run.
// Each input must give a result or an error: no crash, no read past the input, no
// sanitizer report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/webp/image_loader_webp.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/curve.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

VisualServer *server = nullptr;

void release() {
	if (server) {
		server->finish();
		free_object(server);
		server = nullptr;
	}
	ClassDB::cleanup();
}

PoolVector<uint8_t> bytes_of(const uint8_t *p_data, size_t p_size) {
	PoolVector<uint8_t> bytes;
	bytes.resize(int(p_size));
	if (p_size) {
		PoolVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	return bytes;
}

void run_stream_texture(const uint8_t *p_data, size_t p_size) {
	// An exact copy of the input, so that a read past it is caught.
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
	memcpy(bytes, p_data, p_size);
	{
		Ref<StreamTexture> texture;
		texture.create_new();
		const Error err = texture->load_from_file(new_object<FuzzFile>(bytes, uint64_t(p_size)), "res://fuzz.stex");
		FUZZ_CHECK(err == OK || err == ERR_FILE_CORRUPT);
		if (err == OK) {
			FUZZ_CHECK(texture->get_width() > 0 && texture->get_height() > 0);
			const Ref<Image> image = texture->get_data();
			FUZZ_CHECK(image.is_valid() && !image->is_empty());
			texture->is_pixel_opaque(0, 0);
			texture->is_pixel_opaque(texture->get_width() - 1, texture->get_height() / 2);
		}
	}
	Memory::free_static(bytes);
}

void run_bit_map(const uint8_t *p_data, size_t p_size) {
	if (p_size < 5) {
		return;
	}
	const bool float_sides = p_data[0] & 2;
	if (float_sides && p_size < 9) {
		return;
	}
	Vector2 size;
	if (float_sides) {
		float w, h;
		memcpy(&w, p_data + 1, 4);
		memcpy(&h, p_data + 5, 4);
		size = Vector2(w, h);
	} else {
		size = Vector2(float(p_data[1] | (p_data[2] << 8)), float(p_data[3] | (p_data[4] << 8)));
	}
	const size_t skip = float_sides ? 9 : 5;
	Dictionary d;
	d["size"] = size;
	d["data"] = bytes_of(p_data + skip, p_size - skip);
	Ref<BitMap> bm;
	bm.create_new();
	bm->_set_data(d);
	const Size2 s = bm->get_size();
	if (s.x == 0) {
		return;
	}
	FUZZ_CHECK(PoolVector<uint8_t>(bm->_get_data().get("data")).size() == int(BitMap::storage_size(int64_t(s.x), int64_t(s.y))));
	bm->get_true_bit_count();
	bm->get_bit(Point2(s.x - 1, s.y - 1));
	const Rect2 whole(Point2(), s);
	bm->clip_opaque_to_polygons(whole, float(p_data[0] >> 4) / 4.0f);
	bm->grow_mask(1 + (p_data[0] >> 6), whole);
	bm->grow_mask(-1, Rect2(1, 1, s.x - 2, s.y - 2));
	bm->clip_opaque_to_polygons(Rect2(-1, 1, s.x, s.y + 3), 0.0f);
}

void run_layered(const uint8_t *p_data, size_t p_size, bool p_3d) {
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
	memcpy(bytes, p_data, p_size);
	{
		Ref<TextureLayered> texture;
		if (p_3d) {
			Ref<Texture3D> t;
			t.create_new();
			texture = t;
		} else {
			Ref<TextureArray> t;
			t.create_new();
			texture = t;
		}
		const Error err = texture->load_from_file(new_object<FuzzFile>(bytes, uint64_t(p_size)));
		FUZZ_CHECK(err == OK || err == ERR_FILE_CORRUPT || err == ERR_INVALID_DATA);
		if (err == OK) {
			FUZZ_CHECK(texture->get_width() > 0 && texture->get_height() > 0 && texture->get_depth() >= 0);
			texture->_get_data();
		} else {
			FUZZ_CHECK(texture->get_width() == 0 && texture->get_format() == Image::FORMAT_MAX);
		}
	}
	Memory::free_static(bytes);
}

// Reads little-endian values off the input; zero once it runs out.
struct ByteReader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	bool left() const { return at < size; }
	uint8_t u8() { return at < size ? data[at++] : 0; }
	float f32() {
		uint32_t v = 0;
		for (int i = 0; i < 4; i++) {
			v |= uint32_t(u8()) << (i * 8);
		}
		float f;
		memcpy(&f, &v, 4);
		return f;
	}
	int32_t i32() {
		const float f = f32();
		int32_t v;
		memcpy(&v, &f, 4);
		return v;
	}
};

void run_curve(const uint8_t *p_data, size_t p_size) {
	ByteReader in = { p_data, p_size };
	Array data;
	while (in.left() && data.size() < 500) {
		switch (in.u8() & 3) {
			case 0: {
				const float x = in.f32();
				data.push_back(Vector2(x, in.f32()));
			} break;
			case 1:
				data.push_back(in.i32());
				break;
			case 2:
				data.push_back(in.f32());
				break;
			case 3:
				data.push_back("x");
				break;
		}
	}
	Ref<Curve> curve;
	curve.create_new();
	curve->_set_data(data);
	const Array back = curve->_get_data();
	FUZZ_CHECK(back.size() == curve->get_point_count() * 5);
	curve->set_bake_resolution(1 + int(p_size % 1000));
	for (float x : { -1.0f, 0.0f, 0.3f, 0.999f, 1.0f, 5.0f, NAN, INFINITY }) {
		curve->interpolate(x);
		curve->interpolate_baked(x);
	}
	curve->clean_dupes();
	curve->add_point(Vector2(0.5f, 1.0f), 0, 0, Curve::TANGENT_LINEAR, Curve::TANGENT_LINEAR);
}

template <class C, class V, class A>
void run_path(ByteReader &p_in, int p_dims) {
	Ref<C> curve;
	curve.create_new();
	curve->set_bake_interval(p_in.f32());
	const int count = p_in.u8() % 16;
	A points;
	points.resize(count * 3);
	{
		typename A::Write w = points.write();
		for (int i = 0; i < count * 3; i++) {
			float c[3] = { p_in.f32(), p_in.f32(), p_dims == 3 ? p_in.f32() : 0.0f };
			memcpy(&w[i], c, sizeof(V));
		}
	}
	PoolRealArray tilts;
	tilts.resize(p_in.u8() % 16);
	for (int i = 0; i < tilts.size(); i++) {
		tilts.set(i, p_in.f32());
	}
	Dictionary d;
	d["points"] = points;
	d["tilts"] = tilts;
	curve->_set_data(d);
	const float length = curve->get_baked_length();
	const V probe = points.size() ? points[0] : V();
	for (float o : { -1.0f, 0.0f, length * 0.5f, length, length * 2.0f, NAN }) {
		curve->interpolate_baked(o, false);
		curve->interpolate_baked(o, true);
		if constexpr (std::is_same<C, Curve3D>::value) {
			curve->interpolate_baked_tilt(o);
			curve->interpolate_baked_up_vector(o, false);
			curve->interpolate_baked_up_vector(o, true);
		}
	}
	curve->get_closest_point(probe);
	curve->get_closest_offset(probe);
	curve->interpolatef(1.5f);
	curve->tessellate(p_in.u8() % 6, p_in.f32());
}

void run(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return;
	}
	switch (p_data[0] & 7) {
		case 0:
			run_stream_texture(p_data + 1, p_size - 1);
			break;
		case 1:
			run_bit_map(p_data + 1, p_size - 1);
			break;
		case 2: {
			const Ref<Image> image = lossless_unpack_png(bytes_of(p_data + 1, p_size - 1));
			FUZZ_CHECK(image.is_null() || !image->is_empty());
		} break;
		case 3: {
			const Ref<Image> image = _webp_lossy_unpack(bytes_of(p_data + 1, p_size - 1));
			FUZZ_CHECK(image.is_null() || !image->is_empty());
		} break;
		case 4:
		case 5:
			run_layered(p_data + 1, p_size - 1, (p_data[0] & 7) == 4);
			break;
		case 6:
			run_curve(p_data + 1, p_size - 1);
			break;
		case 7: {
			ByteReader in = { p_data + 1, p_size - 1 };
			if (in.u8() & 1) {
				run_path<Curve3D, Vector3, PoolVector3Array>(in, 3);
			} else {
				run_path<Curve2D, Vector2, PoolVector2Array>(in, 2);
			}
		} break;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Image>();
	ClassDB::register_class<BitMap>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<StreamTexture>();
	ClassDB::register_virtual_class<TextureLayered>();
	ClassDB::register_class<Texture3D>();
	ClassDB::register_class<TextureArray>();
	ClassDB::register_class<Curve>();
	ClassDB::register_class<Curve2D>();
	ClassDB::register_class<Curve3D>();
	register_png_unpacker();
	register_webp_types();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	// The server's handle tables take their first block with the first texture and keep it.
	server->free(server->texture_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 65536) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
