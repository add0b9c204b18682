#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/sprite_3d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/texture.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// 1,000 Sprite3D frame changes and the one message-queue flush that rebuilds their quads,
// against a plain loop that works out the same frame rectangles and writes the same four
// 32-byte vertex records per sprite into one byte buffer. The sprites are in a running
// tree on the raster visual server with the dummy back end, which keeps the mesh layout
// and drops the uploaded bytes (the reference is first checked against the bytes one
// sprite uploads). Run with --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true and compare the medians of the pair.

namespace {

const int SPRITES = 1000;
const int HFRAMES = 8;
const int VFRAMES = 4;
const int TEXTURE_WIDTH = 256;
const int TEXTURE_HEIGHT = 128;
const float PIXEL_SIZE = 0.01f;

// The record layout the reference writes: position, normal, tangent, colour, UV.
const uint32_t STRIDE = 32;
const uint32_t OFFSET_VERTEX = 0;
const uint32_t OFFSET_NORMAL = 12;
const uint32_t OFFSET_TANGENT = 16;
const uint32_t OFFSET_COLOR = 20;
const uint32_t OFFSET_UV = 24;

// The dummy storage, keeping the bytes uploaded while asked to: the reference is checked
// against what a sprite really writes before it is measured.
class CapturingStorage : public RasterizerStorageDummy {
public:
	bool capture = false;
	std::vector<uint8_t> last_region;
	void mesh_surface_update_region(RID, int, int, const PoolByteArray &p_data) override {
		if (capture) {
			PoolByteArray::Read r = p_data.read();
			last_region.assign(r.ptr(), r.ptr() + p_data.size());
		}
	}
};

class CapturingRasterizer : public RasterizerDummy {
public:
	CapturingStorage capturing_storage;
	static inline CapturingRasterizer *current = nullptr;
	static ::Rasterizer *create() {
		current = new_object<CapturingRasterizer>();
		return current;
	}
	RasterizerStorage *get_storage() override { return &capturing_storage; }
};

// The frame whose quad the reference is checked on.
const int CHECKED_FRAME = 13;

struct SpriteScene {
	SceneTree *tree = nullptr;
	std::vector<Sprite3D *> sprites;
	// The layout of the sprites' meshes, as the server reports it.
	uint32_t stride = 0;
	uint32_t offsets[VisualServer::ARRAY_MAX] = {};
	// What the first sprite uploads for CHECKED_FRAME.
	std::vector<uint8_t> checked_quad;
};

SpriteScene &scene() {
	static SpriteScene *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_virtual_class<VisualInstance>();
		ClassDB::register_virtual_class<GeometryInstance>();
		ClassDB::register_virtual_class<SpriteBase3D>();
		ClassDB::register_class<Sprite3D>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<AtlasTexture>();
		ClassDB::register_virtual_class<Material>();
		ClassDB::register_class<SpatialMaterial>();
		ClassDB::register_class<TriangleMesh>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World>();
		ClassDB::register_virtual_class<VisualServer>();
		Node::init_node_hrcr();
		new_object<ProjectSettings>();
		new_object<MessageQueue>();
		new_object<Engine>();
		::Rasterizer::set_create_func(CapturingRasterizer::create);
		VisualServer *vs = new_object<VisualServerRaster>();
		vs->init();
		SpriteScene *s = new SpriteScene;
		s->tree = new_object<SceneTree>();
		s->tree->post_initialize();
		s->tree->init();

		Ref<ImageTexture> texture(new_object<ImageTexture>());
		texture->create(TEXTURE_WIDTH, TEXTURE_HEIGHT, Image::FORMAT_RGBA8);
		for (int i = 0; i < SPRITES; i++) {
			Sprite3D *sprite = new_object<Sprite3D>();
			sprite->post_initialize();
			sprite->set_texture(texture);
			sprite->set_hframes(HFRAMES);
			sprite->set_vframes(VFRAMES);
			sprite->set_pixel_size(PIXEL_SIZE);
			sprite->set_translation(Vector3(float(i % 40), float(i / 40), 0));
			s->tree->get_root()->add_child(sprite);
			s->sprites.push_back(sprite);
		}
		MessageQueue::get_singleton()->flush();
		const RID mesh = s->sprites[0]->get_base();
		const uint32_t format = vs->mesh_surface_get_format(mesh, 0);
		s->stride = vs->mesh_surface_make_offsets_from_format(format, 4, 0, s->offsets);
		CapturingStorage &storage = CapturingRasterizer::current->capturing_storage;
		storage.capture = true;
		s->sprites[0]->set_frame(CHECKED_FRAME);
		MessageQueue::get_singleton()->flush();
		s->checked_quad = storage.last_region;
		storage.capture = false;
		s->sprites[0]->set_frame(0);
		MessageQueue::get_singleton()->flush();
		return s;
	}();
	return *instance;
}

