// Tile map quadrants and their server objects: the canvas items the tiles are drawn into,
// the quadrant bodies or the parent's shape owners with the tile shapes, occluders and
// navigation polygons, how they follow the map's settings and transform, and the order
// in which a quadrant frees them. Last, a real body falling onto tiles.

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/material.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The base logs name every handle "#0" until ids are started, which is process-wide; here
// handles are named by first sight instead, in one table for both servers, and the calls
// the tile map makes go to one list of their own.
std::map<RID, int> *rid_names = nullptr;
// Both server logs append to this one list, so the order of frees across the visual and physics
// servers is kept. It is null outside the span from the end of SetUp to the start of TearDown, and
// both free overrides test it before writing.
std::vector<std::string> *freed = nullptr;

// The number is the table size before insertion plus one, so the first handle seen in a test is
// "@1" and an invalid one is "-". Entries are not removed when a handle is freed, so a name
// captured earlier stays comparable. rid_names must point at a table before a valid handle gets
// here.
std::string name(const RID &p_rid) {
	if (!p_rid.is_valid()) {
		return "-";
	}
	auto it = rid_names->find(p_rid);
	if (it == rid_names->end()) {
		it = rid_names->emplace(p_rid, int(rid_names->size()) + 1).first;
	}
	return "@" + std::to_string(it->second);
}

std::string text(const RID &p_rid) {
	return name(p_rid);
}
// Without this overload a bool would promote to int and be logged as 1 or 0, while the expected
// lines spell out true and false.
std::string text(bool p_value) {
	return p_value ? "true" : "false";
}
std::string text(int p_value) {
	return std::to_string(p_value);
}
// Layers and masks arrive as uint32_t, which has no preferred conversion among the other
// overloads, so the call would be ambiguous without this one.
std::string text(uint32_t p_value) {
	return std::to_string(p_value);
}
std::string text(float p_value) {
	return Physics2DNodeCallLog::str(p_value);
}
std::string text(const Transform2D &p_t) {
	return Physics2DNodeCallLog::str(p_t);
}
std::string text(const Variant &p_v) {
	return Physics2DNodeCallLog::str(p_v);
}

// Builds one log entry: the call name, then each argument after a space, for example
// "body_set_mode @3 0". The text overload is picked by the static type of the argument, which is
// why the callers cast enums to int and real_t to float first.
template <class... A>
std::string line(const char *p_name, const A &...p_args) {
	std::string out = p_name;
	((out += " " + text(p_args)), ...);
	return out;
}

// A working visual server that also writes down what it is asked. Each override forwards to a base
// class, so server state stays real. Setters log before forwarding, while the create calls must
// forward first because the handle to be named does not exist until then. Texture rectangles go to
// drawn as values and the other calls to log as text, so the two lists hold no order relative to
// each other.
class QuadrantVisualLog : public CanvasItemCallLog {
public:
	// Filled by brace initialisation in the two texture overrides, so the order of the fields is
	// part of the contract: reordering them would mix up the three bools without a compile error.
	struct Drawn {
		RID item;
		Rect2 rect;
		Rect2 src; // zero for a whole texture
		bool region = false;
		bool transpose = false;
		bool clip_uv = false;
		Color modulate;
	};
	std::vector<Drawn> drawn;
	Lines log;

