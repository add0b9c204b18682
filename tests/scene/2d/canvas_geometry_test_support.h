/*
 * Records the drawing calls that nodes make and passes each one on to the real raster server, so a
 * test can compare what was sent while server state stays genuine. Simple calls become text in the
 * inherited log, while triangle arrays and bone transforms go to lists of their own as values. The
 * fixture builds settings, queue, server and tree in that order and takes them down from the tree
 * backwards. The probe texture stands apart: it has no server resource and serves size, flag and
 * texel queries.
 */
#ifndef ZARVO_TESTS_CANVAS_GEOMETRY_TEST_SUPPORT_H
#define ZARVO_TESTS_CANVAS_GEOMETRY_TEST_SUPPORT_H

// What the sprite, polygon, line, path and navigation tests share: the canvas call log
// extended by the texture, triangle-array and skeleton calls, a fixture around it, and a
// texture of any size and flags that records which texel it is asked about.

#include "core/class_db.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/canvas_item_test_support.h"

class GeometryCallLog : public CanvasItemCallLog {
public:
	struct TriangleArray {
		Vector<int> indices;
		Vector<Vector2> points;
		Vector<Color> colors;
		Vector<Vector2> uvs;
		Vector<int> bones;
		Vector<float> weights;
		RID texture;
		int count = 0;
		bool antialiased = false;
		bool last_flag = false;
	};
	// Triangle arrays leave no line in calls, so their order relative to the text calls is not
	// recorded, only their order among themselves.
	std::vector<TriangleArray> triangle_arrays;
	std::vector<std::pair<int, Transform2D>> bone_transforms;

	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
			const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) override {
		// The line is built by hand because add() is private to the base log. It drops the usual
		// "canvas_item_add_" start, so with() has to be asked for "texture_rect_region". The word
		// " normal" follows only when a valid normal map came along.
		calls.push_back("texture_rect_region " + str(p_rect) + " " + str(p_src_rect) + " " + str(p_clip_uv) +
				(p_normal_map.is_valid() ? " normal" : ""));
		VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate,
				p_transpose, p_normal_map, p_clip_uv);
	}
	void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points,
			const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, const Vector<int> &p_bones,
			const Vector<float> &p_weights, RID p_texture, int p_count, RID p_normal_map, bool p_antialiased,
			bool p_antialiasing_use_indices) override {
		TriangleArray a;
		a.indices = p_indices;
		a.points = p_points;
		a.colors = p_colors;
		a.uvs = p_uvs;
		a.bones = p_bones;
		a.weights = p_weights;
		a.texture = p_texture;
		a.count = p_count;
		a.antialiased = p_antialiased;
		a.last_flag = p_antialiasing_use_indices;
		triangle_arrays.push_back(a);
		VisualServerRaster::canvas_item_add_triangle_array(p_item, p_indices, p_points, p_colors, p_uvs, p_bones,
				p_weights, p_texture, p_count, p_normal_map, p_antialiased, p_antialiasing_use_indices);
	}
	void canvas_item_attach_skeleton(RID p_item, RID p_skeleton) override {
		calls.push_back("canvas_item_attach_skeleton " + str(p_skeleton));
		VisualServerRaster::canvas_item_attach_skeleton(p_item, p_skeleton);
	}
	void skeleton_allocate(RID p_skeleton, int p_bones, bool p_is_2d) override {
		calls.push_back("skeleton_allocate " + str(p_bones) + " " + str(p_is_2d));
		VisualServerRaster::skeleton_allocate(p_skeleton, p_bones, p_is_2d);
	}
	void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) override {
		// The skeleton is not kept, so writes to two skeletons end up mixed in one list in call
		// order.
		bone_transforms.push_back({ p_bone, p_transform });
		VisualServerRaster::skeleton_bone_set_transform_2d(p_skeleton, p_bone, p_transform);
	}
};

class CanvasGeometryFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	GeometryCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// The dummy back end is made current before the server exists, so that init() already runs
		// on it.
		RasterizerDummy::make_current();
		vs = new_object<GeometryCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		tree->finish();
		free_object(tree);
		// Calls still queued when the tree goes are flushed here, while the server they may reach
		// is still alive.
		queue->flush();
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
	}

	template <class T>
	static T *make_node(const char *p_name) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		return node;
	}
};

// A texture of a given size and flags without pixels; remembers the texel last asked for.
class ProbeTexture : public Texture {
	ZARVO_CLASS(ProbeTexture, Texture);

protected:
	static void register_methods() {}

public:
	int w = 0;
	int h = 0;
	uint32_t flags = 0;
	// Mutable because the query that writes them is const; -1 means no texel was asked for yet.
	mutable int asked_x = -1;
	mutable int asked_y = -1;

	RID get_rid() const override { return RID(); }
	int get_width() const override { return w; }
	int get_height() const override { return h; }
	// Answers true for any texel, even one outside w and h, so a test checks the coordinates the
	// caller worked out and not the answer.
	bool is_pixel_opaque(int p_x, int p_y) const override {
		asked_x = p_x;
		asked_y = p_y;
		return true;
	}
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { flags = p_flags; }
	uint32_t get_flags() const override { return flags; }

	static Ref<ProbeTexture> make(int p_w, int p_h, uint32_t p_flags = 0) {
		Ref<ProbeTexture> t;
		t.create_new();
		t->w = p_w;
		t->h = p_h;
		t->flags = p_flags;
		return t;
	}
};

#endif // ZARVO_TESTS_CANVAS_GEOMETRY_TEST_SUPPORT_H
