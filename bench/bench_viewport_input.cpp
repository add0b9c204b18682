#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/math/rect2.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/gui/control.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

// The GUI hit test against a plain loop of the same rectangle tests, in the same run:
// 1,000 root controls of 20 x 20 on a 40 x 25 grid (no overlap, drawn back to front),
// 10,000 pointer positions from a fixed sequence, one pick per position. The reference
// walks the same rectangles from the top down and stops at the first that holds the
// point, which is what the pick answers. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the medians (one thread).

namespace {

const int COLUMNS = 40;
const int ROWS = 25;
const int MOTIONS = 10000;

std::vector<Vector2> points() {
	std::vector<Vector2> out;
	uint32_t x = 12345;
	for (int i = 0; i < MOTIONS; i++) {
		x = x * 1103515245u + 12345u;
		const float px = float((x >> 8) % (COLUMNS * 25));
		x = x * 1103515245u + 12345u;
		const float py = float((x >> 8) % (ROWS * 25));
		out.push_back(Vector2(px, py));
	}
	return out;
}

Rect2 cell(int p_index) {
	return Rect2(float((p_index % COLUMNS) * 25), float((p_index / COLUMNS) * 25), 20, 20);
}

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Viewport>();
		Node::init_node_hrcr();
	}
};

EngineSetup &engine_setup() {
	static EngineSetup setup;
	return setup;
}

struct GuiScene {
	EngineSetup &setup = engine_setup();
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = nullptr;