	RID canvas_item_create() override {
		RID r = VisualServerRaster::canvas_item_create();
		log.push_back(line("canvas_item_create", r));
		return r;
	}
	void canvas_item_set_parent(RID p_item, RID p_parent) override {
		log.push_back(line("canvas_item_set_parent", p_item, p_parent));
		CanvasItemCallLog::canvas_item_set_parent(p_item, p_parent);
	}
	void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) override {
		log.push_back(line("canvas_item_set_use_parent_material", p_item, p_enabled));
		VisualServerRaster::canvas_item_set_use_parent_material(p_item, p_enabled);
	}
	void canvas_item_set_transform(RID p_item, const Transform2D &p_transform) override {
		log.push_back(line("canvas_item_set_transform", p_item, p_transform));
		CanvasItemCallLog::canvas_item_set_transform(p_item, p_transform);
	}
	void canvas_item_set_light_mask(RID p_item, int p_mask) override {
		log.push_back(line("canvas_item_set_light_mask", p_item, p_mask));
		CanvasItemCallLog::canvas_item_set_light_mask(p_item, p_mask);
	}
	void canvas_item_set_z_index(RID p_item, int p_z) override {
		log.push_back(line("canvas_item_set_z_index", p_item, p_z));
		CanvasItemCallLog::canvas_item_set_z_index(p_item, p_z);
	}
	void canvas_item_set_material(RID p_item, RID p_material) override {
		log.push_back(line("canvas_item_set_material", p_item, p_material));
		CanvasItemCallLog::canvas_item_set_material(p_item, p_material);
	}
	void canvas_item_set_draw_index(RID p_item, int p_index) override {
		log.push_back(line("canvas_item_set_draw_index", p_item, p_index));
		CanvasItemCallLog::canvas_item_set_draw_index(p_item, p_index);
	}
	// The tile flag, the texture and the normal map are forwarded but not recorded. This call has
	// no UV clipping argument, so clip_uv is stored as false.
	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile,
			const Color &p_modulate, bool p_transpose, RID p_normal_map) override {
		drawn.push_back({ p_item, p_rect, Rect2(), false, p_transpose, false, p_modulate });
		VisualServerRaster::canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose,
				p_normal_map);
	}
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
			const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) override {
		drawn.push_back({ p_item, p_rect, p_src_rect, true, p_transpose, p_clip_uv, p_modulate });
		VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate,
				p_transpose, p_normal_map, p_clip_uv);
	}
	RID canvas_light_occluder_create() override {
		RID r = VisualServerRaster::canvas_light_occluder_create();
		log.push_back(line("canvas_light_occluder_create", r));
		return r;
	}
	void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) override {
		log.push_back(line("canvas_light_occluder_set_transform", p_occluder, p_transform));
		CanvasItemCallLog::canvas_light_occluder_set_transform(p_occluder, p_transform);
	}
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {
		log.push_back(line("canvas_light_occluder_set_polygon", p_occluder, p_polygon));
		CanvasItemCallLog::canvas_light_occluder_set_polygon(p_occluder, p_polygon);
	}
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {
		log.push_back(line("canvas_light_occluder_attach_to_canvas", p_occluder, p_canvas));
		CanvasItemCallLog::canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas);
	}
	void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override {
		log.push_back(line("canvas_light_occluder_set_light_mask", p_occluder, p_mask));
		VisualServerRaster::canvas_light_occluder_set_light_mask(p_occluder, p_mask);
	}
	// The entry is written before the base frees the handle, so the list shows the order in which
	// frees were requested.
	void free(RID p_rid) override {
		if (freed) {
			freed->push_back("visual " + name(p_rid));
		}
		CanvasItemCallLog::free(p_rid);
	}
	// Compares leading characters only and returns the matches in call order. A bare call name
	// gives the calls for all handles, a name followed by a handle narrows it to one object, and a
	// shared stem such as "body_set_shape" gathers the metadata, transform and one-way calls
	// together.
	Lines with(const std::string &p_prefix) const {
		Lines out;
		for (const std::string &c : log) {
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
};

// The physics counterpart of the visual log: a working server whose overrides write a text line
// and then forward. Area shapes are logged only for their transform, since that is what tells an
// area parent from a body parent in these tests.
class QuadrantPhysicsLog : public Physics2DNodeCallLog {
public:
	Lines log;

	RID body_create() override {
		RID r = Physics2DServerSW::body_create();
		log.push_back(line("body_create", r));
		return r;
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		log.push_back(line("body_set_mode", p_body, int(p_mode)));
		Physics2DNodeCallLog::body_set_mode(p_body, p_mode);
	}
	// The instance id is left out of the line because its value is not predictable in a test; the
	// entry only proves that the call was made and at which point in the sequence.
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override {
		log.push_back(line("body_attach_object_instance_id", p_body));
		Physics2DServerSW::body_attach_object_instance_id(p_body, p_id);
	}
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override {
		log.push_back(line("body_set_collision_layer", p_body, p_layer));
		Physics2DNodeCallLog::body_set_collision_layer(p_body, p_layer);
	}
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		log.push_back(line("body_set_collision_mask", p_body, p_mask));
		Physics2DNodeCallLog::body_set_collision_mask(p_body, p_mask);
	}
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override {
		log.push_back(line("body_set_param", p_body, int(p_param), float(p_value)));
		Physics2DNodeCallLog::body_set_param(p_body, p_param, p_value);
	}
	void body_set_space(RID p_body, RID p_space) override {
		log.push_back(line("body_set_space", p_body, p_space));
		Physics2DNodeCallLog::body_set_space(p_body, p_space);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		log.push_back(line("body_set_state", p_body, int(p_state), p_value));
		Physics2DNodeCallLog::body_set_state(p_body, p_state, p_value);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) override {
		log.push_back(line("body_add_shape", p_body, p_shape, p_transform, p_disabled));
		Physics2DNodeCallLog::body_add_shape(p_body, p_shape, p_transform, p_disabled);
	}
	void body_clear_shapes(RID p_body) override {
		log.push_back(line("body_clear_shapes", p_body));
		Physics2DServerSW::body_clear_shapes(p_body);
	}
	void body_set_shape_metadata(RID p_body, int p_index, const Variant &p_metadata) override {
		log.push_back(line("body_set_shape_metadata", p_body, p_index, p_metadata));
		Physics2DServerSW::body_set_shape_metadata(p_body, p_index, p_metadata);
	}
	void body_set_shape_transform(RID p_body, int p_index, const Transform2D &p_transform) override {
		log.push_back(line("body_set_shape_transform", p_body, p_index, p_transform));
		Physics2DNodeCallLog::body_set_shape_transform(p_body, p_index, p_transform);
	}
	void body_set_shape_as_one_way_collision(RID p_body, int p_index, bool p_enable, float p_margin) override {
		log.push_back(line("body_set_shape_as_one_way_collision", p_body, p_index, p_enable, p_margin));
		Physics2DNodeCallLog::body_set_shape_as_one_way_collision(p_body, p_index, p_enable, p_margin);
	}
	void area_set_shape_transform(RID p_area, int p_index, const Transform2D &p_transform) override {
		log.push_back(line("area_set_shape_transform", p_area, p_index, p_transform));
		Physics2DServerSW::area_set_shape_transform(p_area, p_index, p_transform);
	}
	// Shares the freed list with the visual server, and the "physics" prefix tells which server
	// the handle was given back to.
	void free_rid(RID p_rid) override {
		if (freed) {
			freed->push_back("physics " + name(p_rid));
		}
		Physics2DServerSW::free_rid(p_rid);
	}
	Lines with(const std::string &p_prefix) const {
		Lines out;
		for (const std::string &c : log) {
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
};

// Builds a small engine for each test: settings, message queue, both logging servers, a scene tree
// and one tile map. The map starts outside the tree and without its tile set, so each test decides
// what is configured before entering the tree and what is changed afterwards.
class TileMapQuadrantTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	QuadrantVisualLog *vs = nullptr;
	QuadrantPhysicsLog *ps = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	TileMap *tm = nullptr;
	Ref<TileSet> ts;
	Ref<ProbeTexture> tex;
	// The file-level pointers freed and rid_names refer to this list and to names, so they are
	// only usable while the fixture object lives. A new fixture per test also means the handle
	// numbering starts again at 1.
	std::vector<std::string> free_order;
	std::map<RID, int> names;

	// Class registration outlasts a single suite, and the derived fall fixture inherits this
	// function and runs it again in the same process. The check keeps the class from being
	// registered twice.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("ProbeTexture")) {
			ClassDB::register_class<ProbeTexture>();
		}
	}
	// The handle table comes first because server calls are named as soon as they are logged. The
	// settings, the queue and both servers are in place before the tree, which uses them.
	// Recording of frees is switched on last, so nothing released during setup shows up in a test.
	void SetUp() override {
		rid_names = &names;
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		RasterizerDummy::make_current();
		vs = new_object<QuadrantVisualLog>();
		vs->init();
		ps = new_object<QuadrantPhysicsLog>();
		ps->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		tm = make<TileMap>("tm");
		ts.create_new();
		tex = ProbeTexture::make(64, 64);
		// Tile 0: the whole texture; tile 1: a region of it.
		ts->create_tile(0);
		ts->tile_set_texture(0, tex);
		ts->create_tile(1);
		ts->tile_set_texture(1, tex);
		// The region is neither square nor at the texture's origin, so a swapped side, a lost
		// offset or a whole-texture draw gives a different rectangle.
		ts->tile_set_region(1, Rect2(16, 0, 32, 48));
		freed = &free_order;
	}
	// Takes things down roughly in reverse of SetUp. Recording stops first, so these frees are not
	// logged, but the handle table is dropped last because the logging setters still name handles
	// while the tree is being dismantled.
	void TearDown() override {
		freed = nullptr;
		// A map inside the tree is freed along with it, so freeing it here as well would be a
		// double free. Tests that end with the map outside the tree leave it to this branch.
		if (!tm->is_inside_tree()) {
			free_object(tm);
		}
		ts.unref();
		tex.unref();
		tree->finish();
		free_object(tree);
		// Flushed while the servers still exist, so that calls left in the queue do not outlive
		// what they act on.
		queue->flush();
		ps->finish();
		free_object(ps);
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
		ClassDB::cleanup_defaults();
		rid_names = nullptr;
	}

	// The node is returned outside the tree and belongs to the caller until it is added to a
	// parent, after which the tree frees it.
	template <class T>
	static T *make(const char *p_name) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		return node;
	}
	// Extents are half sizes, so box(Vector2(8, 4)) is 16 wide and 8 high, centred on the shape's
	// transform.
	static Ref<RectangleShape2D> box(const Vector2 &p_extents) {
		Ref<RectangleShape2D> b;
		b.create_new();
		b->set_extents(p_extents);
		return b;
	}
	static std::string r(const RID &p_rid) { return name(p_rid); }
	// The handle names are kept on purpose: a string taken from r() before the clear still matches
	// lines logged after it.
	void clear_logs() {
		vs->log.clear();
		vs->drawn.clear();
		ps->log.clear();
		free_order.clear();
	}
	// Takes quadrant coordinates, not cell coordinates: with 16 cells to a side, cell (16, 0) is
	// in quadrant (1, 0). The result refers to the map's own data, so it must not be used after
	// the quadrant is erased. A missing quadrant fails the expectation and yields an empty
	// stand-alone object, which lets the test go on without a null access.
	const TileMap::QuadrantData &quadrant(int p_x, int p_y) {
		const TileMap::QuadrantData *q = tm->get_quadrant(TileMap::CellKey(p_x, p_y));
		EXPECT_NE(q, nullptr);
		static TileMap::QuadrantData none;
		return q ? *q : none;
	}
	// Copies the handles in list order, which is the order the draw index checks rely on. The copy
	// stays valid as a list of names even if the map rebuilds the quadrant.
	std::vector<RID> items(const TileMap::QuadrantData &p_q) {
		std::vector<RID> out;
		for (const List<RID>::Element *E = p_q.canvas_items.front(); E; E = E->next()) {
			out.push_back(E->get());
		}
		return out;
	}
};

