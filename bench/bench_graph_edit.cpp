#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <cairo.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/style_box.h"
#include "servers/visual/visual_server_raster.h"

// Graph editor costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the CPU-time medians):
// - 500 graph nodes: a zoom step, the scroll range and the placement of every node at
//   offset x zoom - scroll with its scale; the reference is a plain loop over the same
//   offsets and sizes in a std::vector (the merged rectangle, then each position);
// - a frame (one physics step and one idle frame) in which a script on the editor moves
//   200 nodes and sets 1,000 connection activities in _process; the reference is the
//   same frame with a C++ editor making the same calls in its process notification;
// - flattening the 10,000 connection curves of one draw into points and colours; the
//   reference is cairo's cairo_copy_path_flat of the same Beziers at tolerance 0.1;
// - 10,000 port hit tests (is the mouse on a port?) over 500 nodes with 8 ports each;
//   the reference is a plain loop over the same port rectangles in a std::vector;
// - a minimap draw of 500 nodes and 2,000 connections; the reference makes the same
//   rectangles and curves (flattened beforehand) by direct canvas calls.

namespace {

const int PLACED_NODES = 500;
const int MOVED_NODES = 200;
const int ACTIVITIES = 1000;

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	message_queue->flush();
	visual_server->finish();
	free_object(visual_server);
	visual_server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	unregister_zvscript_types();
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

// Moves its nodes and sets activities in its process notification, as the script does.
class CountingGraphEdit : public GraphEdit {
	ZARVO_CLASS(CountingGraphEdit, GraphEdit);
	int64_t frame = 0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		frame++;
		for (int i = 0; i < MOVED_NODES; i++) {
			GraphNode *n = static_cast<GraphNode *>(get_child(i));
			n->set_offset(Vector2(float((frame + i) % 300), float(i * 3)));
		}
		for (int i = 0; i < ACTIVITIES; i++) {
			set_connection_activity(StringName("n0"), i % 8, StringName("n1"), i / 8, float((frame + i) % 10) * 0.1f);
		}
	}
};

const char *const EDITOR_SCRIPT = "extends GraphEdit\n"
								  "var frame = 0\n"
								  "var from = \"n0\"\n"
								  "var to = \"n1\"\n"
								  "func _process(delta):\n"
								  "\tframe += 1\n"
								  "\tfor i in range(200):\n"
								  "\t\tget_child(i).offset = Vector2((frame + i) % 300, i * 3)\n"
								  "\tfor i in range(1000):\n"
								  "\t\tset_connection_activity(from, i % 8, to, i / 8, ((frame + i) % 10) * 0.1)\n";

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<CountingGraphEdit>();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	atexit(engine_down);
}

SceneTree *new_tree() {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->set_size(Size2(1024, 768));
	return tree;
}

void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	free_object(p_tree);
	message_queue->flush();
}

template <class T>
T *new_node() {
	T *node = new_object<T>();
	node->post_initialize();
	return node;
}

Vector2 node_offset(int p_index) {
	return Vector2(float(p_index % 25) * 150, float(p_index / 25) * 120);
}

const Size2 node_size(120, 80);

// Nodes added first, so that the editor's own children follow them.
GraphEdit *placed_editor(SceneTree *p_tree) {
	GraphEdit *e = new_node<GraphEdit>();
	p_tree->get_root()->add_child(e);
	e->set_size(Size2(1024, 768));
	for (int i = 0; i < PLACED_NODES; i++) {
		GraphNode *n = new_node<GraphNode>();
		e->add_child(n);
		n->set_offset(node_offset(i));
		n->set_size(node_size);
	}
	message_queue->flush();
	return e;
}

void BM_PlacementAfterZoom(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = placed_editor(tree);
	bool in = true;
	for (auto _ : p_state) {
		e->set_zoom(in ? 1.2f : 1.0f);
		e->update_scroll_range();
		e->_update_scroll_offset();
		in = !in;
		// The redraws the placement asked for belong to the next frame, not to it.
		p_state.PauseTiming();
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * PLACED_NODES);
	free_tree(tree);
}

