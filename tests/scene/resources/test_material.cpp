/*
 * Checks what a material stores and what it sends to the visual server when it is created, edited
 * and destroyed. The fixture's log records server calls as text lines, and take() hands back the
 * lines gathered so far and removes them, so a check sees just the calls made since the previous
 * one. A test that expects exact lines first gives its materials short labels. Refused edits are
 * checked three ways: one report is raised, the stored value stays as it was, and nothing is sent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/resources/material.h"
#include "tests/scene/resources/material_test_support.h"
#include "tests/test_utils.h"

using material_test::text;

namespace {

class MaterialTest : public material_test::Fixture {
protected:
	// The label is stored under the RID's data after creation, so log lines about this material
	// can be compared as "m" or "a" instead of a number that may differ between runs.
	Ref<ShaderMaterial> material(const char *p_name = nullptr) {
		Ref<ShaderMaterial> m;
		m.create_new();
		if (p_name) {
			log.names[m->get_rid().get_data()] = p_name;
		}
		return m;
	}

	// Returns -1 when the property is not listed at all, which keeps that case apart from 0, a
	// property listed with no usage flags. r_hint is written only on a match.
	static int usage_of(const Object *p_object, const char *p_name, std::string *r_hint = nullptr) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				if (r_hint) {
					*r_hint = text(e->get().hint_string);
				}
				return int(e->get().usage);
			}
		}
		return -1;
	}
};

TEST_F(MaterialTest, NewMaterialSendsNothingButItsCreation) {
	const Ref<ShaderMaterial> m = material();
	EXPECT_TRUE(m->get_rid().is_valid());
	EXPECT_EQ(m->get_render_priority(), 0);
	EXPECT_TRUE(m->get_next_pass().is_null());
	EXPECT_EQ(take(), std::vector<std::string>());
	// Every material, whatever its class, is saved and referred to as a Material.
	EXPECT_EQ(text(m->get_class()), "ShaderMaterial");
	EXPECT_EQ(text(m->get_saved_class()), "Material");
	EXPECT_EQ(text(m->base_extension()), "material");
	EXPECT_TRUE(m->is_class("Material"));
	EXPECT_TRUE(m->is_class("Resource"));
	EXPECT_FALSE(m->is_class("Shader"));
	EXPECT_EQ(ClassDB::get_integer_constant("Material", "RENDER_PRIORITY_MAX"), 127);
	EXPECT_EQ(ClassDB::get_integer_constant("Material", "RENDER_PRIORITY_MIN"), -128);
	EXPECT_FALSE(ClassDB::can_instance("Material"));
	List<String> extensions;
	ClassDB::get_extensions_for_class("Material", &extensions);
	bool has_material = false;
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		has_material = has_material || e->get() == "material";
	}
	EXPECT_TRUE(has_material);
}

TEST_F(MaterialTest, DestructionFreesTheServerMaterial) {
	// The returned Ref is a temporary that dies at the end of this statement, so the free is
	// already logged when take() runs.
	material("m");
	EXPECT_EQ(take("free"), std::vector<std::string>({ "free m" }));
}

TEST_F(MaterialTest, RenderPriorityStaysInRangeAndIsAlwaysSent) {
	const Ref<ShaderMaterial> m = material("m");
	// The rows share one material and run in order, so a refused row's stored value is the one
	// left by the row before: 128 is refused after 127 was accepted, and 127 remains.
	struct Case {
		int priority;
		int stored;
		const char *report; // nullptr: accepted and sent
	} cases[] = {
		{ 127, 127, nullptr },
		{ 128, 127, "Condition \"p_priority > RENDER_PRIORITY_MAX\" is true." },
		{ -128, -128, nullptr },
		{ -129, -128, "Condition \"p_priority < RENDER_PRIORITY_MIN\" is true." },
		{ -128, -128, nullptr }, // unchanged, still sent
		{ 0, 0, nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.priority);
		ReportCapture capture;
		m->set_render_priority(c.priority);
		EXPECT_EQ(m->get_render_priority(), c.stored);
		const std::vector<std::string> sent = take("material_set_render_priority");
		if (c.report) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.report);
			EXPECT_EQ(capture.last().function, "set_render_priority");
			EXPECT_TRUE(sent.empty());
		} else {
			EXPECT_EQ(capture.count(), 0u);
			EXPECT_EQ(sent, std::vector<std::string>({ "material_set_render_priority m " + std::to_string(c.priority) }));
		}
	}
	// Scripts reach it as a property whose range is built from the two limits.
	std::string hint;
	EXPECT_EQ(usage_of(m.ptr(), "render_priority", &hint), int(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(hint, "-128,127,1");
	m->set("render_priority", 5);
	EXPECT_EQ(int(m->get("render_priority")), 5);
}

TEST_F(MaterialTest, NextPassChainNeverLeadsBack) {
	const Ref<ShaderMaterial> a = material("a");
	const Ref<ShaderMaterial> b = material("b");
	const Ref<ShaderMaterial> c = material("c");
	const Ref<ShaderMaterial> d = material("d");
	const char *loop = "Condition \"pass_child == this\" is true.";

	// Each step builds on the links left by the earlier ones, so reordering rows changes the
	// results. At { d, b } the links are a to b, b to c and c to d; walking from b reaches d, so
	// it is refused. Once b's link is cleared, a's chain ends at b and c may point to a.
	struct Step {
		Ref<ShaderMaterial> target;
		Ref<ShaderMaterial> pass;
		bool refused;
		std::vector<std::string> sent;
	} steps[] = {
		{ a, Ref<ShaderMaterial>(), false, {} }, // empty on a material without one: nothing sent
		{ a, a, true, {} }, // itself
		{ a, b, false, { "material_set_next_pass a b" } },
		{ a, b, false, {} }, // the same pass again
		{ b, c, false, { "material_set_next_pass b c" } },
		{ c, a, true, {} }, // c -> a -> b -> c
		{ b, a, true, {} }, // the chain from a reaches b
		{ c, d, false, { "material_set_next_pass c d" } },
		{ d, b, true, {} }, // found at the far end of the walk
		{ b, Ref<ShaderMaterial>(), false, { "material_set_next_pass b none" } },
		{ c, a, false, { "material_set_next_pass c a" } }, // the loop is open again
	};
	int i = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE(i++);
		// Taken before the call, since a refused step must leave the old pass in place.
		const Ref<Material> before = s.target->get_next_pass();
		ReportCapture capture;
		s.target->set_next_pass(s.pass);
		EXPECT_EQ(take("material_set_next_pass"), s.sent);
		if (s.refused) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, loop);
			EXPECT_EQ(capture.last().function, "set_next_pass");
			EXPECT_TRUE(s.target->get_next_pass() == before);
		} else {
			EXPECT_EQ(capture.count(), 0u);
			EXPECT_TRUE(s.target->get_next_pass() == Ref<Material>(s.pass));
		}
	}
	// Break the chain c -> a -> b so the materials can go.
	c->set_next_pass(Ref<Material>());
	a->set_next_pass(Ref<Material>());
}

TEST_F(MaterialTest, NextPassIsHiddenOnlyWhereItCannotBeUsed) {
	Ref<ShaderMaterial> m = material();
	Ref<Shader> canvas;
	canvas.create_new();
	canvas->set_code("shader_type canvas_item;");
	Ref<Shader> spatial;
	spatial.create_new();
	spatial->set_code("shader_type spatial;");
	Ref<Shader> particles;
	particles.create_new();
	particles->set_code("shader_type particles;");

	// The first and last rows share MODE_SPATIAL yet differ in next_pass, so the mode alone cannot
	// tell whether a next pass is usable; a shader must also be set.
	struct Case {
		Ref<Shader> shader;
		bool next_pass;
		Shader::Mode mode;
	} cases[] = {
		{ Ref<Shader>(), false, Shader::MODE_SPATIAL },
		{ canvas, false, Shader::MODE_CANVAS_ITEM },
		{ particles, false, Shader::MODE_PARTICLES },
		{ spatial, true, Shader::MODE_SPATIAL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.shader.is_valid() ? text(c.shader->get_code()) : "no shader");
		m->set_shader(c.shader);
		EXPECT_EQ(m->can_do_next_pass(), c.next_pass);
		EXPECT_EQ(m->get_shader_mode(), c.mode);
		// A hidden property is expected to give 0, not -1: it must stay in the list.
		EXPECT_EQ(usage_of(m.ptr(), "next_pass"), c.next_pass ? int(PROPERTY_USAGE_DEFAULT) : 0);
		// Hidden or not, a next pass is still accepted and sent.
		const Ref<ShaderMaterial> pass = material();
		m->set_next_pass(pass);
		EXPECT_TRUE(m->get_next_pass() == Ref<Material>(pass));
		m->set_next_pass(Ref<Material>());
	}
}

} // namespace