// Tiles are laid out so that equal neighbours, a different z index, a return to an earlier kind
// and a different material follow each other. The recorded draws then tell which cell went into
// which canvas item.
TEST_F(TileMapQuadrantTest, CellsShareAnItemOnlyWithEqualMaterialAndZ) {
	Ref<ShaderMaterial> mat;
	mat.create_new();
	ts->create_tile(2);
	ts->tile_set_texture(2, tex);
	ts->tile_set_z_index(2, 3);
	ts->create_tile(3);
	ts->tile_set_texture(3, tex);
	ts->tile_set_material(3, mat);
	ts->create_tile(4); // no texture: nothing at all
	ts->tile_add_shape(4, box(Vector2(8, 8)), Transform2D());
	tm->set_tileset(ts);
	root->add_child(tm);
	clear_logs();
	// Key order in quadrant (0, 0): (0,0) to (6,0), then (0,1).
	const int row[] = { 0, 0, 2, 0, 3, 3, 4 };
	// A cell joins the current item only if it matches the one just before it. The tile 0 at x = 3
	// therefore opens a third item instead of going back to the first, because merging it there
	// would draw it ahead of the tile at x = 2.
	for (int x = 0; x < 7; x++) {
		tm->set_cell(x, 0, row[x]);
	}
	tm->set_cell(0, 1, 9); // not in the tile set: skipped
	tm->set_cell(16, 0, 0); // a second quadrant
	queue->flush();

	const std::vector<RID> q0 = items(quadrant(0, 0));
	ASSERT_EQ(q0.size(), 4u); // {0 0} {2} {0} {3 3}
	const std::vector<RID> q1 = items(quadrant(1, 0));
	ASSERT_EQ(q1.size(), 1u);
	// Six draws come from x = 0 to 5 and one from the second quadrant. The textureless tile at x =
	// 6 and the unknown id 9 add none.
	ASSERT_EQ(vs->drawn.size(), 7u);
	// The newest dirty quadrant is rebuilt first.
	const RID expect_item[] = { q1[0], q0[0], q0[0], q0[1], q0[2], q0[3], q0[3] };
	for (size_t i = 0; i < 7; i++) {
		EXPECT_EQ(vs->drawn[i].item, expect_item[i]) << i;
	}
	// The first item as it was made, the material only on the fourth.
	const std::string a = r(q0[0]);
	// The full creation sequence with its defaults: no parent material, identity transform since
	// quadrant (0, 0) starts at the origin, light mask 1 and z index 0.
	const Lines first = { "canvas_item_create " + a, "canvas_item_set_parent " + a + " " + r(tm->get_canvas_item()),
		"canvas_item_set_use_parent_material " + a + " false", "canvas_item_set_transform " + a + " [(1 0) (0 1) (0 0)]",
		"canvas_item_set_light_mask " + a + " 1", "canvas_item_set_z_index " + a + " 0" };
	// Searched for instead of taken from the front of the log, because the items of quadrant (1,
	// 0) are created earlier.
	const auto start = std::find(vs->log.begin(), vs->log.end(), "canvas_item_create " + a);
	ASSERT_NE(start, vs->log.end());
	EXPECT_EQ(Lines(start, start + 6), first);
	// The whole log holds a single material call, so items whose tiles have no material are left
	// without one.
	EXPECT_EQ(vs->with("canvas_item_set_material"), Lines{ "canvas_item_set_material " + r(q0[3]) + " " + r(mat->get_rid()) });
	EXPECT_EQ(vs->with("canvas_item_set_z_index " + r(q0[1])), Lines{ "canvas_item_set_z_index " + r(q0[1]) + " 3" });
	// The item carries the quadrant's origin, 16 cells of 64 = 1024, and the rectangles drawn into
	// it are relative to that.
	EXPECT_EQ(vs->with("canvas_item_set_transform " + r(q1[0])),
			Lines{ "canvas_item_set_transform " + r(q1[0]) + " [(1 0) (0 1) (1024 0)]" });
	// Every item of every quadrant numbered from the lowest index, in key order.
	const Lines order = vs->with("canvas_item_set_draw_index");
	ASSERT_GE(order.size(), 5u);
	// Numbering may have run before within this log, so only the last five entries are compared:
	// four items of quadrant (0, 0) and one of quadrant (1, 0).
	const Lines last(order.end() - 5, order.end());
	EXPECT_EQ(last, (Lines{ "canvas_item_set_draw_index " + r(q0[0]) + " " + std::to_string(INT_MIN), "canvas_item_set_draw_index " + r(q0[1]) + " " + std::to_string(INT_MIN + 1), "canvas_item_set_draw_index " + r(q0[2]) + " " + std::to_string(INT_MIN + 2), "canvas_item_set_draw_index " + r(q0[3]) + " " + std::to_string(INT_MIN + 3), "canvas_item_set_draw_index " + r(q1[0]) + " " + std::to_string(INT_MIN + 4) }));
	// The textureless tile brought no shape either.
	EXPECT_TRUE(ps->with("body_add_shape").empty());
}