void BM_Sprite3DFrameChanges(benchmark::State &p_state) {
	SpriteScene &s = scene();
	int step = 0;
	for (auto _ : p_state) {
		step++;
		for (int i = 0; i < SPRITES; i++) {
			s.sprites[size_t(i)]->set_frame((i + step) % (HFRAMES * VFRAMES));
		}
		MessageQueue::get_singleton()->flush();
	}
}

int8_t pack_signed(float p_value) {
	return int8_t(CLAMP(p_value * 127.0f, -128.0f, 127.0f));
}

uint8_t pack_unsigned(float p_value) {
	return uint8_t(CLAMP(int64_t(double(p_value) * 255.0), int64_t(0), int64_t(255)));
}

// The same quad a sprite writes: a centred frame of the strip facing +Z, white and opaque,
// four records, with the box of its corners.
void write_reference_quad(int p_frame, uint8_t *r_quad, AABB &r_box) {
	const float fw = float(TEXTURE_WIDTH) / float(HFRAMES);
	const float fh = float(TEXTURE_HEIGHT) / float(VFRAMES);
	const float sx = float(p_frame % HFRAMES) * fw;
	const float sy = float(p_frame / HFRAMES) * fh;
	const float x0 = (-fw * 0.5f) * PIXEL_SIZE;
	const float x1 = (-fw * 0.5f + fw) * PIXEL_SIZE;
	const float y0 = (-fh * 0.5f) * PIXEL_SIZE;
	const float y1 = (-fh * 0.5f + fh) * PIXEL_SIZE;
	const float corners[4][3] = { { x0, y1, 0 }, { x1, y1, 0 }, { x1, y0, 0 }, { x0, y0, 0 } };
	const float u0 = sx / float(TEXTURE_WIDTH);
	const float u1 = (sx + fw) / float(TEXTURE_WIDTH);
	const float t0 = sy / float(TEXTURE_HEIGHT);
	const float t1 = (sy + fh) / float(TEXTURE_HEIGHT);
	const float uvs[4][2] = { { u0, t0 }, { u1, t0 }, { u1, t1 }, { u0, t1 } };
	const int8_t normal[4] = { 0, 0, pack_signed(1.0f), 0 };
	const int8_t tangent[4] = { pack_signed(1.0f), 0, 0, 127 };
	const uint8_t color[4] = { pack_unsigned(1.0f), pack_unsigned(1.0f), pack_unsigned(1.0f), pack_unsigned(1.0f) };
	AABB box(Vector3(corners[0][0], corners[0][1], corners[0][2]), Vector3());
	for (int v = 0; v < 4; v++) {
		uint8_t *record = r_quad + size_t(v) * STRIDE;
		memcpy(record + OFFSET_VERTEX, corners[v], 12);
		memcpy(record + OFFSET_NORMAL, normal, 4);
		memcpy(record + OFFSET_TANGENT, tangent, 4);
		memcpy(record + OFFSET_COLOR, color, 4);
		memcpy(record + OFFSET_UV, uvs[v], 8);
		box.expand_to(Vector3(corners[v][0], corners[v][1], corners[v][2]));
	}
	r_box = box;
}

void BM_PlainQuadLoop(benchmark::State &p_state) {
	SpriteScene &s = scene();
	if (s.stride != STRIDE || s.offsets[VisualServer::ARRAY_VERTEX] != OFFSET_VERTEX ||
			s.offsets[VisualServer::ARRAY_NORMAL] != OFFSET_NORMAL || s.offsets[VisualServer::ARRAY_TANGENT] != OFFSET_TANGENT ||
			s.offsets[VisualServer::ARRAY_COLOR] != OFFSET_COLOR || s.offsets[VisualServer::ARRAY_TEX_UV] != OFFSET_UV) {
		p_state.SkipWithError("the sprites' vertex layout is not the one the reference writes");
		return;
	}
	std::vector<uint8_t> check(4 * STRIDE);
	AABB check_box;
	write_reference_quad(CHECKED_FRAME, check.data(), check_box);
	if (check != s.checked_quad) {
		p_state.SkipWithError("the reference does not write the quad a sprite writes");
		return;
	}
	std::vector<uint8_t> bytes(size_t(SPRITES) * 4 * STRIDE);
	std::vector<AABB> boxes(SPRITES);
	std::vector<int> frames(SPRITES);
	int step = 0;
	for (auto _ : p_state) {
		step++;
		for (int i = 0; i < SPRITES; i++) {
			frames[size_t(i)] = (i + step) % (HFRAMES * VFRAMES);
		}
		for (int i = 0; i < SPRITES; i++) {
			write_reference_quad(frames[size_t(i)], bytes.data() + size_t(i) * 4 * STRIDE, boxes[size_t(i)]);
		}
		benchmark::DoNotOptimize(bytes.data());
		benchmark::DoNotOptimize(boxes.data());
		benchmark::ClobberMemory();
	}
}

} // namespace

BENCHMARK(BM_Sprite3DFrameChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMicrosecond);
