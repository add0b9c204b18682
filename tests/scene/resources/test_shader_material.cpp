/*
 * Checks how a shader material presents its shader's parameters as properties, forwards writes to
 * the rendering storage, and survives saving and loading. The first group of tests runs on a
 * recording storage: helpers give the shader and the material short names, a test acts on them,
 * then take() hands over the logged calls and empties the log for the next step. Where a test asks
 * only about later calls, it first drains what the setup logged. The second group swaps in a dummy
 * rasterizer and compares real files in a temporary directory.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/material.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/material_test_support.h"
#include "tests/scene/resources/scene_test_support.h"
#include "tests/test_utils.h"

using material_test::text;

namespace {

class ShaderMaterialTest : public material_test::Fixture {
protected:
	// The parameter list sits in next_params only while create_new() runs, so a shader made later
	// without a list gets none. The name is entered before set_code(), so the log can already
	// print "s" for it. A second shader gets the same "s", so log lines cannot tell two shaders
	// apart.
	Ref<Shader> shader(const char *p_code, const List<PropertyInfo> &p_params = List<PropertyInfo>()) {
		storage().next_params = p_params;
		Ref<Shader> s;
		s.create_new();
		storage().next_params.clear();
		log.names[s->get_rid().get_data()] = "s";
		s->set_code(p_code);
		return s;
	}

	// The log name is keyed by the handle's data, which exists only after create_new().
	Ref<ShaderMaterial> material() {
		Ref<ShaderMaterial> m;
		m.create_new();
		log.names[m->get_rid().get_data()] = "m";
		return m;
	}

	// Order matters: the property list and the argument options are expected in this order. "tex"
	// is declared as _RID yet is expected to show up as an Object property.
	static List<PropertyInfo> params_k_and_color() {
		List<PropertyInfo> params;
		params.push_back(PropertyInfo(Variant::REAL, "k", PROPERTY_HINT_RANGE, "0,1", PROPERTY_USAGE_DEFAULT));
		params.push_back(PropertyInfo(Variant::COLOR, "color", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT));
		params.push_back(PropertyInfo(Variant::_RID, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT));
		return params;
	}

	// Name, type and usage of every entry after the "ShaderMaterial" category.
	static std::vector<std::string> own_properties(const Object *p_object) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		std::vector<std::string> out;
		// Tracks whether the walk is inside the "ShaderMaterial" category. Each category entry
		// switches it on or off and is itself skipped.
		bool own = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const PropertyInfo &p = e->get();
			if (p.usage & PROPERTY_USAGE_CATEGORY) {
				own = p.name == "ShaderMaterial";
				continue;
			}
			// next_pass is let through whatever category it stands in, because its usage depends
			// on the shader's mode. "script" is dropped as it says nothing about the shader.
			if ((own && p.name != "script") || p.name == "next_pass") {
				out.push_back(text(p.name) + " " + text(Variant::get_type_name(p.type)) + " " + std::to_string(p.usage));
			}
		}
		return out;
	}
};

TEST_F(ShaderMaterialTest, PropertyListFollowsTheShader) {
	const Ref<ShaderMaterial> m = material();
	const std::string usage = std::to_string(PROPERTY_USAGE_DEFAULT);
	// With no shader, next_pass is still listed but with usage 0, so it is neither shown nor
	// stored.
	EXPECT_EQ(own_properties(m.ptr()), std::vector<std::string>({ "next_pass Object 0", "shader Object " + usage }));

	m->set_shader(shader("shader_type canvas_item;", params_k_and_color()));
	// A canvas_item shader leaves next_pass at usage 0; its three parameters follow "shader" in
	// declared order.
	EXPECT_EQ(own_properties(m.ptr()),
			std::vector<std::string>({ "next_pass Object 0", "shader Object " + usage, "shader_param/k float " + usage,
					"shader_param/color Color " + usage, "shader_param/tex Object " + usage }));

	m->set_shader(shader("shader_type spatial;", params_k_and_color()));
	// Spatial mode is what turns next_pass on. It comes first in the list, hence index 0; the five
	// entries are next_pass, shader and the three parameters.
	EXPECT_EQ(own_properties(m.ptr())[0], "next_pass Object " + usage);
	EXPECT_EQ(own_properties(m.ptr()).size(), 5u);
}

TEST_F(ShaderMaterialTest, ParameterNamesMapThroughTheCacheThenThePrefixes) {
	const Ref<ShaderMaterial> m = material();
	// Without a shader no parameter name is handled.
	bool valid = true;
	// The same write is made without and with the out flag, since callers may leave the flag out.
	m->set("shader_param/color", Color(1, 0, 0));
	m->set("shader_param/color", Color(1, 0, 0), &valid);
	EXPECT_FALSE(valid);
	m->get("shader_param/color", &valid);
	EXPECT_FALSE(valid);
	take();

	m->set_shader(shader("shader_type spatial;", params_k_and_color()));
	take();
	// One prefix is stripped, at the start of the name only: "param/shader_param/x" loses "param/"
	// and keeps "shader_param/x". A name the shader does not list is still passed on, but an empty
	// rest, as in "param/", is not handled.
	struct Case {
		const char *property;
		const char *param; // nullptr: not handled
	} cases[] = {
		{ "shader_param/color", "color" },
		{ "param/color", "color" },
		{ "shader_param/unknown", "unknown" },
		{ "shader_param/a/shader_param/b", "a/shader_param/b" },
		{ "param/shader_param/x", "shader_param/x" },
		{ "shader_param/", nullptr },
		{ "param/", nullptr },
		{ "color", nullptr },
		{ "xshader_param/color", nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.property);
		// The int 7 goes even to the colour parameter and comes back as 7: the material does not
		// convert values to the declared type.
		m->set(c.property, 7, &valid);
		EXPECT_EQ(valid, c.param != nullptr);
		// Taken before the branch so that the log is empty again for the next row, whichever way
		// this one goes.
		const std::vector<std::string> sent = take("material_set_param");
		if (c.param) {
			EXPECT_EQ(sent, std::vector<std::string>({ std::string("material_set_param m ") + c.param + " 7" }));
			EXPECT_EQ(int(m->get(c.property)), 7);
			EXPECT_EQ(int(m->get_shader_param(c.param)), 7);
		} else {
			EXPECT_TRUE(sent.empty());
		}
	}
	// The script methods take the parameter's name as it is.
	m->set_shader_param("shader_param/k", 1);
	EXPECT_EQ(take("material_set_param"), std::vector<std::string>({ "material_set_param m shader_param/k 1" }));
}

TEST_F(ShaderMaterialTest, SetShaderAlwaysResendsAndEmits) {
	const Ref<ShaderMaterial> m = material();
	const Ref<Shader> s = shader("shader_type spatial;");
	material_test::ChangeCounter changes(m.ptr());
	// Drops the calls logged by the two creations.
	take();
	m->set_shader(s);
	m->set_shader(s);
	m->set_shader(Ref<Shader>());
	m->set_shader(Ref<Shader>());
	EXPECT_EQ(take("material_set_shader"),
			std::vector<std::string>({ "material_set_shader m s", "material_set_shader m s", "material_set_shader m none",
					"material_set_shader m none" }));
	// Four calls, four signals: neither setting the same shader again nor setting null twice is
	// short-cut.
	EXPECT_EQ(changes.hits(), 4);
	// Changes of the shader are not followed.
	m->set_shader(s);
	// The preceding set_shader() is the fifth signal. Had the material followed its shader, this
	// edit would make a sixth.
	s->set_code("shader_type canvas_item;");
	EXPECT_EQ(changes.hits(), 5);
	// The shader was spatial when assigned and is canvas_item now, so the answer reflects its
	// present code although no signal was emitted.
	EXPECT_FALSE(m->can_do_next_pass());
}

TEST_F(ShaderMaterialTest, RevertUsesTheCacheOnly) {
	const Ref<ShaderMaterial> m = material();
	EXPECT_FALSE(m->property_can_revert("shader_param/k"));
	EXPECT_EQ(m->property_get_revert("shader_param/k").get_type(), Variant::NIL);

	m->set_shader(shader("shader_type spatial;", params_k_and_color()));
	// Only "k" gets a default, which leaves "color" as the case of a listed parameter with nothing
	// to revert to.
	storage().set_default(m->get_rid(), "k", 0.5);
	// Rows run in order on one material. "param/k" does write k, and 0.25 differs from the default
	// 0.5, yet it cannot be reverted because only the listed "shader_param/" names are looked up.
	struct Case {
		const char *property;
		Variant value;
		bool can_revert;
	} cases[] = {
		{ "shader_param/k", 0.5, false }, // at its default
		{ "shader_param/k", 0.25, true },
		{ "shader_param/k", 1, true }, // another type always differs
		{ "param/k", 0.25, false }, // the fallback names are not reverted
		{ "shader_param/color", Color(1, 0, 0), false }, // no default
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.property);
		m->set(c.property, c.value);
		EXPECT_EQ(m->property_can_revert(c.property), c.can_revert);
	}
	// The revert value is the default, not the current value: the last write left k at 0.25.
	EXPECT_EQ(double(m->property_get_revert("shader_param/k")), 0.5);
	EXPECT_EQ(m->property_get_revert("param/k").get_type(), Variant::NIL);
	EXPECT_EQ(m->property_get_revert("shader_param/color").get_type(), Variant::NIL);
}

TEST_F(ShaderMaterialTest, ArgumentOptionsAreTheQuotedParameterNames) {
	const Ref<ShaderMaterial> m = material();
	List<String> options;
	m->list_argument_options("set_shader_param", 0, &options);
	EXPECT_TRUE(options.empty());

	m->set_shader(shader("shader_type spatial;", params_k_and_color()));
	// The quotes are part of each option, so it can be inserted as a string literal in a call.
	const std::vector<std::string> quoted = { "\"k\"", "\"color\"", "\"tex\"" };
	for (const char *function : { "set_shader_param", "get_shader_param" }) {
		options.clear();
		m->list_argument_options(function, 0, &options);
		std::vector<std::string> got;
		for (const List<String>::Element *e = options.front(); e; e = e->next()) {
			got.push_back(text(e->get()));
		}
		EXPECT_EQ(got, quoted) << function;
	}
	// One list serves both calls and must stay empty: argument 1 is the value, not a name, and
	// set_shader takes no parameter name.
	options.clear();
	m->list_argument_options("set_shader_param", 1, &options);
	m->list_argument_options("set_shader", 0, &options);
	EXPECT_TRUE(options.empty());
}

TEST_F(ShaderMaterialTest, KeptValuesAnswerWhereTheServerHasNone) {
	const Ref<ShaderMaterial> m = material();
	const Ref<Shader> s = shader("shader_type spatial;", params_k_and_color());
	m->set_shader(s);
	// Neither zeta nor alpha is a parameter of this shader. They are written in reverse name order
	// so that the sorted listing below proves something.
	m->set("shader_param/zeta", 3);
	m->set("param/alpha", "a");
	m->set_shader_param("k", 0.75);

	// The server's value wins where it has one.
	m->set("shader_param/k", 0.25);
	// Writes to the storage behind the material's back: the material last sent 0.25, the storage
	// now holds 0.5, and the getter must return the latter.
	storage().material_set_param(m->get_rid(), "k", 0.5);
	EXPECT_EQ(double(m->get("shader_param/k")), 0.5);

	// Names the shader does not list are added for storage only, in name order.
	const std::string usage = std::to_string(PROPERTY_USAGE_DEFAULT);
	const std::string storage_usage = std::to_string(PROPERTY_USAGE_STORAGE);
	// k was written too but appears once, as the shader's own entry; only unlisted names get a
	// storage-only one.
	EXPECT_EQ(own_properties(m.ptr()),
			std::vector<std::string>({ "next_pass Object " + usage, "shader Object " + usage, "shader_param/k float " + usage,
					"shader_param/color Color " + usage, "shader_param/tex Object " + usage,
					"shader_param/alpha String " + storage_usage, "shader_param/zeta int " + storage_usage }));

	// A shader change keeps them; writing null forgets one.
	m->set_shader(shader("shader_type spatial;"));
	EXPECT_EQ(int(m->get("shader_param/zeta")), 3);
	EXPECT_EQ(text(m->get("shader_param/alpha")), "a");
	m->set("shader_param/zeta", Variant());
	EXPECT_EQ(m->get("shader_param/zeta").get_type(), Variant::NIL);
	// The new shader lists no parameters, so k has turned into a kept, storage-only entry. It is
	// last only because zeta, which would sort after it, was removed by the null write.
	const std::vector<std::string> props = own_properties(m.ptr());
	EXPECT_EQ(props.back(), "shader_param/k float " + storage_usage);
}

// ---- Stored forms ----

class ShaderMaterialFileTest : public material_test::Fixture {
protected:
	TempDir dir;

	// The base set-up has to run first, as it provides the server and settings changed here. The
	// old server is finished before it is freed, and the dummy rasterizer is made current before
	// the new server is created and initialised.
	void SetUp() override {
		material_test::Fixture::SetUp();
		// The headless back end: the material alone keeps its values.
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		settings->set_resource_path(dir.path().c_str());
	}
};

TEST_F(ShaderMaterialFileTest, TextResourceWithParametersSavesUnchanged) {
	// tint is declared before k, while the stored text has k first: the values are written in name
	// order, not in the shader's order.
	dir.write("s.shader", "shader_type canvas_item;\nuniform vec4 tint;\nuniform float k;\n");
	const std::string stored = "[zv_resource type=\"ShaderMaterial\" load_steps=2 format=2]\n"
							   "\n"
							   "[ext_resource path=\"res://s.shader\" type=\"Shader\" id=1]\n"
							   "\n"
							   "[resource]\n"
							   "shader = ExtResource( 1 )\n"
							   "shader_param/k = 0.5\n"
							   "shader_param/tint = Color( 1, 0.5, 0, 1 )\n";
	dir.write("m.tres", stored);

	// Starts as a failure, so OK can only have been written by the loader.
	Error err = FAILED;
	const Ref<ShaderMaterial> m = ResourceLoader::load("res://m.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(m.is_valid());
	ASSERT_TRUE(m->get_shader().is_valid());
	EXPECT_EQ(m->get_shader()->get_mode(), Shader::MODE_CANVAS_ITEM);
	EXPECT_EQ(m->get_shader_param("tint"), Variant(Color(1, 0.5, 0, 1)));
	EXPECT_EQ(double(m->get("shader_param/k")), 0.5);

	// Saved under a second name and compared as a whole string, so a change in order, spacing or
	// number format fails too.
	ASSERT_EQ(ResourceSaver::save("res://again.tres", m), OK);
	EXPECT_EQ(dir.read("again.tres"), stored);
	// The shader file is left as it was.
	EXPECT_EQ(dir.read("s.shader"), "shader_type canvas_item;\nuniform vec4 tint;\nuniform float k;\n");
}

TEST_F(ShaderMaterialFileTest, SceneRefersToAnExternalMaterialAsMaterial) {
	Ref<ShaderMaterial> m;
	m.create_new();
	ASSERT_EQ(ResourceSaver::save("res://m.tres", m), OK);
	// The path ties the resource to its file; with it the scene writes an external reference
	// instead of embedding the material.
	m->set_path("res://m.tres");

	SceneTestNode *root = new_object<SceneTestNode>();
	root->post_initialize();
	root->set_name("Root");
	root->set_item(m);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(root), OK);
	// The tree is freed before saving: the packed scene must not depend on the nodes it was made
	// from.
	free_object(root);
	ASSERT_EQ(ResourceSaver::save("res://scene.tscn", scene), OK);
	const std::string saved = dir.read("scene.tscn");
	EXPECT_NE(saved.find("[ext_resource path=\"res://m.tres\" type=\"Material\" id=1]"), std::string::npos) << saved;

	// And loads back as the material it is.
	scene.unref();
	// Both references are dropped so that what is checked next comes from the loaded scene and not
	// from objects still held here.
	m.unref();
	const Ref<PackedScene> back = ResourceLoader::load("res://scene.tscn", "", true);
	ASSERT_TRUE(back.is_valid());
	Node *instance = back->instance();
	ASSERT_TRUE(instance);
	SceneTestNode *node = Object::cast_to<SceneTestNode>(instance);
	ASSERT_TRUE(node);
	// The scene file says only "Material"; the concrete class has to come from the material's own
	// file.
	EXPECT_TRUE(Object::cast_to<ShaderMaterial>(node->item.ptr()) != nullptr);
	free_object(instance);
}

} // namespace
