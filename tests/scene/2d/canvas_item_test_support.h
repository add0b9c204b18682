/*
 * Turns the calls that nodes make on the visual server into lines of text that tests can compare,
 * then forwards them to the raster server. Overloaded formatters give each argument type one fixed
 * spelling, and a variadic helper joins them behind the call's name. Data too large for a line,
 * such as polyline colours, shader code and instance buffers, is kept in side lists in the order
 * it was sent. The fixture creates the logging server before the scene tree and destroys it after,
 * so calls made while the tree starts and ends still have a server to go to.
 */
#ifndef ZARVO_TESTS_CANVAS_ITEM_TEST_SUPPORT_H
#define ZARVO_TESTS_CANVAS_ITEM_TEST_SUPPORT_H

// What the canvas item tests share: the raster visual server on the dummy back end with
// the canvas item, multimesh and particle calls the nodes make logged as text (the dummy
// back end keeps no multimesh or particle state to read back), a message queue, settings
// and a scene tree.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"

// Logs "name arg arg ..." per call, RIDs as their ids, then does the real work.
class CanvasItemCallLog : public VisualServerRaster {
public:
	// A RID with id 12 prints as "#12" and an empty one as "#-", so a call that clears a parent or
	// material can be told from one that sets it.
	static std::string str(const RID &p_rid) { return p_rid.is_valid() ? "#" + std::to_string(p_rid.get_id()) : "#-"; }
	static std::string str(bool p_value) { return p_value ? "true" : "false"; }
	static std::string str(int p_value) { return std::to_string(p_value); }
	// Stream output gives up to six significant digits without trailing zeros: 1 prints as "1" and
	// 0.5 as "0.5", where std::to_string would print "0.500000". Expected strings in tests depend
	// on this form.
	static std::string str(float p_value) {
		std::ostringstream s;
		s << p_value;
		return s.str();
	}
	static std::string str(const Vector2 &p_v) { return "(" + str(p_v.x) + " " + str(p_v.y) + ")"; }
	static std::string str(const Rect2 &p_r) { return "[" + str(p_r.position) + " " + str(p_r.size) + "]"; }
	// The separator goes in front of each point but the first, so two points give "{(0 0) (4 0)}"
	// and an empty list gives "{}".
	static std::string str(const Vector<Vector2> &p_points) {
		std::string out = "{";
		for (int i = 0; i < p_points.size(); i++) {
			out += (i ? " " : "") + str(p_points[i]);
		}
		return out + "}";
	}
	// Only the number of colours is printed; a test that needs the values reads them from
	// polylines.
	static std::string str(const Vector<Color> &p_colors) { return std::to_string(p_colors.size()) + " colors"; }
	static std::string str(const PoolVector<float> &p_floats) { return std::to_string(p_floats.size()) + " floats"; }
	static std::string str(const Color &p_c) { return "(" + str(p_c.r) + " " + str(p_c.g) + " " + str(p_c.b) + " " + str(p_c.a) + ")"; }
	// Prints the x axis, the y axis and the origin in that order, with commas between them. The
	// identity is "[1 0, 0 1, 0 0]", and a move by (5, 7) changes only the last pair to "5 7".
	static std::string str(const Transform2D &p_t) {
		return "[" + str(p_t[0].x) + " " + str(p_t[0].y) + ", " + str(p_t[1].x) + " " + str(p_t[1].y) + ", " +
				str(p_t[2].x) + " " + str(p_t[2].y) + "]";
	}

	// Nothing in this class empties the log, and it is filling from the moment the server starts.
	// A test that cares only about later calls clears it before acting.
	std::vector<std::string> calls;
	// Every polyline handed over, whole, for tests that read its colours.
	struct Polyline {
		RID item;
		Vector<Vector2> points;
		Vector<Color> colors;
		float width = 0;
	};
	// Entry n belongs to the nth "canvas_item_add_polyline" line. The antialiasing flag is kept in
	// neither place.
	std::vector<Polyline> polylines;
	// Entry n belongs to the nth "shader_set_code" line, which names the shader but leaves out its
	// source.
	std::vector<String> shader_codes;
	// The instance buffers sent, in order.
	std::vector<PoolVector<float>> bulk_arrays;