TEST_F(TileMapQuadrantTest, RectanglesStartAtTheFlooredOffsetAndGrowByTheSeamEpsilon) {
	tm->set_tileset(ts);
	tm->set_mode(TileMap::MODE_ISOMETRIC);
	// Odd sizes put the cells on half pixels, without which the flooring checked below could not
	// be seen.
	tm->set_cell_size(Vector2(33, 17));
	ts->tile_set_modulate(0, Color(0.5, 1, 1, 1));
	tm->set_self_modulate(Color(1, 0.5, 1, 1));
	root->add_child(tm);
	tm->set_cell(1, 0, 0);
	tm->set_cell(0, 1, 1, true, false, false);
	// Set after the cells but before the flush, so it must still reach the pending draw.
	tm->set_clip_uv(true);
	queue->flush();
	// Isometric cells are drawn from half a cell to the left: origin (-16.5, 0) and
	// offsets (16.5, 8.5) - (-16.5, 0) + (-16.5, 0) and (-16.5, 8.5) likewise.
	EXPECT_EQ(quadrant(0, 0).pos, Vector2(-16.5, 0));
	ASSERT_EQ(vs->drawn.size(), 2u);
	const QuadrantVisualLog::Drawn &whole = vs->drawn[0];
	EXPECT_FALSE(whole.region);
	// Floored from (16.5, 8.5). The other cell's -16.5 becomes -17 and not -16, which separates
	// flooring from truncation towards zero.
	EXPECT_EQ(whole.rect.position, Vector2(16, 8));
	EXPECT_EQ(whole.rect.size, Vector2(64 + 0.00001f, 64 + 0.00001f));
	// Neighbouring floats near 64 are about 0.0000076 apart, so the small growth survives
	// rounding. This line makes sure the comparison above is not passing on a plain 64.
	EXPECT_NE(whole.rect.size.x, 64.0f);
	// The tile's colour and the map's self modulate are multiplied per channel: 0.5 x 1, 1 x 0.5,
	// 1 x 1.
	EXPECT_EQ(whole.modulate, Color(0.5, 0.5, 1, 1));
	const QuadrantVisualLog::Drawn &part = vs->drawn[1];
	EXPECT_TRUE(part.region);
	EXPECT_TRUE(part.clip_uv);
	EXPECT_EQ(part.src, Rect2(16, 0, 32, 48));
	EXPECT_EQ(part.rect.position, Vector2(-17, 8));
	// A flip is expressed as a negative width with the position left at -17. The growth is added
	// before the sign changes, so the flipped side grows outwards too.
	EXPECT_EQ(part.rect.size, Vector2(-(32 + 0.00001f), 48 + 0.00001f)); // flipped in x
}

TEST_F(TileMapQuadrantTest, QuadrantOriginsFollowTheTileOriginAndHalfOffset) {
	tm->set_tile_origin(TileMap::TILE_ORIGIN_CENTER);
	tm->set_cell(16, 0, 0);
	// Cell (16, 0) starts at (1024, 0), and the centre origin adds half a cell of 64 on both axes.
	EXPECT_EQ(quadrant(1, 0).pos, Vector2(1056, 32));
	tm->clear();
	tm->set_tile_origin(TileMap::TILE_ORIGIN_BOTTOM_LEFT);
	tm->set_quadrant_size(3);
	tm->set_half_offset(TileMap::HALF_OFFSET_X);
	tm->set_cell(0, 3, 0); // quadrant (0, 1) starts at the odd row 3
	tm->set_cell(0, 6, 0); // quadrant (0, 2) at the even row 6
	// Row 3 is at 3 x 64 = 192, and the bottom-left origin adds a cell height to make 256. Odd
	// rows are shifted by half a cell, hence x = 32, while row 6 gives 384 + 64 = 448 with no
	// shift.
	EXPECT_EQ(quadrant(0, 1).pos, Vector2(32, 256));
	EXPECT_EQ(quadrant(0, 2).pos, Vector2(0, 448));
}

// Configures layer, friction and position before the map enters the tree, then checks that the
// quadrant body is created with all of them, in a fixed order, and that it gets one shape per
// cell.
TEST_F(TileMapQuadrantTest, QuadrantBodiesCarryTheTileShapes) {
	Ref<RectangleShape2D> shape = box(Vector2(8, 4));
	ts->tile_add_shape(0, shape, Transform2D(0, Vector2(10, 2)), true);
	ts->tile_set_shape_one_way_margin(0, 0, 3);
	tm->set_tileset(ts);
	tm->set_collision_layer(6);
	tm->set_collision_friction(0.25);
	tm->set_position(Vector2(100, 0));
	clear_logs();
	root->add_child(tm);
	tm->set_cell(2, 1, 0);
	tm->set_cell(3, 1, 0, true);
	queue->flush();
	// Read after the flush and not before, so that the handle belongs to the body that was finally
	// built.
	const RID body = quadrant(0, 0).body;
	ASSERT_TRUE(body.is_valid());
	const std::string b = r(body);
	// Made in the tree: static, the node's id, layer, mask, friction, bounce, space, place.
	ASSERT_GE(ps->log.size(), 9u);
	Lines made(ps->log.begin(), ps->log.begin() + 9);
	EXPECT_EQ(made, (Lines{ "body_create " + b, "body_set_mode " + b + " 0", "body_attach_object_instance_id " + b, "body_set_collision_layer " + b + " 6", "body_set_collision_mask " + b + " 1", "body_set_param " + b + " 1 0.25", "body_set_param " + b + " 0 0", "body_set_space " + b + " " + r(root->get_world_2d()->get_space()), "body_set_state " + b + " 0 [(1 0) (0 1) (100 0)]" }));
	// Each cell's shape at its place, the flipped one mirrored about its cell.
	EXPECT_EQ(ps->with("body_add_shape"), (Lines{ "body_add_shape " + b + " " + r(shape->get_rid()) + " [(1 0) (0 1) (138 66)] false", "body_add_shape " + b + " " + r(shape->get_rid()) + " [(-1 0) (0 1) (246 66)] false" }));
	// The metadata holds the cell coordinates, so a collision with shape index 1 can be traced
	// back to cell (3, 1).
	EXPECT_EQ(ps->with("body_set_shape_metadata"),
			(Lines{ "body_set_shape_metadata " + b + " 0 (2 1)", "body_set_shape_metadata " + b + " 1 (3 1)" }));
	EXPECT_EQ(ps->with("body_set_shape_as_one_way_collision"),
			(Lines{ "body_set_shape_as_one_way_collision " + b + " 0 true 3",
					"body_set_shape_as_one_way_collision " + b + " 1 true 3" }));

	// A kinematic map makes kinematic bodies.
	clear_logs();
	// There is no queue flush after this setter, so the new mode is expected by the time it
	// returns. The handle is read again afterwards because the earlier name may no longer be the
	// quadrant's body.
	tm->set_collision_use_kinematic(true);
	const std::string k = r(quadrant(0, 0).body);
	EXPECT_EQ(ps->with("body_set_mode"), Lines{ "body_set_mode " + k + " 1" });
	// Moving the map moves the bodies.
	clear_logs();
	tm->set_position(Vector2(0, 50));
	// Transform notifications are held back until they are flushed; without this call the body
	// would not have been told of the move yet.
	tree->flush_transform_changes();
	EXPECT_EQ(ps->with("body_set_state"), Lines{ "body_set_state " + k + " 0 [(1 0) (0 1) (0 50)]" });
}