void BM_PlacementReferenceLoop(benchmark::State &p_state) {
	std::vector<Vector2> offsets(PLACED_NODES);
	std::vector<Size2> sizes(PLACED_NODES, node_size);
	std::vector<Vector2> positions(PLACED_NODES);
	std::vector<Vector2> scales(PLACED_NODES);
	for (int i = 0; i < PLACED_NODES; i++) {
		offsets[size_t(i)] = node_offset(i);
	}
	const Size2 view(1024, 768);
	Vector2 scroll;
	bool in = true;
	for (auto _ : p_state) {
		const float zoom = in ? 1.2f : 1.0f;
		Vector2 lo;
		Vector2 hi;
		for (int i = 0; i < PLACED_NODES; i++) {
			const Vector2 pos = offsets[size_t(i)] * zoom;
			const Vector2 end = pos + sizes[size_t(i)] * zoom;
			lo = Vector2(std::min(lo.x, pos.x), std::min(lo.y, pos.y));
			hi = Vector2(std::max(hi.x, end.x), std::max(hi.y, end.y));
		}
		lo -= view;
		hi += view;
		scroll = Vector2(std::clamp(scroll.x, lo.x, hi.x - view.x), std::clamp(scroll.y, lo.y, hi.y - view.y));
		for (int i = 0; i < PLACED_NODES; i++) {
			positions[size_t(i)] = offsets[size_t(i)] * zoom - scroll;
			scales[size_t(i)] = Vector2(zoom, zoom);
		}
		benchmark::DoNotOptimize(positions.data());
		benchmark::DoNotOptimize(scales.data());
		benchmark::ClobberMemory();
		in = !in;
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * PLACED_NODES);
}

// Argument 1: a script on the editor makes the calls; argument 0: a C++ editor does.
void BM_GraphFrame(benchmark::State &p_state) {
	engine_up();
	const bool scripted = p_state.range(0) != 0;
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String(EDITOR_SCRIPT));
	if (script->reload() != OK) {
		p_state.SkipWithError("the script does not compile");
		return;
	}
	SceneTree *tree = new_tree();
	GraphEdit *e = scripted ? new_node<GraphEdit>() : new_node<CountingGraphEdit>();
	// Before the editor is ready, so that its _process is turned on as in a game.
	if (scripted) {
		e->set_script(RefPtr::share(script.ptr()));
	} else {
		e->set_process(true);
	}
	tree->get_root()->add_child(e);
	e->set_size(Size2(1024, 768));
	for (int i = 0; i < MOVED_NODES; i++) {
		GraphNode *n = new_node<GraphNode>();
		n->set_name("n" + String::from_int64(i));
		e->add_child(n);
		n->set_size(node_size);
	}
	// The editor's layers were added first: bring the nodes to the front of the list.
	for (int i = 0; i < MOVED_NODES; i++) {
		e->move_child(e->get_node(NodePath("n" + String::from_int64(i))), i);
	}
	for (int i = 0; i < ACTIVITIES; i++) {
		e->connect_node("n0", i % 8, "n1", i / 8);
	}
	tree->iteration(0.01f);
	tree->idle(0.01f);
	message_queue->flush();
	const Vector2 before = Object::cast_to<GraphNode>(e->get_child(5))->get_offset();
	for (auto _ : p_state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	if (Object::cast_to<GraphNode>(e->get_child(5))->get_offset() == before && p_state.iterations() % 300 != 0) {
		p_state.SkipWithError("the nodes did not move");
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * (MOVED_NODES + ACTIVITIES));
	free_tree(tree);
}


// ---- Connection curves ----

const int CURVES = 10000;

struct CurveCase {
	Vector2 from;
	Vector2 to;
	float d = 0;
};

// Connections from outputs to inputs across a large graph, forward and backward.
std::vector<CurveCase> curve_cases(const GraphEdit *p_editor) {
	std::vector<CurveCase> cases(CURVES);
	uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	for (CurveCase &c : cases) {
		c.from = Vector2(next() * 3000, next() * 2000);
		c.to = Vector2(next() * 3000, next() * 2000);
		c.d = p_editor->control_distance(c.from, c.to, 1.0f);
	}
	return cases;
}