	// The calls whose names start with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls) {
			// This is a plain prefix match, so "canvas_item_set_z" finds both the z index and the
			// relative z calls. Ending the prefix with a space pins it to one whole name. A line
			// shorter than the prefix does not match, and an empty prefix returns the whole log.
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}

private:
	template <class... A>
	void add(const char *p_name, const A &...p_args) {
		// The fold expression below appends a space and the formatted value for each argument,
		// left to right, so the order of arguments at the call is the order in the line. With no
		// arguments the line is just the name. A type without a str() overload does not belong
		// here: convert it first or build the line by hand.
		std::string line = p_name;
		((line += " " + str(p_args)), ...);
		calls.push_back(line);
	}

public:
	void canvas_item_set_parent(RID p_item, RID p_parent) override {
		// As in nearly all of these overrides, the line is written before the real call. If the
		// base class calls another logged method from inside, the outer call therefore still comes
		// first in the log.
		add("canvas_item_set_parent", p_item, p_parent);
		VisualServerRaster::canvas_item_set_parent(p_item, p_parent);
	}
	void canvas_item_set_draw_index(RID p_item, int p_index) override {
		add("canvas_item_set_draw_index", p_item, p_index);
		VisualServerRaster::canvas_item_set_draw_index(p_item, p_index);
	}
	void canvas_item_set_visible(RID p_item, bool p_visible) override {
		add("canvas_item_set_visible", p_item, p_visible);
		VisualServerRaster::canvas_item_set_visible(p_item, p_visible);
	}
	void canvas_item_clear(RID p_item) override {
		add("canvas_item_clear", p_item);
		VisualServerRaster::canvas_item_clear(p_item);
	}
	void canvas_item_set_modulate(RID p_item, const Color &p_color) override {
		add("canvas_item_set_modulate", p_item, p_color);
		VisualServerRaster::canvas_item_set_modulate(p_item, p_color);
	}
	void canvas_item_set_light_mask(RID p_item, int p_mask) override {
		add("canvas_item_set_light_mask", p_item, p_mask);
		VisualServerRaster::canvas_item_set_light_mask(p_item, p_mask);
	}
	void canvas_item_set_material(RID p_item, RID p_material) override {
		add("canvas_item_set_material", p_item, p_material);
		VisualServerRaster::canvas_item_set_material(p_item, p_material);
	}
	void canvas_item_set_transform(RID p_item, const Transform2D &p_transform) override {
		add("canvas_item_set_transform", p_item, p_transform);
		VisualServerRaster::canvas_item_set_transform(p_item, p_transform);
	}
	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width,
			bool p_antialiased) override {
		// The item and the colour are left out, so a line reads "canvas_item_add_line (0 0) (10 0)
		// 1 false": from, to, width, antialiased. Tests that draw on several items cannot tell
		// them apart by this line.
		add("canvas_item_add_line", p_from, p_to, p_width, p_antialiased);
		VisualServerRaster::canvas_item_add_line(p_item, p_from, p_to, p_color, p_width, p_antialiased);
	}
	void canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width,
			bool p_antialiased) override {
		add("canvas_item_add_polyline", p_points, p_colors, p_width);
		// The whole call is copied here because the text line holds only the colour count and no
		// item.
		polylines.push_back(Polyline{ p_item, p_points, p_colors, p_width });
		VisualServerRaster::canvas_item_add_polyline(p_item, p_points, p_colors, p_width, p_antialiased);
	}
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		add("canvas_item_add_rect", p_rect, p_color);
		VisualServerRaster::canvas_item_add_rect(p_item, p_rect, p_color);
	}
	void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) override {
		add("canvas_item_add_set_transform", p_transform);
		VisualServerRaster::canvas_item_add_set_transform(p_item, p_transform);
	}
	void canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform, const Color &p_modulate, RID p_texture,
			RID p_normal_map) override {
		// Only the mesh is logged; the transform, modulate and textures pass through unrecorded.
		add("canvas_item_add_mesh", p_mesh);
		VisualServerRaster::canvas_item_add_mesh(p_item, p_mesh, p_transform, p_modulate, p_texture, p_normal_map);
	}
	RID shader_create() override {
		// The real call has to come first here, since the RID to be logged does not exist until it
		// returns.
		RID r = VisualServerRaster::shader_create();
		add("shader_create", r);
		return r;
	}
	void shader_set_code(RID p_shader, const String &p_code) override {
		shader_codes.push_back(p_code);
		add("shader_set_code", p_shader);
		VisualServerRaster::shader_set_code(p_shader, p_code);
	}
	void material_set_shader(RID p_material, RID p_shader) override {
		add("material_set_shader", p_material, p_shader);
		VisualServerRaster::material_set_shader(p_material, p_shader);
	}
	void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
		// Built by hand because neither StringName nor Variant has a str() overload in this class.
		// The value is written as the engine converts it to a String, not in the formats above.
		// The temporary UTF-8 buffers live until the end of the statement, long enough for their
		// bytes to be copied into the line.
		calls.push_back("material_set_param " + str(p_material) + " " + String(p_param).utf8().get_data() + " " +
				String(p_value).utf8().get_data());
		VisualServerRaster::material_set_param(p_material, p_param, p_value);
	}
	void free(RID p_rid) override {
		// Logged while the RID is still in use; afterwards the id no longer names a live resource.
		add("free", p_rid);
		VisualServerRaster::free(p_rid);
	}
	void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) override {
		add("canvas_item_set_copy_to_backbuffer", p_enabled, p_rect);
		VisualServerRaster::canvas_item_set_copy_to_backbuffer(p_item, p_enabled, p_rect);
	}
	void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) override {
		add("canvas_item_set_sort_children_by_y", p_item, p_enabled);
		VisualServerRaster::canvas_item_set_sort_children_by_y(p_item, p_enabled);
	}
	void canvas_set_modulate(RID p_canvas, const Color &p_color) override {
		add("canvas_set_modulate", p_canvas, p_color);
		VisualServerRaster::canvas_set_modulate(p_canvas, p_color);
	}
	void canvas_occluder_polygon_set_shape(RID p_polygon, const PoolVector2Array &p_shape, bool p_closed) override {
		// The shape is reduced to its number of points, and the int cast picks the overload for
		// it. A closed square logs its polygon's id followed by "4 true".
		add("canvas_occluder_polygon_set_shape", p_polygon, int(p_shape.size()), p_closed);
		VisualServerRaster::canvas_occluder_polygon_set_shape(p_polygon, p_shape, p_closed);
	}
	void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {
		add("canvas_light_occluder_attach_to_canvas", p_occluder, p_canvas);
		VisualServerRaster::canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas);
	}
	void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override {
		add("canvas_light_occluder_set_enabled", p_occluder, p_enabled);
		VisualServerRaster::canvas_light_occluder_set_enabled(p_occluder, p_enabled);
	}
	void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) override {
		add("canvas_light_occluder_set_transform", p_occluder, p_transform);
		VisualServerRaster::canvas_light_occluder_set_transform(p_occluder, p_transform);
	}
	void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {
		add("canvas_light_occluder_set_polygon", p_occluder, p_polygon);
		VisualServerRaster::canvas_light_occluder_set_polygon(p_occluder, p_polygon);
	}
	void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override {
		add("canvas_light_attach_to_canvas", p_light, p_canvas);
		VisualServerRaster::canvas_light_attach_to_canvas(p_light, p_canvas);
	}
	void canvas_light_set_enabled(RID p_light, bool p_enabled) override {
		// The light calls from here to the scale log values without the light's RID; only the
		// attach call above names its light. With two lights in a scene, the order of calls is the
		// only way to tell them apart.
		add("canvas_light_set_enabled", p_enabled);
		VisualServerRaster::canvas_light_set_enabled(p_light, p_enabled);
	}
	void canvas_light_set_z_range(RID p_light, int p_min, int p_max) override {
		add("canvas_light_set_z_range", p_min, p_max);
		VisualServerRaster::canvas_light_set_z_range(p_light, p_min, p_max);
	}
	void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override {
		add("canvas_light_set_shadow_buffer_size", p_size);
		VisualServerRaster::canvas_light_set_shadow_buffer_size(p_light, p_size);
	}
	void canvas_light_set_scale(RID p_light, float p_scale) override {
		add("canvas_light_set_scale", p_scale);
		VisualServerRaster::canvas_light_set_scale(p_light, p_scale);
	}
	void canvas_item_set_z_index(RID p_item, int p_z) override {
		add("canvas_item_set_z_index", p_item, p_z);
		VisualServerRaster::canvas_item_set_z_index(p_item, p_z);
	}
	void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) override {
		add("canvas_item_set_z_as_relative_to_parent", p_item, p_enabled);
		VisualServerRaster::canvas_item_set_z_as_relative_to_parent(p_item, p_enabled);
	}

	// Multimeshes (what CPU particles draw) and server particles.
	void multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format,
			MultimeshColorFormat p_color_format, MultimeshCustomDataFormat p_custom_data_format = MULTIMESH_CUSTOM_DATA_NONE) override {
		// The three formats are logged as their enum numbers after the instance count. Changing
		// the order of those enums would change the expected strings in tests.
		add("multimesh_allocate", p_multimesh, p_instances, int(p_transform_format), int(p_color_format),
				int(p_custom_data_format));
		VisualServerRaster::multimesh_allocate(p_multimesh, p_instances, p_transform_format, p_color_format,
				p_custom_data_format);
	}
	void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override {
		add("multimesh_set_mesh", p_multimesh, p_mesh);
		VisualServerRaster::multimesh_set_mesh(p_multimesh, p_mesh);
	}
	void multimesh_set_as_bulk_array(RID p_multimesh, const PoolRealArray &p_array) override {
		// The line tells only the length, as in "#7 24 floats"; the contents go to bulk_arrays,
		// whose nth entry matches the nth such line.
		add("multimesh_set_as_bulk_array", p_multimesh, p_array);
		bulk_arrays.push_back(p_array);
		VisualServerRaster::multimesh_set_as_bulk_array(p_multimesh, p_array);
	}
	void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override {
		add("multimesh_set_visible_instances", p_multimesh, p_visible);
		VisualServerRaster::multimesh_set_visible_instances(p_multimesh, p_visible);
	}
	void canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map = RID()) override {
		// Both textures are logged even when empty, so a draw without either ends in "#- #-" and
		// the number of fields stays the same.
		add("canvas_item_add_multimesh", p_item, p_multimesh, p_texture, p_normal_map);
		VisualServerRaster::canvas_item_add_multimesh(p_item, p_multimesh, p_texture, p_normal_map);
	}
	void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) override {
		add("canvas_item_add_particles", p_item, p_particles, p_texture, p_normal_map);
		VisualServerRaster::canvas_item_add_particles(p_item, p_particles, p_texture, p_normal_map);
	}
	void particles_set_emitting(RID p_particles, bool p_emitting) override {
		// The particle setters carry the particles' RID, unlike the light setters above, so
		// several systems can be followed in one log.
		add("particles_set_emitting", p_particles, p_emitting);
		VisualServerRaster::particles_set_emitting(p_particles, p_emitting);
	}
	void particles_set_amount(RID p_particles, int p_amount) override {
		add("particles_set_amount", p_particles, p_amount);
		VisualServerRaster::particles_set_amount(p_particles, p_amount);
	}
	void particles_set_one_shot(RID p_particles, bool p_one_shot) override {
		add("particles_set_one_shot", p_particles, p_one_shot);
		VisualServerRaster::particles_set_one_shot(p_particles, p_one_shot);
	}
	void particles_set_speed_scale(RID p_particles, float p_scale) override {
		add("particles_set_speed_scale", p_particles, p_scale);
		VisualServerRaster::particles_set_speed_scale(p_particles, p_scale);
	}
	void particles_restart(RID p_particles) override {
		add("particles_restart", p_particles);
		VisualServerRaster::particles_restart(p_particles);
	}
};

class CanvasItemFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	CanvasItemCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	// Borrowed from the tree, which is why TearDown has no separate step for it.
	Viewport *root = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// Has to precede the server's init(), so the server comes up on the dummy back end and not
		// on whichever one was current before.
		RasterizerDummy::make_current();
		vs = new_object<CanvasItemCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		// The order matters: the tree is finished and freed first because its nodes still call the
		// server, then the queue is flushed while the server exists, and only then is the server
		// shut down. The settings were made first and go last.
		tree->finish();
		free_object(tree);
		queue->flush();
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
	}

	template <class T>
	static T *make_node(const char *p_name) {
		// The fixture keeps no record of the nodes made here. One that is never added to the tree
		// stays with the test, which has to free it.
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		return node;
	}
};

#endif // ZARVO_TESTS_CANVAS_ITEM_TEST_SUPPORT_H