// One cell in each of three quadrants, so a setting that reached only some of the bodies would
// show in the counts.
TEST_F(TileMapQuadrantTest, CollisionSettingsReachEveryQuadrantBodyInPlace) {
	tm->set_tileset(ts);
	root->add_child(tm);
	tm->set_cell(0, 0, 0);
	tm->set_cell(16, 0, 0);
	tm->set_cell(0, 16, 0);
	queue->flush();
	clear_logs();
	tm->set_collision_layer(5);
	// Bit 33 is expected to land on bit 1, as 33 modulo 32. Added to the default mask 1 this gives
	// 1 | 2 = 3.
	tm->set_collision_mask_bit(33, true);
	tm->set_collision_bounce(0.5);
	EXPECT_EQ(ps->with("body_set_collision_layer").size(), 3u);
	EXPECT_EQ(ps->with("body_set_collision_layer " + r(quadrant(1, 0).body)),
			Lines{ "body_set_collision_layer " + r(quadrant(1, 0).body) + " 5" });
	EXPECT_EQ(ps->with("body_set_collision_mask " + r(quadrant(0, 1).body)),
			Lines{ "body_set_collision_mask " + r(quadrant(0, 1).body) + " 3" });
	EXPECT_EQ(ps->with("body_set_param").size(), 3u);
	EXPECT_TRUE(ps->with("body_clear_shapes").empty()); // nothing rebuilt

	tm->set_collision_use_parent(true);
	// Cleared after the switch, since giving up the quadrant bodies can itself cause physics
	// calls. From here a layer change is stored in the map but has no body to go to.
	clear_logs();
	tm->set_collision_layer(9);
	EXPECT_TRUE(ps->log.empty());
	EXPECT_EQ(tm->get_collision_layer(), 9u);
	// Without a collision parent the quadrants have neither body nor shape owner.
	EXPECT_FALSE(quadrant(0, 0).body.is_valid());
	EXPECT_EQ(quadrant(0, 0).shape_owner_id, TileMap::NO_SHAPE_OWNER);
}

// Follows one cell through a static body parent, a move within it, removal, an area parent and the
// use-parent switch. The count of subshapes on the old parent is checked at each departure, so no
// shapes are left behind.
TEST_F(TileMapQuadrantTest, ShapesGoToTheParentShapeOwnersWithTheMapsTransform) {
	Ref<RectangleShape2D> shape = box(Vector2(8, 4));
	ts->tile_add_shape(0, shape, Transform2D(0, Vector2(10, 2)), true);
	tm->set_tileset(ts);
	tm->set_collision_use_parent(true);
	tm->set_position(Vector2(5, 0));
	StaticBody2D *body = make<StaticBody2D>("body");
	root->add_child(body);
	tm->set_cell(17, 0, 0); // quadrant (1, 0) at (1024, 0)
	clear_logs();
	body->add_child(tm);
	ASSERT_EQ(tm->get_parent_collision_object(), body);
	const uint32_t owner = quadrant(1, 0).shape_owner_id;
	ASSERT_NE(owner, TileMap::NO_SHAPE_OWNER);
	EXPECT_EQ(body->shape_owner_get_owner(owner), tm);
	ASSERT_EQ(body->shape_owner_get_shape_count(owner), 1);
	EXPECT_FALSE(quadrant(1, 0).body.is_valid());
	const std::string b = r(body->get_rid());
	// The parent's body knows nothing of the map's transform, so it is folded into the shape: map
	// 5 + quadrant 1024 + cell 64 + shape offset 10 = 1103.
	EXPECT_EQ(ps->with("body_set_shape_transform"), Lines{ "body_set_shape_transform " + b + " 0 [(1 0) (0 1) (1103 2)]" });
	EXPECT_EQ(ps->with("body_set_shape_metadata"), Lines{ "body_set_shape_metadata " + b + " 0 (17 0)" });
	EXPECT_EQ(ps->with("body_set_shape_as_one_way_collision"),
			Lines{ "body_set_shape_as_one_way_collision " + b + " 0 true 1" });
	// The parent's own body was created before the logs were cleared, so a creation here could
	// only be a quadrant body.
	EXPECT_TRUE(ps->with("body_create").empty());

	// Moving the map inside the parent rebuilds the shapes at the new place.
	clear_logs();
	tm->set_position(Vector2(0, 0));
	// Only the last transform counts, because a rebuild may log more than one. With the map back
	// at 0 the sum is 1024 + 64 + 10 = 1098, and it is in place without a transform flush.
	EXPECT_EQ(ps->with("body_set_shape_transform").back(), "body_set_shape_transform " + b + " 0 [(1 0) (0 1) (1098 2)]");

	body->remove_child(tm);
	EXPECT_EQ(body->get_total_subshapes(), 0);
	EXPECT_EQ(quadrant(1, 0).shape_owner_id, TileMap::NO_SHAPE_OWNER);

	// An area parent takes the transform as an area shape, and nothing else.
	Area2D *area = make<Area2D>("area");
	root->add_child(area);
	clear_logs();
	area->add_child(tm);
	EXPECT_EQ(ps->with("area_set_shape_transform"),
			Lines{ "area_set_shape_transform " + r(area->get_rid()) + " 0 [(1 0) (0 1) (1098 2)]" });
	// The shared prefix covers transform, metadata and one-way settings in one check.
	EXPECT_TRUE(ps->with("body_set_shape").empty());

	// Turned off and on again inside the parent: bodies of its own, then the parent again.
	tm->set_collision_use_parent(false);
	EXPECT_EQ(tm->get_parent_collision_object(), nullptr);
	EXPECT_EQ(area->get_total_subshapes(), 0);
	EXPECT_TRUE(quadrant(1, 0).body.is_valid());
	tm->set_collision_use_parent(true);
	EXPECT_EQ(tm->get_parent_collision_object(), area);
	EXPECT_EQ(area->get_total_subshapes(), 1);
}

// A shape carrying the "decomposed" list is replaced by the pieces in it: the whole shape is not
// attached, the pieces keep their order, and each one gets the cell's transform and metadata.
TEST_F(TileMapQuadrantTest, DecomposedShapesAttachTheirConvexPieces) {
	Ref<ConvexPolygonShape2D> whole;
	whole.create_new();
	Ref<ConvexPolygonShape2D> a;
	a.create_new();
	Ref<ConvexPolygonShape2D> b;
	b.create_new();
	Array pieces;
	pieces.push_back(a);
	pieces.push_back(5); // not a shape: skipped
	pieces.push_back(b);
	ts->tile_add_shape(0, whole, Transform2D());
	// Set after adding: the tile set decomposes (here: leaves whole) a convex shape as it
	// is added.
	whole->set_meta("decomposed", pieces);
	tm->set_tileset(ts);
	root->add_child(tm);
	clear_logs();
	tm->set_cell(0, 0, 0);
	queue->flush();
	const std::string q = r(quadrant(0, 0).body);
	EXPECT_EQ(ps->with("body_add_shape"), (Lines{ "body_add_shape " + q + " " + r(a->get_rid()) + " [(1 0) (0 1) (0 0)] false", "body_add_shape " + q + " " + r(b->get_rid()) + " [(1 0) (0 1) (0 0)] false" }));
	EXPECT_EQ(ps->with("body_set_shape_metadata").size(), 2u);
}