void BM_CurveFlattening(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = placed_editor(tree);
	const std::vector<CurveCase> cases = curve_cases(e);
	const Color c0(1, 0, 0, 1);
	const Color c1(0, 0, 1, 1);
	int64_t points_made = 0;
	for (auto _ : p_state) {
		for (const CurveCase &c : cases) {
			Vector<Vector2> points;
			Vector<Color> colors;
			points.push_back(c.from);
			colors.push_back(c0);
			int segments = 0;
			GraphEdit::bake_curve_segment(points, colors, 0, 1, c.from, Vector2(c.d, 0), c.to, Vector2(-c.d, 0), 0, c0, c1,
					segments);
			points.push_back(c.to);
			colors.push_back(c1);
			points_made += points.size();
			benchmark::DoNotOptimize(points.ptr());
			benchmark::DoNotOptimize(colors.ptr());
		}
	}
	p_state.counters["points_per_curve"] = double(points_made) / double(int64_t(p_state.iterations()) * CURVES);
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CURVES);
	free_tree(tree);
}

void BM_CurveFlatteningCairo(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = placed_editor(tree);
	const std::vector<CurveCase> cases = curve_cases(e);
	free_tree(tree);
	cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
	cairo_t *cr = cairo_create(surface);
	cairo_set_tolerance(cr, 0.1);
	int64_t points_made = 0;
	for (auto _ : p_state) {
		for (const CurveCase &c : cases) {
			cairo_new_path(cr);
			cairo_move_to(cr, c.from.x, c.from.y);
			cairo_curve_to(cr, c.from.x + c.d, c.from.y, c.to.x - c.d, c.to.y, c.to.x, c.to.y);
			cairo_path_t *flat = cairo_copy_path_flat(cr);
			points_made += flat->num_data / 2;
			benchmark::DoNotOptimize(flat->data);
			cairo_path_destroy(flat);
		}
	}
	p_state.counters["points_per_curve"] = double(points_made) / double(int64_t(p_state.iterations()) * CURVES);
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CURVES);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
}

// ---- Port hit tests ----

const int PORT_NODES = 500;
const int PORT_ROWS = 4; // an input and an output each: 8 ports per node
const int MOTIONS = 10000;

// Nodes "n0", "n1", ... of four rows, each row with an input and an output port.
GraphEdit *ported_editor(SceneTree *p_tree, int p_count) {
	GraphEdit *e = new_node<GraphEdit>();
	p_tree->get_root()->add_child(e);
	e->set_size(Size2(1024, 768));
	for (int i = 0; i < p_count; i++) {
		GraphNode *n = new_node<GraphNode>();
		n->set_name("n" + String::from_int64(i));
		e->add_child(n);
		for (int r = 0; r < PORT_ROWS; r++) {
			Control *row = new_node<Control>();
			row->set_custom_minimum_size(Size2(60, 20));
			row->set_mouse_filter(Control::MOUSE_FILTER_IGNORE);
			n->add_child(row);
			n->set_slot(r, true, 0, Color(0, 0, 1, 1), true, 0, Color(1, 0, 0, 1));
		}
		n->set_offset(node_offset(i));
		n->set_size(Size2(120, 140));
	}
	message_queue->flush();
	return e;
}

std::vector<Vector2> motion_points() {
	std::vector<Vector2> points(MOTIONS);
	uint32_t seed = 777;
	for (Vector2 &p : points) {
		seed = seed * 1664525u + 1013904223u;
		const float x = float(seed >> 8) / float(1 << 24) * 1024;
		seed = seed * 1664525u + 1013904223u;
		const float y = float(seed >> 8) / float(1 << 24) * 768;
		p = Vector2(x, y);
	}
	return points;
}

void BM_PortHitTests(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = ported_editor(tree, PORT_NODES);
	const std::vector<Vector2> points = motion_points();
	int64_t hits = 0;
	for (auto _ : p_state) {
		for (const Vector2 &p : points) {
			hits += e->is_point_on_any_port(p);
		}
	}
	p_state.counters["hits"] = double(hits) / double(p_state.iterations());
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * MOTIONS);
	free_tree(tree);
}

