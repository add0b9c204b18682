/*
 * Checks the server as the class registry presents it: which names are bound, how many arguments
 * and defaults a binder holds, which constants, property and signals exist, and what a call by
 * name does. The tests query the registry through static ClassDB functions and reach the live
 * server through vs, which the base fixture supplies. Calls by name go through a small helper that
 * takes an Array and returns a Variant, so conversions in both directions are exercised too. The
 * expected totals are exact, so binding or removing a method, constant or signal means changing
 * the numbers here.
 */
#include <set>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "tests/servers/visual_server_test_fixture.h"
#include "tests/test_utils.h"

namespace {

// What scripts see of the server: everything goes through the class registry by name.
class VisualServerBindTest : public DummyVisualServerFixture {
protected:
	// The set folds equal names together, so comparing its size with the list's length reveals a
	// name bound twice: two entries called draw would leave the set one shorter. The true passed
	// to the registry leaves out methods inherited from Object, so the counts cover this class
	// alone.
	static std::set<std::string> method_names() {
		List<MethodSignature> methods;
		ClassDB::get_method_list("VisualServer", &methods, true);
		std::set<std::string> names;
		for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
			names.insert(e->get().name.utf8().get_data());
		}
		EXPECT_EQ(names.size(), size_t(methods.size())) << "a name bound twice";
		return names;
	}

	// callv takes its arguments as one Array, so a single value has to be wrapped even when it is
	// itself an Array: the plane list passed further down becomes the one element of an outer
	// Array.
	static Array one_arg(const Variant &p_value) {
		Array args;
		args.push_back(p_value);
		return args;
	}

	Variant call(const char *p_method, const Array &p_args = Array()) { return vs->callv(p_method, p_args); }
};

TEST_F(VisualServerBindTest, MethodsAreBoundByNameWithTheirAliases) {
	const std::set<std::string> names = method_names();
	EXPECT_EQ(names.size(), 373u);
	for (const char *name : { "free_rid", "draw", "force_draw", "sync", "force_sync", "texture_create_from_image",
				 "set_render_loop_enabled", "is_render_loop_enabled", "texture_debug_usage", "shader_get_param_list",
				 "mesh_surface_get_skeleton_aabb", "instances_cull_aabb", "instances_cull_ray", "instances_cull_convex",
				 "mesh_add_surface_from_arrays", "mesh_surface_get_arrays", "canvas_item_add_triangle_array",
				 "environment_set_ssao", "get_test_cube", "make_sphere_mesh", "instance_create2" }) {
		EXPECT_EQ(names.count(name), 1u) << name;
	}
	// Operations scripts cannot express stay unbound.
	for (const char *name : { "free", "texture_set_proxy", "texture_set_animated", "shader_add_custom_define",
				 "shader_get_custom_defines", "shader_remove_custom_define", "mesh_surface_make_offsets_from_format",
				 "mesh_add_surface", "mesh_surface_get_blend_shapes", "skeleton_set_base_transform_2d",
				 "viewport_set_keep_3d_linear", "environment_set_camera_feed_id", "canvas_set_parent",
				 "canvas_set_parent_scale_disabled", "canvas_item_set_update_when_visible", "canvas_item_add_multiline",
				 "canvas_item_attach_skeleton", "mesh_add_surface_from_polyhedron", "mesh_add_surface_from_bounding_planes",
				 "call_set_use_vsync", "is_reduced_backend" }) {
		EXPECT_EQ(names.count(name), 0u) << name;
	}
	// No argument names, so scripts pass arguments by position.
	MethodBind *allocate = ClassDB::get_method("VisualServer", "texture_allocate");
	ASSERT_NE(allocate, nullptr);
	EXPECT_EQ(allocate->get_argument_count(), 7);
	EXPECT_EQ(allocate->get_default_argument_count(), 1);
	MethodBind *triangles = ClassDB::get_method("VisualServer", "canvas_item_add_triangle_array");
	ASSERT_NE(triangles, nullptr);
	EXPECT_EQ(triangles->get_default_argument_count(), 8);
	// The index counts arguments, not defaults: with 12 arguments and 8 defaults the first default
	// belongs to argument 4, so argument 8 holds the fifth one, -1.
	EXPECT_EQ(int(triangles->get_default_argument(8)), -1);
	EXPECT_EQ(ClassDB::get_method("VisualServer", "draw")->get_default_argument_count(), 2);
	EXPECT_EQ(ClassDB::get_method("VisualServer", "force_draw")->get_default_argument_count(), 2);
}