	GuiScene() {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		for (int i = 0; i < COLUMNS * ROWS; i++) {
			Control *c = new_object<Control>();
			c->post_initialize();
			const Rect2 r = cell(i);
			c->set_position(r.position);
			c->set_size(r.size);
			tree->get_root()->add_child(c);
		}
	}
	~GuiScene() {
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
};

void BM_GuiPickControl(benchmark::State &state) {
	GuiScene scene;
	Viewport *root = scene.tree->get_root();
	const std::vector<Vector2> at = points();
	int hits = 0;
	for (auto _ : state) {
		for (const Vector2 &p : at) {
			hits += root->gui_pick_control(p) != nullptr;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
}

void BM_PlainRectangleLoop(benchmark::State &state) {
	std::vector<Rect2> rects;
	for (int i = 0; i < COLUMNS * ROWS; i++) {
		rects.push_back(cell(i));
	}
	const std::vector<Vector2> at = points();
	int hits = 0;
	for (auto _ : state) {
		for (const Vector2 &p : at) {
			for (int i = int(rects.size()) - 1; i >= 0; i--) {
				const Rect2 &r = rects[i];
				if (p.x >= r.position.x && p.y >= r.position.y && p.x < r.position.x + r.size.x &&
						p.y < r.position.y + r.size.y) {
					hits++;
					break;
				}
			}
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
}

// A fairer reference beside the plain loop: the same walk, but each rectangle is reached
// the way the pick reaches a control, through its own transform built from rotation,
// scale and pivot, composed with the canvas transform above it and inverted to map the
// point into the rectangle's space, where the four compares are made. No node is touched.
void BM_RectangleLoopWithInverseTransforms(benchmark::State &state) {
	struct Placed {
		Vector2 position;
		Vector2 size;
		float rotation;
		Vector2 scale;
		Vector2 pivot;
	};
	std::vector<Placed> rects;
	for (int i = 0; i < COLUMNS * ROWS; i++) {
		const Rect2 r = cell(i);
		rects.push_back(Placed{ r.position, r.size, 0.0f, Vector2(1, 1), Vector2() });
	}
	const std::vector<Vector2> at = points();
	const Transform2D base;
	int hits = 0;
	for (auto _ : state) {
		for (const Vector2 &p : at) {
			for (int i = int(rects.size()) - 1; i >= 0; i--) {
				const Placed &r = rects[i];
				Transform2D own;
				const float c = std::cos(r.rotation);
				const float s = std::sin(r.rotation);
				own.elements[0] = Vector2(c * r.scale.x, s * r.scale.x);
				own.elements[1] = Vector2(-s * r.scale.y, c * r.scale.y);
				own.elements[2] = r.pivot - own.basis_xform(r.pivot) + r.position;
				const Transform2D matrix = base * own;
				if (matrix.basis_determinant() == 0) {
					continue;
				}
				const Vector2 local = matrix.affine_inverse().xform(p);
				if (local.x >= 0 && local.y >= 0 && local.x < r.size.x && local.y < r.size.y) {
					hits++;
					break;
				}
			}
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
}


// The hit test's required work on plain objects, nothing of the engine's: each control a
// heap object of its own with the hooks a script may override (`has_point`,
// `_clips_input`) as virtual calls, registered in a linked list walked back to front. Per
// control: skip it unless it is inside the tree and visible in the tree (its own flag and
// its parents' up to a top-level item); its base transform is its parent item's, or its
// canvas transform when it has none; M = base x its own transform (rotation, scale, pivot,
// position); a singular M yields nothing; the point mapped by M's inverse goes to the
// clip hook, then to the mouse filter and `has_point`.
namespace plain_pick {

struct Canvas {
	Transform2D transform;
};

struct Item {
	virtual ~Item() {}
	bool inside_tree = true;
	bool visible = true;
	bool toplevel = false;
	Item *parent_item = nullptr;
	Canvas *canvas = nullptr;
	std::vector<Item *> children;

	bool visible_in_tree() const {
		if (!inside_tree) {
			return false;
		}
		for (const Item *item = this; item; item = item->parent_item) {
			if (!item->visible) {
				return false;
			}
			if (item->toplevel) {
				return true;
			}
		}
		return true;
	}
	Transform2D canvas_transform() const {
		const Item *item = this;
		while (item->parent_item) {
			item = item->parent_item;
		}
		return item->canvas ? item->canvas->transform : Transform2D();
	}
};

struct PlainControl : Item {
	Vector2 position;
	Vector2 size;
	float rotation = 0;
	Vector2 scale = Vector2(1, 1);
	Vector2 pivot;
	int mouse_filter = 0;

	virtual bool has_point(const Vector2 &p_point) const {
		return p_point.x >= 0 && p_point.y >= 0 && p_point.x < size.x && p_point.y < size.y;
	}
	virtual bool clips_input() const { return false; }
	Transform2D transform() const {
		Transform2D xform;
		const float c = std::cos(rotation);
		const float s = std::sin(rotation);
		xform.elements[0] = Vector2(c * scale.x, s * scale.x);
		xform.elements[1] = Vector2(-s * scale.y, c * scale.y);
		xform.elements[2] = pivot - xform.basis_xform(pivot) + position;
		return xform;
	}
};

PlainControl *pick_in(PlainControl *p_control, const Vector2 &p_point, const Transform2D &p_base) {
	if (!p_control->visible) {
		return nullptr;
	}
	const Transform2D matrix = p_base * p_control->transform();
	if (matrix.basis_determinant() == 0) {
		return nullptr;
	}
	const Vector2 local = matrix.affine_inverse().xform(p_point);
	if (!p_control->clips_input() || p_control->has_point(local)) {
		for (int i = int(p_control->children.size()) - 1; i >= 0; i--) {
			PlainControl *child = static_cast<PlainControl *>(p_control->children[i]);
			if (child->toplevel) {
				continue;
			}
			if (PlainControl *hit = pick_in(child, p_point, matrix)) {
				return hit;
			}
		}
	}
	if (p_control->mouse_filter == 2 || !p_control->has_point(local)) {
		return nullptr;
	}
	return p_control;
}

} // namespace plain_pick

void BM_PlainObjectsWithTheRequiredChecks(benchmark::State &state) {
	using namespace plain_pick;
	Canvas canvas;
	std::list<PlainControl *> roots;
	for (int i = 0; i < COLUMNS * ROWS; i++) {
		PlainControl *c = new PlainControl;
		const Rect2 r = cell(i);
		c->position = r.position;
		c->size = r.size;
		c->canvas = &canvas;
		roots.push_back(c);
	}
	const std::vector<Vector2> at = points();
	int hits = 0;
	for (auto _ : state) {
		for (const Vector2 &p : at) {
			for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
				PlainControl *c = *it;
				if (!c->inside_tree || !c->visible_in_tree()) {
					continue;
				}
				const Transform2D base = c->parent_item && !c->toplevel ? Transform2D() : c->canvas_transform();
				if (pick_in(c, p, base)) {
					hits++;
					break;
				}
			}
		}
	}
	for (PlainControl *c : roots) {
		delete c;
	}
	benchmark::DoNotOptimize(hits);
	state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_GuiPickControl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectangleLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectangleLoopWithInverseTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainObjectsWithTheRequiredChecks)->Unit(benchmark::kMillisecond);
