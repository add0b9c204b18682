// Turns bytes into the stored "animations" of a SpriteFrames (names, speeds of any value,
// loop flags, frame lists mixing textures and other values), then plays them on an
// AnimatedSprite with idle steps of any length; and into navigation outlines and
// polygons over vertices of any value, registered with a Navigation2D under transforms
// of any value, then searched for paths and closest points. No input may crash, hang,
// read out of range, trip a sanitizer or leave an engine block behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A texture of a fixed size that needs no server.
class FuzzFrameTexture : public Texture {
	ZARVO_CLASS(FuzzFrameTexture, Texture);

protected:
	static void register_methods() {}

public:
	// The drawn sizes replace this 1 with 0 to 39, so textures with an empty side occur.
	int w = 1;
	int h = 1;
	RID get_rid() const override { return RID(); }
	int get_width() const override { return w; }
	int get_height() const override { return h; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t) override {}
	uint32_t get_flags() const override { return 0; }
};

// Made once at start-up and freed by release() at exit; it is shared by all inputs.
VisualServer *server = nullptr;

using Input = FuzzBytes;

// Six names, matching the small(6) draws that index them. The choice is short so that stored
// animations often share a name and the sprite often asks for one that exists.
const char *const NAMES[] = { "default", "walk", "walk_normal", "", "run", "x" };

// Half of the draws give a texture; the rest give an empty Variant or an integer, which a frame
// list has to cope with.
Variant frame_value(Input &p_in) {
	switch (p_in.small(4)) {
		case 0:
		case 1: {
			Ref<FuzzFrameTexture> t;
			t.create_new();
			t->w = p_in.small(40);
			t->h = p_in.small(40);
			return t;
		}
		case 2:
			return Variant();
		default:
			return int(p_in.byte());
	}
}

// Builds the stored form, loads it into a SpriteFrames, then edits that resource while a sprite
// plays it, checking the sprite's frame after each step.
void run_frames(Input &p_in) {
	Array stored;
	const int count = p_in.small(5);
	for (int i = 0; i < count; i++) {
		Dictionary d;
		// Each bit decides whether a key is present, so entries can lack any of them: 5 stores a
		// name and a loop value but no speed and no frames. With bits 8 and 16 both set, the list
		// wins.
		const int keys = p_in.byte();
		if (keys & 1) {
			d["name"] = String(NAMES[p_in.small(6)]);
		}
		if (keys & 2) {
			d["speed"] = p_in.lattice_real();
		}
		if (keys & 4) {
			d["loop"] = p_in.small(3);
		}
		if (keys & 8) {
			Array frames;
			const int n = p_in.small(6);
			for (int j = 0; j < n; j++) {
				frames.push_back(frame_value(p_in));
			}
			d["frames"] = frames;
		} else if (keys & 16) {
			// Stores a number where a list of frames belongs.
			d["frames"] = p_in.lattice_real();
		}
		stored.push_back(d);
	}
	Ref<SpriteFrames> sf;
	sf.create_new();
	sf->_set_animations(stored);
	// Loading may drop or merge entries, but must not end with more than were stored.
	FUZZ_CHECK(sf->_get_animations().size() <= count);

	AnimatedSprite *sprite = new_object<AnimatedSprite>();
	sprite->post_initialize();
	sprite->set_sprite_frames(sf);
	sprite->set_animation(NAMES[p_in.small(6)]);
	sprite->set_speed_scale(p_in.lattice_real());
	sprite->play(StringName(), p_in.byte() & 1);
	for (int step = 0; step < 16 && !p_in.done(); step++) {
		switch (p_in.small(6)) {
			case 0:
				// The signed byte gives frames from -128 to 127; byte 200 asks for frame -56.
				sprite->set_frame(int(int8_t(p_in.byte())));
				break;
			case 1:
				// Removing a frame under the playing sprite can leave its current index past the
				// new end, which the checks below would catch.
				sf->remove_frame(sprite->get_animation(), int(int8_t(p_in.byte())));
				break;
			case 2:
				sf->set_animation_speed(sprite->get_animation(), p_in.lattice_real());
				break;
			case 3:
				sprite->set_speed_scale(p_in.lattice_real());
				break;
			default:
				// Two draws of six land here. The step can be negative, and a leading byte of 0xf0
				// or more makes it any bit pattern, not-a-number included.
				sprite->advance(p_in.lattice_real());
				break;
		}
		const int frames = sf->has_animation(sprite->get_animation()) ? sf->get_frame_count(sprite->get_animation()) : 0;
		FUZZ_CHECK(sprite->get_frame() >= -1);
		// With no frames there is no upper bound to hold; otherwise the index must name an
		// existing frame.
		FUZZ_CHECK(frames == 0 || sprite->get_frame() < frames);
		sprite->get_local_rect();
		sf->get_normal_frame(sprite->get_animation(), sprite->get_frame() < 0 ? 0 : sprite->get_frame());
	}
	free_object(sprite);
}