// The registry makes the binders of methods with up to five defaults and the server the
// rest: either way each default stays with its argument.
TEST_F(VisualServerBindTest, DefaultsStayWithTheirArgumentsWhoeverMadeTheBinder) {
	struct Case {
		const char *method;
		int arguments;
		std::vector<Variant> defaults; // Of the trailing arguments, in declaration order.
	};
	// Each row gives the full argument count and the trailing defaults. The row with eight
	// defaults is past the five the registry handles, so it covers a binder made by the server;
	// the empty row covers a method with none.
	const Case cases[] = {
		{ "sync", 0, {} },
		{ "texture_allocate", 7, { 7 } },
		{ "instances_cull_aabb", 2, { RID() } },
		{ "draw", 2, { true, 0.0 } },
		{ "force_draw", 2, { true, 0.0 } },
		{ "canvas_item_add_line", 6, { 1.0, false } },
		{ "canvas_item_add_texture_rect", 7, { false, Color(1, 1, 1, 1), false, RID() } },
		{ "canvas_item_add_triangle_array", 12,
				{ PoolVector2Array(), PoolIntArray(), PoolRealArray(), RID(), -1, RID(), false, false } },
	};
	for (const Case &c : cases) {
		MethodBind *method = ClassDB::get_method("VisualServer", c.method);
		ASSERT_NE(method, nullptr) << c.method;
		EXPECT_EQ(method->get_name(), StringName(c.method));
		EXPECT_EQ(method->get_argument_count(), c.arguments) << c.method;
		ASSERT_EQ(method->get_default_argument_count(), int(c.defaults.size())) << c.method;
		// Defaults cover the last arguments, so the first one sits at the total less the number of
		// defaults: 7 - 1 = 6 for texture_allocate and 12 - 8 = 4 for the triangle array. For sync
		// this is 0 and the loop does not run.
		const int first = c.arguments - int(c.defaults.size());
		for (int i = 0; i < int(c.defaults.size()); i++) {
			const Variant value = method->get_default_argument(first + i);
			EXPECT_EQ(value.get_type(), c.defaults[i].get_type()) << c.method << " argument " << first + i;
			EXPECT_TRUE(value == c.defaults[i]) << c.method << " argument " << first + i;
		}
	}
}

TEST_F(VisualServerBindTest, ConstantsPropertyAndSignals) {
	List<String> constants;
	ClassDB::get_integer_constant_list("VisualServer", &constants, true);
	EXPECT_EQ(constants.size(), 222);
	const std::pair<const char *, int> values[] = { { "NO_INDEX_ARRAY", -1 }, { "ARRAY_WEIGHTS_SIZE", 4 },
		{ "CANVAS_ITEM_Z_MIN", -4096 }, { "MATERIAL_RENDER_PRIORITY_MAX", 127 }, { "TEXTURE_TYPE_CUBEMAP", 2 },
		{ "ARRAY_COMPRESS_DEFAULT", 97280 }, { "ARRAY_FLAG_USE_16_BIT_BONES", 524288 }, { "LIGHT_PARAM_SPECULAR", 2 },
		{ "INSTANCE_GEOMETRY_MASK", 30 }, { "ENV_BG_MAX", 7 }, { "ENV_SSAO_BLUR_3x3", 3 } };
	for (const auto &value : values) {
		bool found = false;
		// The number alone does not show that the name is registered, so the found flag starts
		// false for each name and is checked separately.
		EXPECT_EQ(ClassDB::get_integer_constant("VisualServer", value.first, &found), value.second) << value.first;
		EXPECT_TRUE(found) << value.first;
	}
	// No enumeration groups them.
	List<StringName> grouped;
	ClassDB::get_enum_constants("VisualServer", "PrimitiveType", &grouped);
	EXPECT_EQ(grouped.size(), 0);

	List<PropertyInfo> properties;
	vs->get_property_list(&properties);
	bool category = false;
	bool property = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (e->get().name == "VisualServer" && (e->get().usage & PROPERTY_USAGE_CATEGORY)) {
			category = true;
		}
		if (e->get().name == "render_loop_enabled") {
			property = true;
			EXPECT_TRUE(category) << "the class's category comes first";
			EXPECT_EQ(e->get().type, Variant::BOOL);
		}
	}
	// Without this the walk would pass silently when the property is missing, since the checks
	// inside it would not run.
	EXPECT_TRUE(property);
	EXPECT_EQ(bool(vs->get("render_loop_enabled")), true);
	vs->set("render_loop_enabled", false);
	EXPECT_FALSE(vs->is_render_loop_enabled());

	List<MethodSignature> signals;
	ClassDB::get_signal_list("VisualServer", &signals, true);
	EXPECT_EQ(signals.size(), 2);
	EXPECT_TRUE(ClassDB::has_signal("VisualServer", "frame_pre_draw"));
	EXPECT_TRUE(ClassDB::has_signal("VisualServer", "frame_post_draw"));
}

