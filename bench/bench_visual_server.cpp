#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

// Counted setters and queries through the visual server singleton (a virtual call, the
// change count, the storage's handle look-up and its record) against a plain loop that
// stores the same values in records found in a std::unordered_map, in the same run.

namespace {

const int TEXTURES = 1024;

struct Rig {
	VisualServer *vs = nullptr;
	std::vector<RID> textures;
};

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		CoreNameTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		for (int i = 0; i < TEXTURES; i++) {
			r->textures.push_back(r->vs->texture_create());
		}
		return r;
	}();
	return *instance;
}

struct PlainTexture {
	uint32_t flags = 0;
	String path;
};

} // namespace

static void BM_VisualServerSetAndGetFlags(benchmark::State &state) {
	Rig &r = rig();
	VisualServer *vs = VisualServer::get_singleton();
	uint32_t sum = 0;
	for (auto _ : state) {
		for (int i = 0; i < TEXTURES; i++) {
			vs->texture_set_flags(r.textures[i], uint32_t(i));
			sum += vs->texture_get_flags(r.textures[i]);
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(int64_t(state.iterations()) * TEXTURES * 2);
}
BENCHMARK(BM_VisualServerSetAndGetFlags);

static void BM_PlainMapSetAndGetFlags(benchmark::State &state) {
	std::unordered_map<uint64_t, PlainTexture> records;
	std::vector<uint64_t> ids;
	for (int i = 0; i < TEXTURES; i++) {
		ids.push_back(uint64_t(i) * 2654435761u + 1);
		records[ids.back()] = PlainTexture();
	}
	int32_t changes = 0;
	uint32_t sum = 0;
	for (auto _ : state) {
		for (int i = 0; i < TEXTURES; i++) {
			changes++;
			records.find(ids[i])->second.flags = uint32_t(i);
			sum += records.find(ids[i])->second.flags;
		}
		benchmark::DoNotOptimize(changes);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(int64_t(state.iterations()) * TEXTURES * 2);
}
BENCHMARK(BM_PlainMapSetAndGetFlags);

// Re-recording one canvas item as a node does on every redraw: a clear, then 100
// rectangles and 20 thin polylines of 8 points, through the singleton (a virtual call,
// the change count, the item's handle look-up, one record per command, the point array
// shared). The reference pushes the same heap-allocated records into a std::vector by
// plain calls.

namespace {

const int RECTS = 100;
const int POLYLINES = 20;

Vector<Vector2> polyline_points() {
	Vector<Vector2> points;
	for (int i = 0; i < 8; i++) {
		points.push_back(Vector2(float(i) * 3.0f, float(i % 2) * 5.0f));
	}
	return points;
}

struct PlainCommand {
	int type = 0;
	virtual ~PlainCommand() {}
};

struct PlainRect : PlainCommand {
	Rect2 rect;
	RID texture;
	RID normal_map;
	Color modulate;
	Rect2 source;
	uint8_t flags = 0;
};

struct PlainPolyline : PlainCommand {
	bool antialiased = false;
	bool multiline = false;
	Vector<Vector2> triangles;
	Vector<Color> triangle_colors;
	Vector<Vector2> lines;
	Vector<Color> line_colors;
};

struct PlainItem {
	std::vector<PlainCommand *> commands;
	bool rect_dirty = true;

	void clear() {
		for (PlainCommand *c : commands) {
			delete c;
		}
		commands.clear();
		rect_dirty = true;
	}
	void add_rect(const Rect2 &p_rect, const Color &p_color) {
		PlainRect *r = new PlainRect;
		r->type = 2;
		r->rect = p_rect;
		r->modulate = p_color;
		rect_dirty = true;
		commands.push_back(r);
	}
	void add_polyline(const Vector<Vector2> &p_points, const Vector<Color> &p_colors) {
		PlainPolyline *p = new PlainPolyline;
		p->type = 1;
		p->lines = p_points;
		p->line_colors = p_colors;
		rect_dirty = true;
		commands.push_back(p);
	}
	~PlainItem() { clear(); }
};

} // namespace

static void BM_VisualServerRerecordItem(benchmark::State &state) {
	VisualServer *vs = rig().vs;
	const RID item = vs->canvas_item_create();
	const Vector<Vector2> points = polyline_points();
	Vector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	for (auto _ : state) {
		vs->canvas_item_clear(item);
		for (int i = 0; i < RECTS; i++) {
			vs->canvas_item_add_rect(item, Rect2(float(i), 0, 10, 10), Color(1, 1, 1, 1));
		}
		for (int i = 0; i < POLYLINES; i++) {
			vs->canvas_item_add_polyline(item, points, colors);
		}
	}
	vs->free(item);
	state.SetItemsProcessed(int64_t(state.iterations()) * (RECTS + POLYLINES));
}
BENCHMARK(BM_VisualServerRerecordItem);

static void BM_PlainVectorRerecordItem(benchmark::State &state) {
	PlainItem item;
	const Vector<Vector2> points = polyline_points();
	Vector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	for (auto _ : state) {
		item.clear();
		for (int i = 0; i < RECTS; i++) {
			item.add_rect(Rect2(float(i), 0, 10, 10), Color(1, 1, 1, 1));
		}
		for (int i = 0; i < POLYLINES; i++) {
			item.add_polyline(points, colors);
		}
		benchmark::DoNotOptimize(item.commands.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * (RECTS + POLYLINES));
}
BENCHMARK(BM_PlainVectorRerecordItem);