// One tile with an occluder and one without share a quadrant, which gives a single occluder to
// follow through moves, mask changes, leaving the tree and coming back.
TEST_F(TileMapQuadrantTest, OccludersAndLightMasksFollowTheMap) {
	Ref<OccluderPolygon2D> occ;
	occ.create_new();
	ts->tile_set_light_occluder(0, occ);
	ts->tile_set_occluder_offset(0, Vector2(4, 6));
	tm->set_tileset(ts);
	tm->set_occluder_light_mask(3);
	tm->set_position(Vector2(0, 100));
	root->add_child(tm);
	tm->set_cell(1, 0, 0);
	tm->set_cell(2, 0, 1); // no occluder
	queue->flush();
	ASSERT_EQ(quadrant(0, 0).occluder_instances.size(), 1);
	const RID o = quadrant(0, 0).occluder_instances.front()->value().id;
	const std::string os = r(o);
	// Occluders are attached straight to the canvas and do not inherit from the map's item, so the
	// transform must contain everything: 64 + 4 = 68 across and 100 + 6 = 106 down.
	EXPECT_EQ(vs->with("canvas_light_occluder_set_transform " + os),
			Lines{ "canvas_light_occluder_set_transform " + os + " [(1 0) (0 1) (68 106)]" });
	EXPECT_EQ(vs->with("canvas_light_occluder_set_polygon"),
			Lines{ "canvas_light_occluder_set_polygon " + os + " " + r(occ->get_rid()) });
	EXPECT_EQ(vs->with("canvas_light_occluder_attach_to_canvas"),
			Lines{ "canvas_light_occluder_attach_to_canvas " + os + " " + r(tm->get_canvas()) });
	EXPECT_EQ(vs->with("canvas_light_occluder_set_light_mask"), Lines{ "canvas_light_occluder_set_light_mask " + os + " 3" });

	clear_logs();
	tm->set_position(Vector2(0, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(vs->with("canvas_light_occluder_set_transform"),
			Lines{ "canvas_light_occluder_set_transform " + os + " [(1 0) (0 1) (68 6)]" });

	// The same occluder mask is sent again; the same light mask skips the node's own item
	// but still reaches every quadrant item.
	clear_logs();
	tm->set_occluder_light_mask(3);
	EXPECT_EQ(vs->with("canvas_light_occluder_set_light_mask"), Lines{ "canvas_light_occluder_set_light_mask " + os + " 3" });
	tm->set_light_mask(1);
	const RID item = items(quadrant(0, 0))[0];
	EXPECT_EQ(vs->with("canvas_item_set_light_mask"), Lines{ "canvas_item_set_light_mask " + r(item) + " 1" });
	clear_logs();
	tm->set_light_mask(4);
	// The node's own item comes first and then the quadrant items, each set directly instead of
	// inheriting the value.
	EXPECT_EQ(vs->with("canvas_item_set_light_mask"), (Lines{ "canvas_item_set_light_mask " + r(tm->get_canvas_item()) + " 4", "canvas_item_set_light_mask " + r(item) + " 4" }));
	clear_logs();
	Ref<ShaderMaterial> mat;
	mat.create_new();
	tm->set_material(mat);
	// The tile has no material of its own, so its item switches to the one now set on the map.
	EXPECT_EQ(vs->with("canvas_item_set_use_parent_material " + r(item)),
			Lines{ "canvas_item_set_use_parent_material " + r(item) + " true" });

	// The occluders go with the tree and come back on entering.
	clear_logs();
	root->remove_child(tm);
	// The exact list also shows that neither the quadrant's body nor its canvas items were freed
	// on leaving.
	EXPECT_EQ(free_order, Lines{ "visual " + os });
	EXPECT_EQ(quadrant(0, 0).occluder_instances.size(), 0);
	EXPECT_EQ(items(quadrant(0, 0)).size(), 1u); // the items stay
	root->add_child(tm);
	EXPECT_EQ(quadrant(0, 0).occluder_instances.size(), 1);
}

// The navigation node is not the map's direct parent, so both the search up the tree and the
// transform between the two nodes are tested. Nearest-point queries reveal where the polygon
// really ended up.
TEST_F(TileMapQuadrantTest, NavigationPolygonsJoinTheNavigationFound) {
	Ref<NavigationPolygon> poly;
	poly.create_new();
	PoolVector2Array v;
	v.push_back(Vector2(0, 0));
	v.push_back(Vector2(64, 0));
	v.push_back(Vector2(64, 64));
	v.push_back(Vector2(0, 64));
	poly->set_vertices(v);
	PoolIntArray p;
	for (int i = 0; i < 4; i++) {
		p.push_back(i);
	}
	poly->add_polygon(p);
	ts->tile_set_navigation_polygon(0, poly);
	tm->set_tileset(ts);
	Navigation2D *nav = make<Navigation2D>("nav");
	root->add_child(nav);
	Node2D *between = make<Node2D>("between");
	between->set_position(Vector2(1000, 0));
	nav->add_child(between);
	tm->set_cell(2, 0, 0);
	between->add_child(tm);
	ASSERT_EQ(quadrant(0, 0).navpoly_ids.size(), 1);
	// The stored transform is local to the map and leaves out the 1000 of the node in between. In
	// navigation space the square then covers x 1128 to 1192 and y 0 to 64, so (1100, 30) is
	// nearest to its left edge.
	EXPECT_EQ(quadrant(0, 0).navpoly_ids.front()->value().xform.get_origin(), Vector2(128, 0));
	// The polygon sits at the cell, moved by the nodes between the map and the navigation.
	EXPECT_EQ(nav->get_closest_point(Vector2(1100, 30)), Vector2(1128, 30));
	tm->set_position(Vector2(0, 200));
	tree->flush_transform_changes();
	EXPECT_EQ(nav->get_closest_point(Vector2(1100, 230)), Vector2(1128, 230));

	tm->set_cell(2, 0, -1); // the quadrant goes, and its polygon with it
	EXPECT_EQ(tm->get_quadrant_count(), 0);
	// With no polygons the nearest point falls back to the zero vector, which could also be a real
	// position. The missing owner is what proves that the polygon is gone.
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(1100, 230)), nullptr);
	EXPECT_EQ(nav->get_closest_point(Vector2(1100, 230)), Vector2());
}