TEST_F(VisualServerBindTest, IdentityAnswersForTheClassAndObjectOnly) {
	EXPECT_EQ(vs->get_class(), "VisualServer");
	EXPECT_TRUE(vs->is_class("VisualServer"));
	EXPECT_TRUE(vs->is_class("Object"));
	EXPECT_FALSE(vs->is_class("VisualServerRaster"));
	EXPECT_FALSE(vs->is_class("Node"));
	EXPECT_EQ(ClassDB::get_parent_class("VisualServer"), StringName("Object"));
	EXPECT_FALSE(ClassDB::can_instance("VisualServer"));
	// A second set-up of the class changes nothing.
	VisualServer::register_class_entry();
	// method_names also compares the list with the set, so methods appended by a repeated set-up
	// would fail there even if the distinct names still came to 373.
	EXPECT_EQ(method_names().size(), 373u);
}

TEST_F(VisualServerBindTest, CallsByNameFillDefaultsAndUseScriptForms) {
	const RID texture = call("texture_create");
	// Six of the seven arguments are given; the last falls to its default 7, which the flags read
	// back below confirm.
	Array args;
	args.push_back(texture);
	args.push_back(4);
	args.push_back(4);
	args.push_back(0);
	args.push_back(int(Image::FORMAT_RGBA8));
	args.push_back(int(VS::TEXTURE_TYPE_2D));
	call("texture_allocate", args);
	EXPECT_EQ(vs->texture_get_flags(texture), 7u);
	call("free_rid", one_arg(texture));

	// Arrays in, arrays out.
	const RID mesh = call("mesh_create");
	Array arrays = empty_arrays();
	arrays[VS::ARRAY_VERTEX] = pool<Vector3>({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) });
	Array add;
	add.push_back(mesh);
	add.push_back(int(VS::PRIMITIVE_TRIANGLES));
	add.push_back(arrays);
	call("mesh_add_surface_from_arrays", add);
	EXPECT_EQ(int(call("mesh_get_surface_count", one_arg(mesh))), 1);
	Array query;
	query.push_back(mesh);
	query.push_back(0);
	const Array back = call("mesh_surface_get_arrays", query);
	EXPECT_TRUE(back[VS::ARRAY_VERTEX] == arrays[VS::ARRAY_VERTEX]);
	const Variant boxes = call("mesh_surface_get_skeleton_aabb", query);
	EXPECT_EQ(boxes.get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(boxes).size(), 0);

	EXPECT_EQ(Array(call("texture_debug_usage")).size(), 0);
	EXPECT_EQ(Array(call("shader_get_param_list", one_arg(call("shader_create")))).size(), 0);

	ReportCapture capture;
	// A box alone culls against the empty scenario, which the scene server reports.
	EXPECT_EQ(Array(call("instances_cull_aabb", one_arg(AABB(Vector3(), Vector3(1, 1, 1))))).size(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!scenario\" is true. Returned: instances");
	// One element that is not a plane ends the call before the scene server sees it.
	Array convex;
	// The six planes are acceptable elements and the int added after them is the seventh, so the
	// refusal has to come from looking past the first elements.
	for (int i = 0; i < 6; i++) {
		convex.push_back(Plane(Vector3(1, 0, 0), 1));
	}
	convex.push_back(7);
	// Counting from here proves that exactly one report follows: the refusal by the bound
	// function, with none added by the scene server.
	const size_t before = capture.count();
	const Variant culled = call("instances_cull_convex", one_arg(convex));
	EXPECT_EQ(culled.get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(culled).size(), 0);
	ASSERT_EQ(capture.count(), before + 1);
	EXPECT_EQ(capture.last().condition, "Condition \"v.get_type() != Variant::PLANE\" is true. Returned: Array()");
	EXPECT_EQ(capture.last().function, "_instances_cull_convex_bind");

	// An unbound operation is an unknown method to scripts.
	Variant::CallError error;
	// call takes an array of pointers to Variants; for one argument the address of a single
	// pointer serves. It is used here instead of callv because it hands back the kind of error.
	const Variant arg = mesh;
	const Variant *argp = &arg;
	vs->call("mesh_add_surface_from_polyhedron", &argp, 1, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	call("free_rid", one_arg(mesh));
}

} // namespace