void BM_PortHitTestsReferenceLoop(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = ported_editor(tree, PORT_NODES);
	const float h = e->get_port_grab_distance_horizontal();
	const float v = e->get_port_grab_distance_vertical();
	std::vector<Rect2> rects;
	for (int i = e->get_child_count() - 1; i >= 0; i--) {
		const GraphNode *n = Object::cast_to<GraphNode>(e->get_child(i));
		if (!n) {
			continue;
		}
		for (int j = 0; j < n->get_connection_output_count(); j++) {
			const Vector2 p = n->get_connection_output_position(j) + n->get_position();
			rects.push_back(Rect2(p.x - h, p.y - v, 2 * h, 2 * v));
		}
		for (int j = 0; j < n->get_connection_input_count(); j++) {
			const Vector2 p = n->get_connection_input_position(j) + n->get_position();
			rects.push_back(Rect2(p.x - h, p.y - v, 2 * h, 2 * v));
		}
	}
	free_tree(tree);
	const std::vector<Vector2> points = motion_points();
	int64_t hits = 0;
	for (auto _ : p_state) {
		for (const Vector2 &p : points) {
			for (const Rect2 &r : rects) {
				if (r.has_point(p)) {
					hits++;
					break;
				}
			}
		}
	}
	p_state.counters["hits"] = double(hits) / double(p_state.iterations());
	p_state.counters["ports"] = double(rects.size());
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * MOTIONS);
}

// ---- Minimap ----

const int MINIMAP_NODES = 500;
const int MINIMAP_CONNECTIONS = 2000;

GraphEdit *connected_editor(SceneTree *p_tree) {
	GraphEdit *e = ported_editor(p_tree, MINIMAP_NODES);
	for (int i = 0; i < MINIMAP_NODES; i++) {
		GraphNode *n = Object::cast_to<GraphNode>(e->get_node(NodePath("n" + String::from_int64(i))));
		n->set_comment(i % 50 == 0);
	}
	for (int i = 0; i < MINIMAP_CONNECTIONS; i++) {
		const int from = i % MINIMAP_NODES;
		const int to = (i * 7 + 3) % MINIMAP_NODES;
		e->connect_node("n" + String::from_int64(from), i % PORT_ROWS, "n" + String::from_int64(to), (i / 4) % PORT_ROWS);
	}
	message_queue->flush();
	return e;
}

void BM_MinimapDraw(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = connected_editor(tree);
	GraphEditMinimap *m = e->get_minimap();
	for (auto _ : p_state) {
		m->update();
		message_queue->flush();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * (MINIMAP_NODES + MINIMAP_CONNECTIONS));
	free_tree(tree);
}

// Draws on the minimap's canvas item what the minimap draws, with everything computed
// beforehand: the rectangles through the same style boxes and the curves as polylines.
class ReferenceMinimap : public Control {
	ZARVO_CLASS(ReferenceMinimap, Control);

public:
	Ref<StyleBox> bg;
	Ref<StyleBox> camera;
	std::vector<Ref<StyleBox>> styles;
	std::vector<Rect2> rects;
	std::vector<Vector<Vector2>> lines;
	std::vector<Vector<Color>> colors;
	Rect2 camera_rect;
	// With a cairo context, the curves are flattened by cairo at each draw instead, from
	// their Bezier control points (four per curve).
	cairo_t *flattener = nullptr;
	std::vector<Vector2> controls;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_DRAW) {
			return;
		}
		draw_style_box(bg, Rect2(Point2(), get_size()));
		for (size_t i = 0; i < rects.size(); i++) {
			draw_style_box(styles[i], rects[i]);
		}
		if (flattener) {
			for (size_t i = 0; i + 3 < controls.size(); i += 4) {
				cairo_new_path(flattener);
				cairo_move_to(flattener, controls[i].x, controls[i].y);
				cairo_curve_to(flattener, controls[i + 1].x, controls[i + 1].y, controls[i + 2].x, controls[i + 2].y,
						controls[i + 3].x, controls[i + 3].y);
				cairo_path_t *flat = cairo_copy_path_flat(flattener);
				Vector<Vector2> points;
				Vector<Color> cols;
				for (int k = 0; k < flat->num_data; k += flat->data[k].header.length) {
					if (flat->data[k].header.type == CAIRO_PATH_CLOSE_PATH) {
						continue;
					}
					points.push_back(Vector2(float(flat->data[k + 1].point.x), float(flat->data[k + 1].point.y)));
				}
				cairo_path_destroy(flat);
				cols.resize(points.size());
				for (int k = 0; k < points.size(); k++) {
					cols.ptrw()[k] = Color(1, 0, 0, 1).linear_interpolate(Color(0, 0, 1, 1), float(k) / float(MAX(1, points.size() - 1)));
				}
				draw_polyline_colors(points, cols, 1.0f, true);
			}
		} else {
			for (size_t i = 0; i < lines.size(); i++) {
				draw_polyline_colors(lines[i], colors[i], 1.0f, true);
			}
		}
		draw_style_box(camera, camera_rect);
	}
};