// Two quadrants are erased at once and the shared free list must show body, items and occluder of
// the first before anything of the second. Tile 2 has another z index, which gives the first
// quadrant two items and so makes their order visible.
TEST_F(TileMapQuadrantTest, ErasingAQuadrantFreesBodyThenItemsThenOccluders) {
	Ref<OccluderPolygon2D> occ;
	occ.create_new();
	ts->tile_set_light_occluder(0, occ);
	ts->create_tile(2);
	ts->tile_set_texture(2, tex);
	ts->tile_set_z_index(2, 1);
	tm->set_tileset(ts);
	root->add_child(tm);
	tm->set_cell(0, 0, 0);
	tm->set_cell(1, 0, 2);
	tm->set_cell(40, 40, 0);
	queue->flush();
	const TileMap::QuadrantData &q = quadrant(0, 0);
	const std::vector<RID> q_items = items(q);
	ASSERT_EQ(q_items.size(), 2u);
	// The names are turned into strings before clear() runs, because q and far refer to quadrants
	// that no longer exist afterwards.
	const Lines first = { "physics " + r(q.body), "visual " + r(q_items[0]), "visual " + r(q_items[1]),
		"visual " + r(q.occluder_instances.front()->value().id) };
	const TileMap::QuadrantData &far = quadrant(2, 2);
	const Lines second = { "physics " + r(far.body), "visual " + r(items(far)[0]),
		"visual " + r(far.occluder_instances.front()->value().id) };
	free_order.clear();
	tm->clear();
	Lines expect = first;
	expect.insert(expect.end(), second.begin(), second.end());
	EXPECT_EQ(free_order, expect);
	EXPECT_EQ(tm->get_used_cells().size(), 0);
	EXPECT_EQ(tm->get_used_rect(), Rect2());
	EXPECT_EQ(tm->get_quadrant_count(), 0);
}

// Compares the same cell outside the tree, inside it and after leaving, to show which server
// objects depend on the tree and which do not.
TEST_F(TileMapQuadrantTest, OutsideTheTreeNothingIsDrawn) {
	tm->set_tileset(ts);
	tm->set_cell(0, 0, 0);
	// Processes the dirty quadrants directly instead of through the queue. The pending flag is
	// cleared although nothing could be drawn, so the drawing has to be brought about by entering
	// the tree.
	tm->update_dirty_quadrants();
	EXPECT_FALSE(tm->is_update_pending());
	EXPECT_TRUE(vs->drawn.empty());
	EXPECT_EQ(items(quadrant(0, 0)).size(), 0u);
	// Made outside the tree, the body has no space yet but already its place.
	const std::string b = r(quadrant(0, 0).body);
	EXPECT_TRUE(ps->with("body_set_space").empty());
	EXPECT_EQ(ps->with("body_set_state"), Lines{ "body_set_state " + b + " 0 [(1 0) (0 1) (0 0)]" });
	root->add_child(tm);
	// No flush is needed: entering the tree draws the cell by itself.
	EXPECT_EQ(vs->drawn.size(), 1u);
	// Entering makes the quadrant again, in the world's space.
	const std::string in = r(quadrant(0, 0).body);
	const std::string space = r(root->get_world_2d()->get_space());
	EXPECT_EQ(ps->with("body_set_space"), (Lines{ "body_set_space " + in + " " + space, "body_set_space " + in + " " + space }));
	// Leaving takes the body out of the world and keeps it.
	clear_logs();
	root->remove_child(tm);
	// An invalid space handle, logged as "-", is how a body is removed from its world without
	// being freed.
	EXPECT_EQ(ps->with("body_set_space"), Lines{ "body_set_space " + in + " -" });
	EXPECT_TRUE(free_order.empty());
	EXPECT_EQ(r(quadrant(0, 0).body), in);
}

// Gives one subtile, (1, 2), its own z index, shape, navigation polygon and occluder, and puts a
// second shape on (0, 0) as a decoy. The drawn region and the server objects must all come from
// the subtile chosen in set_cell.
TEST_F(TileMapQuadrantTest, SubtilesTakeTheirRegionZShapesNavigationAndOccluder) {
	Ref<RectangleShape2D> here = box(Vector2(4, 4));
	Ref<RectangleShape2D> elsewhere = box(Vector2(6, 6));
	Ref<NavigationPolygon> poly;
	poly.create_new();
	Ref<OccluderPolygon2D> occ;
	occ.create_new();
	ts->create_tile(5);
	ts->tile_set_texture(5, tex);
	ts->tile_set_region(5, Rect2(0, 0, 128, 128));
	ts->tile_set_tile_mode(5, TileSet::AUTO_TILE);
	ts->autotile_set_size(5, Vector2(32, 32));
	ts->autotile_set_spacing(5, 2);
	ts->tile_set_z_index(5, 1);
	ts->autotile_set_z_index(5, Vector2(1, 2), 2);
	ts->tile_add_shape(5, here, Transform2D(), false, Vector2(1, 2));
	ts->tile_add_shape(5, elsewhere, Transform2D(), false, Vector2(0, 0));
	ts->autotile_set_navigation_polygon(5, poly, Vector2(1, 2));
	ts->tile_set_navigation_polygon_offset(5, Vector2(7, 7)); // not for subtiles
	ts->autotile_set_light_occluder(5, occ, Vector2(1, 2));
	ts->tile_set_occluder_offset(5, Vector2(3, 0)); // for every kind of tile
	tm->set_tileset(ts);
	Navigation2D *nav = make<Navigation2D>("nav");
	root->add_child(nav);
	nav->add_child(tm);
	clear_logs();
	tm->set_cell(1, 0, 5, false, false, false, Vector2(1, 2));
	queue->flush();

	ASSERT_EQ(vs->drawn.size(), 1u);
	EXPECT_TRUE(vs->drawn[0].region);
	// Each step is the subtile size plus the spacing: 1 x (32 + 2) = 34 and 2 x (32 + 2) = 68. The
	// spacing is not part of the region's size.
	EXPECT_EQ(vs->drawn[0].src, Rect2(34, 68, 32, 32));
	EXPECT_EQ(vs->drawn[0].rect.position, Vector2(64, 0));
	const RID item = items(quadrant(0, 0))[0];
	// The tile's z index 1 and the subtile's 2 are added.
	EXPECT_EQ(vs->with("canvas_item_set_z_index"), Lines{ "canvas_item_set_z_index " + r(item) + " 3" });
	EXPECT_EQ(ps->with("body_add_shape"),
			Lines{ "body_add_shape " + r(quadrant(0, 0).body) + " " + r(here->get_rid()) + " [(1 0) (0 1) (64 0)] false" });
	ASSERT_EQ(quadrant(0, 0).navpoly_ids.size(), 1);
	EXPECT_EQ(quadrant(0, 0).navpoly_ids.front()->value().xform.get_origin(), Vector2(64, 0));
	ASSERT_EQ(quadrant(0, 0).occluder_instances.size(), 1);
	// The cell's 64 plus the tile-wide occluder offset 3. The navigation transform above stays at
	// 64, without the offset of 7.
	EXPECT_EQ(quadrant(0, 0).occluder_instances.front()->value().xform.get_origin(), Vector2(67, 0));
}