PoolVector2Array points(Input &p_in, int p_count) {
	PoolVector2Array out;
	for (int i = 0; i < p_count; i++) {
		// Read in its own statement because C++ does not fix the order in which arguments are
		// evaluated. This keeps x before y, so an input means the same under every compiler.
		const float x = p_in.lattice_real();
		out.push_back(Vector2(x, p_in.lattice_real()));
	}
	return out;
}

// Registers one to four polygon resources, then mixes transform changes, removals and searches
// over them.
void run_navigation(Input &p_in) {
	Navigation2D *nav = new_object<Navigation2D>();
	nav->post_initialize();
	// -1 marks a slot with no registered polygon. The calls below draw from all four slots, so
	// they also pass -1.
	int ids[4] = { -1, -1, -1, -1 };
	const int resources = 1 + p_in.small(4);
	for (int r = 0; r < resources; r++) {
		Ref<NavigationPolygon> np;
		np.create_new();
		// An odd byte has polygons generated from outlines; an even one stores vertices and index
		// lists directly, with nothing checked beforehand.
		if (p_in.byte() & 1) {
			const int outlines = p_in.small(4);
			for (int i = 0; i < outlines; i++) {
				np->add_outline(points(p_in, p_in.small(8)));
			}
			np->make_polygons_from_outlines();
			// Every index the generator wrote names one of its vertices.
			for (int i = 0; i < np->get_polygon_count(); i++) {
				const PoolIntArray poly = np->get_polygon(i);
				for (int j = 0; j < poly.size(); j++) {
					FUZZ_CHECK(poly[j] >= 0 && poly[j] < np->get_vertices().size());
				}
			}
		} else {
			const int vertex_count = p_in.small(8);
			np->set_vertices(points(p_in, vertex_count));
			const int polygons = p_in.small(4);
			for (int i = 0; i < polygons; i++) {
				PoolIntArray poly;
				const int n = p_in.small(6);
				for (int j = 0; j < n; j++) {
					// The remainder keeps its sign, so indices run from -9 to 9 over at most seven
					// vertices: byte 0xF3 is -13 and gives -3.
					poly.push_back(int(int8_t(p_in.byte())) % 10);
				}
				np->add_polygon(poly);
			}
		}
		const float angle = p_in.lattice_real();
		const float x = p_in.lattice_real();
		ids[r] = nav->navpoly_add(np, Transform2D(angle, Vector2(x, p_in.lattice_real())), nav);
	}
	for (int q = 0; q < 8 && !p_in.done(); q++) {
		switch (p_in.small(5)) {
			case 0: {
				const int id = ids[p_in.small(4)];
				const float x = p_in.lattice_real();
				nav->navpoly_set_transform(id, Transform2D(0, Vector2(x, p_in.lattice_real())));
			} break;
			case 1: {
				const int slot = p_in.small(4);
				nav->navpoly_remove(ids[slot]);
				// Later draws of this slot pass -1 instead of the removed id.
				ids[slot] = -1;
			} break;
			case 2: {
				const float x = p_in.lattice_real();
				const Vector2 p(x, p_in.lattice_real());
				nav->get_closest_point(p);
				nav->get_closest_point_owner(p);
			} break;
			default: {
				const float x0 = p_in.lattice_real();
				const Vector2 from(x0, p_in.lattice_real());
				const float x1 = p_in.lattice_real();
				const Vector2 to(x1, p_in.lattice_real());
				const PoolVector2Array path = nav->get_simple_path(from, to, p_in.byte() & 1);
				// A path that was found has at least its two ends, so a single point is an error.
				FUZZ_CHECK(path.size() == 0 || path.size() >= 2);
			} break;
		}
	}
	free_object(nav);
}

void run(const uint8_t *p_data, size_t p_size) {
	// Both halves share this cursor, so navigation starts where the sprite half stopped. If
	// nothing is left, the zeros register one resource without vertices or polygons, and no search
	// runs.
	Input in{ p_data, p_size };
	run_frames(in);
	run_navigation(in);
}

// Undoes the set-up from the server back to the names: the core name table was made before the
// scene one and goes after it.
void release() {
	server->finish();
	free_object(server);
	server = nullptr;
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Resource>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<FuzzFrameTexture>();
	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<CanvasItem>();
	ClassDB::register_class<Node2D>();
	ClassDB::register_class<SpriteFrames>();
	ClassDB::register_class<AnimatedSprite>();
	ClassDB::register_class<NavigationPolygon>();
	ClassDB::register_class<Navigation2D>();
	// The dummy rasterizer is made current before the server that draws through it is created.
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	server->free(server->canvas_item_create());
	// Exit handlers run in reverse order of registration, so release() runs before those that the
	// set-up above registered.
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	// The first run fills the tables that live as long as the process.
	static bool warmed = false;
	if (!warmed) {
		// The first input runs twice, and only the second run is counted.
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