// Argument 0: the curves flattened beforehand; argument 1: flattened by cairo (tolerance
// 0.1) at every draw, a fairer reference beside the first.
void BM_MinimapDrawReference(benchmark::State &p_state) {
	engine_up();
	static bool registered = false;
	if (!registered) {
		ClassDB::register_class<ReferenceMinimap>();
		registered = true;
	}
	SceneTree *tree = new_tree();
	GraphEdit *e = connected_editor(tree);
	GraphEditMinimap *m = e->get_minimap();
	// The shapes, once, as the minimap computes them.
	ReferenceMinimap *ref = new_node<ReferenceMinimap>();
	tree->get_root()->add_child(ref);
	ref->set_size(m->get_size());
	m->refresh_mapping();
	ref->bg = m->get_stylebox("bg");
	ref->camera = m->get_stylebox("camera");
	const Vector2 origin(float(e->get_h_scroll()->get_min()), float(e->get_v_scroll()->get_min()));
	const float z = e->get_zoom();
	for (int pass = 0; pass < 2; pass++) {
		for (int i = e->get_child_count() - 1; i >= 0; i--) {
			const GraphNode *n = Object::cast_to<GraphNode>(e->get_child(i));
			if (!n || n->is_comment() != (pass == 0)) {
				continue;
			}
			ref->rects.push_back(Rect2(m->graph_to_minimap(n->get_offset() * z - origin) + m->content_origin,
					m->graph_to_minimap(n->get_size() * z)));
			Ref<StyleBox> style = m->get_stylebox("node")->duplicate();
			ref->styles.push_back(style);
		}
	}
	for (const GraphConnection &c : e->get_connections()) {
		const GraphNode *from = Object::cast_to<GraphNode>(e->get_node(NodePath(String(c.from))));
		const GraphNode *to = Object::cast_to<GraphNode>(e->get_node(NodePath(String(c.to))));
		const Vector2 a = m->graph_to_minimap(from->get_connection_output_position(c.from_port) + from->get_offset() * z - origin) +
				m->content_origin;
		const Vector2 b = m->graph_to_minimap(to->get_connection_input_position(c.to_port) + to->get_offset() * z - origin) +
				m->content_origin;
		const float d = e->control_distance(a, b, 0.5f);
		Vector<Vector2> points;
		Vector<Color> cols;
		points.push_back(a);
		cols.push_back(Color(1, 0, 0, 1));
		int segments = 0;
		GraphEdit::bake_curve_segment(points, cols, 0, 1, a, Vector2(d * z, 0), b, Vector2(-d * z, 0), 0, Color(1, 0, 0, 1),
				Color(0, 0, 1, 1), segments);
		points.push_back(b);
		cols.push_back(Color(0, 0, 1, 1));
		ref->lines.push_back(points);
		ref->colors.push_back(cols);
		for (const Vector2 &v : { a, a + Vector2(d * z, 0), b - Vector2(d * z, 0), b }) {
			ref->controls.push_back(v);
		}
	}
	cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
	cairo_t *cr = cairo_create(surface);
	cairo_set_tolerance(cr, 0.1);
	if (p_state.range(0) != 0) {
		ref->flattener = cr;
	}
	const Vector2 centre = m->graph_to_minimap(m->view_position + m->view_size * 0.5f) + m->content_origin;
	const Vector2 size = m->graph_to_minimap(m->view_size);
	ref->camera_rect = Rect2(centre - size * 0.5f, size);
	message_queue->flush();
	for (auto _ : p_state) {
		ref->update();
		message_queue->flush();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * (MINIMAP_NODES + MINIMAP_CONNECTIONS));
	free_tree(tree);
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(BM_PlacementAfterZoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacementReferenceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveFlattening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveFlatteningCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortHitTests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortHitTestsReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimapDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimapDrawReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
