// What seventeen 2D classes hold right after the registry creates them, read back by
// property name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/reference.h"
#include "tests/scene/2d/canvas_item_test_support.h"

namespace {

// Adds nothing to CanvasItemFixture. It gives the defaults test a suite name of its own while
// keeping the fixture's setup around it.
class CanvasNodeDefaultsTest : public CanvasItemFixture {};

// One expectation: the class to create, the property to read and the value it must hold. The two
// strings are literals that the row points to without owning. The literal in the row picks the
// Variant's type, so 4.0f is stored as a real, 1 as an integer and true as a boolean.
struct DefaultCase {
	const char *cls;
	const char *property;
	Variant expected;
};

} // namespace

// Plain values are checked from a table. Resource-valued properties follow separately, because a
// curve created afresh for each path has no constant to list as its expected value.
TEST_F(CanvasNodeDefaultsTest, EveryClassStartsWithItsDefaults) {
	// Enum properties are listed by their integer value. The Bone2D rest is a transform with all
	// six numbers zero, which differs from the identity that Transform2D() would give.
	const std::vector<DefaultCase> cases = {
		{ "PathFollow2D", "offset", 0.0f },
		{ "PathFollow2D", "h_offset", 0.0f },
		{ "PathFollow2D", "v_offset", 0.0f },
		{ "PathFollow2D", "lookahead", 4.0f },
		{ "PathFollow2D", "cubic_interp", true },
		{ "PathFollow2D", "loop", true },
		{ "PathFollow2D", "rotate", true },
		{ "Path2D", "self_modulate", Color(0.5f, 0.6f, 1.0f, 0.7f) },
		{ "Camera2D", "offset", Vector2() },
		{ "Camera2D", "zoom", Vector2(1, 1) },
		{ "Camera2D", "anchor_mode", 1 },
		{ "Camera2D", "rotating", false },
		{ "Camera2D", "current", false },
		{ "Camera2D", "smoothing_speed", 5.0f },
		{ "Camera2D", "smoothing_enabled", false },
		{ "Camera2D", "limit_left", -10000000 },
		{ "Camera2D", "limit_top", -10000000 },
		{ "Camera2D", "limit_right", 10000000 },
		{ "Camera2D", "limit_bottom", 10000000 },
		{ "Camera2D", "limit_smoothed", false },
		{ "Camera2D", "drag_margin_left", 0.2f },
		{ "Camera2D", "drag_margin_top", 0.2f },
		{ "Camera2D", "drag_margin_right", 0.2f },
		{ "Camera2D", "drag_margin_bottom", 0.2f },
		{ "Camera2D", "drag_margin_h_enabled", false },
		{ "Camera2D", "drag_margin_v_enabled", false },
		{ "Camera2D", "offset_h", 0.0f },
		{ "Camera2D", "offset_v", 0.0f },
		{ "Camera2D", "editor_draw_screen", true },
		{ "Camera2D", "editor_draw_limits", false },
		{ "Camera2D", "editor_draw_drag_margin", false },
		{ "Camera2D", "process_mode", 1 },
		{ "BackBufferCopy", "rect", Rect2(-100, -100, 200, 200) },
		{ "BackBufferCopy", "copy_mode", 1 },
		{ "YSort", "sort_enabled", true },
		{ "OccluderPolygon2D", "closed", true },
		{ "OccluderPolygon2D", "cull_mode", 0 },
		{ "LightOccluder2D", "light_mask", 1 },
		{ "Light2D", "enabled", true },
		{ "Light2D", "editor_only", false },
		{ "Light2D", "offset", Vector2() },
		{ "Light2D", "texture_scale", 1.0f },
		{ "Light2D", "color", Color(1, 1, 1, 1) },
		{ "Light2D", "energy", 1.0f },
		{ "Light2D", "mode", 0 },
		{ "Light2D", "range_height", 0.0f },
		{ "Light2D", "range_z_min", -1024 },
		{ "Light2D", "range_z_max", 1024 },
		{ "Light2D", "range_layer_min", 0 },
		{ "Light2D", "range_layer_max", 0 },
		{ "Light2D", "range_item_cull_mask", 1 },
		{ "Light2D", "shadow_enabled", false },
		{ "Light2D", "shadow_color", Color(0, 0, 0, 0) },
		{ "Light2D", "shadow_buffer_size", 2048 },
		{ "Light2D", "shadow_gradient_length", 0.0f },
		{ "Light2D", "shadow_filter", 0 },
		{ "Light2D", "shadow_filter_smooth", 0.0f },
		{ "Light2D", "shadow_item_cull_mask", 1 },
		{ "Bone2D", "default_length", 16.0f },
		{ "Bone2D", "rest", Transform2D(0, 0, 0, 0, 0, 0) },
		{ "Line2D", "width", 10.0f },
		{ "Line2D", "default_color", Color(0.4f, 0.5f, 1, 1) },
		{ "Line2D", "texture_mode", 0 },
		{ "Line2D", "joint_mode", 0 },
		{ "Line2D", "begin_cap_mode", 0 },
		{ "Line2D", "end_cap_mode", 0 },
		{ "Line2D", "sharp_limit", 2.0f },
		{ "Line2D", "round_precision", 8 },
		{ "Line2D", "antialiased", false },
		{ "Polygon2D", "internal_vertex_count", 0 },
		{ "Polygon2D", "color", Color(1, 1, 1, 1) },
		{ "Polygon2D", "texture_scale", Vector2(1, 1) },
		{ "Polygon2D", "texture_offset", Vector2() },
		{ "Polygon2D", "texture_rotation", 0.0f },
		{ "Polygon2D", "invert_enable", false },
		{ "Polygon2D", "invert_border", 100.0f },
		{ "Polygon2D", "antialiased", false },
		{ "Polygon2D", "offset", Vector2() },
		{ "Polygon2D", "skeleton", NodePath() },
		{ "VisibilityNotifier2D", "rect", Rect2(-10, -10, 20, 20) },
		{ "VisibilityEnabler2D", "rect", Rect2(-10, -10, 20, 20) },
		{ "VisibilityEnabler2D", "pause_animations", true },
		{ "VisibilityEnabler2D", "freeze_bodies", true },
		{ "VisibilityEnabler2D", "pause_particles", true },
		{ "VisibilityEnabler2D", "process_parent", false },
		{ "VisibilityEnabler2D", "physics_process_parent", false },
		{ "VisibilityEnabler2D", "pause_animated_sprites", true },
	};
	// Every row creates its own object, so no read can be affected by an earlier row, and rows may
	// be added or reordered freely.
	for (const DefaultCase &c : cases) {
		Object *object = ClassDB::instance(c.cls);
		// This has to be an assertion that stops the test, since the next step calls through the
		// pointer.
		ASSERT_NE(object, nullptr) << c.cls;
		bool valid = false;
		// The flag tells a property the class doesn't know from one that exists but holds the
		// wrong value.
		const Variant value = object->get(c.property, &valid);
		// These two checks let the test go on after a failure, so the object is still released
		// below and the remaining rows still run.
		EXPECT_TRUE(valid) << c.cls << "." << c.property;
		EXPECT_EQ(value, c.expected) << c.cls << "." << c.property << " is " << value.operator String().utf8().get_data();
		// Reference-counted classes must be released through a Ref, others directly, so the branch
		// is chosen per object at run time.
		if (Reference *resource = Object::cast_to<Reference>(object)) {
			Ref<Reference> released(resource); // The last reference frees it.
		} else {
			free_object(object);
		}
	}
	// Resource-valued defaults: none, or a fresh curve per path.
	for (const char *cls : { "MultiMeshInstance2D", "MeshInstance2D" }) {
		Object *object = ClassDB::instance(cls);
		for (const char *property : { "texture", "normal_map" }) {
			// An empty Variant converts to a null object pointer, which is how an unset resource
			// reads here.
			EXPECT_EQ(object->get(property).operator Object *(), nullptr) << cls << "." << property;
		}
		free_object(object);
	}
	Object *a = ClassDB::instance("Path2D");
	// Both paths stay alive until the comparison is done, so the second curve can't reuse the
	// address of a freed first one.
	Object *b = ClassDB::instance("Path2D");
	EXPECT_NE(a->get("curve").operator Object *(), nullptr);
	// Object Variants compare by identity, so two curves with equal contents still differ. A curve
	// shared between paths would fail here.
	EXPECT_NE(a->get("curve"), b->get("curve"));
	free_object(a);
	free_object(b);
}