// Tile 1 draws a 32 x 48 region in cells of 100 x 80, at cell (0, 0).
TEST_F(TileMapQuadrantTest, CenteredAndCompatibilityPlacements) {
	// The cell is larger than the region and neither is square, so the four combinations give
	// clearly different numbers. The third position, for example, is -80 for the bottom-left
	// drawing offset, -80 for the cell height and -16 for the mirrored texture offset, which makes
	// -176.
	const struct {
		const char *what;
		bool centered;
		bool compat;
		TileMap::TileOrigin origin;
		bool flip_h, flip_v, transpose;
		Vector2 position;
		Vector2 size;
	} cases[] = {
		// Integer halves: 50 - 16 and 40 - 24.
		{ "centered", true, false, TileMap::TILE_ORIGIN_TOP_LEFT, false, false, false, Vector2(34, 16), Vector2(32, 48) },
		// Transposed halves of the swapped sides, not truncated: 50 - 24.000005, 40 - 16.000005.
		{ "centered transposed", true, false, TileMap::TILE_ORIGIN_TOP_LEFT, false, false, true,
				Vector2(25.999995f, 23.999995f), Vector2(32, 48) },
		// Taller than wide and flipped in y: the texture offset grows by 16, is mirrored, and
		// the bottom-left origin (80 down, drawn from -80) is taken back by a cell height.
		{ "compat bottom left", false, true, TileMap::TILE_ORIGIN_BOTTOM_LEFT, false, true, false, Vector2(0, -176),
				Vector2(32, -48) },
		// The centre origin (drawn from -50, -40): half a cell back in x for the flip, on in y.
		{ "compat center", false, true, TileMap::TILE_ORIGIN_CENTER, true, false, false, Vector2(-100, 0),
				Vector2(-32, 48) },
	};
	tm->set_tileset(ts);
	tm->set_cell_size(Vector2(100, 80));
	root->add_child(tm);
	for (const auto &c : cases) {
		// The map is emptied before the modes change, so each case starts without quadrants left
		// from the one before it.
		tm->clear();
		tm->set_centered_textures(c.centered);
		tm->set_compatibility_mode(c.compat);
		tm->set_tile_origin(c.origin);
		vs->drawn.clear();
		tm->set_cell(0, 0, 1, c.flip_h, c.flip_v, c.transpose);
		queue->flush();
		ASSERT_EQ(vs->drawn.size(), 1u) << c.what;
		const Rect2 rect = vs->drawn[0].rect;
		EXPECT_NEAR(rect.position.x, c.position.x, 1e-5) << c.what;
		EXPECT_NEAR(rect.position.y, c.position.y, 1e-5) << c.what;
		// The looser tolerance on sizes absorbs the 0.00001 seam growth, which the table leaves
		// out.
		EXPECT_NEAR(rect.size.x, c.size.x, 1e-4) << c.what;
		EXPECT_NEAR(rect.size.y, c.size.y, 1e-4) << c.what;
		// Transposing is passed on as a flag, and the rectangle keeps its untransposed size of 32
		// x 48.
		EXPECT_EQ(vs->drawn[0].transpose, c.transpose) << c.what;
	}
}

// In this mode a quadrant holds a single cell, so its key equals the cell's coordinates. Each item
// needs an origin of its own because sorting by y compares item positions, and here that origin is
// the bottom of the cell.
TEST_F(TileMapQuadrantTest, InYSortModeEveryCellHasItsOwnItemAtItsOrigin) {
	tm->set_tileset(ts);
	tm->set_y_sort_mode(true);
	tm->set_tile_origin(TileMap::TILE_ORIGIN_BOTTOM_LEFT);
	root->add_child(tm);
	tm->set_cell(0, 0, 0);
	tm->set_cell(1, 0, 0);
	queue->flush();
	EXPECT_EQ(tm->get_quadrant_count(), 2);
	const RID a = items(quadrant(0, 0))[0];
	const RID b = items(quadrant(1, 0))[0];
	EXPECT_EQ(vs->with("canvas_item_set_transform " + r(a)), Lines{ "canvas_item_set_transform " + r(a) + " [(1 0) (0 1) (0 64)]" });
	EXPECT_EQ(vs->with("canvas_item_set_transform " + r(b)), Lines{ "canvas_item_set_transform " + r(b) + " [(1 0) (0 1) (64 64)]" });
	// Drawn back up to the cell from the shifted origin.
	ASSERT_EQ(vs->drawn.size(), 2u);
	EXPECT_EQ(vs->drawn[0].rect.position, Vector2(0, -64));
}

// ---- A real body on real tiles ----

class TileMapFallTest : public TileMapQuadrantTest {
protected:
	// One main loop turn in a fixed order: results of the previous physics step are synchronised
	// and delivered, the scene tree reacts to them, and only then does the simulation advance.
	// Moving the step earlier would let nodes run against a state they have not been told about.
	void frame(float p_step = 1.0f / 60.0f) {
		ps->sync();
		ps->flush_queries();
		tree->iteration(p_step);
		ps->end_sync();
		ps->step(p_step);
	}
	// The shape and the starting velocity are set before the body enters the tree, so its first
	// step already runs with both.
	RigidBody2D *ball(const Vector2 &p_at, const Vector2 &p_velocity) {
		RigidBody2D *b = make<RigidBody2D>("ball");
		CollisionShape2D *shape = make<CollisionShape2D>("shape");
		Ref<CircleShape2D> circle;
		circle.create_new();
		circle->set_radius(8);
		shape->set_shape(circle);
		b->add_child(shape);
		b->set_position(p_at);
		b->set_linear_velocity(p_velocity);
		root->add_child(b);
		return b;
	}
};

TEST_F(TileMapFallTest, ABallComesToRestOnTheTilesAndPassesUpThroughOneWayOnes) {
	// Floor tiles 64 wide, their box filling the cell.
	ts->tile_add_shape(0, box(Vector2(32, 32)), Transform2D(0, Vector2(32, 32)));
	ts->create_tile(2);
	ts->tile_set_texture(2, tex);
	ts->tile_add_shape(2, box(Vector2(32, 32)), Transform2D(0, Vector2(32, 32)), true);
	tm->set_tileset(ts);
	root->add_child(tm);
	for (int x = -2; x < 2; x++) {
		tm->set_cell(x, 2, 0); // top at y = 128
		// Columns 6 to 9, far enough from the solid floor at x -128 to 128 that the two balls do
		// not meet.
		tm->set_cell(x + 8, 2, 2); // one way, at x 384..640
	}
	queue->flush();
	RigidBody2D *falling = ball(Vector2(0, 0), Vector2());
	// Starts at y = 300, below the tiles that span y 128 to 192, and moves up fast enough to clear
	// them before gravity brings it back.
	RigidBody2D *rising = ball(Vector2(512, 300), Vector2(0, -300));
	// 420 frames of 1/60 second are seven simulated seconds, enough for both balls to land and
	// settle.
	for (int i = 0; i < 420; i++) {
		frame();
	}
	// The floor's top is at 128 and the ball's radius is 8, so its centre rests at 120. The
	// tolerance of one pixel allows for the small gap or overlap a contact solver leaves.
	EXPECT_NEAR(falling->get_position().y, 120.0f, 1.0f);
	EXPECT_NEAR(falling->get_position().x, 0.0f, 1.0f);
	// Up through the one-way tiles, then down onto them.
	EXPECT_NEAR(rising->get_position().y, 120.0f, 1.0f);
}

} // namespace
